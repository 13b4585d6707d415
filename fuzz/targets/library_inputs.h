// Inputs of the fuzz targets that drive the library's list and page operations: one input
// becomes up to a few files of the scratch folder, cut at a separator line, and the
// conversion object that every run of a target shares.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ZqPmFcnv.h"
#include "fuzz_support.h"

namespace zqfuzz {

// Marks where one file of an input ends and the next begins.
constexpr char kFileSeparator[] = "\n--ZQ--\n";

inline IImgFcnv* SharedObject() {
    static IImgFcnv* object = CreateImgFcnvClass();
    return object;
}

// Writes the parts of the input as in0 .. inN-1 (at most maxFiles, the last one taking the
// rest); their names, or nothing when a file cannot be written.
inline std::vector<std::string> WriteInputFiles(const std::uint8_t* data, std::size_t size, std::size_t maxFiles) {
    std::vector<std::string> names;
    const std::size_t separator = sizeof kFileSeparator - 1;
    std::size_t start = 0;
    while (names.size() < maxFiles) {
        std::size_t end = size;
        if (names.size() + 1 < maxFiles) {
            for (std::size_t i = start; i + separator <= size; ++i) {
                if (std::memcmp(data + i, kFileSeparator, separator) == 0) {
                    end = i;
                    break;
                }
            }
        }
        const std::string name = "in" + std::to_string(names.size());
        if (!WriteInput(name, data + start, end - start)) return {};
        names.push_back(name);
        if (end == size) break;
        start = end + separator;
    }
    return names;
}

// True when no file describes an image past the pixel budget (files it cannot describe pass).
inline bool WithinPixelBudget(IImgFcnv& object, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        const WideString path = WidePath(name);
        std::int32_t width = 0, height = 0, pages = 0;
        std::int16_t bits = 0;
        if (object.GetImageInfo(path.c_str(), &width, &height, &bits, &pages) != FCNV_OK) continue;
        if (std::uint64_t(width > 0 ? width : 0) * std::uint64_t(height > 0 ? height : 0) > kPixelBudget) return false;
    }
    return true;
}

// The files as the list the multi-file operations take: the scratch folder and the names.
class InputList {
public:
    explicit InputList(const std::vector<std::string>& names) : folder_(WidePath("")) {
        folder_.pop_back();  // the folder, without the separator WidePath("") ends with
        for (const std::string& name : names) wide_.emplace_back(name.begin(), name.end());
        for (const WideString& name : wide_) pointers_.push_back(name.c_str());
    }
    ImageFileList List() const {
        return ImageFileList{folder_.c_str(), static_cast<std::int32_t>(pointers_.size()), 0, pointers_.data()};
    }
    std::int32_t Count() const { return static_cast<std::int32_t>(pointers_.size()); }

private:
    WideString folder_;
    std::vector<WideString> wide_;
    std::vector<const WCHAR*> pointers_;
};

}  // namespace zqfuzz
