#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/core/model/BaseObject.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"
#include "platform/notifications/NotificationTypes.h"

namespace orv {

class Transaction;
class TransactionLogic;
class BaseGuideObject;
class DatabaseProvider;

// One reminder of a planned transaction, built by LocalNotificationLogic and never stored: when
// it fires, the occurrence it belongs to (found again by transactionPrimaryKey and
// transactionPlanDate), the platform request it hands to the notification centre, and the
// fields the Today extension's list of upcoming payments shows.
//
// A reminder is filled on the thread that builds it and only read once it is filed into one of
// its logic's lists.
class LocalNotification : public BaseObject {
    ORV_MODEL(LocalNotification, BaseObject);

public:
    // The category of every reminder and its three actions.
    static constexpr const char* kCategoryIdentifier = "planned";
    static constexpr const char* kPaidAction = "paid_action";
    static constexpr const char* kTomorrowAction = "tomorrow_action";
    static constexpr const char* kDeleteAction = "delete_action";

    LocalNotification() = default;
    static std::shared_ptr<LocalNotification> create() {
        return createInstance<LocalNotification>();
    }

    // Reminders are always available; they never repeat.
    static bool avalibleNotification() { return true; }
    static int64_t repeatInterval(int64_t /*unit*/) { return 0; }

    // A new reminder of the transaction: a full one (show-alert) fires at the settings' lead
    // time before the transaction's date and fills the Today fields; a badge-only one fires at
    // the date with empty content. Both carry `overdueCount` as their badge. `provider` gives
    // the folder for the transaction's picture (none: no picture is attached).
    static std::shared_ptr<LocalNotification> localNotificationByTransaction(
        const std::shared_ptr<Transaction>& transaction, int32_t overdueCount, bool showAlert,
        const std::shared_ptr<DatabaseProvider>& provider = nullptr);

    // "%@: %@": the transaction's title with its description and its amount; "" for none.
    static std::string message(const std::shared_ptr<Transaction>& transaction);

    // The reminder of the user info of a delivered request; the keys that are missing or of
    // another type are left at their defaults.
    static std::shared_ptr<LocalNotification> decodeUserInfo(const fnd::Value& userInfo);
    // The occurrence the reminder refers to in `logic`'s profile; none when the transaction is
    // gone or there is no logic.
    static std::shared_ptr<Transaction> transactionForNotification(
        const LocalNotification& notification, TransactionLogic* logic);

    // The request of the reminder (see localNotificationByTransaction).
    void configureRequestForTransaction(const std::shared_ptr<Transaction>& transaction,
                                        bool showAlert, int32_t overdueCount,
                                        const std::shared_ptr<DatabaseProvider>& provider);
    // The full content; its pictures are remembered for attachPictures.
    un::NotificationContent contentForTransaction(
        const std::shared_ptr<Transaction>& transaction,
        const std::shared_ptr<DatabaseProvider>& provider);
    void configureForWidget(const std::shared_ptr<Transaction>& transaction);
    // Writes the transaction's picture as a PNG file into the profile's
    // "TmpCustomGuideImages" folder; its path, or none.
    static std::optional<std::filesystem::path> displayedImagePath(
        const std::shared_ptr<Transaction>& transaction,
        const std::shared_ptr<DatabaseProvider>& provider);

    // The attachments of a full reminder, written now: the transaction's picture first, then
    // the custom pictures of its accounts and categories (thumbnail hidden); those that cannot
    // be made are left out.
    std::vector<un::NotificationAttachment> attachPictures() const;
    // Hands the request with its attachments to the notification centre; a failure is logged
    // at DEBUG.
    void schedule() const;
    // The fire date lies in the future.
    bool plannedNofification() const;
    // "primaryKey", "transactionPrimaryKey" and, when set, "transactionPlanDate".
    fnd::Value userInfo() const;

    const std::string& transactionPrimaryKey() const { return transactionPrimaryKey_; }
    void setTransactionPrimaryKey(std::string key) { transactionPrimaryKey_ = std::move(key); }
    std::optional<fnd::Date> transactionPlanDate() const { return transactionPlanDate_; }
    void setTransactionPlanDate(std::optional<fnd::Date> date) { transactionPlanDate_ = date; }
    std::optional<fnd::Date> planDate() const { return planDate_; }
    void setPlanDate(std::optional<fnd::Date> date) { planDate_ = date; }
    // The request; a full reminder's content is built on the first read (from any thread).
    const std::optional<un::NotificationRequest>& notificationRequest() const;
    bool needShedule() const { return needShedule_; }
    void setNeedShedule(bool need) { needShedule_ = need; }

    // The Today extension's fields.
    const std::string& twName() const { return twName_; }
    const std::string& twAmountString() const { return twAmountString_; }
    const std::string& twImageName() const { return twImageName_; }
    bool twIsSinglePlan() const { return twIsSinglePlan_; }
    bool twIsIncome() const { return twIsIncome_; }
    bool twIsExpense() const { return twIsExpense_; }

private:
    std::string transactionPrimaryKey_;
    std::optional<fnd::Date> transactionPlanDate_;
    std::optional<fnd::Date> planDate_;
    // What a full reminder's content is built from, until it is.
    struct ContentSource {
        std::once_flag once;
        std::shared_ptr<Transaction> transaction;
        std::weak_ptr<DatabaseProvider> provider;
    };
    void fillContent(const ContentSource& source);

    std::optional<un::NotificationRequest> notificationRequest_;
    std::shared_ptr<ContentSource> contentSource_;
    bool needShedule_ = false;
    std::string twName_;
    std::string twAmountString_;
    std::string twImageName_;
    bool twIsSinglePlan_ = false;
    bool twIsIncome_ = false;
    bool twIsExpense_ = false;
    // What attachPictures attaches.
    std::shared_ptr<Transaction> pictureTransaction_;
    std::weak_ptr<DatabaseProvider> pictureProvider_;
    std::vector<std::shared_ptr<BaseGuideObject>> customPictureItems_;
};

}  // namespace orv
