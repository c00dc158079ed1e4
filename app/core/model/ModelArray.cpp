/*
 * Sorts lists of objects by named properties in two steps. sortValues first reads every key of
 * every element into rows, then sortedOrder sorts positions over those rows. Neither step depends
 * on the element type, so the header's templates only have to rearrange their own pointers.
 */
#include "app/core/model/ModelArray.h"

#include <algorithm>
#include <numeric>

#include "platform/foundation/KeyValueCoding.h"
#include "platform/foundation/UnicodeString.h"

namespace orv {
namespace {

// -1, 0 or 1. None sorts first; dates and numbers by value; texts by their bytes (code point
// order), or their lower-case forms when case is ignored. Values of different kinds order by
// kind, so the order stays total.
int compareValues(const fnd::Value& a, const fnd::Value& b, bool ignoreCase) {
    // Two nulls count as equal, which lets the next key decide.
    if (a.isNull() || b.isNull()) {
        return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    }
    if (a.isString() && b.isString()) {
        int order = ignoreCase ? fnd::UnicodeString::lowercase(*a.string())
                                     .compare(fnd::UnicodeString::lowercase(*b.string()))
                               : a.string()->compare(*b.string());
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    }
    if ((a.isDate() || a.isNumber()) && (b.isDate() || b.isNumber())) {
        double x = a.isDate() ? a.date()->timeIntervalSince1970() : a.doubleValue();
        double y = b.isDate() ? b.date()->timeIntervalSince1970() : b.doubleValue();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    int kindA = static_cast<int>(a.type());
    int kindB = static_cast<int>(b.type());
    return kindA < kindB ? -1 : (kindA > kindB ? 1 : 0);
}

}  // namespace

std::optional<std::vector<std::vector<fnd::Value>>> ModelArray::sortValues(
    const std::vector<const fnd::Object*>& elements, const std::vector<SortKey>& keys) {
    std::vector<std::vector<fnd::Value>> rows;
    rows.reserve(elements.size());
    for (const fnd::Object* element : elements) {
        if (element == nullptr) {
            // One null element gives up the whole sort, and the caller then returns the list in
            // its original order.
            return std::nullopt;
        }
        std::vector<fnd::Value> row;
        for (const SortKey& key : keys) {
            std::optional<fnd::PropertyValue> value = fnd::valueForKey(*element, key.property);
            // Only a property that is missing or holds no plain value ends the sort. A null Value
            // passes and is ordered by compareValues.
            if (!value || !value->isValue()) {
                return std::nullopt;
            }
            row.push_back(value->value());
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<size_t> ModelArray::sortedOrder(const std::vector<std::vector<fnd::Value>>& rows,
                                            const std::vector<SortKey>& keys) {
    std::vector<size_t> order(rows.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // Positions are sorted, not rows: with one key and values 3, 1, 3 the result is 1, 0, 2
    // ascending and 0, 2, 1 descending. Entry i is the old index of the element that goes to place
    // i.
    std::stable_sort(order.begin(), order.end(), [&](size_t left, size_t right) {
        for (size_t k = 0; k < keys.size(); ++k) {
            int c = compareValues(rows[left][k], rows[right][k],
                                  keys[k].comparison == Comparison::IgnoreCase);
            if (c != 0) {
                // The first key that differs decides. Descending reverses the test instead of the
                // finished order, so equal elements keep their input order in both directions.
                return keys[k].ascending ? c < 0 : c > 0;
            }
        }
        return false;
    });
    return order;
}

}  // namespace orv
