// Module loading: the search order (never the current directory), reference counting,
// base-name lookup and checked handles.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "scratch_folder.h"
#include "winapi.h"

namespace {

// Loads a small probe module by name and by path, and follows its handle through reference counts,
// symbol lookup and unloading. Wide and ProbeFolder build the paths; Wide copies byte by byte and
// so suits ASCII paths. The folder given to SetDllDirectoryW stays in force for the whole process,
// so the tests that set it clear it again with null.
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Without the environment variable the result is relative to the current directory.
std::string ProbeFolder() {
    const char* bin = std::getenv("ZQ_BIN_DIR");
    return std::string(bin != nullptr ? bin : ".") + "/../test-modules/probe";
}

using ProbeFn = int (*)();

TEST(ModuleTest, LoadsFromTheDllDirectoryAndCountsReferences) {
    ASSERT_TRUE(SetDllDirectoryW(Wide(ProbeFolder()).c_str()));
    HMODULE first = LoadLibraryW(u"ProbeModule.dll");
    ASSERT_NE(first, nullptr);
    // The second load returns the same handle but counts as another reference, so two FreeLibrary
    // calls are needed before the module is gone.
    HMODULE second = LoadLibraryW(u"PROBEMODULE");
    EXPECT_EQ(second, first) << "same module by base name, any case, .dll implied";
    auto probe = reinterpret_cast<ProbeFn>(reinterpret_cast<void*>(GetProcAddress(first, "ProbeModuleValue")));
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe(), 42);
    EXPECT_EQ(GetProcAddress(first, "Missing"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));

    EXPECT_TRUE(FreeLibrary(first));
    // The lookup itself adds no reference; if it did, the next FreeLibrary would not unload the
    // module.
    EXPECT_EQ(GetModuleHandleW(u"ProbeModule.dll"), first) << "one reference left";
    EXPECT_TRUE(FreeLibrary(second));
    EXPECT_EQ(GetModuleHandleW(u"ProbeModule.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_FALSE(FreeLibrary(first)) << "a freed handle is refused";
    EXPECT_EQ(GetProcAddress(first, "ProbeModuleValue"), nullptr);
    SetDllDirectoryW(nullptr);
}

TEST(ModuleTest, NeverLoadsFromTheCurrentDirectory) {
    // The module lies in the current directory and the extra search folder is cleared, so a load
    // could only succeed by searching the current directory.
    ASSERT_EQ(chdir(ProbeFolder().c_str()), 0);
    SetDllDirectoryW(nullptr);
    EXPECT_EQ(LoadLibraryW(u"ProbeModule.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(LoadLibraryW(u".\\ProbeModule.dll"), nullptr) << "relative paths are refused";
    EXPECT_EQ(LoadLibraryW(u"./ProbeModule.so"), nullptr);
}

TEST(ModuleTest, AnAbsolutePathLoadsThatFile) {
    // A full path needs no search folder and names the .so file directly.
    HMODULE module = LoadLibraryW(Wide(ProbeFolder() + "/ProbeModule.so").c_str());
    ASSERT_NE(module, nullptr);
    EXPECT_NE(GetProcAddress(module, "ProbeModuleValue"), nullptr);
    EXPECT_TRUE(FreeLibrary(module));
}

TEST(ModuleTest, TheExecutableHasAHandle) {
    HMODULE self = GetModuleHandleW(nullptr);
    EXPECT_NE(self, nullptr);
    EXPECT_TRUE(FreeLibrary(self)) << "freeing the executable's handle does nothing";
    EXPECT_EQ(GetModuleHandleW(nullptr), self);
}

TEST(ModuleTest, AFileThatIsNotAModuleFailsCleanly) {
    const zqsupport::ScratchFolder scratch("winapi-mod");
    ASSERT_TRUE(scratch.Made());
    const std::string& folder = scratch.Path();
    // The file is called Bogus.so while the load asks for Bogus.dll, so it is found under the
    // mapped extension. The expected error says bad format, not module missing, which proves that
    // the file was reached.
    std::system(("echo notamodule > " + folder + "/Bogus.so").c_str());
    ASSERT_TRUE(SetDllDirectoryW(Wide(folder).c_str()));
    EXPECT_EQ(LoadLibraryW(u"Bogus.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
    SetDllDirectoryW(nullptr);
}

}  // namespace
