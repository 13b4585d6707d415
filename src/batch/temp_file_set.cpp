#include "batch/temp_file_set.h"

#include "batch/temp_file_name.h"
#include "winapi.h"

namespace zq {

TempFileSet::TempFileSet(std::int32_t count) {
    m_names.reserve(static_cast<std::size_t>(count));
    try {
        for (std::int32_t i = 0; i < count; ++i) m_names.push_back(MakeTempFileName());
    } catch (...) {
        // A constructor that throws runs no destructor: the files made so far go here.
        for (std::size_t i = 0; i < m_names.size(); ++i) Delete(i);
        throw;
    }
}

TempFileSet::~TempFileSet() {
    for (std::size_t i = 0; i < m_names.size(); ++i) Delete(i);
}

void TempFileSet::Delete(std::size_t i) {
    if (m_names[i].empty()) return;
    // A deletion that failed (say, no memory to convert the name) keeps the name, so that
    // the destructor tries once more.
    if (DeleteFileW(m_names[i].c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND) m_names[i].clear();
}

}  // namespace zq
