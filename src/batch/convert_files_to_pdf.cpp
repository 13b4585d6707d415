// The batch job: a list of image files becomes one PDF document, one page per file. The
// pages are prepared on all cores into temporary files, then handed to the PDF writer one
// by one in list order.
#include <new>
#include <vector>

#include "batch/batch_threads.h"
#include "batch/first_pass.h"
#include "batch/multibyte.h"
#include "batch/page_coding.h"
#include "batch/page_plan.h"
#include "batch/prepare_page_files.h"
#include "batch/temp_file_set.h"
#include "common/input_paths.h"
#include "common/staged_output.h"
#include "common/type_codes.h"
#include "frame/img_fcnv.h"
#include "frame/pdf_writer_binding.h"
#include "frame/result_boundary.h"
#include "frame/toolkit_binding.h"
#include "load/image_to_dib.h"
#include "output/output_among_inputs.h"

namespace zq {
namespace {

bool IsValidJob(const ImageFileList* files, std::int32_t count, const WCHAR* outputPath) {
    if (files == nullptr || outputPath == nullptr || files->folder == nullptr) return false;
    if (files->nameCount < 0 || count > files->nameCount) return false;
    if (files->nameCount >= 1) {
        if (files->names == nullptr) return false;
        for (std::int32_t i = 0; i < count; ++i) {
            if (files->names[i] == nullptr) return false;
        }
    }
    return true;
}

// 0: no document information; 1: the text gives it; 2: every page on A4.
std::int32_t SetupMode(const WCHAR* setupText, std::uint8_t modeFlag) {
    if (setupText == nullptr) return 0;
    if (setupText[0] != 0) return 1;
    if (modeFlag == 0) return 0;
    return modeFlag == 1 ? 2 : 1;
}

// The writer's open document: closed exactly once. Should the job be cut short by an
// exception, the document is closed (its staged file then goes with the job's staging), so
// the writer stays usable.
class OpenDocument {
public:
    OpenDocument() = default;
    ~OpenDocument() {
        if (!m_closed) pdfwriter::Close();
    }
    OpenDocument(const OpenDocument&) = delete;
    OpenDocument& operator=(const OpenDocument&) = delete;

    std::int32_t Close() {
        m_closed = true;
        return pdfwriter::Close();
    }

private:
    bool m_closed = false;
};

// The job after its writer document is open; the caller closes it. `inputs` are the list's
// files as the job resolves their paths.
FcnvResult RunPdfJob(CImgFcnv& object, const ImageFileList& files, const std::vector<WideString>& inputs,
                     bool bilevel, std::int32_t jpegQuality, std::int32_t setupMode, const WCHAR* setupText);

}  // namespace

FcnvResult CImgFcnv::ConvertFilesToPdf(const ImageFileList* files, std::int32_t count,
                                       bool bilevel, const WCHAR* outputPath,
                                       std::int32_t jpegQuality, const WCHAR* setupText,
                                       std::uint8_t modeFlag) {
    return GuardResult([&]() -> FcnvResult {
        if (!IsValidJob(files, count, outputPath)) return FCNV_E_BAD_ARGUMENT;
        if (count <= 0) return FCNV_OK;
        // Each input's path, resolved once: every phase reads these, and the document must
        // not replace one of them.
        const std::vector<WideString> inputs = ListInputPaths(*files, count, FolderJoin::kTrimmed);
        if (OutputIsAmongInputs(outputPath, inputs)) return FCNV_E_BAD_ARGUMENT;
        std::string outputAnsi;
        // A name the code page cannot hold would reach the writer as another name.
        if (!ToThreadAnsiExact(outputPath, outputAnsi)) return FCNV_E_PDF_OPEN;

        // The document is written beside the output and moved over it only when complete:
        // a failed job leaves whatever stood at the output path as it was.
        StagedOutput staged;
        std::string stagedAnsi;
        if (!staged.Create(outputPath) || !ToThreadAnsiExact(staged.Path().c_str(), stagedAnsi))
            return FCNV_E_PDF_OPEN;
        if (pdfwriter::OpenOverWrite(stagedAnsi.c_str(), 1) == 0) return FCNV_E_PDF_OPEN;
        OpenDocument document;
        FcnvResult result =
            RunPdfJob(*this, *files, inputs, bilevel, jpegQuality, SetupMode(setupText, modeFlag), setupText);
        if (document.Close() == 0 && result == FCNV_OK) result = FCNV_E_PDF_CLOSE;
        if (result == FCNV_OK && !staged.Commit()) result = FCNV_E_PDF_CLOSE;
        return result;
    });
}

namespace {

FcnvResult RunPdfJob(CImgFcnv& object, const ImageFileList& files, const std::vector<WideString>& inputs,
                     bool bilevel, std::int32_t jpegQuality, std::int32_t setupMode, const WCHAR* setupText) {
    const auto count = static_cast<std::int32_t>(inputs.size());
    PagePlan plan(inputs.size());
    if (pdfwriter::Setup(setupMode, ToThreadAnsi(setupText).c_str()) == 0) return FCNV_E_PDF_SETUP;

    // First pass: each file's depth chooses its page encoding. The workers load; the
    // outcomes are taken here in list order, so the first file without a bitmap ends the
    // job and the object keeps the statuses a pass on this thread alone would leave.
    // The setup keys apply to pages converted at their own depth: a bilevel job or a load
    // depth of the caller's asks for every page converted.
    const PageCoding coding = setupMode == 1 && !bilevel && object.LoadBitsPerPixel() == 0
                                  ? ReadPageCoding(setupText)
                                  : PageCoding{};
    const int threads = BatchThreadCount(files, count, bilevel, object.LoadBitsPerPixel());
    const std::vector<FirstPassOutcome> outcomes =
        InspectFiles(inputs, object.LoadBitsPerPixel(), threads, coding.keepJpeg);
    for (std::int32_t i = 0; i < count; ++i) {
        const auto item = static_cast<std::size_t>(i);
        const FirstPassOutcome& outcome = outcomes[item];
        int bitCount = 0;
        bool gray = false;
        if (outcome.state == FirstPassOutcome::State::kKept) {
            plan.pageKept[item] = 1;
            plan.pageFormat[item] = kFormatJpeg;
            plan.pageDepth[item] = 24;
            plan.pageQuality[item] = 0;
            continue;
        }
        if (outcome.state == FirstPassOutcome::State::kLeft) {
            HGLOBAL loaded = nullptr;
            LoadImageToDib(object, inputs[item].c_str(), &loaded, &plan.pageReader[item]);
            if (!TakeDibDepth(loaded, &bitCount, &gray)) return FCNV_E_DIB_CONVERSION;
        } else {
            if (outcome.hasStatus) object.Track(outcome.lastStatus);
            if (outcome.state == FirstPassOutcome::State::kOutOfMemory) throw std::bad_alloc();
            if (outcome.state != FirstPassOutcome::State::kDepth) return FCNV_E_DIB_CONVERSION;
            bitCount = outcome.bitCount;
            gray = outcome.gray;
        }
        if (bitCount == 1 || bilevel) {
            plan.pageFormat[item] = kFormatBilevelTiff;
            plan.pageDepth[item] = 1;
            plan.pageQuality[item] = 0;
        } else {
            plan.pageFormat[item] = kFormatJpeg;
            // The toolkit writes an 8-bit gray image as a gray JPEG.
            plan.pageDepth[item] = coding.grayPages && gray ? 8 : 24;
            plan.pageQuality[item] = GetQualityFactor(IMG_FILE_JPEG, jpegQuality);
        }
    }

    TempFileSet temps(count);
    PreparePageFiles(temps.Names(), plan, inputs, threads);

    // Assembly, in list order; the temporary file of each page goes once it is written.
    for (std::int32_t i = 0; i < count; ++i) {
        const auto item = static_cast<std::size_t>(i);
        LoadOptionRecord loadOptions;
        if (object.Track(toolkit::DefaultLoadOptions(&loadOptions)) < 1) return FCNV_E_OPTIONS;
        FileInfoRecord info;
        info.Reset();
        // A kept JPEG is its own page file; it stays where it is.
        const WideString& current = plan.pageKept[item] != 0 ? inputs[item] : temps.Names()[item];
        if (object.Track(toolkit::FileInfo(current.c_str(), &info, 0, &loadOptions)) < 1)
            return FCNV_E_FILE_INFO;
        const PdfPageRecord page = {PdfPageRecord::KindForDepth(plan.pageDepth[item]), info.Width(),
                                    info.Height(), info.XResolution(), info.YResolution()};
        // A temporary folder the code page cannot hold (a user's name in another script)
        // reaches the writer by the file's short name.
        std::string pageFile;
        if (!ToThreadAnsiFileName(current.c_str(), pageFile) ||
            pdfwriter::FileWrite(pageFile.c_str(), &page) == 0)
            return FCNV_E_PDF_PAGE;
        temps.Delete(item);
    }
    return FCNV_OK;
}

}  // namespace

}  // namespace zq
