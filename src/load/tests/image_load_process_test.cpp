// Two processes loading PDFs at once: the fixed-name temporary file must never hand one of
// them the other's page. POSIX only (forked children).
#include <sys/wait.h>
#include <unistd.h>

#include "load_fixture.h"

class ImageLoadProcessTest : public LoadTest {};

TEST_F(ImageLoadProcessTest, TwoProcessesLoadingPdfsGetTheirOwnPages) {
    std::vector<WideString> paths;
    std::vector<std::vector<std::uint8_t>> expected;
    for (int i = 0; i < 2; ++i) {
        const auto path = WritePdf("p" + std::to_string(i) + ".pdf",
                                   {zqsupport::JpegPage(zqsupport::ColorPattern(320, 240, 20 + i), 95)});
        std::vector<std::uint8_t> buffer(320 * 240 * 3 + 4096);
        ASSERT_EQ(m_object->LoadImageFile(path.c_str(), buffer.data(), static_cast<std::uint32_t>(buffer.size())), FCNV_OK);
        paths.push_back(path);
        expected.push_back(buffer);
    }
    ASSERT_NE(expected[0], expected[1]);
    std::vector<pid_t> children;
    for (int i = 0; i < 2; ++i) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            IImgFcnv* object = CreateImgFcnvClass();
            if (object == nullptr) ::_exit(100);
            int wrong = 0;
            std::vector<std::uint8_t> buffer(expected[std::size_t(i)].size());
            for (int round = 0; round < 60; ++round) {
                const FcnvResult r = object->LoadImageFile(paths[std::size_t(i)].c_str(), buffer.data(),
                                                           static_cast<std::uint32_t>(buffer.size()));
                if (r != FCNV_OK || buffer != expected[std::size_t(i)]) ++wrong;
            }
            object->Release();
            ::_exit(wrong > 99 ? 99 : wrong);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "loads that delivered the other process's page or failed";
    }
}
