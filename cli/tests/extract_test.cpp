// fcnv extract: each page's image in its own encoding, checked with outside readers: JPEG
// pages byte for byte against pdfimages -j, fax and other pages decoded by ImageMagick to the
// pixels fcnv load delivers for the page, on PDFs that fcnv pdf makes and scanner-style ones.
#include <cstdio>
#include <filesystem>

#include "fcnv_runner.h"
#include "scanner_pdf.h"

namespace fcnv_test {
namespace {

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::u8path(folder), error))
        names.push_back(entry.path().filename().u8string());
    std::sort(names.begin(), names.end());
    return names;
}

class FcnvExtractTest : public FcnvTest {
protected:
    void SetUp() override {
        FcnvTest::SetUp();
        for (const char* tool : {"pdfimages", "compare", "tiffinfo"})
            ASSERT_TRUE(zqsupport::HaveNativeTool(tool)) << tool << " is not installed";
    }

    // Extracts `pdf` into a fresh folder and checks every file written: a JPEG page equals
    // what pdfimages -j writes for that page, any other page shows the pixels fcnv load
    // delivers, a TIFF page is Group 4. `expected` names the files, in order.
    void ExtractAndCheck(const std::string& pdf, const std::vector<std::string>& expected) {
        const std::string out = "out-" + pdf;
        const Outcome run = Fcnv({"extract", pdf, "-o", out});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out + run.err, "");
        ASSERT_EQ(FolderEntries(Path(out)), expected);
        const std::string peer = Path("peer-" + pdf);
        ASSERT_EQ(zqsupport::RunShell("mkdir -p " + zqsupport::ShellQuotePath(peer) + " && pdfimages -p -j " +
                                      zqsupport::ShellQuotePath(Path(pdf)) + " " +
                                      zqsupport::ShellQuotePath(peer + "/p"))
                      .status,
                  0);
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const std::string& name = expected[i];
            SCOPED_TRACE(name);
            const std::string file = Path(out + "/" + name);
            const std::string extension = name.substr(name.rfind('.'));
            const int page = static_cast<int>(i) + 1;
            if (extension == ".jpg") {
                char peerName[32];
                std::snprintf(peerName, sizeof peerName, "/p-%03d-%03d.jpg", page, static_cast<int>(i));
                EXPECT_TRUE(ReadFile(file) == ReadFile(peer + peerName))
                    << "not the bytes pdfimages -j writes";
                continue;
            }
            if (extension == ".tif") {
                EXPECT_NE(Capture("tiffinfo " + zqsupport::ShellQuotePath(file) + " 2>/dev/null")
                              .find("Compression Scheme: CCITT Group 4"),
                          std::string::npos);
            }
            const Outcome load = Fcnv({"load", pdf, "--page", std::to_string(page), "-o", "loaded.bmp"});
            ASSERT_EQ(load.status, 0) << load.err;
            const zqsupport::ShellResult same =
                zqsupport::RunShell("compare -metric AE " + zqsupport::ShellQuotePath(Path("loaded.bmp")) +
                                    " " + zqsupport::ShellQuotePath(file) + " null: 2>&1");
            EXPECT_EQ(same.status, 0) << "differs from the load in " << same.output << " pixels";
        }
    }
};

TEST_F(FcnvExtractTest, PdfsOfFcnvPdfKeepJpegBytesAndFaxPagesAsGroup4) {
    std::vector<std::string> arguments = {"pdf", "-o", "g3.pdf"};
    for (const std::string& scan : Scans()) arguments.push_back(scan);
    ASSERT_EQ(Fcnv(arguments).status, 0);
    arguments[2] = "g4.pdf";
    arguments.push_back("--group4");
    ASSERT_EQ(Fcnv(arguments).status, 0);
    for (const char* name : {"g3", "g4"}) {
        const std::string base = name;
        ExtractAndCheck(base + ".pdf", {base + "_001.jpg", base + "_002.jpg", base + "_003.jpg",
                                        base + "_004.tif", base + "_005.tif", base + "_006.jpg"});
    }
}

// Scanner-style pages: gray and colour JPEG, Group 3 fax, and raw gray samples (which the
// library's own reader leaves to the toolkit) as PNG.
TEST_F(FcnvExtractTest, ScannerStylePagesInTheirOwnEncodings) {
    const zqsupport::Raster gray = zqsupport::GrayPattern(120, 90, 1);
    zqsupport::PdfPage raw;
    raw.width = gray.width;
    raw.height = gray.height;
    raw.filterEntry = "/Filter /ASCIIHexDecode";
    for (const std::uint8_t sample : gray.samples) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", sample);
        raw.data += hex;
    }
    raw.data += ">";
    zqsupport::WriteFileBytes(
        Path("scanner.pdf"),
        zqsupport::BuildScannerPdf(
            {zqsupport::JpegPage(zqsupport::ColorPattern(160, 200, 2)),
             zqsupport::CcittPage(zqsupport::BilevelPattern(176, 120, 3), Path("g3.tmp")),
             zqsupport::JpegPage(gray), raw}));
    ExtractAndCheck("scanner.pdf",
                    {"scanner_001.jpg", "scanner_002.tif", "scanner_003.jpg", "scanner_004.png"});
}

// A page whose first image in the file is a stamp that the scan covers or lies under: the
// library's reader takes the stamp, the toolkit's the scan; extract writes what load gives.
TEST_F(FcnvExtractTest, APageIsTheImageTheLibraryLoads) {
    const zqsupport::PdfPage scan = zqsupport::JpegPage(zqsupport::ColorPattern(340, 440, 5));
    zqsupport::WriteFileBytes(
        Path("colour.pdf"),
        zqsupport::BuildStampedScanPdf(zqsupport::JpegPage(zqsupport::ColorPattern(40, 40, 3)), scan, true));
    zqsupport::WriteFileBytes(
        Path("bilevel.pdf"),
        zqsupport::BuildStampedScanPdf(
            zqsupport::CcittPage(zqsupport::BilevelPattern(48, 40, 3), Path("g3.tmp")), scan, false));
    ExtractAndCheck("colour.pdf", {"colour.png"});
    ExtractAndCheck("bilevel.pdf", {"bilevel.tif"});
}

TEST_F(FcnvExtractTest, PagesAndRefusals) {
    std::vector<std::string> arguments = {"pdf", "-o", "scans.pdf"};
    for (const std::string& scan : Scans()) arguments.push_back(scan);
    ASSERT_EQ(Fcnv(arguments).status, 0);

    Outcome run = Fcnv({"extract", "scans.pdf", "-o", "some", "--pages", "5-,2"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(FolderEntries(Path("some")),
              (std::vector<std::string>{"scans_002.jpg", "scans_005.tif", "scans_006.jpg"}));

    run = Fcnv({"extract", "scans.pdf", "-o", "none", "--pages", "2,9"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              "fcnv extract: scans.pdf: --pages: page 9 is past the last page (there are 6 pages)\n");
    EXPECT_TRUE(FolderEntries(Path("none")).empty());

    run = Fcnv({"extract", "scan-01-colour.jpg", "-o", "none"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "fcnv extract: scan-01-colour.jpg: not a PDF (extract takes the images of PDF pages)\n");

    // A damaged PDF is named in the words info and load use for it.
    const std::string whole = ReadFile(Path("scans.pdf"));
    zqsupport::WriteFileBytes(Path("cut.pdf"), whole.substr(0, whole.size() / 2));
    run = Fcnv({"extract", "cut.pdf", "-o", "none"});
    EXPECT_EQ(run.status, 1);
    for (const Outcome& other : {Fcnv({"info", "cut.pdf"}), Fcnv({"load", "cut.pdf", "-o", "cut.bmp"})}) {
        EXPECT_EQ(other.status, 1);
        EXPECT_EQ(run.err, "fcnv extract" + other.err.substr(other.err.find(':')));
    }
    EXPECT_TRUE(FolderEntries(Path("none")).empty());
}

}  // namespace
}  // namespace fcnv_test
