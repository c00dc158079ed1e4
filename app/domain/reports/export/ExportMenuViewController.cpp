/*
 * Builds a full-size table of export choices and hands the tapped row index to a callback.
 * viewDidLoad creates the table, makes this controller its data source and delegate, and registers
 * for theme changes. Cells take their tint when they are configured, so a theme change reloads the
 * table to colour them again. The destructor undoes the theme registration.
 */
#include "app/domain/reports/export/ExportMenuViewController.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/kit/uikit/cells/BaseTableCell.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/ui/Label.h"

namespace orv {

namespace export_menu {

// Indexed by row, so the order must match the row numbers the return handler expects. Raising
// kRowCount without adding a title here would leave a null entry.
constexpr const char* kRowTitles[ExportMenuViewController::kRowCount] = {
    "PrintPieChartReportTitle", "EmailButtonClick", "iTunesButtonTitle"};
constexpr double kSeparatorInset = 15;

}  // namespace export_menu

ExportMenuViewController::~ExportMenuViewController() {
    // The flag is set only at the end of viewDidLoad, so a controller whose view never loaded
    // skips the removal.
    if (followsTheme_) {
        UIViewControllerOrvane::removeThemeTarget(*this);
    }
}

void ExportMenuViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    auto table = ui::create<ui::TableView>(view()->bounds());
    table->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    table->registerCellClass<BaseTableCell>(kCellIdentifier);
    table->setRowHeight(ui::TableView::kDefaultRowHeight);
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    std::weak_ptr<ExportMenuViewController> weak = self<ExportMenuViewController>();
    table->setDataSource(weak);
    table->setDelegate(weak);
    view()->addSubview(table);
    // The member is a weak reference, so the table lasts only while something else, such as the
    // view hierarchy, holds it.
    tableView_ = table;
    UIViewControllerOrvane::addThemeTarget(*this);
    followsTheme_ = true;
}

void ExportMenuViewController::applyTheme() {
    ViewController::applyTheme();
    // Null until viewDidLoad has stored the table, so an earlier theme call reloads nothing.
    if (auto table = tableView()) {
        table->reloadData();
    }
}

int64_t ExportMenuViewController::tableViewNumberOfRowsInSection(ui::TableView&, int64_t) {
    return kRowCount;
}

ui::TableViewCellPtr ExportMenuViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
    auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier);
    // Keeps the title lookup within rows 0 to 2; row 3, for instance, gets its cell back
    // unconfigured.
    if (!cell || path.row < 0 || path.row >= kRowCount) {
        return cell;
    }
    if (auto base = std::dynamic_pointer_cast<BaseTableCell>(cell)) {
        base->setUseCustomSelection(true);
    }
    if (auto label = cell->textLabel()) {
        label->setText(localizedText(export_menu::kRowTitles[path.row]));
        label->setTextAlignment(fnd::TextAlignment::Center);
        if (auto tint = UIColorOrvane::tintColor()) {
            label->setTextColor(*tint);
        }
    }
    // A reused cell may come from another row, so both branches set the separator's hidden state
    // explicitly.
    if (path.row == 0) {
        if (auto separator = UITableViewCellExtensions::topSeparator(*cell)) {
            separator->setHidden(true);
        }
    } else {
        const double inset = export_menu::kSeparatorInset;
        UITableViewCellExtensions::addTopSeparatorWithInsets(*cell, {0, inset, 0, inset});
        if (auto separator = UITableViewCellExtensions::topSeparator(*cell)) {
            separator->setHidden(false);
        }
    }
    return cell;
}

void ExportMenuViewController::tableViewDidSelectRowAtIndexPath(ui::TableView&,
                                                                const ui::IndexPath& path) {
    // Calling an empty std::function would throw, so a tap without a handler does nothing.
    if (returnHandler_) {
        returnHandler_(path.row);
    }
}

}  // namespace orv
