#include "batch/prepare_page_files.h"

#include "batch/parallel_loop.h"
#include "batch/temp_file_name.h"
#include "common/input_paths.h"
#include "frame/lead_bitmap.h"
#include "frame/toolkit_binding.h"
#include "frame/toolkit_records.h"
#include "pdf/pdf_reader.h"

namespace zq {
namespace {

// The page image of a PDF that the library's own reader takes, extracted into a temporary
// file of the item's own (the reader's fixed-name file would be shared by the workers) and
// removed when the item is done.
class ItemPageImage {
public:
    ItemPageImage() = default;
    ~ItemPageImage() {
        if (!m_file.empty()) DeleteFileW(m_file.c_str());
    }
    ItemPageImage(const ItemPageImage&) = delete;
    ItemPageImage& operator=(const ItemPageImage&) = delete;

    // The file holding page 1's image; an empty name, which no load takes, when it cannot
    // be had.
    const WCHAR* Extract(const WideString& pdf) {
        m_file = MakeTempFileName();
        if (m_file.empty()) return WIDE("");
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::int16_t bitsPerPixel = 0;
        std::int32_t pageCount = -1;
        PdfImageQuery query{pdf.c_str(), &width, &height, &bitsPerPixel, 1, &pageCount};
        if (CPdfReader().ExtractPdfPageImageTo(&query, m_file.c_str()) != FCNV_OK) return WIDE("");
        return m_file.c_str();
    }

private:
    WideString m_file;
};

// Load at the file's own depth, save with the item's encoding; every step runs whatever
// the previous one gave, so a failed load still saves (and fails) into the page file.
void ConvertItem(const std::vector<WideString>& tempNames, const PagePlan& plan,
                 const std::vector<WideString>& inputs, std::int32_t i) {
    const auto count = static_cast<std::int32_t>(inputs.size());
    const auto item = static_cast<std::size_t>(i);
    if (plan.pageKept[item] != 0) return;  // the listed file is its own page file
    const WideString& input = inputs[item];
    // A PDF is read by the reader that took it in the first pass.
    ItemPageImage pageImage;
    const WCHAR* file =
        plan.pageReader[item] == PageReader::kLibraryPdf ? pageImage.Extract(input) : input.c_str();

    LoadOptionRecord loadOptions;
    toolkit::DefaultLoadOptions(&loadOptions);

    CLeadBitmap bitmap;
    toolkit::LoadFile(file, bitmap.Get(), 0, &loadOptions, nullptr);

    SaveOptionRecord saveOptions;
    toolkit::DefaultSaveOptions(&saveOptions);
    if (count > 1) {
        saveOptions.SetFlags(saveOptions.Flags() | SaveOptionRecord::kSaveFlagPage);
        saveOptions.SetPage(i + 1);
    }
    toolkit::SaveFile(tempNames[item].c_str(), bitmap.Get(), plan.pageFormat[item],
                      plan.pageDepth[item], plan.pageQuality[item], 0, &saveOptions);
    toolkit::FreeBitmap(bitmap.Get());
}

}  // namespace

WideString BatchInputPath(const ImageFileList& files, std::int32_t i) {
    return JoinInputPath(files.folder, files.names[i], FolderJoin::kTrimmed);
}

void PreparePageFiles(const std::vector<WideString>& tempNames, const PagePlan& plan,
                      const std::vector<WideString>& inputs, int threads) {
    const auto count = static_cast<std::int32_t>(inputs.size());
    ParallelFor(count, threads, [&](std::int32_t i) {
        try {
            ConvertItem(tempNames, plan, inputs, i);
        } catch (...) {
            // Out of memory inside the iteration: its page file stays unconverted, and the
            // assembly stops there.
        }
    });
}

}  // namespace zq
