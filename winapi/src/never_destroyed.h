// A process-wide object made on first use and never destroyed: modules and thread-exit
// clean-up may still reach it while the process exits, after static destructors ran. It
// lives in static storage, so making it allocates nothing and cannot fail for memory.
#pragma once

#include <new>
#include <utility>

namespace winapi {

template <typename T>
class NeverDestroyed {
public:
    template <typename... Args>
    explicit NeverDestroyed(Args&&... args) {
        new (m_storage) T(std::forward<Args>(args)...);
    }
    NeverDestroyed(const NeverDestroyed&) = delete;
    NeverDestroyed& operator=(const NeverDestroyed&) = delete;

    T& Get() { return *std::launder(reinterpret_cast<T*>(m_storage)); }

private:
    alignas(T) unsigned char m_storage[sizeof(T)];
};

}  // namespace winapi
