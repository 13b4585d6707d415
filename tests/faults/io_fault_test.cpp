// I/O faults: a full disk (a size limit on written files), a folder without write access,
// an output folder that does not exist and an input that disappears between calls. Each
// operation answers its documented code, leaves nothing under the output name where its
// failure rules delete the output, keeps every other file of the folder as it was and
// leaves no temporary file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ZqPmFcnv.h"
#include "reliability_fixtures.h"
#include "temp_env.h"
#include "unprivileged_child.h"

namespace {

using zqrel::Bytes;
using zqrel::Wide;

// The writing operations, each with the name it writes and its documented failure codes
// when the file system refuses the output.
struct Writer {
    const char* name;
    const char* output;  // inside the output folder; empty: the folder itself (split)
    std::set<FcnvResult> codes;
};

class IoFaultTest : public ScratchTest {
protected:
    void SetUp() override {
        ScratchTest::SetUp();
        m_object = CreateImgFcnvClass();
        ASSERT_NE(m_object, nullptr) << "the toolkit and PDF-writer modules are not in the output folder";
        m_in = Scratch("in");
        m_out = Scratch("out");
        std::filesystem::create_directories(m_in);
        std::filesystem::create_directories(m_out);
        zqrel::WriteTiff(m_in + "/pages.tif", 3, 160, 120);
        zqrel::WriteBmp(m_in + "/scan.bmp", 300, 200, 24, 1);
        zqrel::WriteBmp(m_in + "/line.bmp", 640, 100, 1, 2);
        zqrel::WriteJpeg(m_in + "/photo.jpg", 200, 150, 3, 3);
        zqrel::WritePdf(m_in + "/scan.pdf", 2, false, m_in + "/ccitt.tmp");
        m_dib = zqrel::MakeDib(300, 200, 24, 4);
    }
    void TearDown() override {
        if (m_object != nullptr) m_object->Release();
        ScratchTest::TearDown();
    }

    // Runs one writer into `folder`; its result.
    FcnvResult Write(const std::string& writer, const std::string& folder) {
        const WideString inFolder = Wide(m_in);
        static const WCHAR* names[] = {WIDE("scan.bmp"), WIDE("photo.jpg"), WIDE("pages.tif"), WIDE("line.bmp")};
        const ImageFileList list{inFolder.c_str(), 4, 0, names};
        if (writer == "save_bmp") {
            return m_object->SaveImageFile(m_dib.data(), std::uint32_t(m_dib.size()), false,
                                           Wide(folder + "/saved.bmp").c_str(), IMG_FILE_BMP, 0);
        }
        if (writer == "multi_tiff") {
            return m_object->SaveMultiImageFile(&list, 4, false, Wide(folder + "/multi.tif").c_str(), IMG_FILE_TIFF, 1,
                                                nullptr, 0);
        }
        if (writer == "split_tiff") {
            std::int32_t pages = 0;
            return m_object->SplitToBmpFiles(Wide(m_in + "/pages.tif").c_str(), Wide(folder).c_str(), &pages, nullptr, 0);
        }
        if (writer == "pdf_batch") {
            return m_object->ConvertFilesToPdf(&list, 4, false, Wide(folder + "/all.pdf").c_str(), 2, nullptr, 0);
        }
        return -9999;
    }

    // Files of the temporary folder that the batch job makes (and must remove).
    std::vector<std::string> BatchTemporaries() const {
        std::vector<std::string> found;
        for (const std::string& name : zqrel::ListFolder(TempFolder())) {
            if (name.rfind("PMT", 0) == 0) found.push_back(name);
        }
        return found;
    }

    // A file that is no output of any writer, to show that nothing else is touched.
    void PutBystander(const std::string& folder) { zqsupport::WriteFileBytes(folder + "/keep.txt", "not an output"); }
    void ExpectOnlyBystander(const std::string& folder, const std::string& context) {
        EXPECT_EQ(zqrel::ListFolder(folder), std::vector<std::string>{"keep.txt"}) << context;
        EXPECT_EQ(zqsupport::ReadFileBytes(folder + "/keep.txt"), "not an output") << context;
    }

    IImgFcnv* m_object = nullptr;
    std::string m_in, m_out;
    Bytes m_dib;
};

// Output codes when a written file cannot be completed or created: -15 (the toolkit's -5
// or -295 in the single save), -23 (L_SaveFile failed in the multi-image save and the
// split), and for the batch job -21 (a page file could not be written, so the toolkit
// cannot read it back), -31 (the writer cannot create its file), -33 / -34 (a page or the
// close failed).
const Writer kWriters[] = {
    {"save_bmp", "saved.bmp", {FCNV_E_OUTPUT_FILE}},
    {"multi_tiff", "multi.tif", {FCNV_E_SAVE}},
    {"split_tiff", "", {FCNV_E_SAVE}},
    {"pdf_batch", "all.pdf", {FCNV_E_FILE_INFO, FCNV_E_PDF_OPEN, FCNV_E_PDF_PAGE, FCNV_E_PDF_CLOSE}},
};

TEST_F(IoFaultTest, FullDiskFailsEveryWriterAndRemovesWhatItWrote) {
    // Files may grow to 16 KiB; writing past that fails with "file too large" instead of a
    // signal, as a full disk fails a write.
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous), 0);
    int tried = 0;
    for (const Writer& writer : kWriters) {
        SCOPED_TRACE(writer.name);
        const std::string folder = m_out + "/" + writer.name;
        std::filesystem::create_directories(folder);
        PutBystander(folder);
        // An earlier output under the name: the failure rules delete it with the failed write.
        if (*writer.output != 0) zqsupport::WriteFileBytes(folder + "/" + writer.output, "earlier output");
        struct rlimit limit = old;
        limit.rlim_cur = 16 * 1024;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        const FcnvResult result = Write(writer.name, folder);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
        ++tried;
        EXPECT_EQ(writer.codes.count(result), 1u) << "result " << result;
        ExpectOnlyBystander(folder, writer.name);
        EXPECT_TRUE(BatchTemporaries().empty());
        // The inputs are untouched and the object keeps working once space is back.
        EXPECT_EQ(Write(writer.name, folder), FCNV_OK);
    }
    sigaction(SIGXFSZ, &previous, nullptr);
    RecordProperty("faults_tried", std::to_string(tried));
}

TEST_F(IoFaultTest, MissingOutputFolderFailsEveryWriterWithoutCreatingIt) {
    int tried = 0;
    for (const Writer& writer : kWriters) {
        SCOPED_TRACE(writer.name);
        const std::string folder = m_out + "/absent/" + writer.name;
        const FcnvResult result = Write(writer.name, folder);
        ++tried;
        EXPECT_EQ(writer.codes.count(result), 1u) << "result " << result;
        EXPECT_FALSE(zqrel::Exists(m_out + "/absent"));
        EXPECT_TRUE(BatchTemporaries().empty());
    }
    if (m_object->IsXpsWriterInstalled()) {
        const FcnvResult result = m_object->SaveImageFile(m_dib.data(), std::uint32_t(m_dib.size()), false,
                                                          Wide(m_out + "/absent/saved.xps").c_str(), IMG_FILE_XPS, 0);
        EXPECT_LE(result, FCNV_E_XPS_FIRST);
        EXPECT_GE(result, FCNV_E_XPS_LAST);
        EXPECT_FALSE(zqrel::Exists(m_out + "/absent"));
        ++tried;
    }
    RecordProperty("faults_tried", std::to_string(tried));
}

// Runs `work` in a child process without the right to write into the output folder (see
// unprivileged_child.h). The child's exit status carries the (negated) result.
int RunDenied(const std::function<FcnvResult()>& work) {
    return zqsupport::RunWithoutPrivileges([&] {
        const FcnvResult result = work();
        return result <= 0 && result > -zqsupport::kCouldNotDropRoot ? -result : 201;
    });
}

TEST_F(IoFaultTest, FolderWithoutWriteAccessKeepsEveryFileAsItWas) {
    // Everything the unprivileged child reads is readable to all; the output folder is not
    // writable to it, and holds an earlier output under every name.
    std::filesystem::permissions(m_scratch, std::filesystem::perms(0755));
    std::filesystem::permissions(m_in, std::filesystem::perms(0755));
    const std::string childTemp = Scratch("child-tmp");
    std::filesystem::create_directories(childTemp);
    std::filesystem::permissions(childTemp, std::filesystem::perms(01777));
    int tried = 0;
    for (const Writer& writer : kWriters) {
        SCOPED_TRACE(writer.name);
        const std::string folder = m_out + "/" + writer.name;
        std::filesystem::create_directories(folder);
        PutBystander(folder);
        if (*writer.output != 0) zqsupport::WriteFileBytes(folder + "/" + writer.output, "earlier output");
        if (std::string(writer.name) == "split_tiff") zqsupport::WriteFileBytes(folder + "/pages_001.BMP", "earlier page");
        std::filesystem::permissions(m_out, std::filesystem::perms(0755));
        std::filesystem::permissions(folder, std::filesystem::perms(0555));
        const std::vector<std::string> before = zqrel::ListFolder(folder);
        const int status = RunDenied([&] {
            ::setenv("TMPDIR", childTemp.c_str(), 1);
            return Write(writer.name, folder);
        });
        std::filesystem::permissions(folder, std::filesystem::perms(0755));
        ASSERT_NE(status, zqsupport::kCouldNotDropRoot) << "the child could not give up root";
        ++tried;
        EXPECT_EQ(writer.codes.count(-status), 1u) << "result " << -status;
        EXPECT_EQ(zqrel::ListFolder(folder), before);
        EXPECT_EQ(zqsupport::ReadFileBytes(folder + "/keep.txt"), "not an output");
        if (*writer.output != 0) {
            EXPECT_EQ(zqsupport::ReadFileBytes(folder + "/" + writer.output), "earlier output");
        }
    }
    for (const std::string& name : zqrel::ListFolder(childTemp)) {
        for (const std::string& inner : zqrel::ListFolder(childTemp + "/" + name)) {
            EXPECT_NE(inner.rfind("PMT", 0), 0u) << "temporary file left: " << inner;
        }
    }
    RecordProperty("faults_tried", std::to_string(tried));
}

TEST_F(IoFaultTest, InputThatDisappearsBetweenCallsGivesTheLoadCodes) {
    Bytes buffer(1 << 20);
    // A page file whose file goes after it was opened: the next page's load fails.
    ASSERT_EQ(m_object->OpenPageFile(Wide(m_in + "/pages.tif").c_str(), buffer.data(), std::uint32_t(buffer.size())),
              FCNV_OK);
    std::filesystem::remove(m_in + "/pages.tif");
    EXPECT_EQ(m_object->LoadPage(2, buffer.data(), std::uint32_t(buffer.size())), FCNV_E_LOAD);
    m_object->ClosePageFile();

    ASSERT_EQ(m_object->OpenPageFile(Wide(m_in + "/scan.pdf").c_str(), buffer.data(), std::uint32_t(buffer.size())),
              FCNV_OK);
    std::filesystem::remove(m_in + "/scan.pdf");
    // A file that cannot be opened is no PDF any more; as a raster file it has no page 2.
    EXPECT_EQ(m_object->LoadPage(2, buffer.data(), std::uint32_t(buffer.size())), FCNV_E_BAD_ARGUMENT);
    m_object->ClosePageFile();

    // Described, then gone before the load.
    std::int32_t w = 0, h = 0, pages = 0;
    std::int16_t bits = 0;
    ASSERT_EQ(m_object->GetImageInfo(Wide(m_in + "/photo.jpg").c_str(), &w, &h, &bits, &pages), FCNV_OK);
    std::filesystem::remove(m_in + "/photo.jpg");
    EXPECT_EQ(m_object->LoadImageFile(Wide(m_in + "/photo.jpg").c_str(), buffer.data(), std::uint32_t(buffer.size())),
              FCNV_E_LOAD);

    // A listed file that is gone: the batch job's first pass fails and writes no PDF.
    const WideString inFolder = Wide(m_in);
    static const WCHAR* names[] = {WIDE("scan.bmp"), WIDE("photo.jpg")};
    const ImageFileList list{inFolder.c_str(), 2, 0, names};
    EXPECT_EQ(m_object->ConvertFilesToPdf(&list, 2, false, Wide(m_out + "/all.pdf").c_str(), 2, nullptr, 0),
              FCNV_E_DIB_CONVERSION);
    EXPECT_FALSE(zqrel::Exists(m_out + "/all.pdf"));
    EXPECT_TRUE(BatchTemporaries().empty());
    RecordProperty("faults_tried", "4");
}

}  // namespace
