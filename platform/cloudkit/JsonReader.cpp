/*
 * Turns JSON text into a flat list of nodes in document order and walks that list to answer
 * lookups. The parser's events append the nodes, and an object or array also records where its
 * contents end, so a walk can skip it in one step. A Value is only a reader pointer and an index:
 * it must not outlive the reader, and after another read its index refers to the new list.
 */
#include "platform/cloudkit/JsonReader.h"

#include <nlohmann/json.hpp>

namespace ck::wire {

// The parser's events, each appended as a node; a container's node learns its end when it
// closes.
struct JsonReaderEvents {
    using Kind = JsonReader::Kind;
    using number_integer_t = nlohmann::json::number_integer_t;
    using number_unsigned_t = nlohmann::json::number_unsigned_t;
    using number_float_t = nlohmann::json::number_float_t;
    using string_t = nlohmann::json::string_t;
    using binary_t = nlohmann::json::binary_t;

    std::vector<JsonReader::Node>& nodes;
    std::vector<uint32_t> open;

    JsonReader::Node& add(Kind kind) {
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
        // Taken before add, so it is the container's own position. An index stays valid when the
        // growing list moves its nodes; a reference would not.
        open.push_back(static_cast<uint32_t>(nodes.size()));
        add(kind);
        return true;
    }
    bool end() {
        // For {"a":[1,2],"b":3} the nodes are object 0, key 1, array 2, numbers 3 and 4, key 5,
        // number 6; the array's end becomes 5 and the object's 7.
        nodes[open.back()].end = static_cast<uint32_t>(nodes.size());
        open.pop_back();
        return true;
    }
};

bool JsonReader::read(std::string_view text) {
    nodes_.clear();
    // About one value in every twelve bytes of the service's answers.
    nodes_.reserve(text.size() / 12 + 4);
    JsonReaderEvents events{nodes_, {}};
    const bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &events);
    // Node indexes are 32 bits wide, so a longer list is refused. Clearing also drops the nodes of
    // a text that failed midway, which leaves root absent.
    if (!ok || nodes_.size() >= UINT32_MAX) {
        nodes_.clear();
        return false;
    }
    return true;
}

uint32_t JsonReader::Value::next(uint32_t index) const {
    const Node& node = reader_->nodes_[index];
    return node.kind == Kind::Object || node.kind == Kind::Array ? node.end : index + 1;
}

int64_t JsonReader::Value::integer() const {
    switch (kind()) {
        case Kind::Integer: return node().integer;
        // Values above the signed maximum wrap: 18446744073709551615 becomes -1.
        case Kind::Unsigned: return static_cast<int64_t>(node().unsignedInteger);
        case Kind::Real: return static_cast<int64_t>(node().real);
        default: return 0;
    }
}

double JsonReader::Value::real() const {
    switch (kind()) {
        case Kind::Integer: return static_cast<double>(node().integer);
        case Kind::Unsigned: return static_cast<double>(node().unsignedInteger);
        case Kind::Real: return node().real;
        default: return 0;
    }
}

JsonReader::Value JsonReader::Value::operator[](std::string_view key) const {
    if (!isObject()) {
        return {};
    }
    Value found;
    // i stands on a key and i + 1 on its value, so next(i + 1) lands on the following key. The
    // scan goes on after a match, so a repeated name yields its last value.
    for (uint32_t i = index_ + 1; i < node().end; i = next(i + 1)) {
        if (reader_->nodes_[i].text == key) {
            found = Value(reader_, i + 1);
        }
    }
    return found;
}

std::string JsonReader::Value::stringOr(std::string_view key, const std::string& fallback) const {
    const Value member = (*this)[key];
    return member.isString() ? member.string() : fallback;
}

void JsonReader::Value::forEachMember(
    const std::function<void(const std::string&, Value)>& visit) const {
    if (!isObject()) {
        return;
    }
    const uint32_t end = node().end;
    for (uint32_t i = index_ + 1; i < end; i = next(i + 1)) {
        const std::string& key = reader_->nodes_[i].text;
        // A name given twice counts once, with its last value.
        bool later = false;
        // With {"a":1,"b":2,"a":3} the first a is skipped because a later one exists, so b is
        // visited with 2, then a with 3. The look-ahead makes the cost grow with the square of the
        // member count.
        for (uint32_t j = next(i + 1); j < end && !later; j = next(j + 1)) {
            later = reader_->nodes_[j].text == key;
        }
        if (!later) {
            visit(key, Value(reader_, i + 1));
        }
    }
}

std::vector<JsonReader::Value> JsonReader::Value::elements() const {
    std::vector<Value> out;
    if (!isArray()) {
        return out;
    }
    // Elements have no key nodes, so next steps straight from value to value, passing over a
    // nested container whole.
    for (uint32_t i = index_ + 1; i < node().end; i = next(i)) {
        out.emplace_back(reader_, i);
    }
    return out;
}

}  // namespace ck::wire
