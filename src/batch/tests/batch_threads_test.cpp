// The batch job's thread count: as many workers as can each hold the largest page within
// the memory share, at least one, at most the parallel runtime's count.
#include <omp.h>

#include <ostream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "ZqPmFcnv.h"
#include "batch/batch_threads.h"
#include "batch_fixtures.h"

namespace {

using namespace batchtest;

constexpr std::uint64_t kMB = 1000 * 1000;

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

struct BudgetCase {
    const char* name;
    std::uint64_t pageBytes;
    std::uint64_t physicalBytes;      // available memory
    std::uint64_t addressSpaceBytes;  // available address space
    std::uint64_t workerBytes;        // a worker's own address space
    int mostThreads;
    int expected;
};

void PrintTo(const BudgetCase& c, std::ostream* out) { *out << c.name; }

class ThreadBudget : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(ThreadBudget, ThreadsTimesLargestPageFitTheShares) {
    const BudgetCase& c = GetParam();
    zq::BatchMemory memory;
    memory.availablePhysical = c.physicalBytes;
    memory.availableAddressSpace = c.addressSpaceBytes;
    EXPECT_EQ(zq::ThreadsWithinMemory(c.pageBytes, memory, c.workerBytes, c.mostThreads), c.expected);
}

// 14000 x 14000 colour pages hold 588 MB each; the shares are half of what is available.
INSTANTIATE_TEST_SUITE_P(
    Cases, ThreadBudget,
    ::testing::Values(
        BudgetCase{"LargePagesOnEightGigabytes", 588 * kMB, 8000 * kMB, 0, 0, 15, 6},
        BudgetCase{"ExactlyThreePagesFit", 100 * kMB, 600 * kMB, 0, 0, 15, 3},
        BudgetCase{"OneByteShortOfThree", 100 * kMB, 600 * kMB - 1, 0, 0, 15, 2},
        BudgetCase{"NotEvenOnePageFits", 588 * kMB, 100 * kMB, 0, 0, 15, 1},
        BudgetCase{"SmallPagesKeepTheRuntimeCount", 1 * kMB, 8000 * kMB, 0, 0, 15, 15},
        BudgetCase{"UnknownPageSize", 0, 8000 * kMB, 1000 * kMB, 72 * kMB, 7, 7},
        BudgetCase{"UnknownMemory", 588 * kMB, 0, 0, 72 * kMB, 7, 7},
        BudgetCase{"NoRuntimeThreadsStillOne", 1 * kMB, 8000 * kMB, 0, 0, 0, 1},
        // A 2 GiB address-space limit (or a 32-bit process) over plenty of memory:
        // A4 600-dpi colour pages with their 8 MB files and 72 MB a worker.
        BudgetCase{"AddressSpaceBelowMemory", 112 * kMB, 20000 * kMB, 2000 * kMB, 0, 15, 8},
        BudgetCase{"WorkersOwnAddressSpaceCounts", 112 * kMB, 20000 * kMB, 2000 * kMB, 72 * kMB, 15, 5},
        BudgetCase{"MemoryBelowAddressSpace", 112 * kMB, 1000 * kMB, 2000 * kMB, 72 * kMB, 15, 4},
        BudgetCase{"AddressSpaceAlone", 112 * kMB, 0, 2000 * kMB, 72 * kMB, 15, 5},
        BudgetCase{"AddressSpaceSpent", 112 * kMB, 20000 * kMB, 100 * kMB, 72 * kMB, 15, 1}),
    [](const ::testing::TestParamInfo<BudgetCase>& info) { return std::string(info.param.name); });

// The budget takes what is available, not the totals: memory other processes use, and
// address space the process has mapped already, are not the job's.
TEST(BatchMemory, IsWhatIsAvailableNotTheTotals) {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    status.ullTotalPhys = status.ullTotalPageFile = 64 * kGiB;
    status.ullAvailPhys = status.ullAvailPageFile = 3 * kGiB;
    status.ullTotalVirtual = 4 * kGiB;
    status.ullAvailVirtual = 1 * kGiB;
    const zq::BatchMemory memory = zq::BatchMemoryOf(status);
    EXPECT_EQ(memory.availablePhysical, 3 * kGiB);
    EXPECT_EQ(memory.availableAddressSpace, 1 * kGiB);
    // 100 MiB pages: the totals would give 15 threads, what is available gives 5.
    EXPECT_EQ(zq::ThreadsWithinMemory(100 << 20, memory, 0, 15), 5);
}

struct InputCase {
    const char* name;
    std::uint64_t fileBytes;
    bool pdf;
    std::int32_t width, height;
    std::uint64_t expected;
};

void PrintTo(const InputCase& c, std::ostream* out) { *out << c.name; }

class InputWorkingSet : public ::testing::TestWithParam<InputCase> {};

TEST_P(InputWorkingSet, CountsTheViewAndAPdfDecode) {
    const InputCase& c = GetParam();
    EXPECT_EQ(zq::InputWorkingBytes(c.fileBytes, c.pdf, c.width, c.height), c.expected);
}

// A PDF's declared image size does not bound its decode: a 2 x 2 image may cost hundreds
// of megabytes in its filters, so every PDF counts the allowance.
INSTANTIATE_TEST_SUITE_P(
    Cases, InputWorkingSet,
    ::testing::Values(InputCase{"ImageFileIsItsView", 8 * kMB, false, 4960, 7016, 8 * kMB},
                      InputCase{"TinyPdfImage", 770, true, 2, 2, 770 + kGiB + 16},
                      InputCase{"LargePdfImage", 5 * kMB, true, 4960, 7016,
                                5 * kMB + kGiB + 4960ull * 4 * 7016},
                      InputCase{"PdfOfUnknownSize", 770, true, 0, 0, 770 + kGiB}),
    [](const ::testing::TestParamInfo<InputCase>& info) { return std::string(info.param.name); });

struct PageCase {
    const char* name;
    std::int32_t width, height;
    int fileBits;
    bool bilevel;
    std::uint16_t loadBits;
    std::uint64_t expected;
};

void PrintTo(const PageCase& c, std::ostream* out) { *out << c.name; }

class PageWorkingSet : public ::testing::TestWithParam<PageCase> {};

TEST_P(PageWorkingSet, CountsTheBitmapsAWorkerHolds) {
    const PageCase& c = GetParam();
    EXPECT_EQ(zq::PageWorkingBytes(c.width, c.height, c.fileBits, c.bilevel, c.loadBits), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PageWorkingSet,
    ::testing::Values(PageCase{"ColourPage", 14000, 14000, 24, false, 0, 14000ull * 42000},
                      PageCase{"GrayPageConvertedToColour", 100, 10, 8, false, 0, 100 * 10 + 300 * 10},
                      PageCase{"BilevelPage", 1000, 10, 1, false, 0, 128 * 10},
                      PageCase{"ColourPageMadeBilevel", 1000, 10, 24, true, 0, 3000 * 10 + 128 * 10},
                      PageCase{"LoadSettingDeeperThanTheConversion", 1000, 10, 1, false, 32, 4000 * 10},
                      PageCase{"RowsPaddedToWholeWords", 33, 2, 24, false, 0, 100 * 2},
                      PageCase{"UnknownSize", 0, 10, 24, false, 0, 0}),
    [](const ::testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

// The runtime's count (set by OMP_NUM_THREADS or omp_set_num_threads) caps the job's.
TEST(BatchThreadCount, SmallPagesTakeTheRuntimeCountAndNoMore) {
    IImgFcnv* object = CreateImgFcnvClass();  // binds the toolkit
    ASSERT_NE(object, nullptr);
    TempDir in;
    WriteBmp(in.File("page.bmp"), 64, 48, 24, 200, ColourPattern);
    const WideString folder = Wide(in.Path());
    const WCHAR* names[] = {WIDE("page.bmp"), WIDE("page.bmp")};
    const ImageFileList list{folder.c_str(), 2, 0, names};
    // On a thread of its own: the runtime keeps the count it is given in a block of that
    // thread and frees it when the thread ends (a parallel region or the test's main thread
    // would leave blocks the leak checker cannot see).
    int counts[2] = {0, 0};
    std::thread caller([&] {
        omp_set_num_threads(1);
        counts[0] = zq::BatchThreadCount(list, 2, false, 0);
        omp_set_num_threads(3);
        counts[1] = zq::BatchThreadCount(list, 2, false, 0);
    });
    caller.join();
    EXPECT_EQ(counts[0], 1);
    EXPECT_EQ(counts[1], 3);
    object->Release();
}

}  // namespace
