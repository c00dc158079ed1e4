// The row actions of TodayViewController: one open row, the buttons' actions, the action sheet
// and the removal of a paid or deleted row.

#include "extensions/today/TodayViewController.h"
#include "extensions/today/views/CategoryView.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/today/ExtensionContext.h"

namespace orv {
namespace today_actions {

// Types handed to saveAction with one number whose meaning depends on them: for a reschedule the
// days to move by, for a delete 1 for this and later occurrences or 0 for this one alone.
constexpr int64_t kRescheduleType = 2;
constexpr int64_t kDeleteType = 3;

std::string localized(const std::string& key) {
    return fnd::Bundle::mainBundle().localizedString(key);
}

// The days a "later" answer moves the payment by: tomorrow, in three days, next week.
int64_t laterDays(int64_t button) {
    // Buttons count from 1 in the order of the sheet's titles. Cancel, 0, has to be handled before
    // this call, because the default would turn it into 7 days.
    switch (button) {
        case 1: return 1;
        case 2: return 3;
        default: return 7;
    }
}

}  // namespace today_actions

void TodayViewController::todayCellDidExpand(today::TodayTableViewCell& cell) {
    // The same cell reporting again changes nothing, so its payment stays the current one.
    if (lastExpandedCell_.get() == &cell) {
        return;
    }
    // The previous row may already have closed itself on a tap; then there is nothing to slide
    // back.
    if (lastExpandedCell_ && lastExpandedCell_->isExpandedState()) {
        lastExpandedCell_->setIsExpandedState(false);
        std::weak_ptr<today::TodayTableViewCell> weak = lastExpandedCell_;
        ui::View::animateWithDuration(
            today::TodayTableViewCell::kSlideDuration, 0, ui::AnimationOption::CurveEaseOut,
            [weak] {
                if (auto row = weak.lock()) {
                    row->applyExpandedState(false);
                }
            },
            nullptr);
    }
    lastExpandedCell_ = cell.self<today::TodayTableViewCell>();
    currentTransaction_ = cell.item();
}

void TodayViewController::todayCell(today::TodayTableViewCell& /*cell*/,
                                    const TodayTransactionAction& action) {
    // Without a current payment the buttons have nothing to act on.
    if (!currentTransaction_) {
        return;
    }
    using Kind = TodayTransactionAction::Kind;
    switch (action.kind) {
        case Kind::later: showActionSheet(action); return;
        case Kind::remove:
            // A repeating plan must first ask which occurrences to delete; a single plan has one,
            // so it goes on to the immediate path that a paid row takes.
            if (!currentTransaction_->isSinglePlan) {
                showActionSheet(action);
                return;
            }
            break;
        case Kind::paid: break;
        case Kind::info: TodayWidgetLogic::perform(action, *currentTransaction_, context()); return;
    }
    // Holds its own reference: the row's removal erases the payment from the array while still
    // working with it.
    const auto transaction = currentTransaction_;
    TodayWidgetLogic::perform(action, *transaction, context());
    removeTransactionRow(*transaction);
}

void TodayViewController::showActionSheet(const TodayTransactionAction& action) {
    // Kept because the sheet answers with a button number only, which means different things for
    // later and delete.
    currentAction_ = action;
    mainTableView()->setHidden(true);
    categoryView()->setHidden(true);
    const std::string title = currentTransaction_->name + ": " + currentTransaction_->amount;
    if (actionSheet_) {
        actionSheet_->removeFromSuperview();
    }
    actionSheet_ = today::TodayActionSheetView::loadFromNib();
    if (!actionSheet_) {
        return;
    }
    view()->addSubview(actionSheet_);
    using namespace today_actions;
    if (action.kind == TodayTransactionAction::Kind::later) {
        // The order of the titles fixes the button numbers that actionSheetDidSelectButton
        // decodes.
        actionSheet_->configure(title, self<TodayViewController>(), localized("ResheduleTomorrow"),
                                localized("Reshedule3Days"), localized("ResheduleNextWeek"));
    } else {
        actionSheet_->configure(title, self<TodayViewController>(),
                                localized("DeleteFutureEnteres"),
                                localized("DeleteCurrentPlanButtonTitle"), std::nullopt);
    }
    actionSheet_->setFrame(
        fnd::Rect(0, 0, view()->bounds().size.width, preferredContentSize().height));
    updateLayout();
}

void TodayViewController::actionSheetDidSelectButton(int64_t button) {
    // A reload while the sheet showed cleared what it was asked for: nothing is recorded, and
    // the sheet closes so that the widget is not left with a sheet that does nothing.
    if (!currentAction_ || !currentTransaction_) {
        closeActionSheet();
        return;
    }
    if (button != 0) {
        using namespace today_actions;
        // Button 2 records 3 days for later, but 0, this occurrence only, for delete.
        if (currentAction_->kind == TodayTransactionAction::Kind::later) {
            TodayWidgetLogic::saveAction(kRescheduleType, *currentTransaction_, laterDays(button));
        } else {
            TodayWidgetLogic::saveAction(kDeleteType, *currentTransaction_, button == 1 ? 1 : 0);
        }
        // Must follow saveAction, since the reload clears the current payment. It skips the
        // refresh because closeActionSheet does one.
        loadTodayData(false);
    }
    closeActionSheet();
}

// Every answer ends here, cancel and stale ones included. The sheet and its action are dropped
// before the refresh.
void TodayViewController::closeActionSheet() {
    categoryView()->setHidden(false);
    mainTableView()->setHidden(false);
    if (actionSheet_) {
        actionSheet_->removeFromSuperview();
    }
    actionSheet_.reset();
    currentAction_.reset();
    refreshView();
}

void TodayViewController::removeTransactionRow(const TodayTransaction& transaction) {
    auto table = mainTableView();
    // Counted before the erase, to compare with the count after it. With a limit of 3, five
    // payments give 3 and 3, so a row is inserted at 2; three payments give 3 and 2, so none is.
    const int64_t before = visibleRowCount();
    const int64_t index = transaction.index;
    // The array and the rows change within one batch, so the table's row count agrees with the
    // data when it ends.
    table->beginUpdates();
    if (index >= 0 && index < int64_t(transactionsArray_.size())) {
        transactionsArray_.erase(transactionsArray_.begin() + std::ptrdiff_t(index));
    }
    table->deleteRowsAtIndexPaths({ui::IndexPath::forRow(index, 0)},
                                  ui::TableViewRowAnimation::Fade);
    const int64_t after = visibleRowCount();
    if (!transactionsArray_.empty() || !context() || !isCompact()) {
        // The list was cut at its limit: the next payment moves up into the last row.
        if (after == before) {
            table->insertRowsAtIndexPaths({ui::IndexPath::forRow(before - 1, 0)},
                                          ui::TableViewRowAnimation::Bottom);
        }
    } else {
        // The last payment went in compact mode: the add row goes with it.
        table->deleteRowsAtIndexPaths({ui::IndexPath::forRow(index + 1, 0)},
                                      ui::TableViewRowAnimation::Fade);
    }
    table->endUpdates();
    // The table may hand the same cell to another row; were it still remembered,
    // todayCellDidExpand would return early and keep the removed payment as current.
    lastExpandedCell_.reset();
    std::weak_ptr<TodayViewController> weak = self<TodayViewController>();
    // Until this refresh the payments behind the removed one keep their old index: with row 1
    // gone, the payment now at position 1 still says 2.
    fnd::DispatchQueue::main().asyncAfter(kRenumberDelay, [weak] {
        if (auto controller = weak.lock()) {
            controller->refreshView();
        }
    });
}

}  // namespace orv
