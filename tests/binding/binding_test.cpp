// Binding of the run-time modules. Each case assembles an application folder (the host,
// the platform layer, the library and a chosen set of stand-in modules), runs the host
// there in a process of its own and reads what it observed.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scratch_folder.h"

namespace {

const std::string kBindingDir = ZQ_BINDING_DIR;

std::string BinDir() {
    const char* bin = std::getenv("ZQ_BIN_DIR");
    return bin != nullptr ? bin : ".";
}

class AppFolder {
public:
    AppFolder() {
        Copy(kBindingDir + "/binding_host", "binding_host");
        chmod((path_ + "/binding_host").c_str(), 0755);
        Copy(BinDir() + "/libwinapi.so", "libwinapi.so");
        Copy(BinDir() + "/ZqPmFcnv.so", "ZqPmFcnv.so");
    }

    // Places a stand-in module (by its target name) in the folder.
    void Add(const std::string& standIn, const std::string& fileName) {
        Copy(kBindingDir + "/" + standIn + "/" + fileName, fileName);
    }
    // Places one of the real modules of the output folder in the application folder.
    void AddReal(const std::string& fileName) { Copy(BinDir() + "/" + fileName, fileName); }
    std::string StandIn(const std::string& standIn, const std::string& fileName) const {
        return kBindingDir + "/" + standIn + "/" + fileName;
    }
    const std::string& Path() const { return path_; }

    // Runs the host with the commands; returns its output lines.
    std::vector<std::string> Run(const std::string& commands, const std::string& environment = "",
                                 const std::string& currentFolder = "/") const {
        const std::string log = path_ + "/loads.log";
        const std::string command = "cd " + currentFolder + " && ZQ_STAND_IN_LOG=" + log + " " + environment + " " +
                                    path_ + "/binding_host " + commands;
        std::vector<std::string> lines;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char line[512];
            while (std::fgets(line, sizeof line, pipe) != nullptr) {
                std::string text(line);
                if (!text.empty() && text.back() == '\n') text.pop_back();
                lines.push_back(text);
            }
            EXPECT_EQ(pclose(pipe), 0) << "host failed";
        }
        return lines;
    }

    std::vector<std::string> Loads() const {
        std::ifstream in(path_ + "/loads.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

private:
    void Copy(const std::string& from, const std::string& name) {
        std::ifstream in(from, std::ios::binary);
        ASSERT_TRUE(in.good()) << from;
        std::ofstream out(path_ + "/" + name, std::ios::binary);
        out << in.rdbuf();
    }

    zqsupport::ScratchFolder scratch_{"zq-binding"};
    const std::string path_ = scratch_.Path();
};

using Lines = std::vector<std::string>;

TEST(BindingTest, TwoFactoryCallsGiveTwoObjectsAndLoadEachModuleOnce) {
    AppFolder app;
    app.Add("file_complete", "Ltfil15u.so");
    app.Add("kernel_complete", "Ltkrn15u.so");
    app.Add("writer_complete", "ZqImgPdf.so");
    EXPECT_EQ(app.Run("create create distinct release"), (Lines{"object", "object", "distinct"}));
    EXPECT_EQ(app.Loads(), (Lines{"Ltfil15u", "Ltkrn15u", "ZqImgPdf"}));
}

TEST(BindingTest, MissingWriterGivesNullKeepsTheToolkitAndIsRetried) {
    AppFolder app;
    app.Add("file_complete", "Ltfil15u.so");
    app.Add("kernel_complete", "Ltkrn15u.so");
    const std::string writer = app.StandIn("writer_complete", "ZqImgPdf.so");
    EXPECT_EQ(app.Run("create loaded Ltfil15u.dll loaded Ltkrn15u.dll install " + writer + " " +
                      app.Path() + "/ZqImgPdf.so create"),
              (Lines{"null", "Ltfil15u.dll loaded", "Ltkrn15u.dll loaded", "object"}));
}

class IncompleteWriterTest : public ::testing::TestWithParam<const char*> {};

TEST_P(IncompleteWriterTest, GivesNullAndIsUnloadedAgain) {
    AppFolder app;
    app.Add("file_complete", "Ltfil15u.so");
    app.Add("kernel_complete", "Ltkrn15u.so");
    app.Add(GetParam(), "ZqImgPdf.so");
    EXPECT_EQ(app.Run("create loaded ZqImgPdf.dll create"),
              (Lines{"null", "ZqImgPdf.dll absent", "null"}));
    EXPECT_EQ(app.Loads(), (Lines{"Ltfil15u", "Ltkrn15u", "ZqImgPdf", "ZqImgPdf"}))
        << "every factory call tries the writer again";
}

INSTANTIATE_TEST_SUITE_P(Exports, IncompleteWriterTest,
                         ::testing::Values("writer_without_open", "writer_without_close"));

TEST(BindingTest, ToolkitMissingAFunctionGivesNullThenAnObjectThatFailsThatStep) {
    AppFolder app;
    app.Add("file_without_default_load_options", "Ltfil15u.so");
    app.Add("kernel_complete", "Ltkrn15u.so");
    app.Add("writer_complete", "ZqImgPdf.so");
    std::ofstream(app.Path() + "/image.bmp") << "not a PDF";
    EXPECT_EQ(app.Run("create create info " + app.Path() + "/image.bmp"),
              (Lines{"null", "object", "info -20"}))
        << "the unbound default-options function counts as a failed call";
    EXPECT_EQ(app.Loads(), (Lines{"Ltfil15u", "Ltkrn15u", "ZqImgPdf"}));
}

TEST(BindingTest, AbsentToolkitGivesNull) {
    AppFolder app;
    app.Add("writer_complete", "ZqImgPdf.so");
    EXPECT_EQ(app.Run("create loaded ZqImgPdf.dll"), (Lines{"null", "ZqImgPdf.dll loaded"}));
}

TEST(BindingTest, LibraryUnloadDropsTheModules) {
    AppFolder app;
    app.Add("file_complete", "Ltfil15u.so");
    app.Add("kernel_complete", "Ltkrn15u.so");
    app.Add("writer_complete", "ZqImgPdf.so");
    EXPECT_EQ(app.Run("create release unload loaded Ltfil15u.dll loaded Ltkrn15u.dll loaded ZqImgPdf.dll"),
              (Lines{"object", "unloaded", "Ltfil15u.dll absent", "Ltkrn15u.dll absent",
                     "ZqImgPdf.dll absent"}));
}

TEST(BindingTest, ModulesInTheCurrentDirectoryAreNotLoaded) {
    AppFolder app;
    AppFolder elsewhere;
    elsewhere.Add("file_complete", "Ltfil15u.so");
    elsewhere.Add("kernel_complete", "Ltkrn15u.so");
    elsewhere.Add("writer_complete", "ZqImgPdf.so");
    const std::string command = "cd " + elsewhere.Path() + " && " + app.Path() + "/binding_host create";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[64] = {};
    ASSERT_NE(std::fgets(line, sizeof line, pipe), nullptr);
    pclose(pipe);
    EXPECT_EQ(std::string(line), "null\n");
}

// LD_LIBRARY_PATH values with an entry that means the current directory (empty, ".") or
// another relative folder, ahead of or after a real entry.
class PlantedFolderTest : public ::testing::TestWithParam<const char*> {};

// The current directory holds a planted platform layer and a toolkit module that the
// application folder lacks: neither is loaded, through the dynamic loader's search for the
// host's own modules or through LoadLibraryW's system-path step.
TEST_P(PlantedFolderTest, ModulesThereAreNeverLoaded) {
    AppFolder app;
    app.Add("kernel_complete", "Ltkrn15u.so");
    app.Add("writer_complete", "ZqImgPdf.so");
    AppFolder planted;
    planted.Add("planted_platform_layer", "libwinapi.so");
    planted.Add("file_complete", "Ltfil15u.so");
    mkdir((planted.Path() + "/lib").c_str(), 0755);
    std::filesystem::copy_file(planted.StandIn("file_complete", "Ltfil15u.so"), planted.Path() + "/lib/Ltfil15u.so");
    EXPECT_EQ(app.Run("create", std::string("LD_LIBRARY_PATH='") + GetParam() + "'", planted.Path()), (Lines{"null"}))
        << "the toolkit's file module is missing from the application folder";
    for (const std::string& load : app.Loads()) {
        EXPECT_TRUE(load == "Ltkrn15u" || load == "ZqImgPdf") << "loaded from the current directory: " << load;
    }
}

INSTANTIATE_TEST_SUITE_P(LibraryPaths, PlantedFolderTest,
                         ::testing::Values(":", "/nonexistent:", ":/nonexistent", ".", "lib", "/nonexistent::/usr/lib"));

// The absolute folders of LD_LIBRARY_PATH still count: a module found only there loads.
TEST(BindingTest, AbsoluteLibraryPathFoldersAreSearched) {
    AppFolder app;
    app.Add("kernel_complete", "Ltkrn15u.so");
    app.Add("writer_complete", "ZqImgPdf.so");
    AppFolder elsewhere;
    elsewhere.Add("file_complete", "Ltfil15u.so");
    EXPECT_EQ(app.Run("create", "LD_LIBRARY_PATH=:" + elsewhere.Path()), (Lines{"object"}));
}

// Every module and fcnv search their own folder first, ahead of LD_LIBRARY_PATH: the old
// tag (DT_RPATH) with $ORIGIN alone, and no DT_RUNPATH (which would rank after it).
TEST(BindingTest, ModulesAndFcnvSearchOnlyTheirOwnFolderFirst) {
    for (const char* name : {"fcnv", "libwinapi.so", "ZqPmFcnv.so", "Ltkrn15u.so", "Ltfil15u.so", "ZqImgPdf.so"}) {
        SCOPED_TRACE(name);
        const std::string command = "readelf -d " + BinDir() + "/" + name;
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string rpath, runpath;
        char line[512];
        while (std::fgets(line, sizeof line, pipe) != nullptr) {
            const std::string text(line);
            const std::size_t open = text.find('['), close = text.rfind(']');
            if (open == std::string::npos || close == std::string::npos) continue;
            if (text.find("(RPATH)") != std::string::npos) rpath = text.substr(open + 1, close - open - 1);
            if (text.find("(RUNPATH)") != std::string::npos) runpath = text.substr(open + 1, close - open - 1);
        }
        ASSERT_EQ(pclose(pipe), 0) << "readelf could not read the file";
        EXPECT_EQ(rpath, "$ORIGIN");
        EXPECT_EQ(runpath, "");
    }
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
    bool outputRemains;       // whether a file stands under the output name afterwards
};

void PrintTo(const WriterFailure& c, std::ostream* os) { *os << c.name; }

class WriterFailureTest : public ::testing::TestWithParam<WriterFailure> {};

// The batch job against a writer that fails at a chosen step, with the real toolkit: the
// result code, the calls made, what is deleted and what is left alone.
TEST_P(WriterFailureTest, EndsWithItsCodeAndCleansUp) {
    const WriterFailure& c = GetParam();
    AppFolder app;
    app.AddReal("Ltfil15u.so");
    app.AddReal("Ltkrn15u.so");
    app.Add("writer_complete", "ZqImgPdf.so");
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
                                "TMPDIR=" + tmp + " ZQ_STAND_IN_FAIL=" + c.fail);
    EXPECT_EQ(lines, (Lines{"object", "pdf " + std::to_string(c.result)}));

    // The writer's calls in order (the real toolkit modules log nothing).
    Lines calls = {"ZqImgPdf", "open 1"};
    if (std::string(c.fail) != "open") calls.push_back("setup 1 [Scans]");
    for (int page = 0; page < c.pagesHanded; ++page) calls.push_back("page 1 8x8");
    if (c.closed) calls.push_back("close");
    EXPECT_EQ(app.Loads(), calls);

    std::ifstream kept(output);
    EXPECT_EQ(kept.good(), c.outputRemains);
    if (std::string(c.fail) == "open") {
        std::string text;
        std::getline(kept, text);
        EXPECT_EQ(text, "an older document") << "a failed open deletes nothing";
    }
    const std::string leftovers =
        "ls " + tmp + "/zq-" + std::to_string(geteuid()) + " 2>/dev/null | grep -c PMT";
    FILE* pipe = popen(leftovers.c_str(), "r");
    char count[16] = {};
    std::fgets(count, sizeof count, pipe);
    pclose(pipe);
    EXPECT_EQ(std::string(count), "0\n") << "no temporary page file is left";
}

// A host may unload the library after a batch job: the job's worker threads stay with the
// parallel runtime, which the library keeps in the process, so nothing runs unloaded code.
TEST(BindingTest, UnloadingTheLibraryAfterABatchJobIsSafe) {
    AppFolder app;
    app.AddReal("Ltfil15u.so");
    app.AddReal("Ltkrn15u.so");
    app.AddReal("ZqImgPdf.so");
    const std::string in = app.Path() + "/in";
    ASSERT_EQ(mkdir(in.c_str(), 0700), 0);
    for (int i = 1; i <= 4; ++i) WriteSmallBmp(in + "/p" + std::to_string(i) + ".bmp");
    for (int round = 0; round < 5; ++round) {
        EXPECT_EQ(app.Run("create pdf " + in + " " + app.Path() + "/out.pdf p1.bmp,p2.bmp,p3.bmp,p4.bmp release unload",
                          "TMPDIR=" + app.Path()),
                  (Lines{"object", "pdf 0", "unloaded"}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, WriterFailureTest,
    ::testing::Values(WriterFailure{"None", "none", 0, 5, true, true},
                      WriterFailure{"Open", "open", -31, 0, false, true},
                      WriterFailure{"Setup", "setup", -32, 0, true, false},
                      WriterFailure{"ThirdPage", "page:3", -33, 3, true, false},
                      WriterFailure{"Close", "close", -34, 5, true, false}),
    [](const ::testing::TestParamInfo<WriterFailure>& info) { return info.param.name; });

}  // namespace
