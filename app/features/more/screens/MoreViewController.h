#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/features/more/support/FeedbackSendDiagnosticDataViewManager.h"
#include "app/kit/services/NavigationScreens.h"
#include "app/kit/uikit/controllers/BaseScreen.h"
#include "app/kit/uikit/controllers/ViewController.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/BarItemViewProvider.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/TableView.h"

namespace ui {
class BarButtonItem;
class Button;
class ImageView;
class Label;
class NavigationController;
}  // namespace ui

namespace orv {

class BadgeManager;
class BaseTableCell;
class HelpGuideCoordinator;
class MoreFooterView;
class SignInCoordinating;
class UserAccount;

// The More tab's root screen ("MoreViewController", "MoreViewController_iPad"): the fixed menu
// of the cloud account, the open profile, sync, backups, the older edition's transfer,
// language, currency, theme, settings, help, support, the desktop edition, rating, sharing,
// the social pages and About, above a footer with the rights notice and the terms and privacy
// links. A row's screen is pushed on a phone and shown as a popover pointing at the row on a
// tablet. The application delegate keeps it and drives it (sync settings, two-factor
// settings, the backup list).
//
// Accessibility identifiers: "more.<row>" for every row (account, profile, sync, backup,
// transfer, language, currency, theme, settings, localHelp, helpGuide, support, desktop, rate,
// tellFriend, facebook, twitter, instagram, about), "more.help" (the bar's help button),
// "more.terms", "more.privacy", "more.table".
class MoreViewController : public BaseScreen,
                           public MoreScreen,
                           public ApplicationDidBecomeActiveObserving,
                           public ui::TableViewDataSource,
                           public ui::TableViewDelegate,
                           public ui::PopoverPresentationControllerDelegate,
                           public ViewControllerDelegate,
                           public FeedbackSendDiagnosticDataViewManagerDelegate,
                           public ui::ActivityItemSource {
public:
    static constexpr const char* kClassName = "MoreViewController";
    static constexpr const char* kPadClassName = "MoreViewController_iPad";
    static constexpr const char* kCreateAndShareBackup = "createAndShareBackup";
    static constexpr const char* kBackupSegue = "BackupSegue";
    static constexpr const char* kBackupIdentifier = "BackupViewController";
    static constexpr const char* kSyncSegue = "ShowSyncSettingsViewController";
    static constexpr const char* kSyncIdentifier = "SyncSettingsNavigationViewController";
    static constexpr const char* kProfileListSegue = "ProfileListSegue";
    static constexpr const char* kCurrencySegue = "CurrencyListViewController";
    static constexpr const char* kCurrencyIdentifier = "CurrencyListViewControllerID";
    static constexpr const char* kThemeSegue = "ThemeManagerViewControllerSegue";
    static constexpr const char* kThemeIdentifier = "ThemeManagerNavigationController";
    static constexpr const char* kLanguageSegue = "LanguageSegue";
    static constexpr const char* kSettingsSegue = "SettingsSegue";
    static constexpr const char* kAboutSegue = "AboutViewController";
    static constexpr const char* kAboutIdentifier = "AboutNavigationController";
    static constexpr const char* kFeedbackSettingsSegue = "FeedbackSettingsSegue";
    static constexpr const char* kFeedbackSettingsIdentifier = "FeedbackSettingsViewController";
    // The tablet's scroll to the account row before its two-factor settings open.
    static constexpr double kAccountScrollDuration = 0.25;
    static constexpr double kHeaderHeight = 25;
    static constexpr double kFooterHeight = 5;
    static constexpr double kSectionAllowance = 30;
    static constexpr double kPadSpaceReduction = 106;
    static constexpr double kSmallSpaceFooter = 100;
    static constexpr double kButtonMargin = 60;
    static constexpr double kMinimumButtonMargin = 10;
    static constexpr int32_t kMoreTabUserAction = 5;
    // Tries of the tablet's tab selection before it gives up, and their spacing.
    static constexpr int kSelectMoreTries = 50;
    static constexpr double kSelectMoreRetryDelay = 0.1;
    // The size of the screens a tablet shows from the menu.
    static constexpr double kPadScreenWidth = 375;
    static constexpr double kPadScreenHeight = 562;

    enum class Row {
        Account,
        Profile,
        Sync,
        Backup,
        Transfer,
        Language,
        Currency,
        Theme,
        Settings,
        LocalHelp,
        HelpGuide,
        Support,
        Desktop,
        Rate,
        TellFriend,
        Facebook,
        Twitter,
        Instagram,
        About,
    };
    using Sections = std::vector<std::vector<Row>>;

    // The menu for a region (empty: not known yet) and whether an older edition is installed.
    static Sections rowsFor(const std::string& region, bool olderEditionInstalled);
    // The accessibility identifier of a row ("more.<row>").
    static std::string identifierOf(Row row);
    // The header key of a section (section 4: the literal "Orvane"); none for section 0.
    static std::optional<std::string> headerTitleOf(int64_t section);
    // The footer block's height: S + terms height + 7 + 21 + 10, S the space left under the
    // rows (100 when below 50).
    static double footerHeightFor(int64_t rows, int64_t sections, double viewHeight, bool pad,
                                  double termsHeight);
    // The side margins of the terms and privacy buttons before they fit their titles.
    static double buttonMarginFor(bool pad, double viewWidth, double termsWidth,
                                  double privacyWidth);
    // The margins after fitting: a wider title takes its overflow from its margin and the other
    // margin follows; never below 10.
    static std::pair<double, double> fittedButtonMargins(double margin, double termsWidth,
                                                         double termsFit, double privacyWidth,
                                                         double privacyFit);
    // The rate row's detail: "RateDetail" formatted with "" (twice when "%@" remains).
    static std::string rateDetailText();
    // The backup date as the row shows it: "LLL d" this year, else the medium style.
    static std::string backupDateText(fnd::Date date, fnd::Date now);
    // The desktop edition's share text and subject, and the application's own.
    static std::pair<std::string, std::string> desktopShareText();
    static std::pair<std::string, std::string> applicationShareText();

    MoreViewController();
    ~MoreViewController() override;

    // The menu as shown.
    const Sections& cellArray() const { return cellArray_; }
    std::shared_ptr<BaseTableCell> cellFor(Row row) const;
    std::optional<ui::IndexPath> indexPathOf(Row row) const;
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    // The footer block under the rows (the table's footer view): the logo with the "more"
    // button beside it, the rights notice and the terms and privacy links.
    std::shared_ptr<MoreFooterView> footterView() const;
    const std::shared_ptr<ui::Button>& termsButton() const { return termsButton_; }
    const std::shared_ptr<ui::Button>& privacyButton() const { return privacyButton_; }
    const std::shared_ptr<ui::Button>& macVersionButton() const { return macVersionButton_; }
    const std::shared_ptr<ui::Button>& macButton() const { return macButton_; }
    // The badge manager the rows and the tab ask (the process's unless one was given).
    std::shared_ptr<BadgeManager> badgeManager() const;
    void setBadgeManager(std::shared_ptr<BadgeManager> manager) { badgeManager_ = std::move(manager); }
    const std::string& currentLocation() const { return currentLocation_; }
    double termsLeftConstraint() const { return termsLeft_; }
    double privacyRightConstraint() const { return privacyRight_; }
    double buttonVerticalCenterConstraint() const { return buttonVerticalCenter_; }
    double buttonCenterConstraint() const { return buttonCenter_; }
    int64_t initialLoads() const { return initialLoads_; }
    bool needSelectAccount() const { return needSelectAccount_; }
    bool selectedAccountIsNew() const { return selectedAccountIsNew_; }
    bool needOpenSync() const { return needOpenSync_; }
    bool needSendUserAction() const { return needSendUserAction_; }
    const std::optional<std::string>& pathToRestoreBackup() const { return pathToRestoreBackup_; }
    const std::string& sendString() const { return sendString_; }
    const std::string& subjectString() const { return subjectString_; }
    std::shared_ptr<BaseTableCell> selectedCell() const { return selectedCell_.lock(); }
    const std::shared_ptr<HelpGuideCoordinator>& helpGuideCoordinator() const {
        return helpGuideCoordinator_;
    }

    // MARK: the menu (refresh steps)
    void initialViewLoad();
    void updateTableCells();
    void updateAWSCell();
    void updateThemeCell();
    void updateCurrency();
    void updateAccountInfo();
    void updateLastBackupDate();
    void updateCashedBackupDate();
    void updateTabbarImages();
    void updateTabbarThemeBadge();
    void updateFootterHeight();
    void updateButtons();
    // The support row: the info button once the user's contact fields are filled in, else the
    // disclosure arrow.
    void updateSupportCell();
    void applicationDidBecomeActive() override;

    // MARK: actions
    void selectRow(Row row);
    void handleOrvaneAccountAndOpenMFASettingsIfNeeded(bool openMFASettings);
    void helpButtonClick();
    void termsButtonClick();
    void privacyButtonClick();
    void macButtonClick();
    void rateButtonClick();
    void facebookButtonClick();
    void twitterButtonClick();
    void instagramButtonClick();
    void supportButtonClick();
    // The support row's info button: the feedback settings screen.
    void openFeedbackSettings();
    void openSocialMediaAppLink(const std::string& appLink, const std::string& webLink);
    void sendOpenIn(const std::string& text, const std::shared_ptr<BaseTableCell>& cell,
                    const std::string& subject);
    // Instantiates `identifier` and shows it as a popover pointing at `cell`.
    std::shared_ptr<ui::ViewController> showViewControllerWithIdentifier(
        const std::string& identifier, const std::shared_ptr<BaseTableCell>& cell,
        const std::string& sender = {});
    std::shared_ptr<ui::ViewController> showViewController(
        std::shared_ptr<ui::ViewController> controller, const std::shared_ptr<BaseTableCell>& cell,
        const std::string& sender = {});
    // Makes `controller` a popover pointing at `cell`.
    void presentAsRowPopover(const std::shared_ptr<ui::ViewController>& controller,
                             const std::shared_ptr<ui::View>& cell);
    static fnd::Rect rowPopoverRect(const fnd::Rect& cellBounds, bool rightToLeft);
    bool performMoreSegue(const std::string& identifier, const std::string& sender = {});

    // The profile handshake.
    void accountBlock(const std::shared_ptr<UserAccount>& profile, bool isNew);
    void newAccountBlock(const std::shared_ptr<UserAccount>& profile);
    void checkNeedSelectAccount();
    void phoneProfileListClosed();

    // MARK: entry points (MoreScreen)
    void selectMoreInTabbar(std::function<void(const std::shared_ptr<ui::ViewController>&)> block);
    void openSyncController() override;
    void openMFASettings() override;
    void scrollToTopAndOpenMFASettings();
    void openBackupListViewControllerWithRestoreBackupPath(
        const std::optional<std::string>& path) override;
    void openBackupListAndShareBackupViewController() override;

    // MARK: life cycle
    // As the interface file makes it, before the tab ever shows it: the tab's picture, title
    // and badge, kept up with the badge store from then on.
    void awakeFromNib() override;
    // Inside its navigation controller, the tab shows that controller's item: it takes the
    // picture, title and badge there.
    void didMoveToParentViewController(ui::ViewController* parent) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    // Leaving for another tab: the next appearance is a visit to the More tab again.
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void viewWillTransitionToSize(const fnd::Size& size,
                                  const std::shared_ptr<ui::TransitionCoordinator>& coordinator) override;
    void applyTheme() override;
    void prepareForSegue(ui::StoryboardSegue& segue, const std::shared_ptr<ui::Object>& sender) override;
    std::string className() const override { return kClassName; }

    // Table
    int64_t numberOfSectionsInTableView(ui::TableView&) override;
    int64_t tableViewNumberOfRowsInSection(ui::TableView&, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView&,
                                                        const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView&,
                                                           const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForHeaderInSection(ui::TableView&, int64_t section) override;
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView&, int64_t section) override;
    std::optional<double> tableViewHeightForFooterInSection(ui::TableView&, int64_t section) override;
    std::shared_ptr<ui::View> tableViewViewForFooterInSection(ui::TableView&, int64_t section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;

    // Popovers
    void presentationControllerWillPresentWithAdaptiveStyle(
        ui::PresentationController& controller, ui::ModalPresentationStyle style,
        const std::shared_ptr<ui::TransitionCoordinator>& coordinator) override;
    bool popoverPresentationControllerShouldDismissPopover(
        ui::PopoverPresentationController& controller) override;
    void popoverPresentationControllerDidDismissPopover(
        ui::PopoverPresentationController& controller) override;
    void popoverPresentationControllerWillRepositionPopoverToRect(
        ui::PopoverPresentationController& controller, fnd::Rect& rect,
        std::shared_ptr<ui::View>& view) override;
    void viewControllerDidDismiss(ViewController& controller) override;

    // FeedbackSendDiagnosticDataViewManagerDelegate
    void presentAlertController(const std::shared_ptr<ui::AlertController>& sheet) override;
    void presentMailViewController(
        const std::shared_ptr<ui::MailComposeViewController>& composer) override;
    void dismissMailController(
        const std::shared_ptr<ui::MailComposeViewController>& composer) override;

    // ActivityItemSource
    ui::ActivityItem activityViewControllerPlaceholderItem(ui::ActivityViewController&) override;
    ui::ActivityItem activityViewControllerItemForActivityType(ui::ActivityViewController&,
                                                               const std::string&) override;
    std::optional<std::string> activityViewControllerSubjectForActivityType(
        ui::ActivityViewController&, const std::string& activityType) override;

    // Classes, layouts, registry entries and segues of the tab (start-up).
    static void registerServices();

protected:
    BackButton backButtonStyle() const override { return BackButton::None; }
    void loadContent() override;
    void relabel() override;

private:
    void createCells();
    void observeTableBounds();
    void authenticationChanged();
    void syncServiceChanged();
    void updateSocialTints();
    void openSyncStep();
    void openSyncSettingsNow();
    void showProfilePasswordScreen();
    void refreshBadgesAfterPopover();
    void selectMoreInTabbarAttempt(
        std::function<void(const std::shared_ptr<ui::ViewController>&)> block, int attempt);
    std::shared_ptr<ui::NavigationController> presentedNavigation() const;
    std::shared_ptr<ui::ViewController> makeSyncSettings() const;
    void prepareBackupList(const std::shared_ptr<ui::ViewController>& list, const std::string& sender);
    std::shared_ptr<UserAccount> openProfile() const;
    std::shared_ptr<SignInCoordinating> awsAuthCoordinator();

    Sections cellArray_;
    std::map<Row, std::shared_ptr<BaseTableCell>> cells_;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<MoreFooterView> footterView_;
    std::shared_ptr<ui::Label> copyrightLabel_;
    std::shared_ptr<ui::Button> termsButton_;
    std::shared_ptr<ui::Button> privacyButton_;
    std::shared_ptr<ui::ImageView> appLogoImageView_;
    std::shared_ptr<ui::Button> macVersionButton_;
    std::shared_ptr<ui::Button> macButton_;
    std::shared_ptr<ui::BarButtonItem> helpItem_;
    double termsLeft_ = kButtonMargin;
    double privacyRight_ = kButtonMargin;
    double buttonVerticalCenter_ = 0;
    double buttonCenter_ = 0;
    std::string currentLocation_;
    std::weak_ptr<BaseTableCell> selectedCell_;
    // The close button the menu put on a popover's screen shown full screen instead.
    std::weak_ptr<ui::BarItemViewProvider> popoverClose_;
    bool needSelectAccount_ = false;
    bool selectedAccountIsNew_ = false;
    bool needOpenSync_ = false;
    bool needSendUserAction_ = false;
    // Made as the interface file makes it (awakeFromNib ran): the tab item follows the badge
    // store from then on.
    bool awoken_ = false;
    bool registered_ = false;
    int64_t initialLoads_ = 0;
    std::optional<std::string> pathToRestoreBackup_;
    std::string sendString_;
    std::string subjectString_;
    std::shared_ptr<SignInCoordinating> awsAuthCoordinator_;
    std::shared_ptr<HelpGuideCoordinator> helpGuideCoordinator_;
    std::shared_ptr<FeedbackSendDiagnosticDataViewManager> sendDiagnosticDataViewManager_;
    std::shared_ptr<fnd::OperationQueue> loadDataQueue_;
    std::shared_ptr<fnd::Object> currencyTarget_;
    std::shared_ptr<fnd::Object> accountTarget_;
    std::weak_ptr<fnd::Object> currencyLogic_;
    std::weak_ptr<fnd::Object> accountLogic_;
    std::shared_ptr<BadgeManager> badgeManager_;
    uint64_t boundsObservation_ = 0;
};

}  // namespace orv
