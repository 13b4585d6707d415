// Print jobs of the XPS writer: the output appears only when the document ends, never
// truncated, also when the printing process is killed; a job without pages is a valid
// document; the page protocol is checked.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "winapi/test_printers.h"
#include "xps_test_support.h"

namespace {

using xps_test::kXps;

// Runs print jobs through the XPS writer and inspects what they leave on disk. The fixture gives
// each test a folder of its own, so its listing shows both the finished output and any temporary
// file beside it. StartedJob opens a document and Draw puts a picture on the open page; the tests
// then end, abandon or kill the job, or call its steps out of order. Finished packages are read
// back as a map of part names to contents.
class PrintJob : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep the folders of tests running at the same time
        // apart.
        m_folder = std::string(::testing::TempDir()) + "zq_xps_job_" + std::to_string(::getpid()) +
                   "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ::mkdir(m_folder.c_str(), 0700);
        m_output = m_folder + "/out.xps";
        m_wideOutput = gdi_test::Wide(m_output);
    }
    void TearDown() override {
        // rmdir removes only an empty folder, so the files go first.
        for (const std::string& name : Entries()) std::remove((m_folder + "/" + name).c_str());
        ::rmdir(m_folder.c_str());
    }

    // The names come in the order readdir gives them, so tests compare the whole list only where a
    // single name is expected. A folder that cannot be opened gives an empty list.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        if (DIR* dir = ::opendir(m_folder.c_str())) {
            while (dirent* e = ::readdir(dir)) {
                const std::string name = e->d_name;
                if (name != "." && name != "..") names.push_back(name);
            }
            ::closedir(dir);
        }
        return names;
    }

    // A file that cannot be opened reads as an empty string, so a comparison with "old" also
    // proves that the file exists.
    std::string Read(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Returns a printer context with a document begun and no page open. The caller ends the job
    // and deletes the context.
    HDC StartedJob() {
        HDC printer = CreateDCW(kXps, kXps, nullptr, nullptr);
        DOCINFOW info{};
        info.cbSize = sizeof info;
        info.lpszDocName = m_wideOutput.c_str();
        info.lpszOutput = m_wideOutput.c_str();
        // An EXPECT, because the ASSERT macros return without a value and cannot be used in a
        // function that returns one.
        EXPECT_GT(StartDocW(printer, &info), 0);
        return printer;
    }

    // Draws one picture on the open page.
    static bool Draw(HDC printer, const gdi_test::Dib& dib) {
        // The header, the colour table and the pixels lie in one block, and bmi points into it, so
        // it has to live until the bitmap is made. With 16 colours the pixels begin at 40 + 64 =
        // 104.
        const std::vector<std::uint8_t> packed = dib.Packed();
        const auto* bmi = reinterpret_cast<const BITMAPINFO*>(packed.data());
        HBITMAP bitmap = CreateDIBitmap(printer, &bmi->bmiHeader, CBM_INIT,
                                        packed.data() + sizeof(BITMAPINFOHEADER) + dib.palette.size() * 4,
                                        bmi, DIB_RGB_COLORS);
        HDC memory = CreateCompatibleDC(printer);
        // The bitmap originally in the context is kept and selected again before the clean-up,
        // since a bitmap should not be deleted while it is selected.
        HGDIOBJ previous = SelectObject(memory, bitmap);
        // The whole picture is stretched to a fixed square, whatever its own size.
        const bool ok = StretchBlt(printer, 0, 0, 2480, 2480, memory, 0, 0, dib.width, dib.height,
                                   SRCCOPY) != FALSE;
        SelectObject(memory, previous);
        DeleteDC(memory);
        DeleteObject(bitmap);
        return ok;
    }

    std::string m_folder;
    std::string m_output;
    std::u16string m_wideOutput;
};

TEST_F(PrintJob, OutputAppearsOnlyWhenTheDocumentEnds) {
    // Old content under the output name shows whether the job touches that file before it ends.
    ASSERT_TRUE(gdi_test::WriteBytes(m_output, {'o', 'l', 'd'}));
    HDC printer = StartedJob();
    ASSERT_GT(StartPage(printer), 0);
    ASSERT_TRUE(Draw(printer, gdi_test::ColourPicture(64, 64)));
    ASSERT_GT(EndPage(printer), 0);
    // The package grows under a name of its own beside the output.
    EXPECT_EQ(Read(m_output), "old");
    const std::vector<std::string> during = Entries();
    // The two entries are the old output and the growing package.
    EXPECT_EQ(during.size(), 2u);
    ASSERT_GT(EndDoc(printer), 0);
    EXPECT_TRUE(DeleteDC(printer));
    // The temporary name is gone, so the finished package has taken the place of the old file.
    EXPECT_EQ(Entries(), std::vector<std::string>{"out.xps"});
    EXPECT_EQ(xps_test::ReadZip(m_output).count("Documents/1/Pages/1.fpage"), 1u);
}

TEST_F(PrintJob, ADeletedContextAbandonsTheJob) {
    ASSERT_TRUE(gdi_test::WriteBytes(m_output, {'o', 'l', 'd'}));
    HDC printer = StartedJob();
    ASSERT_GT(StartPage(printer), 0);
    ASSERT_TRUE(Draw(printer, gdi_test::BilevelPicture(64, 64)));
    // The context is deleted with the page and the document still open. The part file must go and
    // the old output must stay.
    EXPECT_TRUE(DeleteDC(printer));
    EXPECT_EQ(Entries(), std::vector<std::string>{"out.xps"});
    EXPECT_EQ(Read(m_output), "old");
}

// A process killed in the middle of a job leaves the output name as it was.
TEST_F(PrintJob, AKilledPrintingProcessLeavesNoTruncatedFile) {
    // The first round has no output file and the second an old one; a killed job must change
    // neither state.
    for (bool existing : {false, true}) {
        if (existing) {
            ASSERT_TRUE(gdi_test::WriteBytes(m_output, {'o', 'l', 'd'}));
        }
        // The child reports through this pipe that it is in the middle of a page, so the parent
        // does not kill it too early.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            HDC printer = CreateDCW(kXps, kXps, nullptr, nullptr);
            DOCINFOW info{};
            info.cbSize = sizeof info;
            info.lpszOutput = m_wideOutput.c_str();
            bool ok = printer != nullptr && StartDocW(printer, &info) > 0;
            // Three finished pages come first, so the job has produced real output by the time it
            // is killed. A failed step clears ok and skips all that follow.
            for (int page = 0; ok && page < 3; ++page) {
                ok = StartPage(printer) > 0 && Draw(printer, gdi_test::ColourPicture(300, 300)) &&
                     EndPage(printer) > 0;
            }
            ok = ok && StartPage(printer) > 0;
            const char state = ok ? 'y' : 'n';
            // _exit leaves the child at once, without running the clean-up of the test program it
            // was forked from.
            if (::write(ready[1], &state, 1) != 1) ::_exit(2);
            ::pause();  // killed here, mid-page
            ::_exit(1);
        }
        ::close(ready[1]);
        char state = 0;
        // Waits for the child's report. The parent has closed its own writing end, so a child that
        // dies early gives a read of 0 bytes instead of an endless wait.
        ASSERT_EQ(::read(ready[0], &state, 1), 1);
        ::close(ready[0]);
        EXPECT_EQ(state, 'y');
        ::kill(child, SIGKILL);
        int status = 0;
        // The folder is looked at only after this, when the child has certainly ended.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Confirms that the signal ended the child, not one of its own exits.
        EXPECT_TRUE(WIFSIGNALED(status));
        struct stat st;
        if (existing) {
            EXPECT_EQ(Read(m_output), "old");
        } else {
            EXPECT_NE(::stat(m_output.c_str(), &st), 0);
        }
        // What the killed job left is only its temporary part file.
        for (const std::string& name : Entries()) {
            if (name == "out.xps") continue;
            // The part file carries the output name between a leading dot and a suffix, so it can
            // be told from the output.
            EXPECT_EQ(name.rfind(".out.xps.", 0), 0u) << name;
            EXPECT_NE(name.find(".part"), std::string::npos) << name;
            // Removing the leftovers gives the second round a folder without them.
            std::remove((m_folder + "/" + name).c_str());
        }
    }
}

TEST_F(PrintJob, AJobWithoutPagesIsAValidDocument) {
    HDC printer = StartedJob();
    ASSERT_GT(EndDoc(printer), 0);
    DeleteDC(printer);
    const auto parts = xps_test::ReadZip(m_output);
    EXPECT_EQ(parts.count("[Content_Types].xml"), 1u);
    EXPECT_EQ(parts.count("Documents/1/FixedDocument.fdoc"), 1u);
    ASSERT_TRUE(xps_test::HaveXpsToPng()) << "xpstopng (libgxps-utils) is needed";
    const auto pages = xps_test::Render(m_output, 20, m_folder + "/render");
    ASSERT_EQ(pages.size(), 1u);  // one blank page: a fixed document holds at least one
    // Every sample is 255, which means the page is entirely white.
    for (std::size_t i = 0; i < pages[0].samples.size(); ++i) ASSERT_EQ(pages[0].samples[i], 255);
}

TEST_F(PrintJob, EndDocEndsAnOpenPage) {
    HDC printer = StartedJob();
    ASSERT_GT(StartPage(printer), 0);
    ASSERT_TRUE(Draw(printer, gdi_test::BilevelPicture(16, 16)));
    // EndPage is left out on purpose; the page and its picture must still be in the package.
    ASSERT_GT(EndDoc(printer), 0);
    DeleteDC(printer);
    const auto parts = xps_test::ReadZip(m_output);
    EXPECT_EQ(parts.count("Documents/1/Pages/1.fpage"), 1u);
    // The first number is the page and the second counts the pictures on it: a second picture on
    // page 1 is stored as 1_2.
    EXPECT_EQ(parts.count("Documents/1/Resources/Images/1_1.png"), 1u);
}

TEST_F(PrintJob, StartDocNeedsAWritableOutput) {
    HDC printer = CreateDCW(kXps, kXps, nullptr, nullptr);
    DOCINFOW info{};
    info.cbSize = sizeof info;
    EXPECT_LE(StartDocW(printer, &info), 0);  // no output name: the writer cannot ask for one
    // Kept in a variable because info holds only a pointer to the text.
    const std::u16string missing = gdi_test::Wide(m_folder + "/no/such/folder/out.xps");
    info.lpszOutput = missing.c_str();
    EXPECT_LE(StartDocW(printer, &info), 0);
    EXPECT_LE(StartDocW(printer, nullptr), 0);
    HDC memory = CreateCompatibleDC(printer);
    info.lpszOutput = m_wideOutput.c_str();
    EXPECT_LE(StartDocW(memory, &info), 0);  // not a printer
    // The refused calls above must not leave the context with a half-started job, so a proper
    // start still works.
    ASSERT_GT(StartDocW(printer, &info), 0);
    EXPECT_LE(StartDocW(printer, &info), 0);  // one job at a time
    EXPECT_GT(EndDoc(printer), 0);
    // The job has already ended, so there is nothing left to end.
    EXPECT_LE(EndDoc(printer), 0);
    DeleteDC(memory);
    DeleteDC(printer);
    // Neither the refused starts nor the second one during the job may leave a file behind.
    EXPECT_TRUE(Entries() == std::vector<std::string>{"out.xps"});
}

TEST_F(PrintJob, PagesFollowTheProtocol) {
    HDC printer = CreateDCW(kXps, kXps, nullptr, nullptr);
    EXPECT_LE(StartPage(printer), 0);  // no document yet
    DeleteDC(printer);
    printer = StartedJob();
    EXPECT_LE(EndPage(printer), 0);  // no page open
    EXPECT_FALSE(Draw(printer, gdi_test::BilevelPicture(8, 8)));  // outside a page
    ASSERT_GT(StartPage(printer), 0);
    EXPECT_LE(StartPage(printer), 0);  // already open
    // A source rectangle beyond the bitmap, or another raster operation, is refused.
    const gdi_test::Dib dib = gdi_test::ColourPicture(8, 8);
    const std::vector<std::uint8_t> packed = dib.Packed();
    const auto* bmi = reinterpret_cast<const BITMAPINFO*>(packed.data());
    // The pixels follow the header directly because this picture has no colour table.
    HBITMAP bitmap = CreateDIBitmap(printer, &bmi->bmiHeader, CBM_INIT,
                                    packed.data() + sizeof(BITMAPINFOHEADER), bmi, DIB_RGB_COLORS);
    HDC memory = CreateCompatibleDC(printer);
    EXPECT_FALSE(StretchBlt(printer, 0, 0, 80, 80, memory, 0, 0, 1, 1, SRCCOPY));  // stock bitmap
    HGDIOBJ previous = SelectObject(memory, bitmap);
    // Nine columns are asked for and the bitmap has eight. The next call starts one column too far
    // left, and the one after it has a target without width.
    EXPECT_FALSE(StretchBlt(printer, 0, 0, 80, 80, memory, 0, 0, 9, 8, SRCCOPY));
    EXPECT_FALSE(StretchBlt(printer, 0, 0, 80, 80, memory, -1, 0, 8, 8, SRCCOPY));
    EXPECT_FALSE(StretchBlt(printer, 0, 0, 0, 80, memory, 0, 0, 8, 8, SRCCOPY));
    EXPECT_FALSE(StretchBlt(printer, 0, 0, 80, 80, memory, 0, 0, 8, 8, 0x00330008));
    // The contexts are swapped: a printer can be drawn on but not copied from.
    EXPECT_FALSE(StretchBlt(memory, 0, 0, 80, 80, printer, 0, 0, 8, 8, SRCCOPY));
    // The one valid request, taking the columns and rows 2 to 5 of the bitmap.
    EXPECT_TRUE(StretchBlt(printer, 0, 0, 80, 80, memory, 2, 2, 4, 4, SRCCOPY));
    SelectObject(memory, previous);
    DeleteDC(memory);
    DeleteObject(bitmap);
    EXPECT_GT(EndPage(printer), 0);
    EXPECT_GT(EndDoc(printer), 0);
    DeleteDC(printer);
    const auto parts = xps_test::ReadZip(m_output);
    // The refused calls must add no pictures, so the valid one is the first in the package.
    ASSERT_EQ(parts.count("Documents/1/Resources/Images/1_1.png"), 1u);
    const xps_test::PngHeader h = xps_test::ReadPngHeader(parts.at("Documents/1/Resources/Images/1_1.png"));
    EXPECT_EQ(h.width, 4u);  // only the source rectangle
    EXPECT_EQ(h.height, 4u);
}

// The test control's one-shot faults, which the library's failure paths are tested with.
TEST_F(PrintJob, InjectedFaultsFailOnceThenPass) {
    HDC printer = StartedJob();
    // Arms a fault for the next call of this kind only. The second StartPage must succeed, so the
    // failed one may not leave a page open: a page already open would be refused.
    WinapiTestFailNextGdiCall(WINAPI_TEST_FAULT_START_PAGE);
    EXPECT_LE(StartPage(printer), 0);
    EXPECT_GT(StartPage(printer), 0);
    WinapiTestFailNextGdiCall(WINAPI_TEST_FAULT_SET_STRETCH_BLT_MODE);
    EXPECT_EQ(SetStretchBltMode(printer, COLORONCOLOR), 0);
    EXPECT_NE(SetStretchBltMode(printer, COLORONCOLOR), 0);
    WinapiTestFailNextGdiCall(WINAPI_TEST_FAULT_END_PAGE);
    EXPECT_LE(EndPage(printer), 0);
    // The failed EndPage must leave the page open, or this second call would have nothing to end.
    EXPECT_GT(EndPage(printer), 0);
    EXPECT_GT(EndDoc(printer), 0);
    DeleteDC(printer);
}

// A source rectangle that starts inside a byte of a 1- or 4-bit row is shifted into an
// image of its own.
TEST_F(PrintJob, SubByteSourceRectanglesAreExtracted) {
    const gdi_test::Dib pictures[] = {gdi_test::BilevelPicture(37, 21), gdi_test::PalettedPicture(37, 21, 4)};
    HDC printer = StartedJob();
    ASSERT_GT(StartPage(printer), 0);
    for (const gdi_test::Dib& dib : pictures) {
        const std::vector<std::uint8_t> packed = dib.Packed();
        const auto* bmi = reinterpret_cast<const BITMAPINFO*>(packed.data());
        HBITMAP bitmap = CreateDIBitmap(printer, &bmi->bmiHeader, CBM_INIT,
                                        packed.data() + sizeof(BITMAPINFOHEADER) + dib.palette.size() * 4,
                                        bmi, DIB_RGB_COLORS);
        HDC memory = CreateCompatibleDC(printer);
        HGDIOBJ previous = SelectObject(memory, bitmap);
        // The rectangle covers columns 3 to 31 and rows 5 to 15. Column 3 is the fourth bit of the
        // first byte with 1 bit per pixel, and the lower half of the second byte with 4 bits, so
        // neither picture can be copied by whole bytes.
        EXPECT_TRUE(StretchBlt(printer, 0, 0, 500, 500, memory, 3, 5, 29, 11, SRCCOPY));
        SelectObject(memory, previous);
        DeleteDC(memory);
        DeleteObject(bitmap);
    }
    ASSERT_GT(EndPage(printer), 0);
    ASSERT_GT(EndDoc(printer), 0);
    DeleteDC(printer);
    const auto parts = xps_test::ReadZip(m_output);
    for (int i = 0; i < 2; ++i) {
        // Both pictures are on page 1 and are numbered from 1 in the order drawn, so index 0 is
        // 1_1.png.
        const std::string& png = parts.at("Documents/1/Resources/Images/1_" + std::to_string(i + 1) + ".png");
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
        // Set between the two reading calls, because the buffer size below depends on the chosen
        // format. RGB brings both pictures to three bytes per pixel, whatever depth the file has.
        image.format = PNG_FORMAT_RGB;
        std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
        // A row stride of 0 packs the rows without padding, which the index (y * 29 + x) * 3 below
        // relies on.
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
        // The size is checked before the loops, which index the samples by 29 columns and 11 rows.
        ASSERT_EQ(image.width, 29u);
        ASSERT_EQ(image.height, 11u);
        for (int y = 0; y < 11; ++y) {
            for (int x = 0; x < 29; ++x) {
                // The extracted image starts at the corner of the rectangle: its pixel 0,0 is 3,5
                // of the picture, and its last one, 28,10, is 31,15.
                const gdi_test::Rgb expected = pictures[i].At(3 + x, 5 + y);
                const std::uint8_t* p = rgb.data() + (y * 29 + x) * 3;
                ASSERT_EQ((gdi_test::Rgb{p[0], p[1], p[2]}), expected) << i << ": " << x << "," << y;
            }
        }
    }
}

}  // namespace
