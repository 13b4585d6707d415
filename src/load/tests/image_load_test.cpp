// Single-image loading: raster files straight through the toolkit, PDFs through the
// temporary page image, the caller's buffer.
#include "ZqPmFcnvDibSize.h"
#include "load_fixture.h"
#include "pdf/temp_image_lock.h"

// Loads single images into a caller's buffer and checks the DIB that arrives: its size, depth and
// pixels, and which bytes were written. Load offers the whole vector as the buffer, while InfoSize
// derives the needed size from a separate information query, so the buffer tests hold the two
// calls to the same answer. Pixels are read through DibView and compared with a second decoding of
// the JPEG or with the source raster. The files found in the temporary folder tell which route a
// load took.
class ImageLoadTest : public LoadTest {
protected:
    FcnvResult Load(const WideString& path, std::vector<std::uint8_t>& buffer) {
        return m_object->LoadImageFile(path.c_str(), buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    }
    // For the 33 x 17 gray JPEG this gives 40 bytes of header, 1024 of palette and 17 rows of 36
    // bytes, 1676 in all.
    std::size_t InfoSize(const WideString& path) {
        std::int32_t w = 0;
        std::int32_t h = 0;
        std::int16_t bits = 0;
        std::int32_t pages = 0;
        EXPECT_EQ(m_object->GetImageInfo(path.c_str(), &w, &h, &bits, &pages), FCNV_OK);
        return DibSizeFor(w, h, bits);
    }
};

TEST_F(ImageLoadTest, JpegFileLoadsWithoutTemporaryFile) {
    const zqsupport::Raster raster = zqsupport::GrayPattern(37, 23, 1);
    const auto path = WriteJpeg("gray.jpg", raster);
    std::vector<std::uint8_t> buffer(64 * 1024);
    ASSERT_EQ(Load(path, buffer), FCNV_OK);
    DibView dib;
    ASSERT_TRUE(DibView::Parse(buffer, dib));
    EXPECT_EQ(dib.width, 37);
    EXPECT_EQ(dib.height, 23);
    EXPECT_EQ(dib.bits, 8);
    zqsupport::Raster decoded;
    ASSERT_TRUE(zqsupport::DecodeJpeg(Scratch("gray.jpg"), decoded));
    for (int y = 0; y < 23; ++y) {
        // JPEG is lossy, so the expected samples come from decoding the written file and not from
        // the source raster.
        for (int x = 0; x < 37; ++x) ASSERT_EQ(dib.Gray(x, y), decoded.samples[std::size_t(y) * 37 + x]);
    }
    EXPECT_FALSE(zqsupport::FileExists(TempFolder() + "ZqTemplateFile.jpg"));
}

// For every raster test file, the DIB fits exactly the size computed from the information.
class BufferSizeTest : public ImageLoadTest, public ::testing::WithParamInterface<int> {
protected:
    WideString MakeFile(int which) {
        switch (which) {
        case 0: return WriteJpeg("gray.jpg", zqsupport::GrayPattern(33, 17, 1));
        case 1: return WriteJpeg("color.jpg", zqsupport::ColorPattern(19, 21, 2));
        case 2: return WriteTiff("gray.tif", {zqsupport::GrayPattern(31, 7, 3)});
        case 3: return WriteTiff("rgb.tif", {zqsupport::ColorPattern(13, 9, 4)});
        case 4: return WriteTiff("bilevel.tif", {zqsupport::BilevelPattern(45, 19, 5)}, true);
        // A PDF's 8-bit image is reported as 24 bits: a colour one loads at that depth.
        case 5: return WritePdf("jpeg.pdf", {zqsupport::JpegPage(zqsupport::ColorPattern(26, 11, 6))});
        default:
            return WritePdf("ccitt.pdf", {zqsupport::CcittPage(zqsupport::BilevelPattern(70, 15, 7), Scratch("g3.tif"))});
        }
    }
};

TEST_P(BufferSizeTest, ExactBufferLoadsOneByteShortDoesNot) {
    const auto path = MakeFile(GetParam());
    const std::size_t size = InfoSize(path);
    std::vector<std::uint8_t> exact = Marked(size);
    // A buffer of exactly the computed size must be enough; a refusal here means the information
    // reports less than the load delivers.
    ASSERT_EQ(Load(path, exact), FCNV_OK);
    DibView dib;
    ASSERT_TRUE(DibView::Parse(exact, dib));
    std::vector<std::uint8_t> larger = Marked(size + 64);
    ASSERT_EQ(Load(path, larger), FCNV_OK);
    // Index size is the first byte after the expected DIB, so the marker survives there only if
    // the copy stopped in time.
    EXPECT_EQ(larger[size], 0xA5) << "the DIB is larger than the information says";
    std::vector<std::uint8_t> shorter = Marked(size - 1);
    // The size has to be checked before the copy starts, since a refused buffer must keep its
    // marker in every byte.
    EXPECT_EQ(Load(path, shorter), FCNV_E_BUFFER);
    EXPECT_TRUE(Untouched(shorter));
}

// Range(0, 7) yields 0 to 6, and 6 reaches the default branch of MakeFile. A file added there runs
// only if the upper bound is raised too.
INSTANTIATE_TEST_SUITE_P(Files, BufferSizeTest, ::testing::Range(0, 7));

TEST_F(ImageLoadTest, BufferArguments) {
    const auto path = WriteJpeg("gray.jpg", zqsupport::GrayPattern(8, 8, 1));
    std::vector<std::uint8_t> buffer = Marked(16);
    EXPECT_EQ(m_object->LoadImageFile(nullptr, buffer.data(), 16), FCNV_E_BAD_ARGUMENT);
    EXPECT_EQ(m_object->LoadImageFile(path.c_str(), nullptr, 16), FCNV_E_BAD_ARGUMENT);
    // A size of 0 with a valid pointer is not a bad argument: the image is loaded first and the
    // copy then finds the buffer too small.
    EXPECT_EQ(m_object->LoadImageFile(path.c_str(), buffer.data(), 0), FCNV_E_BUFFER);
    EXPECT_TRUE(Untouched(buffer));
}

TEST_F(ImageLoadTest, LoadBitsPerPixelReachesTheLoad) {
    const auto path = WriteJpeg("gray.jpg", zqsupport::GrayPattern(16, 8, 1));
    std::vector<std::uint8_t> buffer(8192);
    // With the initial 0 the gray JPEG loads at its own 8 bits, as the next check shows.
    EXPECT_EQ(Object().LoadBitsPerPixel(), 0);
    ASSERT_EQ(Load(path, buffer), FCNV_OK);
    DibView dib;
    ASSERT_TRUE(DibView::Parse(buffer, dib));
    EXPECT_EQ(dib.bits, 8);
    // LoadImageToDib hands this value to LoadFileWithToolkit on each load, so the same file now
    // arrives as 24 bits.
    m_object->SetLoadBitsPerPixel(24);
    ASSERT_EQ(Load(path, buffer), FCNV_OK);
    ASSERT_TRUE(DibView::Parse(buffer, dib));
    EXPECT_EQ(dib.bits, 24);
    ASSERT_EQ(Load(path, buffer), FCNV_OK);
    ASSERT_TRUE(DibView::Parse(buffer, dib));
    EXPECT_EQ(dib.bits, 24) << "the setting stays until set again";
}

TEST_F(ImageLoadTest, JpegPdfPageLoadsThroughTemporaryFile) {
    const zqsupport::PdfPage page = zqsupport::JpegPage(zqsupport::ColorPattern(40, 30, 3));
    // The second page is 8 x 8, so loading it in place of page 1 would fail the size checks below.
    const auto path = WritePdf("color.pdf", {page, zqsupport::JpegPage(zqsupport::GrayPattern(8, 8, 1))});
    std::vector<std::uint8_t> buffer(64 * 1024);
    ASSERT_EQ(Load(path, buffer), FCNV_OK);
    const std::string temp = TempFolder() + "ZqTemplateFile.jpg";
    // The reader writes the page's JPEG stream out byte for byte, without encoding it again.
    ASSERT_EQ(zqsupport::ReadFileBytes(temp), page.data) << "page 1's image stays in the temporary file";
    zqsupport::Raster decoded;
    ASSERT_TRUE(zqsupport::DecodeJpeg(temp, decoded));
    DibView dib;
    ASSERT_TRUE(DibView::Parse(buffer, dib));
    ASSERT_EQ(dib.width, 40);
    ASSERT_EQ(dib.height, 30);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            std::uint8_t rgb[3];
            dib.Rgb(x, y, rgb);
            for (int c = 0; c < 3; ++c) ASSERT_EQ(rgb[c], decoded.samples[(std::size_t(y) * 40 + x) * 3 + c]);
        }
    }
}

// A PDF the reader refuses (here for its version) is read by the toolkit, without the
// temporary page image, so neither a load nor a page walk waits for that image's lock
// while another load holds it.
TEST_F(ImageLoadTest, PdfTheToolkitReadsDoesNotWaitForThePageImageLock) {
    zqsupport::PdfLayout layout;
    layout.header = "%PDF-1.7";
    const WideString path = WritePdf("toolkit.pdf",
                                     {zqsupport::JpegPage(zqsupport::ColorPattern(40, 30, 3)),
                                      zqsupport::JpegPage(zqsupport::GrayPattern(8, 8, 1))},
                                     layout);
    const zq::TempImageLock otherLoad;
    ASSERT_TRUE(otherLoad.Held());
    std::vector<std::uint8_t> buffer(64 * 1024);
    ASSERT_EQ(Load(path, buffer), FCNV_OK);
    DibView dib;
    ASSERT_TRUE(DibView::Parse(buffer, dib));
    EXPECT_EQ(dib.width, 40);
    ASSERT_EQ(m_object->OpenPageFile(path.c_str(), buffer.data(), std::uint32_t(buffer.size())), FCNV_OK);
    ASSERT_EQ(m_object->LoadPage(2, buffer.data(), std::uint32_t(buffer.size())), FCNV_OK);
    ASSERT_TRUE(DibView::Parse(buffer, dib));
    EXPECT_EQ(dib.width, 8);
    m_object->ClosePageFile();
}

TEST_F(ImageLoadTest, CcittPdfPageLoadsThroughTemporaryFile) {
    const zqsupport::Raster raster = zqsupport::BilevelPattern(90, 33, 4);
    const auto path = WritePdf("fax.pdf", {zqsupport::CcittPage(raster, Scratch("g3.tif"))});
    std::vector<std::uint8_t> buffer(64 * 1024);
    ASSERT_EQ(Load(path, buffer), FCNV_OK);
    EXPECT_TRUE(zqsupport::FileExists(TempFolder() + "ZqTemplateFile.tif"));
    // The extension follows the kind of image data: CCITT data leaves a .tif and no .jpg.
    EXPECT_FALSE(zqsupport::FileExists(TempFolder() + "ZqTemplateFile.jpg"));
    DibView dib;
    ASSERT_TRUE(DibView::Parse(buffer, dib));
    ASSERT_EQ(dib.width, 90);
    ASSERT_EQ(dib.height, 33);
    for (int y = 0; y < 33; ++y) {
        for (int x = 0; x < 90; ++x) {
            // A nonzero sample in a bilevel raster means black, which has to come back as 0
            // through the DIB's palette.
            const bool black = raster.samples[std::size_t(y) * 90 + x] != 0;
            ASSERT_EQ(dib.Gray(x, y), black ? 0 : 255) << x << "," << y;
        }
    }
}

TEST_F(ImageLoadTest, PdfImageNeitherReaderTakesKeepsTheReadersCode) {
    // JPEG data declared as Flate data: the reader refuses the page, the toolkit cannot
    // inflate it.
    zqsupport::PdfPage page = zqsupport::JpegPage(zqsupport::GrayPattern(8, 8, 1));
    page.filterEntry = "/Filter /FlateDecode";
    const auto path = WritePdf("flate.pdf", {page});
    std::vector<std::uint8_t> buffer = Marked(4096);
    EXPECT_EQ(Load(path, buffer), FCNV_E_NO_PDF_PAGE);
    EXPECT_TRUE(Untouched(buffer));
    // The failed status is not that of a missing page, so PdfFallbackFailure returns the reader's
    // code instead of FCNV_E_LOAD.
    EXPECT_LT(Object().LastToolkitResult(), 0) << "the toolkit was asked in turn";
}

// A valid JPEG whose DIB would pass 1 GiB (19000 x 19000 colour pixels, 1.08 GB): one answer
// from the information query and the load, the toolkit's refusal of an image too large.
TEST_F(ImageLoadTest, AnImagePastTheDibLimitIsRefusedByInformationAndLoad) {
    constexpr int kSide = 19000;
    const std::vector<std::uint8_t> row(std::size_t(kSide) * 3, 0x80);
    const zqsupport::RasterView every{row.data(), kSide, kSide, 3, 0};  // each row the same
    ASSERT_TRUE(zqsupport::WriteJpeg(Scratch("large.jpg"), every, zqsupport::JpegOptions().Quality(50)));
    static_assert(ZqPmFcnvDibBufferSize(kSide, kSide, 24) == 0, "past the limit");
    const int tooLarge = -25;  // the toolkit's status for an image no bitmap may hold
    std::int32_t w = -1, h = -1, pages = -1;
    std::int16_t bits = -1;
    EXPECT_EQ(m_object->GetImageInfo(Path("large.jpg").c_str(), &w, &h, &bits, &pages), FCNV_E_FILE_INFO);
    EXPECT_EQ(Object().LastToolkitResult(), tooLarge);
    EXPECT_EQ(w, -1) << "nothing is written on failure";
    std::vector<std::uint8_t> buffer = Marked(4096);
    EXPECT_EQ(Load(Path("large.jpg"), buffer), FCNV_E_LOAD);
    EXPECT_EQ(Object().LastToolkitResult(), tooLarge);
    EXPECT_TRUE(Untouched(buffer));
}

TEST_F(ImageLoadTest, BrokenImageDataFailsInTheToolkit) {
    zqsupport::PdfPage page = zqsupport::JpegPage(zqsupport::GrayPattern(8, 8, 1));
    // Only the data is replaced, so the page still declares JPEG. The reader extracts it without
    // decoding, its result is FCNV_OK, and the toolkit's failure therefore comes back as
    // FCNV_E_LOAD.
    page.data = std::string(200, '\x42');
    const auto path = WritePdf("broken.pdf", {page});
    std::vector<std::uint8_t> buffer = Marked(4096);
    EXPECT_EQ(Load(path, buffer), FCNV_E_LOAD);
    EXPECT_LT(Object().LastToolkitResult(), 1);
    EXPECT_TRUE(Untouched(buffer));
}
