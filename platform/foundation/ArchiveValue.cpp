/*
 * Builds archive values and converts them to and from property values. The two factories decide
 * the form: an array or dictionary collapses into one plain value when every element is plain, and
 * otherwise keeps its elements as archive values. The accessors hide that choice, so a caller sees
 * an array whether it sits in value_ or in elements_. Equality and the object test rest on each
 * content having a single form, so containers have to be made through the factories.
 */
#include "platform/foundation/ArchiveValue.h"

#include <ostream>

namespace fnd {

ArchiveValue::ArchiveValue(ObjectPtr object) : kind_(Kind::Object), object_(std::move(object)) {}

ArchiveValue::ArchiveValue(const PropertyValue& value) {
    switch (value.kind()) {
        case PropertyValue::Kind::Value:
            value_ = value.value();
            return;
        case PropertyValue::Kind::Object:
            kind_ = Kind::Object;
            object_ = value.object();
            return;
        // Going through array() rather than setting the kind here lets an empty list end up in the
        // plain form, as any other empty array does.
        case PropertyValue::Kind::Objects: {
            Array elements(value.objects().begin(), value.objects().end());
            *this = array(std::move(elements));
            return;
        }
    }
}

namespace {
// Whether the value holds an object anywhere (a plain value never does).
bool holdsObject(const ArchiveValue& value) {
    // Looking at the kind alone is enough, without a walk into nested containers: array() and
    // dictionary() have already collapsed inner containers that hold no object. A null object
    // pointer still counts as an object here, since its kind is Object.
    return !value.isValue();
}
}  // namespace

ArchiveValue ArchiveValue::array(Array elements) {
    ArchiveValue result;
    bool plain = true;
    for (const auto& element : elements) {
        plain = plain && !holdsObject(element);
    }
    // An array of 1 and "a" becomes one plain array value; an array of 1 and an object keeps the
    // Array kind with both elements. An empty array is plain, as the loop finds nothing against
    // it.
    if (plain) {
        fnd::Value::Array values;
        values.reserve(elements.size());
        for (auto& element : elements) {
            // Taking value_ directly loses nothing, because the check above showed that each
            // element has the Value kind.
            values.push_back(std::move(element.value_));
        }
        result.value_ = fnd::Value(std::move(values));
        return result;
    }
    result.kind_ = Kind::Array;
    result.elements_ = std::move(elements);
    return result;
}

ArchiveValue ArchiveValue::dictionary(Dictionary entries) {
    ArchiveValue result;
    bool plain = true;
    for (const auto& [key, entry] : entries) {
        plain = plain && !holdsObject(entry);
    }
    if (plain) {
        fnd::Value::Dictionary values;
        // The same rule as for arrays: one entry of another kind than Value keeps the whole
        // dictionary in the Dictionary kind.
        for (auto& [key, entry] : entries) {
            values.emplace(key, std::move(entry.value_));
        }
        result.value_ = fnd::Value(std::move(values));
        return result;
    }
    result.kind_ = Kind::Dictionary;
    result.entries_ = std::move(entries);
    return result;
}

bool ArchiveValue::isNone() const {
    switch (kind_) {
        case Kind::Value:
            return value_.isNull();
        case Kind::Object:
            return object_ == nullptr;
        case Kind::Array:
        case Kind::Dictionary:
            return false;
    }
    return true;
}

bool ArchiveValue::isArray() const {
    return kind_ == Kind::Array || (kind_ == Kind::Value && value_.isArray());
}

bool ArchiveValue::isDictionary() const {
    return kind_ == Kind::Dictionary || (kind_ == Kind::Value && value_.isDictionary());
}

const fnd::Value& ArchiveValue::value() const {
    // The result is a reference, so the null given for the other kinds must outlive the call.
    static const fnd::Value null;
    return kind_ == Kind::Value ? value_ : null;
}

ArchiveValue::Array ArchiveValue::elements() const {
    if (kind_ == Kind::Array) {
        return elements_;
    }
    Array list;
    // For an object value() is null, so there is no array to copy and the list stays empty.
    if (const auto* values = value().array()) {
        list.assign(values->begin(), values->end());
    }
    return list;
}

ArchiveValue::Dictionary ArchiveValue::entries() const {
    if (kind_ == Kind::Dictionary) {
        return entries_;
    }
    Dictionary map;
    if (const auto* values = value().dictionary()) {
        for (const auto& [key, entry] : *values) {
            map.emplace(key, entry);
        }
    }
    return map;
}

size_t ArchiveValue::count() const {
    switch (kind_) {
        case Kind::Value:
            // Scalars are sorted out first, so a text or a number counts 0 here whatever its own
            // count would be.
            return value_.isArray() || value_.isDictionary() ? value_.count() : 0;
        case Kind::Object:
            return 0;
        case Kind::Array:
            return elements_.size();
        case Kind::Dictionary:
            return entries_.size();
    }
    return 0;
}

PropertyValue ArchiveValue::toPropertyValue() const {
    switch (kind_) {
        case Kind::Value:
            return PropertyValue(value_);
        case Kind::Object:
            return PropertyValue(object_);
        case Kind::Array: {
            std::vector<ObjectPtr> objects;
            // Elements without an object are dropped, so positions can shift: an array of object
            // A, 5, a null object and object B gives the list A, B.
            for (const auto& element : elements_) {
                if (element.object_) {
                    objects.push_back(element.object_);
                }
            }
            return PropertyValue(std::move(objects));
        }
        case Kind::Dictionary:
            return PropertyValue();
    }
    return PropertyValue();
}

bool operator==(const ArchiveValue& a, const ArchiveValue& b) {
    // A null value and a null object both mean none and compare equal, so this test has to come
    // before the comparison of kinds.
    if (a.isNone() && b.isNone()) {
        return true;
    }
    if (a.kind_ != b.kind_) {
        return false;
    }
    switch (a.kind_) {
        case ArchiveValue::Kind::Value:
            return a.value_ == b.value_;
        case ArchiveValue::Kind::Object:
            // Pointers are compared, so two separate objects with the same content are unequal,
            // also inside arrays and dictionaries, whose comparison comes back here for each
            // element.
            return a.object_ == b.object_;
        case ArchiveValue::Kind::Array:
            return a.elements_ == b.elements_;
        case ArchiveValue::Kind::Dictionary:
            return a.entries_ == b.entries_;
    }
    return false;
}

std::string ArchiveValue::description() const {
    switch (kind_) {
        case Kind::Value:
            return value_.description();
        case Kind::Object:
            return object_ ? "<" + object_->className() + ">" : "(null)";
        case Kind::Array: {
            std::string text = "(";
            for (size_t i = 0; i < elements_.size(); ++i) {
                text += (i ? ", " : "") + elements_[i].description();
            }
            return text + ")";
        }
        case Kind::Dictionary: {
            std::string text = "{";
            bool first = true;
            for (const auto& [key, entry] : entries_) {
                text += (first ? "" : "; ") + key + " = " + entry.description();
                first = false;
            }
            return text + "}";
        }
    }
    return {};
}

void PrintTo(const ArchiveValue& value, std::ostream* os) {
    *os << value.description();
}

}  // namespace fnd
