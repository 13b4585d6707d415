// Many threads loading and saving different files at once give the same files as one
// thread does: the toolkit keeps no global mutable state.
#include <gtest/gtest.h>

#include <thread>

#include "file/file_api.h"
#include "kernel/bitmap_record.h"
#include "support/toolkit_test_support.h"

using namespace ltkit_test;

namespace {

const int kFormats[] = {ltkit::FORMAT_BMP, ltkit::FORMAT_PNG, ltkit::FORMAT_JPEG, ltkit::FORMAT_TIFF_COMPRESSED,
                        ltkit::FORMAT_TIFF_CCITT_G3};

// Input i: a BMP of its own size; job i loads it, saves it in every format, and loads each
// result back at 1 bit to save once more (exercising the conversion and Otsu paths).
int RunJob(const TempDir& dir, int i, const std::string& tag) {
    BitmapRecord bitmap{};
    const std::string input = dir.path("in" + std::to_string(i) + ".bmp");
    int status = ltkit::LoadFile(Wide(input).c_str(), &bitmap, 168, 0, 4, 3, nullptr, nullptr, nullptr, nullptr);
    if (status != ltkit::LTKIT_SUCCESS) return status;
    for (int format : kFormats) {
        const std::string out = dir.path(tag + std::to_string(i) + "_" + std::to_string(format));
        status = ltkit::SaveFile(Wide(out).c_str(), &bitmap, format, 0, 30, 0, nullptr, nullptr, nullptr);
        if (status != ltkit::LTKIT_SUCCESS) break;
        BitmapRecord back{};
        status = ltkit::LoadFile(Wide(out).c_str(), &back, 168, 1, 4, 3, nullptr, nullptr, nullptr, nullptr);
        if (status == ltkit::LTKIT_SUCCESS)
            status = ltkit::SaveFile(Wide(out + "_bilevel").c_str(), &back, ltkit::FORMAT_BMP, 0, 0, 0, nullptr,
                                     nullptr, nullptr);
        ltkit::FreeRecord(&back);
        if (status != ltkit::LTKIT_SUCCESS) break;
    }
    ltkit::FreeRecord(&bitmap);
    return status;
}

TEST(FileThreads, ParallelJobsWriteTheSameFilesAsOneThread) {
    constexpr int kJobs = 12;
    TempDir dir;
    for (int i = 0; i < kJobs; ++i) {
        BitmapRecord bitmap{};
        ASSERT_EQ(FillRecord(&bitmap, MakeImage(120 + 17 * i, 90 + 5 * i, i % 3 == 0 ? 8 : 24, i % 3 == 0)),
                  ltkit::LTKIT_SUCCESS);
        const std::string input = dir.path("in" + std::to_string(i) + ".bmp");
        ASSERT_EQ(ltkit::SaveFile(Wide(input).c_str(), &bitmap, ltkit::FORMAT_BMP, 0, 0, 0, nullptr, nullptr, nullptr),
                  ltkit::LTKIT_SUCCESS);
        ltkit::FreeRecord(&bitmap);
    }
    for (int i = 0; i < kJobs; ++i) ASSERT_EQ(RunJob(dir, i, "serial"), ltkit::LTKIT_SUCCESS);

    std::vector<int> results(kJobs, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kJobs; ++i) threads.emplace_back([&, i] { results[i] = RunJob(dir, i, "parallel"); });
    for (std::thread& t : threads) t.join();

    for (int i = 0; i < kJobs; ++i) {
        EXPECT_EQ(results[i], ltkit::LTKIT_SUCCESS) << "job " << i;
        for (int format : kFormats)
            for (const char* suffix : {"", "_bilevel"}) {
                const std::string name = std::to_string(i) + "_" + std::to_string(format) + suffix;
                const std::vector<std::uint8_t> serial = ReadBytes(dir.path("serial" + name));
                EXPECT_FALSE(serial.empty()) << name;
                EXPECT_EQ(ReadBytes(dir.path("parallel" + name)), serial) << name;
            }
    }
}

}  // namespace
