#pragma once

#include <memory>
#include <vector>

#include "platform/foundation/Date.h"

namespace orv {

class Categories;

// The budget figures of one category for one period: the records of its subcategories, and
// the plan, actual and rollover amounts that the category logic fills.
class BudgetInfo {
public:
    BudgetInfo() = default;
    BudgetInfo(const std::shared_ptr<Categories>& category, fnd::Date beginDate, fnd::Date endDate)
        : category_(category), beginDate_(beginDate), endDate_(endDate) {}

    // Held weakly: the category holds its budget records.
    std::shared_ptr<Categories> category() const { return category_.lock(); }
    void setCategory(const std::shared_ptr<Categories>& category) { category_ = category; }
    fnd::Date beginDate() const { return beginDate_; }
    void setBeginDate(fnd::Date date) { beginDate_ = date; }
    fnd::Date endDate() const { return endDate_; }
    void setEndDate(fnd::Date date) { endDate_ = date; }
    const std::vector<std::shared_ptr<BudgetInfo>>& subItems() const { return subItems_; }
    void setSubItems(std::vector<std::shared_ptr<BudgetInfo>> items) {
        subItems_ = std::move(items);
    }
    void addSubItem(std::shared_ptr<BudgetInfo> item) { subItems_.push_back(std::move(item)); }

    double planSum() const { return planSum_; }
    void setPlanSum(double sum) { planSum_ = sum; }
    double factSum() const { return factSum_; }
    void setFactSum(double sum) { factSum_ = sum; }
    double rolloverSum() const { return rolloverSum_; }
    void setRolloverSum(double sum) { rolloverSum_ = sum; }

private:
    std::weak_ptr<Categories> category_;
    fnd::Date beginDate_;
    fnd::Date endDate_;
    std::vector<std::shared_ptr<BudgetInfo>> subItems_;
    double planSum_ = 0;
    double factSum_ = 0;
    double rolloverSum_ = 0;
};

using BudgetInfoPtr = std::shared_ptr<BudgetInfo>;

}  // namespace orv
