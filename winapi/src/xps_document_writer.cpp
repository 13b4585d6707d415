/*
 * Writes an XPS package into a temporary zip and moves it over the output name at the end. Create
 * opens the zip, then BeginPage, DrawBitmap and EndPage run for each page, and Finish adds the
 * parts that tie the pages together. Images go into the zip at once, while the page's markup and
 * image names are collected until EndPage writes them. The zip has one entry open at a time, so
 * each part is closed before the next begins. m_failed is sticky: once a part is lost, later pages
 * are refused and Finish discards the file.
 */
#include "xps_document_writer.h"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <random>
#include <utility>

#include "error_map.h"
#include "file_handles.h"
#include "winapi/kernel.h"

namespace winapi {
namespace {

constexpr const char* kDocumentPart = "Documents/1/FixedDocument.fdoc";
constexpr const char* kSequencePart = "FixedDocumentSequence.fdseq";
constexpr const char* kXpsNamespace = "http://schemas.microsoft.com/xps/2005/06";
constexpr const char* kRelsNamespace =
    "http://schemas.openxmlformats.org/package/2006/relationships";

// Locale-independent fixed-point text.
std::string Number(double value, int decimals) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                                decimals);
    // to_chars writes no terminating zero, so the end pointer marks the length.
    return std::string(buffer, result.ptr);
}

// Device pixels at 600 dpi in 1/96 inch: exactly 0.16 each.
std::string PageUnits(std::int64_t pixels) {
    // Two decimals lose nothing, as each pixel is 0.16: the page width of 4960 becomes 793.60 and
    // the height of 7016 becomes 1122.56.
    return Number(static_cast<double>(pixels) * 96.0 / XpsDocumentWriter::kDotsPerInch, 2);
}

// Part names are kept without a leading slash, as zip entries need them. The markup that refers to
// a part adds the slash.
std::string PageName(int page) { return "Documents/1/Pages/" + std::to_string(page) + ".fpage"; }

// The packaging convention fixes this place: a part's relationships sit in a _rels folder beside
// it, under its own name plus .rels.
std::string PageRelsName(int page) {
    return "Documents/1/Pages/_rels/" + std::to_string(page) + ".fpage.rels";
}

// The image index counts from 0 but the name from 1: page 2, index 0 gives 2_1.png.
std::string ImageName(int page, std::size_t image) {
    return "Documents/1/Resources/Images/" + std::to_string(page) + "_" +
           std::to_string(image + 1) + ".png";
}

// The zip entry of the image being encoded.
class ZipEntrySink final : public ByteSink {
public:
    // The zip is borrowed, and an entry must be open in it for as long as the sink is written to.
    explicit ZipEntrySink(zipFile zip) : m_zip(zip) {}
    bool Write(const void* data, std::size_t size) override {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        while (size > 0) {
            // The zip call takes an unsigned length, so a larger size_t would be cut off. Pieces
            // of at most 1 GiB avoid that.
            const unsigned chunk = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
            if (zipWriteInFileInZip(m_zip, bytes, chunk) != ZIP_OK) return false;
            bytes += chunk;
            size -= chunk;
        }
        return true;
    }

private:
    zipFile m_zip;
};

// A new file beside `path` under a unique name, ".<name>.<random>.part", created
// exclusively with the mode an ordinary new file gets.
bool CreateTempBeside(const std::string& path, std::string& temp) {
    // For out/a.xps the folder is out/ and the name a.xps. Staying in the same folder keeps the
    // final rename within one file system.
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    static std::atomic<std::uint64_t> sequence{std::random_device{}()};
    for (int attempt = 0; attempt < 64; ++attempt) {
        // The atomic step gives concurrent threads different values, and the process id separates
        // a forked child that inherited the same counter.
        const std::uint64_t unique = sequence.fetch_add(0x9E3779B97F4A7C15ull) ^
                                     static_cast<std::uint64_t>(::getpid());
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, "%012llx",
                      static_cast<unsigned long long>(unique & 0xFFFFFFFFFFFFull));
        std::string candidate = folder + "." + name + "." + suffix + ".part";
        // O_EXCL makes the open fail when the name exists, so no other file is overwritten. That
        // case alone is retried with a new name.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            temp = std::move(candidate);  // allocates nothing: the file is never left unowned
            return true;
        }
        if (errno != EEXIST) break;
    }
    SetLastErrorFromErrno();
    return false;
}

}  // namespace

std::unique_ptr<XpsDocumentWriter> XpsDocumentWriter::Create(const std::string& outputPath) {
    // The constructor is private, so make_unique cannot be used.
    std::unique_ptr<XpsDocumentWriter> writer(new XpsDocumentWriter);
    writer->m_outputPath = outputPath;
    if (!CreateTempBeside(outputPath, writer->m_tempPath)) return nullptr;
    // Overwrites the empty file just created under the unique name.
    writer->m_zip = zipOpen64(writer->m_tempPath.c_str(), APPEND_STATUS_CREATE);
    if (writer->m_zip == nullptr) {
        // Taken before the unlink, which may change errno.
        SetLastErrorFromErrno();
        ::unlink(writer->m_tempPath.c_str());
        return nullptr;
    }
    return writer;
}

XpsDocumentWriter::~XpsDocumentWriter() { Discard(); }

// Can be called repeatedly, since each step clears what it released. After a successful Finish
// both members are empty and the destructor does nothing.
void XpsDocumentWriter::Discard() {
    if (m_zip != nullptr) {
        // The result does not matter, as the file is deleted next.
        zipClose(static_cast<zipFile>(m_zip), nullptr);
        m_zip = nullptr;
    }
    if (!m_tempPath.empty()) {
        ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
    }
}

bool XpsDocumentWriter::BeginEntry(const std::string& name, bool compress) {
    zip_fileinfo info{};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) != nullptr) {
        info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
        info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
        info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
        info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
        info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
        // tm_year counts from 1900, while the zip library takes the full year. The month counts
        // from 0 in both. If localtime_r fails, the fields stay zero.
        info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
    }
    // Without compression the data is merely stored, which suits PNG images that are deflated
    // already.
    const int status = zipOpenNewFileInZip64(
        static_cast<zipFile>(m_zip), name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
        compress ? Z_DEFLATED : 0, compress ? Z_DEFAULT_COMPRESSION : 0, 0);
    return status == ZIP_OK;
}

bool XpsDocumentWriter::EndEntry() {
    return zipCloseFileInZip(static_cast<zipFile>(m_zip)) == ZIP_OK;
}

bool XpsDocumentWriter::WritePart(const std::string& name, const std::string& content) {
    if (!BeginEntry(name, true)) return false;
    ZipEntrySink sink(static_cast<zipFile>(m_zip));
    const bool written = sink.Write(content.data(), content.size());
    // EndEntry stands first so that the entry is closed even when the write failed. The other
    // order would skip it and leave the entry open.
    return EndEntry() && written;
}

bool XpsDocumentWriter::BeginPage() {
    if (m_zip == nullptr || m_failed || m_pageOpen) return false;
    m_pageOpen = true;
    // Page numbers start at 1 and go into the part names, so the count also says which pages
    // Finish must list.
    ++m_pageCount;
    m_pageBody.clear();
    m_pageImages.clear();
    return true;
}

bool XpsDocumentWriter::DrawBitmap(const BitmapObject& bitmap, const PixelRect& source,
                                   const PixelRect& destination) {
    if (!m_pageOpen || m_failed) return false;
    // Failed until the image is placed: a failure on the way, also a failed allocation that
    // leaves the zip entry open, ends the job.
    m_failed = true;
    // The number comes from the images placed so far, and the name joins the list once its entry
    // is complete. The list thus names finished parts.
    const std::string name = ImageName(m_pageCount, m_pageImages.size());
    if (!BeginEntry(name, false)) return false;
    ZipEntrySink sink(static_cast<zipFile>(m_zip));
    const bool encoded = EncodePng(bitmap, source, sink);
    // As in WritePart, the entry is closed before the encoder's result is looked at.
    if (!EndEntry() || !encoded) return false;
    m_pageImages.push_back(name);
    const std::string x = PageUnits(destination.x);
    const std::string y = PageUnits(destination.y);
    // The edge is summed in pixels and then converted. The 64-bit sum cannot overflow for large
    // coordinates: x 100 and width 50 give edges at 16.00 and 24.00.
    const std::string right = PageUnits(std::int64_t{destination.x} + destination.width);
    const std::string bottom = PageUnits(std::int64_t{destination.y} + destination.height);
    const std::string w = PageUnits(destination.width);
    const std::string h = PageUnits(destination.height);
    // The Viewbox is the whole image in its own 1/96-inch units.
    m_pageBody += "<Path Data=\"M " + x + "," + y + " L " + right + "," + y + " " + right +
                  "," + bottom + " " + x + "," + bottom + " Z\"><Path.Fill><ImageBrush "
                  "ImageSource=\"/" + name + "\" Viewbox=\"0,0," +
                  std::to_string(ImageUnits(source.width)) + "," + std::to_string(ImageUnits(source.height)) +
                  "\" ViewboxUnits=\"Absolute\" Viewport=\"" + x + "," + y + "," + w + "," + h +
                  "\" ViewportUnits=\"Absolute\" TileMode=\"None\"/></Path.Fill></Path>\n";
    // Reached with the image and its markup both in place, so the page may go on.
    m_failed = false;
    return true;
}

bool XpsDocumentWriter::EndPage() {
    if (!m_pageOpen) return false;
    // The page counts as closed whatever follows, so a failed page cannot be ended twice.
    m_pageOpen = false;
    if (m_failed) return false;
    // Failed until the page is written: a document never goes on without one of its pages.
    m_failed = true;
    std::string page = std::string("<FixedPage xmlns=\"") + kXpsNamespace + "\" Width=\"" +
                       PageUnits(kPageWidth) + "\" Height=\"" + PageUnits(kPageHeight) +
                       "\" xml:lang=\"und\">\n" + m_pageBody + "</FixedPage>\n";
    std::string rels = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Relationships "
                                   "xmlns=\"") + kRelsNamespace + "\">\n";
    for (std::size_t i = 0; i < m_pageImages.size(); ++i) {
        rels += "<Relationship Id=\"R" + std::to_string(i + 1) +
                "\" Type=\"http://schemas.microsoft.com/xps/2005/06/required-resource\" "
                "Target=\"/" + m_pageImages[i] + "\"/>\n";
    }
    rels += "</Relationships>\n";
    // A page without images needs no relationships part, so that entry is left out.
    const bool ok = WritePart(PageName(m_pageCount), page) &&
                    (m_pageImages.empty() || WritePart(PageRelsName(m_pageCount), rels));
    m_pageBody.clear();
    // clear alone would keep the capacity that a page with many images had grown.
    m_pageBody.shrink_to_fit();
    m_pageImages.clear();
    m_failed = !ok;
    return ok;
}

bool XpsDocumentWriter::Finish() {
    if (m_zip == nullptr) return false;
    // The result can be ignored because a failure stays in m_failed, tested below.
    if (m_pageOpen) EndPage();
    // A FixedDocument holds at least one page: a job without pages gets one blank page.
    if (!m_failed && m_pageCount == 0) {
        if (!BeginPage() || !EndPage()) m_failed = true;
    }
    bool ok = !m_failed;
    if (ok) {
        std::string document =
            std::string("<FixedDocument xmlns=\"") + kXpsNamespace + "\">\n";
        // Every number up to the count has its page part, because a page that failed to be written
        // would have set m_failed.
        for (int page = 1; page <= m_pageCount; ++page) {
            document += "<PageContent Source=\"/" + PageName(page) + "\"/>\n";
        }
        document += "</FixedDocument>\n";
        const std::string sequence = std::string("<FixedDocumentSequence xmlns=\"") +
                                     kXpsNamespace + "\">\n<DocumentReference Source=\"/" +
                                     kDocumentPart + "\"/>\n</FixedDocumentSequence>\n";
        // Each file extension used in the package needs an entry here, so a part of a new kind
        // must add its own.
        const std::string contentTypes =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Types xmlns=\"http://schemas."
            "openxmlformats.org/package/2006/content-types\">\n"
            "<Default Extension=\"rels\" ContentType=\"application/"
            "vnd.openxmlformats-package.relationships+xml\"/>\n"
            "<Default Extension=\"fdseq\" ContentType=\"application/"
            "vnd.ms-package.xps-fixeddocumentsequence+xml\"/>\n"
            "<Default Extension=\"fdoc\" ContentType=\"application/"
            "vnd.ms-package.xps-fixeddocument+xml\"/>\n"
            "<Default Extension=\"fpage\" ContentType=\"application/"
            "vnd.ms-package.xps-fixedpage+xml\"/>\n"
            "<Default Extension=\"png\" ContentType=\"image/png\"/>\n</Types>\n";
        // A reader starts from this relationship: it leads to the sequence, the sequence to the
        // document, and the document to the pages.
        const std::string rootRels =
            std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Relationships xmlns=\"") +
            kRelsNamespace + "\">\n<Relationship Id=\"R0\" Type=\"http://schemas.microsoft.com/"
            "xps/2005/06/fixedrepresentation\" Target=\"/" + kSequencePart +
            "\"/>\n</Relationships>\n";
        ok = WritePart(kDocumentPart, document) && WritePart(kSequencePart, sequence) &&
             WritePart("[Content_Types].xml", contentTypes) && WritePart("_rels/.rels", rootRels);
    }
    // Closing writes the zip's central directory, so its result decides as much as the parts do.
    // It runs after a failure too, and m_zip is then cleared so that Discard does not close it
    // again.
    const int closed = zipClose(static_cast<zipFile>(m_zip), nullptr);
    m_zip = nullptr;
    if (!ok || closed != ZIP_OK) {
        SetLastError(ERROR_DISK_FULL);
        Discard();
        return false;
    }
    // The document replaces a file (or a link), never a folder, device, FIFO or socket.
    if (!IsReplaceableName(m_outputPath)) {
        SetLastError(ERROR_ACCESS_DENIED);
        Discard();
        return false;
    }
    // rename swaps the name in one step: others see either the old file or the complete new one.
    if (std::rename(m_tempPath.c_str(), m_outputPath.c_str()) != 0) {
        SetLastErrorFromErrno();
        Discard();
        return false;
    }
    // The temporary name no longer exists, so the destructor must not try to remove it.
    m_tempPath.clear();
    return true;
}

}  // namespace winapi
