// fcnv extract PDF... -o FOLDER [--pages LIST]: every page's image in its own encoding,
// named by its file and page: JPEG images as their own bytes, fax images as Group 4 TIFF
// files, the rest as PNG. The library tells which image is a page's (its information query
// describes the image its loads deliver); the toolkit, bound by name as the library binds
// it, writes that image's own data, which the library's interface cannot hand over. Where
// the two see different images of a page, the page is written from the library's load.
#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

#include "command_support.h"
#include "dib_loader.h"
#include "input_check.h"
#include "page_image_writer.h"
#include "page_ranges.h"
#include "path_parts.h"

namespace fcnv {

namespace {

constexpr unsigned kMaxWriterThreads = 8;

struct PdfInput {
    std::string path;
    std::string base;  // the file's name without its extension
    std::int32_t pageCount = 0;
    std::vector<std::int32_t> pages;  // those to write, in order
};

std::string BaseOf(const std::string& path) {
    const std::string name = NameOf(path);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

const char* ExtensionOf(PageImageType type) {
    switch (type) {
        case PageImageType::kJpeg: return ".jpg";
        case PageImageType::kTiffG4: return ".tif";
        default: return ".png";
    }
}

// "base_007" as split numbers pages, "base" for a one-page file.
std::string PageName(const PdfInput& input, std::int32_t page) {
    if (input.pageCount == 1) return input.base;
    char number[16];
    std::snprintf(number, sizeof number, "_%03d", static_cast<int>(page));
    return input.base + number;
}

// The page as the library loads it: Group 4 TIFF when it arrives at 1 bit, else PNG.
std::string WriteLoadedPage(IImgFcnv& object, const PdfInput& input, std::int32_t page,
                            const std::string& stem) {
    LoadRequest request;
    request.path = WidePath(input.path);
    request.page = input.pageCount > 1 ? page : 0;
    const LoadOutcome loaded = LoadDib(object, request);
    const std::string where =
        input.pageCount > 1 ? input.path + ", page " + std::to_string(page) : input.path;
    if (loaded.result != FCNV_OK) return InputFailure(input.path, loaded.operation, loaded.result, where);
    if (!loaded.problem.empty()) return where + ": " + loaded.problem;
    const BITMAPINFOHEADER* header = reinterpret_cast<const BITMAPINFOHEADER*>(loaded.dib.data());
    const bool bilevel = header->biBitCount == 1;
    const std::string file = stem + (bilevel ? ".tif" : ".png");
    const FcnvResult saved =
        object.SaveImageFile(loaded.dib.data(), static_cast<std::uint32_t>(loaded.dib.size()), false,
                             WidePath(file).c_str(), bilevel ? IMG_FILE_TIFF : IMG_FILE_PNG, bilevel ? 1 : 0);
    if (saved != FCNV_OK) return NameOf(file) + ": " + FailureText("SaveImageFile", saved);
    return std::string();
}

// One page to write: the library's description of its image, and whether the toolkit's
// own data of that image was written.
struct PageJob {
    const PdfInput* input = nullptr;
    std::int32_t page = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool bilevel = false;
    bool written = false;
};

std::string PageStem(const std::string& folder, const PageJob& job) {
    return folder + PreferredSeparator() + PageName(*job.input, job.page);
}

// The toolkit's own data of the page's image, when it is the image the library describes
// (same size, bilevel or not); otherwise the job is left to the library's load.
void WriteToolkitData(const PageImageWriter& writer, const std::string& folder, PageJob& job) {
    const WideString pdf = WidePath(job.input->path);
    std::int32_t width = 0, height = 0, bits = 0;
    if (!writer.Describe(pdf.c_str(), job.page, width, height, bits) || width != job.width ||
        height != job.height || (bits == 1) != job.bilevel)
        return;
    const std::string stem = PageStem(folder, job);
    const WideString part = WidePath(stem + ".part");
    PageImageType type = PageImageType::kPng;
    if (!writer.Write(pdf.c_str(), job.page, part.c_str(), type)) return;
    job.written =
        MoveFileExW(part.c_str(), WidePath(stem + ExtensionOf(type)).c_str(), MOVEFILE_REPLACE_EXISTING);
    if (!job.written) DeleteFileW(part.c_str());
}

// The toolkit writes pages on several threads (it keeps no state between calls); each
// thread holds one page at a time.
void WriteToolkitPages(const PageImageWriter& writer, const std::string& folder, std::vector<PageJob>& jobs) {
    const unsigned threads = std::max(1u, std::min({std::thread::hardware_concurrency(), kMaxWriterThreads,
                                                    static_cast<unsigned>(jobs.size())}));
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < jobs.size(); i = next++) WriteToolkitData(writer, folder, jobs[i]);
    };
    std::vector<std::thread> workers;
    for (unsigned t = 1; t < threads; ++t) workers.emplace_back(work);
    work();
    for (std::thread& worker : workers) worker.join();
}

}  // namespace

int RunExtract(const ExtractOptions& options) {
    std::vector<PageRange> ranges;
    if (!options.pages.empty()) ParsePageRanges(options.pages, ranges);  // checked when parsed
    std::vector<PdfInput> inputs;
    std::set<std::string> bases;
    for (const std::string& file : options.files) {
        PdfInput input;
        input.path = file;
        input.base = BaseOf(file);
        if (!bases.insert(input.base).second) {
            ReportProblem("extract", file + ": another input has the name " + input.base +
                                         "; their pages would take the same names");
            return kExitUsage;
        }
        inputs.push_back(input);
    }
    return RunWriting(
        "extract", options.files, options.folder, true, [&](IImgFcnv& object, const WorkPlace& place) {
            const PageImageWriter writer;
            if (!writer.Problem().empty()) {
                ReportProblem("extract", writer.Problem());
                return kExitNoLibrary;
            }
            // Every input described and its pages checked before any page is written.
            for (PdfInput& input : inputs) {
                std::int32_t width = 0, height = 0;
                std::int16_t bits = 0;
                const FcnvResult result = object.GetImageInfo(WidePath(input.path).c_str(), &width, &height,
                                                              &bits, &input.pageCount);
                if (result != FCNV_OK) {
                    ReportProblem("extract", InputFailure(input.path, "GetImageInfo", result));
                    return kExitFailed;
                }
                if (KindOf(input.path) != FileKind::kPdf) {
                    ReportProblem("extract",
                                  input.path + ": not a PDF (extract takes the images of PDF pages)");
                    return kExitFailed;
                }
                if (ranges.empty()) {
                    for (std::int32_t page = 1; page <= input.pageCount; ++page) input.pages.push_back(page);
                } else {
                    const std::string problem = SelectPages(ranges, input.pageCount, input.pages);
                    if (!problem.empty()) {
                        ReportProblem("extract", input.path + ": --pages: " + problem);
                        return kExitUsage;
                    }
                }
            }
            // The library describes each page's image; the toolkit writes those whose image it
            // sees alike; the library's load writes the others, and names any failure.
            std::vector<PageJob> jobs;
            for (const PdfInput& input : inputs) {
                for (const std::int32_t page : input.pages) {
                    PageJob job;
                    job.input = &input;
                    job.page = page;
                    std::int32_t count = 0;
                    std::int16_t bits = 0;
                    const FcnvResult described = object.GetImageInfoEx(
                        WidePath(input.path).c_str(), &job.width, &job.height, &bits, &count, page);
                    if (described != FCNV_OK) {
                        ReportProblem("extract", InputFailure(input.path, "GetImageInfoEx", described,
                                                              input.path + ", page " + std::to_string(page)));
                        return kExitFailed;
                    }
                    job.bilevel = bits == 1;
                    jobs.push_back(job);
                }
            }
            WriteToolkitPages(writer, place.output, jobs);
            for (const PageJob& job : jobs) {
                if (job.written) continue;
                const std::string problem =
                    WriteLoadedPage(object, *job.input, job.page, PageStem(place.output, job));
                if (!problem.empty()) {
                    ReportProblem("extract", problem);
                    return kExitFailed;
                }
            }
            return kExitOk;
        });
}

}  // namespace fcnv
