// I/O faults staged with POSIX means: a full disk (a size limit on written files), a
// folder without write access (a child process that file permissions bind) and an input
// copied over by another process while it is loaded.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "io_fault_fixture.h"
#include "unprivileged_child.h"

namespace io_fault {
namespace {

TEST_F(IoFaultTest, FullDiskFailsEveryWriterAndRemovesWhatItWrote) {
    // Files may grow to 16 KiB; writing past that fails with "file too large" instead of a
    // signal, as a full disk fails a write.
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous), 0);
    int tried = 0;
    for (const Writer& writer : kWriters) {
        SCOPED_TRACE(writer.name);
        const std::string folder = m_out + "/" + writer.name;
        std::filesystem::create_directories(folder);
        PutBystander(folder);
        // An earlier output under the name: kept by the writers that stage their file,
        // deleted with the failed write by the others.
        if (*writer.output != 0) zqsupport::WriteFileBytes(folder + "/" + writer.output, "earlier output");
        struct rlimit limit = old;
        limit.rlim_cur = 16 * 1024;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        const FcnvResult result = Write(writer.name, folder);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
        ++tried;
        EXPECT_EQ(writer.codes.count(result), 1u) << "result " << result;
        ExpectAfterFailure(writer, folder);
        EXPECT_TRUE(BatchTemporaries().empty());
        // The inputs are untouched and the object keeps working once space is back.
        EXPECT_EQ(Write(writer.name, folder), FCNV_OK);
    }
    sigaction(SIGXFSZ, &previous, nullptr);
    RecordProperty("faults_tried", std::to_string(tried));
}

// Runs `work` in a child process without the right to write into the output folder (see
// unprivileged_child.h). The child's exit status carries the (negated) result.
int RunDenied(const std::function<FcnvResult()>& work) {
    return zqsupport::RunWithoutPrivileges([&] {
        const FcnvResult result = work();
        return result <= 0 && result > -zqsupport::kCouldNotDropRoot ? -result : 201;
    });
}

TEST_F(IoFaultTest, FolderWithoutWriteAccessKeepsEveryFileAsItWas) {
    // Everything the unprivileged child reads is readable to all; the output folder is not
    // writable to it, and holds an earlier output under every name.
    std::filesystem::permissions(m_scratch, std::filesystem::perms(0755));
    std::filesystem::permissions(m_in, std::filesystem::perms(0755));
    const std::string childTemp = Scratch("child-tmp");
    std::filesystem::create_directories(childTemp);
    std::filesystem::permissions(childTemp, std::filesystem::perms(01777));
    int tried = 0;
    for (const Writer& writer : kWriters) {
        SCOPED_TRACE(writer.name);
        const std::string folder = m_out + "/" + writer.name;
        std::filesystem::create_directories(folder);
        PutBystander(folder);
        if (*writer.output != 0) zqsupport::WriteFileBytes(folder + "/" + writer.output, "earlier output");
        if (std::string(writer.name) == "split_tiff") zqsupport::WriteFileBytes(folder + "/pages_001.BMP", "earlier page");
        std::filesystem::permissions(m_out, std::filesystem::perms(0755));
        std::filesystem::permissions(folder, std::filesystem::perms(0555));
        const std::vector<std::string> before = zqrel::ListFolder(folder);
        const int status = RunDenied([&] {
            ::setenv("TMPDIR", childTemp.c_str(), 1);
            return Write(writer.name, folder);
        });
        std::filesystem::permissions(folder, std::filesystem::perms(0755));
        ASSERT_NE(status, zqsupport::kCouldNotDropRoot) << "the child could not give up root";
        ++tried;
        EXPECT_EQ(writer.codes.count(-status), 1u) << "result " << -status;
        EXPECT_EQ(zqrel::ListFolder(folder), before);
        EXPECT_EQ(zqsupport::ReadFileBytes(folder + "/keep.txt"), "not an output");
        if (*writer.output != 0) {
            EXPECT_EQ(zqsupport::ReadFileBytes(folder + "/" + writer.output), "earlier output");
        }
    }
    for (const std::string& name : zqrel::ListFolder(childTemp)) {
        for (const std::string& inner : zqrel::ListFolder(childTemp + "/" + name)) {
            EXPECT_NE(inner.rfind("PMT", 0), 0u) << "temporary file left: " << inner;
        }
    }
    RecordProperty("faults_tried", std::to_string(tried));
}

// Another process copies two images of one size over the input by turns, as cp does
// (truncate, then write a block at a time), while this one loads it again and again: a
// load may fail with a read error, but every load that succeeds delivers one of the two
// images exactly (pages lost to a cut read as zeros, which an uncompressed BMP would hand
// on as black rows, and a view that spans two copies mixes them).
TEST_F(IoFaultTest, LoadsOfAnInputCopiedOverNeverDeliverWrongPixels) {
    const std::string first = m_in + "/first.bmp", second = m_in + "/second.bmp",
                      input = m_in + "/copied.bmp";
    zqrel::WriteBmp(first, 2400, 1800, 24, 5);
    zqrel::WriteBmp(second, 2400, 1800, 24, 6);
    const std::vector<Bytes> images = {zqrel::ReadBytes(first), zqrel::ReadBytes(second)};
    ASSERT_EQ(images[0].size(), images[1].size());
    ASSERT_NE(images[0], images[1]);
    const std::size_t dibSize = 40 + std::size_t(2400) * 3 * 1800;
    std::vector<Bytes> expected;
    for (const std::string& path : {first, second}) {
        Bytes dib(dibSize);
        ASSERT_EQ(m_object->LoadImageFile(Wide(path).c_str(), dib.data(), std::uint32_t(dib.size())),
                  FCNV_OK);
        expected.push_back(dib);
    }
    zqsupport::WriteFileBytes(input, std::string(images[0].begin(), images[0].end()));
    const pid_t copier = fork();
    ASSERT_GE(copier, 0);
    if (copier == 0) {
        for (std::size_t round = 0;; ++round) {
            const Bytes& image = images[round % 2];
            const int fd = ::open(input.c_str(), O_WRONLY | O_TRUNC);
            if (fd < 0) _exit(1);
            for (std::size_t done = 0; done < image.size();) {
                const ssize_t put =
                    ::write(fd, image.data() + done, std::min<std::size_t>(image.size() - done, 131072));
                if (put <= 0) _exit(1);
                done += std::size_t(put);
            }
            ::close(fd);
            ::usleep(20000);  // as the next cp of a shell loop starts
        }
    }
    int delivered = 0, wrong = 0;
    std::set<FcnvResult> failures;
    for (int load = 0; load < 120; ++load) {
        Bytes dib(dibSize);
        const FcnvResult result =
            m_object->LoadImageFile(Wide(input).c_str(), dib.data(), std::uint32_t(dib.size()));
        if (result != FCNV_OK) {
            failures.insert(result);
            continue;
        }
        ++delivered;
        if (dib != expected[0] && dib != expected[1]) ++wrong;
    }
    ::kill(copier, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(copier, &status, 0), copier);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the copier stopped by itself";
    EXPECT_EQ(wrong, 0) << "of " << delivered << " loads that succeeded";
    for (const FcnvResult result : failures)
        EXPECT_TRUE(result == FCNV_E_LOAD || result == FCNV_E_FILE_INFO) << "result " << result;
    // Left alone, the input loads again.
    zqsupport::WriteFileBytes(input, std::string(images[1].begin(), images[1].end()));
    Bytes dib(dibSize);
    ASSERT_EQ(m_object->LoadImageFile(Wide(input).c_str(), dib.data(), std::uint32_t(dib.size())), FCNV_OK);
    EXPECT_EQ(dib, expected[1]);
}

}  // namespace
}  // namespace io_fault
