// I/O faults staged with POSIX means: a full disk (a size limit on written files) and a
// folder without write access (a child process that file permissions bind).
#include <signal.h>
#include <sys/resource.h>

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

}  // namespace
}  // namespace io_fault
