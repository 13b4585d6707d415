// Facts about files kept between calls that each open and read a file afresh, such as
// where each page of a long multi-page file starts. An entry is keyed by the file's
// identity and version (volume, file index, size, last write time and change time), so a
// file replaced or rewritten gets a new key, even when its size and last write time are
// kept (as a copy that keeps times makes them): the change time moves with every change.
// Entries are made only for settled versions (Settled), and users still check an entry
// against the bytes it points at before relying on it.
// Process-wide, thread-safe and bounded: at most a number of files, and a total of entry
// costs, the least recently used going first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <utility>

#include "winapi.h"

namespace zqfilecache {

struct FileIdentity {
    std::uint32_t volume = 0;
    std::uint64_t index = 0;
    std::uint64_t size = 0;
    std::uint64_t writeTime = 0;
    std::uint64_t changeTime = 0;

    bool operator==(const FileIdentity& other) const {
        return volume == other.volume && index == other.index && size == other.size &&
               writeTime == other.writeTime && changeTime == other.changeTime;
    }
};

// The identity of an open file, its change time 0 where the platform keeps none; false
// when the platform cannot tell the identity.
inline bool IdentityOf(HANDLE file, FileIdentity* identity) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info)) return false;
    FILE_BASIC_INFO times;
    const bool changeKept = GetFileInformationByHandleEx(file, FileBasicInfo, &times, sizeof times) &&
                            times.ChangeTime.QuadPart > 0;
    identity->volume = info.dwVolumeSerialNumber;
    identity->index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    identity->size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    identity->writeTime = (std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                          info.ftLastWriteTime.dwLowDateTime;
    identity->changeTime = changeKept ? static_cast<std::uint64_t>(times.ChangeTime.QuadPart) : 0;
    return true;
}

// File times move in steps (a clock tick; whole seconds, or two, on some file systems), so
// a change made within the step of the one before can leave the change time as it was. A
// version tells every later one apart only once the file's last change is this much older
// than the clock (100 ns units): any later change then gets a later change time. Change
// times in whole seconds take the longer wait.
constexpr std::uint64_t kSettleTicks = 1000000;         // 0.1 s
constexpr std::uint64_t kCoarseSettleTicks = 21000000;  // 2.1 s

// Whether a file last changed at `changed` (its change time, 0 for none kept) can be told
// from its later versions at `now` (the system time); both in 100 ns units.
constexpr bool SettledAt(std::uint64_t changed, std::uint64_t now) {
    return changed != 0 && now >= changed &&
           now - changed >= (changed % 10000000 == 0 ? kCoarseSettleTicks : kSettleTicks);
}

// Whether facts about this version of a file may be kept under its identity: not while a
// change to come might keep the identity as it is.
inline bool Settled(const FileIdentity& identity) {
    FILETIME clock;
    GetSystemTimeAsFileTime(&clock);
    return SettledAt(identity.changeTime, (std::uint64_t{clock.dwHighDateTime} << 32) | clock.dwLowDateTime);
}

// Value needs a default constructor and `std::size_t Cost() const` (roughly its bytes).
template <class Value>
class FileKeyedCache {
public:
    FileKeyedCache(std::size_t maxFiles, std::size_t maxCost) : m_maxFiles(maxFiles), m_maxCost(maxCost) {}
    FileKeyedCache(const FileKeyedCache&) = delete;
    FileKeyedCache& operator=(const FileKeyedCache&) = delete;

    // Calls read(const Value&) under the cache's lock when the file has an entry; returns
    // what read returned, or `missing`.
    template <class Result, class Reader>
    Result Read(const FileIdentity& file, Result missing, Reader&& read) {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = Find(file);
        if (found == m_entries.end()) return missing;
        m_entries.splice(m_entries.begin(), m_entries, found);
        return read(static_cast<const Value&>(found->second));
    }

    // Calls update(Value&) under the lock on the file's entry, made empty when there is
    // none; then trims the cache to its bounds. An entry that alone passes the cost bound
    // is dropped. Memory exhaustion leaves the cache as it was, without the entry.
    template <class Updater>
    void Update(const FileIdentity& file, Updater&& update) {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto found = Find(file);
        if (found == m_entries.end()) {
            try {
                m_entries.emplace_front(file, Value());
            } catch (...) {
                return;
            }
            found = m_entries.begin();
        } else {
            m_entries.splice(m_entries.begin(), m_entries, found);
        }
        try {
            update(found->second);
        } catch (...) {
            m_entries.erase(found);
            return;
        }
        Trim();
    }

    void Forget(const FileIdentity& file) {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = Find(file);
        if (found != m_entries.end()) m_entries.erase(found);
    }

    void Clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.clear();
    }

    // Changes the bounds (for tests) and trims the cache to them.
    void SetBounds(std::size_t maxFiles, std::size_t maxCost) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_maxFiles = maxFiles;
        m_maxCost = maxCost;
        Trim();
    }

    // The files held and the sum of their costs.
    std::pair<std::size_t, std::size_t> Usage() {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::size_t cost = 0;
        for (const auto& entry : m_entries) cost += entry.second.Cost();
        return {m_entries.size(), cost};
    }

private:
    using Entries = std::list<std::pair<FileIdentity, Value>>;

    typename Entries::iterator Find(const FileIdentity& file) {
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->first == file) return it;
        }
        return m_entries.end();
    }

    void Trim() {
        std::size_t cost = 0;
        std::size_t files = 0;
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            const std::size_t entryCost = it->second.Cost();
            if (files == m_maxFiles || cost + entryCost > m_maxCost) {
                it = m_entries.erase(it);
                continue;
            }
            cost += entryCost;
            ++files;
            ++it;
        }
    }

    std::mutex m_mutex;
    Entries m_entries;  // most recently used first
    std::size_t m_maxFiles;
    std::size_t m_maxCost;
};

}  // namespace zqfilecache
