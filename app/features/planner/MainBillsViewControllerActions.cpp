// The planner's row actions: open rows, the swipe buttons and the goals hint's system action.
#include <algorithm>
#include <sstream>

#include "app/core/foundation/analytics/AnalyticsNames.h"
#include "app/core/foundation/images/UIImageExtensions.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/objects/OVDispatch.h"
#include "app/domain/ledger/transactions/AttachmentLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/TransactionType.h"
#include "app/features/planner/MainBillsViewController.h"
#include "app/kit/ledger/rows/BillsTableViewCell.h"
#include "app/kit/ledger/rows/TransactionActionSheets.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/BaseSettingsHandler.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/core/storage/BaseProvider.h"
#include "app/kit/uikit/cells/ButtonsPanel.h"
#include "app/kit/uikit/cells/SectionHeaderView.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/TransactionEditorHooks.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Environment.h"
#include "platform/ui/TabBarController.h"

namespace orv {

namespace {

// Registered for a plain TableViewCell in setTableView. It also serves as a marker: clearedIfPlain
// compares a cell's reuse identifier with it to tell a fallback row from a real one.
constexpr const char* kEmptyCellIdentifier = "EmptyCell";
constexpr const char* kSwipeActionEvent = "PerformTransactionSwipeAction";
// Used for the goals hint row alone; the other rows take kRowHeight.
constexpr double kHintRowHeight = 88;

// The host and tests reach a row as "bills.SECTION.ROW".
std::string rowIdentifier(const ui::IndexPath& path) {
    return "bills." + std::to_string(path.section) + "." + std::to_string(path.row);
}

// Gives 0 when the default handler is missing or is not a SettingsHandler, so callers need no null
// check. swipeActionRecord compares the result with its launch minimum.
int64_t countOfAppLoads() {
    auto settings = std::dynamic_pointer_cast<SettingsHandler>(
        BaseSettingsHandler::defaultBaseSettingHandler());
    return settings ? settings->countOfAppLoads() : 0;
}

}  // namespace

// MARK: Table

void MainBillsViewController::setTableView(const std::shared_ptr<ui::TableView>& table) {
    // A null table is accepted: it is stored and passed to the open-row tracker like a real one,
    // and the method stops before any registration.
    tableView_ = table;
    swipedCellIndexPaths_.setTables({table});
    // The callback is handed to the screen's own swipedCellIndexPaths_, so it captures the screen
    // weakly. A strong pointer held there would keep the screen alive through its own member.
    std::weak_ptr<MainBillsViewController> weakSelf = self<MainBillsViewController>();
    swipedCellIndexPaths_.setReconfigure(
        [weakSelf](BillsTableViewCell& cell, ui::TableView& shown, const ui::IndexPath& path) {
            auto screen = weakSelf.lock();
            if (!screen) {
                return;
            }
            // Does nothing when the path no longer holds a transaction or the cell is of another
            // class; the transparent reload below runs either way.
            screen->configureTransactionCell(cell, path);
            UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(shown);
        });
    if (!table) {
        return;
    }
    table->setDataSource(self<MainBillsViewController>());
    table->setDelegate(self<MainBillsViewController>());
    table->setRowHeight(kRowHeight);
    // The identifiers registered from here on must match the ones that
    // tableViewCellForRowAtIndexPath dequeues with, so a new kind of row needs a change in both
    // places.
    table->registerCellLayout(BillsTableViewCell::kClassName, BillsTableViewCell::kReuseIdentifier);
    table->registerCellClass<ui::TableViewCell>(kEmptyCellIdentifier);
    table->registerHeaderFooterLayout("BillsSectionFooterView", "SectionFooter");
    // Goals are optional, and shared() may give null. Both branches register a layout under
    // kGoalsHeaderIdentifier, so a header can be dequeued by that identifier whether or not goals
    // exist.
    if (auto goals = PlannerGoals::shared()) {
        // The class name doubles as the reuse identifier, and the goal branch of
        // tableViewCellForRowAtIndexPath dequeues by that same name.
        table->registerCellClassNamed(goals->goalCellClassName(), goals->goalCellClassName());
        table->registerCellClassNamed(goals->hintCellClassName(), goals->hintCellClassName());
        table->registerHeaderFooterLayout(goals->headerClassName(), kGoalsHeaderIdentifier);
    } else {
        table->registerHeaderFooterLayout(SectionHeaderView::kClassName, kGoalsHeaderIdentifier);
    }
}

int64_t MainBillsViewController::numberOfSectionsInTableView(ui::TableView&) {
    return int64_t(sectionTypes_.size());
}

int64_t MainBillsViewController::tableViewNumberOfRowsInSection(ui::TableView&, int64_t section) {
    // A section without an item list counts as having no rows.
    auto items = itemsInSection(section);
    return items ? int64_t(items->size()) : 0;
}

std::optional<std::string> MainBillsViewController::tableViewTitleForHeaderInSection(
    ui::TableView&, int64_t section) {
    return titleForHeaderInSection(section);
}

std::optional<double> MainBillsViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& path) {
    // A path past the model gives a null item, the cast then fails, and the row gets the ordinary
    // height.
    if (std::dynamic_pointer_cast<GoalsSectionHintViewModel>(itemAtIndexPath(path))) {
        return kHintRowHeight;
    }
    return kRowHeight;
}

// Shared by the first display of a row and by the open-row tracker's reconfigure callback, so a
// visible cell can be refreshed in place. It returns without touching the cell when the cell has
// another class or the path holds no transaction.
void MainBillsViewController::configureTransactionCell(ui::TableViewCell& tableCell,
                                                       const ui::IndexPath& indexPath) {
    auto* cell = dynamic_cast<BillsTableViewCell*>(&tableCell);
    auto transaction = transactionAtIndexPath(indexPath);
    if (!cell || !transaction) {
        return;
    }
    cell->setDelegate(self<MainBillsViewController>());
    cell->setAlwaysDisplayDecimalFractionPart(
        AppWideSettings::alwaysDisplayDecimalFractionPartForTransaction());
    cell->configureForItem(transaction, maxDisplyedSum_);
    // The identifier follows the position, not the transaction: section 1, row 3 gives
    // "bills.1.3". It has to be set at each configuration, because a reused cell still carries the
    // one from its former place.
    cell->setAccessibilityIdentifier(rowIdentifier(indexPath));
}

// Chooses the cell by the item's dynamic type. The order of the tests matters: the goal branch
// takes any item that is not null, so transactions and the hint must be picked out before it.
ui::TableViewCellPtr MainBillsViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
    auto item = itemAtIndexPath(indexPath);
    auto goals = PlannerGoals::shared();
    if (std::dynamic_pointer_cast<Transaction>(item)) {
        auto cell = table.dequeueReusableCellWithIdentifier(BillsTableViewCell::kReuseIdentifier,
                                                            indexPath);
        if (cell) {
            configureTransactionCell(*cell, indexPath);
        }
        return cell;
    }
    // A plain row (no goals to hint at, an index path past the model) lies on the screen's
    // ground as the other rows do, not on a plain cell's white.
    const auto clearedIfPlain = [](ui::TableViewCellPtr cell) {
        // The test on the identifier is needed because hintCell receives the plain identifier as
        // its fallback. If it returns a plain cell the background is cleared, while a real hint
        // cell keeps its own.
        if (cell && cell->reuseIdentifier() == kEmptyCellIdentifier) {
            cell->setBackgroundColor(cg::Color::clear());
        }
        return cell;
    };
    if (auto hint = std::dynamic_pointer_cast<GoalsSectionHintViewModel>(item)) {
        auto cell =
            clearedIfPlain(PlannerGoals::hintCell(table, indexPath, hint, kEmptyCellIdentifier));
        if (cell) {
            cell->setAccessibilityIdentifier(kGoalsHintIdentifier);
        }
        return cell;
    }
    // Without goals, or when the goal cell cannot be dequeued, control falls through to the plain
    // row at the end.
    if (item && goals) {
        auto cell = table.dequeueReusableCellWithIdentifier(goals->goalCellClassName(), indexPath);
        if (cell) {
            goals->configureGoalCell(*cell, item, *this);
            cell->setAccessibilityIdentifier(rowIdentifier(indexPath));
            return cell;
        }
    }
    // An index path past the model shows a plain empty row.
    return clearedIfPlain(table.dequeueReusableCellWithIdentifier(kEmptyCellIdentifier, indexPath));
}

void MainBillsViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                               const ui::IndexPath& path) {
    // While any row is open, a tap must not reach openRow; it deselects the tapped row, closes the
    // open ones with a reload and stops there.
    if (!swipedCellIndexPaths_.empty()) {
        // A tap while rows are open only closes them.
        table.deselectRowAtIndexPath(path, true);
        hideUtilityButtonsOfSwipedCellWithCompletion(nullptr, true);
        return;
    }
    // The item is read before the deselect animation and captured by the callback, so what opens
    // is the item that was tapped, even if the list changes while the animation runs.
    auto item = itemAtIndexPath(path);
    UITableViewOVReusableCell::animationDeselectRowAtIndexPath(
        table, path, connections_.guarded([this, item] { openRow(item); }));
}

// Only the goals hint row gets a system swipe action; the other rows return null here. Button taps
// from swipe cells arrive through newSwipeTableViewCellRightButtonsPanelClickedButtonIndex
// instead.
std::shared_ptr<ui::SwipeActionsConfiguration>
MainBillsViewController::tableViewTrailingSwipeActionsConfigurationForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& path) {
    if (!std::dynamic_pointer_cast<GoalsSectionHintViewModel>(itemAtIndexPath(path))) {
        return nullptr;
    }
    auto action = ui::ContextualAction::contextualActionWithStyle(
        ui::ContextualAction::Style::Normal, "",
        connections_.guarded(
            [this](ui::ContextualAction&, ui::View&, ui::ContextualAction::Completion completion) {
                hideGoalsSectionHint();
                // The completion may be empty, so it is tested before the call. It reports success
                // only after the hint has been hidden.
                if (completion) {
                    completion(true);
                }
            }));
    // The button's label is drawn as an image, which lets it use the transaction title font and
    // the tint colour, or black when no tint is set.
    action->setImage(
        UIImageExtensions::imageFromImage(nullptr, localizedText("HideMenuTitle"),
                                          UIColorOrvane::tintColor().value_or(cg::Color::black()),
                                          UIFontOrvane::transactionTitleCellFont()));
    // Nearly clear: the row's own background shows through, yet the button still takes taps.
    action->setBackgroundColor(cg::Color::white(1, 0.0001));
    auto configuration = ui::SwipeActionsConfiguration::configurationWithActions({action});
    // A full swipe does not trigger the action, so hiding the hint takes a deliberate tap on the
    // button.
    configuration->setPerformsFirstActionWithFullSwipe(false);
    return configuration;
}

// MARK: Open rows

std::optional<bool> MainBillsViewController::newSwipeTableViewCellShouldBeginSwipe(
    NewSwipeTableViewCell& cell) {
    return swipedCellIndexPaths_.shouldBeginSwipe(cell);
}

void MainBillsViewController::newSwipeTableViewCellEndSwiping(NewSwipeTableViewCell& cell) {
    swipedCellIndexPaths_.endSwiping(cell);
}

// Turns the cell into an index path through the open-row tracker and dispatches on the button's
// type; the button's index is ignored. A cell that the tracker cannot locate is passed on as no
// path, which makes didSelectSwipeButton close the open rows.
void MainBillsViewController::newSwipeTableViewCellRightButtonsPanelClickedButtonIndex(
    NewSwipeTableViewCell& cell, int64_t, int32_t buttonType) {
    auto table = tableView();
    if (!table) {
        return;
    }
    auto found = swipedCellIndexPaths_.locate(cell);
    didSelectSwipeButton(*table, buttonType,
                         found ? std::optional<ui::IndexPath>(found->second) : std::nullopt);
}

// The screen's actions close rows through this one method. Work that must wait for the panel to
// close goes into the completion; needReload is passed on to the tracker unchanged.
void MainBillsViewController::hideUtilityButtonsOfSwipedCellWithCompletion(
    const std::function<void()>& completion, bool needReload) {
    swipedCellIndexPaths_.close(completion, needReload);
}

// MARK: Dispatch

std::shared_ptr<Transaction> MainBillsViewController::transactionAtIndexPath(
    const ui::IndexPath& indexPath) const {
    return std::dynamic_pointer_cast<Transaction>(itemAtIndexPath(indexPath));
}

// Routes a button by the kind of item first and by its type second, since the same type means
// different things: Paid pays a transaction but marks a goal as completed, and Edit acts on goals
// only. Without a path it just closes the open rows.
void MainBillsViewController::didSelectSwipeButton(ui::TableView& table, int32_t buttonType,
                                                   const std::optional<ui::IndexPath>& indexPath) {
    if (!indexPath) {
        hideUtilityButtonsOfSwipedCellWithCompletion(nullptr, true);
        return;
    }
    auto item = itemAtIndexPath(*indexPath);
    if (std::dynamic_pointer_cast<Transaction>(item)) {
        switch (buttonType) {
            case ButtonsPanelButtonTypePaid:
                payTransactionAtIndexPath(*indexPath);
                return;
            case ButtonsPanelButtonTypeLater:
                resheduleTransactionAtIndexPath(*indexPath);
                return;
            case ButtonsPanelButtonTypeClear:
                changeClearedOfTransactionAtIndexPath(*indexPath, table);
                return;
            case ButtonsPanelButtonTypeCopy:
                copyTransactionAtIndexPath(*indexPath, table);
                return;
            case ButtonsPanelButtonTypeDelete:
                deleteTransactionAtIndexPath(*indexPath, table);
                return;
            case ButtonsPanelButtonTypeHelp:
                // Closing starts first and the help follows after kHelpDelay, so that the help is
                // not presented in the same moment as the panel begins to close.
                hideUtilityButtonsOfSwipedCellWithCompletion(nullptr, true);
                flurryLogSwipeAction(buttonType, std::dynamic_pointer_cast<Transaction>(item));
                dispatchAfterOnMainQueue(kHelpDelay, connections_.guarded([this] { showHelp(); }));
                return;
            default:
                // Edit, share, info and unknown buttons only close the panel here.
                hideUtilityButtonsOfSwipedCellWithCompletion(nullptr, true);
                return;
        }
    }
    // The hint has no button of this kind, and a path past the model has no item, so neither goes
    // further. From here on the item is treated as a goal.
    if (!item || std::dynamic_pointer_cast<GoalsSectionHintViewModel>(item)) {
        return;
    }
    switch (buttonType) {
        case ButtonsPanelButtonTypePaid:
            markGoalAsCompleted(item);
            return;
        case ButtonsPanelButtonTypeEdit:
            editGoal(item);
            return;
        case ButtonsPanelButtonTypeCopy:
            copyGoal(item);
            return;
        case ButtonsPanelButtonTypeDelete:
            deleteGoal(item);
            return;
        // Types with no meaning for a goal, such as Later, Clear and Help, only close the panel.
        default:
            hideUtilityButtonsOfSwipedCellWithCompletion(nullptr, true);
            return;
    }
}

// MARK: Actions

void MainBillsViewController::payTransactionAtIndexPath(const ui::IndexPath& indexPath) {
    // The transaction is looked up before the row closes and is captured by the callback, so the
    // payment applies to the tapped transaction and does not depend on the path still being right.
    auto transaction = transactionAtIndexPath(indexPath);
    if (!transaction) {
        return;
    }
    flurryLogSwipeAction(ButtonsPanelButtonTypePaid, transaction);
    // The payment runs as the completion of the close, so the matching screen or the failure sheet
    // appears after the panel is dealt with. The path is captured only to find the row that
    // anchors the matching.
    hideUtilityButtonsOfSwipedCellWithCompletion(connections_.guarded([this, transaction,
                                                                        indexPath] {
        auto owner = provider();
        const auto& matching = PlannedTransactionMatching::start();
        // Matching needs all four: a planned transaction, at least one online banking balance, an
        // installed start function and a provider. If one is lacking, the transaction is marked as
        // paid with the current time.
        if (transaction->isPlanned() && !transaction->onlineBankingBalances().empty() && matching &&
            owner) {
            // Stays null when the table is gone, and anchorForRow is then called with the null
            // row.
            std::shared_ptr<ui::TableViewCell> row;
            if (auto table = tableView()) {
                row = table->cellForRowAtIndexPath(indexPath);
            }
            // Kept in a member so that the coordinator outlives this callback; starting another
            // matching replaces it.
            plannedTransactionMatchingCoordinator_ = matching(
                *owner, transaction, *this, PlannedTransactionMatching::anchorForRow(row));
            return;
        }
        auto logic = transactionLogic();
        // The failure sheet appears only when the logic exists and reports false; without logic
        // nothing is written and nothing is shown.
        if (logic && !logic->markAsPaidTransaction(transaction, fnd::Date::now())) {
            TransactionActionSheets::presentWriteFailed(*this);
        }
    }),
                                                 false);
}

// The row stays open while the sheet is up. Both the choice and the cancel callback close it
// without a reload, so a new way out of the sheet has to close it too.
void MainBillsViewController::resheduleTransactionAtIndexPath(const ui::IndexPath& indexPath) {
    auto transaction = transactionAtIndexPath(indexPath);
    if (!transaction) {
        return;
    }
    TransactionActionSheets::presentRescheduleSheet(
        *this, nullptr, connections_.guarded([this, transaction](int64_t days) {
            hideUtilityButtonsOfSwipedCellWithCompletion(nullptr, false);
            // A choice of 0 days or fewer closes the row but is neither recorded nor applied. A
            // choice of 3 is recorded as "resheduleDays = 3" and passed to the logic as 3.
            if (days <= 0) {
                return;
            }
            flurryLogSwipeActionReshedule(days, transaction);
            auto logic = transactionLogic();
            if (logic && !logic->resheduleTransaction(transaction, days)) {
                TransactionActionSheets::presentWriteFailed(*this);
            }
        }),
        connections_.guarded(
            [this] { hideUtilityButtonsOfSwipedCellWithCompletion(nullptr, false); }));
}

void MainBillsViewController::changeClearedOfTransactionAtIndexPath(const ui::IndexPath& indexPath,
                                                                    ui::TableView& table) {
    auto transaction = transactionAtIndexPath(indexPath);
    if (!transaction) {
        return;
    }
    flurryLogSwipeAction(ButtonsPanelButtonTypeClear, transaction);
    // The completion may run after the table is gone, so it holds the table weakly and skips the
    // reload if the lock fails.
    std::weak_ptr<ui::TableView> weakTable = table.self<ui::TableView>();
    hideUtilityButtonsOfSwipedCellWithCompletion(
        connections_.guarded([this, transaction, indexPath, weakTable] {
            // The flag is flipped before the reload, because the row is configured from the
            // transaction and would otherwise be drawn with the old state. Saving comes last and
            // does not depend on the table still being there.
            transaction->setIsCleared(!transaction->isCleared());
            if (auto shown = weakTable.lock()) {
                shown->reloadRowsAtIndexPaths({indexPath}, ui::TableViewRowAnimation::Fade);
                UITableViewOVReusableCell::reloadCellsAndSectionsTransparent(*shown);
            }
            if (auto logic = transactionLogic()) {
                logic->saveChangeCleared(transaction);
            }
        }),
        false);
}

void MainBillsViewController::copyTransactionAtIndexPath(const ui::IndexPath& indexPath,
                                                         ui::TableView&) {
    // The lookup comes before the close, since the close asks for a reload. The row is closed even
    // when the path holds no transaction.
    auto transaction = transactionAtIndexPath(indexPath);
    hideUtilityButtonsOfSwipedCellWithCompletion(nullptr, true);
    if (!transaction) {
        return;
    }
    flurryLogSwipeAction(ButtonsPanelButtonTypeCopy, transaction);
    copyTransaction(transaction);
}

// Entry for callers that hold a plain object. Null or anything other than a Transaction is
// ignored, so the typed overload, which dereferences its argument, gets a valid pointer from here.
void MainBillsViewController::copyTransaction(const fnd::ObjectPtr& transaction) {
    if (auto copied = std::dynamic_pointer_cast<Transaction>(transaction)) {
        copyTransaction(copied);
    }
}

// The argument must not be null. The editor is given a copy, so the original is not the object
// selected for editing. Both fields are set before the segue is performed, so that they are in
// place when it starts.
void MainBillsViewController::copyTransaction(const std::shared_ptr<Transaction>& transaction) {
    selectedItem_ = transaction->transactionCopy();
    isCopyTransaction_ = true;
    performSegueWithIdentifier(TransactionEditing::kEditSegue, nullptr);
}

void MainBillsViewController::deleteTransactionAtIndexPath(const ui::IndexPath& indexPath,
                                                           ui::TableView&) {
    auto transaction = transactionAtIndexPath(indexPath);
    if (!transaction) {
        return;
    }
    // Recorded when the button is tapped, before the sheet is answered, so a record does not mean
    // that the deletion was confirmed.
    flurryLogSwipeAction(ButtonsPanelButtonTypeDelete, transaction);
    TransactionActionSheets::presentDeleteSheet(
        *this, *transaction, nullptr, connections_.guarded([this, transaction](uint64_t span) {
            // The span counts only when the sheet really offered a choice for this transaction.
            // Otherwise it is ignored and deleteSingle picks the deletion from the transaction's
            // kind.
            if (!TransactionActionSheets::offersSpanChoice(*transaction)) {
                deleteSingle(transaction);
                return;
            }
            if (auto logic = transactionLogic()) {
                logic->deleteTransaction(transaction, span);
            }
            AttachmentLogic::clearTempAttachmentDirectory();
        }),
        connections_.guarded(
            [this] { hideUtilityButtonsOfSwipedCellWithCompletion(nullptr, true); }));
}

// Handles three kinds in turn: a frequent suggestion, a planned transaction and, for the rest, a
// registered one. The frequent and registered branches also edit the screen's own list, which must
// be set because it is dereferenced unchecked; the planned branch leaves the lists alone.
void MainBillsViewController::deleteSingle(const std::shared_ptr<Transaction>& transaction) {
    auto logic = transactionLogic();
    if (!logic) {
        return;
    }
    if (transaction->isFrequent()) {
        // A dropped suggestion leaves the temporary attachments alone.
        logic->deleteFrequentTransaction(transaction);
        auto& shown = *frequentTransactions_;
        // Compares pointers, so only this very object is removed. The paid list below is searched
        // by primary key instead, which also finds a different object standing for the same
        // transaction.
        shown.erase(std::remove(shown.begin(), shown.end(), fnd::ObjectPtr(transaction)),
                    shown.end());
        reloadTableView();
        return;
    }
    if (transaction->isPlanned()) {
        // No span was asked for on this path, so a fixed one is passed.
        logic->deleteTransaction(transaction, TransactionLogic::kSpanFollowingOccurrences);
    } else {
        // The row goes at once, before the ledger has finished.
        auto& paid = *paidTransactions_;
        auto found = std::find_if(paid.begin(), paid.end(), [&](const fnd::ObjectPtr& item) {
            auto shown = std::dynamic_pointer_cast<Transaction>(item);
            return shown && shown->primaryKey() == transaction->primaryKey();
        });
        // When the key is not in the list nothing is erased, yet the table is still reloaded and
        // the ledger deletion still runs.
        if (found != paid.end()) {
            paid.erase(found);
        }
        reloadTableView();
        logic->deleteRegisteredTransaction(transaction);
    }
    AttachmentLogic::clearTempAttachmentDirectory();
}

void MainBillsViewController::showHelp() {
    TransactionActionSheets::presentRepeatHelp(*this);
}

// MARK: Usage records

std::optional<std::string> MainBillsViewController::mainTabNameForIndex(int64_t index) {
    // The position in this array is the tab index, so the order must follow the tab bar. Index 0
    // gives the text for "Today" and 4 the text for "MoreControllerTitle"; -1 and 5 give no name.
    static constexpr const char* kKeys[] = {"Today", "BalancePageTitle", "InOutcomePageTitle",
                                            "ReportsPageTitle", "MoreControllerTitle"};
    if (index < 0 || index >= int64_t(std::size(kKeys))) {
        return std::nullopt;
    }
    return localizedText(kKeys[index]);
}

// Builds the text from its arguments and leaves the logging to the two callers below. No result
// means that nothing is to be recorded: there is no transaction, the device is a pad, or there
// have been too few launches.
std::optional<std::string> MainBillsViewController::swipeActionRecord(
    int32_t buttonType, const Transaction* transaction, int64_t launches, bool pad,
    int64_t selectedTab, std::optional<int64_t> days) {
    // The minimum itself is still too few; records begin one launch above it.
    if (!transaction || launches <= kUsageRecordMinimumLaunches || pad) {
        return std::nullopt;
    }
    auto type = TransactionType::typeWithIdentifier(transaction->transactionTypeIdentifier());
    // The parameters in key order, as a dictionary describes itself.
    std::ostringstream text;
    text << "\n \n" << kSwipeActionEvent << ": {";
    // An index outside the known tabs is written as "(null)", so the key is present in each
    // record.
    text << "mainTab = " << mainTabNameForIndex(selectedTab).value_or("(null)") << "; ";
    // Present only for a reschedule. It stands between mainTab and swipeAction to keep the keys in
    // alphabetical order, and a new key should be placed by the same rule.
    if (days) {
        text << "resheduleDays = " << *days << "; ";
    }
    text << "swipeAction = " << AnalyticsNames::buttonsPanelButtonTypeName(buttonType) << "; ";
    text << "transactionClassType = "
         << AnalyticsNames::transactionClassTypeName(transaction->transactionClassType()) << "; ";
    // The type name is asked for in English, unlike the tab name, which is localized. An unknown
    // type leaves the value empty.
    text << "transactionType = " << (type ? type->nameForLanguage("en") : std::string()) << ";";
    text << "}\n \n";
    return text.str();
}

void MainBillsViewController::flurryLogSwipeAction(
    int32_t buttonType, const std::shared_ptr<Transaction>& transaction) {
    // The screen may have no tab bar controller; the record then counts as made on tab 0.
    auto tabs = tabBarController();
    const auto record = swipeActionRecord(buttonType, transaction.get(), countOfAppLoads(),
                                          ui::Environment::current().isPad(),
                                          tabs ? tabs->selectedIndex() : 0, std::nullopt);
    if (record) {
        OV_LOG_DEBUG(*record);
    }
}

// The counterpart of flurryLogSwipeAction for a chosen number of days. The button type is fixed to
// Later, and days is passed so that the record gains its resheduleDays entry.
void MainBillsViewController::flurryLogSwipeActionReshedule(
    int64_t days, const std::shared_ptr<Transaction>& transaction) {
    auto tabs = tabBarController();
    const auto record = swipeActionRecord(ButtonsPanelButtonTypeLater, transaction.get(),
                                          countOfAppLoads(), ui::Environment::current().isPad(),
                                          tabs ? tabs->selectedIndex() : 0, days);
    if (record) {
        OV_LOG_DEBUG(*record);
    }
}

}  // namespace orv
