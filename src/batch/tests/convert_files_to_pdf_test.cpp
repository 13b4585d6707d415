// The batch job through a real conversion object, the real toolkit and the real PDF
// writer; the PDFs are judged by qpdf and poppler and read back by the library itself.
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <omp.h>

#include <gtest/gtest.h>

#include "ZqPmFcnv.h"
#include "frame/lead_bitmap.h"
#include "frame/pdf_writer_binding.h"
#include "frame/toolkit_binding.h"
#include "winapi.h"
#include "batch_fixtures.h"
#include "scanner_pdf.h"
#include "temp_root.h"

namespace {

using namespace batchtest;

// ColourPattern divides by these same two numbers, so its red and green stay below 256 on the full
// page. The expected sizes in the tests are written out as literals and must change along with
// them.
constexpr int kWidth = 320;
constexpr int kHeight = 240;

// Tool output with every run of spaces made one, so that column widths do not matter.
std::string Squeezed(const std::string& text) {
    // A run at the start of a line also shrinks to one space rather than vanishing. The searches
    // that begin with a space, such as the one for page 1 and image 0, depend on that.
    std::string out;
    for (char c : text) {
        if (c == ' ' && !out.empty() && out.back() == ' ') continue;
        out.push_back(c);
    }
    return out;
}

// Holds one conversion object and three scratch folders per test: one as the temporary root, one
// for the input scans, one for the results. Keeping them apart lets a test count leftover page
// files without seeing its own inputs or PDFs.
class BatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A temporary folder of this test's own, so that counts of leftovers are exact.
        SetTempRoot(tmp_.Path());
        // The writer's documents carry their creation time; fixed, the same pages give the same bytes.
        setenv("SOURCE_DATE_EPOCH", "1767225600", 1);
        // When this fails, the assertion below leaves SetUp early and the test body is skipped,
        // but TearDown still runs; hence its null check.
        object_ = CreateImgFcnvClass();
        ASSERT_NE(object_, nullptr) << "modules not available";
        WriteBmp(in_.File("text.bmp"), kWidth, kHeight, 1, 200, BilevelPattern);
        WriteBmp(in_.File("photo.bmp"), kWidth, kHeight, 24, 150, ColourPattern);
        WriteBmp(in_.File("photo2.bmp"), kWidth / 2, kHeight / 2, 24, 300, ColourPattern);
        // The file exists and begins with the BMP signature, so what fails later is reading its
        // content, not finding it.
        std::ofstream(in_.File("broken.bmp")) << "BM this is no bitmap";
    }
    void TearDown() override {
        if (object_ != nullptr) object_->Release();
        // The variable outlives the fixture, so it is reset here, before the folder it names is
        // removed with the members.
        SetTempRoot("");
    }

    // Runs one job over names in the input folder. The default count of -100 stands for the whole
    // list, so it cannot be passed as a real count; the arguments test calls the object directly
    // for its negative counts.
    FcnvResult Convert(std::vector<WideString> names, const std::string& output,
                       bool bilevel = false, std::int32_t quality = 3,
                       const WCHAR* setup = nullptr, std::uint8_t mode = 0, std::int32_t count = -100) {
        // The list handed to the object holds bare pointers into these members. They are rebuilt
        // on each call, because pointers from an earlier call refer to strings that are now
        // replaced.
        names_ = std::move(names);
        pointers_.clear();
        for (const WideString& name : names_) pointers_.push_back(name.c_str());
        folder_ = Wide(in_.Path()) + WIDE("\\");
        const ImageFileList list{folder_.c_str(), static_cast<std::int32_t>(pointers_.size()), 0,
                                 pointers_.data()};
        if (count == -100) count = list.nameCount;
        const WideString out = Wide(output);
        return object_->ConvertFilesToPdf(&list, count, bilevel, out.c_str(), quality, setup, mode);
    }

    static std::string PdfImages(const std::string& pdf) { return Squeezed(RunTool("pdfimages -list " + Q(pdf))); }

    TempDir tmp_;
    TempDir in_;
    TempDir out_;
    IImgFcnv* object_ = nullptr;
    std::vector<WideString> names_;
    std::vector<const WCHAR*> pointers_;
    WideString folder_;
};

// Three scans of different depth and resolution make the page order visible: each page has its own
// combination of encoding and size. Missing tools fail the test instead of skipping it.
TEST_F(BatchTest, BilevelAndColourScansBecomeCcittAndJpegPagesInListOrder) {
    ASSERT_TRUE(HaveTool("pdfimages") && HaveTool("qpdf")) << "poppler-utils/qpdf missing";
    const std::string pdf = out_.File("out.pdf");
    ASSERT_EQ(Convert({WIDE("text.bmp"), WIDE("photo.bmp"), WIDE("photo2.bmp")}, pdf), FCNV_OK);

    int status = 0;
    const std::string check = RunTool("qpdf --check " + Q(pdf), &status);
    EXPECT_EQ(status, 0) << check;

    const std::string images = PdfImages(pdf);
    // page num type width height color comp bpc enc
    EXPECT_NE(images.find(" 1 0 image 320 240 gray 1 1 ccitt"), std::string::npos) << images;
    // The two leading numbers are the page and the image, so a match proves the position in the
    // document as well as the encoding.
    EXPECT_NE(images.find(" 2 1 image 320 240 rgb 3 8 jpeg"), std::string::npos) << images;
    EXPECT_NE(images.find(" 3 2 image 160 120 rgb 3 8 jpeg"), std::string::npos) << images;

    // Page sizes follow the resolution: 320 px at 200 dpi is 115.2 pt, at 150 dpi 153.6 pt.
    const std::string info = Squeezed(RunTool("pdfinfo -f 1 -l 3 " + Q(pdf)));
    EXPECT_NE(info.find("Page 1 size: 115.2 x 86.4 pts"), std::string::npos) << info;
    EXPECT_NE(info.find("Page 2 size: 153.6 x 115.2 pts"), std::string::npos) << info;
    // The third scan is half as large at 300 dpi: 160 / 300 * 72 is 38.4 pt and 120 / 300 * 72 is
    // 28.8 pt.
    EXPECT_NE(info.find("Page 3 size: 38.4 x 28.8 pts"), std::string::npos) << info;
    EXPECT_TRUE(BatchTempFiles().empty());
}

// A scan whose page would pass 200 inches (14400 points) on a side at its resolution, which
// viewers clip or refuse, gets a page within that, its image keeping every pixel.
TEST_F(BatchTest, APageLongerThanViewersShowIsScaledToFit) {
    ASSERT_TRUE(HaveTool("pdfinfo") && HaveTool("pdfimages")) << "poppler-utils missing";
    WriteBmp(in_.File("long.bmp"), 3000, 2000, 1, 10, BilevelPattern);
    const std::string pdf = out_.File("long.pdf");
    ASSERT_EQ(Convert({WIDE("long.bmp"), WIDE("text.bmp")}, pdf), FCNV_OK);
    const std::string info = Squeezed(RunTool("pdfinfo -f 1 -l 2 " + Q(pdf)));
    EXPECT_NE(info.find("Page 1 size: 14400 x 9600 pts"), std::string::npos) << info;
    EXPECT_NE(info.find("Page 2 size: 115.2 x 86.4 pts"), std::string::npos) << info;
    const std::string images = PdfImages(pdf);
    EXPECT_NE(images.find(" 1 0 image 3000 2000 gray 1 1 ccitt"), std::string::npos) << images;
}

// Counts the pixels of a PBM file that differ from the bilevel pattern.
int WrongPixels(const std::string& pbmPath) {
    // A file that is missing or has another format or size returns -1, which no caller can mistake
    // for zero wrong pixels.
    std::ifstream pbm(pbmPath, std::ios::binary);
    std::string magic;
    int width = 0, height = 0;
    pbm >> magic >> width >> height;
    // Exactly one whitespace byte separates the header from the data. Skipping more could swallow
    // pixel bytes that happen to look like whitespace.
    pbm.get();
    if (magic != "P4" || width != kWidth || height != kHeight) return -1;
    // PBM rows are padded to whole bytes, not to 32-bit words as in a BMP: 320 pixels take 40
    // bytes.
    const int stride = (width + 7) / 8;
    std::vector<unsigned char> bits(static_cast<std::size_t>(stride * height));
    pbm.read(reinterpret_cast<char*>(bits.data()), static_cast<std::streamsize>(bits.size()));
    int wrong = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // In a PBM a set bit is black, the reverse of BilevelPattern, where 0 is black; the
            // comparison below bridges the two. The leftmost pixel is the top bit of its byte.
            const bool black = (bits[static_cast<std::size_t>(y * stride + x / 8)] >> (7 - x % 8)) & 1;
            if (black != (BilevelPattern(x, y) == 0)) ++wrong;
        }
    }
    return wrong;
}

// Poppler decodes the page's CCITT data to exactly the scanned bits, and mupdf renders the
// page at its resolution pixel for pixel. (Poppler's renderer smooths 1-bit images when it
// maps them to the page, whoever wrote the PDF, so its rendering is no exact judge.)
TEST_F(BatchTest, BilevelPagesDecodeAndRenderExactly) {
    ASSERT_TRUE(HaveTool("pdfimages") && HaveTool("mutool")) << "poppler-utils/mupdf-tools missing";
    const std::string pdf = out_.File("text.pdf");
    ASSERT_EQ(Convert({WIDE("text.bmp")}, pdf), FCNV_OK);
    RunTool("pdfimages " + Q(pdf) + " " + Q(out_.File("image")));
    EXPECT_EQ(WrongPixels(out_.File("image-000.pbm")), 0);
    // The rendering resolution must equal the scan's 200 dpi: the 115.2 pt wide page then becomes
    // 320 pixels, one for each scanned pixel, and no scaling blurs the comparison.
    RunTool("mutool draw -r 200 -c mono -o " + Q(out_.File("page.pbm")) + " " + Q(pdf) + " 1");
    EXPECT_EQ(WrongPixels(out_.File("page.pbm")), 0);
}

// Colour pages render within the JPEG error of the chosen quality.
TEST_F(BatchTest, ColourPagesRenderWithinTheJpegError) {
    ASSERT_TRUE(HaveTool("pdftoppm")) << "poppler-utils missing";
    const std::string pdf = out_.File("photo.pdf");
    ASSERT_EQ(Convert({WIDE("photo.bmp")}, pdf, false, 5), FCNV_OK);
    // At the scan's own 150 dpi the 153.6 pt wide page renders to 320 pixels, so samples can be
    // compared by position.
    RunTool("pdftoppm -r 150 " + Q(pdf) + " " + Q(out_.File("page")));
    std::ifstream ppm(out_.File("page-1.ppm"), std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maxValue = 0;
    ppm >> magic >> width >> height >> maxValue;
    ppm.get();
    ASSERT_EQ(magic, "P6");
    ASSERT_EQ(width, kWidth);
    ASSERT_EQ(height, kHeight);
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width * height * 3));
    ppm.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    double totalError = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t expected = ColourPattern(x, y);
            for (int c = 0; c < 3; ++c) {
                // PPM samples come as red, green, blue, so channel 0 takes the bits from 16 up,
                // channel 1 those from 8 and channel 2 the lowest eight.
                const int want = static_cast<int>((expected >> (16 - 8 * c)) & 0xFF);
                totalError += std::abs(rgb[static_cast<std::size_t>((y * width + x) * 3 + c)] - want);
            }
        }
    }
    // The error is averaged over 320 * 240 * 3 = 230400 samples, so a few strongly wrong pixels
    // can hide in it; the test judges the page as a whole.
    EXPECT_LT(totalError / (width * height * 3), 3.0) << "mean absolute error per sample";
}

TEST_F(BatchTest, TheLibraryReadsBackEveryPageItWrote) {
    const std::string pdf = out_.File("back.pdf");
    ASSERT_EQ(Convert({WIDE("text.bmp"), WIDE("photo.bmp"), WIDE("photo2.bmp")}, pdf), FCNV_OK);
    const WideString path = Wide(pdf);
    // Width, height and bits per pixel by page, in the order of the list above. The array starts
    // at 0 while pages count from 1, hence the page - 1 below.
    const int expected[][3] = {{320, 240, 1}, {320, 240, 24}, {160, 120, 24}};
    for (int page = 1; page <= 3; ++page) {
        std::int32_t width = 0, height = 0, pages = 0;
        std::int16_t bits = 0;
        ASSERT_EQ(object_->GetImageInfoEx(path.c_str(), &width, &height, &bits, &pages, page), FCNV_OK);
        EXPECT_EQ(pages, 3);
        EXPECT_EQ(width, expected[page - 1][0]);
        EXPECT_EQ(height, expected[page - 1][1]);
        EXPECT_EQ(bits, expected[page - 1][2]);
    }
    // One mebibyte is ample: the largest page here takes 320 * 3 * 240 = 230400 bytes of pixels
    // plus its header.
    std::vector<std::uint8_t> buffer(1 << 20);
    ASSERT_EQ(object_->OpenPageFile(path.c_str(), buffer.data(), static_cast<std::uint32_t>(buffer.size())), FCNV_OK);
    for (int page = 1; page <= 3; ++page) {
        ASSERT_EQ(object_->LoadPage(page, buffer.data(), static_cast<std::uint32_t>(buffer.size())), FCNV_OK) << page;
        std::int32_t width;
        // The width lies 4 bytes into the DIB header. Copying it out avoids reading an integer
        // through a byte pointer.
        std::memcpy(&width, buffer.data() + 4, 4);
        EXPECT_EQ(width, expected[page - 1][0]);
    }
    object_->ClosePageFile();
}

// A page that draws a 200 x 200 stamp and a 1700 x 2200 colour scan, the stamp's image
// first in the file: the library's own reader takes the page's image in file order (the
// stamp), the toolkit's the largest it draws (the scan). An input is read by one reader in
// every slot and phase: the information, the load, the page walk and the job's page all
// show the stamp, at its own depth.
struct StampedScan {
    const char* name;
    bool bilevelStamp;
    bool stampOver;
};

void PrintTo(const StampedScan& c, std::ostream* os) { *os << c.name; }

class StampedScanTest : public BatchTest, public ::testing::WithParamInterface<StampedScan> {};

// Size and depth of the packed DIB at the start of a buffer.
std::vector<int> DibSize(const std::vector<std::uint8_t>& dib) {
    std::int32_t width = 0, height = 0;
    std::uint16_t bits = 0;
    std::memcpy(&width, dib.data() + 4, 4);
    std::memcpy(&height, dib.data() + 8, 4);
    std::memcpy(&bits, dib.data() + 14, 2);
    return {width, std::abs(height), bits};
}

TEST_P(StampedScanTest, InformationLoadsAndTheJobShowTheSameImage) {
    const bool bilevel = GetParam().bilevelStamp;
    const zqsupport::PdfPage stamp =
        bilevel ? zqsupport::CcittPage(zqsupport::BilevelPattern(200, 200, 3), in_.File("g3.tmp"))
                : zqsupport::JpegPage(zqsupport::ColorPattern(200, 200, 3));
    const zqsupport::PdfPage scan = zqsupport::JpegPage(zqsupport::ColorPattern(1700, 2200, 5));
    zqsupport::WriteFileBytes(in_.File("stamped.pdf"),
                              zqsupport::BuildStampedScanPdf(stamp, scan, GetParam().stampOver));
    const WideString input = Wide(in_.File("stamped.pdf"));
    const std::vector<int> expected = {200, 200, bilevel ? 1 : 24};

    std::int32_t width = 0, height = 0, pages = 0;
    std::int16_t bits = 0;
    ASSERT_EQ(object_->GetImageInfo(input.c_str(), &width, &height, &bits, &pages), FCNV_OK);
    EXPECT_EQ((std::vector<int>{width, height, bits}), expected) << "the information";
    std::vector<std::uint8_t> buffer(32 << 20);
    const auto size = static_cast<std::uint32_t>(buffer.size());
    ASSERT_EQ(object_->LoadImageFile(input.c_str(), buffer.data(), size), FCNV_OK);
    EXPECT_EQ(DibSize(buffer), expected) << "the load";
    const FcnvResult opened = object_->OpenPageFile(input.c_str(), buffer.data(), size);
    ASSERT_TRUE(opened == FCNV_OK || opened == FCNV_E_SINGLE_PAGE) << opened;
    if (opened == FCNV_OK) {
        EXPECT_EQ(DibSize(buffer), expected) << "the walk's first page";
    }
    object_->ClosePageFile();

    const std::string pdf = out_.File("job.pdf");
    ASSERT_EQ(Convert({WIDE("stamped.pdf"), WIDE("photo.bmp")}, pdf), FCNV_OK);
    ASSERT_EQ(object_->GetImageInfo(Wide(pdf).c_str(), &width, &height, &bits, &pages), FCNV_OK);
    EXPECT_EQ(pages, 2);
    EXPECT_EQ((std::vector<int>{width, height, bits}), expected) << "the job's page";
    EXPECT_TRUE(BatchTempFiles().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Stamps, StampedScanTest,
    ::testing::Values(StampedScan{"BilevelUnder", true, false}, StampedScan{"BilevelOver", true, true},
                      StampedScan{"ColourUnder", false, false}, StampedScan{"ColourOver", false, true}),
    [](const ::testing::TestParamInfo<StampedScan>& info) { return std::string(info.param.name); });

TEST_F(BatchTest, BilevelFlagAndLoadSettingChooseTheEncoding) {
    ASSERT_TRUE(HaveTool("pdfimages")) << "poppler-utils missing";
    const std::string all = out_.File("all.pdf");
    // The flag alone turns the colour scan into a bilevel page. The search for "jpeg" covers the
    // whole listing, so neither page may have kept a colour encoding.
    ASSERT_EQ(Convert({WIDE("text.bmp"), WIDE("photo.bmp")}, all, true), FCNV_OK);
    std::string images = PdfImages(all);
    EXPECT_EQ(images.find("jpeg"), std::string::npos) << images;
    EXPECT_NE(images.find(" 2 1 image 320 240 gray 1 1 ccitt"), std::string::npos) << images;

    // The setting belongs to the object and lasts beyond one job, so the third part of the test
    // has to set its own value. With the flag off, the setting decides: 24 makes the bilevel scan
    // a JPEG page, and 1 makes the colour scan a CCITT page.
    object_->SetLoadBitsPerPixel(24);
    const std::string colour = out_.File("colour.pdf");
    ASSERT_EQ(Convert({WIDE("text.bmp")}, colour), FCNV_OK);
    images = PdfImages(colour);
    EXPECT_NE(images.find("jpeg"), std::string::npos) << "a 1-bit scan seen as 24 bits: " << images;

    object_->SetLoadBitsPerPixel(1);
    const std::string bilevel = out_.File("bilevel.pdf");
    ASSERT_EQ(Convert({WIDE("photo.bmp")}, bilevel), FCNV_OK);
    EXPECT_NE(PdfImages(bilevel).find("ccitt"), std::string::npos);
}

TEST_F(BatchTest, SetupTextAndModeFlag) {
    ASSERT_TRUE(HaveTool("pdfinfo")) << "poppler-utils missing";
    struct Case {
        const WCHAR* text;
        std::uint8_t mode;
        const char* title;  // null: no title
        bool a4;
    };
    // The rows separate three effects. The A4 page appears for an empty text with mode 1, but not
    // for a null text or for modes 0 and 7. Text without a key becomes the title as a whole, while
    // text with keys gives the title from its Title entry.
    const Case cases[] = {
        {nullptr, 1, nullptr, false},
        {WIDE(""), 0, nullptr, false},
        {WIDE(""), 1, nullptr, true},
        {WIDE(""), 7, nullptr, false},
        {WIDE("Quarterly scans"), 1, "Quarterly scans", false},
        {WIDE("Title=Invoices;Author=Scanner"), 0, "Invoices", false},
    };
    for (const Case& c : cases) {
        // The same path serves all the cases, so each job also has to replace the PDF of the one
        // before.
        const std::string pdf = out_.File("setup.pdf");
        ASSERT_EQ(Convert({WIDE("photo.bmp")}, pdf, false, 3, c.text, c.mode), FCNV_OK);
        const std::string info = Squeezed(RunTool("pdfinfo " + Q(pdf)));
        if (c.title != nullptr) {
            EXPECT_NE(info.find(std::string("Title: ") + c.title), std::string::npos) << info;
        } else {
            EXPECT_EQ(info.find("Title:"), std::string::npos) << info;
        }
        // The scan's natural page is 153.6 x 115.2 pt, so pdfinfo can name A4 only when the job
        // changed the page size.
        EXPECT_EQ(info.find("(A4)") != std::string::npos,
                  c.a4)
            << info;
    }
}

// A title character the writer's code page lacks becomes "?", never a look-alike ("Ł" is
// no "L"); the characters it holds stay. The test asks the code page which it holds.
TEST_F(BatchTest, TitleCharactersTheCodePageLacksBecomeQuestionMarks) {
    ASSERT_TRUE(HaveTool("pdfinfo")) << "poppler-utils missing";
    struct Character {
        WCHAR wide;
        const char* utf8;
    };
    const Character title[] = {{0x0141, "\u0141"}, {0x00F3, "\u00F3"}, {'d', "d"}, {0x017A, "\u017A"}};
    WideString text = WIDE("Title=");
    std::string expected = "Title: ";
    for (const Character& c : title) {
        const WCHAR alone[] = {c.wide, 0};
        char narrow[8] = {};
        WCHAR back[4] = {};
        const bool held =
            WideCharToMultiByte(CP_THREAD_ACP, 0, alone, -1, narrow, sizeof narrow, nullptr, nullptr) > 0 &&
            MultiByteToWideChar(CP_THREAD_ACP, 0, narrow, -1, back, 4) > 0 && back[0] == c.wide;
        text += c.wide;
        expected += held ? c.utf8 : "?";
    }
    const std::string pdf = out_.File("title.pdf");
    ASSERT_EQ(Convert({WIDE("photo.bmp")}, pdf, false, 3, text.c_str()), FCNV_OK);
    const std::string info = Squeezed(RunTool("pdfinfo " + Q(pdf)));
    EXPECT_NE(info.find(expected + "\n"), std::string::npos) << info;
}

// A user's temporary folder that the writer's code page cannot hold (a name in another
// script) still gives the document, and its page files go.
TEST_F(BatchTest, ATemporaryFolderOutsideTheCodePageGivesTheDocument) {
    ASSERT_TRUE(HaveTool("pdfimages")) << "poppler-utils missing";
    const std::filesystem::path temp =
        std::filesystem::path(tmp_.Path()) / std::filesystem::path(WIDE("temp-\u65E5\u672C"));
    std::filesystem::create_directory(temp);
    zqsupport::SetTempRootPath(temp);
    const std::string pdf = out_.File("out.pdf");
    ASSERT_EQ(Convert({WIDE("text.bmp"), WIDE("photo.bmp")}, pdf), FCNV_OK);
    const std::string images = PdfImages(pdf);
    EXPECT_NE(images.find(" 1 0 image 320 240 gray 1 1 ccitt"), std::string::npos) << images;
    EXPECT_NE(images.find(" 2 1 image 320 240 rgb 3 8 jpeg"), std::string::npos) << images;
    std::vector<std::filesystem::path> left;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(temp))
        if (entry.path().filename().string().rfind("PMT", 0) == 0) left.push_back(entry.path());
    EXPECT_TRUE(left.empty());
}

TEST_F(BatchTest, ArgumentsAreCheckedBeforeAnythingIsWritten) {
    const std::string pdf = out_.File("never.pdf");
    const WideString out = Wide(pdf);
    const WideString folder = Wide(in_.Path());
    // The null second name serves both outcomes: a count of 2 reaches it and is refused, a count
    // of 1 stops before it and succeeds.
    const WCHAR* names[] = {WIDE("photo.bmp"), nullptr};
    const ImageFileList good{folder.c_str(), 2, 0, names};
    const ImageFileList noFolder{nullptr, 1, 0, names};
    const ImageFileList negative{folder.c_str(), -1, 0, names};
    const ImageFileList noNames{folder.c_str(), 1, 0, nullptr};
    struct Case {
        const char* what;
        const ImageFileList* list;
        std::int32_t count;
        const WCHAR* output;
        FcnvResult expected;
    };
    // A list with a negative length is refused even for a count of 0, while a valid list with a
    // count of 0 or less is accepted as nothing to do. The count may not exceed the length of the
    // list, as the row with 3 against 2 shows.
    const Case cases[] = {
        {"null list", nullptr, 1, out.c_str(), FCNV_E_BAD_ARGUMENT},
        {"null output", &good, 1, nullptr, FCNV_E_BAD_ARGUMENT},
        {"null folder", &noFolder, 1, out.c_str(), FCNV_E_BAD_ARGUMENT},
        {"negative name count", &negative, 0, out.c_str(), FCNV_E_BAD_ARGUMENT},
        {"count above the list", &good, 3, out.c_str(), FCNV_E_BAD_ARGUMENT},
        {"null names", &noNames, 1, out.c_str(), FCNV_E_BAD_ARGUMENT},
        {"null name among those used", &good, 2, out.c_str(), FCNV_E_BAD_ARGUMENT},
        {"count zero", &good, 0, out.c_str(), FCNV_OK},
        {"negative count", &good, -4, out.c_str(), FCNV_OK},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(object_->ConvertFilesToPdf(c.list, c.count, false, c.output, 3, nullptr, 0), c.expected) << c.what;
        // This holds for the accepted rows too: a job without items succeeds but creates no
        // document.
        EXPECT_FALSE(std::filesystem::exists(pdf)) << c.what << ": nothing written";
    }
    EXPECT_EQ(object_->ConvertFilesToPdf(&good, 1, false, out.c_str(), 3, nullptr, 0), FCNV_OK)
        << "a null name after the ones used is accepted";
}

// A failed job leaves the file that stood at the output path byte for byte, and nothing
// beside it: the document is written under a name of its own and moved over the output only
// when complete.
TEST_F(BatchTest, AFailedJobLeavesAnEarlierOutputAsItWas) {
    std::ofstream(in_.File("refused.pdf")) << "%PDF-1.3\nno dictionaries at all\n";
    struct Case {
        const char* what;
        std::vector<WideString> names;
        FcnvResult expected;
    };
    const Case cases[] = {
        {"the only input missing", {WIDE("missing.bmp")}, FCNV_E_DIB_CONVERSION},
        {"an unreadable file in the first pass",
         {WIDE("photo.bmp"), WIDE("broken.bmp"), WIDE("text.bmp")},
         FCNV_E_DIB_CONVERSION},
        {"a PDF neither reader takes", {WIDE("photo.bmp"), WIDE("refused.pdf")}, FCNV_E_DIB_CONVERSION},
    };
    const std::string pdf = out_.File("out.pdf");
    const std::string precious = "precious\n";
    for (const Case& c : cases) {
        zqsupport::WriteFileBytes(pdf, precious);
        EXPECT_EQ(Convert(c.names, pdf), c.expected) << c.what;
        EXPECT_EQ(zqsupport::ReadFileBytes(pdf), precious) << c.what << ": the earlier file is kept";
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(out_.Path()))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"out.pdf"}) << c.what << ": nothing left beside it";
        EXPECT_TRUE(BatchTempFiles().empty()) << c.what;
    }
    ASSERT_EQ(Convert({WIDE("photo.bmp")}, pdf), FCNV_OK);
    EXPECT_EQ(zqsupport::ReadFileBytes(pdf).rfind("%PDF-1.3", 0), 0u) << "a job that succeeds replaces it";
}

TEST_F(BatchTest, PdfInputsBecomePagesOfTheImageTheFirstPassRead) {
    const std::string source = out_.File("source.pdf");
    ASSERT_EQ(Convert({WIDE("photo.bmp")}, source), FCNV_OK);
    std::filesystem::copy_file(source, in_.File("scan.pdf"));
    const std::string pdf = out_.File("mixed.pdf");
    ASSERT_EQ(Convert({WIDE("photo.bmp"), WIDE("scan.pdf"), WIDE("text.bmp")}, pdf), FCNV_OK);
    EXPECT_NE(Squeezed(RunTool("pdfinfo " + Q(pdf))).find("Pages: 3"), std::string::npos);

    // An image dictionary one pixel wider than its JPEG data: the reader copies the data as
    // it is, and the conversion reads the page as the first pass did, through the reader's
    // extraction, whose JPEG the toolkit decodes at its own size (the toolkit reading the
    // PDF itself would refuse the page).
    zqsupport::PdfPage lying = zqsupport::JpegPage(zqsupport::GrayPattern(40, 30, 2));
    lying.width += 1;
    zqsupport::WriteFileBytes(in_.File("lying.pdf"), zqsupport::BuildScannerPdf({lying}));
    const std::string kept = out_.File("kept.pdf");
    ASSERT_EQ(Convert({WIDE("photo.bmp"), WIDE("lying.pdf"), WIDE("text.bmp")}, kept), FCNV_OK);
    std::int32_t width = 0, height = 0, pages = 0;
    std::int16_t bits = 0;
    ASSERT_EQ(object_->GetImageInfoEx(Wide(kept).c_str(), &width, &height, &bits, &pages, 2), FCNV_OK);
    EXPECT_EQ((std::vector<int>{pages, width, height, bits}), (std::vector<int>{3, 40, 30, 24}));
    EXPECT_TRUE(BatchTempFiles().empty()) << "the page images of the conversion are removed";
}

// The pixels of a packed 1-bit DIB as luminance, rows from the top; empty when it is not one.
std::vector<std::uint8_t> BilevelPixels(const std::vector<std::uint8_t>& dib, int width, int height) {
    // Width, height and depth sit at offsets 4, 8 and 14 of the DIB header. They are read before
    // the size check below, so the buffer must hold at least 16 bytes.
    std::int32_t w = 0, h = 0;
    std::uint16_t bits = 0;
    std::memcpy(&w, dib.data() + 4, 4);
    std::memcpy(&h, dib.data() + 8, 4);
    std::memcpy(&bits, dib.data() + 14, 2);
    // DIB rows are padded to 32-bit words: 827 pixels take 26 words, or 104 bytes.
    const std::size_t stride = (std::size_t(width) + 31) / 32 * 4;
    // The pixels start at 48, after a 40-byte header and two palette entries of 4 bytes. The
    // height may be negative, which marks rows stored from the top, so its absolute value is
    // compared.
    if (bits != 1 || w != width || std::abs(h) != height || dib.size() < 48 + stride * std::size_t(height)) return {};
    std::vector<std::uint8_t> pixels(std::size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* line = dib.data() + 48 + stride * std::size_t(h > 0 ? height - 1 - y : y);
        // Each bit is looked up in the palette and the green byte of its entry is taken. Two DIBs
        // with opposite palettes and inverted bits therefore still compare equal if they look the
        // same.
        for (int x = 0; x < width; ++x)
            pixels[std::size_t(y) * width + x] = dib[40 + 4 * std::size_t((line[x / 8] >> (7 - x % 8)) & 1) + 1];
    }
    return pixels;
}

TEST_F(BatchTest, Group4KeyGivesBilevelPagesTheSizeTiff2pdfGivesAndTheyReadBack) {
    // Forty bilevel letter pages at 100 dpi, as Group 4 TIFF files.
    std::vector<WideString> names;
    std::string tiffs;
    for (int i = 1; i <= 40; ++i) {
        // Counting from 101 gives every name three digits. Text position, rectangle width and
        // circle radius all vary with i, so a page in the wrong place would not match its input.
        const std::string name = "p" + std::to_string(100 + i) + ".tif";
        const std::string y = std::to_string(100 + 3 * i);
        RunTool("convert -size 827x1169 xc:white -fill black -pointsize 16 -annotate +60+" + y +
                " 'Page " + std::to_string(i) + " of a letter, with a line of text on it' -draw 'rectangle 100,300 " +
                std::to_string(300 + 10 * i) + ",340' -draw 'circle 600,900 600," + std::to_string(700 + i) +
                "' -type bilevel -depth 1 -density 100 -units PixelsPerInch -compress Group4 " + Q(in_.File(name)));
        names.push_back(Wide(name));
        tiffs += " " + Q(in_.File(name));
    }
    // The pages are first joined into one TIFF, which gives the reference a single document with
    // the same forty pages in the same order.
    RunTool("tiffcp" + tiffs + " " + Q(out_.File("all.tif")));
    RunTool("tiff2pdf -o " + Q(out_.File("tiff2pdf.pdf")) + " " + Q(out_.File("all.tif")));
    const std::string g4 = out_.File("g4.pdf");
    ASSERT_EQ(Convert(names, g4, true, 3, WIDE("BilevelCoding=G4"), 0), FCNV_OK);
    const auto size = [](const std::string& path) {
        // Opened at the end, the stream's position is the file size; for a file that cannot be
        // opened it is -1, which the check on the reference below catches.
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        return static_cast<double>(in.tellg());
    };
    ASSERT_GT(size(out_.File("tiff2pdf.pdf")), 0) << "tiff2pdf wrote the reference";
    // The writer may use a tenth more than the reference: against 100000 bytes, 110000 would still
    // pass.
    EXPECT_LE(size(g4), 1.10 * size(out_.File("tiff2pdf.pdf")));
    EXPECT_NE(PdfImages(g4).find("1 1 ccitt"), std::string::npos);

    // Every page reads back (through the toolkit: the library's reader takes Group 3 only)
    // equal to its input.
    const WideString pdf = Wide(g4);
    std::vector<std::uint8_t> page(1 << 20);
    std::vector<std::uint8_t> input(1 << 20);
    for (int i = 1; i <= 40; ++i) {
        SCOPED_TRACE(i);
        // Opening the document already delivers page 1 into the buffer; LoadPage is needed from
        // page 2 on.
        const FcnvResult loaded = i == 1 ? object_->OpenPageFile(pdf.c_str(), page.data(), std::uint32_t(page.size()))
                                         : object_->LoadPage(i, page.data(), std::uint32_t(page.size()));
        ASSERT_EQ(loaded, FCNV_OK);
        const WideString source = Wide(in_.File("p" + std::to_string(100 + i) + ".tif"));
        ASSERT_EQ(object_->LoadImageFile(source.c_str(), input.data(), std::uint32_t(input.size())), FCNV_OK);
        const std::vector<std::uint8_t> pixels = BilevelPixels(page, 827, 1169);
        // This check has to come first: BilevelPixels returns an empty vector for anything
        // unexpected, and two empty vectors would compare equal below.
        ASSERT_FALSE(pixels.empty()) << "a 1-bit page of the input's size";
        ASSERT_TRUE(pixels == BilevelPixels(input, 827, 1169)) << "the page equals its input";
    }
    object_->ClosePageFile();
}

TEST_F(BatchTest, AnOutputPathWithoutExtensionIsUsedAsItIs) {
    const std::string pdf = out_.File("document");
    ASSERT_EQ(Convert({WIDE("photo.bmp")}, pdf), FCNV_OK);
    EXPECT_TRUE(std::filesystem::exists(pdf));
    // The second name makes sure that no extension was appended, not even in an additional file.
    EXPECT_FALSE(std::filesystem::exists(pdf + ".pdf"));
}

// The writer holds one document per process: a job started while another document is open
// gets -31, deletes nothing, and leaves that document to finish whole.
TEST_F(BatchTest, ASecondJobWhileADocumentIsOpenGetsOpenFailure) {
    HMODULE writer = LoadLibraryW(WIDE("ZqImgPdf.dll"));
    ASSERT_NE(writer, nullptr);
    using OpenFn = std::int32_t (*)(const char*, std::int32_t);
    using SetupFn = std::int32_t (*)(std::int32_t, const char*);
    using PageFn = std::int32_t (*)(const char*, const zq::PdfPageRecord*);
    using CloseFn = std::int32_t (*)();
    auto proc = [&](const char* name) { return reinterpret_cast<void*>(GetProcAddress(writer, name)); };
    auto open = reinterpret_cast<OpenFn>(proc("ZqImgPdfOpenOverWrite"));
    auto setup = reinterpret_cast<SetupFn>(proc("ZqImgPdfSetup"));
    auto page = reinterpret_cast<PageFn>(proc("ZqImgPdfFileWrite"));
    auto close = reinterpret_cast<CloseFn>(proc("ZqImgPdfClose"));
    ASSERT_TRUE(open && setup && page && close);

    // A JPEG page file made by the toolkit, as the job makes them.
    const std::string jpeg = out_.File("page.jpg");
    {
        zq::CLeadBitmap bitmap;
        zq::LoadOptionRecord options;
        zq::toolkit::DefaultLoadOptions(&options);
        ASSERT_GE(zq::toolkit::LoadFile(Wide(in_.File("photo.bmp")).c_str(), bitmap.Get(), 0, &options, nullptr), 1);
        ASSERT_GE(zq::toolkit::SaveFile(Wide(jpeg).c_str(), bitmap.Get(), 21, 24, 50, 0, nullptr), 1);
    }
    const std::string first = out_.File("first.pdf");
    ASSERT_NE(open(first.c_str(), 1), 0);
    ASSERT_NE(setup(0, ""), 0);
    const zq::PdfPageRecord record = {1, kWidth, kHeight, 150, 150};
    ASSERT_NE(page(jpeg.c_str(), &record), 0);

    const std::string second = out_.File("second.pdf");
    std::ofstream(second) << "kept";
    EXPECT_EQ(Convert({WIDE("photo.bmp")}, second), FCNV_E_PDF_OPEN);
    std::ifstream kept(second);
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "kept") << "a failed open deletes nothing";
    EXPECT_TRUE(BatchTempFiles().empty());

    EXPECT_NE(close(), 0) << "the first document is still the writer's and closes";
    if (HaveTool("qpdf")) {
        int status = 0;
        RunTool("qpdf --check " + Q(first), &status);
        EXPECT_EQ(status, 0);
    }
    FreeLibrary(writer);
}

TEST_F(BatchTest, TheResultDoesNotDependOnTheNumberOfThreads) {
    std::vector<WideString> names;
    // The order is photo2, text, photo, text, photo, text, photo2, so neighbouring items differ
    // and a swapped page would change the bytes.
    for (int i = 0; i < 7; ++i) names.push_back(i % 2 ? WIDE("text.bmp") : (i % 3 ? WIDE("photo.bmp") : WIDE("photo2.bmp")));
    omp_set_num_threads(1);
    ASSERT_EQ(Convert(names, out_.File("serial.pdf")), FCNV_OK);
    // Eight exceeds the seven items, so the runtime's limit does not prevent one worker per item;
    // the first run converts them one after another.
    omp_set_num_threads(8);
    ASSERT_EQ(Convert(names, out_.File("parallel.pdf")), FCNV_OK);
    // Comparing bytes works because SetUp fixes the creation time; otherwise two equal documents
    // could differ in their dates.
    EXPECT_TRUE(zqsupport::ReadFileBytes(out_.File("serial.pdf")) == zqsupport::ReadFileBytes(out_.File("parallel.pdf")))
        << "the same document, byte for byte";
}

}  // namespace
