// The PDFs that nine common tools make of colour, gray and bilevel scans (1, 3 and 10
// pages, made at test time by tests/pdf_input/make_tool_pdfs.sh): the library gives the
// page count that pdfinfo gives, and every page loaded through OpenPageFile and LoadPage
// equals the image pdfimages decodes for it, exactly for lossless encodings and within a
// small bound for JPEG and JPEG 2000; the 10-page files split into ten BMP files of those pages.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "load_fixture.h"
#include "outside_shell.h"

namespace {

// Poppler and libjpeg-turbo upsample subsampled chroma differently (a few levels at colour
// edges); a wrong colour space, page or component order is off by far more.
constexpr int kLossyBound = 16;

// The exit status is dropped. Callers look at the text or at the files the tool should have
// written.
std::string RunTool(const std::string& command) { return zqsupport::RunShell(command).output; }

// An unset variable gives an empty string, because building a std::string from a null pointer is
// undefined; SetUp turns the empty result into a failure.
std::string SetFolder() {
    const char* folder = std::getenv("ZQ_TOOL_PDFS");
    return folder != nullptr ? folder : "";
}

// pdfimages' PBM (P4: 1 is black) as gray samples.
bool ReadPbm(const std::string& path, zqsupport::Raster& out) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int width = 0, height = 0;
    in >> magic >> width >> height;
    // Reading the height stops at the whitespace byte that ends the header. Exactly one byte is
    // taken here, since the pixel data follows at once and may itself begin with a byte that looks
    // like whitespace.
    in.get();
    if (magic != "P4" || width <= 0 || height <= 0) return false;
    // Each row is padded to whole bytes: a width of 77 takes 10 bytes, whose last 3 bits are
    // unused.
    const std::size_t rowBytes = (std::size_t(width) + 7) / 8;
    std::vector<unsigned char> row(rowBytes);
    out = zqsupport::Raster(width, height, 1, std::vector<std::uint8_t>());
    out.samples.resize(std::size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        // A file that ends in the middle of the rows is refused, though `out` has been partly
        // filled by then.
        if (!in.read(reinterpret_cast<char*>(row.data()), std::streamsize(rowBytes))) return false;
        // The highest bit of a byte is its leftmost pixel: x = 10 is read from byte 1 after a
        // shift by 5. A set bit becomes 0 and a clear one 255.
        for (int x = 0; x < width; ++x)
            out.samples[std::size_t(y) * width + x] = ((row[x / 8] >> (7 - x % 8)) & 1) ? 0 : 255;
    }
    return true;
}

// Both strings go into the names of the generated PDFs, so they must match what the script writes.
struct ToolCase {
    const char* tool;
    const char* kind;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter in its
// messages.
void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.tool << "_" << c.kind; }

class ToolPdfSetTest : public ScratchTest, public ::testing::WithParamInterface<ToolCase> {
protected:
    // A failed assertion here skips the test body, but TearDown still runs, which is why it tests
    // the object for null.
    void SetUp() override {
        ScratchTest::SetUp();
        m_object = CreateImgFcnvClass();
        ASSERT_NE(m_object, nullptr) << "the toolkit and PDF-writer modules must be in the output folder";
        ASSERT_FALSE(SetFolder().empty()) << "ZQ_TOOL_PDFS names the generated set";
    }
    void TearDown() override {
        // The object is released before the base class ends the scratch folder's use.
        if (m_object != nullptr) m_object->Release();
        ScratchTest::TearDown();
    }

    // pdfimages' image of the page, and whether its encoding loses detail.
    bool Reference(const std::string& pdf, int page, zqsupport::Raster& out, bool* lossy) {
        // The listing begins with two heading lines, so the third line read describes the page's
        // first image. Its fields are taken by position, and the ninth is the encoding.
        const std::string p = std::to_string(page);
        std::istringstream list(RunTool("pdfimages -list -f " + p + " -l " + p + " " + zqsupport::ShellQuotePath(pdf)));
        std::string line;
        std::getline(list, line);
        std::getline(list, line);
        std::getline(list, line);
        std::istringstream fields(line);
        std::string pageField, num, type, width, height, color, comp, bpc, enc;
        fields >> pageField >> num >> type >> width >> height >> color >> comp >> bpc >> enc;
        *lossy = enc == "jpeg" || enc == "jpx";
        const std::string prefix = Scratch("ref-" + p);
        RunTool("pdfimages -f " + p + " -l " + p + " " + zqsupport::ShellQuotePath(pdf) + " " +
                zqsupport::ShellQuotePath(prefix));
        // pdfimages picks the extension by the kind of image and numbers its files from 000, so
        // the three possible names are tried in turn.
        if (zqsupport::ReadPnm(prefix + "-000.ppm", out) || zqsupport::ReadPnm(prefix + "-000.pgm", out)) return true;
        return ReadPbm(prefix + "-000.pbm", out);
    }

    // Page 1 is loaded by opening the file and later pages rely on that open file, so a caller
    // must ask for page 1 first. The page's own size and depth set the buffer size, and an empty
    // vector reports a failure.
    std::vector<std::uint8_t> LoadPage(const WideString& path, int page) {
        std::int32_t w = 0, h = 0, pages = 0;
        std::int16_t bits = 0;
        const FcnvResult info = m_object->GetImageInfoEx(path.c_str(), &w, &h, &bits, &pages, page);
        EXPECT_EQ(info, FCNV_OK) << "information of page " << page;
        if (info != FCNV_OK) return {};
        std::vector<std::uint8_t> buffer(DibSizeFor(w, h, bits));
        const FcnvResult r = page == 1 ? m_object->OpenPageFile(path.c_str(), buffer.data(), std::uint32_t(buffer.size()))
                                       : m_object->LoadPage(page, buffer.data(), std::uint32_t(buffer.size()));
        EXPECT_EQ(r, FCNV_OK) << "load of page " << page;
        return r == FCNV_OK ? buffer : std::vector<std::uint8_t>{};
    }

    IImgFcnv* m_object = nullptr;
};

TEST_P(ToolPdfSetTest, PageCountsAndEveryPageMatchOutsideReaders) {
    for (int pages : {1, 3, 10}) {
        const std::string pdf = SetFolder() + "/" + GetParam().tool + "-" + GetParam().kind + "-" +
                                std::to_string(pages) + ".pdf";
        SCOPED_TRACE(pdf);
        const std::string info = RunTool("pdfinfo " + zqsupport::ShellQuotePath(pdf));
        ASSERT_NE(info.find("Pages:"), std::string::npos) << "pdfinfo reads the file";
        // The offset of 6 skips the text "Pages:", and atoi passes over the blanks before the
        // number.
        const int expected = std::atoi(info.c_str() + info.find("Pages:") + 6);
        ASSERT_EQ(expected, pages);
        const WideString path = zqsupport::Wide(pdf);
        std::vector<std::vector<std::uint8_t>> pageDibs;
        std::int32_t w = 0, h = 0, count = 0;
        std::int16_t bits = 0;
        ASSERT_EQ(m_object->GetImageInfoEx(path.c_str(), &w, &h, &bits, &count, 1), FCNV_OK);
        EXPECT_EQ(count, expected);
        for (int page = 1; page <= pages; ++page) {
            zqsupport::Raster reference;
            bool lossy = false;
            ASSERT_TRUE(Reference(pdf, page, reference, &lossy)) << "page " << page;
            const std::vector<std::uint8_t> dib = LoadPage(path, page);
            DibView view;
            ASSERT_TRUE(DibView::Parse(dib, view)) << "page " << page;
            ASSERT_EQ(view.width, reference.width) << "page " << page;
            // A DIB's height is negative when its rows are stored top down, so only its magnitude
            // is compared.
            ASSERT_EQ(std::abs(view.height), reference.height) << "page " << page;
            int largest = 0;
            for (int y = 0; y < reference.height; ++y) {
                for (int x = 0; x < reference.width; ++x) {
                    std::uint8_t rgb[3];
                    view.Rgb(x, y, rgb);
                    for (int c = 0; c < 3; ++c) {
                        // A gray reference has one sample per pixel, which is held against all
                        // three channels; a tint in the loaded page thus counts as a difference.
                        const int ref = reference.samples[(std::size_t(y) * reference.width + x) * reference.components +
                                                          (reference.components == 3 ? c : 0)];
                        largest = std::max(largest, std::abs(ref - int(rgb[c])));
                    }
                }
            }
            EXPECT_LE(largest, lossy ? kLossyBound : 0) << "page " << page;
            // The DIBs are kept for the comparison with the split files, which is made for the
            // 10-page PDF only.
            if (pages == 10) pageDibs.push_back(dib);
        }
        // The page file is closed before the split, and before the next PDF is opened.
        m_object->ClosePageFile();
        if (pages != 10) continue;
        // Split into BMP files: one per page, each the page's pixels.
        const std::string folder = Scratch("split");
        // Starting from an empty folder ensures that the files found below come from this split.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directory(folder);
        std::int32_t splitCount = 0;
        ASSERT_EQ(m_object->SplitToBmpFiles(path.c_str(), zqsupport::Wide(folder).c_str(), &splitCount, nullptr, 0), FCNV_OK);
        EXPECT_EQ(splitCount, 10);
        const std::string base = std::string(GetParam().tool) + "-" + GetParam().kind + "-10";
        for (int page = 1; page <= 10; ++page) {
            char name[16];
            // Page 1 gives "_001.BMP" and page 10 "_010.BMP", each 9 characters with the
            // terminator.
            std::snprintf(name, sizeof name, "_%03d.BMP", page);
            std::ifstream in(folder + "/" + base + name, std::ios::binary);
            const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            ASSERT_GT(file.size(), 14u) << "page " << page << " has its BMP file";
            // A BMP file is a 14-byte file header followed by a packed DIB, so dropping those
            // bytes leaves what DibView can parse.
            const std::vector<std::uint8_t> packed(file.begin() + 14, file.end());
            DibView bmp, dib;
            ASSERT_TRUE(DibView::Parse(packed, bmp));
            ASSERT_TRUE(DibView::Parse(pageDibs[std::size_t(page - 1)], dib));
            ASSERT_EQ(bmp.width, dib.width);
            ASSERT_EQ(std::abs(bmp.height), std::abs(dib.height));
            // Decoded colours are compared rather than bytes, and the count tells a few stray
            // pixels from a wrong page.
            int differing = 0;
            for (int y = 0; y < std::abs(dib.height); ++y)
                for (int x = 0; x < dib.width; ++x) {
                    std::uint8_t a[3], b[3];
                    bmp.Rgb(x, y, a);
                    dib.Rgb(x, y, b);
                    if (a[0] != b[0] || a[1] != b[1] || a[2] != b[2]) ++differing;
                }
            EXPECT_EQ(differing, 0) << "page " << page;
        }
    }
}

// Nine tools with three kinds each make 27 cases, and every case reads three PDFs.
const ToolCase kCases[] = {
    {"img2pdf", "colour"},      {"img2pdf", "gray"},      {"img2pdf", "bilevel"},
    {"tiff2pdf", "colour"},     {"tiff2pdf", "gray"},     {"tiff2pdf", "bilevel"},
    {"imagemagick", "colour"},  {"imagemagick", "gray"},  {"imagemagick", "bilevel"},
    {"graphicsmagick", "colour"}, {"graphicsmagick", "gray"}, {"graphicsmagick", "bilevel"},
    {"ghostscript", "colour"},  {"ghostscript", "gray"},  {"ghostscript", "bilevel"},
    {"ocrmypdf", "colour"},     {"ocrmypdf", "gray"},     {"ocrmypdf", "bilevel"},
    {"qpdf", "colour"},         {"qpdf", "gray"},         {"qpdf", "bilevel"},
    {"mutool", "colour"},       {"mutool", "gray"},       {"mutool", "bilevel"},
    {"tesseract", "colour"},    {"tesseract", "gray"},    {"tesseract", "bilevel"},
};

INSTANTIATE_TEST_SUITE_P(Tools, ToolPdfSetTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ToolCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and needs them unique, which a new tool's name must respect.
                             return std::string(info.param.tool) + "_" + info.param.kind;
                         });

}  // namespace
