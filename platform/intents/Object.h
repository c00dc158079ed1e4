#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace in {

// A custom object an intent's parameter holds: what the system lists, stores with a configured
// widget and hands back. Its JSON coding stands in for the platform's archiving of the object:
// {"identifier", "displayString", "pronunciationHint"} and a subclass's own fields beside them.
class Object {
public:
    Object() = default;
    Object(std::optional<std::string> identifier, std::string displayString,
           std::optional<std::string> pronunciationHint = std::nullopt);
    virtual ~Object() = default;

    const std::optional<std::string>& identifier() const { return identifier_; }
    const std::string& displayString() const { return displayString_; }
    const std::optional<std::string>& pronunciationHint() const { return pronunciationHint_; }

    // The object's fields as one JSON object; absent optional fields are left out.
    std::string toJSON() const;
    fnd::Value::Dictionary encodedFields() const;
    // Reads the fields of `fields` into this object; false, leaving the object as it was, when
    // a known field has another type or "displayString" is missing.
    bool decodeFields(const fnd::Value::Dictionary& fields);

    // A new object of type T from JSON text; none when the text is no JSON object or a field of
    // T's is mistyped.
    template <class T>
    static std::shared_ptr<T> fromJSON(std::string_view text) {
        auto fields = dictionaryFromJSON(text);
        if (!fields) {
            return nullptr;
        }
        auto object = std::make_shared<T>();
        return object->decodeFields(*fields) ? object : nullptr;
    }

    // A JSON object's members, or none.
    static std::optional<fnd::Value::Dictionary> dictionaryFromJSON(std::string_view text);
    // JSON text of a dictionary of strings, numbers, booleans, nulls, arrays and dictionaries
    // (other values are written as null).
    static std::string jsonFromDictionary(const fnd::Value::Dictionary& dictionary);

protected:
    // A subclass adds its fields to `fields` and reads them back; the base writes and reads
    // its own three.
    virtual void encodeOwnFields(fnd::Value::Dictionary& fields) const;
    virtual bool decodeOwnFields(const fnd::Value::Dictionary& fields);

    // An optional string field: absent or null is none, a string is itself, anything else
    // fails the decoding.
    static bool readOptionalString(const fnd::Value::Dictionary& fields, const char* key,
                                   std::optional<std::string>& out);

private:
    std::optional<std::string> identifier_;
    std::string displayString_;
    std::optional<std::string> pronunciationHint_;
};

}  // namespace in
