// Checked handles: every object handed out is registered under a value that is never
// reused, so a closed, freed or foreign handle is recognised and refused, never followed.
#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>

#include "winapi/types.h"

namespace winapi {

template <typename Object>
class HandleTable {
public:
    // Registers the object; `tag` makes the values of different tables disjoint.
    explicit HandleTable(std::uintptr_t tag) : m_next((tag << 48) | 0x10) {}

    HANDLE Add(std::shared_ptr<Object> object) {
        std::lock_guard<std::mutex> lock(m_mutex);
        const std::uintptr_t value = m_next;
        m_next += 0x10;
        m_objects.emplace(value, std::move(object));
        return reinterpret_cast<HANDLE>(value);
    }

    std::shared_ptr<Object> Find(HANDLE handle) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_objects.find(reinterpret_cast<std::uintptr_t>(handle));
        return it == m_objects.end() ? nullptr : it->second;
    }

    // Removes and returns the object; null when the handle is not one of ours.
    std::shared_ptr<Object> Remove(HANDLE handle) {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_objects.find(reinterpret_cast<std::uintptr_t>(handle));
        if (it == m_objects.end()) return nullptr;
        std::shared_ptr<Object> object = std::move(it->second);
        m_objects.erase(it);
        return object;
    }

private:
    mutable std::mutex m_mutex;
    std::uintptr_t m_next;
    std::unordered_map<std::uintptr_t, std::shared_ptr<Object>> m_objects;
};

// Tags of the handle tables, one per kind of object.
enum HandleTag : std::uintptr_t {
    kFileHandleTag = 0x1,
    kGlobalMemoryTag = 0x2,
    kModuleTag = 0x3,
    kWindowTag = 0x4,
    kGdiTag = 0x5,
    kPrinterTag = 0x6,
};

}  // namespace winapi
