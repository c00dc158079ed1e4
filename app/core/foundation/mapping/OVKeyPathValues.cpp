/*
 * Walks nested JSON-like dictionaries by a dotted key path, once to read and once to store,
 * cutting off one key per level as it goes.
 */
#include "app/core/foundation/mapping/OVKeyPathValues.h"

#include <string>

namespace orv {

const fnd::Value* valueAtKeyPath(const fnd::Value& representation, std::string_view keyPath) {
    const fnd::Value* current = &representation;
    size_t start = 0;
    while (current != nullptr) {
        size_t dot = keyPath.find('.', start);
        std::string_view key = dot == std::string_view::npos ? keyPath.substr(start)
                                                             : keyPath.substr(start, dot - start);
        current = current->find(key);
        // With no dot left this was the last key. For "a.b" the first pass looks up "a", start
        // becomes 2, and the second pass returns what "b" gives.
        if (dot == std::string_view::npos) {
            return current;
        }
        start = dot + 1;
    }
    return nullptr;
}

void setValueAtKeyPath(fnd::Value::Dictionary& representation, std::string_view keyPath,
                       fnd::Value value) {
    fnd::Value::Dictionary* current = &representation;
    size_t start = 0;
    while (true) {
        size_t dot = keyPath.find('.', start);
        if (dot == std::string_view::npos) {
            (*current)[std::string(keyPath.substr(start))] = std::move(value);
            return;
        }
        fnd::Value& next = (*current)[std::string(keyPath.substr(start, dot - start))];
        // next refers to the entry inside its parent, so the replacement lands in the tree.
        // Storing 1 at "a.b" in {"a": 5} gives {"a": {"b": 1}} and the 5 is lost.
        if (!next.isDictionary()) {
            next = fnd::Value(fnd::Value::Dictionary{});
        }
        current = next.dictionary();
        start = dot + 1;
    }
}

}  // namespace orv
