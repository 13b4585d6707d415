// The file module's information, load and save rules: format by content, the depth that
// information reports and loading delivers, pages, the save depth rules and the status of
// each failure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "file/file_api.h"
#include "kernel/bitmap_record.h"
#include "kernel/kernel_api.h"
#include "outside_shell.h"
#include "support/toolkit_test_support.h"

using namespace ltkit_test;
using ltkit::FORMAT_NONE;
using ltkit::FORMAT_BMP;
using ltkit::FORMAT_PNG;
using ltkit::FORMAT_JPEG;
using ltkit::FORMAT_TIFF;
using ltkit::FORMAT_TIFF_COMPRESSED;
using ltkit::FORMAT_TIFF_CCITT_G3;

namespace {

// Runs made bitmaps through SaveFile into a temporary folder, then queries them with FileInfo or
// loads them back and compares depth, size and colours. Save, Load and Info fill in the long
// argument lists, so a test states just the path, depth, page or options it is about. Images live
// in a Bitmap, whose destructor frees the record even when a failed ASSERT leaves the test early;
// it can't be copied, because two copies would free the same pixels. Failing calls are checked for
// their exact status and for what they leave behind, in the record or on disk.
class Bitmap {
public:
    Bitmap() = default;
    ~Bitmap() { ltkit::FreeRecord(&record); }
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;
    BitmapRecord record{};
};

// The flags argument is fixed at 0, so a page number reaches SaveFile through options alone. The
// page sequence test calls SaveFile itself because it passes SAVEFILE_MULTIPAGE.
int Save(const std::string& path, BitmapRecord& bitmap, int format, int bits = 0, int quality = 0,
         const SaveOptionRecord* options = nullptr) {
    return ltkit::SaveFile(Wide(path).c_str(), &bitmap, format, bits, quality, 0, nullptr, nullptr, options);
}

// With bits at 0 the file decides the depth. A caller that wants info sets its structSize first,
// as the depth test does.
int Load(const std::string& path, BitmapRecord& bitmap, int bits = 0, int page = 1, FileInfoRecord* info = nullptr) {
    LoadOptionRecord options;
    // The record starts uninitialised, so the defaults have to come first: the |= below would
    // otherwise keep whatever bits were in memory.
    ltkit::GetDefaultLoadOptions(&options, sizeof options);
    options.flags |= LOADOPTION_STRICT;
    options.pageNumber = page;
    return ltkit::LoadFile(Wide(path).c_str(), &bitmap, sizeof bitmap, bits, ORDER_BGRORGRAY,
                           LOADFILE_ALLOCATE | LOADFILE_STORE, nullptr, nullptr, &options, info);
}

int Info(const std::string& path, FileInfoRecord& info, int page = 1) {
    LoadOptionRecord options;
    ltkit::GetDefaultLoadOptions(&options, sizeof options);
    options.flags |= LOADOPTION_STRICT;
    options.pageNumber = page;
    // Clearing comes before structSize is set, or it would wipe the size again. It also lets a
    // test reuse one info record without seeing values from the previous query.
    std::memset(&info, 0, sizeof info);
    info.structSize = sizeof info;
    return ltkit::FileInfo(Wide(path).c_str(), &info, sizeof info, FILEINFO_TOTALPAGES, &options);
}

// Pages count from 1. The flag and the number are set together, on top of the defaults, which give
// the |= a known value to start from.
SaveOptionRecord PageOptions(int page) {
    SaveOptionRecord options;
    ltkit::GetDefaultSaveOptions(&options, sizeof options);
    options.flags |= SAVEOPTION_PAGE;
    options.pageNumber = page;
    return options;
}

TEST(FileOptions, DefaultsNamePageOneAndCheckTheRecordSize) {
    LoadOptionRecord load;
    // Filling with 0xAB first proves that the call writes the fields itself. On zeroed memory the
    // flags check would pass even if nothing had been written.
    std::memset(&load, 0xAB, sizeof load);
    ASSERT_EQ(ltkit::GetDefaultLoadOptions(&load, sizeof load), ltkit::LTKIT_SUCCESS);
    EXPECT_EQ(load.structSize, 44u);
    EXPECT_EQ(load.pageNumber, 1);
    EXPECT_EQ(load.flags, 0u);
    // One byte short of the 44 just checked is enough to be refused.
    EXPECT_EQ(ltkit::GetDefaultLoadOptions(&load, 43), ltkit::LTKIT_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(ltkit::GetDefaultLoadOptions(nullptr, 44), ltkit::LTKIT_ERROR_INVALID_PARAMETER);
    SaveOptionRecord save;
    std::memset(&save, 0xAB, sizeof save);
    ASSERT_EQ(ltkit::GetDefaultSaveOptions(&save, sizeof save), ltkit::LTKIT_SUCCESS);
    EXPECT_EQ(save.structSize, 1905u);
    EXPECT_EQ(save.flags, 0u);
    // A byte deep in the reserved area shows that the clearing reaches well past the leading
    // fields.
    EXPECT_EQ(save.reserved3[1880], 0);
    EXPECT_EQ(ltkit::GetDefaultSaveOptions(&save, 1904), ltkit::LTKIT_ERROR_INVALID_PARAMETER);
}

TEST(FileFormat, FoundFromTheContentNeverFromTheName) {
    TempDir dir;
    Bitmap bitmap;
    ASSERT_EQ(FillRecord(&bitmap.record, MakeImage(9, 5, 24)), ltkit::LTKIT_SUCCESS);
    ASSERT_EQ(Save(dir.path("a.png"), bitmap.record, FORMAT_BMP), ltkit::LTKIT_SUCCESS);  // a BMP named .png
    ASSERT_EQ(Save(dir.path("b.bmp"), bitmap.record, FORMAT_PNG), ltkit::LTKIT_SUCCESS);  // a PNG named .bmp
    // Looks at the raw bytes, so the proof that a BMP was written under the .png name doesn't rest
    // on the module's own detection.
    const std::vector<std::uint8_t> bmp = ReadBytes(dir.path("a.png"));
    ASSERT_GE(bmp.size(), 2u);
    EXPECT_EQ(bmp[0], 'B');
    FileInfoRecord info;
    ASSERT_EQ(Info(dir.path("a.png"), info), ltkit::LTKIT_SUCCESS);
    EXPECT_EQ(info.format, FORMAT_BMP);
    ASSERT_EQ(Info(dir.path("b.bmp"), info), ltkit::LTKIT_SUCCESS);
    EXPECT_EQ(info.format, FORMAT_PNG);
    Bitmap back;
    ASSERT_EQ(Load(dir.path("b.bmp"), back.record), ltkit::LTKIT_SUCCESS);
    EXPECT_EQ(Colours(back.record), Colours(bitmap.record));
    WriteBytes(dir.path("text.bmp"), {'h', 'e', 'l', 'l', 'o', '\n'});
    Bitmap none;
    // The statuses tell two failures apart: this file opens but its content matches no format,
    // while the missing one below can't be opened at all.
    EXPECT_EQ(Load(dir.path("text.bmp"), none.record), ltkit::LTKIT_ERROR_FILE_FORMAT);
    EXPECT_FALSE(ltkit::HoldsImage(&none.record));
    EXPECT_EQ(Load(dir.path("missing.bmp"), none.record), ltkit::LTKIT_ERROR_FILE_OPEN);
    // A failed load leaves the image a record already held as it was.
    EXPECT_EQ(Load(dir.path("text.bmp"), back.record), ltkit::LTKIT_ERROR_FILE_FORMAT);
    EXPECT_EQ(Colours(back.record), Colours(bitmap.record));
}

// One file to write and query. The bits value is used twice, as the depth of the made image and as
// the depth asked of the save.
struct DepthCase {
    const char* name;
    int format;
    int bits;
    bool gray;
};

void PrintTo(const DepthCase& c, std::ostream* os) { *os << c.name; }

class FileInfoDepth : public ::testing::TestWithParam<DepthCase> {};

// A host sizes its buffer from the information query: the depth it reports must be the
// depth that loading at 0 delivers, for every format and depth.
TEST_P(FileInfoDepth, IsTheDepthALoadAtZeroDelivers) {
    const DepthCase c = GetParam();
    TempDir dir;
    Bitmap bitmap;
    ASSERT_EQ(FillRecord(&bitmap.record, MakeImage(33, 17, c.bits, c.gray)), ltkit::LTKIT_SUCCESS);
    bitmap.record.xResolution = 0;
    // The name has no extension, so nothing but the content can tell the format.
    const std::string path = dir.path("file");
    ASSERT_EQ(Save(path, bitmap.record, c.format, c.bits), ltkit::LTKIT_SUCCESS);
    FileInfoRecord info;
    ASSERT_EQ(Info(path, info), ltkit::LTKIT_SUCCESS);
    Bitmap loaded;
    FileInfoRecord loadInfo{};
    loadInfo.structSize = sizeof loadInfo;
    // The load fills its own info record, which gives a second report to hold against the query.
    ASSERT_EQ(Load(path, loaded.record, 0, 1, &loadInfo), ltkit::LTKIT_SUCCESS);
    EXPECT_EQ(info.width, 33);
    EXPECT_EQ(info.height, 17);
    EXPECT_EQ(info.pageCount, 1);
    EXPECT_EQ(info.bitsPerPixel, loaded.record.bitsPerPixel);
    EXPECT_EQ(loadInfo.bitsPerPixel, info.bitsPerPixel);
    // The reported size must match a real DIB block. The width of 33 makes row padding count: at
    // 24 bits a row is 99 bytes, padded to 100, and at 1 bit it is 5 bytes, padded to 8. The
    // handle is a separate global block, so the test releases it.
    HGLOBAL dib = ltkit::ChangeToDib(&loaded.record, 0);
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(GlobalSize(dib), info.dibSize);
    GlobalFree(dib);
}

// The depth column is what gets saved, not what is expected back. The test compares the query with
// the load, so a row stays valid even if a format is delivered at another depth.
INSTANTIATE_TEST_SUITE_P(
    Table, FileInfoDepth,
    ::testing::Values(DepthCase{"bmp1", FORMAT_BMP, 1, false}, DepthCase{"bmp4", FORMAT_BMP, 4, false},
                      DepthCase{"bmp8", FORMAT_BMP, 8, false}, DepthCase{"bmp24", FORMAT_BMP, 24, false},
                      DepthCase{"bmp32", FORMAT_BMP, 32, false}, DepthCase{"png1", FORMAT_PNG, 1, true},
                      DepthCase{"png8gray", FORMAT_PNG, 8, true}, DepthCase{"png8", FORMAT_PNG, 8, false},
                      DepthCase{"png24", FORMAT_PNG, 24, false}, DepthCase{"png32", FORMAT_PNG, 32, false},
                      DepthCase{"jpeg_gray", FORMAT_JPEG, 8, true}, DepthCase{"jpeg24", FORMAT_JPEG, 24, false},
                      DepthCase{"tiff1", FORMAT_TIFF, 1, false}, DepthCase{"tiff8", FORMAT_TIFF, 8, false},
                      DepthCase{"tiff24", FORMAT_TIFF, 24, false}, DepthCase{"tiff_lzw24", FORMAT_TIFF_COMPRESSED, 24, false},
                      DepthCase{"tiff_g4", FORMAT_TIFF_COMPRESSED, 1, false},
                      DepthCase{"tiff_g3", FORMAT_TIFF_CCITT_G3, 1, false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(FileLoad, RefusesInputsPastTheFileLimitBeforeReadingThem) {
    TempDir dir;
    const std::string path = dir.path("huge.bmp");
    // The two bytes are the BMP signature, and the resize keeps them at the start, so the refusal
    // can't be put down to an unknown format.
    WriteBytes(path, {'B', 'M'});
    std::filesystem::resize_file(path, LTKIT_MAX_FILE_BYTES + 1);  // sparse: no disk is used
    Bitmap bitmap;
    EXPECT_EQ(Load(path, bitmap.record), ltkit::LTKIT_ERROR_FILE_TOO_LARGE);
    FileInfoRecord info;
    EXPECT_EQ(Info(path, info), ltkit::LTKIT_ERROR_FILE_TOO_LARGE);
    // The same oversized file now gives the page status, so a negative page number is refused
    // ahead of the size check.
    EXPECT_EQ(Info(path, info, -1), ltkit::LTKIT_ERROR_PAGE_NOT_FOUND);
}

TEST(FileLoad, ConvertsToTheRequestedDepth) {
    TempDir dir;
    Bitmap bitmap;
    ASSERT_EQ(FillRecord(&bitmap.record, MakeImage(20, 10, 24)), ltkit::LTKIT_SUCCESS);
    ASSERT_EQ(Save(dir.path("c.bmp"), bitmap.record, FORMAT_BMP), ltkit::LTKIT_SUCCESS);
    for (int bits : {1, 4, 8, 24, 32}) {
        Bitmap loaded;
        ASSERT_EQ(Load(dir.path("c.bmp"), loaded.record, bits), ltkit::LTKIT_SUCCESS) << bits;
        EXPECT_EQ(loaded.record.bitsPerPixel, bits);
        // The same rule as the kernel's colour resolution.
        Bitmap expected;
        // The expected image comes from the bitmap in memory, not from the file, so an error in
        // reading the BMP shows up as well as one in converting it.
        ASSERT_EQ(ltkit::ColorResBitmap(&bitmap.record, &expected.record, 168, bits, 1, nullptr, nullptr, 0, nullptr,
                                        nullptr),
                  ltkit::LTKIT_SUCCESS);
        EXPECT_EQ(Colours(loaded.record), Colours(expected.record)) << bits;
    }
    Bitmap loaded;
    EXPECT_EQ(Load(dir.path("c.bmp"), loaded.record, 16), ltkit::LTKIT_ERROR_BITS_PER_PIXEL);
    // Each of these two calls differs from a working one in a single argument: here 2 replaces the
    // order 4, and below 160 replaces the record size 168.
    EXPECT_EQ(ltkit::LoadFile(Wide(dir.path("c.bmp")).c_str(), &loaded.record, 168, 0, 2, 3, nullptr, nullptr, nullptr,
                              nullptr),
              ltkit::LTKIT_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(ltkit::LoadFile(Wide(dir.path("c.bmp")).c_str(), &loaded.record, 160, 0, 4, 3, nullptr, nullptr, nullptr,
                              nullptr),
              ltkit::LTKIT_ERROR_INVALID_PARAMETER);
    // The source is 20x10, so 40x5 doubles the width and halves the height: the requested size
    // wins over the proportions.
    ASSERT_EQ(ltkit::LoadBitmapResize(Wide(dir.path("c.bmp")).c_str(), &loaded.record, 168, 40, 5, 0, 0, 4, nullptr,
                                      nullptr),
              ltkit::LTKIT_SUCCESS);
    EXPECT_EQ(loaded.record.width, 40);
    EXPECT_EQ(loaded.record.height, 5);
}

// The pages tiffinfo finds, -1 when it cannot say.
int TiffPages(const std::string& path) {
    // tiffinfo prints a "TIFF Directory" heading for each page, and grep -c counts the lines that
    // carry it.
    const zqsupport::ShellResult listed =
        zqsupport::RunShell("tiffinfo " + zqsupport::ShellQuotePath(path) + " 2>/dev/null | grep -c 'TIFF Directory'");
    return listed.output.empty() ? -1 : std::atoi(listed.output.c_str());
}

// The save sequence of a multi-page run: page P of the same output, P = 1, 2, 3.
TEST(FilePages, SaveSequenceBuildsOneFileOfPagesInOrder) {
    TempDir dir;
    const std::string path = dir.path("book.tif");
    // Each page has its own size, 31x9, 47x10 and 12x11, so swapped or repeated pages can't pass.
    const int widths[3] = {31, 47, 12};
    for (int i = 0; i < 3; ++i) {
        Bitmap page;
        ASSERT_EQ(FillRecord(&page.record, MakeImage(widths[i], 9 + i, i == 1 ? 1 : 24, i == 1)), ltkit::LTKIT_SUCCESS);
        const SaveOptionRecord options = PageOptions(i + 1);
        // Depth 0 lets each page keep its own, so the file mixes 24-bit pages with a 1-bit one in
        // the middle.
        ASSERT_EQ(ltkit::SaveFile(Wide(path).c_str(), &page.record, FORMAT_TIFF_COMPRESSED, 0, 0, SAVEFILE_MULTIPAGE,
                                  nullptr, nullptr, &options),
                  ltkit::LTKIT_SUCCESS);
    }
    for (int i = 0; i < 3; ++i) {
        FileInfoRecord info;
        ASSERT_EQ(Info(path, info, i + 1), ltkit::LTKIT_SUCCESS);
        EXPECT_EQ(info.pageCount, 3);
        EXPECT_EQ(info.width, widths[i]);
        EXPECT_EQ(info.height, 9 + i);
        Bitmap loaded;
        ASSERT_EQ(Load(path, loaded.record, 0, i + 1), ltkit::LTKIT_SUCCESS);
        EXPECT_EQ(loaded.record.width, widths[i]);
        EXPECT_EQ(Colours(loaded.record), Colours(MakeImage(widths[i], 9 + i, i == 1 ? 1 : 24, i == 1)));
    }
    FileInfoRecord info;
    // Page 4 is one past the last, and the query and the load must refuse it alike.
    EXPECT_EQ(Info(path, info, 4), ltkit::LTKIT_ERROR_PAGE_NOT_FOUND);
    Bitmap loaded;
    EXPECT_EQ(Load(path, loaded.record, 0, 4), ltkit::LTKIT_ERROR_PAGE_NOT_FOUND);
    // An outside reader confirms the page chain. The tool is asked for last, so the checks above
    // still run on a machine without it.
    ASSERT_TRUE(HaveTool("tiffinfo")) << "tiffinfo (libtiff-tools) is needed";
    EXPECT_EQ(TiffPages(path), 3);
}

// The page file the PDF writer embeds: Group 3 one-dimensional, fill order 1, one strip,
// whatever the depth of the bitmap saved.
TEST(FilePages, FormatTwentySevenIsOneStripOfGroupThreeOneDimensional) {
    ASSERT_TRUE(HaveTool("tiffinfo")) << "tiffinfo (libtiff-tools) is needed";
    TempDir dir;
    Bitmap bitmap;
    ASSERT_EQ(FillRecord(&bitmap.record, MakeImage(200, 120, 24)), ltkit::LTKIT_SUCCESS);
    ASSERT_EQ(Save(dir.path("fax.tif"), bitmap.record, FORMAT_TIFF_CCITT_G3), ltkit::LTKIT_SUCCESS);
    // Error output is merged in, so a failing check prints whatever tiffinfo complained about.
    const std::string info = zqsupport::RunShell("tiffinfo " + zqsupport::ShellQuotePath(dir.path("fax.tif")) + " 2>&1").output;
    EXPECT_NE(info.find("Compression Scheme: CCITT Group 3"), std::string::npos) << info;
    EXPECT_NE(info.find("Bits/Sample: 1"), std::string::npos) << info;
    EXPECT_NE(info.find("FillOrder: msb-to-lsb"), std::string::npos) << info;
    // This one must not be found: its presence would mean two-dimensional coding.
    EXPECT_EQ(info.find("2-d encoding"), std::string::npos) << info;
    // The image is 120 rows high, so 120 rows per strip means a single strip; 60 would mean two.
    EXPECT_NE(info.find("Rows/Strip: 120"), std::string::npos) << info;
}

// A later page number on a file that is absent, empty or of another format starts anew:
// the temporary files of a parallel job are such empty files.
TEST(FilePages, LaterPageOnAbsentEmptyOrForeignFileStartsANewFile) {
    TempDir dir;
    Bitmap bitmap;
    ASSERT_EQ(FillRecord(&bitmap.record, MakeImage(16, 8, 1)), ltkit::LTKIT_SUCCESS);
    WriteBytes(dir.path("empty.tif"), {});
    Bitmap other;
    ASSERT_EQ(FillRecord(&other.record, MakeImage(5, 5, 24)), ltkit::LTKIT_SUCCESS);
    ASSERT_EQ(Save(dir.path("foreign.tif"), other.record, FORMAT_PNG), ltkit::LTKIT_SUCCESS);
    // Page 5 is asked for although no pages 1 to 4 exist. That is no error, and the result is a
    // file of one page.
    const SaveOptionRecord options = PageOptions(5);
    for (const char* name : {"absent.tif", "empty.tif", "foreign.tif"}) {
        // The saved bitmap is 16 wide and the PNG already in foreign.tif is 5 wide, so the width
        // checked below tells which image the file holds.
        ASSERT_EQ(Save(dir.path(name), bitmap.record, FORMAT_TIFF_CCITT_G3, 1, 0, &options), ltkit::LTKIT_SUCCESS) << name;
        FileInfoRecord info;
        ASSERT_EQ(Info(dir.path(name), info), ltkit::LTKIT_SUCCESS) << name;
        EXPECT_EQ(info.pageCount, 1) << name;
        EXPECT_EQ(info.width, 16) << name;
    }
    // Page 1 on an existing TIFF starts it anew as well.
    const SaveOptionRecord first = PageOptions(1);
    // absent.tif now holds the 16-wide page from the loop. Appending would give two pages;
    // starting anew gives one page of width 5.
    ASSERT_EQ(Save(dir.path("absent.tif"), other.record, FORMAT_TIFF, 0, 0, &first), ltkit::LTKIT_SUCCESS);
    FileInfoRecord info;
    ASSERT_EQ(Info(dir.path("absent.tif"), info), ltkit::LTKIT_SUCCESS);
    EXPECT_EQ(info.pageCount, 1);
    EXPECT_EQ(info.width, 5);
    // Formats of one image ignore the page flag.
    ASSERT_EQ(Save(dir.path("one.png"), other.record, FORMAT_PNG, 0, 0, &options), ltkit::LTKIT_SUCCESS);
    // The options still name page 5, yet the second save replaces the first: the width goes from 5
    // to 16.
    ASSERT_EQ(Save(dir.path("one.png"), bitmap.record, FORMAT_PNG, 0, 0, &options), ltkit::LTKIT_SUCCESS);
    ASSERT_EQ(Info(dir.path("one.png"), info), ltkit::LTKIT_SUCCESS);
    EXPECT_EQ(info.width, 16);
}

TEST(FileSave, JpegKeepsGrayBitmapsGrayAtZeroOrEightBitsOnly) {
    TempDir dir;
    // The expected depth depends on the palette and on the depth asked for. A 4-bit gray bitmap
    // saved at 0 comes back as 8, but at 1 it comes back as 24. An 8-bit colour palette gives 24
    // even when 8 is asked for, since gray JPEG can't hold its colours.
    struct Case {
        int bits;
        bool gray;
        int saveBits;
        int expected;
    } cases[] = {{8, true, 0, 8}, {8, true, 8, 8}, {4, true, 0, 8}, {1, true, 0, 8}, {8, true, 24, 24},
                 {8, false, 0, 24}, {8, false, 8, 24}, {24, false, 0, 24}, {32, false, 0, 24}, {4, true, 1, 24}};
    for (const Case& c : cases) {
        Bitmap bitmap;
        ASSERT_EQ(FillRecord(&bitmap.record, MakeImage(16, 16, c.bits, c.gray)), ltkit::LTKIT_SUCCESS);
        // Every case writes the same g.jpg, so each save has to replace the one before it.
        ASSERT_EQ(Save(dir.path("g.jpg"), bitmap.record, FORMAT_JPEG, c.saveBits, 20), ltkit::LTKIT_SUCCESS);
        Bitmap loaded;
        ASSERT_EQ(Load(dir.path("g.jpg"), loaded.record), ltkit::LTKIT_SUCCESS);
        EXPECT_EQ(loaded.record.bitsPerPixel, c.expected) << c.bits << (c.gray ? " gray" : "") << " at " << c.saveBits;
    }
}

TEST(FileSave, FailuresHaveTheirStatusAndLeaveNoFile) {
    TempDir dir;
    Bitmap bitmap;
    ASSERT_EQ(FillRecord(&bitmap.record, MakeImage(8, 8, 24)), ltkit::LTKIT_SUCCESS);
    // Missing folders are not created on the way; the save fails instead.
    EXPECT_EQ(Save(dir.path("no/such/folder/x.bmp"), bitmap.record, FORMAT_BMP), ltkit::LTKIT_ERROR_FILE_CREATE);
    EXPECT_EQ(Save(dir.path("x.bmp"), bitmap.record, FORMAT_NONE), ltkit::LTKIT_ERROR_SAVE_FORMAT);
    EXPECT_EQ(Save(dir.path("x.bmp"), bitmap.record, 99), ltkit::LTKIT_ERROR_SAVE_FORMAT);
    EXPECT_EQ(Save(dir.path("x.bmp"), bitmap.record, FORMAT_BMP, 16), ltkit::LTKIT_ERROR_BITS_PER_PIXEL);
    // No save to x.bmp has succeeded so far, so its absence shows that the refused format codes
    // and depth left nothing on disk.
    EXPECT_FALSE(std::filesystem::exists(dir.path("x.bmp")));
    Bitmap empty;
    EXPECT_EQ(Save(dir.path("x.bmp"), empty.record, FORMAT_BMP), ltkit::LTKIT_ERROR_BITMAP_EMPTY);
    // Calls SaveFile directly, because the Save helper builds its path from a string and can't
    // pass null.
    EXPECT_EQ(ltkit::SaveFile(nullptr, &bitmap.record, FORMAT_BMP, 0, 0, 0, nullptr, nullptr, nullptr),
              ltkit::LTKIT_ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(std::filesystem::exists(dir.path("x.bmp")));
}

}  // namespace
