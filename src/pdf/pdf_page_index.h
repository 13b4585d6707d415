// Finding page k of a long PDF without scanning its dictionaries from the start at every
// call. While the reader scans for a page image it leaves, every stride-th image, the
// scanner's state at the dictionary of that image in a process-wide index keyed by the
// file's identity and version; a later search for a page at or after it resumes there.
// Each point also holds where its dictionary lies and a hash of its text, which the
// resumed scan checks against the bytes it finds before going on.
#pragma once

#include <cstdint>

#include "zqfilecache/file_keyed_cache.h"

namespace zq {

// The scanner's state at the start of the step that finds one image dictionary.
struct PdfScanPoint {
    std::uint32_t position = 0;       // where the step starts
    std::int32_t currentLength = 0;   // the /Length in force there
    std::uint32_t dictionaryStart = 0;
    std::uint32_t dictionaryLength = 0;
    std::uint32_t textHash = 0;
};

// A scan is told apart by the /Length in force at its start, which a PDF's text before
// its first dictionary can make matter.
struct PdfScanKey {
    zqfilecache::FileIdentity file;
    std::int32_t initialLength = 0;
};

// Images whose points may be kept: every one whose number is 1 more than a multiple of
// this (the index keeps a subset of them for very long files).
constexpr std::int32_t kPdfScanPointStride = 8;

// The kept point of image `image` or of the nearest image before it, with that image's
// number; false when there is none.
bool FindPdfScanPoint(const PdfScanKey& key, std::int32_t image, PdfScanPoint* point,
                      std::int32_t* imageNumber);

// Keeps the point of image `imageNumber` if it is the next the file's index takes.
void RememberPdfScanPoint(const PdfScanKey& key, std::int32_t imageNumber, const PdfScanPoint& point);

// Drops what the index holds of the file (its bytes disagreed with a point).
void ForgetPdfScanPoints(const PdfScanKey& key);

// The hash that points keep of a dictionary's text.
std::uint32_t PdfDictionaryHash(const char* text, std::uint32_t length);

// Forgets every file (for tests).
void ClearPdfPageIndex();

// Counts a page search that a kept point answered; how many did in this process (for
// tests).
void CountPdfPageIndexResume();
std::uint64_t PdfPageIndexResumes();

}  // namespace zq
