// The library loaded the way a host loads it: the module by name, then its factory.
#pragma once

#include <string>

#include "ZqPmFcnv.h"
#include "winapi.h"

namespace fcnv {

// The loaded module and one conversion object of it, released in reverse order.
class ConversionLibrary {
public:
    ConversionLibrary();
    ~ConversionLibrary();
    ConversionLibrary(const ConversionLibrary&) = delete;
    ConversionLibrary& operator=(const ConversionLibrary&) = delete;

    // The object, or null when the module or the object could not be had (see Problem()).
    IImgFcnv* Object() const { return object_; }
    const std::string& Problem() const { return problem_; }

private:
    HMODULE module_ = nullptr;
    IImgFcnv* object_ = nullptr;
    std::string problem_;
};

}  // namespace fcnv
