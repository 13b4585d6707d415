// Reading a PDF with qpdf: the document from memory, the page's content walked for the
// images it draws (through form XObjects, with the transformation matrix tracked so the
// image's size on the page gives its resolution), and the image's stream data.
#include "file/codecs/pdf_document.h"

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFTokenizer.hh>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <string>
#include <system_error>

#include "ltkit.h"

namespace ltkit {
namespace {

// Decoded content of one page (all its streams and forms together) past this is refused.
constexpr std::size_t kMaxContentBytes = std::size_t{64} << 20;
// Forms inside forms deeper than this are not followed.
constexpr int kMaxFormDepth = 12;
// A page drawing more inline images than this is refused.
constexpr std::size_t kMaxInlineImages = 65536;
// Room for headers and padding in an image's raw data ahead of its general filters.
constexpr std::size_t kRawSlack = std::size_t{64} << 10;

// Collects a stream's decoded bytes up to a limit and stops the decoder there.
class BoundedBuffer final : public Pipeline {
public:
    // Carries no data: by the time write() throws it, the buffer and full_ already hold the
    // outcome.
    struct Full {};
    BoundedBuffer(std::size_t limit, std::vector<std::uint8_t>* out) : Pipeline("bounded", nullptr), limit_(limit), out_(out) {}
    void write(unsigned char const* data, std::size_t len) override {
        // The subtraction relies on out_ holding no more than limit_ bytes on entry, which every
        // write keeps true. With a limit of 100 and 90 bytes held, a chunk of 25 has its first 10
        // bytes stored and then stops the decoder; a chunk of exactly 10 passes without a stop.
        const std::size_t room = limit_ - out_->size();
        if (len > room) {
            out_->insert(out_->end(), data, data + room);
            // Set before the throw, because qpdf may catch the exception within the pipe call;
            // PipeBounded can then still tell from the flag why decoding stopped.
            full_ = true;
            throw Full{};
        }
        out_->insert(out_->end(), data, data + len);
    }
    void finish() override {}
    bool full() const { return full_; }

private:
    std::size_t limit_;
    std::vector<std::uint8_t>* out_;
    bool full_ = false;
};

// Pipes the stream decoded at `level` onto `out`; false when a filter could not be applied.
// `out` holds at most `limit` bytes in all (with what it held before): a stream longer than
// that is cut there and counts as decoded, its filters stopped.
bool PipeBounded(QPDFObjectHandle stream, qpdf_stream_decode_level_e level, std::size_t limit,
                 std::vector<std::uint8_t>* out) {
    BoundedBuffer buffer(limit, out);
    bool attempted = false;  // qpdf says whether it filters before the first byte comes
    bool ok = false;
    try {
        ok = stream.pipeStreamData(&buffer, &attempted, 0, level, true, false);
    } catch (const BoundedBuffer::Full&) {
        ok = true;
    }
    if (buffer.full()) ok = true;  // qpdf caught our stop and reported it as a failure
    // Data qpdf passed on unfiltered (parameters it cannot apply) is not the decoded data,
    // however much of it there is.
    return ok && (attempted || level == qpdf_dl_none);
}

// A page's content streams decoded one after another (a line break between two), at most
// the content limit: past it the page is refused, and no stream is decoded further than that.
void ReadContents(QPDFObjectHandle contents, std::vector<std::uint8_t>* out) {
    std::vector<QPDFObjectHandle> streams;
    if (contents.isStream())
        streams.push_back(contents);
    else if (contents.isArray())
        for (QPDFObjectHandle& item : contents.getArrayAsVector())
            if (item.isStream()) streams.push_back(item);
    for (QPDFObjectHandle& stream : streams) {
        if (!out->empty() && out->back() != '\n') out->push_back('\n');
        if (out->size() > kMaxContentBytes) throw PdfRefusal{LTKIT_ERROR_FILE_CORRUPT};
        if (!PipeBounded(stream, qpdf_dl_specialized, kMaxContentBytes + 1, out))
            throw PdfRefusal{LTKIT_ERROR_FILE_CORRUPT};
        if (out->size() > kMaxContentBytes) throw PdfRefusal{LTKIT_ERROR_FILE_CORRUPT};
    }
}

// The default is the identity. Points are row vectors: x' = a*x + c*y + e and y' = b*x + d*y + f.
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    // this × m: apply this first, then m.
    Matrix Then(const Matrix& m) const {
        // Order matters: scaling by 2 and then moving by 10 gives e = 10 and takes x = 3 to 16,
        // while moving first gives e = 20 and takes it to 26.
        return {a * m.a + b * m.c, a * m.b + b * m.d, c * m.a + d * m.c, c * m.b + d * m.d,
                e * m.a + f * m.c + m.e, e * m.b + f * m.d + m.f};
    }
};

// Collects the numbers in a local array first, so *m is untouched when the array has the wrong
// length or holds something that is not a number.
bool ReadMatrix(QPDFObjectHandle array, Matrix* m) {
    if (!array.isArray() || array.getArrayNItems() != 6) return false;
    double v[6];
    for (int i = 0; i < 6; ++i) {
        QPDFObjectHandle item = array.getArrayItem(i);
        if (!item.isNumber()) return false;
        v[i] = item.getNumericValue();
    }
    *m = {v[0], v[1], v[2], v[3], v[4], v[5]};
    return true;
}

// Pixels over a length in points (1/72 inch) as dots per inch, where 0 means no usable value. 1700
// pixels across 612 points give 1700 * 72 / 612 = 200.
std::int32_t Resolution(std::int32_t pixels, double points) {
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // lengths.
    if (!(points > 1e-6)) return 0;
    const double dpi = pixels * 72.0 / points;
    return dpi >= 1.0 && dpi < 1e6 ? static_cast<std::int32_t>(std::lround(dpi)) : 0;
}

// Missing, non-integer, non-positive and over-large values all become 0, so callers need just one
// test.
std::int32_t PositiveInt(QPDFObjectHandle value) {
    if (!value.isInteger()) return 0;
    const long long v = value.getIntValue();
    return v > 0 && v <= 0x7FFFFFFF ? static_cast<std::int32_t>(v) : 0;
}

// A content operand's number as PDF writes it: an optional sign, digits and a point.
bool ParseNumber(const std::string& text, double* value) {
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+') ++first;
    const std::from_chars_result result = std::from_chars(first, last, *value);
    return result.ec == std::errc() && result.ptr == last;
}

std::int32_t PositiveInt(const std::string& text) {
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+') ++first;
    long long v = 0;
    const std::from_chars_result result = std::from_chars(first, last, v);
    if (result.ec != std::errc() || result.ptr != last) return 0;
    return v > 0 && v <= 0x7FFFFFFF ? static_cast<std::int32_t>(v) : 0;
}

// The entries of an inline image's dictionary, token by token: whether every key is a
// name, and the width and height when they are given as integers.
class InlineEntries {
public:
    void Add(const QPDFTokenizer::Token& token) {
        const QPDFTokenizer::token_type_e type = token.getType();
        const bool opens = type == QPDFTokenizer::tt_array_open || type == QPDFTokenizer::tt_dict_open;
        const bool closes = type == QPDFTokenizer::tt_array_close || type == QPDFTokenizer::tt_dict_close;
        if (nesting_ > 0) {  // inside an array or dictionary value
            if (opens)
                ++nesting_;
            else if (closes && --nesting_ == 0)
                key_.clear();
            return;
        }
        if (key_.empty()) {
            if (type == QPDFTokenizer::tt_name)
                key_ = token.getValue();
            else
                valid_ = false;
            return;
        }
        if (opens) {
            nesting_ = 1;
            return;
        }
        if (closes) valid_ = false;
        if (type == QPDFTokenizer::tt_integer) {
            if (key_ == "/W" || key_ == "/Width") width_ = PositiveInt(token.getValue());
            if (key_ == "/H" || key_ == "/Height") height_ = PositiveInt(token.getValue());
        }
        key_.clear();
    }
    void Invalidate() { valid_ = false; }
    // The area the image declares, 0 when it cannot be drawn.
    std::uint64_t Area() const {
        return valid_ && key_.empty() && nesting_ == 0 ? std::uint64_t(width_) * std::uint64_t(height_) : 0;
    }

private:
    std::string key_;  // the key whose value comes next
    int nesting_ = 0;
    bool valid_ = true;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
};

// The largest image a content stream (and the forms it draws) shows. The content is read
// token by token with the operands kept as the last few tokens; an inline image stays text
// (its dictionary) and bytes (its data) until it is the page's largest, so that what a page
// draws costs no qpdf object.
class ImageFinder {
public:
    explicit ImageFinder(QPDF& qpdf) : qpdf_(qpdf) {}

    void Walk(const std::vector<std::uint8_t>& content, QPDFObjectHandle resources, const Matrix& ctm,
              int depth) {
        if (content.empty()) return;
        // The buffer views the content: it is neither copied nor freed through it.
        Buffer view(const_cast<unsigned char*>(content.data()), content.size());
        const std::shared_ptr<InputSource> input = std::make_shared<BufferInputSource>("content", &view);
        QPDFTokenizer tokenizer;
        tokenizer.allowEOF();
        Frame frame{resources, ctm, {}, depth};
        std::vector<QPDFTokenizer::Token> operands;
        for (;;) {
            QPDFTokenizer::Token token = tokenizer.readToken(input, "content", true);
            if (token.getType() == QPDFTokenizer::tt_eof) return;
            if (token.getType() != QPDFTokenizer::tt_word) {
                if (operands.size() >= 8) operands.erase(operands.begin());
                operands.push_back(std::move(token));
                continue;
            }
            const std::string& op = token.getValue();
            if (op == "BI") {
                if (!ReadInline(content, input, tokenizer, frame)) return;  // the content ends inside it
            } else if (op == "q") {
                if (frame.saved.size() < 4096) frame.saved.push_back(frame.ctm);
            } else if (op == "Q") {
                if (!frame.saved.empty()) {
                    frame.ctm = frame.saved.back();
                    frame.saved.pop_back();
                }
            } else if (op == "cm" && operands.size() >= 6) {
                double v[6];
                bool numbers = true;
                for (int i = 0; i < 6 && numbers; ++i) {
                    const QPDFTokenizer::Token& o = operands[operands.size() - 6 + std::size_t(i)];
                    numbers =
                        (o.getType() == QPDFTokenizer::tt_integer || o.getType() == QPDFTokenizer::tt_real) &&
                        ParseNumber(o.getValue(), &v[i]);
                }
                if (numbers) frame.ctm = Matrix{v[0], v[1], v[2], v[3], v[4], v[5]}.Then(frame.ctm);
            } else if (op == "Do" && !operands.empty() &&
                       operands.back().getType() == QPDFTokenizer::tt_name) {
                Draw(operands.back().getValue(), frame);
            }
            operands.clear();
        }
    }

    // The stream of the page's image; for an inline image, one made from its text.
    QPDFObjectHandle Image() { return inline_ ? InlineStream() : image_; }
    // What an inline image's stream keeps of the content.
    std::size_t InlineBytes() const { return inline_ ? inlineEntries_.size() + inlineData_.size() : 0; }

    bool found = false;
    // Matrix in force when `image` was drawn; meaningful once `found` is true.
    Matrix placement;
    // Decoded bytes so far, for the page and its forms together. The caller sets it to the size of
    // the page's own content before Walk, and DrawForm adds each form.
    std::size_t contentBytes = 0;

private:
    struct Frame {
        QPDFObjectHandle resources;
        Matrix ctm;
        std::vector<Matrix> saved;
        int depth;
    };

    bool Larger(std::uint64_t area) const { return area > 0 && (!found || area > area_); }

    void Take(std::uint64_t area, const Frame& frame) {
        found = true;
        area_ = area;
        placement = frame.ctm;
    }

    void Draw(const std::string& name, const Frame& frame) {
        QPDFObjectHandle resources = frame.resources;
        if (!resources.isDictionary()) return;
        QPDFObjectHandle xobjects = resources.getKey("/XObject");
        if (!xobjects.isDictionary()) return;
        QPDFObjectHandle xobject = xobjects.getKey(name);
        if (!xobject.isStream()) return;
        QPDFObjectHandle dict = xobject.getDict();
        QPDFObjectHandle subtype = dict.getKey("/Subtype");
        if (!subtype.isName()) return;
        if (subtype.getName() == "/Image") {
            const std::uint64_t area = std::uint64_t(PositiveInt(dict.getKey("/Width"))) *
                                       std::uint64_t(PositiveInt(dict.getKey("/Height")));
            if (!Larger(area)) return;
            Take(area, frame);
            image_ = xobject;
            inline_ = false;
        } else if (subtype.getName() == "/Form") {
            DrawForm(xobject, frame);
        }
    }

    // From after BI to the end of the image's data (EI follows): the dictionary's entries,
    // then the data, kept when the image is the largest so far. False when the content ends
    // inside the image.
    bool ReadInline(const std::vector<std::uint8_t>& content, const std::shared_ptr<InputSource>& input,
                    QPDFTokenizer& tokenizer, const Frame& frame) {
        const qpdf_offset_t entriesStart = input->tell();
        InlineEntries entries;
        for (;;) {
            QPDFTokenizer::Token token = tokenizer.readToken(input, "content", true);
            if (token.getType() == QPDFTokenizer::tt_eof) return false;
            if (token.getType() != QPDFTokenizer::tt_word) {
                entries.Add(token);
                continue;
            }
            if (token.getValue() == "ID") break;
            if (token.getValue() == "EI") return true;  // an image without data draws nothing
            entries.Invalidate();
        }
        const qpdf_offset_t entriesEnd = input->getLastOffset();
        char separator = 0;
        input->read(&separator, 1);  // the white space that ends ID
        tokenizer.expectInlineImage(input);
        QPDFTokenizer::Token data = tokenizer.readToken(input, "content", true);
        if (data.getType() != QPDFTokenizer::tt_inline_image) return false;
        if (++inlineImages_ > kMaxInlineImages) throw PdfRefusal{LTKIT_ERROR_FILE_CORRUPT};
        const std::uint64_t area = entries.Area();
        if (!Larger(area)) return true;
        Take(area, frame);
        inline_ = true;
        image_ = QPDFObjectHandle();
        // Offsets within the content, which is in memory: they fit in size_t.
        const char* text = reinterpret_cast<const char*>(content.data());
        inlineEntries_.assign(text + static_cast<std::size_t>(entriesStart),
                              text + static_cast<std::size_t>(entriesEnd));
        inlineData_ = data.getValue();
        return true;
    }

    // The inline image as a stream of its own with the full names of its entries, so that
    // it is read as image XObjects are.
    QPDFObjectHandle InlineStream() {
        static const char* const kNames[][2] = {
            {"/W", "/Width"}, {"/H", "/Height"}, {"/BPC", "/BitsPerComponent"}, {"/CS", "/ColorSpace"},
            {"/F", "/Filter"}, {"/DP", "/DecodeParms"}, {"/IM", "/ImageMask"}, {"/D", "/Decode"},
            {"/I", "/Interpolate"}};
        static const char* const kFilters[][2] = {
            {"/AHx", "/ASCIIHexDecode"}, {"/A85", "/ASCII85Decode"}, {"/LZW", "/LZWDecode"},
            {"/Fl", "/FlateDecode"}, {"/RL", "/RunLengthDecode"}, {"/CCF", "/CCITTFaxDecode"},
            {"/DCT", "/DCTDecode"}};
        auto fullFilter = [&](QPDFObjectHandle name) {
            if (!name.isName()) return name;
            for (const auto& f : kFilters)
                if (name.getName() == f[0]) return QPDFObjectHandle::newName(f[1]);
            return name;
        };
        QPDFObjectHandle entries = QPDFObjectHandle::parse("<< " + inlineEntries_ + " >>", "inline image");
        if (!entries.isDictionary()) throw PdfRefusal{LTKIT_ERROR_FILE_CORRUPT};
        QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
        for (const std::string& entry : entries.getKeys()) {
            std::string key = entry;
            for (const auto& n : kNames)
                if (key == n[0]) key = n[1];
            dict.replaceKey(key, entries.getKey(entry));
        }
        QPDFObjectHandle filter = dict.getKey("/Filter");
        if (filter.isName()) {
            filter = fullFilter(filter);
        } else if (filter.isArray()) {
            QPDFObjectHandle names = QPDFObjectHandle::newArray();
            for (int i = 0; i < filter.getArrayNItems() && i < 16; ++i) names.appendItem(fullFilter(filter.getArrayItem(i)));
            filter = names;
        }
        QPDFObjectHandle stream = QPDFObjectHandle::newStream(&qpdf_);
        stream.replaceStreamData(inlineData_, filter, dict.getKey("/DecodeParms"));
        QPDFObjectHandle streamDict = stream.getDict();
        for (const std::string& key : dict.getKeys())
            if (key != "/Filter" && key != "/DecodeParms") streamDict.replaceKey(key, dict.getKey(key));
        streamDict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
        return stream;
    }

    void DrawForm(QPDFObjectHandle form, const Frame& frame) {
        if (frame.depth >= kMaxFormDepth) return;
        // A form already walked on this page cannot show a larger image a second time.
        if (!walked_.insert(form.getObjGen()).second) return;
        QPDFObjectHandle dict = form.getDict();
        Matrix m;
        if (!ReadMatrix(dict.getKey("/Matrix"), &m)) m = Matrix{};
        QPDFObjectHandle resources = dict.getKey("/Resources");
        if (!resources.isDictionary()) resources = frame.resources;
        std::vector<std::uint8_t> content;
        if (contentBytes >= kMaxContentBytes) throw PdfRefusal{LTKIT_ERROR_FILE_CORRUPT};
        if (!PipeBounded(form, qpdf_dl_specialized, kMaxContentBytes - contentBytes + 1, &content)) return;
        contentBytes += content.size();
        if (contentBytes > kMaxContentBytes) throw PdfRefusal{LTKIT_ERROR_FILE_CORRUPT};
        Walk(content, resources, m.Then(frame.ctm), frame.depth + 1);
    }

    QPDF& qpdf_;
    std::set<QPDFObjGen> walked_;
    std::uint64_t area_ = 0;
    QPDFObjectHandle image_;
    bool inline_ = false;  // the largest is an inline image: its entries and data below
    std::string inlineEntries_;
    std::string inlineData_;
    std::size_t inlineImages_ = 0;
};

// --- image dictionaries ---------------------------------------------------------------

bool IsName(QPDFObjectHandle o, const char* a, const char* b = nullptr) {
    if (!o.isName()) return false;
    const std::string n = o.getName();
    return n == a || (b != nullptr && n == b);
}

// Meant for the three device kinds; a kind other than Gray or Rgb is given four components.
void DeviceSpace(PdfColorKind kind, PdfColorSpace* out) {
    out->kind = kind;
    out->components = kind == PdfColorKind::Gray ? 1 : kind == PdfColorKind::Rgb ? 3 : 4;
}

// On false *kind is left unset, so the result must be checked before it is used.
bool KindOfComponents(int n, PdfColorKind* kind) {
    if (n == 1) *kind = PdfColorKind::Gray;
    else if (n == 3) *kind = PdfColorKind::Rgb;
    else if (n == 4) *kind = PdfColorKind::Cmyk;
    else return false;
    return true;
}

void ReadColorSpace(QPDFObjectHandle cs, QPDFObjectHandle resources, bool allowIndexed, int depth,
                    PdfColorSpace* out);

void ReadIndexed(QPDFObjectHandle cs, QPDFObjectHandle resources, int depth, PdfColorSpace* out) {
    if (cs.getArrayNItems() != 4) throw PdfRefusal{LTKIT_ERROR_FILE_CORRUPT};
    PdfColorSpace base;
    // Passing false bars an indexed base, and depth + 1 keeps the nesting limit of ReadColorSpace
    // in force through this call.
    ReadColorSpace(cs.getArrayItem(1), resources, false, depth + 1, &base);
    QPDFObjectHandle hival = cs.getArrayItem(2);
    if (!hival.isInteger() || hival.getIntValue() < 0 || hival.getIntValue() > 255) throw PdfRefusal{LTKIT_ERROR_FILE_CORRUPT};
    out->kind = PdfColorKind::Indexed;
    out->components = 1;
    out->base = base.kind;
    out->baseComponents = base.components;
    out->highestIndex = static_cast<int>(hival.getIntValue());
    // Bytes the table must hold: a highest index of 255 over an RGB base needs 256 * 3 = 768.
    const std::size_t needed = std::size_t(out->highestIndex + 1) * std::size_t(base.components);
    QPDFObjectHandle table = cs.getArrayItem(3);
    if (table.isString()) {
        const std::string s = table.getStringValue();
        out->lookup.assign(s.begin(), s.end());
    } else if (table.isStream()) {
        // Reading stops at `needed`, so surplus bytes in a table stream do no harm.
        if (!PipeBounded(table, qpdf_dl_specialized, needed, &out->lookup)) throw PdfRefusal{LTKIT_ERROR_FILE_CORRUPT};
    } else {
        throw PdfRefusal{LTKIT_ERROR_FILE_CORRUPT};
    }
    // BuildPalette clamps its index to highestIndex and then reads the lookup without a further
    // check, so a short table has to be refused here.
    if (out->lookup.size() < needed) throw PdfRefusal{LTKIT_ERROR_FILE_CORRUPT};
}

void ReadColorSpace(QPDFObjectHandle cs, QPDFObjectHandle resources, bool allowIndexed, int depth,
                    PdfColorSpace* out) {
    // Named spaces may refer to one another, even in a circle; the depth limit ends such a chain
    // with a status in place of endless recursion.
    if (depth > 4) throw PdfRefusal{LTKIT_ERROR_FILE_CORRUPT};
    if (cs.isName()) {
        const std::string n = cs.getName();
        // Device names are matched before the resources are searched, so a resource entry called
        // /DeviceRGB is not consulted.
        if (n == "/DeviceGray" || n == "/G" || n == "/CalGray") return DeviceSpace(PdfColorKind::Gray, out);
        if (n == "/DeviceRGB" || n == "/RGB" || n == "/CalRGB") return DeviceSpace(PdfColorKind::Rgb, out);
        if (n == "/DeviceCMYK" || n == "/CMYK") return DeviceSpace(PdfColorKind::Cmyk, out);
        // A named space of the resources.
        QPDFObjectHandle named = resources.isDictionary() ? resources.getKey("/ColorSpace") : QPDFObjectHandle();
        if (named.isDictionary() && named.hasKey(n))
            return ReadColorSpace(named.getKey(n), resources, allowIndexed, depth + 1, out);
        throw PdfRefusal{LTKIT_ERROR_UNSUPPORTED};
    }
    if (!cs.isArray() || cs.getArrayNItems() < 1) throw PdfRefusal{LTKIT_ERROR_FILE_CORRUPT};
    QPDFObjectHandle family = cs.getArrayItem(0);
    if (IsName(family, "/ICCBased")) {
        QPDFObjectHandle profile = cs.getArrayNItems() > 1 ? cs.getArrayItem(1) : QPDFObjectHandle();
        if (!profile.isStream()) throw PdfRefusal{LTKIT_ERROR_FILE_CORRUPT};
        // Just the component count is taken from the profile: with /N 3 the samples are handled as
        // plain RGB, and the profile's own colour data is not applied.
        QPDFObjectHandle n = profile.getDict().getKey("/N");
        PdfColorKind kind;
        if (!n.isInteger() || !KindOfComponents(static_cast<int>(n.getIntValue()), &kind))
            throw PdfRefusal{LTKIT_ERROR_FILE_CORRUPT};
        return DeviceSpace(kind, out);
    }
    if (IsName(family, "/CalGray")) return DeviceSpace(PdfColorKind::Gray, out);
    if (IsName(family, "/CalRGB")) return DeviceSpace(PdfColorKind::Rgb, out);
    if (IsName(family, "/DeviceGray", "/G")) return DeviceSpace(PdfColorKind::Gray, out);
    if (IsName(family, "/DeviceRGB", "/RGB")) return DeviceSpace(PdfColorKind::Rgb, out);
    if (IsName(family, "/DeviceCMYK", "/CMYK")) return DeviceSpace(PdfColorKind::Cmyk, out);
    if (allowIndexed && IsName(family, "/Indexed", "/I")) return ReadIndexed(cs, resources, depth, out);
    throw PdfRefusal{LTKIT_ERROR_UNSUPPORTED};  // Lab, Separation, DeviceN, Pattern
}

// The two vectors run in parallel: parms[i] belongs to names[i], and is null where the dictionary
// gives no parameters.
struct FilterChain {
    std::vector<QPDFObjectHandle> names;
    std::vector<QPDFObjectHandle> parms;
};

FilterChain ReadFilters(QPDFObjectHandle dict) {
    FilterChain chain;
    QPDFObjectHandle filter = dict.getKey("/Filter");
    QPDFObjectHandle parms = dict.getKey("/DecodeParms");
    if (parms.isNull()) parms = dict.getKey("/DP");
    if (filter.isName()) {
        chain.names.push_back(filter);
        // With a single filter name the parameters may still come wrapped in an array; its first
        // element is then the one that applies.
        chain.parms.push_back(parms.isArray() && parms.getArrayNItems() > 0 ? parms.getArrayItem(0) : parms);
    } else if (filter.isArray()) {
        const int n = filter.getArrayNItems();
        if (n > 16) throw PdfRefusal{LTKIT_ERROR_UNSUPPORTED};
        for (int i = 0; i < n; ++i) {
            chain.names.push_back(filter.getArrayItem(i));
            chain.parms.push_back(parms.isArray() && i < parms.getArrayNItems() ? parms.getArrayItem(i)
                                                                                 : QPDFObjectHandle::newNull());
        }
    } else if (!filter.isNull()) {
        throw PdfRefusal{LTKIT_ERROR_FILE_CORRUPT};
    }
    for (QPDFObjectHandle& n : chain.names)
        if (!n.isName()) throw PdfRefusal{LTKIT_ERROR_FILE_CORRUPT};
    return chain;
}

// False means a general filter such as /FlateDecode, which qpdf undoes; *coding is then left as it
// was.
bool ImageCodingOf(const std::string& name, PdfImageCoding* coding) {
    if (name == "/DCTDecode" || name == "/DCT") *coding = PdfImageCoding::Dct;
    else if (name == "/CCITTFaxDecode" || name == "/CCF") *coding = PdfImageCoding::Ccitt;
    else if (name == "/JBIG2Decode") *coding = PdfImageCoding::Jbig2;
    else if (name == "/JPXDecode") *coding = PdfImageCoding::Jpx;
    else return false;
    return true;
}

// A missing, non-integer or out-of-range entry yields the fallback, so a damaged parameter acts
// like an absent one.
int IntParameter(QPDFObjectHandle parms, const char* key, int fallback) {
    if (!parms.isDictionary()) return fallback;
    QPDFObjectHandle v = parms.getKey(key);
    if (!v.isInteger()) return fallback;
    const long long n = v.getIntValue();
    return n >= -0x7FFFFFFF && n <= 0x7FFFFFFF ? static_cast<int>(n) : fallback;
}

bool BoolParameter(QPDFObjectHandle parms, const char* key) {
    if (!parms.isDictionary()) return false;
    QPDFObjectHandle v = parms.getKey(key);
    return v.isBool() && v.getBoolValue();
}

void ReadImage(QPDFObjectHandle stream, QPDFObjectHandle resources, PdfPageImage* out) {
    QPDFObjectHandle dict = stream.getDict();
    out->stream = stream;
    out->width = PositiveInt(dict.getKey("/Width"));
    out->height = PositiveInt(dict.getKey("/Height"));
    if (out->width == 0 || out->height == 0) throw PdfRefusal{LTKIT_ERROR_FILE_CORRUPT};

    FilterChain chain = ReadFilters(dict);
    for (std::size_t i = 0; i < chain.names.size(); ++i) {
        PdfImageCoding coding;
        if (!ImageCodingOf(chain.names[i].getName(), &coding)) continue;
        if (i + 1 != chain.names.size()) throw PdfRefusal{LTKIT_ERROR_UNSUPPORTED};  // an image filter is last
        out->coding = coding;
        if (coding == PdfImageCoding::Ccitt) {
            QPDFObjectHandle p = chain.parms[i];
            out->ccitt.k = IntParameter(p, "/K", 0);
            out->ccitt.columns = IntParameter(p, "/Columns", 1728);
            out->ccitt.rows = IntParameter(p, "/Rows", 0);
            out->ccitt.encodedByteAlign = BoolParameter(p, "/EncodedByteAlign");
            out->ccitt.endOfLine = BoolParameter(p, "/EndOfLine");
            out->ccitt.blackIs1 = BoolParameter(p, "/BlackIs1");
        }
    }

    QPDFObjectHandle mask = dict.getKey("/ImageMask");
    if (mask.isNull()) mask = dict.getKey("/IM");
    out->imageMask = mask.isBool() && mask.getBoolValue();
    const bool bilevelCoding = out->coding == PdfImageCoding::Ccitt || out->coding == PdfImageCoding::Jbig2;
    QPDFObjectHandle bpc = dict.getKey("/BitsPerComponent");
    if (out->imageMask || bilevelCoding) out->bitsPerComponent = 1;
    else if (bpc.isInteger()) out->bitsPerComponent = static_cast<int>(bpc.getIntValue());
    else if (out->coding == PdfImageCoding::Jpx || out->coding == PdfImageCoding::Dct) out->bitsPerComponent = 8;
    else throw PdfRefusal{LTKIT_ERROR_FILE_CORRUPT};
    const int bits = out->bitsPerComponent;
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) throw PdfRefusal{LTKIT_ERROR_FILE_CORRUPT};
    if ((out->coding == PdfImageCoding::Dct || out->coding == PdfImageCoding::Jpx) && bits != 8)
        out->bitsPerComponent = 8;  // these decoders deliver 8 bits whatever the entry says

    if (out->imageMask) {
        DeviceSpace(PdfColorKind::Gray, &out->color);
        out->colorSpaceGiven = true;
    } else {
        QPDFObjectHandle cs = dict.getKey("/ColorSpace");
        if (cs.isNull()) cs = dict.getKey("/CS");
        if (!cs.isNull()) {
            ReadColorSpace(cs, resources, true, 0, &out->color);
            out->colorSpaceGiven = true;
        } else if (bilevelCoding) {
            DeviceSpace(PdfColorKind::Gray, &out->color);
            out->colorSpaceGiven = true;
        } else if (out->coding != PdfImageCoding::Jpx) {
            throw PdfRefusal{LTKIT_ERROR_FILE_CORRUPT};
        }
    }
    if (out->color.kind == PdfColorKind::Indexed && bits == 16) throw PdfRefusal{LTKIT_ERROR_FILE_CORRUPT};

    QPDFObjectHandle softMask = dict.getKey("/SMask");
    if (softMask.isStream() && !out->imageMask) {
        out->hasSoftMask = true;
        out->softMask = softMask;
    }

    QPDFObjectHandle decode = dict.getKey("/Decode");
    if (decode.isNull()) decode = dict.getKey("/D");
    if (decode.isArray()) {
        const int n = decode.getArrayNItems();
        if (n > 8) throw PdfRefusal{LTKIT_ERROR_FILE_CORRUPT};
        for (int i = 0; i < n; ++i) {
            QPDFObjectHandle v = decode.getArrayItem(i);
            if (!v.isNumber()) throw PdfRefusal{LTKIT_ERROR_FILE_CORRUPT};
            out->decode.push_back(v.getNumericValue());
        }
    }
}

// The rows of the predictors of Flate and LZW filters (/Columns x /Colors x
// /BitsPerComponent of their parameters), which qpdf allocates before it reads a byte. The
// filter that delivers a raw image's samples (the `samplesRow` of the last of the first
// `count` filters, when not 0) must predict the image's own rows; no other may predict rows
// longer than the `limit` its stream may deliver.
void CheckPredictors(const FilterChain& chain, std::size_t count, std::uint64_t samplesRow,
                     std::size_t limit) {
    auto entry = [](QPDFObjectHandle parms, const char* key, long long fallback) {
        QPDFObjectHandle v = parms.getKey(key);
        return v.isInteger() ? v.getIntValue() : fallback;
    };
    for (std::size_t i = 0; i < count && i < chain.names.size(); ++i) {
        QPDFObjectHandle parms = chain.parms[i];
        if (!parms.isDictionary() ||
            (!IsName(chain.names[i], "/FlateDecode", "/Fl") && !IsName(chain.names[i], "/LZWDecode", "/LZW")))
            continue;
        if (entry(parms, "/Predictor", 1) < 2) continue;
        const long long columns = entry(parms, "/Columns", 1);
        const long long colors = entry(parms, "/Colors", 1);
        const long long bits = entry(parms, "/BitsPerComponent", 8);
        if (columns < 1 || columns > 0x7FFFFFFF || colors < 1 || colors > 32 ||
            (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16))
            throw PdfRefusal{LTKIT_ERROR_FILE_CORRUPT};
        const std::uint64_t row =
            (std::uint64_t(columns) * std::uint64_t(colors) * std::uint64_t(bits) + 7) / 8;
        const bool delivers = samplesRow != 0 && i + 1 == count;
        if (delivers ? row != samplesRow : row > limit) throw PdfRefusal{LTKIT_ERROR_FILE_CORRUPT};
    }
}

// qpdf prints nothing of ours.
void Silence(QPDF& qpdf) {
    std::shared_ptr<QPDFLogger> logger = QPDFLogger::create();
    logger->setInfo(logger->discard());
    logger->setWarn(logger->discard());
    logger->setError(logger->discard());
    qpdf.setLogger(logger);
    qpdf.setSuppressWarnings(true);
}

}  // namespace

std::size_t CodedDataLimit(const PdfPageImage& image, std::uint64_t rawBytes) {
    const std::uint64_t pixels = std::uint64_t(image.width) * std::uint64_t(image.height);
    const std::uint64_t bilevel = (std::uint64_t(image.width) + 7) / 8 * std::uint64_t(image.height);
    std::uint64_t limit = rawBytes;
    switch (image.coding) {
        case PdfImageCoding::Raw: break;
        // Up to 4 components of 8 bits, twice over (JPEG at its finest quality on noise).
        case PdfImageCoding::Dct: limit = pixels * 8 + (std::uint64_t{16} << 20); break;
        // Up to 4 components of 16 bits, twice over.
        case PdfImageCoding::Jpx: limit = pixels * 16 + (std::uint64_t{16} << 20); break;
        // Fax codes take at most a few bits a pixel (a run of one) and an end of line a row.
        case PdfImageCoding::Ccitt:
        case PdfImageCoding::Jbig2:
            limit = bilevel * 16 + std::uint64_t(image.height) * 8 + (std::uint64_t{1} << 20);
            break;
    }
    return static_cast<std::size_t>(std::min<std::uint64_t>(limit, kPdfMaxDecodedBytes));
}

void PdfDocument::Open(ByteSpan file) {
    qpdf_ = std::make_unique<QPDF>();
    Silence(*qpdf_);
    found_.clear();
    foundBytes_ = 0;
    qpdf_->processMemoryFile("input", reinterpret_cast<const char*>(file.data), file.size, "");
}

int PdfDocument::PageCount() {
    // Needs a prior Open. The count is capped at the largest int so that the conversion cannot
    // turn negative.
    const std::size_t n = qpdf_->getAllPages().size();
    return n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(n);
}

void PdfDocument::MarkParsed() {
    if (qpdf_ != nullptr) qpdf_->getWarnings();
    rebuilt_ = false;
}

bool PdfDocument::Rebuilt() {
    if (qpdf_ == nullptr || !qpdf_->anyWarnings()) return rebuilt_;
    for (const QPDFExc& warning : qpdf_->getWarnings())  // taken, so that they do not pile up
        if (warning.getMessageDetail().find("reconstruct cross-reference") != std::string::npos)
            rebuilt_ = true;
    return rebuilt_;
}

std::size_t PdfDocument::Cost() {
    // A parsed object with its dictionary takes somewhat under 2 KiB.
    constexpr std::size_t kObjectBytes = 2048;
    return (qpdf_ != nullptr ? qpdf_->getObjectCount() * kObjectBytes : 0) + foundBytes_;
}

bool PdfDocument::FindPageImage(int page, PdfPageImage* out) {
    const auto known = found_.find(page);
    if (known != found_.end()) {
        if (known->second.drawn) *out = known->second.image;
        return known->second.drawn;
    }
    const std::vector<QPDFObjectHandle>& pages = qpdf_->getAllPages();
    if (page < 1 || static_cast<std::size_t>(page) > pages.size()) throw PdfRefusal{LTKIT_ERROR_PAGE_NOT_FOUND};
    QPDFPageObjectHelper helper(pages[static_cast<std::size_t>(page) - 1]);
    QPDFObjectHandle resources = helper.getAttribute("/Resources", false);
    QPDFObjectHandle unit = helper.getObjectHandle().getKey("/UserUnit");
    const double userUnit = unit.isNumber() && unit.getNumericValue() > 0 ? unit.getNumericValue() : 1.0;

    std::vector<std::uint8_t> content;
    ReadContents(helper.getObjectHandle().getKey("/Contents"), &content);

    ImageFinder finder(*qpdf_);
    finder.contentBytes = content.size();
    finder.Walk(content, resources, Matrix{}, 0);
    FoundImage found;
    found.drawn = finder.found;
    if (found.drawn) {
        // The image's resources are those of the content that drew it; named colour spaces
        // are looked up in the page's (forms rarely carry their own for a scan).
        ReadImage(finder.Image(), resources, &found.image);
        const Matrix& m = finder.placement;
        found.image.xResolution = Resolution(found.image.width, std::hypot(m.a, m.b) * userUnit);
        found.image.yResolution = Resolution(found.image.height, std::hypot(m.c, m.d) * userUnit);
    }
    const std::size_t bytes =
        sizeof(FoundImage) + 64 + found.image.color.lookup.size() + finder.InlineBytes();
    found_.emplace(page, found);
    foundBytes_ += bytes;
    if (found.drawn) *out = found.image;
    return found.drawn;
}

void PdfDocument::ReadImageData(const PdfPageImage& image, std::size_t limit, std::vector<std::uint8_t>* data,
                                std::vector<std::uint8_t>* globals) {
    QPDFObjectHandle stream = image.stream;
    QPDFObjectHandle dict = stream.getDict();
    FilterChain chain = ReadFilters(dict);
    if (image.coding == PdfImageCoding::Raw) {
        const std::uint64_t bits = std::uint64_t(image.color.components) * image.bitsPerComponent;
        const std::uint64_t row = (std::uint64_t(image.width) * bits + 7) / 8;
        CheckPredictors(chain, chain.names.size(), row, limit);
        if (!PipeBounded(stream, qpdf_dl_specialized, limit, data)) throw PdfRefusal{LTKIT_ERROR_UNSUPPORTED};
        return;
    }
    if (chain.names.size() == 1) {
        if (!PipeBounded(stream, qpdf_dl_none, limit, data)) throw PdfRefusal{LTKIT_ERROR_FILE_CORRUPT};
    } else {
        // General filters ahead of the image filter: decode them on a copy of the raw data,
        // which honest filters make at most a few times longer than what they deliver.
        CheckPredictors(chain, chain.names.size() - 1, 0, limit);
        const std::size_t rawLimit =
            limit > (kPdfMaxDecodedBytes - kRawSlack) / 4 ? kPdfMaxDecodedBytes : limit * 4 + kRawSlack;
        std::vector<std::uint8_t> raw;
        if (!PipeBounded(stream, qpdf_dl_none, rawLimit, &raw)) throw PdfRefusal{LTKIT_ERROR_FILE_CORRUPT};
        QPDFObjectHandle filters = QPDFObjectHandle::newArray();
        QPDFObjectHandle parms = QPDFObjectHandle::newArray();
        for (std::size_t i = 0; i + 1 < chain.names.size(); ++i) {
            filters.appendItem(chain.names[i]);
            parms.appendItem(chain.parms[i]);
        }
        // The copy lives in a document of its own, which goes with it: the parsed document
        // is kept between calls and would keep every copy made of it.
        QPDF scratch;
        Silence(scratch);
        scratch.emptyPDF();
        QPDFObjectHandle copy = QPDFObjectHandle::newStream(&scratch);
        copy.replaceStreamData(std::string(raw.begin(), raw.end()), filters, parms);
        raw = std::vector<std::uint8_t>();
        if (!PipeBounded(copy, qpdf_dl_specialized, limit, data)) throw PdfRefusal{LTKIT_ERROR_UNSUPPORTED};
    }
    if (image.coding == PdfImageCoding::Jbig2 && globals != nullptr) {
        QPDFObjectHandle parms = chain.parms.back();
        QPDFObjectHandle g = parms.isDictionary() ? parms.getKey("/JBIG2Globals") : QPDFObjectHandle();
        if (g.isStream() && !PipeBounded(g, qpdf_dl_specialized, limit, globals))
            throw PdfRefusal{LTKIT_ERROR_FILE_CORRUPT};
    }
}

void PdfDocument::ReadSoftMask(const PdfPageImage& image, PdfPageImage* mask) {
    ReadImage(image.softMask, QPDFObjectHandle::newDictionary(), mask);
    if (mask->imageMask || mask->hasSoftMask ||
        (mask->colorSpaceGiven && mask->color.kind != PdfColorKind::Gray))
        throw PdfRefusal{LTKIT_ERROR_FILE_CORRUPT};
}

}  // namespace ltkit
