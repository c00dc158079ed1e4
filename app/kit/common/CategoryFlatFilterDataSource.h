#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/domain/reports/filters/FilterDataSource.h"

namespace orv {

class Categories;

// The income and expense categories of the open profile as one flat list (each top category by
// name, followed by its live subcategories by name), several of them selectable. A category with
// at least one live subcategory stands for those subcategories: it is selected while all of them
// are, and choosing it chooses or clears all of them. Any other category stands for itself.
//
// The selection is kept through three store hooks; the report form keeps it in the profile's
// settings at "reportsCategory" ("reportsPlannedCategory" for the planned transactions), where an absent
// value or an empty list means no filter. A subclass that keeps its selection elsewhere
// replaces the hooks and calls initializeSelectedItems() once it is made.
class CategoryFlatFilterDataSource : public FilterDataSource,
                                     public CategoryFilterDataSourceProtocol {
public:
    static constexpr double kImageSide = 20;

    // The report form: both flows (expense list, then income list), the report's settings key.
    static std::shared_ptr<CategoryFlatFilterDataSource> initWithReportType(ReportType reportType);
    // A source without a settings key: with the selector both flows, else the list of
    // `flowType` (1 income, anything else expense).
    static std::shared_ptr<CategoryFlatFilterDataSource> initWithNeedsShowTypeSelector(
        bool showTypeSelector, int64_t flowType);

    // Sorts `categories` by name and puts each one's live subcategories (by name) right after it.
    static CategoryList flatCategoryArrayFromArray(const CategoryList& categories);

    const CategoryList& items() const { return items_; }
    const CategoryList& selectedItems() const { return selectedItems_; }
    const std::string& settingsKeyPathForSelectedItems() const { return keyPath_; }

    // MARK: Category filter protocol
    bool showTypeSelector() const override { return showTypeSelector_; }
    int32_t flowType() const override { return static_cast<int32_t>(flowType_); }
    CategoryList incomeItems() const override { return incomeItems_; }
    CategoryList expenseItems() const override { return expenseItems_; }

    // MARK: Selection steps
    // The selection from the store when it holds any category; else every category.
    void initializeSelectedItems();
    // Adds what every item stands for, without repeats.
    void selectAllCategories();
    bool isItemSelected(const std::shared_ptr<Categories>& category) const;
    // Toggles the category (or all of its live subcategories), then saves; nothing for none.
    void selectItem(const std::shared_ptr<Categories>& category);
    // Stores [] while everything is selected, else the selection.
    void save();

    // MARK: Filter protocols
    void selectItemAtIndex(int64_t index) override;
    void selectAllItems() override;
    bool isItemAtIndexSelected(int64_t index) const override;
    bool isAllItemsSelected() const override;
    int64_t numberOfSelectedItems() const override;
    int64_t selectedItemIndex() const override;
    std::string titleForItemAtIndex(int64_t index) const override;
    std::shared_ptr<cg::Image> imageForItemAtIndex(int64_t index) override;
    std::shared_ptr<cg::Image> imageForItemAtIndexWithSize(int64_t index, fnd::Size size) override;
    fnd::ObjectPtr itemAtIndex(int64_t index) const override;
    bool isSingleSelect() const override { return false; }
    bool needsShowReset() const override { return false; }
    // Whether the store holds at least one category.
    bool isFilterSetted() const override;
    // Removes the stored selection, then selects everything.
    void reset() override;
    int64_t numberOfItems() const override { return static_cast<int64_t>(items_.size()); }
    bool showAllCell() const override { return true; }

    FilterFieldType fieldType() const override { return FilterFieldType::Categories; }
    std::string title() const override;
    std::string detailTitle() const override;

    std::string className() const override { return "CategoryFlatFilterDataSource"; }

    CategoryFlatFilterDataSource(bool showTypeSelector, int64_t flowType);

protected:
    // The store hooks: the stored selection (empty when nothing is stored or there is no key),
    // writing a selection, and removing the stored one.
    virtual CategoryList selectedItemsFromStore() const;
    virtual void saveSelectedItemsToStore(const CategoryList& categories);
    virtual void resetSelectedItemsFromStore();

    void setSettingsKeyPath(std::string keyPath) { keyPath_ = std::move(keyPath); }
    void setReportType(ReportType reportType) { reportType_ = reportType; }

private:
    // What a category stands for: its live subcategories, or itself.
    CategoryList standsFor(const std::shared_ptr<Categories>& category) const;
    bool contains(const std::shared_ptr<Categories>& category) const;
    void remove(const std::shared_ptr<Categories>& category);

    bool showTypeSelector_ = false;
    int64_t flowType_ = 0;
    std::string keyPath_;
    CategoryList items_;
    CategoryList selectedItems_;
    CategoryList incomeItems_;
    CategoryList expenseItems_;
};

}  // namespace orv
