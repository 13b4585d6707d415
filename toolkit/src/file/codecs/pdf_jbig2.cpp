// JBIG2 data of a PDF image (the embedded form, with the optional globals stream) through
// jbig2dec. Its messages come to a callback that only remembers whether a fatal error or a
// warning occurred; its memory comes through an allocator that refuses to pass a budget, so
// a hostile stream cannot make it take more than a page image needs.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "file/codecs/pdf_samples.h"
#include "ltkit.h"

// Last: jbig2.h defines `inline` away when it finds no macro of that name, which would
// break every C++ header after it.
extern "C" {
#include <jbig2.h>
}
#undef inline

namespace ltkit {
namespace {

struct BudgetAllocator {
    Jbig2Allocator base;  // first, so jbig2dec's pointer is ours
    std::size_t budget = 0;
    std::size_t used = 0;
};

// Each block carries its size ahead of it so that frees and reallocations keep count.
constexpr std::size_t kHeader = 16;

void* Allocate(Jbig2Allocator* allocator, std::size_t size) {
    auto* a = reinterpret_cast<BudgetAllocator*>(allocator);
    if (size > a->budget - a->used) return nullptr;
    auto* block = static_cast<std::uint8_t*>(std::malloc(size + kHeader));
    if (block == nullptr) return nullptr;
    std::memcpy(block, &size, sizeof size);
    a->used += size;
    return block + kHeader;
}

void Free(Jbig2Allocator* allocator, void* p) {
    if (p == nullptr) return;
    auto* a = reinterpret_cast<BudgetAllocator*>(allocator);
    auto* block = static_cast<std::uint8_t*>(p) - kHeader;
    std::size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    a->used -= size;
    std::free(block);
}

void* Reallocate(Jbig2Allocator* allocator, void* p, std::size_t size) {
    if (p == nullptr) return Allocate(allocator, size);
    auto* a = reinterpret_cast<BudgetAllocator*>(allocator);
    auto* block = static_cast<std::uint8_t*>(p) - kHeader;
    std::size_t old = 0;
    std::memcpy(&old, block, sizeof old);
    if (size > old && size - old > a->budget - a->used) return nullptr;
    auto* grown = static_cast<std::uint8_t*>(std::realloc(block, size + kHeader));
    if (grown == nullptr) return nullptr;
    std::memcpy(grown, &size, sizeof size);
    a->used = a->used - old + size;
    return grown + kHeader;
}

struct Messages {
    bool failed = false;
};

void OnMessage(void* data, const char*, Jbig2Severity severity, std::uint32_t) {
    if (severity == JBIG2_SEVERITY_FATAL || severity == JBIG2_SEVERITY_WARNING)
        static_cast<Messages*>(data)->failed = true;
}

struct ContextCloser {
    void operator()(Jbig2Ctx* ctx) const { jbig2_ctx_free(ctx); }
};
struct GlobalCloser {
    void operator()(Jbig2GlobalCtx* ctx) const { jbig2_global_ctx_free(ctx); }
};

std::uint32_t Be32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// The page size of the stream's page information segment, found by stepping over the
// segments ahead of it by their headers; false when none comes before the end or before a
// segment whose length is left open.
bool PageInformationSize(ByteSpan data, std::uint32_t* width, std::uint32_t* height) {
    const std::uint64_t size = data.size;
    std::uint64_t at = 0;
    while (at + 11 <= size) {
        const std::uint8_t* d = data.data;
        const std::uint32_t number = Be32(d + at);
        const std::uint8_t flags = d[at + 4];
        std::uint64_t p = at + 5;
        std::uint64_t referred = d[p] >> 5;
        if (referred == 7) {  // the long form: a count, then a retention bit each and one for this segment
            if (p + 4 > size) return false;
            referred = Be32(d + p) & 0x1FFFFFFFu;
            p += 4 + (referred + 8) / 8;
        } else if (referred > 4) {
            return false;
        } else {
            p += 1;
        }
        p += referred * (number <= 256 ? 1 : number <= 65536 ? 2 : 4);
        p += (flags & 0x40) != 0 ? 4 : 1;
        if (p + 4 > size) return false;
        const std::uint32_t length = Be32(d + p);
        p += 4;
        if ((flags & 0x3F) == 48) {
            if (length < 8 || p + 8 > size) return false;
            *width = Be32(d + p);
            *height = Be32(d + p + 4);
            return true;
        }
        if (length == 0xFFFFFFFFu) return false;
        at = p + length;
    }
    return false;
}

}  // namespace

int DecodeJbig2Samples(ByteSpan data, ByteSpan globals, std::int32_t width, std::int32_t height, PdfSamples* out) {
    if (width <= 0 || height <= 0) return LTKIT_ERROR_FILE_CORRUPT;
    // A page of another size than the image's is refused before its regions are decoded (a
    // height left open, as striped pages may, is settled by the end of its stripes).
    std::uint32_t pageWidth = 0, pageHeight = 0;
    if (PageInformationSize(data, &pageWidth, &pageHeight) &&
        (pageWidth != static_cast<std::uint32_t>(width) ||
         (pageHeight != 0xFFFFFFFFu && pageHeight != static_cast<std::uint32_t>(height))))
        return LTKIT_ERROR_FILE_CORRUPT;
    BudgetAllocator allocator;
    allocator.base.alloc = Allocate;
    allocator.base.free = Free;
    allocator.base.realloc = Reallocate;
    // The page, a few region and symbol bitmaps of its size, and the decoder's tables.
    const std::uint64_t page = (std::uint64_t(width) + 7) / 8 * std::uint64_t(height);
    allocator.budget = static_cast<std::size_t>(std::min<std::uint64_t>(page * 6 + (64u << 20), kPdfMaxDecodedBytes));
    Messages messages;

    std::unique_ptr<Jbig2GlobalCtx, GlobalCloser> global;
    if (globals.size > 0) {
        Jbig2Ctx* reader = jbig2_ctx_new(&allocator.base, JBIG2_OPTIONS_EMBEDDED, nullptr, OnMessage, &messages);
        if (reader == nullptr) return LTKIT_ERROR_NO_MEMORY;
        if (jbig2_data_in(reader, globals.data, globals.size) < 0 || messages.failed) {
            jbig2_ctx_free(reader);
            return LTKIT_ERROR_FILE_CORRUPT;
        }
        global.reset(jbig2_make_global_ctx(reader));  // takes the reader over
        if (!global) return LTKIT_ERROR_NO_MEMORY;
    }
    std::unique_ptr<Jbig2Ctx, ContextCloser> ctx(
        jbig2_ctx_new(&allocator.base, JBIG2_OPTIONS_EMBEDDED, global.get(), OnMessage, &messages));
    if (!ctx) return LTKIT_ERROR_NO_MEMORY;
    if (jbig2_data_in(ctx.get(), data.data, data.size) < 0 || messages.failed) return LTKIT_ERROR_FILE_CORRUPT;
    Jbig2Image* image = jbig2_page_out(ctx.get());
    if (image == nullptr) {
        // Streams in PDF files often omit the end-of-page segment.
        if (jbig2_complete_page(ctx.get()) < 0) return LTKIT_ERROR_FILE_CORRUPT;
        image = jbig2_page_out(ctx.get());
    }
    if (image == nullptr || messages.failed) {
        if (image != nullptr) jbig2_release_page(ctx.get(), image);
        return LTKIT_ERROR_FILE_CORRUPT;
    }
    int status = LTKIT_SUCCESS;
    if (image->width != static_cast<std::uint32_t>(width) || image->height < static_cast<std::uint32_t>(height)) {
        status = LTKIT_ERROR_FILE_CORRUPT;
    } else {
        out->width = width;
        out->height = height;
        out->components = 1;
        out->bitsPerComponent = 1;
        const std::size_t rowBytes = out->RowBytes();
        out->data.resize(rowBytes * static_cast<std::size_t>(height));
        // jbig2dec's 1 is black; the filter delivers 0 for black.
        for (std::int32_t y = 0; y < height; ++y) {
            const std::uint8_t* in = image->data + std::size_t(y) * image->stride;
            std::uint8_t* row = out->data.data() + std::size_t(y) * rowBytes;
            for (std::size_t i = 0; i < rowBytes; ++i) row[i] = static_cast<std::uint8_t>(~in[i]);
        }
    }
    jbig2_release_page(ctx.get(), image);
    return status;
}

}  // namespace ltkit
