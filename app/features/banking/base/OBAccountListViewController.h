#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/domain/banking/providers/OBLoadTransactionsStatus.h"
#include "app/features/banking/base/OBRequirementsChecker.h"
#include "app/kit/uikit/controllers/BaseScreen.h"
#include "platform/ui/TableView.h"

namespace ui {
class BarButtonItem;
}

namespace orv {

class Balance;
class BalanceLogic;
class OBCommonProvidersLogic;
class OBConfigurationManager;
class OBTransactionsDelegate;
class UserAccount;
namespace banking {
class OBAccount;
class OBBank;
}  // namespace banking

// The accounts of a newly connected bank, to choose which the ledger takes. Its first showing
// loads them through the router (an activity on top; a failure shows an alert). Rows
// "obaccounts.row.<n>" carry a check mark while chosen; Done ("obaccounts.done") binds the
// chosen ones, marked as the signed-in user's: in mode 4 each becomes a new account
// (`createBalancesWithOnlineBankingAccounts`; accounts the ledger already holds for this bank
// are offered unchosen and never made twice), in mode 0 the one chosen account is bound to the
// given account (`setOnlineAccount`). Then the router hears the bank used for the open profile
// (`bankUsed:profile:`), the bound accounts' first load is queued, and the stack closes. Main
// thread only.
class OBAccountListViewController : public BaseScreen,
                                    public ui::TableViewDataSource,
                                    public ui::TableViewDelegate {
public:
    static constexpr const char* kClassName = "OBAccountListViewController";
    // Online accounts are added without a ledger account.
    static constexpr OBControllerMode kModeAddAccounts = 4;
    // The one ledger account `balance` is bound.
    static constexpr OBControllerMode kModeBindAccount = 0;

    // Where the screen finds the open profile, its ledger accounts, the signed-in user and the
    // requester of loads; each has a default (the profile list's open profile, that profile's
    // `BalanceLogic`, the cloud account session's user, none).
    struct Environment {
        std::function<std::shared_ptr<UserAccount>()> openProfile;
        std::function<std::shared_ptr<BalanceLogic>()> balanceLogic;
        std::function<std::optional<std::string>()> signedInUserId;
        std::function<std::shared_ptr<OBTransactionsDelegate>()> transactionsDelegate;
    };
    static void setEnvironment(Environment environment);

    using BaseScreen::BaseScreen;

    std::string className() const override { return kClassName; }

    const std::shared_ptr<banking::OBBank>& bank() const { return bank_; }
    void setBank(std::shared_ptr<banking::OBBank> bank) { bank_ = std::move(bank); }
    const std::shared_ptr<OBConfigurationManager>& obConfigurationManager() const {
        return obConfigurationManager_;
    }
    void setObConfigurationManager(std::shared_ptr<OBConfigurationManager> manager) {
        obConfigurationManager_ = std::move(manager);
    }
    const std::shared_ptr<Balance>& balance() const { return balance_; }
    void setBalance(std::shared_ptr<Balance> balance) { balance_ = std::move(balance); }
    OBControllerMode mode() const { return mode_; }
    void setMode(OBControllerMode mode) { mode_ = mode; }

    const std::vector<std::shared_ptr<banking::OBAccount>>& accounts() const { return accounts_; }
    bool isChosen(size_t row) const { return chosen_.count(row) > 0; }
    bool isLoaded() const { return loaded_; }
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<ui::BarButtonItem>& doneItem() const { return doneItem_; }
    // The accounts Done bound, once it ran.
    const std::vector<std::shared_ptr<Balance>>& boundAccounts() const { return bound_; }

    // The screen's requirement check, made on first use by the registered factory (none while
    // no connect flow registered one); kept for the screen's life and reused.
    const std::shared_ptr<OBRequirementsChecker>& obAvailabilityChecker() {
        if (!obAvailabilityChecker_) obAvailabilityChecker_ = OBRequirementsChecker::make();
        return obAvailabilityChecker_;
    }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void doneButtonClick();

    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& indexPath) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                           const ui::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                          const ui::IndexPath& indexPath) override;

protected:
    void relabel() override;

private:
    std::shared_ptr<OBCommonProvidersLogic> router() const;
    void loadAccounts();
    void received(const std::vector<std::shared_ptr<banking::OBAccount>>& accounts);
    void showError(const std::string& message);
    void updateDoneItem();
    void close();

    std::shared_ptr<banking::OBBank> bank_;
    std::shared_ptr<OBConfigurationManager> obConfigurationManager_;
    std::shared_ptr<OBRequirementsChecker> obAvailabilityChecker_;
    std::shared_ptr<Balance> balance_;
    OBControllerMode mode_ = kModeAddAccounts;
    std::vector<std::shared_ptr<banking::OBAccount>> accounts_;
    std::set<size_t> chosen_;
    // Rows of accounts the ledger already holds for the bank.
    std::set<size_t> alreadyBound_;
    bool loaded_ = false;
    bool loading_ = false;
    bool done_ = false;
    std::vector<std::shared_ptr<Balance>> bound_;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::BarButtonItem> doneItem_;
};

}  // namespace orv
