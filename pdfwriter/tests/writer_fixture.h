// A scratch folder per test, page files in it, and the calls that write a document.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "outside_tools.h"
#include "scratch_folder.h"
#include "page_files.h"
#include "zqimgpdf.h"

namespace pdfwriter_test {

struct PageFile {
    std::string path;
    PdfPageRecord record;
};

class WriterTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    const std::string& Dir() const { return m_dir; }

    PageFile JpegPage(const std::string& name, int width, int height, int components, int dpi, int quality = 90);
    PageFile BilevelPage(const std::string& name, const Bilevel& image, const TiffOptions& options);

    // Open (overwrite 1), set up, write every page, close; true when every call succeeded.
    bool WriteDocument(const std::string& output, const std::vector<PageFile>& pages, int mode = 0,
                       const char* text = "");

    // Names in the scratch folder (not recursive), sorted.
    std::vector<std::string> Names() const;
    static bool Exists(const std::string& path);

private:
    zqsupport::ScratchFolder m_scratch{"zqimgpdf-test"};
    const std::string m_dir = m_scratch.Path();
};

// Skips the calling test when an outside reader is missing.
#define REQUIRE_TOOL(name)                                              \
    do {                                                                \
        if (!::pdfwriter_test::HaveTool(name)) GTEST_SKIP() << name << " is not installed"; \
    } while (0)

}  // namespace pdfwriter_test
