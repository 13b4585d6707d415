#include "batch/temp_file_set.h"

#include "batch/temp_file_name.h"
#include "winapi.h"

namespace zq {

TempFileSet::TempFileSet(std::int32_t count) {
    m_names.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) m_names.push_back(MakeTempFileName());
}

TempFileSet::~TempFileSet() {
    for (std::size_t i = 0; i < m_names.size(); ++i) Delete(i);
}

void TempFileSet::Delete(std::size_t i) {
    if (m_names[i].empty()) return;
    DeleteFileW(m_names[i].c_str());
    m_names[i].clear();
}

}  // namespace zq
