#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/model/ModelEnvironment.h"
#include "platform/foundation/Value.h"

namespace orv {

// Records the settings keep by primary key, looked up again in the open profile through its
// logic of the model class (ModelEnvironment::lookUpRecord).
struct SettingsRecords {
    // The model classes of the records the settings keep.
    static constexpr const char* kBalanceClass = "Balance";
    static constexpr const char* kCategoriesClass = "Categories";
    static constexpr const char* kPayeeClass = "Payee";
    static constexpr const char* kClassTypeClass = "ClassType";
    static constexpr const char* kUserClass = "User";
    static constexpr const char* kTransactionTypeClass = "TransactionType";

    template <typename T>
    using List = std::optional<std::vector<std::shared_ptr<T>>>;

    // The record the stored key names; null for a missing or non-text key, or one that names
    // nothing.
    template <typename T>
    static std::shared_ptr<T> find(const char* className, const fnd::Value& key) {
        const std::string* text = key.string();
        if (text == nullptr || text->empty()) {
            return nullptr;
        }
        return std::dynamic_pointer_cast<T>(ModelEnvironment::lookUpRecord(className, *text));
    }

    // The records a stored list of keys names, in its order, skipping keys that name nothing
    // (and non-texts) and records `keep` refuses. Null when nothing is stored; when nothing is
    // found, null with `nullWhenNoneFound`, else the empty list.
    template <typename T>
    static List<T> findAll(const char* className, const fnd::Value& keys, bool nullWhenNoneFound,
                           const std::function<bool(const T&)>& keep = {}) {
        if (keys.isNull()) {
            return std::nullopt;
        }
        std::vector<std::shared_ptr<T>> found;
        if (const fnd::Value::Array* list = keys.array()) {
            for (const fnd::Value& key : *list) {
                std::shared_ptr<T> record = find<T>(className, key);
                if (record && (!keep || keep(*record))) {
                    found.push_back(std::move(record));
                }
            }
        }
        if (found.empty() && nullWhenNoneFound) {
            return std::nullopt;
        }
        return found;
    }

    // The records' primary keys in order, without records that have none.
    template <typename T>
    static fnd::Value keysOf(const std::vector<std::shared_ptr<T>>& records) {
        fnd::Value::Array keys;
        for (const auto& record : records) {
            if (record && !record->primaryKey().empty()) {
                keys.emplace_back(record->primaryKey());
            }
        }
        return fnd::Value(std::move(keys));
    }
};

}  // namespace orv
