/*
 * Filters JSON values for logging, by masking listed keys or by keeping whitelisted ones. Masking
 * has two parallel walks, one building a filtered copy and one writing that copy's description
 * straight into a string; both ask the same helper which keys to mask, and their results must stay
 * equal. The whitelist walk looks up, for each key, the list that applies below it and passes that
 * list down the recursion.
 */
#include "app/domain/sync/cloud/api/OVAPILoggingFilter.h"

#include <algorithm>

#include "app/core/foundation/mapping/OVLocalizedText.h"

namespace orv {

namespace logging_filter_detail {

// The white list inside `key` under `whitelist`; nothing when the key is not allowed. The
// outer optional says whether the key is kept, the inner one the white list inside.
std::optional<std::optional<fnd::Value>> whitelistInside(const fnd::Value* whitelist,
                                                         const std::string& key) {
    // Under {"A":{"x":true}}, key "A" yields {"x":true} for the level below, while key "B" yields
    // an empty outer optional and is dropped.
    if (whitelist != nullptr && whitelist->isDictionary()) {
        if (const fnd::Value* inside = whitelist->find(key)) {
            return std::optional<fnd::Value>(*inside);
        }
        return std::nullopt;
    }
    if (whitelist != nullptr && whitelist->isArray()) {
        // The first matching element wins. A string match hands the entire array down again, so
        // under ["Accounts","Id"] an "Id" nested inside "Accounts" is still allowed.
        for (const fnd::Value& element : *whitelist->array()) {
            if (element.isDictionary()) {
                if (const fnd::Value* inside = element.find(key)) {
                    return std::optional<fnd::Value>(*inside);
                }
            } else if (element.isString() && *element.string() == key) {
                return std::optional<fnd::Value>(*whitelist);
            }
        }
        return std::nullopt;
    }
    // The outer optional is set and the inner one empty: the key is kept and no list applies below
    // it. Returning std::nullopt here would drop the key instead.
    return std::optional<fnd::Value>();
}

// Whether a key's value is masked: a listed key, or a profile's JSON text (a profile object
// carries the whole profile as JSON text under "Profile").
bool masks(const std::string& key, const fnd::Value& item,
           const std::vector<std::string>& exceptKeys) {
    // A "Profile" holding an object or array is not masked by the first test, so the walk goes on
    // inside it. A listed key is masked whatever its value, JSON null included.
    return (key == "Profile" && item.isString()) ||
           std::find(exceptKeys.begin(), exceptKeys.end(), key) != exceptKeys.end();
}

// A dictionary or array with the values under `exceptKeys` (and a profile's JSON text) replaced
// by `mask`, at every depth. Read in place: a request's items are copied once, into the result.
fnd::Value filteredExcept(const fnd::Value& value, const std::vector<std::string>& exceptKeys,
                          const fnd::Value& mask) {
    if (const auto* dictionary = value.dictionary()) {
        fnd::Value::Dictionary out;
        for (const auto& [key, item] : *dictionary) {
            // This test comes before the container test so that a listed key hides its whole
            // subtree: with "KeyData" listed, {"KeyData":{"a":1}} keeps nothing of the inner
            // object.
            if (masks(key, item, exceptKeys)) {
                out.emplace(key, mask);
            } else if (item.isDictionary() || item.isArray()) {
                out.emplace(key, filteredExcept(item, exceptKeys, mask));
            } else {
                out.emplace(key, item);
            }
        }
        return fnd::Value(std::move(out));
    }
    if (const auto* array = value.array()) {
        fnd::Value::Array out;
        out.reserve(array->size());
        for (const fnd::Value& item : *array) {
            // Elements have no key of their own, so plain ones pass unchanged; only keys inside
            // nested containers can be masked.
            out.push_back(item.isDictionary() || item.isArray()
                              ? filteredExcept(item, exceptKeys, mask)
                              : item);
        }
        return fnd::Value(std::move(out));
    }
    return value;
}

// Appends what filteredExcept(value).description() gives, without the copy: containers are
// walked here, texts and integers written as Value::description writes them, other values
// through it.
void appendDescriptionExcept(std::string& out, const fnd::Value& value,
                             const std::vector<std::string>& exceptKeys,
                             const std::string& maskDescription) {
    // Separators and quotes must match Value::description exactly: {"a":1,"b":[2,3]} is written as
    // {"a": 1, "b": [2, 3]}.
    if (const auto* dictionary = value.dictionary()) {
        out += '{';
        bool first = true;
        for (const auto& [key, item] : *dictionary) {
            out += first ? "\"" : ", \"";
            first = false;
            out += key;
            out += "\": ";
            if (masks(key, item, exceptKeys)) {
                out += maskDescription;
            } else {
                appendDescriptionExcept(out, item, exceptKeys, maskDescription);
            }
        }
        out += '}';
    } else if (const auto* array = value.array()) {
        out += '[';
        bool first = true;
        for (const fnd::Value& item : *array) {
            if (!first) out += ", ";
            first = false;
            appendDescriptionExcept(out, item, exceptKeys, maskDescription);
        }
        out += ']';
    } else if (const std::string* text = value.string()) {
        out += '"';
        // Appended without escaping, so a text containing quotes makes the output a description
        // rather than parseable JSON.
        out += *text;
        out += '"';
    } else if (value.isInteger()) {
        out += std::to_string(value.integerValue());
    } else {
        out += value.description();
    }
}

}  // namespace logging_filter_detail

std::string OVAPILoggingFilter::maskText() {
    // One fixed text replaces every masked value, so the log shows neither its type nor its
    // length.
    return formatLocalized("*** IGNORED VALUE (%@) ***", {"Not Nil"});
}

fnd::Value OVAPILoggingFilter::filteredLogInfo(const std::optional<fnd::Value>& value,
                                               const std::vector<std::string>& exceptKeys) const {
    auto filtered = filteredLogInfoObject(value, exceptKeys);
    return filtered ? std::move(*filtered) : fnd::Value(fnd::Value::Dictionary{});
}

std::optional<fnd::Value> OVAPILoggingFilter::filteredLogInfoObject(
    const std::optional<fnd::Value>& value, const std::vector<std::string>& exceptKeys) const {
    if (!value || (!value->isDictionary() && !value->isArray())) {
        return std::nullopt;
    }
    return logging_filter_detail::filteredExcept(*value, exceptKeys, fnd::Value(maskText()));
}

std::string OVAPILoggingFilter::filteredLogDescription(
    const std::optional<fnd::Value>& value, const std::vector<std::string>& exceptKeys) const {
    if (!value || (!value->isDictionary() && !value->isArray())) {
        // Equals the description of the empty dictionary that filteredLogInfo returns for the same
        // input.
        return "{}";
    }
    std::string out;
    // The mask is passed with its quotes because it is appended raw; in the copying form the
    // quotes come from describing a string value.
    logging_filter_detail::appendDescriptionExcept(out, *value, exceptKeys,
                                                   "\"" + maskText() + "\"");
    return out;
}

std::optional<fnd::Value> OVAPILoggingFilter::filteredLogInfo(
    const std::optional<fnd::Value>& value, const std::optional<fnd::Value>& whitelist) const {
    return filteredLogInfoObject(value, whitelist);
}

std::optional<fnd::Value> OVAPILoggingFilter::filteredLogInfoObject(
    const std::optional<fnd::Value>& value, const std::optional<fnd::Value>& whitelist) const {
    if (!value) {
        return std::nullopt;
    }
    // Points into the caller's argument; a null pointer means no white list, which allows every
    // key.
    const fnd::Value* list = whitelist ? &*whitelist : nullptr;
    if (const auto* dictionary = value->dictionary()) {
        fnd::Value::Dictionary out;
        for (const auto& [key, item] : *dictionary) {
            const auto inside = logging_filter_detail::whitelistInside(list, key);
            if (!inside) {
                continue;
            }
            if (item.isDictionary() || item.isArray()) {
                // Here *inside is the inner optional, possibly empty, and becomes the white list
                // for the level below.
                if (auto filtered = filteredLogInfoObject(item, *inside)) {
                    out.emplace(key, std::move(*filtered));
                }
            } else {
                out.emplace(key, item);
            }
        }
        // This also applies to a dictionary that was empty from the start: {"A":{},"B":2} without
        // a white list becomes {"B":2}.
        if (out.empty()) {
            return std::nullopt;
        }
        return fnd::Value(std::move(out));
    }
    if (const auto* array = value->array()) {
        fnd::Value::Array out;
        for (const fnd::Value& item : *array) {
            // An array adds no key level, so its containers are filtered by the same list as the
            // array itself, and plain elements always stay.
            if (!item.isDictionary() && !item.isArray()) {
                out.push_back(item);
            } else if (auto filtered = filteredLogInfoObject(item, whitelist)) {
                out.push_back(std::move(*filtered));
            }
        }
        // Unlike a dictionary, an array left without elements is still returned: {"L":[{"X":1}]}
        // under ["L"] gives {"L":[]}.
        return fnd::Value(std::move(out));
    }
    return std::nullopt;
}

}  // namespace orv
