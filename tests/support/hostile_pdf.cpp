#include "hostile_pdf.h"

#include <zlib.h>

#include <cstdio>

#include "jpeg_file.h"
#include "raster.h"

namespace zqsupport {

std::string BuildObjectPdf(const std::vector<std::string>& objects, const std::string& header) {
    std::string pdf = header + "\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

std::string PdfStreamObject(const std::string& dictionary, const std::string& data) {
    return "<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
           "\nendstream";
}

std::string OneImagePdf(const std::string& imageDictionary, const std::string& data,
                        const std::vector<std::string>& extra, const std::string& content) {
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 72 72] /Resources << /XObject << /Im0 5 0 R >> >> "
        "/Contents 4 0 R >>",
        PdfStreamObject("", content),
        PdfStreamObject("/Type /XObject /Subtype /Image " + imageDictionary, data),
    };
    objects.insert(objects.end(), extra.begin(), extra.end());
    return BuildObjectPdf(objects);
}

std::string Deflated(const std::string& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(data.data()),
              static_cast<uLong>(data.size()), 9);
    out.resize(size);
    return out;
}

namespace {

// Runs deflate over the input with the given flush until it has taken all of it.
std::string Code(z_stream& z, const std::string& input, int flush) {
    std::string out;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    z.avail_in = static_cast<uInt>(input.size());
    unsigned char buffer[1 << 16];
    do {
        z.next_out = buffer;
        z.avail_out = sizeof buffer;
        deflate(&z, flush);
        out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - z.avail_out);
    } while (z.avail_out == 0);
    return out;
}

}  // namespace

std::string DeflatedZeros(std::uint64_t mebibytes) {
    // After a full flush deflate starts afresh, so every MiB of zeros codes the same.
    const std::string zeros(std::size_t{1} << 20, '\0');
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    const std::string block = Code(z, zeros, Z_FULL_FLUSH);
    const std::string end = Code(z, std::string(), Z_FINISH);
    deflateEnd(&z);
    const uLong blockAdler = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(zeros.data()),
                                     static_cast<uInt>(zeros.size()));
    uLong adler = adler32(0, nullptr, 0);
    std::string out = "\x78\xDA";
    out.reserve(block.size() * static_cast<std::size_t>(mebibytes) + 16);
    for (std::uint64_t i = 0; i < mebibytes; ++i) {
        out += block;
        adler = adler32_combine(adler, blockAdler, static_cast<z_off_t>(zeros.size()));
    }
    out += end;
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((adler >> shift) & 0xFF);
    return out;
}

namespace {

std::string Be32(std::uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
std::string Be16(std::uint16_t v) { return {char(v >> 8), char(v)}; }

const char* const kCatalogAndPages[] = {"<< /Type /Catalog /Pages 2 0 R >>",
                                        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"};

// A bare JPEG 2000 codestream whose size says width x height, in one tile, with no coded data.
std::string JpxHeaderOnly(std::uint32_t width, std::uint32_t height) {
    std::string s = "\xFF\x4F";  // SOC
    s += std::string("\xFF\x51", 2) + Be16(41) + Be16(0) + Be32(width) + Be32(height) + Be32(0) + Be32(0) +
         Be32(width) + Be32(height) + Be32(0) + Be32(0) + Be16(1) +
         "\x07\x01\x01";  // SIZ, one 8-bit component
    s += std::string("\xFF\x52", 2) + Be16(12) +
         std::string("\x00\x00\x00\x01\x00\x05\x04\x04\x00\x01", 10);                             // COD
    s += std::string("\xFF\x5C", 2) + Be16(19) + "\x40" + std::string(16, '\x48');                // QCD
    s += std::string("\xFF\x90", 2) + Be16(10) + Be16(0) + Be32(0) + std::string("\x00\x01", 2);  // SOT
    s += "\xFF\x93";                                                                              // SOD
    s += std::string(64, '\x00') + "\xFF\xD9";                                                    // EOC
    return s;
}

// An RGB JPEG whose frame header says width x height: the coded data of 16 x 16 pixels,
// then zero bytes enough for a bit per block of the size it says.
std::string JpegSaying(std::uint16_t width, std::uint16_t height) {
    const std::vector<std::uint8_t> coded = EncodeJpeg(MakePicture(16, 16, 3));
    std::string s(coded.begin(), coded.end() - 2);  // without the end marker
    for (std::size_t i = 2; i + 9 < s.size(); ++i) {
        if (static_cast<unsigned char>(s[i]) == 0xFF && static_cast<unsigned char>(s[i + 1]) == 0xC0) {
            s.replace(i + 5, 4, Be16(height) + Be16(width));
            break;
        }
    }
    s.append(std::size_t(width) * height * 3 / 64 / 8 + 4096, '\0');
    return s + "\xFF\xD9";
}

// An embedded JBIG2 stream whose page and generic region say width x height, with a few
// bytes of MMR data.
std::string Jbig2Saying(std::uint32_t width, std::uint32_t height) {
    std::string s = Be32(0) + '\x30' + '\x00' + '\x01' + Be32(19) + Be32(width) + Be32(height) + Be32(0) +
                    Be32(0) + '\x00' + std::string("\x00\x00", 2);
    const std::string region = Be32(width) + Be32(height) + Be32(0) + Be32(0) + '\x00' + '\x01';
    const std::string mmr(16, '\x00');
    s += Be32(1) + '\x27' + '\x00' + '\x01' + Be32(static_cast<std::uint32_t>(region.size() + mmr.size())) +
         region + mmr;
    s += Be32(2) + '\x31' + '\x00' + '\x01' + Be32(0);
    return s;
}

}  // namespace

std::string PageOf(const std::string& contentDictionary, const std::string& content,
                   const std::string& resources, const std::vector<std::string>& extra) {
    std::vector<std::string> objects = {kCatalogAndPages[0], kCatalogAndPages[1],
                                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 72 72] /Resources << " +
                                            resources + " >> /Contents 4 0 R >>",
                                        PdfStreamObject(contentDictionary, content)};
    objects.insert(objects.end(), extra.begin(), extra.end());
    return BuildObjectPdf(objects);
}

std::string FormsDrawnOver(int levels, int times) {
    std::string draws;
    for (int i = 0; i < times; ++i) draws += "/F Do ";
    std::vector<std::string> objects = {
        kCatalogAndPages[0], kCatalogAndPages[1],
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 72 72] /Resources << /XObject "
        "<< /F 5 0 R >> >> /Contents 4 0 R >>",
        PdfStreamObject("", "q 72 0 0 72 0 0 cm /F Do Q")};
    for (int i = 0; i < levels; ++i)
        objects.push_back(
            PdfStreamObject("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /F " +
                                std::to_string(6 + i) + " 0 R >> >>",
                            draws));
    objects.push_back(
        PdfStreamObject("/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray "
                        "/BitsPerComponent 8",
                        std::string("\x20\xE0", 2)));
    return BuildObjectPdf(objects);
}

std::vector<HostilePdf> HostilePdfs() {
    // A GiB of zeros behind two deflate layers: a few kilobytes.
    const std::string bomb = Deflated(DeflatedZeros(1024));
    const std::string twoLayers = "/Filter [/FlateDecode /FlateDecode]";
    std::string inlineImages;
    for (int i = 0; i < 120000; ++i) inlineImages += "BI /W 1 /H 1 /CS /G /BPC 8 ID \x80 EI\n";
    auto bombBehind = [&](const std::string& filter, const std::string& entries,
                          const std::string& parms = "") {
        return OneImagePdf("/Width 100 /Height 100 " + entries + " /Filter [/FlateDecode /FlateDecode " +
                               filter + "]" +
                               (parms.empty() ? "" : " /DecodeParms [null null " + parms + "]"),
                           bomb);
    };
    const std::string gray = "/ColorSpace /DeviceGray /BitsPerComponent ";
    return {
        {"content_deflate_bomb",
         PageOf(twoLayers, bomb, "/XObject << /Im0 5 0 R >>",
                {PdfStreamObject("/Type /XObject /Subtype /Image /Width 1 /Height 1 " + gray + "8",
                                 std::string(1, '\0'))}),
         {}},
        {"inline_image_flood", PageOf("/Filter /FlateDecode", Deflated(inlineImages), ""), {}},
        {"ccitt_behind_a_deflate_bomb",
         bombBehind("/CCITTFaxDecode", gray + "1", "<< /K -1 /Columns 100 >>"),
         {}},
        {"dct_behind_a_deflate_bomb",
         bombBehind("/DCTDecode", "/ColorSpace /DeviceRGB /BitsPerComponent 8"),
         {}},
        {"jbig2_behind_a_deflate_bomb", bombBehind("/JBIG2Decode", gray + "1"), {}},
        {"jpx_behind_a_deflate_bomb", bombBehind("/JPXDecode", "/ColorSpace /DeviceRGB"), {}},
        {"jpx_behind_a_deflate_bomb_without_colour_space", bombBehind("/JPXDecode", ""), {}},
        {"predictor_columns_past_the_width",
         OneImagePdf("/Width 2 /Height 2 " + gray +
                         "8 /Filter /FlateDecode /DecodeParms << /Predictor 15 /Columns "
                         "2000000000 >>",
                     Deflated(std::string("\x00\x10\x20\x00\x30\x40", 6))),
         {}},
        {"jpx_codestream_larger_than_declared",
         OneImagePdf("/Width 1 /Height 1 " + gray + "8 /Filter /JPXDecode", JpxHeaderOnly(23000, 23000)),
         {}},
        {"jpeg_larger_than_declared",
         OneImagePdf("/Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter [/FlateDecode "
                     "/DCTDecode]",
                     Deflated(JpegSaying(18000, 18000))),
         {}},
        // Its page (66 MB at one bit) is refused from its header, before jbig2dec makes it.
        {"jbig2_page_larger_than_declared",
         OneImagePdf("/Width 1 /Height 1 " + gray + "1 /Filter /JBIG2Decode", Jbig2Saying(23000, 23000)),
         {},
         32},
        // A 2 x 2 image whose soft mask says 24000 x 24000: 576 MB of alpha for four pixels.
        {"soft_mask_larger_than_its_image",
         OneImagePdf("/Width 2 /Height 2 " + gray + "8 /SMask 6 0 R", std::string(4, '\x40'),
                     {PdfStreamObject("/Type /XObject /Subtype /Image /Width 24000 /Height 24000 " + gray +
                                          "8 /Filter /FlateDecode",
                                      DeflatedZeros(550))}),
         {}},
        // Forms a page may honestly repeat (a logo on every tile): the image deep inside shows.
        {"forms_drawn_six_times_a_level", FormsDrawnOver(12, 6), {0x202020, 0xE0E0E0}},
    };
}

}  // namespace zqsupport
