/*
 * A byte vector with value semantics: copies are independent, and equality compares the bytes.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fnd {

// An immutable-by-convention byte buffer, the platform's data object.
class Data {
public:
    Data() = default;
    // Takes the vector over by move, so an rvalue argument is not copied.
    explicit Data(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    Data(const void* bytes, size_t length);
    static Data fromString(std::string_view text);

    // Points into the vector, so it is valid only until the buffer grows or is replaced. For an
    // empty buffer it must not be dereferenced.
    const uint8_t* bytes() const { return bytes_.data(); }
    uint8_t* mutableBytes() { return bytes_.data(); }
    size_t length() const { return bytes_.size(); }
    bool empty() const { return bytes_.empty(); }
    const std::vector<uint8_t>& vector() const { return bytes_; }
    // Gives direct access for resizing in place, which also ends earlier bytes() pointers.
    std::vector<uint8_t>& vector() { return bytes_; }

    void append(const void* bytes, size_t length);
    void append(const Data& other) { append(other.bytes(), other.length()); }
    // The bytes as text, taken verbatim (no decoding).
    std::string toString() const { return std::string(bytes_.begin(), bytes_.end()); }

    friend bool operator==(const Data&, const Data&) = default;

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace fnd
