// Scope-bound owners of the GDI objects the printing paths make, so that every exit
// releases them.
#pragma once

#include "winapi.h"

namespace zq {

// A printer context with a started document: the document is ended (not aborted) and the
// context deleted when the owner goes out of scope. Completed() ends it early and tells
// whether the printer finished the file.
class StartedDocument {
public:
    explicit StartedDocument(HDC printer) : m_printer(printer) {}
    ~StartedDocument() { Completed(); }
    StartedDocument(const StartedDocument&) = delete;
    StartedDocument& operator=(const StartedDocument&) = delete;

    HDC Get() const { return m_printer; }
    bool Completed() {
        if (m_printer == nullptr) return m_ended;
        m_ended = EndDoc(m_printer) > 0;
        DeleteDC(m_printer);
        m_printer = nullptr;
        return m_ended;
    }

private:
    HDC m_printer;
    bool m_ended = false;
};

// A bitmap deleted with DeleteObject.
class GdiBitmap {
public:
    explicit GdiBitmap(HBITMAP bitmap) : m_bitmap(bitmap) {}
    ~GdiBitmap() {
        if (m_bitmap != nullptr) DeleteObject(m_bitmap);
    }
    GdiBitmap(const GdiBitmap&) = delete;
    GdiBitmap& operator=(const GdiBitmap&) = delete;

    HBITMAP Get() const { return m_bitmap; }

private:
    HBITMAP m_bitmap;
};

// A memory context compatible with a printer, with a bitmap selected into it; the previous
// bitmap is selected back and the context deleted at the end of the scope.
class MemoryContext {
public:
    MemoryContext(HDC reference, HBITMAP bitmap)
        : m_context(CreateCompatibleDC(reference)),
          m_previous(m_context != nullptr ? SelectObject(m_context, bitmap) : nullptr) {}
    ~MemoryContext() {
        if (m_context == nullptr) return;
        if (m_previous != nullptr) SelectObject(m_context, m_previous);
        DeleteDC(m_context);
    }
    MemoryContext(const MemoryContext&) = delete;
    MemoryContext& operator=(const MemoryContext&) = delete;

    HDC Get() const { return m_context; }

private:
    HDC m_context;
    HGDIOBJ m_previous;
};

}  // namespace zq
