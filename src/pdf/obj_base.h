// Common base of the PDF reader's file object. It carries no data and no virtual
// operations; it marks the small objects the reader owns.
#pragma once

namespace zq {

class CObjBase {
protected:
    CObjBase() = default;
    ~CObjBase() = default;
};

}  // namespace zq
