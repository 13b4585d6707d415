// A scratch folder per test, page files in it, and the calls that write a document.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "outside_tools.h"
#include "scratch_folder.h"
#include "page_files.h"
#include "winapi.h"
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

// Text in the thread's ANSI code page, which the writer reads names and setup text in (UTF-8
// with the platform layer, a single-byte code page on a Western Windows).
std::string AnsiText(const WideString& text);

// The folder holds only these names: no temporary file stays behind.
void ExpectOnlyNames(const std::vector<std::string>& actual, std::vector<std::string> expected);

// Fails the calling test when an outside reader is missing: the check it makes is part of
// the test.
#define REQUIRE_TOOL(name)                                                                   \
    do {                                                                                     \
        if (!::pdfwriter_test::HaveTool(name)) GTEST_FAIL() << name << " is not installed"; \
    } while (0)

}  // namespace pdfwriter_test
