#include "frame/toolkit_binding.h"

#include "frame/module_binding.h"

namespace zq {
namespace {

ToolkitFileFunctions g_file;
ToolkitKernelFunctions g_kernel;
// A non-null handle means loaded, not complete: pointers in the matching table may still be null.
HMODULE g_fileModule = nullptr;
HMODULE g_kernelModule = nullptr;

std::initializer_list<ProcBinding> FileBindings() {
    // Static because the returned copy shares this array instead of owning one; the entries point
    // into g_file, whose address never changes.
    static const std::initializer_list<ProcBinding> bindings = {
        Bind("L_FileInfo", g_file.fileInfo),
        Bind("L_LoadFile", g_file.loadFile),
        Bind("L_GetDefaultLoadFileOption", g_file.getDefaultLoadFileOption),
        Bind("L_SaveFile", g_file.saveFile),
        Bind("L_GetDefaultSaveFileOption", g_file.getDefaultSaveFileOption),
        Bind("L_LoadBitmapResize", g_file.loadBitmapResize),
        Bind("L_LoadBitmap", g_file.loadBitmap),
        Bind("L_SaveBitmap", g_file.saveBitmap),
    };
    return bindings;
}

std::initializer_list<ProcBinding> KernelBindings() {
    static const std::initializer_list<ProcBinding> bindings = {
        Bind("L_ConvertFromDIB", g_kernel.convertFromDib),
        Bind("L_ChangeToDIB", g_kernel.changeToDib),
        Bind("L_FreeBitmap", g_kernel.freeBitmap),
        Bind("L_AccessBitmap", g_kernel.accessBitmap),
        Bind("L_ReleaseBitmap", g_kernel.releaseBitmap),
        Bind("L_GetBitmapRow", g_kernel.getBitmapRow),
        Bind("L_ColorResBitmap", g_kernel.colorResBitmap),
    };
    return bindings;
}

// A module that is already loaded counts as bound, even if some function was missing:
// the functions that resolved stay usable, the rest count as returning 0.
bool BindToolkitModule(const WCHAR* name, HMODULE& module,
                       std::initializer_list<ProcBinding> bindings) {
    // Resolving is not repeated here: if a function was missing, the first call returns false and
    // the next returns true.
    if (module != nullptr) return true;
    module = LoadRunTimeModule(name);
    if (module == nullptr) return false;
    return ResolveProcs(module, bindings);
}

void UnbindToolkitModule(HMODULE& module, std::initializer_list<ProcBinding> bindings) {
    // Clearing before FreeLibrary leaves no pointer into unloaded code, and the wrappers fall back
    // to their unbound result.
    ClearProcs(bindings);
    if (module != nullptr) FreeLibrary(module);
    module = nullptr;
}

}  // namespace

bool BindImagingToolkit() {
    // Both results are taken before they are combined, so a missing file module does not keep the
    // kernel functions from being bound.
    const bool file = BindToolkitModule(WIDE("Ltfil15u.dll"), g_fileModule, FileBindings());
    const bool kernel = BindToolkitModule(WIDE("Ltkrn15u.dll"), g_kernelModule, KernelBindings());
    return file && kernel;
}

void UnbindImagingToolkit() {
    UnbindToolkitModule(g_fileModule, FileBindings());
    UnbindToolkitModule(g_kernelModule, KernelBindings());
}

namespace toolkit {

int FileInfo(const WCHAR* path, FileInfoRecord* info, std::uint32_t flags,
             LoadOptionRecord* options) {
    if (g_file.fileInfo == nullptr) return 0;
    // kSize is the record's size without padding: 2172 here, while sizeof gives 2176 because of
    // the 8-byte alignment.
    return g_file.fileInfo(path, info, FileInfoRecord::kSize, flags, options);
}

int LoadFile(const WCHAR* path, BitmapRecord* bitmap, int bitsPerPixel, LoadOptionRecord* options,
             FileInfoRecord* info) {
    if (g_file.loadFile == nullptr) return 0;
    return g_file.loadFile(path, bitmap, BitmapRecord::kSize, bitsPerPixel, kLoadColorOrder, kLoadFlags,
                           nullptr, nullptr, options, info);
}

int GetDefaultLoadFileOption(LoadOptionRecord* options) {
    if (g_file.getDefaultLoadFileOption == nullptr) return 0;
    return g_file.getDefaultLoadFileOption(options, LoadOptionRecord::kSize);
}

int DefaultLoadOptions(LoadOptionRecord* options) {
    options->Zero();
    const int status = GetDefaultLoadFileOption(options);
    options->SetFlags(options->Flags() | LoadOptionRecord::kLoadFlagAlways);
    return status;
}

int SaveFile(const WCHAR* path, BitmapRecord* bitmap, int format, int bitsPerPixel,
             int qualityFactor, std::uint32_t flags, SaveOptionRecord* options) {
    if (g_file.saveFile == nullptr) return 0;
    return g_file.saveFile(path, bitmap, format, bitsPerPixel, qualityFactor, flags, nullptr,
                           nullptr, options);
}

int GetDefaultSaveFileOption(SaveOptionRecord* options) {
    if (g_file.getDefaultSaveFileOption == nullptr) return 0;
    // The same size rule as for file information: 1905 is passed, not the padded 1912.
    return g_file.getDefaultSaveFileOption(options, SaveOptionRecord::kSize);
}

int DefaultSaveOptions(SaveOptionRecord* options) {
    options->Zero();
    return GetDefaultSaveFileOption(options);
}

int ConvertFromDib(BitmapRecord* bitmap, const BITMAPINFO* header, const std::uint8_t* bits) {
    if (g_kernel.convertFromDib == nullptr) return 0;
    return g_kernel.convertFromDib(bitmap, BitmapRecord::kSize, header, bits);
}

HGLOBAL ChangeToDib(BitmapRecord* bitmap) {
    // The result is a memory handle, not a status, so null takes the place of 0.
    if (g_kernel.changeToDib == nullptr) return nullptr;
    return g_kernel.changeToDib(bitmap, 0);
}

void FreeBitmap(BitmapRecord* bitmap) {
    // CLeadBitmap's destructor calls this even when the toolkit was never bound, so a missing
    // function must be harmless.
    if (g_kernel.freeBitmap != nullptr) g_kernel.freeBitmap(bitmap);
}

int ColorResBitmap(BitmapRecord* source, BitmapRecord* destination, int bitsPerPixel,
                   std::uint32_t flags) {
    if (g_kernel.colorResBitmap == nullptr) return 0;
    // No palettes, callback or user data are passed and the colour count is 0; the caller chooses
    // just the depth and the flags.
    return g_kernel.colorResBitmap(source, destination, BitmapRecord::kSize, bitsPerPixel, flags,
                                   nullptr, nullptr, 0, nullptr, nullptr);
}

}  // namespace toolkit
}  // namespace zq
