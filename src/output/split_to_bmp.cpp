// Slot 7: every page of a file written as a BMP file of its own into a folder. The file is
// read afresh for every page; a toolkit failure on any page leaves none of the call's files.
#include <cstdio>
#include <string>
#include <vector>

#include "common/post_progress.h"
#include "common/trim_trailing_chars.h"
#include "frame/img_fcnv.h"
#include "frame/lead_bitmap.h"
#include "frame/result_boundary.h"
#include "frame/toolkit_binding.h"
#include "output/path_tail.h"

namespace zq {
namespace {

// "%s\%s.BMP" for a one-page input, "%s\%s_%03d.BMP" otherwise.
WideString PageFileName(const WideString& folder, WideStringView base,
                            std::int32_t pages, std::int32_t page) {
    WideString name(folder);
    name += WIDE('\\');
    name += base;
    if (pages != 1) {
        char number[16];
        std::snprintf(number, sizeof number, "_%03d", static_cast<int>(page));
        for (const char* c = number; *c != 0; ++c) name += static_cast<WCHAR>(*c);
    }
    name += WIDE(".BMP");
    return name;
}

}  // namespace

FcnvResult CImgFcnv::SplitToBmpFiles(const WCHAR* inputPath, const WCHAR* outputFolder,
                                     std::int32_t* pageCount, HWND progressWindow,
                                     std::uint32_t progressMessage) {
    return GuardResult([&]() -> FcnvResult {
        if (inputPath == nullptr || outputFolder == nullptr || pageCount == nullptr) {
            return FCNV_E_BAD_ARGUMENT;
        }
        LoadOptionRecord options;
        if (Track(toolkit::DefaultLoadOptions(&options)) < 1) return FCNV_E_OPTIONS;

        FileInfoRecord info;
        info.Reset();
        if (Track(toolkit::FileInfo(inputPath, &info, 1, &options)) < 1) return FCNV_E_FILE_INFO;
        const std::int32_t pages = info.PageCount();
        *pageCount = pages;

        const WideStringView base = SplitPathTail(inputPath).name;
        // A name the splitter's buffer cannot hold is refused rather than cut short.
        if (!FitsPathPart(base)) return FCNV_E_BAD_ARGUMENT;
        WideString folder(outputFolder);
        TrimTrailingChars(folder);

        std::vector<WideString> written;
        FcnvResult result = FCNV_OK;
        for (std::int32_t page = 1; page <= pages; ++page) {
            PostProgress(progressWindow, progressMessage, ProgressBefore(page - 1, pages));
            options.SetPage(page);
            // Refreshes the record for the page; its status is neither kept nor tested.
            info.Reset();
            toolkit::FileInfo(inputPath, &info, 1, &options);

            CLeadBitmap bitmap;
            if (Track(toolkit::LoadFile(inputPath, bitmap.Get(), 0, &options, &info)) < 1) {
                result = FCNV_E_LOAD;
                break;
            }
            // Listed before the save, so that a partial file of a failed save goes too.
            written.push_back(PageFileName(folder, base, pages, page));
            const int saved = Track(toolkit::SaveFile(written.back().c_str(), bitmap.Get(),
                                                      kFormatBmp, 0, 0, 0, nullptr));
            toolkit::FreeBitmap(bitmap.Get());
            if (saved < 1) {
                result = FCNV_E_SAVE;
                break;
            }
        }

        if (result == FCNV_OK) {
            PostProgress(progressWindow, progressMessage, 100);
        } else {
            for (const WideString& name : written) DeleteFileW(name.c_str());
        }
        return result;
    });
}

}  // namespace zq
