#pragma once

#include <cstddef>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "app/core/foundation/objects/OVMutableArray.h"
#include "app/core/model/BaseObject.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace orv {

// Helpers over the lists in which records are passed around. Every helper leaves its argument
// unchanged and answers a new list or a plain answer; none fails on an index or a missing
// element. Elements compare by their own equality (identity for records, primary key for
// profiles); the primary-key helpers look only at records (BaseObject) and skip other elements.
//
// The forms that take an OVMutableArray copy it under its lock first, so they exclude other code
// that holds the same lock.
class ModelArray {
public:
    ModelArray() = delete;

    static constexpr size_t kNotFound = std::numeric_limits<size_t>::max();

    template <typename T>
    using List = std::vector<std::shared_ptr<T>>;

    // MARK: Element access

    // The index of the first element equal to the object, or kNotFound.
    template <typename T, typename U>
    static size_t arrayIndexOfObject(const List<T>& array, const std::shared_ptr<U>& object) {
        if (!object) {
            return kNotFound;
        }
        for (size_t i = 0; i < array.size(); ++i) {
            if (array[i] && object->isEqual(*array[i])) {
                return i;
            }
        }
        return kNotFound;
    }

    // The element, or null when the index is not below the count.
    template <typename T>
    static std::shared_ptr<T> arrayObjectAtIndex(const List<T>& array, size_t index) {
        return index < array.size() ? array[index] : nullptr;
    }

    // The elements from `location`, at most `length` of them; empty from the end on.
    template <typename T>
    static List<T> arrayWithRange(const List<T>& array, size_t location, size_t length) {
        if (location >= array.size()) {
            return {};
        }
        size_t end = array.size() - location < length ? array.size() : location + length;
        return List<T>(array.begin() + static_cast<std::ptrdiff_t>(location),
                       array.begin() + static_cast<std::ptrdiff_t>(end));
    }
    template <typename T>
    static List<T> arrayWithRange(const OVMutableArray<T>& array, size_t location, size_t length) {
        return arrayWithRange(array.snapshot(), location, length);
    }

    template <typename T>
    static List<T> reverseArray(const List<T>& array) {
        return List<T>(array.rbegin(), array.rend());
    }

    // The element lists that hold at least one element, in their order.
    template <typename E>
    static std::vector<std::vector<E>> arrayWithOutZeroArray(
        const std::vector<std::vector<E>>& arrays) {
        std::vector<std::vector<E>> kept;
        for (const auto& inner : arrays) {
            if (!inner.empty()) {
                kept.push_back(inner);
            }
        }
        return kept;
    }

    // MARK: Combining

    // The elements followed by the object; the same elements for null.
    template <typename T>
    static List<T> addArrayObject(const List<T>& array, const std::shared_ptr<T>& object) {
        List<T> result = array;
        if (object) {
            result.push_back(object);
        }
        return result;
    }

    // The elements followed by the other list's; the same elements without one.
    template <typename T>
    static List<T> addArrayObjectsFromArray(const List<T>& array, const List<T>* other) {
        List<T> result = array;
        if (other != nullptr) {
            result.insert(result.end(), other->begin(), other->end());
        }
        return result;
    }

    // The elements without the first one equal to the object.
    template <typename T, typename U>
    static List<T> removeObject(const List<T>& array, const std::shared_ptr<U>& object) {
        List<T> result = array;
        size_t index = arrayIndexOfObject(array, object);
        if (index != kNotFound) {
            result.erase(result.begin() + static_cast<std::ptrdiff_t>(index));
        }
        return result;
    }

    // MARK: Records by primary key (exact key comparison; the first match wins)

    template <typename T>
    static size_t indexOfObjectByPrimaryKey(const List<T>& array, std::string_view key) {
        for (size_t i = 0; i < array.size(); ++i) {
            const auto* record = dynamic_cast<const BaseObject*>(array[i].get());
            if (record != nullptr && record->primaryKey() == key) {
                return i;
            }
        }
        return kNotFound;
    }
    template <typename T>
    static bool containsObjectByPrimaryKey(const List<T>& array, std::string_view key) {
        return indexOfObjectByPrimaryKey(array, key) != kNotFound;
    }
    template <typename T>
    static std::shared_ptr<T> objectByPrimaryKey(const List<T>& array, std::string_view key) {
        size_t index = indexOfObjectByPrimaryKey(array, key);
        return index == kNotFound ? nullptr : array[index];
    }
    template <typename T>
    static size_t indexOfObjectByPrimaryKey(const OVMutableArray<T>& array, std::string_view key) {
        return indexOfObjectByPrimaryKey(array.snapshot(), key);
    }
    template <typename T>
    static bool containsObjectByPrimaryKey(const OVMutableArray<T>& array, std::string_view key) {
        return containsObjectByPrimaryKey(array.snapshot(), key);
    }
    template <typename T>
    static std::shared_ptr<T> objectByPrimaryKey(const OVMutableArray<T>& array,
                                                 std::string_view key) {
        return objectByPrimaryKey(array.snapshot(), key);
    }

    // MARK: Comparing

    // Same count, and each list contains every element of the other (repeats are not counted).
    template <typename T>
    static bool isEqualTo(const List<T>& array, const List<T>& other) {
        if (array.size() != other.size()) {
            return false;
        }
        for (const auto& element : array) {
            if (element && arrayIndexOfObject(other, element) == kNotFound) {
                return false;
            }
        }
        for (const auto& element : other) {
            if (element && arrayIndexOfObject(array, element) == kNotFound) {
                return false;
            }
        }
        return true;
    }

    // MARK: Sorting (ascending when the flag is true, descending otherwise, for every key)
    //
    // Keys are read by property name. A list in which some element lacks a key comes back
    // unsorted; a key without a value (a record without a date) sorts before every value.

    // By `date`; equal dates by primary key ascending (whatever the flag) when the last element
    // is a record.
    template <typename T>
    static List<T> sortedByDateAscending(const List<T>& array, bool ascending) {
        bool byKey = !array.empty() && dynamic_cast<const BaseObject*>(array.back().get());
        std::vector<SortKey> keys = {{"date", ascending, Comparison::Plain}};
        if (byKey) {
            keys.push_back({"primaryKey", true, Comparison::Plain});
        }
        return sorted(array, keys);
    }
    template <typename T>
    static List<T> sortedByName(const List<T>& array, bool ascending) {
        return sorted(array, {{"name", ascending, Comparison::Plain}});
    }
    template <typename T>
    static List<T> sortedByNameIgnoreCase(const List<T>& array, bool ascending) {
        return sorted(array, {{"name", ascending, Comparison::IgnoreCase}});
    }
    template <typename T>
    static List<T> sortedByIndex(const List<T>& array, bool ascending) {
        return sorted(array, {{"indexNumber", ascending, Comparison::Plain}});
    }
    template <typename T>
    static List<T> sortedByIndexAndName(const List<T>& array, bool ascending) {
        return sorted(array, {{"indexNumber", ascending, Comparison::Plain},
                              {"name", ascending, Comparison::Plain}});
    }

private:
    enum class Comparison { Plain, IgnoreCase };
    struct SortKey {
        std::string property;
        bool ascending;
        Comparison comparison;
    };

    // The elements' key values, one row per element; none when an element lacks a key.
    static std::optional<std::vector<std::vector<fnd::Value>>> sortValues(
        const std::vector<const fnd::Object*>& elements, const std::vector<SortKey>& keys);
    // The order in which the rows sort (stable).
    static std::vector<size_t> sortedOrder(const std::vector<std::vector<fnd::Value>>& rows,
                                           const std::vector<SortKey>& keys);

    template <typename T>
    static List<T> sorted(const List<T>& array, const std::vector<SortKey>& keys) {
        std::vector<const fnd::Object*> elements;
        elements.reserve(array.size());
        for (const auto& element : array) {
            elements.push_back(element.get());
        }
        std::optional<std::vector<std::vector<fnd::Value>>> rows = sortValues(elements, keys);
        if (!rows) {
            return array;
        }
        List<T> result;
        result.reserve(array.size());
        for (size_t index : sortedOrder(*rows, keys)) {
            result.push_back(array[index]);
        }
        return result;
    }
};

}  // namespace orv
