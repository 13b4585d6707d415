// The imaging toolkit's records and statuses as this library relies on them: fixed sizes, the
// few offsets it reads or writes and the statuses it tells apart. Everything else belongs to
// the toolkit.
#pragma once

#include <cstdint>
#include <cstring>

namespace zq {

// Toolkit statuses: 1 or more is success. The library tells these failures apart.
constexpr int kToolkitFileWrite = -5;        // the output file could not be written
constexpr int kToolkitFileCreate = -295;     // the output file could not be created
constexpr int kToolkitPageNotFound = -310;   // the file has no such page

// Save format codes the library passes to L_SaveFile.
constexpr std::int32_t kFormatNone = 0;  // a format the toolkit does not write
constexpr std::int32_t kFormatTiff = 3;  // TIFF, uncompressed
constexpr std::int32_t kFormatBmp = 6;
constexpr std::int32_t kFormatTiffCompressed = 17;  // TIFF, Group 4 at 1 bit, else LZW
constexpr std::int32_t kFormatJpeg = 21;
constexpr std::int32_t kFormatBilevelTiff = 27;  // the Group 3 page file the PDF writer embeds
constexpr std::int32_t kFormatPng = 75;

// Every L_LoadFile call asks for this colour order (BGR) and these load flags.
constexpr int kLoadColorOrder = 4;
constexpr int kLoadFlags = 3;

template <std::size_t Size>
struct ToolkitRecord {
    // The size passed to the toolkit; the storage is 8-byte aligned and may be padded.
    static constexpr std::uint32_t kSize = static_cast<std::uint32_t>(Size);
    alignas(8) std::uint8_t bytes[Size];

    void Zero() { std::memset(bytes, 0, Size); }

    template <typename T>
    T Get(std::size_t offset) const {
        T value;
        std::memcpy(&value, bytes + offset, sizeof(T));
        return value;
    }

    template <typename T>
    void Set(std::size_t offset, T value) {
        std::memcpy(bytes + offset, &value, sizeof(T));
    }
};

// One image held by the toolkit.
struct BitmapRecord : ToolkitRecord<168> {};

// Load options: flags at 12 (callers add kLoadFlagAlways), page number from 1 at 20.
struct LoadOptionRecord : ToolkitRecord<44> {
    static constexpr std::uint32_t kLoadFlagAlways = 0x200000;
    std::uint32_t Flags() const { return Get<std::uint32_t>(12); }
    void SetFlags(std::uint32_t flags) { Set<std::uint32_t>(12, flags); }
    void SetPage(std::int32_t page) { Set<std::int32_t>(20, page); }
};

// Save options: flags at 12, page number at 20.
struct SaveOptionRecord : ToolkitRecord<1905> {
    static constexpr std::uint32_t kSaveFlagPage = 0x800;
    std::uint32_t Flags() const { return Get<std::uint32_t>(12); }
    void SetFlags(std::uint32_t flags) { Set<std::uint32_t>(12, flags); }
    void SetPage(std::int32_t page) { Set<std::int32_t>(20, page); }
};

// File information; the caller sets the size field at 0.
struct FileInfoRecord : ToolkitRecord<2172> {
    void Reset() {
        Zero();
        Set<std::uint32_t>(0, 2172);
    }
    std::int32_t Width() const { return Get<std::int32_t>(1032); }
    std::int32_t Height() const { return Get<std::int32_t>(1036); }
    std::int16_t BitsPerPixel() const { return Get<std::int16_t>(1040); }
    static constexpr std::size_t kPageCountOffset = 1104;
    std::int32_t PageCount() const { return Get<std::int32_t>(kPageCountOffset); }
    void SetPageCount(std::int32_t count) { Set<std::int32_t>(kPageCountOffset, count); }
    std::int32_t XResolution() const { return Get<std::int32_t>(1108); }
    std::int32_t YResolution() const { return Get<std::int32_t>(1112); }
};

static_assert(BitmapRecord::kSize == 168 && LoadOptionRecord::kSize == 44);
static_assert(SaveOptionRecord::kSize == 1905 && FileInfoRecord::kSize == 2172);

}  // namespace zq
