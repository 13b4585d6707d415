// An input cut short by another process while it is decoded: the load fails with a read
// error and the process goes on (a mapped file cut under its reader would end it with a
// bus error otherwise).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "file/file_api.h"
#include "kernel/bitmap_record.h"
#include "kernel/kernel_api.h"
#include "support/toolkit_test_support.h"

using namespace ltkit_test;

namespace {

struct TruncatedFormat {
    const char* name;
    int format;
};

void PrintTo(const TruncatedFormat& c, std::ostream* os) { *os << c.name; }

// Whether the process maps the file (its view exists).
bool Maps(pid_t process, const std::string& path) {
    std::ifstream maps("/proc/" + std::to_string(process) + "/maps");
    for (std::string line; std::getline(maps, line);) {
        if (line.size() >= path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0) return true;
    }
    return false;
}

class FileTruncatedInput : public ::testing::TestWithParam<TruncatedFormat> {};

// The file is cut to one page once the loading process has it in view (the process is
// stopped for the cut, so that the cut falls inside the decode).
TEST_P(FileTruncatedInput, DuringADecodeFailsTheLoadWithoutASignal) {
    TempDir dir;
    const std::string path = dir.path(std::string("large.") + GetParam().name);
    {
        BitmapRecord bitmap{};
        ASSERT_EQ(FillRecord(&bitmap, MakeImage(5000, 4000, 24)), ltkit::LTKIT_SUCCESS);
        const int saved = ltkit::SaveFile(Wide(path).c_str(), &bitmap, GetParam().format, 24, 2, 0, nullptr, nullptr,
                                          nullptr);
        ltkit::FreeRecord(&bitmap);
        ASSERT_EQ(saved, ltkit::LTKIT_SUCCESS);
    }
    const pid_t loader = fork();
    ASSERT_GE(loader, 0);
    if (loader == 0) {
        BitmapRecord bitmap{};
        const int status = ltkit::LoadFile(Wide(path).c_str(), &bitmap, sizeof bitmap, 0, ORDER_BGR, 0, nullptr,
                                           nullptr, nullptr, nullptr);
        ltkit::FreeRecord(&bitmap);
        _exit(status == ltkit::LTKIT_ERROR_FILE_READ ? 0 : 1);
    }
    while (!Maps(loader, path)) {
        int status = 0;
        if (waitpid(loader, &status, WNOHANG) == loader) FAIL() << "the loader ended before it mapped the file";
    }
    kill(loader, SIGSTOP);
    ASSERT_EQ(truncate(path.c_str(), 4096), 0);
    kill(loader, SIGCONT);
    int status = 0;
    ASSERT_EQ(waitpid(loader, &status, 0), loader);
    ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the load did not fail with a read error";
}

INSTANTIATE_TEST_SUITE_P(Formats, FileTruncatedInput,
                         ::testing::Values(TruncatedFormat{"tif", ltkit::FORMAT_TIFF},
                                           TruncatedFormat{"jpg", ltkit::FORMAT_JPEG}),
                         [](const ::testing::TestParamInfo<TruncatedFormat>& info) { return std::string(info.param.name); });

}  // namespace
