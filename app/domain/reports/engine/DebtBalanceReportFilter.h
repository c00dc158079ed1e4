#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace orv {

class BDateRange;
class Balance;

// The parameters of the debt-balance report, fixed when made: the period, the liability
// accounts, whether they show as one merged series, and the grouping period of the points.
class DebtBalanceReportFilter {
public:
    DebtBalanceReportFilter(std::shared_ptr<BDateRange> dateRange,
                            std::vector<std::shared_ptr<Balance>> balances, bool showMergedData,
                            int64_t periodicityType)
        : dateRange_(std::move(dateRange)),
          balances_(std::move(balances)),
          showMergedData_(showMergedData),
          periodicityType_(periodicityType) {}

    const std::shared_ptr<BDateRange>& dateRange() const { return dateRange_; }
    const std::vector<std::shared_ptr<Balance>>& balances() const { return balances_; }
    bool showMergedData() const { return showMergedData_; }
    int64_t periodicityType() const { return periodicityType_; }

private:
    const std::shared_ptr<BDateRange> dateRange_;
    const std::vector<std::shared_ptr<Balance>> balances_;
    const bool showMergedData_;
    const int64_t periodicityType_;
};

}  // namespace orv
