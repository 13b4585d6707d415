// Page files as the toolkit's own codecs write them (format 27 bilevel TIFF, format 21
// JPEG) are taken by the writer and shown exactly.
#include "ltkit/status.h"

#include <cstring>

#include "file/codec.h"
#include "ltkit/formats.h"
#include "outside_tools.h"
#include "subset_reader.h"
#include "winapi.h"
#include "writer_fixture.h"

namespace ltkit {
// The two codecs are declared here and defined elsewhere. The tests call them directly, so the
// page files they check come from the toolkit's encoders and not from the fixture's own JPEG and
// TIFF helpers.
extern const Codec kTiffCodec;
extern const Codec kJpegCodec;
}

namespace pdfwriter_test {
namespace {

// Saves a DIB-layout image with one of the toolkit's codecs.
bool SaveWithToolkit(const ltkit::Codec& codec, int format, const ltkit::ImageView& view, const std::string& path) {
    // Each byte of the path becomes one wide character, which gives the right name only while the
    // path is plain ASCII.
    const WideString wide(path.begin(), path.end());
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    ltkit::SaveRequest request;
    request.file = file;
    request.image = &view;
    request.formatCode = format;
    // The status is kept until the handle is closed, so a failed save does not leave the file
    // open. Values below 1 count as failure.
    const int status = codec.encode(request);
    CloseHandle(file);
    return status >= 1;
}

TEST_F(WriterTest, ToolkitBilevelPagesRenderExactly) {
    const Bilevel picture = MakeDocument(301, 211, 11);
    // Rows are padded to a multiple of four bytes: 301 pixels need 38 bytes, and (301 + 31) / 32 *
    // 4 gives 40.
    const std::ptrdiff_t stride = ((picture.width + 31) / 32) * 4;
    // Zero bits select palette index 0, so the page starts all black and the loop below only has
    // to set the white pixels.
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(stride) * picture.height, 0);
    ltkit::ImageView view;
    view.header.width = picture.width;
    view.header.height = picture.height;
    view.header.bitsPerPixel = 1;
    view.header.paletteSize = 2;
    view.header.palette[0] = RGBQUAD{0, 0, 0, 0};        // index 0 black
    view.header.palette[1] = RGBQUAD{255, 255, 255, 0};  // index 1 white
    view.header.xResolution = view.header.yResolution = 144;
    // The leftmost pixel is the highest bit of its byte: x = 10 falls in byte 1 with mask 0x80 >>
    // 2 = 0x20.
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (!picture.IsBlack(x, y)) bits[y * stride + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    view.bits = bits.data();
    view.stride = stride;
    // The record repeats the picture's size and 144 dpi. Rendering at 144 dpi then gives one
    // output pixel per image pixel, which the size checks below depend on.
    PageFile page{Path("page.tif"), {ZQIMGPDF_KIND_CCITT, picture.width, picture.height, 144, 144}};
    ASSERT_TRUE(SaveWithToolkit(ltkit::kTiffCodec, ltkit::FORMAT_TIFF_CCITT_G3, view, page.path));
    const std::string pdf = Path("out.pdf");
    ASSERT_TRUE(WriteDocument(pdf, {page}));

    const std::vector<std::uint8_t> bytes = ReadBytes(pdf);
    const SubsetDocument document = ReadSubset(std::string(bytes.begin(), bytes.end()));
    ASSERT_EQ(document.pageCount, 1);
    EXPECT_EQ(document.images.at(0).kind, 2);
    for (Renderer renderer : {Renderer::Poppler, Renderer::Mupdf}) {
        REQUIRE_TOOL(ToolOf(renderer));
        SCOPED_TRACE(ToolOf(renderer));
        // Poppler draws at 576 dpi, so each image pixel becomes a 4 by 4 block and the page 1204
        // by 844. Dividing by the scale leads back to the source: columns 4 to 7 all belong to
        // image column 1.
        const int scale = renderer == Renderer::Poppler ? 4 : 1;
        Rendering rendering;
        ASSERT_TRUE(Render(renderer, pdf, 1, 144 * scale, true, Dir(), rendering));
        ASSERT_EQ(rendering.width, picture.width * scale);
        ASSERT_EQ(rendering.height, picture.height * scale);
        // Mismatches are counted and checked once, so a bad rendering gives one failure instead of
        // one per pixel.
        int wrong = 0;
        for (int y = 0; y < rendering.height; ++y)
            for (int x = 0; x < rendering.width; ++x)
                if ((rendering.At(x, y, 0) < 128) != picture.IsBlack(x / scale, y / scale)) ++wrong;
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(WriterTest, ToolkitJpegPagesAreEmbeddedAsTheyAre) {
    const int width = 97, height = 61;
    // 97 pixels take 291 bytes and the stride is 292. The fill loop stops at width * 3, so the one
    // padding byte stays zero.
    const std::ptrdiff_t stride = ((width * 24 + 31) / 32) * 4;
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(stride) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * 3; ++x) bits[y * stride + x] = static_cast<std::uint8_t>((x * 2 + y * 3) & 0xFF);
    ltkit::ImageView view;
    view.header.width = width;
    view.header.height = height;
    view.header.bitsPerPixel = 24;
    view.bits = bits.data();
    view.stride = stride;
    // The resolution is passed as 0 here, and the image header above sets none either.
    PageFile page{Path("page.jpg"), {ZQIMGPDF_KIND_JPEG, width, height, 0, 0}};
    ASSERT_TRUE(SaveWithToolkit(ltkit::kJpegCodec, ltkit::FORMAT_JPEG, view, page.path));
    const std::string pdf = Path("out.pdf");
    ASSERT_TRUE(WriteDocument(pdf, {page}));
    const std::vector<std::uint8_t> bytes = ReadBytes(pdf);
    const std::string text(bytes.begin(), bytes.end());
    const SubsetDocument document = ReadSubset(text);
    ASSERT_EQ(document.pageCount, 1);
    const SubsetImage& image = document.images.at(0);
    EXPECT_EQ(image.kind, 1);
    const std::vector<std::uint8_t> original = ReadBytes(page.path);
    // The stream must equal the codec's file byte for byte, so any decoding and encoding again on
    // the way into the document would show up here.
    EXPECT_EQ(text.substr(image.streamOffset, image.streamLength), std::string(original.begin(), original.end()));
    // The tool is asked for only now, so the byte comparison has already run on a machine without
    // qpdf. An exit status of 0 means that qpdf found neither errors nor warnings.
    REQUIRE_TOOL("qpdf");
    EXPECT_EQ(RunCommand("qpdf --check " + Quote(pdf)).status, 0);
}

}  // namespace
}  // namespace pdfwriter_test
