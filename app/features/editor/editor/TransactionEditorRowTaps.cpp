// Row taps, the restricted look of a bank transaction's rows and the date row's class switch
// with its animated reload.

#include <algorithm>
#include <cassert>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/features/editor/editor/CurrencyConverting.h"
#include "app/features/editor/editor/OVEditTransactionViewModel.h"
#include "app/features/editor/editor/TransactionViewController_v2.h"
#include "app/kit/ledger/editing/AmountTextFieldCell.h"
#include "app/kit/ledger/editing/CategoryAmountTableViewCell.h"
#include "app/kit/ledger/editing/SplitTotalView.h"
#include "app/kit/ledger/editing/TransactionTypeSelectorViewModel.h"
#include "app/kit/uikit/cells/BaseTableCell.h"
#include "app/kit/uikit/cells/ImageAccessoryCell.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Environment.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/FloatingLabelTextField.h"

namespace orv {

namespace {

using V = TransactionViewController_v2;

// Decides what a tap on a row of the transaction form does, which rows stay open while selection
// is limited to the category, and how the table moves when the transaction changes between planned
// and registered. Row identifiers steer all of it: the dimming of a cell and the handling of its
// tap both consult the same usability test. A tap either acts at once or picks a segue that starts
// after the row's deselect animation. The date row's accessory copies the section layout, switches
// the class on the shared editingItem_, rebuilds the data source and then animates the difference,
// in that order.
bool isCategoryRow(const std::string& identifier) {
    return identifier == V::kCategoryAmountCell || identifier == V::kCategoryCell;
}

// These rows share one tap branch, which records the identifier in balanceCellId_ and opens the
// balance segue. A new account row has to be added here to become tappable that way.
bool isAccountRow(const std::string& identifier) {
    return identifier == V::kAccountCell || identifier == V::kSecondAccountCell ||
           identifier == V::kAssetsCell || identifier == V::kLiabilitiesCell ||
           identifier == V::kAccountCellTransfer;
}

// The detail rows a bank transaction keeps usable in restricted mode, whatever its type.
bool isDetailRow(const std::string& identifier) {
    return identifier == V::kMenuCell || identifier == V::kDescriptionCell ||
           identifier == V::kImageAttachmentCell || identifier == V::kClassTypeCell ||
           identifier == V::kPayeeCell || identifier == V::kCheckNumberCell ||
           identifier == V::kReconcileCell;
}

}  // namespace

// MARK: restricted mode

bool TransactionViewController_v2::isAllowSelectTransferBalanceWithCellIdentifier(
    const std::string& identifier) const {
    // Without both a transaction and a start balance there is nothing to compare, so neither
    // transfer row may be opened.
    if (!editingItem_ || !startBalance_) {
        return false;
    }
    // The two rows test opposite sides of the transfer: this one opens while the start balance is
    // the second cash flow, the next one while it is the first. With the start balance in
    // cashFlow(), for example, kSecondAccountCell passes and kAccountCellTransfer does not.
    if (identifier == kAccountCellTransfer) {
        return editingItem_->secondCashFlow() == startBalance_;
    }
    if (identifier == kSecondAccountCell) {
        return editingItem_->cashFlow() == startBalance_;
    }
    return false;
}

// The type-dependent rows an online-banking transaction keeps usable.
bool TransactionViewController_v2::isUsableInRestrictedMode(const std::string& identifier) const {
    // Category rows pass before the transaction is looked at, so they count as usable even when
    // editingItem_ is null or not an online-banking one.
    if (isCategoryRow(identifier)) {
        return true;
    }
    if (!editingItem_ || !editingItem_->isOnlineBankingTransaction()) {
        return false;
    }
    if (isDetailRow(identifier)) {
        return true;
    }
    const int32_t kind = editingItem_->transactionTypeIdentifier();
    // Tells whether the transaction's liability is the balance the screen started from. If so, the
    // liability row stays closed in the cases below and the plain account row can open instead; a
    // missing start balance counts as no.
    const bool liabilityIsStart = startBalance_ && editingItem_->liabilities() == startBalance_;
    switch (kind) {
        case Transaction::kAssetIn:
        case Transaction::kAssetOut:
            // Asset transactions open their rows without comparing against the start balance,
            // unlike the liability and transfer cases.
            if (identifier == kAssetsCell || identifier == kChangeBalanceCell) {
                return true;
            }
            break;
        case Transaction::kLiabilityGrows:
            if (!liabilityIsStart &&
                (identifier == kLiabilitiesCell || identifier == kChangeBalanceCell)) {
                return true;
            }
            break;
        case Transaction::kLiabilityPayment:
            // Only the liability row depends on the start balance here; interest, principal and
            // extra payment stay usable either way.
            if ((!liabilityIsStart && identifier == kLiabilitiesCell) ||
                identifier == kInterestCell || identifier == kPrincipalCell ||
                identifier == kExtraPaymentCell) {
                return true;
            }
            break;
        case Transaction::kTransfer:
            // A transfer is settled here and never reaches the account row test after the switch.
            return isAllowSelectTransferBalanceWithCellIdentifier(identifier);
        default:
            break;
    }
    // Reached when no case above has accepted the row. The account row opens only for the two
    // liability kinds, only when the liability is the start balance, and only when item_ is set.
    return identifier == kAccountCell && item_ && liabilityIsStart &&
           (kind == Transaction::kLiabilityGrows || kind == Transaction::kLiabilityPayment);
}

// Applies the restricted look to one cell. It first undoes the touch lock a reused cell may carry,
// then leaves early for each kind of row that keeps its normal look; whatever gets past those
// exits is dimmed and locked.
void TransactionViewController_v2::configureCellForPending(ui::TableViewCell& cell,
                                                           const ui::IndexPath& path) {
    const std::string identifier = identifierAt(path);
    // A reused row takes touches again; the row routines set its alpha and highlight.
    auto content = cell.contentView();
    if (content) {
        content->setUserInteractionEnabled(true);
    }
    if (!viewModel_->isDisabledSelectionExceptCategory() || !editingItem_) {
        return;
    }
    auto base = dynamic_cast<BaseTableCell*>(&cell);
    if (auto amount = dynamic_cast<CategoryAmountTableViewCell*>(&cell)) {
        // The amount field is editable only in the special split-editing mode and only for a line
        // that is not the no-category split. Only the field is dimmed, so the rest of the category
        // row keeps its look and its touches.
        const bool open = viewModel_->isSpecialModeForEditingSplitTransactions() &&
                          !viewModel_->isNoCategorySplit(splitTransactionByIndexPath(path));
        if (auto field = amount->textField()) {
            field->setEnabled(open);
            field->setAlpha(open ? 1.0 : 0.5);
        }
        return;
    }
    const int32_t kind = editingItem_->transactionTypeIdentifier();
    // These rows keep their normal look whether or not the transaction comes from online banking.
    // This affects appearance only: the tap handler makes its own check through
    // isUsableInRestrictedMode.
    if (identifier == kCategoryCell || identifier == kReconcileCell || identifier == kInfoCell ||
        (kind == Transaction::kTransfer &&
         (identifier == kAccountCellTransfer || identifier == kSecondAccountCell))) {
        return;
    }
    if (editingItem_->isOnlineBankingTransaction()) {
        // The description counts as a usable detail row, but while the transaction is pending it
        // is treated as locked, so this exception has to be tested alongside the usability check.
        const bool pendingNote = identifier == kDescriptionCell && editingItem_->isPending();
        if (!pendingNote && isUsableInRestrictedMode(identifier)) {
            return;
        }
    }
    if (content) {
        content->setUserInteractionEnabled(false);
        content->setAlpha(0.5);
    }
    // Only cells derived from BaseTableCell have the custom selection switch; for others the cast
    // gave null and locking the content is all that happens.
    if (base) {
        base->setUseCustomSelection(false);
    }
}

// MARK: taps

void TransactionViewController_v2::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                                    const ui::IndexPath& path) {
    const std::string identifier = identifierAt(path);
    // Ends text editing before the row acts, so no field keeps the keyboard while a picker or
    // another screen opens.
    view()->endEditing(true);
    auto& extras = UIViewControllerOrvane::extras(*this);
    // The anchor is created on the first tap and reused afterwards. It is hidden and ignores
    // touches, serving only to carry a frame.
    if (!extras.anchorPopoverView) {
        extras.anchorPopoverView = ui::create<ui::View>();
        extras.anchorPopoverView->setUserInteractionEnabled(false);
        extras.anchorPopoverView->setHidden(true);
        view()->addSubview(extras.anchorPopoverView);
    }
    // The row's rectangle is converted from table to screen view coordinates because the anchor is
    // a subview of the screen's view. This is done before the restriction checks, so the anchor
    // follows refused taps too.
    extras.anchorPopoverView->setFrame(
        table.convertRectToView(table.rectForRowAtIndexPath(path), view().get()));

    if (viewModel_->isEditRestricted() || !editingItem_) {
        return;
    }
    // Restricted mode refuses a row that fails the usability test, and the deselect clears the
    // highlight the tap left. Category rows skip this check and have their own lock just below.
    if (viewModel_->isDisabledSelectionExceptCategory() && !isCategoryRow(identifier) &&
        !isUsableInRestrictedMode(identifier)) {
        table.deselectRowAtIndexPath(path, true);
        return;
    }
    if (isCategoryRow(identifier) && viewModel_->isDisabledSelectionCategory()) {
        table.deselectRowAtIndexPath(path, true);
        return;
    }
    const int32_t kind = editingItem_->transactionTypeIdentifier();
    // Stays empty for rows that act at once or are refused. The end of the method relies on that
    // to choose between a plain deselect and opening a screen.
    std::string segue;
    // On an imported transaction kAccountCell skips this branch, matches none of the later ones
    // and is simply deselected.
    if (isAccountRow(identifier) && !(identifier == kAccountCell && isImported_)) {
        const auto model = titleViewModel();
        // Without a title model the flow is 0, which matches neither statement side, so both
        // transfer rows remain selectable.
        const int64_t flow = model ? int64_t(model->flowType()) : 0;
        const bool system =
            kind == Transaction::kOpeningBalance || kind == Transaction::kBalanceAdjustment;
        // An imported transaction keeps one side fixed: flow 1 blocks kSecondAccountCell and flow
        // 2 blocks kAccountCellTransfer, while the opposite row still opens the balance list.
        const bool statementSide =
            isImported_ && ((identifier == kSecondAccountCell && flow == 1) ||
                            (identifier == kAccountCellTransfer && flow == 2));
        if (!system && !statementSide) {
            balanceCellId_ = identifier;
            segue = kBalanceSegue;
        }
    } else if (identifier == kDateCell) {
        // Opens the picker under the date row, or closes it when it is open (another open
        // picker closes first).
        UITableViewOVReusableCell::displayInlinePickerForRowAtIndexPath(table, path,
                                                                        kDatePickerCell);
        // The date row hides its bottom line while its picker is open under it.
        reloadRowWithIdentifier(kDateCell, ui::TableViewRowAnimation::None);
    } else if (identifier == kEndPeriodicityCell) {
        // Performed directly with segue left empty, so this row is also deselected at the end
        // without waiting for the animation.
        performSegueWithIdentifier(kEndPeriodicitySegue, self<TransactionViewController_v2>());
    } else if (identifier == kPlannedCell) {
        denyAutomaticChangeClassType_ = true;
        segue = kPeriodicitySegue;
    } else if (isCategoryRow(identifier)) {
        // The path and the transition data must be set before the segue runs, and the segue itself
        // starts only once the deselect animation has finished.
        selectCategoryIndexPath_ = path;
        createTransitionDataForIndexPath(path, false);
        segue = CategoryPicking::kSegue;
    } else if (identifier == kDeleteCell) {
        std::shared_ptr<ui::View> sender;
        if (auto cell = tableView_->cellForRowAtIndexPath(path)) {
            sender = cell;
        }
        deleteButtonClicked(sender);
    } else if (identifier == kPaidCell) {
        paidButtonClick();
    } else if (identifier == kInterestCell || identifier == kPrincipalCell ||
               identifier == kExtraPaymentCell) {
        // Only on iPad does a tap anywhere on these amount rows act as a tap on the field's
        // button; elsewhere the row is just deselected.
        if (ui::Environment::current().isPad()) {
            if (auto amount = std::dynamic_pointer_cast<AmountTextFieldCell>(
                    table.cellForRowAtIndexPath(path))) {
                amount->textFieldButtonTap();
            }
        }
    } else if (identifier == kReconcileCell) {
        // The flag flips on the transaction first and the icon is then changed in place, without
        // reloading the row. If the cell is not on screen only the flag changes.
        editingItem_->setIsCleared(!editingItem_->isCleared());
        if (auto row =
                std::dynamic_pointer_cast<ImageAccessoryCell>(table.cellForRowAtIndexPath(path))) {
            if (auto accessory = row->imageAccessoryView.lock()) {
                auto image =
                    cg::Image::imageNamed(editingItem_->isCleared() ? "paid" : "uncleared");
                accessory->setImage(
                    image ? image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate)
                          : nullptr);
            }
        }
    } else if (identifier == kPayeeCell) {
        segue = kPayeeSegue;
    } else if (identifier == kClassTypeCell) {
        segue = kClassTypeSegue;
    }
    if (segue.empty()) {
        table.deselectRowAtIndexPath(path, true);
        return;
    }
    // The completion holds the screen weakly, so a pending animation does not keep a closed screen
    // alive and the segue is dropped if the screen is gone. The segue name is copied because the
    // local variable ends with this method.
    std::weak_ptr<TransactionViewController_v2> weak = self<TransactionViewController_v2>();
    UITableViewOVReusableCell::animationDeselectRowAtIndexPath(
        table, path, self<TransactionViewController_v2>(), [weak, segue] {
            if (auto screen = weak.lock()) {
                screen->performSegueWithIdentifier(segue, screen);
            }
        });
}

void TransactionViewController_v2::tableViewAccessoryButtonTappedForRowWithIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
    const std::string identifier = identifierAt(path);
    if (identifier == kCategoryAmountCell) {
        convertIndexPath_ = path;
        performSegueWithIdentifier(CurrencyConverting::kSegue,
                                   self<TransactionViewController_v2>());
        return;
    }
    if (identifier != kDateCell || !editingItem_) {
        return;
    }
    auto& extras = UIViewControllerOrvane::extras(*this);
    // Moves the anchor only if an earlier row tap has created it; this path never creates one.
    if (extras.anchorPopoverView) {
        if (auto row =
                std::dynamic_pointer_cast<ui::TableViewCell>(table.cellForRowAtIndexPath(path))) {
            extras.anchorPopoverView->setFrame(row->convertRectToView(row->bounds(), view().get()));
        }
    }
    view()->endEditing(true);
    denyAutomaticChangeClassType_ = true;
    closeInlinePicker();
    // The layout is copied after the inline picker closes and before the class changes. Taken
    // after the data source is rebuilt, it would equal the new layout and leave no difference to
    // animate.
    const FormCellArray kept = cellArray();
    // A registered transaction goes back to planned and any other becomes registered, unless an
    // earlier switch left a state to restore.
    if (editingItem_->isRegistered()) {
        rollbackTransaction();
    } else {
        conductTransaction();
    }
    configureTableViewDataSourceForTransaction(editingItem_, false);
    animatedReloadTableView(kept);
    changeTransactionClassType();
}

std::optional<ui::TableViewCellEditingStyle>
TransactionViewController_v2::tableViewEditingStyleForRowAtIndexPath(ui::TableView&,
                                                                     const ui::IndexPath&) {
    // No row shows a delete or insert control in editing mode.
    return ui::TableViewCellEditingStyle::None;
}

void TransactionViewController_v2::tableViewCommitEditingStyle(ui::TableView& table,
                                                               ui::TableViewCellEditingStyle,
                                                               const ui::IndexPath& path) {
    // A path that does not lead to a split line yields null, and nothing is removed.
    auto line = splitTransactionByIndexPath(path);
    if (!line || !editingItem_) {
        return;
    }
    // The line leaves the transaction and the sum is recalculated before the row is deleted, so
    // the table and the total view both work from the remaining lines.
    editingItem_->removeSplitTransaction(line);
    editingItem_->calculateSumFromSplit();
    UITableViewOVReusableCell::deleteCellIdentifierAtIndexPath(table, path,
                                                               ui::TableViewRowAnimation::Fade);
    if (splitTotalView_) {
        splitTotalView_->setItem(editingItem_);
    }
}

// MARK: class switch

// A second switch puts back the class and repetition the first one replaced, and keeps what it
// replaces for the next; the first switch only keeps them. Answers whether it swapped.
bool TransactionViewController_v2::swapWithClassBeforeSwitch(
    const std::shared_ptr<Transaction>& copy) {
    // Copies the state before anything is overwritten. For a registered transaction, the first
    // switch stores the registered state and returns false, so the caller builds a planned one.
    // The second stores that planned state and restores registered; the third brings back the same
    // planned class and repetition instead of a fresh default.
    auto before = std::dynamic_pointer_cast<Transaction>(copy->copyObject());
    if (!oldEditingItem_) {
        oldEditingItem_ = before;
        return false;
    }
    copy->setTransactionClassType(oldEditingItem_->transactionClassType());
    copy->setPeriodicity(oldEditingItem_->periodicity());
    oldEditingItem_ = before;
    return true;
}

void TransactionViewController_v2::rollbackTransaction() {
    // Despite its name, this is the edited transaction itself, shared through the pointer, so each
    // setter below changes editingItem_ directly.
    auto copy = editingItem_;
    if (!copy) {
        return;
    }
    if (swapWithClassBeforeSwitch(copy)) {
        return;
    }
    std::shared_ptr<Transaction> master;
    // The plan is looked up only with both a logic object and a non-empty key; otherwise master
    // stays null and the default planned repetition at the end applies.
    const auto planKey = copy->planPrimaryKey();
    if (auto logic = transactionLogic(); logic && planKey && !planKey->empty()) {
        master = logic->getTransaction(*planKey);
    }
    if ((copy->isDetached() || copy->isOccurrence()) && master) {
        copy->setTransactionClassType(Transaction::kClassPlanned);
        // A detached transaction becomes a planned one that happens once, instead of taking over
        // the plan's repetition.
        if (copy->isDetached()) {
            auto rule = copy->periodicity() ? copy->periodicity() : Periodicity::create();
            rule->setOnce();
            copy->setPeriodicity(rule);
        } else if (auto source = master->periodicity()) {
            auto rule = std::dynamic_pointer_cast<Periodicity>(source->copyObject());
            // An occurrence receives its own copy of the plan's repetition. The new primary key
            // keeps that copy from sharing its identity with the plan's rule.
            rule->setPrimaryKey(BaseObject::generateNewPrimaryKey());
            copy->setPeriodicity(rule);
        }
        return;
    }
    copy->setTransactionClassType(Transaction::kClassPlanned);
    auto rule = Periodicity::create();
    rule->setDefaultPeriodicityPlannedTransaction();
    copy->setPeriodicity(rule);
}

// The counterpart of rollbackTransaction: after the same swap attempt it makes the transaction
// registered and sets its repetition to once, creating a rule only when there is none.
void TransactionViewController_v2::conductTransaction() {
    auto copy = editingItem_;
    if (!copy) {
        return;
    }
    if (swapWithClassBeforeSwitch(copy)) {
        return;
    }
    copy->setTransactionClassType(Transaction::kClassRegistered);
    auto rule = copy->periodicity() ? copy->periodicity() : Periodicity::create();
    rule->setOnce();
    copy->setPeriodicity(rule);
}

// MARK: animated reload

void TransactionViewController_v2::animatedReloadSection(int64_t section,
                                                         const std::vector<std::string>& oldCells,
                                                         const std::vector<std::string>& newCells,
                                                         bool needUpdate, bool onlyUpdate) {
    if (!tableView_) {
        return;
    }
    // Only row counts are compared, never identifiers, so added or removed rows are taken to be at
    // the end. Going from 5 rows to 7 inserts rows 5 and 6; going from 7 to 5 deletes the same two
    // indexes.
    const size_t shorter = std::min(oldCells.size(), newCells.size());
    const size_t longer = std::max(oldCells.size(), newCells.size());
    std::vector<ui::IndexPath> reloads;
    std::vector<ui::IndexPath> changes;
    if (needUpdate) {
        for (size_t row = 0; row < shorter; ++row) {
            reloads.push_back(ui::IndexPath::forRow(int64_t(row), section));
        }
    }
    for (size_t row = shorter; row < longer; ++row) {
        changes.push_back(ui::IndexPath::forRow(int64_t(row), section));
    }
    if (!reloads.empty()) {
        tableView_->reloadRowsAtIndexPaths(reloads, ui::TableViewRowAnimation::None);
    }
    // With onlyUpdate set, a difference in row count is left alone and the table is not told of
    // it, so that mode suits only sections whose count is unchanged or reported elsewhere.
    if (onlyUpdate || changes.empty()) {
        return;
    }
    if (newCells.size() > oldCells.size()) {
        tableView_->insertRowsAtIndexPaths(changes, ui::TableViewRowAnimation::Fade);
    } else {
        tableView_->deleteRowsAtIndexPaths(changes, ui::TableViewRowAnimation::Fade);
    }
}

void TransactionViewController_v2::animatedReloadTableView(const FormCellArray& old) {
    if (!tableView_ || !isViewLoaded()) {
        return;
    }
    // Must be read after the data source has been rebuilt, since the old and new layouts are
    // compared to decide which sections move.
    const FormCellArray fresh = cellArray();
    // The layouts composed here differ by one section at most.
    assert(fresh.size() <= old.size() + 1 && old.size() <= fresh.size() + 1);
    // Groups the structural changes into one batch, in which deletions use the old indexes and
    // insertions the new ones.
    tableView_->beginUpdates();
    if (fresh.size() > 1 && old.size() > 1) {
        tableView_->reloadSections({1}, ui::TableViewRowAnimation::Fade);
    }
    if (fresh.size() > old.size()) {
        ui::IndexSet added;
        for (size_t i = 0; i < fresh.size() - old.size(); ++i) {
            // Insertions use new numbering: going from 4 sections to 5 adds index 4, the last one.
            // The arithmetic relies on the one-section limit asserted above.
            added.insert(int64_t(fresh.size() - 1 + i));
        }
        tableView_->insertSections(added, ui::TableViewRowAnimation::Fade);
    } else if (fresh.size() < old.size()) {
        ui::IndexSet removed;
        for (size_t i = 0; i < old.size() - fresh.size(); ++i) {
            // Deletions use old numbering: going from 5 sections to 4 removes index 4.
            removed.insert(int64_t(old.size() - 1 - i));
        }
        tableView_->deleteSections(removed, ui::TableViewRowAnimation::Fade);
    }
    if (auto menu = UITableViewOVReusableCell::indexPathForIdentifier(*tableView_, kMenuCell)) {
        const size_t section = size_t(menu->section);
        // The menu's section is reloaded or animated as a whole: listing the menu row in both a
        // reload and the row changes of one batch would name it twice.
        if (section < old.size()) {
            // Inserts or deletes only the trailing rows; needUpdate is false so that the menu row
            // is not reloaded here as well as below.
            animatedReloadSection(int64_t(section), old[section], fresh[section], false, false);
        }
        // The menu row is reloaded only if its index exists in both layouts. If the section grew
        // from 5 rows to 6 and the menu sits at row 5, that row was just inserted and must not be
        // reloaded in the same batch.
        if (size_t(menu->row) <
            std::min(old.size() > section ? old[section].size() : 0, fresh[section].size())) {
            tableView_->reloadRowsAtIndexPaths({*menu}, ui::TableViewRowAnimation::None);
        }
    }
    // A first section with an unchanged row count is refreshed row by row after the batch. When
    // the count differs, the whole section is reloaded inside the batch, which also takes in the
    // added or removed rows.
    const bool sameFirst = !old.empty() && !fresh.empty() && old[0].size() == fresh[0].size();
    if (!old.empty() && !fresh.empty() && !sameFirst) {
        tableView_->reloadSections({0}, ui::TableViewRowAnimation::None);
    }
    // With the section count unchanged at 4 or 5, the last section is refreshed. When the counts
    // differ, the last section is the one inserted or deleted above and needs no reload.
    if (old.size() == 4 && fresh.size() == 4) {
        tableView_->reloadSections({3}, ui::TableViewRowAnimation::None);
    } else if (old.size() == 5 && fresh.size() == 5) {
        tableView_->reloadSections({4}, ui::TableViewRowAnimation::None);
    }
    tableView_->endUpdates();
    // Runs after endUpdates, when the table has already settled on the new layout, so the row
    // indexes refer to that layout.
    if (sameFirst) {
        animatedReloadSection(0, old[0], fresh[0], true, true);
    }
    configureFooterView();
}

}  // namespace orv
