// The private temporary folder and unique temporary names.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "scratch_folder.h"
#include "winapi.h"

namespace {

// Checks that the temporary path is a folder private to the user and that temporary file names are
// unique. The fixture points TMPDIR at a scratch folder before each test and works out the folder
// name to expect from the user id. Tests then prepare that name in some state (absent, too open, a
// link, owned by someone else) before the first call of TempPath, which makes or refuses it.
// Refusals share one helper that checks the folder made for the process instead.
std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch_.Made());
        setenv("TMPDIR", root_.c_str(), 1);
        // The path ends in a slash, as the returned one does; for user 0 it is the root followed
        // by "/zq-0/". Tests that create the entry themselves cut the slash off.
        expected_ = root_ + "/zq-" + std::to_string(geteuid()) + "/";
    }
    // The variable belongs to the whole process, so it is removed before other tests run.
    void TearDown() override { unsetenv("TMPDIR"); }

    std::u16string TempPath() {
        WCHAR buffer[MAX_PATH + 1];
        const DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
        // On success the count leaves out the terminator, so it is the length of the text. A
        // failure becomes an empty string.
        return n == 0 ? std::u16string() : std::u16string(buffer, n);
    }

    zqsupport::ScratchFolder scratch_{"winapi-tmpdir"};
    // Initialised from scratch_, so it must stay declared after it: members are initialised in the
    // order of declaration.
    const std::string root_ = scratch_.Path();
    std::string expected_;
};

TEST_F(TempFolderTest, IsAPrivateFolderOfTheUser) {
    EXPECT_EQ(Narrow(TempPath()), expected_);
    struct stat st;
    ASSERT_EQ(lstat(expected_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
}

TEST_F(TempFolderTest, ReportsTheSizeNeededWhenTheBufferIsShort) {
    WCHAR small[4] = {u'x', u'x', u'x', u'x'};
    const DWORD needed = GetTempPathW(4, small);
    // When the buffer is too short the result does include the terminator, hence the extra 1.
    EXPECT_EQ(needed, expected_.size() + 1);
    EXPECT_EQ(small[0], u'x') << "nothing written";
}

TEST_F(TempFolderTest, OpenPermissionsAreTightened) {
    ASSERT_EQ(mkdir(expected_.substr(0, expected_.size() - 1).c_str(), 0777), 0);
    // mkdir applies the umask to its mode, so the open permissions are set again explicitly.
    chmod(expected_.c_str(), 0777);
    EXPECT_EQ(Narrow(TempPath()), expected_);
    struct stat st;
    ASSERT_EQ(stat(expected_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// The named folder refused: a folder made for the process under `root` instead, private
// to the user, and the same one on every later call.
void ExpectProcessFolderUnder(const std::string& root, const std::u16string& path) {
    const std::string folder = Narrow(path);
    const std::string prefix = root + "/zq-" + std::to_string(geteuid()) + "-";
    // rfind with position 0 matches only at the start, so this is a prefix test.
    ASSERT_EQ(folder.rfind(prefix, 0), 0u) << folder;
    ASSERT_EQ(folder.size(), prefix.size() + 7) << folder;
    struct stat st;
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
    WCHAR again[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, again);
    EXPECT_EQ(std::u16string(again, n), path);
}

TEST_F(TempFolderTest, ASymbolicLinkIsRefusedForAFolderOfTheProcess) {
    const std::string target = root_ + "/elsewhere";
    ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
    // The target belongs to the user and has mode 0700, so the link itself is the only ground for
    // refusing the name.
    ASSERT_EQ(symlink(target.c_str(), expected_.substr(0, expected_.size() - 1).c_str()), 0);
    ExpectProcessFolderUnder(root_, TempPath());
}

TEST_F(TempFolderTest, AFolderOfAnotherUserIsRefusedForAFolderOfTheProcess) {
    ASSERT_EQ(geteuid(), 0u) << "needs root to give a folder to another user";
    const std::string folder = expected_.substr(0, expected_.size() - 1);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // The mode stays 0700, which leaves the owner as the only thing wrong with the folder.
    ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
    ExpectProcessFolderUnder(root_, TempPath());
}

// A folder made for the process goes at the process's exit, with what the modules left in
// it; the exit of a process forked from it leaves it alone.
TEST_F(TempFolderTest, AFolderOfTheProcessGoesAtItsExit) {
    const std::string target = root_ + "/elsewhere";
    ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
    ASSERT_EQ(symlink(target.c_str(), expected_.substr(0, expected_.size() - 1).c_str()), 0);
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const std::string folder = Narrow(TempPath());
        std::ofstream(folder + "ZqTemplateFile.lock") << "";
        if (write(channel[1], folder.data(), folder.size()) != static_cast<ssize_t>(folder.size())) _exit(2);
        close(channel[1]);
        const pid_t forked = fork();
        if (forked == 0) std::exit(0);
        struct stat st;
        if (forked < 0 || waitpid(forked, nullptr, 0) != forked || lstat(folder.c_str(), &st) != 0) _exit(3);
        std::exit(0);
    }
    ASSERT_GT(child, 0);
    close(channel[1]);
    char buffer[MAX_PATH] = {};
    const ssize_t length = read(channel[0], buffer, sizeof buffer - 1);
    close(channel[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: the forked process's exit removed the folder";
    ASSERT_GT(length, 0);
    const std::string folder(buffer, static_cast<std::size_t>(length));
    EXPECT_EQ(folder.rfind(root_ + "/zq-", 0), 0u) << folder;
    struct stat st;
    EXPECT_NE(lstat(folder.c_str(), &st), 0) << folder << " is left behind";
}

// A root too long for the names put into the folder: a folder of the process under /tmp.
TEST_F(TempFolderTest, AnOverlongRootGivesAFolderOfTheProcessUnderTmp) {
    // One name of 240 characters is still within the usual limit of 255, so the folder can be
    // made; it is the whole path that becomes too long.
    const std::string deep = root_ + "/" + std::string(240, 'd');
    ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
    setenv("TMPDIR", deep.c_str(), 1);
    const std::u16string path = TempPath();
    ExpectProcessFolderUnder("/tmp", path);
    // This folder lies under /tmp, outside the scratch folder, so the test removes it itself.
    std::system(("rm -rf " + Narrow(path)).c_str());
}

TEST_F(TempFolderTest, TempFileNamesAreCreatedExclusivelyAndNeverRepeat) {
    const std::u16string folder = TempPath();
    ASSERT_FALSE(folder.empty());
    std::set<std::u16string> names;
    for (int i = 0; i < 200; ++i) {
        WCHAR name[MAX_PATH];
        // The number 0 asks the call to choose a number and to create the file, which reserves the
        // name.
        const UINT unique = GetTempFileNameW(folder.c_str(), u"PMTX", 0, name);
        ASSERT_NE(unique, 0u);
        const std::u16string text(name);
        EXPECT_TRUE(names.insert(text).second) << Narrow(text);
        // The folder ends in a slash, so what follows its length is the bare file name.
        const std::string base = Narrow(text.substr(folder.size()));
        // "PMT" (the prefix cut to three characters), the number in hex, ".TMP".
        ASSERT_GT(base.size(), 7u) << base;
        EXPECT_EQ(base.substr(0, 3), "PMT") << base;
        // The 7 is the three-character prefix plus the four characters of ".TMP". In
        // "PMT1A2B.TMP", 11 long, the number is the 4 characters "1A2B". A prefix left uncut would
        // put its X here, which is no hex digit.
        const std::string number = base.substr(3, base.size() - 7);
        EXPECT_EQ(number.find_first_not_of("0123456789ABCDEF"), std::string::npos) << "prefix not cut: " << base;
        EXPECT_EQ(base.substr(base.size() - 4), ".TMP");
        struct stat st;
        ASSERT_EQ(stat(Narrow(text).c_str(), &st), 0) << "the file exists";
        EXPECT_EQ(st.st_size, 0);
        // Neither the group nor others may have any access.
        EXPECT_EQ(st.st_mode & 077, 0u);
    }
}

// Names follow one another from a random start: the names after a handed-out one, planted
// beforehand, are passed over and keep their content.
TEST_F(TempFolderTest, APlantedNameIsNeverHandedOut) {
    const std::u16string folder = TempPath();
    ASSERT_FALSE(folder.empty());
    WCHAR name[MAX_PATH];
    const UINT first = GetTempFileNameW(folder.c_str(), u"PMT", 0, name);
    ASSERT_NE(first, 0u);
    std::set<std::string> planted;
    for (UINT next = first + 1; planted.size() < 8; ++next) {
        if ((next & 0xFFFF) == 0) continue;
        char base[16];
        std::snprintf(base, sizeof base, "PMT%X.TMP", next & 0xFFFF);
        const std::string path = Narrow(folder) + base;
        std::ofstream(path) << "planted";
        planted.insert(path);
    }
    const UINT unique = GetTempFileNameW(folder.c_str(), u"PMT", 0, name);
    ASSERT_NE(unique, 0u);
    EXPECT_EQ(planted.count(Narrow(name)), 0u) << Narrow(name) << " was planted";
    for (const std::string& path : planted) {
        std::ifstream in(path);
        std::string content;
        std::getline(in, content);
        EXPECT_EQ(content, "planted") << path;
    }
}

// A relative TMPDIR, even one naming a folder of the current directory, is passed over: the
// private folder is under /tmp, and nothing appears in that folder.
TEST_F(TempFolderTest, ARelativeRootIsPassedOver) {
    ASSERT_EQ(mkdir((root_ + "/relative-tmp").c_str(), 0700), 0);
    char* previous = getcwd(nullptr, 0);
    ASSERT_NE(previous, nullptr);
    ASSERT_EQ(chdir(root_.c_str()), 0);
    setenv("TMPDIR", "relative-tmp", 1);
    const std::string path = Narrow(TempPath());
    EXPECT_EQ(chdir(previous), 0);
    std::free(previous);
    EXPECT_EQ(path.rfind("/tmp/zq-" + std::to_string(geteuid()), 0), 0u) << path;
    EXPECT_EQ(std::system(("test -z \"$(ls -A " + root_ + "/relative-tmp)\"").c_str()), 0)
        << "a folder was made under the current directory";
}

TEST_F(TempFolderTest, AGivenNumberComposesTheNameOnly) {
    const std::u16string folder = TempPath();
    WCHAR name[MAX_PATH];
    // A number other than 0 is returned unchanged and written in upper-case hex without padding,
    // and no file is created.
    EXPECT_EQ(GetTempFileNameW(folder.c_str(), u"ab", 0x1A2B, name), 0x1A2Bu);
    EXPECT_EQ(Narrow(name), expected_ + "ab1A2B.TMP");
    struct stat st;
    EXPECT_NE(stat(Narrow(name).c_str(), &st), 0) << "not created";
    EXPECT_EQ(GetTempFileNameW((Narrow(folder) == "" ? u"" : u"/nonexistent-folder"), u"x", 0, name), 0u);
}

}  // namespace
