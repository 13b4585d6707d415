// The imaging toolkit's file module bound by name, as the library binds it, for what the
// library's interface cannot deliver: a PDF page's image in its own encoding (a DIB is all
// a load hands over). Only `extract` uses it.
#pragma once

#include <cstdint>
#include <string>

#include "winapi.h"

namespace fcnv {

// The file a page image was written as.
enum class PageImageType { kJpeg, kTiffG4, kPng };

class PageImageWriter {
public:
    PageImageWriter();
    ~PageImageWriter();
    PageImageWriter(const PageImageWriter&) = delete;
    PageImageWriter& operator=(const PageImageWriter&) = delete;

    // Empty when bound, else the line that names the module or function missing.
    const std::string& Problem() const { return problem_; }

    // The width and height of the image the toolkit finds for the page; false when it
    // describes none.
    bool Describe(const WCHAR* pdf, std::int32_t page, std::int32_t& width, std::int32_t& height,
                  std::int32_t& bitsPerPixel) const;
    // Writes that image to `output` in its own encoding; false when the toolkit cannot.
    bool Write(const WCHAR* pdf, std::int32_t page, const WCHAR* output, PageImageType& type) const;

private:
    HMODULE module_ = nullptr;
    void* describe_ = nullptr;
    void* write_ = nullptr;
    std::string problem_;
};

}  // namespace fcnv
