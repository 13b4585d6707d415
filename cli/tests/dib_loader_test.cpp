// The loader against a stand-in conversion object: buffers sized from the information
// query, grown while the object answers -4, later pages through the page-by-page slots.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "ZqPmFcnvDibSize.h"
#include "dib_loader.h"
#include "peak_memory.h"
#include "winapi.h"

namespace fcnv {
namespace {

// Describes and delivers one 24-bit image; can claim a smaller size than it delivers.
class StandInObject : public IImgFcnv {
public:
    // reportedBits changes only what the information query answers. Deliver uses 24 bits whatever
    // was reported, so passing 1 makes the query understate the size.
    StandInObject(int width, int height, int reportedBits) : width_(width), height_(height), reportedBits_(reportedBits) {}
    virtual ~StandInObject() = default;

#if defined(ZQPMFCNV_EXPLICIT_SLOT0)
    // The interface's slot 0 where the header spells it out; a stand-in on the stack is never freed.
    void* ScalarDeletingDestructor(unsigned int) override { return this; }
#endif
    void Release() override {}
    // Goes through the page query with page 1, so a call by either slot shows up in infoPages.
    FcnvResult GetImageInfo(const WCHAR* path, std::int32_t* w, std::int32_t* h, std::int16_t* b, std::int32_t* p) override {
        return GetImageInfoEx(path, w, h, b, p, 1);
    }
    FcnvResult GetImageInfoEx(const WCHAR*, std::int32_t* w, std::int32_t* h, std::int16_t* b, std::int32_t* p,
                              std::int32_t page) override {
        // Recorded before the check, so refused queries are listed too. A refused page leaves the
        // four outputs unwritten.
        infoPages.push_back(page);
        if (page > pages) return FCNV_E_BAD_ARGUMENT;
        *w = width_;
        *h = height_;
        *b = static_cast<std::int16_t>(reportedBits_);
        *p = pages;
        return FCNV_OK;
    }
    FcnvResult LoadImageFile(const WCHAR*, std::uint8_t* buffer, std::uint32_t size) override {
        // The size is noted before Deliver judges it, so loadSizes also holds the refused attempts
        // and a test can count the retries.
        loadSizes.push_back(size);
        return Deliver(buffer, size);
    }
    bool IsXpsWriterInstalled() override { return false; }
    FcnvResult SaveImageFile(const std::uint8_t*, std::uint32_t, bool, const WCHAR*, ImgFileType, std::int32_t) override {
        return FCNV_E_BAD_ARGUMENT;
    }
    FcnvResult SplitToBmpFiles(const WCHAR*, const WCHAR*, std::int32_t*, HWND, std::uint32_t) override {
        return FCNV_E_BAD_ARGUMENT;
    }
    FcnvResult SaveMultiImageFile(const ImageFileList*, std::int32_t, bool, const WCHAR*, ImgFileType, std::int32_t,
                                  HWND, std::uint32_t) override {
        return FCNV_E_BAD_ARGUMENT;
    }
    // Opening delivers an image as well, but its buffer size is not recorded: loadSizes covers
    // only LoadImageFile and LoadPage. With openResult set to an error it returns before touching
    // the buffer or the open flag.
    FcnvResult OpenPageFile(const WCHAR*, std::uint8_t* buffer, std::uint32_t size) override {
        if (openResult != FCNV_OK) return openResult;
        open = true;
        return Deliver(buffer, size);
    }
    FcnvResult LoadPage(std::int32_t page, std::uint8_t* buffer, std::uint32_t size) override {
        // A page asked for without an open file is not recorded, so loadedPages lists only
        // requests made in the right order.
        if (!open) return FCNV_E_NO_PAGE_FILE;
        loadedPages.push_back(page);
        loadSizes.push_back(size);
        return Deliver(buffer, size);
    }
    void ClosePageFile() override {
        open = false;
        // Counts a close even when no file is open, so a superfluous call would show in the tests.
        ++closes;
    }
    FcnvResult ConvertFilesToPdf(const ImageFileList*, std::int32_t, bool, const WCHAR*, std::int32_t, const WCHAR*,
                                 std::uint8_t) override {
        return FCNV_E_BAD_ARGUMENT;
    }
    void SetLoadBitsPerPixel(std::uint16_t bits) override { loadBits.push_back(bits); }

    // Rows are padded to four bytes: 33 pixels at 24 bits are 792 bits, rounded up to 100 bytes,
    // so 20 rows and the 40-byte header make 2040.
    std::uint32_t DibSize() const { return 40 + static_cast<std::uint32_t>((width_ * 24 + 31) / 32 * 4 * height_); }

    std::int32_t pages = 3;
    FcnvResult openResult = FCNV_OK;
    bool open = false;
    int closes = 0;
    std::vector<std::int32_t> infoPages, loadedPages;
    std::vector<std::uint32_t> loadSizes;
    std::vector<std::uint16_t> loadBits;

private:
    FcnvResult Deliver(std::uint8_t* buffer, std::uint32_t size) const {
        // Checked before any write, so a buffer that is too small stays as it was.
        if (size < DibSize()) return FCNV_E_BUFFER;
        BITMAPINFOHEADER header{};
        header.biSize = sizeof header;
        header.biWidth = width_;
        header.biHeight = height_;
        header.biPlanes = 1;
        header.biBitCount = 24;
        // The fill covers the whole DIB and the header is then laid over its first 40 bytes; in
        // the other order the header would be lost.
        std::memset(buffer, 0x5A, DibSize());
        std::memcpy(buffer, &header, sizeof header);
        return FCNV_OK;
    }

    int width_, height_, reportedBits_;
};

TEST(DibLoader, OneCallWhenTheQueryTellsTheTruth) {
    StandInObject object(33, 20, 24);
    const LoadOutcome outcome = LoadDib(object, {WIDE("/a.jpg"), 0, 0});
    ASSERT_TRUE(outcome.Ok()) << outcome.problem;
    // The buffer may have been larger than the DIB, but the outcome must be cut to the exact size,
    // 2040 bytes here.
    EXPECT_EQ(outcome.dib.size(), object.DibSize());
    EXPECT_EQ(object.loadSizes.size(), 1u);
    EXPECT_GE(object.loadSizes[0], object.DibSize());
    // One element with the value 0, not an empty list: the depth reaches the object once even when
    // the request leaves it at 0.
    EXPECT_EQ(object.loadBits, std::vector<std::uint16_t>{0});
}

// The query says 1 bit, the delivery has 24: the buffer grows until the DIB fits.
TEST(DibLoader, GrowsTheBufferWhileTheObjectAnswersTooSmall) {
    // At 1 bit a row of 100 pixels takes 16 bytes, at 24 bits it takes 300. The 50 rows therefore
    // need 15000 bytes where the query suggests 800 plus a small colour table.
    StandInObject object(100, 50, 1);
    const LoadOutcome outcome = LoadDib(object, {WIDE("/a.tif"), 0, 0});
    ASSERT_TRUE(outcome.Ok()) << outcome.problem;
    EXPECT_EQ(outcome.dib.size(), object.DibSize());
    ASSERT_EQ(object.loadSizes.size(), 2u);  // the deepest depth's size fits at once
    for (std::size_t i = 1; i < object.loadSizes.size(); ++i) EXPECT_GT(object.loadSizes[i], object.loadSizes[i - 1]);
    // Offset 40 is the first byte behind the header, so the marker there shows that pixel data of
    // the successful load was kept.
    EXPECT_EQ(outcome.dib[40], 0x5A);
}

// An object whose DIB is larger than any honest size of the image.
class OversizedObject : public StandInObject {
public:
    OversizedObject() : StandInObject(100, 50, 1) {}
    // Refuses every size, which leaves the loader's own limit on attempts as the only end of the
    // retries.
    FcnvResult LoadImageFile(const WCHAR*, std::uint8_t*, std::uint32_t size) override {
        loadSizes.push_back(size);
        return FCNV_E_BUFFER;
    }
};

TEST(DibLoader, GivesUpAfterAFewAttemptsWithTheObjectsAnswer) {
    OversizedObject object;
    const LoadOutcome outcome = LoadDib(object, {WIDE("/a.tif"), 0, 0});
    EXPECT_EQ(outcome.result, FCNV_E_BUFFER);
    EXPECT_STREQ(outcome.operation, "LoadImageFile");
    EXPECT_TRUE(outcome.dib.empty());
    // The first load counts among the four.
    EXPECT_EQ(object.loadSizes.size(), 4u);
}

// Describes an image of the largest deliverable size and answers every load with `answer`
// without writing into the buffer.
class LargeClaimObject : public StandInObject {
public:
    // A row of 16384 pixels at 32 bits is 65536 bytes; 16383 rows and the 40-byte header make
    // 1073676328 bytes, a little under 1 GiB.
    explicit LargeClaimObject(FcnvResult answer) : StandInObject(16384, 16383, 32), answer_(answer) {}
    FcnvResult LoadImageFile(const WCHAR*, std::uint8_t*, std::uint32_t size) override {
        loadSizes.push_back(size);
        return answer_;
    }

private:
    FcnvResult answer_;
};

TEST(DibLoader, NoBufferIsLargerThanTheLargestDibTheLibraryDelivers) {
    LargeClaimObject object(FCNV_E_BUFFER);
    const LoadOutcome outcome = LoadDib(object, {WIDE("/a.tif"), 0, 0});
    EXPECT_EQ(outcome.result, FCNV_E_BUFFER);
    ASSERT_FALSE(object.loadSizes.empty());
    for (const std::uint32_t size : object.loadSizes) EXPECT_LE(size, ZQPMFCNV_MAX_DIB_BYTES);
    // The last attempt must offer exactly the limit, so the loader may not give up before it has
    // tried the largest buffer.
    EXPECT_EQ(object.loadSizes.back(), ZQPMFCNV_MAX_DIB_BYTES);
}

// A file that claims a huge image and is then refused costs the host no memory: the buffer
// it was offered is never written.
TEST(DibLoader, ARefusedLoadLeavesTheBufferUntouched) {
    LargeClaimObject object(FCNV_E_LOAD);
    // Taken before the call, so only growth during the load counts against the bound below.
    const long before = PeakResidentKilobytes();
    const LoadOutcome outcome = LoadDib(object, {WIDE("/a.tif"), 0, 0});
    EXPECT_EQ(outcome.result, FCNV_E_LOAD);
    // Only the too-small answer is worth a retry; a load error ends the attempts at once.
    ASSERT_EQ(object.loadSizes.size(), 1u);
    // Keeps the memory check meaningful: a quarter of the offered buffer is then about 262000
    // kilobytes, far above what a small load would use.
    EXPECT_GT(object.loadSizes[0], 1000000000u);
    // A quarter of the buffer at most: room for a sanitizer's shadow of it (an eighth).
    EXPECT_LT(PeakResidentKilobytes() - before, static_cast<long>(object.loadSizes[0] / 4 / 1024));
}

TEST(DibLoader, TheDepthAskedForSizesTheBufferAndReachesTheObject) {
    StandInObject object(100, 50, 1);
    // The same understated image as in the growth test, but the requested 24 bits take precedence
    // over the reported 1 bit, so the first buffer already holds the 15040 bytes.
    const LoadOutcome outcome = LoadDib(object, {WIDE("/a.tif"), 0, 24});
    ASSERT_TRUE(outcome.Ok());
    EXPECT_EQ(object.loadSizes.size(), 1u);
    EXPECT_EQ(object.loadBits, std::vector<std::uint16_t>{24});
}

TEST(DibLoader, ALaterPageOpensTheFileThenLoadsThePageAndCloses) {
    StandInObject object(20, 10, 24);
    const LoadOutcome outcome = LoadDib(object, {WIDE("/a.tif"), 3, 0});
    ASSERT_TRUE(outcome.Ok()) << outcome.problem;
    // The size comes from the query for page 3 itself, since pages of one file can differ in size.
    EXPECT_EQ(object.infoPages, std::vector<std::int32_t>{3});
    EXPECT_EQ(object.loadedPages, std::vector<std::int32_t>{3});
    EXPECT_FALSE(object.open);
    // Exactly one close, after the page was loaded; together with the cleared flag it shows that
    // the file is not left open.
    EXPECT_EQ(object.closes, 1);
    EXPECT_TRUE(object.loadBits.empty());
}

TEST(DibLoader, FailuresNameTheirSlot) {
    StandInObject object(20, 10, 24);
    // The object has three pages, so page 4 already fails in the query and no load slot is
    // reached.
    LoadOutcome outcome = LoadDib(object, {WIDE("/a.tif"), 4, 0});
    EXPECT_EQ(outcome.result, FCNV_E_BAD_ARGUMENT);
    EXPECT_STREQ(outcome.operation, "GetImageInfoEx");
    object.openResult = FCNV_E_SINGLE_PAGE;
    // Page 2 exists and passes the query, so the failure now comes from opening the file, and no
    // page may be requested after it.
    outcome = LoadDib(object, {WIDE("/a.tif"), 2, 0});
    EXPECT_EQ(outcome.result, FCNV_E_SINGLE_PAGE);
    EXPECT_STREQ(outcome.operation, "OpenPageFile");
    EXPECT_TRUE(object.loadedPages.empty());
}

}  // namespace
}  // namespace fcnv
