// Each test gets a temporary root of its own (TMPDIR), so the reader's fixed-name
// temporary files of parallel test processes never meet.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "scanner_pdf.h"
#include "winapi.h"

class ScratchTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("TMPDIR");
        m_hadTmpdir = old != nullptr;
        if (m_hadTmpdir) m_oldTmpdir = old;
        m_scratch = zqtest::MakeScratchFolder();
        ::setenv("TMPDIR", m_scratch.c_str(), 1);
    }
    void TearDown() override {
        if (m_hadTmpdir) {
            ::setenv("TMPDIR", m_oldTmpdir.c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
        zqtest::RemoveTree(m_scratch);
    }
    // A path inside the scratch folder.
    std::string Scratch(const std::string& name) const { return m_scratch + "/" + name; }
    // The folder that the platform names as the user's temporary folder.
    std::string TempFolder() const;

    std::string m_scratch;

private:
    bool m_hadTmpdir = false;
    std::string m_oldTmpdir;
};

inline std::string ScratchTest::TempFolder() const {
    WCHAR folder[MAX_PATH + 4] = {};
    const DWORD length = GetTempPathW(MAX_PATH, folder);
    std::string narrow;
    for (DWORD i = 0; i < length && i < MAX_PATH; ++i) narrow += static_cast<char>(folder[i]);
    return narrow;
}
