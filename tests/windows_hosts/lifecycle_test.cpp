// The library's life in an integrator's process on Windows, through lifecycle_host.exe run as
// a child: loaded by full path from a folder of its own, a batch job on a host thread just
// before the process exits, and load cycles.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "jpeg_file.h"
#include "raster.h"
#include "scratch_folder.h"
#include "utf8_windows.h"

namespace {

namespace fs = std::filesystem;

const char* const kLibraryFiles[] = {"ZqPmFcnv.dll",        "Ltkrn15u.dll",       "Ltfil15u.dll",
                                     "ZqImgPdf.dll",        "libgcc_s_dw2-1.dll", "libstdc++-6.dll",
                                     "libwinpthread-1.dll", "libgomp-1.dll"};

fs::path BinDir() {
    const char* bin = std::getenv("ZQ_BIN_DIR");
    return bin != nullptr ? fs::path(bin) : fs::current_path();
}

// Runs the host with `arguments` and waits at most `seconds` for it: its exit status, or -1
// when it did not end in time (it is ended then) or could not be started.
int RunHost(const fs::path& host, const std::vector<std::string>& arguments, DWORD seconds) {
    std::wstring line = zqsupport::CommandLine(host.wstring(), arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(host.wstring().c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return -1;
    CloseHandle(process.hThread);
    DWORD code = 0;
    const bool ended = WaitForSingleObject(process.hProcess, seconds * 1000) == WAIT_OBJECT_0 &&
                       GetExitCodeProcess(process.hProcess, &code);
    if (!ended) {
        // A process hung in its exit may not end at once either: waited for a while only.
        TerminateProcess(process.hProcess, 99);
        WaitForSingleObject(process.hProcess, 10000);
    }
    CloseHandle(process.hProcess);
    return ended ? static_cast<int>(code) : -1;
}

class LifecycleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(zqsupport::WriteJpeg(Path("scan.jpg").string(), zqsupport::MakePicture(96, 64, 3)));
    }
    fs::path Path(const std::string& name) const { return fs::path(scratch_.Path()) / name; }
    std::string Windows(const fs::path& path) const {
        return path.lexically_normal().make_preferred().string();
    }
    // The host alone (with the compiler's libgcc, which it needs to start) in `folder`.
    fs::path PlaceHost(const fs::path& folder) const {
        fs::create_directories(folder);
        for (const char* file : {"lifecycle_host.exe", "libgcc_s_dw2-1.dll"})
            fs::copy_file(BinDir() / file, folder / file, fs::copy_options::overwrite_existing);
        return folder / "lifecycle_host.exe";
    }

    zqsupport::ScratchFolder scratch_{"zq-lifecycle"};
};

// A host that keeps the library and its modules in a folder of their own loads it there by
// full path with the altered search path: the library finds the toolkit and the writer beside
// itself, not beside the program.
TEST_F(LifecycleTest, LibraryLoadedByFullPathFindsItsModulesBesideIt) {
    const fs::path component = Path("component");
    fs::create_directories(component);
    for (const char* file : kLibraryFiles) fs::copy_file(BinDir() / file, component / file);
    const fs::path host = PlaceHost(Path("application"));
    EXPECT_EQ(RunHost(host,
                      {"full-path", Windows(component / "ZqPmFcnv.dll"), Windows(scratch_.Path()), "scan.jpg",
                       Windows(Path("out.pdf"))},
                      120),
              0)
        << "10: the library did not load, 12: no object (modules not found), 13: the job failed";
    std::ifstream pdf(Path("out.pdf"), std::ios::binary);
    std::string header(8, '\0');
    pdf.read(header.data(), 8);
    EXPECT_EQ(header, "%PDF-1.3");
}

// A batch job run on a thread the host made, the process exiting right after it: no exit
// hangs (the parallel runtime's workers are gone before the job returns). Each run is
// bounded, and the first that hangs or fails ends the test.
TEST_F(LifecycleTest, ExitAfterAJobOnAHostThreadNeverHangs) {
    const fs::path host = BinDir() / "lifecycle_host.exe";
    for (int run = 1; run <= 100; ++run) {
        const int status =
            RunHost(host, {"thread-job", Windows(scratch_.Path()), "scan.jpg", Windows(Path("out.pdf"))}, 30);
        ASSERT_EQ(status, 0) << "run " << run << " of 100 " << (status == -1 ? "hung" : "failed");
    }
}

// Loading, using and freeing the library a thousand times leaves the process's heaps as
// they were after the first hundred cycles, give or take far less than a cycle's leak would
// add up to (the C++ runtime set up afresh at every load kept about 19 KB a cycle).
TEST_F(LifecycleTest, LoadCyclesKeepTheHeapsLevel) {
    const fs::path report = Path("heaps.txt");
    ASSERT_EQ(RunHost(BinDir() / "lifecycle_host.exe",
                      {"cycles", "1000", Windows(scratch_.Path()), "scan.jpg", Windows(report)}, 500),
              0);
    unsigned long long early = 0, late = 0;
    std::ifstream(report) >> early >> late;
    ASSERT_GT(early, 0u);
    EXPECT_LT(late, early + 512 * 1024) << "after 100 cycles " << early << " bytes, after 1000 " << late;
}

}  // namespace
