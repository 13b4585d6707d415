// Failures that only POSIX can stage: a process killed while writing, the file-size limit
// as a full disk, and folders the writer may not write to.
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "subset_reader.h"
#include "unprivileged_child.h"
#include "writer_fixture.h"

namespace pdfwriter_test {
namespace {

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
