#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/foundation/objects/OVLoadQueues.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/services/ApplicationShortcutUpdating.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Object.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationDelegate.h"

namespace orv {

class GlobalExecutionManaging;
class Transaction;
class TransactionLogic;

// What carrying out a quick action asks of the application delegate's navigation services.
class ApplicationShortcutNavigating {
public:
    virtual ~ApplicationShortcutNavigating() = default;
    virtual void goto_newTransaction() = 0;
    virtual void showBackupListAndShareBackup() = 0;
    virtual void goto_editTransaction(const std::shared_ptr<Transaction>& transaction) = 0;
};

// The home-screen quick actions. On a phone with force touch it replaces the two launch-time
// actions with add-transaction followed by up to three transactions of the open profile: the
// planned payments due within the reminder window, then frequent transactions. The list is
// rebuilt on the global operation queue one second after a request (a newer request cancels the
// older rebuild), installed on the main queue together with a background fetch interval timed
// to the next payment that falls due. A chosen item opens its transaction.
class ApplicationShortcutController : public fnd::Object,
                                      public ApplicationShortcutUpdating,
                                      public OVLoadQueues {
public:
    static constexpr const char* kAddTransactionType = "com.kestrix.orvane.addTransaction";
    static constexpr const char* kCreateAndShareBackupType =
        "com.kestrix.orvane.createAndShareBackup";
    static constexpr const char* kOpenTransactionType = "OpenTransaction";

    static constexpr const char* kTransactionClassTypeKey = "transactionClassType";
    static constexpr const char* kTransactionKey = "transaction";
    static constexpr const char* kTransactionPrimaryKeyKey = "transactionPrimaryKey";
    static constexpr const char* kTransactionPlanDateKey = "transactionPlanDate";

    static constexpr const char* kFrequentIconName = "1452";
    static constexpr const char* kPlannedIconName = "transactionPlannedL";
    static constexpr const char* kOverdueIconName = "transactionOverdueL";
    static constexpr int64_t kAddIconType = 3;

    // At most this many transaction items follow add-transaction.
    static constexpr size_t kMaximumTransactionItems = 3;
    // The wait between a request and the queueing of its rebuild.
    static constexpr double kRebuildDelay = 1.0;

    // The open profile as the rebuild and the handling read it.
    struct OpenProfile {
        std::shared_ptr<TransactionLogic> transactions;
        QuickActionProfile profile;
    };
    // Answers the open profile, or none without an open database or last profile.
    using ProfileSource = std::function<std::optional<OpenProfile>()>;

    // The controller of the process, made once on the shared global queue and the shared
    // profile list.
    static std::shared_ptr<ApplicationShortcutController> sharedInstance();
    // A controller of its own (tests, and sharedInstance): it observes the opening of profiles
    // and, when one is open already, registers with its transaction logic on its load queue.
    static std::shared_ptr<ApplicationShortcutController> create(
        std::shared_ptr<GlobalExecutionManaging> globalExecutionManager,
        ProfileSource profileSource = {});

    ~ApplicationShortcutController() override;

    // The delegate's navigation services; held weakly (the delegate owns itself).
    void setNavigator(const std::shared_ptr<ApplicationShortcutNavigating>& navigator) {
        navigator_ = navigator;
    }

    // A profile database opened: registers with its transaction logic, which then asks for a
    // rebuild after every change of transactions.
    void didLoadDataProviderNotificationHandler();
    // The last profile was loaded: a rebuild when a profile is open.
    void lastAccountLoadedNotificationHandler();
    void reloadData();
    // Queues a rebuild one second from now (from any thread); also for the quick-action
    // settings screen when it closes after a change.
    void updateApplicationShortcutItems();
    // Rebuilds and installs the list; true when a list was installed.
    bool updateApplicationShortcutItemsInOperation(const OVGlobalOperation& operation) override;

    // Carries out a chosen action through the navigator; true when it was handled (false
    // without a navigator).
    bool handleApplicationShortcutItem(const ui::ApplicationShortcutItem& item);
    // The transaction an "OpenTransaction" item stands for: the archived copy of a frequent
    // transaction; the registered row of a paid occurrence; else a new occurrence of the stored
    // plan at the item's date (a once-only plan as it is stored). None when nothing is found.
    std::shared_ptr<Transaction> transactionForShortcutItem(
        const ui::ApplicationShortcutItem& item);

    // The "OpenTransaction" item of a transaction; `now` decides between the planned and the
    // overdue icon.
    static ui::ApplicationShortcutItem shortcutItemForTransaction(
        const std::shared_ptr<Transaction>& transaction, fnd::Date now);
    static std::string shortcutTitle(const Transaction& transaction);
    static std::string shortcutSubtitle(const Transaction& transaction);
    static ui::ApplicationShortcutItem addTransactionItem();

    ApplicationShortcutController(std::shared_ptr<GlobalExecutionManaging> globalExecutionManager,
                                  ProfileSource profileSource);

private:
    void observe();

    const std::shared_ptr<GlobalExecutionManaging> globalExecutionManager_;
    ProfileSource profileSource_;
    std::weak_ptr<ApplicationShortcutNavigating> navigator_;
    std::vector<fnd::NotificationObserverToken> observers_;
};

}  // namespace orv
