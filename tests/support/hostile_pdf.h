// PDFs written object by object for the toolkit's PDF format, and the hostile ones among
// them: small files whose content, inline images, coded data, predictor or codestream
// header would take gigabytes or minutes from a reader that trusted them. Everything is
// made at test time (a deflate bomb of a gigabyte is a few kilobytes when made here), for
// the toolkit's tests and the fuzz seeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zqsupport {

// A PDF of the given objects (object n is objects[n - 1], without "n 0 obj"), with a
// correct cross-reference table; object 1 is the catalog.
std::string BuildObjectPdf(const std::vector<std::string>& objects, const std::string& header = "%PDF-1.7");
// A stream object of the dictionary's entries (its /Length added) and the data.
std::string PdfStreamObject(const std::string& dictionary, const std::string& data);
// One page drawing image object 5 at 72 x 72 points (objects 6 on are extra).
std::string OneImagePdf(const std::string& imageDictionary, const std::string& data,
                        const std::vector<std::string>& extra = {},
                        const std::string& content = "q 72 0 0 72 0 0 cm /Im0 Do Q");
// One page of the given content (its stream's entries and data) and resources (objects 5
// on are extra).
std::string PageOf(const std::string& contentDictionary, const std::string& content,
                   const std::string& resources, const std::vector<std::string>& extra = {});
// A chain of `levels` forms, each drawing the next `times` times, the last an image of 2 x 1
// gray pixels (0x20, 0xE0); the page draws the first.
std::string FormsDrawnOver(int levels, int times);
// The data in the zlib format (what /FlateDecode reads).
std::string Deflated(const std::string& data);
// `mebibytes` MiB of zero bytes in the zlib format, made in a moment (a block coded once and
// repeated).
std::string DeflatedZeros(std::uint64_t mebibytes);

struct HostilePdf {
    std::string name;
    std::string pdf;
    // What an honest reader delivers: empty when the file is refused, else the page's pixels
    // as 0x00RRGGBB, rows from the top.
    std::vector<std::uint32_t> colours;
    // The most resident memory, in MiB, that reading it may take.
    int residentMiB = 512;
};

// The hostile files: each is refused, or delivers the given pixels, within a few seconds
// and a few hundred megabytes.
std::vector<HostilePdf> HostilePdfs();

}  // namespace zqsupport
