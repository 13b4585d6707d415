// How the job codes its pages: with an empty setup text exactly as it always has, and with
// the setup keys that keep source JPEGs as they are and gray pages gray.
#include <cmath>
#include <cstdint>
#include <cstdlib>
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

[[maybe_unused]] std::string Squeezed(const std::string& text) {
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
        // libjpeg writes four components as Adobe's inverted CMYK.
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

}  // namespace
