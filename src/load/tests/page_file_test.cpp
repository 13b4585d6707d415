// Page-by-page loading of multi-page TIFF and PDF files, and the page-file state.
#include "load_fixture.h"

// Opens multi-page files, asks for pages in and out of order and checks which image lands in the
// shared buffer. SetUp prepares a TIFF and a PDF of three pages with distinct sizes, so Size is
// enough to tell which page was delivered. Open delivers page 1 itself, and Page then depends on
// the path the object remembered. Many tests therefore look at what a refused or failed call
// leaves behind: the earlier file, the new one or none.
class PageFileTest : public LoadTest {
protected:
    void SetUp() override {
        LoadTest::SetUp();
        if (m_object == nullptr) return;
        m_pages = {zqsupport::GrayPattern(30, 20, 1), zqsupport::GrayPattern(44, 12, 2), zqsupport::GrayPattern(9, 50, 3)};
        m_tiff = WriteTiff("three.tif", m_pages);
        m_pdf = WritePdf("three.pdf", {zqsupport::JpegPage(m_pages[0]), zqsupport::JpegPage(m_pages[1]),
                                       zqsupport::CcittPage(zqsupport::BilevelPattern(64, 50, 3), Scratch("g3.tif"))});
        // The buffer is reused by each call, and a failed one can leave the previous DIB in it, so
        // Size says something only after a successful load.
        m_buffer.assign(64 * 1024, 0);
    }
    FcnvResult Open(const WideString& path) {
        return m_object->OpenPageFile(path.c_str(), m_buffer.data(), static_cast<std::uint32_t>(m_buffer.size()));
    }
    FcnvResult Page(std::int32_t page) {
        return m_object->LoadPage(page, m_buffer.data(), static_cast<std::uint32_t>(m_buffer.size()));
    }
    // Width and height of the DIB in the buffer.
    std::pair<int, int> Size() {
        DibView dib;
        // No test page is 0 x 0, so an unreadable DIB fails the size comparisons.
        if (!DibView::Parse(m_buffer, dib)) return {0, 0};
        return {dib.width, dib.height};
    }

    std::vector<zqsupport::Raster> m_pages;
    WideString m_tiff;
    WideString m_pdf;
    std::vector<std::uint8_t> m_buffer;
};

TEST_F(PageFileTest, TiffPages) {
    ASSERT_EQ(Open(m_tiff), FCNV_OK);
    EXPECT_EQ(Size(), std::make_pair(30, 20));
    ASSERT_EQ(Page(3), FCNV_OK);
    EXPECT_EQ(Size(), std::make_pair(9, 50));
    DibView dib;
    ASSERT_TRUE(DibView::Parse(m_buffer, dib));
    for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 9; ++x) ASSERT_EQ(dib.Gray(x, y), m_pages[2].samples[std::size_t(y) * 9 + x]);
    }
    ASSERT_EQ(Page(2), FCNV_OK);
    EXPECT_EQ(Size(), std::make_pair(44, 12));
    // LoadPageToDib compares the page with the count of 3 before it asks the toolkit to load,
    // while 0 is already refused by LoadPage.
    EXPECT_EQ(Page(4), FCNV_E_BAD_ARGUMENT);
    EXPECT_EQ(Page(0), FCNV_E_BAD_ARGUMENT);
    EXPECT_EQ(m_object->LoadPage(1, nullptr, 100), FCNV_E_BAD_ARGUMENT);
}

TEST_F(PageFileTest, PdfPages) {
    ASSERT_EQ(Open(m_pdf), FCNV_OK);
    EXPECT_EQ(Size(), std::make_pair(30, 20));
    ASSERT_EQ(Page(3), FCNV_OK);
    EXPECT_EQ(Size(), std::make_pair(64, 50));
    ASSERT_EQ(Page(2), FCNV_OK);
    EXPECT_EQ(Size(), std::make_pair(44, 12));
    // Past the end a PDF gives a different code from a TIFF, because the reader and the toolkit
    // answer for the page and not the stored count.
    EXPECT_EQ(Page(4), FCNV_E_NO_PDF_PAGE);
    EXPECT_EQ(Page(-1), FCNV_E_BAD_ARGUMENT);
}

TEST_F(PageFileTest, SinglePageFiles) {
    const auto single = WriteTiff("one.tif", {m_pages[0]});
    // OpenPageFile returns before it stores the path, which is why the next call finds no page
    // file.
    EXPECT_EQ(Open(single), FCNV_E_SINGLE_PAGE);
    EXPECT_EQ(Page(1), FCNV_E_NO_PAGE_FILE) << "a refused open leaves the object closed";
    const auto onePdf = WritePdf("one.pdf", {zqsupport::JpegPage(m_pages[1])});
    ASSERT_EQ(Open(onePdf), FCNV_OK) << "a single-page PDF is accepted";
    EXPECT_EQ(Size(), std::make_pair(44, 12));
}

TEST_F(PageFileTest, ClosedObjectHasNoPages) {
    EXPECT_EQ(Page(1), FCNV_E_NO_PAGE_FILE);
    ASSERT_EQ(Open(m_tiff), FCNV_OK);
    m_object->ClosePageFile();
    EXPECT_EQ(Page(1), FCNV_E_NO_PAGE_FILE);
    // Closing twice is allowed; it only clears a path that is already empty.
    m_object->ClosePageFile();
}

TEST_F(PageFileTest, TooSmallBufferStillOpens) {
    std::vector<std::uint8_t> small = Marked(100);
    // The path is stored before page 1 is loaded and copied, so this failure concerns the delivery
    // only and the caller can go on with LoadPage.
    EXPECT_EQ(m_object->OpenPageFile(m_pdf.c_str(), small.data(), 100), FCNV_E_BUFFER);
    EXPECT_TRUE(Untouched(small));
    ASSERT_EQ(Page(2), FCNV_OK);
    EXPECT_EQ(Size(), std::make_pair(44, 12));
}

TEST_F(PageFileTest, NullArgumentsChangeNothing) {
    ASSERT_EQ(Open(m_tiff), FCNV_OK);
    // The arguments are checked before any state is reset, so both the path and the page count of
    // the open TIFF survive.
    EXPECT_EQ(m_object->OpenPageFile(nullptr, m_buffer.data(), 100), FCNV_E_BAD_ARGUMENT);
    EXPECT_EQ(m_object->OpenPageFile(m_pdf.c_str(), nullptr, 100), FCNV_E_BAD_ARGUMENT);
    ASSERT_EQ(Page(3), FCNV_OK);
    EXPECT_EQ(Size(), std::make_pair(9, 50)) << "still on the TIFF";
}

TEST_F(PageFileTest, LoadBitsPerPixelDoesNotReachPages) {
    m_object->SetLoadBitsPerPixel(24);
    ASSERT_EQ(Open(m_tiff), FCNV_OK);
    DibView dib;
    ASSERT_TRUE(DibView::Parse(m_buffer, dib));
    // LoadPageToDib passes a fixed 0 as the depth, so the setting that LoadImageFile follows has
    // no effect here.
    EXPECT_EQ(dib.bits, 8);
    ASSERT_EQ(Page(2), FCNV_OK);
    ASSERT_TRUE(DibView::Parse(m_buffer, dib));
    EXPECT_EQ(dib.bits, 8);
}

TEST_F(PageFileTest, InformationQueryBetweenPagesDoesNotDisturb) {
    for (const auto* path : {&m_tiff, &m_pdf}) {
        ASSERT_EQ(Open(*path), FCNV_OK);
        std::int32_t w = 0;
        std::int32_t h = 0;
        std::int16_t bits = 0;
        std::int32_t pages = 0;
        // This file has two pages. If the query overwrote the stored page count, page 3 of the
        // open TIFF would be refused below.
        const auto other = WriteTiff("other.tif", {zqsupport::GrayPattern(5, 5, 9), zqsupport::GrayPattern(6, 6, 9)});
        ASSERT_EQ(m_object->GetImageInfo(other.c_str(), &w, &h, &bits, &pages), FCNV_OK);
        ASSERT_EQ(m_object->GetImageInfoEx(path->c_str(), &w, &h, &bits, &pages, 3), FCNV_OK);
        ASSERT_EQ(Page(3), FCNV_OK);
        EXPECT_EQ(Size().first, path == &m_tiff ? 9 : 64);
        EXPECT_EQ(Page(4), path == &m_tiff ? FCNV_E_BAD_ARGUMENT : FCNV_E_NO_PDF_PAGE);
    }
}

TEST_F(PageFileTest, PdfRefusals) {
    // No pages for either reader.
    EXPECT_EQ(Open(WritePdf("empty.pdf", {})), FCNV_E_SINGLE_PAGE);
    EXPECT_EQ(Page(1), FCNV_E_NO_PAGE_FILE);
    // A root that counts no pages over a page: the reader goes by the count, the toolkit
    // by the page tree itself.
    zqsupport::PdfLayout noPages;
    noPages.rootCount = 0;
    // The reader's FCNV_E_SINGLE_PAGE is among the codes that send the count to the toolkit, which
    // finds the page and lets the open succeed.
    EXPECT_EQ(Open(WritePdf("uncounted.pdf", {zqsupport::JpegPage(m_pages[0])}, noPages)), FCNV_OK);
    m_object->ClosePageFile();
    // Another version header: the reader counts the pages but does not load them, the
    // toolkit does.
    zqsupport::PdfLayout v17;
    v17.header = "%PDF-1.7";
    EXPECT_EQ(Open(WritePdf("v17.pdf", {zqsupport::JpegPage(m_pages[0]), zqsupport::JpegPage(m_pages[1])}, v17)),
              FCNV_OK);
    EXPECT_EQ(Page(2), FCNV_OK);
    // The reader refuses this file as a whole, but the toolkit reports a missing page, and
    // PdfFallbackFailure turns that into the missing-page code.
    EXPECT_EQ(Page(3), FCNV_E_NO_PDF_PAGE);
    zqsupport::PdfPage broken = zqsupport::JpegPage(m_pages[0]);
    broken.data = std::string(300, '\x42');
    // Opening loads page 1 alone, so damaged data on page 2 goes unnoticed until that page is
    // asked for.
    ASSERT_EQ(Open(WritePdf("broken.pdf", {zqsupport::JpegPage(m_pages[1]), broken})), FCNV_OK);
    EXPECT_EQ(Page(2), FCNV_E_LOAD);
    // A page that fails to load does not close the file.
    EXPECT_EQ(Page(1), FCNV_OK);
}

TEST_F(PageFileTest, RasterRefusalsKeepEarlierFile) {
    ASSERT_EQ(Open(m_pdf), FCNV_OK);
    zqsupport::WriteFileBytes(Scratch("noise.bin"), std::string(300, '\x17'));
    // The path is replaced only after the toolkit has recognised the new file, so the PDF's path
    // is kept. Its next page load sets the page count anew from the reader.
    EXPECT_EQ(Open(Path("noise.bin")), FCNV_E_FILE_INFO);
    // The earlier PDF is still remembered; its pages are counted again.
    ASSERT_EQ(Page(3), FCNV_OK);
    EXPECT_EQ(Size(), std::make_pair(64, 50));
}
