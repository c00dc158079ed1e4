#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/screens/settings/DetailSettingsViewController.h"
#include "app/uikit/controllers/ViewController.h"
#include "platform/ui/TableView.h"

namespace orv {

class AccountDataProvider;
class BaseTableCell;
class SubtitleDetailsCell;
class SwitchCell;
class TitleTextCell;
class UserAccount;

// The app-wide settings without a screen of their own elsewhere, one row each: the open
// profile, reminder days, the repeat count (how many frequent transactions the planner
// suggests), the decimal display, automatic exchange-rate updates, and, when they apply, the
// mailing-list consent (a signed-in user with a verified e-mail) and the recompression of
// attachment images (while images need it). Every value is read from its store when the screen
// shows and written back at once; the two optional rows are decided when the view loads.
//
// Reached from the More menu: on a phone through "SettingsSegue", on a tablet by the
// identifier "SettingsViewController". Reminder days and the repeat count open the
// single-choice list (DetailSettingsViewController); a password-protected profile is checked
// on the password screen before "ProfileSegue".
//
// Controls: "settings.table", rows "settings.profile", "settings.notify", "settings.repeat",
// "settings.decimal", "settings.updateCurrency" (its switch "settings.updateCurrency.switch"),
// "settings.maillist", "settings.imageProcessing".
class SettingsViewController : public ViewController,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate {
public:
    static constexpr const char* kClassName = "SettingsViewController";
    static constexpr const char* kStoryboardIdentifier = "SettingsViewController";
    static constexpr const char* kSettingsSegue = "SettingsSegue";
    static constexpr const char* kNotifySegue = "NotifySegue";
    static constexpr const char* kRepeatTransactionSegue = "RepeatTransactionSegue";
    static constexpr const char* kDecimalSegue = "DecimalSegue";
    static constexpr const char* kProfileSegue = "ProfileSegue";
    static constexpr const char* kMaillistSegue = "MaillistSegue";
    static constexpr const char* kAnalyticsSegue = "analyticsSegue";
    static constexpr const char* kCellIdentifier = "Cell";
    static constexpr const char* kProfileCellIdentifier = "ProfileCell";
    static constexpr const char* kSwitchCellIdentifier = "SwitchCell";
    // The word of the decimal row when no decimal display is on.
    static constexpr const char* kDecimalNoneKey = "DecimalSettingsNone";
    // The highest count of frequent transactions the planner can suggest.
    static constexpr int64_t kMaxRepeatTransactionsCount = 7;

    SettingsViewController();
    ~SettingsViewController() override;

    // The profile list whose last profile is the open one: the shared one unless set.
    void setAccountsProvider(std::shared_ptr<AccountDataProvider> accounts) {
        accounts_ = std::move(accounts);
    }
    std::shared_ptr<AccountDataProvider> accountsProvider() const;

    // The choices of the two lists, in order.
    static std::vector<SettingsChoice> notificationChoices();
    static std::vector<SettingsChoice> repeatTransactionChoices();
    // "RepeatTitle", lower-cased with its first letter capitalised.
    static std::string repeatTitle();
    // The decimal row's text from the four decimal display settings.
    static std::string decimalSummary();

    // MARK: outlets and rows
    std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }
    void setTableView(const std::shared_ptr<ui::TableView>& table) { tableView_ = table; }
    const std::shared_ptr<SubtitleDetailsCell>& profileCell() const { return profileCell_; }
    const std::shared_ptr<TitleTextCell>& notifyCell() const { return notifyCell_; }
    const std::shared_ptr<TitleTextCell>& repeatTransactionsCell() const {
        return repeatTransactionsCell_;
    }
    const std::shared_ptr<TitleTextCell>& decimalSettingsCell() const {
        return decimalSettingsCell_;
    }
    const std::shared_ptr<SwitchCell>& updateCurrencyCell() const { return updateCurrencyCell_; }
    const std::shared_ptr<TitleTextCell>& maillistCell() const { return maillistCell_; }
    const std::shared_ptr<TitleTextCell>& imageProcessingCell() const {
        return imageProcessingCell_;
    }
    // The rows shown, in order; the screen owns them.
    const std::vector<std::shared_ptr<BaseTableCell>>& cellArray() const { return cellArray_; }

    // MARK: operations
    void updateDecimalCell();
    // Pops the screen.
    void cancelButtonClick();

    // MARK: life cycle
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void prepareForSegue(ui::StoryboardSegue& segue,
                         const std::shared_ptr<ui::Object>& sender) override;
    void applyTheme() override;

    // MARK: table
    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                           const ui::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;

    // Registers the screen and its list: classes, layouts, the tablet's identifier and the
    // segues "SettingsSegue", "NotifySegue" and "RepeatTransactionSegue". Safe to run again.
    static void registerServices();

protected:
    void didInit() override;

private:
    void buildRows();
    void localizeTexts();
    void applyColours();
    void updateProfileName();
    void updateChoiceDetails();
    void openProfile();
    void pushImageProcessing();
    // The open profile, or null.
    std::shared_ptr<UserAccount> openProfileAccount() const;
    // Stores a chosen repeat count and hands it to the open profile when it holds another.
    void storeRepeatTransactionsCount(int64_t count);

    std::shared_ptr<AccountDataProvider> accounts_;
    std::weak_ptr<ui::TableView> tableView_;
    std::shared_ptr<SubtitleDetailsCell> profileCell_;
    std::shared_ptr<TitleTextCell> notifyCell_;
    std::shared_ptr<TitleTextCell> repeatTransactionsCell_;
    std::shared_ptr<TitleTextCell> decimalSettingsCell_;
    std::shared_ptr<SwitchCell> updateCurrencyCell_;
    std::shared_ptr<TitleTextCell> maillistCell_;
    std::shared_ptr<TitleTextCell> imageProcessingCell_;
    std::vector<std::shared_ptr<BaseTableCell>> cellArray_;
};

}  // namespace orv
