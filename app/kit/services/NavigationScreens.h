#pragma once

// What the application delegate's navigation needs of screens and services that live in later
// libraries (the planner, the accounts tab, the More tab, the what's-new screen, the image
// recompression, the Today extension's data, the goal widgets). The screens implement the
// interfaces below beside their controller class and are recognised by their registered class
// names; the services register in NavigationServices at start-up. Until one does, the step
// that needs it does nothing. Tests register fakes.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"

namespace ui {
class ViewController;
}

namespace orv {

// A registered screen that refreshes itself on every activation of the application (the More
// tab, the accounts screen).
class ApplicationDidBecomeActiveObserving {
public:
    virtual ~ApplicationDidBecomeActiveObserving() = default;
    virtual void applicationDidBecomeActive() = 0;
};

// What the accounts tab's root screen needs of the application delegate: it registers itself
// as the delegate's accounts screen, and it starts the online-banking connect flow the
// delegate's navigation asked for.
class AccountsTabHosting {
public:
    virtual ~AccountsTabHosting() = default;
    virtual void setMainBalanceController(std::shared_ptr<ui::ViewController> controller) = 0;
    virtual bool needShowOnlineBanking() const = 0;
    virtual void setNeedShowOnlineBanking(bool need) = 0;
};

// The planner's root screen: "MainBillsViewController" on a phone, "MainBillsViewController_iPad"
// on a tablet (registered class names).
class MainBillsScreen {
public:
    static constexpr const char* kPhoneClassName = "MainBillsViewController";
    static constexpr const char* kPadClassName = "MainBillsViewController_iPad";
    // The phone's segues to the transaction editor.
    static constexpr const char* kAddTransactionSegue = "TransactionViewControllerAdd2";
    static constexpr const char* kEditTransactionSegue = "TransactionViewControllerEdit";

    virtual ~MainBillsScreen() = default;
    // The category a new transaction starts with (null: none).
    virtual void setSelectedCategory(const fnd::ObjectPtr& category) = 0;
    // The transaction the phone's edit segue opens.
    virtual void setSelectedItem(const fnd::ObjectPtr& transaction) = 0;
    // The tablet opens the editor itself.
    virtual void gotoNewTransaction() {}
    virtual void gotoEditTransaction(const fnd::ObjectPtr& /*transaction*/) {}
    // Shows the reminder the user opened (the delegate's localNotification) and clears it.
    virtual void checkLocalNotification() {}
    // The goal widgets' actions: a new goal, and the report of the goal with this key (a key
    // that matches no goal is ignored).
    virtual void addNewGoal() {}
    virtual void showReportWithGoalId(const std::string& /*goalKey*/) {}
};

// The reminder that opened the application, as the application delegate holds it until the
// planner has shown it.
class OpenedReminderHolder {
public:
    virtual ~OpenedReminderHolder() = default;
    virtual fnd::ObjectPtr openedReminder() const = 0;
    virtual void clearLocalNotification() = 0;
};

// The accounts tab's root screen: "MainBalanceViewController" on a phone,
// "MainBalanceViewController_iPad" on a tablet.
class MainBalanceScreen {
public:
    static constexpr const char* kPhoneClassName = "MainBalanceViewController";
    static constexpr const char* kPadClassName = "MainBalanceViewController_iPad";

    virtual ~MainBalanceScreen() = default;
    virtual void openEditViewControllerForBalance(const fnd::ObjectPtr& account,
                                                  bool isEditing) = 0;
    // Starts the import of an opened statement file (copied into the documents folder).
    virtual void loadImportFile(const std::string& /*path*/) {}
};

// The More tab's root screen.
class MoreScreen {
public:
    virtual ~MoreScreen() = default;
    virtual void openSyncController() = 0;
    virtual void openMFASettings() = 0;
    virtual void openBackupListAndShareBackupViewController() = 0;
    // The backup list, offering to restore the backup at `path` (none: just the list).
    virtual void openBackupListViewControllerWithRestoreBackupPath(
        const std::optional<std::string>& /*path*/) {}
};

// The backup list, made by the ControllerRegistry under "BackupListViewController"; the More
// tab pushes it and hands it an opened backup file or the quick action's create-and-share.
class BackupListScreen {
public:
    static constexpr const char* kControllerID = "BackupListViewController";

    virtual ~BackupListScreen() = default;
    // The backup file to offer for a restore once the screen appeared (used once).
    virtual void setPathToRestoreBackup(std::optional<std::string> path) = 0;
    // Offers the backup file at `path` for a restore now (nothing when it is no backup).
    virtual void restoreBackupWithUrl(const std::optional<std::string>& path) = 0;
    // A user backup of the open profile, then `completion` (may be null).
    virtual void createBackup(std::function<void()> completion) = 0;
    // Offers the newest backup of the open profile to the share sheet.
    virtual void shareBackup() = 0;
};

// The transfer screen in its navigation controller, made by the ControllerRegistry under
// "TransferViewController".
inline constexpr const char* kTransferControllerID = "TransferViewController";

// The what's-new screen, made from the main interface under "WhatsNewViewController".
class WhatsNewScreen {
public:
    static constexpr const char* kControllerID = "WhatsNewViewController";

    virtual ~WhatsNewScreen() = default;
    // Makes a new view model and binds it to the screen (the model's view delegate is the
    // screen, the screen's view model the model).
    virtual void bindNewViewModel() = 0;
    // Whether the what's-new text changed since it was last shown.
    virtual bool isWhatsNewChanged() const = 0;
    virtual void setCloseHandler(std::function<void()> handler) = 0;
};

// The goal widgets' pending action (a widget tap that waited for the profile).
class GoalsWidgetActionViewCoordinating {
public:
    virtual ~GoalsWidgetActionViewCoordinating() = default;
    virtual void performActionIfNeeded() = 0;
};

// What the goal widgets' link actions need of the application delegate (main thread): whether
// the profile password screen is up, and the planner's root screen, brought forward and handed
// to `block` from the main queue.
class GoalsWidgetNavigating {
public:
    using ScreenBlock = std::function<void(const std::shared_ptr<ui::ViewController>&)>;

    virtual ~GoalsWidgetNavigating() = default;
    virtual bool isShownAuthView() const = 0;
    virtual void goto_mainBills(ScreenBlock block) = 0;
};

// Told when the count of running sync activities changes (main thread).
class ICloudIndicatorDelegate {
public:
    virtual ~ICloudIndicatorDelegate() = default;
    virtual void reloadSyncIndicator() = 0;
};

// The recompression screen, made from the kit's ControllerRegistry under this identifier (its
// interface file's name).
inline constexpr const char* kImageProcessingControllerID = "ImageProcessingViewController";

// An error carried as a notification's object ("OBREplaceCustomerNotification").
class NotificationError : public fnd::Object {
public:
    explicit NotificationError(fnd::Error error) : error_(std::move(error)) {}
    const fnd::Error& error() const { return error_; }

private:
    fnd::Error error_;
};

// Services of later libraries, registered at start-up on the main thread.
struct NavigationServices {
    // The occurrence the Today extension asked to edit (null: none).
    std::function<fnd::ObjectPtr()> todayTransactionForEdit;
    // The image recompression check: calls the handler (on any thread) with whether stored
    // pictures wait to be recompressed.
    std::function<void(std::function<void(bool)>)> checkNeedForImageProcessing;

    static NavigationServices& shared();
    // Forgets every registration (between tests).
    static void reset();
};

}  // namespace orv
