// The fixture of the I/O fault tests: inputs of every kind, the writing operations and
// their documented failure codes, and checks of what a failure leaves.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "ZqPmFcnv.h"
#include "reliability_fixtures.h"
#include "temp_env.h"

namespace io_fault {

using zqrel::Bytes;
using zqrel::Wide;

// The writing operations, each with the name it writes and its documented failure codes
// when the file system refuses the output.
struct Writer {
    const char* name;
    const char* output;  // inside the output folder; empty: the folder itself (split)
    std::set<FcnvResult> codes;
    // Whether a failure leaves an earlier file under the name as it was (the document is
    // written beside it and moved over it only on success); else the failure deletes it.
    bool keepsEarlier;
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
    // After a failure: the bystander, and the earlier output as it was where the writer keeps it.
    void ExpectAfterFailure(const Writer& writer, const std::string& folder) {
        if (!writer.keepsEarlier) return ExpectOnlyBystander(folder, writer.name);
        std::vector<std::string> expected = {writer.output, "keep.txt"};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(zqrel::ListFolder(folder), expected) << writer.name;
        EXPECT_EQ(zqsupport::ReadFileBytes(folder + "/" + writer.output), "earlier output") << writer.name;
        EXPECT_EQ(zqsupport::ReadFileBytes(folder + "/keep.txt"), "not an output") << writer.name;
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
inline const Writer kWriters[] = {
    {"save_bmp", "saved.bmp", {FCNV_E_OUTPUT_FILE}, false},
    {"multi_tiff", "multi.tif", {FCNV_E_SAVE}, true},
    {"split_tiff", "", {FCNV_E_SAVE}, false},
    {"pdf_batch", "all.pdf", {FCNV_E_FILE_INFO, FCNV_E_PDF_OPEN, FCNV_E_PDF_PAGE, FCNV_E_PDF_CLOSE}, true},
};

}  // namespace io_fault
