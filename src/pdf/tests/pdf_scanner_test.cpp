// The scanner: windows, nesting, streams and their line ends, the value parser and the
// header test. The buffered scanner is also checked against a model that reads 16 bytes
// per step, on generated files whose dictionaries and streams cross the buffer's blocks.
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "pdf/pdf_reader.h"
#include "temp_env.h"
#include "test_names.h"

using zq::CPdfReader;


// Runs CPdfReader over small files written to the scratch folder and checks where dictionaries
// begin and end, how stream data is skipped, how numbers and headers are parsed and how reads
// fail. The scan is a loop shared with the caller: NextDictionary moves the position to a
// dictionary and returns its length, then the caller parses /Length, hands it to SetCurrentLength
// and adds the returned length to the position before scanning again. The last part runs the same
// loop on generated files, comparing the reader with ModelScanner after each dictionary.
class ScannerTest : public ScratchTest {
protected:
    // Opens a reader on a file holding the bytes.
    void Open(CPdfReader& reader, const std::string& bytes, const std::string& name = "scan.pdf") {
        zqsupport::WriteFileBytes(Scratch(name), bytes);
        // A failed ASSERT returns from this helper only, so the calling test still runs on with a
        // reader that has no open file.
        ASSERT_TRUE(reader.OpenFile(zqsupport::Wide(Scratch(name)).c_str()));
    }
};

TEST_F(ScannerTest, NestedDictionaryAtOffset100WithLineEnd) {
    const std::string dict = "<< /A << /B 1 >> >>";
    ASSERT_EQ(dict.size(), 19u);
    CPdfReader reader;
    Open(reader, std::string(100, '%') + dict + "\r\n" + "% tail");
    std::uint32_t position = 0;
    // The 19 bytes of the outer dictionary plus the "\r\n" after it make 21; the inner ">>" does
    // not end the scan, and the '%' ends the run of line ends.
    EXPECT_EQ(reader.NextDictionary(position, 0), 21u);
    EXPECT_EQ(position, 100u);
    position += 21;
    EXPECT_EQ(reader.NextDictionary(position, 0), 0u) << "no further dictionary";
    EXPECT_EQ(position, 121u);
}

struct NestingCase {
    int depth;
    bool passes;
};

void PrintTo(const NestingCase& c, std::ostream* os) { *os << "depth_" << c.depth; }

class NestingTest : public ScannerTest, public ::testing::WithParamInterface<NestingCase> {};

// Nested openers are followed by as many closers. With depth 1 the text after the 9-byte header is
// "<< /L >> ", so the expected length is 18 - 9 - 1 = 8.
TEST_P(NestingTest, AtMostFifteenLevels) {
    std::string text = "%PDF-1.3\n";
    for (int i = 0; i < GetParam().depth; ++i) text += "<< /L ";
    for (int i = 0; i < GetParam().depth; ++i) text += ">> ";
    CPdfReader reader;
    Open(reader, text);
    // Starting inside the header, at neither 0 nor the dictionary's offset 9, lets the test tell
    // an untouched position from one that was reset or moved.
    std::uint32_t position = 3;
    const std::uint32_t length = reader.NextDictionary(position, 0);
    if (GetParam().passes) {
        EXPECT_EQ(position, 9u);
        EXPECT_EQ(length, text.size() - 9 - 1) << "through the last >>, the space is not a line end";
    } else {
        EXPECT_EQ(length, 0u);
        EXPECT_EQ(position, 3u) << "a failed scan leaves the position";
    }
}

// 15 and 16 sit on either side of the limit: the sixteenth opener makes the whole scan fail.
INSTANTIATE_TEST_SUITE_P(Depths, NestingTest,
                         ::testing::Values(NestingCase{1, true}, NestingCase{15, true},
                                           NestingCase{16, false}, NestingCase{20, false}));

struct ScanFailureCase {
    const char* name;
    const char* text;
};

void PrintTo(const ScanFailureCase& c, std::ostream* os) { *os << c.name; }

class ScanFailureTest : public ScannerTest, public ::testing::WithParamInterface<ScanFailureCase> {};

TEST_P(ScanFailureTest, ScanFailsWithPositionUnchanged) {
    CPdfReader reader;
    Open(reader, GetParam().text);
    std::uint32_t position = 1;
    EXPECT_EQ(reader.NextDictionary(position, 0), 0u);
    EXPECT_EQ(position, 1u);
}

// Three of the texts hold a complete dictionary after the point of failure, so the scan must give
// up there and not skip ahead. In the last, the inner ">>" only brings the depth back to 1 and the
// file ends with the outer dictionary still open.
INSTANTIATE_TEST_SUITE_P(
    Texts, ScanFailureTest,
    ::testing::Values(ScanFailureCase{"CloserFirst", "% >> << /A 1 >>"},
                      ScanFailureCase{"StreamWithoutLength", "% stream\nabc\nendstream\n<< /A 1 >>"},
                      ScanFailureCase{"EndstreamWithoutLength", "% endstream << /A 1 >>"},
                      ScanFailureCase{"UnclosedAtEnd", "% << /A << /B 1 >>"}),
    [](const auto& info) { return std::string(info.param.name); });

// An indirect /Length is not followed: with no earlier direct length the scan stops at the
// stream; with a direct one it goes on to the next dictionary.
TEST_F(ScannerTest, IndirectLengthFailsAtStream) {
    for (const bool direct : {false, true}) {
        const std::string length = direct ? "5" : "7 0 R";
        const std::string text = "%PDF-1.3\n<< /Length " + length +
                                 " >>\nstream\r\nABCDE\r\nendstream\n<< /Next 1 >>\n";
        CPdfReader reader;
        Open(reader, text);
        std::uint32_t position = 0;
        const std::uint32_t first = reader.NextDictionary(position, 0);
        ASSERT_GT(first, 0u);
        std::int32_t value = 0;
        // The scanner does not take the length from the dictionary itself. "7 0 R" is refused by
        // ParseNumber, so the current length stays 0 and the next scan stops at "stream"; "5"
        // carries it over ABCDE to the line end before "endstream".
        if (CPdfReader::ParseNumber(text.substr(position, first).c_str(), "/Length ", &value)) {
            reader.SetCurrentLength(value);
        }
        position += first;
        const std::uint32_t second = reader.NextDictionary(position, 0);
        if (direct) {
            EXPECT_EQ(text.substr(position, second), "<< /Next 1 >>\n");
            EXPECT_EQ(reader.CurrentLength(), 0) << "endstream clears the length";
        } else {
            EXPECT_EQ(second, 0u);
        }
    }
}

// "stream" is followed by up to 10 line-end bytes; data that begins with line ends loses them.
struct LineEndCase {
    std::string afterKeyword;
    // Line-end bytes expected to be dropped between the keyword and the data.
    std::size_t skipped;
};

void PrintTo(const LineEndCase& c, std::ostream* os) { *os << zqsupport::Spelled(c.afterKeyword); }

class StreamLineEndTest : public ScannerTest, public ::testing::WithParamInterface<LineEndCase> {};

// The image is found from its dictionary alone, as the file has no page tree or cross-reference
// table. The stream offset must fall just after the skipped line ends, while the length stays the
// declared 6 whatever was skipped.
TEST_P(StreamLineEndTest, DataStartsAfterLineEnds) {
    const std::string dict =
        "<< /Type /XObject /Subtype /Image /Filter /DCTDecode /Width 2 /Height 3 "
        "/BitsPerComponent 8 /Length 6 >>";
    const std::string head = "%PDF-1.3\n" + dict + "\nstream";
    // The four extra line ends keep 6 bytes available when the data is only "ABCD": after
    // "\r\n\n\n" is skipped, the stream is "ABCD" and two of these.
    const std::string text = head + GetParam().afterKeyword + "\n\n\n\nendstream\n<< /T 1 >>\n";
    CPdfReader reader;
    Open(reader, text);
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int16_t bits = 0;
    ASSERT_TRUE(reader.LocateImage(&width, &height, &bits, 1));
    EXPECT_EQ(reader.StreamOffset(), head.size() + GetParam().skipped);
    EXPECT_EQ(reader.StreamLength(), 6u);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 3);
    // The dictionary says 8 bits per component, but the depth reported for this image is 24.
    EXPECT_EQ(bits, 24);
    EXPECT_EQ(reader.ImageKind(), zq::PDF_IMAGE_JPEG);
}

// In the last case 12 line ends meet the limit of 10, so the remaining two count as data and the
// stream is "\n\nABCD".
INSTANTIATE_TEST_SUITE_P(LineEnds, StreamLineEndTest,
                         ::testing::Values(LineEndCase{"\r\nABCDEF", 2}, LineEndCase{"\nABCDEF", 1},
                                           LineEndCase{"ABCDEF", 0},
                                           // Data beginning with line ends loses them.
                                           LineEndCase{"\r\n\n\nABCD", 4},
                                           LineEndCase{std::string(12, '\n') + "ABCD", 10}));

struct NumberCase {
    const char* text;
    const char* key;
    bool found;
    std::int32_t value;
};

void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << zqsupport::Spelled(c.text) << "_key_" << zqsupport::Spelled(c.key);
}

class ParseNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ParseNumberTest, DirectDecimalValues) {
    const NumberCase c = GetParam();
    // An unlikely preset value shows that a failed parse leaves the output untouched.
    std::int32_t value = -12345;
    EXPECT_EQ(CPdfReader::ParseNumber(c.text, c.key, &value), c.found);
    EXPECT_EQ(value, c.found ? c.value : -12345);
}

// The key is matched ignoring case and includes its trailing space, so "/Width\n1700" is not
// found. A value token of 16 characters is refused, while 15 digits are accepted and clamped to
// the 32-bit range. A reference such as "12 0 R" is refused in either case of the R, but a token
// without digits is found with value 0.
INSTANTIATE_TEST_SUITE_P(
    Values, ParseNumberTest,
    ::testing::Values(NumberCase{"<< /Width 1700 /Height 2200 >>", "/Width ", true, 1700},
                      NumberCase{"<< /width 1700/Height 2200 >>", "/Width ", true, 1700},
                      NumberCase{"<< /Width  1700 /Height 2200 >>", "/Width ", true, 1700},
                      NumberCase{"<< /Width\n1700 /Height 2200 >>", "/Width ", false, 0},
                      NumberCase{"<< /Height 2200 >>", "/Width ", false, 0},
                      NumberCase{"<< /Length 1234567890123456 >>", "/Length ", false, 0},
                      NumberCase{"<< /Length 123456789012345/Filter >>", "/Length ", true, INT32_MAX},
                      // The space before ">>" is part of the token: 16 characters.
                      NumberCase{"<< /Length 123456789012345 >>", "/Length ", false, 0},
                      NumberCase{"<< /Length -99999999999 >>", "/Length ", true, INT32_MIN},
                      NumberCase{"<< /K -1 /Columns 8 >>", "/K ", true, -1},
                      NumberCase{"<< /Length 12 0 R >>", "/Length ", false, 0},
                      NumberCase{"<< /Length 12 0 r/Filter >>", "/Length ", false, 0},
                      NumberCase{"<< /Length /FlateDecode >>", "/Length ", true, 0},
                      NumberCase{"<< /Length >>", "/Length ", true, 0},
                      NumberCase{"<< /Count 3\n/Kids [] >>", "/Count ", true, 3},
                      NumberCase{"<< /Count 3x >>", "/Count ", true, 3}));

struct HeaderCase {
    std::string content;
    bool accepted;
};

void PrintTo(const HeaderCase& c, std::ostream* os) { *os << zqsupport::Spelled(c.content); }

class HasHeaderTest : public ScannerTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(HasHeaderTest, VersionHeaderIgnoringCase) {
    CPdfReader reader;
    Open(reader, GetParam().content);
    EXPECT_EQ(reader.HasHeader("%PDF-1.3", 8), GetParam().accepted);
}

// The comparison covers 8 bytes, so "%PDF-1." with only 7 cannot match, and a different version
// digit is refused.
INSTANTIATE_TEST_SUITE_P(Headers, HasHeaderTest,
                         ::testing::Values(HeaderCase{"%PDF-1.3\n%...", true},
                                           HeaderCase{"%pdf-1.3", true},
                                           HeaderCase{"%PDF-1.4\n", false},
                                           HeaderCase{"%PDF-", false},
                                           HeaderCase{"%PDF-1.", false}));

TEST_F(ScannerTest, ReadsNeedAnOpenFile) {
    CPdfReader reader;
    char buffer[4];
    EXPECT_FALSE(reader.HasHeader("%PDF-1.3", 8));
    EXPECT_FALSE(reader.ReadAt(0, 4, buffer));
    Open(reader, "abcdef");
    EXPECT_FALSE(reader.ReadAt(0, 0, buffer));
    EXPECT_EQ(reader.File().LastError(), 87u);
    // Only 2 of the 4 bytes asked for exist from offset 4 of this 6-byte file, so only the first
    // two of the buffer are compared. A caller cannot take success to mean a full buffer.
    EXPECT_TRUE(reader.ReadAt(4, 4, buffer)) << "a short read is still a read";
    EXPECT_EQ(std::string(buffer, 2), "ef");
    EXPECT_FALSE(reader.ReadAt(6, 4, buffer)) << "nothing at the end";
    // A reader that already has a file open refuses another open, even of the same file; CloseFile
    // has to come first.
    EXPECT_FALSE(reader.OpenFile(zqsupport::Wide(Scratch("scan.pdf")).c_str()));
    EXPECT_EQ(reader.File().LastError(), 12u);
    reader.CloseFile();
    EXPECT_FALSE(reader.File().IsOpen());
    EXPECT_FALSE(reader.OpenFile(nullptr));
    EXPECT_EQ(reader.Path().Length(), 0) << "the path is assigned first, whatever follows";
}

// Only the prefix counts, so "streams" matches too. The window must be longer than the keyword: 6
// bytes are too few for "stream" and 7 are enough.
TEST(StartsWithKeywordTest, PrefixIgnoringCase) {
    const std::uint8_t upper[17] = "STREAM\r\nxxxxxxx";
    const std::uint8_t longer[17] = "streams and more";
    const std::uint8_t other[17] = "strea\r\nm";
    EXPECT_TRUE(CPdfReader::StartsWithKeyword(upper, 17, "stream"));
    EXPECT_TRUE(CPdfReader::StartsWithKeyword(longer, 17, "stream"));
    EXPECT_FALSE(CPdfReader::StartsWithKeyword(other, 17, "stream"));
    EXPECT_FALSE(CPdfReader::StartsWithKeyword(upper, 6, "stream")) << "keyword as long as the window";
    EXPECT_TRUE(CPdfReader::StartsWithKeyword(upper, 7, "stream"));
}

// ---- the buffered scanner against a 16-bytes-a-step model ----

namespace {


// The scanner as described, reading every window from the whole file in memory.
struct ModelScanner {
    // A reference, not a copy: the string must outlive the model.
    const std::string& file;
    // Carried from one Next call to the next; the test sets it from each parsed /Length, and
    // "endstream" clears it.
    std::int32_t currentLength = 0;

    // Copies up to 16 bytes at p and zeroes the rest, so a short window at the end of the file
    // cannot match on leftover bytes. Returns 0 only at or past the end.
    std::uint32_t Window(std::uint64_t p, std::uint8_t* w) const {
        std::memset(w, 0, 17);
        if (p >= file.size()) return 0;
        const std::size_t n = std::min<std::size_t>(16, file.size() - p);
        std::memcpy(w, file.data() + p, n);
        return static_cast<std::uint32_t>(n);
    }
    // Counts line ends starting at byte from, stopping at limit or at the window's sixteenth byte,
    // whichever comes first.
    static std::uint32_t LineEnds(const std::uint8_t* w, std::uint32_t from, std::uint32_t limit) {
        std::uint32_t n = 0;
        while (from + n < 16 && n < limit && (w[from + n] == '\r' || w[from + n] == '\n')) ++n;
        return n;
    }
    // Returns the length of the next outermost dictionary with its line ends and moves position to
    // its start. On failure it returns 0 and leaves position alone, though currentLength may
    // already have been cleared.
    std::uint32_t Next(std::uint32_t& position) {
        std::uint64_t p = position;
        int depth = 0;
        std::uint64_t start = 0;
        std::uint64_t end = 0;
        std::uint8_t w[17];
        for (;;) {
            if (Window(p, w) == 0) break;
            if (w[0] == '<' && w[1] == '<') {
                // Only the outermost opener sets the start; inner ones just raise the depth.
                if (depth == 0) start = p;
                if (++depth >= 16) return 0;
                p += 2;
            } else if (w[0] == '>' && w[1] == '>') {
                if (depth == 0) return 0;
                p += 2;
                if (--depth > 0) continue;
                // The window was read at the ">>", so line ends are counted from byte 2 and at
                // most 14 belong to the dictionary.
                end = p + LineEnds(w, 2, 16);
                break;
            } else if (CPdfReader::StartsWithKeyword(w, 17, "stream")) {
                if (currentLength <= 0) return 0;
                p += 6 + LineEnds(w, 6, 10);
                // Jumps over the data unread, so "<<" or ">>" inside it does not disturb the
                // depth. If the declared length is wrong, scanning resumes wherever the jump
                // lands.
                p += static_cast<std::uint32_t>(currentLength);
            } else if (CPdfReader::StartsWithKeyword(w, 17, "endstream")) {
                // Unlike "stream", this stops only on exactly 0, so a negative length passes here.
                // Skipping all 9 bytes also keeps the "stream" inside "endstream" from being taken
                // for a new one.
                if (currentLength == 0) return 0;
                currentLength = 0;
                p += 9 + LineEnds(w, 9, 16);
            } else {
                ++p;
            }
        }
        // Zero stands for "not found", so a dictionary at offset 0 is not reported; an outer
        // dictionary left open fails too, as end was never set.
        if (start == 0 || end == 0 || end <= start) return 0;
        position = static_cast<std::uint32_t>(start);
        return static_cast<std::uint32_t>(end - start);
    }
};

// Builds at least 120000 bytes of random pieces. The seed fixes the random sequence, so a failing
// seed can be run again.
std::string GeneratedFile(unsigned seed) {
    std::mt19937 random(seed);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::string out = "%PDF-1.3\n";
    while (out.size() < 120000) {
        switch (pick(7)) {
        case 0: {
            const int length = 1 + pick(40000);
            // Sometimes the length is wrong, so the scan lands somewhere else.
            const int declared = pick(5) == 0 ? length + pick(30) - 15 : length;
            out += "<< /Type /XObject /Length " + std::to_string(std::max(declared, 1)) + " >>";
            out += std::string(static_cast<std::size_t>(pick(3)), '\r');
            // Up to 12 line ends, past the limit of 10, so that some are left to count as data.
            out += "stream" + std::string(static_cast<std::size_t>(pick(13)), '\n');
            std::string data(static_cast<std::size_t>(length), 'x');
            // The data is made of delimiters and letters that begin the keywords, so a scan that
            // strays into it meets false "<<" and ">>" pairs.
            for (auto& c : data) c = "<>se\nSE %"[pick(9)];
            out += data + "\nendstream\r\n";
            break;
        }
        case 1:
            // Up to 17 line ends, more than the 14 that fit in a window after ">>".
            out += "<< /A << /B " + std::to_string(pick(100)) + " >> /C [1 2] >>" +
                   std::string(static_cast<std::size_t>(pick(18)), pick(2) ? '\n' : '\r');
            break;
        case 2:
            out += std::string(static_cast<std::size_t>(pick(300)), ' ') + "endobj\n";
            break;
        case 3:
            // Gives -1, 0 or 1, the values around the checks for a usable length.
            out += "<< /Length " + std::to_string(pick(3) - 1) + " >>\n";
            break;
        case 4:
            out += "<<<< /Deep >>>>";
            break;
        default:
            out += "1 0 obj\n% sense less text, see endless ends\n";
        }
    }
    return out;
}

}  // namespace

class BufferedScanTest : public ScannerTest, public ::testing::WithParamInterface<unsigned> {};

// Both scanners walk the file in step and must agree on length, position and current length after
// each dictionary; the first difference ends the test. The walk is over when both return 0.
TEST_P(BufferedScanTest, SameDictionariesAsSixteenByteSteps) {
    const std::string file = GeneratedFile(GetParam());
    CPdfReader reader;
    Open(reader, file);
    ModelScanner model{file};
    std::uint32_t position = 0;
    std::uint32_t modelPosition = 0;
    int dictionaries = 0;
    for (;;) {
        const std::uint32_t length = reader.NextDictionary(position, 0);
        const std::uint32_t modelLength = model.Next(modelPosition);
        ASSERT_EQ(length, modelLength) << "dictionary " << dictionaries;
        ASSERT_EQ(position, modelPosition);
        if (length == 0) break;
        // The walk of the page counter: the dictionary's /Length becomes current.
        std::int32_t value = 0;
        // A dictionary without a direct /Length leaves the earlier length in force in both
        // scanners.
        if (CPdfReader::ParseNumber(file.substr(position, length).c_str(), "/Length ", &value)) {
            reader.SetCurrentLength(value);
            model.currentLength = value;
        }
        ASSERT_EQ(reader.CurrentLength(), model.currentLength);
        position += length;
        modelPosition += length;
        ++dictionaries;
    }
    // Guards against a pass in which both scanners fail at once and nothing was compared.
    EXPECT_GT(dictionaries, 0);
}

// The end of the range is excluded: seeds 1 to 12.
INSTANTIATE_TEST_SUITE_P(Seeds, BufferedScanTest, ::testing::Range(1u, 13u));
