// Exhausted memory inside the platform layer: each export that allocates, with every one of
// its allocations failed in turn, answers with its failure value and ERROR_NOT_ENOUGH_MEMORY
// (or copes and succeeds); no exception ever leaves one of these C functions.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "failing_allocator.h"
#include "winapi.h"

namespace {

// What a call needs, made before the allocator is armed.
struct Scratch {
    WideString folder;  // ends with a slash
    WideString fileA;
    WideString fileB;
    std::vector<BYTE> printerBuffer = std::vector<BYTE>(1 << 16);
    WCHAR text[MAX_PATH] = {};
};

struct ExportCall {
    const char* name;
    bool (*call)(Scratch& scratch);  // true on success; undoes what a success made
};

void PrintTo(const ExportCall& call, std::ostream* out) { *out << call.name; }

bool CreateAndClose(const WideString& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

const ExportCall kCalls[] = {
    {"GetTempPathW", [](Scratch& s) { return GetTempPathW(MAX_PATH, s.text) != 0; }},
    {"GetTempFileNameW",
     [](Scratch& s) {
         const UINT number = GetTempFileNameW(s.folder.c_str(), WIDE("zq"), 0, s.text);
         if (number != 0) DeleteFileW(s.text);
         return number != 0;
     }},
    {"CreateFileW", [](Scratch& s) { return CreateAndClose(s.fileA); }},
    {"DeleteFileW", [](Scratch& s) { return DeleteFileW(s.fileA.c_str()) != FALSE; }},
    {"MoveFileExW",
     [](Scratch& s) {
         if (MoveFileExW(s.fileA.c_str(), s.fileB.c_str(), MOVEFILE_REPLACE_EXISTING) == FALSE) return false;
         return MoveFileExW(s.fileB.c_str(), s.fileA.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
     }},
    {"SetDllDirectoryW",
     [](Scratch& s) {
         const bool set = SetDllDirectoryW(s.folder.c_str()) != FALSE;
         SetDllDirectoryW(nullptr);
         return set;
     }},
    {"GlobalAlloc",
     [](Scratch&) {
         HGLOBAL block = GlobalAlloc(GHND, 4096);
         if (block == nullptr) return false;
         GlobalFree(block);
         return true;
     }},
    {"MultiByteToWideChar",
     [](Scratch& s) { return MultiByteToWideChar(CP_UTF8, 0, "f\xC3\xA4hig", -1, s.text, MAX_PATH) > 0; }},
    {"CreateCompatibleDC",
     [](Scratch&) {
         HDC dc = CreateCompatibleDC(nullptr);
         if (dc == nullptr) return false;
         DeleteDC(dc);
         return true;
     }},
    {"EnumPrintersW",
     [](Scratch& s) {
         DWORD needed = 0, count = 0;
         return EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, s.printerBuffer.data(),
                              static_cast<DWORD>(s.printerBuffer.size()), &needed, &count) != FALSE;
     }},
    {"CreateWindowExW",
     [](Scratch&) {
         HWND window = CreateWindowExW(0, WIDE("STATIC"), WIDE(""), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
         if (window == nullptr) return false;
         const bool posted = PostMessageW(window, WM_USER, 1, 2) != FALSE;
         DestroyWindow(window);
         return posted;
     }},
};

class PlatformMemoryTest : public ::testing::TestWithParam<ExportCall> {
protected:
    void SetUp() override {
        if (!zqfault::FailingAllocatorActive()) GTEST_SKIP() << "a sanitizer owns the allocator in this build";
        const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                             ("zq-platform-memory-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        folder_ = folder;
        const std::string base = folder.string() + "/";
        scratch_.folder.assign(base.begin(), base.end());
        scratch_.fileA = scratch_.folder + WIDE("a.bin");
        scratch_.fileB = scratch_.folder + WIDE("b.bin");
        ASSERT_TRUE(CreateAndClose(scratch_.fileA));
    }
    void TearDown() override {
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }

    std::filesystem::path folder_;
    Scratch scratch_;
};

TEST_P(PlatformMemoryTest, EveryFailedAllocationEndsInTheFailureValue) {
    const ExportCall& call = GetParam();
    // Once with memory: the call works, and what a thread or the process sets up once (a
    // thread's message queue registers a destructor with the C library, which aborts when it
    // cannot) is in place before the sweep.
    ASSERT_TRUE(call.call(scratch_)) << call.name << " fails with memory to spare: " << GetLastError();
    for (std::int64_t failAt = 1;; ++failAt) {
        if (!std::filesystem::exists(folder_ / "a.bin")) {
            ASSERT_TRUE(CreateAndClose(scratch_.fileA));
        }
        SetLastError(ERROR_SUCCESS);
        zqfault::ArmAllocator(failAt);
        bool succeeded = false;
        bool threw = false;
        try {
            succeeded = call.call(scratch_);
        } catch (...) {
            threw = true;
        }
        const DWORD error = GetLastError();
        const std::int64_t made = zqfault::DisarmAllocator();
        ASSERT_FALSE(threw) << call.name << " let an exception out when allocation " << failAt << " failed";
        if (made < failAt) {
            EXPECT_TRUE(succeeded) << call.name << " failed with " << error << " with no allocation failed";
            break;
        }
        if (!succeeded) {
            EXPECT_EQ(error, static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY)) << call.name << ", allocation " << failAt;
        }
        ASSERT_LT(failAt, 10000) << call.name << " never completes";
    }
}

INSTANTIATE_TEST_SUITE_P(Exports, PlatformMemoryTest, ::testing::ValuesIn(kCalls),
                         [](const ::testing::TestParamInfo<ExportCall>& info) { return std::string(info.param.name); });

}  // namespace
