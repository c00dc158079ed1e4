#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/domain/reports/engine/ReportItem.h"

namespace orv {

class Transaction;

// A report tree row with a planned and an actual (fact) figure; its value is the fact. The
// logic of this class is the report engine (DiagramReportItemLogic). A leaf row lists the
// transactions counted into its fact, each once; the transactions are the ledger's shared ones.
class DiagramReportItem : public ReportItem {
    ORV_MODEL(DiagramReportItem, ReportItem);

public:
    using Transactions = std::vector<std::shared_ptr<Transaction>>;

    DiagramReportItem() = default;
    static std::shared_ptr<DiagramReportItem> create(const std::string& name = "",
                                                     const std::optional<cg::Color>& color = {},
                                                     const std::string& description = "");

    double planValue() const { return planValue_; }
    void setPlanValue(double value) { planValue_ = value; }
    double factValue() const { return factValue_; }
    void setFactValue(double value) { factValue_ = value; }
    bool isIncome() const { return isIncome_; }
    void setIsIncome(bool income) { isIncome_ = income; }
    const Transactions& factItems() const { return factItems_; }
    // Appends the transaction unless one with its primary key is listed already.
    void addFactItem(const std::shared_ptr<Transaction>& transaction);

    // The fact; the inherited value field plays no part.
    double value() const override { return factValue_; }

    // Different plans or facts of two diagram rows make them differ; else the row rule.
    bool isEqualToObject(const ReportItem& other) const override;
    // "name = ... plan = ... fact = ..." followed by each child's line.
    std::string logDescription() const;

private:
    double planValue_ = 0;
    double factValue_ = 0;
    bool isIncome_ = false;
    Transactions factItems_;
    // The keys of factItems_, so that a row of thousands of transactions adds each in constant
    // time.
    std::unordered_set<std::string> factKeys_;
};

using DiagramReportItemPtr = std::shared_ptr<DiagramReportItem>;

}  // namespace orv
