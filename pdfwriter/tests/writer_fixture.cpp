// Scratch folders and document writing for the writer tests.
#include "writer_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace pdfwriter_test {

// A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without its
// folder.
void WriterTest::SetUp() { ASSERT_TRUE(m_scratch.Made()); }

void WriterTest::TearDown() {
    // Only the presence of the variable counts, not its value.
    if (std::getenv("ZQ_KEEP_TEST_FILES")) m_scratch.Keep();  // for looking at a failing case's files
}

PageFile WriterTest::JpegPage(const std::string& name, int width, int height, int components, int dpi, int quality) {
    PageFile page{Path(name), {ZQIMGPDF_KIND_JPEG, width, height, dpi, dpi}};
    // The check is EXPECT and not ASSERT because ASSERT returns without a value, which does not
    // compile in a function that returns a PageFile. After a failure the page is still returned
    // and the test goes on.
    EXPECT_TRUE(WriteJpeg(page.path, MakePicture(width, height, components), JpegOptions().Quality(quality).Dpi(dpi)));
    return page;
}

PageFile WriterTest::BilevelPage(const std::string& name, const Bilevel& image, const TiffOptions& options) {
    // Size and resolution come from the same image and options as the TIFF itself, so record and
    // file agree.
    PageFile page{Path(name), {ZQIMGPDF_KIND_CCITT, image.width, image.height, options.dpi, options.dpi}};
    EXPECT_TRUE(WriteBilevelTiff(page.path, image, options));
    return page;
}

bool WriterTest::WriteDocument(const std::string& output, const std::vector<PageFile>& pages, int mode,
                               const char* text) {
    // When the open fails there is nothing to close. Past this point every path reaches
    // ZqImgPdfClose.
    if (ZqImgPdfOpenOverWrite(output.c_str(), 1) == 0) return false;
    bool ok = ZqImgPdfSetup(mode, text) != 0;
    // The call stands to the left of && ok, so the remaining pages are still written after one has
    // failed. The return below closes the document in the same way.
    for (const PageFile& page : pages) ok = ZqImgPdfFileWrite(page.path.c_str(), &page.record) != 0 && ok;
    return ZqImgPdfClose() != 0 && ok;
}

std::vector<std::string> WriterTest::Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir)) names.push_back(entry.path().filename().string());
    // A directory iterator gives no fixed order, so the names are sorted to be comparable.
    std::sort(names.begin(), names.end());
    return names;
}

bool WriterTest::Exists(const std::string& path) {
    std::error_code error;
    // The link itself is looked at, not its target, so a dangling symbolic link counts as
    // existing. An error reads as false instead of throwing.
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

std::string AnsiText(const WideString& text) {
    // With -1 as input length the result counts the terminator: 0 means failure and 1 an empty
    // text, and both return an empty string. A two-letter ASCII name gives 3 and is cut back to 2
    // below.
    const int length = WideCharToMultiByte(CP_THREAD_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) return {};
    std::string bytes(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_THREAD_ACP, 0, text.c_str(), -1, bytes.data(), length, nullptr, nullptr);
    bytes.resize(static_cast<std::size_t>(length) - 1);
    return bytes;
}

void ExpectOnlyNames(const std::vector<std::string>& actual, std::vector<std::string> expected) {
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(actual, expected);
}

}  // namespace pdfwriter_test
