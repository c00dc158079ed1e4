/*
 * Edits a repetition in one table row of wheels, bound to a working copy. The copy is made in
 * setPeriodicity, handed to the cell when the table asks for the row, and written back in
 * doneButtonTap, which also leaves the screen and calls the return handler. The given periodicity
 * is held weakly, so the caller has to keep it alive until Done for the edit to reach it.
 */
#include "app/features/editor/editor/CustomPeriodicityViewController.h"

#include "app/core/model/Periodicity.h"
#include "app/features/editor/editor/PeriodicityPickerCell.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

namespace orv {

// Replaces both the target and the working copy, so edits made to an earlier copy are lost. Null
// clears both, and Done then writes nothing back. The wheels take the new copy when their row is
// next filled.
void CustomPeriodicityViewController::setPeriodicity(
    const std::shared_ptr<Periodicity>& periodicity) {
    periodicity_ = periodicity;
    editingPeriodicity_ =
        periodicity ? std::dynamic_pointer_cast<Periodicity>(periodicity->copyObject()) : nullptr;
}

void CustomPeriodicityViewController::viewDidLoad() {
    BaseScreen::viewDidLoad();
    auto table = ui::create<ui::TableView>(view()->bounds(), ui::TableViewStyle::Grouped);
    table->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    table->setAccessibilityIdentifier("customPeriodicity.table");
    table->setScrollEnabled(false);
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table->registerCellLayout(PeriodicityPickerCell::kClassName, kPickerCellIdentifier);
    view()->addSubview(table);
    // The view hierarchy owns the table; the member is weak, which is why users of tableView()
    // check it for null.
    tableView_ = table;
    UITableViewOVReusableCell::setCellArray(*table, {{kPickerCellIdentifier}});
    doneButton_ = ui::BarButtonItem::itemWithTitle(
        InterfaceLanguage::localizedString("DoneButtonTitle"), ui::BarButtonItemStyle::Done);
    doneButton_->setAccessibilityIdentifier("customPeriodicity.done");
    doneButton_->setAction(connections().guarded([this](ui::BarButtonItem&) { doneButtonTap(); }));
    navigationItem()->setRightBarButtonItem(doneButton_);
    // Data source and delegate are in place before the reload, which asks them for the row and its
    // height.
    auto me = self<CustomPeriodicityViewController>();
    table->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(me));
    table->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(me));
    table->reloadData();
}

// The button exists only after viewDidLoad has created it, so an earlier call sets just the title.
void CustomPeriodicityViewController::relabel() {
    setTitle(InterfaceLanguage::localizedString("CustomPeriodTitle"));
    if (doneButton_) {
        doneButton_->setTitle(InterfaceLanguage::localizedString("DoneButtonTitle"));
    }
}

void CustomPeriodicityViewController::applyTheme() {
    BaseScreen::applyTheme();
    if (auto table = tableView()) {
        UITableViewOVReusableCell::applyTheme(*table);
        // The reload fills the wheels from the working copy, not from the given periodicity, so a
        // theme change does not put the original values back.
        table->reloadData();
    }
}

int64_t CustomPeriodicityViewController::tableViewNumberOfRowsInSection(ui::TableView&, int64_t) {
    return 1;
}

ui::TableViewCellPtr CustomPeriodicityViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath&) {
    auto cell = table.dequeueReusableCellWithIdentifier(kPickerCellIdentifier);
    if (auto wheels = std::dynamic_pointer_cast<PeriodicityPickerCell>(cell)) {
        wheels->setForBudget(forBudget_);
        wheels->setItem(editingPeriodicity_);
        // The cell's answer is ignored because Done reads the working copy directly.
        wheels->setReturnHandler([] {});
    }
    return cell;
}

std::optional<double> CustomPeriodicityViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath&) {
    return kPickerRowHeight;
}

void CustomPeriodicityViewController::doneButtonTap() {
    // Locking once keeps the target alive through the whole method. If it is already gone, nothing
    // is copied, yet the screen still closes and the handler receives null.
    auto given = periodicity();
    if (given && editingPeriodicity_) {
        given->copyPropertyFromObject(*editingPeriodicity_);
    }
    if (auto navigation = navigationController()) {
        // For a budget, the screen beneath this one goes too: in a stack of four, the target is
        // index 4 - 3 = 1, so the top two screens are popped. With fewer than three screens there
        // is no such target, and only this one is popped, without animation.
        if (forBudget_) {
            const auto& stack = navigation->viewControllers();
            if (stack.size() < 3) {
                navigation->popViewControllerAnimated(false);
            } else {
                navigation->popToViewController(stack[stack.size() - 3], true);
            }
        } else {
            navigation->popViewControllerAnimated(true);
        }
    }
    if (returnPeriodicityHandler_) {
        // The handler is called through a local copy, so it stays valid even if the call replaces
        // the stored one or releases this screen.
        auto handler = returnPeriodicityHandler_;
        handler(given);
    }
}

}  // namespace orv
