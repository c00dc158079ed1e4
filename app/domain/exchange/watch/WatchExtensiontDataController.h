#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/watch/Session.h"

namespace fnd {
class DispatchQueue;
class Operation;
class OperationQueue;
}  // namespace fnd

namespace orv {

class Categories;
class DatabaseProvider;
class Transaction;
class BudgetInfo;
class BudgetReportItem;

// What the watch exchange needs of the layers above it: the shell's wait for an open profile,
// the reminders' action handling, the application's state and its background tasks. The
// program registers them (app/shell/program); the defaults run at once, ignore reminder actions
// and say the application is active.
struct WatchControllerHooks {
    // Runs `block` as soon as a profile database is open (at once when one is), inside a
    // background task while the application is in the background.
    std::function<void(std::function<void()>)> executeWhenDataProviderIsLoaded;
    // The reminders' handling of an action on a local reminder's user info (may be missing),
    // and on a remote notification's.
    std::function<void(const std::string& identifier, const std::optional<fnd::Value>& userInfo)>
        handleLocalNotificationAction;
    std::function<void(const std::string& identifier, const std::optional<fnd::Value>& notification)>
        handleRemoteNotificationAction;
    // Active or in the background (not inactive).
    std::function<bool()> isApplicationActiveOrInBackground;
    std::function<bool()> isApplicationInBackground;
    // Whether the device is a phone (the exchange runs only there).
    std::function<bool()> isPhone;

    static WatchControllerHooks& shared();
};

// The application's side of the exchange with the companion watch application: keeps the
// watch's application context in step with the application's language, locale, reminder
// horizon and open profile; regenerates the data the watch shows after every change of the open
// profile and sends the changed objects; answers the watch's requests; applies transactions and
// planned-transaction actions made on the watch. One instance per process (sharedInstance).
class WatchExtensiontDataController : public fnd::Object, public wc::SessionDelegate {
public:
    static constexpr const char* kTransactionProcessQueueLabel =
        "com.kestrix.orvane.watchAppTransactionProcessQueue";
    // Encoded objects above this many bytes travel as files.
    static constexpr size_t kMessageSizeLimit = 60000;
    // A "transactions" batch file above this size, or of more requests, is refused.
    static constexpr size_t kBatchFileSizeLimit = 4 * 1024 * 1024;
    static constexpr size_t kBatchRequestLimit = 1000;
    // The rejected keys the context keeps, newest last.
    static constexpr size_t kRejectedKeysKept = 100;

    // Nil on a device that is not a phone; made on the first call that passes.
    static std::shared_ptr<WatchExtensiontDataController> sharedInstance();
    // A controller over `session` (tests); `init` runs as in sharedInstance.
    static std::shared_ptr<WatchExtensiontDataController> makeWithSession(
        std::shared_ptr<wc::Session> session);
    ~WatchExtensiontDataController() override;

    std::string className() const override { return "WatchExtensiontDataController"; }

    // Session state.
    const std::shared_ptr<wc::Session>& session() const { return session_; }
    bool isSessionReady() const { return isSessionReady_.load(); }
    bool isWatchAppInstalled() const;
    bool isSessionActivated() const;

    // Application context.
    void updateApplicationContextIfNeeded();
    bool updateApplicationContext(const fnd::Value::Dictionary& base);
    bool updateInternationalizationSettings(fnd::Value::Dictionary& context);
    bool updateNotificationSettings(fnd::Value::Dictionary& context);
    bool updateCurrentProfileSettings(fnd::Value::Dictionary& context);
    void updateTransactionActionDateIfNeeded(double actionDate);
    // "notificationDays" of a reminder setting: 0–4 → 7, 5, 3, 1, 0; anything else -1.
    static int64_t notificationDaysForSetting(int64_t setting);

    // Requests.
    fnd::Value::Dictionary handleWatchKitExtensionRequest(const fnd::Value::Dictionary& request);
    fnd::Value::Dictionary handleBalanceTransactionListRequestWithUserInfo(
        const fnd::Value::Dictionary& request);
    void clearExtensionDataDirectory();

    // Observing the open profile.
    void didLoadDataProviderNotificationHandler();
    void lastAccountLoadedNotificationHandler();
    void startDataProviderObserving();
    void stopDataProviderObserving();
    void transactionLogicPerformHandler();

    // Generation (the watch's data pages).
    void generateDataForWatch();
    void generateDataForWatchInOperation(const std::shared_ptr<fnd::Operation>& operation);
    fnd::Value::Array generateCurrencyData();
    fnd::Value::Array generateBalanceData(std::set<std::string>& imageNames);
    fnd::Value::Array generateCategoryData(std::set<std::string>& imageNames);
    fnd::Value::Dictionary generatePageDataWithFlowType(int64_t flowType);
    fnd::Value::Dictionary budgetPageDataWithBudgetArray(
        const std::vector<std::shared_ptr<BudgetInfo>>& budgets,
        const std::vector<std::shared_ptr<BudgetReportItem>>& reportItems, bool isIncome);
    // The categories, each followed by its subcategories that are not deleted.
    static std::vector<std::shared_ptr<Categories>> flatCategoryArrayFromArray(
        const std::vector<std::shared_ptr<Categories>>& categories);
    fnd::Value::Array generateNetWorthData();
    void transferImages(std::set<std::string>& imageNames);
    fnd::Value::Array generateComplicationInfo();
    void generateTransactionsCacheInOperation(const std::shared_ptr<fnd::Operation>& operation);
    fnd::Value::Array transactionsDataWithArray(
        const std::vector<std::shared_ptr<Transaction>>& transactions,
        const std::shared_ptr<Categories>& category);
    // The caches' end: the latest of the month's end, today plus the reminder horizon (when
    // reminders are on) and tomorrow's end.
    static fnd::Date transactionsCacheEndDate(fnd::Date now);

    // Transfer.
    void sendDataObject(const fnd::Value& value, const std::string& name,
                        const std::optional<std::string>& profilePK);
    void transferDataAsFile(const fnd::Data& data, const std::string& name,
                            const std::optional<std::string>& profilePK);
    // A write of a saved copy, one at a time; `completion` runs on the main queue after a
    // successful write.
    void saveData(const fnd::Data& data, const std::filesystem::path& url,
                  std::function<void(const std::filesystem::path&)> completion);
    std::optional<std::filesystem::path> watchDirectoryURL();
    std::optional<std::filesystem::path> imagesDirectoryURL();
    std::optional<std::filesystem::path> tempURLForData();
    std::optional<std::filesystem::path> urlForDataWithName(const std::string& name);

    // Transactions from the watch. The two answer whether the transaction was stored.
    void handleTransactionRequests(const fnd::Value::Array& requests);
    bool saveTransaction(const fnd::Value::Dictionary& transaction);
    void applyAction(const std::string& action, const fnd::Value::Dictionary& transaction);

    // Waits for the queued generation runs and writes (tests, the program's shutdown).
    void waitUntilIdle();

    // wc::SessionDelegate.
    void activationDidComplete(wc::Session&, wc::ActivationState,
                               const std::optional<fnd::Error>&) override;
    void sessionDidBecomeInactive(wc::Session&) override;
    void sessionDidDeactivate(wc::Session&) override;
    void sessionWatchStateDidChange(wc::Session&) override;
    void didReceiveMessage(wc::Session&, const fnd::Value::Dictionary& message) override;
    void didReceiveMessageWithReply(
        wc::Session&, const fnd::Value::Dictionary& message,
        std::function<void(const fnd::Value::Dictionary&)> replyHandler) override;
    void didReceiveApplicationContext(wc::Session&, const fnd::Value::Dictionary&) override;
    void didReceiveUserInfo(wc::Session&, const fnd::Value::Dictionary&) override;
    void didReceiveFile(wc::Session&, const wc::SessionFile&) override;
    void didFinishUserInfoTransfer(wc::Session&, const std::shared_ptr<wc::UserInfoTransfer>&,
                                   const std::optional<fnd::Error>&) override;
    void didFinishFileTransfer(wc::Session&, const std::shared_ptr<wc::FileTransfer>&,
                               const std::optional<fnd::Error>&) override;

private:
    explicit WatchExtensiontDataController(std::shared_ptr<wc::Session> session);
    void init();
    std::shared_ptr<fnd::OperationQueue> generateDataOperationQueue();
    std::shared_ptr<fnd::OperationQueue> fileCoordinatorOperationQueue();
    // A "transaction" request, on the serial queue: the reply.
    fnd::Value::Dictionary handleTransactionRequest(const fnd::Value::Dictionary& request,
                                                    std::optional<std::string>* rejectedKey);
    void publishRejectedKeys(const std::vector<std::string>& keys);
    void executeWhenLoaded(std::function<void()> block);

    std::shared_ptr<wc::Session> session_;
    std::atomic<bool> isSessionReady_{false};
    // The watch directory the session was made ready for (the session's delegate queue only).
    std::optional<std::filesystem::path> readyDirectory_;
    std::shared_ptr<fnd::DispatchQueue> transactionProcessQueue_;
    std::mutex queuesMutex_;
    std::shared_ptr<fnd::OperationQueue> fileCoordinatorOperationQueue_;
    std::shared_ptr<fnd::OperationQueue> generateDataOperationQueue_;
    std::atomic<bool> registeringAutomaticTransactions_{false};
    std::mutex cacheMutex_;
    std::map<std::string, std::vector<std::shared_ptr<Transaction>>> requestCache_;
    bool isFirstTimeDataProviderInitialization_ = false;
    // The context's merge and the publishing run one at a time.
    std::recursive_mutex contextMutex_;
    // The logic objects observed (of the profile open when observing started).
    std::vector<std::weak_ptr<fnd::Object>> observedLogics_;
};

}  // namespace orv
