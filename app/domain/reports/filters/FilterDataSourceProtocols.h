#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Geometry.h"
#include "platform/foundation/Object.h"

namespace cg {
class Image;
}

namespace orv {

class Categories;

// The kinds of filter field, by the numbers their rows are named by ("filter.row.<n>").
enum class FilterFieldType : int64_t {
    Classes = 0,
    Accounts = 1,
    Payees = 2,
    TransactionTypes = 3,
    Categories = 4,
    ClearedState = 5,
    Grouping = 6,
    ExportFormat = 7,
    Members = 8,
    DebtReportStep = 9,
};

// What a report's filter screen asks of one filter field: the values it may pick, which are
// picked, and whether the field narrows the report. Every change goes straight to the open
// profile's settings before the call returns; a source keeps no unsaved state.
//
// Indexes outside the list never fail: the sources ignore them or answer nothing.
class FilterDataSourceProtocol {
public:
    // The index answered when nothing is selected.
    static constexpr int64_t kNotFound = std::numeric_limits<int64_t>::max();

    virtual ~FilterDataSourceProtocol() = default;

    virtual void selectItemAtIndex(int64_t index) = 0;
    virtual void selectAllItems() = 0;
    virtual bool isItemAtIndexSelected(int64_t index) const = 0;
    virtual bool isAllItemsSelected() const = 0;
    virtual int64_t numberOfSelectedItems() const = 0;
    // The row of the last value selected; kNotFound with none.
    virtual int64_t selectedItemIndex() const = 0;
    virtual std::string titleForItemAtIndex(int64_t index) const = 0;
    virtual std::shared_ptr<cg::Image> imageForItemAtIndex(int64_t index) = 0;
    virtual std::shared_ptr<cg::Image> imageForItemAtIndexWithSize(int64_t index,
                                                                   fnd::Size size) = 0;
    // The value of the row: a record, or a number object for the fixed lists; none outside.
    virtual fnd::ObjectPtr itemAtIndex(int64_t index) const = 0;
    virtual bool isSingleSelect() const = 0;
    virtual bool needsShowReset() const = 0;
    virtual bool isFilterSetted() const = 0;
    virtual void reset() = 0;
    virtual int64_t numberOfItems() const = 0;
    virtual bool showAllCell() const = 0;
};

// The field as the report's filter screen lists it.
class ReportFilterFieldProtocol {
public:
    virtual ~ReportFilterFieldProtocol() = default;
    virtual FilterFieldType fieldType() const = 0;
    virtual std::string title() const = 0;
    // The current selection in a few words.
    virtual std::string detailTitle() const = 0;
};

// Switches shown above the values.
class ReportFilterSwitchProtocol {
public:
    virtual ~ReportFilterSwitchProtocol() = default;
    virtual std::string titleForSwitchAtIndex(int64_t index) const = 0;
    virtual bool valueForSwitchAtIndex(int64_t index) const = 0;
    virtual void valueChangedAtSwitchWithIndex(int64_t index, bool value) = 0;
    virtual int64_t numberOfSwitchItems() const = 0;
};

// Values grouped in titled sections; the flat item indexes run across the sections in order.
class SectionalFilterDataSourceProtocol {
public:
    virtual ~SectionalFilterDataSourceProtocol() = default;
    virtual int64_t numberOfSections() const = 0;
    virtual int64_t numberOfItemsInSection(int64_t section) const = 0;
    // The flat item index of a row of a section.
    virtual int64_t itemIndexForIndexPath(int64_t row, int64_t section) const = 0;
    virtual std::string titleForHeaderInSection(int64_t section) const = 0;
};

// What the category filter screen needs beyond the value protocol: the flat lists of each flow
// (each top-level category followed by its subcategories) and whether the screen offers both
// flows. With the selector shown the item indexes run over the expense list, then the income
// list; without it over the list of `flowType`.
class CategoryFilterDataSourceProtocol {
public:
    using CategoryList = std::vector<std::shared_ptr<Categories>>;
    virtual ~CategoryFilterDataSourceProtocol() = default;
    virtual bool showTypeSelector() const = 0;
    // 1 income, 2 expense.
    virtual int32_t flowType() const = 0;
    virtual CategoryList incomeItems() const = 0;
    virtual CategoryList expenseItems() const = 0;
};

}  // namespace orv
