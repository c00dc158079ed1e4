#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/banking/core/OBBankHelper.h"
#include "app/domain/banking/providers/OBConnectionDelegate.h"
#include "app/domain/banking/providers/OBLoadTransactionsStatus.h"
#include "app/features/banking/base/OBRequirementsChecker.h"
#include "app/kit/uikit/controllers/BaseScreen.h"
#include "platform/graphics/Color.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"

namespace orv {

class Balance;
class OBCommonProvidersLogic;
class OBConfigurationManager;
class UserAccount;
namespace banking {
class OBBank;
}

// A row of the bank list that is not a bank: the list loading, a search that found nothing,
// or a failed load.
class OBBankListStateRow : public fnd::Object {
public:
    enum class Kind { Loading, Empty, Error };
    OBBankListStateRow(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
    std::string className() const override { return "OBBankListStateRow"; }
    Kind kind() const { return kind_; }
    const std::string& text() const { return text_; }

private:
    Kind kind_;
    std::string text_;
};

// The common bank list: the open profile's preferred banks of `bankSources` (state 0), a
// loading row while the bank lists load (state 1), or what a search finds (state 2). A tapped
// bank is connected through the router with the list as the connect flow's delegate; the page
// address the provider hands back is kept in `redirectUrl` and the login segue
// ("PartnersSaltedgeLoginSegue") performed, for the subclass to prepare; a failure shows an
// alert. Its search bar filters by name once text is typed and goes back to the preferred banks
// when it is emptied. Shown first in a presented stack it has a close button ("obbanks.close").
// Main thread only; the router's answers reach it on the main queue, and an answer to a search
// that was replaced meanwhile is dropped.
class OBBankListViewController : public BaseScreen,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate,
                                 public ui::SearchBarDelegate,
                                 public OBConnectionDelegate {
public:
    static constexpr const char* kClassName = "OBBankListViewController";
    static constexpr const char* kLoginSegue = "PartnersSaltedgeLoginSegue";
    static constexpr int64_t kStatePreferred = 0;
    static constexpr int64_t kStateLoading = 1;
    static constexpr int64_t kStateSearch = 2;

    using BaseScreen::BaseScreen;

    std::string className() const override { return kClassName; }

    const std::vector<fnd::ObjectPtr>& items() const { return items_; }
    int64_t currentState() const { return currentState_; }
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<ui::SearchBar>& searchBar() const { return searchBar_; }
    OBControllerMode mode() const { return mode_; }
    void setMode(OBControllerMode mode) { mode_ = mode; }
    const std::shared_ptr<Balance>& balance() const { return balance_; }
    void setBalance(std::shared_ptr<Balance> balance) { balance_ = std::move(balance); }
    const std::shared_ptr<OBConfigurationManager>& obConfigurationManager() const {
        return obConfigurationManager_;
    }
    void setObConfigurationManager(std::shared_ptr<OBConfigurationManager> manager) {
        obConfigurationManager_ = std::move(manager);
    }
    virtual std::optional<cg::Color> customTintColor() const { return customTintColor_; }
    virtual void setCustomTintColor(std::optional<cg::Color> color) { customTintColor_ = color; }
    // The sources whose banks the list offers; all three by default.
    virtual std::vector<OBBankSource> bankSources() const { return {1, 2, 3}; }
    const std::string& redirectUrl() const { return redirectUrl_; }
    // The bank being connected, kept from the tap until the page (or the failure) comes.
    const std::shared_ptr<banking::OBBank>& selectedBank() const { return selectedBank_; }

    // The screen's requirement check, made on first use by the registered factory (none while
    // no connect flow registered one); kept for the screen's life and reused.
    const std::shared_ptr<OBRequirementsChecker>& obAvailabilityChecker() {
        if (!obAvailabilityChecker_) obAvailabilityChecker_ = OBRequirementsChecker::make();
        return obAvailabilityChecker_;
    }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    // Fills `items` for the current state and reloads the table when they changed.
    virtual void updateItems();
    // The screen's texts; the search bar's through localizeSearchBar.
    virtual void localize();
    void localizeSearchBar();

    // ui::TableViewDataSource, ui::TableViewDelegate
    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& indexPath) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                           const ui::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                          const ui::IndexPath& indexPath) override;

    // ui::SearchBarDelegate
    void searchBarTextDidChange(ui::SearchBar& bar, const std::string& text) override;
    void searchBarSearchButtonClicked(ui::SearchBar& bar) override;

    // OBConnectionDelegate
    void successCreateConnectionWithConnection(
        const std::shared_ptr<OVAPIOnlineBankingConnection>& connection) override;
    void failedCreateConnectionWithError(const fnd::Error& error) override;
    void openUrlWithUrl(const std::string& url) override;

    // The open profile the preferred banks are asked for; by default the profile list's last
    // opened profile.
    void setOpenProfileSource(std::function<std::shared_ptr<UserAccount>()> source) {
        openProfile_ = std::move(source);
    }
    const std::function<std::shared_ptr<UserAccount>()>& openProfileSource() const {
        return openProfile_;
    }

protected:
    void relabel() override { localize(); }
    std::shared_ptr<OBCommonProvidersLogic> router() const;
    std::shared_ptr<UserAccount> openProfile() const;
    // Reloads the table's rows (the subclass may reload its own way).
    virtual void reloadTable();
    // Registers the rows' cells with the new table, before anything is listed.
    virtual void registerCells(ui::TableView& table);

private:
    void loadBanks();
    void search(const std::string& text);
    void updateCloseButton();

    std::vector<fnd::ObjectPtr> items_;
    int64_t currentState_ = kStatePreferred;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::SearchBar> searchBar_;
    OBControllerMode mode_ = 0;
    std::shared_ptr<Balance> balance_;
    std::shared_ptr<OBConfigurationManager> obConfigurationManager_;
    std::shared_ptr<OBRequirementsChecker> obAvailabilityChecker_;
    std::optional<cg::Color> customTintColor_;
    std::string redirectUrl_;
    std::shared_ptr<banking::OBBank> selectedBank_;
    std::function<std::shared_ptr<UserAccount>()> openProfile_;
    // The bank lists are loading.
    bool loadingBanks_ = false;
    std::optional<fnd::Error> loadError_;
    // The last search's text and what it found; the generation drops stale answers.
    std::string searchText_;
    std::vector<fnd::ObjectPtr> searchResults_;
    bool searching_ = false;
    uint64_t searchGeneration_ = 0;
    std::shared_ptr<ui::BarButtonItem> closeItem_;
};

}  // namespace orv
