#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/reports/filters/RecordFilterDataSource.h"

namespace orv {

// The accounts of a report (its account kinds in order, hidden ones after the listed ones when
// the report shows them), in sections by runs of account kind, with the switches for merged
// data (future balance and debt balance) and hidden accounts above them.
//
// Stored under "futureBalanceArray" for the cash flow and the future balance,
// "netWorthBalanceArray" for the net worth, "reportsPlannedCashFlow" for the planned
// transactions, "debtBalanceReportBalances" for the debt balance, else "reportsCashFlow"; hidden
// accounts shown by "debtBalanceReportShowHiddenAccounts" for the debt balance, else
// "reportsShowHiddenAccounts"; merged data by "futureBalanceShowMergedData" (future balance) and
// "debtBalanceReportShowMergedData" (debt balance).
class BalanceFilterDataSource final : public RecordFilterDataSource,
                                      public ReportFilterSwitchProtocol,
                                      public SectionalFilterDataSourceProtocol {
public:
    static constexpr double kImageSide = 20;

    // One run of accounts of one kind.
    struct SectionInfo {
        int32_t balanceType = 0;
        std::string title;
        int64_t count = 0;
    };

    static std::shared_ptr<BalanceFilterDataSource> initWithReportType(ReportType reportType);
    explicit BalanceFilterDataSource(ReportType reportType);

    // Reads the accounts, their sections and the stored selection again.
    void loadData();

    const std::vector<SectionInfo>& sectionInfos() const { return sectionInfos_; }
    const std::string& settingsKeyPathForShowHiddenAccounts() const { return hiddenKeyPath_; }
    // Empty for report types without merged data.
    const std::string& settingsKeyPathForShowMergedData() const { return mergedKeyPath_; }
    bool hasMergedData() const { return !mergedKeyPath_.empty(); }

    // The account kinds whose hidden accounts the switch counts.
    static std::vector<int32_t> switchBalanceTypesForReportType(ReportType reportType);

    FilterFieldType fieldType() const override { return FilterFieldType::Accounts; }
    std::string title() const override;
    bool needsShowReset() const override {
        return reportType_ == ReportType::FutureBalance || reportType_ == ReportType::NetWorth;
    }
    bool isFilterSetted() const override;
    // Removes the stored accounts; the future balance stores merged data off and hidden accounts
    // shown, the debt balance merged data on and hidden accounts not shown; then selects every
    // account.
    void reset() override;
    std::shared_ptr<cg::Image> imageForItemAtIndex(int64_t index) override;
    std::shared_ptr<cg::Image> imageForItemAtIndexWithSize(int64_t index, fnd::Size size) override;

    std::string titleForSwitchAtIndex(int64_t index) const override;
    bool valueForSwitchAtIndex(int64_t index) const override;
    // Stores the switch, then loads the accounts again.
    void valueChangedAtSwitchWithIndex(int64_t index, bool value) override;
    int64_t numberOfSwitchItems() const override;

    int64_t numberOfSections() const override;
    int64_t numberOfItemsInSection(int64_t section) const override;
    int64_t itemIndexForIndexPath(int64_t row, int64_t section) const override;
    std::string titleForHeaderInSection(int64_t section) const override;

    std::string className() const override { return "BalanceFilterDataSource"; }

protected:
    Records readItems() override;
    std::optional<Records> storedSelection() const override;
    void storeSelection(const Records& records) override;
    void removeStoredSelection() override;

private:
    bool isMergedSwitch(int64_t index) const { return index == 0 && hasMergedData(); }
    bool showHidden() const;
    void setShowHidden(bool value);
    bool mergedData() const;
    void setMergedData(bool value);

    std::vector<SectionInfo> sectionInfos_;
    std::string hiddenKeyPath_;
    std::string mergedKeyPath_;
};

}  // namespace orv
