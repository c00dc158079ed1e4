#include "server/clouddb/JsonBody.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace orvc {

// The parser's events, each appended as a node; a container learns its end when it closes.
struct JsonBodyEvents {
    using Kind = JsonBody::Kind;
    using number_integer_t = nlohmann::json::number_integer_t;
    using number_unsigned_t = nlohmann::json::number_unsigned_t;
    using number_float_t = nlohmann::json::number_float_t;
    using string_t = nlohmann::json::string_t;
    using binary_t = nlohmann::json::binary_t;

    std::vector<JsonBody::Node>& nodes;
    std::vector<std::uint32_t> open;

    JsonBody::Node& add(Kind kind) {
        auto& node = nodes.emplace_back();
        node.kind = kind;
        return node;
    }
    bool null() {
        add(Kind::Null);
        return true;
    }
    bool boolean(bool value) {
        add(Kind::Boolean).boolean = value;
        return true;
    }
    bool number_integer(number_integer_t value) {
        add(Kind::Integer).integer = value;
        return true;
    }
    bool number_unsigned(number_unsigned_t value) {
        add(Kind::Unsigned).unsignedInteger = value;
        return true;
    }
    bool number_float(number_float_t value, const string_t&) {
        add(Kind::Real).real = value;
        return true;
    }
    bool string(string_t& value) {
        add(Kind::String).text = std::move(value);
        return true;
    }
    bool binary(binary_t&) { return false; }
    bool key(string_t& value) {
        add(Kind::Key).text = std::move(value);
        return true;
    }
    bool start_object(std::size_t) { return start(Kind::Object); }
    bool start_array(std::size_t) { return start(Kind::Array); }
    bool end_object() { return end(); }
    bool end_array() { return end(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }
    bool start(Kind kind) {
        open.push_back(static_cast<std::uint32_t>(nodes.size()));
        add(kind);
        return true;
    }
    bool end() {
        nodes[open.back()].end = static_cast<std::uint32_t>(nodes.size());
        open.pop_back();
        return true;
    }
};

bool JsonBody::read(std::string_view text) {
    nodes_.clear();
    nodes_.reserve(text.size() / 12 + 4);
    JsonBodyEvents events{nodes_, {}};
    if (!nlohmann::json::sax_parse(text.begin(), text.end(), &events) ||
        nodes_.size() >= UINT32_MAX) {
        nodes_.clear();
        return false;
    }
    return true;
}

void JsonBody::appendString(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    size_t plain = 0;
    for (size_t i = 0; i < text.size(); ++i) {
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
        if (body_->nodes_[i].text == key)
            found = Value(body_, i + 1);
    }
    return found;
}

std::string JsonBody::Value::stringOr(std::string_view key, const std::string& fallback) const {
    const Value member = (*this)[key];
    return member.isString() ? member.string() : fallback;
}

std::vector<std::pair<const std::string*, JsonBody::Value>> JsonBody::Value::members() const {
    std::vector<std::pair<const std::string*, Value>> out;
    if (!isObject())
        return out;
    for (std::uint32_t i = index_ + 1; i < node().end; i = next(i + 1))
        out.emplace_back(&body_->nodes_[i].text, Value(body_, i + 1));
    // Sorted by name; of a name given twice the last stays.
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return *a.first < *b.first; });
    size_t kept = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        if (i + 1 < out.size() && *out[i + 1].first == *out[i].first)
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
    case Kind::Key: appendString(out, n.text); return;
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
            appendString(out, *name);
            out.push_back(':');
            value.write(out);
        }
        out.push_back('}');
        return;
    }
    }
}

}  // namespace orvc
