// fcnv: a command-line host of the conversion library. Every operation of the interface
// from a shell; see README.md and fcnv(1) for the commands.
#include <CLI/CLI.hpp>

#include "ZqPmFcnv.h"
#include "commands.h"
#include "entry/entry.h"
#include "output_type.h"
#include "page_ranges.h"
#include "quality_level.h"
#include "result_text.h"
#include "run_guard.h"

namespace {

// Adjacent literals are joined at compile time, so the version macro has to be a string literal.
const char kVersionText[] = "fcnv " ZQPMFCNV_VERSION_STRING " (ZqPmFcnv " ZQPMFCNV_VERSION_STRING ")";

// CLI11's help with two changes that help2man's manual page needs: no "Excludes:" after an
// option (its help names what it does not go with), and in --help-all each subcommand's
// description a paragraph of its own, not run into the "Positionals:" line.
class HelpFormatter : public CLI::Formatter {
public:
    std::string make_option_opts(const CLI::Option* option) const override {
        std::string text = CLI::Formatter::make_option_opts(option);
        const std::size_t excludes = text.find(" Excludes:");
        if (excludes != std::string::npos) text.erase(excludes);
        return text;
    }
    std::string make_expanded(const CLI::App* sub) const override {
        std::string text = CLI::Formatter::make_expanded(sub);
        for (const char* heading : {"\n  Positionals:", "\n  Options:"}) {
            const std::size_t at = text.find(heading);
            if (at != std::string::npos) text.insert(at, "\n");
        }
        return text;
    }
};

// Follows the validator convention of CLI11: an empty string accepts the value, anything else is
// the error message shown to the user.
std::string CheckTypeName(const std::string& name) {
    return fcnv::TypeFromName(name) != 0 ? std::string() : "unknown type \"" + name + "\"";
}

// Only tests the text; the parsed level is dropped and the option keeps what was typed. The answer
// of ParseQuality serves directly as the validator's message.
std::string CheckQuality(const std::string& text) {
    std::int32_t level = 0;
    return fcnv::ParseQuality(text, level);
}

// Binds the options by reference, so the structure passed in must still exist when the command
// line is parsed.
void AddOutput(CLI::App& command, fcnv::OutputOptions& options, const char* what, const char* types) {
    command.add_option("-o,--output", options.output, what)->required();
    // The check knows type names only, not what the command can write: "fcnv pdf --type bmp"
    // passes it, and the limit named in the help text is not tested during parsing.
    command.add_option("-t,--type", options.type, std::string("output type, when not the output's extension: ") + types)
        ->check(CheckTypeName);
}

CLI::Option* AddPages(CLI::App& command, std::string& pages, const char* what) {
    return command.add_option("--pages", pages, what)->check(fcnv::CheckPageRanges);
}

void AddQuality(CLI::App& command, fcnv::OutputOptions& options, const char* what) {
    command.add_option("-q,--quality", options.quality, what)->check(CheckQuality);
}

}  // namespace

int FcnvMain(int argc, char** argv) {
    CLI::App app{"fcnv: image information, loading, conversion and PDF output through ZqPmFcnv", "fcnv"};
    app.formatter(std::make_shared<HelpFormatter>());
    app.set_version_flag("-V,--version", kVersionText);
    app.set_help_all_flag("--help-all", "every subcommand's help");
    app.require_subcommand(1);
    app.fallthrough(false);
    app.footer(
        "The type of an output follows its extension (jpg or jpeg, tif or tiff, bmp, png, xps, pdf); "
        "--type overrides it. Exit status: 0 success, 1 failure, 2 wrong command line, 3 library or one "
        "of its modules missing, 128+N stopped by signal N.");

    fcnv::InfoOptions info;
    CLI::App* infoCommand = app.add_subcommand("info", "width, height, bits per pixel and page count of files");
    infoCommand->add_option("FILE", info.files, "image or PDF files")->required()->expected(1, -1);
    infoCommand->add_option("-p,--page", info.page, "page to describe, 1 for the first")
        ->check(fcnv::CheckPageNumber);
    infoCommand->add_flag("--json", info.json, "one JSON object per file instead of text");

    fcnv::LoadOptions load;
    CLI::App* loadCommand = app.add_subcommand("load", "load a page as a DIB and write it as a BMP file");
    loadCommand->add_option("FILE", load.file, "image or PDF file")->required();
    loadCommand->add_option("-o,--output", load.output, "BMP file to write")->required();
    loadCommand->add_option("-t,--type", load.type, "output type (bmp only)")->check(CheckTypeName);
    loadCommand
        ->add_option("-p,--page", load.page,
                     "page to load, 1 for the first (default: every page, one file each)")
        ->check(fcnv::CheckPageNumber);
    loadCommand->add_option("-b,--bits", load.bitsPerPixel, "bits per pixel of the first page (0: the file's own)")
        ->check(CLI::IsMember({0, 1, 4, 8, 24, 32}));

    fcnv::SaveOptions save;
    CLI::App* saveCommand = app.add_subcommand("save", "load a file as a DIB and save it in another type");
    saveCommand->add_option("FILE", save.input, "image or PDF file")->required();
    AddOutput(*saveCommand, save.format, "file to write (the type's extension is added when it has none)",
              "bmp, png, jpg, tif or xps");
    saveCommand->add_flag("--bilevel", save.format.bilevel, "write 1 bit per pixel");
    AddQuality(*saveCommand, save.format,
               "JPEG: level 1 (finest) to 5 (smallest file), default 3, or a percentage (see fcnv(1))");
    saveCommand->add_flag("--compress", save.format.compress, "TIFF: CCITT G4 for 1-bit pages, LZW otherwise");
    CLI::Option* savePage =
        saveCommand->add_option("-p,--page", save.page, "only this page, 1 for the first (not with --pages)")
            ->check(fcnv::CheckPageNumber);
    AddPages(*saveCommand, save.pages,
             "pages to write, as 2-4,7 or 5- or -3 (default: every page; TIFF and XPS hold them all, other "
             "types get one file each, OUT_001.png ...; not with --page)")
        ->excludes(savePage);

    fcnv::MultiOptions multi;
    CLI::App* multiCommand = app.add_subcommand("multi", "write every page of files as the pages of one TIFF or XPS file");
    multiCommand->add_option("FILE", multi.files, "input files, in page order")->required()->expected(1, -1);
    AddOutput(*multiCommand, multi.format, "TIFF or XPS file to write", "tif or xps");
    multiCommand->add_flag("--bilevel", multi.format.bilevel, "write 1 bit per pixel");
    multiCommand->add_flag("--compress", multi.format.compress, "TIFF: CCITT G4 for 1-bit pages, LZW otherwise");
    CLI::Option* multiFirst = multiCommand->add_flag("--first-page", multi.firstPage,
                                                     "only the first page of each file (not with --pages)");
    AddPages(
        *multiCommand, multi.pages,
        "pages to write, counted through the files in order, as 2-4,7 or 5- or -3 (not with --first-page)")
        ->excludes(multiFirst);

    fcnv::SplitOptions split;
    CLI::App* splitCommand = app.add_subcommand("split", "write every page of a file as a numbered BMP file");
    splitCommand->add_option("FILE", split.file, "image file")->required();
    splitCommand->add_option("-o,--output", split.folder, "folder for the BMP files (made when missing)")->required();
    AddPages(*splitCommand, split.pages, "pages to write, as 2-4,7 or 5- or -3 (default: every page)");

    fcnv::PdfOptions pdf;
    CLI::App* pdfCommand = app.add_subcommand("pdf", "convert every page of files into one PDF document");
    pdfCommand->add_option("FILE", pdf.files, "input files, in page order")->required()->expected(1, -1);
    AddOutput(*pdfCommand, pdf.format, "PDF file to write", "pdf");
    pdfCommand->add_flag("--bilevel", pdf.format.bilevel, "store every page with 1 bit per pixel");
    AddQuality(*pdfCommand, pdf.format,
               "JPEG quality of colour pages: level 1 (finest) to 5 (smallest file), default 3, or a percentage");
    CLI::Option* pdfFirst = pdfCommand->add_flag("--first-page", pdf.firstPage,
                                                 "only the first page of each file (not with --pages)");
    AddPages(
        *pdfCommand, pdf.pages,
        "pages to convert, counted through the files in order, as 2-4,7 or 5- or -3 (not with --first-page)")
        ->excludes(pdfFirst);
    CLI::Option* title = pdfCommand->add_option("--title", pdf.title, "document title (not with --setup)")
                             ->check([](const std::string& text) {
                                 return text.empty() ? std::string("the title is empty") : std::string();
                             });
    CLI::Option* setup = pdfCommand->add_option(
        "--setup", pdf.setup,
        "document information as Key=Value pairs separated by ; (Title, Author, Subject, Keywords, Creator; "
        "BilevelCoding=G4, KeepJpeg=Yes, GrayPages=Yes, PageSize=A4; not with --title)");
    pdfCommand->add_flag("--fit-a4", pdf.fitA4, "A4 pages with each image scaled to fit");
    pdfCommand->add_flag("--group4", pdf.group4,
                         "bilevel pages as CCITT Group 4 (smaller; the library's own PDF reader of older "
                         "installs reads only Group 3)");
    title->excludes(setup);

    fcnv::ExtractOptions extract;
    CLI::App* extractCommand = app.add_subcommand(
        "extract", "write every page's image of PDF files in its own encoding (JPEG, Group 4 TIFF or PNG)");
    extractCommand->add_option("FILE", extract.files, "PDF files")->required()->expected(1, -1);
    extractCommand
        ->add_option("-o,--output", extract.folder, "folder for the page images (made when missing)")
        ->required();
    AddPages(*extractCommand, extract.pages, "pages to write, as 2-4,7 or 5- or -3 (default: every page)");

    CLI::App* xpsCommand =
        app.add_subcommand("xps-available", "whether XPS output is possible here (prints yes or no)");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int status = app.exit(error);
        return status == 0 ? fcnv::kExitOk : fcnv::kExitUsage;
    }
    // Before any command makes a file: an interrupt from now on is handled by the run guard.
    fcnv::HoldStopSignals();

    if (*infoCommand) return fcnv::RunInfo(info);
    if (*loadCommand) return fcnv::RunLoad(load);
    if (*saveCommand) return fcnv::RunSave(save);
    if (*multiCommand) return fcnv::RunMulti(multi);
    if (*splitCommand) return fcnv::RunSplit(split);
    if (*pdfCommand) return fcnv::RunPdf(pdf);
    if (*extractCommand) return fcnv::RunExtract(extract);
    if (*xpsCommand) return fcnv::RunXpsAvailable();
    return fcnv::kExitUsage;
}
