// Hostile PDFs within bounds: every file of the hostile set is described and loaded in a
// child process; each ends in a failure code, or delivers the page's pixels, with the
// child's resident memory never more than 512 MiB above what it held at the fork. The
// child's address space may grow by a few GiB at most, so that a reader that would take
// more meets a failing allocation instead of the machine's memory.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "file/file_api.h"
#include "hostile_pdf.h"
#include "kernel/bitmap_record.h"
#include "support/toolkit_test_support.h"

using namespace ltkit_test;

namespace zqsupport {
// Cases print by name (their bytes are megabytes of binary).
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
// A sanitizer's shadow memory, redzones and quarantine of freed blocks count too.
constexpr std::uint64_t kResidentGrowth = 1280 * kMiB;
#else
constexpr std::uint64_t kResidentGrowth = 512 * kMiB;
#endif
constexpr std::uint64_t kAddressSpaceGrowth = 3072 * kMiB;

// A figure of /proc/self/status in bytes (VmSize, VmRSS, VmHWM), 0 when it does not tell.
std::uint64_t ProcessFigure(const std::string& name) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(name + ":", 0) == 0) return std::stoull(line.substr(name.size() + 1)) * 1024;
    return 0;
}
struct Answer {
    int infoStatus = 0;
    int status = 0;
    std::vector<std::uint32_t> colours;
};

class PdfBoundsTest : public ::testing::TestWithParam<zqsupport::HostilePdf> {};

TEST_P(PdfBoundsTest, AnswersWithinTheMemoryLimit) {
    const zqsupport::HostilePdf& file = GetParam();
    TempDir dir;
    const std::string path = dir.path("hostile.pdf");
    WriteBytes(path, std::vector<std::uint8_t>(file.pdf.begin(), file.pdf.end()));
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(channel[0]);
        const std::uint64_t space = ProcessFigure("VmSize");
        const std::uint64_t resident = ProcessFigure("VmRSS");  // the peak starts here in a new process
        const rlimit limit{space + kAddressSpaceGrowth, space + kAddressSpaceGrowth};
        if (space == 0 || resident == 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
        FileInfoRecord info{};
        info.structSize = sizeof info;
        std::vector<std::int32_t> answer(3);
        answer[0] = ltkit::FileInfo(Wide(path).c_str(), &info, sizeof info, 0, nullptr);
        BitmapRecord bitmap{};
        answer[1] = ltkit::LoadFile(Wide(path).c_str(), &bitmap, sizeof bitmap, 0, ORDER_BGRORGRAY, 3,
                                    nullptr, nullptr, nullptr, nullptr);
        if (answer[1] == ltkit::LTKIT_SUCCESS)
            for (std::uint32_t c : Colours(bitmap)) answer.push_back(static_cast<std::int32_t>(c));
        ltkit::FreeRecord(&bitmap);
        answer[2] = static_cast<std::int32_t>((ProcessFigure("VmHWM") - resident) / kMiB);
        const auto bytes = answer.size() * sizeof answer[0];
        _exit(write(channel[1], answer.data(), bytes) == static_cast<ssize_t>(bytes) ? 0 : 3);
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
    ASSERT_EQ(WEXITSTATUS(status), 0) << "2: no address-space limit could be set";
    ASSERT_GE(answer.size(), 3u);
    const int infoStatus = answer[0];
    const int loadStatus = answer[1];
    EXPECT_LE(std::uint64_t(answer[2]) * kMiB, kResidentGrowth) << "MiB of resident memory taken";
    if (file.colours.empty()) {
        EXPECT_LT(loadStatus, 0) << "the file is refused";
        EXPECT_NE(infoStatus, ltkit::LTKIT_ERROR_NO_MEMORY);
        EXPECT_NE(loadStatus, ltkit::LTKIT_ERROR_NO_MEMORY)
            << "refused for what it declares, not for the memory it took";
    } else {
        EXPECT_EQ(infoStatus, ltkit::LTKIT_SUCCESS);
        ASSERT_EQ(loadStatus, ltkit::LTKIT_SUCCESS);
        EXPECT_EQ(std::vector<std::uint32_t>(answer.begin() + 3, answer.end()), file.colours);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, PdfBoundsTest, ::testing::ValuesIn(zqsupport::HostilePdfs()),
                         [](const ::testing::TestParamInfo<zqsupport::HostilePdf>& info) {
                             return info.param.name;
                         });

}  // namespace
