// How the editor ends: Cancel, Save (with the recurring-plan question, the categorisation
// step and the owner of a shared profile), Delete, Pay and the split button. Every write is
// one call of the transaction logic; a write that fails leaves the editor open with the
// working copy as it was and tells no one but the user.

#include "app/core/foundation/log/OVLog.h"
#include "app/domain/ledger/accounts/AccountLifecycleHooks.h"
#include "app/domain/ledger/transactions/AttachmentLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/features/editor/editor/EditorHooks.h"
#include "app/features/editor/editor/OVEditTransactionViewModel.h"
#include "app/features/editor/editor/TransactionViewController_v2.h"
#include "app/kit/ledger/editing/SplitTotalView.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/uikit/cells/ButtonCell.h"
#include "app/core/settings/SettingsEnvironment.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Environment.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/StoryboardSegue.h"

namespace orv {

namespace {

std::string savingText(const std::string& key) {
    return InterfaceLanguage::localizedString(key);
}

// The copy a write is made on; it carries the pictures of the form, which a record copy leaves
// behind, so that the write stores the pictures added and removes the ones deleted.
std::shared_ptr<Transaction> copyOf(const std::shared_ptr<Transaction>& transaction) {
    // Gives null for a null transaction, and also when the copied object is not a Transaction, so
    // callers must check the result before they write.
    auto copy = transaction ? std::dynamic_pointer_cast<Transaction>(transaction->copyObject())
                            : nullptr;
    if (copy && transaction->imageArray()) {
        copy->setImageArray(transaction->imageArray());
    }
    return copy;
}

bool isRecurrent(const std::shared_ptr<Transaction>& transaction) {
    // A missing transaction or a missing rule counts as not recurrent, which lets callers pass
    // item_ without checking it.
    auto rule = transaction ? transaction->periodicity() : nullptr;
    return rule && rule->isRecurrent();
}

bool hasSplitCategory(const std::shared_ptr<Transaction>& transaction) {
    return transaction && transaction->firstCategoryInSplit() != nullptr;
}

}  // namespace

// MARK: Cancel

void TransactionViewController_v2::cancelButtonClicked() {
    auto delegate = delegate_.lock();
    // A delegate that answers takes over the closing; the editor dismisses itself just when there
    // is none or it does not answer.
    if (delegate && delegate->answersDidCancel()) {
        delegate->transactionViewControllerDidCancel(*this);
        return;
    }
    dismiss();
}

// MARK: Save

void TransactionViewController_v2::saveButtonClicked() {
    // Guards against a call made while the button is disabled. An editor without a save button is
    // let through.
    if (saveButton_ && !saveButton_->isEnabled()) {
        return;
    }
    // Ends text input before the working copy is examined, so what a field hands over on losing
    // focus is part of the save.
    view()->endEditing(true);
    // Despite its name this is the working copy itself, not a duplicate; the duplicate for the
    // write is made later, in continueSaving or directFinish.
    auto copy = editingItem_;
    auto logic = transactionLogic();
    if (!copy || !logic) {
        return;
    }
    if (needsReceivedAmount()) {
        UIViewControllerOVAlertModel::presentAlert(
            *this,
            OVAlertModel::infoAlertWithTitle(std::nullopt, savingText("TransferAmountNeededText")));
        return;
    }
    OV_LOG_INFO("TransactionViewController: save " + copy->transactionLogString());
    if (isImported_ && !item_) {
        // A statement line is checked and handed back; its import stores it.
        if (!logic->checkDataBeforeSaving(copy)) {
            return;
        }
        auto delegate = delegate_.lock();
        if (delegate && delegate->answersDidSaveTransaction()) {
            delegate->transactionViewControllerDidSaveTransaction(*this, copy, true);
        } else {
            dismissWithSendUserAction(kUserActionType);
        }
        return;
    }
    // The write may run much later, after the categorisation alert is answered. The weak pointer
    // keeps the closure from holding the logic alive, and a logic that is gone by then counts as a
    // failed write.
    std::weak_ptr<TransactionLogic> weakLogic = logic;
    auto stored = item_;
    if (!stored) {
        // Read now and captured by value, so the second step depends on the class at the time of
        // the tap. That step runs only after saveTransaction has succeeded, and its outcome does
        // not change the result.
        const bool registered = copy->isRegistered();
        save([weakLogic, registered](const std::shared_ptr<Transaction>& attempt) {
            auto writer = weakLogic.lock();
            if (!writer || !writer->saveTransaction(attempt, nullptr)) {
                return false;
            }
            if (registered) {
                writer->conductTransactionAfterPrepare(attempt);
            }
            return true;
        });
        return;
    }
    // Both sides must be unregistered. A recurring plan that the user has turned into a registered
    // transaction skips the question and is saved below as an ordinary edit, with the stored
    // transaction passed along as the old state.
    if (!stored->isRegistered() && !copy->isRegistered() && isRecurrent(stored)) {
        askRecurringPlanQuestion();
        return;
    }
    save([weakLogic, stored](const std::shared_ptr<Transaction>& attempt) {
        auto writer = weakLogic.lock();
        return writer && writer->saveEditedTransaction(attempt, stored);
    });
}

// Offers to apply the edit to the following occurrences or to this one alone. Each answer becomes
// a Write with its own span, run by save or directFinish. Cancel has no handler, so the editor
// stays open and nothing is written.
void TransactionViewController_v2::askRecurringPlanQuestion() {
    auto sheet =
        OVAlertModel::alertWithTitle(std::nullopt, std::nullopt, OVAlertModel::ActionSheet);
    // Held strongly by the actions, so the screen outlives the sheet and its members can be used
    // in the handlers without a check.
    auto screen = self<TransactionViewController_v2>();
    const auto writeSpan = [screen](uint64_t span) {
        return [screen, span](const std::shared_ptr<Transaction>& attempt) {
            auto writer = screen->transactionLogic();
            return writer && writer->saveTransaction(attempt, span);
        };
    };
    sheet->addAction(OVAlertAction::actionWithTitle(
        savingText("ApplyAllPlanButtonTitle"), OVAlertAction::Default,
        [screen, writeSpan](const OVAlertAction&) {
            auto write = writeSpan(TransactionLogic::kSpanFollowingOccurrences);
            // An unchanged class takes the full path through save, with its hooks and the
            // categorisation step. A changed one, for example planned turned automatic, is written
            // straight away by directFinish.
            if (screen->editingItem_->transactionClassType() ==
                screen->item_->transactionClassType()) {
                screen->save(write);
            } else {
                screen->directFinish(write);
            }
        }));
    sheet->addAction(OVAlertAction::actionWithTitle(
        savingText("ApplyCurrentPlanButtonTitle"), OVAlertAction::Default,
        [screen, writeSpan](const OVAlertAction&) {
            screen->directFinish(writeSpan(TransactionLogic::kSpanThisOccurrence));
        }));
    // On a pad the sheet is shown as a popover, where UIKit leaves out an action of the Cancel
    // style; the Default style keeps the button visible.
    const bool pad = ui::Environment::current().isPad();
    sheet->addAction(OVAlertAction::actionWithTitle(
        savingText("CancelButtonTitle"), pad ? OVAlertAction::Default : OVAlertAction::Cancel,
        nullptr));
    if (pad && saveButton_) {
        UIViewControllerOVAlertModel::presentAlert(*this, sheet, saveButton_);
    } else {
        UIViewControllerOVAlertModel::presentAlert(*this, sheet);
    }
}

// Runs the steps for imported transactions and then hands the write to continueSaving. The
// branches are arranged so that continueSaving is started once: directly, or from the alert's
// answer when the alert was shown.
void TransactionViewController_v2::save(Write write) {
    // Both are kept as locals because continueSaving replaces editingItem_ after a good write,
    // while the check at the end still needs the two objects that were compared here.
    auto copy = editingItem_;
    auto stored = item_;
    auto hooks = EditorHooks::shared();
    // The comparison relies on the order of the import types: kImportOnlineBanking and the values
    // above it take the extra steps, lower ones go straight to the write.
    if (copy->importType() >= Transaction::kImportOnlineBanking) {
        const int32_t kind = copy->transactionTypeIdentifier();
        // With no stored transaction the old kind is -1, which differs from a real kind, so a new
        // transaction is handled as a change of type.
        const int32_t oldKind = stored ? stored->transactionTypeIdentifier() : -1;
        if (kind != oldKind) {
            hooks->manualChangeTransactionType(stored, copy);
            continueSaving(write);
        } else if (kind == Transaction::kTransfer) {
            // Covers a transfer that had both accounts and has lost one in the edit. If the stored
            // one went from A to B and the copy has no first account, A is reported; if just the
            // second is missing, B is. With both missing, the first alone is reported.
            if (stored && stored->cashFlow() && stored->secondCashFlow()) {
                if (!copy->cashFlow()) {
                    hooks->manualSelectBalance(stored->cashFlow(), copy);
                } else if (!copy->secondCashFlow()) {
                    hooks->manualSelectBalance(stored->secondCashFlow(), copy);
                }
            }
            continueSaving(write);
        } else {
            auto next = copy->firstCategoryInSplit();
            auto previous = stored ? stored->firstCategoryInSplit() : nullptr;
            // Categories are compared by key, not by object. A new category where there was none
            // counts as changed; a removed one does not, and is dealt with at the end of this
            // method.
            const bool changed =
                next && (!previous || next->primaryKey() != previous->primaryKey());
            bool asked = false;
            if (changed && copy->needShowOnlineCategorizationAlert()) {
                auto screen = self<TransactionViewController_v2>();
                // True means the alert is up and its answer will continue the save, so the direct
                // call below must be skipped or the transaction would be written twice. The empty
                // last callback ends the save without a write.
                asked = hooks->showCategorizationAlert(
                    *this,
                    [screen, hooks, next, previous, copy, write](int64_t action) {
                        // The choice is passed on before the write, with the old and the new
                        // category as they stood when the alert was raised.
                        hooks->manualSelectCategory(next, previous, copy, action);
                        screen->continueSaving(write);
                    },
                    [] {});
            }
            if (!asked) {
                continueSaving(write);
            }
        }
    } else {
        continueSaving(write);
    }
    // True when the edit removed the category. The alert cannot be open at this point, since it
    // requires a category in the copy.
    if (stored && !hasSplitCategory(copy) && hasSplitCategory(stored)) {
        hooks->deleteOnlineCategoryMatch(stored);
    }
}

// Prepares a fresh copy, writes it, and makes it the working copy only after success. The delegate
// and the shared-profile step change that copy, so their changes vanish with a failed write.
void TransactionViewController_v2::continueSaving(const Write& write) {
    auto delegate = delegate_.lock();
    auto attempt = copyOf(editingItem_);
    if (!attempt) {
        return;
    }
    // Called before the write, so whatever the delegate changes in the attempt is stored with it.
    if (attempt->transactionClassType() == Transaction::kClassAutomatic && delegate) {
        delegate->transactionViewControllerWillSaveAutoTransaction(*this, attempt);
    }
    // The user id is set only if the profile is shared, the sync service has the expected type,
    // the hook is installed and it returns a key. Otherwise the attempt keeps the id it had.
    auto settings = SettingsEnvironment::shared();
    if (settings && settings->isCurrentProfileShared() &&
        EditorHooks::shared()->syncServiceType() == 2) {
        if (auto hook = AccountLifecycleHooks::shared().currentProfileUserKey) {
            if (auto user = hook()) {
                attempt->setUserId(*user);
            }
        }
    }
    // The write works on a copy, so that a failed one leaves the form as the user left it.
    if (!write(attempt)) {
        showSaveFailed();
        return;
    }
    // The screen and its view model must refer to the same object, so both are switched together.
    editingItem_ = attempt;
    viewModel_->setEditingItem(attempt);
    // item_ is not touched by the write, so null still means that the editor was opened without a
    // stored transaction.
    finishSave(item_ == nullptr);
}

// The short way out for answers to the plan question. It goes without the import hooks and the
// categorisation step of save, and reports false for new because the question is asked only about
// a stored transaction.
void TransactionViewController_v2::directFinish(const Write& write) {
    auto attempt = copyOf(editingItem_);
    // A copy that could not be made is treated like a failed write, and the && keeps write from
    // being called with null.
    if (!attempt || !write(attempt)) {
        showSaveFailed();
        return;
    }
    editingItem_ = attempt;
    viewModel_->setEditingItem(attempt);
    auto delegate = delegate_.lock();
    if (attempt->transactionClassType() == Transaction::kClassAutomatic && delegate) {
        delegate->transactionViewControllerWillSaveAutoTransaction(*this, attempt);
    }
    if (delegate && delegate->answersDidSaveTransaction()) {
        delegate->transactionViewControllerDidSaveTransaction(*this, attempt, false);
    } else {
        dismissWithSendUserAction(kUserActionType);
    }
}

void TransactionViewController_v2::finishSave(bool wasNew) {
    flurryLogSaveTransactionEvent(wasNew);
    if (wasNew) {
        // The short delay lets the save and the closing of the editor go first. The block captures
        // nothing, so it does not matter whether the screen still exists when it runs.
        fnd::DispatchQueue::main().asyncAfter(0.01,
                                              [] { EditorHooks::shared()->transactionAdded(); });
    }
    auto delegate = delegate_.lock();
    // As with Cancel, a delegate that answers is left to close the editor; otherwise it dismisses
    // itself.
    if (delegate && delegate->answersDidSaveTransaction()) {
        delegate->transactionViewControllerDidSaveTransaction(*this, editingItem_, wasNew);
    } else {
        dismissWithSendUserAction(kUserActionType);
    }
}

void TransactionViewController_v2::showSaveFailed() {
    OV_LOG_ERROR("TransactionViewController: the write of " +
                 (editingItem_ ? editingItem_->transactionLogString() : std::string("-")) +
                 " failed");
    // An edit of a row that another writer deleted meanwhile is refused: say why.
    auto logic = transactionLogic();
    // A new transaction has no item_, so it gets the general text. Failed deletions come through
    // here too and are told apart in the same way.
    const bool deleted = item_ && logic && logic->isDeletedElsewhere(*item_);
    UIViewControllerOVAlertModel::presentAlert(
        *this, OVAlertModel::infoAlertWithTitle(
                   std::nullopt, savingText(deleted ? "TransactionDeletedElsewhereText"
                                                    : "TransactionSaveFailedText")));
}

// MARK: Delete

void TransactionViewController_v2::deleteButtonClicked(const std::shared_ptr<ui::View>& sender) {
    // A transaction that was not stored has nothing to delete, so no sheet appears.
    if (!item_) {
        return;
    }
    auto sheet =
        OVAlertModel::alertWithTitle(std::nullopt, std::nullopt, OVAlertModel::ActionSheet);
    auto screen = self<TransactionViewController_v2>();
    // Only an unregistered recurring transaction gets two choices: true for the future entries,
    // false for this one. In the other case the single button also passes true, and deleteAnswered
    // works out the span from the stored transaction.
    if (!item_->isRegistered() && isRecurrent(item_)) {
        sheet->addAction(OVAlertAction::actionWithTitle(
            savingText("DeleteFutureEnteres"), OVAlertAction::Destructive,
            [screen](const OVAlertAction&) { screen->deleteAnswered(true); }));
        sheet->addAction(OVAlertAction::actionWithTitle(
            savingText("DeleteCurrentPlanButtonTitle"), OVAlertAction::Default,
            [screen](const OVAlertAction&) { screen->deleteAnswered(false); }));
    } else {
        sheet->addAction(OVAlertAction::actionWithTitle(
            savingText("DeleteShortButtonTitle"), OVAlertAction::Destructive,
            [screen](const OVAlertAction&) { screen->deleteAnswered(true); }));
    }
    const bool pad = ui::Environment::current().isPad();
    sheet->addAction(OVAlertAction::actionWithTitle(
        savingText("CancelButtonTitle"), pad ? OVAlertAction::Default : OVAlertAction::Cancel,
        nullptr));
    std::shared_ptr<ui::View> source = sender;
    // On a pad the sheet needs something to point at. Without a sender, the button in the selected
    // row is used; if that row has no ButtonCell either, the sheet is shown without an anchor.
    if (pad && !source && tableView_) {
        if (auto selected = tableView_->indexPathForSelectedRow()) {
            if (auto cell = std::dynamic_pointer_cast<ButtonCell>(
                    tableView_->cellForRowAtIndexPath(*selected))) {
                source = cell->button();
            }
        }
    }
    if (pad && source) {
        UIViewControllerOVAlertModel::presentAlert(*this, sheet, source);
    } else {
        UIViewControllerOVAlertModel::presentAlert(*this, sheet);
    }
}

void TransactionViewController_v2::deleteAnswered(bool all) {
    auto logic = transactionLogic();
    auto stored = item_;
    if (!logic || !stored) {
        return;
    }
    // The stored transaction as it was opened leaves the figures, never the edited copy: the
    // ledger takes the old value off the balances and marks the occurrence from the object.
    bool deleted = false;
    // False removes this occurrence alone. With true, a registered transaction is deleted as a
    // single record, an occurrence takes the following ones with it, and what remains, such as the
    // series itself, is deleted without a span.
    if (!all) {
        deleted = logic->deleteTransaction(stored, TransactionLogic::kSpanThisOccurrence);
    } else if (stored->isRegistered()) {
        deleted = logic->deleteTransaction(stored);
    } else if (stored->isOccurrence()) {
        deleted = logic->deleteTransaction(stored, TransactionLogic::kSpanFollowingOccurrences);
    } else {
        deleted = logic->deleteTransaction(stored);
    }
    if (!deleted) {
        showSaveFailed();
        return;
    }
    // The delegate hears of the deletion before the screen closes, and the local pointer keeps the
    // deleted transaction alive for the call.
    if (auto delegate = delegate_.lock()) {
        delegate->transactionViewControllerDidDeleteTransaction(*this, stored);
    }
    // Placed after the failure check, so a refused deletion leaves the temporary attachments in
    // place for the editor that stays open.
    AttachmentLogic::clearTempAttachmentDirectory();
    closeAfterDelete();
}

// On a pad the editor is dismissed as a whole; elsewhere it goes back one level, and without a
// navigation controller it does nothing.
void TransactionViewController_v2::closeAfterDelete() {
    if (ui::Environment::current().isPad()) {
        dismiss();
        return;
    }
    if (auto navigation = navigationController()) {
        navigation->popViewControllerAnimated(true);
    }
}

// MARK: Pay

void TransactionViewController_v2::paidButtonClick() {
    auto copy = editingItem_;
    if (!copy) {
        return;
    }
    // A planned transaction with online banking balances goes to the matching flow and returns, so
    // paid() does not change its class here. Without such balances, paid() runs at once.
    if (copy->isPlanned() && !copy->onlineBankingBalances().empty()) {
        // Weak, because the flow may finish after the editor has gone; its completion then does
        // nothing.
        std::weak_ptr<TransactionViewController_v2> weak = self<TransactionViewController_v2>();
        const bool started = EditorHooks::shared()->startPlannedTransactionMatching(
            copy, navigationController(), [weak] {
                auto screen = weak.lock();
                if (!screen) {
                    return;
                }
                // Off the pad this returns to the root, not just one level as after a deletion, so
                // screens pushed on the way are removed too.
                if (ui::Environment::current().isPad()) {
                    screen->dismiss();
                } else if (auto navigation = screen->navigationController()) {
                    navigation->popToRootViewControllerAnimated(true);
                }
            });
        if (!started) {
            OV_LOG_WARN("TransactionViewController: no matching flow for the planned transaction " +
                        copy->transactionLogString());
        }
        return;
    }
    paid();
}

// Changes the working copy and the form without calling the transaction logic; storing the result
// is left to Save.
void TransactionViewController_v2::paid() {
    auto copy = editingItem_;
    if (!copy) {
        return;
    }
    // Set before the class is changed, so that this choice by hand is not replaced by an automatic
    // one later.
    denyAutomaticChangeClassType_ = true;
    // When an earlier state was kept, its class and its periodicity go back together, since a
    // class with the other state's rule would not match.
    if (oldEditingItem_) {
        copy->setTransactionClassType(oldEditingItem_->transactionClassType());
        copy->setPeriodicity(oldEditingItem_->periodicity());
    } else {
        copy->setTransactionClassType(Transaction::kClassRegistered);
        // An existing rule is reused with type 0, which keeps its other values; a new one is made
        // only when the transaction has none.
        auto rule = copy->periodicity() ? copy->periodicity() : Periodicity::create();
        rule->setPeriodicityType(0);
        copy->setPeriodicity(rule);
    }
    // The rows depend on the class: a planned transaction shows autoCellID and plannedCell, a
    // registered one does not. The row list must therefore be rebuilt before reloadData asks for
    // the cells.
    configureTableViewDataSourceForTransaction(copy, false);
    if (tableView_) {
        tableView_->reloadData();
    }
}

// MARK: Split

void TransactionViewController_v2::splitButtonClicked() {
    // Forgets the category row picked earlier, so that the selection started here is not applied
    // to it.
    selectCategoryIndexPath_.reset();
    // UIKit raises an exception for an unknown segue identifier, so the segue is looked up before
    // it is performed.
    if (ui::Segues::contains(CategoryPicking::kSegue)) {
        performSegueWithIdentifier(CategoryPicking::kSegue, self<TransactionViewController_v2>());
    }
}

}  // namespace orv
