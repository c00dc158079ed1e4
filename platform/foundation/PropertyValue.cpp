/*
 * Holds one property in one of three forms, a plain value, an object or a list of objects, with
 * kind_ naming the member that counts. The constructors fill that member and leave the others
 * empty. Equality and hashing both ask isNone() first, so that a null value and a null object are
 * the same "nothing". A change to one of the two must be matched in the other, or equal properties
 * would hash apart.
 */
#include "platform/foundation/PropertyValue.h"

#include <functional>
#include <ostream>

namespace fnd {

PropertyValue::PropertyValue(ObjectPtr object) : kind_(Kind::Object), object_(std::move(object)) {}

PropertyValue::PropertyValue(std::vector<ObjectPtr> objects)
    : kind_(Kind::Objects), objects_(std::move(objects)) {}

bool PropertyValue::isNone() const {
    switch (kind_) {
        case Kind::Value:
            return value_.isNull();
        case Kind::Object:
            return object_ == nullptr;
        case Kind::Objects:
            // An empty list is still a list, so it never equals a null value or a null object.
            return false;
    }
    return true;
}

const fnd::Value& PropertyValue::value() const {
    // A reference is returned, so the null must outlive the call; a static one serves every
    // caller.
    static const fnd::Value null;
    return kind_ == Kind::Value ? value_ : null;
}

bool operator==(const PropertyValue& a, const PropertyValue& b) {
    // Must precede the kind check: a null value and a null object differ in kind yet count as
    // equal.
    if (a.isNone() && b.isNone()) {
        return true;
    }
    if (a.kind_ != b.kind_) {
        return false;
    }
    switch (a.kind_) {
        case PropertyValue::Kind::Value:
            return a.value_ == b.value_;
        case PropertyValue::Kind::Object:
            return a.object_ == b.object_;
        case PropertyValue::Kind::Objects:
            // Element by element, by pointer: the same objects in another order make unequal
            // lists.
            return a.objects_ == b.objects_;
    }
    return false;
}

namespace {

size_t combineHashes(size_t seed, size_t value) {
    // Mixing in the shifted seed makes the result depend on order, so swapped elements normally
    // hash apart.
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

size_t hashOfValue(const fnd::Value& value) {
    if (value.isNull()) {
        return 0;
    }
    // == compares numbers of every kind by their value.
    if (value.isNumber()) {
        // Through double, an integer 1 and a floating 1.0 get one hash, as == requires.
        return std::hash<double>{}(value.doubleValue());
    }
    if (const std::string* text = value.string()) {
        return std::hash<std::string>{}(*text);
    }
    if (const Date* date = value.date()) {
        return std::hash<double>{}(date->timeIntervalSince1970());
    }
    if (const Value::Array* array = value.array()) {
        // Starting from the size lets the length count as well as the elements.
        size_t seed = array->size();
        for (const Value& element : *array) {
            seed = combineHashes(seed, hashOfValue(element));
        }
        return seed;
    }
    // Data and dictionaries: rare as compared fields; their text form agrees with ==.
    return std::hash<std::string>{}(value.description());
}

}  // namespace

size_t PropertyValue::hash() const {
    // Gives both forms of "nothing" the same hash, matching the first test in ==.
    if (isNone()) {
        return 0;
    }
    switch (kind_) {
        case Kind::Value:
            return hashOfValue(value_);
        case Kind::Object:
            return std::hash<const void*>{}(object_.get());
        case Kind::Objects: {
            size_t seed = objects_.size();
            for (const ObjectPtr& object : objects_) {
                seed = combineHashes(seed, std::hash<const void*>{}(object.get()));
            }
            return seed;
        }
    }
    return 0;
}

std::string PropertyValue::description() const {
    switch (kind_) {
        case Kind::Value:
            return value_.description();
        case Kind::Object:
            return object_ ? object_->description() : "(null)";
        case Kind::Objects: {
            std::string text = "(";
            for (size_t i = 0; i < objects_.size(); ++i) {
                // A null element is written out, so a list of A and null reads "(A, (null))"; an
                // empty list gives "()".
                text += (i ? ", " : "") + (objects_[i] ? objects_[i]->description() : "(null)");
            }
            return text + ")";
        }
    }
    return {};
}

void PrintTo(const PropertyValue& value, std::ostream* os) {
    *os << value.description();
}

}  // namespace fnd
