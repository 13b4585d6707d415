// Owner of one toolkit bitmap: the record is zeroed on construction and handed back to the
// toolkit (L_FreeBitmap) when the owner goes out of scope.
#pragma once

#include "frame/toolkit_binding.h"
#include "frame/toolkit_records.h"

namespace zq {

class CLeadBitmap {
public:
    CLeadBitmap() { m_record.Zero(); }
    virtual ~CLeadBitmap() { toolkit::FreeBitmap(&m_record); }
    CLeadBitmap(const CLeadBitmap&) = delete;
    CLeadBitmap& operator=(const CLeadBitmap&) = delete;

    BitmapRecord* Get() { return &m_record; }

private:
    BitmapRecord m_record;
};

}  // namespace zq
