// I/O faults: an output folder that does not exist and an input that disappears between
// calls. Each operation answers its documented code, leaves nothing under the output name
// where its failure rules delete the output, keeps every other file of the folder as it was
// and leaves no temporary file. (A full disk and a folder without write access:
// io_fault_posix_test.cpp.)
#include "io_fault_fixture.h"

namespace io_fault {
namespace {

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
}  // namespace io_fault
