// Page counts and page images of scanner-style PDFs, and what each departure from the
// accepted subset gives.
#include <string>
#include <vector>

#include "pdf/pdf_reader.h"
#include "temp_env.h"

using zq::CPdfReader;
using zq::PdfImageQuery;
using zqsupport::PdfLayout;
using zqsupport::PdfPage;

namespace {

// Each test builds a PDF in memory, stores it with Write and asks a CPdfReader for its page count
// or, through a PdfImageQuery, for one page's size and depth. The query points into an Info whose
// fields start at values no page can have, so a test can tell an output that was written from one
// left alone. The page count goes in as well as out: -1 has the reader count, while a known count
// is used as given. Two parameterized suites then change one property of the file at a time, in
// the page tree and trailer or in the image dictionary.
constexpr std::int32_t kUntouched = -777;

// The starting -1 in pageCount is an input that asks for a count, unlike the other starting
// values, which only mark fields as unwritten.
struct Info {
    std::int32_t width = kUntouched;
    std::int32_t height = kUntouched;
    std::int16_t bits = -7;
    std::int32_t pageCount = -1;
    // The query borrows the text of the path and the addresses of these fields, so both the string
    // and this Info must outlive it. A temporary string would leave it with a dangling pointer.
    PdfImageQuery Query(const WideString& path, std::int32_t page) {
        return PdfImageQuery{path.c_str(), &width, &height, &bits, page, &pageCount};
    }
};

}  // namespace

class DocumentInfoTest : public ScratchTest {
protected:
    // Three JPEG pages of distinct sizes (gray, colour, gray) and their file.
    std::vector<PdfPage> ThreePages() {
        return {zqsupport::JpegPage(zqsupport::GrayPattern(40, 30, 1)),
                zqsupport::JpegPage(zqsupport::ColorPattern(24, 50, 2)),
                zqsupport::JpegPage(zqsupport::GrayPattern(64, 16, 3))};
    }
    WideString Write(const std::string& bytes, const std::string& name = "doc.pdf") {
        zqsupport::WriteFileBytes(Scratch(name), bytes);
        return zqsupport::Wide(Scratch(name));
    }
    // Returns the count on success and the result code otherwise, so a test can state either as
    // one expected value. A caller that has to tell them apart passes result. If the reader
    // reported success without storing a count, kUntouched would come back.
    std::int32_t PageCount(const WideString& path, FcnvResult* result = nullptr) {
        CPdfReader reader;
        std::int32_t count = kUntouched;
        const FcnvResult r = reader.GetPdfPageCount(path.c_str(), &count);
        if (result != nullptr) *result = r;
        return r == FCNV_OK ? count : r;
    }
};

TEST_F(DocumentInfoTest, EachPageDescribesItsOwnImage) {
    const auto path = Write(zqsupport::BuildScannerPdf(ThreePages()));
    // These repeat the sizes in ThreePages in page order and have to change with them.
    const int widths[] = {40, 24, 64};
    const int heights[] = {30, 50, 16};
    for (int page = 1; page <= 3; ++page) {
        Info info;
        // A new reader for each page keeps the state of the previous search out of the result.
        CPdfReader reader;
        PdfImageQuery query = info.Query(path, page);
        ASSERT_EQ(reader.GetPdfImageInfo(&query), FCNV_OK) << page;
        EXPECT_EQ(info.width, widths[page - 1]);
        EXPECT_EQ(info.height, heights[page - 1]);
        EXPECT_EQ(info.bits, 24) << "8 bits per component is reported as 24, gray or colour";
        EXPECT_EQ(info.pageCount, 3);
        EXPECT_EQ(reader.ImageKind(), zq::PDF_IMAGE_JPEG);
        EXPECT_FALSE(reader.File().IsOpen());
    }
}

TEST_F(DocumentInfoTest, PageBelowOneDescribesPageOne) {
    const auto path = Write(zqsupport::BuildScannerPdf(ThreePages()));
    for (const std::int32_t page : {0, -5}) {
        Info info;
        CPdfReader reader;
        PdfImageQuery query = info.Query(path, page);
        ASSERT_EQ(reader.GetPdfImageInfo(&query), FCNV_OK);
        // The corrected page number is written back into the caller's query. Extraction differs
        // here: it refuses a page below 1.
        EXPECT_EQ(query.page, 1);
        EXPECT_EQ(info.width, 40);
        EXPECT_EQ(info.height, 30);
    }
}

TEST_F(DocumentInfoTest, PageBeyondCountFailsWithoutSearching) {
    const auto path = Write(zqsupport::BuildScannerPdf(ThreePages()));
    Info info;
    CPdfReader reader;
    // The count starts as unknown, so the reader first counts 3 pages and then refuses page 4 by
    // comparison alone.
    PdfImageQuery query = info.Query(path, 4);
    EXPECT_EQ(reader.GetPdfImageInfo(&query), FCNV_E_NO_PDF_PAGE);
    EXPECT_EQ(info.width, kUntouched);
    EXPECT_EQ(reader.ImageCount(), 0) << "no image search was made";
}

TEST_F(DocumentInfoTest, KnownPageCountIsTrusted) {
    const auto path = Write(zqsupport::BuildScannerPdf(ThreePages()));
    Info info;
    // The file has three pages, but the caller claims two, so page 3 is refused although it
    // exists. A stale count from another file would have the same effect.
    info.pageCount = 2;
    CPdfReader reader;
    PdfImageQuery query = info.Query(path, 3);
    EXPECT_EQ(reader.GetPdfImageInfo(&query), FCNV_E_NO_PDF_PAGE);
    // Back at -1 the pages are counted afresh, and the reader that has just refused page 3 now
    // finds it and stores the real count.
    info.pageCount = -1;
    query = info.Query(path, 3);
    EXPECT_EQ(reader.GetPdfImageInfo(&query), FCNV_OK);
    EXPECT_EQ(info.pageCount, 3);
    EXPECT_EQ(info.width, 64);
}

TEST_F(DocumentInfoTest, CcittPageReportsOneBit) {
    const auto page = zqsupport::CcittPage(zqsupport::BilevelPattern(70, 20, 1), Scratch("g3.tif"));
    const auto path = Write(zqsupport::BuildScannerPdf({page}));
    Info info;
    CPdfReader reader;
    PdfImageQuery query = info.Query(path, 1);
    ASSERT_EQ(reader.GetPdfImageInfo(&query), FCNV_OK);
    // CCITT data is black and white, so the depth is 1 here and not the 24 given for JPEG pages.
    EXPECT_EQ(info.bits, 1);
    EXPECT_EQ(info.width, 70);
    EXPECT_EQ(reader.ImageKind(), zq::PDF_IMAGE_CCITT);
}

// One file to count: three pages in the given layout, with an update appended if appendedRoot
// isn't 0. The expected value is whatever PageCount returns, a count or a code.
struct CountCase {
    const char* name;
    PdfLayout layout;
    int appendedRoot;  // 0: no update
    std::int32_t expected;  // count, or the result code
};

void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

class PageCountTest : public DocumentInfoTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(PageCountTest, LargestDirectRootCount) {
    const CountCase c = GetParam();
    std::string pdf = zqsupport::BuildScannerPdf(ThreePages(), c.layout);
    // The appended root stands later in the file. Roots of 2 then 3 and of 3 then 2 both give 3,
    // so size decides and not position.
    if (c.appendedRoot != 0) pdf = zqsupport::AppendRootUpdate(pdf, c.appendedRoot);
    EXPECT_EQ(PageCount(Write(pdf)), c.expected);
}

PdfLayout WithRootCount(int count) {
    PdfLayout layout;
    layout.rootCount = count;
    return layout;
}
PdfLayout Intermediate() {
    PdfLayout layout;
    layout.intermediateNode = true;
    return layout;
}
// The layout adds an /Encrypt entry to the trailer, which is enough for the file to be refused.
PdfLayout Encrypted() {
    PdfLayout layout;
    layout.trailerExtra = "/Encrypt 40 0 R";
    return layout;
}
PdfLayout OtherVersion() {
    PdfLayout layout;
    layout.header = "%PDF-1.7";
    return layout;
}

// An encrypted file and one without a usable root count give their own code, which differs from
// that of a file that can't be opened. The function at the end makes the test names from the case
// names, so these must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Layouts, PageCountTest,
    ::testing::Values(CountCase{"Plain", PdfLayout{}, 0, 3},
                      // An appended update with a larger root wins; a smaller one does not.
                      CountCase{"UpdateLarger", WithRootCount(2), 3, 3},
                      CountCase{"UpdateSmaller", PdfLayout{}, 2, 3},
                      // The node with /Parent names 8 pages and never counts.
                      CountCase{"IntermediateNode", Intermediate(), 0, 3},
                      CountCase{"Encrypted", Encrypted(), 0, FCNV_E_SINGLE_PAGE},
                      CountCase{"NoRootCount", WithRootCount(0), 0, FCNV_E_SINGLE_PAGE},
                      // No header test when counting.
                      CountCase{"OtherVersion", OtherVersion(), 0, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DocumentInfoTest, PageCountOfMissingFile) {
    EXPECT_EQ(PageCount(zqsupport::Wide(Scratch("none.pdf"))), FCNV_E_NOT_ACCEPTED_PDF);
    CPdfReader reader;
    std::int32_t count = 0;
    // A null path gives the same code as a missing file here, whereas GetPdfImageInfo calls it a
    // bad argument.
    EXPECT_EQ(reader.GetPdfPageCount(nullptr, &count), FCNV_E_NOT_ACCEPTED_PDF);
}

TEST_F(DocumentInfoTest, EncryptedAndOtherVersionAreRefusedForImages) {
    for (const PdfLayout& layout : {Encrypted(), OtherVersion()}) {
        const auto path = Write(zqsupport::BuildScannerPdf(ThreePages(), layout));
        Info info;
        CPdfReader reader;
        PdfImageQuery query = info.Query(path, 1);
        // Encrypted leaves the header at its default, so the header tells the two layouts apart.
        // Another version is refused as a file, an encrypted one as having no such page. Counting
        // is more lenient: it accepts the other version.
        const FcnvResult expected =
            layout.header == "%PDF-1.3" ? FCNV_E_NO_PDF_PAGE : FCNV_E_NOT_ACCEPTED_PDF;
        EXPECT_EQ(reader.GetPdfImageInfo(&query), expected);
    }
}

// Image dictionaries that are refused, and whether the size was written before the refusal.
struct ImageCase {
    const char* name;
    bool ccitt;
    const char* filterEntry;
    const char* kValue;
    const char* lengthValue;
    // True if width and height already hold the image's size when the refusal comes, so a caller
    // must go by the result and not by these outputs.
    bool sizeWritten;
};

void PrintTo(const ImageCase& c, std::ostream* os) { *os << c.name; }

class RefusedImageTest : public DocumentInfoTest, public ::testing::WithParamInterface<ImageCase> {};

TEST_P(RefusedImageTest, GivesNoPage) {
    const ImageCase c = GetParam();
    PdfPage page = c.ccitt ? zqsupport::CcittPage(zqsupport::BilevelPattern(32, 8, 1), Scratch("g3.tif"))
                           : zqsupport::JpegPage(zqsupport::GrayPattern(32, 8, 1));
    // Only dictionary entries are replaced; the image data stays as it was built, so the refusal
    // is due to the entries.
    page.filterEntry = c.filterEntry;
    page.kValue = c.kValue;
    page.lengthValue = c.lengthValue;
    const auto path = Write(zqsupport::BuildScannerPdf({page}));
    Info info;
    CPdfReader reader;
    PdfImageQuery query = info.Query(path, 1);
    EXPECT_EQ(reader.GetPdfImageInfo(&query), FCNV_E_NO_PDF_PAGE);
    // Both kinds of page are built as 32 by 8, and these numbers must follow if that size changes.
    EXPECT_EQ(info.width, c.sizeWritten ? 32 : kUntouched);
    EXPECT_EQ(info.height, c.sizeWritten ? 8 : kUntouched);
}

// In PDF a /K below 0 means Group 4 and one above 0 mixed one- and two-dimensional coding, so -1
// and 4 are both refused, and so is a reference in place of the number. The /K cases fail before
// the size is stored, the two JPEG cases after it.
INSTANTIATE_TEST_SUITE_P(
    Images, RefusedImageTest,
    ::testing::Values(ImageCase{"Group4", true, "", "-1", "", false},
                      ImageCase{"TwoDimensionalG3", true, "", "4", "", false},
                      ImageCase{"NoK", true, "", "", "", false},
                      ImageCase{"IndirectK", true, "", "5 0 R", "", false},
                      ImageCase{"OtherFilter", false, "/Filter /FlateDecode", "", "", true},
                      // The image's stream cannot be passed: no trailer after its data counts.
                      ImageCase{"IndirectLength", false, "", "", "9 0 R", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DocumentInfoTest, NoDictionaryAfterLastImage) {
    PdfLayout layout;
    // An image counts as a page only if another dictionary follows its data. For the last image
    // that is the trailer, so leaving it out loses page 3 alone.
    layout.omitTrailer = true;
    const auto path = Write(zqsupport::BuildScannerPdf(ThreePages(), layout));
    Info info;
    CPdfReader reader;
    PdfImageQuery query = info.Query(path, 3);
    EXPECT_EQ(reader.GetPdfImageInfo(&query), FCNV_E_NO_PDF_PAGE);
    // The Info is used twice, so the count is reset to have the second query count for itself.
    info.pageCount = -1;
    query = info.Query(path, 2);
    EXPECT_EQ(reader.GetPdfImageInfo(&query), FCNV_OK) << "page 2 is followed by page 3's objects";
}

TEST_F(DocumentInfoTest, ArgumentsAndFiles) {
    const auto path = Write(zqsupport::BuildScannerPdf(ThreePages()));
    CPdfReader reader;
    Info info;
    PdfImageQuery query = info.Query(path, 1);
    for (int i = 0; i < 5; ++i) {
        // Each pass starts from a fresh copy of a valid query and clears one pointer, so the
        // refusal can only come from that pointer.
        PdfImageQuery broken = query;
        if (i == 0) broken.path = nullptr;
        if (i == 1) broken.width = nullptr;
        if (i == 2) broken.height = nullptr;
        if (i == 3) broken.bitsPerPixel = nullptr;
        if (i == 4) broken.pageCount = nullptr;
        EXPECT_EQ(reader.GetPdfImageInfo(&broken), FCNV_E_BAD_ARGUMENT) << i;
    }
    const auto missing = zqsupport::Wide(Scratch("missing.pdf"));
    // The pointers are all valid here, so the failure is about the file and has a different code.
    query = info.Query(missing, 1);
    EXPECT_EQ(reader.GetPdfImageInfo(&query), FCNV_E_NOT_ACCEPTED_PDF);
}
