// How the job codes its pages: with an empty setup text exactly as it always has, and with
// the setup keys that keep source JPEGs as they are and gray pages gray.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ZqPmFcnv.h"
#include "batch_fixtures.h"
#include "file_bytes.h"
#include "jpeg_file.h"
#include "png_file.h"
#include "raster.h"
#include "temp_root.h"
#include "winapi.h"

namespace {

using namespace batchtest;
using zqsupport::DecodeJpeg;
using zqsupport::JpegOptions;
using zqsupport::MakePicture;
using zqsupport::Raster;
using zqsupport::ReadBytes;
using zqsupport::WriteBytes;
using zqsupport::WriteJpeg;

std::string Squeezed(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == ' ' && !out.empty() && out.back() == ' ') continue;
        out.push_back(c);
    }
    return out;
}

// 64-bit FNV-1a of a file's bytes, in hexadecimal.
std::string FileHash(const std::string& path) {
    std::uint64_t hash = 14695981039346656037u;
    for (std::uint8_t byte : ReadBytes(path)) hash = (hash ^ byte) * 1099511628211u;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

class PageCodingTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetTempRoot(tmp_.Path());
        setenv("SOURCE_DATE_EPOCH", "1767225600", 1);
        object_ = CreateImgFcnvClass();
        ASSERT_NE(object_, nullptr) << "modules not available";
        WriteBmp(in_.File("text.bmp"), 320, 240, 1, 200, BilevelPattern);
        WriteBmp(in_.File("photo.bmp"), 320, 240, 24, 150, ColourPattern);
        ASSERT_TRUE(WriteJpeg(in_.File("rgb.jpg"), MakePicture(160, 120, 3), JpegOptions().Quality(90).Dpi(100)));
        ASSERT_TRUE(WriteJpeg(in_.File("gray.jpg"), MakePicture(160, 120, 1), JpegOptions().Quality(90).Dpi(100)));
        // libjpeg writes four components as Adobe's inverted CMYK, with no JFIF marker to hold a
        // resolution: the page takes the default one.
        ASSERT_TRUE(WriteJpeg(in_.File("cmyk.jpg"), MakePicture(96, 64, 4), JpegOptions().Quality(90).Dpi(72)));
        JpegOptions progressive = JpegOptions().Quality(85).Dpi(120);
        progressive.progressive = true;
        ASSERT_TRUE(WriteJpeg(in_.File("progressive.jpg"), MakePicture(130, 90, 3), progressive));
        JpegOptions arithmetic = JpegOptions().Quality(85).Dpi(120);
        arithmetic.arithmetic = true;
        ASSERT_TRUE(WriteJpeg(in_.File("arithmetic.jpg"), MakePicture(130, 90, 3), arithmetic));
        zqsupport::PngOptions png;
        png.Dpi(96);
        ASSERT_TRUE(zqsupport::WritePng(in_.File("gray.png"), MakePicture(100, 80, 1), png));
    }
    void TearDown() override {
        if (object_ != nullptr) object_->Release();
        SetTempRoot("");
    }

    FcnvResult Convert(std::vector<WideString> names, const std::string& output, bool bilevel = false,
                       std::int32_t quality = 3, const WCHAR* setup = nullptr, std::uint8_t mode = 0) {
        names_ = std::move(names);
        pointers_.clear();
        for (const WideString& name : names_) pointers_.push_back(name.c_str());
        folder_ = Wide(in_.Path()) + WIDE("\\");
        const ImageFileList list{folder_.c_str(), static_cast<std::int32_t>(pointers_.size()), 0, pointers_.data()};
        const WideString out = Wide(output);
        return object_->ConvertFilesToPdf(&list, list.nameCount, bilevel, out.c_str(), quality, setup, mode);
    }

    TempDir tmp_;
    TempDir in_;
    TempDir out_;
    IImgFcnv* object_ = nullptr;
    std::vector<WideString> names_;
    std::vector<const WCHAR*> pointers_;
    WideString folder_;
};

// Jobs without the page-coding keys give the very bytes the job gave before those keys
// existed: the hashes were taken from that code's documents.
struct ReferenceCase {
    const char* name;
    std::vector<const WCHAR*> files;
    bool bilevel;
    std::int32_t quality;
    const WCHAR* setup;
    std::uint8_t mode;
    const char* hash;
};

void PrintTo(const ReferenceCase& c, std::ostream* out) { *out << c.name; }

class ReferenceBytesTest : public PageCodingTest, public ::testing::WithParamInterface<ReferenceCase> {};

TEST_P(ReferenceBytesTest, EqualTheJobsOwnFromBeforeThePageCodingKeys) {
    const ReferenceCase& c = GetParam();
    std::vector<WideString> names(c.files.begin(), c.files.end());
    const std::string pdf = out_.File("out.pdf");
    ASSERT_EQ(Convert(names, pdf, c.bilevel, c.quality, c.setup, c.mode), FCNV_OK);
    EXPECT_EQ(FileHash(pdf), c.hash);
}

const std::vector<const WCHAR*> kAllKinds = {WIDE("text.bmp"), WIDE("photo.bmp"), WIDE("rgb.jpg"),
                                              WIDE("gray.jpg"), WIDE("cmyk.jpg"), WIDE("progressive.jpg"),
                                              WIDE("gray.png")};

INSTANTIATE_TEST_SUITE_P(
    Jobs, ReferenceBytesTest,
    ::testing::Values(ReferenceCase{"null_setup", kAllKinds, false, 3, nullptr, 0, "0646bd12b252bcb0"},
                      ReferenceCase{"empty_setup", kAllKinds, false, 4, WIDE(""), 0, "9c1b11cb0aa69b16"},
                      ReferenceCase{"empty_setup_a4", kAllKinds, false, 3, WIDE(""), 1, "3b3d43e21621d5ba"},
                      ReferenceCase{"bilevel_flag", kAllKinds, true, 3, WIDE(""), 0, "faccbc5b9f3a8a2d"},
                      ReferenceCase{"information_only", kAllKinds, false, 9, WIDE("Title=Scans;Author=A"), 0, "77d83c8bd0ed34a3"},
                      ReferenceCase{"group4", kAllKinds, false, 3, WIDE("BilevelCoding=G4"), 0, "3baae552ea64e7bb"},
                      ReferenceCase{"arithmetic_jpeg", {WIDE("arithmetic.jpg")}, false, 3, WIDE(""), 0, "01bb08e8bf67fd08"}),
    [](const ::testing::TestParamInfo<ReferenceCase>& info) { return std::string(info.param.name); });

// A gray rendering of page 1 at `dpi` by pdftoppm or mutool; empty when the tool failed.
Raster RenderGray(const std::string& tool, const std::string& pdf, int dpi, const std::string& folder) {
    const std::string pgm = folder + "/page.pgm";
    if (tool == "pdftoppm") {
        RunTool("pdftoppm -r " + std::to_string(dpi) + " -gray -singlefile " + Q(pdf) + " " +
                Q(folder + "/page"));
    } else {
        RunTool("mutool draw -r " + std::to_string(dpi) + " -c gray -o " + Q(pgm) + " " + Q(pdf) + " 1");
    }
    std::ifstream in(pgm, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maxValue = 0;
    in >> magic >> width >> height >> maxValue;
    in.get();
    if (magic != "P5" || width <= 0 || height <= 0 || maxValue != 255) return {};
    Raster out(width, height, 1);
    in.read(reinterpret_cast<char*>(out.samples.data()), static_cast<std::streamsize>(out.samples.size()));
    return in ? out : Raster{};
}

// The gray a reader shows for a pixel of a decoded JPEG: luminance, with CMYK taken as the
// plain complement of its (inverted, as Adobe stores them) inks.
double ShownGray(const Raster& decoded, int x, int y) {
    if (decoded.components == 1) return decoded.At(x, y, 0);
    double r = decoded.At(x, y, 0), g = decoded.At(x, y, 1), b = decoded.At(x, y, 2);
    if (decoded.components == 4) {
        const double k = 255 - decoded.At(x, y, 3);
        r = std::max(0.0, r - k);
        g = std::max(0.0, g - k);
        b = std::max(0.0, b - k);
    }
    return 0.299 * r + 0.587 * g + 0.114 * b;
}

// Mean difference between a rendering and the gray the source shows.
double MeanDifference(const Raster& rendering, const Raster& decoded) {
    double total = 0;
    for (int y = 0; y < decoded.height; ++y)
        for (int x = 0; x < decoded.width; ++x)
            total += std::fabs(rendering.At(x, y, 0) - ShownGray(decoded, x, y));
    return total / (static_cast<double>(decoded.width) * decoded.height);
}

// Source JPEGs that readers draw as they stand go in as their own bytes.
struct KeptCase {
    const char* name;
    const char* file;
    const char* listing;  // pdfimages -list: width height color comp bpc enc
    int dpi;
    // Mean gray difference of the renderings from the source; the readers' CMYK conversions
    // differ from each other by about 25.
    double tolerance;
};

void PrintTo(const KeptCase& c, std::ostream* out) { *out << c.name; }

class KeptJpegTest : public PageCodingTest, public ::testing::WithParamInterface<KeptCase> {};

TEST_P(KeptJpegTest, ThePageIsTheSourceFileAndDrawsAsIt) {
    const KeptCase& c = GetParam();
    ASSERT_TRUE(HaveTool("pdfimages") && HaveTool("qpdf") && HaveTool("pdftoppm") && HaveTool("mutool"))
        << "poppler-utils, qpdf or mupdf-tools missing";
    const std::string source = in_.File(c.file);
    const std::string pdf = out_.File("kept.pdf");
    ASSERT_EQ(Convert({Wide(c.file), WIDE("text.bmp")}, pdf, false, 3, WIDE("KeepJpeg=Yes")), FCNV_OK);
    EXPECT_TRUE(BatchTempFiles().empty());
    EXPECT_EQ(ReadBytes(source).size(), std::filesystem::file_size(source)) << "the source is left as it was";

    int status = 0;
    const std::string check = RunTool("qpdf --check " + Q(pdf), &status);
    EXPECT_EQ(status, 0) << check;
    const std::string images = Squeezed(RunTool("pdfimages -list " + Q(pdf)));
    EXPECT_NE(images.find(std::string(" 1 0 image ") + c.listing), std::string::npos) << images;
    EXPECT_NE(images.find(" 2 1 image 320 240 gray 1 1 ccitt"), std::string::npos) << images;

    RunTool("pdfimages -j -f 1 -l 1 " + Q(pdf) + " " + Q(out_.File("image")));
    EXPECT_TRUE(ReadBytes(out_.File("image-000.jpg")) == ReadBytes(source))
        << "the page's data is not the file";

    Raster decoded;
    ASSERT_TRUE(DecodeJpeg(source, decoded));
    for (const char* tool : {"pdftoppm", "mutool"}) {
        SCOPED_TRACE(tool);
        const Raster rendering = RenderGray(tool, pdf, c.dpi, out_.Path());
        ASSERT_EQ(rendering.width, decoded.width);
        ASSERT_EQ(rendering.height, decoded.height);
        EXPECT_LT(MeanDifference(rendering, decoded), c.tolerance);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, KeptJpegTest,
    ::testing::Values(KeptCase{"rgb", "rgb.jpg", "160 120 rgb 3 8 jpeg", 100, 3},
                      KeptCase{"gray", "gray.jpg", "160 120 gray 1 8 jpeg", 100, 4},
                      KeptCase{"adobe_cmyk", "cmyk.jpg", "96 64 cmyk 4 8 jpeg", 200, 40},
                      KeptCase{"progressive", "progressive.jpg", "130 90 rgb 3 8 jpeg", 120, 4}),
    [](const ::testing::TestParamInfo<KeptCase>& info) { return std::string(info.param.name); });

// Files the document cannot take as they stand are converted as without the key: the same
// result and, for a file the job converts, the same document.
struct ConvertedCase {
    const char* name;
    const char* file;
    FcnvResult result;
};

void PrintTo(const ConvertedCase& c, std::ostream* out) { *out << c.name; }

class NotKeptTest : public PageCodingTest, public ::testing::WithParamInterface<ConvertedCase> {
protected:
    void SetUp() override {
        PageCodingTest::SetUp();
        const std::vector<std::uint8_t> jpeg = ReadBytes(in_.File("rgb.jpg"));
        // 12-bit samples: the frame header's precision says so.
        std::vector<std::uint8_t> precision = jpeg;
        for (std::size_t i = 2; i + 4 < precision.size(); ++i)
            if (precision[i] == 0xFF && precision[i + 1] == 0xC0) {
                precision[i + 4] = 12;
                break;
            }
        ASSERT_TRUE(WriteBytes(in_.File("twelve.jpg"), precision));
        // Cut in the middle of its coded data, no end marker.
        std::vector<std::uint8_t> cut(jpeg.begin(),
                                      jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() / 2));
        ASSERT_TRUE(WriteBytes(in_.File("cut.jpg"), cut));
        // Cut right after its scan header, the end marker put back: no data for its pixels.
        std::size_t scan = 2;
        while (scan + 4 <= jpeg.size() && jpeg[scan + 1] != 0xDA)
            scan += 2 + ((static_cast<std::size_t>(jpeg[scan + 2]) << 8) | jpeg[scan + 3]);
        ASSERT_LT(scan + 4, jpeg.size());
        cut.assign(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(
                                                    scan + 2 + ((jpeg[scan + 2] << 8) | jpeg[scan + 3]) + 3));
        cut.push_back(0xFF);
        cut.push_back(0xD9);
        ASSERT_TRUE(WriteBytes(in_.File("short.jpg"), cut));
    }
};

TEST_P(NotKeptTest, IsConvertedAsWithoutTheKey) {
    const ConvertedCase& c = GetParam();
    const std::string plain = out_.File("plain.pdf");
    const std::string keyed = out_.File("keyed.pdf");
    ASSERT_EQ(Convert({Wide(c.file)}, plain, false, 3, WIDE("")), c.result);
    ASSERT_EQ(Convert({Wide(c.file)}, keyed, false, 3, WIDE("KeepJpeg=Yes")), c.result);
    if (c.result == FCNV_OK) {
        EXPECT_TRUE(ReadBytes(plain) == ReadBytes(keyed));
    }
    EXPECT_TRUE(BatchTempFiles().empty());
}

INSTANTIATE_TEST_SUITE_P(Files, NotKeptTest,
                         ::testing::Values(ConvertedCase{"arithmetic", "arithmetic.jpg", FCNV_OK},
                                           ConvertedCase{"twelve_bit", "twelve.jpg", FCNV_E_DIB_CONVERSION},
                                           ConvertedCase{"cut", "cut.jpg", FCNV_E_DIB_CONVERSION},
                                           ConvertedCase{"short", "short.jpg", FCNV_E_DIB_CONVERSION},
                                           ConvertedCase{"bitmap", "photo.bmp", FCNV_OK},
                                           ConvertedCase{"png", "gray.png", FCNV_OK}),
                         [](const ::testing::TestParamInfo<ConvertedCase>& info) {
                             return std::string(info.param.name);
                         });

// A job that asks for every page converted (bilevel, or a load depth of its own) keeps no
// file; "No" and a later pair take the key back.
TEST_F(PageCodingTest, KeepingAppliesOnlyToPagesConvertedAtTheirOwnDepth) {
    ASSERT_TRUE(HaveTool("pdfimages")) << "poppler-utils missing";
    const std::string pdf = out_.File("out.pdf");
    ASSERT_EQ(Convert({WIDE("rgb.jpg")}, pdf, true, 3, WIDE("KeepJpeg=Yes")), FCNV_OK);
    EXPECT_NE(Squeezed(RunTool("pdfimages -list " + Q(pdf))).find(" 160 120 gray 1 1 ccitt"),
              std::string::npos);

    const std::vector<std::uint8_t> source = ReadBytes(in_.File("rgb.jpg"));
    const auto kept = [&](const WCHAR* setup) {
        EXPECT_EQ(Convert({WIDE("rgb.jpg")}, pdf, false, 3, setup), FCNV_OK);
        RunTool("pdfimages -j " + Q(pdf) + " " + Q(out_.File("image")));
        return ReadBytes(out_.File("image-000.jpg")) == source;
    };
    EXPECT_TRUE(kept(WIDE(" keepjpeg = YES ;Title=Scans")));
    EXPECT_FALSE(kept(WIDE("KeepJpeg=Yes;KeepJpeg=No")));
    object_->SetLoadBitsPerPixel(24);
    EXPECT_FALSE(kept(WIDE("KeepJpeg=Yes")));
}

// Gray sources become gray JPEG pages with the key, colour and bilevel pages stay as they are.
TEST_F(PageCodingTest, GrayPagesKeyGivesGrayJpegPagesOfGraySources) {
    ASSERT_TRUE(HaveTool("pdfimages") && HaveTool("pdftoppm") && HaveTool("mutool"))
        << "poppler-utils or mupdf-tools missing";
    const std::string pdf = out_.File("gray.pdf");
    ASSERT_EQ(Convert({WIDE("gray.png"), WIDE("gray.jpg"), WIDE("photo.bmp"), WIDE("text.bmp")}, pdf, false,
                      4, WIDE("GrayPages=Yes")),
              FCNV_OK);
    const std::string images = Squeezed(RunTool("pdfimages -list " + Q(pdf)));
    EXPECT_NE(images.find(" 1 0 image 100 80 gray 1 8 jpeg"), std::string::npos) << images;
    EXPECT_NE(images.find(" 2 1 image 160 120 gray 1 8 jpeg"), std::string::npos) << images;
    EXPECT_NE(images.find(" 3 2 image 320 240 rgb 3 8 jpeg"), std::string::npos) << images;
    EXPECT_NE(images.find(" 4 3 image 320 240 gray 1 1 ccitt"), std::string::npos) << images;

    // The gray page shows the source within the error of its quality.
    const Raster source = MakePicture(100, 80, 1);
    for (const char* tool : {"pdftoppm", "mutool"}) {
        SCOPED_TRACE(tool);
        const Raster rendering = RenderGray(tool, pdf, 96, out_.Path());
        ASSERT_EQ(rendering.width, 100);
        ASSERT_EQ(rendering.height, 80);
        EXPECT_LT(MeanDifference(rendering, source), 4.0);
    }
}

}  // namespace
