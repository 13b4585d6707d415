// Describes a file of any page count and loads every page as a DIB, written as a BMP file:
//   describe_and_load FILE OUTPUT_FOLDER
// Page 1 comes with OpenPageFile, later pages with LoadPage; a file of one page (which
// OpenPageFile refuses with FCNV_E_SINGLE_PAGE) is loaded with LoadImageFile instead.
#include "example_support.h"

namespace {

// Fills the caller's variables for one page. Their values size the buffer for that page, so this
// has to succeed before the page is loaded.
bool Describe(example::Converter& converter, const example::WideString& path, std::int32_t page,
              std::int32_t& width, std::int32_t& height, std::int16_t& bits, std::int32_t& pages) {
    const FcnvResult result = converter->GetImageInfoEx(path.c_str(), &width, &height, &bits, &pages, page);
    if (result != FCNV_OK) {
        std::fprintf(stderr, "GetImageInfoEx of page %d failed with %d\n", static_cast<int>(page), static_cast<int>(result));
        return false;
    }
    std::printf("page %d of %d: %d x %d pixels, %d bits per pixel\n", static_cast<int>(page), static_cast<int>(pages),
                static_cast<int>(width), static_cast<int>(height), static_cast<int>(bits));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: describe_and_load FILE OUTPUT_FOLDER\n");
        return 2;
    }
    example::Converter converter;
    if (!converter) {
        std::fprintf(stderr, "the library could not be loaded\n");
        return 3;
    }
    const example::WideString path = example::Wide(argv[1]);
    const std::string folder = argv[2];

    std::int32_t width = 0, height = 0, pages = 0;
    std::int16_t bits = 0;
    if (!Describe(converter, path, 1, width, height, bits, pages)) return 1;
    std::vector<std::uint8_t> buffer = example::PageBuffer(width, height, bits);

    FcnvResult result = converter->OpenPageFile(path.c_str(), buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    // Only the single-page code selects the fallback. Any other failure leaves result as it is and
    // is reported by the check below.
    const bool pageByPage = result != FCNV_E_SINGLE_PAGE;
    if (!pageByPage)
        result = converter->LoadImageFile(path.c_str(), buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    if (result != FCNV_OK) {
        std::fprintf(stderr, "loading page 1 failed with %d\n", static_cast<int>(result));
        return 1;
    }
    // From here on, failures are kept in status instead of returning, so that the page file still
    // gets closed at the end.
    int status = example::WriteBmpFile(buffer, folder + "/page-1.bmp") ? 0 : 1;

    // Page 1 is already written, so a three-page file runs this for 2 and 3. After the single-page
    // fallback it does not run.
    for (std::int32_t page = 2; pageByPage && status == 0 && page <= pages; ++page) {
        if (!Describe(converter, path, page, width, height, bits, pages)) { status = 1; break; }
        // Pages may differ in size and depth, so each gets a fresh buffer sized from its own
        // description.
        buffer = example::PageBuffer(width, height, bits);
        result = converter->LoadPage(page, buffer.data(), static_cast<std::uint32_t>(buffer.size()));
        if (result != FCNV_OK) {
            std::fprintf(stderr, "LoadPage(%d) failed with %d\n", static_cast<int>(page), static_cast<int>(result));
            status = 1;
            break;
        }
        if (!example::WriteBmpFile(buffer, folder + "/page-" + std::to_string(page) + ".bmp")) status = 1;
    }
    // Runs only when OpenPageFile succeeded, and also after a break above. The converter is still
    // alive here; its destructor releases the object when main returns.
    if (pageByPage) converter->ClosePageFile();
    return status;
}
