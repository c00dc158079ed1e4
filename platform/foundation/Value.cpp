/*
 * Reads, looks up, compares and prints whatever a single std::variant holds. Each switch relies on
 * the alternatives of v_ standing in the same order as the enumerators of Type, because type() is
 * just the variant's index; if the two orders drift apart, std::get throws or the wrong case runs.
 * Equality builds on the integer and double readings, description on all four readings, and both
 * recurse through nested arrays and dictionaries.
 */
#include "platform/foundation/Value.h"

#include <cmath>
#include <cstdlib>
#include <ostream>
#include <sstream>

namespace fnd {
namespace {

// One null for the whole process, so that a failed lookup can return a reference that stays valid
// after the call.
const Value& nullValue() {
    static const Value v;
    return v;
}

// Reads a text the way the platform's string objects answer boolValue:
// leading white space, then "Y"/"y"/"T"/"t" or a non-zero number is true.
bool stringBool(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) {
        ++i;
    }
    if (i == s.size()) {
        return false;
    }
    char c = s[i];
    if (c == 'Y' || c == 'y' || c == 'T' || c == 't') {
        return true;
    }
    // At most one sign is skipped, then leading zeros, and the first character left decides.
    // "-007" reaches '7' and is true, while "0.5" stops at the point and "000" at the end, so both
    // are false.
    if (c == '+' || c == '-') {
        ++i;
    }
    while (i < s.size() && s[i] == '0') {
        ++i;
    }
    return i < s.size() && s[i] >= '1' && s[i] <= '9';
}

}  // namespace

bool Value::isNumber() const {
    switch (type()) {
        case Type::Bool:
        case Type::Integer:
        case Type::Unsigned:
        case Type::Real:
            return true;
        default:
            return false;
    }
}

int Value::storageWidth() const {
    if (auto* i = std::get_if<Int>(&v_)) {
        return static_cast<int>(i->width);
    }
    if (auto* u = std::get_if<UInt>(&v_)) {
        return static_cast<int>(u->width);
    }
    if (auto* r = std::get_if<Real>(&v_)) {
        return static_cast<int>(r->width);
    }
    return isBool() ? 1 : 0;
}

bool Value::boolValue() const {
    switch (type()) {
        case Type::Bool:
            return std::get<bool>(v_);
        case Type::Integer:
            return std::get<Int>(v_).value != 0;
        case Type::Unsigned:
            return std::get<UInt>(v_).value != 0;
        case Type::Real:
            return std::get<Real>(v_).value != 0.0;
        case Type::String:
            return stringBool(std::get<std::string>(v_));
        default:
            return false;
    }
}

int64_t Value::integerValue() const {
    switch (type()) {
        case Type::Bool:
            return std::get<bool>(v_) ? 1 : 0;
        case Type::Integer:
            return std::get<Int>(v_).value;
        case Type::Unsigned:
            return static_cast<int64_t>(std::get<UInt>(v_).value);
        case Type::Real: {
            double d = std::get<Real>(v_).value;
            // Casting NaN or an out-of-range double to an integer is undefined, so these cases are
            // settled before the cast. The bound is 2^63, as INT64_MAX itself has no exact double.
            // What passes is cut toward zero: -2.7 gives -2.
            if (std::isnan(d)) {
                return 0;
            }
            if (d >= 9.2233720368547758e18) {
                return INT64_MAX;
            }
            if (d <= -9.2233720368547758e18) {
                return INT64_MIN;
            }
            return static_cast<int64_t>(d);
        }
        case Type::String:
            // Parsing stops at the first character that does not fit: "12.5" gives 12 and "abc"
            // gives 0. Numbers beyond the range clamp to INT64_MIN or INT64_MAX.
            return std::strtoll(std::get<std::string>(v_).c_str(), nullptr, 10);
        default:
            return 0;
    }
}

uint64_t Value::unsignedValue() const {
    if (auto* u = std::get_if<UInt>(&v_)) {
        return u->value;
    }
    // Other kinds go through the signed reading, so an Integer of -1 comes out as 2^64 - 1.
    return static_cast<uint64_t>(integerValue());
}

double Value::doubleValue() const {
    switch (type()) {
        case Type::Bool:
            return std::get<bool>(v_) ? 1.0 : 0.0;
        case Type::Integer:
            return static_cast<double>(std::get<Int>(v_).value);
        case Type::Unsigned:
            return static_cast<double>(std::get<UInt>(v_).value);
        case Type::Real:
            return std::get<Real>(v_).value;
        case Type::String:
            return std::strtod(std::get<std::string>(v_).c_str(), nullptr);
        case Type::Date:
            return std::get<fnd::Date>(v_).timeIntervalSince1970();
        default:
            return 0.0;
    }
}

// The result refers either into this value or to the caller's fallback, so a temporary passed as
// fallback must not be used after the full expression ends.
const std::string& Value::stringOr(const std::string& fallback) const {
    const std::string* s = string();
    return s ? *s : fallback;
}

const Value* Value::find(std::string_view key) const {
    const Dictionary* d = dictionary();
    if (!d) {
        return nullptr;
    }
    auto it = d->find(key);
    return it == d->end() ? nullptr : &it->second;
}

// Lookups can be chained: a missing step gives the shared null, on which find gives nullptr again,
// so the end of the chain is null too.
const Value& Value::operator[](std::string_view key) const {
    const Value* v = find(key);
    return v ? *v : nullValue();
}

// A non-const value picks this overload even for a plain literal key, so what looks like a read
// adds a null entry when the key is missing. On a value that is neither null nor a dictionary,
// std::get throws bad_variant_access.
Value& Value::operator[](const std::string& key) {
    if (isNull()) {
        v_ = Dictionary{};
    }
    return std::get<Dictionary>(v_)[key];
}

size_t Value::count() const {
    if (const Array* a = array()) {
        return a->size();
    }
    if (const Dictionary* d = dictionary()) {
        return d->size();
    }
    return 0;
}

bool operator==(const Value& a, const Value& b) {
    if (a.isNumber() && b.isNumber()) {
        // Exact integer comparison where both are integral, so that large
        // 64-bit values do not collapse through double.
        const bool aReal = a.isReal();
        const bool bReal = b.isReal();
        if (!aReal && !bReal) {
            if (a.isUnsigned() || b.isUnsigned()) {
                // A negative number equals no unsigned one. Without this check -1 would convert to
                // 2^64 - 1 and match it.
                if ((!a.isUnsigned() && a.integerValue() < 0) ||
                    (!b.isUnsigned() && b.integerValue() < 0)) {
                    return false;
                }
                return a.unsignedValue() == b.unsignedValue();
            }
            return a.integerValue() == b.integerValue();
        }
        // With a real on either side both go through double, so integers beyond 2^53 may be
        // rounded first, and NaN differs from itself.
        return a.doubleValue() == b.doubleValue();
    }
    if (a.type() != b.type()) {
        return false;
    }
    switch (a.type()) {
        case Value::Type::Null:
            return true;
        case Value::Type::String:
            return *a.string() == *b.string();
        case Value::Type::Data:
            return *a.data() == *b.data();
        case Value::Type::Date:
            return *a.date() == *b.date();
        case Value::Type::Array:
            return *a.array() == *b.array();
        case Value::Type::Dictionary:
            return *a.dictionary() == *b.dictionary();
        default:
            return false;
    }
}

std::string Value::description() const {
    std::ostringstream out;
    switch (type()) {
        case Type::Null:
            out << "null";
            break;
        case Type::Bool:
            out << (boolValue() ? "true" : "false");
            break;
        case Type::Integer:
            out << integerValue();
            break;
        case Type::Unsigned:
            out << unsignedValue();
            break;
        case Type::Real:
            // The stream's default of six significant digits applies: 1234567.0 prints as
            // 1.23457e+06.
            out << doubleValue();
            break;
        case Type::String:
            out << '"' << *string() << '"';
            break;
        case Type::Data:
            out << "<data " << data()->length() << " bytes>";
            break;
        case Type::Date:
            out << "<date " << date()->timeIntervalSince1970() << ">";
            break;
        case Type::Array: {
            out << '[';
            bool first = true;
            for (const Value& v : *array()) {
                out << (first ? "" : ", ") << v.description();
                first = false;
            }
            out << ']';
            break;
        }
        case Type::Dictionary: {
            out << '{';
            bool first = true;
            for (const auto& [k, v] : *dictionary()) {
                out << (first ? "" : ", ") << '"' << k << "\": " << v.description();
                first = false;
            }
            out << '}';
            break;
        }
    }
    return out.str();
}

void PrintTo(const Value& value, std::ostream* os) {
    *os << value.description();
}

}  // namespace fnd
