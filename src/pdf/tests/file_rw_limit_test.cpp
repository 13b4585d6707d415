// CFileRW under a file-size limit: a write cut short (as a full disk would cut it) is a
// failure, never a success with a partial file. POSIX only: the limit is an rlimit of a
// forked child.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "pdf/file_rw.h"
#include "scanner_pdf.h"
#include "temp_env.h"

using zq::CFileRW;

class CFileRWLimitTest : public ScratchTest {};

TEST_F(CFileRWLimitTest, WriteWholeFileFailsOnShortWrite) {
    const std::string target = Scratch("limited.bin");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{100, 100};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const std::string data(1000, 'd');
        CFileRW file;
        const bool ok = file.WriteWholeFile(zqsupport::Wide(target).c_str(), data.data(), 1000);
        ::_exit(ok ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a write of 100 of 1000 bytes counted as success";
    EXPECT_LE(zqsupport::ReadFileBytes(target).size(), 100u);
}
