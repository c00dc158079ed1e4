/*
 * Builds record-selection predicates and turns them back into text. A predicate is a flag plus a
 * list of comparisons, all of which must hold; the flag set to false makes it false whatever the
 * list says. Format parsing splits the text into words and checks them in groups of four, taking
 * keys and values from the argument list in order. Printing walks the same list and picks a text
 * form by the type each value holds.
 */
#include "platform/cloudkit/Query.h"

#include <cstdio>
#include <type_traits>

namespace ck {

namespace {

const char* operatorText(Predicate::Operator op) {
    switch (op) {
        case Predicate::Operator::Equal: return "==";
        case Predicate::Operator::NotEqual: return "!=";
        case Predicate::Operator::LessThan: return "<";
        case Predicate::Operator::GreaterThanOrEqual: return ">=";
    }
    // Reached only if op holds a value outside the four enumerators.
    return "==";
}

std::optional<Predicate::Operator> operatorFromText(std::string_view text) {
    if (text == "==" || text == "=") {
        return Predicate::Operator::Equal;
    }
    if (text == "!=" || text == "<>") {
        return Predicate::Operator::NotEqual;
    }
    if (text == "<") {
        return Predicate::Operator::LessThan;
    }
    if (text == ">=" || text == "=>") {
        return Predicate::Operator::GreaterThanOrEqual;
    }
    return std::nullopt;
}

// Escapes quotes and backslashes so the closing quote stays unambiguous: a"b becomes "a\"b".
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

std::string dateText(fnd::Date date) {
    char buffer[64];
    // %f keeps six decimals, so dates less than a microsecond apart can print alike.
    std::snprintf(buffer, sizeof buffer, "CAST(%f, \"NSDate\")", date.timeIntervalSince1970());
    return buffer;
}

std::string referenceText(const Reference& reference) {
    return "<CKReference: " + reference.recordID().recordName() + ":(" +
           reference.recordID().zoneID().zoneName() + ")>";
}

// The element type is given explicitly at each call, because a lambda converts to the function
// pointer but cannot have T deduced from it.
template <typename T>
std::string listText(const std::vector<T>& items, std::string (*one)(const T&)) {
    std::string out = "{";
    for (size_t i = 0; i < items.size(); ++i) {
        out += (i ? ", " : "") + one(items[i]);
    }
    return out + "}";
}

std::string valueText(const RecordValue& value) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>) {
                return quoted(v);
            } else if constexpr (std::is_same_v<T, int64_t>) {
                return std::to_string(v);
            } else if constexpr (std::is_same_v<T, double>) {
                char buffer[64];
                // 17 significant digits are enough to tell any two doubles apart, so 0.1 prints as
                // 0.10000000000000001. A whole number such as 2.0 prints as 2, just like the
                // integer.
                std::snprintf(buffer, sizeof buffer, "%.17g", v);
                return buffer;
            } else if constexpr (std::is_same_v<T, fnd::Date>) {
                return dateText(v);
            } else if constexpr (std::is_same_v<T, Reference>) {
                return referenceText(v);
            } else if constexpr (std::is_same_v<T, fnd::Data>) {
                // Only the length is shown, so different data of equal size gives the same text;
                // compare predicates with ==, not by their text.
                return "<" + std::to_string(v.length()) + " bytes>";
            } else if constexpr (std::is_same_v<T, Asset>) {
                return "<CKAsset: " + v.fileURL().string() + ">";
            } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
                return listText<std::string>(v, [](const std::string& s) { return quoted(s); });
            } else if constexpr (std::is_same_v<T, std::vector<Reference>>) {
                return listText<Reference>(v, [](const Reference& r) { return referenceText(r); });
            } else if constexpr (std::is_same_v<T, std::vector<fnd::Date>>) {
                return listText<fnd::Date>(v, [](const fnd::Date& d) { return dateText(d); });
            } else {
                // Takes every remaining alternative, which must therefore be a list of numbers; a
                // new kind of value needs its own branch above.
                std::string out = "{";
                for (size_t i = 0; i < v.size(); ++i) {
                    out += (i ? ", " : "") + std::to_string(v[i]);
                }
                return out + "}";
            }
        },
        value);
}

// The words of a format, split at spaces.
std::vector<std::string_view> words(std::string_view text) {
    // The views point into the caller's text and are valid only as long as it is.
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') {
            ++i;
        }
        const size_t start = i;
        while (i < text.size() && text[i] != ' ') {
            ++i;
        }
        if (i > start) {
            out.push_back(text.substr(start, i - start));
        }
    }
    return out;
}

}  // namespace

Predicate Predicate::predicateWithValue(bool value) {
    Predicate predicate;
    predicate.value_ = value;
    return predicate;
}

std::optional<Predicate> Predicate::predicateWithFormat(std::string_view format,
                                                        const std::vector<RecordValue>& arguments) {
    const auto parts = words(format);
    if (parts.size() == 1 && (parts[0] == "TRUEPREDICATE" || parts[0] == "FALSEPREDICATE")) {
        return arguments.empty() ? std::optional(predicateWithValue(parts[0] == "TRUEPREDICATE"))
                                 : std::nullopt;
    }
    // key operator value [AND key operator value]...
    if (parts.empty() || (parts.size() + 1) % 4 != 0) {
        return std::nullopt;
    }
    Predicate predicate;
    size_t argument = 0;
    for (size_t i = 0; i < parts.size(); i += 4) {
        // From the second group on, the word just before the key must be the joiner; with 7 words
        // that is index 3.
        if (i > 0 && parts[i - 1] != "AND" && parts[i - 1] != "and" && parts[i - 1] != "&&") {
            return std::nullopt;
        }
        const auto op = operatorFromText(parts[i + 1]);
        if (parts[i] != "%K" || !op || parts[i + 2] != "%@" || argument + 2 > arguments.size()) {
            return std::nullopt;
        }
        const auto* key = std::get_if<std::string>(&arguments[argument]);
        if (!key || key->empty()) {
            return std::nullopt;
        }
        predicate.comparisons_.push_back({*key, *op, arguments[argument + 1]});
        argument += 2;
    }
    // Leftover arguments are an error too, so the count must be exactly two per comparison.
    if (argument != arguments.size()) {
        return std::nullopt;
    }
    return predicate;
}

Predicate Predicate::comparison(std::string key, Operator op, RecordValue value) {
    Predicate predicate;
    predicate.comparisons_.push_back({std::move(key), op, std::move(value)});
    return predicate;
}

// Appends the other's comparisons after this one's, keeping duplicates. Order counts in ==, so a
// AND b differs from b AND a. A false result still carries its comparisons.
Predicate Predicate::andPredicate(const Predicate& other) const {
    Predicate joined = *this;
    joined.value_ = value_ && other.value_;
    joined.comparisons_.insert(joined.comparisons_.end(), other.comparisons_.begin(),
                               other.comparisons_.end());
    return joined;
}

std::string Predicate::predicateFormat() const {
    // Tested first, since a false predicate may hold comparisons, which are then left out of the
    // text.
    if (!value_) {
        return "FALSEPREDICATE";
    }
    if (comparisons_.empty()) {
        return "TRUEPREDICATE";
    }
    std::string text;
    for (const auto& comparison : comparisons_) {
        if (!text.empty()) {
            text += " AND ";
        }
        text += comparison.key + " " + operatorText(comparison.op) + " " +
                valueText(comparison.value);
    }
    return text;
}

}  // namespace ck
