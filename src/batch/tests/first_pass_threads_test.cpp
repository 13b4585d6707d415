// The batch job's first pass on one thread and on many, against the plain serial pass (each
// file loaded in list order by the object's own loader until the first without a bitmap):
// for every kind of job the workers' outcomes are the plain pass's, and the result, the
// toolkit status the object keeps, the document and what is left in the temporary folder
// are the same.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <omp.h>

#include <gtest/gtest.h>

#include "ZqPmFcnv.h"
#include "batch/first_pass.h"
#include "batch_fixtures.h"
#include "common/input_paths.h"
#include "frame/img_fcnv.h"
#include "load/toolkit_dib_load.h"
#include "pdf/pdf_reader.h"
#include "temp_root.h"

namespace {

using namespace batchtest;

struct JobCase {
    const char* name;
    std::vector<WideString> files;
    bool bilevel;
    std::uint16_t loadBits;
    FcnvResult expected;
    bool toolkitRefused = false;  // the job ends at a file the toolkit cannot load
};

void PrintTo(const JobCase& c, std::ostream* os) { *os << c.name; }

// Everything a job leaves that a caller can see.
struct JobOutcome {
    FcnvResult result = 0;
    std::int32_t lastToolkitResult = 0;
    bool documentExists = false;
    std::string document;
    std::map<std::string, std::string> tempFolder;  // name -> content
};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::map<std::string, std::string> FolderContents(const std::string& folder) {
    std::map<std::string, std::string> contents;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        contents[entry.path().filename().string()] = ReadAll(entry.path().string());
    return contents;
}

constexpr int kWidth = 320;
constexpr int kHeight = 240;

class FirstPassThreadsTest : public ::testing::TestWithParam<JobCase> {
protected:
    void SetUp() override {
        // The writer's documents carry their creation time; fixed, the same pages give the same bytes.
        setenv("SOURCE_DATE_EPOCH", "1767225600", 1);
        WriteBmp(in_.File("text.bmp"), kWidth, kHeight, 1, 200, BilevelPattern);
        WriteBmp(in_.File("photo.bmp"), kWidth, kHeight, 24, 150, ColourPattern);
        WriteBmp(in_.File("photo2.bmp"), kWidth / 2, kHeight / 2, 24, 300, ColourPattern);
        std::ofstream(in_.File("broken.bmp")) << "BM this is no bitmap";
        std::ofstream(in_.File("refused.pdf")) << "%PDF-1.3\nno dictionaries at all\n";
        // PDFs written by the job itself, whose first pages differ: a bilevel page first, a
        // small and a large colour page.
        SetTempRoot(sourceTmp_.Path());
        IImgFcnv* object = CreateImgFcnvClass();
        ASSERT_NE(object, nullptr) << "the library and its modules must load";
        const std::vector<std::pair<const char*, std::vector<WideString>>> pdfs = {
            {"scan.pdf", {WIDE("text.bmp"), WIDE("photo.bmp")}}, {"scan2.pdf", {WIDE("photo2.bmp")}}, {"scan3.pdf", {WIDE("photo.bmp")}}};
        for (const auto& [name, pages] : pdfs) {
            ASSERT_EQ(Run(*object, pages, false, out_.File(name)), FCNV_OK);
            std::filesystem::rename(out_.File(name), in_.File(name));
        }
        object->Release();
    }
    void TearDown() override { SetTempRoot(""); }

    FcnvResult Run(IImgFcnv& object, const std::vector<WideString>& names, bool bilevel,
                   const std::string& output) {
        std::vector<const WCHAR*> pointers;
        for (const WideString& name : names) pointers.push_back(name.c_str());
        const WideString folder = Wide(in_.Path());
        const ImageFileList list{folder.c_str(), static_cast<std::int32_t>(pointers.size()), 0,
                                 pointers.data()};
        return object.ConvertFilesToPdf(&list, list.nameCount, bilevel, Wide(output).c_str(), 3,
                                        nullptr, 0);
    }

    // Runs the case on a new object with `threads` threads and a temporary folder of its own.
    JobOutcome RunWith(int threads, const TempDir& tmp) {
        SetTempRoot(tmp.Path());
        omp_set_num_threads(threads);
        JobOutcome outcome;
        IImgFcnv* object = CreateImgFcnvClass();
        EXPECT_NE(object, nullptr);
        if (object == nullptr) return outcome;
        auto& conversion = *static_cast<zq::CImgFcnv*>(object);
        if (GetParam().loadBits != 0) conversion.SetLoadBitsPerPixel(GetParam().loadBits);
        const std::string output = out_.File("job-" + std::to_string(threads) + ".pdf");
        outcome.result = Run(conversion, GetParam().files, GetParam().bilevel, output);
        outcome.lastToolkitResult = conversion.LastToolkitResult();
        object->Release();
        outcome.documentExists = std::filesystem::exists(output);
        if (outcome.documentExists) outcome.document = ReadAll(output);
        outcome.tempFolder = FolderContents(zqsupport::PlatformTempFolder());
        return outcome;
    }

    // The plain serial first pass: every listed file loaded in list order by the object's
    // own single-image loader, stopping at the first that gives no bitmap. Its result and
    // the toolkit status the object then keeps.
    std::pair<FcnvResult, std::int32_t> PlainFirstPass(const TempDir& tmp) {
        SetTempRoot(tmp.Path());
        IImgFcnv* object = CreateImgFcnvClass();
        EXPECT_NE(object, nullptr);
        if (object == nullptr) return {-9999, 0};
        auto& conversion = *static_cast<zq::CImgFcnv*>(object);
        if (GetParam().loadBits != 0) conversion.SetLoadBitsPerPixel(GetParam().loadBits);
        std::vector<std::uint8_t> buffer(8 << 20);
        FcnvResult result = FCNV_OK;
        for (const WideString& input : Inputs()) {
            if (conversion.LoadImageFile(input.c_str(), buffer.data(), std::uint32_t(buffer.size())) !=
                FCNV_OK) {
                result = FCNV_E_DIB_CONVERSION;
                break;
            }
        }
        const std::int32_t status = conversion.LastToolkitResult();
        object->Release();
        return {result, status};
    }

    // The files as the job resolves them.
    std::vector<WideString> Inputs() {
        std::vector<const WCHAR*> pointers;
        for (const WideString& name : GetParam().files) pointers.push_back(name.c_str());
        const WideString folder = Wide(in_.Path());
        const ImageFileList list{folder.c_str(), static_cast<std::int32_t>(pointers.size()), 0,
                                 pointers.data()};
        return zq::ListInputPaths(list, list.nameCount, zq::FolderJoin::kTrimmed);
    }

    TempDir in_;
    TempDir out_;
    TempDir sourceTmp_;
};

// The workers' outcomes against the plain serial loop's, for every file up to the first
// that is no PDF and gives no bitmap: each such file is loaded by a worker (a PDF is left
// to the calling thread) with the depth and the exact toolkit status of a plain load.
TEST_P(FirstPassThreadsTest, WorkersLoadWhatThePlainLoopLoads) {
    IImgFcnv* object = CreateImgFcnvClass();  // binds the toolkit for the workers
    ASSERT_NE(object, nullptr);
    const std::vector<WideString> inputs = Inputs();
    std::vector<zq::FirstPassOutcome> plain;
    for (const WideString& input : inputs) {
        zq::FirstPassOutcome outcome;
        if (!zq::CPdfReader().IsPdfFile(input.c_str())) {
            HGLOBAL loaded = nullptr;
            outcome.hasStatus = true;
            zq::LoadFileWithToolkit(input.c_str(), GetParam().loadBits, &loaded, outcome.lastStatus);
            outcome.state = zq::TakeDibDepth(loaded, &outcome.bitCount)
                                ? zq::FirstPassOutcome::State::kDepth
                                : zq::FirstPassOutcome::State::kNoBitmap;
        }
        plain.push_back(outcome);
        if (outcome.state == zq::FirstPassOutcome::State::kNoBitmap) break;
    }
    for (int threads : {1, 3, 8}) {
        const std::vector<zq::FirstPassOutcome> outcomes =
            zq::InspectFiles(inputs, GetParam().loadBits, threads);
        ASSERT_EQ(outcomes.size(), inputs.size());
        for (std::size_t i = 0; i < plain.size(); ++i) {
            SCOPED_TRACE("threads " + std::to_string(threads) + ", file " + std::to_string(i));
            EXPECT_EQ(int(outcomes[i].state), int(plain[i].state));
            EXPECT_EQ(outcomes[i].bitCount, plain[i].bitCount);
            EXPECT_EQ(outcomes[i].hasStatus, plain[i].hasStatus);
            EXPECT_EQ(outcomes[i].lastStatus, plain[i].lastStatus);
        }
    }
    object->Release();
}

TEST_P(FirstPassThreadsTest, OneThreadAndManyAgree) {
    TempDir plainTmp;
    TempDir serialTmp;
    TempDir parallelTmp;
    const auto [plainResult, plainStatus] = PlainFirstPass(plainTmp);
    const JobOutcome serial = RunWith(1, serialTmp);
    const JobOutcome parallel = RunWith(8, parallelTmp);
    omp_set_num_threads(omp_get_num_procs());

    EXPECT_EQ(serial.result, GetParam().expected);
    EXPECT_EQ(parallel.result, serial.result);
    EXPECT_EQ(parallel.lastToolkitResult, serial.lastToolkitResult);
    // A job that ends in its first pass ends as the plain pass does, keeping the very
    // status the plain pass's failing load left.
    if (plainResult != FCNV_OK) {
        EXPECT_EQ(serial.result, plainResult);
        EXPECT_EQ(serial.lastToolkitResult, plainStatus);
    }
    // A file the toolkit refused leaves its status (a PDF the reader refused is asked of the
    // toolkit too); a finished job leaves that of its last assembly step.
    EXPECT_EQ(serial.lastToolkitResult < 1, GetParam().toolkitRefused) << serial.lastToolkitResult;
    EXPECT_EQ(serial.documentExists, serial.result == FCNV_OK);
    EXPECT_EQ(parallel.documentExists, serial.documentExists);
    EXPECT_TRUE(parallel.document == serial.document) << "the same document, byte for byte";
    std::vector<std::string> serialNames;
    std::vector<std::string> parallelNames;
    for (const auto& [name, content] : serial.tempFolder) serialNames.push_back(name);
    for (const auto& [name, content] : parallel.tempFolder) parallelNames.push_back(name);
    EXPECT_EQ(parallelNames, serialNames) << "the same files in the temporary folder";
    EXPECT_TRUE(parallel.tempFolder == serial.tempFolder) << "with the same content";
}

std::vector<WideString> Repeat(const std::vector<WideString>& pattern, int times,
                                   std::vector<WideString> tail = {}) {
    std::vector<WideString> files;
    for (int i = 0; i < times; ++i) files.insert(files.end(), pattern.begin(), pattern.end());
    files.insert(files.end(), tail.begin(), tail.end());
    return files;
}

const std::vector<WideString> kMixed = {WIDE("text.bmp"), WIDE("photo.bmp"), WIDE("photo2.bmp")};

INSTANTIATE_TEST_SUITE_P(
    Jobs, FirstPassThreadsTest,
    ::testing::Values(
        JobCase{"MixedDepths", Repeat(kMixed, 4), false, 0, FCNV_OK},
        JobCase{"BilevelFlag", Repeat(kMixed, 4), true, 0, FCNV_OK},
        JobCase{"LoadSettingOne", Repeat(kMixed, 4), false, 1, FCNV_OK},
        JobCase{"LoadSettingTwentyFour", Repeat(kMixed, 4), false, 24, FCNV_OK},
        JobCase{"FailingFirst",
                [] {
                    auto f = Repeat(kMixed, 4);
                    f.insert(f.begin(), WIDE("broken.bmp"));
                    return f;
                }(),
                false, 0, FCNV_E_DIB_CONVERSION, true},
        JobCase{"FailingEarly",
                [] {
                    auto f = Repeat(kMixed, 4);
                    f.insert(f.begin() + 1, WIDE("broken.bmp"));
                    return f;
                }(),
                false, 0, FCNV_E_DIB_CONVERSION, true},
        JobCase{"FailingLate",
                [] {
                    auto f = Repeat(kMixed, 4);
                    f.insert(f.end() - 2, WIDE("broken.bmp"));
                    return f;
                }(),
                false, 0, FCNV_E_DIB_CONVERSION, true},
        JobCase{"FailingLast", Repeat(kMixed, 4, {WIDE("broken.bmp")}), false, 0, FCNV_E_DIB_CONVERSION,
                true},
        JobCase{"TwoFailures",
                Repeat(kMixed, 3, {WIDE("missing.bmp"), WIDE("photo.bmp"), WIDE("broken.bmp")}), false, 0,
                FCNV_E_DIB_CONVERSION, true},
        // The first pass reads a PDF's page 1 through the reader's temporary image, on the
        // calling thread; the conversion reads the same image.
        JobCase{"PdfThenFailure",
                Repeat(kMixed, 3, {WIDE("scan.pdf"), WIDE("photo.bmp"), WIDE("broken.bmp")}), false, 0,
                FCNV_E_DIB_CONVERSION, true},
        JobCase{"FailureBeforePdf",
                Repeat(kMixed, 2, {WIDE("broken.bmp"), WIDE("scan.pdf"), WIDE("text.bmp")}), false, 0,
                FCNV_E_DIB_CONVERSION, true},
        JobCase{"TwoPdfsThenFailure",
                Repeat({WIDE("scan3.pdf"), WIDE("photo.bmp"), WIDE("scan2.pdf"), WIDE("text.bmp")}, 2,
                       {WIDE("scan3.pdf"), WIDE("scan.pdf"), WIDE("photo2.bmp"), WIDE("broken.bmp")}),
                false, 24, FCNV_E_DIB_CONVERSION, true},
        // The reader refuses it, then the toolkit, whose status stays.
        JobCase{"PdfNeitherReaderTakes", Repeat(kMixed, 3, {WIDE("refused.pdf"), WIDE("photo.bmp")}), false,
                0, FCNV_E_DIB_CONVERSION, true}),
    [](const ::testing::TestParamInfo<JobCase>& info) { return std::string(info.param.name); });

}  // namespace
