// Share modes among handles of this platform layer, in one process and across processes:
// a handle is refused (ERROR_SHARING_VIOLATION) when an open handle of the file does not
// share what it asks for, or it would not share what an open handle does.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "scratch_folder.h"
#include "winapi.h"

namespace {

// Opens a file twice with different access and share modes and checks whether the second open is
// allowed, with the first handle held in this process or in a forked one. WithHandleOpen keeps the
// first handle open around a probe, and the parameterised tests supply both as lambdas. The
// scratch folder and its file come from ShareModeFixture and must exist before a handle is opened.
// The last test shows that a mapped view holds on to the claim after its file handle is closed.
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// A file that cannot be opened reads as an empty string, so comparing with expected content also
// shows that the file exists.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Failure is INVALID_HANDLE_VALUE and not null, so callers compare with that constant.
HANDLE Open(const std::string& path, DWORD access, DWORD share, DWORD disposition = OPEN_EXISTING) {
    return CreateFileW(Wide(path).c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Holds a handle open while `probe` runs: in this process, or in a child process (the
// other process waits until the probe is done).
void WithHandleOpen(bool otherProcess, const std::function<HANDLE()>& open, const std::function<void()>& probe) {
    if (!otherProcess) {
        HANDLE held = open();
        // A failed ASSERT leaves this function at once, so the probe does not run without the held
        // handle.
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        probe();
        CloseHandle(held);
        return;
    }
    // One pipe carries the child's report that the file is open, the other carries the signal to
    // let go. Together they keep the probe inside the time the child holds its handle.
    int opened[2], done[2];
    ASSERT_EQ(pipe(opened), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        HANDLE held = open();
        // The child cannot report a failure through the test framework of the parent, so it sends
        // one letter and the parent does the asserting.
        const char state = held != INVALID_HANDLE_VALUE ? 'y' : 'n';
        if (write(opened[1], &state, 1) != 1) _exit(1);
        char byte;
        // The child blocks here with the handle open until the parent has finished its probe.
        if (read(done[0], &byte, 1) != 1) _exit(1);
        // _exit skips exit handlers and the flushing of output buffers copied by the fork, which
        // would otherwise happen in both processes. The held handle ends with the process.
        _exit(0);
    }
    char state = 0;
    // This waits for the child's letter, so the probe cannot run before the other handle is open.
    ASSERT_EQ(read(opened[0], &state, 1), 1);
    ASSERT_EQ(state, 'y') << "the other process could not open the file";
    probe();
    ASSERT_EQ(write(done[1], "x", 1), 1);
    // Waiting for the child to end ensures that its claim is gone on return; a caller may then
    // delete the file straight away.
    waitpid(child, nullptr, 0);
    for (int fd : {opened[0], opened[1], done[0], done[1]}) close(fd);
}

// This is not derived from a test class, so two suites with different parameter types can both
// inherit it beside their own TestWithParam base.
class ShareModeFixture {
protected:
    // The ASSERT needs a function that returns void, and the derived classes call this from SetUp,
    // so a failure there keeps the test body from running.
    void MakeFolder() {
        ASSERT_TRUE(scratch_.Made());
        std::ofstream(file_) << "content";
    }

    // Members are initialised in the order of declaration, and the two paths below are taken from
    // this one, so it has to stay first.
    zqsupport::ScratchFolder scratch_{"winapi-share"};
    const std::string dir_ = scratch_.Path();
    const std::string file_ = scratch_.File("file");
};

// The held fields describe the first handle and the other two the second one; allowed is the
// expected outcome of the second open.
struct ShareCase {
    const char* name;
    DWORD heldAccess;
    DWORD heldShare;
    DWORD access;
    DWORD share;
    bool allowed;
};

void PrintTo(const ShareCase& c, std::ostream* os) { *os << c.name; }

class ShareModeTest : public ShareModeFixture,
                      public ::testing::TestWithParam<std::tuple<ShareCase, bool>> {
protected:
    void SetUp() override { MakeFolder(); }
};

// Sharing is checked in both directions. In writer_that_shares_reading_past_a_writer the held
// handle shares everything, yet the second open fails, because it shares reading only while the
// held handle writes.
TEST_P(ShareModeTest, ASecondHandleOpensOnlyWhenBothShareWhatTheOtherDoes) {
    const ShareCase& c = std::get<0>(GetParam());
    WithHandleOpen(std::get<1>(GetParam()), [&] { return Open(file_, c.heldAccess, c.heldShare); }, [&] {
        HANDLE second = Open(file_, c.access, c.share);
        if (c.allowed) {
            EXPECT_NE(second, INVALID_HANDLE_VALUE);
        } else {
            EXPECT_EQ(second, INVALID_HANDLE_VALUE);
            EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
        }
        // The handle is closed even when the open should have failed, so it does not linger after
        // a failed expectation.
        if (second != INVALID_HANDLE_VALUE) CloseHandle(second);
    });
}

// Nine cases times two places for the held handle give 18 tests. The name-only case asks for no
// access at all, so such a handle neither blocks a writer nor is blocked by one that shares
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Modes, ShareModeTest,
    ::testing::Combine(
        ::testing::Values(
            ShareCase{"readers_sharing_reading", GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, true},
            ShareCase{"writer_past_a_reader_that_shares_reading_only", GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE,
                      kShareAll, false},
            ShareCase{"writer_past_a_reader_that_shares_writing", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      GENERIC_WRITE, kShareAll, true},
            ShareCase{"reader_past_an_exclusive_writer", kReadWrite, 0, GENERIC_READ, kShareAll, false},
            ShareCase{"reader_past_a_reader_that_shares_nothing", GENERIC_READ, 0, GENERIC_READ, kShareAll, false},
            ShareCase{"reader_that_shares_nothing_past_a_reader", GENERIC_READ, kShareAll, GENERIC_READ, 0, false},
            ShareCase{"writer_that_shares_reading_past_a_writer", GENERIC_WRITE, kShareAll, kReadWrite,
                      FILE_SHARE_READ, false},
            ShareCase{"writers_sharing_writing", GENERIC_WRITE, FILE_SHARE_WRITE, GENERIC_WRITE, FILE_SHARE_WRITE, true},
            ShareCase{"writer_past_a_name_only_handle", 0, 0, GENERIC_WRITE, 0, true}),
        ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<ShareCase, bool>>& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_other_process" : "_this_process");
    });

class ShareModeAcrossTest : public ShareModeFixture, public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { MakeFolder(); }
};

// A file held for reading is not truncated through another handle, nor deleted or
// replaced while a handle does not share deleting.
TEST_P(ShareModeAcrossTest, AFileHeldForReadingKeepsItsContentAndName) {
    const std::string other = dir_ + "/other";
    std::ofstream(other) << "replacement";
    WithHandleOpen(GetParam(), [&] { return Open(file_, GENERIC_READ, FILE_SHARE_READ); }, [&] {
        // CREATE_ALWAYS would empty the file, so the refusal must come before any truncation; the
        // content is read back at the end to confirm it.
        EXPECT_EQ(Open(file_, kReadWrite, kShareAll, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
        EXPECT_FALSE(DeleteFileW(Wide(file_).c_str()));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
        EXPECT_FALSE(MoveFileExW(Wide(other).c_str(), Wide(file_).c_str(), MOVEFILE_REPLACE_EXISTING));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
        // Renaming takes the name away just as deleting does, so it too needs the held handle to
        // share deleting.
        EXPECT_FALSE(MoveFileExW(Wide(file_).c_str(), Wide(dir_ + "/moved").c_str(), 0));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    });
    EXPECT_EQ(Read(file_), "content");
    EXPECT_EQ(Read(other), "replacement");
    // Once the handle is gone, all of it is allowed again.
    EXPECT_TRUE(DeleteFileW(Wide(file_).c_str()));
}

// A handle that shares deleting lets the file go under it.
TEST_P(ShareModeAcrossTest, AHandleSharingDeletingLetsTheFileGo) {
    // This differs from the test above in the share mode: FILE_SHARE_DELETE is now included, and
    // the deletion succeeds while the handle is still open.
    WithHandleOpen(GetParam(), [&] { return Open(file_, GENERIC_READ, kShareAll); },
                   [&] { EXPECT_TRUE(DeleteFileW(Wide(file_).c_str())); });
}

INSTANTIATE_TEST_SUITE_P(Processes, ShareModeAcrossTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "other_process" : "this_process");
                         });

// A view keeps the handle's claim after the handle is closed: the file is not written
// while it is mapped.
TEST(ShareModeMappingTest, AViewKeepsTheFileFromWritersUntilItIsGone) {
    const zqsupport::ScratchFolder scratch("winapi-share");
    ASSERT_TRUE(scratch.Made());
    const std::string path = scratch.File("file");
    std::ofstream(path) << "mapped content";
    // The handle shares reading but not writing; that is the claim the view has to keep.
    HANDLE file = Open(path, GENERIC_READ, FILE_SHARE_READ);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr);
    // Zero for the offset and the length maps the whole file.
    const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    ASSERT_NE(view, nullptr);
    // From here on only the mapping and its view refer to the file, so the refusal below comes
    // from them.
    CloseHandle(file);
    EXPECT_EQ(Open(path, GENERIC_WRITE, kShareAll, TRUNCATE_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    // The view and the mapping are both released before the writer tries again.
    UnmapViewOfFile(view);
    CloseHandle(mapping);
    // Access and sharing are the same as in the refused attempt, so the only thing that has lifted
    // the refusal is the end of the mapping; this open does not truncate.
    HANDLE writer = Open(path, GENERIC_WRITE, kShareAll);
    EXPECT_NE(writer, INVALID_HANDLE_VALUE);
    CloseHandle(writer);
}

}  // namespace
