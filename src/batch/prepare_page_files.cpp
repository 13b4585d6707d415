#include "batch/prepare_page_files.h"

#include "common/trim_trailing_chars.h"
#include "frame/lead_bitmap.h"
#include "frame/toolkit_binding.h"
#include "frame/toolkit_records.h"

namespace zq {
namespace {

// Load at the file's own depth, save with the item's encoding; every step runs whatever
// the previous one gave, so a failed load still saves (and fails) into the page file.
void ConvertItem(const std::vector<WideString>& tempNames, const PagePlan& plan,
                 const ImageFileList& files, std::int32_t count, std::int32_t i) {
    WideString input = BatchInputPath(files, i);

    LoadOptionRecord loadOptions;
    toolkit::DefaultLoadOptions(&loadOptions);

    CLeadBitmap bitmap;
    toolkit::LoadFile(input.c_str(), bitmap.Get(), 0, &loadOptions, nullptr);

    SaveOptionRecord saveOptions;
    toolkit::DefaultSaveOptions(&saveOptions);
    if (count > 1) {
        saveOptions.SetFlags(saveOptions.Flags() | SaveOptionRecord::kSaveFlagPage);
        saveOptions.SetPage(i + 1);
    }
    const auto item = static_cast<std::size_t>(i);
    toolkit::SaveFile(tempNames[item].c_str(), bitmap.Get(), plan.pageFormat[item],
                      plan.pageDepth[item], plan.pageQuality[item], 0, &saveOptions);
    toolkit::FreeBitmap(bitmap.Get());
}

}  // namespace

WideString BatchInputPath(const ImageFileList& files, std::int32_t i) {
    WideString folder = files.folder;
    TrimTrailingChars(folder);
    return folder + WIDE("\\") + files.names[i];
}

void PreparePageFiles(const std::vector<WideString>& tempNames, const PagePlan& plan,
                      const ImageFileList& files, std::int32_t count, int threads) {
    if (count < 1) return;
#pragma omp parallel for schedule(static) num_threads(threads)
    for (std::int32_t i = 0; i < count; ++i) {
        try {
            ConvertItem(tempNames, plan, files, count, i);
        } catch (...) {
            // Out of memory inside the iteration: its page file stays unconverted, and the
            // assembly stops there.
        }
    }
}

}  // namespace zq
