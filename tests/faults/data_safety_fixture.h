// The fixture of the data-safety tests: a conversion object, a scanner PDF and a BMP in an
// input folder of the test's own, and the calls that load a PDF page and run the batch job.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "ZqPmFcnv.h"
#include "reliability_fixtures.h"
#include "temp_env.h"

namespace data_safety {

using zqrel::Bytes;
using zqrel::Wide;

class DataSafetyTest : public ScratchTest {
protected:
    void SetUp() override {
        ScratchTest::SetUp();
        m_object = CreateImgFcnvClass();
        ASSERT_NE(m_object, nullptr) << "the toolkit and PDF-writer modules are not in the output folder";
        m_in = Scratch("in");
        std::filesystem::create_directories(m_in);
        zqrel::WritePdf(m_in + "/scan.pdf", 0, true, m_in + "/ccitt.tmp");
        zqrel::WriteBmp(m_in + "/scan.bmp", 300, 200, 24, 1);
    }
    void TearDown() override {
        if (m_object != nullptr) m_object->Release();
        ScratchTest::TearDown();
    }

    FcnvResult LoadPdfPage() {
        Bytes buffer(4 << 20);
        return m_object->LoadImageFile(Wide(m_in + "/scan.pdf").c_str(), buffer.data(),
                                       std::uint32_t(buffer.size()));
    }
    FcnvResult RunPdfJob(const std::string& output) {
        const WideString folder = Wide(m_in);
        static const WCHAR* names[] = {WIDE("scan.bmp"), WIDE("scan.bmp")};
        const ImageFileList list{folder.c_str(), 2, 0, names};
        return m_object->ConvertFilesToPdf(&list, 2, false, Wide(output).c_str(), 2, nullptr, 0);
    }

    IImgFcnv* m_object = nullptr;
    std::string m_in;
};

}  // namespace data_safety
