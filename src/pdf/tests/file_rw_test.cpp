// CFileRW: the error codes it keeps and the whole-file helpers.
#include <string>

#include "pdf/file_rw.h"
#include "scanner_pdf.h"
#include "temp_env.h"

using zq::CFileRW;
using zqsupport::Wide;

// Each test puts its input into the scratch folder with MakeFile, whose wide path goes to CFileRW,
// then drives one object through a series of calls and checks LastError along the way. The order
// of the calls matters, because a stored error code stays until another failure replaces it. The
// first tests open, read and close step by step; the later ones use ReadWholeFile and
// WriteWholeFile, which open and close within one call and so leave the object closed.
class CFileRWTest : public ScratchTest {
protected:
    WideString MakeFile(const std::string& name, const std::string& bytes) {
        zqsupport::WriteFileBytes(Scratch(name), bytes);
        return Wide(Scratch(name));
    }
};

TEST_F(CFileRWTest, SecondOpenFailsWithInvalidAccessAndKeepsFirstHandle) {
    const auto first = MakeFile("a.bin", "first file");
    const auto second = MakeFile("b.bin", "second");
    CFileRW file;
    ASSERT_TRUE(file.OpenRead(first.c_str()));
    EXPECT_FALSE(file.OpenRead(second.c_str()));
    EXPECT_EQ(file.LastError(), 12u);
    EXPECT_FALSE(file.OpenCreate(second.c_str()));
    EXPECT_EQ(file.LastError(), 12u);
    // The buffer is zeroed and larger than the file, so the 10 bytes read are followed by a
    // terminator for std::string. The text shows that both refused opens left the first handle in
    // use.
    char buffer[16] = {};
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 10u);
    EXPECT_EQ(std::string(buffer), "first file");
}

TEST_F(CFileRWTest, ArgumentAndStateErrors) {
    const auto path = MakeFile("a.bin", "abc");
    CFileRW file;
    char buffer[4];
    EXPECT_EQ(file.Read(buffer, 4), 0u);
    EXPECT_EQ(file.LastError(), 12u) << "read without a handle";
    EXPECT_FALSE(file.Seek(0));
    EXPECT_EQ(file.GetSize(), 0);
    EXPECT_FALSE(file.OpenRead(nullptr));
    EXPECT_EQ(file.LastError(), 87u);
    EXPECT_FALSE(file.OpenRead(WIDE("")));
    EXPECT_EQ(file.LastError(), 87u);
    EXPECT_FALSE(file.OpenRead(Wide(Scratch("missing.bin")).c_str()));
    EXPECT_EQ(file.LastError(), 2u);
    EXPECT_FALSE(file.IsOpen()) << "a failed open leaves the object closed";

    // The same object has just failed three opens, so a failed open must not stop a later one from
    // working.
    ASSERT_TRUE(file.OpenRead(path.c_str()));
    EXPECT_EQ(file.Read(buffer, 0), 0u);
    EXPECT_EQ(file.LastError(), 87u);
    EXPECT_EQ(file.Read(nullptr, 4), 0u);
    EXPECT_EQ(file.LastError(), 87u);
    EXPECT_EQ(file.Write(buffer, 0), 0u);
    EXPECT_EQ(file.LastError(), 87u);
    EXPECT_EQ(file.GetSize(), 3);
    // A success never resets the stored error.
    EXPECT_EQ(file.LastError(), 87u);
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    // A second Close on a closed object must be harmless.
    file.Close();
}

TEST_F(CFileRWTest, ReadWholeFileOnEmptyFileKeepsLastError) {
    const auto path = MakeFile("empty.bin", "");
    CFileRW file;
    char buffer[8];
    // With no file open and a count of 0 the stored code is 87 and not 12, so the argument test
    // comes before the handle test. This plants a known code for the next call.
    file.Read(buffer, 0);
    ASSERT_EQ(file.LastError(), 87u);
    // An empty file makes the call return false, but LastError still reads as it did before, so
    // the code alone can't tell a caller that the file was empty.
    EXPECT_FALSE(file.ReadWholeFile(path.c_str(), buffer, sizeof buffer));
    EXPECT_EQ(file.LastError(), 87u);
    EXPECT_FALSE(file.IsOpen());
}

// The capacity passed is the file size plus capacityDelta. The error is what a fresh object
// reports afterwards, hence 0 for a success.
struct WholeReadCase {
    int capacityDelta;
    bool ok;
    unsigned error;
};

void PrintTo(const WholeReadCase& c, std::ostream* os) { *os << "capacity_delta_" << c.capacityDelta; }

class ReadWholeFileTest : public CFileRWTest, public ::testing::WithParamInterface<WholeReadCase> {};

TEST_P(ReadWholeFileTest, CapacityAgainstFileSize) {
    const std::string content = "0123456789abcdefghij";
    const auto path = MakeFile("whole.bin", content);
    const WholeReadCase c = GetParam();
    // The '#' filling makes stray writes visible. The buffer has 28 bytes for a 20-byte file, so a
    // case may not use a delta above 8.
    std::string buffer(content.size() + 8, '#');
    CFileRW file;
    // The sum is made in int so that a negative delta works: 20 - 1 gives a capacity of 19, one
    // byte too few.
    const DWORD capacity = static_cast<DWORD>(static_cast<int>(content.size()) + c.capacityDelta);
    EXPECT_EQ(file.ReadWholeFile(path.c_str(), &buffer[0], capacity), c.ok);
    EXPECT_EQ(file.LastError(), c.error);
    if (c.ok) {
        EXPECT_EQ(buffer.substr(0, content.size()), content);
        EXPECT_EQ(buffer[content.size()], '#') << "nothing past the file's end is written";
    } else {
        // A file that doesn't fit is refused as a whole, with no partial data left in the buffer.
        EXPECT_EQ(buffer, std::string(content.size() + 8, '#'));
    }
    EXPECT_FALSE(file.IsOpen());
}

INSTANTIATE_TEST_SUITE_P(Capacities, ReadWholeFileTest,
                         ::testing::Values(WholeReadCase{-1, false, 8u}, WholeReadCase{0, true, 0u},
                                           WholeReadCase{1, true, 0u}, WholeReadCase{8, true, 0u}));

TEST_F(CFileRWTest, ReadWholeFileArguments) {
    const auto path = MakeFile("a.bin", "abc");
    char buffer[8];
    CFileRW file;
    EXPECT_FALSE(file.ReadWholeFile(nullptr, buffer, 8));
    EXPECT_EQ(file.LastError(), 87u);
    EXPECT_FALSE(file.ReadWholeFile(path.c_str(), nullptr, 8));
    EXPECT_EQ(file.LastError(), 87u);
    EXPECT_FALSE(file.ReadWholeFile(path.c_str(), buffer, 0));
    EXPECT_EQ(file.LastError(), 87u);
    EXPECT_FALSE(file.ReadWholeFile(Wide(Scratch("none")).c_str(), buffer, 8));
    EXPECT_EQ(file.LastError(), 2u);
}

TEST_F(CFileRWTest, WriteWholeFileReplacesLongerFile) {
    const auto path = MakeFile("out.bin", std::string(100, 'x'));
    CFileRW file;
    // The old file has 100 bytes and the new text 5; without truncation 95 old bytes would remain
    // behind it.
    ASSERT_TRUE(file.WriteWholeFile(path.c_str(), "short", 5));
    EXPECT_EQ(zqsupport::ReadFileBytes(Scratch("out.bin")), "short");
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(file.WriteWholeFile(path.c_str(), nullptr, 5));
    EXPECT_EQ(file.LastError(), 87u);
    EXPECT_FALSE(file.WriteWholeFile(path.c_str(), "x", 0));
    EXPECT_EQ(file.LastError(), 87u);
    EXPECT_FALSE(file.WriteWholeFile(Wide(Scratch("no/such/folder/f")).c_str(), "x", 1));
    // A missing folder may be reported as a missing file or as a missing path, so either code
    // passes.
    EXPECT_TRUE(file.LastError() == 2u || file.LastError() == 3u) << file.LastError();
}
