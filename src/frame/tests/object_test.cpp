// The conversion object's own state: the load setting and the result boundary.
#include <new>
#include <stdexcept>

#include <gtest/gtest.h>

#include "frame/img_fcnv.h"
#include "frame/result_boundary.h"

namespace {

// Going from 24 down to 1 shows that a later value replaces the earlier one even when it is
// smaller.
TEST(ConversionObjectTest, LoadSettingStartsAtZeroAndKeepsTheLastValue) {
    auto* object = new zq::CImgFcnv();
    EXPECT_EQ(object->LoadBitsPerPixel(), 0);
    object->SetLoadBitsPerPixel(24);
    EXPECT_EQ(object->LoadBitsPerPixel(), 24);
    object->SetLoadBitsPerPixel(1);
    EXPECT_EQ(object->LoadBitsPerPixel(), 1);
    IClassDll* root = object;
    root->Release();
}

TEST(ResultBoundaryTest, NoExceptionLeavesAnOperation) {
    EXPECT_EQ(zq::GuardResult([]() -> FcnvResult { throw std::bad_alloc(); }), FCNV_E_OUT_OF_MEMORY);
    // length_error does not derive from bad_alloc, so this fails if the boundary catches
    // allocation failures alone.
    EXPECT_EQ(zq::GuardResult([]() -> FcnvResult { throw std::length_error("size"); }), FCNV_E_OUT_OF_MEMORY);
    // A returned failure code must pass through unchanged.
    EXPECT_EQ(zq::GuardResult([]() -> FcnvResult { return FCNV_E_BAD_DIB; }), FCNV_E_BAD_DIB);
}

}  // namespace
