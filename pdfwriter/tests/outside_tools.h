// The outside readers the tests check the writer's files with: qpdf, poppler's pdfinfo,
// pdfimages and pdftoppm.
#pragma once

#include <string>
#include <vector>

namespace pdfwriter_test {

struct CommandResult {
    int status = -1;
    std::string output;  // stdout and stderr
};

// A shell command line of the machine's own shell (see outside_shell.h); output is stdout
// and stderr.
CommandResult RunCommand(const std::string& command);
bool HaveTool(const std::string& name);
// A path of ours, as the outside program sees it, quoted for the shell.
std::string Quote(const std::string& path);

struct PageSize {
    double width = 0;
    double height = 0;
};
// pdfinfo's page sizes, in points; empty when pdfinfo fails.
std::vector<PageSize> PageSizes(const std::string& pdf, int pages);
// A field of pdfinfo's document information ("Title", "Author", ...); empty when absent.
std::string InfoField(const std::string& pdf, const std::string& field);

struct ListedImage {
    int page = 0;
    int width = 0;
    int height = 0;
    std::string color;     // gray, rgb, cmyk
    int bitsPerComponent = 0;
    std::string encoding;  // jpeg, ccitt
};
std::vector<ListedImage> ListImages(const std::string& pdf);

// A rendered page: 1 component (gray) or 3 (colour).
struct Rendering {
    int width = 0;
    int height = 0;
    int components = 0;
    std::vector<unsigned char> samples;
    unsigned char At(int x, int y, int c) const {
        return samples[(static_cast<std::size_t>(y) * width + x) * components + c];
    }
};
enum class Renderer { Poppler, Mupdf };
const char* ToolOf(Renderer renderer);  // the program that renders
// Renders page `page` at `dpi`; poppler's pdftoppm without anti-aliasing, or mupdf's
// mutool draw.
bool Render(Renderer renderer, const std::string& pdf, int page, int dpi, bool gray, const std::string& scratch,
            Rendering& out);

}  // namespace pdfwriter_test
