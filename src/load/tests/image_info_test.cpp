// The information query: toolkit files, PDFs through the reader, and the codes of both.
#include "load_fixture.h"

namespace {

// Checks what the information query reports for TIFF files and PDFs, and which code comes back
// when a page or a file is refused. Each test writes its files to the scratch folder, queries them
// through the object under test and compares the Info that was filled. An Info starts at -1 in
// each field, so a field still at -1 after a failed call shows that the call left it alone. The
// last toolkit status is read as well where the result code alone does not tell why a query
// failed.
struct Info {
    std::int32_t width = -1;
    std::int32_t height = -1;
    std::int16_t bits = -1;
    std::int32_t pages = -1;
};

}  // namespace

class ImageInfoTest : public LoadTest {
protected:
    FcnvResult Query(const WideString& path, Info& info, std::int32_t page) {
        return m_object->GetImageInfoEx(path.c_str(), &info.width, &info.height, &info.bits,
                                        &info.pages, page);
    }
    // The pages differ in width and height and page 2 alone is in colour, so an answer for the
    // wrong page shows in the numbers.
    WideString ThreePageTiff() {
        return WriteTiff("three.tif", {zqsupport::GrayPattern(30, 20, 1), zqsupport::ColorPattern(44, 12, 2),
                                       zqsupport::GrayPattern(9, 50, 3)});
    }
    // Mixes JPEG and CCITT pages, so one document takes the reader through both kinds of image
    // data.
    WideString ThreePagePdf(const std::string& name = "three.pdf") {
        return WritePdf(name, {zqsupport::JpegPage(zqsupport::GrayPattern(30, 20, 1)),
                               zqsupport::JpegPage(zqsupport::ColorPattern(44, 12, 2)),
                               zqsupport::CcittPage(zqsupport::BilevelPattern(64, 50, 3), Scratch("g3.tif"))});
    }
};

TEST_F(ImageInfoTest, TiffPagesThroughTheToolkit) {
    const auto path = ThreePageTiff();
    Info first;
    // This call names no page and is expected to describe page 1: 30 x 20 at 8 bits.
    ASSERT_EQ(m_object->GetImageInfo(path.c_str(), &first.width, &first.height, &first.bits, &first.pages),
              FCNV_OK);
    EXPECT_EQ(first.width, 30);
    EXPECT_EQ(first.height, 20);
    EXPECT_EQ(first.bits, 8);
    EXPECT_EQ(first.pages, 3);
    Info second;
    ASSERT_EQ(Query(path, second, 2), FCNV_OK);
    EXPECT_EQ(second.width, 44);
    EXPECT_EQ(second.bits, 24);
    Info third;
    ASSERT_EQ(Query(path, third, 3), FCNV_OK);
    EXPECT_EQ(third.width, 9);
    EXPECT_EQ(third.height, 50);
    EXPECT_EQ(third.pages, 3);
    EXPECT_GE(Object().LastToolkitResult(), 1);
}

TEST_F(ImageInfoTest, MissingTiffPageIsBadArgument) {
    const auto path = ThreePageTiff();
    for (const std::int32_t page : {4, -1, -5}) {
        Info info;
        EXPECT_EQ(Query(path, info, page), FCNV_E_BAD_ARGUMENT) << page;
        EXPECT_EQ(Object().LastToolkitResult(), -310) << page;
        EXPECT_EQ(info.width, -1) << "nothing is written on failure";
        EXPECT_EQ(info.pages, -1);
    }
    // Page 0 goes to the toolkit as it is, which reads it as page 1.
    Info zero;
    ASSERT_EQ(Query(path, zero, 0), FCNV_OK);
    EXPECT_EQ(zero.width, 30);
    EXPECT_EQ(zero.pages, 3);
}

TEST_F(ImageInfoTest, ToolkitFailureKeepsItsStatus) {
    zqsupport::WriteFileBytes(Scratch("noise.bin"), std::string(300, '\x17'));
    Info info;
    EXPECT_EQ(Query(Path("noise.bin"), info, 1), FCNV_E_FILE_INFO);
    EXPECT_LT(Object().LastToolkitResult(), 1);
    // A file the toolkit cannot identify must not look like a missing page, which has a result
    // code of its own.
    EXPECT_NE(Object().LastToolkitResult(), -310);
    EXPECT_EQ(info.width, -1);
}

TEST_F(ImageInfoTest, PdfPagesThroughTheReader) {
    const auto path = ThreePagePdf();
    const int widths[] = {30, 44, 64};
    // Page 1 is written from a gray raster, yet 24 is expected: the reader's path reports an 8-bit
    // PDF image as 24 bits.
    const int bits[] = {24, 24, 1};
    for (int page = 1; page <= 3; ++page) {
        Info info;
        ASSERT_EQ(Query(path, info, page), FCNV_OK) << page;
        EXPECT_EQ(info.width, widths[page - 1]);
        EXPECT_EQ(info.bits, bits[page - 1]);
        EXPECT_EQ(info.pages, 3);
    }
    Info below;
    // For a PDF, a page number below 1 is answered with page 1, so -5 gives width 30.
    ASSERT_EQ(Query(path, below, -5), FCNV_OK);
    EXPECT_EQ(below.width, 30);
    Info beyond;
    EXPECT_EQ(Query(path, beyond, 4), FCNV_E_NO_PDF_PAGE);
    EXPECT_EQ(beyond.pages, -1);
    EXPECT_EQ(Object().LastToolkitResult(), -310) << "the toolkit, asked in turn, has no page 4 either";
}

TEST_F(ImageInfoTest, ContentDecidesNotTheName) {
    // A JPEG named .pdf goes to the toolkit; a PDF named .jpg to the reader.
    WriteJpeg("picture.pdf", zqsupport::GrayPattern(21, 13, 1));
    Info jpeg;
    ASSERT_EQ(Query(Path("picture.pdf"), jpeg, 1), FCNV_OK);
    EXPECT_EQ(jpeg.width, 21);
    EXPECT_EQ(jpeg.pages, 1);
    ThreePagePdf("document.jpg");
    Info pdf;
    ASSERT_EQ(Query(Path("document.jpg"), pdf, 2), FCNV_OK);
    EXPECT_EQ(pdf.width, 44);
    // The PDF signature with another version: the reader refuses it, the toolkit reads it.
    zqsupport::PdfLayout v17;
    v17.header = "%PDF-1.7";
    const auto other = WritePdf("v17.pdf", {zqsupport::JpegPage(zqsupport::GrayPattern(8, 8, 1))}, v17);
    Info second;
    ASSERT_EQ(Query(other, second, 1), FCNV_OK);
    EXPECT_EQ(second.width, 8);
    EXPECT_EQ(second.pages, 1);
    // A file that neither reader takes keeps the reader's code.
    zqsupport::WriteFileBytes(Scratch("junk.pdf"), "%PDF-1.7\nno objects, no trailer\n");
    Info refused;
    EXPECT_EQ(Query(Path("junk.pdf"), refused, 1), FCNV_E_NOT_ACCEPTED_PDF);
}

TEST_F(ImageInfoTest, NullArguments) {
    const auto tiff = ThreePageTiff();
    const auto pdf = ThreePagePdf();
    Info info;
    EXPECT_EQ(m_object->GetImageInfoEx(nullptr, &info.width, &info.height, &info.bits, &info.pages, 1),
              FCNV_E_BAD_ARGUMENT);
    // Both kinds of file are tried, because the raster and the PDF path each have to refuse a
    // missing output pointer.
    for (const auto* path : {&tiff, &pdf}) {
        EXPECT_EQ(m_object->GetImageInfoEx(path->c_str(), &info.width, &info.height, &info.bits, nullptr, 1),
                  FCNV_E_BAD_ARGUMENT);
        EXPECT_EQ(m_object->GetImageInfoEx(path->c_str(), nullptr, &info.height, &info.bits, &info.pages, 1),
                  FCNV_E_BAD_ARGUMENT);
        EXPECT_EQ(m_object->GetImageInfoEx(path->c_str(), &info.width, &info.height, nullptr, &info.pages, 1),
                  FCNV_E_BAD_ARGUMENT);
    }
    // One Info served all the calls, so this also shows that the valid pointers next to a null one
    // were not written.
    EXPECT_EQ(info.width, -1);
    EXPECT_EQ(info.pages, -1);
}
