// Every module exports exactly its named functions: the library its factory, the toolkit
// and the writer their functions, the platform layer what its headers declare.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

using Names = std::set<std::string>;

// An unset variable gives ".", so paths built from it are relative to the current directory.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : ".";
}

// If nm cannot run or cannot read the module, the set stays empty, which then fails against the
// non-empty expected sets.
Names DynamicExports(const std::string& module) {
    Names names;
    const std::string command = "nm -D --defined-only " + module + " 2>/dev/null";
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char line[1024];
        while (std::fgets(line, sizeof line, pipe) != nullptr) {
            std::istringstream fields(line);
            std::string address, type, name;
            // A line such as "0000000000001139 T L_LoadFile" yields L_LoadFile. The type letter is
            // not examined, so exported data counts as well as functions.
            if (fields >> address >> type >> name) names.insert(name);
        }
        pclose(pipe);
    }
    return names;
}

// The functions that the platform layer's headers in `folder` declare for export.
Names DeclaredPlatformFunctions(const std::string& folder) {
    Names names;
    // The leading newline admits only declarations that start a line, which leaves out "#define
    // WINAPI_EXPORT". The lazy part cannot cross ';' or '{' and stops at the first word before a
    // parenthesis: "WINAPI_EXPORT BOOL CloseHandle(HANDLE h);" gives CloseHandle.
    const std::regex declaration(R"(\nWINAPI_EXPORT[^;{]*?\b(\w+)\s*\()");
    for (const auto& entry : std::filesystem::directory_iterator(Env("ZQ_SOURCE_DIR") + "/winapi/" + folder)) {
        std::ifstream in(entry.path());
        // The text is read whole because a declaration may run over several lines.
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        for (std::sregex_iterator it(text.begin(), text.end(), declaration), end; it != end; ++it)
            names.insert((*it)[1]);
    }
    return names;
}

struct ModuleExports {
    const char* file;
    Names expected;
};

// gtest finds this by argument lookup and prints the file name in place of the raw bytes of the
// case.
void PrintTo(const ModuleExports& c, std::ostream* os) { *os << c.file; }

class ExportsTest : public ::testing::TestWithParam<ModuleExports> {};

TEST_P(ExportsTest, AreExactlyTheNamedFunctions) {
    const std::string path = Env("ZQ_BIN_DIR") + "/" + GetParam().file;
    // Tells a missing module apart from one with the wrong exports. The set comparison after it
    // fails on an extra name as well as on an absent one.
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    EXPECT_EQ(DynamicExports(path), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Modules, ExportsTest,
    ::testing::Values(
        ModuleExports{"ZqPmFcnv.so", {"CreateImgFcnvClass"}},
        ModuleExports{"Ltfil15u.so",
                      {"L_FileInfo", "L_LoadFile", "L_GetDefaultLoadFileOption", "L_SaveFile",
                       "L_GetDefaultSaveFileOption", "L_LoadBitmapResize", "L_LoadBitmap",
                       "L_SaveBitmap", "L_SavePdfPageImage"}},
        ModuleExports{"Ltkrn15u.so",
                      {"L_ConvertFromDIB", "L_ChangeToDIB", "L_FreeBitmap", "L_AccessBitmap",
                       "L_ReleaseBitmap", "L_GetBitmapRow", "L_ColorResBitmap"}},
        ModuleExports{"ZqImgPdf.so",
                      {"ZqImgPdfOpen", "ZqImgPdfOpenOverWrite", "ZqImgPdfSetup",
                       "ZqImgPdfFileWrite", "ZqImgPdfClose"}}),
    [](const ::testing::TestParamInfo<ModuleExports>& info) {
        std::string name = info.param.file;
        return name.substr(0, name.find('.'));
    });

// The installed platform layer exports what its public headers declare; the build tree's
// adds the test controls, and only those.
TEST(PlatformExportsTest, AreExactlyTheDeclaredFunctions) {
    const Names declared = DeclaredPlatformFunctions("include/winapi");
    const Names controls = DeclaredPlatformFunctions("testing/include/winapi");
    // These two checks keep a header search that found little or nothing from passing as a valid
    // expectation.
    ASSERT_GT(declared.size(), 20u);
    ASSERT_FALSE(controls.empty());
    EXPECT_EQ(DynamicExports(Env("ZQ_BIN_DIR") + "/../installed-platform/libwinapi.so"), declared);
    Names testBuild = declared;
    testBuild.insert(controls.begin(), controls.end());
    EXPECT_EQ(DynamicExports(Env("ZQ_BIN_DIR") + "/libwinapi.so"), testBuild);
}

}  // namespace
