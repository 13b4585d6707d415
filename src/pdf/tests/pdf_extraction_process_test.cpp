// The temporary-image lock between processes: two child processes extract pages of
// different PDFs over and over and each checks, under the lock, that the temporary file
// holds its own page.
#include <string>
#include <vector>

#include "child_program.h"
#include "extraction_fixture.h"

using zqsupport::PdfPage;

TEST_F(ExtractionTest, LockKeepsTwoProcessesApart) {
    const std::string helper = zqsupport::HelperProgram("zq_temp_image_rounds");
    ASSERT_TRUE(zqsupport::FileExists(helper)) << helper << " is not built";
    std::vector<std::vector<std::string>> arguments;
    for (int i = 0; i < 2; ++i) {
        const PdfPage page = zqsupport::JpegPage(zqsupport::ColorPattern(400, 300, 10 + i), 95);
        const std::string expected = Scratch("page" + std::to_string(i) + ".jpg");
        zqsupport::WriteFileBytes(expected, page.data);
        arguments.push_back({"extract", WritePdf({page}, {}, "proc" + std::to_string(i) + ".pdf"), expected, "150"});
    }
    const std::vector<int> status = zqsupport::RunProgramsAtOnce(helper, arguments);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(status[std::size_t(i)], 0) << "rounds of process " << i << " that read the other process's page";
}
