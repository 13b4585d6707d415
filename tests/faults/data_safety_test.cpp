// Data safety of outputs: no input overwritten by the output however it is named, and no
// file under a name the writer's code page substitutes. (Other users, stopped processes and
// special files: data_safety_posix_test.cpp.)
#include <filesystem>
#include <string>
#include <vector>

#include "data_safety_fixture.h"

namespace data_safety {
namespace {

// An output that is one of the operation's own inputs, however it is spelled, is refused
// with -2 before anything is written: the input keeps every byte.
// The folder spellings are read as the operation reads its list: the PDF job and the XPS
// print trim the folder's trailing punctuation ("D." and "D/sub/.." read as "D" and
// "D/sub"), so the guard must check the trimmed paths.
enum class Spelling { SameName, OtherSpelling, HardLink, SymbolicLink, FolderTrailingDot, FolderParentStep };
enum class Operation { MultiTiff, MultiXps, PdfJob };

struct InputAsOutput {
    const char* name;
    Operation operation;
    Spelling spelling;
};

void PrintTo(const InputAsOutput& c, std::ostream* os) { *os << c.name; }

class InputAsOutputTest : public DataSafetyTest, public ::testing::WithParamInterface<InputAsOutput> {};

TEST_P(InputAsOutputTest, IsRefusedBeforeAnythingIsWritten) {
    zqrel::WriteTiff(m_in + "/pages.tif", 3, 160, 120);
    zqrel::WriteBmp(m_in + "/line.bmp", 64, 16, 1, 2);
    const bool xps = GetParam().operation == Operation::MultiXps;
    const std::string target = xps ? "line.bmp" : "pages.tif";
    const std::string extension = xps ? ".bmp" : ".tif";  // an output name without one gets the type's
    std::string output = m_in + "/" + target;
    switch (GetParam().spelling) {
        case Spelling::SameName: break;
        case Spelling::OtherSpelling: output = m_in + "/./" + target; break;
        case Spelling::HardLink:
            output = m_in + "/alias" + extension;
            std::filesystem::create_hard_link(m_in + "/" + target, output);
            break;
        case Spelling::SymbolicLink:
            output = m_in + "/link" + extension;
            std::filesystem::create_symlink(m_in + "/" + target, output);
            break;
        case Spelling::FolderTrailingDot:
        case Spelling::FolderParentStep: break;  // the list's folder is spelled otherwise, below
    }
    std::string folderText = m_in;
    std::string namePrefix;
    if (GetParam().spelling == Spelling::FolderTrailingDot) folderText = m_in + ".";
    if (GetParam().spelling == Spelling::FolderParentStep) {
        std::filesystem::create_directories(m_in + "/sub");
        folderText = m_in + "/sub/..";
        namePrefix = "../";
    }
    const std::string before = zqsupport::ReadFileBytes(m_in + "/" + target);
    const std::vector<std::string> listing = zqrel::ListFolder(m_in);
    const WideString folder = Wide(folderText);
    const WideString firstName = Wide(namePrefix + "scan.bmp");
    const WideString targetName = Wide(namePrefix + target);
    const WCHAR* names[] = {firstName.c_str(), targetName.c_str()};
    const ImageFileList list{folder.c_str(), 2, 0, names};
    FcnvResult result = -9999;
    switch (GetParam().operation) {
        case Operation::MultiTiff:
            result = m_object->SaveMultiImageFile(&list, 2, false, Wide(output).c_str(), IMG_FILE_TIFF, 1, nullptr, 0);
            break;
        case Operation::MultiXps:
            result = m_object->SaveMultiImageFile(&list, 2, false, Wide(output).c_str(), IMG_FILE_XPS, 0, nullptr, 0);
            break;
        case Operation::PdfJob:
            result = m_object->ConvertFilesToPdf(&list, 2, false, Wide(output).c_str(), 2, nullptr, 0);
            break;
    }
    EXPECT_EQ(result, FCNV_E_BAD_ARGUMENT);
    EXPECT_EQ(zqsupport::ReadFileBytes(m_in + "/" + target), before);
    EXPECT_EQ(zqrel::ListFolder(m_in), listing);
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, InputAsOutputTest,
    ::testing::Values(
        InputAsOutput{"tiff_same_name", Operation::MultiTiff, Spelling::SameName},
        InputAsOutput{"tiff_other_spelling", Operation::MultiTiff, Spelling::OtherSpelling},
        InputAsOutput{"tiff_hard_link", Operation::MultiTiff, Spelling::HardLink},
        InputAsOutput{"tiff_symbolic_link", Operation::MultiTiff, Spelling::SymbolicLink},
        InputAsOutput{"xps_same_name", Operation::MultiXps, Spelling::SameName},
        InputAsOutput{"xps_hard_link", Operation::MultiXps, Spelling::HardLink},
        InputAsOutput{"xps_folder_trailing_dot", Operation::MultiXps, Spelling::FolderTrailingDot},
        InputAsOutput{"xps_folder_parent_step", Operation::MultiXps, Spelling::FolderParentStep},
        InputAsOutput{"pdf_same_name", Operation::PdfJob, Spelling::SameName},
        InputAsOutput{"pdf_symbolic_link", Operation::PdfJob, Spelling::SymbolicLink},
        InputAsOutput{"pdf_folder_trailing_dot", Operation::PdfJob, Spelling::FolderTrailingDot},
        InputAsOutput{"pdf_folder_parent_step", Operation::PdfJob, Spelling::FolderParentStep}),
    [](const ::testing::TestParamInfo<InputAsOutput>& info) { return std::string(info.param.name); });

// A different file of the same content is no input: the save goes on.
TEST_F(DataSafetyTest, ACopyOfAnInputIsNoInput) {
    zqrel::WriteTiff(m_in + "/pages.tif", 3, 160, 120);
    zqsupport::WriteFileBytes(m_in + "/copy.tif", zqsupport::ReadFileBytes(m_in + "/pages.tif"));
    const WideString folder = Wide(m_in);
    const WCHAR* names[] = {WIDE("pages.tif")};
    const ImageFileList list{folder.c_str(), 1, 0, names};
    EXPECT_EQ(m_object->SaveMultiImageFile(&list, 1, false, Wide(m_in + "/copy.tif").c_str(), IMG_FILE_TIFF, 1,
                                           nullptr, 0),
              FCNV_OK);
}

// An output name with a lone surrogate cannot be written in the writer's code page: the
// job fails to open (-31) and no file under a substituted name ("out?.pdf") is touched.
TEST_F(DataSafetyTest, OutputNameTheWriterCannotHoldFailsTheOpen) {
    const std::string substituted = Scratch("out?.pdf");
    zqsupport::WriteFileBytes(substituted, "an unrelated file");
    const std::vector<std::string> listing = zqrel::ListFolder(m_scratch);
    WideString output = Wide(Scratch("out"));
    output += WCHAR(0xD800);
    output += WIDE(".pdf");
    const WideString folder = Wide(m_in);
    static const WCHAR* names[] = {WIDE("scan.bmp")};
    const ImageFileList list{folder.c_str(), 1, 0, names};
    EXPECT_EQ(m_object->ConvertFilesToPdf(&list, 1, false, output.c_str(), 2, nullptr, 0), FCNV_E_PDF_OPEN);
    EXPECT_EQ(zqsupport::ReadFileBytes(substituted), "an unrelated file");
    EXPECT_EQ(zqrel::ListFolder(m_scratch), listing);
}

// A PDF name the writer's code page holds only by look-alikes (best fit: "Łódź" as "Lódz"
// under 1252, "Müller café" as "Muller cafe" under 932) is refused with -31 before anything
// is written, and the look-alike's own file keeps its bytes. The test asks the code page what
// the name would become; where it holds the name (UTF-8), the PDF is written under it, and the
// look-alike is as untouched.
struct LookAlikeName {
    const char* name;
    const WCHAR* file;
};

void PrintTo(const LookAlikeName& c, std::ostream* os) { *os << c.name; }

class LookAlikeNameTest : public DataSafetyTest, public ::testing::WithParamInterface<LookAlikeName> {
protected:
    // What the thread's code page makes of `name` with best fit, read back.
    static WideString BestFitted(const WideString& name) {
        char narrow[256] = {};
        if (WideCharToMultiByte(CP_THREAD_ACP, 0, name.c_str(), -1, narrow, sizeof narrow, nullptr,
                                nullptr) <= 0)
            return WideString();
        WCHAR back[256] = {};
        if (MultiByteToWideChar(CP_THREAD_ACP, 0, narrow, -1, back, 256) <= 0) return WideString();
        return back;
    }
    static bool WriteText(const WideString& path, const std::string& text) {
        HANDLE file =
            CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        DWORD written = 0;
        const BOOL done = WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr);
        CloseHandle(file);
        return done && written == text.size();
    }
    // The file's first bytes (at most 64), or "absent".
    static std::string ReadText(const WideString& path) {
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return "absent";
        char bytes[64];
        DWORD read = 0;
        ReadFile(file, bytes, sizeof bytes, &read, nullptr);
        CloseHandle(file);
        return std::string(bytes, read);
    }
};

TEST_P(LookAlikeNameTest, IsRefusedAndTheLookAlikeStaysUntouched) {
    const WideString folder = Wide(m_scratch) + WIDE("\\");
    const WideString output = folder + GetParam().file;
    const WideString lookAlike = folder + BestFitted(GetParam().file);
    const bool held = lookAlike == output;
    if (!held) {
        ASSERT_TRUE(WriteText(lookAlike, "precious")) << "the code page's look-alike is no file name";
    }
    const WideString in = Wide(m_in);
    static const WCHAR* names[] = {WIDE("scan.bmp")};
    const ImageFileList list{in.c_str(), 1, 0, names};
    const FcnvResult result = m_object->ConvertFilesToPdf(&list, 1, false, output.c_str(), 2, nullptr, 0);
    if (held) {
        EXPECT_EQ(result, FCNV_OK);
        EXPECT_EQ(ReadText(output).substr(0, 8), "%PDF-1.3");
    } else {
        EXPECT_EQ(result, FCNV_E_PDF_OPEN);
        EXPECT_EQ(ReadText(lookAlike), "precious");
        EXPECT_EQ(ReadText(output), "absent");
    }
}

INSTANTIATE_TEST_SUITE_P(Names, LookAlikeNameTest,
                         ::testing::Values(LookAlikeName{"polish", WIDE("Łódź.pdf")},
                                           LookAlikeName{"accents", WIDE("Müller café.pdf")}),
                         [](const ::testing::TestParamInfo<LookAlikeName>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace data_safety
