// The file-keyed cache's bounds (files, total cost, least recently used out first), a
// failed update, its use from several threads at once, and the identity of a file that is
// rewritten in place.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "scratch_folder.h"
#include "settled_file.h"
#include "winapi.h"
#include "zqfilecache/file_keyed_cache.h"

namespace {

using zqfilecache::FileIdentity;

// The cost is set by hand and does not follow the values, so each test can push on one bound
// alone; at the default of 10, a handful of entries stays far below 1000.
struct Entry {
    std::vector<int> values;
    std::size_t cost = 10;
    std::size_t Cost() const { return cost; }
};

using Cache = zqfilecache::FileKeyedCache<Entry>;

FileIdentity File(std::uint64_t index) { return FileIdentity{1, index, 100, 7}; }

// Goes through Read, which moves a found entry to the front, so each successful check also changes
// what is dropped next.
bool Holds(Cache& cache, std::uint64_t index) {
    return cache.Read(File(index), false, [](const Entry&) { return true; });
}

TEST(FileKeyedCache, KeepsTheMostRecentlyUsedFilesWithinItsBounds) {
    Cache cache(3, 1000);
    for (std::uint64_t i = 1; i <= 3; ++i) cache.Update(File(i), [i](Entry& e) { e.values = {int(i)}; });
    EXPECT_TRUE(Holds(cache, 1));  // now the most recent: 1, 3, 2
    cache.Update(File(4), [](Entry& e) { e.values = {4}; });
    EXPECT_FALSE(Holds(cache, 2)) << "the least recently used file goes";
    EXPECT_TRUE(Holds(cache, 1));
    EXPECT_TRUE(Holds(cache, 3));
    EXPECT_EQ(cache.Read(File(4), -1, [](const Entry& e) { return e.values.at(0); }), 4);

    // Another version of a file (size, write time, change time) is another key.
    for (std::uint64_t FileIdentity::*field :
         {&FileIdentity::size, &FileIdentity::writeTime, &FileIdentity::changeTime}) {
        FileIdentity rewritten = File(4);
        rewritten.*field += 1;
        EXPECT_FALSE(cache.Read(rewritten, false, [](const Entry&) { return true; }));
    }
    cache.Forget(File(4));
    EXPECT_FALSE(Holds(cache, 4));
}

TEST(FileKeyedCache, TheCostBoundDropsOlderEntriesAndAnEntryTooLargeAlone) {
    Cache cache(10, 100);
    cache.Update(File(1), [](Entry& e) { e.cost = 40; });
    cache.Update(File(2), [](Entry& e) { e.cost = 40; });
    // The trim adds up from the newest: 3 makes 40, 2 makes 80, and 1 would make 120.
    cache.Update(File(3), [](Entry& e) { e.cost = 40; });
    EXPECT_FALSE(Holds(cache, 1)) << "120 over a bound of 100: the oldest goes";
    EXPECT_TRUE(Holds(cache, 2));
    EXPECT_TRUE(Holds(cache, 3));
    // The newest entry is weighed first and erased at 101 over 100 without adding to the sum, so
    // the 80 of files 2 and 3 still fits.
    cache.Update(File(4), [](Entry& e) { e.cost = 101; });
    EXPECT_FALSE(Holds(cache, 4)) << "an entry that alone passes the bound is not kept";
    EXPECT_TRUE(Holds(cache, 3));
}

TEST(FileKeyedCache, AnUpdateThatFailsLeavesNoEntry) {
    Cache cache(4, 1000);
    cache.Update(File(1), [](Entry& e) { e.values = {1}; });
    // The exception stays inside Update, which erases the whole entry, including the value 1
    // stored by the earlier call.
    cache.Update(File(1), [](Entry& e) {
        e.values.push_back(2);
        throw std::bad_alloc();
    });
    EXPECT_FALSE(Holds(cache, 1)) << "a half-made entry is never read";
    cache.Update(File(2), [](Entry&) { throw std::bad_alloc(); });
    EXPECT_FALSE(Holds(cache, 2));
}

// Readers and writers on several threads: each reader sees an entry whole (its values all
// equal), under ThreadSanitizer too.
TEST(FileKeyedCacheThreads, ConcurrentReadersAndWritersSeeWholeEntries) {
    // Six keys compete for four places, so entries are also evicted while other threads read.
    Cache cache(4, 1 << 20);
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&cache, t] {
            for (int round = 0; round < 2000; ++round) {
                const FileIdentity file = File(static_cast<std::uint64_t>(round % 6));
                // Threads t and t + 3 write the same two keys (0 and 3 for t = 0) and the other
                // four threads read them.
                if ((round + t) % 3 == 0) {
                    cache.Update(file, [round](Entry& e) { e.values.assign(8, round); });
                } else {
                    // An evicted file counts as whole, since its absence is expected here.
                    const bool whole = cache.Read(file, true, [](const Entry& e) {
                        for (int v : e.values)
                            if (v != e.values.front()) return false;
                        return true;
                    });
                    EXPECT_TRUE(whole);
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
}

std::uint64_t Now() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return (std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
}

TEST(FileIdentity, AVersionIsToldOnceTheFileIsOlderThanATimeStep) {
    constexpr std::uint64_t kSecond = 10000000;
    const std::uint64_t fine = 1700000000 * kSecond + 1234567;
    EXPECT_FALSE(zqfilecache::SettledAt(fine, fine));
    EXPECT_FALSE(zqfilecache::SettledAt(fine, fine + zqfilecache::kSettleTicks - 1));
    EXPECT_TRUE(zqfilecache::SettledAt(fine, fine + zqfilecache::kSettleTicks));
    EXPECT_FALSE(zqfilecache::SettledAt(fine, fine - 1)) << "a change time ahead of the clock";
    const std::uint64_t whole = 1700000000 * kSecond;
    EXPECT_FALSE(zqfilecache::SettledAt(whole, whole + zqfilecache::kSettleTicks))
        << "whole seconds wait longer";
    EXPECT_FALSE(zqfilecache::SettledAt(whole, whole + zqfilecache::kCoarseSettleTicks - 1));
    EXPECT_TRUE(zqfilecache::SettledAt(whole, whole + zqfilecache::kCoarseSettleTicks));
    EXPECT_FALSE(zqfilecache::SettledAt(0, whole)) << "no change time kept";
}

// A file written just now is not settled yet; rewritten in place with its size and last
// write time kept, it has another identity.
TEST(FileIdentity, ARewriteThatKeepsSizeAndWriteTimeIsAnotherVersion) {
    zqsupport::ScratchFolder scratch("zq-filecache");
    ASSERT_TRUE(scratch.Made());
    const std::string path = scratch.File("f");
    const WideString wide(path.begin(), path.end());
    const auto identity = [&wide](FileIdentity* id) {
        HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(file, INVALID_HANDLE_VALUE);
        EXPECT_TRUE(zqfilecache::IdentityOf(file, id));
        CloseHandle(file);
        return zqfilecache::Settled(*id);
    };
    // Only an attempt whose query came within the settle time after the write counts.
    bool queriedFresh = false;
    for (int attempt = 0; attempt < 20 && !queriedFresh; ++attempt) {
        const std::uint64_t before = Now();
        std::ofstream(path, std::ios::binary) << "first";
        FileIdentity fresh;
        const bool settled = identity(&fresh);
        if (Now() - before < zqfilecache::kSettleTicks) {
            EXPECT_FALSE(settled) << "a file changed a moment ago";
            queriedFresh = true;
        }
    }
    ASSERT_TRUE(queriedFresh);

    // A write time in whole seconds, which every platform's std::filesystem sets exactly.
    const auto written = std::chrono::time_point_cast<std::filesystem::file_time_type::duration>(
        std::chrono::time_point_cast<std::chrono::seconds>(std::filesystem::last_write_time(path)) -
        std::chrono::hours(1));
    std::filesystem::last_write_time(path, written);
    ASSERT_TRUE(zqsupport::WaitUntilSettled(path));
    FileIdentity first;
    ASSERT_TRUE(identity(&first));
    std::ofstream(path, std::ios::binary) << "other";
    std::filesystem::last_write_time(path, written);
    ASSERT_TRUE(zqsupport::WaitUntilSettled(path));
    FileIdentity second;
    ASSERT_TRUE(identity(&second));
    EXPECT_EQ(second.volume, first.volume);
    EXPECT_EQ(second.index, first.index);
    EXPECT_EQ(second.size, first.size);
    EXPECT_EQ(second.writeTime, first.writeTime);
    EXPECT_GT(second.changeTime, first.changeTime);
    EXPECT_FALSE(second == first);
}

}  // namespace
