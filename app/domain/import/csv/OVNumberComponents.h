#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orv {

// One run of an amount text: decimal digits, or the separator characters between two runs of
// digits. Equal by type and value; the hash is the type XOR the value's hash.
class OVNumberComponent {
public:
    static constexpr uint64_t kDecimalDigits = 0;
    static constexpr uint64_t kSeparator = 1;

    OVNumberComponent() = default;
    OVNumberComponent(uint64_t type, std::string value) : type_(type), value_(std::move(value)) {}

    static OVNumberComponent decimalDigitsComponentWithValue(std::string value) {
        return OVNumberComponent(kDecimalDigits, std::move(value));
    }
    static OVNumberComponent separatorComponentWithValue(std::string value) {
        return OVNumberComponent(kSeparator, std::move(value));
    }

    uint64_t type() const { return type_; }
    const std::string& value() const { return value_; }
    bool isSeparator() const { return type_ == kSeparator; }
    // The number of characters (code points) of the value.
    size_t characterCount() const;

    bool isEqualToNumberComponent(const OVNumberComponent& other) const { return *this == other; }
    friend bool operator==(const OVNumberComponent& a, const OVNumberComponent& b) {
        return a.type_ == b.type_ && a.value_ == b.value_;
    }
    size_t hash() const;
    std::string description() const;

    struct Hash {
        size_t operator()(const OVNumberComponent& component) const { return component.hash(); }
    };

private:
    uint64_t type_ = kDecimalDigits;
    std::string value_;
};

// An amount text split into its runs, in reading order, and whether it is negative.
class OVNumberComponents {
public:
    static constexpr size_t kNotFound = static_cast<size_t>(INT64_MAX);

    const OVNumberComponent& addDecimalDigits(std::string value);
    const OVNumberComponent& addSeparator(std::string value);

    std::vector<OVNumberComponent> allComponents() const { return componentStore_; }
    std::vector<OVNumberComponent> separators() const;
    size_t count() const { return componentStore_.size(); }
    size_t indexOfComponent(const OVNumberComponent& component) const;
    const OVNumberComponent& componentAtIndex(size_t index) const { return componentStore_.at(index); }
    // Drops separators from the end until a digit run ends the text (or nothing is left).
    void trimSeparatorAtEnd();

    bool negative() const { return negative_; }
    void setNegative(bool negative) { negative_ = negative; }

    // Every value joined without gaps.
    std::string stringValue() const;
    // The canonical text the conversion reads: separators other than `decimalSeparator` go
    // (all of them without one), the text is cut after the first decimal separator when more
    // than one component follows it, and "-" leads a negative text.
    std::string stringValueWithDecimalSeparator(
        const std::optional<std::string>& decimalSeparator) const;

    std::string description() const;

private:
    std::vector<OVNumberComponent> componentStore_;
    bool negative_ = false;
};

}  // namespace orv
