// A process killed at random moments of ConvertFilesToPdf, SaveMultiImageFile to XPS and
// the XPS print of one DIB: whatever stands under the output name afterwards is a complete
// document - the earlier one or the new one - never a truncated file.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unzip.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ZqPmFcnv.h"
#include "reliability_fixtures.h"
#include "temp_env.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kKillPoints = 24;

struct KillCase {
    const char* operation;
    const char* extension;
    bool xps;
    friend void PrintTo(const KillCase& c, std::ostream* out) { *out << c.operation; }
};

// Whether an XPS package is whole: a zip whose every entry reads back with a correct CRC,
// among them the content types and a fixed page.
bool CompleteXps(const std::string& path) {
    unzFile zip = unzOpen64(path.c_str());
    if (zip == nullptr) return false;
    bool contentTypes = false, page = false, ok = unzGoToFirstFile(zip) == UNZ_OK;
    while (ok) {
        char name[512] = {};
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK ||
            unzOpenCurrentFile(zip) != UNZ_OK) {
            ok = false;
            break;
        }
        char chunk[65536];
        int got = 0;
        while ((got = unzReadCurrentFile(zip, chunk, sizeof chunk)) > 0) {
        }
        if (got < 0 || unzCloseCurrentFile(zip) != UNZ_OK) ok = false;
        const std::string entry = name;
        contentTypes = contentTypes || entry == "[Content_Types].xml";
        page = page || entry.find(".fpage") != std::string::npos;
        const int next = unzGoToNextFile(zip);
        if (next == UNZ_END_OF_LIST_OF_FILE) break;
        if (next != UNZ_OK) ok = false;
    }
    unzClose(zip);
    return ok && contentTypes && page;
}

class KillTest : public ScratchTest, public ::testing::WithParamInterface<KillCase> {
protected:
    void SetUp() override {
        ScratchTest::SetUp();
        // The writer's documents carry their creation time; fixed, the same pages give the same bytes.
        setenv("SOURCE_DATE_EPOCH", "1767225600", 1);
        IImgFcnv* probe = CreateImgFcnvClass();
        ASSERT_NE(probe, nullptr) << "the toolkit and PDF-writer modules are not in the output folder";
        const bool xps = probe->IsXpsWriterInstalled();
        probe->Release();
        if (GetParam().xps) {
            ASSERT_TRUE(xps) << "a fresh process has the XPS printer";
        }
        const char* bin = std::getenv("ZQ_BIN_DIR");
        m_helper = std::string(bin != nullptr ? bin : ".") + "/zq_kill_target";
        ASSERT_TRUE(zqrel::Exists(m_helper)) << "zq_kill_target is not built";
        m_in = Scratch("in");
        m_out = Scratch("out");
        std::filesystem::create_directories(m_in);
        std::filesystem::create_directories(m_out);
        for (int i = 0; i < 6; ++i) {
            const std::string name = "page" + std::to_string(i) + ".bmp";
            zqrel::WriteBmp(m_in + "/" + name, 900, 1200, i % 3 == 0 ? 1 : 24, i);
            m_names.push_back(name);
        }
    }

    pid_t Start(const std::string& output) const {
        std::vector<std::string> args = {m_helper, GetParam().operation, m_in, output};
        args.insert(args.end(), m_names.begin(), m_names.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        if (posix_spawn(&pid, m_helper.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
        return pid;
    }

    bool Complete(const std::string& path) const {
        if (GetParam().xps) return CompleteXps(path);
        const std::string pdf = zqsupport::ReadFileBytes(path);
        return pdf == m_reference;
    }

    std::string m_helper, m_in, m_out, m_reference;
    std::vector<std::string> m_names;
};

TEST_P(KillTest, NoTruncatedDocumentUnderTheOutputName) {
    const std::string ext = GetParam().extension;
    // One whole run: its duration spreads the kill points, its file is the reference.
    const std::string reference = m_out + "/reference" + ext;
    const Clock::time_point start = Clock::now();
    const pid_t first = Start(reference);
    ASSERT_GT(first, 0);
    int status = 0;
    ASSERT_EQ(waitpid(first, &status, 0), first);
    const auto duration = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    m_reference = zqsupport::ReadFileBytes(reference);
    ASSERT_TRUE(Complete(reference));

    std::mt19937 random(20261222u);
    std::uniform_real_distribution<double> jitter(0.0, 1.0);
    int killed = 0;
    const std::string output = m_out + "/document" + ext;
    for (int point = 0; point < kKillPoints; ++point) {
        // Every other run finds the complete document of an earlier run under the name.
        std::filesystem::remove(output);
        if (point % 2 == 1) std::filesystem::copy_file(reference, output);
        const auto delay = std::chrono::microseconds(
            std::int64_t(double(duration.count()) * (point + jitter(random)) / kKillPoints));
        const pid_t child = Start(output);
        ASSERT_GT(child, 0);
        std::this_thread::sleep_for(delay);
        kill(child, SIGKILL);
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (WIFSIGNALED(status)) ++killed;
        if (zqrel::Exists(output)) {
            EXPECT_TRUE(Complete(output)) << "kill point " << point << " at " << delay.count()
                                          << " us left a damaged document";
        } else {
            EXPECT_EQ(point % 2, 0) << "kill point " << point << ": the earlier document is gone";
        }
    }
    // Leftovers of killed runs do not stand in the way of the next one.
    const pid_t last = Start(output);
    ASSERT_EQ(waitpid(last, &status, 0), last);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(Complete(output));
    std::cout << "[ kills    ] " << GetParam().operation << ": " << kKillPoints << " kill points over "
              << duration.count() / 1000 << " ms, " << killed << " runs killed before they ended" << std::endl;
    RecordProperty("kill_points", std::to_string(kKillPoints));
    RecordProperty("killed", std::to_string(killed));
}

INSTANTIATE_TEST_SUITE_P(Operations, KillTest,
                         ::testing::Values(KillCase{"pdf", ".pdf", false}, KillCase{"multi_xps", ".xps", true},
                                           KillCase{"save_xps", ".xps", true}),
                         [](const ::testing::TestParamInfo<KillCase>& info) { return std::string(info.param.operation); });

}  // namespace
