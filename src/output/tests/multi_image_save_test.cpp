// SaveMultiImageFile through a real conversion object: a list of files as the pages of one
// TIFF (checked with libtiff and tiffinfo), the single-image types taking the first file,
// progress in the host's message queue, refused lists, and what a failure leaves on disk.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tiffio.h>

#include "frame/img_fcnv.h"
#include "output_test_support.h"

namespace {

using namespace output_test;

// Saves lists of up to three small TIFF files into a temporary folder and judges the outcome by
// return code, folder listing, decoded pixels and progress messages. The fixture writes the inputs
// with SaveImageFile and keeps their pixels, so an output page can be compared with the source at
// the same list index. SaveList posts to the fixture's window and Progress drains it, so a second
// Progress call in a test sees only what came after the first. The parameterised suite at the end
// reuses the fixture for types that convert the first file alone.
class SaveMultiImageFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        object_ = CreateImgFcnvClass();
        ASSERT_NE(object_, nullptr) << "the toolkit and writer modules are not in the program's folder";
        ASSERT_NE(window_.handle(), nullptr);
        // Three inputs of different sizes and colours, so that page order shows.
        for (int i = 0; i < 3; ++i) {
            // The sizes passed are 20 and 15, 24 and 16, then 28 and 17.
            const std::vector<std::uint8_t> dib = MakeDib(20 + 4 * i, 15 + i, 24, i);
            sources_.push_back(DibPixels(dib.data(), dib.size()));
            // These names already end in ".tif", so they are written unchanged and match the
            // entries of nameArray_.
            ASSERT_EQ(object_->SaveImageFile(dib.data(), static_cast<std::uint32_t>(dib.size()), false,
                                             in_.wide(names_[i]).c_str(), IMG_FILE_TIFF, 0),
                      FCNV_OK);
        }
        // list_ holds bare pointers into folder_ and nameArray_. Changing folder_ after this line
        // could leave list_.folder dangling.
        folder_ = Wide(in_.path());
        list_ = ImageFileList{folder_.c_str(), 3, 0, nameArray_};
    }
    void TearDown() override {
        // TearDown also runs when an assertion in SetUp failed, and object_ may then still be
        // null.
        if (object_ != nullptr) object_->Release();
    }
    // The downcast holds only as long as the created object really is a CImgFcnv.
    std::int32_t LastToolkitResult() const { return static_cast<zq::CImgFcnv*>(object_)->LastToolkitResult(); }
    FcnvResult SaveList(const ImageFileList* list, std::int32_t count, const WideString& path, ImgFileType type,
                        std::int32_t option = 0, bool bilevel = false) {
        return object_->SaveMultiImageFile(list, count, bilevel, path.c_str(), type, option, window_.handle(),
                                           kProgressMessage);
    }
    std::vector<std::int32_t> Progress() { return window_.Drain(kProgressMessage); }

    IImgFcnv* object_ = nullptr;
    ProgressWindow window_;
    TempDir in_;
    TempDir out_;
    // Must list the same files in the same order as nameArray_: this one writes the inputs, the
    // other names them to the call under test.
    const std::vector<std::string> names_ = {"a.tif", "b.tif", "c.tif"};
    const WCHAR* nameArray_[3] = {WIDE("a.tif"), WIDE("b.tif"), WIDE("c.tif")};
    WideString folder_;
    ImageFileList list_{};
    std::vector<Pixels> sources_;
};

// Counts the heading tiffinfo prints for each directory. Each search starts one character past the
// last hit, so no heading is counted twice, and a report without one gives 0.
int TiffinfoDirectories(const std::string& path) {
    const std::string report = RunCommand("tiffinfo " + ToolPath(path));
    int count = 0;
    for (std::size_t at = report.find("TIFF Directory at offset"); at != std::string::npos;
         at = report.find("TIFF Directory at offset", at + 1)) {
        ++count;
    }
    return count;
}

TEST_F(SaveMultiImageFileTest, ThreeFilesAsTiffGiveOneFileOfThreePagesInListOrder) {
    ASSERT_EQ(SaveList(&list_, 3, out_.wide("book"), IMG_FILE_TIFF, 1), FCNV_OK);
    // A percentage is posted before each file, rounded down: 0/3 gives 0, 1/3 gives 33, 2/3 gives
    // 66. The closing 100 follows once the file is complete.
    EXPECT_EQ(Progress(), (std::vector<std::int32_t>{0, 33, 66, 100}));
    const std::string book = out_.path("book.tif");
    // Comparing the whole listing also shows that no per-page or temporary file stays behind.
    EXPECT_EQ(ListFolder(out_.path()), std::vector<std::string>{"book.tif"});
    ASSERT_EQ(TiffDirectoryCount(book), 3);
    for (int page = 0; page < 3; ++page) {
        EXPECT_EQ(MaxChannelDifference(DecodeTiff(book, page), sources_[page]), 0) << "page " << page + 1;
        EXPECT_EQ(TiffCompression(book, page), COMPRESSION_LZW) << "page " << page + 1;
        // DecodeTiff counts pages from 0 and the library's loader from 1, hence page + 1.
        EXPECT_EQ(MaxChannelDifference(LoadWithLibrary(object_, Wide(book), page + 1), sources_[page]), 0);
    }
    // A missing tool fails the test instead of skipping it, so the second page count cannot drop
    // out unnoticed.
    ASSERT_TRUE(HaveTool("tiffinfo")) << "tiffinfo is not installed";
    EXPECT_EQ(TiffinfoDirectories(book), 3);
}

TEST_F(SaveMultiImageFileTest, UncompressedPagesAtOneBitWithTheBilevelFlag) {
    // The count of 2 is below the list's three names, so the third file is left out. Option 0
    // means no compression here, where option 1 gave LZW.
    ASSERT_EQ(SaveList(&list_, 2, out_.wide("book"), IMG_FILE_TIFF, 0, true), FCNV_OK);
    EXPECT_EQ(Progress(), (std::vector<std::int32_t>{0, 50, 100}));
    const std::string book = out_.path("book.tif");
    ASSERT_EQ(TiffDirectoryCount(book), 2);
    for (int page = 0; page < 2; ++page) {
        const Pixels pixels = DecodeTiff(book, page);
        EXPECT_EQ(pixels.bits, 1);
        // The 24-bit sources lose their colours at one bit, so the pages are checked for pure
        // black and white and for their width, not pixel by pixel.
        EXPECT_TRUE(IsBlackAndWhite(pixels));
        EXPECT_EQ(pixels.width, sources_[page].width);
        EXPECT_EQ(TiffCompression(book, page), COMPRESSION_NONE);
    }
}

TEST_F(SaveMultiImageFileTest, OneFileAsTiffIsAnOrdinaryOnePageFile) {
    ASSERT_EQ(SaveList(&list_, 1, out_.wide("single"), IMG_FILE_TIFF, 1), FCNV_OK);
    EXPECT_EQ(Progress(), (std::vector<std::int32_t>{0, 100}));
    EXPECT_EQ(TiffDirectoryCount(out_.path("single.tif")), 1);
    EXPECT_EQ(MaxChannelDifference(DecodeTiff(out_.path("single.tif")), sources_[0]), 0);
}

TEST_F(SaveMultiImageFileTest, ACountOfZeroWritesNothingAndPostsOnly100) {
    ASSERT_EQ(SaveList(&list_, 0, out_.wide("book"), IMG_FILE_TIFF, 1), FCNV_OK);
    // With no file to convert there is no percentage before an item, yet the closing 100 is still
    // posted and the call succeeds.
    EXPECT_EQ(Progress(), std::vector<std::int32_t>{100});
    EXPECT_TRUE(ListFolder(out_.path()).empty());
}

TEST_F(SaveMultiImageFileTest, NoWindowNoNotices) {
    ASSERT_EQ(object_->SaveMultiImageFile(&list_, 3, false, out_.wide("book").c_str(), IMG_FILE_TIFF, 1, nullptr,
                                          kProgressMessage),
              FCNV_OK);
    EXPECT_TRUE(Progress().empty());
    MSG msg;
    // Progress() looks at the fixture's window only. A message posted to a null window lands in
    // the thread's own queue, which this peek with a null filter also covers.
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) << "a thread message was posted";
    EXPECT_EQ(TiffDirectoryCount(out_.path("book.tif")), 3);
}

TEST_F(SaveMultiImageFileTest, RefusedListsTouchNoFile) {
    // This is the very name "book" turns into as TIFF, so opening or deleting the output before
    // the arguments are checked would show in its contents.
    WriteBytes(out_.path("book.tif"), {'o', 'l', 'd'});
    const WideString path = out_.wide("book");
    EXPECT_EQ(SaveList(nullptr, 1, path, IMG_FILE_TIFF), FCNV_E_BAD_ARGUMENT);
    EXPECT_EQ(object_->SaveMultiImageFile(&list_, 1, false, nullptr, IMG_FILE_TIFF, 0, window_.handle(),
                                          kProgressMessage),
              FCNV_E_BAD_ARGUMENT);
    // One more than the three names the list declares.
    EXPECT_EQ(SaveList(&list_, 4, path, IMG_FILE_TIFF), FCNV_E_BAD_ARGUMENT);

    ImageFileList list = list_;
    list.folder = nullptr;
    EXPECT_EQ(SaveList(&list, 1, path, IMG_FILE_TIFF), FCNV_E_BAD_ARGUMENT);
    list = list_;
    list.nameCount = -1;
    // A count of 0 does not excuse a malformed list: a negative nameCount is refused, and so are
    // null names while nameCount is still 3, although no entry would be used.
    EXPECT_EQ(SaveList(&list, 0, path, IMG_FILE_TIFF), FCNV_E_BAD_ARGUMENT);
    list = list_;
    list.names = nullptr;
    EXPECT_EQ(SaveList(&list, 0, path, IMG_FILE_TIFF), FCNV_E_BAD_ARGUMENT);
    const WCHAR* withHole[3] = {WIDE("a.tif"), nullptr, WIDE("c.tif")};
    list = list_;
    list.names = withHole;
    // The hole sits at index 1, so a count of 2 reaches it. The same list passes further down with
    // a count of 1.
    EXPECT_EQ(SaveList(&list, 2, path, IMG_FILE_TIFF), FCNV_E_BAD_ARGUMENT);
    // With its full stop this extension has 257 characters, above the limit of 255.
    const WideString longExtension = out_.wide("book." + std::string(256, 'x'));
    EXPECT_EQ(SaveList(&list_, 1, longExtension, IMG_FILE_TIFF), FCNV_E_BAD_ARGUMENT);

    // Every refusal comes before the first progress message.
    EXPECT_TRUE(Progress().empty());
    EXPECT_EQ(ReadBytes(out_.path("book.tif")), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(ListFolder(out_.path()).size(), 1u);

    // Entries past the count are not read; an empty list with no names array is valid.
    ASSERT_EQ(SaveList(&list, 1, out_.wide("first"), IMG_FILE_TIFF), FCNV_OK);
    ImageFileList empty{folder_.c_str(), 0, 0, nullptr};
    EXPECT_EQ(SaveList(&empty, 0, out_.wide("none"), IMG_FILE_TIFF), FCNV_OK);
}

// The pages are written beside the output and moved over it once all are in: a failure
// after the first page leaves an earlier file under the output's name as it was.
TEST_F(SaveMultiImageFileTest, AnUnreadableSecondFileGivesMinus22AndLeavesAnEarlierFile) {
    WriteBytes(in_.path("b.tif"), std::vector<std::uint8_t>(300, 0x5A));
    WriteBytes(out_.path("book.tif"), {'o', 'l', 'd'});
    WriteBytes(out_.path("book"), {'k', 'e', 'e', 'p'});
    EXPECT_EQ(SaveList(&list_, 3, out_.wide("book"), IMG_FILE_TIFF, 1), FCNV_E_LOAD);
    EXPECT_LT(LastToolkitResult(), 1);
    EXPECT_EQ(Progress(), (std::vector<std::int32_t>{0, 33}));
    EXPECT_EQ(ReadBytes(out_.path("book.tif")), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(ReadBytes(out_.path("book")), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(ListFolder(out_.path()), (std::vector<std::string>{"book", "book.tif"}))
        << "nothing left beside them";

    // The first file unreadable, for a type that takes the first file only.
    WriteBytes(in_.path("a.tif"), std::vector<std::uint8_t>(300, 0x5A));
    WriteBytes(out_.path("book.png"), {'o', 'l', 'd'});
    EXPECT_EQ(SaveList(&list_, 3, out_.wide("book"), IMG_FILE_PNG), FCNV_E_LOAD);
    EXPECT_EQ(ReadBytes(out_.path("book.png")), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(ListFolder(out_.path()), (std::vector<std::string>{"book", "book.png", "book.tif"}));
}

TEST_F(SaveMultiImageFileTest, AFolderWithATrailingBackslashIsJoinedAsItIs) {
    const WideString folder = folder_ + WIDE("\\");
    // The list keeps only the pointer, so the local folder string has to live until the call
    // returns.
    const ImageFileList list{folder.c_str(), 3, 0, nameArray_};
    ASSERT_EQ(SaveList(&list, 3, out_.wide("book"), IMG_FILE_TIFF, 1), FCNV_OK);
    EXPECT_EQ(TiffDirectoryCount(out_.path("book.tif")), 3);
}

TEST_F(SaveMultiImageFileTest, TypeFiveReachesTheToolkitWithFormatZeroAndFails) {
    WriteBytes(out_.path("book.pdf"), {'o', 'l', 'd'});
    EXPECT_EQ(SaveList(&list_, 3, out_.wide("book"), IMG_FILE_PDF), FCNV_E_SAVE);
    EXPECT_LT(LastToolkitResult(), 1);
    EXPECT_EQ(Progress(), std::vector<std::int32_t>{0});
    EXPECT_EQ(ReadBytes(out_.path("book.pdf")), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    std::filesystem::remove(out_.path("book.pdf"));

    // A type outside the table takes the first file only, also with format code 0. Its name
    // "book." is a file of its own, or (Windows) the system reads it as "book"; either way
    // the files there stay as they were.
    WriteBytes(out_.path("book."), {'o', 'l', 'd'});
    WriteBytes(out_.path("book"), {'k', 'e', 'e', 'p'});
    const std::vector<std::string> before = ListFolder(out_.path());
    EXPECT_EQ(SaveList(&list_, 3, out_.wide("book"), 9), FCNV_E_SAVE);
    EXPECT_EQ(Progress(), std::vector<std::int32_t>{0});
    EXPECT_EQ(ListFolder(out_.path()), before);
    EXPECT_EQ(ReadBytes(out_.path("book")), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));
}

TEST_F(SaveMultiImageFileTest, AMissingOutputFolderGivesMinus23) {
    // The first input loads, so the missing folder shows only at the save and the result is
    // FCNV_E_SAVE. The listing below shows that the folder is not created on the way.
    EXPECT_EQ(SaveList(&list_, 2, out_.wide("missing\\book"), IMG_FILE_TIFF, 1), FCNV_E_SAVE);
    EXPECT_EQ(LastToolkitResult(), -295);
    EXPECT_TRUE(ListFolder(out_.path()).empty());
}

// The label becomes part of the test's name, so it must be unique and made of letters and digits.
struct FirstFileCase {
    const char* label;
    ImgFileType type;
    const char* extension;
};

// GoogleTest finds this overload by argument type and prints the label instead of the struct's raw
// bytes.
void PrintTo(const FirstFileCase& c, std::ostream* os) { *os << c.label; }

// The fixture already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class FirstFileOnlyTest : public SaveMultiImageFileTest, public ::testing::WithParamInterface<FirstFileCase> {};

TEST_P(FirstFileOnlyTest, OnlyTheFirstFileIsConverted) {
    const FirstFileCase& c = GetParam();
    // Option 5 matters for JPEG alone, where it selects quality factor 120; for BMP and PNG the
    // factor is 0.
    ASSERT_EQ(SaveList(&list_, 3, out_.wide("first"), c.type, 5), FCNV_OK);
    // The list counts as one item for these types even though three files were passed.
    EXPECT_EQ(Progress(), (std::vector<std::int32_t>{0, 100}));
    const std::string name = std::string("first.") + c.extension;
    ASSERT_EQ(ListFolder(out_.path()), std::vector<std::string>{name});
    const Pixels loaded = LoadWithLibrary(object_, Wide(out_.path(name)));
    std::int32_t width = 0, height = 0, pages = 0;
    std::int16_t bits = 0;
    ASSERT_EQ(object_->GetImageInfo(Wide(out_.path(name)).c_str(), &width, &height, &bits, &pages), FCNV_OK);
    EXPECT_EQ(pages, 1);
    if (c.type == IMG_FILE_JPEG) {
        // JPEG loses detail, so the source is compared by mean difference. Two decoders reading
        // the same file must still agree exactly, which the next check demands.
        EXPECT_LT(MeanChannelDifference(loaded, sources_[0]), 6);
        EXPECT_EQ(MaxChannelDifference(DecodeJpeg(out_.path(name)), loaded), 0);
    } else {
        EXPECT_EQ(MaxChannelDifference(loaded, sources_[0]), 0);
    }
    if (c.type == IMG_FILE_PNG) {
        EXPECT_EQ(MaxChannelDifference(DecodePng(out_.path(name)), sources_[0]), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Types, FirstFileOnlyTest,
                         ::testing::Values(FirstFileCase{"Bmp", IMG_FILE_BMP, "bmp"},
                                           FirstFileCase{"Png", IMG_FILE_PNG, "png"},
                                           FirstFileCase{"Jpeg", IMG_FILE_JPEG, "jpg"}),
                         [](const ::testing::TestParamInfo<FirstFileCase>& info) {
                             return std::string(info.param.label);
                         });

}  // namespace
