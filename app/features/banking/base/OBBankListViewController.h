#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/banking/core/OBBankHelper.h"
#include "app/domain/banking/providers/OBConnectionDelegate.h"
#include "app/domain/banking/providers/OBFoundBanks.h"
#include "app/domain/banking/providers/OBLoadTransactionsStatus.h"
#include "app/features/banking/base/OBAccountListViewController.h"
#include "app/features/banking/base/OBBankListViewData.h"
#include "app/features/banking/base/OBRequirementsChecker.h"
#include "app/kit/uikit/controllers/BaseScreen.h"
#include "platform/graphics/Color.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"

namespace fnd {
class Notification;
}

namespace orv {

class AttributedTextViewModel;
class Balance;
class ErrorViewModel;
class LoadingIndicatorViewModel;
class OBCommonProvidersLogic;
class OBConfigurationManager;
class OVAnalyticSystemConnectOnlineBankingDataSource;
class TableCellViewModelProtocol;
class UserAccount;
namespace banking {
class OBBank;
}

// A row of the bank list that is no bank: the lists loading, a search that found nothing, a
// failed load of the lists, or the support sentence. It carries the table kit's row model that
// draws it; the list makes each once (again on a language change), so that the same row is the
// same object from one rebuild to the next.
class OBBankListStateRow : public fnd::Object {
public:
    enum class Kind { Loading, Empty, Error, Support };
    OBBankListStateRow(Kind kind, std::string text,
                       std::shared_ptr<TableCellViewModelProtocol> viewModel = nullptr)
        : kind_(kind), text_(std::move(text)), viewModel_(std::move(viewModel)) {}
    std::string className() const override { return "OBBankListStateRow"; }
    Kind kind() const { return kind_; }
    const std::string& text() const { return text_; }
    const std::shared_ptr<TableCellViewModelProtocol>& viewModel() const { return viewModel_; }

private:
    Kind kind_;
    std::string text_;
    std::shared_ptr<TableCellViewModelProtocol> viewModel_;
};

// The bank list: the user types part of a bank's name and picks the bank among the bank lists
// of `bankSources`. Every keystroke searches (through the router, which cancels the searches
// still waiting); an answer counts only while the field holds text and only for the last search
// asked. Typing while the lists load shows the loading row, and the search runs once they are
// in; a failed load puts an error row with "Try again" above the results (or above "Nothing
// found").
//
// A tapped bank goes through the requirement check (`obAvailabilityChecker`, all requirements,
// renewing a stored connection); when it passes, the list goes on to account selection
// ("AccountListSegue") in mode 5 when the accounts must be chosen again, else in mode 0 when an
// account is given, else in its own mode, with itself as the selection's delegate. A tap while
// a bank is being opened closes the list. Leaving it tells the connect funnel how the search
// ended ("continueWithBank", "bankNotFound", "btBack").
//
// Made by the scene "OnlineBanking/BankListViewControllerId" (`registerScene`). Ids: the search
// bar "banklist.search", a bank "banklist.bank.<code>", the root's cancel "banklist.close", the
// rows that are no bank "banklist.loading", "banklist.notFound", "banklist.error" (its button
// "banklist.error.retry"). Main thread only; the router's answers are moved there.
class OBBankListViewController : public BaseScreen,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate,
                                 public ui::SearchBarDelegate,
                                 public OBConnectionDelegate,
                                 public OBAccountListViewControllerDelegate {
public:
    static constexpr const char* kClassName = "OBBankListViewController";
    static constexpr const char* kStoryboardIdentifier = "OnlineBanking/BankListViewControllerId";
    static constexpr const char* kLoginSegue = "PartnersSaltedgeLoginSegue";
    static constexpr const char* kAccountListSegue = "AccountListSegue";
    // The list's states (`currentState`): the preferred banks of the open profile (entered only
    // when a subclass asks for it), the loading row, a search's results, nothing.
    static constexpr int64_t kStatePreferred = 0;
    static constexpr int64_t kStateLoading = 1;
    static constexpr int64_t kStateSearch = 2;
    static constexpr int64_t kStateEmpty = 3;
    // What the connect funnel is told of a search: a bank was chosen, a search found nothing
    // the user took, the user left without searching.
    static constexpr uint64_t kSearchResultContinueWithBank = 0;
    static constexpr uint64_t kSearchResultBankNotFound = 1;
    static constexpr uint64_t kSearchResultBack = 2;

    // Registers the scene, the bank row's layout, the rows of the table kit and the segue to
    // account selection (a push of a new `OBAccountListViewController`).
    static void registerScene();
    // Where renewing a connection the account selection reports as inactive sends the
    // provider's answers: the application's connections coordinator. None: nothing is renewed.
    static void setConnectionsCoordinatorSource(
        std::function<std::shared_ptr<OBConnectionDelegate>()> source);

    using BaseScreen::BaseScreen;
    ~OBBankListViewController() override;

    std::string className() const override { return kClassName; }

    // MARK: Set by the creator before the view loads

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
    std::shared_ptr<OVAnalyticSystemConnectOnlineBankingDataSource>
    analyticsConnectBankingDataSource() const {
        return analytics_.lock();
    }
    void setAnalyticsConnectBankingDataSource(
        std::weak_ptr<OVAnalyticSystemConnectOnlineBankingDataSource> source) {
        analytics_ = std::move(source);
    }

    // MARK: State

    // The rows: the rows that are no bank (`OBBankListStateRow`), then the banks. The table
    // reads them one at a time (`rowCount`, `itemAt`, `bankAt`); this whole list is made only
    // when asked, after each change.
    const std::vector<fnd::ObjectPtr>& items() const;
    size_t rowCount() const { return stateRows_.size() + bankRows_.size(); }
    // The row's object; null past the last row.
    fnd::ObjectPtr itemAt(size_t row) const;
    // The row's bank, without taking a share of it; null when the row is no bank.
    banking::OBBank* bankAt(size_t row) const;
    int64_t currentState() const { return currentState_; }
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<ui::SearchBar>& searchBar() const { return searchBar_; }
    // What the last applied search found.
    std::vector<std::shared_ptr<banking::OBBank>> bankArray() const { return bankArray_.banks(); }
    // The error row of the last load of the lists; none when it did not fail.
    const std::shared_ptr<ErrorViewModel>& errorViewModel() const { return errorViewModel_; }
    const std::shared_ptr<LoadingIndicatorViewModel>& loadingIndicatorViewModel() const {
        return loadingIndicatorViewModel_;
    }
    const std::shared_ptr<AttributedTextViewModel>& emptyResultViewModel() const {
        return emptyResultViewModel_;
    }
    // Made with the texts; no state lists it.
    const std::shared_ptr<AttributedTextViewModel>& supportLinkViewModel() const {
        return supportLinkViewModel_;
    }
    const OBBankListViewData& viewData() const { return viewData_; }
    bool loadBanksStarted() const { return loadBanksStarted_; }
    bool bankWasSelected() const { return bankWasSelected_; }
    bool searchPerformed() const { return searchPerformed_; }
    // The router's answers to searches that reached the screen, applied or dropped.
    uint64_t searchAnswersReceived() const { return searchAnswersReceived_; }
    const std::string& redirectUrl() const { return redirectUrl_; }
    // The bank being opened, from the tap until the segue that follows its check (or the
    // check's failure).
    const std::shared_ptr<banking::OBBank>& selectedBank() const { return selectedBank_; }

    // The screen's requirement check, made on first use by the registered factory (none while
    // no connect flow registered one); kept for the screen's life and reused.
    const std::shared_ptr<OBRequirementsChecker>& obAvailabilityChecker() {
        if (!obAvailabilityChecker_) obAvailabilityChecker_ = OBRequirementsChecker::make();
        return obAvailabilityChecker_;
    }

    // MARK: Extension points

    virtual std::optional<cg::Color> customTintColor() const { return customTintColor_; }
    virtual void setCustomTintColor(std::optional<cg::Color> color) {
        customTintColor_ = color;
        rowTint_.reset();
    }
    // The sources whose banks the list offers; all three by default.
    virtual std::vector<OBBankSource> bankSources() const { return {1, 2, 3}; }
    // Fills `items` for the current state and reloads the table when they changed.
    virtual void updateItems();
    // The screen's texts and the rows that are no bank; then the search bar's and the rows.
    virtual void localize();
    void localizeSearchBar();
    // The tap on the support link; nothing here.
    virtual void showFeedbackSupport() {}
    // Opens a tapped bank: the requirement check, then account selection.
    virtual void openBank(const std::shared_ptr<banking::OBBank>& bank);

    // MARK: Operations

    // Brings the bank lists up to date when the router says they are due.
    void loadBankListIfNeeded();
    void searchBanksWithName(const std::string& text);
    // Shows a search's banks unless a newer search was asked or the field was emptied since.
    void applySearchAnswer(uint64_t generation, OBFoundBanks banks);
    // On the main queue's next turn: hides the wait view and goes on to account selection.
    void continueWithBank(const std::shared_ptr<banking::OBBank>& bank);
    void performActionForUrl(const std::string& url);
    void sendEndAnalytic();
    void keyboardDidShow(const fnd::Notification& notification);
    void keyboardDidHide();
    // The back item: the funnel's end, then back one screen.
    void cancelButtonClick();
    // The root's cancel: the funnel's end, then the list's stack dismissed.
    void closeButtonClick() override;
    void backButtonClick() override { cancelButtonClick(); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void prepareForSegue(ui::StoryboardSegue& segue,
                         const std::shared_ptr<ui::Object>& sender) override;

    // ui::TableViewDataSource, ui::TableViewDelegate
    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& indexPath) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                           const ui::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                          const ui::IndexPath& indexPath) override;
    void tableViewWillDisplayCell(ui::TableView& table, ui::TableViewCell& cell,
                                  const ui::IndexPath& indexPath) override;
    void tableViewDidEndDisplayingCell(ui::TableView& table, ui::TableViewCell& cell,
                                       const ui::IndexPath& indexPath) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;

    // ui::SearchBarDelegate
    void searchBarTextDidChange(ui::SearchBar& bar, const std::string& text) override;
    void searchBarSearchButtonClicked(ui::SearchBar& bar) override;

    // OBConnectionDelegate
    void successCreateConnectionWithConnection(
        const std::shared_ptr<OVAPIOnlineBankingConnection>& connection) override;
    void failedCreateConnectionWithError(const fnd::Error& error) override;
    void openUrlWithUrl(const std::string& url) override;

    // OBAccountListViewControllerDelegate
    void needUpdateBankConnection(const std::shared_ptr<banking::OBBank>& bank) override;
    void needReconnectBank(const std::shared_ptr<banking::OBBank>& bank) override;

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
    // The state of an empty search field: nothing listed here; a subclass that lists the
    // preferred banks answers kStatePreferred.
    virtual int64_t idleState() const { return kStateEmpty; }
    // Reloads the table's rows (the subclass may reload its own way).
    virtual void reloadTable();
    // Registers the rows' cells with the new table, before anything is listed.
    virtual void registerCells(ui::TableView& table);
    // Sets the bank being opened (a subclass that connects in its own way keeps it too).
    void setSelectedBank(std::shared_ptr<banking::OBBank> bank) { selectedBank_ = std::move(bank); }
    void setRedirectUrl(std::string url) { redirectUrl_ = std::move(url); }
    // Performs the segue; the bank being opened is let go once it is prepared.
    void performSegueClearingSelection(const std::string& identifier);
    // The same alert for a failed check and a failed connection: no title, the error's text.
    void showErrorAlert(const fnd::Error& error);

private:
    void setUpSearchBar();
    void updateLeftItem();
    void applySearchBarLook();
    void showState(int64_t state);
    void closeList();
    void didCheckBank(bool result, bool needsReselectAccounts,
                      const std::optional<fnd::Error>& error,
                      const std::optional<std::string>& selectedBankCode);
    void refreshTransparentCells();
    // The rows' tint: the screen's own, else the theme's, read once a reload.
    cg::Color rowTint();
    std::shared_ptr<OBBankListViewController> me();

    // The rows: those that are no bank first, then the banks, which stay places in the lists
    // the search answered from.
    std::vector<fnd::ObjectPtr> stateRows_;
    OBFoundBanks bankRows_;
    // `items()`, made again when asked after a change.
    mutable std::vector<fnd::ObjectPtr> items_;
    mutable bool itemsStale_ = false;
    int64_t currentState_ = kStateEmpty;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::SearchBar> searchBar_;
    OBControllerMode mode_ = 0;
    std::shared_ptr<Balance> balance_;
    std::shared_ptr<OBConfigurationManager> obConfigurationManager_;
    std::weak_ptr<OVAnalyticSystemConnectOnlineBankingDataSource> analytics_;
    std::shared_ptr<OBRequirementsChecker> obAvailabilityChecker_;
    std::optional<cg::Color> customTintColor_;
    std::optional<cg::Color> rowTint_;
    std::string redirectUrl_;
    std::shared_ptr<banking::OBBank> selectedBank_;
    std::function<std::shared_ptr<UserAccount>()> openProfile_;
    OBFoundBanks bankArray_;
    bool loadBanksStarted_ = false;
    bool bankWasSelected_ = false;
    bool searchPerformed_ = false;
    // Counts the searches asked: only the last one's answer is applied.
    uint64_t searchGeneration_ = 0;
    uint64_t searchAnswersReceived_ = 0;
    OBBankListViewData viewData_;
    std::shared_ptr<ErrorViewModel> errorViewModel_;
    std::shared_ptr<LoadingIndicatorViewModel> loadingIndicatorViewModel_;
    std::shared_ptr<AttributedTextViewModel> emptyResultViewModel_;
    std::shared_ptr<AttributedTextViewModel> supportLinkViewModel_;
    // The rows that carry them (the error's made with it).
    fnd::ObjectPtr loadingRow_;
    fnd::ObjectPtr emptyRow_;
    fnd::ObjectPtr errorRow_;
    std::shared_ptr<ui::BarButtonItem> closeItem_;
    bool appeared_ = false;
};

}  // namespace orv
