// XPS output through printing: printer detection, the DIB and file-list paths
// with their failure codes, progress notices, and what is released on every path.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/input_paths.h"
#include "frame/img_fcnv.h"
#include "frame/toolkit_binding.h"
#include "winapi/test_printers.h"
#include "xps/xps_print.h"
#include "xps_test_support.h"

namespace {

using gdi_test::Dib;
using gdi_test::Rgb;

// Runs the XPS printing paths against a simulated printer and checks status codes, posted progress
// and the file that results. A test arms printers or one failing GDI call through the WinapiTest
// hooks, prints into a folder of its own, then reads the output back as a zip or renders it to
// compare pixels. The hooks are process-wide state, so they are set before the print call and
// cleared in TearDown. The fixture's window collects the progress messages until Progress() drains
// them.
constexpr UINT kProgress = WM_APP + 3;

// ---- fixture ----

class XpsPrinting : public ::testing::Test {
protected:
    // Gives the test its own folder, output path and message-only window. The GDI object count is
    // read last, as the baseline that TearDown compares with.
    void SetUp() override {
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Parameterised tests have a slash in their name, as in EachStepHasItsCode/start_doc. Left
        // in, it would ask mkdir for a nested folder, and mkdir makes one level only.
        for (char& c : test) {
            if (c == '/') c = '_';
        }
        // The process id keeps test processes that run side by side out of each other's folders.
        m_folder = std::string(::testing::TempDir()) + "zq_xps_print_" + std::to_string(::getpid()) +
                   "_" + test;
        ::mkdir(m_folder.c_str(), 0700);
        m_output = m_folder + "/out.xps";
        m_wideOutput = gdi_test::Wide(m_output);
        m_window = CreateWindowExW(0, WIDE("STATIC"), WIDE(""), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   nullptr, nullptr);
        m_gdiObjects = WinapiTestGdiObjectCount();
    }
    void TearDown() override {
        // Every path releases the bitmaps and contexts it made.
        EXPECT_EQ(WinapiTestGdiObjectCount(), m_gdiObjects);
        WinapiTestResetPrinters();
        // Disarms a fault that the test armed but no call consumed, so that it cannot strike in
        // the next test.
        WinapiTestFailNextGdiCall(WINAPI_TEST_FAULT_NONE);
        DestroyWindow(m_window);
        std::system(("rm -rf '" + m_folder + "'").c_str());
    }

    std::string ReadOutput() const {
        std::ifstream in(m_output, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool OutputExists() const {
        struct stat st;
        return ::stat(m_output.c_str(), &st) == 0;
    }

    // Takes the waiting notices off the queue and returns their percentages in posting order.
    // Because they are removed, a second call sees only what was posted since, and a call after
    // two print runs sees both in a row.
    std::vector<LPARAM> Progress() const {
        std::vector<LPARAM> out;
        MSG msg;
        while (PeekMessageW(&msg, m_window, 0, 0, PM_REMOVE)) {
            EXPECT_EQ(msg.message, kProgress);
            EXPECT_EQ(msg.wParam, 0u);
            out.push_back(msg.lParam);
        }
        return out;
    }

    // Files written into the folder; the list names them.
    void AddFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        ASSERT_TRUE(gdi_test::WriteBytes(m_folder + "/" + name, bytes));
        m_names.push_back(gdi_test::Wide(name));
    }

    FcnvResult PrintFiles(std::int32_t count, bool bilevel, const std::string& folderSuffix = "\\") {
        m_wideFolder = gdi_test::Wide(m_folder + folderSuffix);
        m_namePointers.clear();
        for (const auto& n : m_names) m_namePointers.push_back(n.c_str());
        ImageFileList list{m_wideFolder.c_str(), static_cast<std::int32_t>(m_names.size()), 0,
                           m_namePointers.data()};
        return zq::PrintFilesToXps(m_object, m_wideOutput.c_str(),
                                   zq::ListInputPaths(list, count, zq::FolderJoin::kTrimmed), bilevel,
                                   m_window, kProgress);
    }

    std::string m_folder;
    std::string m_output;
    WideString m_wideOutput;
    // A member rather than a local, because the list passed to the printing code holds only a
    // pointer into it.
    WideString m_wideFolder;
    std::vector<WideString> m_names;
    std::vector<const WCHAR*> m_namePointers;
    HWND m_window = nullptr;
    DWORD m_gdiObjects = 0;
    zq::CImgFcnv m_object;
};

// ---- detection ----

struct Installation {
    const char* name;
    std::vector<WinapiTestPrinter> printers;
    // The answer expected from IsXpsWriterInstalled with these printers.
    bool installed;
};

void PrintTo(const Installation& c, std::ostream* os) { *os << c.name; }

class Detection : public ::testing::TestWithParam<Installation> {
protected:
    // This fixture does not derive from XpsPrinting, so it has to restore the printers itself.
    void TearDown() override { WinapiTestResetPrinters(); }
};

TEST_P(Detection, LooksForTheXpsDriver) {
    const Installation& i = GetParam();
    WinapiTestSetPrinters(i.printers.data(), static_cast<DWORD>(i.printers.size()));
    zq::CImgFcnv object;
    EXPECT_EQ(object.IsXpsWriterInstalled(), i.installed);
}

const WCHAR kXps[] = WIDE("Microsoft XPS Document Writer");

// The three strings of a printer are its name, driver and port. The driver decides: "Office XPS"
// counts because its driver is the writer, and one match behind another printer is enough. The
// comparison is case-sensitive, and a null driver name simply does not match.
INSTANTIATE_TEST_SUITE_P(
    Installations, Detection,
    ::testing::Values(
        Installation{"writer", {{kXps, kXps, WIDE("PORTPROMPT:")}}, true},
        Installation{"none", {}, false},
        Installation{"renamed_writer", {{WIDE("Office XPS"), kXps, WIDE("FILE:")}}, true},
        Installation{"laser_only", {{WIDE("Laser"), WIDE("Generic Laser Driver"), WIDE("LPT1:")}}, false},
        Installation{"writer_after_laser",
                     {{WIDE("Laser"), WIDE("Generic Laser Driver"), WIDE("LPT1:")}, {WIDE("X"), WIDE("Microsoft XPS Class Driver"), WIDE("X:")}},
                     true},
        Installation{"other_case", {{WIDE("x"), WIDE("microsoft xps document writer"), WIDE("X:")}}, false},
        Installation{"no_driver_name", {{WIDE("x"), nullptr, WIDE("X:")}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Detection goes by driver but the job is opened by printer name. A renamed writer is therefore
// reported as installed while both printing paths still fail with -41.
TEST_F(XpsPrinting, WithoutTheNamedPrinterBothPathsGive41) {
    const Dib dib = gdi_test::ColourPicture(8, 8);
    const std::vector<std::uint8_t> packed = dib.Packed();
    AddFile("a.bmp", dib.BmpFile());
    const WinapiTestPrinter renamed[] = {{WIDE("Office XPS"), kXps, WIDE("FILE:")}};
    // Count 0 hides the array and leaves no printer at all; count 1 installs the renamed writer.
    for (DWORD count : {0u, 1u}) {
        WinapiTestSetPrinters(renamed, count);
        EXPECT_EQ(m_object.IsXpsWriterInstalled(), count == 1);
        EXPECT_EQ(zq::PrintDibToXps(m_object, packed.data(), static_cast<std::uint32_t>(packed.size()),
                                    false, m_wideOutput.c_str()),
                  -41);
        EXPECT_EQ(PrintFiles(1, false), -41);
        EXPECT_TRUE(Progress().empty());  // returned at once, without any notice
        EXPECT_FALSE(OutputExists());
    }
}

// ---- the DIB path ----

TEST_F(XpsPrinting, ColourDibFillsThePageWidth) {
    // 124 pixels across 4960 device pixels: 40 each, one rendered pixel at 15 dpi.
    const Dib dib = gdi_test::ColourPicture(124, 62);
    const std::vector<std::uint8_t> packed = dib.Packed();
    ASSERT_EQ(zq::PrintDibToXps(m_object, packed.data(), static_cast<std::uint32_t>(packed.size()),
                                false, m_wideOutput.c_str()),
              0);
    const auto parts = xps_test::ReadZip(m_output);
    ASSERT_EQ(parts.count("Documents/1/Resources/Images/1_1.png"), 1u);
    // XPS measures in 1/96 inch. At 600 dpi the 4960 device pixels are 4960 / 600 * 96 = 793.60
    // wide, and the height of 4960 * 62 / 124 = 2480 pixels becomes 396.80.
    EXPECT_NE(parts.at("Documents/1/Pages/1.fpage").find("Viewport=\"0.00,0.00,793.60,396.80\""),
              std::string::npos);
    ASSERT_TRUE(xps_test::HaveXpsToPng()) << "xpstopng (libgxps-utils) is needed";
    const auto pages = xps_test::Render(m_output, 15, m_folder + "/render");
    ASSERT_EQ(pages.size(), 1u);
    for (int y = 0; y < 62; ++y) {
        for (int x = 0; x < 124; ++x) {
            const Rgb r = pages[0].At(x, y);
            const Rgb s = dib.At(x, y);
            ASSERT_NEAR(r.r, s.r, 3) << x << "," << y;
            ASSERT_NEAR(r.g, s.g, 3) << x << "," << y;
            ASSERT_NEAR(r.b, s.b, 3) << x << "," << y;
        }
    }
    // Row 100 lies below the 62 rows the picture covers at this resolution, so the bare page must
    // show.
    EXPECT_EQ(pages[0].At(60, 100), (Rgb{255, 255, 255}));
}

TEST_F(XpsPrinting, BadDibs) {
    const std::vector<std::uint8_t> packed = gdi_test::PalettedPicture(8, 8, 8).Packed();
    EXPECT_EQ(zq::PrintDibToXps(m_object, nullptr, 100, false, m_wideOutput.c_str()), -2);
    EXPECT_FALSE(OutputExists());
    // Too small for the header, then for the colour table: the job still ends normally
    // and its file stays.
    for (std::uint32_t size : {39u, 40u + 255u * 4u}) {
        for (bool bilevel : {false, true}) {
            EXPECT_EQ(zq::PrintDibToXps(m_object, packed.data(), size, bilevel, m_wideOutput.c_str()), -5);
            EXPECT_TRUE(OutputExists());
            EXPECT_EQ(xps_test::ReadZip(m_output).count("[Content_Types].xml"), 1u);
            std::remove(m_output.c_str());
        }
    }
    // A 16- or 32-bit DIB of a coding the printer cannot take (4 JPEG, 5 PNG): the bitmap
    // for the printer cannot be made, -5, as for any colour DIB, never the toolkit's -24.
    for (const std::uint16_t bits : {16, 32}) {
        for (const std::uint32_t compression : {4u, 5u}) {
            std::vector<std::uint8_t> dib(40 + 2 * 2 * 4, 0x7F);
            BITMAPINFOHEADER header{};
            header.biSize = 40;
            header.biWidth = 2;
            header.biHeight = 2;
            header.biPlanes = 1;
            header.biBitCount = bits;
            header.biCompression = compression;
            std::memcpy(dib.data(), &header, sizeof header);
            EXPECT_EQ(zq::PrintDibToXps(m_object, dib.data(), std::uint32_t(dib.size()), false,
                                        m_wideOutput.c_str()),
                      -5)
                << bits << " bits, compression " << compression;
            std::remove(m_output.c_str());
        }
    }
}

struct Fault {
    const char* name;
    WinapiTestGdiFault fault;
    FcnvResult result;
    // Whether an output file is left after the failure; false when the job never started or could
    // not be completed.
    bool fileStays;
};

void PrintTo(const Fault& c, std::ostream* os) { *os << c.name; }

// XpsPrinting already brings in testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would add a second Test base.
class PrintingFault : public XpsPrinting, public ::testing::WithParamInterface<Fault> {};

// Sends the same fault through the DIB path and then the file-list path, which share the job
// start, PrintBitmapPage and the job end and so must return the same code.
TEST_P(PrintingFault, EachStepHasItsCode) {
    const Fault& f = GetParam();
    const std::vector<std::uint8_t> packed = gdi_test::ColourPicture(20, 10).Packed();
    WinapiTestFailNextGdiCall(f.fault);
    EXPECT_EQ(zq::PrintDibToXps(m_object, packed.data(), static_cast<std::uint32_t>(packed.size()),
                                false, m_wideOutput.c_str()),
              f.result);
    EXPECT_EQ(OutputExists(), f.fileStays);
    std::remove(m_output.c_str());
    // One-bit files load as bitmaps that are not 32-bit, so they go straight to PrintBitmapPage
    // without the toolkit.
    AddFile("a.bmp", gdi_test::BilevelPicture(20, 10).BmpFile());
    AddFile("b.bmp", gdi_test::BilevelPicture(20, 10).BmpFile());
    // The fault covers a single call and was used up by the DIB run, so it is armed again.
    WinapiTestFailNextGdiCall(f.fault);
    EXPECT_EQ(PrintFiles(2, false), f.result);
    // The notice of the failing first file only, when the job started.
    const std::vector<LPARAM> expected =
        f.fault == WINAPI_TEST_FAULT_START_DOC ? std::vector<LPARAM>{}
        : f.fault == WINAPI_TEST_FAULT_END_DOC ? std::vector<LPARAM>{0, 50}
                                               : std::vector<LPARAM>{0};
    // A failed job start returns before the loop and posts nothing. A failed job end comes after
    // both pages, so 0 and 50 are out already, but 100 is withheld because the result is no longer
    // FCNV_OK.
    EXPECT_EQ(Progress(), expected);
}

// Code -42 appears twice because a job that cannot start and one that cannot be completed share
// it. The other faults hit the page itself, after which the job is still ended and its file
// remains.
INSTANTIATE_TEST_SUITE_P(
    Steps, PrintingFault,
    ::testing::Values(Fault{"start_doc", WINAPI_TEST_FAULT_START_DOC, -42, false},
                      Fault{"start_page", WINAPI_TEST_FAULT_START_PAGE, -43, true},
                      Fault{"end_page", WINAPI_TEST_FAULT_END_PAGE, -44, true},
                      Fault{"stretch_blt", WINAPI_TEST_FAULT_STRETCH_BLT, -45, true},
                      Fault{"set_map_mode", WINAPI_TEST_FAULT_SET_MAP_MODE, -46, true},
                      Fault{"set_stretch_blt_mode", WINAPI_TEST_FAULT_SET_STRETCH_BLT_MODE, -47, true},
                      // The printer could not complete the file: no success, and no file.
                      Fault{"end_doc", WINAPI_TEST_FAULT_END_DOC, -42, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the file-list path ----

TEST_F(XpsPrinting, FourFilesFourPagesInOrderWithProgress) {
    // All 124 pixels wide: one rendered pixel per source pixel at 15 dpi.
    const Dib pictures[] = {gdi_test::ColourPicture(124, 62), gdi_test::PalettedPicture(124, 62, 8),
                            gdi_test::BilevelPicture(124, 124), gdi_test::PalettedPicture(124, 30, 4)};
    const char* names[] = {"p1.bmp", "p2.bmp", "p3.bmp", "p4.bmp"};
    for (int i = 0; i < 4; ++i) AddFile(names[i], pictures[i].BmpFile());
    ASSERT_EQ(PrintFiles(4, false), 0);
    // With four files the notice before file i is i * 25; 100 follows only once the document has
    // been completed.
    EXPECT_EQ(Progress(), (std::vector<LPARAM>{0, 25, 50, 75, 100}));
    const auto parts = xps_test::ReadZip(m_output);
    // PNG bit depth and colour type per page: 2 is true colour, 3 palette, 0 greyscale. They show
    // that loading as a DIB section keeps each file's own depth instead of converting it to the
    // printer's.
    const int depths[][2] = {{8, 2}, {8, 3}, {1, 0}, {4, 3}};
    for (int i = 0; i < 4; ++i) {
        // The first number in the part name is the page, counted from 1, so the part also proves
        // the page order.
        const std::string part = "Documents/1/Resources/Images/" + std::to_string(i + 1) + "_1.png";
        ASSERT_EQ(parts.count(part), 1u) << part;
        const xps_test::PngHeader h = xps_test::ReadPngHeader(parts.at(part));
        EXPECT_EQ(h.width, static_cast<std::uint32_t>(pictures[i].width));
        EXPECT_EQ(h.bitDepth, depths[i][0]) << part;
        EXPECT_EQ(h.colourType, depths[i][1]) << part;
    }
    ASSERT_TRUE(xps_test::HaveXpsToPng()) << "xpstopng (libgxps-utils) is needed";
    const auto pages = xps_test::Render(m_output, 15, m_folder + "/render");
    ASSERT_EQ(pages.size(), 4u);
    // Each page shows its own file, scaled back to one rendered pixel per source pixel.
    for (int i = 0; i < 4; ++i) {
        const Dib& d = pictures[i];
        for (int y = 0; y < d.height; ++y) {
            for (int x = 0; x < d.width; ++x) {
                const Rgb r = pages[i].At(x, y);
                const Rgb s = d.At(x, y);
                ASSERT_NEAR(r.r, s.r, 3) << "page " << i + 1 << " " << x << "," << y;
                ASSERT_NEAR(r.g, s.g, 3) << "page " << i + 1 << " " << x << "," << y;
            }
        }
    }
}

TEST_F(XpsPrinting, FolderTrailingCharactersAreTrimmed) {
    AddFile("a.bmp", gdi_test::BilevelPicture(16, 16).BmpFile());
    // The suffix is two backslashes and two dots. Untrimmed, the path would step up to the parent
    // folder and a.bmp would not be found there.
    EXPECT_EQ(PrintFiles(1, false, "\\\\.."), 0);
    EXPECT_EQ(PrintFiles(1, false, "/"), 0);
    // Both runs are drained together, each giving 0 before its only file and 100 at its end.
    EXPECT_EQ(Progress(), (std::vector<LPARAM>{0, 100, 0, 100}));
}

struct Unloadable {
    const char* name;
    std::vector<std::uint8_t> bytes;  // empty: the file is missing
};

void PrintTo(const Unloadable& c, std::ostream* os) { *os << c.name; }

// Takes its parameter through WithParamInterface for the same reason as PrintingFault.
class UnloadableFile : public XpsPrinting, public ::testing::WithParamInterface<Unloadable> {};

// Puts a file that LoadImageW cannot load as a bitmap between two good ones. The first page is
// printed, the second file ends the loop, and the third is not tried.
TEST_P(UnloadableFile, StopsTheListWith22) {
    AddFile("one.bmp", gdi_test::ColourPicture(10, 10).BmpFile());
    if (GetParam().bytes.empty()) {
        // Only the name is listed and nothing is written, so the load fails on a missing file.
        m_names.push_back(WIDE("missing.bmp"));
    } else {
        AddFile("two.img", GetParam().bytes);
    }
    AddFile("three.bmp", gdi_test::ColourPicture(10, 10).BmpFile());
    EXPECT_EQ(PrintFiles(3, false), -22);
    // 33 is the notice before the second of three files. A notice for the third file would show
    // that the loop had gone on.
    EXPECT_EQ(Progress(), (std::vector<LPARAM>{0, 33}));
    // The job was ended normally; SaveMultiImageFile deletes what it holds.
    EXPECT_TRUE(OutputExists());
}

// Encodes a valid 4 x 4 grey PNG in memory, so that the load fails because of the format and not
// because of damaged data.
std::vector<std::uint8_t> SmallPng() {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 4;
    image.height = 4;
    image.format = PNG_FORMAT_RGB;
    // 4 * 4 pixels of 3 bytes each make 48.
    std::vector<std::uint8_t> pixels(48, 128);
    png_alloc_size_t size = 0;
    // With a null buffer libpng only reports the size needed; the second call writes into a buffer
    // of that size.
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::vector<std::uint8_t> out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
    out.resize(size);
    return out;
}

// A TIFF of one 1 x 1 8-bit grey strip.
std::vector<std::uint8_t> SmallTiff() {
    std::vector<std::uint8_t> t = {'I', 'I', 42, 0, 8, 0, 0, 0, 6, 0};
    // Appends one 12-byte directory entry: tag, type, a count of 1 and the value, low byte first
    // as the "II" mark demands. Only 16 bits of the value are stored, enough for the numbers used
    // here.
    auto entry = [&t](unsigned tag, unsigned type, unsigned value) {
        const std::uint8_t e[12] = {std::uint8_t(tag), std::uint8_t(tag >> 8), std::uint8_t(type), 0, 1, 0, 0, 0,
                                    std::uint8_t(value), std::uint8_t(value >> 8), 0, 0};
        t.insert(t.end(), e, e + 12);
    };
    entry(256, 3, 1);
    entry(257, 3, 1);
    entry(258, 3, 8);
    entry(262, 3, 1);
    // Offset of the pixel byte: 8 header bytes, 2 for the entry count, 6 * 12 for the entries and
    // 4 for the next-directory offset, 86 in all. Another entry would move it.
    entry(273, 4, 8 + 2 + 6 * 12 + 4);
    entry(279, 4, 1);
    // Four zero bytes say that no further directory follows; the last byte is the single grey
    // pixel at offset 86.
    t.insert(t.end(), {0, 0, 0, 0, 0x80});
    return t;
}

INSTANTIATE_TEST_SUITE_P(Files, UnloadableFile,
                         ::testing::Values(Unloadable{"png", SmallPng()}, Unloadable{"tiff", SmallTiff()},
                                           Unloadable{"missing", {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The list holds a file but `count` is 0, so the loop body never runs. The job is still started
// and completed, which counts as success and posts 100 alone.
TEST_F(XpsPrinting, CountZeroIsAJobWithoutPages) {
    AddFile("a.bmp", gdi_test::ColourPicture(10, 10).BmpFile());
    EXPECT_EQ(PrintFiles(0, false), 0);
    EXPECT_EQ(Progress(), (std::vector<LPARAM>{100}));
    const auto parts = xps_test::ReadZip(m_output);
    EXPECT_EQ(parts.count("Documents/1/FixedDocument.fdoc"), 1u);
    EXPECT_EQ(parts.count("Documents/1/Resources/Images/1_1.png"), 0u);
}

TEST_F(XpsPrinting, NoWindowNoNotices) {
    AddFile("a.bmp", gdi_test::ColourPicture(10, 10).BmpFile());
    m_wideFolder = gdi_test::Wide(m_folder);
    const WCHAR* names[] = {m_names[0].c_str()};
    ImageFileList list{m_wideFolder.c_str(), 1, 0, names};
    EXPECT_EQ(
        zq::PrintFilesToXps(m_object, m_wideOutput.c_str(),
                            zq::ListInputPaths(list, 1, zq::FolderJoin::kTrimmed), false, nullptr, kProgress),
        0);
    EXPECT_TRUE(Progress().empty());
}

// ---- bilevel ----

TEST_F(XpsPrinting, BilevelFilesAreLoadedAsMonochrome) {
    // A colour picture: dark red and blue become black, bright green and light grey white.
    const Dib colour = gdi_test::ColourPicture(124, 62);
    AddFile("c.bmp", colour.BmpFile());
    // The bilevel file path relies on LR_MONOCHROME when loading and does not call the toolkit,
    // unlike the bilevel DIB path.
    ASSERT_EQ(PrintFiles(1, true), 0);
    const auto parts = xps_test::ReadZip(m_output);
    const xps_test::PngHeader h = xps_test::ReadPngHeader(parts.at("Documents/1/Resources/Images/1_1.png"));
    EXPECT_EQ(h.bitDepth, 1);
    EXPECT_EQ(h.colourType, 0);
    ASSERT_TRUE(xps_test::HaveXpsToPng()) << "xpstopng (libgxps-utils) is needed";
    const auto pages = xps_test::Render(m_output, 15, m_folder + "/render");
    ASSERT_EQ(pages.size(), 1u);
    // The four points fall in the four quarters of the 124 x 62 picture, one for each colour named
    // above.
    EXPECT_EQ(pages[0].At(10, 10), (Rgb{0, 0, 0}));
    EXPECT_EQ(pages[0].At(100, 10), (Rgb{255, 255, 255}));
    EXPECT_EQ(pages[0].At(10, 50), (Rgb{0, 0, 0}));
    EXPECT_EQ(pages[0].At(120, 50), (Rgb{255, 255, 255}));
}

// The bilevel DIB path needs the imaging toolkit.
TEST_F(XpsPrinting, BilevelDibPrintsTheToolkitsOneBitConversion) {
    IImgFcnv* created = CreateImgFcnvClass();
    ASSERT_NE(created, nullptr) << "the imaging toolkit is not available";
    // The object is given back through Release, also when a failed ASSERT leaves the test early.
    std::unique_ptr<IImgFcnv, void (*)(IImgFcnv*)> owner(created, [](IImgFcnv* o) { o->Release(); });
    auto& object = *static_cast<zq::CImgFcnv*>(created);
    // Black and white in 24 bits: the reduction keeps the pattern exactly.
    const Dib bilevel = gdi_test::BilevelPicture(124, 62);
    Dib dib = gdi_test::ColourPicture(124, 62);
    for (int y = 0; y < 62; ++y) {
        for (int x = 0; x < 124; ++x) dib.SetColour(x, y, bilevel.At(x, y));
    }
    const std::vector<std::uint8_t> packed = dib.Packed();
    ASSERT_EQ(zq::PrintDibToXps(object, packed.data(), static_cast<std::uint32_t>(packed.size()),
                                true, m_wideOutput.c_str()),
              0);
    // The printing code takes toolkit results below 1 as failures, so a kept result of 1 or more
    // shows that the conversion really ran.
    EXPECT_GE(object.LastToolkitResult(), 1);
    const auto parts = xps_test::ReadZip(m_output);
    const xps_test::PngHeader h = xps_test::ReadPngHeader(parts.at("Documents/1/Resources/Images/1_1.png"));
    EXPECT_EQ(h.bitDepth, 1);
    ASSERT_TRUE(xps_test::HaveXpsToPng()) << "xpstopng (libgxps-utils) is needed";
    const auto pages = xps_test::Render(m_output, 15, m_folder + "/render");
    ASSERT_EQ(pages.size(), 1u);
    for (int y = 0; y < 62; ++y) {
        for (int x = 0; x < 124; ++x) {
            // Compares only dark against light, since rendering may shift the grey values
            // slightly.
            ASSERT_EQ(pages[0].At(x, y).g < 128, bilevel.At(x, y).g == 0) << x << "," << y;
        }
    }
}

TEST_F(XpsPrinting, BilevelDibWithoutToolkitFunctionsGives24) {
    // With the toolkit unbound the conversion counts as having returned 0.
    zq::UnbindImagingToolkit();
    const std::vector<std::uint8_t> packed = gdi_test::ColourPicture(8, 8).Packed();
    EXPECT_EQ(zq::PrintDibToXps(m_object, packed.data(), static_cast<std::uint32_t>(packed.size()),
                                true, m_wideOutput.c_str()),
              -24);
    // Track keeps the result of the failed call, so the 0 can be read from the object afterwards.
    // The job had started before the conversion, hence the file checked next.
    EXPECT_EQ(m_object.LastToolkitResult(), 0);
    EXPECT_TRUE(OutputExists());
}

// ---- through the save slots ----

TEST_F(XpsPrinting, SaveSlotsPrintTheXpsType) {
    const std::vector<std::uint8_t> packed = gdi_test::ColourPicture(40, 20).Packed();
    const WideString requested = gdi_test::Wide(m_folder + "/single");
    EXPECT_EQ(m_object.SaveImageFile(packed.data(), static_cast<std::uint32_t>(packed.size()), false,
                                     requested.c_str(), IMG_FILE_XPS, 0),
              0);
    EXPECT_EQ(xps_test::ReadZip(m_folder + "/single.xps").count("Documents/1/Pages/1.fpage"), 1u);
    AddFile("a.bmp", gdi_test::ColourPicture(10, 10).BmpFile());
    AddFile("b.png", SmallPng());
    m_wideFolder = gdi_test::Wide(m_folder);
    const WCHAR* names[] = {m_names[0].c_str(), m_names[1].c_str()};
    ImageFileList list{m_wideFolder.c_str(), 2, 0, names};
    EXPECT_EQ(m_object.SaveMultiImageFile(&list, 1, false, m_wideOutput.c_str(), IMG_FILE_XPS, 0,
                                          m_window, kProgress),
              0);
    ASSERT_TRUE(OutputExists());
    // A failed list leaves the earlier document as it was: the printer's file is moved over
    // the output only once the job succeeded.
    const std::string earlier = ReadOutput();
    EXPECT_EQ(m_object.SaveMultiImageFile(&list, 2, false, m_wideOutput.c_str(), IMG_FILE_XPS, 0,
                                          m_window, kProgress),
              -22);
    EXPECT_TRUE(ReadOutput() == earlier);
    EXPECT_EQ(Progress(), (std::vector<LPARAM>{0, 100, 0, 50}));
}

}  // namespace
