// The temporary page files of one batch job. Whatever is left of them when the job ends,
// on any path, is deleted: a failed job does not fill the temporary folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "winapi.h"

namespace zq {

class TempFileSet {
public:
    // Creates `count` empty files; a name that could not be had stays empty.
    explicit TempFileSet(std::int32_t count);
    ~TempFileSet();
    TempFileSet(const TempFileSet&) = delete;
    TempFileSet& operator=(const TempFileSet&) = delete;

    const std::vector<WideString>& Names() const { return m_names; }
    // Deletes the file of item i now.
    void Delete(std::size_t i);

private:
    std::vector<WideString> m_names;
};

}  // namespace zq
