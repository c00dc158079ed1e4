/*
 * Shows the user's bank connections with the connect panel as the table's footer, and leads from a
 * chosen bank to the account selection. The connection list reports a state, the state is turned
 * into row models, and the table builds its cells from those. A tapped row, the panel's Plaid
 * choice and a reconnect request all meet in openBank, which runs the requirement check; its
 * callback settles bank and mode, and the segue hands them to the account list. Salt Edge takes
 * its own path through a coordinator. Callbacks that use this screen are wrapped by the screen's
 * connections(), which is separate from the bank connections.
 */
#include "app/features/banking/connect/OBConnectViewController.h"

#include <mutex>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/domain/account/session/OVCAuth.h"
#include "app/domain/banking/configuration/OBConfigurationManager.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/core/OBConnection.h"
#include "app/domain/banking/router/OBCommonProvidersLogic.h"
#include "app/domain/privacy/analytics/AnalyticsManager.h"
#include "app/domain/privacy/analytics/OVAnalyticSystemConnectOnlineBankingDataSource.h"
#include "app/features/banking/flow/OBConnectionsCoordinator.h"
#include "app/features/banking/saltedge/OVSaltedgeCoordinator.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/ActivityManager.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/tablekit/ErrorRecoveryOptionProtocol.h"
#include "app/kit/uikit/tablekit/ErrorTableCellView.h"
#include "app/kit/uikit/tablekit/ErrorViewModel.h"
#include "app/kit/uikit/tablekit/GeneralTableCellView.h"
#include "app/kit/uikit/tablekit/GeneralTableViewModels.h"
#include "app/kit/uikit/tablekit/LoadingIndicatorTableCellView.h"
#include "app/kit/uikit/tablekit/LoadingIndicatorViewModel.h"
#include "app/kit/uikit/tablekit/OBConnectionProtocol.h"
#include "app/kit/uikit/views/AppearanceView.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Environment.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/StackView.h"
#include "platform/ui/StoryboardSegue.h"

namespace orv {
namespace {

constexpr double kHeaderHeight = 8;

std::mutex& coordinatorMutex() {
    static std::mutex mutex;
    return mutex;
}

// Empty until setConnectionsCoordinatorSource is called; until then connectionsCoordinator returns
// null and needUpdateBankConnection does nothing.
std::function<std::shared_ptr<OBConnectionsCoordinator>()>& coordinatorSource() {
    static std::function<std::shared_ptr<OBConnectionsCoordinator>()> source;
    return source;
}

std::shared_ptr<OBConnectionsCoordinator> connectionsCoordinator() {
    std::function<std::shared_ptr<OBConnectionsCoordinator>()> source;
    {
        // The lock covers just the copy. The source runs after it is released, so it may take its
        // time or set a new source without blocking on this mutex.
        std::lock_guard lock(coordinatorMutex());
        source = coordinatorSource();
    }
    return source ? source() : nullptr;
}

// A connection of the list as its row reads it.
class ConnectionRowSource : public OBConnectionProtocol {
public:
    // Missing fields of the connection are read as empty strings, so the row model never meets an
    // absent value.
    explicit ConnectionRowSource(const OBConnection& connection) : connection_(connection) {}
    std::string bankName() const override { return connection_.bankName.value_or(""); }
    std::string serviceProviderId() const override {
        return connection_.serviceProviderId.value_or("");
    }
    std::string status() const override { return connection_.status.value_or(""); }

private:
    // A reference, not a copy: this object has to be gone before the connection is.
    // updateviewModelsArray keeps to that by passing a temporary that ends with the statement
    // creating the row.
    const OBConnection& connection_;
};

// The error row's retry: loads the connection list again.
class RetryOption : public ErrorRecoveryOptionProtocol {
public:
    // Holds the action by value, so the option works for as long as its row model lives; an empty
    // action makes recovery do nothing.
    RetryOption(std::string title, std::function<void()> action)
        : title_(std::move(title)), action_(std::move(action)) {}
    uint64_t type() const override { return kOrdinaryType; }
    std::string title() const override { return title_; }
    void recovery() override {
        if (action_) action_();
    }

private:
    std::string title_;
    std::function<void()> action_;
};

cg::Color rowTint() { return AppearanceView::tintColor().value_or(cg::Color::black()); }

}  // namespace

void OBConnectViewController::setConnectionsCoordinatorSource(
    std::function<std::shared_ptr<OBConnectionsCoordinator>()> source) {
    std::lock_guard lock(coordinatorMutex());
    coordinatorSource() = std::move(source);
}

// The first answer available decides: the injected check, then the injected session, then the
// shared one. With no session at all the user counts as signed out and no list is loaded.
bool OBConnectViewController::isSignedIn() const {
    if (signedInCheck_) {
        return signedInCheck_();
    }
    const auto auth = ovcAuth_ ? ovcAuth_ : OVCAuth::sharedInstance();
    return auth && auth->isLoggedIn();
}

// Tells whether there is a screen to go back to. Without a navigation controller, or with an empty
// stack, the answer is true, so the screen gets the button that dismisses it rather than one that
// pops.
bool OBConnectViewController::isFirstInStack() const {
    const auto navigation = navigationController();
    return !navigation || navigation->viewControllers().empty() ||
           navigation->viewControllers().front().get() == this;
}

// The order matters. The table and the connect panel come first because relabel and applyTheme
// work on them, the left item precedes relabel, which retitles it, and the list is asked to load
// last, when its rows have somewhere to go.
void OBConnectViewController::viewDidLoad() {
    BaseScreen::viewDidLoad();
    const auto me = self<OBConnectViewController>();
    tableView_ = ui::create<ui::TableView>(view()->bounds(), ui::TableViewStyle::Plain);
    tableView_->setAccessibilityIdentifier("obconnect.list");
    tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    tableView_->setBackgroundColor(cg::Color::clear());
    // Each cell layout is registered under its row model's reuse identifier, which
    // tableViewCellForRowAtIndexPath asks the model for. A new kind of row needs an entry here
    // too, or it ends up as the plain cell.
    tableView_->registerCellLayout(classNib<LoadingIndicatorTableCellView>(),
                                   classReuseIdentifier<LoadingIndicatorViewModel>());
    tableView_->registerCellLayout(classNib<GeneralTableCellView>(),
                                   classReuseIdentifier<GeneralTableCellViewModel>());
    tableView_->registerCellLayout(classNib<ErrorTableCellView>(),
                                   classReuseIdentifier<ErrorViewModel>());
    tableView_->setEstimatedRowHeight(UITableViewOVReusableCell::defaultRowHeight());
    tableView_->setDataSource(me);
    tableView_->setDelegate(me);
    view()->addSubview(tableView_);

    // A screen opened before sign-in has skipped its load; this starts it once the user changes.
    connections().observe(kUserChangedNotification,
                          [this](const fnd::Notification&) { updateConnections(); });

    tableView_->setTableHeaderView(
        ui::create<ui::View>(fnd::Rect(0, 0, view()->bounds().size.width, kHeaderHeight)));
    connectView_ = OBConnectView::loadFromNib();
    // A panel that could not be made leaves the table without a footer, and the other methods test
    // the pointer for that reason.
    if (connectView_) {
        connectView_->setDelegate(me);
        connectView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
        updateFooterHeight();
    }
    updateLeftItem();
    relabel();
    applyTheme();

    obAvailabilityChecker_ = OBRequirementsChecker::make();
    if (obAvailabilityChecker_) {
        // The activity manager is also the one continueWithBank uses to take the wait view down
        // when the check has passed.
        obAvailabilityChecker_->setActivityManager(&ActivityManager::sharedInstance());
        obAvailabilityChecker_->setPresentingController(navigationController());
    }
    updateConnections();
}

void OBConnectViewController::updateLeftItem() {
    // A pushed screen gets the back item, which pops it. The first in its stack has nothing
    // beneath it, so it gets a Cancel button that dismisses the whole presentation.
    if (!isFirstInStack()) {
        leftItem_ = UIViewControllerOrvane::customBackNavigationItem(
            *this, connections().guarded([this] { cancelButtonClick(); }));
    } else {
        leftItem_ = ui::BarButtonItem::itemWithTitle(localizedText("CancelButtonTitle"),
                                                     ui::BarButtonItemStyle::Plain);
        leftItem_->setAccessibilityIdentifier(kCloseIdentifier);
        leftItem_->setAction(
            connections().guarded([this](ui::BarButtonItem&) { closeButtonClick(); }));
    }
    navigationItem()->setLeftBarButtonItem(leftItem_);
}

void OBConnectViewController::relabel() {
    setTitle(localizedText("BankListTitle"));
    // Only the Cancel item carries a text set here; the back item is left as
    // UIViewControllerOrvane made it.
    if (leftItem_ && isFirstInStack()) {
        leftItem_->setTitle(localizedText("CancelButtonTitle"));
    }
    if (connectView_) {
        connectView_->localize();
        // Texts in another language may wrap to a different height, and the footer does not follow
        // by itself.
        updateFooterHeight();
    }
}

void OBConnectViewController::applyTheme() {
    BaseScreen::applyTheme();
    if (connectView_) {
        connectView_->applyTheme();
    }
    if (tableView_) {
        // The row colours are applied as cells are displayed, so a reload is what brings the new
        // theme to rows already on screen.
        tableView_->reloadData();
    }
}

void OBConnectViewController::viewWillAppear(bool animated) {
    BaseScreen::viewWillAppear(animated);
    if (const auto navigation = navigationController()) {
        if (const auto bar = navigation->navigationBar()) {
            AppearanceView::applyNavigationBarLook(*bar, AppearanceView::navigationBarAppearance(),
                                                   false);
        }
    }
}

void OBConnectViewController::viewDidLayoutSubviews() {
    BaseScreen::viewDidLayoutSubviews();
    if (tableView_) {
        tableView_->setFrame(view()->bounds());
    }
    // A rotation changes the width, and with it how the panel's texts wrap.
    updateFooterHeight();
}

void OBConnectViewController::updateFooterHeight() {
    if (!connectView_ || !tableView_) {
        return;
    }
    const double width = view()->bounds().size.width;
    // The panel ignores the height it is given, so 0 is enough; only the width affects the result.
    const double height = connectView_->sizeThatFits({width, 0}).height;
    const fnd::Rect frame(0, 0, width, height);
    // Layout passes call this again and again. Without the comparison each one would set the
    // footer anew, and that can trigger the next pass. The second test covers the first call, when
    // the table has no footer yet.
    if (connectView_->frame() != frame || tableView_->tableFooterView() != connectView_) {
        connectView_->setFrame(frame);
        // A table reads its footer's height when the footer is assigned, so a new frame alone
        // would not move the content; the same view is assigned again.
        tableView_->setTableFooterView(connectView_);
    }
}

// MARK: Leaving

void OBConnectViewController::sendEndAnalytic() {
    // Both ways of leaving come through here before the screen goes. Once a bank has been opened
    // the data source is removed from the manager; otherwise it is just marked as no longer
    // needed.
    if (bankWasSelected_) {
        AnalyticsManager::sharedManager()->removeDataSourceWithType(5);
    } else if (const auto analytics = analyticsConnectBankingDataSource()) {
        analytics->setNeedsDeallocate(true);
    }
}

void OBConnectViewController::cancelButtonClick() {
    sendEndAnalytic();
    if (const auto navigation = navigationController()) {
        navigation->popViewControllerAnimated(true);
    }
}

void OBConnectViewController::closeButtonClick() {
    sendEndAnalytic();
    dismissViewControllerAnimated(true, nullptr);
}

// MARK: Connections

void OBConnectViewController::updateConnections() {
    // Nothing starts while signed out, without a list controller, or after a first start. The flag
    // lets one load through, so repeated user notifications do not restart a list that is already
    // under way.
    if (!isSignedIn() || connectionStartLoad_ || !connectionListController_) {
        return;
    }
    // Set before the call, so a state change reported from inside reloadData cannot start a second
    // load.
    connectionStartLoad_ = true;
    connectionListController_->reloadData();
}

void OBConnectViewController::obConnectionListControllerDidChangeState(
    const std::shared_ptr<OBConnectionListController>& controller) {
    // Only this screen's list decides its rows.
    if (controller != connectionListController_) {
        return;
    }
    updateviewModelsArray();
}

// Rebuilds all row models from the current state. No controller counts as idle, which shows no
// rows. The layout of the rows here and the index sum in connectionByRow describe the same table
// and have to be changed together.
void OBConnectViewController::updateviewModelsArray() {
    viewModelsArray_.clear();
    const auto state = connectionListController_ ? connectionListController_->state()
                                                 : OBConnectionListStateIdle;
    const auto errorRow = [this] {
        auto row = ErrorViewModel::errorViewModelWithTitle(
            std::nullopt, localizedText("ErrorLoadingOBConnectionsListMessage"));
        row->addRecoveryOption(std::make_shared<RetryOption>(
            localizedText("TryAgainButtonTitle"), connections().guarded([this] {
                // Goes to the list controller directly, because updateConnections would stop at
                // its flag after the first load.
                if (connectionListController_) connectionListController_->reloadData();
            })));
        return row;
    };
    const auto connectionRows = [this] {
        // The controller is used without a test because this runs only in the loaded and partially
        // loaded states, and those come from an existing controller.
        const auto list = connectionListController_->connections();
        if (!list) return;
        for (const auto& connection : *list) {
            if (!connection) continue;
            auto row = GeneralTableCellViewModel::generalTableCellViewModelWithConnection(
                ConnectionRowSource(*connection));
            row->setAccessoryViewType(GeneralTableCellViewModel::AccessoryViewType::arrow);
            viewModelsArray_.push_back(row);
        }
    };
    switch (state) {
        case OBConnectionListStateLoading:
            viewModelsArray_.push_back(LoadingIndicatorViewModel::initWithIndicatorText(std::nullopt));
            break;
        case OBConnectionListStateLoaded:
            connectionRows();
            break;
        case OBConnectionListStateFailed:
            viewModelsArray_.push_back(errorRow());
            break;
        case OBConnectionListStatePartiallyLoaded:
            // The error goes on top, so connections begin at row 1 in this state; with two
            // connections the table has three rows.
            viewModelsArray_.push_back(errorRow());
            connectionRows();
            break;
        case OBConnectionListStateIdle:
            break;
    }
    if (tableView_) {
        UITableViewOVReusableCell::reloadDataAndCellsTransparent(*tableView_);
    }
}

// Translates a table row into a place in the connection list. Loaded: row 2 is index 2. Partially
// loaded: row 0 is the error and gives -1, so null, and row 3 is index 2. In the other states the
// index stays -1, so a tap on a loading or error row finds no connection.
std::shared_ptr<OBConnection> OBConnectViewController::connectionByRow(int64_t row) const {
    if (!connectionListController_ || row < 0) {
        return nullptr;
    }
    const auto state = connectionListController_->state();
    int64_t index = -1;
    if (state == OBConnectionListStateLoaded) {
        index = row;
    } else if (state == OBConnectionListStatePartiallyLoaded) {
        index = row - 1;
    }
    const auto list = connectionListController_->connections();
    // The size is compared as a signed number; against an unsigned one a negative index would turn
    // into a huge value. The list is read at the time of the tap and may be shorter than the rows
    // still shown.
    if (index < 0 || !list || index >= static_cast<int64_t>(list->size())) {
        return nullptr;
    }
    return (*list)[static_cast<size_t>(index)];
}

// MARK: Table

int64_t OBConnectViewController::tableViewNumberOfRowsInSection(ui::TableView&, int64_t) {
    return static_cast<int64_t>(viewModelsArray_.size());
}

// Picks the cell by the type of the row's model. The dequeued cell is cast and tested, and
// whatever fails on the way, from an unknown model to a wrong cell class, falls through to the
// plain cell at the end, so the table always gets a cell.
ui::TableViewCellPtr OBConnectViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
    const auto row = static_cast<size_t>(indexPath.row);
    // A row past the end gives a null model, on which each of the casts below fails. A negative
    // row becomes a huge unsigned number and is caught in the same way.
    const auto model = row < viewModelsArray_.size() ? viewModelsArray_[row] : nullptr;
    const std::string identifier = kRowIdentifierPrefix + std::to_string(indexPath.row);
    ui::TableViewCellPtr cell;
    if (const auto loading = std::dynamic_pointer_cast<LoadingIndicatorViewModel>(model)) {
        auto view = std::dynamic_pointer_cast<LoadingIndicatorTableCellView>(
            table.dequeueReusableCellWithIdentifier(loading->reuseIdentifier()));
        if (view) {
            view->configureWith(loading);
            // Loading cells get their colour here, as tableViewWillDisplayCell has no branch for
            // them.
            if (const auto spinner = view->activityIndicatorView()) spinner->setColor(rowTint());
        }
        cell = view;
    } else if (const auto general = std::dynamic_pointer_cast<GeneralTableCellViewModel>(model)) {
        auto view = std::dynamic_pointer_cast<GeneralTableCellView>(
            table.dequeueReusableCellWithIdentifier(general->reuseIdentifier()));
        if (view) {
            view->configureWith(general);
            view->showBottomSeparator();
        }
        cell = view;
    } else if (const auto error = std::dynamic_pointer_cast<ErrorViewModel>(model)) {
        auto view = std::dynamic_pointer_cast<ErrorTableCellView>(
            table.dequeueReusableCellWithIdentifier(error->reuseIdentifier()));
        if (view) {
            view->configureWith(error);
            // The recovery buttons in order: the first is the retry.
            if (const auto buttons = view->buttonsContainer()) {
                // Counts buttons, not subviews, so other arranged views do not shift the numbers.
                // In row 0 the first button's identifier ends in "0.retry" and the second's in
                // "0.option1".
                size_t option = 0;
                for (const auto& arranged : buttons->arrangedSubviews()) {
                    if (const auto button = std::dynamic_pointer_cast<ui::Button>(arranged)) {
                        button->setAccessibilityIdentifier(
                            identifier + (option == 0 ? ".retry" : ".option" + std::to_string(option)));
                        ++option;
                    }
                }
            }
        }
        cell = view;
    }
    if (!cell) {
        cell = ui::create<ui::TableViewCell>(ui::TableViewCellStyle::Default, "");
    }
    // Set on every pass because a reused cell still carries the identifier of the row it showed
    // before.
    cell->setAccessibilityIdentifier(identifier);
    cell->setBackgroundColor(cg::Color::clear());
    return cell;
}

std::optional<double> OBConnectViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& indexPath) {
    const auto row = static_cast<size_t>(indexPath.row);
    if (row < viewModelsArray_.size() &&
        std::dynamic_pointer_cast<ErrorViewModel>(viewModelsArray_[row])) {
        // The error text can wrap over several lines, so that row sizes itself; the others keep
        // the default height, which is also the table's estimate.
        return ui::TableView::kAutomaticDimension;
    }
    return UITableViewOVReusableCell::defaultRowHeight();
}

void OBConnectViewController::tableViewWillDisplayCell(ui::TableView&, ui::TableViewCell& cell,
                                                       const ui::IndexPath&) {
    // The rows' colours are set here, once the cell's own look is applied.
    const cg::Color tintColor = rowTint();
    if (auto* general = dynamic_cast<GeneralTableCellView*>(&cell)) {
        if (const auto title = general->titleLabel()) {
            title->setFont(UIFontOrvane::titleCellFont());
            title->setTextColor(tintColor);
        }
        if (const auto subtitle = general->subtitleLabel()) {
            subtitle->setFont(UIFontOrvane::detailCellFont());
            subtitle->setTextColor(tintColor.colorWithAlphaComponent(0.6));
        }
        if (const auto accessory = cell.accessoryView()) {
            accessory->setTintColor(tintColor.colorWithAlphaComponent(0.6));
        }
    } else if (auto* error = dynamic_cast<ErrorTableCellView*>(&cell)) {
        if (const auto container = error->contentContainer()) {
            // The placeholder colour is optional in the theme; a faint tint takes its place so the
            // error box still stands out from the clear table.
            container->setBackgroundColor(
                UIColorOrvane::placeholderColor().value_or(tintColor.colorWithAlphaComponent(0.1)));
        }
        if (const auto label = error->errorLabel()) {
            label->setFont(UIFontOrvane::detailCellFont());
            label->setTextColor(tintColor);
        }
        if (const auto image = error->errorImageView()) {
            image->setTintColor(UIColorOrvane::badgeBackgroundColor());
            image->layer()->setShadowColor(tintColor.colorWithAlphaComponent(0.25));
            image->layer()->setShadowOffset({0, 0});
            image->layer()->setShadowOpacity(1);
            image->layer()->setShadowRadius(1);
        }
        if (const auto buttons = error->buttonsContainer()) {
            buttons->setTintColor(tintColor);
        }
    }
    // Checked separately from the branches above, as a cell of either kind may also want this
    // call. It comes last, so the cell acts on its final fonts and colours.
    // tableViewDidEndDisplayingCell sends the matching end.
    if (auto* customizing = dynamic_cast<DisplayCustomizing*>(&cell)) {
        customizing->willDisplay();
    }
}

void OBConnectViewController::tableViewDidEndDisplayingCell(ui::TableView&, ui::TableViewCell& cell,
                                                            const ui::IndexPath&) {
    if (auto* customizing = dynamic_cast<DisplayCustomizing*>(&cell)) {
        customizing->didEndDisplaying();
    }
}

void OBConnectViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                               const ui::IndexPath& indexPath) {
    // Comes before the early returns, so a row that opens nothing does not stay highlighted.
    table.deselectRowAtIndexPath(indexPath, true);
    const auto connection = connectionByRow(indexPath.row);
    // Stops for rows that stand for no connection and for connections stored without a bank code,
    // as there is nothing to look the bank up by.
    if (!connection || !connection->bankCode) {
        return;
    }
    if (const auto bank = bankWithCode(*connection->bankCode)) {
        openBank(bank);
    }
}

// Null for an empty code or without the providers logic. The Plaid placeholder bank has an empty
// code, so it can never be found this way.
std::shared_ptr<banking::OBBank> OBConnectViewController::bankWithCode(const std::string& code) const {
    return providersLogic_ && !code.empty() ? providersLogic_->searchBankWithBankCode(code) : nullptr;
}

// MARK: Connecting

void OBConnectViewController::openBank(const std::shared_ptr<banking::OBBank>& bank) {
    if (!bank) {
        return;
    }
    // Kept as a field because the check's callback and prepareForSegue read it later, after this
    // call has returned.
    selectedBank_ = bank;
    OV_OB_LOG_INFO("BankListViewController: Did select bank with code: " + bank->bankCode());
    // Changes what sendEndAnalytic does on leaving. It stays set when the check fails, since the
    // user did pick a bank.
    bankWasSelected_ = true;
    const auto analytics = analyticsConnectBankingDataSource();
    if (analytics) {
        analytics->searchBankCompleteWithResult(0);
    }
    // The local copy keeps the checker alive for the length of this call, even if the field is
    // replaced meanwhile.
    const auto checker = obAvailabilityChecker_;
    if (!checker) {
        OV_OB_LOG_ERROR("BankListViewController: no requirement check for bank " + bank->bankCode());
        selectedBank_.reset();
        return;
    }
    // The checker is shared by all attempts on this screen, so bank and balance are set anew
    // before each check; otherwise it would still work with those of the previous attempt.
    checker->setBank(bank);
    checker->setBalance(balance_);
    checker->setNeedsRenewConnectionOnError(true);
    checker->setAnalyticsConnectBankingDataSource(analytics_);
    // The bank made for Plaid has no code yet, so only the provider and connection part is asked
    // for. A bank with a code goes through all requirements.
    const uint64_t requirements = bank->bankCode().empty() ? kProviderAndConnection : kAllRequirements;
    checker->checkRequirements(
        requirements, connections().guarded([this](bool result, bool needsReselectAccounts,
                                                    const std::optional<fnd::Error>& error,
                                                    const std::optional<std::string>& code) {
            if (!result) {
                // Forgets the bank, so a late or later step cannot carry on with one that failed.
                // The alert appears only with an error; a failure without one ends silently.
                selectedBank_.reset();
                if (error) {
                    auto alert = OVAlertModel::alertWithTitle(std::string(),
                                                              error->localizedDescription(), 0);
                    showAlert(alert);
                }
                return;
            }
            // The provider may report the bank the user picked on its own page.
            if (code && selectedBank_ && *code != selectedBank_->bankCode()) {
                // With Plaid the selected code is empty, so any non-empty code reported differs
                // from it and is looked up. If the providers logic does not know it, the bank
                // selected before stays.
                if (const auto reported = bankWithCode(*code)) {
                    selectedBank_ = reported;
                }
            }
            // Reselecting accounts takes precedence: with both that flag and a balance, the
            // account list opens in renew mode.
            if (needsReselectAccounts) {
                mode_ = OBAccountListViewController::kModeRenewAccounts;
            } else if (balance_) {
                mode_ = OBAccountListViewController::kModeBindAccount;
            }
            continueWithBank();
        }));
}

void OBConnectViewController::continueWithBank() {
    // The segue is queued on the main queue instead of being performed inside the checker's
    // callback, so the callback finishes first. The wait view is hidden in the same step, just
    // before the account list comes.
    fnd::DispatchQueue::main().async(connections().guarded([this] {
        ActivityManager::sharedInstance().hideWaitView();
        performSegueWithIdentifier(kAccountListSegue, self<ui::Object>());
    }));
}

void OBConnectViewController::prepareForSegue(ui::StoryboardSegue& segue,
                                              const std::shared_ptr<ui::Object>& sender) {
    BaseScreen::prepareForSegue(segue, sender);
    // Other segues need nothing from this screen. For the account list, the values are read now,
    // at the time of the push, so a bank reported by the provider has already replaced the one
    // first selected.
    if (segue.identifier() != kAccountListSegue) {
        return;
    }
    const auto list =
        std::dynamic_pointer_cast<OBAccountListViewController>(segue.destinationViewController());
    if (!list) {
        return;
    }
    list->setBank(selectedBank_);
    list->setBalance(balance_);
    list->setMode(mode_);
    list->setObConfigurationManager(obConfigurationManager_);
    // As delegate this screen receives the list's later requests, needUpdateBankConnection and
    // needReconnectBank.
    list->setDelegate(self<OBConnectViewController>());
}

void OBConnectViewController::obConnectViewConnectAction() {
    // The comparison is by text, as currentProvider is a std::string. Anything but "Plaid", and
    // also a missing panel, goes on to Salt Edge.
    if (connectView_ && connectView_->currentProvider() == OBConnectView::kProviderPlaid) {
        // An empty bank: the Plaid page lets the user pick the institution.
        openBank(banking::OBBank::bankWithBankCode("", "", OBBankHelper::kPlaid));
        return;
    }
    // The Salt Edge bank list comes onto this screen's stack with its own white look; its end
    // (Done or close) takes the stack back as account selection does.
    const auto mode = balance_ ? OBAccountListViewController::kModeBindAccount
                               : OBAccountListViewController::kModeAddAccounts;
    // The mode is passed along and mode_ is left alone, because this path does not use the
    // screen's own segue. The coordinator is a temporary that ends with this statement.
    OVSaltedgeCoordinator(navigationController(), obConfigurationManager_, mode, balance_).start();
}

void OBConnectViewController::obConnectViewSelectProviderAction() {
    auto sheet = OVAlertModel::alertWithTitle(std::nullopt, std::nullopt, 1);
    // Makes the handler for one provider. Capturing the bare pointer is fine because both callers
    // pass string constants that live as long as the program.
    const auto choose = [this](const char* provider) {
        return connections().guarded([this, provider](const OVAlertAction&) {
            if (!connectView_) return;
            // The name has to be set before updateProvider below, which builds the button's title
            // from it.
            connectView_->setCurrentProvider(provider);
            // Storing the choice is what makes loadProvider prefer it over the country in later
            // panels. Without an open profile it holds for this panel alone.
            if (const auto settings = OBConnectView::settings()) {
                settings->setCurrentOBProvider(std::string(provider));
            }
            connectView_->updateProvider();
        });
    };
    auto plaid = OVAlertAction::actionWithTitle(
        formatLocalized("Plaid %@", {localizedText("USandCanada")}), 0, choose(OBConnectView::kProviderPlaid));
    plaid->setAccessibilityIdentifier("obconnect.provider.plaid");
    auto saltEdge = OVAlertAction::actionWithTitle("Salt Edge", 0, choose(OBConnectView::kProviderSaltEdge));
    saltEdge->setAccessibilityIdentifier("obconnect.provider.saltedge");
    auto cancel = OVAlertAction::actionWithTitle(localizedText("CancelButtonTitle"), 1, nullptr);
    cancel->setAccessibilityIdentifier("obconnect.provider.cancel");
    sheet->addAction(plaid);
    sheet->addAction(saltEdge);
    sheet->addAction(cancel);
    std::shared_ptr<ui::View> anchor;
    // On an iPad an action sheet appears as a popover and needs a view to point at, so the
    // provider button is passed. Elsewhere the anchor stays null and showAlert presents the sheet
    // without one.
    if (ui::Environment::current().isPad() && connectView_) {
        anchor = connectView_->selectProviderButton.lock();
    }
    showAlert(sheet, anchor);
}

void OBConnectViewController::showAlert(const std::shared_ptr<OVAlertModel>& alert,
                                        const std::shared_ptr<ui::View>& anchor) {
    if (anchor) {
        UIViewControllerOVAlertModel::presentAlert(*this, alert, anchor);
    } else {
        UIViewControllerOVAlertModel::presentAlert(*this, alert);
    }
}

// MARK: The account selection's requests

void OBConnectViewController::needUpdateBankConnection(const std::shared_ptr<banking::OBBank>& bank) {
    // Fetched on each request, so a source set after this screen was made is still used. Providers
    // logic, bank and coordinator are all needed; if one is missing the request is dropped without
    // a message.
    const auto coordinator = connectionsCoordinator();
    if (providersLogic_ && bank && coordinator) {
        providersLogic_->reconnectBankWithBank(bank, coordinator);
    }
}

void OBConnectViewController::needReconnectBank(const std::shared_ptr<banking::OBBank>& bank) {
    // Runs the whole requirement check again, so a successful reconnect ends in the account
    // selection just like a first connect. A null bank is ignored there.
    openBank(bank);
}

}  // namespace orv
