#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/foundation/objects/NotificationNames.h"
#include "app/kit/uikit/controllers/BaseScreen.h"
#include "platform/ui/TableView.h"

namespace fnd {
class Operation;
}

namespace orv {

class AccountDataProvider;
class UserAccount;
class UserAccountSyncLogic;

// Every profile of the profile list (own ones by name, then the ones known only from the cloud),
// the current one checked. Two modes, chosen by the presenter:
// - switching (isSelectableList false): a chosen row becomes the last-used profile and the shell
//   reopens it (AuthApplicationDelegate::reloadAccount), then returnValueHandler hears it;
// - choosing (isSelectableList true, the lock screen's): a chosen row changes nothing and is
//   only handed to returnValueHandler.
// A row's choice takes the profile list's update lock on a global queue, cancels the online
// banking's loads, does the switch on the main thread and lets the lock go. A profile still
// arriving from the cloud (loading) cannot be chosen or edited.
//
// The add button and each row's editor button perform "ProfileSegue" (the editor). Controls:
// "profiles.table", "profiles.add", "profiles.row.NAME" (a profile's row) and
// "profiles.editor.NAME" (its editor button).
class ProfileListViewController : public BaseScreen,
                                  public ui::TableViewDataSource,
                                  public ui::TableViewDelegate {
public:
    static constexpr const char* kClassName = "ProfileListViewController";
    static constexpr const char* kCellIdentifier = "Cell";
    static constexpr const char* kProfileSegue = "ProfileSegue";
    static constexpr const char* kProfileListSegue = "ProfileListSegue";
    static constexpr const char* kSelectAccountSegue = "SelectAccountSegue";
    static constexpr NotificationName kSharedInfoChangedNotification =
        notifications::kOVCProfileSharedInfoChangedNotification;

    using ReturnValueHandler =
        std::function<void(const std::shared_ptr<UserAccount>& profile, bool isNew)>;
    using SelectNewHandler = std::function<void(const std::shared_ptr<UserAccount>& profile)>;
    using CloseHandler = std::function<void()>;

    using BaseScreen::BaseScreen;
    ~ProfileListViewController() override;

    // MARK: set by the presenter
    bool isSelectableList() const { return isSelectableList_; }
    void setIsSelectableList(bool selectable) { isSelectableList_ = selectable; }
    bool blockEditProfiles() const { return blockEditProfiles_; }
    void setBlockEditProfiles(bool block) { blockEditProfiles_ = block; }
    void setReturnValueHandler(ReturnValueHandler handler) {
        returnValueHandler_ = std::move(handler);
    }
    void setSelectNewHandler(SelectNewHandler handler) { selectNewHandler_ = std::move(handler); }
    void setCloseHandler(CloseHandler handler) { closeHandler_ = std::move(handler); }

    // The profile list's provider: the one given, else the shared one.
    void setAccountsProvider(std::shared_ptr<AccountDataProvider> accounts) {
        accounts_ = std::move(accounts);
    }
    std::shared_ptr<AccountDataProvider> accountsProvider() const;

    // MARK: state
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    void setTableView(std::shared_ptr<ui::TableView> table) { tableView_ = std::move(table); }
    const std::vector<std::shared_ptr<UserAccount>>& profileArray() const { return profileArray_; }
    const std::map<std::string, std::string>& profilesSharedData() const {
        return profilesSharedData_;
    }
    const std::optional<ui::IndexPath>& selectedIndexPath() const { return selectedIndexPath_; }
    const std::shared_ptr<UserAccount>& lastAccountChange() const { return lastAccountChange_; }
    bool needSelectNewAccount() const { return needSelectNewAccount_; }
    bool isNewAccount() const { return isNewAccount_; }

    // MARK: operations
    void loadData();
    // Builds the sharing lines; a cancelled operation leaves them as they were.
    void loadSharedUserDataWithOperation(const std::shared_ptr<fnd::Operation>& operation);
    void addButtonClick();
    // Opens the editor of the row `row` (the tag of its editor button).
    void accessoryButtonAction(int64_t row);
    void selectProfile(const std::shared_ptr<UserAccount>& profile,
                       const std::optional<ui::IndexPath>& path, bool needClose);
    void saveLastAccountIfNeed();
    void backButtonClick() override;
    void closeButtonClick() override;

    // MARK: life cycle
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void prepareForSegue(ui::StoryboardSegue& segue,
                         const std::shared_ptr<ui::Object>& sender) override;

    // MARK: table
    int64_t numberOfSectionsInTableView(ui::TableView& table) override;
    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                           const ui::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;

    std::string className() const override { return kClassName; }

protected:
    void loadContent() override;
    void relabel() override;
    void applyTheme() override;

private:
    // The rest of a row's choice, after its deselection.
    void chooseRow(const std::shared_ptr<UserAccount>& profile, const ui::IndexPath& path);
    void observeLogic();
    void refade();

    std::shared_ptr<AccountDataProvider> accounts_;
    std::shared_ptr<UserAccountSyncLogic> logic_;
    std::shared_ptr<UserAccountSyncLogic> profileLogic_;
    // The observer tokens of the two registrations (the same logic object, observed for
    // different spans).
    std::shared_ptr<fnd::Object> logicObserver_ = std::make_shared<fnd::Object>();
    std::shared_ptr<fnd::Object> profileLogicObserver_ = std::make_shared<fnd::Object>();
    bool isSelectableList_ = false;
    bool blockEditProfiles_ = false;
    bool needSelectNewAccount_ = false;
    bool isNewAccount_ = false;
    std::shared_ptr<ui::TableView> tableView_;
    ReturnValueHandler returnValueHandler_;
    SelectNewHandler selectNewHandler_;
    CloseHandler closeHandler_;
    std::vector<std::shared_ptr<UserAccount>> profileArray_;
    std::optional<ui::IndexPath> selectedIndexPath_;
    std::shared_ptr<UserAccount> lastAccountChange_;
    std::map<std::string, std::string> profilesSharedData_;
    std::shared_ptr<ui::BarButtonItem> addButton_;
    std::shared_ptr<ui::BarButtonItem> closeButton_;
};

}  // namespace orv
