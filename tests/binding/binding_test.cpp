// Binding of the run-time modules. Each case assembles an application folder (the host,
// the library and a chosen set of stand-in modules), runs the host there in a process of its
// own and reads what it observed.
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app_folder.h"

namespace binding_test {
namespace {

// The variable the platform's temporary folder comes from.
std::string TempRootVariable() { return ZQ_TEMP_ROOT_VARIABLE; }

TEST(BindingTest, TwoFactoryCallsGiveTwoObjectsAndLoadEachModuleOnce) {
    AppFolder app;
    app.Add("file_complete", "Ltfil15u");
    app.Add("kernel_complete", "Ltkrn15u");
    app.Add("writer_complete", "ZqImgPdf");
    EXPECT_EQ(app.Run("create create distinct release"), (Lines{"object", "object", "distinct"}));
    EXPECT_EQ(app.Loads(), (Lines{"Ltfil15u", "Ltkrn15u", "ZqImgPdf"}));
}

TEST(BindingTest, MissingWriterGivesNullKeepsTheToolkitAndIsRetried) {
    AppFolder app;
    app.Add("file_complete", "Ltfil15u");
    app.Add("kernel_complete", "Ltkrn15u");
    const std::string writer = app.StandIn("writer_complete", "ZqImgPdf");
    EXPECT_EQ(app.Run("create loaded Ltfil15u.dll loaded Ltkrn15u.dll install " + writer + " " +
                      app.Path() + "/" + ModuleFile("ZqImgPdf") + " create"),
              (Lines{"null", "Ltfil15u.dll loaded", "Ltkrn15u.dll loaded", "object"}));
}

class IncompleteWriterTest : public ::testing::TestWithParam<const char*> {};

TEST_P(IncompleteWriterTest, GivesNullAndIsUnloadedAgain) {
    AppFolder app;
    app.Add("file_complete", "Ltfil15u");
    app.Add("kernel_complete", "Ltkrn15u");
    app.Add(GetParam(), "ZqImgPdf");
    EXPECT_EQ(app.Run("create loaded ZqImgPdf.dll create"),
              (Lines{"null", "ZqImgPdf.dll absent", "null"}));
    EXPECT_EQ(app.Loads(), (Lines{"Ltfil15u", "Ltkrn15u", "ZqImgPdf", "ZqImgPdf"}))
        << "every factory call tries the writer again";
}

INSTANTIATE_TEST_SUITE_P(Exports, IncompleteWriterTest,
                         ::testing::Values("writer_without_open", "writer_without_close"));

TEST(BindingTest, ToolkitMissingAFunctionGivesNullThenAnObjectThatFailsThatStep) {
    AppFolder app;
    app.Add("file_without_default_load_options", "Ltfil15u");
    app.Add("kernel_complete", "Ltkrn15u");
    app.Add("writer_complete", "ZqImgPdf");
    std::ofstream(app.Path() + "/image.bmp") << "not a PDF";
    EXPECT_EQ(app.Run("create create info " + app.Path() + "/image.bmp"),
              (Lines{"null", "object", "info -20"}))
        << "the unbound default-options function counts as a failed call";
    EXPECT_EQ(app.Loads(), (Lines{"Ltfil15u", "Ltkrn15u", "ZqImgPdf"}));
}

TEST(BindingTest, AbsentToolkitGivesNull) {
    AppFolder app;
    app.Add("writer_complete", "ZqImgPdf");
    EXPECT_EQ(app.Run("create loaded ZqImgPdf.dll"), (Lines{"null", "ZqImgPdf.dll loaded"}));
}

TEST(BindingTest, LibraryUnloadDropsTheModules) {
    AppFolder app;
    app.Add("file_complete", "Ltfil15u");
    app.Add("kernel_complete", "Ltkrn15u");
    app.Add("writer_complete", "ZqImgPdf");
    EXPECT_EQ(app.Run("create release unload loaded Ltfil15u.dll loaded Ltkrn15u.dll loaded ZqImgPdf.dll"),
              (Lines{"object", "unloaded", "Ltfil15u.dll absent", "Ltkrn15u.dll absent",
                     "ZqImgPdf.dll absent"}));
}

// The current directory holds the toolkit and the writer, the application folder none of
// them: the factory finds nothing (Windows searches the current directory for a plain module
// name unless told not to).
TEST(BindingTest, ModulesInTheCurrentDirectoryAreNotLoaded) {
    AppFolder app;
    AppFolder elsewhere;
    elsewhere.Add("file_complete", "Ltfil15u");
    elsewhere.Add("kernel_complete", "Ltkrn15u");
    elsewhere.Add("writer_complete", "ZqImgPdf");
    EXPECT_EQ(app.Run("create", {}, elsewhere.Path()), (Lines{"null"}));
    EXPECT_EQ(app.Loads(), Lines{});
}

// A small 24-bit BMP, written by hand.
void WriteSmallBmp(const std::string& path) {
    const int side = 8;
    const int stride = side * 3;
    std::string data = "BM";
    auto put32 = [&](std::uint32_t v) {
        for (int k = 0; k < 4; ++k) data.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
    };
    auto put16 = [&](std::uint32_t v) {
        for (int k = 0; k < 2; ++k) data.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
    };
    put32(54 + stride * side);
    put32(0);
    put32(54);
    put32(40);
    put32(side);
    put32(side);
    put16(1);
    put16(24);
    for (int k = 0; k < 6; ++k) put32(0);
    for (int k = 0; k < stride * side; ++k) data.push_back(static_cast<char>(k * 7));
    std::ofstream(path, std::ios::binary) << data;
}

struct WriterFailure {
    const char* name;
    const char* fail;         // the step the writer fails
    int result;
    int pagesHanded;          // page calls the job made
    bool closed;              // whether the job closed the writer
};

void PrintTo(const WriterFailure& c, std::ostream* os) { *os << c.name; }

class WriterFailureTest : public ::testing::TestWithParam<WriterFailure> {};

// The batch job against a writer that fails at a chosen step, with the real toolkit: the
// result code, the calls made, and what stands under the output name afterwards.
TEST_P(WriterFailureTest, EndsWithItsCodeAndCleansUp) {
    const WriterFailure& c = GetParam();
    AppFolder app;
    app.AddReal("Ltfil15u");
    app.AddReal("Ltkrn15u");
    app.Add("writer_complete", "ZqImgPdf");
    const std::string in = app.Path() + "/in";
    const std::string tmp = app.Path() + "/tmp";
    ASSERT_EQ(mkdir(in.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
    std::string names;
    for (int i = 1; i <= 5; ++i) {
        WriteSmallBmp(in + "/p" + std::to_string(i) + ".bmp");
        names += (i > 1 ? "," : "") + std::string("p") + std::to_string(i) + ".bmp";
    }
    const std::string output = app.Path() + "/out.pdf";
    std::ofstream(output) << "an older document";

    const Lines lines = app.Run("create pdf " + in + " " + output + " " + names,
                                {TempRootVariable() + "=" + tmp, std::string("ZQ_STAND_IN_FAIL=") + c.fail});
    EXPECT_EQ(lines, (Lines{"object", "pdf " + std::to_string(c.result)}));

    // The writer's calls in order (the real toolkit modules log nothing).
    Lines calls = {"ZqImgPdf", "open 1"};
    if (std::string(c.fail) != "open") calls.push_back("setup 1 [Scans]");
    for (int page = 0; page < c.pagesHanded; ++page) calls.push_back("page 1 8x8");
    if (c.closed) calls.push_back("close");
    EXPECT_EQ(app.Loads(), calls);

    // The job's document replaces the older one only when the job succeeds; a failure at
    // any step leaves it as it was, and nothing beside it.
    std::ifstream kept(output);
    std::string text;
    std::getline(kept, text);
    if (c.result == 0) {
        EXPECT_TRUE(kept.good() && text != "an older document") << "the job's document replaces it";
    } else {
        EXPECT_EQ(text, "an older document") << "a failed job keeps the earlier document";
    }
    for (const auto& entry : std::filesystem::directory_iterator(app.Path()))
        EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
    int leftovers = 0;
    std::error_code ignored;
    for (auto it = std::filesystem::recursive_directory_iterator(tmp, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
        leftovers += it->path().filename().string().rfind("PMT", 0) == 0;
    EXPECT_EQ(leftovers, 0) << "no temporary page file is left";
}

// A host may unload the library after a batch job: the job's worker threads stay with the
// parallel runtime, which the library keeps in the process, so nothing runs unloaded code.
TEST(BindingTest, UnloadingTheLibraryAfterABatchJobIsSafe) {
    AppFolder app;
    app.AddReal("Ltfil15u");
    app.AddReal("Ltkrn15u");
    app.AddReal("ZqImgPdf");
    const std::string in = app.Path() + "/in";
    ASSERT_EQ(mkdir(in.c_str(), 0700), 0);
    for (int i = 1; i <= 4; ++i) WriteSmallBmp(in + "/p" + std::to_string(i) + ".bmp");
    for (int round = 0; round < 5; ++round) {
        EXPECT_EQ(app.Run("create pdf " + in + " " + app.Path() + "/out.pdf p1.bmp,p2.bmp,p3.bmp,p4.bmp release unload",
                          {TempRootVariable() + "=" + app.Path()}),
                  (Lines{"object", "pdf 0", "unloaded"}));
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, WriterFailureTest,
                         ::testing::Values(WriterFailure{"None", "none", 0, 5, true},
                                           WriterFailure{"Open", "open", -31, 0, false},
                                           WriterFailure{"Setup", "setup", -32, 0, true},
                                           WriterFailure{"ThirdPage", "page:3", -33, 3, true},
                                           WriterFailure{"Close", "close", -34, 5, true}),
                         [](const ::testing::TestParamInfo<WriterFailure>& info) { return info.param.name; });

}  // namespace
}  // namespace binding_test
