#pragma once

// Writes a JSON text as it goes, without building a tree first: the requests to the service are
// written straight from records. Texts are escaped as the JSON library writes them (quote,
// backslash and control characters; other UTF-8 as it is), doubles in its shortest form that
// reads back the same (a non-finite one as null, as it writes them).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ck::wire {

class JsonWriter {
public:
    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();
    // A member's name; its value follows.
    JsonWriter& key(std::string_view name);

    JsonWriter& string(std::string_view text);
    JsonWriter& integer(int64_t value);
    JsonWriter& real(double value);
    JsonWriter& boolean(bool value);
    JsonWriter& null();
    // A value already written as JSON text.
    JsonWriter& raw(std::string_view json);

    const std::string& text() const { return out_; }
    std::string take() { return std::move(out_); }

    // Appends `text` as a JSON string.
    static void appendString(std::string& out, std::string_view text);
    // Appends `value` as a JSON number (null when it is not finite).
    static void appendReal(std::string& out, double value);

private:
    void separate();

    std::string out_;
    // Per open container: whether it holds a value yet.
    std::vector<bool> started_;
    bool afterKey_ = false;
};

}  // namespace ck::wire
