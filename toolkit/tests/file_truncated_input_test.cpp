// An input cut short or written over by another process while it is decoded: the load
// fails with a read error and the process goes on (a mapped file cut under its reader would
// end it with a bus error otherwise), never delivering what the file did not hold.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "file/file_api.h"
#include "file/file_io.h"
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

// Cut and grown back to its size while a load has it in view: the file is as long as it
// was and its lost part reads as zeros, which an uncompressed TIFF would deliver as black
// rows. The load fails all the same: the file is no longer the one it opened (its last
// write time moved; the fixture's is set in the past, so the move shows at any clock
// resolution).
TEST(FileRewrittenInput, DuringADecodeFailsTheLoad) {
    TempDir dir;
    const std::string path = dir.path("large.tif");
    {
        BitmapRecord bitmap{};
        ASSERT_EQ(FillRecord(&bitmap, MakeImage(5000, 4000, 24)), ltkit::LTKIT_SUCCESS);
        const int saved = ltkit::SaveFile(Wide(path).c_str(), &bitmap, ltkit::FORMAT_TIFF, 24, 0, 0, nullptr,
                                          nullptr, nullptr);
        ltkit::FreeRecord(&bitmap);
        ASSERT_EQ(saved, ltkit::LTKIT_SUCCESS);
    }
    const struct timeval past[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimes(path.c_str(), past), 0);
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    const pid_t loader = fork();
    ASSERT_GE(loader, 0);
    if (loader == 0) {
        BitmapRecord bitmap{};
        const int status = ltkit::LoadFile(Wide(path).c_str(), &bitmap, sizeof bitmap, 0, ORDER_BGR, 0,
                                           nullptr, nullptr, nullptr, nullptr);
        ltkit::FreeRecord(&bitmap);
        _exit(status == ltkit::LTKIT_ERROR_FILE_READ ? 0 : 1);
    }
    while (!Maps(loader, path)) {
        int status = 0;
        if (waitpid(loader, &status, WNOHANG) == loader)
            FAIL() << "the loader ended before it mapped the file";
    }
    kill(loader, SIGSTOP);
    ASSERT_EQ(truncate(path.c_str(), 4096), 0);
    ASSERT_EQ(truncate(path.c_str(), before.st_size), 0);
    kill(loader, SIGCONT);
    int status = 0;
    ASSERT_EQ(waitpid(loader, &status, 0), loader);
    ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the load did not fail with a read error";
}

// Copied over while in view, with the copy's last write time set back to the original's,
// so that size and time are as they were: the page read while the file was empty was
// zeros, and the view's loss alone tells.
TEST(FileRewrittenInput, APageLostUnderTheViewIsTold) {
    TempDir dir;
    const std::string path = dir.path("copied.bin");
    const std::string bytes(4 * 65536, 'x');
    std::ofstream(path, std::ios::binary) << bytes;
    const struct timeval past[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimes(path.c_str(), past), 0);
    ltkit::FileContent content;
    ASSERT_EQ(content.Read(Wide(path).c_str()), ltkit::LTKIT_SUCCESS);
    ASSERT_EQ(truncate(path.c_str(), 0), 0);
    EXPECT_EQ(static_cast<const volatile std::uint8_t*>(content.span().data)[65536], 0);
    std::ofstream(path, std::ios::binary) << bytes;
    ASSERT_EQ(utimes(path.c_str(), past), 0);
    EXPECT_FALSE(content.Finish());
}

INSTANTIATE_TEST_SUITE_P(Formats, FileTruncatedInput,
                         ::testing::Values(TruncatedFormat{"tif", ltkit::FORMAT_TIFF},
                                           TruncatedFormat{"jpg", ltkit::FORMAT_JPEG}),
                         [](const ::testing::TestParamInfo<TruncatedFormat>& info) { return std::string(info.param.name); });

}  // namespace
