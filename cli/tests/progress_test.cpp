// Progress is drawn on a terminal only (progress_terminal_test.cpp draws it there).
#include "fcnv_runner.h"

namespace fcnv_test {
namespace {

class FcnvProgressTest : public FcnvTest {};

TEST_F(FcnvProgressTest, NothingOnStandardErrorWhenItIsNotATerminal) {
    const Outcome run = Fcnv({"split", "multipage.tif", "-o", "pages"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace fcnv_test
