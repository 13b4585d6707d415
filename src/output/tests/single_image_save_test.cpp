// SaveImageFile through a real conversion object: every raster type and option, checked by
// loading the file back with the library and with an outside reader, and every failure
// path with what it leaves on disk.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tiffio.h>

#include "frame/img_fcnv.h"
#include "output_test_support.h"

namespace {

using namespace output_test;

// Each test gets a new conversion object and a scratch folder of its own. TearDown releases the
// object before the folder member is destroyed, so the folder's removal comes last.
class SaveImageFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        object_ = CreateImgFcnvClass();
        ASSERT_NE(object_, nullptr) << "the toolkit and writer modules are not in the program's folder";
    }
    void TearDown() override {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, so the pointer may still
        // be null.
        if (object_ != nullptr) object_->Release();
    }
    // The downcast is unchecked and relies on CreateImgFcnvClass returning a zq::CImgFcnv. In
    // these tests a value of 1 or more goes with a successful save and a lower one with a failure.
    std::int32_t LastToolkitResult() const { return static_cast<zq::CImgFcnv*>(object_)->LastToolkitResult(); }
    FcnvResult Save(const std::vector<std::uint8_t>& dib, bool bilevel, const WideString& path,
                    ImgFileType type, std::int32_t option) {
        return object_->SaveImageFile(dib.data(), static_cast<std::uint32_t>(dib.size()), bilevel, path.c_str(),
                                      type, option);
    }

    IImgFcnv* object_ = nullptr;
    TempDir dir_;
};

enum class Reader { kImageMagick, kPng, kJpeg, kTiff };

// One row of the parameter table: what to save, which decoder checks it and what the file must
// hold. The label becomes part of the test's name, so it must be unique and made of letters and
// digits.
struct SaveCase {
    const char* label;
    ImgFileType type;
    std::int32_t option;
    int dibBits;
    bool bilevel;
    const char* extension;
    Reader reader;
    double meanTolerance;  // 0: lossless
    int fileBits;          // depth of the written file
    int tiffCompression;   // libtiff's code, 0 when not a TIFF
};

// GoogleTest finds this by argument-dependent lookup and prints the label in failure messages
// instead of the struct's raw bytes.
void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.label; }

class SaveEveryTypeTest : public SaveImageFileTest, public ::testing::WithParamInterface<SaveCase> {};

Pixels DecodeOutside(Reader reader, const std::string& path) {
    switch (reader) {
        case Reader::kPng: return DecodePng(path);
        case Reader::kJpeg: return DecodeJpeg(path);
        case Reader::kTiff: return DecodeTiff(path);
        case Reader::kImageMagick: return DecodeWithImageMagick(path);
    }
    return Pixels{};
}

TEST_P(SaveEveryTypeTest, TheFileDecodesToTheDibsPixels) {
    const SaveCase& c = GetParam();
    // The odd width exercises row padding: 37 pixels take 111 of 112 bytes at 24 bits, and 5 of 8
    // bytes at 1 bit.
    const std::vector<std::uint8_t> dib = MakeDib(37, 23, c.dibBits, 1);
    const Pixels source = DibPixels(dib.data(), dib.size());
    // The requested name has no extension, so the library has to add the one for the type.
    ASSERT_EQ(Save(dib, c.bilevel, dir_.wide("scan"), c.type, c.option), FCNV_OK);
    EXPECT_GE(LastToolkitResult(), 1);
    const std::string written = dir_.path(std::string("scan.") + c.extension);
    // Comparing the whole listing also proves that no temporary or second file is left behind.
    ASSERT_EQ(ListFolder(dir_.path()), std::vector<std::string>{std::string("scan.") + c.extension});

    const Pixels loaded = LoadWithLibrary(object_, Wide(written));
    // These size checks are fatal because the code below indexes both pictures by the source's
    // pixel positions, and because a size mismatch would give a mean difference of -1, which
    // passes an upper limit.
    ASSERT_EQ(loaded.width, 37);
    ASSERT_EQ(loaded.height, 23);
    Pixels outside = DecodeOutside(c.reader, written);
    // Both outcomes fail the test; the split only tells a missing program from a file it could not
    // read.
    if (c.reader == Reader::kImageMagick && outside.width == 0) {
        ASSERT_TRUE(HaveTool("convert")) << "ImageMagick is not installed";
        FAIL() << "ImageMagick could not read " << written;
    }
    ASSERT_EQ(outside.width, 37);
    ASSERT_EQ(outside.height, 23);
    // Exact equality holds for JPEG too: the loss happens when the file is written, so two readers
    // of the same bytes have to agree.
    EXPECT_EQ(MaxChannelDifference(loaded, outside), 0) << "the library and the outside reader disagree";

    if (c.bilevel) {
        EXPECT_EQ(loaded.bits, 1);
        EXPECT_TRUE(IsBlackAndWhite(outside));
        // The threshold keeps the picture: dark source pixels come out black more often.
        int agree = 0;
        for (std::size_t i = 0; i < source.rgb.size(); ++i) {
            const std::uint32_t v = source.rgb[i];
            // The weights add up to 1000, so the result stays within 0 to 255. The top left source
            // pixel is red 185, green 30, blue 60: 79765 / 1000 = 79, which is below 128 and
            // expected to be black.
            const int luminance = (((v >> 16) & 0xFF) * 299 + ((v >> 8) & 0xFF) * 587 + (v & 0xFF) * 114) / 1000;
            // Counts agreement both ways: dark source with black output, and light source with
            // white output.
            agree += (outside.rgb[i] == 0) == (luminance < 128);
        }
        // More than 60 per cent must agree, in integer arithmetic: of 851 pixels at least 511,
        // since 5110 exceeds 5106.
        EXPECT_GT(agree * 10, static_cast<int>(source.rgb.size()) * 6);
    } else if (c.meanTolerance == 0) {
        EXPECT_EQ(MaxChannelDifference(source, outside), 0);
    } else {
        EXPECT_LT(MeanChannelDifference(source, outside), c.meanTolerance);
    }
    EXPECT_EQ(loaded.bits, c.fileBits);
    // COMPRESSION_NONE is 1 in libtiff, so 0 is free to mean that there is no compression to
    // check, and uncompressed TIFFs are still verified.
    if (c.tiffCompression != 0) {
        EXPECT_EQ(TiffCompression(written), c.tiffCompression);
    }
}

// The rows pin down how type, option and depth combine. For TIFF any non-zero option, -1 included,
// compresses: LZW for 8 and 24 bits, CCITT Group 4 for 1-bit output, whether the DIB had one bit
// or was reduced to it. BMP and PNG succeed with arbitrary options. JPEG levels 1 to 5 get a
// growing tolerance, and level 0 is accepted as well.
INSTANTIATE_TEST_SUITE_P(
    Types, SaveEveryTypeTest,
    ::testing::Values(
        SaveCase{"Bmp24", IMG_FILE_BMP, 0, 24, false, "bmp", Reader::kImageMagick, 0, 24, 0},
        SaveCase{"Bmp8", IMG_FILE_BMP, 7, 8, false, "bmp", Reader::kImageMagick, 0, 8, 0},
        SaveCase{"Bmp1", IMG_FILE_BMP, 0, 1, false, "bmp", Reader::kImageMagick, 0, 1, 0},
        SaveCase{"BmpBilevel", IMG_FILE_BMP, 0, 24, true, "bmp", Reader::kImageMagick, 0, 1, 0},
        SaveCase{"Png24", IMG_FILE_PNG, 0, 24, false, "png", Reader::kPng, 0, 24, 0},
        SaveCase{"Png8", IMG_FILE_PNG, 3, 8, false, "png", Reader::kPng, 0, 8, 0},
        SaveCase{"PngBilevel", IMG_FILE_PNG, 0, 24, true, "png", Reader::kPng, 0, 1, 0},
        SaveCase{"Jpeg1", IMG_FILE_JPEG, 1, 24, false, "jpg", Reader::kJpeg, 3, 24, 0},
        SaveCase{"Jpeg2", IMG_FILE_JPEG, 2, 24, false, "jpg", Reader::kJpeg, 3, 24, 0},
        SaveCase{"Jpeg3", IMG_FILE_JPEG, 3, 24, false, "jpg", Reader::kJpeg, 4, 24, 0},
        SaveCase{"Jpeg4", IMG_FILE_JPEG, 4, 24, false, "jpg", Reader::kJpeg, 5, 24, 0},
        SaveCase{"Jpeg5", IMG_FILE_JPEG, 5, 24, false, "jpg", Reader::kJpeg, 6, 24, 0},
        SaveCase{"JpegOther", IMG_FILE_JPEG, 0, 24, false, "jpg", Reader::kJpeg, 4, 24, 0},
        SaveCase{"JpegGray", IMG_FILE_JPEG, 3, 8, false, "jpg", Reader::kJpeg, 4, 8, 0},
        SaveCase{"TiffPlain", IMG_FILE_TIFF, 0, 24, false, "tif", Reader::kTiff, 0, 24, COMPRESSION_NONE},
        SaveCase{"TiffCompressed", IMG_FILE_TIFF, 1, 24, false, "tif", Reader::kTiff, 0, 24, COMPRESSION_LZW},
        SaveCase{"TiffCompressedNegative", IMG_FILE_TIFF, -1, 8, false, "tif", Reader::kTiff, 0, 8, COMPRESSION_LZW},
        SaveCase{"TiffPlainBilevel", IMG_FILE_TIFF, 0, 24, true, "tif", Reader::kTiff, 0, 1, COMPRESSION_NONE},
        SaveCase{"TiffCompressedBilevel", IMG_FILE_TIFF, 1, 24, true, "tif", Reader::kTiff, 0, 1, COMPRESSION_CCITTFAX4},
        SaveCase{"TiffCompressed1", IMG_FILE_TIFF, 1, 1, false, "tif", Reader::kTiff, 0, 1, COMPRESSION_CCITTFAX4}),
    [](const ::testing::TestParamInfo<SaveCase>& info) { return std::string(info.param.label); });

TEST_F(SaveImageFileTest, HigherJpegLevelsCompressMore) {
    const std::vector<std::uint8_t> dib = MakeDib(120, 90, 24, 2);
    std::vector<std::size_t> sizes;
    for (std::int32_t level = 1; level <= 5; ++level) {
        const std::string name = "q" + std::to_string(level);
        ASSERT_EQ(Save(dib, false, dir_.wide(name), IMG_FILE_JPEG, level), FCNV_OK);
        sizes.push_back(ReadBytes(dir_.path(name + ".jpg")).size());
    }
    // sizes[0] belongs to level 1, hence the i + 1 in the message. Each file must be strictly
    // smaller than the one before; equal sizes fail, which would show that two levels share a
    // setting.
    for (std::size_t i = 1; i < sizes.size(); ++i) EXPECT_LT(sizes[i], sizes[i - 1]) << "level " << i + 1;
}

TEST_F(SaveImageFileTest, AnExtensionInTheRequestedPathIsKeptWhateverTheType) {
    const std::vector<std::uint8_t> dib = MakeDib(16, 16, 24);
    ASSERT_EQ(Save(dib, false, dir_.wide("scan.bmp"), IMG_FILE_JPEG, 4), FCNV_OK);
    EXPECT_EQ(ListFolder(dir_.path()), std::vector<std::string>{"scan.bmp"});
    const std::vector<std::uint8_t> bytes = ReadBytes(dir_.path("scan.bmp"));
    // Fatal, so that the two bytes read next exist. 0xFF 0xD8 is the marker that opens a JPEG
    // stream, which proves the content follows the type and not the name.
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xD8);
    EXPECT_EQ(DecodeJpeg(dir_.path("scan.bmp")).width, 16);
}

TEST_F(SaveImageFileTest, ATrailingSeparatorIsTrimmedBeforeTheExtension) {
    const std::vector<std::uint8_t> dib = MakeDib(8, 8, 24);
    // No folder "sub" exists. If the separator were kept, the name would point inside a missing
    // folder; trimmed, it becomes "sub" plus the extension, next to where the folder would be.
    ASSERT_EQ(Save(dib, false, Wide(dir_.path() + "\\sub\\"), IMG_FILE_PNG, 0), FCNV_OK);
    EXPECT_EQ(DecodePng(dir_.path("sub.png")).width, 8);
}

// Files that must survive a refused call: the composed name and the requested path.
class SurvivorFiles {
public:
    // Writing the files is part of construction, so the object has to be created before the call
    // under test, and it replaces any file already there under those names.
    SurvivorFiles(const TempDir& dir, const std::vector<std::string>& names) : dir_(dir), names_(names) {
        for (const auto& name : names_) WriteBytes(dir_.path(name), {'k', 'e', 'e', 'p'});
    }
    bool AllIntact() const {
        for (const auto& name : names_) {
            if (ReadBytes(dir_.path(name)) != std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}) return false;
        }
        return true;
    }

private:
    // Only a reference: the folder object must outlive this one. Here it is a member of the
    // fixture and outlives the test body's locals.
    const TempDir& dir_;
    std::vector<std::string> names_;
};

TEST_F(SaveImageFileTest, RefusedArgumentsTouchNoFile) {
    const std::vector<std::uint8_t> dib = MakeDib(8, 8, 24);
    // "scan" is the path as requested; the other two are names the TIFF and PDF calls could
    // compose from it.
    const SurvivorFiles survivors(dir_, {"scan", "scan.tif", "scan.pdf"});
    const WideString path = dir_.wide("scan");
    EXPECT_EQ(object_->SaveImageFile(nullptr, 100, false, path.c_str(), IMG_FILE_TIFF, 0), FCNV_E_BAD_ARGUMENT);
    EXPECT_EQ(object_->SaveImageFile(dib.data(), static_cast<std::uint32_t>(dib.size()), false, nullptr,
                                     IMG_FILE_TIFF, 0),
              FCNV_E_BAD_ARGUMENT);
    EXPECT_EQ(Save(dib, false, path, IMG_FILE_PDF, 0), FCNV_E_BAD_ARGUMENT);
    // Longer than the library accepts as an extension, and refused as a bad argument rather than
    // cut short.
    const WideString longExtension = dir_.wide("scan." + std::string(300, 'x'));
    EXPECT_EQ(Save(dib, false, longExtension, IMG_FILE_TIFF, 0), FCNV_E_BAD_ARGUMENT);
    EXPECT_TRUE(survivors.AllIntact());
    // The three files from above and nothing else: a refused call creates no file either.
    EXPECT_EQ(ListFolder(dir_.path()).size(), 3u);
}

TEST_F(SaveImageFileTest, ABadDibIsRefusedBeforeTheToolkitAndLeavesFilesAlone) {
    const SurvivorFiles survivors(dir_, {"scan.bmp"});
    std::vector<std::uint8_t> dib = MakeDib(8, 8, 24);
    // A successful save first, so that the toolkit result holds a known value from a real call.
    // The refused saves must then leave that value unchanged.
    ASSERT_EQ(Save(dib, false, dir_.wide("first"), IMG_FILE_BMP, 0), FCNV_OK);
    const std::int32_t before = LastToolkitResult();
    // One byte less than the 40-byte header, so no field can be relied on.
    dib.resize(39);
    for (ImgFileType type : {IMG_FILE_BMP, IMG_FILE_PNG, IMG_FILE_JPEG, IMG_FILE_TIFF}) {
        EXPECT_EQ(Save(dib, false, dir_.wide("scan"), type, 0), FCNV_E_BAD_DIB) << type;
    }
    EXPECT_EQ(LastToolkitResult(), before) << "the toolkit was called";
    EXPECT_TRUE(survivors.AllIntact());
}

TEST_F(SaveImageFileTest, ADibShorterThanItsRowsIsRefused) {
    const SurvivorFiles survivors(dir_, {"scan.png"});
    std::vector<std::uint8_t> dib = MakeDib(64, 64, 24);
    // The full DIB is 40 + 64 * 192 = 12328 bytes. Dropping a single byte must already be noticed,
    // even though only the last stored row is affected.
    dib.resize(dib.size() - 1);
    EXPECT_EQ(Save(dib, false, dir_.wide("scan"), IMG_FILE_PNG, 0), FCNV_E_BAD_DIB);
    std::vector<std::uint8_t> palette = MakeDib(64, 64, 8);
    // 40 + 1024 + 640 = 1704 bytes instead of 5160. This covers the size check for a DIB with a
    // palette, where the table also counts towards the rows' offset.
    palette.resize(40 + 1024 + 64 * 10);  // header and table complete, rows cut
    EXPECT_EQ(Save(palette, false, dir_.wide("scan"), IMG_FILE_PNG, 0), FCNV_E_BAD_DIB);
    EXPECT_TRUE(survivors.AllIntact());
}

TEST_F(SaveImageFileTest, ADibTheToolkitRejectsGivesMinus24AndLeavesFilesAlone) {
    const SurvivorFiles survivors(dir_, {"scan.bmp"});
    std::vector<std::uint8_t> dib = MakeDib(8, 8, 8);
    // Byte 14 is the low byte of the bit count. The buffer is large enough for seven-bit rows, so
    // the refusal comes from the toolkit, as the result below 1 shows, and with a different code
    // from FCNV_E_BAD_DIB.
    dib[14] = 7;  // seven bits per pixel: no such DIB
    EXPECT_EQ(Save(dib, false, dir_.wide("scan"), IMG_FILE_BMP, 0), FCNV_E_DIB_CONVERSION);
    EXPECT_LT(LastToolkitResult(), 1);
    EXPECT_TRUE(survivors.AllIntact());
}

TEST_F(SaveImageFileTest, AnUncreatableFileGivesMinus15) {
    const std::vector<std::uint8_t> dib = MakeDib(8, 8, 24);
    // The folder "missing" is not there, and the save must not create it: the listing below has to
    // stay empty.
    EXPECT_EQ(Save(dib, false, dir_.wide("missing\\scan"), IMG_FILE_TIFF, 1), FCNV_E_OUTPUT_FILE);
    EXPECT_EQ(LastToolkitResult(), -295);
    EXPECT_TRUE(ListFolder(dir_.path()).empty());
}

TEST_F(SaveImageFileTest, AFormatTheToolkitDoesNotWriteGivesMinus23AndDeletesTheComposedName) {
    const std::vector<std::uint8_t> dib = MakeDib(8, 8, 24);
    // Type 9 has no extension: the name ends in a full stop and the format code is 0. Where
    // the file system keeps a trailing full stop, "scan." is a file of its own, which goes;
    // where it drops it (Windows), "scan." is the caller's "scan", which stays.
    WriteBytes(dir_.path("scan."), {'o', 'l', 'd'});
    const SurvivorFiles requested(dir_, {"scan"});
    EXPECT_EQ(Save(dib, false, dir_.wide("scan"), 9, 0), FCNV_E_SAVE);
    EXPECT_LT(LastToolkitResult(), 1);
    // -295 is the result seen when the file cannot be created, so this shows that the save failed
    // for another reason.
    EXPECT_NE(LastToolkitResult(), -295);
    EXPECT_EQ(ListFolder(dir_.path()), std::vector<std::string>{"scan"})
        << "the composed name stays after a failed save, or the requested file went with it";
    EXPECT_TRUE(requested.AllIntact()) << "the requested path is never deleted";
}

TEST_F(SaveImageFileTest, TheCallersFileUnderTheBareNameSurvivesAFailedSaveOfEveryKind) {
    // Only the caller's file: nothing under any composed name. The failed saves' clean-up
    // deletes none of the spellings the system may read as it.
    const std::vector<std::uint8_t> dib = MakeDib(8, 8, 24);
    const SurvivorFiles requested(dir_, {"scan"});
    // One composed name per spelling: with a full stop added, with other case, with stops already
    // present, and with a separator to trim. The file is checked after every save, so a failure
    // names the spelling that caused it.
    for (const char* spelling : {"scan", "SCAN", "scan.", "scan..", "scan\\"}) {
        EXPECT_EQ(Save(dib, false, dir_.wide(spelling), 9, 0), FCNV_E_SAVE) << spelling;
        EXPECT_TRUE(requested.AllIntact()) << spelling;
    }
    // On a file system that tells the spellings apart, this also shows that the failed saves left
    // no files of their own.
    EXPECT_EQ(ListFolder(dir_.path()), std::vector<std::string>{"scan"});
}

}  // namespace
