/*
 * Lists the accounts a bank connection offers and ties them to accounts of the ledger. The first
 * appearance asks the router for the list; the answer ends in a filled table, an error path or the
 * alert for an empty list. The mode decides what a tap does: when adding or renewing, taps toggle
 * rows and Done creates ledger accounts for the chosen ones, otherwise one tap binds the row to
 * the given `balance_`. Profile, ledger logic, user id and home page come from a replaceable
 * environment that falls back to the app's shared objects. Asynchronous answers hold the screen
 * weakly, since it may be closed before they arrive.
 */
#include "app/features/banking/base/OBAccountListViewController.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/prefs/OVConfiguredValue.h"
#include "app/core/model/Balance.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/UserAccount.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/BaseProvider.h"
#include "app/domain/banking/configuration/OBConfigurationManager.h"
#include "app/domain/banking/core/OBAccount.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/router/OBCommonProvidersLogic.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/sync/cloud/api/CloudAccountSession.h"
#include "app/features/banking/base/OBAccountTableCell.h"
#include "app/features/banking/base/OBBankListViewController.h"
#include "app/features/banking/base/OBErrorAlertMaker.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/Switch.h"

namespace orv {

namespace {

// Used both for the rows and for working out how much room the footer has, so the two stay in
// step.
constexpr double kRowHeight = 60;
constexpr double kFooterButtonHeight = 44;
// These two screens are recognised in the navigation stack by class name, which spares this code
// their headers; the strings must match what `className()` returns.
constexpr const char* kSaltedgeLoginClassName = "OBSaltedgeLoginViewController";
constexpr const char* kBalanceEditorClassName = "BalanceEditViewController";

// Guards the environment slot. Both statics live inside functions, so they are built on first use
// whatever the order in which the program's globals start.
std::mutex& environmentMutex() {
    static std::mutex mutex;
    return mutex;
}

OBAccountListViewController::Environment& environmentSlot() {
    static OBAccountListViewController::Environment environment;
    return environment;
}

// Returns a copy, so the lock is already released when a caller runs one of the functions in it. A
// source may therefore call `setEnvironment` itself without a deadlock.
OBAccountListViewController::Environment environment() {
    std::lock_guard lock(environmentMutex());
    return environmentSlot();
}

// An installed source has the final word: if it returns null, the shared list is not tried.
// Without a source the last account of the shared list counts as open, and the result is null when
// there is no list or the account is of another type.
std::shared_ptr<UserAccount> openProfile() {
    if (const auto source = environment().openProfile) {
        return source();
    }
    const auto list = AccountDataProvider::sharedProvider();
    return list ? std::dynamic_pointer_cast<UserAccount>(list->lastAccount()) : nullptr;
}

// Null when no model, no open profile database or no such logic exists; callers test for this
// before they touch the ledger.
std::shared_ptr<BalanceLogic> balanceLogic() {
    if (const auto source = environment().balanceLogic) {
        return source();
    }
    const auto model = ModelEnvironment::shared();
    const auto database = model ? model->openProfileProvider() : nullptr;
    return database ? database->getLogic<BalanceLogic>() : nullptr;
}

// Without a signed-in session there is no id, and createButtonClick then leaves the accounts'
// owner as it is.
std::optional<std::string> signedInUserId() {
    if (const auto source = environment().signedInUserId) {
        return source();
    }
    const auto session = CloudAccountSession::shared();
    return session ? session->userId() : std::nullopt;
}

// Unlike the other sources this one has no shared fallback: with nothing installed, transactions
// are loaded with a null delegate.
std::shared_ptr<OBTransactionsDelegate> transactionsDelegate() {
    const auto source = environment().transactionsDelegate;
    return source ? source() : nullptr;
}

// The maker's home page: the app-wide setting, else the bundle's value.
constexpr const char* kHomePageURLKey = "HomePageURL";

std::string homePageURL() {
    if (const auto source = environment().homePageURL) {
        return source();
    }
    return configuredValue(kHomePageURLKey);
}

}  // namespace

// Replaces the whole set at once. A function left empty in the new environment brings back the
// fallback for that value, so passing a default-made one undoes an earlier replacement.
void OBAccountListViewController::setEnvironment(Environment environment) {
    std::lock_guard lock(environmentMutex());
    environmentSlot() = std::move(environment);
}

// Null when the screen was given no configuration manager. loadAccounts reports that to the user,
// while the later steps just skip the router.
std::shared_ptr<OBCommonProvidersLogic> OBAccountListViewController::router() const {
    return obConfigurationManager_ ? obConfigurationManager_->obProvidersLogic() : nullptr;
}

// Separates the two ways the screen works: with true, rows are toggled and Done creates accounts;
// with false, a tap binds one row to `balance_` at once and there is no Done button.
bool OBAccountListViewController::createsAccounts() const {
    return mode_ == kModeAddAccounts || mode_ == kModeRenewAccounts;
}

// When accounts are created, the Cancel item set in viewDidLoad takes the place of the back
// button.
BaseScreen::BackButton OBAccountListViewController::backButtonStyle() const {
    return createsAccounts() ? BackButton::None : BackButton::Always;
}

// Builds the views but loads nothing; the request waits for viewDidAppear. The bar items exist
// only when accounts are created, which is why the other methods test `cancelItem_` and
// `doneItem_` for null.
void OBAccountListViewController::viewDidLoad() {
    const auto me = std::dynamic_pointer_cast<OBAccountListViewController>(self<ui::Object>());
    tableView_ = ui::create<ui::TableView>(view()->bounds(), ui::TableViewStyle::Plain);
    tableView_->setAccessibilityIdentifier("obaccounts.list");
    tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    tableView_->setBackgroundColor(cg::Color::clear());
    tableView_->registerCellClass<OBAccountTableCell>(kCellIdentifier);
    tableView_->setDataSource(me);
    tableView_->setDelegate(me);
    view()->addSubview(tableView_);

    // Starts with no height and is not attached to the table yet. configureFooterView sizes and
    // attaches it once the accounts are known, because its height depends on the number of rows.
    footerView_ = ui::create<ui::View>(fnd::Rect(0, 0, view()->bounds().size.width, 0));
    footerLabel_ = ui::create<ui::Label>();
    footerLabel_->setNumberOfLines(0);
    footerLabel_->setTextAlignment(fnd::TextAlignment::Center);
    footerView_->addSubview(footerLabel_);
    const auto makeLink = [&](const char* identifier, std::function<void()> action) {
        auto button = ui::create<ui::Button>();
        button->setAccessibilityIdentifier(identifier);
        if (const auto& label = button->titleLabel()) {
            label->setNumberOfLines(2);
            label->setTextAlignment(fnd::TextAlignment::Center);
        }
        button->addAction(ui::ControlEvent::TouchUpInside,
                          std::function<void()>(connections().guarded([action] { action(); })));
        footerView_->addSubview(button);
        return button;
    };
    termsButton_ = makeLink("obaccounts.terms", [this] { termsButtonClick(); });
    privacyButton_ = makeLink("obaccounts.privacy", [this] { privacyButtonClick(); });

    // Made once and used again by each support sheet, so its switch has to be set anew whenever a
    // sheet opens.
    diagnosticActionSheetView_ = ui::create<OBDiagnosticDataSwitchView>();

    if (createsAccounts()) {
        cancelItem_ = ui::BarButtonItem::itemWithTitle(localizedText("CancelButtonTitle"),
                                                       ui::BarButtonItemStyle::Plain);
        cancelItem_->setAccessibilityIdentifier("obaccounts.cancel");
        cancelItem_->setAction(
            connections().guarded([this](ui::BarButtonItem&) { closeButtonClick(); }));
        navigationItem()->setLeftBarButtonItem(cancelItem_);
        doneItem_ = ui::BarButtonItem::itemWithTitle(localizedText("DoneButtonTitle"),
                                                     ui::BarButtonItemStyle::Plain);
        doneItem_->setAccessibilityIdentifier("obaccounts.done");
        doneItem_->setAction(
            connections().guarded([this](ui::BarButtonItem&) { createButtonClick(); }));
        // Nothing can be chosen before the list arrives; updateDoneItem turns the button on later.
        doneItem_->setEnabled(false);
        navigationItem()->setRightBarButtonItem(doneItem_);
    }
    BaseScreen::viewDidLoad();
    applyTheme();
}

// Sets each text that depends on the language. The null tests let it run before the views are
// built and in the mode that has no bar items. A screen without a bank gets the general title.
void OBAccountListViewController::relabel() {
    const auto title = bank_ ? bank_->name() : localizedText("OnlineBankingTitle");
    setTitle(title);
    navigationItem()->setTitle(title);
    if (cancelItem_) {
        cancelItem_->setTitle(localizedText("CancelButtonTitle"));
    }
    if (doneItem_) {
        doneItem_->setTitle(localizedText("DoneButtonTitle"));
    }
    if (footerLabel_) {
        footerLabel_->setText(
            createsAccounts() ? formatLocalized(localizedText("SelectOnlineAccountsFooterText_1"),
                                                {localizedText("BalancePageTitle")}) +
                                    " " + localizedText("SelectOnlineAccountsFooterText_2")
                              : localizedText("SelectOnlineAccountsFooterText_3"));
    }
    if (termsButton_) {
        termsButton_->setTitle(localizedText("TermsTitle"), ui::ControlStates::Normal);
    }
    if (privacyButton_) {
        privacyButton_->setTitle(localizedText("PrivacyTitle"), ui::ControlStates::Normal);
    }
}

void OBAccountListViewController::applyTheme() {
    BaseScreen::applyTheme();
    if (footerLabel_) {
        footerLabel_->setFont(UIFontOrvane::titleCellFont());
        footerLabel_->setTextColor(UIColorOrvane::budgetLightTextColor());
    }
    // A theme with no tint colour gives black links.
    const auto tint = UIColorOrvane::tintColor().value_or(cg::Color::black());
    for (const auto& button : {termsButton_, privacyButton_}) {
        if (!button) {
            continue;
        }
        button->setTitleColor(tint, ui::ControlStates::Normal);
        if (const auto& label = button->titleLabel()) {
            label->setFont(UIFontOrvane::titleCellFont());
        }
    }
}

void OBAccountListViewController::viewDidAppear(bool animated) {
    BaseScreen::viewDidAppear(animated);
    // Unset means that no list has arrived yet, so a screen that appears again after a failed load
    // asks again. A list that is set but empty counts as loaded and stops the request.
    if (!accountsArray_) {
        loadAccounts();
    }
    // The bank's login page is done with once its accounts are listed: going back skips it.
    std::weak_ptr<OBAccountListViewController> weak =
        std::dynamic_pointer_cast<OBAccountListViewController>(self<ui::Object>());
    // Put off to a later turn of the main queue, so that the navigation stack is not changed from
    // inside the callback that reports the appearance.
    fnd::DispatchQueue::main().async([weak] {
        if (const auto screen = weak.lock()) {
            screen->removePreviousViewControllerWhere([](const ui::ViewController& other) {
                return other.className() == kSaltedgeLoginClassName;
            });
        }
    });
}

void OBAccountListViewController::viewDidLayoutSubviews() {
    BaseScreen::viewDidLayoutSubviews();
    if (tableView_) {
        tableView_->setFrame(view()->bounds());
    }
    // Despite its name the flag is set when the accounts have arrived. From then on each layout
    // pass fits the footer again, as a rotation changes both the width its text wraps at and the
    // space under the rows.
    if (accountsIsLoading_) {
        configureFooterView();
    }
}

// Example with a view of 375 by 667 and a text 40 high: three rows take 180, so the footer fills
// the remaining 487 and the links sit at 443, at its bottom edge. Twelve rows take 720 and leave
// no space, so the footer shrinks to 40 + 20 + 44 = 104 and scrolls with the table.
void OBAccountListViewController::configureFooterView() {
    if (!tableView_ || !footerView_) {
        return;
    }
    // Detached first and attached again at the end, so that the table takes in the new height;
    // resizing a footer in place does not by itself move a table's content.
    tableView_->setTableFooterView(nullptr);
    const double width = view()->bounds().size.width;
    const double rows = double(accounts_.size()) * kRowHeight;
    const auto fitted = footerLabel_->sizeThatFits({width - 30, 10000});
    // Rounded up, since a label even a fraction too low can lose its last line.
    const double textHeight = std::ceil(fitted.height);
    // Few rows: the footer fills the space under them; many: it fits its text.
    const double height =
        std::max(view()->bounds().size.height - rows, textHeight + 20 + kFooterButtonHeight);
    footerView_->setFrame({0, 0, width, height});
    footerLabel_->setFrame({15, 10, width - 30, textHeight});
    // The two links share the width between the side margins of 15: at a width of 375 each is
    // 172.5 wide and the second begins at 187.5.
    const double buttonWidth = (width - 30) / 2;
    const double buttonY = height - kFooterButtonHeight;
    termsButton_->setFrame({15, buttonY, buttonWidth, kFooterButtonHeight});
    privacyButton_->setFrame({15 + buttonWidth, buttonY, buttonWidth, kFooterButtonHeight});
    tableView_->setTableFooterView(footerView_);
}

// Starts at most one request at a time: a call made while one is running returns silently, whereas
// a missing router or bank is reported to the user.
void OBAccountListViewController::loadAccounts() {
    const auto logic = router();
    if (!logic || !bank_ || loading_) {
        if (!logic || !bank_) {
            showError(localizedText("OBConnectionDoesNotFoundErrorText"));
        }
        return;
    }
    loading_ = true;
    // Paired with the stopActivity in the answer, which runs before any of the three outcomes is
    // handled, so no alert appears over a running indicator.
    UIViewControllerBaseViewModelUIDelegate::startActivity(*this);
    std::weak_ptr<OBAccountListViewController> weak =
        std::dynamic_pointer_cast<OBAccountListViewController>(self<ui::Object>());
    logic->loadAccountsWithBank(bank_, [weak](const auto& accounts, const auto& error) {
        // The router answers on the main queue; the screen may be gone by then.
        fnd::DispatchQueue::main().async([weak, accounts, error] {
            const auto screen = weak.lock();
            if (!screen) {
                return;
            }
            screen->loading_ = false;
            UIViewControllerBaseViewModelUIDelegate::stopActivity(*screen);
            // An error wins over a list that came with it. A missing list and an empty one are
            // treated alike and lead to the alert that offers support.
            if (error) {
                screen->didFinishLoadAccountsWithError(*error);
            } else if (accounts && !accounts->empty()) {
                screen->didFinishLoadAccounts(*accounts);
            } else {
                screen->showZeroAccountsErrorAlert();
            }
        });
    });
}

// Takes over a list that is not empty. Null entries are dropped first, which lets the rest of the
// screen dereference rows without a test. The selection starts anew, so choices made in an earlier
// list do not carry over.
void OBAccountListViewController::didFinishLoadAccounts(
    const std::vector<std::shared_ptr<banking::OBAccount>>& accounts) {
    accountsIsLoading_ = true;
    accounts_.clear();
    for (const auto& account : accounts) {
        if (account) {
            accounts_.push_back(account);
        }
    }
    accountsArray_ = accounts_;
    selectedAccountsArray_.clear();
    selectedIdentifiersArray_.clear();
    const auto ledger = balanceLogic();
    // Must come before the loop below, because isAlreadyBound looks the rows up in these
    // identifiers. Without a ledger the set stays empty and no row counts as bound.
    if (ledger && bank_) {
        std::vector<fnd::ObjectPtr> online(accounts_.begin(), accounts_.end());
        selectedIdentifiersArray_ =
            ledger->arrayAllAccountIdentifiersForBank(bank_->bankCode(), online);
    }
    // New accounts start out chosen, so the user takes rows away instead of adding them. Of four
    // accounts with one already bound, three are selected and Done is enabled at once.
    if (createsAccounts()) {
        for (size_t row = 0; row < accounts_.size(); ++row) {
            if (!isAlreadyBound(row)) {
                selectedAccountsArray_.push_back(accounts_[row]);
            }
        }
    }
    updateDoneItem();
    // Renewing needs no tap for accounts the ledger already holds: they are moved to their new
    // identifiers as soon as the list is here. Done is still there for the remaining rows.
    if (mode_ == kModeRenewAccounts) {
        setNewAccountIdentifiersInExistsBalances();
        if (const auto logic = router()) {
            logic->bankUsed(bank_, openProfile());
        }
    }
    // Sized before the reload, and from `accounts_`, not from the table, so the old rows have no
    // influence on it.
    configureFooterView();
    if (tableView_) {
        tableView_->reloadData();
    }
}

void OBAccountListViewController::setNewAccountIdentifiersInExistsBalances() {
    const auto ledger = balanceLogic();
    if (!ledger || !bank_) {
        return;
    }
    // Each bound ledger account takes the identifier of its renamed bank account, one each; its
    // cursor is emptied so that the next load starts the new identifier's history afresh.
    ledger->rebindAccounts(std::vector<fnd::ObjectPtr>(accounts_.begin(), accounts_.end()),
                           bank_->bankCode(), /*emptyCursors=*/true);
}

// Sorts failures into three kinds. An inactive connection is passed to the delegate to be updated,
// a connection that is not found is either explained in an alert or passed on to be reconnected,
// and everything else is shown as plain text. Each path also leaves the screen through goBack.
void OBAccountListViewController::didFinishLoadAccountsWithError(const fnd::Error& error) {
    // Looks for the provider's domain anywhere in the error's domain, so a longer domain that
    // contains it counts too. The codes mean something only together with this domain; the same
    // number from another source is shown as an ordinary error.
    const bool providerError = error.domain.find(kProviderErrorDomain) != std::string::npos;
    if (providerError && error.code == kConnectionInactiveCode) {
        if (const auto listener = delegate()) {
            listener->needUpdateBankConnection(bank_);
        }
        goBack();
        return;
    }
    // Whether the ledger already has accounts of this bank decides the case: with some, the alert
    // is made for the first of them; with none, nothing depends on the old connection and the
    // delegate is asked to reconnect.
    if (providerError && error.code == kConnectionNotFoundCode) {
        const auto ledger = balanceLogic();
        const auto bound = ledger && bank_ ? ledger->arrayAllAccountForBank(bank_->bankCode())
                                           : std::vector<std::shared_ptr<Balance>>{};
        if (!bound.empty()) {
            // Fetched before goBack, because a popped screen may no longer have a navigation
            // controller, and the alert has to be presented from one that stays.
            const auto navigation = navigationController();
            goBack();
            const auto alert = OBErrorAlertMaker::alertModelForError(error, bound.front(),
                                                                     obConfigurationManager_);
            if (alert && navigation) {
                UIViewControllerOVAlertModel::presentAlert(*navigation, alert);
            } else if (!alert) {
                showError(error.localizedDescription());
            }
            return;
        }
        if (const auto listener = delegate()) {
            listener->needReconnectBank(bank_);
        }
        goBack();
        return;
    }
    // Shown before going back: showError presents on the navigation controller, so the alert
    // outlives the screen that is popped next.
    showError(error.localizedDescription());
    goBack();
}

// Neither choice leaves the user on an empty table: Cancel goes back, and the support button opens
// the sheet for a diagnostic mail.
void OBAccountListViewController::showZeroAccountsErrorAlert() {
    auto alert = std::make_shared<OVAlertModel>(localizedText("ErrorDialogTitle"),
                                                localizedText("OBZeroAccountsErrorText"),
                                                OVAlertModel::Alert);
    std::weak_ptr<OBAccountListViewController> weak =
        std::dynamic_pointer_cast<OBAccountListViewController>(self<ui::Object>());
    alert->addAction(std::make_shared<OVAlertAction>(
        localizedText("CancelButtonTitle"), OVAlertAction::Cancel, [weak](const OVAlertAction&) {
            if (const auto screen = weak.lock()) {
                screen->goBack();
            }
        }));
    alert->addAction(
        std::make_shared<OVAlertAction>(localizedText("RequestSupportButtonTitle"),
                                        OVAlertAction::Default, [weak](const OVAlertAction&) {
                                            if (const auto screen = weak.lock()) {
                                                screen->showSendDiagnosticDataActionSheet();
                                            }
                                        }));
    UIViewControllerBaseViewModelUIDelegate::showAlert(*this, alert);
}

// Asks whether logs may go with the support mail. The switch view is laid over the sheet's top by
// hand, and its value is read when the user confirms, not when the sheet opens.
void OBAccountListViewController::showSendDiagnosticDataActionSheet() {
    const bool pad = ui::Environment::current().isPad();
    // The view is shared between sheets, so a switch turned off earlier is set on again here.
    diagnosticActionSheetView_->diagnosticDataSwitch()->setOn(true);
    // The leading line breaks push the message down and leave free the strip in which the switch
    // view is placed below.
    auto sheet = ui::AlertController::alertControllerWithTitle(
        std::nullopt, "\n\n\n\n\n\n" + localizedText("FeedbackDataAlertText"),
        ui::AlertControllerStyle::ActionSheet);
    std::weak_ptr<OBAccountListViewController> weak =
        std::dynamic_pointer_cast<OBAccountListViewController>(self<ui::Object>());
    sheet->addAction(ui::AlertAction::actionWithTitle(
        localizedText("RequestButtonTitle"), ui::AlertActionStyle::Default,
        [weak](ui::AlertAction&) {
            const auto screen = weak.lock();
            if (!screen) {
                return;
            }
            // Shown again after the mail, the screen loads nothing.
            screen->accountsArray_ = std::vector<std::shared_ptr<banking::OBAccount>>{};
            screen->accounts_.clear();
            screen->selectedAccountsArray_.clear();
            if (screen->tableView_) {
                screen->tableView_->reloadData();
            }
            const bool logs = screen->diagnosticActionSheetView_->diagnosticDataSwitch()->isOn();
            if (!OBSupportRequest::sendSupportEmail(screen, logs)) {
                OV_LOG_ERROR("Online banking: no support mail can be sent from here");
            }
        }));
    // In UIKit a sheet shown as a popover leaves out its cancel-style button, so on a tablet this
    // action has the default style and stays visible.
    sheet->addAction(ui::AlertAction::actionWithTitle(
        localizedText("CancelButtonTitle"),
        pad ? ui::AlertActionStyle::Default : ui::AlertActionStyle::Cancel,
        [weak](ui::AlertAction&) {
            if (const auto screen = weak.lock()) {
                screen->goBack();
            }
        }));
    const auto sheetView = sheet->view();
    sheetView->addSubview(diagnosticActionSheetView_);
    diagnosticActionSheetView_->setFrame(
        {0, 0, sheetView->bounds().size.width, OBDiagnosticDataSwitchView::kHeight});
    // A popover needs an anchor. An empty rectangle in the middle of the view, with no arrow
    // directions allowed, centres the sheet without an arrow.
    if (pad) {
        sheet->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
        if (auto popover = sheet->popoverPresentationController()) {
            const auto center = view()->bounds();
            popover->setSourceView(view());
            popover->setSourceRect({center.size.width / 2, center.size.height / 2, 0, 0});
            popover->setPermittedArrowDirections(0);
        }
    }
    sheetView->setTintColor(UIColorOrvane::standartButtonTintColor());
    presentViewController(sheet, true, nullptr);
}

void OBAccountListViewController::presentMailViewController(
    const std::shared_ptr<ui::ViewController>& mail) {
    presentViewController(mail, true, nullptr);
}

// Goes back only when the mail screen has finished closing, so the pop does not run into the
// dismissal. The weak reference covers a screen released in the meantime.
void OBAccountListViewController::dismissMailController(
    const std::shared_ptr<ui::ViewController>& mail) {
    std::weak_ptr<OBAccountListViewController> weak =
        std::dynamic_pointer_cast<OBAccountListViewController>(self<ui::Object>());
    mail->dismissViewControllerAnimated(true, [weak] {
        if (const auto screen = weak.lock()) {
            screen->goBack();
        }
    });
}

// Has to be called after each change to the selection, the loaded state or `createStarted_`, as
// nothing else refreshes the button. createButtonClick tests the same three conditions again.
void OBAccountListViewController::updateDoneItem() {
    if (doneItem_) {
        doneItem_->setEnabled(isLoaded() && !createStarted_ && !selectedAccountsArray_.empty());
    }
}

// Prefers the navigation controller as presenter, so the message can stay up while this screen is
// popped; a screen that stands alone presents it itself.
void OBAccountListViewController::showError(const std::string& message) {
    auto alert = std::make_shared<OVAlertModel>(std::nullopt, message, OVAlertModel::Alert);
    alert->addAction(
        std::make_shared<OVAlertAction>("Ok", OVAlertAction::Default, [](const OVAlertAction&) {}));
    if (const auto navigation = navigationController()) {
        UIViewControllerOVAlertModel::presentAlert(*navigation, alert);
    } else {
        UIViewControllerBaseViewModelUIDelegate::showAlert(*this, alert);
    }
}

// Does nothing when the screen is the root of its stack or has no stack, since there is nothing
// beneath it to return to.
void OBAccountListViewController::goBack() {
    if (const auto navigation = navigationController();
        navigation && navigation->viewControllers().size() > 1) {
        navigation->popViewControllerAnimated(true);
    }
}

// Creates ledger accounts for the chosen rows, starts loading their transactions and closes the
// screen. The ledger and profile are checked before anything changes, so that failure leaves the
// selection and the button usable. The load is only started here; the screen does not wait for it.
void OBAccountListViewController::createButtonClick() {
    if (!isLoaded() || createStarted_ || selectedAccountsArray_.empty()) {
        return;
    }
    const auto ledger = balanceLogic();
    const auto profile = openProfile();
    if (!ledger || !profile) {
        OV_LOG_ERROR("Online banking: no open profile takes the bank's accounts");
        showError(localizedText("OBConnectionDoesNotFoundErrorText"));
        return;
    }
    // From here on a second tap on Done returns early and taps on rows are ignored, so the same
    // selection is not created twice.
    createStarted_ = true;
    updateDoneItem();
    if (tableView_) {
        tableView_->setHidden(true);
    }
    UIViewControllerBaseViewModelUIDelegate::startActivity(*this);
    // The owner is written into the bank accounts before the ledger receives them, so that it is
    // there when the ledger accounts are made from them.
    if (const auto owner = signedInUserId()) {
        for (const auto& account : selectedAccountsArray_) {
            account->setAccountOwnerUserId(owner);
        }
    }
    bound_ = ledger->createBalancesWithOnlineBankingAccounts(
        std::vector<fnd::ObjectPtr>(selectedAccountsArray_.begin(), selectedAccountsArray_.end()));
    if (bound_.empty()) {
        OV_LOG_ERROR("Online banking: the bank's accounts were not saved");
    }
    // The bank's accounts whose transactions can refresh: the new ones and those bound before.
    const auto loadable = bank_ ? ledger->arrayAllAccountsForBank(bank_->bankCode())
                                : std::vector<std::shared_ptr<Balance>>{};
    // The list of loadable accounts was read after the creation, so it includes the new ones. The
    // bank is marked as used even if that list is empty.
    if (const auto logic = router()) {
        logic->bankUsed(bank_, profile);
        if (!loadable.empty()) {
            logic->loadTransactionsForBalances(loadable, profile, false, transactionsDelegate());
        }
    }
    UIViewControllerBaseViewModelUIDelegate::stopActivity(*this);
    // On a tablet `finish` dismisses the stack the screen is in, which is the screen's own
    // dismissal: asking again would meet that transition.
    const bool finishDismisses = navigationController() && ui::Environment::current().isPad();
    finish();
    if (!finishDismisses) {
        dismissViewControllerAnimated(true, nullptr);
    }
}

// Closes the whole flow, not just this page: a tablet dismisses the stack, a phone returns to its
// root. Without a navigation controller it does nothing, and the dismissal in createButtonClick
// closes the screen.
void OBAccountListViewController::finish() {
    const auto navigation = navigationController();
    if (!navigation) {
        return;
    }
    if (ui::Environment::current().isPad()) {
        navigation->dismissViewControllerAnimated(true, nullptr);
    } else {
        navigation->popToRootViewControllerAnimated(true);
    }
}

// As the root of its stack, or without one, the screen was presented and is dismissed; further up
// in a stack it is popped, which leaves the pages beneath it in place.
void OBAccountListViewController::closeButtonClick() {
    const auto navigation = navigationController();
    if (!navigation || navigation->viewControllers().empty() ||
        navigation->viewControllers().front().get() == this) {
        dismissViewControllerAnimated(true, nullptr);
        return;
    }
    navigation->popViewControllerAnimated(true);
}

void OBAccountListViewController::signOutButtonClick() {
    if (tableView_) {
        tableView_->setHidden(true);
    }
    UIViewControllerBaseViewModelUIDelegate::startActivity(*this);
}

// Joins the configured base and the path with exactly one slash between them, provided the path
// has none in front and the base ends in at most one. The empty test must come first, since
// `back()` on an empty string is undefined.
void OBAccountListViewController::openMakerPage(const std::string& path) {
    auto base = homePageURL();
    if (base.empty()) {
        OV_LOG_ERROR("Online banking: no home page is configured");
        return;
    }
    if (base.back() != '/') {
        base += '/';
    }
    if (const auto application = ui::Application::sharedApplication()) {
        application->openURL(base + path, fnd::Value(), nullptr);
    }
}

void OBAccountListViewController::termsButtonClick() {
    openMakerPage("terms/");
}

void OBAccountListViewController::privacyButtonClick() {
    openMakerPage("privacy/");
}

// MARK: Table

bool OBAccountListViewController::isAlreadyBound(size_t row) const {
    // Also covers rows asked for after the list was emptied by the support request.
    if (row >= accounts_.size()) {
        return false;
    }
    // An account without an identifier cannot be matched, so it counts as not bound and remains
    // selectable.
    const auto identifier = accounts_[row]->identifier();
    return identifier &&
           std::find(selectedIdentifiersArray_.begin(), selectedIdentifiersArray_.end(),
                     *identifier) != selectedIdentifiersArray_.end();
}

bool OBAccountListViewController::isChosen(size_t row) const {
    if (row >= accounts_.size()) {
        return false;
    }
    // Bound rows count as chosen too and so show as such. The second test compares pointers, not
    // identifiers, so the selection must hold the very objects that are in `accounts_`.
    return isAlreadyBound(row) ||
           std::find(selectedAccountsArray_.begin(), selectedAccountsArray_.end(),
                     accounts_[row]) != selectedAccountsArray_.end();
}

int64_t OBAccountListViewController::tableViewNumberOfRowsInSection(ui::TableView&,
                                                                    int64_t section) {
    return section == 0 ? int64_t(accounts_.size()) : 0;
}

ui::TableViewCellPtr OBAccountListViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
    auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier);
    // The signed row is checked before it is turned into an unsigned index, where -1 would become
    // a huge number. For a row out of range the cell is returned without being filled.
    if (!cell || indexPath.row < 0 || indexPath.row >= int64_t(accounts_.size())) {
        return cell;
    }
    const auto row = size_t(indexPath.row);
    cell->setBackgroundColor(cg::Color::clear());
    const bool bound = isAlreadyBound(row);
    if (const auto accountCell = std::dynamic_pointer_cast<OBAccountTableCell>(cell)) {
        accountCell->configureForAccount(*accounts_[row], isChosen(row), true);
        // A bank account some ledger account holds already is shown but not offered.
        accountCell->setUseCustomSelection(!bound);
    }
    // Set for both cases because cells are reused: a cell that last showed a bound account would
    // otherwise stay half transparent on a free one.
    cell->setAlpha(bound ? 0.5 : 1.0);
    cell->setAccessibilityIdentifier("obaccounts.row." + std::to_string(row));
    UITableViewCellExtensions::addCenterBottomSeparator(*cell);
    return cell;
}

std::optional<double> OBAccountListViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath&) {
    return kRowHeight;
}

// The highlight is removed in each case, including taps that are then ignored: during creation, on
// a row out of range or on an account already bound.
void OBAccountListViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                                   const ui::IndexPath& indexPath) {
    table.deselectRowAtIndexPath(indexPath, true);
    if (createStarted_ || indexPath.row < 0 || indexPath.row >= int64_t(accounts_.size())) {
        return;
    }
    const auto row = size_t(indexPath.row);
    if (isAlreadyBound(row)) {
        return;
    }
    const auto& account = accounts_[row];
    // A second tap takes the row out again. The selection keeps the order of the taps, and the
    // reload redraws the marks from isChosen.
    if (createsAccounts()) {
        const auto found =
            std::find(selectedAccountsArray_.begin(), selectedAccountsArray_.end(), account);
        if (found != selectedAccountsArray_.end()) {
            selectedAccountsArray_.erase(found);
        } else {
            selectedAccountsArray_.push_back(account);
        }
        updateDoneItem();
        table.reloadData();
        return;
    }
    bindTappedAccount(account);
}

// Ties one bank account to `balance_` and then leaves by one of three ways, depending on the
// stack: back to an open account editor, to the root when no bank list is in the stack, or, coming
// from a bank list, by saving here and dismissing the flow.
void OBAccountListViewController::bindTappedAccount(
    const std::shared_ptr<banking::OBAccount>& account) {
    // A bank account of another kind never stands for the ledger account.
    if (!balance_ || balance_->balanceType() != account->balanceType()) {
        return;
    }
    // The link is made on the object first, so an editor that is returned to finds it there
    // already. In that case nothing is written to the ledger here.
    balance_->setOnlineAccount(account);
    selectedAccountsArray_ = {account};
    if (tableView_) {
        tableView_->reloadData();
    }
    const auto navigation = navigationController();
    if (!navigation) {
        return;
    }
    // A copy of the stack, searched from the top down, so that the editor nearest to this screen
    // is the one returned to.
    const auto stack = navigation->viewControllers();
    // An open account editor takes the binding back and saves it with its own Save.
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        if ((*it)->className() == kBalanceEditorClassName) {
            bound_ = {balance_};
            navigation->popToViewController(*it, true);
            return;
        }
    }
    const bool fromBankList = std::any_of(stack.begin(), stack.end(), [](const auto& screen) {
        return std::dynamic_pointer_cast<OBBankListViewController>(screen) != nullptr;
    });
    if (!fromBankList) {
        navigation->popToRootViewControllerAnimated(true);
        return;
    }
    const auto ledger = balanceLogic();
    const auto profile = openProfile();
    // The flow is dismissed only after a successful save. If the ledger is missing or refuses, the
    // error is shown and the screen stays open.
    if (!ledger || !ledger->setOnlineAccount(account, balance_).ok()) {
        OV_LOG_ERROR("Online banking: the bound account was not saved");
        showError(localizedText("OBConnectionDoesNotReceivedErrorText"));
        return;
    }
    ledger->perform();
    bound_ = {balance_};
    // The new link is saved by now, so loading can start for this one account; a missing router
    // just means that no load begins and the flow still closes.
    if (const auto logic = router()) {
        logic->bankUsed(bank_, profile);
        logic->loadTransactionsForBalances(bound_, profile, false, transactionsDelegate());
    }
    navigation->dismissViewControllerAnimated(true, nullptr);
}

}  // namespace orv
