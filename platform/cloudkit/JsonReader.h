#pragma once

// A JSON text read once into a flat list of its values, in the order they are written, without
// a tree of maps: the service's answers are read straight from it into records. Strings are
// not copied one by one: each is a view of the reader's own copy of the text, where escapes are
// decoded in place (a decoded string is never longer than its escaped form). It takes and
// refuses exactly the texts the JSON library's parser takes and refuses (its tests hold it to
// that), reading each value as the library reads it.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ck::wire {

class JsonReader {
public:
    enum class Kind : uint8_t { Null, Boolean, Integer, Unsigned, Real, String, Key, Object, Array };

    struct Node {
        Kind kind = Kind::Null;
        bool boolean = false;
        // For an object or array: the index one past its last node.
        uint32_t end = 0;
        union {
            int64_t integer = 0;
            uint64_t unsignedInteger;
            double real;
        };
        // A string's or a key's text: where it lies in the reader's copy of the text (decoded
        // there in place), and its length.
        uint32_t offset = 0;
        uint32_t length = 0;
    };

    // One value of the text; an absent one (a member not found) is not `present()`.
    class Value {
    public:
        Value() = default;
        Value(const JsonReader* reader, uint32_t index) : reader_(reader), index_(index) {}

        bool present() const { return reader_ != nullptr; }
        Kind kind() const { return node().kind; }
        bool isNull() const { return present() && kind() == Kind::Null; }
        bool isBoolean() const { return present() && kind() == Kind::Boolean; }
        bool isString() const { return present() && kind() == Kind::String; }
        bool isObject() const { return present() && kind() == Kind::Object; }
        bool isArray() const { return present() && kind() == Kind::Array; }
        // A whole number (signed or not), as the tree's is_number_integer.
        bool isInteger() const {
            return present() && (kind() == Kind::Integer || kind() == Kind::Unsigned);
        }
        bool isNumber() const { return isInteger() || (present() && kind() == Kind::Real); }

        // A string's or a key's text, good while the reader holds this text.
        std::string_view string() const { return reader_->textOf(node()); }
        bool boolean() const { return node().boolean; }
        // A number as a whole number or a double, converted as the tree converts it.
        int64_t integer() const;
        double real() const;

        // The member named `key` (the last one of that name, as the tree keeps it).
        Value operator[](std::string_view key) const;
        // The string member `key`, or `fallback` when it is absent or no string.
        std::string stringOr(std::string_view key, const std::string& fallback) const;
        // An object's members, each name once (its last value), in the text's order.
        std::vector<std::pair<std::string_view, Value>> members() const;
        void forEachMember(const std::function<void(const std::string&, Value)>& visit) const;
        // An array's elements in order.
        std::vector<Value> elements() const;

    private:
        const Node& node() const { return reader_->nodes_[index_]; }
        uint32_t next(uint32_t index) const;

        const JsonReader* reader_ = nullptr;
        uint32_t index_ = 0;
    };

    // Reads `text` (a copy of it is kept); false when it is no JSON text (the reader is then
    // empty).
    bool read(std::string_view text);
    // The text's value; absent before a successful read.
    Value root() const { return nodes_.empty() ? Value() : Value(this, 0); }

private:
    friend class Value;
    std::string_view textOf(const Node& node) const {
        return std::string_view(text_.data() + node.offset, node.length);
    }

    std::string text_;
    std::vector<Node> nodes_;
};

}  // namespace ck::wire
