// Two processes loading PDFs at once: the fixed-name temporary file must never hand one of
// them the other's page.
#include <string>
#include <vector>

#include "child_program.h"
#include "load_fixture.h"

// Runs two copies of a helper program that load different PDFs at the same time, and fails unless
// both exit with 0. Each PDF is first loaded here, one after the other, and the buffer is saved as
// the result its helper is given to expect.
class ImageLoadProcessTest : public LoadTest {};

TEST_F(ImageLoadProcessTest, TwoProcessesLoadingPdfsGetTheirOwnPages) {
    const std::string helper = zqsupport::HelperProgram("zq_temp_image_rounds");
    ASSERT_TRUE(zqsupport::FileExists(helper)) << helper << " is not built";
    std::vector<std::vector<std::string>> arguments;
    std::vector<std::string> loaded;
    for (int i = 0; i < 2; ++i) {
        const std::string pdf = "p" + std::to_string(i) + ".pdf";
        const WideString path = WritePdf(pdf, {zqsupport::JpegPage(zqsupport::ColorPattern(320, 240, 20 + i), 95)});
        // The pixels take 320 * 240 * 3 = 230400 bytes; the extra 4096 leave room for the header.
        std::string buffer(320 * 240 * 3 + 4096, '\0');
        ASSERT_EQ(m_object->LoadImageFile(path.c_str(), reinterpret_cast<std::uint8_t*>(buffer.data()),
                                          static_cast<std::uint32_t>(buffer.size())),
                  FCNV_OK);
        const std::string expected = Scratch("p" + std::to_string(i) + ".dib");
        zqsupport::WriteFileBytes(expected, buffer);
        loaded.push_back(buffer);
        arguments.push_back({"load", Scratch(pdf), expected, "60"});
    }
    // With equal images a swapped page would go unnoticed.
    ASSERT_NE(loaded[0], loaded[1]);
    const std::vector<int> status = zqsupport::RunProgramsAtOnce(helper, arguments);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(status[std::size_t(i)], 0) << "loads of process " << i << " that delivered the other process's page or failed";
}
