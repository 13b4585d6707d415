// What every example host does the same way: load the library by name and create a
// conversion object, turn command-line text into the library's UTF-16 strings, fetch a page
// as a DIB into a buffer of the right size, and write a DIB as a BMP file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ZqPmFcnv.h"
#if !defined(_WIN32)
#include "winapi.h"  // the platform layer: LoadLibraryW, messages, string conversion
#endif

namespace example {

using WideString = std::basic_string<WCHAR>;

// UTF-8 text (a command-line argument) as a UTF-16 string.
inline WideString Wide(const std::string& text) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (length <= 0) return WideString();
    WideString wide(static_cast<std::size_t>(length), WCHAR{0});
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &wide[0], length);
    wide.resize(static_cast<std::size_t>(length - 1));
    return wide;
}

// The library loaded by name from the application's folder and one conversion object. The
// object is released (never deleted) before the library is freed.
class Converter {
public:
    Converter() {
        module_ = LoadLibraryW(Wide("ZqPmFcnv.dll").c_str());
        if (module_ == nullptr) return;
        auto factory = reinterpret_cast<PFN_CreateImgFcnvClass>(
            reinterpret_cast<void*>(GetProcAddress(module_, "CreateImgFcnvClass")));
        if (factory != nullptr) object_ = factory();
    }
    ~Converter() {
        if (object_ != nullptr) object_->Release();
        if (module_ != nullptr) FreeLibrary(module_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Null when the library or one of its modules could not be loaded.
    IImgFcnv* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    HMODULE module_ = nullptr;
    IImgFcnv* object_ = nullptr;
};

// A buffer for one page: sized from the width, height and depth that the information query
// reports (or the depth the host asks for), with the library's own size helper.
inline std::vector<std::uint8_t> PageBuffer(std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel) {
    std::uint64_t bytes = ZqPmFcnvDibBufferSize(width, height, bitsPerPixel);
    if (bytes == 0) bytes = ZqPmFcnvDibBufferSize(width, height, 32);
    if (bytes == 0) bytes = ZQPMFCNV_MAX_DIB_BYTES;
    return std::vector<std::uint8_t>(static_cast<std::size_t>(bytes));
}

// Bytes the delivered DIB at the start of a buffer occupies: its 40-byte header, its colour
// table (biClrUsed entries) and its rows.
inline std::size_t DeliveredDibBytes(const std::vector<std::uint8_t>& dib) {
    BITMAPINFOHEADER header;
    std::memcpy(&header, dib.data(), sizeof header);
    const std::uint64_t rows = ZqPmFcnvDibRowBytes(static_cast<std::uint32_t>(header.biWidth), header.biBitCount) *
                               static_cast<std::uint64_t>(header.biHeight < 0 ? -header.biHeight : header.biHeight);
    return static_cast<std::size_t>(header.biSize + 4 * std::uint64_t{header.biClrUsed} + rows);
}

// Writes a delivered DIB as a BMP file: a 14-byte file header in front of the DIB.
inline bool WriteBmpFile(const std::vector<std::uint8_t>& dib, const std::string& path) {
    BITMAPINFOHEADER header;
    std::memcpy(&header, dib.data(), sizeof header);
    const std::size_t dibBytes = DeliveredDibBytes(dib);
    const std::uint32_t bitsOffset = 14 + header.biSize + 4 * header.biClrUsed;
    const std::uint32_t fileBytes = static_cast<std::uint32_t>(14 + dibBytes);
    std::uint8_t fileHeader[14] = {'B', 'M'};
    std::memcpy(fileHeader + 2, &fileBytes, 4);
    std::memcpy(fileHeader + 10, &bitsOffset, 4);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(fileHeader, 1, sizeof fileHeader, file) == sizeof fileHeader &&
                         std::fwrite(dib.data(), 1, dibBytes, file) == dibBytes;
    return std::fclose(file) == 0 && written;
}

// The folder of a path and its last component, for the folder-and-names file list.
inline std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : (slash == 0 ? std::string("/") : path.substr(0, slash));
}
inline std::string NameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The files of a command line as the list SaveMultiImageFile and ConvertFilesToPdf take:
// one folder and the names inside it. The files must share that folder.
class FileList {
public:
    bool Add(const std::string& path) {
        if (names_.empty()) folder_ = Wide(FolderOf(path));
        else if (Wide(FolderOf(path)) != folder_) return false;
        names_.push_back(Wide(NameOf(path)));
        return true;
    }
    // Every argument from the first-th on; false (and a message) when they do not share a folder.
    bool AddArguments(int argc, char** argv, int first) {
        for (int i = first; i < argc; ++i) {
            if (!Add(argv[i])) {
                std::fprintf(stderr, "the files must share one folder\n");
                return false;
            }
        }
        return true;
    }
    const ImageFileList* List() {
        pointers_.clear();
        for (const WideString& name : names_) pointers_.push_back(name.c_str());
        record_.folder = folder_.c_str();
        record_.nameCount = static_cast<std::int32_t>(names_.size());
        record_.reserved = 0;
        record_.names = pointers_.data();
        return &record_;
    }
    std::int32_t Count() const { return static_cast<std::int32_t>(names_.size()); }

private:
    WideString folder_;
    std::vector<WideString> names_;
    std::vector<const WCHAR*> pointers_;
    ImageFileList record_{};
};

}  // namespace example
