// PathBuffer: the allocation rule, reuse of the allocation, copies and the temporary folder.
#include <cstring>
#include <filesystem>
#include <string>

#include "pdf/path_buffer.h"
#include "temp_env.h"

using zq::PathBuffer;

namespace {

// Each test builds a PathBuffer from text of a chosen length and checks its text, its length and
// the size of its allocation. Length counts characters without the terminator, while Capacity
// counts bytes, two for each character. Pointers from Data are compared before and after a call to
// tell reuse of the allocation from a new one. The temporary folder tests run on the scratch
// fixture, which supplies the temporary root.
WideString Text(std::size_t n, WCHAR c = WIDE('a')) { return WideString(n, c); }

// Checks the whole allocation and not just the text up to the terminator. With a capacity of 0 it
// returns true without reading anything, so a caller has to test Data for null itself.
bool AllZero(const PathBuffer& b) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(b.Data());
    for (std::int32_t i = 0; i < b.Capacity(); ++i) {
        if (bytes[i] != 0) return false;
    }
    return true;
}

}  // namespace

// Both numbers are characters: the text without its terminator, and the allocation it should get.
struct CapacityCase {
    std::int64_t length;
    std::int64_t chars;
};

void PrintTo(const CapacityCase& c, std::ostream* os) { *os << "length_" << c.length; }

class PathBufferCapacityTest : public ::testing::TestWithParam<CapacityCase> {};

TEST_P(PathBufferCapacityTest, BlocksOfSixteenPlusOne) {
    EXPECT_EQ(PathBuffer::AllocationChars(GetParam().length), GetParam().chars);
}

// For a length n above 0 the result is n / 16 * 16 + 32 with integer division: 15 gives 32, 16
// gives 48 and 260 gives 256 + 32 = 288. At two bytes each, 1073741808 characters are 2147483616
// bytes, which a signed 32-bit field holds; one more block makes 2147483648, which it can't, so
// the rule gives 0.
INSTANTIATE_TEST_SUITE_P(
    Rule, PathBufferCapacityTest,
    ::testing::Values(CapacityCase{0, 0}, CapacityCase{1, 32}, CapacityCase{10, 32},
                      CapacityCase{15, 32}, CapacityCase{16, 48}, CapacityCase{31, 48},
                      CapacityCase{32, 64}, CapacityCase{260, 288},
                      // The largest text whose byte size still fits the capacity field, and
                      // the first one refused.
                      CapacityCase{1073741791, 1073741808}, CapacityCase{1073741792, 0},
                      CapacityCase{2147483646, 0}, CapacityCase{2147483647, 0}));

TEST(PathBufferTest, ConstructionAllocatesByTheRule) {
    const WideString ten = Text(10);
    PathBuffer b(ten.c_str());
    EXPECT_EQ(b.Length(), 10);
    // Ten characters get 32 by the rule, which is 64 bytes.
    EXPECT_EQ(b.Capacity(), 64);
    EXPECT_EQ(WideString(b.Data()), ten);
    PathBuffer empty(WIDE(""));
    EXPECT_EQ(empty.Data(), nullptr);
    EXPECT_EQ(empty.Length(), 0);
    EXPECT_EQ(empty.Capacity(), 0);
    PathBuffer none(nullptr);
    EXPECT_EQ(none.Data(), nullptr);
}

TEST(PathBufferTest, AssignReusesAllocationWhileItFits) {
    PathBuffer b;
    b.Assign(Text(10).c_str());
    ASSERT_EQ(b.Capacity(), 64);
    const WCHAR* first = b.Data();
    // A new buffer for 31 characters would get 48, but an existing allocation is kept as long as
    // the text and terminator fit.
    b.Assign(Text(31, WIDE('b')).c_str());
    EXPECT_EQ(b.Data(), first) << "31 characters and the terminator fit 64 bytes";
    EXPECT_EQ(b.Capacity(), 64);
    EXPECT_EQ(WideString(b.Data()), Text(31, WIDE('b')));
    b.Assign(Text(3, WIDE('c')).c_str());
    EXPECT_EQ(WideString(b.Data()), WIDE("ccc")) << "the rest of the allocation is cleared";
    // Index 3 is the terminator; index 4 held a 'b' from the previous text, so a zero here shows
    // that the rest was cleared too.
    EXPECT_EQ(b.Data()[4], 0);
    // With the terminator 32 characters need 66 bytes, so the 64 no longer suffice and the rule
    // gives 64 characters, or 128 bytes.
    b.Assign(Text(32, WIDE('d')).c_str());
    EXPECT_EQ(b.Capacity(), 128);
    EXPECT_EQ(b.Length(), 32);
    EXPECT_EQ(WideString(b.Data()), Text(32, WIDE('d')));
}

TEST(PathBufferTest, AssignEmptyKeepsCapacityAndZeroesEveryByte) {
    PathBuffer b(WIDE("some/path/name"));
    const std::int32_t capacity = b.Capacity();
    b.Assign(WIDE(""));
    EXPECT_EQ(b.Length(), 0);
    EXPECT_EQ(b.Capacity(), capacity);
    ASSERT_NE(b.Data(), nullptr);
    EXPECT_TRUE(AllZero(b));
    // Null counts as empty text and keeps the allocation as well; Free is the call that gives it
    // up.
    b.Assign(nullptr);
    EXPECT_EQ(b.Capacity(), capacity);
}

TEST(PathBufferTest, CopyOwnsItsOwnAllocation) {
    PathBuffer source(WIDE("C:\\folder\\file.pdf"));
    PathBuffer copy(source);
    ASSERT_NE(copy.Data(), nullptr);
    EXPECT_NE(copy.Data(), source.Data());
    EXPECT_EQ(WideString(copy.Data()), WideString(source.Data()));
    // The source is freed before the copy is read, so a shared allocation would show up here.
    source.Free();
    EXPECT_EQ(source.Data(), nullptr);
    EXPECT_EQ(source.Capacity(), 0);
    EXPECT_EQ(WideString(copy.Data()), WIDE("C:\\folder\\file.pdf"));
    PathBuffer emptyCopy(source);
    EXPECT_EQ(emptyCopy.Data(), nullptr);
    PathBuffer assigned;
    assigned = copy;
    EXPECT_NE(assigned.Data(), copy.Data());
    EXPECT_EQ(WideString(assigned.Data()), WIDE("C:\\folder\\file.pdf"));
}

TEST(PathBufferTest, AppendInPlaceAndGrowing) {
    PathBuffer b(WIDE("/tmp/"));
    const WCHAR* first = b.Data();
    b.Append(WIDE("abc"), 3);
    EXPECT_EQ(b.Data(), first);
    EXPECT_EQ(WideString(b.Data()), WIDE("/tmp/abc"));
    const WideString tail = Text(40, WIDE('z'));
    b.Append(tail.c_str(), 40);
    EXPECT_EQ(b.Length(), 48);
    // The 8 characters present and the 40 new ones make 48, for which the rule gives 80. The
    // growth must carry the old text over.
    EXPECT_EQ(b.Capacity(), 2 * 80);
    EXPECT_EQ(WideString(b.Data()), WIDE("/tmp/abc") + tail);
    // A count of 0, a null text and a negative count each leave the buffer as it is.
    b.Append(WIDE("x"), 0);
    b.Append(nullptr, 4);
    b.Append(WIDE("x"), -1);
    EXPECT_EQ(b.Length(), 48);
    PathBuffer empty;
    // Appending to a buffer with no allocation makes one: 18 characters get 48, or 96 bytes.
    empty.Append(WIDE("ZqTemplateFile.jpg"), 18);
    EXPECT_EQ(WideString(empty.Data()), WIDE("ZqTemplateFile.jpg"));
    EXPECT_EQ(empty.Capacity(), 96);
}

class PathBufferTempTest : public ScratchTest {};

TEST_F(PathBufferTempTest, AssignTempFolderNamesTheUsersFolder) {
    PathBuffer b;
    ASSERT_TRUE(b.AssignTempFolder());
    std::string narrow;
    // Narrowing by a plain cast is right only while the path is ASCII.
    for (std::int32_t i = 0; i < b.Length(); ++i) narrow += static_cast<char>(b.Data()[i]);
    EXPECT_EQ(narrow, TempFolder());
    EXPECT_EQ(narrow.rfind(m_scratch, 0), 0u) << narrow;
    const char last = narrow.back();
    // The trailing separator matters because a file name is appended directly to the folder.
    EXPECT_TRUE(last == '/' || last == '\\');
}

TEST_F(PathBufferTempTest, TempRootThatIsAFileGivesAFolderOfTheProcess) {
    // A temporary root that is a plain file: the platform names a folder under /tmp.
    const std::string blocker = Scratch("not-a-folder");
    zqsupport::WriteFileBytes(blocker, "x");
    SetTempRoot(blocker);
    // The buffer starts with other text, so the call has to replace it and not append to it.
    PathBuffer b(WIDE("previous text"));
    ASSERT_TRUE(b.AssignTempFolder());
    const WideString folder(b.Data());
    EXPECT_EQ(folder.rfind(WIDE("/tmp/zq-"), 0), 0u);
    EXPECT_EQ(folder.back(), WIDE('/'));
    // The folder now exists under /tmp, so the test removes it; the error_code overload keeps a
    // failed removal from throwing.
    std::error_code ignored;
    std::filesystem::remove_all(std::string(folder.begin(), folder.end()), ignored);
}
