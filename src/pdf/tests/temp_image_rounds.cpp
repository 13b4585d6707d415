// A helper of the temporary-image tests, run as one of two child processes at once. ROUNDS
// times it takes page 1 of PDF and checks what it got against the bytes of EXPECTED:
//   extract: under the temporary-image lock, the reader's extraction; the temporary file it
//            wrote must hold EXPECTED (the page's image data);
//   load:    the library's object loads the PDF as an image; the DIB must be EXPECTED.
// Exit status: the rounds that got something else (at most 99); 100 when the lock or the
// object was not to be had; 101 on bad arguments.
#include <cstdlib>
#include <string>
#include <vector>

#include "ZqPmFcnv.h"
#include "pdf/pdf_reader.h"
#include "pdf/temp_image_lock.h"
#include "scanner_pdf.h"

namespace {

constexpr int kUnavailable = 100;
constexpr int kBadArguments = 101;

std::string Narrow(const zq::PathBuffer& path) {
    std::string out;
    for (std::int32_t i = 0; i < path.Length(); ++i) out += static_cast<char>(path.Data()[i]);
    return out;
}

// The rounds that got something else; -1 when the lock was not to be had.
int ExtractRounds(const WideString& pdf, const std::string& expected, int rounds) {
    int wrong = 0;
    for (int round = 0; round < rounds; ++round) {
        zq::TempImageLock lock;
        if (!lock.Held()) return -1;
        std::int32_t width = 0, height = 0, pageCount = -1;
        std::int16_t bits = 0;
        zq::PdfImageQuery query{pdf.c_str(), &width, &height, &bits, 1, &pageCount};
        zq::CPdfReader reader;
        zq::PathBuffer image;
        if (reader.ExtractPdfPageImage(&query, image) != FCNV_OK || zqsupport::ReadFileBytes(Narrow(image)) != expected)
            ++wrong;
    }
    return wrong;
}

// The rounds that got something else; -1 when the library gave no object.
int LoadRounds(const WideString& pdf, const std::string& expected, int rounds) {
    IImgFcnv* object = CreateImgFcnvClass();
    if (object == nullptr) return -1;
    int wrong = 0;
    std::string buffer(expected.size(), '\0');
    for (int round = 0; round < rounds; ++round) {
        const FcnvResult r = object->LoadImageFile(pdf.c_str(), reinterpret_cast<std::uint8_t*>(buffer.data()),
                                                   static_cast<std::uint32_t>(buffer.size()));
        if (r != FCNV_OK || buffer != expected) ++wrong;
    }
    object->Release();
    return wrong;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) return kBadArguments;
    const std::string mode = argv[1];
    const WideString pdf = zqsupport::Wide(argv[2]);
    const std::string expected = zqsupport::ReadFileBytes(argv[3]);
    const int rounds = std::atoi(argv[4]);
    if (expected.empty() || rounds <= 0) return kBadArguments;
    int wrong = 0;
    if (mode == "extract") {
        wrong = ExtractRounds(pdf, expected, rounds);
    } else if (mode == "load") {
        wrong = LoadRounds(pdf, expected, rounds);
    } else {
        return kBadArguments;
    }
    if (wrong < 0) return kUnavailable;
    return wrong > 99 ? 99 : wrong;
}
