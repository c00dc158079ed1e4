// The editor as a peek preview and its actions, the keyboard rules of the note row and of
// amount entry, the removal of a split line, and the debug line written after a save.

#include <algorithm>

#include "app/core/foundation/analytics/AnalyticsNames.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/TransactionType.h"
#include "app/features/editor/editor/EditorHooks.h"
#include "app/features/editor/editor/OVEditTransactionViewModel.h"
#include "app/features/editor/editor/TransactionViewController_v2.h"
#include "app/kit/ledger/editing/AmountTextFieldCell.h"
#include "app/kit/ledger/editing/CategoryAmountTableViewCell.h"
#include "app/kit/ledger/editing/SplitTotalView.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/ProfileDatabaseHooks.h"
#include "app/kit/uikit/cells/TextViewCell.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Application.h"
#include "platform/ui/Environment.h"
#include "platform/ui/FloatingLabelTextView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"

namespace orv {

namespace {

using V = TransactionViewController_v2;

std::string peekText(const std::string& key) {
    return InterfaceLanguage::localizedString(key);
}

// An action that acts only on a previewed editor.
std::shared_ptr<ui::PreviewAction> editorAction(const std::string& key,
                                                ui::PreviewActionStyle style,
                                                std::function<void(V& editor)> act) {
    // The cast is the guard: performed on a controller of another class, the action does nothing,
    // so an act passed in may count on getting a real editor.
    return ui::PreviewAction::actionWithTitle(
        peekText(key), style,
        [act = std::move(act)](ui::PreviewAction&, ui::ViewController& shown) {
            if (auto editor = dynamic_cast<V*>(&shown)) {
                act(*editor);
            }
        });
}

}  // namespace

// The peek's reschedule and delete actions ask for the logic through this when they are performed,
// on the editor they are performed on, and test the result for null before using it.
std::shared_ptr<TransactionLogic> TransactionViewController_v2::transactionLogicForActions() const {
    return transactionLogic();
}

// MARK: peek

void TransactionViewController_v2::setIsPreviewing(bool previewing) {
    BaseScreen::setIsPreviewing(previewing);
    // Rows exist only once the view is loaded, and they are rebuilt from the stored item. With
    // either one missing, just the base class's flag changes.
    if (isViewLoaded() && item_) {
        configureTableViewDataSourceForTransaction(item_, true);
    }
}

// Collects the actions in the order pay, later, copy, delete, from the state of the stored
// transaction at the first call. The actions hold that transaction by shared pointer, so it stays
// alive as long as they do.
std::vector<std::shared_ptr<ui::PreviewAction>> TransactionViewController_v2::previewActionItems() {
    // The first result is kept, even an empty one. Later calls return it as it is and do not reach
    // the tint change at the end.
    if (previewActionItemsArray_) {
        return *previewActionItemsArray_;
    }
    std::vector<std::shared_ptr<ui::PreviewAction>> actions;
    // Without a stored transaction, or on an imported line, the block below is skipped and the
    // list stays empty.
    auto stored = item_;
    if (stored && !isImported_) {
        const int32_t classType = stored->transactionClassType();
        // Read once: the delete action below captures this value, so it follows the state the peek
        // was built with even if the transaction is registered before the action is performed.
        const bool registered = stored->isRegistered();
        if (classType == Transaction::kClassPlanned || classType == Transaction::kClassAutomatic) {
            actions.push_back(editorAction("MarkAsPaidButton", ui::PreviewActionStyle::Default,
                                           [stored](V& editor) { editor.payTransaction(stored); }));
        }
        // A date can be moved only for something still to come, so registered transactions and
        // templates get no group. A planned or automatic transaction gets both the pay action and
        // this group.
        if (!registered && classType != Transaction::kClassFrequent) {
            std::vector<std::shared_ptr<ui::PreviewAction>> later;
            struct Shift {
                const char* key;
                int64_t days;
            };
            // The numbers are days handed to resheduleTransaction. The three actions stand in this
            // order inside the group.
            for (const Shift shift : {Shift{"ResheduleTomorrow", 1}, Shift{"Reshedule3Days", 3},
                                      Shift{"ResheduleNextWeek", 7}}) {
                const int64_t days = shift.days;
                later.push_back(editorAction(
                    shift.key, ui::PreviewActionStyle::Default, [stored, days](V& editor) {
                        // The logic is taken while the editor is at hand, but the move itself
                        // waits for the next turn of the main queue. The queued block owns both
                        // the logic and the transaction, so it does not need the editor to be
                        // there any more.
                        auto logic = editor.transactionLogicForActions();
                        fnd::DispatchQueue::main().async([logic, stored, days] {
                            if (logic) {
                                logic->resheduleTransaction(stored, days);
                            }
                        });
                    }));
            }
            actions.push_back(ui::PreviewAction::actionGroupWithTitle(
                peekText("AppiraterLaterButtonTitle"), ui::PreviewActionStyle::Default, later));
        }
        // A transaction of an online banking account cannot be copied from the peek.
        if (!stored->fromOnlineBankingAccount()) {
            actions.push_back(editorAction(
                "EditCopyMenuItem", ui::PreviewActionStyle::Default, [stored](V& editor) {
                    // Copying is the delegate's job and an optional one: a delegate that does not
                    // implement TransactionCopying makes this a no-op.
                    auto copying = std::dynamic_pointer_cast<TransactionCopying>(editor.delegate());
                    if (!copying) {
                        return;
                    }
                    // The list may be gone by the next turn. The weak pointer then fails to lock
                    // and the copy is dropped, and the queued block does not prolong the list's
                    // life.
                    std::weak_ptr<TransactionCopying> weak = copying;
                    fnd::DispatchQueue::main().async([weak, stored] {
                        if (auto target = weak.lock()) {
                            target->copyTransaction(stored);
                        }
                    });
                }));
        }
        const auto rule = stored->periodicity();
        // A missing rule counts as a single occurrence. A registered transaction takes the single
        // delete even when its rule repeats, while an unregistered monthly plan goes to the group
        // of two deletes in the else branch.
        const bool once = !rule || rule->isOnce();
        if (registered || once) {
            const int32_t kind = stored->transactionTypeIdentifier();
            // The opening balance and the balance adjustment of an online account are excluded
            // from deletion. A registered online opening balance therefore ends with an empty
            // list: pay, later and copy have been ruled out above as well.
            const bool systemOnline =
                stored->fromOnlineBankingAccount() &&
                (kind == Transaction::kOpeningBalance || kind == Transaction::kBalanceAdjustment);
            if (classType != Transaction::kClassFrequent && !stored->isOnlineBankingTransaction() &&
                !systemOnline) {
                actions.push_back(
                    editorAction("DeleteShortButtonTitle", ui::PreviewActionStyle::Destructive,
                                 [stored, registered](V& editor) {
                                     auto logic = editor.transactionLogicForActions();
                                     if (!logic) {
                                         return;
                                     }
                                     // The two kinds are removed by different calls. A plan that
                                     // occurs once needs no choice of span, so the span of
                                     // following occurrences is passed without asking.
                                     if (registered) {
                                         logic->deleteRegisteredTransaction(stored);
                                     } else {
                                         logic->deleteTransaction(
                                             stored, TransactionLogic::kSpanFollowingOccurrences);
                                     }
                                 }));
            }
        } else {
            // Builds the two delete actions of a series, which differ only in the span. The span
            // is captured by value because the returned function is performed long after this
            // scope has ended.
            auto span = [stored](uint64_t which) {
                return [stored, which](V& editor) {
                    if (auto logic = editor.transactionLogicForActions()) {
                        logic->deleteTransaction(stored, which);
                    }
                };
            };
            actions.push_back(ui::PreviewAction::actionGroupWithTitle(
                peekText("DeleteShortButtonTitle"), ui::PreviewActionStyle::Destructive,
                {editorAction("DeleteFutureEnteres", ui::PreviewActionStyle::Destructive,
                              span(TransactionLogic::kSpanFollowingOccurrences)),
                 editorAction("DeleteCurrentPlanButtonTitle", ui::PreviewActionStyle::Destructive,
                              span(TransactionLogic::kSpanThisOccurrence))}));
        }
    }
    // This stands outside the check of the item, so a peek that offers nothing sets the tint as
    // well.
    if (auto application = ui::Application::sharedApplication()) {
        if (auto window = application->keyWindow()) {
            window->setTintColor(UIColorOrvane::standartButtonTintColor());
        }
    }
    previewActionItemsArray_ = actions;
    return actions;
}

// The peek's pay action calls this directly, without the wait for the next turn that rescheduling
// and copying have. Without a logic or a transaction it does nothing.
void TransactionViewController_v2::payTransaction(const std::shared_ptr<Transaction>& transaction) {
    if (auto logic = transactionLogic(); logic && transaction) {
        logic->markAsPaidTransaction(transaction, std::nullopt);
    }
}

// MARK: keyboard

void TransactionViewController_v2::scrollViewWillBeginDragging(ui::ScrollView&) {
    if (!tableView_) {
        return;
    }
    // A view that is not in a window has no first responder, and the loop below then does not run.
    auto window = view()->window();
    auto responder = window ? window->firstResponder() : nullptr;
    // The focus sits on a field inside a cell, so the search climbs from the responder through its
    // superviews. If an amount cell is among them, the entry ends; from the note the climb reaches
    // the top without a match and typing goes on.
    for (auto view = std::dynamic_pointer_cast<ui::View>(responder); view;
         view = view->superview()) {
        if (std::dynamic_pointer_cast<AmountTextFieldCell>(view)) {
            // The field that has the focus must give it up, not the cell found on the way.
            responder->resignFirstResponder();
            return;
        }
    }
}

// Acts only on a pad, and only while the note has the focus, so a keyboard shown for an amount or
// another field moves nothing.
void TransactionViewController_v2::keyboardDidShow() {
    if (!ui::Environment::current().isPad() || !tableView_) {
        return;
    }
    // The remembered cell comes first; the search by identifier covers the case that none is
    // remembered.
    std::shared_ptr<TextViewCell> note = descriptionCell_;
    if (!note) {
        note = std::dynamic_pointer_cast<TextViewCell>(cellWithIdentifier(kDescriptionCell));
    }
    auto text = note ? note->textView() : nullptr;
    if (!text || !text->isFirstResponder()) {
        return;
    }
    // The path may be empty if the table has no row for the cell. The insets are then still set
    // and just the scrolling is left out.
    auto path = tableView_->indexPathForCell(*note);
    // Weak pointers keep the animation from holding the table or the text alive. They are locked
    // separately, so losing one does not stop the work on the other.
    std::weak_ptr<ui::TableView> table = tableView_;
    std::weak_ptr<ui::TextView> weakText = text;
    ui::View::animateWithDuration(kNoteInsetDuration, [weakText, table, path] {
        const cg::EdgeInsets insets{0, 0, kNoteBottomInset, 0};
        if (auto shown = weakText.lock()) {
            shown->setContentInset(insets);
            shown->setScrollIndicatorInsets(insets);
        }
        if (auto rows = table.lock(); rows && path) {
            rows->scrollToRowAtIndexPath(*path, ui::TableViewScrollPosition::None, true);
        }
    });
}

// MARK: split lines

void TransactionViewController_v2::deleteSplitLineAtIndexPath(const ui::IndexPath& path) {
    // Changes the edited copy first, then the table, then the total view. With lines of 10, 20 and
    // 30, removing the second gives 10 and 30 with a total of 40 in an ordinary split, and 30 and
    // 30 with the total still 60 in the bank's mode.
    auto line = splitTransactionByIndexPath(path);
    auto copy = editingItem_;
    if (!line || !copy || !tableView_) {
        return;
    }
    if (viewModel_->isSpecialModeForEditingSplitTransactions()) {
        // The bank's total stays: the first line takes over the removed amount.
        const auto& lines = copy->splitArray();
        // The first line has no other line to hand its amount to in this way, so the transfer is
        // made only for the lines after it.
        if (!lines.empty() && lines.front() != line) {
            auto first = lines.front();
            first->setSum(first->sum() + line->sum());
            // The row may have no cell at the moment; the line already has its new sum, so only
            // the display is skipped.
            if (auto row = std::dynamic_pointer_cast<CategoryAmountTableViewCell>(
                    cellWithIdentifier(kCategoryAmountCell))) {
                row->setValue(first->sum());
            }
        }
        copy->removeSplitTransaction(line);
    } else {
        // The sum has to be worked out after the removal, or the removed amount would still be
        // counted.
        copy->removeSplitTransaction(line);
        copy->calculateSumFromSplit();
    }
    UITableViewOVReusableCell::deleteCellIdentifierAtIndexPath(*tableView_, path,
                                                               ui::TableViewRowAnimation::Fade);
    // The paths are collected after the deletion because the rows below the removed one have moved
    // up. Reloading sets the remaining lines up again for the new number of lines.
    auto rows =
        UITableViewOVReusableCell::arrayIndexPathsForIdentifier(*tableView_, kCategoryAmountCell);
    if (!rows.empty()) {
        tableView_->reloadRowsAtIndexPaths(rows, ui::TableViewRowAnimation::None);
    }
    if (splitTotalView_) {
        splitTotalView_->setItem(copy);
    }
}

// MARK: split swipe panels

std::optional<bool> TransactionViewController_v2::newSwipeTableViewCellShouldBeginSwipe(
    NewSwipeTableViewCell& cell) {
    // Lets one panel be open at a time. A cell without a path, such as one no longer in the table,
    // may not be swiped.
    auto path = tableView_ ? tableView_->indexPathForCell(cell) : std::nullopt;
    if (!path) {
        return false;
    }
    // With nothing open, or on the open row itself, the swipe goes ahead; the latter is how an
    // open row can be slid shut.
    if (!swipedCellIndexPath_ || *swipedCellIndexPath_ == *path) {
        return true;
    }
    // This swipe is used up by closing the other row. Once that row is shut and forgotten, a
    // further swipe may open this one.
    hideUtilityButtonsOfSwipedCell();
    return false;
}

void TransactionViewController_v2::newSwipeTableViewCellEndSwiping(NewSwipeTableViewCell& cell) {
    auto path = tableView_ ? tableView_->indexPathForCell(cell) : std::nullopt;
    // State 0 means shut. An open cell is remembered by its path, and one that has slid shut or
    // has no path clears the memory, so that the next swipe is not refused.
    if (cell.currentState() != 0 && path) {
        swipedCellIndexPath_ = path;
    } else {
        swipedCellIndexPath_.reset();
    }
}

void TransactionViewController_v2::newSwipeTableViewCellRightButtonsPanelClickedButtonIndex(
    NewSwipeTableViewCell& cell, int64_t /*index*/, int32_t buttonType) {
    if (buttonType != ButtonsPanelButtonTypeDelete || !tableView_) {
        return;
    }
    auto path = tableView_->indexPathForCell(cell);
    // The line is checked before the open row is forgotten, so a click that cannot delete anything
    // leaves the state as it was.
    if (!path || !splitTransactionByIndexPath(*path)) {
        return;
    }
    // The row goes away with its line: nothing stays open.
    swipedCellIndexPath_.reset();
    deleteSplitLineAtIndexPath(*path);
}

void TransactionViewController_v2::hideUtilityButtonsOfSwipedCell() {
    if (!swipedCellIndexPath_) {
        return;
    }
    // A copy, because the member may be cleared or changed before the animation ends, and the
    // callback must still know which row it was closing.
    const ui::IndexPath path = *swipedCellIndexPath_;
    auto cell = tableView_ ? std::dynamic_pointer_cast<NewSwipeTableViewCell>(
                                 tableView_->cellForRowAtIndexPath(path))
                           : nullptr;
    // The table has no cell for that row now, so there is nothing to animate and no callback would
    // come to forget the path.
    if (!cell) {
        swipedCellIndexPath_.reset();
        return;
    }
    std::weak_ptr<TransactionViewController_v2> weak = self<TransactionViewController_v2>();
    cell->setCurrentState(0, true, [weak, path](bool finished) {
        // The animation may outlast the editor. An interrupted one leaves the remembered path
        // alone.
        auto editor = weak.lock();
        if (!editor || !finished) {
            return;
        }
        // Rows may have been removed while the panel was closing, so the path is checked against
        // the present size of the table before the reload.
        if (editor->tableView_ && path.section < editor->tableView_->numberOfSections() &&
            path.row < editor->tableView_->numberOfRowsInSection(path.section)) {
            editor->tableView_->reloadRowsAtIndexPaths({path}, ui::TableViewRowAnimation::None);
        }
        // Another row may have been opened in the meantime; its path must not be wiped out by the
        // end of this animation.
        if (editor->swipedCellIndexPath_ && *editor->swipedCellIndexPath_ == path) {
            editor->swipedCellIndexPath_.reset();
        }
    });
}

// MARK: save log

std::optional<std::string> TransactionViewController_v2::saveLogText(bool wasNew) {
    // Returns no text unless the transaction is new, the profile has settings, the app has been
    // started often enough and the current tab has a name.
    if (!wasNew || !editingItem_) {
        return std::nullopt;
    }
    auto provider = std::dynamic_pointer_cast<DatabaseProvider>(
        ModelEnvironment::shared()->openProfileProvider());
    auto settings = provider ? provider->settingsHandler() : nullptr;
    // The minimum itself is enough, since only smaller counts are turned away.
    if (!settings || settings->countOfAppLoads() < kSaveLogMinimumAppLoads) {
        return std::nullopt;
    }
    auto hooks = EditorHooks::shared();
    std::optional<int64_t> tab =
        ui::Environment::current().isPad() ? hooks->mainTabIndex() : std::nullopt;
    // On a pad the hook is asked first; on other devices, or when the hook gives nothing, the tab
    // bar decides. With no tab bar either, the name is asked for index -1.
    if (!tab) {
        auto tabs = tabBarController();
        tab = tabs ? std::optional<int64_t>(tabs->selectedIndex()) : std::nullopt;
    }
    const auto tabName = hooks->mainTabNameForIndex(tab.value_or(-1));
    if (!tabName) {
        return std::nullopt;
    }
    bool fromCalendar = false;
    if (auto navigation = navigationController()) {
        const auto stack = navigation->viewControllers();
        // The calendar counts wherever it stands in the navigation stack, not just directly below
        // the editor.
        fromCalendar = std::any_of(stack.begin(), stack.end(), [](const auto& screen) {
            return screen && screen->className() == "BillsViewController";
        });
    }
    // The repeat flag wins over the class of the edited copy, so such a save is logged as a
    // template.
    const int64_t classType =
        isRepeat_ ? Transaction::kClassFrequent : editingItem_->transactionClassType();
    const auto type = editingItem_->transactionType();
    // The dictionary's description, keys in order.
    std::string text = "\nSaveTransaction: {\n";
    text += "    mainTab = " + *tabName + ";\n";
    text += std::string("    saveFromCalendar = ") + (fromCalendar ? "1" : "0") + ";\n";
    text +=
        "    transactionClassType = " + AnalyticsNames::transactionClassTypeName(classType) + ";\n";
    // The name is taken in English whatever the interface language, which keeps the log lines
    // comparable. A missing type leaves the value empty.
    text +=
        "    transactionType = " + (type ? type->nameForLanguage("en") : std::string()) + ";\n}";
    return text;
}

void TransactionViewController_v2::flurryLogSaveTransactionEvent(bool wasNew) {
    if (auto text = saveLogText(wasNew)) {
        OV_LOG_DEBUG(*text);
    }
}

}  // namespace orv
