#include "app/core/foundation/mapping/OVJSONSerialization.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/foundation/UnicodeString.h"

namespace orv {

namespace {

using Json = nlohmann::json;

fnd::Error jsonError(const std::string& description) {
    return fnd::Error(OVJSONSerialization::kErrorDomain, OVJSONSerialization::kErrorCode,
                      {{fnd::kLocalizedDescriptionKey, fnd::Value(description)}});
}

Json toJson(const fnd::Value& value) {
    switch (value.type()) {
        case fnd::Value::Type::Null:
            return nullptr;
        case fnd::Value::Type::Bool:
            return value.boolValue();
        case fnd::Value::Type::Integer:
            return value.integerValue();
        case fnd::Value::Type::Unsigned:
            return value.unsignedValue();
        case fnd::Value::Type::Real:
            return value.doubleValue();
        case fnd::Value::Type::String:
            return *value.string();
        case fnd::Value::Type::Array: {
            Json array = Json::array();
            for (const fnd::Value& item : *value.array()) {
                array.push_back(toJson(item));
            }
            return array;
        }
        case fnd::Value::Type::Dictionary: {
            Json object = Json::object();
            for (const auto& [key, item] : *value.dictionary()) {
                object[key] = toJson(item);
            }
            return object;
        }
        case fnd::Value::Type::Data:
        case fnd::Value::Type::Date:
            break;
    }
    return nullptr;  // never reached: callers check isJSONValue first
}

// A text as the compact writer quotes it: the two-character escapes, \u00xx for the other
// control characters, everything else as it is. False when the text is not valid UTF-8.
bool appendQuoted(std::string& out, std::string_view text) {
    if (!fnd::UnicodeString::isAscii(text) && !fnd::UnicodeString::isValidUtf8(text)) {
        return false;
    }
    out += '"';
    size_t plainFrom = 0;
    for (size_t at = 0; at < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (c >= 0x80) {
            ++at;
            continue;
        }
        const char* escape = nullptr;
        switch (c) {
            case '\b': escape = "\\b"; break;
            case '\t': escape = "\\t"; break;
            case '\n': escape = "\\n"; break;
            case '\f': escape = "\\f"; break;
            case '\r': escape = "\\r"; break;
            case '"': escape = "\\\""; break;
            case '\\': escape = "\\\\"; break;
            default: break;
        }
        if (escape == nullptr && c >= 0x20) {
            ++at;
            continue;
        }
        out.append(text.substr(plainFrom, at - plainFrom));
        if (escape != nullptr) {
            out += escape;
        } else {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>(c));
            out += code;
        }
        plainFrom = ++at;
    }
    out.append(text.substr(plainFrom));
    out += '"';
    return true;
}

// Writes `value` (a JSON value: no data, dates or non-finite reals) as compact text, as the
// document of toJson(value) dumps itself, without making that document: the keys in the
// dictionaries' order, which is the document's, and each real through the document's own
// number writer. False when a text is not valid UTF-8.
bool appendCompact(std::string& out, const fnd::Value& value) {
    switch (value.type()) {
        case fnd::Value::Type::Null:
            out += "null";
            return true;
        case fnd::Value::Type::Bool:
            out += value.boolValue() ? "true" : "false";
            return true;
        case fnd::Value::Type::Integer:
        case fnd::Value::Type::Unsigned: {
            char digits[24];
            const auto written =
                value.isInteger()
                    ? std::to_chars(digits, digits + sizeof digits, value.integerValue())
                    : std::to_chars(digits, digits + sizeof digits, value.unsignedValue());
            out.append(digits, written.ptr);
            return true;
        }
        case fnd::Value::Type::Real:
            out += Json(value.doubleValue()).dump();
            return true;
        case fnd::Value::Type::String:
            return appendQuoted(out, *value.string());
        case fnd::Value::Type::Array: {
            out += '[';
            bool first = true;
            for (const fnd::Value& item : *value.array()) {
                if (!first) out += ',';
                first = false;
                if (!appendCompact(out, item)) return false;
            }
            out += ']';
            return true;
        }
        case fnd::Value::Type::Dictionary: {
            out += '{';
            bool first = true;
            for (const auto& [key, item] : *value.dictionary()) {
                if (!first) out += ',';
                first = false;
                if (!appendQuoted(out, key)) return false;
                out += ':';
                if (!appendCompact(out, item)) return false;
            }
            out += '}';
            return true;
        }
        case fnd::Value::Type::Data:
        case fnd::Value::Type::Date:
            break;
    }
    return false;  // never reached: callers check isJSONValue first
}

// Deeper documents are refused rather than risking the stack when their values are copied or
// destroyed; no document of ours comes close.
constexpr int kMaxDepth = 512;

// Builds the values straight from the parser's events, without the parser's own document in
// between: texts move from the parser into the values, and each array or dictionary moves into
// its parent when it closes. A key met twice in one dictionary keeps its last value. Past
// kMaxDepth nothing more is built; the parse still runs to the end, so that a text that is not
// JSON at all says so rather than that it is too deep.
//
// With a list reading, every event inside the chosen list goes to its reader as well, and of an
// element that is a dictionary only the kept keys are built; the values left out still count
// for the depth.
class ValueBuilder {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    ValueBuilder() = default;
    explicit ValueBuilder(const OVJSONListReading& reading)
        : reading_(reading.reader != nullptr && !reading.path.empty() ? &reading : nullptr) {}

    bool null() { return plain(fnd::Value()); }
    bool boolean(bool value) { return plain(fnd::Value(value)); }
    bool number_integer(number_integer_t value) { return plain(fnd::Value::integer(value)); }
    bool number_unsigned(number_unsigned_t value) {
        if (value <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
            return plain(fnd::Value::integer(static_cast<int64_t>(value)));
        }
        return plain(fnd::Value::unsignedInteger(value));
    }
    bool number_float(number_float_t value, const string_t& /*written*/) {
        return plain(fnd::Value(value));
    }
    bool string(string_t& value) { return plain(fnd::Value(std::move(value))); }
    bool binary(binary_t& /*value*/) { return plain(fnd::Value()); }  // never met in JSON text

    bool start_object(std::size_t /*size*/) { return open(fnd::Value::Dictionary()); }
    bool key(string_t& value) {
        if (listLevel_ > 0) {
            reading_->reader->key(value);
            if (skipped_ > 0 || unbuilt_ > 0) return true;
            if (open_.back().partial && !isKept(value)) {
                skipNext_ = true;
                return true;
            }
        }
        if (skipped_ == 0) open_.back().key = std::move(value);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t /*size*/) { return open(fnd::Value::Array()); }
    bool end_array() { return close(); }

    bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                     const nlohmann::detail::exception& /*error*/) {
        return false;
    }

    bool tooDeep() const { return tooDeep_; }
    bool rootIsContainer() const { return rootIsContainer_; }
    fnd::Value& root() { return root_; }

private:
    struct Open {
        fnd::Value container;
        std::string key;  // a dictionary's key waiting for its value
        bool partial = false;  // an element of the read list that keeps only the kept keys
    };

    // Whether a value met now lies deeper than allowed (counting the containers around it).
    bool beyondDepth() {
        if (skipped_ > 0 || static_cast<int>(open_.size()) + unbuilt_ > kMaxDepth) {
            tooDeep_ = true;
            return true;
        }
        return false;
    }

    bool isKept(const std::string& key) const {
        for (const std::string& kept : reading_->keptKeys) {
            // Most keys differ in length or first letter: compared whole only when they do not.
            if (kept.size() == key.size() && !key.empty() && kept[0] == key[0] && kept == key) {
                return true;
            }
        }
        return false;
    }

    // Whether the list just opened (the innermost built container) is the one read.
    bool isReadList() const {
        const auto& path = reading_->path;
        if (open_.size() != path.size() + 1) return false;
        for (size_t i = 0; i < path.size(); ++i) {
            if (!open_[i].container.isDictionary() || open_[i].key != path[i]) return false;
        }
        return true;
    }

    bool plain(fnd::Value value) {
        if (listLevel_ == 0) return put(std::move(value));
        const bool element = elementDepth_ == 0;
        if (element) reading_->reader->elementOpens();
        if (skipNext_ || unbuilt_ > 0) {
            skipNext_ = false;
            beyondDepth();
            reading_->reader->plainValue(value, false);
        } else {
            fnd::Value kept = value;
            reading_->reader->plainValue(kept, true);
            put(std::move(value));
        }
        if (element) reading_->reader->elementCloses();
        return true;
    }

    bool put(fnd::Value value) {
        if (beyondDepth()) return true;
        if (open_.empty()) {
            root_ = std::move(value);
            return true;
        }
        Open& parent = open_.back();
        if (fnd::Value::Array* array = parent.container.array()) {
            array->push_back(std::move(value));
        } else {
            parent.container.dictionary()->insert_or_assign(std::move(parent.key), std::move(value));
        }
        return true;
    }

    bool open(fnd::Value container) {
        const bool isArray = container.isArray();
        if (listLevel_ > 0) {
            if (elementDepth_ == 0) reading_->reader->elementOpens();
            ++elementDepth_;
            reading_->reader->containerOpens(isArray);
        }
        if (beyondDepth()) {
            ++skipped_;
            return true;
        }
        if (skipNext_ || unbuilt_ > 0) {
            skipNext_ = false;
            ++unbuilt_;
            return true;
        }
        if (open_.empty()) rootIsContainer_ = true;
        const bool partial = listLevel_ > 0 && elementDepth_ == 1 && !isArray;
        open_.push_back({std::move(container), std::string(), partial});
        if (reading_ != nullptr && listLevel_ == 0 && isArray && isReadList()) {
            listLevel_ = open_.size();
            elementDepth_ = 0;
            reading_->reader->listOpens();
        }
        return true;
    }

    bool close() {
        bool elementEnds = false;
        if (listLevel_ > 0) {
            if (elementDepth_ > 0) {
                --elementDepth_;
                reading_->reader->containerCloses();
                elementEnds = elementDepth_ == 0;
            } else {
                listLevel_ = 0;  // the read list itself closes
            }
        }
        if (skipped_ > 0) {
            --skipped_;
        } else if (unbuilt_ > 0) {
            --unbuilt_;
        } else {
            fnd::Value done = std::move(open_.back().container);
            open_.pop_back();
            put(std::move(done));
        }
        if (elementEnds) reading_->reader->elementCloses();
        return true;
    }

    const OVJSONListReading* reading_ = nullptr;
    std::vector<Open> open_;
    int skipped_ = 0;  // containers opened past the depth limit and not yet closed
    int unbuilt_ = 0;  // containers inside the read list left out of the document
    bool skipNext_ = false;  // the next value of a partial element is left out
    size_t listLevel_ = 0;   // the number of open containers while the read list is open
    int elementDepth_ = 0;   // containers open inside the read list's current element
    bool tooDeep_ = false;
    bool rootIsContainer_ = false;
    fnd::Value root_;
};

template <typename Input>
fnd::Result<fnd::Value> readWithBuilder(ValueBuilder& builder, Input first, Input last,
                                        int options) {
    if (!Json::sax_parse(first, last, &builder, Json::input_format_t::json, true, false)) {
        return jsonError("The data couldn't be read because it isn't in the correct format.");
    }
    if (!builder.rootIsContainer() && (options & OVJSONSerialization::kReadingAllowFragments) == 0) {
        return jsonError("JSON text did not start with array or object.");
    }
    if (builder.tooDeep()) {
        return jsonError("JSON text is nested too deeply.");
    }
    return std::move(builder.root());
}

}  // namespace

bool OVJSONSerialization::isJSONValue(const fnd::Value& value) {
    switch (value.type()) {
        case fnd::Value::Type::Data:
        case fnd::Value::Type::Date:
            return false;
        case fnd::Value::Type::Real:
            return std::isfinite(value.doubleValue());
        case fnd::Value::Type::Array:
            for (const fnd::Value& item : *value.array()) {
                if (!isJSONValue(item)) {
                    return false;
                }
            }
            return true;
        case fnd::Value::Type::Dictionary:
            for (const auto& entry : *value.dictionary()) {
                if (!isJSONValue(entry.second)) {
                    return false;
                }
            }
            return true;
        default:
            return true;
    }
}

bool OVJSONSerialization::isValidJSONObject(const fnd::Value& value) {
    return (value.isArray() || value.isDictionary()) && isJSONValue(value);
}

fnd::Result<std::string> OVJSONSerialization::stringWithJSONObject(const fnd::Value& value,
                                                                   int options) {
    if (!isJSONValue(value)) {
        return jsonError("Invalid type in JSON write");
    }
    const bool pretty = (options & kWritingPrettyPrinted) != 0;
    if (!pretty) {
        std::string text;
        if (appendCompact(text, value)) {
            return text;
        }
        // A text that is not UTF-8: the document's writer refuses it and says where.
    }
    try {
        return toJson(value).dump(pretty ? 2 : -1);
    } catch (const Json::exception& e) {
        // Texts that are not valid UTF-8 cannot be written.
        return jsonError(e.what());
    }
}

fnd::Result<fnd::Data> OVJSONSerialization::dataWithJSONObject(const fnd::Value& value,
                                                               int options) {
    auto text = stringWithJSONObject(value, options);
    if (!text) {
        return text.error();
    }
    return fnd::Data::fromString(*text);
}

fnd::Result<fnd::Value> OVJSONSerialization::JSONObjectWithString(const std::string& text,
                                                                  int options) {
    ValueBuilder builder;
    return readWithBuilder(builder, text.begin(), text.end(), options);
}

fnd::Result<fnd::Value> OVJSONSerialization::JSONObjectWithData(const fnd::Data& data,
                                                                int options) {
    return JSONObjectWithString(data.toString(), options);
}

fnd::Result<fnd::Value> OVJSONSerialization::JSONObjectWithData(const fnd::Data& data, int options,
                                                                const OVJSONListReading& reading) {
    ValueBuilder builder(reading);
    const char* bytes = reinterpret_cast<const char*>(data.bytes());
    return readWithBuilder(builder, bytes, bytes + data.length(), options);
}

}  // namespace orv
