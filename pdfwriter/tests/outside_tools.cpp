// Running the outside readers and reading their answers.
#include "outside_tools.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "outside_shell.h"

namespace pdfwriter_test {

// Runs external PDF programs through the shell and turns their text or image output into values
// the tests can compare. RunCommand is the way to those programs for the rest of the code here; it
// appends 2>&1, so a tool's error messages land in the same string as its answer. PageSizes,
// InfoField and ListImages parse that text line by line. Render has a tool write a Netpbm file,
// which ReadNetpbm loads and Render then deletes.
CommandResult RunCommand(const std::string& command) {
    const zqsupport::ShellResult run = zqsupport::RunShell(command + " 2>&1");
    return CommandResult{run.status, run.output};
}

bool HaveTool(const std::string& name) { return zqsupport::HaveNativeTool(name); }

std::string Quote(const std::string& path) { return zqsupport::ShellQuotePath(path); }

std::vector<PageSize> PageSizes(const std::string& pdf, int pages) {
    std::vector<PageSize> sizes;
    const CommandResult info = RunCommand("pdfinfo -f 1 -l " + std::to_string(pages) + " " + Quote(pdf));
    if (info.status != 0) return sizes;
    std::istringstream lines(info.output);
    std::string line;
    while (std::getline(lines, line)) {
        int page = 0;
        PageSize size;
        // A blank in the sscanf format accepts a run of spaces, so "Page    1 size: 612 x 792 pts"
        // matches. A line that does not yield all three numbers is skipped.
        if (line.rfind("Page ", 0) == 0 && std::sscanf(line.c_str(), "Page %d size: %lf x %lf", &page, &size.width, &size.height) == 3)
            sizes.push_back(size);
    }
    return sizes;
}

std::string InfoField(const std::string& pdf, const std::string& field) {
    const CommandResult info = RunCommand("pdfinfo -enc UTF-8 " + Quote(pdf));
    std::istringstream lines(info.output);
    std::string line;
    const std::string key = field + ":";
    while (std::getline(lines, line))
        if (line.rfind(key, 0) == 0) {
            // The padding after the colon is dropped: "Title:   abc" yields "abc".
            std::size_t start = key.size();
            while (start < line.size() && line[start] == ' ') ++start;
            return line.substr(start);
        }
    return {};
}

std::vector<ListedImage> ListImages(const std::string& pdf) {
    std::vector<ListedImage> images;
    const CommandResult list = RunCommand("pdfimages -list " + Quote(pdf));
    if (list.status != 0) return images;
    std::istringstream lines(list.output);
    std::string line;
    bool body = false;
    while (std::getline(lines, line)) {
        // The column headings end at the dashed rule; the lines before it are not rows.
        if (line.rfind("----", 0) == 0) {
            body = true;
            continue;
        }
        if (!body) continue;
        std::istringstream fields(line);
        ListedImage image;
        int number = 0, comp = 0;
        std::string type;
        // The fields come in pdfimages' column order; number, type and comp are read just to step
        // over them. A row that does not parse is left out.
        if (fields >> image.page >> number >> type >> image.width >> image.height >> image.color >> comp >>
            image.bitsPerComponent >> image.encoding)
            images.push_back(image);
    }
    return images;
}

namespace {

bool ReadNetpbm(const std::string& path, Rendering& out) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    if (!(in >> magic >> out.width >> out.height >> maxValue) || maxValue != 255) return false;
    if (magic == "P5") out.components = 1;
    else if (magic == "P6") out.components = 3;
    else return false;
    // One whitespace byte separates the maximum value from the samples, and >> leaves it unread.
    // Skipping more would swallow samples whose value happens to be that of a blank.
    in.get();
    out.samples.resize(static_cast<std::size_t>(out.width) * out.height * out.components);
    in.read(reinterpret_cast<char*>(out.samples.data()), static_cast<std::streamsize>(out.samples.size()));
    // A file with too few samples sets the stream's fail bit, so it is reported as unreadable.
    return static_cast<bool>(in);
}

}  // namespace

const char* ToolOf(Renderer renderer) { return renderer == Renderer::Poppler ? "pdftoppm" : "mutool"; }

bool Render(Renderer renderer, const std::string& pdf, int page, int dpi, bool gray, const std::string& scratch,
            Rendering& out) {
    // pdftoppm takes the prefix and adds .pgm or .ppm itself, with no page number because of
    // -singlefile; mutool takes the full file name. Both therefore end in the same file.
    const std::string prefix = scratch + "/render";
    const std::string file = prefix + (gray ? ".pgm" : ".ppm");
    std::string command;
    if (renderer == Renderer::Poppler)
        command = "pdftoppm -aa no -aaVector no -r " + std::to_string(dpi) + " -f " + std::to_string(page) + " -l " +
                  std::to_string(page) + " -singlefile" + (gray ? " -gray " : " ") + Quote(pdf) + " " + Quote(prefix);
    else
        command = "mutool draw -q -r " + std::to_string(dpi) + (gray ? " -c gray" : " -c rgb") + " -o " + Quote(file) +
                  " " + Quote(pdf) + " " + std::to_string(page);
    if (RunCommand(command).status != 0) return false;
    const bool read = ReadNetpbm(file, out);
    std::remove(file.c_str());
    return read;
}

}  // namespace pdfwriter_test
