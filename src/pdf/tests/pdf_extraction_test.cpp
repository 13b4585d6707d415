// Extraction of page images to the temporary files: the PDF test, the JPEG copy, the CCITT
// TIFF wrapper (checked with libtiff and tiffinfo), failures, and the lock that keeps two
// threads' extractions apart.
#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "extraction_fixture.h"
#include "outside_shell.h"
#include "pdf/ccitt_tiff_header.h"
#include "pdf/temp_image_lock.h"

using zq::CPdfReader;
using zq::PathBuffer;
using zq::PdfImageQuery;
using zqsupport::PdfPage;

namespace {

// Each test writes a PDF with WritePdf, runs Extract for one page and compares the result code,
// the composed path and the bytes of the temporary file. A JPEG page must come out exactly as its
// stream, while a CCITT page becomes a 234-byte TIFF header followed by the data with the bits of
// each byte reversed. Each kind has one fixed file name in the user's temporary folder, so the
// next extraction of that kind overwrites it. That is why the thread test holds a TempImageLock
// from the extraction until it has read the file.
std::uint32_t Le32(const std::string& bytes, std::size_t at) {
    return std::uint32_t(std::uint8_t(bytes[at])) | std::uint32_t(std::uint8_t(bytes[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(bytes[at + 2])) << 16 |
           std::uint32_t(std::uint8_t(bytes[at + 3])) << 24;
}

}  // namespace

using zqextract::Extract;
using zqextract::Extraction;
using zqextract::Narrow;

struct SignatureCase {
    const char* name;
    std::string content;
    bool pdf;
};

void PrintTo(const SignatureCase& c, std::ostream* os) { *os << c.name; }

class IsPdfFileTest : public ExtractionTest, public ::testing::WithParamInterface<SignatureCase> {};

TEST_P(IsPdfFileTest, SignatureIgnoringCaseAnyVersion) {
    zqsupport::WriteFileBytes(Scratch("file.bin"), GetParam().content);
    CPdfReader reader;
    EXPECT_EQ(reader.IsPdfFile(zqsupport::Wide(Scratch("file.bin")).c_str()), GetParam().pdf);
    // The file must be closed again whatever the answer, even when it was too short to hold a
    // signature.
    EXPECT_FALSE(reader.File().IsOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Signatures, IsPdfFileTest,
    ::testing::Values(SignatureCase{"Upper", "%PDF-1.3\n", true},
                      SignatureCase{"Lower", "%pdf-1.3\n", true},
                      SignatureCase{"OtherVersion", "%PDF-2.0\n", true},
                      SignatureCase{"FiveBytes", "%PDF-", true},
                      SignatureCase{"FourBytes", "%PDF", false},
                      SignatureCase{"Tiff", "II*\0", false},
                      SignatureCase{"Empty", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExtractionTest, IsPdfFileWithoutFile) {
    CPdfReader reader;
    EXPECT_FALSE(reader.IsPdfFile(nullptr));
    EXPECT_FALSE(reader.IsPdfFile(WIDE("")));
    EXPECT_FALSE(reader.IsPdfFile(zqsupport::Wide(Scratch("missing.pdf")).c_str()));
}

TEST_F(ExtractionTest, JpegPageIsTheStreamByteForByte) {
    const PdfPage first = zqsupport::JpegPage(zqsupport::GrayPattern(48, 40, 1));
    const PdfPage second = zqsupport::JpegPage(zqsupport::ColorPattern(30, 20, 2));
    const std::string pdf = WritePdf({first, second});
    for (int page = 1; page <= 2; ++page) {
        const Extraction e = Extract(pdf, page);
        ASSERT_EQ(e.result, FCNV_OK);
        // Both pages go to the same name, so the second pass overwrites the first; each is
        // compared before the next extraction.
        EXPECT_EQ(Narrow(e.path), TempFolder() + "ZqTemplateFile.jpg");
        EXPECT_EQ(e.file, (page == 1 ? first : second).data);
        EXPECT_EQ(e.pageCount, 2);
        EXPECT_EQ(e.bits, 24);
    }
}

TEST_F(ExtractionTest, JpegPageMatchesPdfimages) {
    // A missing tool fails the test and doesn't skip it, so a green run means that the comparison
    // was made.
    ASSERT_TRUE(zqsupport::HaveNativeTool("pdfimages")) << "pdfimages (poppler-utils) is not installed";
    const std::string pdf = WritePdf({zqsupport::JpegPage(zqsupport::GrayPattern(64, 48, 4)),
                                      zqsupport::JpegPage(zqsupport::ColorPattern(40, 56, 5))});
    // With -all, pdfimages stores JPEG images in their own format without encoding them again, so
    // the files can be compared byte for byte.
    ASSERT_EQ(zqsupport::RunShell("pdfimages -all " + zqsupport::ShellQuotePath(pdf) + " " +
                                  zqsupport::ShellQuotePath(Scratch("poppler")))
                  .status,
              0);
    for (int page = 1; page <= 2; ++page) {
        const Extraction e = Extract(pdf, page);
        ASSERT_EQ(e.result, FCNV_OK);
        // pdfimages numbers its files from 000, so page 1 is poppler-000.jpg. The fixed two zeros
        // hold for up to ten images.
        const std::string theirs = zqsupport::ReadFileBytes(Scratch("poppler-00" + std::to_string(page - 1) + ".jpg"));
        // Stops a missing output file from being taken for an empty image.
        ASSERT_FALSE(theirs.empty());
        EXPECT_EQ(e.file, theirs) << "page " << page;
    }
}

TEST_F(ExtractionTest, CcittPageLayout) {
    const PdfPage page = Ccitt(300, 41, 1);
    ASSERT_FALSE(page.data.empty());
    const Extraction e = Extract(WritePdf({page}), 1);
    ASSERT_EQ(e.result, FCNV_OK);
    EXPECT_EQ(Narrow(e.path), TempFolder() + "ZqTemplateFile.tif");
    const std::string& f = e.file;
    // The header ends with two 8-byte resolution values at 218 and 226, so the image data begins
    // at 226 + 8 = 234.
    ASSERT_EQ(f.size(), page.data.size() + 234);
    // The offsets fit a TIFF directory at byte 8: two bytes of entry count, then 12-byte entries
    // with the value in their last four bytes. Entry i, counted from 0, has its value at 18 + 12 *
    // i, so the width at 30 is entry 1 and the height at 42 is entry 2.
    EXPECT_EQ(Le32(f, 30), 300u);
    EXPECT_EQ(Le32(f, 42), 41u);
    EXPECT_EQ(Le32(f, 138), 41u) << "rows per strip: the height, one strip";
    EXPECT_EQ(Le32(f, 150), page.data.size());
    // These two entries hold offsets and not values: each points to a fraction stored as numerator
    // and denominator, here 200 / 1.
    EXPECT_EQ(Le32(f, 162), 218u);
    EXPECT_EQ(Le32(f, 174), 226u);
    EXPECT_EQ(Le32(f, 218), 200u);
    EXPECT_EQ(Le32(f, 222), 1u);
    EXPECT_EQ(Le32(f, 226), 200u);
    EXPECT_EQ(Le32(f, 230), 1u);
    // Every other header byte is the template's.
    for (std::size_t i = 0; i < 234; ++i) {
        // Four fields of four bytes depend on the page: width, height, rows per strip and data
        // length. A further field that varies with the page has to be added here, or the
        // comparison with the template fails.
        const bool written = (i >= 30 && i < 34) || (i >= 42 && i < 46) || (i >= 138 && i < 142) ||
                             (i >= 150 && i < 154);
        if (!written) {
            EXPECT_EQ(std::uint8_t(f[i]), zq::CcittTiffHeader::kTemplate[i]) << i;
        }
    }
    for (std::size_t i = 0; i < page.data.size(); ++i) {
        std::uint8_t reversed = std::uint8_t(f[234 + i]);
        // Reversing is its own inverse, so a second pass over a byte of the file must give the
        // byte of the PDF stream.
        zq::ReverseBitOrder(&reversed, 1);
        ASSERT_EQ(reversed, std::uint8_t(page.data[i])) << "data byte " << i;
    }
}

TEST_F(ExtractionTest, CcittPageDecodesInLibtiffToThePagePixels) {
    // A width of 173 is 21 whole bytes and 5 bits, so the last byte of a row is only partly used
    // and a mistake at the row ends would show.
    const zqsupport::Raster raster = zqsupport::BilevelPattern(173, 67, 3);
    const PdfPage page = zqsupport::CcittPage(raster, Scratch("g3.tif"));
    // The CCITT page comes second, behind a JPEG page, so the search has to pass the first image
    // and take the size and data of the right one.
    const Extraction e = Extract(WritePdf({zqsupport::JpegPage(zqsupport::GrayPattern(8, 8, 1)), page}), 2);
    ASSERT_EQ(e.result, FCNV_OK);
    zqsupport::Raster decoded;
    std::string messages;
    ASSERT_TRUE(zqsupport::DecodeBilevelTiff(Narrow(e.path), decoded, &messages)) << messages;
    // libtiff can decode an image and still complain about a tag, so the messages are searched
    // even after a success.
    EXPECT_EQ(messages.find("Bad value"), std::string::npos) << messages;
    EXPECT_EQ(decoded.width, raster.width);
    EXPECT_EQ(decoded.height, raster.height);
    EXPECT_EQ(decoded.samples, raster.samples);
}

TEST_F(ExtractionTest, CcittPageOpensInTiffinfo) {
    ASSERT_TRUE(zqsupport::HaveNativeTool("tiffinfo")) << "tiffinfo (libtiff-tools) is not installed";
    const Extraction e = Extract(WritePdf({Ccitt(120, 30, 2)}), 1);
    ASSERT_EQ(e.result, FCNV_OK);
    // The -D option makes tiffinfo read the image data as well as the tags. Its error output is
    // joined to the normal output so that the searches below see both.
    const zqsupport::ShellResult report = zqsupport::RunShell("tiffinfo -D " + zqsupport::ShellQuotePath(Narrow(e.path)) + " 2>&1");
    const std::string& text = report.output;
    EXPECT_EQ(report.status, 0) << text;
    // The missing first letter lets the search match both "Error" and "error".
    EXPECT_EQ(text.find("rror"), std::string::npos) << text;
    EXPECT_NE(text.find("Image Width: 120 Image Length: 30"), std::string::npos) << text;
    EXPECT_NE(text.find("Resolution: 200, 200 pixels/inch"), std::string::npos) << text;
    EXPECT_NE(text.find("CCITT Group 3"), std::string::npos) << text;
}

struct ReverseCase {
    std::uint8_t in;
    std::uint8_t out;
};

void PrintTo(const ReverseCase& c, std::ostream* os) { *os << "byte_" << static_cast<int>(c.in); }

class ReverseBitOrderTest : public ::testing::TestWithParam<ReverseCase> {};

TEST_P(ReverseBitOrderTest, Table) {
    std::uint8_t byte = GetParam().in;
    zq::ReverseBitOrder(&byte, 1);
    EXPECT_EQ(byte, GetParam().out);
}

// The first bit becomes the last: 0x12 is 00010010 and turns into 01001000, which is 0x48. 0x5A
// reads the same from both ends and so stays as it is.
INSTANTIATE_TEST_SUITE_P(Bytes, ReverseBitOrderTest,
                         ::testing::Values(ReverseCase{0x01, 0x80}, ReverseCase{0x03, 0xC0},
                                           ReverseCase{0xF0, 0x0F}, ReverseCase{0x00, 0x00},
                                           ReverseCase{0xFF, 0xFF}, ReverseCase{0x5A, 0x5A},
                                           ReverseCase{0x12, 0x48}));

TEST(ReverseBitOrderBlockTest, TwiceRestoresEveryByte) {
    std::vector<std::uint8_t> all(256);
    for (int i = 0; i < 256; ++i) all[std::size_t(i)] = std::uint8_t(i);
    std::vector<std::uint8_t> copy = all;
    zq::ReverseBitOrder(copy.data(), copy.size());
    // Without this check a function that does nothing would pass, since the block would equal
    // itself at the end.
    EXPECT_NE(copy, all);
    zq::ReverseBitOrder(copy.data(), copy.size());
    EXPECT_EQ(copy, all);
}

// An image whose data runs up to the last byte of the file has no dictionary after its
// data, so the search itself refuses the page; nothing is written.
TEST_F(ExtractionTest, DataRunningToTheLastByteIsRefused) {
    zqsupport::PdfLayout layout;
    layout.dataToEnd = true;
    const std::string pdf = WritePdf({zqsupport::JpegPage(zqsupport::GrayPattern(16, 16, 1))}, layout);
    const Extraction e = Extract(pdf, 1);
    EXPECT_EQ(e.result, FCNV_E_NO_PDF_PAGE);
    // The refusal has to come before the temporary file is created, so no empty file may be left
    // behind.
    EXPECT_FALSE(zqsupport::FileExists(TempFolder() + "ZqTemplateFile.jpg"));
}

TEST_F(ExtractionTest, PageZeroIsNoPage) {
    const std::string pdf = WritePdf({zqsupport::JpegPage(zqsupport::GrayPattern(16, 16, 1))});
    // GetPdfImageInfo turns a page below 1 into page 1, but extraction refuses it, so a caller
    // can't pass an uncorrected number to both.
    EXPECT_EQ(Extract(pdf, 0).result, FCNV_E_NO_PDF_PAGE);
    EXPECT_EQ(Extract(pdf, -3).result, FCNV_E_NO_PDF_PAGE);
    EXPECT_EQ(Extract(pdf, 2).result, FCNV_E_NO_PDF_PAGE);
    // The same file yields its page here, so the three refusals were due to the page number.
    EXPECT_EQ(Extract(pdf, 1).result, FCNV_OK);
}

TEST_F(ExtractionTest, RefusedFiles) {
    zqsupport::PdfLayout other;
    // The signature is valid, but extraction takes a narrower range of versions than IsPdfFile
    // does.
    other.header = "%PDF-1.4";
    const std::string pdf14 = WritePdf({zqsupport::JpegPage(zqsupport::GrayPattern(8, 8, 1))}, other, "v14.pdf");
    EXPECT_EQ(Extract(pdf14, 1).result, FCNV_E_NOT_ACCEPTED_PDF);
    EXPECT_EQ(Extract(Scratch("missing.pdf"), 1).result, FCNV_E_NOT_ACCEPTED_PDF);
    CPdfReader reader;
    PathBuffer path;
    std::int32_t w = 0;
    std::int32_t h = 0;
    std::int16_t b = 0;
    std::int32_t c = -1;
    // The query keeps only a pointer to this text, so the string needs a name that lives as long
    // as the query.
    const WideString wide = zqsupport::Wide(pdf14);
    PdfImageQuery query{wide.c_str(), &w, &h, &b, 1, &c};
    for (int i = 0; i < 5; ++i) {
        PdfImageQuery broken = query;
        if (i == 0) broken.path = nullptr;
        if (i == 1) broken.width = nullptr;
        if (i == 2) broken.height = nullptr;
        if (i == 3) broken.bitsPerPixel = nullptr;
        if (i == 4) broken.pageCount = nullptr;
        // The file is the refused version 1.4, so getting the argument code shows that the
        // pointers are tested before the file is judged.
        EXPECT_EQ(reader.ExtractPdfPageImage(&broken, path), FCNV_E_BAD_ARGUMENT) << i;
    }
    // A call refused for its arguments leaves the output path empty.
    EXPECT_EQ(path.Length(), 0);
}

// Files of 2,147,483,647 bytes or more are refused before any scan; one byte less is read.
// Sparse files: the PDF is at the start, the rest is a hole of zeros.
TEST_F(ExtractionTest, FileSizeLimit) {
    const PdfPage page = zqsupport::JpegPage(zqsupport::GrayPattern(16, 16, 1));
    const std::string bytes = zqsupport::BuildScannerPdf({page});
    for (const std::uintmax_t size : {std::uintmax_t{2147483647}, std::uintmax_t{2147483646}}) {
        const std::string path = Scratch("big.pdf");
        zqsupport::WriteFileBytes(path, bytes);
        std::error_code failed;
        // Growing the file this way adds zeros without writing them, provided that the file system
        // supports holes. The file is written anew in each pass, so both sizes start from the same
        // PDF.
        std::filesystem::resize_file(path, size, failed);
        ASSERT_FALSE(failed) << "no sparse file of 2 GiB here: " << failed.message();
        // The page count is known, so only the image search runs, up to the page's trailer.
        const Extraction e = Extract(path, 1, 1);
        if (size == 2147483647) {
            EXPECT_EQ(e.result, FCNV_E_NOT_ACCEPTED_PDF);
        } else {
            ASSERT_EQ(e.result, FCNV_OK);
            EXPECT_EQ(e.file, page.data);
        }
        std::remove(path.c_str());
    }
}

// A temporary root that cannot hold the user's folder: the page image goes to a folder of
// the user's own elsewhere, never to the current directory.
TEST_F(ExtractionTest, WithoutTempFolderTheCurrentDirectoryIsNeverUsed) {
    const std::string pdf = WritePdf({zqsupport::JpegPage(zqsupport::GrayPattern(16, 16, 1))});
    const std::string work = Scratch("work");
    ASSERT_TRUE(std::filesystem::create_directory(work));
    const std::string blocker = Scratch("not-a-folder");
    zqsupport::WriteFileBytes(blocker, "x");
    SetTempRoot(blocker);
    // The current directory belongs to the whole process. It is restored straight after the
    // extraction and before the next ASSERT, which could otherwise leave the test early and have
    // later tests run in the wrong folder.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(work);
    const Extraction e = Extract(pdf, 1);
    std::filesystem::current_path(previous);
    const std::string folder = TempFolder();
    std::error_code ignored;
    // The fallback folder is removed before the checks for the same reason: a failing ASSERT would
    // leave it behind. The extraction result already holds all that is compared below.
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    ASSERT_EQ(e.result, FCNV_OK);
    EXPECT_EQ(Narrow(e.path), folder + "ZqTemplateFile.jpg");
    EXPECT_EQ(folder.rfind("/tmp/zq-", 0), 0u) << folder;
    EXPECT_FALSE(zqsupport::FileExists(work + "/ZqTemplateFile.jpg"));
}

TEST_F(ExtractionTest, EachKindOverwritesOnlyItsOwnFile) {
    const PdfPage jpegA = zqsupport::JpegPage(zqsupport::GrayPattern(20, 20, 1));
    const PdfPage jpegB = zqsupport::JpegPage(zqsupport::GrayPattern(30, 10, 2));
    const PdfPage ccitt = Ccitt(64, 16, 3);
    const std::string pdf = WritePdf({jpegA, ccitt, jpegB});
    const std::string jpg = TempFolder() + "ZqTemplateFile.jpg";
    const std::string tif = TempFolder() + "ZqTemplateFile.tif";
    ASSERT_EQ(Extract(pdf, 1).result, FCNV_OK);
    ASSERT_EQ(Extract(pdf, 2).result, FCNV_OK);
    // The JPEG file still holds page 1 after page 2 was extracted, so the existence of a file says
    // nothing about which page came last. The result's path does.
    EXPECT_EQ(zqsupport::ReadFileBytes(jpg), jpegA.data) << "the CCITT page leaves the JPEG file alone";
    EXPECT_EQ(zqsupport::ReadFileBytes(tif).size(), ccitt.data.size() + 234);
    ASSERT_EQ(Extract(pdf, 3).result, FCNV_OK);
    // The third page replaces the whole content of the first one's file, with no old bytes left at
    // the end.
    EXPECT_EQ(zqsupport::ReadFileBytes(jpg), jpegB.data);
}

TEST_F(ExtractionTest, UnwritableTemporaryFile) {
    const std::string pdf = WritePdf({zqsupport::JpegPage(zqsupport::GrayPattern(16, 16, 1))});
    // A folder in the way of the temporary file's name.
    ASSERT_TRUE(std::filesystem::create_directory(TempFolder() + "ZqTemplateFile.jpg"));
    const Extraction e = Extract(pdf, 1);
    EXPECT_EQ(e.result, FCNV_E_TEMP_IMAGE);
    // The path is filled in although no image was written, so a caller must go by the result code
    // and not by a path that isn't empty.
    EXPECT_EQ(Narrow(e.path), TempFolder() + "ZqTemplateFile.jpg") << "the path is composed anyway";
}

// Threads of one process exclude each other as processes do: each lock has its own open
// file, and the lock belongs to that.
TEST_F(ExtractionTest, LockKeepsTwoThreadsApart) {
    std::vector<std::string> pdfs;
    std::vector<std::string> expected;
    for (int i = 0; i < 2; ++i) {
        // The different seeds give each thread its own picture; with equal pages a mix-up would go
        // unnoticed.
        const PdfPage page = zqsupport::JpegPage(zqsupport::ColorPattern(400, 300, 30 + i), 95);
        expected.push_back(page.data);
        pdfs.push_back(WritePdf({page}, {}, "thread" + std::to_string(i) + ".pdf"));
    }
    const std::string jpg = TempFolder() + "ZqTemplateFile.jpg";
    // Both threads increment these counters, so they are atomic. They are compared once both
    // threads have ended.
    std::atomic<int> wrong{0};
    std::atomic<int> unlocked{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
        threads.emplace_back([&, i] {
            for (int round = 0; round < 100; ++round) {
                // The lock lives until the end of the round. It covers the extraction and the
                // reading of the file below, because the other thread could overwrite the file
                // between the two.
                zq::TempImageLock lock;
                // A round without the lock still runs but is counted apart, so a failure shows
                // whether the lock was missing or didn't exclude the other thread.
                if (!lock.Held()) ++unlocked;
                const Extraction e = Extract(pdfs[std::size_t(i)], 1);
                // The file is read again from its fixed name, so the check covers what is on disk
                // at that moment, as another user of the file would find it.
                if (e.result != FCNV_OK || zqsupport::ReadFileBytes(jpg) != expected[std::size_t(i)]) ++wrong;
            }
        });
    }
    // The threads use the local vectors and counters by reference, so they must end before these
    // are read or destroyed. Destroying a thread that wasn't joined would also end the program.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(unlocked.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
}
