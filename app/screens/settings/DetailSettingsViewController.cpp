#include "app/screens/settings/DetailSettingsViewController.h"

#include "app/screens/settings/SettingsListSupport.h"
#include "app/uikit/cells/BaseTableCell.h"
#include "app/uikit/cells/UITableViewCellExtentions.h"
#include "app/uikit/cells/UITableViewOVReusableCell.h"
#include "app/uikit/views/UIColorOrvane.h"
#include "app/uikit/views/UIFontOrvane.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Environment.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"

namespace orv {
namespace {

namespace resize = ui::Autoresizing;

constexpr double kHelpInset = 15;

// The list's interface file: a plain table filling the screen, and the help view (held by the
// screen, shown as the header of the help section) with its label.
ui::Layouts::TopLevelObjects buildDetailSettingsLayout(ui::LayoutContext& context) {
    auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
    auto table = makeListTable(context, *root, ui::TableViewStyle::Plain, "settings.choices");

    const double width = root->bounds().size.width;
    auto footer = context.make<ui::View>(
        fnd::Rect(0, 0, width, DetailSettingsViewController::kHelpSectionHeight));
    footer->setBackgroundColor(cg::Color::clear());
    auto label = context.make<ui::Label>(
        fnd::Rect(kHelpInset, kHelpInset, width - 2 * kHelpInset,
                  DetailSettingsViewController::kHelpSectionHeight - 2 * kHelpInset));
    label->setAutoresizingMask(resize::FlexibleWidth | resize::FlexibleHeight);
    label->setNumberOfLines(0);
    label->setAccessibilityIdentifier("settings.choices.help");
    footer->addSubview(label);

    if (auto owner = context.ownerAs<DetailSettingsViewController>()) {
        owner->setTableView(table);
        owner->setFooterView(footer);
        owner->setFooterLabel(label);
    }
    return {root};
}

}  // namespace

DetailSettingsViewController::DetailSettingsViewController() = default;

DetailSettingsViewController::~DetailSettingsViewController() {
    UIViewControllerOrvane::removeThemeTarget(*this);
}

void DetailSettingsViewController::registerLayout() {
    ui::Layouts::add(kClassName, buildDetailSettingsLayout);
}

void DetailSettingsViewController::didInit() {
    ViewController::didInit();
    // The tab bar stays on a tablet, where the list shows in a popover or a side column.
    setHidesBottomBarWhenPushed(!ui::Environment::current().isPad());
}

bool DetailSettingsViewController::isSelectedChoice(size_t row) const {
    // No current value marks nothing, not even a choice without a value.
    return row < dataArray_.size() && !selectedObject_.isNull() &&
           dataArray_[row].object == selectedObject_;
}

// MARK: life cycle

void DetailSettingsViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    UIViewControllerOrvane::addThemeTarget(*this);
    auto table = tableView();
    if (!table) {
        return;
    }
    table->setBackgroundColor(cg::Color::clear());
    auto screen = self<DetailSettingsViewController>();
    table->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(screen));
    table->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(screen));
    if (footerLabel_) {
        footerLabel_->setFont(UIFontOrvane::floatingLabelFont());
        footerLabel_->setTextColor(UIColorOrvane::budgetLightTextColor());
        footerLabel_->setText(info_.value_or(std::string()));
    }
    setTitle(titleText_);
    UITableViewOVReusableCell::ov_registerReusableCellClass<BaseTableCell>(*table, kCellIdentifier);
    UITableViewOVReusableCell::reloadDataAndCellsTransparent(*table);
}

void DetailSettingsViewController::applyTheme() {
    ViewController::applyTheme();
    if (footerLabel_) {
        footerLabel_->setTextColor(UIColorOrvane::budgetLightTextColor());
    }
    if (auto table = tableView()) {
        UITableViewOVReusableCell::applyTheme(*table);
    }
}

// MARK: table

int64_t DetailSettingsViewController::numberOfSectionsInTableView(ui::TableView&) {
    return info_ ? 2 : 1;
}

int64_t DetailSettingsViewController::tableViewNumberOfRowsInSection(ui::TableView&,
                                                                     int64_t section) {
    return section == 0 ? static_cast<int64_t>(dataArray_.size()) : 0;
}

ui::TableViewCellPtr DetailSettingsViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
    auto cell = std::dynamic_pointer_cast<BaseTableCell>(
        table.dequeueReusableCellWithIdentifier(kCellIdentifier, path));
    if (!cell) {
        cell = ui::create<BaseTableCell>(ui::TableViewCellStyle::Default, kCellIdentifier);
    }
    const auto row = static_cast<size_t>(path.row);
    cell->setUseCustomSelection(true);
    UITableViewCellExtentions::addCenterBottomSeparator(*cell);
    cell->setAccessibilityIdentifier("settings.choice." + std::to_string(row));
    if (auto title = cell->titleLabel()) {
        title->setText(row < dataArray_.size() ? dataArray_[row].title : std::string());
    }
    cell->setAccessoryView(isSelectedChoice(row) ? ui::create<ui::ImageView>(
                                                       cg::Image::imageNamed(kCheckMarkImageName))
                                                 : nullptr);
    return cell;
}

std::optional<double> DetailSettingsViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath&) {
    return UITableViewOVReusableCell::defaultRowHeight();
}

std::optional<double> DetailSettingsViewController::tableViewHeightForHeaderInSection(
    ui::TableView&, int64_t section) {
    return section == 1 ? kHelpSectionHeight : 0;
}

std::shared_ptr<ui::View> DetailSettingsViewController::tableViewViewForHeaderInSection(
    ui::TableView&, int64_t section) {
    return section == 1 ? footerView_ : nullptr;
}

void DetailSettingsViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                                    const ui::IndexPath& path) {
    UITableViewOVReusableCell::animationDeselectRowAtIndexPath(table, path, nullptr);
    const auto row = static_cast<size_t>(path.row);
    if (path.section != 0 || row >= dataArray_.size()) {
        return;
    }
    // The handler may replace this list's configuration; it gets its own copy of the value.
    const fnd::Value chosen = dataArray_[row].object;
    if (selectHandler_) {
        selectHandler_(chosen);
    }
    if (auto navigation = navigationController()) {
        navigation->popViewControllerAnimated(true);
    }
}

}  // namespace orv
