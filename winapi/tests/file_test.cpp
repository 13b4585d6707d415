// File handles: dispositions and their error codes, reads and writes, seeking, sizes,
// checked handles, names.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "scratch_folder.h"
#include "winapi.h"

namespace {

// These tests drive the platform's file functions on real files in a scratch folder and check the
// result, the last error and the content left on disk. The fixture makes and reads files with
// standard streams, so what is checked does not depend on the functions under test. Creation
// dispositions are a table run through one parameterised body; the other tests walk handles or
// names through a sequence in which earlier calls set up the file position or the files that later
// ones rely on. Wide copies byte by byte, so names passed through it must be ASCII.
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

class FileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(scratch_.Made()); }

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    void MakeFile(const std::string& name, const std::string& content) const {
        std::ofstream(Path(name), std::ios::binary) << content;
    }
    // Takes a full path, not a name in the scratch folder. A file that cannot be opened reads as
    // an empty string.
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Must stay ahead of dir_, which is initialised from it.
    zqsupport::ScratchFolder scratch_{"winapi-file"};
    const std::string dir_ = scratch_.Path();
};

struct DispositionCase {
    const char* name;
    bool exists;
    DWORD access;
    DWORD disposition;
    bool opens;
    // Expected after success as well: opening a file that was already there can succeed and still
    // report ERROR_ALREADY_EXISTS.
    DWORD lastError;
    const char* contentAfter;  // null: no file afterwards
};

void PrintTo(const DispositionCase& c, std::ostream* os) { *os << c.name; }

// FileTest derives from the plain Test class, so the parameter comes in through WithParamInterface
// instead of TestWithParam.
class DispositionTest : public FileTest, public ::testing::WithParamInterface<DispositionCase> {};

TEST_P(DispositionTest, OpensOrFailsWithTheWindowsCode) {
    const DispositionCase& c = GetParam();
    if (c.exists) MakeFile("f.bin", "old");
    // A value that no row expects, so a call that leaves the last error alone fails the check; a
    // row with ERROR_SUCCESS thus demands that success resets the code to 0.
    SetLastError(12345);
    HANDLE h = CreateFileW(Wide(Path("f.bin")).c_str(), c.access, 0, nullptr, c.disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    // Read before CloseHandle or any other call can change it.
    EXPECT_EQ(GetLastError(), c.lastError);
    if (c.opens) {
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        EXPECT_TRUE(CloseHandle(h));
    } else {
        EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    }
    struct stat st;
    if (c.contentAfter == nullptr) {
        // A failed open must not leave a new file behind.
        EXPECT_NE(stat(Path("f.bin").c_str(), &st), 0);
    } else {
        EXPECT_EQ(Read(Path("f.bin")), c.contentAfter);
    }
}

// Rows differ in one respect at a time. On an existing file CREATE_ALWAYS and OPEN_ALWAYS both
// open and report ERROR_ALREADY_EXISTS, but the first turns "old" into "" and the second keeps it.
// Truncating with read access only is refused before the content is touched. The names become part
// of the test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Dispositions, DispositionTest,
    ::testing::Values(
        DispositionCase{"NewOnMissing", false, GENERIC_WRITE, CREATE_NEW, true, ERROR_SUCCESS, ""},
        DispositionCase{"NewOnExisting", true, GENERIC_WRITE, CREATE_NEW, false, ERROR_FILE_EXISTS, "old"},
        DispositionCase{"AlwaysOnMissing", false, GENERIC_WRITE, CREATE_ALWAYS, true, ERROR_SUCCESS, ""},
        DispositionCase{"AlwaysOnExisting", true, GENERIC_WRITE, CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, ""},
        DispositionCase{"ExistingOnMissing", false, GENERIC_READ, OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
        DispositionCase{"ExistingOnExisting", true, GENERIC_READ, OPEN_EXISTING, true, ERROR_SUCCESS, "old"},
        DispositionCase{"OpenAlwaysOnMissing", false, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, true, ERROR_SUCCESS, ""},
        DispositionCase{"OpenAlwaysOnExisting", true, GENERIC_READ, OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "old"},
        DispositionCase{"TruncateExisting", true, GENERIC_WRITE, TRUNCATE_EXISTING, true, ERROR_SUCCESS, ""},
        DispositionCase{"TruncateNeedsWriteAccess", true, GENERIC_READ, TRUNCATE_EXISTING, false, ERROR_INVALID_PARAMETER, "old"},
        DispositionCase{"TruncateOnMissing", false, GENERIC_WRITE, TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
        DispositionCase{"UnknownDisposition", true, GENERIC_READ, 9, false, ERROR_INVALID_PARAMETER, "old"}),
    [](const ::testing::TestParamInfo<DispositionCase>& info) { return info.param.name; });

TEST_F(FileTest, WritesReadsSeeksAndSizesThroughBackslashPaths) {
    // The file is created through a backslash and read back at the end through a slash, which
    // shows that the separator was translated and did not become part of the file name.
    const std::u16string name = Wide(dir_) + u"\\data.bin";
    HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(h, "0123456789", 10, &written, nullptr));
    EXPECT_EQ(written, 10u);

    LARGE_INTEGER size{};
    ASSERT_TRUE(GetFileSizeEx(h, &size));
    EXPECT_EQ(size.QuadPart, 10);

    LARGE_INTEGER move{};
    LARGE_INTEGER position{};
    // Four back from the end of 10 bytes is position 6, so the next read starts at '6' and returns
    // 4 bytes although 16 are asked for.
    move.QuadPart = -4;
    ASSERT_TRUE(SetFilePointerEx(h, move, &position, FILE_END));
    EXPECT_EQ(position.QuadPart, 6);
    char buffer[16] = {};
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(std::string(buffer, read), "6789");
    ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(read, 0u) << "end of file reads zero bytes and succeeds";

    // One before the beginning would be position -1, which is refused with a code of its own.
    move.QuadPart = -1;
    EXPECT_FALSE(SetFilePointerEx(h, move, nullptr, FILE_BEGIN));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(Read(Path("data.bin")), "0123456789");
}

TEST_F(FileTest, ClosedAndForeignHandlesAreRefused) {
    MakeFile("a", "x");
    HANDLE h = CreateFileW(Wide(Path("a")).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(CloseHandle(h));
    char byte;
    // Starts at a non-zero value so that the check below proves a failed read sets the count to 0.
    DWORD read = 7;
    EXPECT_FALSE(ReadFile(h, &byte, 1, &read, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(read, 0u);
    EXPECT_FALSE(CloseHandle(h));
    int local = 0;
    // The address of a local variable stands for a pointer that was never given out as a handle.
    EXPECT_FALSE(WriteFile(reinterpret_cast<HANDLE>(&local), "x", 1, nullptr, nullptr));
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
    EXPECT_FALSE(CloseHandle(nullptr));
}

TEST_F(FileTest, NamesAndKindsThatCannotBeOpened) {
    ASSERT_EQ(mkdir(Path("sub").c_str(), 0700), 0);
    struct Case {
        std::u16string name;
        DWORD error;
    };
    // 0xD800 opens a surrogate pair, but 'x' cannot complete it, so the name is not valid UTF-16
    // and has no UTF-8 form.
    const char16_t lone[] = {u'/', u't', u'm', u'p', u'/', 0xD800, u'x', 0};
    // A missing folder on the way gives ERROR_PATH_NOT_FOUND, a missing last part
    // ERROR_FILE_NOT_FOUND. The empty name counts as a path that is not found, and a folder is
    // there but may not be opened as a file.
    const Case cases[] = {
        {Wide(Path("missing/file")), ERROR_PATH_NOT_FOUND},
        {Wide(Path("nofile")), ERROR_FILE_NOT_FOUND},
        {Wide(Path("sub")), ERROR_ACCESS_DENIED},
        {lone, ERROR_INVALID_NAME},
        {u"", ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        HANDLE h = CreateFileW(c.name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_EQ(h, INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(CreateFileW(nullptr, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    // Nobody writes to this FIFO, so an ordinary blocking open for reading would wait forever and
    // hang the test.
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
    EXPECT_EQ(CreateFileW(Wide(Path("fifo")).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE)
        << "a FIFO is refused rather than blocking";
}

TEST_F(FileTest, DeleteFileRemovesFilesOnly) {
    MakeFile("gone", "x");
    ASSERT_EQ(mkdir(Path("sub").c_str(), 0700), 0);
    EXPECT_TRUE(DeleteFileW(Wide(Path("gone")).c_str()));
    // The second attempt fails because the first really removed the name.
    EXPECT_FALSE(DeleteFileW(Wide(Path("gone")).c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(DeleteFileW(Wide(Path("sub")).c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST_F(FileTest, WriteBeyondTheFileSizeLimitFailsWithoutEndingTheProcess) {
    // By default this signal ends a process that writes past its size limit; when it is ignored,
    // the write fails with an error instead.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {4096, RLIM_INFINITY};
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Only the soft limit is lowered. An unprivileged process cannot raise a hard limit again, so
    // lowering that too would make the old values impossible to restore.
    limit.rlim_max = old.rlim_max;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    HANDLE h = CreateFileW(Wide(Path("big")).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Of the 10000 bytes only the first 4096 fit under the limit; the call fails for the rest but
    // still reports those 4096.
    std::string block(10000, 'x');
    DWORD written = 0;
    EXPECT_FALSE(WriteFile(h, block.data(), static_cast<DWORD>(block.size()), &written, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_TOO_LARGE));
    EXPECT_EQ(written, 4096u) << "the part that fitted is reported";
    CloseHandle(h);
    // The limit holds for the whole process, so later tests would run into it if it stayed.
    setrlimit(RLIMIT_FSIZE, &old);
}

TEST(LastErrorTest, IsKeptPerThread) {
    SetLastError(5);
    DWORD seenOnOtherThread = 1;
    // The new thread must start with 0, not the 5 set here, and its 87 must not reach this thread.
    // Joining first makes the captured value ready to read.
    std::thread([&] { seenOnOtherThread = GetLastError(); SetLastError(87); }).join();
    EXPECT_EQ(seenOnOtherThread, 0u);
    EXPECT_EQ(GetLastError(), 5u);
}

}  // namespace

namespace {

TEST_F(FileTest, ReadOnlyMappingsShowTheFileAndAreTheirOwnKindOfHandle) {
    MakeFile("m.bin", "mapped bytes");
    MakeFile("empty", "");
    HANDLE file = CreateFileW(Wide(Path("m.bin")).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // A maximum size of 0 takes the size of the file.
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr);
    EXPECT_TRUE(CloseHandle(file)) << "the mapping keeps its own reference to the file";
    // Offset 0 and length 0 map everything from the start to the end of the mapping.
    const auto* view = static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    // The length is given explicitly because mapped bytes carry no terminating 0.
    EXPECT_EQ(std::string(view, 12), "mapped bytes");

    char byte;
    DWORD read = 0;
    EXPECT_FALSE(ReadFile(mapping, &byte, 1, &read, nullptr)) << "a mapping is no file handle";
    EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_READ, 0, 1, 0), nullptr) << "offsets are page-aligned";
    // The file holds 12 bytes, so 13 is the smallest length that reaches past the end.
    EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 13), nullptr) << "no view past the end";
    EXPECT_TRUE(CloseHandle(mapping));
    EXPECT_EQ(std::string(view, 12), "mapped bytes") << "the view outlives its mapping handle";
    EXPECT_TRUE(UnmapViewOfFile(view));
    // The first call already removed the view, so the same address no longer belongs to one.
    EXPECT_FALSE(UnmapViewOfFile(view));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ADDRESS));

    // Opening an empty file works; it is the mapping that is refused.
    HANDLE empty = CreateFileW(Wide(Path("empty")).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(CreateFileMappingW(empty, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_INVALID)) << "an empty file cannot be mapped";
    EXPECT_EQ(CreateFileMappingW(empty, nullptr, 0x04, 0, 0, nullptr), nullptr) << "read-only mappings only";
    CloseHandle(empty);
}

}  // namespace

namespace {

// A file cut short under a view and copied back to its size before the view is unmapped
// (as `cp` over it does): the page read meanwhile held zeros, and the unmapping says so;
// a view that lost nothing, and the next view in the same slot, unmap as usual.
TEST_F(FileTest, UnmappingAViewThatLostAPageFails) {
    const std::string bytes(3 * 65536, 'x');
    MakeFile("cut.bin", bytes);
    const std::string path = Path("cut.bin");
    for (const bool cut : {true, false, false}) {
        HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        CloseHandle(file);
        ASSERT_NE(mapping, nullptr);
        const auto* view = static_cast<const volatile char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
        CloseHandle(mapping);
        ASSERT_NE(view, nullptr);
        if (cut) {
            ASSERT_EQ(::truncate(path.c_str(), 0), 0);
            EXPECT_EQ(view[65536], 0) << "a lost page reads as zeros";
            MakeFile("cut.bin", bytes);
        }
        EXPECT_EQ(view[2 * 65536], 'x');
        SetLastError(0);
        EXPECT_EQ(UnmapViewOfFile(const_cast<const char*>(view)), cut ? FALSE : TRUE);
        EXPECT_EQ(GetLastError(), cut ? static_cast<DWORD>(ERROR_FILE_INVALID) : 0u);
        EXPECT_FALSE(UnmapViewOfFile(const_cast<const char*>(view))) << "the view is gone either way";
    }
}

// Every unmapped view gives its guard back: far more views one after another than can be
// guarded at once all map (a view without a guard is refused).
TEST_F(FileTest, UnmappedViewsFreeTheirGuards) {
    MakeFile("v.bin", "viewed");
    HANDLE file = CreateFileW(Wide(Path("v.bin")).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    CloseHandle(file);
    ASSERT_NE(mapping, nullptr);
    for (int i = 0; i < 300; ++i) {
        const auto* view = static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
        ASSERT_NE(view, nullptr) << "view " << i + 1;
        EXPECT_EQ(view[0], 'v');
        ASSERT_TRUE(UnmapViewOfFile(view)) << "view " << i + 1;
    }
    CloseHandle(mapping);
}

// The steps build on each other: "first" moves from a to b and then to c. By the last call a is
// long gone, so the move fails for want of a source even though replacing is allowed.
TEST_F(FileTest, MoveReplacesOnlyWhenAskedTo) {
    MakeFile("a", "first");
    MakeFile("b", "second");
    const std::u16string a = Wide(Path("a"));
    const std::u16string b = Wide(Path("b"));
    const std::u16string c = Wide(Path("c"));
    EXPECT_FALSE(MoveFileExW(a.c_str(), b.c_str(), MOVEFILE_WRITE_THROUGH));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(Read(Path("b")), "second") << "nothing replaced";
    EXPECT_TRUE(MoveFileExW(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    EXPECT_EQ(Read(Path("b")), "first");
    EXPECT_TRUE(MoveFileExW(b.c_str(), c.c_str(), 0));
    EXPECT_EQ(Read(Path("c")), "first");
    EXPECT_FALSE(MoveFileExW(a.c_str(), c.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

}  // namespace

namespace {

std::int64_t Ticks(const LARGE_INTEGER& value) { return value.QuadPart; }

// A rewrite whose last write time is set back afterwards (as `cp -p` does) still moves the
// change time, and the system time is told on the same scale.
TEST_F(FileTest, TheChangeTimeMovesWithEveryRewriteWhateverTheWriteTime) {
    MakeFile("t", "first");
    const std::u16string path = Wide(Path("t"));
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    FILE_BASIC_INFO before{};
    ASSERT_TRUE(GetFileInformationByHandleEx(file, FileBasicInfo, &before, sizeof before));
    BY_HANDLE_FILE_INFORMATION info{};
    ASSERT_TRUE(GetFileInformationByHandle(file, &info));
    EXPECT_EQ(Ticks(before.LastWriteTime),
              static_cast<std::int64_t>((std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                        info.ftLastWriteTime.dwLowDateTime));
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const auto nowTicks =
        static_cast<std::int64_t>((std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime);
    EXPECT_GE(nowTicks, Ticks(before.ChangeTime));
    EXPECT_LT(nowTicks - Ticks(before.ChangeTime), 600 * 10000000ll) << "the same clock and scale";

    const auto written = std::filesystem::last_write_time(Path("t"));
    MakeFile("t", "other");
    std::filesystem::last_write_time(Path("t"), written);
    FILE_BASIC_INFO after{};
    ASSERT_TRUE(GetFileInformationByHandleEx(file, FileBasicInfo, &after, sizeof after));
    EXPECT_EQ(Ticks(after.LastWriteTime), Ticks(before.LastWriteTime));
    EXPECT_GT(Ticks(after.ChangeTime), Ticks(before.ChangeTime));

    EXPECT_FALSE(GetFileInformationByHandleEx(file, FileBasicInfo, &after, sizeof after - 1));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(
        GetFileInformationByHandleEx(file, static_cast<FILE_INFO_BY_HANDLE_CLASS>(1), &after, sizeof after));
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_FALSE(GetFileInformationByHandleEx(file, FileBasicInfo, &after, sizeof after));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
