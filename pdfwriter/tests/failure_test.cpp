// Failures give 0, leave the module usable and never leave a partial file under the
// output name.
#include <algorithm>
#include <csignal>
#include <random>
#include <sstream>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "outside_tools.h"
#include "subset_reader.h"
#include "unprivileged_child.h"
#include "writer_fixture.h"

namespace pdfwriter_test {
namespace {

std::string ReadText(const std::string& path) {
    const std::vector<std::uint8_t> bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// The folder holds only these names: no temporary file stays behind.
void ExpectOnlyNames(const std::vector<std::string>& actual, std::vector<std::string> expected) {
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(actual, expected);
}

TEST_F(WriterTest, CallsWithoutAnOpenDocumentFail) {
    const PageFile page = JpegPage("p.jpg", 16, 16, 3, 72);
    EXPECT_EQ(ZqImgPdfSetup(0, ""), 0);
    EXPECT_EQ(ZqImgPdfFileWrite(page.path.c_str(), &page.record), 0);
    EXPECT_EQ(ZqImgPdfClose(), 0);
    // And the module still opens a document afterwards.
    EXPECT_TRUE(WriteDocument(Path("out.pdf"), {page}));
}

TEST_F(WriterTest, SecondOpenFailsAndLeavesTheFirstDocument) {
    const PageFile page = JpegPage("p.jpg", 16, 16, 3, 72);
    ASSERT_NE(ZqImgPdfOpenOverWrite(Path("first.pdf").c_str(), 1), 0);
    EXPECT_EQ(ZqImgPdfOpenOverWrite(Path("second.pdf").c_str(), 1), 0);
    EXPECT_EQ(ZqImgPdfOpen(Path("third.pdf").c_str()), 0);
    EXPECT_NE(ZqImgPdfSetup(0, ""), 0);
    EXPECT_NE(ZqImgPdfFileWrite(page.path.c_str(), &page.record), 0);
    EXPECT_NE(ZqImgPdfClose(), 0);
    ExpectOnlyNames(Names(), {"first.pdf", "p.jpg"});
    EXPECT_EQ(ReadSubset(ReadText(Path("first.pdf"))).pageCount, 1);
}

TEST_F(WriterTest, OpenRefusesBadPaths) {
    ASSERT_TRUE(WriteBytes(Path("file"), {'x'}));
    EXPECT_EQ(ZqImgPdfOpenOverWrite(nullptr, 1), 0);
    EXPECT_EQ(ZqImgPdfOpenOverWrite("", 1), 0);
    EXPECT_EQ(ZqImgPdfOpenOverWrite("\xC3(bad.pdf", 1), 0);                   // not valid text
    EXPECT_EQ(ZqImgPdfOpenOverWrite(Path("missing/out.pdf").c_str(), 1), 0);  // no such folder
    EXPECT_EQ(ZqImgPdfOpenOverWrite(Path("file/out.pdf").c_str(), 1), 0);     // a file as folder
    ExpectOnlyNames(Names(), {"file"});
    EXPECT_TRUE(WriteDocument(Path("out.pdf"), {JpegPage("p.jpg", 8, 8, 1, 72)}));
}

TEST_F(WriterTest, OutputNameAtTheLengthLimitIsWritten) {
    const std::string name = std::string(251, 'n') + ".pdf";  // 255 bytes: no room for a suffix
    ASSERT_TRUE(WriteDocument(Path(name), {JpegPage("p.jpg", 8, 8, 1, 72)}));
    ExpectOnlyNames(Names(), {name, "p.jpg"});
}

// The child cannot override permissions, whoever runs the tests; the folder beside the
// locked one is writable to it, so the lock is what refuses the document.
TEST_F(WriterTest, UnwritableFolderFailsAtOpen) {
    ASSERT_EQ(::chmod(Dir().c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(Path("locked").c_str(), 0700), 0);
    ASSERT_EQ(::chmod(Path("locked").c_str(), 0555), 0);
    ASSERT_EQ(::mkdir(Path("open").c_str(), 0700), 0);
    ASSERT_EQ(::chmod(Path("open").c_str(), 0777), 0);
    const int status = zqsupport::RunWithoutPrivileges([&] {
        if (ZqImgPdfOpenOverWrite(Path("locked/out.pdf").c_str(), 1) != 0) return 1;
        if (ZqImgPdfOpenOverWrite(Path("open/out.pdf").c_str(), 1) == 0) return 2;
        ZqImgPdfClose();
        return 0;
    });
    ASSERT_NE(status, zqsupport::kCouldNotDropRoot) << "the child could not give up root";
    EXPECT_EQ(status, 0) << "1: the locked folder took the document; 2: the open folder refused it";
    EXPECT_FALSE(Exists(Path("locked/out.pdf")));
}

TEST_F(WriterTest, OpenWithoutOverwriteRefusesAnExistingFile) {
    ASSERT_TRUE(WriteBytes(Path("old.pdf"), {'o', 'l', 'd'}));
    EXPECT_EQ(ZqImgPdfOpen(Path("old.pdf").c_str()), 0);
    EXPECT_EQ(ZqImgPdfOpenOverWrite(Path("old.pdf").c_str(), 0), 0);
    EXPECT_EQ(ReadText(Path("old.pdf")), "old");
    ExpectOnlyNames(Names(), {"old.pdf"});

    const PageFile page = JpegPage("p.jpg", 8, 8, 1, 72);
    ASSERT_NE(ZqImgPdfOpen(Path("new.pdf").c_str()), 0);
    EXPECT_NE(ZqImgPdfFileWrite(page.path.c_str(), &page.record), 0);
    EXPECT_NE(ZqImgPdfClose(), 0);
    EXPECT_EQ(ReadSubset(ReadText(Path("new.pdf"))).pageCount, 1);
}

TEST_F(WriterTest, OpenWithoutOverwriteDoesNotReplaceAFileMadeMeanwhile) {
    const PageFile page = JpegPage("p.jpg", 8, 8, 1, 72);
    ASSERT_NE(ZqImgPdfOpen(Path("out.pdf").c_str()), 0);
    EXPECT_NE(ZqImgPdfFileWrite(page.path.c_str(), &page.record), 0);
    ASSERT_TRUE(WriteBytes(Path("out.pdf"), {'m', 'e'}));
    EXPECT_EQ(ZqImgPdfClose(), 0);
    EXPECT_EQ(ReadText(Path("out.pdf")), "me");
    ExpectOnlyNames(Names(), {"out.pdf", "p.jpg"});
}

TEST_F(WriterTest, OverwriteReplacesAnExistingFileOnlyAtClose) {
    ASSERT_TRUE(WriteBytes(Path("out.pdf"), {'o', 'l', 'd'}));
    const PageFile page = JpegPage("p.jpg", 8, 8, 1, 72);
    ASSERT_NE(ZqImgPdfOpenOverWrite(Path("out.pdf").c_str(), 1), 0);
    ASSERT_NE(ZqImgPdfFileWrite(page.path.c_str(), &page.record), 0);
    EXPECT_EQ(ReadText(Path("out.pdf")), "old") << "the output changes only when the document is complete";
    ASSERT_NE(ZqImgPdfClose(), 0);
    EXPECT_EQ(ReadSubset(ReadText(Path("out.pdf"))).pageCount, 1);
    ExpectOnlyNames(Names(), {"out.pdf", "p.jpg"});
}

TEST_F(WriterTest, ZeroPagesCloseFailsAndWritesNothing) {
    ASSERT_NE(ZqImgPdfOpenOverWrite(Path("empty.pdf").c_str(), 1), 0);
    EXPECT_NE(ZqImgPdfSetup(1, "Title=x"), 0);
    EXPECT_EQ(ZqImgPdfClose(), 0);
    ExpectOnlyNames(Names(), {});
    EXPECT_EQ(ZqImgPdfClose(), 0) << "the document is closed after a failed close";

    ASSERT_TRUE(WriteBytes(Path("kept.pdf"), {'k'}));
    ASSERT_NE(ZqImgPdfOpenOverWrite(Path("kept.pdf").c_str(), 1), 0);
    EXPECT_EQ(ZqImgPdfClose(), 0);
    EXPECT_EQ(ReadText(Path("kept.pdf")), "k");
}

TEST_F(WriterTest, SetupRefusesUnknownModesAndLatePages) {
    const PageFile page = JpegPage("p.jpg", 8, 8, 1, 72);
    ASSERT_NE(ZqImgPdfOpenOverWrite(Path("out.pdf").c_str(), 1), 0);
    EXPECT_EQ(ZqImgPdfSetup(3, ""), 0);
    EXPECT_EQ(ZqImgPdfSetup(-1, ""), 0);
    EXPECT_EQ(ZqImgPdfSetup(1, "Title=\xFF\xFE"), 0);  // not valid text
    EXPECT_NE(ZqImgPdfSetup(1, "Title=first"), 0);
    EXPECT_NE(ZqImgPdfSetup(1, "Title=second"), 0);
    EXPECT_NE(ZqImgPdfFileWrite(page.path.c_str(), &page.record), 0);
    EXPECT_EQ(ZqImgPdfSetup(2, ""), 0) << "setup comes before the first page";
    EXPECT_NE(ZqImgPdfClose(), 0);
    if (HaveTool("pdfinfo")) {
        EXPECT_EQ(InfoField(Path("out.pdf"), "Title"), "second");
    }
}

// Page files that must be refused; each leaves the document as it was.
struct BadPage {
    const char* name;
    int kind;
    // Makes the file at `path`; may adjust the record.
    void (*make)(const std::string& path, PdfPageRecord& record);
};

void PrintTo(const BadPage& c, std::ostream* out) { *out << c.name; }

void Missing(const std::string&, PdfPageRecord&) {}
void Empty(const std::string& path, PdfPageRecord&) { WriteBytes(path, {}); }
void Garbage(const std::string& path, PdfPageRecord&) { WriteBytes(path, std::vector<std::uint8_t>(500, 0x5A)); }
void TiffAsJpeg(const std::string& path, PdfPageRecord&) { WriteBilevelTiff(path, MakeDocument(32, 32, 1), TiffOptions{}); }
void JpegAsTiff(const std::string& path, PdfPageRecord&) { WriteJpeg(path, MakePicture(32, 32, 3), JpegOptions().Quality(80).Dpi(72)); }
void TruncatedJpeg(const std::string& path, PdfPageRecord&) {
    WriteJpeg(path, MakePicture(32, 32, 3), JpegOptions().Quality(80).Dpi(72));
    std::vector<std::uint8_t> bytes = ReadBytes(path);
    bytes.resize(100);  // inside the headers, before the frame
    WriteBytes(path, bytes);
}
void JpegWithoutEnd(const std::string& path, PdfPageRecord&) {
    WriteJpeg(path, MakePicture(32, 32, 3), JpegOptions().Quality(80).Dpi(72));
    std::vector<std::uint8_t> bytes = ReadBytes(path);
    bytes.resize(bytes.size() - 40);  // inside the coded data
    WriteBytes(path, bytes);
}
void JpegOfOtherSize(const std::string& path, PdfPageRecord& record) {
    WriteJpeg(path, MakePicture(32, 32, 3), JpegOptions().Quality(80).Dpi(72));
    record.width = 33;
}
void TiffOfOtherSize(const std::string& path, PdfPageRecord& record) {
    WriteBilevelTiff(path, MakeDocument(32, 32, 1), TiffOptions{});
    record.height = 31;
}
void Group4Tiff(const std::string& path, PdfPageRecord&) {
    TiffOptions options;
    options.compression = 4;
    WriteBilevelTiff(path, MakeDocument(32, 32, 1), options);
}
void TwoDimensionalTiff(const std::string& path, PdfPageRecord&) {
    TiffOptions options;
    options.t4Options = 1;
    WriteBilevelTiff(path, MakeDocument(32, 32, 1), options);
}
void ManyStripTiff(const std::string& path, PdfPageRecord&) {
    TiffOptions options;
    options.rowsPerStrip = 8;
    WriteBilevelTiff(path, MakeDocument(32, 32, 1), options);
}
void TruncatedTiff(const std::string& path, PdfPageRecord&) {
    WriteBilevelTiff(path, MakeDocument(64, 64, 1), TiffOptions{});
    std::vector<std::uint8_t> bytes = ReadBytes(path);
    bytes.resize(bytes.size() / 2);
    WriteBytes(path, bytes);
}
void UnknownKind(const std::string& path, PdfPageRecord& record) {
    WriteJpeg(path, MakePicture(32, 32, 3), JpegOptions().Quality(80).Dpi(72));
    record.imageKind = 3;
}
void NegativeWidth(const std::string& path, PdfPageRecord& record) {
    WriteJpeg(path, MakePicture(32, 32, 3), JpegOptions().Quality(80).Dpi(72));
    record.width = -32;
}
void AFolder(const std::string& path, PdfPageRecord&) { ::mkdir(path.c_str(), 0700); }

class BadPageTest : public WriterTest, public ::testing::WithParamInterface<BadPage> {};

TEST_P(BadPageTest, IsRefusedAndTheDocumentGoesOn) {
    const BadPage& c = GetParam();
    const PageFile good = BilevelPage("good.tif", MakeDocument(32, 32, 9), TiffOptions{});
    PageFile bad{Path("bad.page"), {c.kind, 32, 32, 72, 72}};
    c.make(bad.path, bad.record);
    ASSERT_NE(ZqImgPdfOpenOverWrite(Path("out.pdf").c_str(), 1), 0);
    ASSERT_NE(ZqImgPdfFileWrite(good.path.c_str(), &good.record), 0);
    EXPECT_EQ(ZqImgPdfFileWrite(bad.path.c_str(), &bad.record), 0);
    ASSERT_NE(ZqImgPdfFileWrite(good.path.c_str(), &good.record), 0);
    ASSERT_NE(ZqImgPdfClose(), 0);
    const SubsetDocument document = ReadSubset(ReadText(Path("out.pdf")));
    EXPECT_EQ(document.pageCount, 2);
    EXPECT_TRUE(document.allImagesFound);
    if (HaveTool("qpdf")) {
        EXPECT_EQ(RunCommand("qpdf --check " + Quote(Path("out.pdf"))).status, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadPageTest,
    ::testing::Values(BadPage{"missing", 1, Missing}, BadPage{"empty", 2, Empty}, BadPage{"garbage_jpeg", 1, Garbage},
                      BadPage{"garbage_tiff", 2, Garbage}, BadPage{"tiff_as_jpeg", 1, TiffAsJpeg},
                      BadPage{"jpeg_as_tiff", 2, JpegAsTiff}, BadPage{"truncated_jpeg", 1, TruncatedJpeg},
                      BadPage{"jpeg_without_end", 1, JpegWithoutEnd},
                      BadPage{"jpeg_of_other_size", 1, JpegOfOtherSize}, BadPage{"tiff_of_other_size", 2, TiffOfOtherSize},
                      BadPage{"group4_tiff", 2, Group4Tiff}, BadPage{"two_dimensional_tiff", 2, TwoDimensionalTiff},
                      BadPage{"many_strip_tiff", 2, ManyStripTiff}, BadPage{"truncated_tiff", 2, TruncatedTiff},
                      BadPage{"unknown_kind", 1, UnknownKind}, BadPage{"negative_width", 1, NegativeWidth},
                      BadPage{"a_folder", 1, AFolder}),
    [](const ::testing::TestParamInfo<BadPage>& info) { return std::string(info.param.name); });

// Damaged page files (cut short, bytes changed) are refused or embedded, never more: the
// document stays valid with one page per accepted file.
TEST_F(WriterTest, DamagedPageFilesLeaveAValidDocument) {
    const PageFile jpeg = JpegPage("p.jpg", 48, 40, 3, 72);
    const PageFile tiff = BilevelPage("p.tif", MakeDocument(48, 40, 6), TiffOptions{});
    std::mt19937 random(20261222);
    ASSERT_NE(ZqImgPdfOpenOverWrite(Path("out.pdf").c_str(), 1), 0);
    int accepted = 0;
    for (int round = 0; round < 300; ++round) {
        const PageFile& source = round % 2 ? jpeg : tiff;
        std::vector<std::uint8_t> bytes = ReadBytes(source.path);
        if (round % 3 == 0) bytes.resize(random() % bytes.size());
        const int flips = static_cast<int>(random() % 4);
        for (int i = 0; i < flips && !bytes.empty(); ++i) bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
        ASSERT_TRUE(WriteBytes(Path("damaged"), bytes));
        PdfPageRecord record = source.record;
        if (round % 5 == 0) record.width = record.height = 0;
        accepted += ZqImgPdfFileWrite(Path("damaged").c_str(), &record) != 0;
    }
    ASSERT_NE(ZqImgPdfFileWrite(jpeg.path.c_str(), &jpeg.record), 0);
    ++accepted;
    ASSERT_NE(ZqImgPdfClose(), 0);
    const std::vector<std::uint8_t> out = ReadBytes(Path("out.pdf"));
    const SubsetDocument document = ReadSubset(std::string(out.begin(), out.end()));
    EXPECT_EQ(document.pageCount, accepted);
    EXPECT_TRUE(document.allImagesFound);
    if (HaveTool("qpdf")) {
        const CommandResult check = RunCommand("qpdf --check " + Quote(Path("out.pdf")));
        // Damaged image data may make qpdf warn (status 3), never find the file broken (2).
        EXPECT_NE(check.status, 2) << check.output;
    }
}

TEST_F(WriterTest, NullPageArgumentsAreRefused) {
    const PageFile page = JpegPage("p.jpg", 8, 8, 1, 72);
    ASSERT_NE(ZqImgPdfOpenOverWrite(Path("out.pdf").c_str(), 1), 0);
    EXPECT_EQ(ZqImgPdfFileWrite(nullptr, &page.record), 0);
    EXPECT_EQ(ZqImgPdfFileWrite(page.path.c_str(), nullptr), 0);
    EXPECT_EQ(ZqImgPdfFileWrite("", &page.record), 0);
    EXPECT_NE(ZqImgPdfFileWrite(page.path.c_str(), &page.record), 0);
    EXPECT_NE(ZqImgPdfClose(), 0);
}

TEST_F(WriterTest, RecordSizeZeroTakesTheFileSize) {
    PageFile page = JpegPage("p.jpg", 24, 12, 3, 72);
    page.record.width = page.record.height = 0;
    ASSERT_TRUE(WriteDocument(Path("out.pdf"), {page}));
    const SubsetDocument document = ReadSubset(ReadText(Path("out.pdf")));
    ASSERT_EQ(document.images.size(), 1u);
    EXPECT_EQ(document.images[0].width, 24);
    EXPECT_EQ(document.images[0].height, 12);
}

TEST_F(WriterTest, FailedRenameRemovesTheTemporaryFile) {
    // An existing folder under the output name cannot be replaced by a file.
    ASSERT_EQ(::mkdir(Path("out.pdf").c_str(), 0700), 0);
    const PageFile page = JpegPage("p.jpg", 8, 8, 1, 72);
    ASSERT_NE(ZqImgPdfOpenOverWrite(Path("out.pdf").c_str(), 1), 0);
    ASSERT_NE(ZqImgPdfFileWrite(page.path.c_str(), &page.record), 0);
    EXPECT_EQ(ZqImgPdfClose(), 0);
    ExpectOnlyNames(Names(), {"out.pdf", "p.jpg"});
    struct stat info;
    ASSERT_EQ(::stat(Path("out.pdf").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_TRUE(WriteDocument(Path("other.pdf"), {page}));
}

TEST_F(WriterTest, KilledProcessLeavesNoPartialOutput) {
    ASSERT_TRUE(WriteBytes(Path("kept.pdf"), {'o', 'l', 'd'}));
    const PageFile page = BilevelPage("p.tif", MakeDocument(200, 200, 4), TiffOptions{});
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const bool opened = ZqImgPdfOpenOverWrite(Path("new.pdf").c_str(), 1) != 0;
        (void)opened;
        for (int i = 0; i < 5; ++i) ZqImgPdfFileWrite(page.path.c_str(), &page.record);
        // A second writer process on the old name, killed at the same point.
        ::raise(SIGKILL);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_FALSE(Exists(Path("new.pdf")));

    const pid_t second = ::fork();
    ASSERT_GE(second, 0);
    if (second == 0) {
        ZqImgPdfOpenOverWrite(Path("kept.pdf").c_str(), 1);
        ZqImgPdfFileWrite(page.path.c_str(), &page.record);
        ::raise(SIGKILL);
        ::_exit(0);
    }
    ASSERT_EQ(::waitpid(second, &status, 0), second);
    EXPECT_EQ(ReadText(Path("kept.pdf")), "old");
}

// A write that fails half-way (here: the file-size limit, as a full disk would) ends the
// document: later pages fail, the close fails, and neither output nor temporary file stays.
TEST_F(WriterTest, FailedWriteEndsTheDocumentWithoutAFile) {
    const PageFile small = BilevelPage("small.tif", MakeDocument(64, 64, 1), TiffOptions{});
    const PageFile large = JpegPage("large.jpg", 1200, 800, 3, 72, 100);
    ASSERT_GT(ReadBytes(large.path).size(), 70000u);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        int failures = 0;
        if (ZqImgPdfOpenOverWrite(Path("out.pdf").c_str(), 1) == 0) ::_exit(10);
        if (ZqImgPdfFileWrite(small.path.c_str(), &small.record) == 0) ::_exit(11);
        failures += ZqImgPdfFileWrite(large.path.c_str(), &large.record) == 0;  // too large to write
        failures += ZqImgPdfFileWrite(small.path.c_str(), &small.record) == 0;  // the document has ended
        failures += ZqImgPdfClose() == 0;
        // The module is usable again: a new document that fits is written.
        if (failures == 3 && ZqImgPdfOpenOverWrite(Path("next.pdf").c_str(), 1) != 0 &&
            ZqImgPdfFileWrite(small.path.c_str(), &small.record) != 0 && ZqImgPdfClose() != 0)
            ::_exit(0);
        ::_exit(20 + failures);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ExpectOnlyNames(Names(), {"large.jpg", "next.pdf", "small.tif"});
}

}  // namespace
}  // namespace pdfwriter_test

namespace pdfwriter_test {
namespace {

// Where the file-size limit falls in the end of the document, which the close writes: the
// limit is the offset of `marker` in the same document written without a limit, plus
// `delta` (no marker: the document's size less `delta`).
struct EndCut {
    const char* name;
    const char* marker;
    long delta;
};

void PrintTo(const EndCut& cut, std::ostream* out) { *out << cut.name; }

class FullDiskAtTheEnd : public WriterTest, public ::testing::WithParamInterface<EndCut> {};

TEST_P(FullDiskAtTheEnd, FailsTheCloseAndLeavesNoFile) {
    const PageFile page = BilevelPage("page.tif", MakeDocument(64, 64, 1), TiffOptions{});
    ASSERT_TRUE(WriteDocument(Path("reference.pdf"), {page}));
    const std::string reference = ReadText(Path("reference.pdf"));
    long limit = static_cast<long>(reference.size()) - GetParam().delta;
    if (GetParam().marker != nullptr) {
        const std::size_t at = reference.rfind(GetParam().marker);
        ASSERT_NE(at, std::string::npos) << GetParam().marker;
        limit = static_cast<long>(at) + GetParam().delta;
    }
    ASSERT_GT(limit, 0);
    ASSERT_LT(limit, static_cast<long>(reference.size()));

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit original {};
        ::getrlimit(RLIMIT_FSIZE, &original);
        struct rlimit lowered = original;
        lowered.rlim_cur = static_cast<rlim_t>(limit);
        ::setrlimit(RLIMIT_FSIZE, &lowered);
        if (ZqImgPdfOpenOverWrite(Path("out.pdf").c_str(), 1) == 0) ::_exit(10);
        if (ZqImgPdfSetup(0, "") == 0) ::_exit(11);
        if (ZqImgPdfFileWrite(page.path.c_str(), &page.record) == 0) ::_exit(12);
        if (ZqImgPdfClose() != 0) ::_exit(13);  // the end did not fit: the close must fail
        // With room again the module writes the next document.
        ::setrlimit(RLIMIT_FSIZE, &original);
        if (!WriteDocument(Path("next.pdf"), {page})) ::_exit(14);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10 open, 11 setup, 12 page, 13 close succeeded, 14 next document";
    ExpectOnlyNames(Names(), {"next.pdf", "page.tif", "reference.pdf"});
    EXPECT_EQ(ReadSubset(ReadText(Path("next.pdf"))).pageCount, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, FullDiskAtTheEnd,
    ::testing::Values(EndCut{"InThePageTree", "/Type /Pages", 3}, EndCut{"InTheCatalog", "/Type /Catalog", 3},
                      EndCut{"InTheCrossReferenceTable", "\nxref", 30}, EndCut{"InTheTrailer", "trailer", 4},
                      EndCut{"AtTheLastByte", nullptr, 1}),
    [](const ::testing::TestParamInfo<EndCut>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pdfwriter_test
