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
#include "platform/ui/Switch.h"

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

void DetailSettingsViewController::registerLayout() {
    ui::Layouts::add(kClassName, buildDetailSettingsLayout);
}

void DetailSettingsViewController::didInit() {
    SettingsListScreen::didInit();
    // The tab bar stays on a tablet, where the list shows in a popover or a side column.
    setHidesBottomBarWhenPushed(!ui::Environment::current().isPad());
}

bool DetailSettingsViewController::isSelectedChoice(size_t row) const {
    // No current value marks nothing, not even a choice without a value.
    return row < dataArray_.size() && !selectedObject_.isNull() &&
           dataArray_[row].object == selectedObject_;
}

void DetailSettingsViewController::loadContent() {
    TableSection choices{{}, 0, {}, {}};
    for (const auto& choice : dataArray_) {
        // The handler may replace this list's configuration; it gets its own copy of the value.
        auto row = TableRow::actionRow({}, [this, chosen = choice.object] {
            if (selectHandler_) {
                selectHandler_(chosen);
            }
            if (auto navigation = navigationController()) {
                navigation->popViewControllerAnimated(true);
            }
        });
        row.title = choice.title;
        row.cellIdentifier = kCellIdentifier;
        choices.rows.push_back(std::move(row));
    }
    std::vector<TableSection> sections{std::move(choices)};
    if (info_) {
        sections.push_back(TableSection{{}, kHelpSectionHeight, footerView_, {}});
    }
    setSections(std::move(sections));
    if (footerLabel_) {
        footerLabel_->setFont(UIFontOrvane::floatingLabelFont());
        footerLabel_->setTextColor(UIColorOrvane::budgetLightTextColor());
        footerLabel_->setText(info_.value_or(std::string()));
    }
    SettingsListScreen::loadContent();
}

void DetailSettingsViewController::relabel() {
    setTitle(titleText_);
    UITableViewOVReusableCell::reloadDataAndCellsTransparent(*tableView());
}

void DetailSettingsViewController::applyTheme() {
    SettingsListScreen::applyTheme();
    if (footerLabel_) {
        footerLabel_->setTextColor(UIColorOrvane::budgetLightTextColor());
    }
}

void DetailSettingsViewController::registerCells(ui::TableView& table) {
    UITableViewOVReusableCell::ov_registerReusableCellClass<BaseTableCell>(table, kCellIdentifier);
}

void DetailSettingsViewController::configureCell(ui::TableViewCell& cell, const TableRow& row,
                                                 const ui::IndexPath& path) {
    auto* choice = dynamic_cast<BaseTableCell*>(&cell);
    if (!choice) {
        return;
    }
    choice->setUseCustomSelection(true);
    UITableViewCellExtentions::addCenterBottomSeparator(cell);
    cell.setAccessibilityIdentifier("settings.choice." + std::to_string(path.row));
    if (auto title = choice->titleLabel()) {
        title->setText(row.title);
    }
    cell.setAccessoryView(
        isSelectedChoice(static_cast<size_t>(path.row))
            ? ui::create<ui::ImageView>(cg::Image::imageNamed(kCheckMarkImageName))
            : nullptr);
}

}  // namespace orv
