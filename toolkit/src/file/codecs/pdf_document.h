// A PDF document opened with qpdf from memory, and the image a page shows: the largest
// image XObject its content draws, directly or through form XObjects, with what it takes
// to decode it. qpdf reports failures by throwing; callers of this file catch at the
// codec's boundary (pdf_codec.cpp).
#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <mutex>
#include <vector>

#include "file/codec.h"
#include "file/codecs/pdf_samples.h"
#include "ltkit.h"

namespace ltkit {

enum class PdfColorKind { Gray, Rgb, Cmyk, Indexed };

struct PdfColorSpace {
    PdfColorKind kind = PdfColorKind::Gray;
    int components = 1;
    // Indexed: the base space, the highest index and the table (base components a colour).
    PdfColorKind base = PdfColorKind::Rgb;
    int baseComponents = 3;
    int highestIndex = 0;
    std::vector<std::uint8_t> lookup;
};

enum class PdfImageCoding { Raw, Dct, Ccitt, Jbig2, Jpx };

struct PdfPageImage {
    QPDFObjectHandle stream;
    std::int32_t width = 0;
    std::int32_t height = 0;
    int bitsPerComponent = 8;
    bool imageMask = false;
    bool colorSpaceGiven = false;  // JPEG 2000 may leave it to the codestream
    PdfColorSpace color;
    std::vector<double> decode;    // empty: the default for the colour space
    PdfImageCoding coding = PdfImageCoding::Raw;
    CcittParameters ccitt;
    std::int32_t xResolution = 0;  // from the image's size on the page, 0 when degenerate
    std::int32_t yResolution = 0;
    // The image's /SMask stream (its alpha, a gray image of any size), when it has one.
    bool hasSoftMask = false;
    QPDFObjectHandle softMask;
};

class PdfDocument {
public:
    // Parses the document; qpdf repairs what it can. The empty password is tried; a
    // document that needs another is refused. The file's bytes must outlive the document.
    void Open(ByteSpan file);
    int PageCount();
    // Finds the page's image; false when the page draws none. Each page's content is walked
    // once in the document's life: later calls get the image found then.
    bool FindPageImage(int page, PdfPageImage* out);
    // Takes what qpdf reported so far as the parse's own (every parse of the file does it).
    void MarkParsed();
    // Whether qpdf rebuilt the document's cross-reference table since MarkParsed, when it
    // met an object not where the table said: objects read before may differ from what they
    // are read as afterwards. (Other repairs mend the one object they meet, as every parse
    // of the file mends it.) Stays true once it is.
    bool Rebuilt();
    // Roughly the bytes the parsed document holds besides the file's own.
    std::size_t Cost();
    // The data the image filter decodes (general filters already removed), or for raw
    // images the samples themselves, at most `limit` bytes. `globals` receives the JBIG2
    // globals stream, if any.
    void ReadImageData(const PdfPageImage& image, std::size_t limit, std::vector<std::uint8_t>* data,
                       std::vector<std::uint8_t>* globals);
    // The image's soft mask as an image of its own: gray, without a mask of its own.
    void ReadSoftMask(const PdfPageImage& image, PdfPageImage* mask);

private:
    struct FoundImage {
        bool drawn = false;
        PdfPageImage image;
    };

    std::unique_ptr<QPDF> qpdf_;
    std::map<int, FoundImage> found_;  // by page
    std::size_t foundBytes_ = 0;       // what found_ holds (inline images keep their data)
    bool rebuilt_ = false;
};

// A parsed document. qpdf's objects are not safe across threads: a kept document is used
// under its mutex only, and nothing of qpdf's is held past it.
struct SharedPdfDocument {
    std::mutex mutex;
    std::vector<std::uint8_t> bytes;  // the file, for a kept document
    PdfDocument document;
    bool kept = false;                 // shared through the cache with other calls
    bool spoiled = false;              // under mutex: qpdf rebuilt it after it was kept
    std::atomic<std::size_t> cost{0};  // bytes and what the parse holds
};

// Thrown where the data breaks a rule of ours (not of qpdf): caught at the codec boundary.
struct PdfRefusal {
    int status;
};

// Runs `body` and turns every exception of qpdf, of ours and of the allocator into a status.
template <typename Body>
int Guarded(Body&& body) {
    try {
        return body();
    } catch (const PdfRefusal& refusal) {
        return refusal.status;
    } catch (const std::bad_alloc&) {
        return LTKIT_ERROR_NO_MEMORY;
    } catch (const QPDFExc& e) {
        return e.getErrorCode() == qpdf_e_password ? LTKIT_ERROR_UNSUPPORTED : LTKIT_ERROR_FILE_CORRUPT;
    } catch (...) {
        return LTKIT_ERROR_FILE_CORRUPT;
    }
}

// The most coded data an image of its declared size can need for its filter: the samples'
// bytes times the coding's worst expansion of honest data, and room for what a coder puts
// around them (markers, headers, metadata). Raw samples need exactly their `rawBytes`.
std::size_t CodedDataLimit(const PdfPageImage& image, std::uint64_t rawBytes);

}  // namespace ltkit
