// Exhausted memory inside the platform layer: each export that allocates, with every one of
// its allocations failed in turn, answers with its failure value and ERROR_NOT_ENOUGH_MEMORY
// (or copes and succeeds); no exception ever leaves one of these C functions.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "failing_allocator.h"
#include "scratch_folder.h"
#include "winapi.h"

namespace {

// Each row that prints opens its context under this name, so the job goes through the XPS path and
// needs no installed printer of the test's own choosing.
const WCHAR kXpsPrinter[] = WIDE("Microsoft XPS Document Writer");

// What a call needs. The paths and pixels are made once; what a row's preparation opens
// before an attempt is released after it, with memory to spare.
struct Scratch {
    WideString folder;  // ends with a slash
    WideString fileA;
    WideString fileB;
    WideString image;   // a 2 x 2 BMP file
    WideString output;  // where print jobs write
    WideString platformLayer;  // libwinapi.so beside the program, by its (long) full path
    // Reserved with the fixture, so the EnumPrintersW row can offer all 65536 bytes at once: no
    // size query comes first, and the buffer's own allocation is not counted in the sweep.
    std::vector<BYTE> printerBuffer = std::vector<BYTE>(1 << 16);
    WCHAR text[MAX_PATH] = {};
    char narrow[MAX_PATH] = {};
    BITMAPINFO bitmapInfo = {};
    BYTE pixels[16] = {};  // 2 rows of 2 pixels at 24 bits, padded to 8 bytes

    // The empty values differ because CreateFileW reports failure as INVALID_HANDLE_VALUE and the
    // other makers as null. Release tells open from empty by them, so a preparation that stops
    // halfway needs no cleanup of its own.
    HANDLE file = INVALID_HANDLE_VALUE;
    HANDLE mapping = nullptr;
    HMODULE module = nullptr;
    HDC printer = nullptr;
    HDC memory = nullptr;
    HBITMAP bitmap = nullptr;

    // Closes what is open and puts each handle back to its empty value, so a second call does
    // nothing. The memory context goes before the bitmap, since GDI does not delete a bitmap that
    // is still selected into a context.
    void Release() {
        if (mapping != nullptr) CloseHandle(mapping);
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        if (module != nullptr) FreeLibrary(module);
        if (memory != nullptr) DeleteDC(memory);
        if (bitmap != nullptr) DeleteObject(bitmap);
        if (printer != nullptr) DeleteDC(printer);  // abandons an open job
        mapping = nullptr;
        file = INVALID_HANDLE_VALUE;
        module = nullptr;
        memory = nullptr;
        bitmap = nullptr;
        printer = nullptr;
    }
};

struct ExportCall {
    // Also serves as the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    bool (*call)(Scratch& scratch);  // true on success; undoes what a success made
    // Run before each attempt with the allocator disarmed; false when it could not.
    bool (*prepare)(Scratch& scratch) = nullptr;
};

// GoogleTest finds this by argument type and prints the row's name where it would otherwise dump
// the struct's bytes.
void PrintTo(const ExportCall& call, std::ostream* out) { *out << call.name; }

// Both the CreateFileW row and the way the sweep puts a.bin back. The file must not stay empty,
// because a mapping of size 0 takes the file's own length and an empty file cannot be mapped; the
// text with its terminator gives 18 bytes.
bool CreateAndClose(const WideString& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const char content[] = "some bytes to map";
    DWORD written = 0;
    const bool ok = WriteFile(file, content, sizeof content, &written, nullptr) != FALSE;
    CloseHandle(file);
    return ok;
}

bool OpenFileA(Scratch& s) {
    s.file = CreateFileW(s.fileA.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    return s.file != INVALID_HANDLE_VALUE;
}

// The two zero sizes make the mapping as long as the file. When the mapping fails, the file stays
// open in the scratch until Release.
bool MapFileA(Scratch& s) {
    if (!OpenFileA(s)) return false;
    s.mapping = CreateFileMappingW(s.file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    return s.mapping != nullptr;
}

// On false the context may already be in s.printer; the caller leaves it there for Release.
bool StartJob(Scratch& s) {
    s.printer = CreateDCW(nullptr, kXpsPrinter, nullptr, nullptr);
    if (s.printer == nullptr) return false;
    DOCINFOW info{};
    info.cbSize = sizeof info;
    info.lpszDocName = s.output.c_str();
    info.lpszOutput = s.output.c_str();
    return StartDocW(s.printer, &info) > 0;
}

// A job with an open page, and a memory context holding a bitmap to draw on it.
bool StartPageWithBitmap(Scratch& s) {
    if (!StartJob(s) || StartPage(s.printer) <= 0) return false;
    s.bitmap = CreateDIBitmap(nullptr, &s.bitmapInfo.bmiHeader, CBM_INIT, s.pixels, &s.bitmapInfo, DIB_RGB_COLORS);
    s.memory = CreateCompatibleDC(s.printer);
    // SelectObject answers with the object it replaces, so a non-null result means the bitmap is
    // in place. Both handles are checked first, and either one that was made is left for Release.
    return s.bitmap != nullptr && s.memory != nullptr && SelectObject(s.memory, s.bitmap) != nullptr;
}

// Measured itself in the StretchBlt row, but only part of the preparation for EndPage and EndDoc,
// where its allocations fall outside the sweep.
bool Draw(Scratch& s) { return StretchBlt(s.printer, 0, 0, 600, 600, s.memory, 0, 0, 2, 2, SRCCOPY) != FALSE; }

bool PageWithPicture(Scratch& s) { return StartPageWithBitmap(s) && Draw(s); }

// Takes the creating call's result directly: null counts as the failure under test, and a success
// is undone at once so that the next attempt starts clear.
bool DeletedObject(HGDIOBJ object) { return object != nullptr && DeleteObject(object) != FALSE; }

bool DeletedDc(HDC dc) { return dc != nullptr && DeleteDC(dc) != FALSE; }

const ExportCall kCalls[] = {
    {"GetTempPathW", [](Scratch& s) { return GetTempPathW(MAX_PATH, s.text) != 0; }},
    {"GetTempFileNameW",
     [](Scratch& s) {
         // The number 0 asks for a unique name, and the call then creates that file, so a success
         // has to be deleted again.
         const UINT number = GetTempFileNameW(s.folder.c_str(), WIDE("zq"), 0, s.text);
         if (number != 0) DeleteFileW(s.text);
         return number != 0;
     }},
    {"CreateFileW", [](Scratch& s) { return CreateAndClose(s.fileA); }},
    {"DeleteFileW", [](Scratch& s) { return DeleteFileW(s.fileA.c_str()) != FALSE; }},
    {"MoveFileExW",
     [](Scratch& s) {
         // There and back, so that a.bin is in place for the next attempt. If only the second move
         // fails, the bytes stay in b.bin; the sweep then makes a new a.bin, and the replace flag
         // lets the next first move overwrite b.bin.
         if (MoveFileExW(s.fileA.c_str(), s.fileB.c_str(), MOVEFILE_REPLACE_EXISTING) == FALSE) return false;
         return MoveFileExW(s.fileB.c_str(), s.fileA.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
     }},
    {"CreateFileMappingW",
     [](Scratch& s) {
         HANDLE mapping = CreateFileMappingW(s.file, nullptr, PAGE_READONLY, 0, 0, nullptr);
         return mapping != nullptr && CloseHandle(mapping) != FALSE;
     },
     OpenFileA},
    {"MapViewOfFile",
     [](Scratch& s) {
         void* view = MapViewOfFile(s.mapping, FILE_MAP_READ, 0, 0, 0);
         return view != nullptr && UnmapViewOfFile(view) != FALSE;
     },
     MapFileA},
    {"SetDllDirectoryW",
     [](Scratch& s) {
         // The answer is kept before null restores the default search order, which must happen
         // either way because the setting belongs to the whole process.
         const bool set = SetDllDirectoryW(s.folder.c_str()) != FALSE;
         SetDllDirectoryW(nullptr);
         return set;
     }},
    {"GetModuleHandleW", [](Scratch& s) { return GetModuleHandleW(s.platformLayer.c_str()) != nullptr; },
     [](Scratch& s) { return (s.module = LoadLibraryW(s.platformLayer.c_str())) != nullptr; }},
    {"GlobalAlloc",
     [](Scratch&) {
         HGLOBAL block = GlobalAlloc(GHND, 4096);
         if (block == nullptr) return false;
         GlobalFree(block);
         return true;
     }},
    {"GlobalMemoryStatusEx",
     [](Scratch&) {
         MEMORYSTATUSEX status{};
         status.dwLength = sizeof status;
         return GlobalMemoryStatusEx(&status) != FALSE;
     }},
    // Texts and names longer than a short string's inline room, so that the calls allocate.
    {"MultiByteToWideChar",
     [](Scratch& s) {
         // The length -1 means up to and including the terminator. A hex escape runs on through
         // every hex digit after it, so the letter following each \xA4 must not be one; h and n
         // are not.
         return MultiByteToWideChar(CP_UTF8, 0, "f\xC3\xA4hige Namen, l\xC3\xA4nger als ein kurzer", -1, s.text,
                                    MAX_PATH) > 0;
     }},
    {"WideCharToMultiByte",
     [](Scratch& s) {
         return WideCharToMultiByte(CP_UTF8, 0, WIDE("f\u00E4hige Namen, l\u00E4nger als ein kurzer"), -1, s.narrow,
                                    MAX_PATH, nullptr, nullptr) > 0;
     }},
    {"CreateDCW", [](Scratch&) { return DeletedDc(CreateDCW(nullptr, kXpsPrinter, nullptr, nullptr)); }},
    {"CreateCompatibleDC", [](Scratch&) { return DeletedDc(CreateCompatibleDC(nullptr)); }},
    {"CreateDIBitmap",
     [](Scratch& s) {
         return DeletedObject(
             CreateDIBitmap(nullptr, &s.bitmapInfo.bmiHeader, CBM_INIT, s.pixels, &s.bitmapInfo, DIB_RGB_COLORS));
     }},
    {"LoadImageW",
     [](Scratch& s) {
         return DeletedObject(LoadImageW(nullptr, s.image.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
     }},
    {"EnumPrintersW",
     [](Scratch& s) {
         // Level 2 asks for the detailed records, whose strings share the buffer with them.
         DWORD needed = 0, count = 0;
         return EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, s.printerBuffer.data(),
                              static_cast<DWORD>(s.printerBuffer.size()), &needed, &count) != FALSE;
     }},
    {"StartDocW",
     [](Scratch& s) {
         DOCINFOW info{};
         info.cbSize = sizeof info;
         info.lpszOutput = s.output.c_str();
         // AbortDoc ends the job just started and is part of the row's success; the context itself
         // was made by the preparation and goes in Release.
         return StartDocW(s.printer, &info) > 0 && AbortDoc(s.printer) > 0;
     },
     [](Scratch& s) { return (s.printer = CreateDCW(nullptr, kXpsPrinter, nullptr, nullptr)) != nullptr; }},
    {"StretchBlt", Draw, StartPageWithBitmap},
    {"EndPage", [](Scratch& s) { return EndPage(s.printer) > 0; }, PageWithPicture},
    {"EndDoc", [](Scratch& s) { return EndDoc(s.printer) > 0; }, PageWithPicture},
    {"CreateWindowExW",
     [](Scratch&) {
         HWND window = CreateWindowExW(0, WIDE("STATIC"), WIDE(""), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
         if (window == nullptr) return false;
         // Posting belongs to the row, so the allocations for a queued message are swept as well
         // as those for the window. The answer is kept until the window is destroyed.
         const bool posted = PostMessageW(window, WM_USER, 1, 2) != FALSE;
         DestroyWindow(window);
         return posted;
     }},
};

// A 2 x 2 BMP file of four colours.
bool WriteBmp(const std::string& path, const BITMAPINFOHEADER& header, const BYTE* pixels, std::size_t size) {
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    // There is no colour table at 24 bits, so the pixels follow the 14 and 40 header bytes at 54,
    // and 16 bytes of pixels make a file of 70.
    file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    file.bfSize = static_cast<DWORD>(file.bfOffBits + size);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&file), sizeof file);
    out.write(reinterpret_cast<const char*>(&header), sizeof header);
    out.write(reinterpret_cast<const char*>(pixels), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}

// Each char becomes one wide character, which holds for ASCII paths only.
WideString Wide(const std::string& text) { return WideString(text.begin(), text.end()); }

class PlatformMemoryTest : public ::testing::TestWithParam<ExportCall> {
protected:
    static void SetUpTestSuite() {
        // The libraries under the print jobs report their own failed allocations as their
        // own errors; what is tested here is the platform layer's code.
        zqfault::SpareLibrary("libpng");
        zqfault::SpareLibrary("libz.so");
        zqfault::SpareLibrary("libminizip.so");
    }
    void SetUp() override {
        // Comes first because without that allocator nothing would be made to fail and the sweep
        // would prove nothing.
        ASSERT_TRUE(zqfault::FailingAllocatorActive()) << "the failing allocator is not in this program";
        ASSERT_TRUE(folder_.Made());
        scratch_.folder = Wide(folder_.Path() + "/");
        scratch_.fileA = Wide(folder_.File("a.bin"));
        scratch_.fileB = Wide(folder_.File("b.bin"));
        scratch_.image = Wide(folder_.File("image.bmp"));
        scratch_.output = Wide(folder_.File("job.xps"));
        scratch_.platformLayer =
            Wide((std::filesystem::read_symlink("/proc/self/exe").parent_path() / "libwinapi.so").string());
        // Filled in place, so that the BMP file and the rows calling CreateDIBitmap describe the
        // pixels with the same header.
        BITMAPINFOHEADER& header = scratch_.bitmapInfo.bmiHeader;
        header.biSize = sizeof header;
        header.biWidth = 2;
        header.biHeight = 2;
        header.biPlanes = 1;
        header.biBitCount = 24;
        header.biCompression = BI_RGB;
        header.biSizeImage = sizeof scratch_.pixels;
        // Bytes run blue, green, red, and a positive height puts the bottom row first: red and
        // green below, blue and white above, each row ending in two bytes of padding.
        const BYTE pixels[16] = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0};
        std::copy(pixels, pixels + 16, scratch_.pixels);
        ASSERT_TRUE(WriteBmp(folder_.File("image.bmp"), header, scratch_.pixels, sizeof scratch_.pixels));
        ASSERT_TRUE(CreateAndClose(scratch_.fileA));
    }
    // Runs even when a fatal assertion leaves the test early, so handles from a failed preparation
    // are released too.
    void TearDown() override { scratch_.Release(); }

    zqsupport::ScratchFolder folder_{"zq-platform-memory"};
    Scratch scratch_;
};

// Attempt n lets n - 1 allocations through and fails the nth, until an attempt makes fewer than n.
// A call with three allocations thus gets three attempts with a failure and a fourth that counts 3
// < 4, had none, and must succeed.
TEST_P(PlatformMemoryTest, EveryFailedAllocationEndsInTheFailureValue) {
    const ExportCall& call = GetParam();
    // Once with memory: the call works, and what a thread or the process sets up once (a
    // thread's message queue registers a destructor with the C library, which aborts when it
    // cannot) is in place before the sweep.
    ASSERT_TRUE(call.prepare == nullptr || call.prepare(scratch_)) << call.name << ": the preparation failed";
    ASSERT_TRUE(call.call(scratch_)) << call.name << " fails with memory to spare: " << GetLastError();
    scratch_.Release();
    for (std::int64_t failAt = 1;; ++failAt) {
        // A successful DeleteFileW row removes the file and a half-done MoveFileExW row leaves it
        // under the other name, while later attempts need it.
        if (!std::filesystem::exists(folder_.File("a.bin"))) {
            ASSERT_TRUE(CreateAndClose(scratch_.fileA));
        }
        ASSERT_TRUE(call.prepare == nullptr || call.prepare(scratch_)) << call.name << ": the preparation failed";
        // Cleared so that an error left by the preparation cannot pass for the attempt's own.
        SetLastError(ERROR_SUCCESS);
        zqfault::ArmAllocator(failAt);
        bool succeeded = false;
        bool threw = false;
        try {
            succeeded = call.call(scratch_);
        } catch (...) {
            threw = true;
        }
        // Read before disarming and releasing, since the calls made there may set another error.
        const DWORD error = GetLastError();
        const std::int64_t made = zqfault::DisarmAllocator();
        scratch_.Release();
        // Checked only after disarming, because building the message takes memory itself.
        ASSERT_FALSE(threw) << call.name << " let an exception out when allocation " << failAt << " failed";
        if (made < failAt) {
            EXPECT_TRUE(succeeded) << call.name << " failed with " << error << " with no allocation failed";
            // Ending at the first attempt means the count was 0.
            EXPECT_GT(failAt, 1) << call.name << " allocates nothing: the row tests nothing";
            break;
        }
        // Success despite a failed allocation is allowed; only a reported failure must carry the
        // memory error. The check is not fatal, so one sweep can report several allocations.
        if (!succeeded) {
            EXPECT_EQ(error, static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY)) << call.name << ", allocation " << failAt;
        }
        // Bounds the sweep for a call whose allocations keep growing with each attempt.
        ASSERT_LT(failAt, 10000) << call.name << " never completes";
    }
}

INSTANTIATE_TEST_SUITE_P(Exports, PlatformMemoryTest, ::testing::ValuesIn(kCalls),
                         [](const ::testing::TestParamInfo<ExportCall>& info) { return std::string(info.param.name); });

}  // namespace
