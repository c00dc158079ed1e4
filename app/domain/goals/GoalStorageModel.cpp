#include "app/domain/goals/GoalStorageModel.h"

#include <cmath>
#include <exception>

#include "app/core/model/archive/AnyCoder.h"
#include "app/shared/goals/GoalType.h"

namespace orv {
namespace {

constexpr const char* kBalancesKey = "balances";
constexpr const char* kCategoriesKey = "categories";

// Whole seconds since 1970, rounded down; 0 for none.
double wholeSeconds(const std::optional<fnd::Date>& date) {
    return date ? std::floor(date->timeIntervalSince1970()) : 0.0;
}

std::optional<fnd::Date> dateOfSeconds(double seconds) {
    if (seconds == 0 || !std::isfinite(seconds)) {
        return std::nullopt;
    }
    return fnd::Date(seconds);
}

fnd::Value keysValue(const std::vector<std::string>& keys) {
    fnd::Value::Array list;
    list.reserve(keys.size());
    for (const std::string& key : keys) {
        list.emplace_back(key);
    }
    return fnd::Value(std::move(list));
}

std::vector<std::string> keysOf(const fnd::Value::Array& list) {
    std::vector<std::string> keys;
    for (const fnd::Value& item : list) {
        if (const std::string* key = item.string()) {
            keys.push_back(*key);
        }
    }
    return keys;
}

const char* linkKey(uint64_t type) {
    if (isBalanceGoalType(static_cast<GoalType>(type))) {
        return kBalancesKey;
    }
    if (isCategoryGoalType(static_cast<GoalType>(type))) {
        return kCategoriesKey;
    }
    return nullptr;
}

}  // namespace

const std::vector<std::string>* GoalStorageModel::linkedKeys() const {
    if (isBalanceGoalType(static_cast<GoalType>(type()))) {
        return &balancePrimaryKeys_;
    }
    if (isCategoryGoalType(static_cast<GoalType>(type()))) {
        return &categoryPrimaryKeys_;
    }
    return nullptr;
}

// The goal's archive is its own: exactly these keys in this order, none of the base classes'
// other keys. A failure part way keeps the keys written so far.
void GoalStorageModel::encodeWithAnyCoder(AnyCoder& coder) const {
    try {
        coder.encodeString(primaryKey(), "primaryKey");
        coder.encodeString(name(), "name");
        coder.encodeString(imageName(), "imageName");
        coder.encodeInteger(static_cast<int64_t>(type()), "type");
        coder.encodeInteger(static_cast<int64_t>(periodicityType()), "periodicityType");
        coder.encodeInteger(isAllCategories() ? 1 : 0, "isAllCategories");
        coder.encodeDouble(sum(), "sum");
        coder.encodeString(currencyKey(), "currencyKey");
        coder.encodeDouble(wholeSeconds(creationDate()), "creationDate");
        coder.encodeInteger(isCompleted() ? 1 : 0, "isCompleted");
        coder.encodeDouble(achievementSum(), "achievementSum");
        coder.encodeDouble(wholeSeconds(achievementDate()), "achievementDate");
        if (const char* key = linkKey(type())) {
            coder.encodeObject(fnd::ArchiveValue(keysValue(*linkedKeys())), key);
        }
    } catch (const std::exception&) {
        // The keys written so far stay.
    }
}

void GoalStorageModel::initWithAnyCoder(AnyCoder& coder) {
    setPrimaryKey(coder.decodeStringForKey("primaryKey"));
    setName(coder.decodeStringForKey("name"));
    setImageName(coder.decodeStringForKey("imageName"));
    setType(static_cast<uint64_t>(coder.decodeIntegerForKey("type")));
    setPeriodicityType(static_cast<uint64_t>(coder.decodeIntegerForKey("periodicityType")));
    setIsAllCategories(coder.decodeIntegerForKey("isAllCategories") != 0);
    setSum(coder.decodeDoubleForKey("sum"));
    setCurrencyKey(coder.decodeStringForKey("currencyKey"));
    setCreationDate(dateOfSeconds(coder.decodeDoubleForKey("creationDate")));
    setIsCompleted(coder.decodeIntegerForKey("isCompleted") != 0);
    setAchievementSum(coder.decodeDoubleForKey("achievementSum"));
    setAchievementDate(dateOfSeconds(coder.decodeDoubleForKey("achievementDate")));
    if (const char* key = linkKey(type())) {
        std::vector<std::string> keys;
        for (const fnd::ArchiveValue& item : coder.decodeArrayForKey(key).elements()) {
            if (item.isString()) {
                keys.push_back(*item.value().string());
            }
        }
        if (key == kBalancesKey) {
            balancePrimaryKeys_ = std::move(keys);
        } else {
            categoryPrimaryKeys_ = std::move(keys);
        }
    }
}

void GoalStorageModel::copyPropertyFromObject(const BaseObject& other) {
    BaseGuideObject::copyPropertyFromObject(other);
    if (const auto* goal = dynamic_cast<const GoalStorageModel*>(&other)) {
        balancePrimaryKeys_ = goal->balancePrimaryKeys_;
        categoryPrimaryKeys_ = goal->categoryPrimaryKeys_;
    }
}

fnd::Value GoalStorageModel::jsonObject() const {
    fnd::Value object = ModelJSONMapping::jsonObject();
    if (fnd::Value::Dictionary* entries = object.dictionary()) {
        (*entries)[kBalancesKey] = keysValue(balancePrimaryKeys_);
        (*entries)[kCategoriesKey] = keysValue(categoryPrimaryKeys_);
    }
    return object;
}

void GoalStorageModel::readOwnJSONKeys(const fnd::Value& representation) {
    if (const fnd::Value* balances = representation.find(kBalancesKey);
        balances && balances->array()) {
        balancePrimaryKeys_ = keysOf(*balances->array());
    }
    if (const fnd::Value* categories = representation.find(kCategoriesKey);
        categories && categories->array()) {
        categoryPrimaryKeys_ = keysOf(*categories->array());
    }
}

}  // namespace orv
