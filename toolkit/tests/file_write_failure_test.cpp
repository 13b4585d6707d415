// A failed write on a full disk, as a file-size limit on the process makes it (POSIX only:
// Windows has no such limit): the status says so and the partial file goes.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "file/file_api.h"
#include "kernel/bitmap_record.h"
#include "kernel/kernel_api.h"
#include "support/toolkit_test_support.h"

using namespace ltkit_test;

namespace {

struct OwnedBitmap {
    BitmapRecord record{};
    ~OwnedBitmap() { ltkit::FreeRecord(&record); }
};

// Every write past 4 KB fails as a full disk would.
TEST(FileSave, AWriteFailureIsReportedAndThePartialFileRemoved) {
    TempDir dir;
    OwnedBitmap bitmap;
    ASSERT_EQ(FillRecord(&bitmap.record, MakeImage(300, 300, 24)), ltkit::LTKIT_SUCCESS);
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int status[4];
    const int formats[4] = {ltkit::FORMAT_BMP, ltkit::FORMAT_PNG, ltkit::FORMAT_JPEG, ltkit::FORMAT_TIFF};
    for (int i = 0; i < 4; ++i)
        status[i] = ltkit::SaveFile(Wide(dir.path("full" + std::to_string(i))).c_str(), &bitmap.record, formats[i], 0, 0, 0,
                                    nullptr, nullptr, nullptr);
    setrlimit(RLIMIT_FSIZE, &saved);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(status[i], ltkit::LTKIT_ERROR_FILE_WRITE) << formats[i];
        EXPECT_FALSE(std::filesystem::exists(dir.path("full" + std::to_string(i)))) << formats[i];
    }
}

}  // namespace
