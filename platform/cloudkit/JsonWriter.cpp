/*
 * Builds JSON text by appending to one string, with no tree behind it. Values, keys and opening
 * brackets go through separate() first, which uses the innermost container's flag and afterKey_ to
 * decide on a comma; closing brackets only drop that flag. Nesting is not checked here, so the
 * caller must pair each begin with its end and give each key exactly one value.
 */
#include "platform/cloudkit/JsonWriter.h"

#include <cmath>
#include <cstring>

#include <nlohmann/json.hpp>

namespace ck::wire {

void JsonWriter::appendString(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    constexpr uint64_t kHigh = 0x8080808080808080ULL;
    // Non-zero exactly when some byte of v is zero: subtracting one sets the high bit of a zero
    // byte, and ~v discards bytes whose high bit was set before. A borrow can also mark a byte
    // above a zero one, so the result tells that there is one, not where.
    const auto hasZero = [](uint64_t v) { return (v - kOnes) & ~v & kHigh; };
    out.reserve(out.size() + text.size() + 2);
    out.push_back('"');
    size_t plain = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Eight bytes at a time while none of them is escaped (UTF-8 goes as it is).
        while (text.size() - i >= 8) {
            uint64_t word;
            std::memcpy(&word, text.data() + i, 8);
            const uint64_t special = ((word - kOnes * 0x20) & ~word & kHigh) |
                                     hasZero(word ^ (kOnes * '"')) |
                                     hasZero(word ^ (kOnes * '\\'));
            if (special != 0) {
                break;
            }
            i += 8;
        }
        if (i == text.size()) {
            break;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') {
            continue;
        }
        // Copies the run since the last escape and restarts it after this byte. With a, b,
        // newline, c the run "ab" is copied at i = 2 and plain becomes 3, which leaves c to the
        // append after the loop.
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
                // The remaining control characters get the long form: 0x1f ends in 1 (c >> 4) and
                // f (c & 15).
                out += "\\u00";
                out.push_back(kHex[c >> 4]);
                out.push_back(kHex[c & 15]);
        }
    }
    out.append(text.substr(plain));
    out.push_back('"');
}

void JsonWriter::appendReal(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // The library's own shortest form, so that a double reads back bit for bit.
    char buffer[64];
    // to_chars writes no terminating zero, so the length must come from the end it returns.
    const char* end = nlohmann::detail::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, static_cast<size_t>(end - buffer));
}

void JsonWriter::separate() {
    // A value right after its key takes no comma; the container's flag was already set when the
    // key was written.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!started_.empty()) {
        if (started_.back()) {
            out_.push_back(',');
        }
        started_.back() = true;
    }
}

JsonWriter& JsonWriter::beginObject() {
    separate();
    out_.push_back('{');
    started_.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::endObject() {
    out_.push_back('}');
    started_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::beginArray() {
    separate();
    out_.push_back('[');
    started_.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::endArray() {
    out_.push_back(']');
    started_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    separate();
    appendString(out_, name);
    out_.push_back(':');
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::string(std::string_view text) {
    separate();
    appendString(out_, text);
    return *this;
}

JsonWriter& JsonWriter::integer(int64_t value) {
    separate();
    out_ += std::to_string(value);
    return *this;
}

JsonWriter& JsonWriter::real(double value) {
    separate();
    appendReal(out_, value);
    return *this;
}

JsonWriter& JsonWriter::boolean(bool value) {
    separate();
    out_ += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::null() {
    separate();
    out_ += "null";
    return *this;
}

JsonWriter& JsonWriter::raw(std::string_view json) {
    separate();
    out_.append(json);
    return *this;
}

}  // namespace ck::wire
