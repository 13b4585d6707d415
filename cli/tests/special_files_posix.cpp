// What stands under an output's name on POSIX (a private file, a link, a hard link, a device,
// a FIFO, a socket, a file the user may not write) is rewritten as the system's own tools
// rewrite it, or refused, and never swapped for a regular file of other permissions; an
// input that is a FIFO is refused at once by every subcommand.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

#include "fcnv_runner.h"
#include "unprivileged_child.h"

namespace fcnv_test {
namespace {

constexpr uid_t kOtherOwner = zqsupport::kUnprivilegedUser;
constexpr gid_t kOtherGroup = zqsupport::kUnprivilegedGroup;
constexpr const char* kEarlier = "an earlier document\n";

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    ASSERT_TRUE(out.flush()) << path;
}

struct stat LinkStatus(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(lstat(path.c_str(), &status), 0) << path << ": " << std::strerror(errno);
    return status;
}

class FcnvSpecialFileTest : public FcnvTest {
protected:
    int PagesOf(const std::string& file) {
        const Outcome run = Fcnv({"info", file, "--json"});
        EXPECT_EQ(run.status, 0) << file << ": " << run.err;
        const std::size_t at = run.out.find("\"pages\": ");
        return at == std::string::npos ? -1 : std::atoi(run.out.c_str() + at + 9);
    }
    // Nothing of a run's own (a private folder, a copy beside a link's file) is left.
    void ExpectNoLeftovers(const std::string& folder) {
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            EXPECT_NE(entry.path().filename().string().rfind(".fcnv-", 0), 0u)
                << "left behind: " << entry.path();
    }
};

// What stands under the output's name before `fcnv pdf -o out.pdf` runs.
enum class Standing { kPrivateFile, kLink, kHardLink, kDevice, kReadFifo, kUnreadFifo, kSocket };

struct StandingCase {
    const char* name;
    Standing standing;
    int status;
    const char* message;  // on standard error, when the run is refused
};

void PrintTo(const StandingCase& test, std::ostream* out) { *out << test.name; }

class FcnvExistingOutputTest : public FcnvSpecialFileTest,
                               public ::testing::WithParamInterface<StandingCase> {};

// Drains a FIFO from this process while a run writes into it: opened for reading and
// writing, so that the run's open finds a reader and no open here waits.
class FifoReader {
public:
    explicit FifoReader(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_NONBLOCK)) {
        thread_ = std::thread([this] {
            char block[4096];
            for (;;) {
                pollfd ready{fd_, POLLIN, 0};
                poll(&ready, 1, 50);
                const ssize_t got = read(fd_, block, sizeof block);
                if (got > 0) {
                    bytes_.append(block, static_cast<std::size_t>(got));
                } else if (done_) {
                    return;
                }
            }
        });
    }
    ~FifoReader() { Finish(); }
    bool Opened() const { return fd_ >= 0; }
    // Everything written, once the writer has gone.
    const std::string& Finish() {
        done_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
        return bytes_;
    }

private:
    int fd_;
    std::atomic<bool> done_{false};
    std::string bytes_;
    std::thread thread_;
};

TEST_P(FcnvExistingOutputTest, IsRewrittenInPlaceOfItsKindOrRefused) {
    const StandingCase& test = GetParam();
    const std::string output = Path("out.pdf");
    std::unique_ptr<FifoReader> reader;
    switch (test.standing) {
        case Standing::kPrivateFile:
            WriteText(output, kEarlier);
            ASSERT_EQ(chmod(output.c_str(), 0600), 0);
            ASSERT_EQ(chown(output.c_str(), kOtherOwner, kOtherGroup), 0) << "needs root";
            break;
        case Standing::kLink:
            std::filesystem::create_directory(Path("sub"));
            WriteText(Path("sub/target.pdf"), kEarlier);
            ASSERT_EQ(chmod(Path("sub/target.pdf").c_str(), 0640), 0);
            ASSERT_EQ(symlink("sub/target.pdf", output.c_str()), 0);
            break;
        case Standing::kHardLink:
            WriteText(Path("other.pdf"), kEarlier);
            ASSERT_EQ(link(Path("other.pdf").c_str(), output.c_str()), 0);
            break;
        case Standing::kDevice:
            // The null device's numbers on a node of this folder's own.
            ASSERT_EQ(mknod(output.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0) << "needs root";
            break;
        case Standing::kReadFifo:
            ASSERT_EQ(mkfifo(output.c_str(), 0600), 0);
            reader = std::make_unique<FifoReader>(output);
            ASSERT_TRUE(reader->Opened());
            break;
        case Standing::kUnreadFifo: ASSERT_EQ(mkfifo(output.c_str(), 0600), 0); break;
        case Standing::kSocket: {
            const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            ASSERT_LT(output.size(), sizeof address.sun_path);
            std::strcpy(address.sun_path, output.c_str());
            ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0)
                << std::strerror(errno);
            close(listener);
            break;
        }
    }

    const Outcome run = Fcnv({"pdf", "-o", "out.pdf", "scan-04-bilevel.tif"});
    EXPECT_EQ(run.status, test.status) << run.err;
    if (test.message[0] != '\0') {
        EXPECT_NE(run.err.find(test.message), std::string::npos) << run.err;
    }
    const struct stat after = LinkStatus(output);
    switch (test.standing) {
        case Standing::kPrivateFile:
            ASSERT_TRUE(S_ISREG(after.st_mode));
            EXPECT_EQ(after.st_mode & 07777, 0600u);
            EXPECT_EQ(after.st_uid, kOtherOwner);
            EXPECT_EQ(after.st_gid, kOtherGroup);
            EXPECT_EQ(PagesOf("out.pdf"), 1);
            break;
        case Standing::kLink: {
            ASSERT_TRUE(S_ISLNK(after.st_mode));
            EXPECT_EQ(std::filesystem::read_symlink(output).string(), "sub/target.pdf");
            const struct stat target = LinkStatus(Path("sub/target.pdf"));
            EXPECT_TRUE(S_ISREG(target.st_mode));
            EXPECT_EQ(target.st_mode & 07777, 0640u);
            EXPECT_EQ(PagesOf("sub/target.pdf"), 1);
            ExpectNoLeftovers(Path("sub"));
            break;
        }
        case Standing::kHardLink:
            // The output is replaced whole: its other name keeps the earlier content.
            EXPECT_EQ(PagesOf("out.pdf"), 1);
            EXPECT_EQ(ReadFile(Path("other.pdf")), kEarlier);
            break;
        case Standing::kDevice:
            EXPECT_TRUE(S_ISCHR(after.st_mode));
            EXPECT_EQ(after.st_rdev, makedev(1, 3));
            break;
        case Standing::kReadFifo: {
            EXPECT_TRUE(S_ISFIFO(after.st_mode));
            WriteText(Path("read.pdf"), reader->Finish());
            EXPECT_EQ(PagesOf("read.pdf"), 1);
            break;
        }
        case Standing::kUnreadFifo: EXPECT_TRUE(S_ISFIFO(after.st_mode)); break;
        case Standing::kSocket: EXPECT_TRUE(S_ISSOCK(after.st_mode)); break;
    }
    ExpectNoLeftovers(folder_);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FcnvExistingOutputTest,
    ::testing::Values(StandingCase{"private_file", Standing::kPrivateFile, 0, ""},
                      StandingCase{"link", Standing::kLink, 0, ""},
                      StandingCase{"hard_link", Standing::kHardLink, 0, ""},
                      StandingCase{"device", Standing::kDevice, 0, ""},
                      StandingCase{"fifo_being_read", Standing::kReadFifo, 0, ""},
                      StandingCase{"fifo_nothing_reads", Standing::kUnreadFifo, 1,
                                   "out.pdf: a FIFO that nothing reads"},
                      StandingCase{"socket", Standing::kSocket, 1, "out.pdf: is a socket"}),
    [](const ::testing::TestParamInfo<StandingCase>& info) { return std::string(info.param.name); });

// Outputs met by a user whom permissions bind (the unprivileged user when the tests run as
// root): what the user may not write is refused as cp refuses it, before any work, and
// stays as it was; a device the user may write is written into even in a folder the user
// may not write, since nothing needs to be made beside it.
struct UnprivilegedCase {
    const char* name;
    bool device;  // closed/out.pdf is a null device (else out.pdf a write-protected file)
    int status;
    const char* message;
};

void PrintTo(const UnprivilegedCase& test, std::ostream* out) { *out << test.name; }

class FcnvUnprivilegedOutputTest : public FcnvSpecialFileTest,
                                   public ::testing::WithParamInterface<UnprivilegedCase> {};

TEST_P(FcnvUnprivilegedOutputTest, IsRefusedOrWrittenAsTheSystemWould) {
    const UnprivilegedCase& test = GetParam();
    const std::string tmp = Path("tmp");
    std::filesystem::create_directory(tmp);
    ASSERT_EQ(chmod(folder_.c_str(), 0777), 0);
    ASSERT_EQ(chmod(tmp.c_str(), 0777), 0);
    const std::string name = test.device ? "closed/out.pdf" : "out.pdf";
    const std::string output = Path(name);
    if (test.device) {
        std::filesystem::create_directory(Path("closed"));
        ASSERT_EQ(chmod(Path("closed").c_str(), 0755), 0);
        ASSERT_EQ(mknod(output.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0) << "needs root";
        ASSERT_EQ(chmod(output.c_str(), 0666), 0);  // past the umask
    } else {
        WriteText(output, kEarlier);
        ASSERT_EQ(chmod(output.c_str(), 0444), 0);
        if (geteuid() == 0) {
            ASSERT_EQ(chown(output.c_str(), kOtherOwner, kOtherGroup), 0);
        }
    }

    const int status = zqsupport::RunWithoutPrivileges([&] {
        setenv("TMPDIR", tmp.c_str(), 1);
        const Outcome run = Fcnv({"pdf", "-o", name, "scan-04-bilevel.tif"});
        WriteText(Path("run.txt"), std::to_string(run.status) + " " + run.err + run.out);
        return 0;
    });
    ASSERT_EQ(status, 0);
    const std::string run = ReadFile(Path("run.txt"));
    EXPECT_EQ(run.rfind(std::to_string(test.status) + " ", 0), 0u) << run;
    EXPECT_NE(run.find(test.message), std::string::npos) << run;
    const struct stat after = LinkStatus(output);
    if (test.device) {
        EXPECT_TRUE(S_ISCHR(after.st_mode));
        EXPECT_EQ(after.st_rdev, makedev(1, 3));
        ExpectNoLeftovers(Path("closed"));
    } else {
        EXPECT_EQ(ReadFile(output), kEarlier);
        EXPECT_EQ(after.st_mode & 07777, 0444u);
    }
    ExpectNoLeftovers(folder_);
    ExpectNoLeftovers(tmp);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, FcnvUnprivilegedOutputTest,
    ::testing::Values(UnprivilegedCase{"write_protected_file", false, 1, "out.pdf: Permission denied"},
                      UnprivilegedCase{"device_in_a_closed_folder", true, 0,
                                       "wrote 1 page to closed/out.pdf"}),
    [](const ::testing::TestParamInfo<UnprivilegedCase>& info) { return std::string(info.param.name); });

class FcnvFifoInputTest : public FcnvSpecialFileTest,
                          public ::testing::WithParamInterface<std::vector<std::string>> {};

// Every subcommand names a FIFO input as such without opening it for reading, which would
// wait for a writer. Should a run wait all the same, the test opens the FIFO's other end
// after a while, so that it ends with its wrong answer instead of hanging the suite.
TEST_P(FcnvFifoInputTest, IsNamedAtOnce) {
    const std::string fifo = Path("fifo.jpg");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::mutex mutex;
    std::condition_variable answered;
    bool finished = false;
    std::thread release([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (answered.wait_for(lock, std::chrono::seconds(30), [&] { return finished; })) return;
        while (!answered.wait_for(lock, std::chrono::milliseconds(100), [&] { return finished; })) {
            const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) close(writer);
        }
    });
    const Outcome run = Fcnv(GetParam());
    {
        const std::lock_guard<std::mutex> lock(mutex);
        finished = true;
    }
    answered.notify_all();
    release.join();
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("fifo.jpg: is a FIFO, not a file"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Subcommands, FcnvFifoInputTest,
    ::testing::Values(std::vector<std::string>{"info", "fifo.jpg"},
                      std::vector<std::string>{"info", "fifo.jpg", "-p", "2"},
                      std::vector<std::string>{"load", "fifo.jpg", "-o", "page.bmp"},
                      std::vector<std::string>{"save", "fifo.jpg", "-o", "page.png"},
                      std::vector<std::string>{"multi", "-o", "book.tif", "scan-01-colour.jpg", "fifo.jpg"},
                      std::vector<std::string>{"split", "fifo.jpg", "-o", "pages/"},
                      std::vector<std::string>{"pdf", "-o", "book.pdf", "scan-01-colour.jpg", "fifo.jpg"}),
    [](const ::testing::TestParamInfo<std::vector<std::string>>& info) {
        return info.param[0] + "_" + std::to_string(info.index);
    });

}  // namespace
}  // namespace fcnv_test
