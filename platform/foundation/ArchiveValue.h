#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/PropertyValue.h"
#include "platform/foundation/Value.h"

namespace fnd {

// A value of an object graph as archives give and take it: a plain value
// (a null value stands for "none"), one object, or an array or dictionary
// whose elements may themselves be objects. Arrays and dictionaries without
// any object inside are kept as plain values, so that a plain value always
// has one form.
class ArchiveValue {
public:
    enum class Kind { Value, Object, Array, Dictionary };
    using Array = std::vector<ArchiveValue>;
    using Dictionary = std::map<std::string, ArchiveValue, std::less<>>;

    ArchiveValue() = default;
    ArchiveValue(std::nullptr_t) {}
    ArchiveValue(fnd::Value value) : value_(std::move(value)) {}
    ArchiveValue(ObjectPtr object);
    ArchiveValue(const PropertyValue& value);

    // Anything a Value can be made of (numbers, texts, dates, ...).
    template <typename V,
              typename = std::enable_if_t<std::is_constructible_v<fnd::Value, V&&> &&
                                          !std::is_same_v<std::decay_t<V>, fnd::Value> &&
                                          !std::is_same_v<std::decay_t<V>, std::nullptr_t> &&
                                          !std::is_same_v<std::decay_t<V>, ArchiveValue>>>
    ArchiveValue(V&& value) : value_(std::forward<V>(value)) {}

    // Any object pointer derived from Object.
    template <typename T, typename = std::enable_if_t<std::is_base_of_v<Object, T> &&
                                                      !std::is_same_v<T, Object>>>
    ArchiveValue(std::shared_ptr<T> object)
        : ArchiveValue(std::static_pointer_cast<Object>(std::move(object))) {}

    // A list of objects; null entries are kept as null elements.
    template <typename T, typename = std::enable_if_t<std::is_base_of_v<Object, T>>>
    ArchiveValue(const std::vector<std::shared_ptr<T>>& list) {
        Array elements;
        elements.reserve(list.size());
        for (const auto& object : list) {
            elements.emplace_back(ObjectPtr(object));
        }
        *this = array(std::move(elements));
    }

    // An array or dictionary; a plain value when nothing inside is an object.
    static ArchiveValue array(Array elements);
    static ArchiveValue dictionary(Dictionary entries);

    Kind kind() const { return kind_; }
    // A null value or a null object.
    bool isNone() const;
    bool isValue() const { return kind_ == Kind::Value; }
    bool isObject() const { return kind_ == Kind::Object && object_ != nullptr; }
    // An array in either form (plain, or holding objects).
    bool isArray() const;
    // A dictionary in either form.
    bool isDictionary() const;
    bool isString() const { return isValue() && value_.isString(); }

    // The plain value; null for the other kinds.
    const fnd::Value& value() const;
    const ObjectPtr& object() const { return object_; }
    template <typename T>
    std::shared_ptr<T> objectAs() const {
        return std::dynamic_pointer_cast<T>(object_);
    }

    // The elements of an array in either form; empty for anything else.
    Array elements() const;
    // The entries of a dictionary in either form; empty for anything else.
    Dictionary entries() const;
    // Number of elements or entries (0 for anything else).
    size_t count() const;
    // The elements that are objects of class T, in order.
    template <typename T>
    std::vector<std::shared_ptr<T>> objectsOf() const {
        std::vector<std::shared_ptr<T>> list;
        if (kind_ != Kind::Array) {
            return list;
        }
        for (const auto& element : elements_) {
            if (auto typed = std::dynamic_pointer_cast<T>(element.object_)) {
                list.push_back(std::move(typed));
            }
        }
        return list;
    }

    // The same content as a property value: a plain value, an object, or a
    // list of the objects among an array's elements. Dictionaries that hold
    // objects cannot be expressed and give none.
    PropertyValue toPropertyValue() const;

    // Plain values compare by content, objects by identity.
    friend bool operator==(const ArchiveValue& a, const ArchiveValue& b);

    std::string description() const;

private:
    Kind kind_ = Kind::Value;
    fnd::Value value_;
    ObjectPtr object_;
    Array elements_;
    Dictionary entries_;
};

void PrintTo(const ArchiveValue& value, std::ostream* os);

}  // namespace fnd
