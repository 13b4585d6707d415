// Several conversion objects on several threads at once, each loading, saving and splitting
// its own files with PDF loads mixed in (and one of them running the batch job): every
// result code, every delivered DIB and every written file equals what the same work gives
// when it runs alone on one thread.
#include <cstdlib>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "ZqPmFcnv.h"
#include "reliability_fixtures.h"
#include "temp_env.h"

namespace {

using zqrel::Bytes;
using zqrel::Wide;

// The values 0 to 5 give each pairing of job % 2 and job % 3 once, and those remainders choose the
// depths and flags of the inputs below.
constexpr int kJobs = 6;

// Everything a job observed: result codes, DIBs and output files, in order.
struct Outcome {
    // Image sizes, page counts and the split count go in here among the result codes, so the
    // serial run's check for values of at least 0 covers them too.
    std::vector<FcnvResult> results;
    std::vector<Bytes> dibs;
    std::map<std::string, Bytes> files;
};

class ConcurrencyTest : public ScratchTest {
protected:
    // The environment and the inputs are prepared before a thread starts, because setenv must not
    // run while another thread may read the environment. A fatal failure here keeps the test body
    // from running.
    void SetUp() override {
        ScratchTest::SetUp();
        // The writer's documents carry their creation time; fixed, the same pages give the same bytes.
        setenv("SOURCE_DATE_EPOCH", "1767225600", 1);
        IImgFcnv* probe = CreateImgFcnvClass();
        ASSERT_NE(probe, nullptr) << "the toolkit and PDF-writer modules are not in the output folder";
        probe->Release();
        // Sizes and depths vary with the job, so data leaking from one object into another would
        // show as a difference. Job 3, for example, passes 43 to WriteTiff, and 36 with depth 1 to
        // WriteBmp.
        for (int job = 0; job < kJobs; ++job) {
            const std::string in = Input(job, "");
            std::filesystem::create_directories(in);
            zqrel::WriteTiff(in + "/pages.tif", 3, 40 + job, 30, job % 2 == 1);
            zqrel::WriteBmp(in + "/scan.bmp", 33 + job, 21, job % 3 == 0 ? 1 : 24, job);
            zqrel::WriteJpeg(in + "/photo.jpg", 48, 32 + job, job % 2 == 0 ? 3 : 1, job);
            zqrel::WritePdf(in + "/scan.pdf", 2, job % 2 == 0, in + "/ccitt.tmp");
        }
    }

    // An empty name gives the job's input folder itself, without a trailing slash.
    std::string Input(int job, const std::string& name) const {
        return Scratch("in" + std::to_string(job)) + (name.empty() ? "" : "/" + name);
    }

    // One job: its own object, its own inputs, its outputs in `out`.
    Outcome RunJob(int job, const std::string& out, bool withBatch) const {
        Outcome outcome;
        std::filesystem::create_directories(out);
        IImgFcnv* object = CreateImgFcnvClass();
        if (object == nullptr) {
            // The gtest ASSERT macros need a function returning void, so a missing object is
            // reported as this marker, which the test looks for in results[0] of the serial run.
            outcome.results.push_back(-9999);
            return outcome;
        }
        auto record = [&](FcnvResult r) { outcome.results.push_back(r); };
        const WideString tif = Wide(Input(job, "pages.tif"));
        const WideString bmp = Wide(Input(job, "scan.bmp"));
        const WideString jpg = Wide(Input(job, "photo.jpg"));
        const WideString pdf = Wide(Input(job, "scan.pdf"));

        // The list holds the addresses of the four strings, which is what lets the loop recognise
        // the TIFF and the PDF by comparing pointers.
        for (const WideString* path : {&tif, &bmp, &jpg, &pdf}) {
            std::int32_t w = 0, h = 0, pages = 0;
            std::int16_t bits = 0;
            if (path == &tif || path == &pdf) record(object->GetImageInfoEx(path->c_str(), &w, &h, &bits, &pages, 2));
            record(object->GetImageInfo(path->c_str(), &w, &h, &bits, &pages));
            // These values are read after both info calls have had the same variables, so
            // GetImageInfoEx is compared by its result code alone.
            outcome.results.insert(outcome.results.end(), {w, h, bits, pages});
            Bytes buffer(1 << 20);
            record(object->LoadImageFile(path->c_str(), buffer.data(), std::uint32_t(buffer.size())));
            // Cuts the 1 MiB buffer to an upper bound for the DIB: a 40-byte header, 256 palette
            // entries of 4 bytes and 4 bytes a pixel. For w = 33 and h = 21 that is 40 + 1024 +
            // 2772 = 3836 bytes. The buffer began as zeros, so unwritten bytes compare equal.
            buffer.resize(40 + 1024 + std::size_t(w) * 4 * std::size_t(h));
            outcome.dibs.push_back(buffer);
        }

        // One buffer serves all four page calls without being cleared, so what a snapshot holds
        // may depend on the calls before it. Both runs must keep the same order. LoadPage takes no
        // path: it works on the file that OpenPageFile left open in the object.
        Bytes page(1 << 20);
        record(object->OpenPageFile(pdf.c_str(), page.data(), std::uint32_t(page.size())));
        record(object->LoadPage(2, page.data(), std::uint32_t(page.size())));
        outcome.dibs.push_back(Bytes(page.begin(), page.begin() + 4096));
        object->ClosePageFile();
        record(object->OpenPageFile(tif.c_str(), page.data(), std::uint32_t(page.size())));
        record(object->LoadPage(3, page.data(), std::uint32_t(page.size())));
        outcome.dibs.push_back(Bytes(page.begin(), page.begin() + 8192));
        object->ClosePageFile();

        const Bytes dib = zqrel::MakeDib(50 + job, 20, job % 2 == 0 ? 24 : 8, job);
        const ImgFileType types[] = {IMG_FILE_BMP, IMG_FILE_PNG, IMG_FILE_JPEG, IMG_FILE_TIFF};
        for (const ImgFileType type : types) {
            // The names carry the type number and no extension; the folder walk at the end
            // collects the files under whatever names they receive.
            const WideString name = Wide(out + "/saved" + std::to_string(type));
            record(object->SaveImageFile(dib.data(), std::uint32_t(dib.size()), type == IMG_FILE_TIFF && job % 2 == 0,
                                         name.c_str(), type, 0));
        }

        const WideString folder = Wide(Input(job, ""));
        const WCHAR* names[] = {WIDE("scan.bmp"), WIDE("photo.jpg"), WIDE("pages.tif"), WIDE("scan.pdf")};
        // The list only points at the folder string and the name array, so both must outlive the
        // calls that use it.
        const ImageFileList list{folder.c_str(), 3, 0, names};
        record(object->SaveMultiImageFile(&list, 3, false, Wide(out + "/multi.tif").c_str(), IMG_FILE_TIFF, 1,
                                          nullptr, 0));
        std::int32_t split = 0;
        std::filesystem::create_directories(out + "/split");
        record(object->SplitToBmpFiles(tif.c_str(), Wide(out + "/split").c_str(), &split, nullptr, 0));
        record(split);
        if (withBatch) {
            const ImageFileList all{folder.c_str(), 3, 0, names};
            record(object->ConvertFilesToPdf(&all, 3, job % 2 == 1, Wide(out + "/all.pdf").c_str(), 2, nullptr, 0));
        }
        object->Release();

        // Files are gathered after Release, and keyed by their path relative to `out`, because the
        // serial and parallel runs write to different folders and their names must still match.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(out)) {
            if (!entry.is_regular_file()) continue;
            outcome.files[std::filesystem::relative(entry.path(), out).string()] = zqrel::ReadBytes(entry.path().string());
        }
        return outcome;
    }

    // A failed ASSERT leaves only this function, so the remaining jobs are still compared. Byte
    // contents go through EXPECT_TRUE, which keeps whole images out of the failure message.
    static void ExpectSame(const Outcome& parallel, const Outcome& serial, int job) {
        EXPECT_EQ(parallel.results, serial.results) << "job " << job;
        ASSERT_EQ(parallel.dibs.size(), serial.dibs.size());
        for (std::size_t i = 0; i < serial.dibs.size(); ++i) {
            EXPECT_TRUE(parallel.dibs[i] == serial.dibs[i]) << "job " << job << ", DIB " << i;
        }
        std::vector<std::string> parallelNames, serialNames;
        for (const auto& [name, bytes] : parallel.files) parallelNames.push_back(name);
        for (const auto& [name, bytes] : serial.files) serialNames.push_back(name);
        EXPECT_EQ(parallelNames, serialNames) << "job " << job;
        // A file missing from the parallel run has already been reported by the comparison of
        // names, so it is skipped here.
        for (const auto& [name, bytes] : serial.files) {
            const auto found = parallel.files.find(name);
            if (found != parallel.files.end()) {
                EXPECT_TRUE(found->second == bytes) << "job " << job << ": " << name;
            }
        }
    }
};

TEST_F(ConcurrencyTest, ObjectsOnThreadsGiveTheSerialResults) {
    std::vector<Outcome> serial;
    for (int job = 0; job < kJobs; ++job) serial.push_back(RunJob(job, Scratch("serial" + std::to_string(job)), job == 0));
    for (int job = 0; job < kJobs; ++job) {
        ASSERT_FALSE(serial[std::size_t(job)].results.empty());
        ASSERT_NE(serial[std::size_t(job)].results[0], -9999);
        // The work did happen: every operation of the serial run succeeded.
        for (const FcnvResult r : serial[std::size_t(job)].results) EXPECT_GE(r, 0) << "serial job " << job;
        // Four saved images, one multi-page TIFF and a BMP for each of the three TIFF pages make
        // 8; job 0 adds the batch PDF.
        EXPECT_GE(serial[std::size_t(job)].files.size(), 8u) << "serial job " << job;
    }

    for (int round = 0; round < 2; ++round) {
        // Sized before the threads start, so the vector never reallocates and each thread writes
        // only its own element, without a lock.
        std::vector<Outcome> parallel(kJobs);
        std::vector<std::thread> threads;
        for (int job = 0; job < kJobs; ++job) {
            // `job` is captured by value because the loop changes it while threads run; the rest
            // can be references, since the threads are joined within the same round.
            threads.emplace_back([&, job] {
                parallel[std::size_t(job)] =
                    RunJob(job, Scratch("round" + std::to_string(round) + "_" + std::to_string(job)), job == 0);
            });
        }
        for (std::thread& t : threads) t.join();
        for (int job = 0; job < kJobs; ++job) ExpectSame(parallel[std::size_t(job)], serial[std::size_t(job)], job);
    }
}

}  // namespace
