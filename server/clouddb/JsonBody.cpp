#include "server/clouddb/JsonBody.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>


namespace {

// The C locale, for number conversions that must not follow the process's locale.
locale_t cNumericLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

}  // namespace

namespace orvc {

namespace {

// Reads a JSON text into nodes, by the grammar of RFC 8259 as strictly as the JSON library's
// parser (no comments, no trailing commas, UTF-8 checked, lone surrogates refused, numbers
// that overflow a double refused, a leading byte-order mark passed over). Containers are kept
// on a list of their own rather than the call stack, so nesting has no depth limit here either.
class JsonBodyScanner {
public:
    using Kind = JsonBody::Kind;
    using Node = JsonBody::Node;

    // Reads `text`, whose strings' escapes are decoded in place.
    JsonBodyScanner(std::string& text, std::vector<Node>& nodes)
        : begin_(reinterpret_cast<unsigned char*>(text.data())), p_(begin_),
          end_(begin_ + text.size()), nodes_(nodes) {}

    bool run() {
        if (end_ - p_ >= 3 && p_[0] == 0xEF && p_[1] == 0xBB && p_[2] == 0xBF) {
            p_ += 3;
        }
        for (;;) {
            if (!value()) {
                return false;
            }
            // After a value: close containers, or go on to the next member or element.
            for (;;) {
                skipSpace();
                if (open_.empty()) {
                    return p_ == end_;
                }
                if (p_ == end_) {
                    return false;
                }
                const bool inObject = nodes_[open_.back()].kind == Kind::Object;
                if (*p_ == ',') {
                    ++p_;
                    if (inObject && !key()) {
                        return false;
                    }
                    break;
                }
                if (*p_ != (inObject ? '}' : ']')) {
                    return false;
                }
                ++p_;
                close();
            }
        }
    }

private:
    Node& add(Kind kind) {
        Node& node = nodes_.emplace_back();
        node.kind = kind;
        return node;
    }

    void close() {
        nodes_[open_.back()].end = static_cast<std::uint32_t>(nodes_.size());
        open_.pop_back();
    }

    void skipSpace() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) {
            ++p_;
        }
    }

    // A member's name and its colon.
    bool key() {
        skipSpace();
        if (p_ == end_ || *p_ != '"') {
            return false;
        }
        if (!string(add(Kind::Key))) {
            return false;
        }
        skipSpace();
        if (p_ == end_ || *p_ != ':') {
            return false;
        }
        ++p_;
        return true;
    }

    // One value; a container is opened (and closed at once when empty), and its first member
    // or element read in the same loop.
    bool value() {
        for (;;) {
            skipSpace();
            if (p_ == end_) {
                return false;
            }
            switch (*p_) {
                case '{':
                case '[': {
                    const bool object = *p_ == '{';
                    ++p_;
                    open_.push_back(static_cast<std::uint32_t>(nodes_.size()));
                    add(object ? Kind::Object : Kind::Array);
                    skipSpace();
                    if (p_ < end_ && *p_ == (object ? '}' : ']')) {
                        ++p_;
                        close();
                        return true;
                    }
                    if (object && !key()) {
                        return false;
                    }
                    continue;
                }
                case '"': return string(add(Kind::String));
                case 't': return literal("true", 4) && (add(Kind::Boolean).boolean = true);
                case 'f': return literal("false", 5) && (add(Kind::Boolean), true);
                case 'n': return literal("null", 4) && (add(Kind::Null), true);
                default: return number();
            }
        }
    }

    bool literal(const char* word, size_t size) {
        if (static_cast<size_t>(end_ - p_) < size || std::memcmp(p_, word, size) != 0) {
            return false;
        }
        p_ += size;
        return true;
    }

    bool digits() {
        const unsigned char* start = p_;
        while (p_ < end_ && *p_ >= '0' && *p_ <= '9') {
            ++p_;
        }
        return p_ > start;
    }

    bool number() {
        const unsigned char* start = p_;
        const bool negative = *p_ == '-';
        if (negative) {
            ++p_;
        }
        if (p_ == end_ || *p_ < '0' || *p_ > '9') {
            return false;
        }
        if (*p_ == '0') {
            ++p_;
        } else {
            digits();
        }
        bool whole = true;
        if (p_ < end_ && *p_ == '.') {
            ++p_;
            whole = false;
            if (!digits()) {
                return false;
            }
        }
        if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            whole = false;
            if (p_ < end_ && (*p_ == '+' || *p_ == '-')) {
                ++p_;
            }
            if (!digits()) {
                return false;
            }
        }
        // The conversions need a terminated text.
        char buffer[64];
        std::string longer;
        const size_t size = static_cast<size_t>(p_ - start);
        const char* text = buffer;
        if (size < sizeof buffer) {
            std::memcpy(buffer, start, size);
            buffer[size] = '\0';
        } else {
            longer.assign(reinterpret_cast<const char*>(start), size);
            text = longer.c_str();
        }
        if (whole) {
            // A whole number that fits its type stays one; a larger one is read as a double.
            errno = 0;
            if (negative) {
                const long long value = std::strtoll(text, nullptr, 10);
                if (errno == 0) {
                    add(Kind::Integer).integer = value;
                    return true;
                }
            } else {
                const unsigned long long value = std::strtoull(text, nullptr, 10);
                if (errno == 0) {
                    add(Kind::Unsigned).unsignedInteger = value;
                    return true;
                }
            }
        }
        // Read in the C locale: the program's locale may write decimals with a comma.
        const double value = strtod_l(text, nullptr, cNumericLocale());
        if (!std::isfinite(value)) {
            return false;
        }
        add(Kind::Real).real = value;
        return true;
    }

    static int hexValue(unsigned char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // Four hex digits after "\u".
    bool codeUnit(std::uint32_t& unit) {
        if (end_ - p_ < 4) {
            return false;
        }
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexValue(p_[i]);
            if (digit < 0) {
                return false;
            }
            unit = unit * 16 + static_cast<std::uint32_t>(digit);
        }
        p_ += 4;
        return true;
    }

    // Writes the character at `w_`, which stays behind what has been read: its escape took at
    // least as many bytes.
    void putUtf8(std::uint32_t code) {
        if (code < 0x80) {
            *w_++ = static_cast<unsigned char>(code);
        } else if (code < 0x800) {
            *w_++ = static_cast<unsigned char>(0xC0 | (code >> 6));
            *w_++ = static_cast<unsigned char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            *w_++ = static_cast<unsigned char>(0xE0 | (code >> 12));
            *w_++ = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
            *w_++ = static_cast<unsigned char>(0x80 | (code & 0x3F));
        } else {
            *w_++ = static_cast<unsigned char>(0xF0 | (code >> 18));
            *w_++ = static_cast<unsigned char>(0x80 | ((code >> 12) & 0x3F));
            *w_++ = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
            *w_++ = static_cast<unsigned char>(0x80 | (code & 0x3F));
        }
    }

    // One escape after its backslash, decoded at `w_`.
    bool escape() {
        if (p_ == end_) {
            return false;
        }
        const unsigned char c = *p_++;
        switch (c) {
            case '"': *w_++ = '"'; return true;
            case '\\': *w_++ = '\\'; return true;
            case '/': *w_++ = '/'; return true;
            case 'b': *w_++ = '\b'; return true;
            case 'f': *w_++ = '\f'; return true;
            case 'n': *w_++ = '\n'; return true;
            case 'r': *w_++ = '\r'; return true;
            case 't': *w_++ = '\t'; return true;
            case 'u': break;
            default: return false;
        }
        std::uint32_t unit = 0;
        if (!codeUnit(unit) || (unit >= 0xDC00 && unit <= 0xDFFF)) {
            return false;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // A high surrogate must be followed by the low one.
            std::uint32_t low = 0;
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') {
                return false;
            }
            p_ += 2;
            if (!codeUnit(low) || low < 0xDC00 || low > 0xDFFF) {
                return false;
            }
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        putUtf8(unit);
        return true;
    }

    // The bytes of one UTF-8 character after its first byte `lead`, checked as the library
    // checks them (no overlong forms, no surrogates, nothing past U+10FFFF).
    bool utf8(unsigned char lead) {
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        int follow = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            follow = 1;
        } else if (lead == 0xE0) {
            follow = 2;
            low = 0xA0;
        } else if (lead == 0xED) {
            follow = 2;
            high = 0x9F;
        } else if (lead >= 0xE1 && lead <= 0xEF) {
            follow = 2;
        } else if (lead == 0xF0) {
            follow = 3;
            low = 0x90;
        } else if (lead >= 0xF1 && lead <= 0xF3) {
            follow = 3;
        } else if (lead == 0xF4) {
            follow = 3;
            high = 0x8F;
        } else {
            return false;
        }
        for (int i = 0; i < follow; ++i, low = 0x80, high = 0xBF) {
            if (p_ == end_ || *p_ < low || *p_ > high) {
                return false;
            }
            ++p_;
        }
        return true;
    }

    // Passes over plain characters (printable ASCII but quote and backslash), eight at a time
    // while a whole word of them lies ahead.
    void skipPlain() {
        constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
        constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
        const auto hasZero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
        while (end_ - p_ >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p_, 8);
            const std::uint64_t special = ((word - kOnes * 0x20) | word |
                                           hasZero(word ^ (kOnes * '"')) |
                                           hasZero(word ^ (kOnes * '\\'))) &
                                          kHigh;
            if (special != 0)
                break;
            p_ += 8;
        }
        while (p_ < end_ && *p_ >= 0x20 && *p_ < 0x80 && *p_ != '"' && *p_ != '\\') {
            ++p_;
        }
    }

    // A string into `node`: its text is where it lies, or, from its first escape on, moved
    // down over the escapes as they are decoded.
    bool string(Node& node) {
        ++p_;  // the opening quote
        unsigned char* const start = p_;
        w_ = nullptr;
        // Moves what was read since `from` down to the decoded text's end, once there is one.
        const auto keep = [this](const unsigned char* from) {
            if (w_ != nullptr) {
                std::memmove(w_, from, static_cast<size_t>(p_ - from));
                w_ += p_ - from;
            }
        };
        for (;;) {
            const unsigned char* run = p_;
            skipPlain();
            keep(run);
            if (p_ == end_) {
                return false;
            }
            const unsigned char c = *p_;
            if (c == '"') {
                node.offset = static_cast<std::uint32_t>(start - begin_);
                node.length = static_cast<std::uint32_t>((w_ != nullptr ? w_ : p_) - start);
                ++p_;
                return true;
            }
            if (c == '\\') {
                if (w_ == nullptr) {
                    w_ = p_;
                }
                ++p_;
                if (!escape()) {
                    return false;
                }
                continue;
            }
            if (c < 0x20) {
                return false;
            }
            const unsigned char* character = p_++;
            if (!utf8(c)) {
                return false;
            }
            keep(character);
        }
    }

    unsigned char* const begin_;
    unsigned char* p_;
    unsigned char* const end_;
    // Where a string's decoded text goes on, once it met an escape; null before.
    unsigned char* w_ = nullptr;
    std::vector<Node>& nodes_;
    std::vector<std::uint32_t> open_;
};

}  // namespace

bool JsonBody::read(std::string_view text) {
    nodes_.clear();
    text_.assign(text);
    nodes_.reserve(text.size() / 12 + 4);
    if (text.size() >= UINT32_MAX || !JsonBodyScanner(text_, nodes_).run() ||
        nodes_.size() >= UINT32_MAX) {
        nodes_.clear();
        text_.clear();
        return false;
    }
    return true;
}

void JsonBody::appendString(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    const auto hasZero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
    out.reserve(out.size() + text.size() + 2);
    out.push_back('"');
    size_t plain = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Eight bytes at a time while none of them is escaped (UTF-8 goes as it is).
        while (text.size() - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + i, 8);
            const std::uint64_t special =
                ((word - kOnes * 0x20) & ~word & kHigh) | hasZero(word ^ (kOnes * '"')) |
                hasZero(word ^ (kOnes * '\\'));
            if (special != 0)
                break;
            i += 8;
        }
        if (i == text.size())
            break;
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(text.substr(plain, i - plain));
        plain = i + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            out += "\\u00";
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    out.append(text.substr(plain));
    out.push_back('"');
}

std::uint32_t JsonBody::Value::next(std::uint32_t index) const {
    const Node& node = body_->nodes_[index];
    return node.kind == Kind::Object || node.kind == Kind::Array ? node.end : index + 1;
}

JsonBody::Value JsonBody::Value::operator[](std::string_view key) const {
    if (!isObject())
        return {};
    Value found;
    for (std::uint32_t i = index_ + 1; i < node().end; i = next(i + 1)) {
        if (body_->textOf(body_->nodes_[i]) == key)
            found = Value(body_, i + 1);
    }
    return found;
}

std::string JsonBody::Value::stringOr(std::string_view key, const std::string& fallback) const {
    const Value member = (*this)[key];
    return member.isString() ? std::string(member.string()) : fallback;
}

std::vector<std::pair<std::string_view, JsonBody::Value>> JsonBody::Value::members() const {
    std::vector<std::pair<std::string_view, Value>> out;
    if (!isObject())
        return out;
    for (std::uint32_t i = index_ + 1; i < node().end; i = next(i + 1))
        out.emplace_back(body_->textOf(body_->nodes_[i]), Value(body_, i + 1));
    // Sorted by name (bytes, as the tree's names sort); of a name given twice the last stays.
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    size_t kept = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        if (i + 1 < out.size() && out[i + 1].first == out[i].first)
            continue;
        out[kept++] = out[i];
    }
    out.resize(kept);
    return out;
}

std::vector<JsonBody::Value> JsonBody::Value::elements() const {
    std::vector<Value> out;
    if (!isArray())
        return out;
    for (std::uint32_t i = index_ + 1; i < node().end; i = next(i))
        out.emplace_back(body_, i);
    return out;
}

void JsonBody::Value::write(std::string& out) const {
    const Node& n = node();
    switch (n.kind) {
    case Kind::Null: out += "null"; return;
    case Kind::Boolean: out += n.boolean ? "true" : "false"; return;
    case Kind::Integer: out += std::to_string(n.integer); return;
    case Kind::Unsigned: out += std::to_string(n.unsignedInteger); return;
    case Kind::Real: {
        // A parsed number is finite; the library's shortest form reads back the same double.
        char buffer[64];
        const char* end = nlohmann::detail::to_chars(buffer, buffer + sizeof buffer, n.real);
        out.append(buffer, static_cast<size_t>(end - buffer));
        return;
    }
    case Kind::String:
    case Kind::Key: appendString(out, body_->textOf(n)); return;
    case Kind::Array: {
        out.push_back('[');
        bool first = true;
        for (const auto& element : elements()) {
            if (!first)
                out.push_back(',');
            first = false;
            element.write(out);
        }
        out.push_back(']');
        return;
    }
    case Kind::Object: {
        out.push_back('{');
        bool first = true;
        for (const auto& [name, value] : members()) {
            if (!first)
                out.push_back(',');
            first = false;
            appendString(out, name);
            out.push_back(':');
            value.write(out);
        }
        out.push_back('}');
        return;
    }
    }
}

}  // namespace orvc
