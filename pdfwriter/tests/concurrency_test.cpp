// Calls from several threads at once: the module's lock keeps one document whole.
#include <atomic>
#include <thread>

#include "subset_reader.h"
#include "writer_fixture.h"

namespace pdfwriter_test {
namespace {

// Races the module's calls from several threads that share one test folder, counting successes in
// atomics and judging them only after every thread has joined. The first case lets eight threads
// open different names and expects a single winner, whose empty document then leaves no file. The
// second opens the document on the main thread, overlaps only the page writes, and closes after
// the joins, so the file can be read back whole.
TEST_F(WriterTest, ConcurrentOpensLetExactlyOneDocumentOpen) {
    constexpr int kThreads = 8;
    std::atomic<int> opened{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            if (ZqImgPdfOpenOverWrite(Path("out" + std::to_string(i) + ".pdf").c_str(), 1) != 0) ++opened;
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(opened.load(), 1);
    EXPECT_EQ(ZqImgPdfClose(), 0);  // no page: nothing is written
    EXPECT_TRUE(Names().empty());
}

TEST_F(WriterTest, ConcurrentPagesAllLandInOneValidDocument) {
    constexpr int kThreads = 6, kPagesEach = 10;
    const PageFile jpeg = JpegPage("p.jpg", 64, 48, 3, 72);
    const PageFile bilevel = BilevelPage("p.tif", MakeDocument(64, 48, 2), TiffOptions{});
    ASSERT_NE(ZqImgPdfOpenOverWrite(Path("out.pdf").c_str(), 1), 0);
    std::atomic<int> written{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            // Odd threads write the JPEG and even ones the TIFF, so both kinds interleave: 6
            // threads * 10 pages = 60 pages.
            const PageFile& page = i % 2 ? jpeg : bilevel;
            for (int n = 0; n < kPagesEach; ++n)
                if (ZqImgPdfFileWrite(page.path.c_str(), &page.record) != 0) ++written;
        });
    for (auto& thread : threads) thread.join();
    ASSERT_NE(ZqImgPdfClose(), 0);
    EXPECT_EQ(written.load(), kThreads * kPagesEach);
    const std::vector<std::uint8_t> bytes = ReadBytes(Path("out.pdf"));
    const SubsetDocument document = ReadSubset(std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(document.pageCount, kThreads * kPagesEach);
    EXPECT_TRUE(document.allImagesFound);
    REQUIRE_TOOL("qpdf");
    EXPECT_EQ(RunCommand("qpdf --check " + Quote(Path("out.pdf"))).status, 0);
}

}  // namespace
}  // namespace pdfwriter_test
