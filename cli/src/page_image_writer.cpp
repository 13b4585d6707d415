#include "page_image_writer.h"

#include "ltkit.h"

namespace fcnv {

namespace {

using FileInfoFunction = int (*)(const WCHAR*, FileInfoRecord*, std::uint32_t, std::uint32_t,
                                 LoadOptionRecord*);
using SavePdfPageImageFunction = int (*)(const WCHAR*, int, const WCHAR*, int*);

}  // namespace

PageImageWriter::PageImageWriter() {
    module_ = LoadLibraryW(WIDE("Ltfil15u.dll"));
    if (module_ == nullptr) {
        problem_ = "the imaging toolkit's module Ltfil15u could not be loaded (error " +
                   std::to_string(GetLastError()) + ")";
        return;
    }
    describe_ = reinterpret_cast<void*>(GetProcAddress(module_, "L_FileInfo"));
    write_ = reinterpret_cast<void*>(GetProcAddress(module_, "L_SavePdfPageImage"));
    if (describe_ == nullptr || write_ == nullptr)
        problem_ = "the imaging toolkit's module Ltfil15u has no L_FileInfo or L_SavePdfPageImage";
}

PageImageWriter::~PageImageWriter() {
    if (module_ != nullptr) FreeLibrary(module_);
}

bool PageImageWriter::Describe(const WCHAR* pdf, std::int32_t page, std::int32_t& width, std::int32_t& height,
                               std::int32_t& bitsPerPixel) const {
    LoadOptionRecord options{};
    options.structSize = sizeof options;
    options.pageNumber = page;
    FileInfoRecord info{};
    info.structSize = sizeof info;
    if (reinterpret_cast<FileInfoFunction>(describe_)(pdf, &info, sizeof info, 0, &options) < 1) return false;
    width = info.width;
    height = info.height;
    bitsPerPixel = info.bitsPerPixel;
    return true;
}

bool PageImageWriter::Write(const WCHAR* pdf, std::int32_t page, const WCHAR* output,
                            PageImageType& type) const {
    int format = 0;
    if (reinterpret_cast<SavePdfPageImageFunction>(write_)(pdf, page, output, &format) < 1) return false;
    type = format == ltkit::FORMAT_JPEG              ? PageImageType::kJpeg
           : format == ltkit::FORMAT_TIFF_COMPRESSED ? PageImageType::kTiffG4
                                                     : PageImageType::kPng;
    return true;
}

}  // namespace fcnv
