// SplitToBmpFiles on an input that reports no pages, with a stand-in file module found
// first in the module search order (the real kernel module and writer come from the
// program's folder).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "output_test_support.h"

namespace {

using namespace output_test;

TEST(SplitZeroPagesTest, NothingIsWrittenThePageCountIsZeroAndOnly100IsPosted) {
    ASSERT_TRUE(SetDllDirectoryW(Wide(ZQ_ZERO_PAGE_MODULE_DIR).c_str()));
    IImgFcnv* object = CreateImgFcnvClass();
    ASSERT_NE(object, nullptr) << "the kernel module and writer are not in the program's folder";
    TempDir in;
    TempDir out;
    WriteBytes(in.path("empty.tif"), {'I', 'I', 42, 0});
    ProgressWindow window;
    ASSERT_NE(window.handle(), nullptr);
    std::int32_t count = -7;
    EXPECT_EQ(object->SplitToBmpFiles(Wide(in.path("empty.tif")).c_str(), Wide(out.path()).c_str(), &count,
                                      window.handle(), kProgressMessage),
              FCNV_OK);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(ListFolder(out.path()).empty());
    EXPECT_EQ(window.Drain(kProgressMessage), std::vector<std::int32_t>{100});
    object->Release();
}

}  // namespace
