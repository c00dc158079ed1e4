#pragma once

// A request body read once into a flat list of its values, in the order they are written,
// without a tree of maps: records/modify reads its operations and fields straight from it.
// Strings are not copied one by one: each is a view of the body's own copy of the text, where
// escapes are decoded in place (a decoded string is never longer than its escaped form). It
// takes and refuses exactly the texts the JSON library's parser takes and refuses (its tests
// hold it to that), reading each value as the library reads it. The service's own copy: the
// server shares no code with its clients.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvc {

class JsonBody {
public:
    enum class Kind : std::uint8_t {
        Null,
        Boolean,
        Integer,
        Unsigned,
        Real,
        String,
        Key,
        Object,
        Array
    };

    struct Node {
        Kind kind = Kind::Null;
        bool boolean = false;
        // For an object or array: the index one past its last node.
        std::uint32_t end = 0;
        union {
            std::int64_t integer = 0;
            std::uint64_t unsignedInteger;
            double real;
        };
        // A string's or a key's text: where it lies in the body's copy of the text, its length.
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
    };

    // One value of the body; an absent one (a member not found) is not `present()`.
    class Value {
    public:
        Value() = default;
        Value(const JsonBody* body, std::uint32_t index) : body_(body), index_(index) {}

        bool present() const { return body_ != nullptr; }
        Kind kind() const { return node().kind; }
        bool isNull() const { return present() && kind() == Kind::Null; }
        bool isString() const { return present() && kind() == Kind::String; }
        bool isObject() const { return present() && kind() == Kind::Object; }
        bool isArray() const { return present() && kind() == Kind::Array; }
        bool isInteger() const {
            return present() && (kind() == Kind::Integer || kind() == Kind::Unsigned);
        }
        bool isNumber() const { return isInteger() || (present() && kind() == Kind::Real); }
        // A string's text, good while the body holds this text.
        std::string_view string() const { return body_->textOf(node()); }

        // The member named `key` (its last value, as the tree keeps it).
        Value operator[](std::string_view key) const;
        // The string member `key`, or `fallback` when it is absent or no string.
        std::string stringOr(std::string_view key, const std::string& fallback) const;
        // An object's members, each name once with its last value, sorted by name (the order
        // the tree keeps and writes them in).
        std::vector<std::pair<std::string_view, Value>> members() const;
        std::vector<Value> elements() const;
        // The value as JSON text, written as the tree writes it (members sorted by name).
        void write(std::string& out) const;

    private:
        const Node& node() const { return body_->nodes_[index_]; }
        std::uint32_t next(std::uint32_t index) const;

        const JsonBody* body_ = nullptr;
        std::uint32_t index_ = 0;
    };

    // Reads `text` (a copy of it is kept); false when it is no JSON text.
    bool read(std::string_view text);
    Value root() const { return nodes_.empty() ? Value() : Value(this, 0); }

    // Appends `text` as a JSON string, escaped as the tree escapes it.
    static void appendString(std::string& out, std::string_view text);

private:
    friend class Value;
    std::string_view textOf(const Node& node) const {
        return std::string_view(text_.data() + node.offset, node.length);
    }

    std::string text_;
    std::vector<Node> nodes_;
};

}  // namespace orvc
