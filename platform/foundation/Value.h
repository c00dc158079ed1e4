#pragma once

#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/Date.h"

namespace fnd {

// A property-list / JSON value of open shape: null, bool, integer, unsigned,
// real, string, data, date, array or dictionary. Numbers remember the width
// they were stored with, because archives and BSON write that width back.
class Value {
public:
    enum class Type { Null, Bool, Integer, Unsigned, Real, String, Data, Date, Array, Dictionary };
    // Storage width of an integer in bytes (1, 2, 4 or 8).
    enum class IntWidth : uint8_t { W8 = 1, W16 = 2, W32 = 4, W64 = 8 };
    enum class RealWidth : uint8_t { Float = 4, Double = 8 };

    using Array = std::vector<Value>;
    using Dictionary = std::map<std::string, Value, std::less<>>;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    Value(int i) : v_(Int{i, IntWidth::W32}) {}
    Value(long i) : v_(Int{i, IntWidth::W64}) {}
    Value(long long i) : v_(Int{i, IntWidth::W64}) {}
    Value(unsigned u) : v_(UInt{u, IntWidth::W32}) {}
    Value(unsigned long u) : v_(UInt{u, IntWidth::W64}) {}
    Value(unsigned long long u) : v_(UInt{u, IntWidth::W64}) {}
    Value(double d) : v_(Real{d, RealWidth::Double}) {}
    Value(float f) : v_(Real{f, RealWidth::Float}) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(fnd::Data d) : v_(std::move(d)) {}
    Value(fnd::Date d) : v_(d) {}
    Value(Array a) : v_(std::move(a)) {}
    Value(Dictionary d) : v_(std::move(d)) {}

    static Value integer(int64_t i, IntWidth width = IntWidth::W64) { return Value(Int{i, width}); }
    static Value unsignedInteger(uint64_t u, IntWidth width = IntWidth::W64) {
        return Value(UInt{u, width});
    }
    static Value real(double d, RealWidth width = RealWidth::Double) {
        return Value(Real{d, width});
    }
    // Array and dictionary literals: Value::array({1, "a"}),
    // Value::dictionary({{"key", 1}}). An empty one is Value(Value::Array{}).
    static Value array(std::initializer_list<Value> items) { return Value(Array(items)); }
    static Value dictionary(std::initializer_list<std::pair<const std::string, Value>> items) {
        return Value(Dictionary(items));
    }

    Type type() const { return static_cast<Type>(v_.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isUnsigned() const { return type() == Type::Unsigned; }
    bool isReal() const { return type() == Type::Real; }
    // Any of bool, integer, unsigned or real: the platform's number object.
    bool isNumber() const;
    bool isString() const { return type() == Type::String; }
    bool isData() const { return type() == Type::Data; }
    bool isDate() const { return type() == Type::Date; }
    bool isArray() const { return type() == Type::Array; }
    bool isDictionary() const { return type() == Type::Dictionary; }

    // Width of a stored integer or real in bytes; 1 for bool, 0 otherwise.
    int storageWidth() const;

    // Lenient readings in the manner of the platform's number and string
    // objects: numbers convert, a string is parsed ("YES", "true", "12.5"),
    // anything else gives false / 0.
    bool boolValue() const;
    int64_t integerValue() const;
    uint64_t unsignedValue() const;
    double doubleValue() const;

    // Typed access: the pointer is null when the value has another type.
    const std::string* string() const { return std::get_if<std::string>(&v_); }
    const fnd::Data* data() const { return std::get_if<fnd::Data>(&v_); }
    const fnd::Date* date() const { return std::get_if<fnd::Date>(&v_); }
    const Array* array() const { return std::get_if<Array>(&v_); }
    Array* array() { return std::get_if<Array>(&v_); }
    const Dictionary* dictionary() const { return std::get_if<Dictionary>(&v_); }
    Dictionary* dictionary() { return std::get_if<Dictionary>(&v_); }

    // The string, or `fallback` when the value is not a string.
    const std::string& stringOr(const std::string& fallback) const;

    // Dictionary lookup; null when this is not a dictionary or has no such key.
    const Value* find(std::string_view key) const;
    // Dictionary lookup giving a null value when missing.
    const Value& operator[](std::string_view key) const;
    // Dictionary insertion; a null value becomes an empty dictionary first.
    Value& operator[](const std::string& key);
    // Number of array elements or dictionary entries (0 for scalars).
    size_t count() const;

    // Equality in the platform's sense: numbers (including bools) compare by
    // numeric value, whatever their width; other kinds compare by content.
    friend bool operator==(const Value& a, const Value& b);

    // A short human-readable rendering for logs and test failures.
    std::string description() const;

private:
    struct Int {
        int64_t value;
        IntWidth width;
    };
    struct UInt {
        uint64_t value;
        IntWidth width;
    };
    struct Real {
        double value;
        RealWidth width;
    };
    explicit Value(Int i) : v_(i) {}
    explicit Value(UInt u) : v_(u) {}
    explicit Value(Real r) : v_(r) {}

    std::variant<std::monostate, bool, Int, UInt, Real, std::string, fnd::Data, fnd::Date, Array,
                 Dictionary>
        v_;
};

void PrintTo(const Value& value, std::ostream* os);

}  // namespace fnd
