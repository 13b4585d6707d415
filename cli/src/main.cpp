// fcnv: a command-line host of the conversion library. Every operation of the interface
// from a shell; see README.md for the commands.
#include <CLI/CLI.hpp>

#include "commands.h"
#include "result_text.h"

namespace {

const std::vector<std::string> kSaveTypes = {"bmp", "png", "jpg", "tif", "xps"};

void AddOutputOptions(CLI::App& command, fcnv::OutputOptions& options) {
    command.add_option("--type", options.type, "output type")->required()->check(CLI::IsMember(kSaveTypes));
    command.add_flag("--bilevel", options.bilevel, "write 1 bit per pixel");
    command.add_option("--quality", options.quality, "JPEG quality level, 1 (finest) to 5 (smallest file); default 3")
        ->check(CLI::Range(1, 5));
    command.add_flag("--compress", options.compress, "TIFF: CCITT G4 for 1-bit pages, LZW otherwise");
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"fcnv: image information, loading, conversion and PDF output through ZqPmFcnv"};
    app.set_version_flag("--version", "fcnv 1.0");
    app.require_subcommand(1);
    app.fallthrough(false);

    fcnv::InfoOptions info;
    CLI::App* infoCommand = app.add_subcommand("info", "width, height, bits per pixel and page count of a file");
    infoCommand->add_option("FILE", info.file, "image or PDF file")->required();
    infoCommand->add_option("--page", info.page, "page to describe, 1 for the first")->check(CLI::PositiveNumber);
    infoCommand->add_flag("--json", info.json, "one JSON object instead of text");

    fcnv::LoadOptions load;
    CLI::App* loadCommand = app.add_subcommand("load", "load a page as a DIB and write it as a BMP file");
    loadCommand->add_option("FILE", load.file, "image or PDF file")->required();
    loadCommand->add_option("-o,--output", load.output, "BMP file to write")->required();
    loadCommand->add_option("--page", load.page, "page to load, 1 for the first")->check(CLI::PositiveNumber);
    loadCommand->add_option("--bits", load.bitsPerPixel, "bits per pixel of the first page (0: the file's own)")
        ->check(CLI::IsMember({0, 1, 4, 8, 24, 32}));

    fcnv::SaveOptions save;
    CLI::App* saveCommand = app.add_subcommand("save", "load a file as a DIB and save it in another type");
    saveCommand->add_option("IN", save.input, "image or PDF file")->required();
    saveCommand->add_option("OUT", save.output, "file to write (the type's extension is added when OUT has none)")
        ->required();
    AddOutputOptions(*saveCommand, save.format);

    fcnv::MultiOptions multi;
    CLI::App* multiCommand = app.add_subcommand("multi", "write files as the pages of one TIFF or XPS file");
    multiCommand->add_option("OUT", multi.output, "file to write")->required();
    multiCommand->add_option("FILE", multi.files, "input files, in page order")->required()->expected(1, -1);
    AddOutputOptions(*multiCommand, multi.format);

    fcnv::SplitOptions split;
    CLI::App* splitCommand = app.add_subcommand("split", "write every page of a file as a numbered BMP file");
    splitCommand->add_option("FILE", split.file, "image file")->required();
    splitCommand->add_option("OUTDIR", split.folder, "existing folder for the BMP files")->required();

    fcnv::PdfOptions pdf;
    CLI::App* pdfCommand = app.add_subcommand("pdf", "convert files into one PDF document, one page each");
    pdfCommand->add_option("OUT", pdf.output, "PDF file to write")->required();
    pdfCommand->add_option("FILE", pdf.files, "input files, in page order")->required()->expected(1, -1);
    pdfCommand->add_flag("--bilevel", pdf.bilevel, "store every page with 1 bit per pixel");
    pdfCommand->add_option("--quality", pdf.quality, "JPEG quality level of colour pages, 1 (finest) to 5 (smallest file); default 3")
        ->check(CLI::Range(1, 5));
    CLI::Option* title = pdfCommand->add_option("--title", pdf.title, "document title")->check(
        [](const std::string& text) { return text.empty() ? std::string("the title is empty") : std::string(); });
    CLI::Option* setup = pdfCommand->add_option(
        "--setup", pdf.setup, "document information as Key=Value pairs (Title, Author, Subject, Keywords, Creator)");
    CLI::Option* fitA4 = pdfCommand->add_flag("--fit-a4", pdf.fitA4, "A4 pages with each image scaled to fit");
    title->excludes(setup);
    fitA4->excludes(title)->excludes(setup);

    CLI::App* xpsCommand =
        app.add_subcommand("xps-available", "whether XPS output is possible here (prints yes or no)");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int status = app.exit(error);
        return status == 0 ? fcnv::kExitOk : fcnv::kExitUsage;
    }

    if (*infoCommand) return fcnv::RunInfo(info);
    if (*loadCommand) return fcnv::RunLoad(load);
    if (*saveCommand) return fcnv::RunSave(save);
    if (*multiCommand) return fcnv::RunMulti(multi);
    if (*splitCommand) return fcnv::RunSplit(split);
    if (*pdfCommand) return fcnv::RunPdf(pdf);
    if (*xpsCommand) return fcnv::RunXpsAvailable();
    return fcnv::kExitUsage;
}
