#include "batch/prepare_page_files.h"

#include "common/input_paths.h"
#include "frame/lead_bitmap.h"
#include "frame/toolkit_binding.h"
#include "frame/toolkit_records.h"

namespace zq {
namespace {

// Load at the file's own depth, save with the item's encoding; every step runs whatever
// the previous one gave, so a failed load still saves (and fails) into the page file.
void ConvertItem(const std::vector<WideString>& tempNames, const PagePlan& plan,
                 const std::vector<WideString>& inputs, std::int32_t i) {
    const auto count = static_cast<std::int32_t>(inputs.size());
    const WideString& input = inputs[static_cast<std::size_t>(i)];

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
    return JoinInputPath(files.folder, files.names[i], FolderJoin::kTrimmed);
}

void PreparePageFiles(const std::vector<WideString>& tempNames, const PagePlan& plan,
                      const std::vector<WideString>& inputs, int threads) {
    const auto count = static_cast<std::int32_t>(inputs.size());
    if (count < 1) return;
#pragma omp parallel for schedule(static) num_threads(threads)
    for (std::int32_t i = 0; i < count; ++i) {
        try {
            ConvertItem(tempNames, plan, inputs, i);
        } catch (...) {
            // Out of memory inside the iteration: its page file stays unconverted, and the
            // assembly stops there.
        }
    }
}

}  // namespace zq
