/*
 * Loads the writer module and forwards calls to it through one process-wide table of function
 * pointers. BindPdfWriter fills the table all or nothing and UnbindPdfWriter empties it. The
 * pdfwriter wrappers test their pointer on each call, so a call before binding or after unbinding
 * returns 0, which reads as a failure of the writer.
 */
#include "frame/pdf_writer_binding.h"

#include "frame/module_binding.h"
#include "winapi.h"

namespace zq {
namespace {

using PFN_Open = std::int32_t (*)(const char* path);
using PFN_OpenOverWrite = std::int32_t (*)(const char* path, std::int32_t overwrite);
using PFN_Setup = std::int32_t (*)(std::int32_t mode, const char* text);
using PFN_FileWrite = std::int32_t (*)(const char* pagePath, const PdfPageRecord* page);
using PFN_Close = std::int32_t (*)();

struct PdfWriterFunctions {
    PFN_Open open = nullptr;
    PFN_OpenOverWrite openOverWrite = nullptr;
    PFN_Setup setup = nullptr;
    PFN_FileWrite fileWrite = nullptr;
    PFN_Close close = nullptr;
};

PdfWriterFunctions g_writer;
HMODULE g_writerModule = nullptr;

std::initializer_list<ProcBinding> WriterBindings() {
    // Copying an initializer_list does not copy its array; static storage keeps the array alive
    // after the return.
    static const std::initializer_list<ProcBinding> bindings = {
        Bind("ZqImgPdfOpen", g_writer.open),
        Bind("ZqImgPdfOpenOverWrite", g_writer.openOverWrite),
        Bind("ZqImgPdfSetup", g_writer.setup),
        Bind("ZqImgPdfFileWrite", g_writer.fileWrite),
        Bind("ZqImgPdfClose", g_writer.close),
    };
    return bindings;
}

}  // namespace

bool BindPdfWriter() {
    if (g_writerModule != nullptr) return true;
    g_writerModule = LoadRunTimeModule(WIDE("ZqImgPdf.dll"));
    if (g_writerModule == nullptr) return false;
    if (ResolveProcs(g_writerModule, WriterBindings())) return true;
    // Also drops the functions that did resolve, and the null handle lets a later call try the
    // load afresh.
    UnbindPdfWriter();
    return false;
}

void UnbindPdfWriter() {
    // The pointers go first, so none is left aiming into unloaded code.
    ClearProcs(WriterBindings());
    if (g_writerModule != nullptr) FreeLibrary(g_writerModule);
    g_writerModule = nullptr;
}

namespace pdfwriter {

std::int32_t OpenOverWrite(const char* path, std::int32_t overwrite) {
    return g_writer.openOverWrite ? g_writer.openOverWrite(path, overwrite) : 0;
}

std::int32_t Setup(std::int32_t mode, const char* text) {
    return g_writer.setup ? g_writer.setup(mode, text) : 0;
}

std::int32_t FileWrite(const char* pagePath, const PdfPageRecord* page) {
    return g_writer.fileWrite ? g_writer.fileWrite(pagePath, page) : 0;
}

std::int32_t Close() { return g_writer.close ? g_writer.close() : 0; }

}  // namespace pdfwriter
}  // namespace zq
