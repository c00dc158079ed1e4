// What the account editor's Save writes, and the actions on the account's bank link: connect,
// unlink, reconnect, diagnostic data, the stored page id and the provider-flagged duplicates.

#include "app/features/accounts/editor/BalanceEditViewController.h"

#include "app/core/foundation/log/OVLog.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Currency.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/OnlineBankAccount.h"
#include "app/features/accounts/views/AccountsScreenHooks.h"
#include "app/kit/ledger/editing/AmountTextFieldCell.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/ProfileDatabaseHooks.h"
#include "app/features/lists/guides/GuideEditView.h"
#include "app/kit/uikit/cells/SwitchCell.h"
#include "app/kit/uikit/cells/TextViewCell.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/CharacterSet.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Environment.h"
#include "platform/ui/FloatingLabelTextView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace orv {

namespace {

std::string linkText(const std::string& key) {
    return InterfaceLanguage::localizedString(key);
}

// Null stands both for an empty pointer and for an object of another type, so callers have one
// case to test for no bank link.
OBAccount* asBankAccount(const std::shared_ptr<fnd::Object>& object) {
    return dynamic_cast<OBAccount*>(object.get());
}

// Two bank links are the same when both are none, or both name the same bank account of the
// same bank and provider.
bool sameLink(const std::shared_ptr<fnd::Object>& first,
              const std::shared_ptr<fnd::Object>& second) {
    // Both sides are cast first, so an object that is not a bank account counts as none below.
    auto* a = asBankAccount(first);
    auto* b = asBankAccount(second);
    if (!a || !b) {
        return !a && !b;
    }
    if (a == b) {
        return true;
    }
    auto bankA = a->bank();
    auto bankB = b->bank();
    // If just one side knows its bank, the links differ. If neither does, the account identifier
    // is all that is left to compare.
    if (!bankA || !bankB) {
        return !bankA && !bankB && a->identifier() == b->identifier();
    }
    // All three parts must agree. Identifier "17" at bank code "abc" from two different sources
    // gives two different links, because an identifier alone does not say which provider issued
    // it.
    return a->identifier() == b->identifier() && bankA->bankCode() == bankB->bankCode() &&
           bankA->source() == bankB->source();
}

// A missing cell or a cell without a control reads as off, so the form can leave the
// reconciliation rows out.
bool switchIsOn(const std::shared_ptr<SwitchCell>& cell) {
    auto control = cell ? cell->switchControl() : nullptr;
    return control && control->isOn();
}

}  // namespace

// MARK: Save

void BalanceEditViewController::saveButtonClick() {
    // A second tap while a save is running, or after one has succeeded, is dropped; otherwise the
    // account could be stored and the handlers run twice.
    if (isStartedSaving_) {
        return;
    }
    isStartedSaving_ = true;
    // With no earlier link the comparison is skipped and the result is true, even if the account
    // still has no link. This decides whether the save handler runs at the end.
    const bool linkChanged = !oldAccount_ || !sameLink(oldAccount_, balance_->onlineAccount());
    // A failed save leaves the form open and clears the flag, so the user can press Save again. No
    // handler has run at that point.
    if (!save()) {
        isStartedSaving_ = false;
        return;
    }
    // Called while the editor is still open, so the receiver gets the account before any closing
    // work starts.
    if (selectValueHandler_) {
        selectValueHandler_(balance_);
    }
    // Closing may drop the last outside reference to this screen. The strong pointer keeps it
    // alive to the end of the method, and the copied handler can be called without reading the
    // member again.
    auto keep = me();
    auto saved = saveHandler_;
    closeWithSendAction(true);
    // Called last, after the close request. Edits that leave an existing link as it was do not
    // trigger it.
    if (linkChanged && saved) {
        saved();
    }
}

// Works in a fixed order: read the form, stop if nothing changed, prepare the disconnection,
// store, and then do the bank follow-up. Nothing on the bank side happens before the account is
// stored, so a failure up to that point returns false without it.
bool BalanceEditViewController::save() {
    if (!balance_ || !balanceLogic_) {
        return false;
    }
    // Commits an amount being typed.
    if (auto window = view()->window()) {
        if (auto responder = window->firstResponder()) {
            responder->resignFirstResponder();
        }
    }
    // A credit card uses both amount rows. With 1000 in the amount row and 200 in the debt row,
    // the sum is 200 and the limit 1000; for any other kind the amount row is the sum and the
    // limit is 0.
    const bool card = balance_->balanceType() == Balance::kCreditCard;
    // Has to follow the resignation of the first responder, or an amount still being typed could
    // be missed.
    const double sum = card ? debtCell_->value() : amountCell_->value();
    const double limit = card ? amountCell_->value() : 0;
    const std::string name = trimmedName();
    // Without a text view the note is saved as empty. Trimming comes before the comparison, so
    // adding just spaces or line breaks around an already trimmed note is not a change.
    auto note = descriptionCell_->textView();
    const std::string description = fnd::CharacterSet::whitespaceAndNewlineCharacterSet().trimming(
        note ? note->text() : std::string());
    const bool useReconcile = switchIsOn(reconcileCell_);
    const bool defaultCleared = switchIsOn(defaultClearedCell_);
    auto accountCurrency = balance_->currency();

    // Every stored value must match for the write to be skipped, with amounts compared exactly.
    // The earlier link must also exist, so an account that had none goes on to be stored even if
    // nothing was edited. Skipping still returns true, so the caller closes the screen as after a
    // real save.
    if (!isNew_ && balance_->imageName() == imageName_ && balance_->name() == name &&
        balance_->description() == description && currency_ && accountCurrency &&
        currency_->key() == accountCurrency->key() && balance_->sum() == sum &&
        balance_->limit() == limit && balance_->useReconcile() == useReconcile &&
        balance_->defaultCleared() == defaultCleared && oldAccount_ &&
        sameLink(balance_->onlineAccount(), oldAccount_)) {
        return true;
    }

    auto hooks = AccountsScreenHooks::shared();
    auto current = balance_->onlineAccount();
    // Computed before storing and used afterwards to decide on the backup.
    const bool linkChanged = !oldAccount_ || !sameLink(oldAccount_, current);
    // The link given up is disconnected inside the save, once the account's row is written:
    // a save that fails keeps it.
    std::function<fnd::Status()> unlink;
    // Applies when an earlier link was removed or replaced. Adding a first link gives nothing up,
    // so the function stays empty.
    if (oldAccount_ && (!current || !sameLink(oldAccount_, current))) {
        // Whether the bank connection goes too, not just this account's use of it. It stays true
        // when the link was simply removed, or when either bank is unknown.
        bool removeConnection = true;
        auto* before = asBankAccount(oldAccount_);
        auto* now = asBankAccount(current);
        if (now && before) {
            auto oldBank = before->bank();
            auto newBank = now->bank();
            // False just when both links share source and bank code. Moving from account 1 to
            // account 2 at the same bank keeps the connection, which the new link still relies on;
            // moving to another bank removes the old one.
            removeConnection = !oldBank || !newBank || oldBank->source() != newBank->source() ||
                               oldBank->bankCode() != newBank->bankCode();
        }
        // The new link is captured by value because the body overwrites it on the account for a
        // moment. The screen is captured as a plain pointer, so the function must not be kept and
        // run after the screen is gone.
        unlink = [this, hooks, current, removeConnection]() -> fnd::Status {
            // The disconnection reads the link being given up from the account.
            balance_->setOnlineAccount(oldAccount_);
            hooks->disconnectAccountFromBalance(balance_, removeConnection);
            // Puts the new link back once the old one has been dealt with. Without this the
            // account would keep the link the user gave up, and the steps after the save would act
            // on the wrong bank.
            balance_->setOnlineAccount(current);
            return fnd::Status();
        };
    }

    // The form's values travel as arguments and the account is not changed field by field here.
    // The bank link is already on the account object, so it is not among them.
    auto status = balanceLogic_->saveObject(balance_, name, imageName_, description, currency_, sum,
                                            limit, isNew_, useReconcile, defaultCleared, unlink);
    // Returning here also skips the bank usage mark, the backup and the transaction load.
    if (!status) {
        return false;
    }

    // From here on the work concerns linked accounts. For an account without a link, the
    // successful write is already the whole result.
    auto* bound = balance_->onlineBankAccount();
    if (!bound) {
        return true;
    }
    auto bank = bound->bank();
    // A bound account may lack its bank, so the usage mark is optional while the backup and load
    // steps below still run.
    if (bank) {
        hooks->bankUsed(*bank);
    }
    const std::string profile = profileKey();
    // The backup is made when the link changed. Its failure is logged and does not turn the save
    // into a failure, because the account has already been stored.
    if (linkChanged) {
        auto backups = ProfileDatabaseHooks::current().backups;
        if (!backups || !backups->createBackupIfNeed(profile)) {
            OV_LOG_WARN("Failed to create backup of profile '" + profile +
                        "' before save online account");
        }
    }
    auto* before = asBankAccount(oldAccount_);
    // Loads when there was no earlier bank account or its identifier differs. Renaming an account
    // that keeps its link therefore starts no load.
    if (!before || before->identifier() != bound->identifier()) {
        OV_LOG_INFO("Start load transactions for bank " +
                    (bank ? bank->bankCode() : std::string()) + " after save balance");
        // Handed over before the load starts, so the loader has the object when work begins, and
        // then released here so that it is not handed over twice.
        if (analyticsConnectBankingDataSource_) {
            hooks->handConnectBankingAnalyticsToLoader(analyticsConnectBankingDataSource_);
            analyticsConnectBankingDataSource_.reset();
        }
        hooks->loadTransactionsForBalances({balance_});
    }
    return true;
}

// MARK: Connecting a bank

void BalanceEditViewController::openBankList() {
    // The bank list for this account: its search, the check and the account selection binding
    // the chosen online account to it.
    performSegueWithIdentifier(kBankListSegue, nullptr);
}

// The analytics object is created for an account without an earlier link; otherwise the
// destination receives null. The same object is kept in the member so that save() can pass it to
// the loader after the bank is bound.
void BalanceEditViewController::startConnectAnalyticsIfNeed(ui::StoryboardSegue& segue,
                                                            bool bankList) {
    auto hooks = AccountsScreenHooks::shared();
    std::shared_ptr<fnd::Object> analytics;
    if (!oldAccount_) {
        analytics = hooks->startConnectBankingAnalytics();
        analyticsConnectBankingDataSource_ = analytics;
    }
    if (bankList) {
        hooks->prepareBankList(segue, balance_, analytics);
    } else {
        // The direct connect route names the three sources it accepts, while the bank-list route
        // above passes no such restriction.
        hooks->prepareConnect(
            segue, balance_,
            {AccountsScreenHooks::kSourceSaltEdge, AccountsScreenHooks::kSourceSaltEdgePartners,
             AccountsScreenHooks::kSourcePlaid},
            analytics);
    }
}

void BalanceEditViewController::prepareForSegue(ui::StoryboardSegue& segue,
                                                const std::shared_ptr<ui::Object>& sender) {
    // The base class prepares the segue first, and identifiers not matched below get nothing
    // further.
    BaseScreen::prepareForSegue(segue, sender);
    if (segue.identifier() == kConnectSegue) {
        startConnectAnalyticsIfNeed(segue, false);
    } else if (segue.identifier() == kBankListSegue) {
        startConnectAnalyticsIfNeed(segue, true);
    }
}

// MARK: Unlinking

void BalanceEditViewController::showDisconnectAlert() {
    // Without a bank account there is nothing to unlink, so no sheet is shown.
    auto* bound = link();
    if (!bound) {
        return;
    }
    std::string name = bound->name().value_or("");
    // An absent name and an empty one are treated alike, and both fall back to the displayed name.
    // An account "Main" at a bank "First" gives the title "Main (First)".
    if (name.empty()) {
        name = bound->displayedName();
    }
    auto bank = bound->bank();
    auto sheet = ui::AlertController::alertControllerWithTitle(
        name + " (" + (bank ? bank->name() : std::string()) + ")",
        linkText("OBAccountDisconnectWarning"), ui::AlertControllerStyle::ActionSheet);
    sheet->addAction(ui::AlertAction::actionWithTitle(
        linkText("OBCleanButtonTitle"), ui::AlertActionStyle::Destructive,
        connections().guarded([this](ui::AlertAction&) {
            // Changes the account object alone. The actual disconnection waits for Save, which
            // still finds the old link in oldAccount_ and compares it with the null set here.
            balance_->setOnlineAccount(nullptr);
            // The cursor is cleared together with the link it was kept for, and the row is then
            // refreshed to show the account as unlinked.
            balance_->setCursor("");
            updateBankCell();
        })));
    sheet->addAction(ui::AlertAction::actionWithTitle(linkText("CancelButtonTitle"),
                                                      ui::AlertActionStyle::Cancel, nullptr));
    // On iPad an action sheet appears as a popover and needs a view and a rectangle to point at,
    // so the account's own row serves as the anchor.
    if (ui::Environment::current().isPad()) {
        sheet->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
        if (auto popover = sheet->popoverPresentationController()) {
            popover->setSourceView(onlineAccountCell());
            popover->setSourceRect(onlineAccountCell()->bounds());
        }
    }
    presentViewController(sheet, true, nullptr);
    sheet->view()->setTintColor(UIColorOrvane::standartButtonTintColor());
}

// MARK: The online-banking menu

void BalanceEditViewController::onlineBankingButtinClicked() {
    // The menu acts on an existing link, so without one the tap does nothing.
    auto* bound = link();
    if (!bound) {
        return;
    }
    // Read once when the menu opens, so the reconnect action works on the bank the menu was opened
    // for.
    auto bank = bound->bank();
    auto hooks = AccountsScreenHooks::shared();
    auto sheet = ui::AlertController::alertControllerWithTitle(
        std::nullopt, std::nullopt, ui::AlertControllerStyle::ActionSheet);
    auto& links = connections();
    sheet->addAction(ui::AlertAction::actionWithTitle(
        linkText("OBReconnectButtonTitle"), ui::AlertActionStyle::Default,
        links.guarded([this, bank](ui::AlertAction&) { reconnectConnectionOBBank(bank); })));
    sheet->addAction(ui::AlertAction::actionWithTitle(
        linkText("SendDiagnosticDataButtonTitle"), ui::AlertActionStyle::Default,
        links.guarded([this](ui::AlertAction&) { sendDiagnosticData(); })));
    // The reset action is offered when a page id is stored for this bank code, source, account and
    // profile. Otherwise there would be nothing for it to clear.
    if (bank && hooks->nextIdForBank(bank->bankCode(), bank->source(),
                                     bound->identifier().value_or(""), profileKey())) {
        sheet->addAction(ui::AlertAction::actionWithTitle(
            linkText("ResetLastLoadedTransactionID"), ui::AlertActionStyle::Default,
            links.guarded([this](ui::AlertAction&) { removeFromId(); })));
    }
    sheet->addAction(ui::AlertAction::actionWithTitle(linkText("CancelButtonTitle"),
                                                      ui::AlertActionStyle::Cancel, nullptr));
    if (ui::Environment::current().isPad()) {
        sheet->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
        if (auto popover = sheet->popoverPresentationController()) {
            auto button = onlineBankingSettingsButton();
            popover->setSourceView(button);
            // A rectangle of no size at the middle of the button's top edge: a button 80 wide
            // gives x = 40, y = 0. With the arrow limited to pointing down, the sheet sits above
            // the button.
            popover->setSourceRect({button->bounds().width() / 2, 0, 0, 0});
            popover->setPermittedArrowDirections(ui::PopoverArrowDirections::Down);
        }
    }
    presentViewController(sheet, true, nullptr);
    sheet->view()->setTintColor(UIColorOrvane::standartButtonTintColor());
}

// Looks the link up again when the action runs, because the account may have changed since the
// menu opened.
void BalanceEditViewController::removeFromId() {
    auto* bound = link();
    auto bank = bound ? bound->bank() : nullptr;
    if (!bank) {
        return;
    }
    // Saves an empty value under the same four parts the menu used for its lookup. If one part
    // differed, the stored id would remain and the reset action would still be offered.
    AccountsScreenHooks::shared()->saveNextId(std::nullopt, bank->bankCode(), bank->source(),
                                              bound->identifier().value_or(""), profileKey());
}

void BalanceEditViewController::sendDiagnosticData() {
    // The account's banking state is logged before the hook is called. The null check covers the
    // log line alone; the data is sent either way.
    if (balance_) {
        OV_OB_LOG_INFO(balance_->onlineBankingLogString());
    }
    AccountsScreenHooks::shared()->sendDiagnosticData(*this);
}

// MARK: Reconnect

void BalanceEditViewController::reconnectConnectionOBBank(const std::shared_ptr<OBBank>& bank) {
    // Checked before the activity indicator is started, so this early return leaves nothing to
    // stop.
    if (!bank) {
        return;
    }
    OV_LOG_INFO("Start manual reconnect for bank " + bank->bankCode());
    // Each result handled below stops the indicator again while the screen exists. A new branch
    // has to do the same, or the screen stays busy.
    showActivityStatus(true);
    auto hooks = AccountsScreenHooks::shared();
    // Both nested callbacks hold the screen weakly, so closing the editor during the request lets
    // it be freed. They then return without going on to the next step.
    std::weak_ptr<BalanceEditViewController> weakSelf = me();
    hooks->fetchConnectionWithBank(
        bank, [weakSelf, bank, hooks](const AccountsScreenHooks::ConnectionResult& result) {
            auto screen = weakSelf.lock();
            if (!screen) {
                return;
            }
            // An existing connection is deleted before a new flow begins. The indicator keeps
            // running here, because the deletion is a second request with its own callback.
            if (result.connectionIdentifier) {
                hooks->deleteConnection(
                    *result.connectionIdentifier, bank,
                    [weakSelf, bank](bool done, const std::optional<fnd::Error>& error) {
                        auto shown = weakSelf.lock();
                        if (!shown) {
                            return;
                        }
                        // Stopped for success and failure alike, before anything else is shown. An
                        // error takes precedence over the done flag.
                        shown->showActivityStatus(false);
                        if (error) {
                            shown->showAlert(*error);
                        } else if (done) {
                            shown->showReconnect(bank);
                        }
                    });
                return;
            }
            screen->showActivityStatus(false);
            if (result.error) {
                // The provider reporting that no connection exists is not a failure here: there is
                // nothing to delete, so the flow goes straight to reconnecting. The domain is
                // matched as a substring, and the code must match as well.
                if (result.error->domain.find(AccountsScreenHooks::kPartnersErrorDomain) !=
                        std::string::npos &&
                    result.error->code == AccountsScreenHooks::kPartnersConnectionMissingCode) {
                    screen->showReconnect(bank);
                } else {
                    screen->showAlert(*result.error);
                }
                return;
            }
            // The indicator has already been stopped by this point, so this case leaves just a log
            // entry.
            OV_LOG_WARN("BalanceEditViewController: no connection and no error for bank " +
                        bank->bankCode());
        });
}

// Called from request callbacks, so the navigation work is moved to the main queue, where
// interface changes belong.
void BalanceEditViewController::showReconnect(const std::shared_ptr<OBBank>& bank) {
    std::weak_ptr<BalanceEditViewController> weakSelf = me();
    fnd::DispatchQueue::main().async([weakSelf, bank] {
        auto screen = weakSelf.lock();
        if (!screen) {
            return;
        }
        // The editor is popped first, so the provider's flow starts from the screen below. The
        // locked pointer keeps the editor alive until this block ends, even if the pop releases
        // it.
        if (auto navigation = screen->navigationController()) {
            navigation->popViewControllerAnimated(true);
        }
        auto hooks = AccountsScreenHooks::shared();
        // The source decides the call: both Salt Edge sources have a reconnect operation, while
        // Plaid goes through its connect operation again with the same bank. Any other source just
        // leaves the editor.
        switch (bank ? bank->source() : 0) {
            case AccountsScreenHooks::kSourceSaltEdge:
            case AccountsScreenHooks::kSourceSaltEdgePartners:
                hooks->reconnectWithBank(bank);
                break;
            case AccountsScreenHooks::kSourcePlaid:
                hooks->connectBankWithBank(bank);
                break;
            default:
                break;
        }
    });
}

void BalanceEditViewController::showAlert(const fnd::Error& error) {
    std::weak_ptr<BalanceEditViewController> weakSelf = me();
    // Copied to a string now because the block runs later, when the caller's error may no longer
    // exist.
    const std::string message = error.localizedDescription();
    fnd::DispatchQueue::main().async([weakSelf, message] {
        auto screen = weakSelf.lock();
        if (!screen) {
            return;
        }
        auto alert = ui::AlertController::alertControllerWithTitle(std::string(), message,
                                                                   ui::AlertControllerStyle::Alert);
        alert->addAction(
            ui::AlertAction::actionWithTitle(InterfaceLanguage::localizedString("OkButtonTitle"),
                                             ui::AlertActionStyle::Cancel, nullptr));
        screen->presentViewController(alert, true, nullptr);
    });
}

// The main queue runs blocks in the order they were added, so a start followed by a stop ends with
// the indicator off. For the same reason, an alert requested after a stop appears once the
// indicator has been stopped.
void BalanceEditViewController::showActivityStatus(bool show) {
    std::weak_ptr<BalanceEditViewController> weakSelf = me();
    fnd::DispatchQueue::main().async([weakSelf, show] {
        auto screen = weakSelf.lock();
        if (!screen) {
            return;
        }
        if (show) {
            UIViewControllerBaseViewModelUIDelegate::startActivity(*screen);
        } else {
            UIViewControllerBaseViewModelUIDelegate::stopActivity(*screen);
        }
    });
}

// MARK: Duplicates

void BalanceEditViewController::openDuplicatesList() {
    auto hooks = AccountsScreenHooks::shared();
    std::weak_ptr<BalanceEditViewController> weakSelf = me();
    // The list opens after the sign-in requirement has been met. The answer comes through a
    // callback, by which time the editor may have closed, so it is held weakly.
    hooks->checkRequirements(
        balance_, AccountsScreenHooks::kRequirementSignedIn,
        [weakSelf, hooks](const AccountsScreenHooks::RequirementResult& result) {
            auto screen = weakSelf.lock();
            if (!screen) {
                return;
            }
            if (result.success) {
                // Takes the account from the screen when the answer arrives, so it is the one
                // being edited at that moment.
                hooks->openDuplicates(*screen, screen->balance());
            } else if (result.error) {
                // A refusal that carries no error ends here without a message.
                screen->showAlert(*result.error);
            }
        });
}

}  // namespace orv
