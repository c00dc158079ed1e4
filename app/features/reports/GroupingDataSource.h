#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "app/core/settings/ReportGrouping.h"
#include "app/domain/reports/filters/FilterDataSource.h"

namespace orv {

// How the income and expense report groups its rows, one choice: category, payee, class, and
// user while the open profile is shared (filtering by user on). The rows list the kinds in the
// order of their stored numbers; the choice is stored at once as the settings' "ReportsGroup".
class GroupingDataSource final : public FilterDataSource {
public:
    static std::shared_ptr<GroupingDataSource> initWithReportType(ReportType reportType);
    explicit GroupingDataSource(ReportType reportType);

    // Group kind → localised name.
    const std::map<ReportGrouping, std::string>& items() const { return items_; }
    ReportGrouping selectedGroupType() const { return selectedGroupType_; }

    // Makes the kind the chosen one and stores it.
    void selectItem(ReportGrouping groupType);
    bool isItemSelected(ReportGrouping groupType) const { return selectedGroupType_ == groupType; }
    void save();

    // The kind of a row; the category for a row outside the list.
    ReportGrouping keyAtIndex(int64_t index) const;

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
    // The stored number of the row's kind (the category's outside the list).
    fnd::ObjectPtr itemAtIndex(int64_t index) const override;
    bool isSingleSelect() const override { return true; }
    bool needsShowReset() const override { return false; }
    // Whether the stored kind is not the category.
    bool isFilterSetted() const override;
    // Stores the category and chooses it.
    void reset() override;
    int64_t numberOfItems() const override { return static_cast<int64_t>(items_.size()); }
    bool showAllCell() const override { return false; }

    FilterFieldType fieldType() const override { return FilterFieldType::Grouping; }
    std::string title() const override;
    std::string detailTitle() const override;
    std::string className() const override { return "GroupingDataSource"; }

private:
    std::map<ReportGrouping, std::string> items_;
    ReportGrouping selectedGroupType_ = ReportGrouping::Category;
};

}  // namespace orv
