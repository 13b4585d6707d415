// Movable global memory: sizes, locks, and handles that are checked.
#include <cstring>

#include <gtest/gtest.h>

#include "winapi.h"

namespace {

// Takes movable memory blocks through allocation, locking and release, and checks the last error
// wherever a return value alone is ambiguous. The lock count is the shared state: two locks need
// two unlocks, and GlobalUnlock returns false both when the count reaches zero and when the block
// was not locked. Only the error code, NO_ERROR or ERROR_NOT_LOCKED, tells these apart, so it must
// be read straight after the call.
TEST(GlobalMemoryTest, LockGivesTheMemoryAndUnlockCountsDown) {
    HGLOBAL block = GlobalAlloc(GHND, 100);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalSize(block), 100u);
    auto* first = static_cast<unsigned char*>(GlobalLock(block));
    ASSERT_NE(first, nullptr);
    // The OR is zero only if both the first and the last byte are zero.
    EXPECT_EQ(first[0] | first[99], 0) << "zero-initialised";
    std::memset(first, 7, 100);
    auto* second = static_cast<unsigned char*>(GlobalLock(block));
    EXPECT_EQ(second, first);
    EXPECT_TRUE(GlobalUnlock(block)) << "still locked once";
    EXPECT_FALSE(GlobalUnlock(block));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR)) << "unlocked now";
    EXPECT_FALSE(GlobalUnlock(block));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));
    EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST(GlobalMemoryTest, FreedAndForeignHandlesGiveZeroOrFailure) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 16);
    ASSERT_EQ(GlobalFree(block), nullptr);
    int local = 0;
    // A freed handle, an address that was never a handle, and null must all be turned away in the
    // same manner.
    for (HGLOBAL bad : {block, static_cast<HGLOBAL>(&local), static_cast<HGLOBAL>(nullptr)}) {
        EXPECT_EQ(GlobalSize(bad), 0u);
        EXPECT_EQ(GlobalLock(bad), nullptr);
        EXPECT_FALSE(GlobalUnlock(bad));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    }
    EXPECT_EQ(GlobalFree(block), block) << "a second free fails and returns the handle";
}

TEST(GlobalMemoryTest, AnEmptyBlockHasNoSizeAndCannotBeLocked) {
    // A block of size zero still has a real handle, which must be freed like any other, though
    // there is no memory for a lock to return.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalSize(block), 0u);
    EXPECT_EQ(GlobalLock(block), nullptr);
    EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST(GlobalMemoryTest, ImpossibleSizesAndUnknownFlagsFail) {
    // Half of the whole address range is more than can be allocated, so this fails for lack of
    // memory and not for a bad argument.
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, ~static_cast<SIZE_T>(0) / 2), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_EQ(GlobalAlloc(0x8000, 10), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
