// Binding of the run-time modules through PATH on Windows, where LoadLibraryW's own search
// would also try the current directory and PATH's relative entries.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "app_folder.h"

namespace binding_test {
namespace {

std::string PathWith(const std::string& entry) {
    const char* path = std::getenv("PATH");
    return "PATH=" + std::string(path != nullptr ? path : "") + ";" + entry;
}

// The absolute folders of PATH count: a module found only there loads.
TEST(BindingTest, AbsolutePathFoldersAreSearched) {
    AppFolder app;
    app.Add("kernel_complete", "Ltkrn15u");
    app.Add("writer_complete", "ZqImgPdf");
    AppFolder elsewhere;
    elsewhere.Add("file_complete", "Ltfil15u");
    EXPECT_EQ(app.Run("create", {PathWith(elsewhere.Path())}), (Lines{"object"}));
}

// A relative PATH entry names a folder below the current directory: a module planted there
// is never loaded.
TEST(BindingTest, RelativePathFoldersAreNotSearched) {
    AppFolder app;
    app.Add("kernel_complete", "Ltkrn15u");
    app.Add("writer_complete", "ZqImgPdf");
    AppFolder planted;
    planted.Add("file_complete", "Ltfil15u");
    EXPECT_EQ(app.Run("create", {PathWith(".")}, planted.Path()), (Lines{"null"}));
    EXPECT_EQ(app.Loads(), (Lines{"Ltkrn15u", "ZqImgPdf"}));
}

}  // namespace
}  // namespace binding_test
