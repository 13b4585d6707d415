// The module as the library meets it: loaded by its Windows name through the platform
// layer, with exactly its five functions exported.
#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "outside_tools.h"
#include "winapi.h"
#include "writer_fixture.h"

namespace pdfwriter_test {
namespace {

TEST(WriterModule, ExportsExactlyTheFiveFunctions) {
    REQUIRE_TOOL("nm");
    const char* bin = std::getenv("ZQ_BIN_DIR");
    ASSERT_NE(bin, nullptr);
    const CommandResult symbols = RunCommand("nm -D --defined-only " + Quote(std::string(bin) + "/ZqImgPdf.so"));
    ASSERT_EQ(symbols.status, 0) << symbols.output;
    std::vector<std::string> names;
    std::istringstream lines(symbols.output);
    std::string address, type, name;
    while (lines >> address >> type >> name) names.push_back(name);
    std::sort(names.begin(), names.end());
    const std::vector<std::string> expected = {"ZqImgPdfClose", "ZqImgPdfFileWrite", "ZqImgPdfOpen",
                                               "ZqImgPdfOpenOverWrite", "ZqImgPdfSetup"};
    EXPECT_EQ(names, expected);
}

TEST(WriterModule, LoadsByItsWindowsNameAndWritesThroughBoundFunctions) {
    HMODULE module = LoadLibraryW(WIDE("ZqImgPdf.dll"));
    ASSERT_NE(module, nullptr);
    using OpenFn = std::int32_t (*)(const char*, std::int32_t);
    using CloseFn = std::int32_t (*)();
    auto open = reinterpret_cast<OpenFn>(reinterpret_cast<void*>(GetProcAddress(module, "ZqImgPdfOpenOverWrite")));
    auto close = reinterpret_cast<CloseFn>(reinterpret_cast<void*>(GetProcAddress(module, "ZqImgPdfClose")));
    for (const char* name : {"ZqImgPdfOpen", "ZqImgPdfSetup", "ZqImgPdfFileWrite"})
        EXPECT_NE(GetProcAddress(module, name), nullptr) << name;
    ASSERT_NE(open, nullptr);
    ASSERT_NE(close, nullptr);
    // The bound functions share the one document of the linked module: it is one module.
    EXPECT_EQ(ZqImgPdfClose(), 0);
    const zqsupport::ScratchFolder scratch("zqimgpdf-module");
    ASSERT_TRUE(scratch.Made());
    const std::string output = scratch.File("out.pdf");
    ASSERT_NE(open(output.c_str(), 1), 0);
    EXPECT_EQ(ZqImgPdfOpenOverWrite(output.c_str(), 1), 0);
    EXPECT_EQ(close(), 0);  // no page: nothing written
    FreeLibrary(module);
}

}  // namespace
}  // namespace pdfwriter_test
