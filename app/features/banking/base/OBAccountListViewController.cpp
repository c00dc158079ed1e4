#include "app/features/banking/base/OBAccountListViewController.h"

#include <algorithm>
#include <mutex>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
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
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

namespace orv {

namespace {

constexpr const char* kAccountCell = "OBAccountListCell";

// A bank account's row: its name, and under it its kind and the bank's balance.
class AccountRow : public ui::TableViewCell {
public:
    AccountRow() : ui::TableViewCell(ui::TableViewCellStyle::Subtitle) {}
};

std::mutex& environmentMutex() {
    static std::mutex mutex;
    return mutex;
}

OBAccountListViewController::Environment& environmentSlot() {
    static OBAccountListViewController::Environment environment;
    return environment;
}

OBAccountListViewController::Environment environment() {
    std::lock_guard lock(environmentMutex());
    return environmentSlot();
}

std::shared_ptr<UserAccount> openProfile() {
    if (const auto source = environment().openProfile) {
        return source();
    }
    const auto list = AccountDataProvider::sharedProvider();
    return list ? std::dynamic_pointer_cast<UserAccount>(list->lastAccount()) : nullptr;
}

std::shared_ptr<BalanceLogic> balanceLogic() {
    if (const auto source = environment().balanceLogic) {
        return source();
    }
    const auto model = ModelEnvironment::shared();
    const auto database = model ? model->openProfileProvider() : nullptr;
    return database ? database->getLogic<BalanceLogic>() : nullptr;
}

std::optional<std::string> signedInUserId() {
    if (const auto source = environment().signedInUserId) {
        return source();
    }
    const auto session = CloudAccountSession::shared();
    return session ? session->userId() : std::nullopt;
}

std::shared_ptr<OBTransactionsDelegate> transactionsDelegate() {
    const auto source = environment().transactionsDelegate;
    return source ? source() : nullptr;
}

}  // namespace

void OBAccountListViewController::setEnvironment(Environment environment) {
    std::lock_guard lock(environmentMutex());
    environmentSlot() = std::move(environment);
}

std::shared_ptr<OBCommonProvidersLogic> OBAccountListViewController::router() const {
    return obConfigurationManager_ ? obConfigurationManager_->obProvidersLogic() : nullptr;
}

void OBAccountListViewController::viewDidLoad() {
    const auto me = std::dynamic_pointer_cast<OBAccountListViewController>(self<ui::Object>());
    tableView_ = ui::create<ui::TableView>(fnd::Rect(0, 0, 320, 480), ui::TableViewStyle::Plain);
    tableView_->setAccessibilityIdentifier("obaccounts.list");
    tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    tableView_->setBackgroundColor(cg::Color::clear());
    tableView_->registerCellClass<AccountRow>(kAccountCell);
    tableView_->setDataSource(me);
    tableView_->setDelegate(me);
    view()->addSubview(tableView_);

    doneItem_ = ui::BarButtonItem::itemWithTitle(localizedText("DoneButtonTitle"),
                                                 ui::BarButtonItemStyle::Done);
    doneItem_->setAccessibilityIdentifier("obaccounts.done");
    doneItem_->setAction(connections().guarded([this](ui::BarButtonItem&) { doneButtonClick(); }));
    navigationItem()->setRightBarButtonItem(doneItem_);
    // Back to the Connect page would show a page whose connection is already made.
    navigationItem()->setHidesBackButton(true);
    BaseScreen::viewDidLoad();
    updateDoneItem();
    loadAccounts();
}

void OBAccountListViewController::viewDidLayoutSubviews() {
    BaseScreen::viewDidLayoutSubviews();
    if (tableView_) {
        tableView_->setFrame(view()->bounds());
    }
}

void OBAccountListViewController::relabel() {
    const auto title = bank_ ? bank_->name() : localizedText("OnlineBankingTitle");
    setTitle(title);
    navigationItem()->setTitle(title);
    if (doneItem_) {
        doneItem_->setTitle(localizedText("DoneButtonTitle"));
    }
}

void OBAccountListViewController::loadAccounts() {
    const auto logic = router();
    if (!logic || !bank_ || loading_) {
        return;
    }
    loading_ = true;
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
            if (error || !accounts) {
                screen->showError(error ? error->localizedDescription()
                                        : localizedText("OBConnectionDoesNotReceivedErrorText"));
                return;
            }
            screen->received(*accounts);
        });
    });
}

void OBAccountListViewController::received(
    const std::vector<std::shared_ptr<banking::OBAccount>>& accounts) {
    accounts_.clear();
    for (const auto& account : accounts) {
        if (account) {
            accounts_.push_back(account);
        }
    }
    chosen_.clear();
    alreadyBound_.clear();
    if (const auto ledger = balanceLogic(); ledger && bank_) {
        std::vector<fnd::ObjectPtr> online(accounts_.begin(), accounts_.end());
        const auto known = ledger->arrayAllAccountIdentifiersForBank(bank_->bankCode(), online);
        for (size_t row = 0; row < accounts_.size(); ++row) {
            const auto identifier = accounts_[row]->identifier();
            if (identifier && std::find(known.begin(), known.end(), *identifier) != known.end()) {
                alreadyBound_.insert(row);
            }
        }
    }
    for (size_t row = 0; row < accounts_.size(); ++row) {
        if (alreadyBound_.count(row)) {
            continue;
        }
        chosen_.insert(row);
        // One ledger account takes one bank account.
        if (mode_ != kModeAddAccounts) {
            break;
        }
    }
    loaded_ = true;
    if (tableView_) {
        tableView_->reloadData();
    }
    updateDoneItem();
}

void OBAccountListViewController::updateDoneItem() {
    if (doneItem_) {
        doneItem_->setEnabled(loaded_ && !done_ && !chosen_.empty());
    }
}

void OBAccountListViewController::showError(const std::string& message) {
    auto alert = std::make_shared<OVAlertModel>(std::nullopt, message, OVAlertModel::Alert);
    alert->addAction(std::make_shared<OVAlertAction>("Ok", OVAlertAction::Default,
                                                     [](const OVAlertAction&) {}));
    UIViewControllerBaseViewModelUIDelegate::showAlert(*this, alert);
}

void OBAccountListViewController::doneButtonClick() {
    if (!loaded_ || done_ || chosen_.empty()) {
        return;
    }
    const auto ledger = balanceLogic();
    const auto profile = openProfile();
    if (!ledger || !profile) {
        OV_LOG_ERROR("Online banking: no open profile takes the bank's accounts");
        showError(localizedText("OBConnectionDoesNotFoundErrorText"));
        return;
    }
    const auto owner = signedInUserId();
    std::vector<fnd::ObjectPtr> chosen;
    for (const size_t row : chosen_) {
        const auto& account = accounts_[row];
        account->setAccountOwnerUserId(owner);
        chosen.push_back(account);
    }
    std::vector<std::shared_ptr<Balance>> bound;
    if (mode_ == kModeAddAccounts) {
        bound = ledger->createBalancesWithOnlineBankingAccounts(chosen);
    } else if (balance_) {
        const auto status = ledger->setOnlineAccount(chosen.front(), balance_);
        if (status.ok()) {
            bound.push_back(balance_);
        }
    }
    if (bound.empty()) {
        OV_LOG_ERROR("Online banking: the bank's accounts were not saved");
        showError(localizedText("OBConnectionDoesNotReceivedErrorText"));
        return;
    }
    done_ = true;
    bound_ = bound;
    updateDoneItem();
    if (const auto logic = router()) {
        logic->bankUsed(bank_, profile);
        logic->loadTransactionsForBalances(bound, profile, false, transactionsDelegate());
    }
    close();
}

void OBAccountListViewController::close() {
    const auto navigation = navigationController();
    if (navigation && navigation->presentingViewController()) {
        navigation->dismissViewControllerAnimated(true, nullptr);
    } else if (navigation) {
        navigation->popToRootViewControllerAnimated(true);
    }
}

// MARK: Table

int64_t OBAccountListViewController::tableViewNumberOfRowsInSection(ui::TableView&,
                                                                    int64_t section) {
    return section == 0 ? int64_t(accounts_.size()) : 0;
}

ui::TableViewCellPtr OBAccountListViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
    auto cell = table.dequeueReusableCellWithIdentifier(kAccountCell);
    if (!cell || indexPath.row >= int64_t(accounts_.size())) {
        return cell;
    }
    const auto row = size_t(indexPath.row);
    const auto& account = accounts_[row];
    cell->setBackgroundColor(cg::Color::clear());
    if (const auto& label = cell->textLabel()) {
        label->setText(account->name().value_or(account->localizedType()));
    }
    if (const auto& detail = cell->detailTextLabel()) {
        detail->setText(account->localizedType() + " · " + account->balanceString());
    }
    cell->setAccessoryType(isChosen(row) ? ui::TableViewCellAccessoryType::Checkmark
                                         : ui::TableViewCellAccessoryType::None);
    cell->setAccessibilityIdentifier("obaccounts.row." + std::to_string(row));
    UITableViewCellExtensions::addCenterBottomSeparator(*cell);
    return cell;
}

std::optional<double> OBAccountListViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath&) {
    return 60;
}

void OBAccountListViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                                   const ui::IndexPath& indexPath) {
    table.deselectRowAtIndexPath(indexPath, true);
    if (done_ || indexPath.row < 0 || indexPath.row >= int64_t(accounts_.size())) {
        return;
    }
    const auto row = size_t(indexPath.row);
    if (mode_ == kModeAddAccounts) {
        if (!chosen_.erase(row)) {
            chosen_.insert(row);
        }
    } else {
        chosen_ = {row};
    }
    table.reloadData();
    updateDoneItem();
}

}  // namespace orv
