// The batch job under an address-space limit (RLIMIT_AS, set in a forked child): the thread
// count keeps every worker's page, its decode and the worker's own stack and allocator
// arena within what the process may still map, so a job that succeeds without the limit
// succeeds under it too, and a job that fails at a hostile file fails in little memory.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ZqPmFcnv.h"
#include "batch_fixtures.h"
#include "hostile_pdf.h"
#include "jpeg_file.h"
#include "raster.h"

namespace {

using namespace batchtest;

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// A PDF whose one page draws a 2 x 2 gray image behind a PNG predictor that claims two
// billion columns: 770 bytes whose decode would cost hundreds of megabytes.
std::string PredictorPdf() {
    return zqsupport::OneImagePdf(
        "/Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 "
        "/Filter /FlateDecode /DecodeParms << /Predictor 15 /Columns 2000000000 >>",
        zqsupport::Deflated(std::string("\x02\x00\x00\x02\x00\x00", 6)));
}

// An honest costly page: a colour image of width x height at 16 bits a sample behind
// /FlateDecode, which the toolkit inflates whole (6 bytes a pixel) before it makes the
// page's 24-bit bitmap.
std::string FlateScanPdf(int width, int height) {
    const zqsupport::Raster scan = zqsupport::MakePicture(width, height, 3);
    std::string samples;
    samples.reserve(scan.samples.size() * 2);
    for (std::uint8_t sample : scan.samples)
        samples += {static_cast<char>(sample), static_cast<char>(sample)};
    return zqsupport::OneImagePdf("/Width " + std::to_string(width) + " /Height " + std::to_string(height) +
                                      " /ColorSpace /DeviceRGB /BitsPerComponent 16 /Filter /FlateDecode",
                                  zqsupport::Deflated(samples));
}

struct JobOutcome {
    bool exited = false;  // false: ended by a signal
    int result = 1;       // the job's FcnvResult, when it exited
    std::uint64_t peakResidentBytes = 0;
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
    struct rusage usage {};
    if (child < 0 || wait4(child, &status, 0, &usage) != child) return outcome;
    outcome.exited = WIFEXITED(status);
    outcome.peakResidentBytes = static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
    outcome.result = outcome.exited ? -WEXITSTATUS(status) : 1;
    return outcome;
}

int PageCount(const std::string& pdf) { return std::atoi(RunTool("qpdf --show-npages " + Q(pdf)).c_str()); }

// Twelve of the predictor PDFs under 4 GiB: the toolkit refuses the file from its
// parameters, so the job ends at it with a listed file's failure, before any worker has
// taken the decode's memory.
TEST(BatchMemoryLimit, PredictorFilesEndInARefusalWithinBoundedMemory) {
    TempDir in, out;
    std::ofstream(in.File("predictor.pdf"), std::ios::binary) << PredictorPdf();
    const JobOutcome limited = RunJob(in, "predictor.pdf", 12, out.File("limited.pdf"), 4096);
    ASSERT_TRUE(limited.exited);
    EXPECT_EQ(limited.result, FCNV_E_DIB_CONVERSION);
    EXPECT_LT(limited.peakResidentBytes, 512 * kMiB);
    EXPECT_NE(access(out.File("limited.pdf").c_str(), F_OK), 0) << "no output is left";
}

// Twelve A4 600-dpi colour pages of 16-bit samples behind /FlateDecode in 2 GiB: each
// decode holds 200 MB of samples besides the page's 100 MB bitmap, so a thread count from
// the bitmaps alone runs out of address space; the decode's cost counted, the job succeeds.
TEST(BatchMemoryLimit, CostlyPdfDecodesFitTheAddressSpace) {
    TempDir in, out;
    std::ofstream(in.File("scan.pdf"), std::ios::binary) << FlateScanPdf(4960, 7016);
    const JobOutcome limited = RunJob(in, "scan.pdf", 12, out.File("scans.pdf"), 2048);
    ASSERT_TRUE(limited.exited);
    ASSERT_EQ(limited.result, FCNV_OK);
    EXPECT_EQ(PageCount(out.File("scans.pdf")), 12);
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
