#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/features/import/csv/CsvViewController.h"
#include "app/domain/import/csv/CsvFileParser.h"
#include "app/kit/uikit/pickers/SelectCell.h"
#include "platform/ui/TableView.h"

namespace ui {
class TextView;
}

namespace orv {

class Balance;
class TitleTextCell;

// The date row of the required values: the date in the medium style in the tint colour, or
// nothing (in the light text colour) without one.
class CsvSelectDateCell : public SelectDateCell {
public:
    static constexpr const char* kClassName = "CsvSelectDateCell";
    using SelectDateCell::SelectDateCell;
    void showDate(std::optional<fnd::Date> date);
    void awakeFromNib() override;
    void applyTheme() override;
};

// The values every transaction needs and the file lacks (`missingRequiredTypes`, in its order):
// the account, the date (today unless changed), the second account of transfers. Next stays off
// until each has a value and merges them into the parser; Back drops them. The account row
// lists cash accounts and cards, the second-account row every account; an open date picker
// closes before a list opens.
// Accessibility ids: "csv.required.account", "csv.required.secondAccount",
// "csv.required.date", "csv.next", "csv.back".
class CsvRequiredValueViewController : public CsvViewController,
                                       public ui::TableViewDataSource,
                                       public ui::TableViewDelegate {
public:
    static constexpr const char* kClassName = "CsvRequiredValueViewController";
    static constexpr const char* kCellIdentifier = "Cell";
    static constexpr const char* kDateCellIdentifier = "DateCell";
    static constexpr double kImageSize = 24;

    using CsvViewController::CsvViewController;

    // Keeps the parser and takes its missing types as the rows.
    void setFileParser(std::shared_ptr<CsvFileParser> parser) override;

    const std::vector<int32_t>& typesArray() const { return typesArray_; }
    const CsvMissingData& missingDataDictionary() const { return missingData_; }
    // Whether the type has a value here.
    bool hasValueForType(int32_t type) const;
    // Stores a value as the lists and the date row do.
    void setAccount(const std::shared_ptr<Balance>& account, bool second);
    void setDate(const fnd::Date& date);

    int64_t controllerIndex() const override { return -1; }
    bool isValueStep() const override { return true; }
    void prepareNext() override;
    void checkEnabledNextButton();
    void configureTableViewForMissingTypes();
    // Opens the account list of an account row (`second`: the second account's).
    void openAccountList(bool second);

    std::shared_ptr<ui::BarButtonItem> nextButton() const { return nextButton_; }
    std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }
    void setTableView(std::weak_ptr<ui::TableView> table) { tableView_ = std::move(table); }
    std::shared_ptr<ui::TextView> infoTextView() const { return infoTextView_; }
    void setInfoTextView(std::shared_ptr<ui::TextView> text) { infoTextView_ = std::move(text); }
    std::shared_ptr<ui::View> tableHeader() const { return tableHeader_.lock(); }
    void setTableHeader(std::weak_ptr<ui::View> header) { tableHeader_ = std::move(header); }
    const std::shared_ptr<CsvSelectDateCell>& dateCell() const { return dateCell_; }
    const std::vector<ui::TableViewCellPtr>& cells() const { return cells_; }

    void viewDidLoad() override;
    void applyTheme() override;

    int64_t numberOfSectionsInTableView(ui::TableView&) override { return 1; }
    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                           const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForFooterInSection(ui::TableView& table,
                                                            int64_t section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
    void tableViewWillDisplayCell(ui::TableView& table, ui::TableViewCell& cell,
                                  const ui::IndexPath& path) override;

private:
    void localize();
    void configureAccountRow(TitleTextCell& cell, const std::shared_ptr<Balance>& account);
    void fitHeader();

    std::vector<int32_t> typesArray_;
    CsvMissingData missingData_;
    std::shared_ptr<TitleTextCell> accountCell_;
    std::shared_ptr<TitleTextCell> secondAccountCell_;
    std::shared_ptr<CsvSelectDateCell> dateCell_;
    std::vector<ui::TableViewCellPtr> cells_;
    std::weak_ptr<ui::TableViewCell> selectedCell_;
    std::shared_ptr<ui::TextView> infoTextView_;
    std::weak_ptr<ui::View> tableHeader_;
    std::weak_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::BarButtonItem> nextButton_;
};

}  // namespace orv
