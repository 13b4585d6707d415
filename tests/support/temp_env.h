// Each test gets a temporary root of its own (the platform's temporary-folder variable points
// into a fresh scratch folder), so the reader's fixed-name temporary files of parallel test
// processes never meet.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "scanner_pdf.h"
#include "scratch_folder.h"
#include "temp_root.h"

class ScratchTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv(zqsupport::kTempRootVariable);
        m_hadTempRoot = old != nullptr;
        if (m_hadTempRoot) m_oldTempRoot = old;
        m_folder = std::make_unique<zqsupport::ScratchFolder>("zqpdf");
        ASSERT_TRUE(m_folder->Made()) << "no scratch folder";
        m_scratch = m_folder->Path();
        SetTempRoot(m_scratch);
    }
    void TearDown() override {
        if (m_hadTempRoot) {
            SetTempRoot(m_oldTempRoot);
        } else {
            ::unsetenv(zqsupport::kTempRootVariable);
        }
        m_folder.reset();
    }
    // Points the platform's temporary root at `folder` (or at a file, to see it refused).
    static void SetTempRoot(const std::string& folder) { ::setenv(zqsupport::kTempRootVariable, folder.c_str(), 1); }
    // A path inside the scratch folder.
    std::string Scratch(const std::string& name) const { return m_folder->File(name); }
    // The folder that the platform names as the user's temporary folder.
    std::string TempFolder() const { return zqsupport::PlatformTempFolder(); }

    std::string m_scratch;

private:
    std::unique_ptr<zqsupport::ScratchFolder> m_folder;
    bool m_hadTempRoot = false;
    std::string m_oldTempRoot;
};
