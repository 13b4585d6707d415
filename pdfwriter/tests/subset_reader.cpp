// The dictionary scanner and the page and image searches, after the library's rules.
#include "subset_reader.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace pdfwriter_test {

namespace {

// Finds pages and images in a PDF by scanning its raw bytes for dictionaries, without the
// cross-reference table. NextDictionary hands out one outermost dictionary at a time; CountPages
// and LocateImage search its text for keys and store its /Length in m_currentLength, which the
// next call needs to jump over the stream data. ReadSubset counts the pages, then scans again from
// byte 0 for each page and stops at the first image it cannot find. Images are matched to pages
// purely by their order in the file.
class Scanner {
public:
    explicit Scanner(const std::string& bytes) : m_bytes(bytes) {}

    int CountPages();
    bool LocateImage(int page, SubsetImage& image);

private:
    // Bytes past the end read as 0, like the reader's window.
    unsigned char Byte(std::uint64_t at) const {
        return at < m_bytes.size() ? static_cast<unsigned char>(m_bytes[at]) : 0;
    }
    bool Starts(std::uint64_t at, const char* keyword) const {
        // Letter case is ignored. A position past the end reads as 0, which differs from any
        // keyword character, so no bounds check is needed.
        for (std::size_t i = 0; keyword[i]; ++i)
            if (std::tolower(Byte(at + i)) != std::tolower(static_cast<unsigned char>(keyword[i]))) return false;
        return true;
    }
    std::uint32_t LineEnds(std::uint64_t from, std::size_t limit) const {
        std::uint32_t count = 0;
        while (count < limit && (Byte(from + count) == '\r' || Byte(from + count) == '\n')) ++count;
        return count;
    }
    std::uint32_t NextDictionary(std::uint32_t& position, int imageNumber);
    std::string Text(std::uint32_t position, std::uint32_t length) const;

    const std::string& m_bytes;
    // Length of the stream that the scan expects or is in; 0 once endstream has been passed.
    std::int32_t m_currentLength = 0;
    int m_imageCount = 0;
    std::uint32_t m_streamOffset = 0;
    std::uint32_t m_streamLength = 0;
};

// Scans from position, moves it to the start of the next outermost dictionary and returns the
// length, including line ends after it; 0 ends the search. The caller must add the length to
// position before the next call. Nested dictionaries stay inside: for "<< /A << /B 1 >> >>" the
// depth goes 1, 2, 1, 0 and the whole text is one result.
std::uint32_t Scanner::NextDictionary(std::uint32_t& position, int imageNumber) {
    std::uint64_t p = position;
    int depth = 0;
    std::uint64_t start = 0, end = 0;
    while (p < m_bytes.size()) {
        if (Starts(p, "<<")) {
            if (depth == 0) start = p;
            if (++depth >= 16) return 0;
            p += 2;
        } else if (Starts(p, ">>")) {
            if (depth == 0) return 0;
            p += 2;
            if (--depth > 0) continue;
            end = p + LineEnds(p, 14);
            break;
        } else if (Starts(p, "stream")) {
            // The keyword counts wherever it stands, even within a dictionary. Without a positive
            // length from an earlier dictionary the data cannot be skipped, so the scan ends.
            if (m_currentLength <= 0) return 0;
            p += 6;
            p += LineEnds(p, 10);
            // LocateImage has already counted the dictionary before this stream, so equal numbers
            // mean the stream belongs to the wanted image. CountPages passes 0 and records
            // nothing.
            if (imageNumber != 0 && imageNumber == m_imageCount) {
                m_streamOffset = static_cast<std::uint32_t>(p);
                m_streamLength = static_cast<std::uint32_t>(m_currentLength);
            }
            // Jumping over the data keeps image bytes that happen to look like "<<" or "stream"
            // from being read as structure.
            p += static_cast<std::uint32_t>(m_currentLength);
        } else if (Starts(p, "endstream")) {
            if (m_currentLength == 0) return 0;
            m_currentLength = 0;
            p += 9;
            p += LineEnds(p, 7);
        } else {
            p += 1;
        }
    }
    // Zero stands for not found, so a dictionary at byte 0 does not count; neither does one still
    // open at the end of the bytes.
    if (start == 0 || end == 0 || end <= start) return 0;
    position = static_cast<std::uint32_t>(start);
    return static_cast<std::uint32_t>(end - start);
}

std::string Scanner::Text(std::uint32_t position, std::uint32_t length) const {
    std::string text = m_bytes.substr(position, length);
    const std::size_t zero = text.find('\0');
    if (zero != std::string::npos) text.resize(zero);
    return text;
}

const char* FindIgnoringCase(const std::string& text, const char* key) {
    const std::size_t n = std::strlen(key);
    for (std::size_t i = 0; i + n <= text.size(); ++i) {
        std::size_t j = 0;
        while (j < n && std::tolower(static_cast<unsigned char>(text[i + j])) == std::tolower(static_cast<unsigned char>(key[j]))) ++j;
        if (j == n) return text.c_str() + i;
    }
    return nullptr;
}

bool Contains(const std::string& text, const char* key) { return FindIgnoringCase(text, key) != nullptr; }

// Reads the number after the first match of key and leaves value alone on failure. Callers end the
// key with a blank, so "/Length " does not match "/Length1 ".
bool ParseNumber(const std::string& text, const char* key, std::int32_t& value) {
    const char* found = FindIgnoringCase(text, key);
    if (!found) return false;
    const char* start = found + std::strlen(key);
    std::size_t length = 0;
    while (start[length] && !std::strchr("\t\n\f\r/<>", start[length])) ++length;
    if (length > 15) return false;
    // A blank does not end the token, so an indirect reference such as "12 0 R" is seen whole and
    // refused instead of being read as 12.
    if (Contains(std::string(start, length), " 0 R")) return false;
    long parsed = std::strtol(start, nullptr, 10);
    if (parsed > INT32_MAX) parsed = INT32_MAX;
    if (parsed < INT32_MIN) parsed = INT32_MIN;
    value = static_cast<std::int32_t>(parsed);
    return true;
}

int Scanner::CountPages() {
    std::uint32_t position = 0;
    int largest = 0;
    for (;;) {
        const std::uint32_t length = NextDictionary(position, 0);
        if (length == 0) return largest;
        const std::string text = Text(position, length);
        if (Contains(text, "/Encrypt")) return 0;
        std::int32_t value = 0;
        if (ParseNumber(text, "/Length ", value)) m_currentLength = value;
        // The root of the page tree has /Kids but no /Parent, and its /Count covers the whole
        // document. If several dictionaries qualify, the largest count wins.
        if (Contains(text, "/Type") && Contains(text, "/Kids") && !Contains(text, "/Parent") &&
            ParseNumber(text, "/Count ", value) && value > largest)
            largest = value;
        position += length;
    }
}

bool Scanner::LocateImage(int page, SubsetImage& image) {
    m_imageCount = 0;
    m_streamOffset = m_streamLength = 0;
    bool kind = false, width = false, height = false, depth = false;
    std::uint32_t position = 0;
    for (;;) {
        const std::uint32_t length = NextDictionary(position, page);
        if (length == 0) return false;
        const std::string text = Text(position, length);
        std::int32_t value = 0;
        if (ParseNumber(text, "/Length ", value)) m_currentLength = value;
        // The increment stands last, so only dictionaries that pass all the key tests are counted
        // as images.
        if (Contains(text, "/Type") && Contains(text, "/XObject") && Contains(text, "/Subtype") &&
            Contains(text, "/Image") && Contains(text, "/Filter") && ++m_imageCount == page) {
            if (Contains(text, "/DCTDecode")) {
                kind = true;
                image.kind = 1;
            }
            if (Contains(text, "/CCITTFaxDecode")) {
                // Only /K 0, one-dimensional Group 3, is accepted; another value or a missing /K
                // ends the search without a result.
                if (!ParseNumber(text, "/K ", value) || value != 0) return false;
                kind = true;
                image.kind = 2;
            }
            if (ParseNumber(text, "/Width ", value)) { image.width = value; width = true; }
            if (ParseNumber(text, "/Height ", value)) { image.height = value; height = true; }
            // Eight bits per component are reported as 24 per pixel whatever the colour space;
            // other depths, such as 1, stay as they are.
            if (ParseNumber(text, "/BitsPerComponent ", value)) { image.bitsPerPixel = value == 8 ? 24 : value; depth = true; }
        }
        // The stream is recorded by the NextDictionary call after the one that returned the
        // image's dictionary, so the match completes one dictionary later. An image stream with no
        // dictionary after it is not found.
        if (kind && width && height && depth && m_streamOffset != 0 && m_streamLength != 0) {
            image.streamOffset = m_streamOffset;
            image.streamLength = m_streamLength;
            return true;
        }
        position += length;
    }
}

}  // namespace

SubsetDocument ReadSubset(const std::string& bytes) {
    SubsetDocument document;
    document.header = bytes.size() >= 8 && bytes.compare(0, 8, "%PDF-1.3") == 0;
    Scanner scanner(bytes);
    document.pageCount = scanner.CountPages();
    document.allImagesFound = document.pageCount > 0;
    for (int page = 1; page <= document.pageCount; ++page) {
        SubsetImage image;
        if (!scanner.LocateImage(page, image)) {
            document.allImagesFound = false;
            break;
        }
        document.images.push_back(image);
    }
    return document;
}

}  // namespace pdfwriter_test
