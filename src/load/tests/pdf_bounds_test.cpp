// Hostile PDFs within bounds: for every file of the hostile set a child process calls
// GetImageInfo and LoadImageFile; each ends in a failure code, or delivers the page's
// pixels, with the child's resident memory never more than 512 MiB (or the file's own
// smaller bound) above what it held once the modules were loaded. The child's address space
// may grow by a few GiB at most, so that a reader that would take more meets a failing
// allocation instead of the machine's memory.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ZqPmFcnv.h"
#include "hostile_pdf.h"
#include "load_fixture.h"

namespace zqsupport {
// Cases print by name (their bytes are kilobytes of binary).
static void PrintTo(const HostilePdf& c, std::ostream* out) { *out << c.name; }
}  // namespace zqsupport

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZQ_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZQ_SANITIZED 1
#endif
#endif

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
#ifdef ZQ_SANITIZED
// A sanitizer's shadow memory, redzones and quarantine of freed blocks count too: one bound
// for every file.
constexpr std::uint64_t kResidentGrowth = 1280 * kMiB;
#endif
constexpr std::uint64_t kAddressSpaceGrowth = 3072 * kMiB;

// A figure of /proc/self/status in bytes (VmSize, VmRSS, VmHWM), 0 when it does not tell.
std::uint64_t ProcessFigure(const std::string& name) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(name + ":", 0) == 0) return std::stoull(line.substr(name.size() + 1)) * 1024;
    return 0;
}

// In the child: the information's and the load's results, the MiB of resident memory they
// took, then the delivered pixels as 0x00RRGGBB, rows from the top. Exits 2 when no limit
// could be set or no object made.
[[noreturn]] void AnswerInChild(const std::string& path, int channel) {
    IImgFcnv* object = CreateImgFcnvClass();
    if (object == nullptr) _exit(2);
    const std::uint64_t space = ProcessFigure("VmSize");
    const std::uint64_t resident = ProcessFigure("VmRSS");
    const rlimit limit{space + kAddressSpaceGrowth, space + kAddressSpaceGrowth};
    if (space == 0 || resident == 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
    // The peak of resident memory starts again from what the process holds now.
    std::ofstream("/proc/self/clear_refs") << "5";
    const std::uint64_t base = std::min(ProcessFigure("VmHWM"), resident);
    const WideString wide = zqsupport::Wide(path);
    std::int32_t width = 0, height = 0, pages = 0;
    std::int16_t bits = 0;
    std::vector<std::int32_t> answer(3);
    answer[0] = object->GetImageInfo(wide.c_str(), &width, &height, &bits, &pages);
    // Sized from the information as a host does; a load without it gets a small buffer.
    std::vector<std::uint8_t> buffer(answer[0] == FCNV_OK ? DibSizeFor(width, height, bits) : 65536);
    answer[1] = object->LoadImageFile(wide.c_str(), buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    answer[2] = static_cast<std::int32_t>((ProcessFigure("VmHWM") - base) / kMiB);
    DibView view;
    if (answer[1] == FCNV_OK && DibView::Parse(buffer, view)) {
        for (int y = 0; y < (view.height < 0 ? -view.height : view.height); ++y) {
            for (int x = 0; x < view.width; ++x) {
                std::uint8_t rgb[3];
                view.Rgb(x, y, rgb);
                answer.push_back(std::int32_t(rgb[0]) << 16 | std::int32_t(rgb[1]) << 8 | rgb[2]);
            }
        }
    }
    object->Release();
    const auto bytes = answer.size() * sizeof answer[0];
    _exit(write(channel, answer.data(), bytes) == static_cast<ssize_t>(bytes) ? 0 : 3);
}

class PdfBoundsTest : public ScratchTest, public ::testing::WithParamInterface<zqsupport::HostilePdf> {};

TEST_P(PdfBoundsTest, InformationAndLoadAnswerWithinTheMemoryLimit) {
    const zqsupport::HostilePdf& file = GetParam();
    const std::string path = Scratch("hostile.pdf");
    zqsupport::WriteFileBytes(path, file.pdf);
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(channel[0]);
        AnswerInChild(path, channel[1]);
    }
    close(channel[1]);
    std::vector<std::int32_t> answer;
    std::int32_t value = 0;
    while (read(channel[0], &value, sizeof value) == static_cast<ssize_t>(sizeof value))
        answer.push_back(value);
    close(channel[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    ASSERT_EQ(WEXITSTATUS(status), 0) << "2: no object, or no address-space limit could be set";
    ASSERT_GE(answer.size(), 3u);
    const int infoResult = answer[0];
    const int loadResult = answer[1];
#ifdef ZQ_SANITIZED
    const std::uint64_t bound = kResidentGrowth;
#else
    const std::uint64_t bound = std::uint64_t(file.residentMiB) * kMiB;
#endif
    EXPECT_LE(std::uint64_t(answer[2]) * kMiB, bound) << "MiB of resident memory taken";
    if (file.colours.empty()) {
        EXPECT_LT(loadResult, 0) << "the file is refused";
        EXPECT_NE(infoResult, FCNV_E_OUT_OF_MEMORY);
        EXPECT_NE(loadResult, FCNV_E_OUT_OF_MEMORY)
            << "refused for what it declares, not for the memory it took";
    } else {
        EXPECT_EQ(infoResult, FCNV_OK);
        ASSERT_EQ(loadResult, FCNV_OK);
        EXPECT_EQ(std::vector<std::uint32_t>(answer.begin() + 3, answer.end()), file.colours);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, PdfBoundsTest, ::testing::ValuesIn(zqsupport::HostilePdfs()),
                         [](const ::testing::TestParamInfo<zqsupport::HostilePdf>& info) {
                             return info.param.name;
                         });

}  // namespace
