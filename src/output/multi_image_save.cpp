// Slot 8: a list of files written, in list order, as the pages of one output file - a
// multi-page TIFF through the toolkit or an XPS document through printing - or, for the
// single-image types, the first file converted. A failed write leaves the output path as it
// was.
#include "common/input_paths.h"
#include "common/post_progress.h"
#include "common/staged_output.h"
#include "common/type_codes.h"
#include "frame/img_fcnv.h"
#include "frame/lead_bitmap.h"
#include "frame/result_boundary.h"
#include "frame/toolkit_binding.h"
#include "output/output_among_inputs.h"
#include "output/output_name.h"
#include "xps/xps_print.h"

namespace zq {
namespace {

// L_SaveFile flag of a save that belongs to a run of page saves.
constexpr std::uint32_t kSaveFileMultiPage = 4;

bool ListIsValid(const ImageFileList& files, std::int32_t count) {
    if (files.folder == nullptr || files.nameCount < 0 || count > files.nameCount) return false;
    if (files.nameCount >= 1) {
        if (files.names == nullptr) return false;
        for (std::int32_t i = 0; i < count; ++i) {
            if (files.names[i] == nullptr) return false;
        }
    }
    return true;
}

bool TakesAllFiles(ImgFileType type) {
    return type == IMG_FILE_TIFF || type == IMG_FILE_PDF || type == IMG_FILE_XPS;
}

// The toolkit path of the multi-page save (every type but XPS), reading the files at `inputs`.
FcnvResult SaveFilesWithToolkit(CImgFcnv& object, const WCHAR* outputName,
                                const std::vector<WideString>& inputs, bool bilevel, ImgFileType type,
                                std::int32_t typeOption, HWND progressWindow, std::uint32_t progressMessage);

}  // namespace

FcnvResult CImgFcnv::SaveMultiImageFile(const ImageFileList* files, std::int32_t count,
                                        bool bilevel, const WCHAR* outputPath, ImgFileType type,
                                        std::int32_t typeOption, HWND progressWindow,
                                        std::uint32_t progressMessage) {
    // Exhausted memory ends the call with -3 before the deletion below, as nothing is
    // known then about what was written.
    return GuardResult([&]() -> FcnvResult {
        if (files == nullptr || outputPath == nullptr) return FCNV_E_BAD_ARGUMENT;
        if (!ListIsValid(*files, count)) return FCNV_E_BAD_ARGUMENT;
        WideString outputName;
        const FcnvResult named = ComposeOutputName(outputPath, type, outputName);
        if (named != FCNV_OK) return named;
        // The printer reads the list from the trimmed folder, the toolkit from the folder as
        // the list holds it ("C:\in\" gives "C:\in\\a.tif"); each path is resolved once,
        // and the guard checks the very files read: writing over an input would read back
        // its own half-written pages.
        const std::vector<WideString> inputs =
            ListInputPaths(*files, count, type == IMG_FILE_XPS ? FolderJoin::kTrimmed : FolderJoin::kAsHeld);
        if (OutputIsAmongInputs(outputName.c_str(), inputs)) return FCNV_E_BAD_ARGUMENT;

        // The file is written beside the output and moved over it once complete, so that a
        // failed save leaves an earlier file as it was. Where no file can be made beside it
        // (a folder that cannot be written), or the printer finishes its file only after
        // the job, the output is written in place and removed after a failure.
        StagedOutput staged;
        // An empty list saves nothing through the toolkit (a print job still makes a page).
        const bool staging = (type == IMG_FILE_XPS ? PrinterFinishesFileAtEndDoc() : count > 0) &&
                             staged.Create(outputName.c_str());
        const WCHAR* target = staging ? staged.Path().c_str() : outputName.c_str();
        FcnvResult result;
        if (type == IMG_FILE_XPS) {
            result = PrintFilesToXps(*this, target, inputs, bilevel, progressWindow, progressMessage);
        } else {
            result = SaveFilesWithToolkit(*this, target, inputs, bilevel, type, typeOption, progressWindow,
                                          progressMessage);
        }
        if (staging) {
            if (result == FCNV_OK && !staged.Commit())
                result = type == IMG_FILE_XPS ? FCNV_E_XPS_DOCUMENT : FCNV_E_SAVE;
        } else if (result != FCNV_OK) {
            DeleteComposedOutput(outputName.c_str());
        }
        return result;
    });
}

namespace {

FcnvResult SaveFilesWithToolkit(CImgFcnv& object, const WCHAR* outputName,
                                const std::vector<WideString>& inputs, bool bilevel, ImgFileType type,
                                std::int32_t typeOption, HWND progressWindow, std::uint32_t progressMessage) {
    std::int32_t pages = static_cast<std::int32_t>(inputs.size());
    if (pages > 1 && !TakesAllFiles(type)) pages = 1;
    const bool multiPage = pages > 1;
    std::uint32_t saveFlags = 0;
    if ((type == IMG_FILE_TIFF && multiPage) || type == IMG_FILE_PDF) saveFlags = kSaveFileMultiPage;
    const std::int32_t format = GetToolkitFormat(type, typeOption);
    const std::int32_t quality = GetQualityFactor(type, typeOption);

    for (std::int32_t i = 0; i < pages; ++i) {
        PostProgress(progressWindow, progressMessage, ProgressBefore(i, pages));
        const WideString& inputName = inputs[static_cast<std::size_t>(i)];

        LoadOptionRecord loadOptions;
        if (object.Track(toolkit::DefaultLoadOptions(&loadOptions)) < 1) return FCNV_E_OPTIONS;

        CLeadBitmap bitmap;
        if (object.Track(toolkit::LoadFile(inputName.c_str(), bitmap.Get(), 0, &loadOptions, nullptr)) < 1) {
            return FCNV_E_LOAD;
        }
        SaveOptionRecord saveOptions;
        if (object.Track(toolkit::DefaultSaveOptions(&saveOptions)) < 1) return FCNV_E_OPTIONS;
        if (multiPage) {
            saveOptions.SetFlags(saveOptions.Flags() | SaveOptionRecord::kSaveFlagPage);
            saveOptions.SetPage(i + 1);
        }
        const int saved = object.Track(toolkit::SaveFile(outputName, bitmap.Get(), format, bilevel ? 1 : 0,
                                                         quality, saveFlags, &saveOptions));
        // The page's bitmap goes before the next page is loaded.
        toolkit::FreeBitmap(bitmap.Get());
        if (saved < 1) return FCNV_E_SAVE;
    }
    PostProgress(progressWindow, progressMessage, 100);
    return FCNV_OK;
}

}  // namespace

}  // namespace zq
