// Failures give 0, leave the module usable and never leave a partial file under the
// output name.
#include <filesystem>
#include <random>
#include <sstream>

#include "outside_tools.h"
#include "subset_reader.h"
#include "writer_fixture.h"

namespace pdfwriter_test {
namespace {

// Drives the module into refusals and then checks what is left: the return values, the names in
// the test folder and, in many cases, that the open document or a new one still works. A document
// goes through open, optional setup, pages and close; the cases call these out of order, pass bad
// paths, text or page files, or change the folder between open and close. Comparing the whole list
// of names is what reveals a temporary file left behind. A table of maker functions stages the bad
// page files, and a seeded random loop adds damaged ones.
TEST_F(WriterTest, CallsWithoutAnOpenDocumentFail) {
    const PageFile page = JpegPage("p.jpg", 16, 16, 3, 72);
    EXPECT_EQ(ZqImgPdfSetup(0, ""), 0);
    EXPECT_EQ(ZqImgPdfFileWrite(page.path.c_str(), &page.record), 0);
    EXPECT_EQ(ZqImgPdfClose(), 0);
    // And the module still opens a document afterwards.
    EXPECT_TRUE(WriteDocument(Path("out.pdf"), {page}));
}

// Both further opens are refused without a trace in the folder. Setup is called after them because
// it needs an open document with no page yet, so its success shows that the first one is
// untouched.
TEST_F(WriterTest, SecondOpenFailsAndLeavesTheFirstDocument) {
    const PageFile page = JpegPage("p.jpg", 16, 16, 3, 72);
    ASSERT_NE(ZqImgPdfOpenOverWrite(Path("first.pdf").c_str(), 1), 0);
    EXPECT_EQ(ZqImgPdfOpenOverWrite(Path("second.pdf").c_str(), 1), 0);
    EXPECT_EQ(ZqImgPdfOpen(Path("third.pdf").c_str()), 0);
    EXPECT_NE(ZqImgPdfSetup(0, ""), 0);
    EXPECT_NE(ZqImgPdfFileWrite(page.path.c_str(), &page.record), 0);
    EXPECT_NE(ZqImgPdfClose(), 0);
    ExpectOnlyNames(Names(), {"first.pdf", "p.jpg"});
    EXPECT_EQ(ReadSubset(ReadText(Path("first.pdf"))).pageCount, 1);
}

// The refusals come from the open call itself, before any page is written. The last line shows
// that none of them left the module holding a document.
TEST_F(WriterTest, OpenRefusesBadPaths) {
    ASSERT_TRUE(WriteBytes(Path("file"), {'x'}));
    EXPECT_EQ(ZqImgPdfOpenOverWrite(nullptr, 1), 0);
    EXPECT_EQ(ZqImgPdfOpenOverWrite("", 1), 0);
    EXPECT_EQ(ZqImgPdfOpenOverWrite(Path("missing/out.pdf").c_str(), 1), 0);  // no such folder
    EXPECT_EQ(ZqImgPdfOpenOverWrite(Path("file/out.pdf").c_str(), 1), 0);     // a file as folder
    ExpectOnlyNames(Names(), {"file"});
    EXPECT_TRUE(WriteDocument(Path("out.pdf"), {JpegPage("p.jpg", 8, 8, 1, 72)}));
}

// Names and setup text are read in the thread's ANSI code page, UTF-8 with the platform layer
// (Windows' single-byte code pages hold every byte string).
TEST_F(WriterTest, BytesThatAreNoTextInTheCodePageAreRefused) {
    // 0xC3 begins a two-byte UTF-8 sequence, but '(' cannot continue it. The bytes 0xFF and 0xFE
    // below occur nowhere in UTF-8.
    EXPECT_EQ(ZqImgPdfOpenOverWrite("\xC3(bad.pdf", 1), 0);
    ASSERT_NE(ZqImgPdfOpenOverWrite(Path("out.pdf").c_str(), 1), 0);
    EXPECT_EQ(ZqImgPdfSetup(1, "Title=\xFF\xFE"), 0);
    // A refused setup leaves the document open and still before its first page, so a second call
    // with valid text is accepted.
    EXPECT_NE(ZqImgPdfSetup(1, "Title=text"), 0);
    EXPECT_EQ(ZqImgPdfClose(), 0);  // no page
    ExpectOnlyNames(Names(), {});
}

TEST_F(WriterTest, OutputNameAtTheLengthLimitIsWritten) {
    // With ".~" and six digits the temporary name would take 255 + 8 = 263 bytes, so the short
    // "zqimgpdf.~" form in the same folder is needed; the listing shows that it is gone after the
    // close.
    const std::string name = std::string(251, 'n') + ".pdf";  // 255 bytes: no room for a suffix
    ASSERT_TRUE(WriteDocument(Path(name), {JpegPage("p.jpg", 8, 8, 1, 72)}));
    ExpectOnlyNames(Names(), {name, "p.jpg"});
}

TEST_F(WriterTest, OpenWithoutOverwriteRefusesAnExistingFile) {
    ASSERT_TRUE(WriteBytes(Path("old.pdf"), {'o', 'l', 'd'}));
    EXPECT_EQ(ZqImgPdfOpen(Path("old.pdf").c_str()), 0);
    // The plain open and an overwrite argument of 0 must refuse alike.
    EXPECT_EQ(ZqImgPdfOpenOverWrite(Path("old.pdf").c_str(), 0), 0);
    EXPECT_EQ(ReadText(Path("old.pdf")), "old");
    ExpectOnlyNames(Names(), {"old.pdf"});

    const PageFile page = JpegPage("p.jpg", 8, 8, 1, 72);
    ASSERT_NE(ZqImgPdfOpen(Path("new.pdf").c_str()), 0);
    EXPECT_NE(ZqImgPdfFileWrite(page.path.c_str(), &page.record), 0);
    EXPECT_NE(ZqImgPdfClose(), 0);
    EXPECT_EQ(ReadSubset(ReadText(Path("new.pdf"))).pageCount, 1);
}

// The name is free at open, so the clash can only show when the close moves the finished file into
// place. That move must fail and not replace the newcomer, and the temporary file must go as well.
TEST_F(WriterTest, OpenWithoutOverwriteDoesNotReplaceAFileMadeMeanwhile) {
    const PageFile page = JpegPage("p.jpg", 8, 8, 1, 72);
    ASSERT_NE(ZqImgPdfOpen(Path("out.pdf").c_str()), 0);
    EXPECT_NE(ZqImgPdfFileWrite(page.path.c_str(), &page.record), 0);
    ASSERT_TRUE(WriteBytes(Path("out.pdf"), {'m', 'e'}));
    EXPECT_EQ(ZqImgPdfClose(), 0);
    EXPECT_EQ(ReadText(Path("out.pdf")), "me");
    ExpectOnlyNames(Names(), {"out.pdf", "p.jpg"});
}

// Pages are collected under a temporary name beside the output, which is why the old content is
// still readable after a page was accepted.
TEST_F(WriterTest, OverwriteReplacesAnExistingFileOnlyAtClose) {
    ASSERT_TRUE(WriteBytes(Path("out.pdf"), {'o', 'l', 'd'}));
    const PageFile page = JpegPage("p.jpg", 8, 8, 1, 72);
    ASSERT_NE(ZqImgPdfOpenOverWrite(Path("out.pdf").c_str(), 1), 0);
    ASSERT_NE(ZqImgPdfFileWrite(page.path.c_str(), &page.record), 0);
    EXPECT_EQ(ReadText(Path("out.pdf")), "old") << "the output changes only when the document is complete";
    ASSERT_NE(ZqImgPdfClose(), 0);
    EXPECT_EQ(ReadSubset(ReadText(Path("out.pdf"))).pageCount, 1);
    ExpectOnlyNames(Names(), {"out.pdf", "p.jpg"});
}

// A close without pages returns 0 but still ends the document, with or without a setup before it.
// The second half opens over an existing file, which must survive because nothing was there to
// take its place.
TEST_F(WriterTest, ZeroPagesCloseFailsAndWritesNothing) {
    ASSERT_NE(ZqImgPdfOpenOverWrite(Path("empty.pdf").c_str(), 1), 0);
    EXPECT_NE(ZqImgPdfSetup(1, "Title=x"), 0);
    EXPECT_EQ(ZqImgPdfClose(), 0);
    ExpectOnlyNames(Names(), {});
    EXPECT_EQ(ZqImgPdfClose(), 0) << "the document is closed after a failed close";

    ASSERT_TRUE(WriteBytes(Path("kept.pdf"), {'k'}));
    ASSERT_NE(ZqImgPdfOpenOverWrite(Path("kept.pdf").c_str(), 1), 0);
    EXPECT_EQ(ZqImgPdfClose(), 0);
    EXPECT_EQ(ReadText(Path("kept.pdf")), "k");
}

// The modes run from 0 to 2, so 3 and -1 lie just outside. Setup may be repeated before the first
// page, and the later text replaces the earlier one. After a page even the valid mode 2 is
// refused, yet the document goes on and closes normally.
TEST_F(WriterTest, SetupRefusesUnknownModesAndLatePages) {
    const PageFile page = JpegPage("p.jpg", 8, 8, 1, 72);
    ASSERT_NE(ZqImgPdfOpenOverWrite(Path("out.pdf").c_str(), 1), 0);
    EXPECT_EQ(ZqImgPdfSetup(3, ""), 0);
    EXPECT_EQ(ZqImgPdfSetup(-1, ""), 0);
    EXPECT_NE(ZqImgPdfSetup(1, "Title=first"), 0);
    EXPECT_NE(ZqImgPdfSetup(1, "Title=second"), 0);
    EXPECT_NE(ZqImgPdfFileWrite(page.path.c_str(), &page.record), 0);
    EXPECT_EQ(ZqImgPdfSetup(2, ""), 0) << "setup comes before the first page";
    EXPECT_NE(ZqImgPdfClose(), 0);
    REQUIRE_TOOL("pdfinfo");
    EXPECT_EQ(InfoField(Path("out.pdf"), "Title"), "second");
}

// Page files that must be refused; each leaves the document as it was.
struct BadPage {
    const char* name;
    // Goes into the record as the image kind: 1 announces a JPEG and 2 a bilevel TIFF, whatever
    // the file really holds.
    int kind;
    // Makes the file at `path`; may adjust the record.
    void (*make)(const std::string& path, PdfPageRecord& record);
};

void PrintTo(const BadPage& c, std::ostream* out) { *out << c.name; }

void Missing(const std::string&, PdfPageRecord&) {}
void Empty(const std::string& path, PdfPageRecord&) { WriteBytes(path, {}); }
void Garbage(const std::string& path, PdfPageRecord&) { WriteBytes(path, std::vector<std::uint8_t>(500, 0x5A)); }
void TiffAsJpeg(const std::string& path, PdfPageRecord&) { WriteBilevelTiff(path, MakeDocument(32, 32, 1), TiffOptions{}); }
void JpegAsTiff(const std::string& path, PdfPageRecord&) { WriteJpeg(path, MakePicture(32, 32, 3), JpegOptions().Quality(80).Dpi(72)); }
void TruncatedJpeg(const std::string& path, PdfPageRecord&) {
    WriteJpeg(path, MakePicture(32, 32, 3), JpegOptions().Quality(80).Dpi(72));
    std::vector<std::uint8_t> bytes = ReadBytes(path);
    bytes.resize(100);  // inside the headers, before the frame
    WriteBytes(path, bytes);
}
void JpegWithoutEnd(const std::string& path, PdfPageRecord&) {
    WriteJpeg(path, MakePicture(32, 32, 3), JpegOptions().Quality(80).Dpi(72));
    std::vector<std::uint8_t> bytes = ReadBytes(path);
    bytes.resize(bytes.size() - 40);  // inside the coded data
    WriteBytes(path, bytes);
}
// The offsets of a JPEG's marker segments before its first scan's coded data, and where
// that data begins.
struct JpegSegments {
    std::vector<std::size_t> starts;  // at each segment's 0xFF
    std::size_t scanData = 0;
};
JpegSegments FindSegments(const std::vector<std::uint8_t>& bytes) {
    JpegSegments found;
    std::size_t at = 2;
    while (at + 4 <= bytes.size() && bytes[at] == 0xFF) {
        found.starts.push_back(at);
        const std::size_t length = (static_cast<std::size_t>(bytes[at + 2]) << 8) | bytes[at + 3];
        const bool scan = bytes[at + 1] == 0xDA;
        at += 2 + length;
        if (scan) break;
    }
    found.scanData = at;
    return found;
}
// A 32 x 32 colour JPEG whose segments of one marker are left out.
void JpegWithout(const std::string& path, std::uint8_t marker) {
    WriteJpeg(path, MakePicture(32, 32, 3), JpegOptions().Quality(80).Dpi(72));
    const std::vector<std::uint8_t> bytes = ReadBytes(path);
    const JpegSegments segments = FindSegments(bytes);
    std::vector<std::uint8_t> kept(bytes.begin(), bytes.begin() + 2);
    for (std::size_t i = 0; i < segments.starts.size(); ++i) {
        const std::size_t end = i + 1 < segments.starts.size() ? segments.starts[i + 1] : segments.scanData;
        if (bytes[segments.starts[i] + 1] != marker)
            kept.insert(kept.end(), bytes.begin() + static_cast<std::ptrdiff_t>(segments.starts[i]),
                        bytes.begin() + static_cast<std::ptrdiff_t>(end));
    }
    kept.insert(kept.end(), bytes.begin() + static_cast<std::ptrdiff_t>(segments.scanData), bytes.end());
    WriteBytes(path, kept);
}
void JpegWithoutHuffmanTables(const std::string& path, PdfPageRecord&) { JpegWithout(path, 0xC4); }
void JpegWithoutQuantizers(const std::string& path, PdfPageRecord&) { JpegWithout(path, 0xDB); }
// Cut inside its coded data, the end marker put back: far too little data for 32 x 32 pixels.
void JpegCutWithEnd(const std::string& path, PdfPageRecord&) {
    WriteJpeg(path, MakePicture(32, 32, 3), JpegOptions().Quality(80).Dpi(72));
    std::vector<std::uint8_t> bytes = ReadBytes(path);
    bytes.resize(FindSegments(bytes).scanData + 2);
    bytes.push_back(0xFF);
    bytes.push_back(0xD9);
    WriteBytes(path, bytes);
}
// Its scan names a component the frame does not have.
void JpegScanOfOtherComponent(const std::string& path, PdfPageRecord&) {
    WriteJpeg(path, MakePicture(32, 32, 3), JpegOptions().Quality(80).Dpi(72));
    std::vector<std::uint8_t> bytes = ReadBytes(path);
    const JpegSegments segments = FindSegments(bytes);
    bytes[segments.starts.back() + 5] = 9;  // the first component of the scan
    WriteBytes(path, bytes);
}
void ArithmeticJpeg(const std::string& path, PdfPageRecord&) {
    JpegOptions options = JpegOptions().Quality(80).Dpi(72);
    options.arithmetic = true;
    WriteJpeg(path, MakePicture(32, 32, 3), options);
}
void JpegOfOtherSize(const std::string& path, PdfPageRecord& record) {
    WriteJpeg(path, MakePicture(32, 32, 3), JpegOptions().Quality(80).Dpi(72));
    record.width = 33;
}
void TiffOfOtherSize(const std::string& path, PdfPageRecord& record) {
    WriteBilevelTiff(path, MakeDocument(32, 32, 1), TiffOptions{});
    record.height = 31;
}
void Group4Tiff(const std::string& path, PdfPageRecord&) {
    TiffOptions options;
    options.compression = 4;
    WriteBilevelTiff(path, MakeDocument(32, 32, 1), options);
}
void TwoDimensionalTiff(const std::string& path, PdfPageRecord&) {
    TiffOptions options;
    options.t4Options = 1;
    WriteBilevelTiff(path, MakeDocument(32, 32, 1), options);
}
void ManyStripTiff(const std::string& path, PdfPageRecord&) {
    TiffOptions options;
    options.rowsPerStrip = 8;
    WriteBilevelTiff(path, MakeDocument(32, 32, 1), options);
}
void TruncatedTiff(const std::string& path, PdfPageRecord&) {
    WriteBilevelTiff(path, MakeDocument(64, 64, 1), TiffOptions{});
    std::vector<std::uint8_t> bytes = ReadBytes(path);
    bytes.resize(bytes.size() / 2);
    WriteBytes(path, bytes);
}
void UnknownKind(const std::string& path, PdfPageRecord& record) {
    WriteJpeg(path, MakePicture(32, 32, 3), JpegOptions().Quality(80).Dpi(72));
    record.imageKind = 3;
}
void NegativeWidth(const std::string& path, PdfPageRecord& record) {
    WriteJpeg(path, MakePicture(32, 32, 3), JpegOptions().Quality(80).Dpi(72));
    record.width = -32;
}
void AFolder(const std::string& path, PdfPageRecord&) { std::filesystem::create_directory(path); }

class BadPageTest : public WriterTest, public ::testing::WithParamInterface<BadPage> {};

// A good page goes in before and after the bad one. The count of 2 and the qpdf check show that
// the refusal left neither a page nor part of an image in the document.
TEST_P(BadPageTest, IsRefusedAndTheDocumentGoesOn) {
    const BadPage& c = GetParam();
    const PageFile good = BilevelPage("good.tif", MakeDocument(32, 32, 9), TiffOptions{});
    PageFile bad{Path("bad.page"), {c.kind, 32, 32, 72, 72}};
    // The maker must run before the page call, since it both creates the file and may change the
    // record, which starts as 32 x 32 pixels at 72 dpi.
    c.make(bad.path, bad.record);
    ASSERT_NE(ZqImgPdfOpenOverWrite(Path("out.pdf").c_str(), 1), 0);
    ASSERT_NE(ZqImgPdfFileWrite(good.path.c_str(), &good.record), 0);
    EXPECT_EQ(ZqImgPdfFileWrite(bad.path.c_str(), &bad.record), 0);
    ASSERT_NE(ZqImgPdfFileWrite(good.path.c_str(), &good.record), 0);
    ASSERT_NE(ZqImgPdfClose(), 0);
    const SubsetDocument document = ReadSubset(ReadText(Path("out.pdf")));
    EXPECT_EQ(document.pageCount, 2);
    EXPECT_TRUE(document.allImagesFound);
    REQUIRE_TOOL("qpdf");
    EXPECT_EQ(RunCommand("qpdf --check " + Quote(Path("out.pdf"))).status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadPageTest,
    ::testing::Values(
        BadPage{"missing", 1, Missing}, BadPage{"empty", 2, Empty}, BadPage{"garbage_jpeg", 1, Garbage},
        BadPage{"garbage_tiff", 2, Garbage}, BadPage{"tiff_as_jpeg", 1, TiffAsJpeg},
        BadPage{"jpeg_as_tiff", 2, JpegAsTiff}, BadPage{"truncated_jpeg", 1, TruncatedJpeg},
        BadPage{"jpeg_without_end", 1, JpegWithoutEnd},
        BadPage{"jpeg_without_huffman_tables", 1, JpegWithoutHuffmanTables},
        BadPage{"jpeg_without_quantizers", 1, JpegWithoutQuantizers},
        BadPage{"jpeg_cut_with_end", 1, JpegCutWithEnd},
        BadPage{"jpeg_scan_of_other_component", 1, JpegScanOfOtherComponent},
        BadPage{"arithmetic_jpeg", 1, ArithmeticJpeg}, BadPage{"jpeg_of_other_size", 1, JpegOfOtherSize},
        BadPage{"tiff_of_other_size", 2, TiffOfOtherSize}, BadPage{"group4_tiff", 2, Group4Tiff},
        BadPage{"two_dimensional_tiff", 2, TwoDimensionalTiff}, BadPage{"many_strip_tiff", 2, ManyStripTiff},
        BadPage{"truncated_tiff", 2, TruncatedTiff}, BadPage{"unknown_kind", 1, UnknownKind},
        BadPage{"negative_width", 1, NegativeWidth}, BadPage{"a_folder", 1, AFolder}),
    [](const ::testing::TestParamInfo<BadPage>& info) { return std::string(info.param.name); });

// Damaged page files (cut short, bytes changed) are refused or embedded, never more: the
// document stays valid with one page per accepted file.
TEST_F(WriterTest, DamagedPageFilesLeaveAValidDocument) {
    const PageFile jpeg = JpegPage("p.jpg", 48, 40, 3, 72);
    const PageFile tiff = BilevelPage("p.tif", MakeDocument(48, 40, 6), TiffOptions{});
    // The fixed seed damages the same bytes in each run, so a failure can be repeated.
    std::mt19937 random(20261222);
    ASSERT_NE(ZqImgPdfOpenOverWrite(Path("out.pdf").c_str(), 1), 0);
    int accepted = 0;
    for (int round = 0; round < 300; ++round) {
        const PageFile& source = round % 2 ? jpeg : tiff;
        std::vector<std::uint8_t> bytes = ReadBytes(source.path);
        // Every third round keeps between 0 and size - 1 bytes. The file may thus become empty,
        // and the loop below tests for that because a remainder by zero is undefined.
        if (round % 3 == 0) bytes.resize(random() % bytes.size());
        const int flips = static_cast<int>(random() % 4);
        for (int i = 0; i < flips && !bytes.empty(); ++i) bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
        ASSERT_TRUE(WriteBytes(Path("damaged"), bytes));
        PdfPageRecord record = source.record;
        // Size zero makes the module take the size from the damaged file, so a changed header is
        // not caught by comparison with the record.
        if (round % 5 == 0) record.width = record.height = 0;
        // Either answer is allowed; the sum only has to equal the page count read back at the end.
        accepted += ZqImgPdfFileWrite(Path("damaged").c_str(), &record) != 0;
    }
    // Shows that the document is still open after 300 rounds and guarantees at least one page,
    // without which the close would fail.
    ASSERT_NE(ZqImgPdfFileWrite(jpeg.path.c_str(), &jpeg.record), 0);
    ++accepted;
    ASSERT_NE(ZqImgPdfClose(), 0);
    const std::vector<std::uint8_t> out = ReadBytes(Path("out.pdf"));
    const SubsetDocument document = ReadSubset(std::string(out.begin(), out.end()));
    EXPECT_EQ(document.pageCount, accepted);
    EXPECT_TRUE(document.allImagesFound);
    REQUIRE_TOOL("qpdf");
    const CommandResult check = RunCommand("qpdf --check " + Quote(Path("out.pdf")));
    // Damaged image data may make qpdf warn (status 3), never find the file broken (2).
    EXPECT_NE(check.status, 2) << check.output;
}

// Each refusal concerns its own call only: the same document then takes a good page and closes.
TEST_F(WriterTest, NullPageArgumentsAreRefused) {
    const PageFile page = JpegPage("p.jpg", 8, 8, 1, 72);
    ASSERT_NE(ZqImgPdfOpenOverWrite(Path("out.pdf").c_str(), 1), 0);
    EXPECT_EQ(ZqImgPdfFileWrite(nullptr, &page.record), 0);
    EXPECT_EQ(ZqImgPdfFileWrite(page.path.c_str(), nullptr), 0);
    EXPECT_EQ(ZqImgPdfFileWrite("", &page.record), 0);
    EXPECT_NE(ZqImgPdfFileWrite(page.path.c_str(), &page.record), 0);
    EXPECT_NE(ZqImgPdfClose(), 0);
}

TEST_F(WriterTest, RecordSizeZeroTakesTheFileSize) {
    PageFile page = JpegPage("p.jpg", 24, 12, 3, 72);
    // The sides differ, 24 by 12, so an exchange of width and height would be noticed.
    page.record.width = page.record.height = 0;
    ASSERT_TRUE(WriteDocument(Path("out.pdf"), {page}));
    const SubsetDocument document = ReadSubset(ReadText(Path("out.pdf")));
    ASSERT_EQ(document.images.size(), 1u);
    EXPECT_EQ(document.images[0].width, 24);
    EXPECT_EQ(document.images[0].height, 12);
}

// Open and page write succeed because they work on the temporary file; the folder stands in the
// way only when the close renames it.
TEST_F(WriterTest, FailedRenameRemovesTheTemporaryFile) {
    // An existing folder under the output name cannot be replaced by a file.
    ASSERT_TRUE(std::filesystem::create_directory(Path("out.pdf")));
    const PageFile page = JpegPage("p.jpg", 8, 8, 1, 72);
    ASSERT_NE(ZqImgPdfOpenOverWrite(Path("out.pdf").c_str(), 1), 0);
    ASSERT_NE(ZqImgPdfFileWrite(page.path.c_str(), &page.record), 0);
    EXPECT_EQ(ZqImgPdfClose(), 0);
    ExpectOnlyNames(Names(), {"out.pdf", "p.jpg"});
    EXPECT_TRUE(std::filesystem::is_directory(Path("out.pdf")));
    EXPECT_TRUE(WriteDocument(Path("other.pdf"), {page}));
}

}  // namespace
}  // namespace pdfwriter_test
