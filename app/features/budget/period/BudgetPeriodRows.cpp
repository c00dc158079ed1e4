/*
 * Turns table row numbers into budget period content and builds the matching cells. Nothing is
 * stored here: the caller hands in the titles, the picker flag and the period, so the same titles
 * and flag must be used for the count, the heights and the cells of one table state. A periodicity
 * row is tied to its type through its title text, which Periodicity converts to a number.
 * registerCells has to run before cellForRow, which dequeues by the same identifiers; button taps
 * and picked dates go back through the Actions callbacks.
 */
#include "app/features/budget/period/BudgetPeriodRows.h"

#include "app/domain/ledger/budgets/BudgetPeriod.h"
#include "app/core/model/Periodicity.h"
#include "app/kit/uikit/cells/BaseTableCell.h"
#include "app/kit/uikit/cells/ButtonCell.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/pickers/SelectCell.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/TextField.h"

namespace orv {

void BudgetPeriodRows::registerCells(ui::TableView& table) {
    table.registerCellClass<BaseTableCell>(kCell);
    table.registerCellLayout(SelectPickerCell::kClassName, kPickerCell);
    table.registerCellLayout(ButtonCell::kClassName, kButtonCell);
}

std::vector<std::string> BudgetPeriodRows::periodicityTitles() {
    return Periodicity::settingsTitleBudgetArray();
}

std::optional<std::string> BudgetPeriodRows::titleForRow(const std::vector<std::string>& titles,
                                                         int64_t row, bool pickerOpen) {
    // Removes the rows above the titles. With the picker closed, row 1 gives 1 - 1 - 0 = 0, the
    // first title; with it open, that title sits on row 2, as 2 - 1 - 1 = 0.
    const int64_t index = row - 1 - (pickerOpen ? 1 : 0);
    // The range test also turns away negative rows and rows past the last title, so the cast to
    // size_t below cannot wrap.
    if (row == 0 || isPickerRow(row, pickerOpen) || index < 0 ||
        index >= static_cast<int64_t>(titles.size())) {
        return std::nullopt;
    }
    return titles[static_cast<size_t>(index)];
}

std::optional<int64_t> BudgetPeriodRows::typeForRow(const std::vector<std::string>& titles,
                                                    int64_t row, bool pickerOpen) {
    auto title = titleForRow(titles, row, pickerOpen);
    if (!title) {
        return std::nullopt;
    }
    return Periodicity::convertStringToPeriodicityType(*title);
}

std::optional<ui::IndexPath> BudgetPeriodRows::indexPathForPeriodicityType(
    const std::vector<std::string>& titles, int64_t type, bool pickerOpen) {
    for (size_t i = 0; i < titles.size(); ++i) {
        // The first title whose type matches wins. The row is the inverse of the offset in
        // titleForRow: a match at i = 2 is row 3 with the picker closed and row 4 with it open.
        if (Periodicity::convertStringToPeriodicityType(titles[i]) == type) {
            return ui::IndexPath::forRow(static_cast<int64_t>(i) + 1 + (pickerOpen ? 1 : 0), 0);
        }
    }
    return std::nullopt;
}

double BudgetPeriodRows::heightForRow(int64_t row, bool pickerOpen) {
    if (isPickerRow(row, pickerOpen)) {
        return kPickerRowHeight;
    }
    const double form = UITableViewOVReusableCell::defaultRowHeight();
    return row == 0 ? form - 10 : form;
}

ui::TableViewCellPtr BudgetPeriodRows::cellForRow(ui::TableView& table, int64_t row,
                                                  bool pickerOpen, BudgetPeriod& period,
                                                  const std::vector<std::string>& titles,
                                                  const Actions& actions, bool separatorOnLastRow) {
    const cg::Color tint = UIColorOrvane::tintColor().value_or(cg::Color::black());
    if (row == 0) {
        auto cell = table.dequeueReusableCellWithIdentifier(kButtonCell);
        if (auto buttonCell = std::dynamic_pointer_cast<ButtonCell>(cell)) {
            const bool day = period.periodicityType() == 1;
            if (auto button = buttonCell->button()) {
                button->setTitle(period.customPeriodTitle(), ui::ControlStates::Normal);
                button->setTitleColor(tint, ui::ControlStates::Normal);
                button->setBackgroundColor(cg::Color::clear());
                button->setEnabled(!day);
                button->setAccessibilityIdentifier("budgetPeriod.range");
            }
            // Copied because the tap handler outlives the actions reference, which is valid just
            // for this call.
            auto toggle = actions.toggleDatePicker;
            // The type is captured by value, so the button follows the type it was configured with
            // until row 0 is reloaded. Code that changes the type must reload that row.
            const int32_t type = period.periodicityType();
            buttonCell->setButtonTap([toggle, type] {
                if (type != 1 && toggle) {
                    toggle();
                }
            });
        }
        if (cell) {
            cell->setTintColor(tint);
        }
        return cell;
    }
    if (isPickerRow(row, pickerOpen)) {
        auto cell = table.dequeueReusableCellWithIdentifier(kPickerCell);
        if (auto picker = std::dynamic_pointer_cast<SelectPickerCell>(cell)) {
            std::vector<PickerItem> items;
            for (const auto& value : period.customPeriodPickerValues()) {
                items.push_back({value.title, fnd::Value(value.object)});
            }
            picker->setItemsArray(std::move(items));
            if (period.startDate()) {
                picker->setObject(fnd::Value(*period.startDate()));
            }
            picker->setUserInteractionEnabled(true);
            // The row is the wheel itself, filling it; the select row's text line is not used.
            if (auto field = picker->textField()) {
                field->setHidden(true);
            }
            if (auto wheel = picker->listPicker()) {
                // The cell may not have its final size yet; the flexible width and height keep the
                // wheel filling the content view when the row is laid out later.
                wheel->setFrame(picker->contentView()->bounds());
                wheel->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                           ui::Autoresizing::FlexibleHeight);
                wheel->setHidden(false);
                wheel->setAlpha(1);
            }
            picker->setClipsToBounds(true);
            auto pick = actions.pickStartDate;
            picker->setValueChangedHandler([pick](const fnd::Value& value) {
                // A value that holds no date is dropped, and so is a pick when the caller supplied
                // no action.
                if (const fnd::Date* date = value.date(); date && pick) {
                    pick(*date);
                }
            });
        }
        if (cell) {
            cell->setTintColor(tint);
        }
        return cell;
    }
    auto cell = table.dequeueReusableCellWithIdentifier(kCell);
    if (!cell) {
        return cell;
    }
    const auto title = titleForRow(titles, row, pickerOpen);
    if (auto label = cell->textLabel()) {
        label->setText(title.value_or(""));
        label->setTextColor(tint);
        label->setTextAlignment(fnd::TextAlignment::Natural);
    }
    // Compares types rather than texts. A row without a title is never checked, because the
    // missing title ends the test before the conversion.
    const bool checked =
        title && Periodicity::convertStringToPeriodicityType(*title) == period.periodicityType();
    if (checked) {
        auto mark = cg::Image::imageNamed("checkMark-left");
        auto view = ui::create<ui::ImageView>(mark);
        view->setTintColor(tint);
        cell->setAccessoryView(view);
    } else {
        // A reused cell may still carry the check mark of the row it showed before, so it has to
        // be cleared here.
        cell->setAccessoryView(nullptr);
    }
    if (auto base = std::dynamic_pointer_cast<BaseTableCell>(cell)) {
        base->setUseCustomSelection(true);
    }
    // With 6 titles and the picker open there are 8 rows, so row 7 is the last. Both branches act
    // on the separator because a reused cell may come from another position.
    const bool last = row == rowCount(titles.size(), pickerOpen) - 1;
    if (last && !separatorOnLastRow) {
        UITableViewCellExtensions::removeCenterBottomSeparator(*cell);
    } else {
        UITableViewCellExtensions::addCenterBottomSeparator(*cell);
    }
    cell->setTintColor(tint);
    // The identifier ends in the type, not the row, so it stays the same when the open picker
    // shifts the rows: type 3 gives "budgetPeriod.type.3".
    cell->setAccessibilityIdentifier(
        "budgetPeriod.type." +
        std::to_string(title ? Periodicity::convertStringToPeriodicityType(*title) : 0));
    return cell;
}

}  // namespace orv
