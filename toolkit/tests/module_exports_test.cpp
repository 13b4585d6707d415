// The two modules as a host binds them: loaded by file name, every one of the fifteen
// functions resolved by name, and a save, load and hand-over made through them alone.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

#include "support/toolkit_test_support.h"

using namespace ltkit_test;

namespace {

// Loads the two shared modules at run time and calls them purely through looked-up function
// pointers, as a host program would. Module owns one library handle, and Get turns a name into a
// typed pointer that is valid while the Module lives. One test resolves the names; the other saves
// a two-page TIFF, queries and reloads it, reduces the image to 1 bit and takes the DIB block
// over. The bitmap record is reused between saving and loading, so it is freed in between.
class Module {
public:
    explicit Module(const char* name) {
        const char* bin = std::getenv("ZQ_BIN_DIR");
        const std::string path = std::string(bin != nullptr ? bin : ".") + "/" + name;
        // RTLD_NOW resolves the library's function references at load, so an unresolved one fails
        // here and not at a later call. The failure is only stored; callers have to check ok().
        handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    ~Module() {
        if (handle_ != nullptr) dlclose(handle_);
    }
    // A copy would hold the same handle, and both destructors would close it.
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    bool ok() const { return handle_ != nullptr; }
    template <typename F>
    F Get(const char* name) const {
        // The cast checks nothing: F has to match the real signature, and an unknown name gives
        // null.
        return reinterpret_cast<F>(dlsym(handle_, name));
    }

private:
    void* handle_ = nullptr;
};

TEST(ModuleExports, EveryFunctionResolvesByName) {
    Module file("Ltfil15u.so"), kernel("Ltkrn15u.so");
    ASSERT_TRUE(file.ok()) << dlerror();
    ASSERT_TRUE(kernel.ok()) << dlerror();
    for (const char* name : {"L_FileInfo", "L_LoadFile", "L_GetDefaultLoadFileOption", "L_SaveFile",
                             "L_GetDefaultSaveFileOption", "L_LoadBitmapResize", "L_LoadBitmap",
                             "L_SaveBitmap", "L_SavePdfPageImage"})
        EXPECT_NE(file.Get<void*>(name), nullptr) << name;
    for (const char* name : {"L_ConvertFromDIB", "L_ChangeToDIB", "L_FreeBitmap", "L_AccessBitmap", "L_ReleaseBitmap",
                             "L_GetBitmapRow", "L_ColorResBitmap"})
        EXPECT_NE(kernel.Get<void*>(name), nullptr) << name;
}

TEST(ModuleExports, SaveLoadAndHandOverThroughTheExports) {
    Module file("Ltfil15u.so"), kernel("Ltkrn15u.so");
    ASSERT_TRUE(file.ok() && kernel.ok());
    // decltype only reads the declared type, so the test needs no link to the function itself; the
    // call goes through the loaded module.
    auto convertFromDib = kernel.Get<decltype(&L_ConvertFromDIB)>("L_ConvertFromDIB");
    auto changeToDib = kernel.Get<decltype(&L_ChangeToDIB)>("L_ChangeToDIB");
    auto freeBitmap = kernel.Get<decltype(&L_FreeBitmap)>("L_FreeBitmap");
    auto colorRes = kernel.Get<decltype(&L_ColorResBitmap)>("L_ColorResBitmap");
    auto defaultLoad = file.Get<decltype(&L_GetDefaultLoadFileOption)>("L_GetDefaultLoadFileOption");
    auto defaultSave = file.Get<decltype(&L_GetDefaultSaveFileOption)>("L_GetDefaultSaveFileOption");
    auto fileInfo = file.Get<decltype(&L_FileInfo)>("L_FileInfo");
    auto loadFile = file.Get<decltype(&L_LoadFile)>("L_LoadFile");
    auto saveFile = file.Get<decltype(&L_SaveFile)>("L_SaveFile");

    TempDir dir;
    const WideString path = Wide(dir.path("through_exports.tif"));
    const TestImage im = MakeImage(50, 20, 24);
    const std::vector<std::uint8_t> dib = PackedDib(im);
    BitmapRecord bitmap{};
    // At 24 bits there is no palette, so the pixels start right after the 40-byte header.
    ASSERT_EQ(convertFromDib(&bitmap, 168, reinterpret_cast<const BITMAPINFO*>(dib.data()), dib.data() + 40), 1);
    SaveOptionRecord save;
    ASSERT_EQ(defaultSave(&save, 1905), 1);
    // Two pages, as a multi-page save sequence makes them; the second is reduced to 1 bit.
    for (int page = 1; page <= 2; ++page) {
        // The page flag is added to the flags the defaults call filled in, so that call has to
        // come first.
        save.flags |= SAVEOPTION_PAGE;
        save.pageNumber = page;
        ASSERT_EQ(saveFile(path.c_str(), &bitmap, 17, page == 2 ? 1 : 0, 0, 4, nullptr, nullptr, &save), 1);
    }
    freeBitmap(&bitmap);

    LoadOptionRecord load;
    ASSERT_EQ(defaultLoad(&load, 44), 1);
    load.flags |= 0x200000;
    load.pageNumber = 2;
    FileInfoRecord info{};
    info.structSize = 2172;
    ASSERT_EQ(fileInfo(path.c_str(), &info, 2172, 1, &load), 1);
    std::int32_t width, height, pages;
    std::uint16_t bits;
    // Fields are copied from fixed byte offsets instead of being read by member name, which pins
    // the binary layout a host depends on.
    std::memcpy(&width, reinterpret_cast<const std::uint8_t*>(&info) + 1032, 4);
    std::memcpy(&height, reinterpret_cast<const std::uint8_t*>(&info) + 1036, 4);
    std::memcpy(&bits, reinterpret_cast<const std::uint8_t*>(&info) + 1040, 2);
    std::memcpy(&pages, reinterpret_cast<const std::uint8_t*>(&info) + 1104, 4);
    EXPECT_EQ(width, 50);
    EXPECT_EQ(height, 20);
    EXPECT_EQ(bits, 1);
    EXPECT_EQ(pages, 2);
    load.pageNumber = 3;
    // The file holds two pages, so asking for a third must return this error.
    EXPECT_EQ(fileInfo(path.c_str(), &info, 2172, 1, &load), -310);

    load.pageNumber = 1;
    ASSERT_EQ(loadFile(path.c_str(), &bitmap, 168, 0, 4, 3, nullptr, nullptr, &load, nullptr), 1);
    ASSERT_EQ(colorRes(&bitmap, &bitmap, 168, 1, 1, nullptr, nullptr, 0, nullptr, nullptr), 1);
    HGLOBAL block = changeToDib(&bitmap, 0);
    ASSERT_NE(block, nullptr);
    const auto* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(block));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->biSize, 40u);
    EXPECT_EQ(header->biWidth, 50);
    EXPECT_EQ(header->biHeight, 20);
    EXPECT_EQ(header->biBitCount, 1);
    // Header 40, two palette entries of 4 bytes, then 20 rows: 50 pixels at 1 bit round up to 64
    // bits, or 8 bytes a row, for 208 in total.
    EXPECT_EQ(GlobalSize(block), 40u + 8u + 8u * 20u);
    GlobalUnlock(block);
    GlobalFree(block);
    freeBitmap(&bitmap);  // after the hand-over, and once more: both harmless
    freeBitmap(&bitmap);
    BitmapRecord zeroed{};
    freeBitmap(&zeroed);
}

}  // namespace
