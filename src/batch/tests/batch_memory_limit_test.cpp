// The batch job under an address-space limit (RLIMIT_AS, set in a forked child): the thread
// count keeps every worker's page, its decode and the worker's own stack and allocator
// arena within what the process may still map, so a job that succeeds without the limit
// succeeds under it too.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <zlib.h>

#include <gtest/gtest.h>

#include "ZqPmFcnv.h"
#include "batch_fixtures.h"
#include "jpeg_file.h"
#include "raster.h"

namespace {

using namespace batchtest;

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// A PDF whose one page draws a 2 x 2 gray image behind a PNG predictor that claims two
// billion columns: 770 bytes whose decode costs hundreds of megabytes.
std::string PredictorPdf() {
    const unsigned char rows[] = {2, 0, 0, 2, 0, 0};
    uLongf size = compressBound(sizeof rows);
    std::string data(size, '\0');
    compress(reinterpret_cast<Bytef*>(&data[0]), &size, rows, sizeof rows);
    data.resize(size);
    const std::string content = "q 72 0 0 72 0 0 cm /Im0 Do Q";
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 72 72] /Resources << /XObject << /Im0 5 0 R >> >> "
        "/Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 "
        "/Filter /FlateDecode /DecodeParms << /Predictor 15 /Columns 2000000000 >> /Length " +
            std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream",
    };
    std::string pdf = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    return pdf + "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
}

struct JobOutcome {
    bool exited = false;  // false: ended by a signal
    int result = 1;       // the job's FcnvResult, when it exited
};

// The job of `copies` listings of `name` in a child process, under an address-space
// limit of limitMiB (0: none). The child forks before any thread of this process runs.
JobOutcome RunJob(const TempDir& in, const std::string& name, int copies, const std::string& output,
                  std::uint64_t limitMiB) {
    const pid_t child = fork();
    if (child == 0) {
        if (limitMiB != 0) {
            struct rlimit limit {};
            limit.rlim_cur = limit.rlim_max = limitMiB * kMiB;
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(100);
        }
        IImgFcnv* object = CreateImgFcnvClass();
        if (object == nullptr) _exit(101);
        const WideString folder = Wide(in.Path());
        const WideString wideName = Wide(name);
        const std::vector<const WCHAR*> names(static_cast<std::size_t>(copies), wideName.c_str());
        const ImageFileList list{folder.c_str(), copies, 0, names.data()};
        const WideString out = Wide(output);
        const FcnvResult result = object->ConvertFilesToPdf(&list, copies, false, out.c_str(), 3, nullptr, 0);
        object->Release();
        _exit(-result);  // 0 .. 47
    }
    JobOutcome outcome;
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return outcome;
    outcome.exited = WIFEXITED(status);
    outcome.result = outcome.exited ? -WEXITSTATUS(status) : 1;
    return outcome;
}

int PageCount(const std::string& pdf) { return std::atoi(RunTool("qpdf --show-npages " + Q(pdf)).c_str()); }

// Twelve of the predictor PDFs in 4 GiB: the toolkit decodes each on a worker, and each
// decode's cost is counted, whatever the image's declared size. Under the limit the job
// ends as it does without it (as the toolkit's answer to that file is, pages or a refusal).
TEST(BatchMemoryLimit, CostlyPdfDecodesFitTheAddressSpace) {
    TempDir in, out;
    std::ofstream(in.File("predictor.pdf"), std::ios::binary) << PredictorPdf();
    const JobOutcome alone = RunJob(in, "predictor.pdf", 1, out.File("alone.pdf"), 0);
    ASSERT_TRUE(alone.exited);
    const JobOutcome limited = RunJob(in, "predictor.pdf", 12, out.File("limited.pdf"), 4096);
    ASSERT_TRUE(limited.exited);
    EXPECT_EQ(limited.result, alone.result);
    if (alone.result == FCNV_OK) {
        EXPECT_EQ(PageCount(out.File("limited.pdf")), 12);
    }
}

// Two hundred A4 600-dpi colour scans (one file listed 200 times) in 2 GiB: each page's
// bitmaps are about 100 MB, and a worker's stack and allocator arena take some 70 MB of
// address space besides.
TEST(BatchMemoryLimit, LargeScansFitTwoGigabytes) {
    TempDir in, out;
    const zqsupport::Raster scan = zqsupport::MakePicture(4960, 7016, 3);
    ASSERT_TRUE(zqsupport::WriteJpeg(in.File("scan.jpg"), scan, zqsupport::JpegOptions().Dpi(600)));
    const JobOutcome limited = RunJob(in, "scan.jpg", 200, out.File("scans.pdf"), 2048);
    ASSERT_TRUE(limited.exited);
    ASSERT_EQ(limited.result, FCNV_OK);
    EXPECT_EQ(PageCount(out.File("scans.pdf")), 200);
}

}  // namespace
