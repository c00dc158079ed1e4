#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "app/domain/reports/filters/FilterDataSource.h"

namespace orv {

// A field of three fixed values, keys 0 to 2 with their titles, exactly one of them selected;
// choosing one stores it at once.
class FixedListFilterDataSource : public FilterDataSource {
public:
    static constexpr int64_t kItemCount = 3;

    const std::map<int64_t, std::string>& items() const { return items_; }
    int64_t selectedItem() const { return selected_; }

    // Makes the key the selected one and stores it.
    void selectItem(int64_t key);
    bool isItemSelected(int64_t key) const { return selected_ == key; }
    virtual void save() = 0;

    // The key of a row; key 0 for a row outside the list.
    int64_t keyAtIndex(int64_t index) const;

    void selectItemAtIndex(int64_t index) override { selectItem(keyAtIndex(index)); }
    void selectAllItems() override {}
    bool isItemAtIndexSelected(int64_t index) const override {
        return isItemSelected(keyAtIndex(index));
    }
    bool isAllItemsSelected() const override { return false; }
    int64_t numberOfSelectedItems() const override { return 1; }
    int64_t selectedItemIndex() const override;
    std::string titleForItemAtIndex(int64_t index) const override;
    std::shared_ptr<cg::Image> imageForItemAtIndex(int64_t) override { return nullptr; }
    std::shared_ptr<cg::Image> imageForItemAtIndexWithSize(int64_t, fnd::Size) override {
        return nullptr;
    }
    fnd::ObjectPtr itemAtIndex(int64_t index) const override;
    bool isSingleSelect() const override { return true; }
    bool needsShowReset() const override { return false; }
    int64_t numberOfItems() const override { return static_cast<int64_t>(items_.size()); }
    bool showAllCell() const override { return false; }
    std::string detailTitle() const override;

protected:
    // Titles localised from the three keys' title keys.
    FixedListFilterDataSource(ReportType reportType, const char* const (&titleKeys)[kItemCount]);

    std::map<int64_t, std::string> items_;
    int64_t selected_ = 0;
};

// Cleared state: 0 all, 1 cleared, 2 not cleared; "reportsPlannedClearedType" for the planned
// transactions, else "reportsClearedType". Set while the stored value is not 0.
class ClearedStateDataSource final : public FixedListFilterDataSource {
public:
    static std::shared_ptr<ClearedStateDataSource> initWithReportType(ReportType reportType);
    explicit ClearedStateDataSource(ReportType reportType);

    const std::string& settingsKeyPathForSelectedItem() const { return keyPath_; }
    int32_t selectedClearedType() const { return static_cast<int32_t>(selected_); }

    void save() override;
    FilterFieldType fieldType() const override { return FilterFieldType::ClearedState; }
    std::string title() const override;
    bool isFilterSetted() const override;
    // Stores 0 and selects it.
    void reset() override;
    std::string className() const override { return "ClearedStateDataSource"; }

private:
    int64_t stored() const;
    std::string keyPath_;
};

// The debt report's grouping step: 0 "PeriodicityItem_2", 1 "PeriodicityItem_3", 2
// "PeriodicityItem_4". Set while any value is stored, 0 included; while none is, the report
// picks its step from its date range and key 0 shows as selected.
class PeriodicityFilterDataSource final : public FixedListFilterDataSource {
public:
    static std::shared_ptr<PeriodicityFilterDataSource> initWithReportType(ReportType reportType);
    explicit PeriodicityFilterDataSource(ReportType reportType);

    void setReportType(ReportType reportType) { reportType_ = reportType; }

    void save() override;
    FilterFieldType fieldType() const override { return FilterFieldType::DebtReportStep; }
    std::string title() const override;
    bool isFilterSetted() const override;
    // Removes the stored value and selects key 0.
    void reset() override;
    std::string className() const override { return "PeriodicityFilterDataSource"; }
};

}  // namespace orv
