// Scratch folders and document writing for the writer tests.
#include "writer_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace pdfwriter_test {

void WriterTest::SetUp() { ASSERT_TRUE(m_scratch.Made()); }

void WriterTest::TearDown() {
    if (std::getenv("ZQ_KEEP_TEST_FILES")) m_scratch.Keep();  // for looking at a failing case's files
}

PageFile WriterTest::JpegPage(const std::string& name, int width, int height, int components, int dpi, int quality) {
    PageFile page{Path(name), {ZQIMGPDF_KIND_JPEG, width, height, dpi, dpi}};
    EXPECT_TRUE(WriteJpeg(page.path, MakePicture(width, height, components), JpegOptions().Quality(quality).Dpi(dpi)));
    return page;
}

PageFile WriterTest::BilevelPage(const std::string& name, const Bilevel& image, const TiffOptions& options) {
    PageFile page{Path(name), {ZQIMGPDF_KIND_CCITT, image.width, image.height, options.dpi, options.dpi}};
    EXPECT_TRUE(WriteBilevelTiff(page.path, image, options));
    return page;
}

bool WriterTest::WriteDocument(const std::string& output, const std::vector<PageFile>& pages, int mode,
                               const char* text) {
    if (ZqImgPdfOpenOverWrite(output.c_str(), 1) == 0) return false;
    bool ok = ZqImgPdfSetup(mode, text) != 0;
    for (const PageFile& page : pages) ok = ZqImgPdfFileWrite(page.path.c_str(), &page.record) != 0 && ok;
    return ZqImgPdfClose() != 0 && ok;
}

std::vector<std::string> WriterTest::Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool WriterTest::Exists(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace pdfwriter_test
