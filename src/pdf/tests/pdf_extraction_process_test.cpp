// The temporary-image lock between processes: two forked children extract pages of different
// PDFs over and over and each checks, under the lock, that the temporary file holds its own
// page. POSIX only (fork); threads of one process, each lock with its own open file, are
// tested on every platform.
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "extraction_fixture.h"
#include "pdf/temp_image_lock.h"

using zqextract::Extract;
using zqextract::Extraction;
using zqsupport::PdfPage;

TEST_F(ExtractionTest, LockKeepsTwoProcessesApart) {
    std::vector<std::string> pdfs;
    std::vector<std::string> expected;
    for (int i = 0; i < 2; ++i) {
        const PdfPage page = zqsupport::JpegPage(zqsupport::ColorPattern(400, 300, 10 + i), 95);
        expected.push_back(page.data);
        pdfs.push_back(WritePdf({page}, {}, "proc" + std::to_string(i) + ".pdf"));
    }
    const std::string jpg = TempFolder() + "ZqTemplateFile.jpg";
    std::vector<pid_t> children;
    for (int i = 0; i < 2; ++i) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int wrong = 0;
            for (int round = 0; round < 150; ++round) {
                zq::TempImageLock lock;
                if (!lock.Held()) ::_exit(100);
                const Extraction e = Extract(pdfs[std::size_t(i)], 1);
                if (e.result != FCNV_OK || zqsupport::ReadFileBytes(jpg) != expected[std::size_t(i)]) ++wrong;
            }
            ::_exit(wrong > 99 ? 99 : wrong);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "rounds that read the other process's page";
    }
}
