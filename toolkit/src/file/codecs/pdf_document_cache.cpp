// The kept parsed documents: a file-keyed cache of shared documents.
#include "file/codecs/pdf_document_cache.h"

#include "file/codecs/own_module_pin.h"
#include "file/codecs/pdf_document.h"

#include "zqfilecache/file_keyed_cache.h"

namespace ltkit {
namespace {

struct KeptDocument {
    std::shared_ptr<SharedPdfDocument> document;
    std::size_t Cost() const {
        return document != nullptr ? document->cost.load(std::memory_order_relaxed) : 0;
    }
};

// Never destroyed: at process exit qpdf's own static objects may be gone before this one,
// and a document could no longer be closed.
zqfilecache::FileKeyedCache<KeptDocument>& Kept() {
    static auto* const kept = [] {
        auto* made = new zqfilecache::FileKeyedCache<KeptDocument>(kPdfKeptDocuments, kPdfKeptBytes);
        KeepForProcessLife(made);
        return made;
    }();
    return *kept;
}

std::atomic<std::size_t>& MaxBytes() {
    static std::atomic<std::size_t> bytes{kPdfKeptBytes};
    return bytes;
}

std::atomic<std::uint64_t>& Parses() {
    static std::atomic<std::uint64_t> parses{0};
    return parses;
}

}  // namespace

std::shared_ptr<SharedPdfDocument> OpenPdfDocument(ByteSpan file) {
    const bool keepable = file.identity != nullptr && file.size <= MaxBytes().load(std::memory_order_relaxed);
    if (keepable) {
        std::shared_ptr<SharedPdfDocument> found =
            Kept().Read(*file.identity, std::shared_ptr<SharedPdfDocument>(),
                        [](const KeptDocument& kept) { return kept.document; });
        if (found != nullptr) return found;
    }
    auto made = std::make_shared<SharedPdfDocument>();
    Parses().fetch_add(1, std::memory_order_relaxed);
    if (!keepable) {
        made->document.Open(file);
        made->document.PageCount();
        return made;
    }
    made->bytes.assign(file.data, file.data + file.size);
    made->document.Open(ByteSpan{made->bytes.data(), made->bytes.size(), nullptr});
    made->document.PageCount();  // the page tree is walked (and repaired) here
    made->document.MarkParsed();
    made->cost = made->bytes.size() + made->document.Cost();
    // Marked before other threads can find it; another thread's parse kept first leaves this
    // one to the call alone.
    made->kept = true;
    Kept().Update(*file.identity, [&](KeptDocument& entry) {
        if (entry.document == nullptr)
            entry.document = made;
        else
            made->kept = false;
    });
    return made;
}

void ForgetPdfDocument(ByteSpan file, const SharedPdfDocument* document) {
    if (file.identity == nullptr) return;
    const bool same = Kept().Read(*file.identity, false, [document](const KeptDocument& kept) {
        return kept.document.get() == document;
    });
    if (same) Kept().Forget(*file.identity);
}

PdfKeptDocuments PdfKeptDocumentUsage() {
    const std::pair<std::size_t, std::size_t> usage = Kept().Usage();
    return PdfKeptDocuments{usage.first, usage.second};
}

std::uint64_t PdfDocumentParses() { return Parses().load(std::memory_order_relaxed); }

void SetPdfKeptDocumentBounds(std::size_t documents, std::size_t bytes) {
    MaxBytes() = bytes;
    Kept().SetBounds(documents, bytes);
}

void ClearPdfKeptDocuments() { Kept().Clear(); }

}  // namespace ltkit
