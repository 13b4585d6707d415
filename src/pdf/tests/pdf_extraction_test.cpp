// Extraction of page images to the temporary files: the PDF test, the JPEG copy, the CCITT
// TIFF wrapper (checked with libtiff and tiffinfo), failures, and the lock that keeps two
// processes' extractions apart.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "pdf/ccitt_tiff_header.h"
#include "pdf/pdf_reader.h"
#include "pdf/temp_image_lock.h"
#include "temp_env.h"

using zq::CPdfReader;
using zq::PathBuffer;
using zq::PdfImageQuery;
using zqtest::PdfPage;

namespace {

std::string Narrow(const PathBuffer& path) {
    std::string out;
    for (std::int32_t i = 0; i < path.Length(); ++i) out += static_cast<char>(path.Data()[i]);
    return out;
}

std::uint32_t Le32(const std::string& bytes, std::size_t at) {
    return std::uint32_t(std::uint8_t(bytes[at])) | std::uint32_t(std::uint8_t(bytes[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(bytes[at + 2])) << 16 |
           std::uint32_t(std::uint8_t(bytes[at + 3])) << 24;
}

struct Extraction {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int16_t bits = 0;
    std::int32_t pageCount = -1;
    PathBuffer path;
    FcnvResult result = 1;
    std::string file;  // the written temporary file
};

Extraction Extract(const std::string& pdfPath, std::int32_t page, std::int32_t pageCount = -1) {
    Extraction e;
    e.pageCount = pageCount;
    const WideString wide = zqtest::Wide(pdfPath);
    PdfImageQuery query{wide.c_str(), &e.width, &e.height, &e.bits, page, &e.pageCount};
    CPdfReader reader;
    e.result = reader.ExtractPdfPageImage(&query, e.path);
    if (e.result == FCNV_OK) e.file = zqtest::ReadFileBytes(Narrow(e.path));
    return e;
}

}  // namespace

class ExtractionTest : public ScratchTest {
protected:
    std::string WritePdf(const std::vector<PdfPage>& pages, const zqtest::PdfLayout& layout = {},
                         const std::string& name = "doc.pdf") {
        zqtest::WriteFileBytes(Scratch(name), zqtest::BuildScannerPdf(pages, layout));
        return Scratch(name);
    }
    PdfPage Ccitt(int width, int height, int seed) {
        return zqtest::CcittPage(zqtest::BilevelPattern(width, height, seed), Scratch("g3.tif"));
    }
};

struct SignatureCase {
    const char* name;
    std::string content;
    bool pdf;
};

void PrintTo(const SignatureCase& c, std::ostream* os) { *os << c.name; }

class IsPdfFileTest : public ExtractionTest, public ::testing::WithParamInterface<SignatureCase> {};

TEST_P(IsPdfFileTest, SignatureIgnoringCaseAnyVersion) {
    zqtest::WriteFileBytes(Scratch("file.bin"), GetParam().content);
    CPdfReader reader;
    EXPECT_EQ(reader.IsPdfFile(zqtest::Wide(Scratch("file.bin")).c_str()), GetParam().pdf);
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
    EXPECT_FALSE(reader.IsPdfFile(zqtest::Wide(Scratch("missing.pdf")).c_str()));
}

TEST_F(ExtractionTest, JpegPageIsTheStreamByteForByte) {
    const PdfPage first = zqtest::JpegPage(zqtest::GrayPattern(48, 40, 1));
    const PdfPage second = zqtest::JpegPage(zqtest::ColorPattern(30, 20, 2));
    const std::string pdf = WritePdf({first, second});
    for (int page = 1; page <= 2; ++page) {
        const Extraction e = Extract(pdf, page);
        ASSERT_EQ(e.result, FCNV_OK);
        EXPECT_EQ(Narrow(e.path), TempFolder() + "ZqTemplateFile.jpg");
        EXPECT_EQ(e.file, (page == 1 ? first : second).data);
        EXPECT_EQ(e.pageCount, 2);
        EXPECT_EQ(e.bits, 24);
    }
}

TEST_F(ExtractionTest, JpegPageMatchesPdfimages) {
    if (!zqtest::HaveTool("pdfimages")) GTEST_SKIP() << "pdfimages (poppler-utils) is not installed";
    const std::string pdf = WritePdf({zqtest::JpegPage(zqtest::GrayPattern(64, 48, 4)),
                                      zqtest::JpegPage(zqtest::ColorPattern(40, 56, 5))});
    ASSERT_EQ(zqtest::RunQuiet("pdfimages -all '" + pdf + "' '" + Scratch("poppler") + "'"), 0);
    for (int page = 1; page <= 2; ++page) {
        const Extraction e = Extract(pdf, page);
        ASSERT_EQ(e.result, FCNV_OK);
        const std::string theirs = zqtest::ReadFileBytes(Scratch("poppler-00" + std::to_string(page - 1) + ".jpg"));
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
    ASSERT_EQ(f.size(), page.data.size() + 234);
    EXPECT_EQ(Le32(f, 30), 300u);
    EXPECT_EQ(Le32(f, 42), 41u);
    EXPECT_EQ(Le32(f, 138), 41u) << "rows per strip: the height, one strip";
    EXPECT_EQ(Le32(f, 150), page.data.size());
    EXPECT_EQ(Le32(f, 162), 218u);
    EXPECT_EQ(Le32(f, 174), 226u);
    EXPECT_EQ(Le32(f, 218), 200u);
    EXPECT_EQ(Le32(f, 222), 1u);
    EXPECT_EQ(Le32(f, 226), 200u);
    EXPECT_EQ(Le32(f, 230), 1u);
    // Every other header byte is the template's.
    for (std::size_t i = 0; i < 234; ++i) {
        const bool written = (i >= 30 && i < 34) || (i >= 42 && i < 46) || (i >= 138 && i < 142) ||
                             (i >= 150 && i < 154);
        if (!written) {
            EXPECT_EQ(std::uint8_t(f[i]), zq::CcittTiffHeader::kTemplate[i]) << i;
        }
    }
    for (std::size_t i = 0; i < page.data.size(); ++i) {
        std::uint8_t reversed = std::uint8_t(f[234 + i]);
        zq::ReverseBitOrder(&reversed, 1);
        ASSERT_EQ(reversed, std::uint8_t(page.data[i])) << "data byte " << i;
    }
}

TEST_F(ExtractionTest, CcittPageDecodesInLibtiffToThePagePixels) {
    const zqtest::Raster raster = zqtest::BilevelPattern(173, 67, 3);
    const PdfPage page = zqtest::CcittPage(raster, Scratch("g3.tif"));
    const Extraction e = Extract(WritePdf({zqtest::JpegPage(zqtest::GrayPattern(8, 8, 1)), page}), 2);
    ASSERT_EQ(e.result, FCNV_OK);
    zqtest::Raster decoded;
    std::string messages;
    ASSERT_TRUE(zqtest::DecodeBilevelTiff(Narrow(e.path), decoded, &messages)) << messages;
    EXPECT_EQ(messages.find("Bad value"), std::string::npos) << messages;
    EXPECT_EQ(decoded.width, raster.width);
    EXPECT_EQ(decoded.height, raster.height);
    EXPECT_EQ(decoded.samples, raster.samples);
}

TEST_F(ExtractionTest, CcittPageOpensInTiffinfo) {
    if (!zqtest::HaveTool("tiffinfo")) GTEST_SKIP() << "tiffinfo (libtiff-tools) is not installed";
    const Extraction e = Extract(WritePdf({Ccitt(120, 30, 2)}), 1);
    ASSERT_EQ(e.result, FCNV_OK);
    const std::string report = Scratch("tiffinfo.txt");
    const int status = std::system(("tiffinfo -D '" + Narrow(e.path) + "' >'" + report + "' 2>&1").c_str());
    const std::string text = zqtest::ReadFileBytes(report);
    EXPECT_EQ(status, 0) << text;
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
    EXPECT_NE(copy, all);
    zq::ReverseBitOrder(copy.data(), copy.size());
    EXPECT_EQ(copy, all);
}

// An image whose data runs up to the last byte of the file has no dictionary after its
// data, so the search itself refuses the page; nothing is written.
TEST_F(ExtractionTest, DataRunningToTheLastByteIsRefused) {
    zqtest::PdfLayout layout;
    layout.dataToEnd = true;
    const std::string pdf = WritePdf({zqtest::JpegPage(zqtest::GrayPattern(16, 16, 1))}, layout);
    const Extraction e = Extract(pdf, 1);
    EXPECT_EQ(e.result, FCNV_E_NO_PDF_PAGE);
    EXPECT_FALSE(zqtest::FileExists(TempFolder() + "ZqTemplateFile.jpg"));
}

TEST_F(ExtractionTest, PageZeroIsNoPage) {
    const std::string pdf = WritePdf({zqtest::JpegPage(zqtest::GrayPattern(16, 16, 1))});
    EXPECT_EQ(Extract(pdf, 0).result, FCNV_E_NO_PDF_PAGE);
    EXPECT_EQ(Extract(pdf, -3).result, FCNV_E_NO_PDF_PAGE);
    EXPECT_EQ(Extract(pdf, 2).result, FCNV_E_NO_PDF_PAGE);
    EXPECT_EQ(Extract(pdf, 1).result, FCNV_OK);
}

TEST_F(ExtractionTest, RefusedFiles) {
    zqtest::PdfLayout other;
    other.header = "%PDF-1.4";
    const std::string pdf14 = WritePdf({zqtest::JpegPage(zqtest::GrayPattern(8, 8, 1))}, other, "v14.pdf");
    EXPECT_EQ(Extract(pdf14, 1).result, FCNV_E_NOT_ACCEPTED_PDF);
    EXPECT_EQ(Extract(Scratch("missing.pdf"), 1).result, FCNV_E_NOT_ACCEPTED_PDF);
    CPdfReader reader;
    PathBuffer path;
    std::int32_t w = 0;
    std::int32_t h = 0;
    std::int16_t b = 0;
    std::int32_t c = -1;
    const WideString wide = zqtest::Wide(pdf14);
    PdfImageQuery query{wide.c_str(), &w, &h, &b, 1, &c};
    for (int i = 0; i < 5; ++i) {
        PdfImageQuery broken = query;
        if (i == 0) broken.path = nullptr;
        if (i == 1) broken.width = nullptr;
        if (i == 2) broken.height = nullptr;
        if (i == 3) broken.bitsPerPixel = nullptr;
        if (i == 4) broken.pageCount = nullptr;
        EXPECT_EQ(reader.ExtractPdfPageImage(&broken, path), FCNV_E_BAD_ARGUMENT) << i;
    }
    EXPECT_EQ(path.Length(), 0);
}

// Files of 2,147,483,647 bytes or more are refused before any scan; one byte less is read.
// Sparse files: the PDF is at the start, the rest is a hole of zeros.
TEST_F(ExtractionTest, FileSizeLimit) {
    const PdfPage page = zqtest::JpegPage(zqtest::GrayPattern(16, 16, 1));
    const std::string bytes = zqtest::BuildScannerPdf({page});
    for (const off_t size : {off_t{2147483647}, off_t{2147483646}}) {
        const std::string path = Scratch("big.pdf");
        zqtest::WriteFileBytes(path, bytes);
        if (::truncate(path.c_str(), size) != 0) GTEST_SKIP() << "no sparse file of 2 GiB here";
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
    const std::string pdf = WritePdf({zqtest::JpegPage(zqtest::GrayPattern(16, 16, 1))});
    const std::string work = Scratch("work");
    ASSERT_EQ(::mkdir(work.c_str(), 0700), 0);
    const std::string blocker = Scratch("not-a-folder");
    zqtest::WriteFileBytes(blocker, "x");
    ::setenv("TMPDIR", blocker.c_str(), 1);
    char previous[4096];
    ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(::chdir(work.c_str()), 0);
    const Extraction e = Extract(pdf, 1);
    ASSERT_EQ(::chdir(previous), 0);
    const std::string folder = TempFolder();
    if (!folder.empty()) zqtest::RemoveTree(folder);
    ASSERT_EQ(e.result, FCNV_OK);
    EXPECT_EQ(Narrow(e.path), folder + "ZqTemplateFile.jpg");
    EXPECT_EQ(folder.rfind("/tmp/zq-", 0), 0u) << folder;
    EXPECT_FALSE(zqtest::FileExists(work + "/ZqTemplateFile.jpg"));
}

TEST_F(ExtractionTest, EachKindOverwritesOnlyItsOwnFile) {
    const PdfPage jpegA = zqtest::JpegPage(zqtest::GrayPattern(20, 20, 1));
    const PdfPage jpegB = zqtest::JpegPage(zqtest::GrayPattern(30, 10, 2));
    const PdfPage ccitt = Ccitt(64, 16, 3);
    const std::string pdf = WritePdf({jpegA, ccitt, jpegB});
    const std::string jpg = TempFolder() + "ZqTemplateFile.jpg";
    const std::string tif = TempFolder() + "ZqTemplateFile.tif";
    ASSERT_EQ(Extract(pdf, 1).result, FCNV_OK);
    ASSERT_EQ(Extract(pdf, 2).result, FCNV_OK);
    EXPECT_EQ(zqtest::ReadFileBytes(jpg), jpegA.data) << "the CCITT page leaves the JPEG file alone";
    EXPECT_EQ(zqtest::ReadFileBytes(tif).size(), ccitt.data.size() + 234);
    ASSERT_EQ(Extract(pdf, 3).result, FCNV_OK);
    EXPECT_EQ(zqtest::ReadFileBytes(jpg), jpegB.data);
}

TEST_F(ExtractionTest, UnwritableTemporaryFile) {
    const std::string pdf = WritePdf({zqtest::JpegPage(zqtest::GrayPattern(16, 16, 1))});
    // A folder in the way of the temporary file's name.
    ASSERT_EQ(::mkdir((TempFolder() + "ZqTemplateFile.jpg").c_str(), 0700), 0);
    const Extraction e = Extract(pdf, 1);
    EXPECT_EQ(e.result, FCNV_E_TEMP_IMAGE);
    EXPECT_EQ(Narrow(e.path), TempFolder() + "ZqTemplateFile.jpg") << "the path is composed anyway";
}

// Two processes extract pages of different PDFs over and over and each checks, under the
// lock, that the temporary file holds its own page.
TEST_F(ExtractionTest, LockKeepsTwoProcessesApart) {
    std::vector<std::string> pdfs;
    std::vector<std::string> expected;
    for (int i = 0; i < 2; ++i) {
        const PdfPage page = zqtest::JpegPage(zqtest::ColorPattern(400, 300, 10 + i), 95);
        expected.push_back(page.data);
        pdfs.push_back(WritePdf({page}, {}, "proc" + std::to_string(i) + ".pdf"));
    }
    const std::string jpg = TempFolder() + "ZqTemplateFile.jpg";
    std::vector<pid_t> children;
    for (int i = 0; i < 2; ++i) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int wrong = 0;
            for (int round = 0; round < 150; ++round) {
                zq::TempImageLock lock;
                if (!lock.Held()) ::_exit(100);
                const Extraction e = Extract(pdfs[std::size_t(i)], 1);
                if (e.result != FCNV_OK || zqtest::ReadFileBytes(jpg) != expected[std::size_t(i)]) ++wrong;
            }
            ::_exit(wrong > 99 ? 99 : wrong);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "rounds that read the other process's page";
    }
}

// Threads of one process exclude each other as processes do: each lock has its own open
// file, and the lock belongs to that.
TEST_F(ExtractionTest, LockKeepsTwoThreadsApart) {
    std::vector<std::string> pdfs;
    std::vector<std::string> expected;
    for (int i = 0; i < 2; ++i) {
        const PdfPage page = zqtest::JpegPage(zqtest::ColorPattern(400, 300, 30 + i), 95);
        expected.push_back(page.data);
        pdfs.push_back(WritePdf({page}, {}, "thread" + std::to_string(i) + ".pdf"));
    }
    const std::string jpg = TempFolder() + "ZqTemplateFile.jpg";
    std::atomic<int> wrong{0};
    std::atomic<int> unlocked{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
        threads.emplace_back([&, i] {
            for (int round = 0; round < 100; ++round) {
                zq::TempImageLock lock;
                if (!lock.Held()) ++unlocked;
                const Extraction e = Extract(pdfs[std::size_t(i)], 1);
                if (e.result != FCNV_OK || zqtest::ReadFileBytes(jpg) != expected[std::size_t(i)]) ++wrong;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(unlocked.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
}
