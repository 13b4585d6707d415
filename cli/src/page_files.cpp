#include "page_files.h"

#include <cstdint>
#include <cstdio>
#include <utility>

#include "bmp_file.h"
#include "dib_loader.h"
#include "host_paths.h"
#include "input_check.h"
#include "path_parts.h"
#include "result_text.h"
#include "write_failure.h"

namespace fcnv {

namespace {

std::string PageFileName(const std::string& folder, std::size_t number, bool bmp) {
    char name[32];
    std::snprintf(name, sizeof name, "/page-%06zu.%s", number, bmp ? "bmp" : "tif");
    return folder + name;
}

// One page of an input as a file of its own: BMP for XPS printing, else TIFF with G4 for
// 1-bit pages and LZW for the others, so that nothing is lost on the way.
std::string WritePage(IImgFcnv& object, const std::string& input, const std::string& label, std::int32_t page,
                      std::int32_t pageCount, bool bmp, const std::string& file) {
    LoadRequest request;
    request.path = WidePath(input);
    request.page = pageCount > 1 ? page : 0;
    const LoadOutcome loaded = LoadDib(object, request);
    const std::string where = pageCount > 1 ? label + ", page " + std::to_string(page) : label;
    if (loaded.result != FCNV_OK) return InputFailure(input, loaded.operation, loaded.result, where);
    if (!loaded.problem.empty()) return where + ": " + loaded.problem;
    std::string problem;
    const WideString output = WidePath(file);
    if (bmp) {
        if (!WriteBmpFile(output, loaded.dib, problem)) return file + ": " + problem;
        return std::string();
    }
    const FcnvResult saved = object.SaveImageFile(loaded.dib.data(), static_cast<std::uint32_t>(loaded.dib.size()),
                                                  false, output.c_str(), IMG_FILE_TIFF, 1);
    if (saved != FCNV_OK) {
        const std::string reason =
            SystemReasonForWrite({{FolderOf(file), "the temporary folder " + FolderOf(FolderOf(file))}},
                                 NameOf(file), InputBytes({input}));
        return (reason.empty() ? file + ": a temporary page file" : reason) + ": " +
               FailureText("SaveImageFile", saved);
    }
    return std::string();
}

}  // namespace

std::string MakePageFiles(IImgFcnv& object, const PageFileRequest& request, PageFiles& pages) {
    const auto label = [&](std::size_t i) {
        return i < request.labels.size() && !request.labels[i].empty() ? request.labels[i]
                                                                       : request.inputs[i];
    };
    // Every input described before any page is written: the first that cannot be read is
    // named, and the pages asked for checked against the count, before the job starts.
    std::vector<std::int32_t> counts;
    std::int64_t total = 0;
    for (std::size_t i = 0; i < request.inputs.size(); ++i) {
        const std::string& input = request.inputs[i];
        std::int32_t width = 0, height = 0, count = 0;
        std::int16_t bits = 0;
        const FcnvResult result = object.GetImageInfo(WidePath(input).c_str(), &width, &height, &bits, &count);
        if (result != FCNV_OK) return InputFailure(input, "GetImageInfo", result, label(i));
        const FileKind kind = KindOf(input);
        const bool paged = kind == FileKind::kTiff || kind == FileKind::kPdf;
        const bool every = request.everyPage || !request.ranges.empty();
        counts.push_back(every && paged && count > 1 ? count : 1);
        total += counts.back();
    }
    // The pages in the order they are handed over: input and page.
    std::vector<std::pair<std::size_t, std::int32_t>> order;
    if (request.ranges.empty()) {
        for (std::size_t i = 0; i < counts.size(); ++i)
            for (std::int32_t page = 1; page <= counts[i]; ++page) order.emplace_back(i, page);
    } else {
        if (total > INT32_MAX) return "too many pages for --pages";
        std::vector<std::int32_t> chosen;
        const std::string problem = SelectPages(request.ranges, static_cast<std::int32_t>(total), chosen);
        if (!problem.empty()) return "--pages: " + problem;
        for (std::int32_t number : chosen) {
            std::size_t i = 0;
            while (number > counts[i]) number -= counts[i++];
            order.emplace_back(i, number);
        }
    }
    for (const auto& [i, page] : order) {
        const std::string& input = request.inputs[i];
        // The job's own loads read no PDF: a PDF's pages always come as page files.
        const FileKind kind = KindOf(input);
        const bool convert = counts[i] > 1 || kind == FileKind::kPdf || (request.bmpPages && kind != FileKind::kBmp);
        const std::string origin = counts[i] > 1 ? label(i) + ", page " + std::to_string(page) : label(i);
        if (!convert) {
            pages.files.push_back(input);
            pages.origin.push_back(origin);
            continue;
        }
        const std::string file = PageFileName(request.folder, pages.files.size() + 1, request.bmpPages);
        const std::string problem =
            WritePage(object, input, label(i), page, counts[i], request.bmpPages, file);
        if (!problem.empty()) return problem;
        pages.files.push_back(file);
        pages.origin.push_back(origin);
    }
    return std::string();
}

std::string FindUnloadablePage(IImgFcnv& object, const PageFiles& pages) {
    for (std::size_t i = 0; i < pages.files.size(); ++i) {
        LoadRequest request;
        request.path = WidePath(pages.files[i]);
        const LoadOutcome loaded = LoadDib(object, request);
        if (loaded.result != FCNV_OK) return InputFailure(pages.files[i], loaded.operation, loaded.result, pages.origin[i]);
    }
    return std::string();
}

}  // namespace fcnv
