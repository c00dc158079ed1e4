#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/Object.h"

namespace orv {

class BaseGuideObject;
class Categories;

// The older record of a category's plan and actual amounts, kept for the shape of archives and
// screens that still name it; nothing computes into it. A new one has empty lists, no category,
// class, payee or hidden record, autoContinue off and no plan lines counted.
class BaseBudgetObject {
public:
    BaseBudgetObject() = default;

    const std::vector<fnd::ObjectPtr>& planItems() const { return planItems_; }
    void setPlanItems(std::vector<fnd::ObjectPtr> items) { planItems_ = std::move(items); }
    const std::vector<fnd::ObjectPtr>& factItems() const { return factItems_; }
    void setFactItems(std::vector<fnd::ObjectPtr> items) { factItems_ = std::move(items); }
    double planSum() const { return planSum_; }
    void setPlanSum(double sum) { planSum_ = sum; }
    double planDefaultCurrencySum() const { return planDefaultCurrencySum_; }
    void setPlanDefaultCurrencySum(double sum) { planDefaultCurrencySum_ = sum; }
    double factSum() const { return factSum_; }
    void setFactSum(double sum) { factSum_ = sum; }
    double factDefaultCurrencySum() const { return factDefaultCurrencySum_; }
    void setFactDefaultCurrencySum(double sum) { factDefaultCurrencySum_ = sum; }
    const std::shared_ptr<Categories>& category() const { return category_; }
    void setCategory(std::shared_ptr<Categories> category) { category_ = std::move(category); }
    const std::shared_ptr<BaseGuideObject>& classType() const { return classType_; }
    void setClassType(std::shared_ptr<BaseGuideObject> classType) {
        classType_ = std::move(classType);
    }
    bool autoContinue() const { return autoContinue_; }
    void setAutoContinue(bool value) { autoContinue_ = value; }
    int32_t planItemsCount() const { return planItemsCount_; }
    void setPlanItemsCount(int32_t count) { planItemsCount_ = count; }
    const std::vector<std::shared_ptr<BaseBudgetObject>>& subItems() const { return subItems_; }
    void setSubItems(std::vector<std::shared_ptr<BaseBudgetObject>> items) {
        subItems_ = std::move(items);
    }
    const std::shared_ptr<BaseBudgetObject>& hiddenItem() const { return hiddenItem_; }
    void setHiddenItem(std::shared_ptr<BaseBudgetObject> item) { hiddenItem_ = std::move(item); }
    const std::shared_ptr<BaseGuideObject>& payee() const { return payee_; }
    void setPayee(std::shared_ptr<BaseGuideObject> payee) { payee_ = std::move(payee); }

    // The category's full name; empty without a category.
    std::string categoryName() const;
    // The category's note; empty without a category. Setting it sets the category's.
    std::string description() const;
    void setDescription(std::string description);

    std::vector<fnd::ObjectPtr> getPlanItemsForPeriodFrom(fnd::Date /*from*/,
                                                          fnd::Date /*to*/) const {
        return {};
    }
    std::vector<fnd::ObjectPtr> getFactItemsForPeriodFrom(fnd::Date /*from*/,
                                                          fnd::Date /*to*/) const {
        return {};
    }
    void addFactItem(const fnd::ObjectPtr& /*item*/) {}
    void removeFactItem(const fnd::ObjectPtr& /*item*/) {}

private:
    std::vector<fnd::ObjectPtr> planItems_;
    std::vector<fnd::ObjectPtr> factItems_;
    double planSum_ = 0;
    double planDefaultCurrencySum_ = 0;
    double factSum_ = 0;
    double factDefaultCurrencySum_ = 0;
    std::shared_ptr<Categories> category_;
    std::shared_ptr<BaseGuideObject> classType_;
    bool autoContinue_ = false;
    int32_t planItemsCount_ = 0;
    std::vector<std::shared_ptr<BaseBudgetObject>> subItems_;
    std::shared_ptr<BaseBudgetObject> hiddenItem_;
    std::shared_ptr<BaseGuideObject> payee_;
};

}  // namespace orv
