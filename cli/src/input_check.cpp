#include "input_check.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "path_parts.h"
#include "result_text.h"
#include "standard_streams.h"

namespace fcnv {

namespace {

constexpr std::size_t kSignatureBytes = 8;

bool StartsWith(const unsigned char* bytes, std::size_t size, const char* signature, std::size_t length) {
    return size >= length && std::memcmp(bytes, signature, length) == 0;
}

}  // namespace

FileKind KindOf(const std::string& path) {
    std::FILE* file = OpenFileForReading(path);
    if (file == nullptr) return FileKind::kUnknown;
    unsigned char bytes[kSignatureBytes] = {};
    // A short file yields a smaller size, and StartsWith checks it first, so the zeros left in the
    // array are not taken for file content.
    const std::size_t size = std::fread(bytes, 1, sizeof bytes, file);
    std::fclose(file);
    if (StartsWith(bytes, size, "BM", 2)) return FileKind::kBmp;
    if (StartsWith(bytes, size, "\x89PNG", 4)) return FileKind::kPng;
    if (StartsWith(bytes, size, "\xFF\xD8\xFF", 3)) return FileKind::kJpeg;
    // Lengths are passed explicitly because these signatures contain a zero byte, where a string
    // function would stop. II and MM are the two byte orders; the plus sign marks BigTIFF.
    if (StartsWith(bytes, size, "II*\0", 4) || StartsWith(bytes, size, "MM\0*", 4) ||
        StartsWith(bytes, size, "II+\0", 4) || StartsWith(bytes, size, "MM\0+", 4))
        return FileKind::kTiff;
    if (StartsWith(bytes, size, "GIF8", 4)) return FileKind::kGif;
    if (StartsWith(bytes, size, "%PDF-", 5)) return FileKind::kPdf;
    return FileKind::kUnknown;
}

bool SameFile(const std::string& first, const std::string& second) {
    std::error_code error;
    const bool same =
        std::filesystem::equivalent(std::filesystem::u8path(first), std::filesystem::u8path(second), error);
    // An output that does not exist yet is no match, whether the comparison reports an error or
    // plain false.
    return !error && same;
}

int InputThatIsTheOutput(const std::vector<std::string>& inputs, const std::string& output) {
    // "-" is standard input, whatever a file of that name is.
    for (std::size_t i = 0; i < inputs.size(); ++i)
        if (!IsStandardStream(inputs[i]) && SameFile(inputs[i], output)) return static_cast<int>(i);
    return -1;
}

std::string UnreadableReason(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    // Only the kind is looked at for anything but a file: opening a FIFO would wait for a writer.
    switch (fs::status(fs::u8path(path), error).type()) {
        case fs::file_type::directory: return "is a folder, not a file";
        case fs::file_type::fifo: return "is a FIFO, not a file";
        case fs::file_type::socket: return "is a socket, not a file";
        case fs::file_type::character:
        case fs::file_type::block: return "is a device, not a file";
        default: break;
    }
    errno = 0;
    std::FILE* file = OpenFileForReading(path);
    if (file == nullptr) return errno != 0 ? std::strerror(errno) : "cannot be opened";
    std::fclose(file);
    return std::string();
}

bool PdfCutShort(const std::string& path) {
    std::FILE* file = OpenFileForReading(path);
    if (file == nullptr) return false;
    // The marker ends the file, but for a few bytes of white space or a line end.
    constexpr long kTail = 1024;
    char tail[kTail + 1] = {};
    const bool seek = std::fseek(file, -kTail, SEEK_END) == 0 || std::fseek(file, 0, SEEK_SET) == 0;
    const std::size_t size = seek ? std::fread(tail, 1, kTail, file) : 0;
    std::fclose(file);
    return std::string(tail, size).find("%%EOF") == std::string::npos;
}

bool ConcernsInput(FcnvResult result) {
    switch (result) {
        case FCNV_E_SINGLE_PAGE:
        case FCNV_E_NOT_ACCEPTED_PDF:
        case FCNV_E_NO_PDF_PAGE:
        case FCNV_E_FILE_INFO:
        case FCNV_E_LOAD:
        case FCNV_E_DIB_CONVERSION: return true;
        default: return false;
    }
}

std::string InputFailure(const std::string& path, const char* operation, FcnvResult result,
                         const std::string& label) {
    const std::string failure = FailureText(operation, result);
    const std::string& name = label.empty() ? path : label;
    std::string reason = UnreadableReason(path);
    if (reason.empty()) reason = NameTheLibraryMisreads(path);
    if (reason.empty() && KindOf(path) == FileKind::kPdf && PdfCutShort(path))
        reason = "a damaged PDF, cut short (it has no end-of-file marker)";
    if (!reason.empty()) return name + ": " + reason + " (" + failure + ")";
    switch (result) {
        case FCNV_E_FILE_INFO:
        case FCNV_E_LOAD:
        case FCNV_E_DIB_CONVERSION: break;
        case FCNV_E_NOT_ACCEPTED_PDF: return name + ": not a PDF of the kind read here (" + failure + ")";
        default: return name + ": " + failure;  // a page, a depth or memory: the code says it
    }
    std::error_code error;
    if (std::filesystem::file_size(std::filesystem::u8path(path), error) == 0 && !error)
        reason = "an empty file, not an image";
    else if (KindOf(path) == FileKind::kUnknown)
        reason = "not an image of a format read here";
    else if (result == FCNV_E_FILE_INFO)
        // The description refuses a damaged header and an image too large to load alike.
        reason =
            "damaged, cut short or too large (no bitmap of more than 1 GiB, or with a side of more than "
            "262144 pixels, is loaded)";
    else
        reason = "damaged or cut short";
    return name + ": " + reason + " (" + failure + ")";
}

}  // namespace fcnv
