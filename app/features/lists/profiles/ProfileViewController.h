#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/foundation/objects/NotificationNames.h"
#include "app/kit/common/ProfileEditingScreen.h"
#include "app/shell/app/lock/PINLogic.h"
#include "app/kit/uikit/controllers/BaseScreen.h"
#include "platform/ui/TableView.h"

namespace ui {
class BarButtonItem;
class TextView;
}  // namespace ui

namespace orv {

class BaseTableCell;
class ButtonCell;
class SwitchCell;
class TextFieldCell;
class TitleTextCell;
class AccountDataProvider;
class UserAccount;
class UserAccountSyncLogic;

// Creates a profile (opened without one) or edits one: its name, its password (set, change,
// remove; the simple four-digit form, biometrics, recovery), the entries to the Today widget,
// search and quick-action settings, sharing through the cloud service, and deletion.
//
// Section 0 lists the cells the screen made once and keeps, in the order reloadCells decides;
// section 1 holds the delete button of a stored profile that is not the current one. The
// switches' values stay in the screen until Save (the password screens save the password
// themselves). Save writes the name and both options through PINLogic under the profile list's
// update lock; a refused save (a blank name, a failed write) leaves everything as it was and
// the screen open.
//
// Reached by "ProfileSegue". Controls: "profile.table", "profile.name", "profile.save",
// "profile.setPassword", "profile.changePassword", "profile.deletePassword", "profile.simple",
// "profile.touchID", "profile.reset", "profile.share", "profile.todayWidget",
// "profile.spotlight", "profile.quickActions", "profile.delete" (the button).
class ProfileViewController : public BaseScreen,
                              public ProfileEditingScreen,
                              public ui::TableViewDataSource,
                              public ui::TableViewDelegate {
public:
    static constexpr const char* kClassName = "ProfileViewController";
    static constexpr const char* kSegue = "ProfileSegue";
    static constexpr const char* kTodayWidgetSegue = "TodayWidgetSegue";
    static constexpr const char* kSpotlightSearchSegue = "SpotlightSearchSegue";
    static constexpr const char* kForceTouchSegue = "ForceTouchSegue";
    static constexpr NotificationName kSendProfilesFinishedNotification =
        notifications::kOVCSendProfilesFinishedNotification;
    // Row identifiers of the cell list.
    static constexpr const char* kNameRow = "name";
    static constexpr const char* kShareRow = "share";
    static constexpr const char* kTodayWidgetRow = "todayWidget";
    static constexpr const char* kSpotlightRow = "spotlight";
    static constexpr const char* kQuickActionsRow = "quickActions";
    static constexpr const char* kDeletePasswordRow = "deletePassword";
    static constexpr const char* kChangePasswordRow = "changePassword";
    static constexpr const char* kSetPasswordRow = "setPassword";
    static constexpr const char* kSimplePasswordRow = "simplePassword";
    static constexpr const char* kTouchIDRow = "touchID";
    static constexpr const char* kResetRow = "reset";
    // The space above the delete row of an invited profile.
    static constexpr double kInvitedHeaderHeight = 40;
    // The wait view shown while saving.
    static constexpr int32_t kSaveWaitViewType = 11;

    using ProfileHandler = std::function<void(const std::shared_ptr<UserAccount>& profile)>;

    using BaseScreen::BaseScreen;
    ~ProfileViewController() override;

    // MARK: set by the opener
    void setProfile(std::shared_ptr<UserAccount> profile) override { profile_ = std::move(profile); }
    const std::shared_ptr<UserAccount>& profile() const { return profile_; }
    void setReturnValueHandler(ProfileHandler handler) { returnValueHandler_ = std::move(handler); }
    void setReturnNewValueHandler(ProfileHandler handler) {
        returnNewValueHandler_ = std::move(handler);
    }

    // The profile list's provider: the one given, else the shared one.
    void setAccountsProvider(std::shared_ptr<AccountDataProvider> accounts) {
        accounts_ = std::move(accounts);
    }
    std::shared_ptr<AccountDataProvider> accountsProvider() const;

    // MARK: state
    bool isNew() const { return isNew_; }
    bool firstLaunch() const { return firstLaunch_; }
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    void setTableView(std::shared_ptr<ui::TableView> table) { tableView_ = std::move(table); }
    // The identifiers of section 0's rows, in order.
    const std::vector<std::string>& rowIdentifiers() const { return rows_; }
    bool showsDeleteRow() const;
    // The values of the switches as the screen holds them.
    bool simplePasswordValue() const { return simplePassword_; }
    bool touchIDValue() const { return useTouchID_; }
    bool resetValue() const { return enableReset_; }
    const std::shared_ptr<TextFieldCell>& nameCell() const { return nameCell_; }
    const std::shared_ptr<SwitchCell>& touchIDCell() const { return touchIDCell_; }
    const std::shared_ptr<SwitchCell>& simplePasswordCell() const { return simplePasswordCell_; }
    const std::shared_ptr<SwitchCell>& resetCell() const { return resetCell_; }
    const std::shared_ptr<TitleTextCell>& shareCell() const { return shareCell_; }
    const std::shared_ptr<TitleTextCell>& spotlightSearchCell() const {
        return spotlightSearchCell_;
    }
    const std::shared_ptr<TitleTextCell>& forceTouchSegueCell() const {
        return forceTouchSegueCell_;
    }
    const std::shared_ptr<TitleTextCell>& todayWidgetCell() const { return todayWidgetCell_; }
    const std::shared_ptr<ButtonCell>& deleteCell() const { return deleteCell_; }
    const std::shared_ptr<ui::BarButtonItem>& saveButton() const { return saveButton_; }
    const std::shared_ptr<ui::View>& footterView() const { return footterView_; }
    void setFootterView(std::shared_ptr<ui::View> view) { footterView_ = std::move(view); }
    void setTextView(std::shared_ptr<ui::TextView> view) { textView_ = std::move(view); }

    // MARK: operations
    void reloadCells();
    void saveButtonClick();
    void cancelButtonClick();
    void saveAccount();
    void save();
    // The action sheet that asks before deleting.
    void showDeleteSheet();
    void deleteAccount();
    void deleteProfile();
    void shareCellClick();
    bool isInvitedProfile() const;
    // The switches' handlers.
    void simplePasswordChanged(bool on);
    void touchIDChanged(bool on);

    // MARK: life cycle
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void prepareForSegue(ui::StoryboardSegue& segue,
                         const std::shared_ptr<ui::Object>& sender) override;
    void backButtonClick() override { cancelButtonClick(); }
    void applyTheme() override;

    // MARK: table
    int64_t numberOfSectionsInTableView(ui::TableView& table) override;
    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForHeaderInSection(ui::TableView& table,
                                                            int64_t section) override;
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView& table,
                                                              int64_t section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;

    std::string className() const override { return kClassName; }

protected:
    BackButton backButtonStyle() const override { return BackButton::Always; }
    void loadContent() override;
    void relabel() override;

private:
    void makeCells(ui::TableView& table);
    void refreshDetails();
    void endNameEditing();
    void popSelf();
    void nameChanged(const std::string& text);
    void showPasscode(const std::string& row);
    bool biometricsAvailable() const;
    std::shared_ptr<ui::TableViewCell> cellOfRow(const std::string& row) const;

    std::shared_ptr<AccountDataProvider> accounts_;
    std::shared_ptr<UserAccountSyncLogic> logic_;
    std::unique_ptr<PINLogic> pinLogic_;
    bool isNew_ = false;
    bool firstLaunch_ = true;
    std::shared_ptr<UserAccount> profile_;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::TextView> textView_;
    std::shared_ptr<ui::View> footterView_;
    ProfileHandler returnValueHandler_;
    ProfileHandler returnNewValueHandler_;
    std::shared_ptr<TextFieldCell> nameCell_;
    std::shared_ptr<SwitchCell> resetCell_;
    std::shared_ptr<ButtonCell> deleteCell_;
    std::shared_ptr<BaseTableCell> setPasswordCell_;
    std::shared_ptr<BaseTableCell> changePasswordCell_;
    std::shared_ptr<BaseTableCell> deletePasswordCell_;
    std::shared_ptr<TitleTextCell> shareCell_;
    std::shared_ptr<SwitchCell> simplePasswordCell_;
    std::shared_ptr<SwitchCell> touchIDCell_;
    std::shared_ptr<TitleTextCell> todayWidgetCell_;
    std::shared_ptr<TitleTextCell> spotlightSearchCell_;
    std::shared_ptr<TitleTextCell> forceTouchSegueCell_;
    std::shared_ptr<ui::BarButtonItem> saveButton_;
    std::vector<std::string> rows_;
    // The switches as shown; written to the profile by Save.
    bool simplePassword_ = true;
    bool useTouchID_ = false;
    bool enableReset_ = true;
};

}  // namespace orv
