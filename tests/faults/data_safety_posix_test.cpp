// Data safety against other users and other processes: temporary files only in a folder
// of the user's own (never the current directory, never through a planted link), a
// bounded wait for the temporary-image lock, and outputs named by special files.
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "data_safety_fixture.h"
#include "pdf/temp_image_lock.h"

namespace data_safety {
namespace {

constexpr uid_t kOtherUser = 65534;

// Runs `work` in a child process as another, unprivileged user; its exit status (0 for
// success). The tests run as root so that the other user can be made.
int RunAsOtherUser(const std::function<bool()>& work) {
    const pid_t child = fork();
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(kOtherUser) != 0 || setuid(kOtherUser) != 0) _exit(200);
        _exit(work() ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 202;
    return WEXITSTATUS(status);
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// Ways the user's named temporary folder is refused.
enum class Refusal { OtherUsersFolder, LinkToOtherUsersFolder, OverlongTmpdir };

struct RefusalCase {
    const char* name;
    Refusal refusal;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class RefusedTempFolderTest : public DataSafetyTest, public ::testing::WithParamInterface<RefusalCase> {
protected:
    void TearDown() override {
        // A folder made for the process outside the scratch folder goes too.
        const std::string made = TempFolder();
        std::error_code ignored;
        if (!made.empty() && made.rfind(m_scratch, 0) != 0) std::filesystem::remove_all(made, ignored);
        DataSafetyTest::TearDown();
    }
};

// Another user gets in first: the named folder is theirs (or a link to theirs), with links
// to a file of ours planted inside, and the current directory is open to them with the
// same links. Every temporary file goes to a folder of our own instead, mode 0600; the
// linked file is never written and the current directory never used.
TEST_P(RefusedTempFolderTest, TemporaryFilesGoToAFolderOfTheUsersOwn) {
    std::filesystem::permissions(m_scratch, std::filesystem::perms(0755));
    std::filesystem::permissions(m_in, std::filesystem::perms(0755));
    const std::string victim = Scratch("victim.txt");
    zqsupport::WriteFileBytes(victim, "not for the page image");
    const std::string cwd = Scratch("cwd");
    std::filesystem::create_directories(cwd);
    std::filesystem::permissions(cwd, std::filesystem::perms(0777));

    std::string tmpdir = Scratch("tmp");
    if (GetParam().refusal == Refusal::OverlongTmpdir) tmpdir = Scratch(std::string(250, 'l'));
    std::filesystem::create_directories(tmpdir);
    std::filesystem::permissions(tmpdir, std::filesystem::perms(01777));
    const std::string named = tmpdir + "/zq-" + std::to_string(geteuid());
    const char* planted[] = {"ZqTemplateFile.jpg", "ZqTemplateFile.lock", "ZqTemplateFile.tif"};  // sorted
    const int planting = RunAsOtherUser([&] {
        std::vector<std::string> folders{cwd};
        if (GetParam().refusal == Refusal::OtherUsersFolder) {
            if (mkdir(named.c_str(), 0777) != 0 || chmod(named.c_str(), 0777) != 0) return false;
            folders.push_back(named);
        } else if (GetParam().refusal == Refusal::LinkToOtherUsersFolder) {
            const std::string theirs = tmpdir + "/theirs";
            if (mkdir(theirs.c_str(), 0777) != 0 || chmod(theirs.c_str(), 0777) != 0) return false;
            if (symlink(theirs.c_str(), named.c_str()) != 0) return false;
            folders.push_back(theirs);
        }
        for (const std::string& folder : folders) {
            for (const char* name : planted) {
                if (symlink(victim.c_str(), (folder + "/" + name).c_str()) != 0) return false;
            }
        }
        return true;
    });
    ASSERT_EQ(planting, 0) << "the other user could not be made or could not plant the links";

    ::setenv("TMPDIR", tmpdir.c_str(), 1);
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(cwd);
    const FcnvResult loaded = LoadPdfPage();
    const FcnvResult converted = RunPdfJob(Scratch("all.pdf"));
    std::filesystem::current_path(previous);

    EXPECT_EQ(loaded, FCNV_OK);
    EXPECT_EQ(converted, FCNV_OK);
    EXPECT_EQ(zqsupport::ReadFileBytes(victim), "not for the page image");
    EXPECT_EQ(zqrel::ListFolder(cwd), std::vector<std::string>(planted, planted + 3)) << "the current directory was used";
    const std::string folder = TempFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_NE(folder, named + "/");
    struct stat st {};
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const std::vector<std::string> inside = zqrel::ListFolder(folder);
    EXPECT_NE(std::find(inside.begin(), inside.end(), "ZqTemplateFile.tif"), inside.end());
    for (const std::string& name : inside) {
        EXPECT_EQ(ModeOf(folder + name) & 07777, 0600u) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Refusals, RefusedTempFolderTest,
                         ::testing::Values(RefusalCase{"other_users_folder", Refusal::OtherUsersFolder},
                                           RefusalCase{"link_to_other_users_folder", Refusal::LinkToOtherUsersFolder},
                                           RefusalCase{"overlong_tmpdir", Refusal::OverlongTmpdir}),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// No temporary folder at all (TMPDIR names a file, /tmp and the scratch folder read-only in
// a mount namespace of the child's own): the lock is not held, so the load fails with -14,
// and no lock file appears in the current directory, a writable folder elsewhere.
TEST_F(DataSafetyTest, WithoutATemporaryFolderTheLockIsNeverInTheCurrentDirectory) {
    const std::string cwd =
        (std::filesystem::current_path() / ("lock-cwd-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(cwd);
    const std::string blocker = Scratch("not-a-folder");
    zqsupport::WriteFileBytes(blocker, "x");
    const pid_t child = fork();
    if (child == 0) {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            _exit(200);
        for (const std::string& folder : {std::string("/tmp"), m_scratch}) {
            if (mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
                mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
                _exit(200);
        }
        ::setenv("TMPDIR", blocker.c_str(), 1);
        if (chdir(cwd.c_str()) != 0) _exit(201);
        {
            zq::TempImageLock lock;
            if (lock.Held()) _exit(1);
        }
        const FcnvResult result = LoadPdfPage();
        _exit(result <= 0 && result > -200 ? -result : 202);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 200) << "no mount namespace with a read-only /tmp could be made";
    EXPECT_NE(WEXITSTATUS(status), 1) << "the lock was held without a temporary folder";
    EXPECT_EQ(-WEXITSTATUS(status), FCNV_E_TEMP_IMAGE);
    EXPECT_EQ(zqrel::ListFolder(cwd), std::vector<std::string>());
    std::error_code ignored;
    std::filesystem::remove_all(cwd, ignored);
}

// A process stopped while it holds the temporary-image lock: a PDF page load of another
// process waits a bounded time, then fails with -14 and leaves the page image as it was.
TEST_F(DataSafetyTest, StoppedLockHolderFailsOtherLoadsAfterABoundedWait) {
    const std::string folder = TempFolder();
    ASSERT_FALSE(folder.empty());
    zqsupport::WriteFileBytes(folder + "ZqTemplateFile.tif", "earlier page image");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        const int fd = open((folder + "ZqTemplateFile.lock").c_str(), O_RDWR | O_CREAT, 0600);
        if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
        if (write(ready[1], "x", 1) != 1) _exit(1);
        raise(SIGSTOP);
        _exit(0);
    }
    ASSERT_GT(holder, 0);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    close(ready[1]);

    const pid_t loader = fork();
    if (loader == 0) {
        alarm(zq::TempImageLock::kWaitSeconds * 4);  // a load that never returns ends here
        const FcnvResult result = LoadPdfPage();
        _exit(result <= 0 && result > -200 ? -result : 201);
    }
    ASSERT_GT(loader, 0);
    int status = 0;
    ASSERT_EQ(waitpid(loader, &status, 0), loader);
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "the load was still waiting for the lock";
    EXPECT_EQ(-WEXITSTATUS(status), FCNV_E_TEMP_IMAGE);
    EXPECT_EQ(zqsupport::ReadFileBytes(folder + "ZqTemplateFile.tif"), "earlier page image");
    // The holder's end releases the lock.
    EXPECT_EQ(LoadPdfPage(), FCNV_OK);
    EXPECT_EQ(RunPdfJob(Scratch("all.pdf")), FCNV_OK);
}

// Outputs named by something that is not a file: each writer fails, the name stays what it
// was (as root, a failed job to a device node once removed it) and no hang on a FIFO.
struct SpecialOutput {
    const char* name;
    mode_t kind;
};

void PrintTo(const SpecialOutput& c, std::ostream* os) { *os << c.name; }

class SpecialOutputTest : public DataSafetyTest, public ::testing::WithParamInterface<SpecialOutput> {};

TEST_P(SpecialOutputTest, EveryWriterLeavesItAlone) {
    const std::string node = Scratch("out.node");
    if (GetParam().kind == S_IFIFO) {
        ASSERT_EQ(mkfifo(node.c_str(), 0666), 0);
    } else {
        ASSERT_EQ(mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0) << "needs root";
    }
    const Bytes dib = zqrel::MakeDib(64, 48, 24, 2);
    const WideString folder = Wide(m_in);
    static const WCHAR* names[] = {WIDE("scan.bmp")};
    const ImageFileList list{folder.c_str(), 1, 0, names};
    const pid_t child = fork();
    if (child == 0) {
        alarm(60);
        const WideString output = Wide(node);
        const bool allFailed =
            m_object->SaveImageFile(dib.data(), std::uint32_t(dib.size()), false, output.c_str(), IMG_FILE_BMP, 0) != 0 &&
            m_object->SaveImageFile(dib.data(), std::uint32_t(dib.size()), false, output.c_str(), IMG_FILE_XPS, 0) != 0 &&
            m_object->SaveMultiImageFile(&list, 1, false, output.c_str(), IMG_FILE_TIFF, 0, nullptr, 0) != 0 &&
            m_object->ConvertFilesToPdf(&list, 1, false, output.c_str(), 2, nullptr, 0) != 0;
        _exit(allFailed ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "a writer blocked on the output";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a writer reported success";
    EXPECT_EQ(ModeOf(node) & S_IFMT, GetParam().kind);
    std::vector<std::string> beside = zqrel::ListFolder(m_scratch);
    beside.erase(std::remove(beside.begin(), beside.end(), "zq-" + std::to_string(geteuid())), beside.end());
    EXPECT_EQ(beside, (std::vector<std::string>{"in", "out.node"})) << "a temporary file was left beside the output";
}

INSTANTIATE_TEST_SUITE_P(Kinds, SpecialOutputTest,
                         ::testing::Values(SpecialOutput{"device", S_IFCHR}, SpecialOutput{"fifo", S_IFIFO}),
                         [](const ::testing::TestParamInfo<SpecialOutput>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace data_safety
