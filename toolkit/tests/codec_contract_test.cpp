// What every codec that reads and writes promises alike: a handle that cannot be written
// gives the write error, and a sink's refusal or a page past the last passes through as
// its status, with the intact file decoding all the same.
#include "png_jpeg_test_support.h"

#include <ostream>

#include "ltkit/formats.h"

namespace ltkit {
// Runs the same two tests over the PNG, JPEG and TIFF codecs, reaching each through its Codec
// object so that no test code depends on the format. One encodes to a handle opened for reading
// only; the other saves a generated pattern and decodes the bytes with a sink that is too small, a
// page that does not exist, and then normally. The codec objects are declared here by hand and
// must match their definitions in name and type.
extern const Codec kPngCodec;
extern const Codec kJpegCodec;
extern const Codec kTiffCodec;
}  // namespace ltkit

using namespace codec_test;

namespace {

// The codec is only pointed to and must outlive the tests; formatCode is what the encoder is asked
// to write.
struct CodecCase {
    const char* name;
    const ltkit::Codec* codec;
    int formatCode;
};

// GoogleTest finds this by argument lookup and prints the name in failures instead of the raw
// bytes of the struct.
void PrintTo(const CodecCase& c, std::ostream* os) { *os << c.name; }

class CodecContract : public ::testing::TestWithParam<CodecCase> {};

OwnedImage Pattern() {
    OwnedImage image(64, 48, 24);
    // Here x counts bytes, not pixels, so the three channels differ. Byte 20 of row 2 is (140 +
    // 26) ^ 1 = 167; larger values are cut to 8 bits.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64 * 3; ++x) image.Row(y)[x] = static_cast<std::uint8_t>((x * 7 + y * 13) ^ (x / 16));
    return image;
}

TEST_P(CodecContract, AHandleThatCannotBeWrittenGivesTheWriteError) {
    const ScratchDir scratch;
    const std::string path = scratch.Dir() + "readonly";
    WriteBytes(path, {1, 2, 3});
    // OPEN_EXISTING needs the file written above. The handle itself is valid, so the failure can
    // only show up once the encoder writes.
    HANDLE readOnly = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(readOnly, INVALID_HANDLE_VALUE);
    const OwnedImage image = Pattern();
    const ltkit::ImageView view = image.View();
    ltkit::SaveRequest request;
    request.file = readOnly;
    // The request holds the address of the view, which must therefore outlive the encode call.
    request.image = &view;
    request.formatCode = GetParam().formatCode;
    EXPECT_EQ(GetParam().codec->encode(request), ltkit::LTKIT_ERROR_FILE_WRITE);
    CloseHandle(readOnly);
    EXPECT_EQ(ReadBytes(path), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST_P(CodecContract, SinkRefusalAndMissingPagesPassThrough) {
    const ltkit::Codec& codec = *GetParam().codec;
    const ScratchDir scratch;
    const std::string path = scratch.Dir() + "valid";
    ASSERT_EQ(SaveThrough(codec, path, Pattern().View(), GetParam().formatCode), ltkit::LTKIT_SUCCESS);
    const std::vector<std::uint8_t> file = ReadBytes(path);
    const ltkit::ByteSpan span{file.data(), file.size()};
    // The pattern has 3072 pixels in 9216 bytes, so a limit of 1000 is too low for it.
    VectorSink small(1000);
    EXPECT_EQ(codec.decode(span, 1, small), ltkit::LTKIT_ERROR_IMAGE_TOO_LARGE);
    VectorSink sink;
    // Pages count from 1 and the file has one, so 2 is the first page past the end.
    EXPECT_EQ(codec.decode(span, 2, sink), ltkit::LTKIT_ERROR_PAGE_NOT_FOUND);
    EXPECT_FALSE(sink.begun);
    ltkit::FileDescription description;
    EXPECT_EQ(codec.describe(span, 2, &description), ltkit::LTKIT_ERROR_PAGE_NOT_FOUND);
    // The same sink serves again, which works because the missing page left it unbegun.
    EXPECT_EQ(codec.decode(span, 1, sink), ltkit::LTKIT_SUCCESS);
    EXPECT_EQ(sink.header.width, 64);
    EXPECT_EQ(sink.header.height, 48);
}

INSTANTIATE_TEST_SUITE_P(Codecs, CodecContract,
                         ::testing::Values(CodecCase{"Png", &ltkit::kPngCodec, ltkit::FORMAT_PNG},
                                           CodecCase{"Jpeg", &ltkit::kJpegCodec, ltkit::FORMAT_JPEG},
                                           CodecCase{"Tiff", &ltkit::kTiffCodec, ltkit::FORMAT_TIFF_COMPRESSED}),
                         RowName());

}  // namespace
