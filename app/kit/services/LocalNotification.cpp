/*
 * Turns a ledger transaction into a local notification, hands it to the notification centre and
 * finds the transaction again from the notification's user info. Creation stores the keys, the
 * dates and a light request; with an alert, the full content is built on the first call of
 * notificationRequest. schedule depends on that read, because building the content also records
 * which pictures attachPictures must add. In the other direction decodeUserInfo restores the keys
 * and the plan date, and transactionForNotification uses them to get the occurrence from the
 * transaction logic.
 */
#include "app/kit/services/LocalNotification.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>
#include <vector>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/dates/OVDateFormatters.h"
#include "app/core/foundation/dates/OVDatePeriods.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/ClassType.h"
#include "app/core/model/Currency.h"
#include "app/core/model/CurrencyFormatter.h"
#include "app/core/model/Payee.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/RoundingMethods.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/kit/themes/ThemeManager.h"
#include "app/core/services/LocalizationServiceFacade.h"
#include "app/core/storage/DatabaseProvider.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/NumberFormatter.h"
#include "platform/notifications/UserNotificationCenter.h"

namespace orv {

namespace local_notification {

constexpr const char* kTemporaryImagesFolder = "TmpCustomGuideImages";

std::string localized(const std::string& key) {
    return LocalizationServiceFacade::localizedStringForKey(key);
}

// With an account the currency is the one the transaction has as seen from that account, otherwise
// the transaction's own. Without a currency the amount is formatted with no symbol and 2 decimal
// places.
std::shared_ptr<fnd::NumberFormatter> formatterOf(const std::shared_ptr<Balance>& account,
                                                  const Transaction& transaction) {
    std::shared_ptr<Currency> currency =
        account ? transaction.currencyFromBalance(account) : transaction.currency();
    const std::string symbol = currency ? currency->symbol() : std::string();
    const int places = currency ? static_cast<int>(currency->decimalPlaces()) : 2;
    return CurrencyFormatter::numberFormatterWithCurrencySymbol(symbol, places);
}

// The picture of an account, category or other list item in the user info: a built-in icon by
// name, a custom one by the item's key; a custom one's file is attached when the reminder is
// scheduled (customItems).
void addImageForNotification(const std::shared_ptr<BaseGuideObject>& item, const std::string& key,
                             fnd::Value::Dictionary& userInfo,
                             std::vector<std::shared_ptr<BaseGuideObject>>& customItems) {
    if (!item) {
        return;
    }
    // Without a picture of its own an account falls back to its default icon and a category to one
    // of two fixed icon names, by income or not. For another kind of item the key stays out of the
    // user info.
    if (item->imageName().empty()) {
        std::optional<std::string> fallback;
        if (auto* account = dynamic_cast<Balance*>(item.get())) {
            fallback = account->defaultImageName();
        } else if (auto* category = dynamic_cast<Categories*>(item.get())) {
            fallback = category->isIncome() ? "482" : "455";
        }
        if (fallback) {
            userInfo[key] = fnd::Value(*fallback);
        }
        return;
    }
    if (item->isStandartImage()) {
        userInfo[key] = fnd::Value(item->imageName());
        return;
    }
    // attachPictures uses the same primary key as the attachment's identifier, so the value stored
    // here leads to the right attachment. Change both together.
    userInfo[key] = fnd::Value(item->primaryKey());
    customItems.push_back(item);
}

std::string shortDate(fnd::Date date) {
    return OVDateFormatters::dateFormatterShortDate()->stringFromDate(date);
}

}  // namespace local_notification

namespace lnote = local_notification;

// Without a transaction the result is a notification that has no request, so schedule does nothing
// with it.
std::shared_ptr<LocalNotification> LocalNotification::localNotificationByTransaction(
    const std::shared_ptr<Transaction>& transaction, int32_t overdueCount, bool showAlert,
    const std::shared_ptr<DatabaseProvider>& provider) {
    auto notification = create();
    if (!transaction) {
        return notification;
    }
    const auto rule = transaction->periodicity();
    const auto& planKey = transaction->planPrimaryKey();
    // An occurrence of a repeating plan is stored under the plan's key, and its date tells which
    // occurrence is meant. A detached occurrence, a one-time plan or an empty plan key falls back
    // to the transaction's own key.
    const bool ofSeries =
        !transaction->isDetached() && rule && !rule->isOnce() && planKey && !planKey->empty();
    notification->transactionPrimaryKey_ = ofSeries ? *planKey : transaction->primaryKey();
    // This date stays the occurrence's own and travels in the user info. planDate_ is when the
    // reminder fires and, with an alert, is shifted by the days from the settings, so the two can
    // differ.
    notification->transactionPlanDate_ = transaction->date();
    if (showAlert) {
        if (transaction->date()) {
            notification->planDate_ = OVDatePeriods::dateByAddingSettingsDays(*transaction->date());
        }
        notification->configureForWidget(transaction);
    } else {
        notification->planDate_ = transaction->date();
    }
    // Comes last because the request takes its user info from the keys and its trigger from
    // planDate_, both set above.
    notification->configureRequestForTransaction(transaction, showAlert, overdueCount, provider);
    return notification;
}

// Joins title and amount as "title: amount". An exception while either is formatted is logged and
// gives an empty string, so one bad transaction does not stop the building of the reminder.
std::string LocalNotification::message(const std::shared_ptr<Transaction>& transaction) {
    if (!transaction) {
        return "";
    }
    try {
        const std::string title = transaction->titleStringWithDescription({}).string();
        const std::string amount = RoundingMethods::bankingRoundingString(
            transaction->sum(), transaction->currency().get());
        return title + ": " + amount;
    } catch (const std::exception& exception) {
        OV_LOG_ERROR(std::string("CRASH message: ") + exception.what());
        return "";
    }
}

void LocalNotification::configureRequestForTransaction(
    const std::shared_ptr<Transaction>& transaction, bool showAlert, int32_t overdueCount,
    const std::shared_ptr<DatabaseProvider>& provider) {
    un::NotificationRequest request;
    // Each request gets a fresh identifier, separate from the primary key of the notification that
    // the user info carries.
    request.identifier = generateNewPrimaryKey();
    request.content.badge = overdueCount;
    request.content.categoryIdentifier = kCategoryIdentifier;
    request.content.userInfo = userInfo();
    if (showAlert && transaction) {
        // Most reminders of a rebuild only feed the Today list: the full content is built on
        // the first read of the request (fillContent).
        contentSource_ = std::make_shared<ContentSource>();
        contentSource_->transaction = transaction;
        contentSource_->provider = provider;
    }
    // Without a plan date the request has no trigger. With one, the moment is broken down in the
    // current calendar to whole seconds.
    if (planDate_) {
        constexpr uint64_t kUnits = fnd::CalendarUnitYear | fnd::CalendarUnitMonth |
                                    fnd::CalendarUnitDay | fnd::CalendarUnitHour |
                                    fnd::CalendarUnitMinute | fnd::CalendarUnitSecond;
        request.trigger = un::CalendarNotificationTrigger{
            fnd::Calendar::currentCalendar()->components(kUnits, *planDate_), false};
    }
    notificationRequest_ = std::move(request);
}

// The first read fills the content and later reads return the stored request. call_once makes
// threads that arrive together wait for a single fill, and an exception from the fill leaves the
// flag unset, so the next read tries again. The flag lives in the content source, so a request
// made without an alert skips this step.
const std::optional<un::NotificationRequest>& LocalNotification::notificationRequest() const {
    if (const auto source = contentSource_) {
        std::call_once(source->once, [this, &source] {
            const_cast<LocalNotification*>(this)->fillContent(*source);
        });
    }
    return notificationRequest_;
}

void LocalNotification::fillContent(const ContentSource& source) {
    if (!notificationRequest_) {
        return;
    }
    un::NotificationContent& built = notificationRequest_->content;
    // The provider is held weakly and may be gone by now. The text is still built then, and only
    // the transaction's displayed picture is left out later.
    un::NotificationContent content =
        contentForTransaction(source.transaction, source.provider.lock());
    // The freshly built content has no badge number, so the one given at creation is carried over
    // before the old content is replaced.
    content.badge = built.badge;
    content.categoryIdentifier = built.categoryIdentifier;
    if (!content.userInfo.isDictionary()) {
        content.userInfo = fnd::Value(fnd::Value::Dictionary{});
    }
    // The identifying keys are laid over the details and win if a name occurs in both, because
    // decodeUserInfo needs them to find the transaction again.
    for (const auto& [key, value] : *built.userInfo.dictionary()) {
        content.userInfo[key] = value;
    }
    built = std::move(content);
}

// Besides returning the content, this records the transaction, the provider and the items with
// custom pictures for attachPictures. A null transaction returns early and leaves those members as
// they were.
un::NotificationContent LocalNotification::contentForTransaction(
    const std::shared_ptr<Transaction>& transaction,
    const std::shared_ptr<DatabaseProvider>& provider) {
    un::NotificationContent content;
    if (!transaction) {
        return content;
    }
    content.title = message(transaction);
    const std::optional<fnd::Date> date = transaction->date();
    if (date) {
        content.body = OVDateFormatters::dateFormatterMediumDate()->stringFromDate(*date);
    }
    content.sound = false;
    content.categoryIdentifier = kCategoryIdentifier;
    // The pictures are written and attached only when the reminder is handed to the centre
    // (attachPictures): most reminders of a rebuild never are.
    pictureTransaction_ = transaction;
    pictureProvider_ = provider;
    // Emptied first so that building the content again does not list the same items twice. The
    // reference below lets the helper append to the member directly.
    customPictureItems_.clear();
    auto& attachments = customPictureItems_;

    fnd::Value::Dictionary info;
    const int32_t type = transaction->transactionTypeIdentifier();
    info["transactionType"] = fnd::Value(static_cast<int64_t>(type));
    const auto account = transaction->cashFlow();
    const auto second = transaction->secondCashFlow();
    if (account) {
        info["balanceName"] = fnd::Value(account->name());
        lnote::addImageForNotification(account, "balanceImage", info, attachments);
    }
    if (second) {
        info["BalanceToName"] = fnd::Value(second->name());
        lnote::addImageForNotification(second, "BalanceToImage", info, attachments);
    }
    auto formatter = lnote::formatterOf(account, *transaction);
    // Only a transfer writes these two amounts, each in the currency of its own account. Other
    // types carry their sums in the split lines and totals below.
    if (type == Transaction::kTransfer) {
        info["amount"] = fnd::Value(formatter->stringFromNumber(transaction->sum()));
        auto secondFormatter = lnote::formatterOf(second, *transaction);
        info["AmountTo"] = fnd::Value(secondFormatter->stringFromNumber(transaction->secondSum()));
        // Everything after the transfer's second amount is in the second account's currency.
        formatter = secondFormatter;
    }
    if (auto asset = transaction->assets()) {
        info["AssetName"] = fnd::Value(asset->name());
        lnote::addImageForNotification(asset, "AssetImage", info, attachments);
    }
    if (auto liability = transaction->liabilities()) {
        info["LiabilityName"] = fnd::Value(liability->name());
        lnote::addImageForNotification(liability, "LiabilityImage", info, attachments);
    }
    fnd::Value::Array lines;
    double linesTotal = 0;
    // Null lines are skipped. A line without a category takes the name of the transaction type, so
    // every entry has a title. The picture key goes into the line's own dictionary, while custom
    // pictures of all lines join the one shared list.
    for (const auto& line : transaction->splitArray()) {
        if (!line) {
            continue;
        }
        fnd::Value::Dictionary entry;
        if (auto category = line->category()) {
            entry["category"] = fnd::Value(category->name());
            lnote::addImageForNotification(category, "categoryImage", entry, attachments);
        } else {
            entry["category"] = fnd::Value(TransactionType::nameForIdentifier(type));
        }
        entry["amount"] = fnd::Value(formatter->stringFromNumber(line->sum()));
        linesTotal += line->sum();
        lines.emplace_back(std::move(entry));
    }
    // Counted before the array is moved into the user info, since its contents cannot be relied on
    // afterwards.
    const size_t lineCount = lines.size();
    info["splitArray"] = fnd::Value(std::move(lines));
    // A total appears only when there is something to add up: lines of 30 and 12.5 give 42.5,
    // while a single line of 30 gets no total.
    if (lineCount > 1) {
        info["TotalName"] = fnd::Value(lnote::localized("InOutcomeTotalTitle"));
        info["TotalAmount"] = fnd::Value(formatter->stringFromNumber(linesTotal));
    }
    if (type == Transaction::kLiabilityPayment) {
        const double interest = transaction->interest();
        const double principal = transaction->principal();
        const double extra = transaction->extraPayment();
        info["InterestAmount"] = fnd::Value(formatter->stringFromNumber(interest));
        info["PrincipalAmount"] = fnd::Value(formatter->stringFromNumber(principal));
        info["ExtraPaymentAmount"] = fnd::Value(formatter->stringFromNumber(extra));
        // Replaces a total written for the split lines above. Interest 20, principal 80 and an
        // extra payment of 10 give 110.
        info["TotalAmount"] = fnd::Value(formatter->stringFromNumber(interest + principal + extra));
        info["InterestName"] = fnd::Value(lnote::localized("InterestTitle"));
        info["PrincipalName"] = fnd::Value(lnote::localized("PrincipalTitle"));
        info["ExtraPaymentName"] = fnd::Value(lnote::localized("ExtraPaymentTitle"));
        info["TotalName"] = fnd::Value(lnote::localized("InOutcomeTotalTitle"));
    }
    if (date) {
        info["date"] = fnd::Value(lnote::shortDate(*date));
        info["time"] =
            fnd::Value(OVDateFormatters::dateFormatterShortTime()->stringFromDate(*date));
        info["DateObject"] = fnd::Value(OVDateBounds::toGlobalTime(*date));
    }
    if (transaction->transactionClassType() == Transaction::kClassAutomatic) {
        info["automatic"] = fnd::Value(lnote::localized("TransactionClassTypeAutomatic"));
    }
    if (const auto rule = transaction->periodicity()) {
        // Types 0 and -1 get no repeat row. The end date is tested on its own, so it can appear
        // even without that row.
        if (rule->periodicityType() != 0 && rule->periodicityType() != -1) {
            info["PeriodicityTitle"] = fnd::Value(lnote::localized("RepeatPeriodicityTitle"));
            info["PeriodicityString"] = fnd::Value(rule->description());
        }
        if (rule->endDate()) {
            info["EndTitle"] = fnd::Value(lnote::localized("EndRepeatCellTitle"));
            info["EndString"] = fnd::Value(lnote::shortDate(*rule->endDate()));
        }
    }
    if (auto payee = transaction->payee()) {
        info["PayeeTitle"] = fnd::Value(lnote::localized("PayeeTitle"));
        info["PayeeString"] = fnd::Value(payee->name());
    }
    if (auto classType = transaction->classType()) {
        info["ClassTypeTitle"] = fnd::Value(lnote::localized("ClassTypeName"));
        info["ClassTypeString"] = fnd::Value(classType->name());
    }
    if (!transaction->checkNumber().empty()) {
        info["CheckTitle"] = fnd::Value(lnote::localized("CheckNumberCellTitle"));
        info["CheckString"] = fnd::Value(transaction->checkNumber());
    }
    if (!transaction->description().empty()) {
        info["DescriptionTitle"] = fnd::Value(lnote::localized("DescriptionCellTitle"));
        info["DescriptionString"] = fnd::Value(transaction->description());
    }
    // Taken when the content is built, so a theme change after the first read of the request does
    // not reach this reminder.
    info["Theme"] = fnd::Value(ThemeManager::defaultManager().currentThemeNumber());
    content.userInfo = fnd::Value(std::move(info));
    return content;
}

// Fills the short fields for the list display. The income and expense flags are never both set,
// and for a transfer both stay false.
void LocalNotification::configureForWidget(const std::shared_ptr<Transaction>& transaction) {
    if (!transaction) {
        return;
    }
    twName_ = transaction->titleString();
    twAmountString_ = transaction->sumString();
    twImageName_ = transaction->imageNameForNotification();
    const auto rule = transaction->periodicity();
    // A transaction without a rule does not count as a single plan; the rule must exist and have
    // type 0.
    twIsSinglePlan_ = rule && rule->periodicityType() == 0;
    const int32_t type = transaction->transactionTypeIdentifier();
    twIsIncome_ = false;
    twIsExpense_ = false;
    if (type == Transaction::kTransfer) {
        return;
    }
    // One categorised line is enough to let the transaction's own isIncome decide, and then
    // exactly one flag is set. With no category at all the type decides, and a type other than
    // income or expense leaves both flags false.
    bool categorised = false;
    for (const auto& line : transaction->splitArray()) {
        if (line && line->category()) {
            categorised = true;
            break;
        }
    }
    if (categorised) {
        twIsIncome_ = transaction->isIncome();
        twIsExpense_ = !twIsIncome_;
    } else if (type == Transaction::kIncome) {
        twIsIncome_ = true;
    } else if (type == Transaction::kExpense) {
        twIsExpense_ = true;
    }
}

// Writes the transaction's picture as a PNG file into a subfolder of the guide images and returns
// its path. No transaction, provider, folder or picture data gives none.
std::optional<std::filesystem::path> LocalNotification::displayedImagePath(
    const std::shared_ptr<Transaction>& transaction,
    const std::shared_ptr<DatabaseProvider>& provider) {
    if (!transaction || !provider) {
        return std::nullopt;
    }
    const std::optional<fnd::Data> png = transaction->notificationDisplayedImage();
    const auto guideImages = provider->getGuideImagesPath();
    if (!png || png->empty() || !guideImages) {
        return std::nullopt;
    }
    const std::filesystem::path folder = *guideImages / lnote::kTemporaryImagesFolder;
    // The error is not examined here: if the folder could not be made, opening the file fails and
    // the stream check below catches it.
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // A new key in the name gives each call its own file, so a picture written for an earlier
    // reminder is not overwritten.
    const std::filesystem::path path = folder / (generateNewPrimaryKey() + ".png");
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(png->bytes()),
               static_cast<std::streamsize>(png->length()));
    // Closing flushes the buffered data, so a failed last write also shows in the stream's state.
    // The check must come after it, and a partial file is then removed.
    file.close();
    if (!file) {
        std::filesystem::remove(path, error);
        return std::nullopt;
    }
    return path;
}

// Works from the members that contentForTransaction fills, so the request must have been read
// before. The transaction's picture comes first and the custom pictures of accounts, categories
// and other items follow with their thumbnails hidden.
std::vector<un::NotificationAttachment> LocalNotification::attachPictures() const {
    std::vector<un::NotificationAttachment> attachments;
    auto add = [&](const std::string& identifier, const std::filesystem::path& path,
                   bool thumbnailHidden) {
        // A picture that cannot be attached is left out.
        auto attachment =
            un::NotificationAttachment::attachmentWithIdentifier(identifier, path, thumbnailHidden);
        if (attachment.ok()) {
            attachments.push_back(std::move(attachment).value());
        }
    };
    if (auto picture = displayedImagePath(pictureTransaction_, pictureProvider_.lock())) {
        add(generateNewPrimaryKey(), *picture, false);
    }
    for (const auto& item : customPictureItems_) {
        if (auto path = item->customImagePath()) {
            add(item->primaryKey(), *path, true);
        }
    }
    return attachments;
}

void LocalNotification::schedule() const {
    // This read also builds the content and the picture list that attachPictures uses below, so it
    // cannot be moved after that call.
    if (!notificationRequest()) {
        return;
    }
    // The attachments go onto a copy, so the stored request stays without them and each call of
    // schedule collects the pictures again.
    un::NotificationRequest request = *notificationRequest();
    request.content.attachments = attachPictures();
    // The callback captures nothing, so it does not depend on this object still existing. A
    // failure is only logged and the caller is not told.
    un::UserNotificationCenter::currentNotificationCenter()->addNotificationRequest(
        std::move(request), [](std::optional<fnd::Error> error) {
            if (error) {
                OV_LOG_DEBUG("LocalNotification: schedule failed: " + error->domain + " " +
                             std::to_string(error->code));
            }
        });
}

// True only for a moment strictly after now; a missing plan date or one equal to now gives false.
bool LocalNotification::plannedNofification() const {
    return planDate_ && *planDate_ > fnd::Date::now();
}

// Writes the keys that decodeUserInfo reads, so names and value types must match on both sides.
// The plan date is left out when there is none.
fnd::Value LocalNotification::userInfo() const {
    fnd::Value::Dictionary info;
    info["primaryKey"] = fnd::Value(primaryKey());
    info["transactionPrimaryKey"] = fnd::Value(transactionPrimaryKey_);
    if (transactionPlanDate_) {
        info["transactionPlanDate"] = fnd::Value(*transactionPlanDate_);
    }
    return fnd::Value(std::move(info));
}

// Reads each field on its own: one that is missing or of the wrong type keeps the value of a new
// notification, and the others are still restored. The request and planDate_ are not rebuilt.
std::shared_ptr<LocalNotification> LocalNotification::decodeUserInfo(const fnd::Value& userInfo) {
    auto notification = create();
    if (!userInfo.isDictionary()) {
        return notification;
    }
    if (const fnd::Value* key = userInfo.find("primaryKey"); key && key->isString()) {
        notification->setPrimaryKey(*key->string());
    }
    if (const fnd::Value* key = userInfo.find("transactionPrimaryKey"); key && key->isString()) {
        notification->transactionPrimaryKey_ = *key->string();
    }
    if (const fnd::Value* date = userInfo.find("transactionPlanDate"); date && date->isDate()) {
        notification->transactionPlanDate_ = *date->date();
    }
    return notification;
}

// Looks up the stored key, then asks the logic for the child at the occurrence's date. A missing
// logic, transaction or date gives null, so callers must check the result.
std::shared_ptr<Transaction> LocalNotification::transactionForNotification(
    const LocalNotification& notification, TransactionLogic* logic) {
    if (logic == nullptr) {
        OV_LOG_DEBUG("not transaction logic");
        return nullptr;
    }
    auto found = logic->getTransaction(notification.transactionPrimaryKey());
    if (!found) {
        OV_LOG_DEBUG("not plan transaction");
        return nullptr;
    }
    if (!notification.transactionPlanDate() || !found->date()) {
        return nullptr;
    }
    // The occurrence's day from the reminder, its minute and second from the series (the
    // hour stays the reminder's, so a daylight-saving change does not move the day).
    auto calendar = fnd::Calendar::currentCalendar();
    constexpr uint64_t kUnits = fnd::CalendarUnitYear | fnd::CalendarUnitMonth |
                                fnd::CalendarUnitDay | fnd::CalendarUnitHour |
                                fnd::CalendarUnitMinute | fnd::CalendarUnitSecond;
    fnd::DateComponents components =
        calendar->components(kUnits, *notification.transactionPlanDate());
    const fnd::DateComponents own = calendar->components(kUnits, *found->date());
    // A reminder for 5 March 09:10:00 and a series dated 1 January 08:45:30 give 5 March 09:45:30.
    components.minute = own.minute;
    components.second = own.second;
    const std::optional<fnd::Date> date = calendar->dateFromComponents(components);
    if (!date) {
        return nullptr;
    }
    return logic->childTransaction(found, *date);
}

}  // namespace orv
