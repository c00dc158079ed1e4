#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/domain/ledger/budgets/DateReportItem.h"

namespace orv {

class FutureBalanceReportItem;

// One point of an account's balance series. Its colours are its series' colours, read and
// written through the weak link: a point whose series is gone has none, and setting one is
// lost.
class FutureBalanceValueReportItem : public DateReportItem {
public:
    FutureBalanceValueReportItem() = default;
    static std::shared_ptr<FutureBalanceValueReportItem> create() {
        return std::make_shared<FutureBalanceValueReportItem>();
    }

    const std::string& incomeString() const { return incomeString_; }
    void setIncomeString(std::string text) { incomeString_ = std::move(text); }
    const std::string& expenseString() const { return expenseString_; }
    void setExpenseString(std::string text) { expenseString_ = std::move(text); }
    double incomeValue() const { return incomeValue_; }
    void setIncomeValue(double value) { incomeValue_ = value; }
    double expenseValue() const { return expenseValue_; }
    void setExpenseValue(double value) { expenseValue_ = value; }
    std::shared_ptr<FutureBalanceReportItem> balanceReportItem() const {
        return balanceReportItem_.lock();
    }
    void setBalanceReportItem(const std::shared_ptr<FutureBalanceReportItem>& series) {
        balanceReportItem_ = series;
    }

    std::optional<fnd::Color> color() const override;
    void setColor(const std::optional<fnd::Color>& color) override;
    std::optional<fnd::Color> lightColor() const override;
    void setLightColor(const std::optional<fnd::Color>& color) override;

private:
    std::string incomeString_;
    std::string expenseString_;
    double incomeValue_ = 0;
    double expenseValue_ = 0;
    std::weak_ptr<FutureBalanceReportItem> balanceReportItem_;
};

using FutureBalanceValueReportItemPtr = std::shared_ptr<FutureBalanceValueReportItem>;

}  // namespace orv
