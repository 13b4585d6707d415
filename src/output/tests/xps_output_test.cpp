// The XPS type of the two save slots goes through printing: the document is checked with
// libgxps (xpstopdf) and poppler (pdfinfo); a failure leaves an earlier file as it was.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "output_test_support.h"
#include "winapi/test_printers.h"

namespace {

using namespace output_test;

// Each test starts with the printer table reset and an object of its own. ImageFileList only holds
// pointers, so the folder text and the name array behind a list live in the fixture, where they
// last as long as the test body that uses them.
class XpsOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset here and the one in TearDown keep a printer table changed by one test from
        // reaching the next.
        WinapiTestResetPrinters();
        object_ = CreateImgFcnvClass();
        ASSERT_NE(object_, nullptr) << "the toolkit and writer modules are not in the program's folder";
        ASSERT_NE(window_.handle(), nullptr);
    }
    void TearDown() override {
        // TearDown runs even when an assertion in SetUp failed, so the object can still be null
        // here.
        if (object_ != nullptr) object_->Release();
        WinapiTestResetPrinters();
    }
    // Pages of the XPS document as poppler counts them after libgxps converted it; -1 when
    // the tools are missing, 0 when the document does not convert.
    int XpsPages(const std::string& path) {
        if (!HaveTool("xpstopdf") || !HaveTool("pdfinfo")) return -1;
        const std::string pdf = path + ".pdf";
        // The echo runs only when xpstopdf exits with 0. The whole output is compared, so extra
        // text captured from the converter also counts as a failed conversion.
        if (RunCommand("xpstopdf " + ToolPath(path) + " " + ToolPath(pdf) + " && echo done") != "done\n") return 0;
        const std::string info = RunCommand("pdfinfo " + ToolPath(pdf));
        const std::size_t at = info.find("Pages:");
        // The 6 skips the characters of "Pages:", and atoi passes over the blanks that follow, so
        // "Pages:    3" gives 3.
        return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + 6);
    }
    // Three BMP files written by the library.
    ImageFileList BmpList() {
        // The passes save under the names a, b and c without an extension, and names_ then refers
        // to them as a.bmp, b.bmp and c.bmp. EXPECT is used because the fatal ASSERT macros cannot
        // stand in a function that returns a value.
        for (int i = 0; i < 3; ++i) {
            const std::vector<std::uint8_t> dib = MakeDib(30 + 10 * i, 20, 24, i);
            EXPECT_EQ(object_->SaveImageFile(dib.data(), static_cast<std::uint32_t>(dib.size()), false,
                                             in_.wide(std::string(1, static_cast<char>('a' + i))).c_str(),
                                             IMG_FILE_BMP, 0),
                      FCNV_OK);
        }
        // The text is kept in the member because the returned list points into it; a local string
        // would be gone on return.
        folder_ = Wide(in_.path());
        return ImageFileList{folder_.c_str(), 3, 0, names_};
    }

    IImgFcnv* object_ = nullptr;
    ProgressWindow window_;
    TempDir in_;
    TempDir out_;
    WideString folder_;
    const WCHAR* names_[3] = {WIDE("a.bmp"), WIDE("b.bmp"), WIDE("c.bmp")};
};

// An XPS document is a ZIP package, so it has to begin with the local file header signature: P, K,
// 3, 4.
bool IsZip(const std::string& path) {
    const std::vector<std::uint8_t> bytes = ReadBytes(path);
    return bytes.size() > 4 && bytes[0] == 'P' && bytes[1] == 'K' && bytes[2] == 3 && bytes[3] == 4;
}

TEST_F(XpsOutputTest, ADibBecomesAOnePageDocument) {
    const std::vector<std::uint8_t> dib = MakeDib(40, 30, 24);
    for (bool bilevel : {false, true}) {
        const std::string name = bilevel ? "bilevel" : "colour";
        ASSERT_EQ(object_->SaveImageFile(dib.data(), static_cast<std::uint32_t>(dib.size()), bilevel,
                                         out_.wide(name).c_str(), IMG_FILE_XPS, 0),
                  FCNV_OK);
        ASSERT_TRUE(IsZip(out_.path(name + ".xps")));
        const int pages = XpsPages(out_.path(name + ".xps"));
        // A result of -1 fails the test here, so missing tools are not mistaken for a bad
        // document, which gives 0.
        ASSERT_GE(pages, 0) << "xpstopdf and pdfinfo are needed";
        EXPECT_EQ(pages, 1);
    }
}

TEST_F(XpsOutputTest, AListOfBmpFilesBecomesOnePagePerFileWithProgress) {
    const ImageFileList list = BmpList();
    ASSERT_EQ(object_->SaveMultiImageFile(&list, 3, false, out_.wide("doc").c_str(), IMG_FILE_XPS, 0,
                                          window_.handle(), kProgressMessage),
              FCNV_OK);
    // One message comes at the start and one after each page, as truncated percentages: 100/3 is
    // 33 and 200/3 is 66.
    EXPECT_EQ(window_.Drain(kProgressMessage), (std::vector<std::int32_t>{0, 33, 66, 100}));
    ASSERT_TRUE(IsZip(out_.path("doc.xps")));
    const int pages = XpsPages(out_.path("doc.xps"));
    ASSERT_GE(pages, 0) << "xpstopdf and pdfinfo are needed";
    EXPECT_EQ(pages, 3);
}

// The document is printed beside the output and moved over it once complete: a failed
// list leaves an earlier file under the output's name as it was, and nothing beside it.
TEST_F(XpsOutputTest, AFileThatIsNoBmpFailsTheListAndAnEarlierFileStays) {
    ImageFileList list = BmpList();
    WriteBytes(out_.path("doc.xps"), {'o', 'l', 'd'});
    const std::vector<std::uint8_t> dib = MakeDib(8, 8, 24);
    ASSERT_EQ(object_->SaveImageFile(dib.data(), static_cast<std::uint32_t>(dib.size()), false,
                                     in_.wide("b.tif").c_str(), IMG_FILE_TIFF, 0),
              FCNV_OK);
    const WCHAR* names[3] = {WIDE("a.bmp"), WIDE("b.tif"), WIDE("c.bmp")};
    list.names = names;
    EXPECT_EQ(object_->SaveMultiImageFile(&list, 3, false, out_.wide("doc").c_str(), IMG_FILE_XPS, 0,
                                          window_.handle(), kProgressMessage),
              FCNV_E_LOAD);
    EXPECT_EQ(window_.Drain(kProgressMessage), (std::vector<std::int32_t>{0, 33}));
    EXPECT_EQ(ReadBytes(out_.path("doc.xps")), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(ListFolder(out_.path()), std::vector<std::string>{"doc.xps"});
}

TEST_F(XpsOutputTest, WithoutThePrinterNeitherSaveTouchesAnEarlierFile) {
    WinapiTestSetPrinters(nullptr, 0);
    WriteBytes(out_.path("doc.xps"), {'o', 'l', 'd'});
    const std::vector<std::uint8_t> dib = MakeDib(8, 8, 24);
    EXPECT_EQ(object_->SaveImageFile(dib.data(), static_cast<std::uint32_t>(dib.size()), false,
                                     out_.wide("doc").c_str(), IMG_FILE_XPS, 0),
              FCNV_E_XPS_FIRST);
    EXPECT_EQ(ReadBytes(out_.path("doc.xps")), (std::vector<std::uint8_t>{'o', 'l', 'd'}));

    const ImageFileList list = BmpList();
    EXPECT_EQ(object_->SaveMultiImageFile(&list, 3, false, out_.wide("doc").c_str(), IMG_FILE_XPS, 0,
                                          window_.handle(), kProgressMessage),
              FCNV_E_XPS_FIRST);
    EXPECT_TRUE(window_.Drain(kProgressMessage).empty());
    EXPECT_EQ(ReadBytes(out_.path("doc.xps")), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(ListFolder(out_.path()), std::vector<std::string>{"doc.xps"});
}

}  // namespace
