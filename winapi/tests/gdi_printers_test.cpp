// The installed printers: EnumPrintersW's two-call sizing protocol at level 2, and which
// printers a printer context can be made for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "winapi.h"
#include "winapi/test_printers.h"

namespace {

// Checks printer enumeration and the making of printer contexts against a list of installed
// printers that the tests replace through WinapiTestSetPrinters. Enumerate runs the sizing call
// and the filling call, checks that they agree, and returns name and driver pairs for the tests to
// compare. The replaced list outlives the test that set it, so the fixture resets it after each
// one; the test of a fresh process depends on that.
const WCHAR kXps[] = u"Microsoft XPS Document Writer";
constexpr DWORD kAllFlags = PRINTER_ENUM_DEFAULT | PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;

class Printers : public ::testing::Test {
protected:
    // This runs even when an ASSERT has ended the test early, so a replaced list does not reach
    // the next test.
    void TearDown() override { WinapiTestResetPrinters(); }

    // The two calls; the entries' names and drivers.
    std::vector<std::pair<std::u16string, std::u16string>> Enumerate(DWORD flags) {
        DWORD needed = 0;
        // A value no test expects, so a call that leaves the count unwritten is noticed.
        DWORD returned = 99;
        // With no buffer at all, success can only mean that there is nothing to return. Otherwise
        // the call fails and needed holds the size for the second call.
        if (EnumPrintersW(flags, nullptr, 2, nullptr, 0, &needed, &returned)) {
            EXPECT_EQ(needed, 0u);
            EXPECT_EQ(returned, 0u);
            return {};
        }
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
        // The filler is non-zero, so bytes the call leaves unwritten do not pass for null pointers
        // or string ends.
        m_buffer.assign(needed, 0xCD);
        DWORD again = 0;
        EXPECT_TRUE(EnumPrintersW(flags, nullptr, 2, m_buffer.data(), needed, &again, &returned));
        EXPECT_EQ(again, needed);
        std::vector<std::pair<std::u16string, std::u16string>> out;
        // The fixed-size records stand at the front of the buffer, and their string pointers lead
        // to text elsewhere in the same buffer.
        const auto* entries = reinterpret_cast<const PRINTER_INFO_2W*>(m_buffer.data());
        for (DWORD i = 0; i < returned; ++i) {
            const PRINTER_INFO_2W& e = entries[i];
            // Every string lies inside the caller's buffer.
            for (const WCHAR* s : {static_cast<const WCHAR*>(e.pPrinterName),
                                   static_cast<const WCHAR*>(e.pDriverName)}) {
                EXPECT_GE(reinterpret_cast<const BYTE*>(s), m_buffer.data());
                EXPECT_LT(reinterpret_cast<const BYTE*>(s), m_buffer.data() + m_buffer.size());
            }
            // The strings are copied, so a result stays valid when the next Enumerate call refills
            // m_buffer.
            out.emplace_back(e.pPrinterName, e.pDriverName);
        }
        return out;
    }

    std::vector<BYTE> m_buffer;
};

TEST_F(Printers, AFreshProcessHasTheXpsWriter) {
    const auto printers = Enumerate(kAllFlags);
    ASSERT_EQ(printers.size(), 1u);
    EXPECT_EQ(printers[0].first, kXps);
    EXPECT_EQ(printers[0].second, kXps);
}

TEST_F(Printers, SizingCallAndTooSmallBuffer) {
    DWORD needed = 0;
    DWORD returned = 5;
    SetLastError(0);
    ASSERT_FALSE(EnumPrintersW(kAllFlags, nullptr, 2, nullptr, 0, &needed, &returned));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(returned, 0u);
    // The size has to cover the strings as well as the record, so one printer already needs more
    // than one record's size.
    ASSERT_GT(needed, sizeof(PRINTER_INFO_2W));
    // One byte short is the tightest case that must still fail, and the fill pattern makes a stray
    // write visible.
    std::vector<BYTE> small(needed - 1, 0xAB);
    DWORD again = 0;
    SetLastError(0);
    EXPECT_FALSE(EnumPrintersW(kAllFlags, nullptr, 2, small.data(), needed - 1, &again, &returned));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(again, needed);
    EXPECT_EQ(returned, 0u);
    // Nothing written into a buffer that is too small.
    for (BYTE b : small) ASSERT_EQ(b, 0xAB);
}

TEST_F(Printers, NoPrintersSucceedsWithNothing) {
    WinapiTestSetPrinters(nullptr, 0);
    // Both counters start non-zero to show that a successful call with no printers sets them to 0
    // itself.
    DWORD needed = 7;
    DWORD returned = 7;
    EXPECT_TRUE(EnumPrintersW(kAllFlags, nullptr, 2, nullptr, 0, &needed, &returned));
    EXPECT_EQ(needed, 0u);
    EXPECT_EQ(returned, 0u);
    EXPECT_EQ(CreateDCW(kXps, kXps, nullptr, nullptr), nullptr);
}

TEST_F(Printers, SeveralPrintersInOrderAndTheDefaultAlone) {
    const WinapiTestPrinter list[] = {
        {u"Office Laser", u"Generic Laser Driver", u"LPT1:"},
        {kXps, kXps, u"PORTPROMPT:"},
        {u"Archive", kXps, u"FILE:"},
    };
    WinapiTestSetPrinters(list, 3);
    const auto all = Enumerate(kAllFlags);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].first, u"Office Laser");
    EXPECT_EQ(all[1].first, kXps);
    EXPECT_EQ(all[2].first, u"Archive");
    EXPECT_EQ(all[2].second, kXps);
    // The default flag on its own gives one entry, here the first of the list. The connections
    // flag on its own gives none, so Enumerate leaves through its early return.
    const auto defaults = Enumerate(PRINTER_ENUM_DEFAULT);
    ASSERT_EQ(defaults.size(), 1u);
    EXPECT_EQ(defaults[0].first, u"Office Laser");
    EXPECT_TRUE(Enumerate(PRINTER_ENUM_CONNECTIONS).empty());
}

TEST_F(Printers, OnlyLevelTwoAndTheLocalMachine) {
    DWORD needed = 0;
    DWORD returned = 0;
    SetLastError(0);
    // A sizing call would normally fail with ERROR_INSUFFICIENT_BUFFER, so this error code shows
    // that the level is checked before any size is worked out.
    EXPECT_FALSE(EnumPrintersW(kAllFlags, nullptr, 1, nullptr, 0, &needed, &returned));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
    WCHAR server[] = u"\\\\elsewhere";
    EXPECT_FALSE(EnumPrintersW(kAllFlags, server, 2, nullptr, 0, &needed, &returned));
    // Without a place to store the needed size the call has to fail.
    EXPECT_FALSE(EnumPrintersW(kAllFlags, nullptr, 2, nullptr, 0, nullptr, &returned));
}

// Contexts are made by device name, and only for printers the XPS writer drives.
TEST_F(Printers, ContextsFollowTheDeviceName) {
    const WinapiTestPrinter renamed[] = {{u"Office XPS", kXps, u"FILE:"}};
    WinapiTestSetPrinters(renamed, 1);
    // The driver of that name is installed, but no printer is called that, so the first argument
    // does not help. The second list turns this round: the name matches and the driver does not.
    EXPECT_EQ(CreateDCW(kXps, kXps, nullptr, nullptr), nullptr);
    HDC office = CreateDCW(kXps, u"Office XPS", nullptr, nullptr);
    EXPECT_NE(office, nullptr);
    DeleteDC(office);
    const WinapiTestPrinter otherDriver[] = {{kXps, u"Generic Laser Driver", u"LPT1:"}};
    WinapiTestSetPrinters(otherDriver, 1);
    EXPECT_EQ(CreateDCW(kXps, kXps, nullptr, nullptr), nullptr);
}

}  // namespace
