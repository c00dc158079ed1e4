#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "app/domain/reports/filters/FilterDataSource.h"

namespace orv {

// How the income and expense report groups its rows, one choice: 0 category, 1 payee, 2 class,
// and 3 user while the open profile is shared (filtering by user on). The rows list the kinds in
// ascending order; the choice is stored at once as the settings' "ReportsGroup".
class GroupingDataSource final : public FilterDataSource {
public:
    static constexpr int32_t kCategory = 0;
    static constexpr int32_t kPayee = 1;
    static constexpr int32_t kClass = 2;
    static constexpr int32_t kUser = 3;

    static std::shared_ptr<GroupingDataSource> initWithReportType(int64_t reportType);
    explicit GroupingDataSource(int64_t reportType);

    // Group kind → localised name.
    const std::map<int64_t, std::string>& items() const { return items_; }
    int32_t selectedGroupType() const { return selectedGroupType_; }

    // Makes the kind the chosen one and stores it.
    void selectItem(int64_t groupType);
    bool isItemSelected(int64_t groupType) const { return selectedGroupType_ == groupType; }
    void save();

    // The kind of a row; kind 0 for a row outside the list.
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
    // The number of the row's kind (0 outside the list).
    fnd::ObjectPtr itemAtIndex(int64_t index) const override;
    bool isSingleSelect() const override { return true; }
    bool needsShowReset() const override { return false; }
    // Whether the stored kind is not 0.
    bool isFilterSetted() const override;
    // Stores 0 and chooses it.
    void reset() override;
    int64_t numberOfItems() const override { return static_cast<int64_t>(items_.size()); }
    bool showAllCell() const override { return false; }

    int64_t fieldType() const override { return static_cast<int64_t>(FilterFieldType::Grouping); }
    std::string title() const override;
    std::string detailTitle() const override;
    std::string className() const override { return "GroupingDataSource"; }

private:
    std::map<int64_t, std::string> items_;
    int32_t selectedGroupType_ = kCategory;
};

}  // namespace orv
