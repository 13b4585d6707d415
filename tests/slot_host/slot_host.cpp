// The calls of the slot host. It uses only the interface header and a few kernel functions
// (module loading, files, global memory), so that it builds without a C++ runtime.
#include "slot_host.h"

#if defined(_MSC_VER)
#include <windows.h>
#else
#include "winapi.h"
#endif

namespace {

constexpr unsigned kPathChars = 1024;
constexpr unsigned kBufferBytes = 64u << 20;

// folder + '\' + name (ASCII), in a static slot of its own per call site.
struct Path {
    WCHAR text[kPathChars];
    Path(const WCHAR* folder, const char* name) {
        unsigned n = 0;
        for (unsigned i = 0; folder[i] != 0 && n + 2 < kPathChars; ++i) text[n++] = folder[i];
        text[n++] = static_cast<WCHAR>('\\');
        for (unsigned i = 0; name[i] != 0 && n + 1 < kPathChars; ++i) text[n++] = static_cast<WCHAR>(name[i]);
        text[n] = 0;
    }
};

struct Log {
    HANDLE file = INVALID_HANDLE_VALUE;
    void Text(const char* text) {
        unsigned n = 0;
        while (text[n] != 0) ++n;
        DWORD written = 0;
        WriteFile(file, text, n, &written, nullptr);
    }
    void Number(long value) {
        char digits[12];
        int n = 0;
        unsigned long magnitude = value < 0 ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
        do {
            digits[n++] = static_cast<char>('0' + static_cast<int>(magnitude % 10u));
            magnitude /= 10u;
        } while (magnitude != 0);
        if (value < 0) digits[n++] = '-';
        char text[12];
        for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
        text[n] = 0;
        Text(text);
    }
    void Line(const char* call, long result) {
        Text(call);
        Text(" ");
        Number(result);
        Text("\n");
    }
};

bool WriteWhole(const WCHAR* path, const void* data, unsigned size) {
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool done = WriteFile(file, data, size, &written, nullptr) != 0 && written == size;
    CloseHandle(file);
    return done;
}

unsigned Read32(const unsigned char* p) {
    return static_cast<unsigned>(p[0]) | static_cast<unsigned>(p[1]) << 8 | static_cast<unsigned>(p[2]) << 16 |
           static_cast<unsigned>(p[3]) << 24;
}

// Bytes of the packed DIB at the start of a buffer: header, colour table, padded rows.
unsigned DibBytes(const unsigned char* dib) {
    const unsigned header = Read32(dib);
    const unsigned width = Read32(dib + 4);
    unsigned height = Read32(dib + 8);
    if (static_cast<int>(height) < 0) height = 0u - height;
    const unsigned bits = static_cast<unsigned>(dib[14]) | static_cast<unsigned>(dib[15]) << 8;
    unsigned colours = Read32(dib + 32);
    if (colours == 0 && bits <= 8) colours = 1u << bits;
    const unsigned masks = Read32(dib + 16) == 3 && header == 40 ? 12u : 0u;
    const unsigned row = (width * bits + 31u) / 32u * 4u;
    return header + masks + colours * 4u + row * height;
}

// Logs a load's result and, when it succeeded, keeps its DIB as a file.
void KeepDib(Log& log, const char* call, FcnvResult result, const unsigned char* buffer, const WCHAR* output,
             const char* name) {
    log.Line(call, result);
    if (result == FCNV_OK) {
        Path path(output, name);
        if (!WriteWhole(path.text, buffer, DibBytes(buffer))) log.Line("cannot write a DIB file", 0);
    }
}

void Describe(Log& log, const char* call, FcnvResult result, int width, int height, short bits, int pages) {
    log.Text(call);
    log.Text(" ");
    log.Number(result);
    if (result == FCNV_OK) {
        log.Text(" ");
        log.Number(width);
        log.Text("x");
        log.Number(height);
        log.Text(" bits ");
        log.Number(bits);
        log.Text(" pages ");
        log.Number(pages);
    }
    log.Text("\n");
}

}  // namespace

PFN_CreateImgFcnvClass FactoryByName() {
    HMODULE library = LoadLibraryW(HOST_TEXT("ZqPmFcnv.dll"));
    if (library == nullptr) return nullptr;
    return reinterpret_cast<PFN_CreateImgFcnvClass>(
        reinterpret_cast<void*>(GetProcAddress(library, "CreateImgFcnvClass")));
}

int RunSlots(PFN_CreateImgFcnvClass create, const WCHAR* samples, const WCHAR* output) {
    Log log;
    Path logPath(output, "results.txt");
    log.file = CreateFileW(logPath.text, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log.file == INVALID_HANDLE_VALUE) return 2;
    if (create == nullptr) return 3;
    IImgFcnv* object = create();
    if (object == nullptr) return 4;
    HGLOBAL block = GlobalAlloc(GMEM_FIXED, kBufferBytes);
    unsigned char* buffer = static_cast<unsigned char*>(GlobalLock(block));
    if (buffer == nullptr) return 5;

    const Path colour(samples, "scan-01-colour.jpg");
    const Path gray(samples, "scan-03-gray.jpg");
    const Path bilevel(samples, "scan-04-bilevel.tif");
    int width = 0, height = 0, pages = 0;
    short bits = 0;

    // Each result is taken before it is logged with the values the call wrote.
    FcnvResult result = object->GetImageInfo(colour.text, &width, &height, &bits, &pages);
    Describe(log, "GetImageInfo colour", result, width, height, bits, pages);
    result = object->GetImageInfoEx(bilevel.text, &width, &height, &bits, &pages, 1);
    Describe(log, "GetImageInfoEx bilevel 1", result, width, height, bits, pages);
    log.Line("GetImageInfoEx bilevel 2", object->GetImageInfoEx(bilevel.text, &width, &height, &bits, &pages, 2));

    object->SetLoadBitsPerPixel(0);
    KeepDib(log, "LoadImageFile gray", object->LoadImageFile(gray.text, buffer, kBufferBytes), buffer, output,
            "gray.dib");
    log.Line("LoadImageFile gray small buffer", object->LoadImageFile(gray.text, buffer, 100));
    object->SetLoadBitsPerPixel(1);
    KeepDib(log, "LoadImageFile colour at 1 bit", object->LoadImageFile(colour.text, buffer, kBufferBytes),
            buffer, output, "colour-1bit.dib");
    object->SetLoadBitsPerPixel(0);

    // Saves of the gray page in each type the slot takes.
    KeepDib(log, "LoadImageFile gray again", object->LoadImageFile(gray.text, buffer, kBufferBytes), buffer,
            output, "gray-again.dib");
    const unsigned grayBytes = DibBytes(buffer);
    const Path png(output, "gray.png");
    log.Line("SaveImageFile png", object->SaveImageFile(buffer, grayBytes, false, png.text, IMG_FILE_PNG, 0));
    const Path tif(output, "gray-bilevel.tif");
    log.Line("SaveImageFile tiff bilevel", object->SaveImageFile(buffer, grayBytes, true, tif.text, IMG_FILE_TIFF, 1));
    const Path jpg(output, "gray.jpg");
    log.Line("SaveImageFile jpeg", object->SaveImageFile(buffer, grayBytes, false, jpg.text, IMG_FILE_JPEG, 2));
    const Path bmp(output, "gray.bmp");
    log.Line("SaveImageFile bmp", object->SaveImageFile(buffer, grayBytes, false, bmp.text, IMG_FILE_BMP, 0));
    log.Line("SaveImageFile bad type", object->SaveImageFile(buffer, grayBytes, false, bmp.text, 99, 0));

    // A multi-page TIFF of three files, walked page by page and split.
    const WCHAR* multiNames[] = {HOST_TEXT("scan-04-bilevel.tif"), HOST_TEXT("scan-03-gray.jpg"),
                                 HOST_TEXT("scan-05-bilevel.tif")};
    ImageFileList multiList = {samples, 3, 0, multiNames};
    const Path multi(output, "multi.tif");
    log.Line("SaveMultiImageFile tiff",
             object->SaveMultiImageFile(&multiList, 3, false, multi.text, IMG_FILE_TIFF, 1, nullptr, 0));
    KeepDib(log, "OpenPageFile multi", object->OpenPageFile(multi.text, buffer, kBufferBytes), buffer, output,
            "page-1.dib");
    KeepDib(log, "LoadPage 2", object->LoadPage(2, buffer, kBufferBytes), buffer, output, "page-2.dib");
    KeepDib(log, "LoadPage 3", object->LoadPage(3, buffer, kBufferBytes), buffer, output, "page-3.dib");
    log.Line("LoadPage 4", object->LoadPage(4, buffer, kBufferBytes));
    object->ClosePageFile();
    log.Line("LoadPage after ClosePageFile", object->LoadPage(1, buffer, kBufferBytes));
    const Path split(output, "split");
    pages = 0;
    result = object->SplitToBmpFiles(multi.text, split.text, &pages, nullptr, 0);
    log.Line("SplitToBmpFiles multi", result);
    log.Line("SplitToBmpFiles pages", pages);

    // Every sample in one PDF, and its first page loaded back as a DIB.
    const WCHAR* pdfNames[] = {HOST_TEXT("scan-01-colour.jpg"), HOST_TEXT("scan-02-colour.jpg"),
                               HOST_TEXT("scan-03-gray.jpg"),   HOST_TEXT("scan-04-bilevel.tif"),
                               HOST_TEXT("scan-05-bilevel.tif"), HOST_TEXT("scan-06-chart.png")};
    ImageFileList pdfList = {samples, 6, 0, pdfNames};
    const Path pdf(output, "scans.pdf");
    log.Line("ConvertFilesToPdf", object->ConvertFilesToPdf(&pdfList, 6, false, pdf.text, 3, nullptr, 0));
    result = object->GetImageInfo(pdf.text, &width, &height, &bits, &pages);
    Describe(log, "GetImageInfo pdf", result, width, height, bits, pages);
    KeepDib(log, "LoadImageFile pdf page", object->LoadImageFile(pdf.text, buffer, kBufferBytes), buffer, output,
            "pdf-page-1.dib");

    // A document that only the toolkit reads (cross-reference streams, Group 4 pages): the
    // information, a load and the page walk go on through the toolkit's PDF format.
    const Path toolkitPdf(samples, "scans-xref-streams.pdf");
    result = object->GetImageInfoEx(toolkitPdf.text, &width, &height, &bits, &pages, 4);
    Describe(log, "GetImageInfoEx toolkit pdf 4", result, width, height, bits, pages);
    KeepDib(log, "LoadImageFile toolkit pdf", object->LoadImageFile(toolkitPdf.text, buffer, kBufferBytes), buffer,
            output, "toolkit-pdf.dib");
    KeepDib(log, "OpenPageFile toolkit pdf", object->OpenPageFile(toolkitPdf.text, buffer, kBufferBytes), buffer,
            output, "toolkit-pdf-page-1.dib");
    const char* toolkitPages[] = {"toolkit-pdf-page-2.dib", "toolkit-pdf-page-3.dib", "toolkit-pdf-page-4.dib",
                                  "toolkit-pdf-page-5.dib", "toolkit-pdf-page-6.dib"};
    for (int page = 2; page <= 6; ++page)
        KeepDib(log, "LoadPage toolkit pdf", object->LoadPage(page, buffer, kBufferBytes), buffer, output,
                toolkitPages[page - 2]);
    log.Line("LoadPage toolkit pdf 7", object->LoadPage(7, buffer, kBufferBytes));
    object->ClosePageFile();

    // A PDF name outside the thread's ANSI code page (UTF-8 natively, 1252 under Wine): the
    // writer cannot open it under that name. The answer has a file of its own.
    Log ansi;
    Path ansiPath(output, "ansi.txt");
    ansi.file = CreateFileW(ansiPath.text, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    WCHAR japanese[kPathChars];
    {
        const Path folder(output, "");
        unsigned n = 0;
        while (folder.text[n] != 0) {
            japanese[n] = folder.text[n];
            ++n;
        }
        const WCHAR name[] = {0x65E5, 0x672C, 0x8A9E, '.', 'p', 'd', 'f', 0};
        for (unsigned i = 0; i < sizeof name / sizeof name[0]; ++i) japanese[n + i] = name[i];
    }
    ansi.Line("ConvertFilesToPdf Japanese name", object->ConvertFilesToPdf(&pdfList, 1, false, japanese, 3, nullptr, 0));
    CloseHandle(ansi.file);

    // XPS output depends on the machine's printers: its answer has a file of its own.
    Log xps;
    Path xpsPath(output, "xps.txt");
    xps.file = CreateFileW(xpsPath.text, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    xps.Line("IsXpsWriterInstalled", object->IsXpsWriterInstalled() ? 1 : 0);
    CloseHandle(xps.file);

    object->Release();

#if defined(_MSC_VER)
    // Slot 0 of a second object, called by its position: destroys and frees the object and
    // returns it. Its answer has a file of its own: natively slot 0 is another destructor.
    IImgFcnv* second = create();
    if (second == nullptr) return 4;
    typedef void*(__thiscall * ScalarDeletingDestructor)(void* self, unsigned flags);
    ScalarDeletingDestructor* table = *reinterpret_cast<ScalarDeletingDestructor**>(second);
    Log slot0;
    Path slot0Path(output, "slot0.txt");
    slot0.file = CreateFileW(slot0Path.text, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    slot0.Line("ScalarDeletingDestructor returns the object", table[0](second, 1) == second ? 1 : 0);
    CloseHandle(slot0.file);
#endif

    GlobalUnlock(block);
    GlobalFree(block);
    CloseHandle(log.file);
    return 0;
}
