#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace fnd {

// What a property gives and takes when it is read or set by name: a plain
// value (a null value stands for "none"), one object, or a list of objects.
// Mappings, archiving and key-value coding all pass values in this form, so
// that object-valued properties reach the nested objects themselves.
class PropertyValue {
public:
    enum class Kind { Value, Object, Objects };

    PropertyValue() = default;
    PropertyValue(std::nullptr_t) {}
    PropertyValue(fnd::Value value) : value_(std::move(value)) {}
    PropertyValue(ObjectPtr object);
    PropertyValue(std::vector<ObjectPtr> objects);

    // Anything a Value can be made of (numbers, texts, dates, ...).
    template <typename V,
              typename = std::enable_if_t<std::is_constructible_v<fnd::Value, V&&> &&
                                          !std::is_same_v<std::decay_t<V>, fnd::Value> &&
                                          !std::is_same_v<std::decay_t<V>, std::nullptr_t> &&
                                          !std::is_same_v<std::decay_t<V>, PropertyValue>>>
    PropertyValue(V&& value) : value_(std::forward<V>(value)) {}

    // Any object pointer derived from Object.
    template <typename T, typename = std::enable_if_t<std::is_base_of_v<Object, T> &&
                                                      !std::is_same_v<T, Object>>>
    PropertyValue(std::shared_ptr<T> object)
        : PropertyValue(std::static_pointer_cast<Object>(std::move(object))) {}

    // A list of objects of any class derived from Object.
    template <typename T>
    static PropertyValue objectList(const std::vector<std::shared_ptr<T>>& list) {
        std::vector<ObjectPtr> objects(list.begin(), list.end());
        return PropertyValue(std::move(objects));
    }

    Kind kind() const { return kind_; }
    bool isValue() const { return kind_ == Kind::Value; }
    bool isObject() const { return kind_ == Kind::Object; }
    bool isObjects() const { return kind_ == Kind::Objects; }
    // A null value or a null object: the property holds nothing.
    bool isNone() const;

    // The plain value; null for objects.
    const fnd::Value& value() const;
    const ObjectPtr& object() const { return object_; }
    const std::vector<ObjectPtr>& objects() const { return objects_; }

    // Values compare by content, objects by identity.
    friend bool operator==(const PropertyValue& a, const PropertyValue& b);
    // A hash that agrees with ==: equal numbers of any width hash alike.
    size_t hash() const;

    std::string description() const;

private:
    Kind kind_ = Kind::Value;
    fnd::Value value_;
    ObjectPtr object_;
    std::vector<ObjectPtr> objects_;
};

void PrintTo(const PropertyValue& value, std::ostream* os);

}  // namespace fnd
