#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/features/import/csv/CsvViewController.h"
#include "app/domain/import/csv/CsvFileParser.h"
#include "app/kit/uikit/cells/TitleTextCell.h"
#include "platform/ui/TableView.h"

namespace ui {
class TextView;
}

namespace orv {

class BalanceSectionHeader;

// A value row: the value as title and, below it from the leading edge (15 points, or 5 after
// the 24-point picture), what the value is tied to; a disclosure indicator.
class CsvTitleTextCell : public TitleTextCell {
public:
    static constexpr const char* kClassName = "CsvTitleTextCell";
    using TitleTextCell::TitleTextCell;
    void awakeFromNib() override;
    void layoutSubviews() override;
};

// The distinct values of one value column (accounts, transaction types, categories, classes,
// payees or second accounts, in that order of the chain) and what each is tied to: an existing
// object, "CreateNewTitle" (a new object named after the value) or "CsvPrameterNotUseRecord".
// The parser proposes the first ties; a tap opens the mapping list of the column's kind
// ("CsvGuidFilterListViewController", or "CsvFilterCategoryViewController" for categories, of
// the row's own flow). The screen works on a copy: Next stores it in the parser, Back drops it.
// Accessibility ids: "csv.value.N" (row N), "csv.next", "csv.back".
class CsvSelectValueViewController : public CsvViewController,
                                     public ui::TableViewDataSource,
                                     public ui::TableViewDelegate {
public:
    static constexpr const char* kClassName = "CsvSelectValueViewController";
    static constexpr const char* kCellIdentifier = "Cell";
    static constexpr const char* kHeaderIdentifier = "SectionHeader";
    static constexpr double kHeaderHeight = 25;
    static constexpr double kFooterHeight = 0.01;
    static constexpr double kImageSize = 24;

    using DetailValueHandler = std::function<void(std::optional<fnd::ObjectPtr>)>;

    using CsvViewController::CsvViewController;

    // The dictionary key of a shown row: the text without the label of its own flow's
    // " (%@)", and "CsvIncome" after it on an income row; other columns: the text itself.
    static std::string rowKey(const std::string& text, int32_t columnType, int32_t flow);
    // The header key of a value column's type; "" for others.
    static std::string headerKey(int32_t columnType);

    int64_t columnIndex() const { return columnIndex_; }
    // Keeps the index and loads the column when nothing is loaded yet.
    void setColumnIndex(int64_t index) override;
    int32_t columnType() const { return columnType_; }
    const std::vector<std::string>& dataArray() const { return dataArray_; }
    const CsvValueDictionary& valuesDictionary() const { return valuesDictionary_; }
    const std::vector<int32_t>& categoryTypeArray() const { return categoryTypeArray_; }
    const std::string& detailTitle() const { return detailTitle_; }
    const std::string& detailItemClass() const { return detailItemClass_; }
    // What the open list's answer goes to: an object, a null object (create new) or nothing
    // (not used) for the row last tapped.
    const DetailValueHandler& detailValueHandler() const { return detailValueHandler_; }
    int64_t detailFlowType() const { return detailFlowType_; }
    // The row's key (see rowKey).
    std::string keyForRow(int64_t row) const;
    // The flow of a category row: 1 income, 2 expense (also past the parser's list).
    int32_t flowForRow(int64_t row) const;

    int64_t controllerIndex() const override { return columnIndex_; }
    bool isValueStep() const override { return true; }
    void prepareNext() override;

    // Opens the row's mapping list.
    void selectRow(int64_t row);

    std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }
    void setTableView(std::weak_ptr<ui::TableView> table) { tableView_ = std::move(table); }
    std::shared_ptr<ui::TextView> infoTextView() const { return infoTextView_; }
    void setInfoTextView(std::shared_ptr<ui::TextView> text) { infoTextView_ = std::move(text); }
    std::shared_ptr<ui::View> typeTableHeader() const { return typeTableHeader_; }
    void setTypeTableHeader(std::shared_ptr<ui::View> header) { typeTableHeader_ = std::move(header); }
    const std::shared_ptr<BalanceSectionHeader>& headerView() const { return headerView_; }

    void viewDidLoad() override;
    void prepareForSegue(ui::StoryboardSegue& segue,
                         const std::shared_ptr<ui::Object>& sender) override;
    void applyTheme() override;

    int64_t numberOfSectionsInTableView(ui::TableView&) override { return 1; }
    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                           const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForHeaderInSection(ui::TableView& table,
                                                            int64_t section) override;
    std::optional<double> tableViewHeightForFooterInSection(ui::TableView& table,
                                                            int64_t section) override;
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView& table,
                                                              int64_t section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;

private:
    void localize();
    void loadData();
    void reloadHeader();
    void configureRow(CsvTitleTextCell& cell, int64_t row);
    void redrawRow(int64_t row);

    int64_t columnIndex_ = kNoIndex;
    int32_t columnType_ = 0;
    bool loaded_ = false;
    std::vector<std::string> dataArray_;
    CsvValueDictionary valuesDictionary_;
    std::vector<int32_t> categoryTypeArray_;
    std::string detailTitle_;
    std::string detailItemClass_;
    int64_t detailFlowType_ = 0;
    DetailValueHandler detailValueHandler_;
    std::shared_ptr<BalanceSectionHeader> headerView_;
    std::shared_ptr<ui::View> typeTableHeader_;
    std::shared_ptr<ui::TextView> infoTextView_;
    std::weak_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::BarButtonItem> nextButton_;
};

}  // namespace orv
