#include "pdf/pdf_page_index.h"

#include <atomic>
#include <map>
#include <vector>

namespace zq {
namespace {

// At most this many points per scan of a file: longer files keep every other point, and
// so on, which keeps a resumed scan short and the index small.
constexpr std::size_t kMaxPoints = 32768;

struct ScanPoints {
    std::int32_t stride = kPdfScanPointStride;
    std::vector<PdfScanPoint> points;  // points[j]: image j * stride + 1
};

struct FilePoints {
    std::map<std::int32_t, ScanPoints> scans;  // by the /Length in force at the start

    std::size_t Cost() const {
        std::size_t cost = sizeof *this;
        for (const auto& [length, scan] : scans) cost += 64 + scan.points.capacity() * sizeof(PdfScanPoint);
        return cost;
    }
};

// Goes with the module: a host may unload the library and load it again.
zqfilecache::FileKeyedCache<FilePoints>& Index() {
    static zqfilecache::FileKeyedCache<FilePoints> index(32, 8u << 20);
    return index;
}

std::atomic<std::uint64_t>& Resumes() {
    static std::atomic<std::uint64_t> resumes{0};
    return resumes;
}

}  // namespace

bool FindPdfScanPoint(const PdfScanKey& key, std::int32_t image, PdfScanPoint* point,
                      std::int32_t* imageNumber) {
    if (image < 1) return false;
    return Index().Read(key.file, false, [&](const FilePoints& entry) {
        const auto scan = entry.scans.find(key.initialLength);
        if (scan == entry.scans.end() || scan->second.points.empty()) return false;
        const ScanPoints& points = scan->second;
        std::size_t j = static_cast<std::size_t>((image - 1) / points.stride);
        if (j >= points.points.size()) j = points.points.size() - 1;
        *point = points.points[j];
        *imageNumber = static_cast<std::int32_t>(j) * points.stride + 1;
        return true;
    });
}

void RememberPdfScanPoint(const PdfScanKey& key, std::int32_t imageNumber, const PdfScanPoint& point) {
    if (imageNumber < 1 || (imageNumber - 1) % kPdfScanPointStride != 0) return;
    Index().Update(key.file, [&](FilePoints& entry) {
        ScanPoints& scan = entry.scans[key.initialLength];
        if ((imageNumber - 1) % scan.stride != 0) return;
        if (static_cast<std::size_t>((imageNumber - 1) / scan.stride) != scan.points.size()) return;
        if (scan.points.size() == kMaxPoints) {
            // Every other point goes, and the stride doubles.
            std::vector<PdfScanPoint> kept;
            kept.reserve(kMaxPoints / 2);
            for (std::size_t j = 0; j < scan.points.size(); j += 2) kept.push_back(scan.points[j]);
            scan.points.swap(kept);
            scan.stride *= 2;
            if ((imageNumber - 1) % scan.stride != 0) return;
        }
        scan.points.push_back(point);
    });
}

void ForgetPdfScanPoints(const PdfScanKey& key) { Index().Forget(key.file); }

std::uint32_t PdfDictionaryHash(const char* text, std::uint32_t length) {
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (std::uint32_t i = 0; i < length; ++i) {
        hash ^= static_cast<std::uint8_t>(text[i]);
        hash *= 16777619u;
    }
    return hash;
}

void ClearPdfPageIndex() { Index().Clear(); }

void CountPdfPageIndexResume() { Resumes().fetch_add(1, std::memory_order_relaxed); }

std::uint64_t PdfPageIndexResumes() { return Resumes().load(std::memory_order_relaxed); }

}  // namespace zq
