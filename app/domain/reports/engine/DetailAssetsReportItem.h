#pragma once

#include <memory>
#include <string>
#include <vector>

namespace orv {

class AssetIncomeOutcomeReportItem;

// The breakdown of one asset in the asset text report: its value split into the part owed and
// the part owned, the cash flow on each side and the entries behind them.
struct DetailAssetsReportItem {
    double currentValue = 0;
    double currentValueDebt = 0;
    double currentValueEquity = 0;
    double cashFlowDebt = 0;
    double cashFlowEquity = 0;
    std::vector<std::shared_ptr<AssetIncomeOutcomeReportItem>> incomeArray;
    std::vector<std::shared_ptr<AssetIncomeOutcomeReportItem>> outcomeArray;
    std::string itemName;
};

// An income or expense entry of an asset by category.
struct AssetIncomeOutcomeReportItem {
    std::string name;
    double sum = 0;
    std::string categoryPrimaryKey;
};

}  // namespace orv
