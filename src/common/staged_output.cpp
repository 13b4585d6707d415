#include "common/staged_output.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <new>
#include <random>

namespace zq {
namespace {

std::uint32_t NextSuffixSeed() {
    static std::atomic<std::uint32_t> counter{0};
    std::uint32_t seed =
        counter.fetch_add(0x9E3779B9u) ^
        static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    try {
        std::random_device device;
        seed ^= device();
    } catch (...) {
        // No entropy source: the clock and counter still give distinct tries.
    }
    return seed;
}

WideString HexText(std::uint32_t value) {
    static const WCHAR digits[] = WIDE("0123456789abcdef");
    WideString text;
    for (int shift = 28; shift >= 0; shift -= 4) text.push_back(digits[(value >> shift) & 0xF]);
    return text;
}

// How a file system refuses a name longer than its limit (see the writer's own staging).
bool NameTooLong(DWORD error) {
    return error == ERROR_FILENAME_EXCED_RANGE || error == ERROR_INVALID_NAME ||
           error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace

bool StagedOutput::Create(const WCHAR* outputPath) {
    Discard();
    if (outputPath == nullptr || outputPath[0] == 0) return false;
    m_output = outputPath;
    const std::size_t slash = m_output.find_last_of(WIDE("\\/"));
    const WideString folder = slash == WideString::npos ? WideString() : m_output.substr(0, slash + 1);
    WideString stem =
        WIDE(".") + (slash == WideString::npos ? m_output : m_output.substr(slash + 1)) + WIDE(".");
    std::minstd_rand generator(NextSuffixSeed());
    for (int attempt = 0; attempt < 64; ++attempt) {
        const WideString candidate =
            folder + stem + HexText(static_cast<std::uint32_t>(generator())) + WIDE(".part");
        HANDLE file = CreateFileW(candidate.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            m_path = candidate;
            return true;
        }
        const DWORD error = GetLastError();
        if (error == ERROR_NOT_ENOUGH_MEMORY) throw std::bad_alloc();
        if (NameTooLong(error) && stem != WIDE(".zq.")) {
            // A name at the length limit leaves no room for the suffix: a short one serves.
            stem = WIDE(".zq.");
            continue;
        }
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
    return false;
}

bool StagedOutput::Commit() {
    if (m_path.empty()) return false;
    if (!MoveFileExW(m_path.c_str(), m_output.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        Discard();
        return false;
    }
    m_path.clear();
    return true;
}

void StagedOutput::Discard() {
    if (m_path.empty()) return;
    DeleteFileW(m_path.c_str());
    m_path.clear();
}

}  // namespace zq
