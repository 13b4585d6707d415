// Progress on a terminal: a bar or a spinner, and a finished run clears its line.
#include "fcnv_runner.h"
#include "fcnv_terminal.h"

namespace fcnv_test {
namespace {

class FcnvTerminalTest : public FcnvTest {
protected:
    // The tests look for both the progress and the summary in the out text of this result.
    Outcome OnTerminal(const std::vector<std::string>& arguments) const {
        return RunOnTerminal(ProgramFile(BinDir(), "fcnv"), arguments, folder_);
    }
};

TEST_F(FcnvTerminalTest, BarOnATerminalRisingToOneHundred) {
    const Outcome run = OnTerminal({"split", "multipage.tif", "-o", "pages"});
    ASSERT_EQ(run.status, 0) << run.out;
    // The notifications for three pages: 0, 33, 66, then 100 on success.
    const std::size_t first = run.out.find("split [");
    const std::size_t at33 = run.out.find(" 33%");
    const std::size_t at66 = run.out.find(" 66%");
    const std::size_t at100 = run.out.find("100%");
    ASSERT_NE(first, std::string::npos) << run.out;
    ASSERT_NE(at100, std::string::npos) << run.out;
    // A percentage that was not found is npos, the largest value, so a missing 33% or 66% fails
    // one of these two comparisons as well.
    EXPECT_LT(at33, at66);
    EXPECT_LT(at66, at100);
    // The search starts at 100%, so an erase sequence sent earlier does not count; ESC [2K erases
    // the whole line.
    EXPECT_NE(run.out.find("\x1b[2K", at100), std::string::npos) << "the line is not cleared";
}

TEST_F(FcnvTerminalTest, SpinnerForThePdfJobThenTheSummary) {
    const Outcome run = OnTerminal({"pdf", "-o", "scans.pdf", "scan-01-colour.jpg", "scan-04-bilevel.tif"});
    ASSERT_EQ(run.status, 0) << run.out;
    // The carriage return shows that the spinner is drawn from the start of the line, and the bar
    // is one of its frames.
    const std::size_t spinner = run.out.find("\rpdf |");
    const std::size_t summary = run.out.find("wrote 2 pages to scans.pdf");
    ASSERT_NE(spinner, std::string::npos) << run.out;
    EXPECT_LT(spinner, summary);
}

}  // namespace
}  // namespace fcnv_test
