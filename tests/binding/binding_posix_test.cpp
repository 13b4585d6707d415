// Binding of the run-time modules through the dynamic loader's own search: the library
// path's entries and the modules' search tags.
#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "app_folder.h"

namespace binding_test {
namespace {

// LD_LIBRARY_PATH values with an entry that means the current directory (empty, ".") or
// another relative folder, ahead of or after a real entry.
class PlantedFolderTest : public ::testing::TestWithParam<const char*> {};

// The current directory holds a planted platform layer and a toolkit module that the
// application folder lacks: neither is loaded, through the dynamic loader's search for the
// host's own modules or through LoadLibraryW's system-path step.
TEST_P(PlantedFolderTest, ModulesThereAreNeverLoaded) {
    AppFolder app;
    app.Add("kernel_complete", "Ltkrn15u");
    app.Add("writer_complete", "ZqImgPdf");
    AppFolder planted;
    planted.Add("planted_platform_layer", "libwinapi");
    planted.Add("file_complete", "Ltfil15u");
    std::filesystem::create_directory(planted.Path() + "/lib");
    std::filesystem::copy_file(planted.StandIn("file_complete", "Ltfil15u"), planted.Path() + "/lib/Ltfil15u.so");
    EXPECT_EQ(app.Run("create", {std::string("LD_LIBRARY_PATH=") + GetParam()}, planted.Path()), (Lines{"null"}))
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
    app.Add("kernel_complete", "Ltkrn15u");
    app.Add("writer_complete", "ZqImgPdf");
    AppFolder elsewhere;
    elsewhere.Add("file_complete", "Ltfil15u");
    EXPECT_EQ(app.Run("create", {"LD_LIBRARY_PATH=:" + elsewhere.Path()}), (Lines{"object"}));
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

}  // namespace
}  // namespace binding_test
