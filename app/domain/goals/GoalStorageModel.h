#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/model/BaseGuideObject.h"
#include "app/core/model/ModelFields.h"
#include "app/core/model/ModelJSONMapping.h"
#include "platform/foundation/Date.h"

namespace orv {

// The stored form of a goal: one row of `goal` and its links in `goal_balance` (balance goals)
// or `goal_category` (category goals). A plain value holder; what goals mean lives in Goal and
// GoalLogic. It travels through the journal as one record of table "goal" whose payload
// carries its linked keys.
//
// Its archive holds exactly the goal's keys, in a fixed order, the links under "balances" for
// types 0 and 1 and under "categories" for types 2 and 3; its JSON maps the declared fields
// (flags as 0/1, dates as seconds) and the links under the same two keys.
class GoalStorageModel : public BaseGuideObject, public ModelJSONMapping {
    ORV_MODEL(GoalStorageModel, BaseGuideObject);

public:
    ORV_FIELD(bool, isAllCategories, setIsAllCategories, notArchived().jsonIntBool());
    ORV_FIELD(bool, isCompleted, setIsCompleted, notArchived().jsonIntBool());
    ORV_FIELD(uint64_t, type, setType, notArchived().json());
    ORV_FIELD(uint64_t, periodicityType, setPeriodicityType, notArchived().json());
    ORV_FIELD(double, sum, setSum, notArchived().json());
    ORV_FIELD(std::string, currencyKey, setCurrencyKey, notArchived().json());
    ORV_FIELD(std::optional<fnd::Date>, creationDate, setCreationDate, notArchived().jsonSeconds());
    ORV_FIELD(double, achievementSum, setAchievementSum, notArchived().json());
    ORV_FIELD(std::optional<fnd::Date>, achievementDate, setAchievementDate,
              notArchived().jsonSeconds());

    GoalStorageModel() = default;

    static std::shared_ptr<GoalStorageModel> create() { return createInstance<GoalStorageModel>(); }
    static std::string tableName() { return "goal"; }

    const std::vector<std::string>& balancePrimaryKeys() const { return balancePrimaryKeys_; }
    void setBalancePrimaryKeys(std::vector<std::string> keys) {
        balancePrimaryKeys_ = std::move(keys);
    }
    const std::vector<std::string>& categoryPrimaryKeys() const { return categoryPrimaryKeys_; }
    void setCategoryPrimaryKeys(std::vector<std::string> keys) {
        categoryPrimaryKeys_ = std::move(keys);
    }
    // The links of the goal's own kind: accounts for types 0 and 1, categories for 2 and 3,
    // none for any other type.
    const std::vector<std::string>* linkedKeys() const;

    void encodeWithAnyCoder(AnyCoder& coder) const override;
    void initWithAnyCoder(AnyCoder& coder) override;
    void copyPropertyFromObject(const BaseObject& other) override;

    fnd::Value jsonObject() const override;

    std::string className() const override { return "GoalStorageModel"; }

protected:
    void readOwnJSONKeys(const fnd::Value& representation) override;

private:
    std::vector<std::string> balancePrimaryKeys_;
    std::vector<std::string> categoryPrimaryKeys_;
};

}  // namespace orv
