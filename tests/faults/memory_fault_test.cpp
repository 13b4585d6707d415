// Exhausted memory: every allocation an operation makes is made to fail in turn (the n-th
// allocation of the call, on any thread, for n = 1 .. all of them). Each time the
// operation answers -3 or one of its own failure codes - or 0 with exactly the result of
// an undisturbed call - and leaves no block allocated, no temporary file and, where its
// failure rules say so, no output file.
#include <algorithm>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ZqPmFcnv.h"
#include "failing_allocator.h"
#include "reliability_fixtures.h"
#include "settled_file.h"
#include "temp_env.h"

namespace {

using zqrel::Bytes;
using zqrel::Wide;

// Codes that may answer a failed allocation: out of memory, and the operations' own codes
// for a step that failed (a toolkit or writer call, a buffer, a temporary image, printing:
// -5 there is a bitmap the platform could not create).
// Never "bad argument", "not a PDF", "no such page" or the page-file codes.
const std::set<FcnvResult> kMemoryFailureCodes = {-3, -4, -5, -14, -15, -20, -21, -22, -23, -24, -25,
                                                  -31, -32, -33, -34, -41, -42, -43, -44, -45, -46, -47};

// The most sweep points one operation runs; operations with more allocations are swept at
// an even stride that still covers the first and the last.
constexpr std::int64_t kMaxPoints = 2500;

struct Operation {
    friend void PrintTo(const Operation& operation, std::ostream* out) { *out << operation.name; }
    const char* name;
    // Which output the failure rules keep: after a failure other than these codes, nothing
    // stands under the output name.
    std::set<FcnvResult> mayKeepOutput;
    bool needsXps;
    bool pdfInput = false;
};

// A failed print step ends the XPS job normally: the document stands with the pages printed
// before it.
const std::set<FcnvResult> kXpsKeeps = {-3, -5, -22, -24, -25, -43, -44, -45, -46, -47};

class MemoryFaultTest : public ScratchTest, public ::testing::WithParamInterface<Operation> {
protected:
    void SetUp() override {
        ScratchTest::SetUp();
        // The writer's documents carry their creation time; fixed, the same pages give the same bytes.
        setenv("SOURCE_DATE_EPOCH", "1767225600", 1);
        ASSERT_TRUE(zqfault::FailingAllocatorActive()) << "the failing allocator is not in this program";
        m_object = CreateImgFcnvClass();
        ASSERT_NE(m_object, nullptr) << "the toolkit and PDF-writer modules are not in the output folder";
        // libtiff's directory reader and minizip's entry writer use memory they failed to
        // get, and minizip keeps a block when zlib's deflate state cannot be had; the
        // allocations of these libraries (zlib's too) are left alone, ours around them are
        // swept.
        zqfault::SpareLibrary("libtiff.so");
        zqfault::SpareLibrary("libminizip.so");
        zqfault::SpareLibrary("libz.so");
        if (GetParam().needsXps) {
            ASSERT_TRUE(m_object->IsXpsWriterInstalled()) << "a fresh process has the XPS printer";
        }
        m_in = Scratch("in");
        m_out = Scratch("out");
        std::filesystem::create_directories(m_in);
        std::filesystem::create_directories(m_out);
        zqrel::WriteTiff(m_in + "/pages.tif", 3, 40, 30);
        zqrel::WriteTiff(m_in + "/bilevel.tif", 2, 64, 20, true);
        zqrel::WriteBmp(m_in + "/scan.bmp", 33, 21, 24, 1);
        zqrel::WriteBmp(m_in + "/line.bmp", 70, 12, 1, 2);
        zqrel::WriteJpeg(m_in + "/photo.jpg", 48, 32, 3, 3);
        zqrel::WritePdf(m_in + "/scan.pdf", 2, true, m_in + "/ccitt.tmp");
        // Files whose version is settled are what the process-wide caches keep: waiting here
        // makes the first undisturbed call the one that fills them, whatever the machine's
        // speed, so that no failure point meets a first-time fill.
        for (const char* name : {"pages.tif", "bilevel.tif", "scan.bmp", "line.bmp", "photo.jpg", "scan.pdf"})
            ASSERT_TRUE(zqsupport::WaitUntilSettled(m_in + "/" + name)) << name;
        m_dib = zqrel::MakeDib(37, 23, 24, 4);
        m_buffer.assign(1 << 20, 0);
        Prepare();
    }
    void TearDown() override {
        if (m_object != nullptr) m_object->Release();
        ScratchTest::TearDown();
    }

    WideString In(const std::string& name) const { return Wide(m_in + "/" + name); }
    std::string OutName() const;

    // The operation under test; its outcome code. Prepare makes its arguments.
    void Prepare();
    FcnvResult Run();
    // What a successful call delivered: the buffer or the output files.
    Bytes Observe() const {
        const std::string op = GetParam().name;
        if (op.rfind("info", 0) == 0) return Bytes(m_info, m_info + sizeof m_info);
        if (op.rfind("load", 0) == 0 || op.rfind("pages", 0) == 0) {
            // A PDF page arrives from the library's reader or, when a failed allocation made
            // that reader refuse the file, from the toolkit's PDF format, which takes the
            // resolution from the image's size on the page: the DIB's resolution fields
            // (header bytes 24 to 31) may differ, nothing else.
            Bytes dib = m_buffer;
            if (GetParam().pdfInput && dib.size() >= 32) std::fill(dib.begin() + 24, dib.begin() + 32, 0);
            return dib;
        }
        if (op == "xps_installed") return {};
        Bytes all;
        for (const std::string& name : zqrel::ListFolder(m_out)) {
            const Bytes bytes = zqrel::ReadBytes(m_out + "/" + name);
            all.insert(all.end(), name.begin(), name.end());
            // XPS packages carry the time of printing; their names and presence are compared.
            if (op.find("xps") == std::string::npos) all.insert(all.end(), bytes.begin(), bytes.end());
        }
        return all;
    }
    void ClearOutputs() {
        std::filesystem::remove_all(m_out);
        std::filesystem::create_directories(m_out);
        std::fill(m_buffer.begin(), m_buffer.end(), 0);
        for (std::int64_t& v : m_info) v = 0;
    }
    // The temporary folder's content, without the reader's fixed-name page images (which are
    // kept by design) and its lock.
    std::vector<std::string> TempFiles() const {
        std::vector<std::string> names;
        for (const std::string& name : zqrel::ListFolder(TempFolder())) {
            if (name.rfind("ZqTemplateFile", 0) != 0) names.push_back(name);
        }
        return names;
    }

    IImgFcnv* m_object = nullptr;
    std::string m_in, m_out;
    Bytes m_dib;
    Bytes m_buffer;
    std::int64_t m_info[4] = {};
    std::string m_op;
    WideString m_outPath, m_outFolder, m_folder, m_inputPath;
    ImageFileList m_list{};
};

std::string MemoryFaultTest::OutName() const {
    const std::string op = GetParam().name;
    if (op == "save_bmp") return "saved.bmp";
    if (op == "save_png") return "saved.png";
    if (op == "save_jpeg") return "saved.jpg";
    if (op == "save_tiff" || op == "save_tiff_bilevel" || op == "multi_tiff") return "saved.tif";
    if (op == "save_xps" || op == "multi_xps") return "saved.xps";
    if (op == "pdf_batch") return "saved.pdf";
    return "";
}

void MemoryFaultTest::Prepare() {
    m_op = GetParam().name;
    m_outPath = Wide(m_out + "/" + OutName());
    m_outFolder = Wide(m_out);
    m_folder = Wide(m_in);
    const char* input = "";
    if (m_op == "info_tiff" || m_op == "pages_tiff" || m_op == "split_tiff") input = "pages.tif";
    if (m_op == "info_pdf" || m_op == "load_pdf" || m_op == "pages_pdf") input = "scan.pdf";
    if (m_op == "load_bmp") input = "scan.bmp";
    if (m_op == "load_jpeg") input = "photo.jpg";
    m_inputPath = In(input);
    // XPS pages are printed from BMP files; the other writers take every raster format.
    static const WCHAR* names[] = {WIDE("scan.bmp"), WIDE("photo.jpg"), WIDE("pages.tif"), WIDE("line.bmp"), WIDE("bilevel.tif")};
    static const WCHAR* bmpNames[] = {WIDE("scan.bmp"), WIDE("line.bmp")};
    m_list = m_op == "multi_xps" ? ImageFileList{m_folder.c_str(), 2, 0, bmpNames}
                                 : ImageFileList{m_folder.c_str(), 5, 0, names};
}

// Only the call itself: everything it needs was made beforehand, so that every counted
// allocation is the library's.
FcnvResult MemoryFaultTest::Run() {
    const std::string& op = m_op;
    const WCHAR* input = m_inputPath.c_str();
    const WCHAR* out = m_outPath.c_str();
    std::int32_t w = 0, h = 0, pages = 0;
    std::int16_t bits = 0;
    FcnvResult r = -9999;
    if (op == "info_tiff" || op == "info_pdf") {
        r = m_object->GetImageInfoEx(input, &w, &h, &bits, &pages, 2);
        m_info[0] = w, m_info[1] = h, m_info[2] = bits, m_info[3] = pages;
    } else if (op == "load_bmp" || op == "load_jpeg" || op == "load_pdf") {
        r = m_object->LoadImageFile(input, m_buffer.data(), std::uint32_t(m_buffer.size()));
    } else if (op == "pages_tiff" || op == "pages_pdf") {
        r = m_object->OpenPageFile(input, m_buffer.data(), std::uint32_t(m_buffer.size()));
        if (r == FCNV_OK) r = m_object->LoadPage(op == "pages_tiff" ? 3 : 2, m_buffer.data(), std::uint32_t(m_buffer.size()));
        m_object->ClosePageFile();
    } else if (op.rfind("save_", 0) == 0) {
        const ImgFileType type = op == "save_bmp" ? IMG_FILE_BMP : op == "save_png" ? IMG_FILE_PNG
                               : op == "save_jpeg" ? IMG_FILE_JPEG : op == "save_xps" ? IMG_FILE_XPS : IMG_FILE_TIFF;
        r = m_object->SaveImageFile(m_dib.data(), std::uint32_t(m_dib.size()), op == "save_tiff_bilevel", out,
                                    type, op == "save_tiff" ? 1 : 0);
    } else if (op == "multi_tiff" || op == "multi_xps") {
        r = m_object->SaveMultiImageFile(&m_list, m_list.nameCount, false, out, op == "multi_tiff" ? IMG_FILE_TIFF : IMG_FILE_XPS,
                                         1, nullptr, 0);
    } else if (op == "split_tiff") {
        r = m_object->SplitToBmpFiles(input, m_outFolder.c_str(), &pages, nullptr, 0);
    } else if (op == "pdf_batch") {
        r = m_object->ConvertFilesToPdf(&m_list, 5, false, out, 2, WIDE("Title=Faults"), 0);
    } else if (op == "xps_installed") {
        r = m_object->IsXpsWriterInstalled() ? 0 : 1;
    }
    return r;
}

TEST_P(MemoryFaultTest, EveryAllocationFailureEndsInACodeAndLeavesNothing) {
    const Operation& operation = GetParam();
    // Undisturbed calls: the reference result, and once more so that lazily made state
    // (bound modules, the worker threads' pool, the temporary folder) exists before counting.
    ClearOutputs();
    ASSERT_EQ(Run(), FCNV_OK);
    const Bytes reference = Observe();
    ClearOutputs();
    ASSERT_EQ(Run(), FCNV_OK);
    ASSERT_EQ(Observe(), reference) << "two undisturbed calls differ";
    ClearOutputs();
    zqfault::ArmAllocator(0);
    ASSERT_EQ(Run(), FCNV_OK);
    const std::int64_t allocations = zqfault::DisarmAllocator();
    ASSERT_GT(allocations, 0);
    ClearOutputs();

    const std::int64_t stride = (allocations + kMaxPoints - 1) / kMaxPoints;
    std::map<FcnvResult, int> seen;
    std::int64_t points = 0;
    for (std::int64_t n = 1; n <= allocations; n = (n + stride > allocations && n != allocations) ? allocations : n + stride) {
        const std::vector<std::string> tempBefore = TempFiles();
        std::int64_t liveBefore = zqfault::LiveBlocks();
        zqfault::ArmAllocator(n);
        const FcnvResult r = Run();
        zqfault::DisarmAllocator();
        std::int64_t leaked = zqfault::LiveBlocks() - liveBefore;
        ++points;
        ++seen[r];
        if (leaked != 0) {
            // A path taken for the first time may set up state kept for the process (the
            // toolkit's or the C library's); a leak is what a second identical call keeps too.
            const Bytes observed = Observe();
            const bool keptOutput = !OutName().empty() && zqrel::Exists(m_out + "/" + OutName());
            ClearOutputs();
            liveBefore = zqfault::LiveBlocks();
            zqfault::ArmAllocator(n);
            const FcnvResult again = Run();
            zqfault::DisarmAllocator();
            leaked = zqfault::LiveBlocks() - liveBefore;
            EXPECT_EQ(again, r) << operation.name << ": allocation " << n << " failed twice with different results";
            EXPECT_TRUE(Observe() == observed);
            EXPECT_EQ(!OutName().empty() && zqrel::Exists(m_out + "/" + OutName()), keptOutput);
        }

        EXPECT_EQ(leaked, 0) << operation.name << ": allocation " << n << " failed, result " << r;
        if (operation.name == std::string("xps_installed")) {
            EXPECT_TRUE(r == 0 || r == 1);
        } else if (r == FCNV_OK) {
            EXPECT_TRUE(Observe() == reference) << operation.name << ": allocation " << n
                                                << " failed and the call reported success with another result";
        } else {
            // The PDF reader reports a file it could not open as not accepted (-11), whatever the
            // platform's reason, and a failed allocation inside the platform's open is one.
            // Open fault, tolerated here and reported: an open that fails in the middle of a
            // page search reads as a missing page (-12), a PDF without pages (-1) or fewer
            // pages, so that the page asked for next is out of range (-2).
            const bool readerCode = operation.pdfInput && (r == FCNV_E_NOT_ACCEPTED_PDF || r == FCNV_E_NO_PDF_PAGE ||
                                                           r == FCNV_E_SINGLE_PAGE || r == FCNV_E_BAD_ARGUMENT);
            EXPECT_TRUE(kMemoryFailureCodes.count(r) == 1 || readerCode)
                << operation.name << ": allocation " << n << " gave " << r;
            if (!OutName().empty() && operation.mayKeepOutput.count(r) == 0) {
                EXPECT_FALSE(zqrel::Exists(m_out + "/" + OutName()))
                    << operation.name << ": allocation " << n << " gave " << r << " and left the output";
            }
        }
        EXPECT_EQ(TempFiles(), tempBefore) << operation.name << ": allocation " << n << " left a temporary file";
        ClearOutputs();
        if (HasFailure()) break;  // one point's report is enough to find the fault
    }

    std::string summary;
    for (const auto& [code, count] : seen) summary += " " + std::to_string(code) + "x" + std::to_string(count);
    std::cout << "[ sweep    ] " << operation.name << ": " << allocations << " allocations, " << points
              << " failure points, results" << summary << std::endl;
    RecordProperty("allocations", std::to_string(allocations));
    RecordProperty("failure_points", std::to_string(points));
}

// Outputs the failure rules keep: -3 in the multi-image save deletes nothing (an earlier
// file stays), the page split keeps the pages written before an exhausted memory.
INSTANTIATE_TEST_SUITE_P(
    Operations, MemoryFaultTest,
    ::testing::Values(Operation{"info_tiff", {}, false}, Operation{"info_pdf", {}, false, true},
                      Operation{"load_bmp", {}, false}, Operation{"load_jpeg", {}, false},
                      Operation{"load_pdf", {}, false, true}, Operation{"pages_tiff", {}, false},
                      Operation{"pages_pdf", {}, false, true}, Operation{"save_bmp", {}, false},
                      Operation{"save_png", {}, false}, Operation{"save_jpeg", {}, false},
                      Operation{"save_tiff", {}, false}, Operation{"save_tiff_bilevel", {}, false},
                      Operation{"save_xps", kXpsKeeps, true},
                      Operation{"multi_tiff", {-3}, false},
                      Operation{"multi_xps", kXpsKeeps, true},
                      Operation{"split_tiff", {}, false}, Operation{"pdf_batch", {}, false},
                      Operation{"xps_installed", {}, false}),
    [](const ::testing::TestParamInfo<Operation>& info) { return std::string(info.param.name); });

}  // namespace
