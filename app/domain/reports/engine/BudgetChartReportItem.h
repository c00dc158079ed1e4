#pragma once

#include <memory>
#include <string>

#include "app/domain/reports/engine/ReportItem.h"
#include "platform/foundation/Date.h"

namespace orv {

// A budget period of the older chart: its dates, plan, fact and title. Nothing makes one today;
// it stays for the rows that may still carry it.
class BudgetChartReportItem : public BaseObject {
    ORV_MODEL(BudgetChartReportItem, BaseObject);

public:
    BudgetChartReportItem() = default;
    // Both dates now, figures 0, an empty text.
    static std::shared_ptr<BudgetChartReportItem> create();

    fnd::Date beginDate() const { return beginDate_; }
    void setBeginDate(fnd::Date date) { beginDate_ = date; }
    fnd::Date endDate() const { return endDate_; }
    void setEndDate(fnd::Date date) { endDate_ = date; }
    double planSum() const { return planSum_; }
    void setPlanSum(double sum) { planSum_ = sum; }
    double factSum() const { return factSum_; }
    void setFactSum(double sum) { factSum_ = sum; }
    const std::string& text() const { return text_; }
    void setText(std::string text) { text_ = std::move(text); }

    std::string description() const override;

private:
    fnd::Date beginDate_;
    fnd::Date endDate_;
    double planSum_ = 0;
    double factSum_ = 0;
    std::string text_;
};

}  // namespace orv
