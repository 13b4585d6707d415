// Names that are not regular files: deleting, replacing, moving, creating over and loading
// them. Only regular files (and links, as links) are deleted or replaced; nothing blocks.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "scratch_folder.h"
#include "winapi.h"

namespace {

// Each test runs once per kind of node that SetUp can build under one path. SetUp records the
// node's own type in kind_, the body calls the platform's delete, move, create or load function on
// that path, and KindOf then tells whether the node was kept, replaced or removed. A file with
// known text is the link target; reading it back shows whether a call went through the link. Calls
// that could hang run in a forked child, which reports back only through its exit status. Paths
// are widened byte by byte, which suits ASCII names only.
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// A file that cannot be opened reads as an empty string, so comparing with non-empty text also
// proves that the file is there.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The kind of what a name stands for itself (a link is a link), 0 when nothing is there.
mode_t KindOf(const std::string& path) {
    struct stat st;
    // The mask drops the permission bits, so the result compares directly with S_IFREG, S_IFLNK
    // and the like.
    return lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// Runs `work` in a child that is ended after a few seconds; whether it returned in time
// with true.
bool RunsWithoutBlocking(const std::function<bool()>& work) {
    const pid_t child = fork();
    if (child == 0) {
        // SIGALRM's default action ends the child, so a call that hangs shows up as death by a
        // signal and WIFEXITED is then false.
        alarm(5);
        // _exit skips the exit handlers and stream buffers copied from the parent, and the child
        // never returns into the test framework.
        _exit(work() ? 0 : 1);
    }
    int status = 0;
    // The test for a positive pid comes first because waitpid with -1, the result of a failed
    // fork, would wait for any child.
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

enum class Kind { Fifo, Socket, Device, Folder, LinkToDevice, LinkToFile };

struct KindCase {
    const char* name;
    Kind kind;
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class FileKindTest : public ::testing::TestWithParam<KindCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch_.Made());
        node_ = dir_ + "/node";
        device_ = dir_ + "/device";
        file_ = dir_ + "/file";
        std::ofstream(file_) << "linked file";
        switch (GetParam().kind) {
            case Kind::Fifo: ASSERT_EQ(mkfifo(node_.c_str(), 0666), 0); break;
            case Kind::Socket: MakeSocket(node_); break;
            case Kind::Device: ASSERT_EQ(mknod(node_.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0) << "needs root"; break;
            case Kind::Folder: ASSERT_EQ(mkdir(node_.c_str(), 0755), 0); break;
            // The device gets a path of its own, so the node's own type is a link while opening it
            // leads to a device.
            case Kind::LinkToDevice:
                ASSERT_EQ(mknod(device_.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0) << "needs root";
                ASSERT_EQ(symlink(device_.c_str(), node_.c_str()), 0);
                break;
            case Kind::LinkToFile: ASSERT_EQ(symlink(file_.c_str(), node_.c_str()), 0); break;
        }
        kind_ = KindOf(node_);
    }
    void TearDown() override {
        if (socket_ >= 0) close(socket_);
    }
    // bind creates the name in the file system; the descriptor stays open in socket_ until
    // TearDown closes it.
    void MakeSocket(const std::string& path) {
        socket_ = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(socket_, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Strictly less leaves room for the terminating 0 that strcpy adds: an array of 108 bytes
        // takes a path of at most 107.
        ASSERT_LT(path.size(), sizeof address.sun_path);
        std::strcpy(address.sun_path, path.c_str());
        ASSERT_EQ(bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    bool IsLink() const { return kind_ == S_IFLNK; }
    // What a link names is never touched.
    void ExpectLinkTargetsUntouched() const {
        EXPECT_EQ(Read(file_), "linked file");
        // Only this kind creates device_, whereas the text file exists for every kind and is
        // checked each time.
        if (GetParam().kind == Kind::LinkToDevice) {
            EXPECT_EQ(KindOf(device_), mode_t(S_IFCHR));
        }
    }

    // Declared before dir_, since members are initialised in declaration order and dir_ asks this
    // one for its path.
    zqsupport::ScratchFolder scratch_{"winapi-kinds"};
    const std::string dir_ = scratch_.Path();
    std::string node_, device_, file_;
    mode_t kind_ = 0;
    int socket_ = -1;
};

TEST_P(FileKindTest, DeleteRemovesOnlyALinkItself) {
    const BOOL deleted = DeleteFileW(Wide(node_).c_str());
    if (IsLink()) {
        EXPECT_TRUE(deleted);
        EXPECT_EQ(KindOf(node_), 0u);
    } else {
        EXPECT_FALSE(deleted);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
        EXPECT_EQ(KindOf(node_), kind_);
    }
    ExpectLinkTargetsUntouched();
}

TEST_P(FileKindTest, MoveReplacesOnlyALinkAndMovesOnlyFilesAndLinks) {
    const std::string source = dir_ + "/source";
    std::ofstream(source) << "new output";
    const BOOL replaced = MoveFileExW(Wide(source).c_str(), Wide(node_).c_str(), MOVEFILE_REPLACE_EXISTING);
    if (IsLink()) {
        EXPECT_TRUE(replaced);
        // Had the move followed the link, the node would still be a link and the new text would be
        // in its target.
        EXPECT_EQ(KindOf(node_), mode_t(S_IFREG));
        EXPECT_EQ(Read(node_), "new output");
    } else {
        EXPECT_FALSE(replaced);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
        EXPECT_EQ(KindOf(node_), kind_);
        EXPECT_EQ(Read(source), "new output");
        // The same node is now the source and the target name is free, so the refusal can only
        // come from the node's kind.
        const BOOL moved = MoveFileExW(Wide(node_).c_str(), Wide(dir_ + "/moved").c_str(), 0);
        EXPECT_FALSE(moved);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
        EXPECT_EQ(KindOf(node_), kind_);
    }
    ExpectLinkTargetsUntouched();
}

// An output created or replaced through the name is a regular file: a link to one is
// followed, anything else refused without blocking.
TEST_P(FileKindTest, CreatingOverItOpensOnlyARegularFile) {
    const bool linkToFile = GetParam().kind == Kind::LinkToFile;
    EXPECT_TRUE(RunsWithoutBlocking([&] {
        HANDLE file = CreateFileW(Wide(node_).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
        if (linkToFile) return file != INVALID_HANDLE_VALUE && CloseHandle(file);
        // The error code is checked inside the child, because the parent's copy of the last error
        // does not see what the child's calls set.
        return file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED;
    }));
    EXPECT_EQ(KindOf(node_), kind_);
    // CREATE_ALWAYS through a link to a regular file empties that file, so its old text is not
    // expected in that case.
    if (!linkToFile) ExpectLinkTargetsUntouched();
}

// Inputs are opened without blocking on a FIFO and refused unless regular (a link to a
// regular file opens it).
TEST_P(FileKindTest, OpeningItAsAnInputIsRefusedWithoutBlocking) {
    const bool linkToFile = GetParam().kind == Kind::LinkToFile;
    EXPECT_TRUE(RunsWithoutBlocking([&] {
        HANDLE input = CreateFileW(Wide(node_).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
        if (linkToFile) return input != INVALID_HANDLE_VALUE && CloseHandle(input);
        // Worked out before LoadImageW is called, since that call sets the last error anew.
        const bool refused = input == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED;
        HANDLE bitmap = LoadImageW(nullptr, Wide(node_).c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION);
        return refused && bitmap == nullptr && GetLastError() == ERROR_ACCESS_DENIED;
    }));
    EXPECT_EQ(KindOf(node_), kind_);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FileKindTest,
    ::testing::Values(KindCase{"fifo", Kind::Fifo}, KindCase{"socket", Kind::Socket},
                      KindCase{"device", Kind::Device}, KindCase{"folder", Kind::Folder},
                      KindCase{"link_to_device", Kind::LinkToDevice}, KindCase{"link_to_file", Kind::LinkToFile}),
    [](const ::testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

}  // namespace
