/*
 * Turns the shared reminder list into the widget's rows and records what the user does with one of
 * them. Each operation finds the group's container or suite from the bundle's Info dictionary, and
 * without a group it falls back to an empty or default result. Reading filters and sorts
 * "notifications.xml"; acting adds an entry to the profile's "actions.xml" and rewrites the same
 * list, so the next read shows the change. The occurrence's plan key and exact date tie the two
 * together. Editing goes another way: the occurrence is put into the suite before the
 * application's link is opened.
 */
#include "extensions/today/logic/TodayWidgetLogic.h"

#include <algorithm>
#include <cmath>

#include "app/shared/today/TodayContract.h"
#include "app/shared/today/TodayEntries.h"
#include "app/shared/today/TodayFiles.h"
#include "extensions/today/logic/TodayRequestRecording.h"
#include "extensions/today/logic/TodayWidgetAddLogic.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateComponents.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/today/ExtensionContext.h"

namespace orv {
namespace today_logic {

namespace fs = std::filesystem;

// The group's container, looked up afresh in every operation (looking it up makes its folders).
fs::path container() {
    const std::string id = TodayWidgetLogic::infoString(TodayContract::kGroupContainerIdInfoKey);
    // An empty path stands for "no group"; the callers test for it before they build a file path.
    return id.empty() ? fs::path() : fnd::Sandbox::appGroupContainer(id);
}

// The group's suite, found again only under a new sandbox root or group (the theme is read
// through it for every ring at every draw).
std::shared_ptr<fnd::UserDefaults> suite() {
    // Gives null when the bundle names no group, so each caller checks it before use.
    return TodayWidgetAddLogic::suiteOfGroup(
        TodayWidgetLogic::infoString(TodayContract::kGroupContainerIdInfoKey));
}

// Midnight, in the current calendar and time zone, of the day `days` after today.
fnd::Date startOfDayAfter(int64_t days) {
    // Adds calendar days and not multiples of 86400 seconds, so a day made longer or shorter by a
    // clock change still counts as one. At 15:00 with `days` 1 this gives tomorrow 15:00, then
    // tomorrow 0:00. If the calendar gives no date, today's midnight results.
    auto calendar = fnd::Calendar::currentCalendar();
    const fnd::Date now = fnd::Date::now();
    const fnd::Date shifted =
        calendar->dateByAddingUnit(fnd::CalendarUnitDay, days, now).value_or(now);
    return calendar->startOfDayForDate(shifted);
}

// A missing or non-numeric date gives NaN, which equals no number, so saveAction cannot take such
// an entry for the one acted on.
double entryDate(const fnd::Value& entry) {
    const fnd::Value* date = entry.find("date");
    return date && date->isNumber() ? date->doubleValue() : std::nan("");
}

}  // namespace today_logic

namespace fs = std::filesystem;

std::string TodayWidgetLogic::infoString(const std::string& key) {
    return fnd::Bundle::mainBundle().objectForInfoDictionaryKey(key).stringOr("");
}

std::string TodayWidgetLogic::urlScheme() {
    return infoString(TodayContract::kUrlSchemeInfoKey);
}

std::optional<int64_t> TodayWidgetLogic::currentTheme() {
    auto shared = today_logic::suite();
    if (!shared) {
        return std::nullopt;
    }
    // Fetches the value itself and not an integer, so that an absent theme can be told from a
    // stored 0.
    const fnd::Value value = shared->objectForKey(TodayContract::kThemeIndexKey);
    return value.isNumber() ? std::optional<int64_t>(value.integerValue()) : std::nullopt;
}

// The result names the folder that saveAction writes to and image reads from, so both must get it
// here.
std::string TodayWidgetLogic::accountPK() {
    auto shared = today_logic::suite();
    if (!shared) {
        return TodayContract::kNoProfileFolder;
    }
    // The application writes this key; the widget only reads it.
    shared->reloadIfChanged();
    return shared->stringForKey(TodayContract::kAccountPkKey)
        .value_or(TodayContract::kNoProfileFolder);
}

std::vector<std::shared_ptr<TodayTransaction>> TodayWidgetLogic::transactions() {
    const fs::path root = today_logic::container();
    if (root.empty()) {
        return {};
    }
    auto shared = today_logic::suite();
    // Without a setting this is 0 and the list ends today at 23:59:59, one second before the
    // midnight of day 1; with 3 it ends one second before the midnight of day 4.
    const int64_t days = shared ? shared->integerForKey(TodayContract::kNotificationDaysCountKey) : 0;
    // The last second of the day `days` after today.
    const double end = today_logic::startOfDayAfter(days + 1).timeIntervalSince1970() - 1;
    std::vector<std::shared_ptr<TodayTransaction>> items;
    for (const auto& entry : decodeTodayEntries<TodayReminderEntry>(
             TodayFiles::readArray(root / TodayContract::kNotificationsFile),
             TodayContract::kNotificationsFile)) {
        // There is an upper bound only, which is why overdue payments stay in the list.
        if (entry.date > end) {
            continue;
        }
        auto item = std::make_shared<TodayTransaction>();
        item->name = entry.name;
        item->date = fnd::Date(entry.date);
        // A reminder may lack a picture or an amount; the empty text stands for that, and image()
        // gives no picture for it.
        item->imageName = entry.image.value_or("");
        item->amount = entry.amount.value_or("");
        item->isIncome = entry.income;
        item->isExpense = entry.expense;
        item->planPrimaryKey = entry.planpk;
        item->isSinglePlan = entry.single;
        items.push_back(std::move(item));
    }
    // The sort must be stable: reminders at the same time would otherwise lose their file order.
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        return a->date.timeIntervalSince1970() < b->date.timeIntervalSince1970();
    });
    return items;
}

TodayTransactionsCount TodayWidgetLogic::transactionsCount() {
    auto shared = today_logic::suite();
    // Only the sign of the stored number matters: a negative one hides the list, any other leaves
    // the row count to the screen.
    const int64_t stored = shared ? shared->integerForKey(TodayContract::kShowTransactionsCountKey) : 0;
    if (stored < 0) {
        return TodayTransactionsCount::none();
    }
    const double height = fnd::Device::screenLongerSide();
    const double chrome = fnd::Device::isPad() ? 191 : 146;
    // The fraction is cut before the two rows are taken off. A phone side of 844 gives (844 − 146)
    // / 49 = 14.2, so 14 − 2 = 12 rows; a pad side of 1366 gives 23.98, so 23 − 2 = 21.
    const auto rows = static_cast<int64_t>(std::trunc((height - chrome) / 49)) - 2;
    return TodayTransactionsCount::custom(rows);
}

void TodayWidgetLogic::perform(const TodayTransactionAction& action,
                               const TodayTransaction& transaction,
                               nc::ExtensionContext* context) {
    using Kind = TodayTransactionAction::Kind;
    switch (action.kind) {
        case Kind::later:
            // The meaning of the last argument depends on the type: days here, a 0 or 1 switch for
            // a removal, and unused for a payment.
            saveAction(TodayActionEntry::kReschedule, transaction, action.daysNumber);
            break;
        case Kind::remove:
            saveAction(TodayActionEntry::kDelete, transaction, action.allTransactions ? 1 : 0);
            break;
        case Kind::paid:
            saveAction(TodayActionEntry::kPaid, transaction, 0);
            break;
        case Kind::info:
            // The suite is written and synchronized before the link is opened, because the
            // application reads the occurrence from there. This happens without a context too.
            if (auto shared = today_logic::suite()) {
                shared->setObject(fnd::Value(transaction.planPrimaryKey),
                                  TodayContract::kEditTransactionPlanPkKey);
                shared->setDouble(transaction.date.timeIntervalSince1970(),
                                  TodayContract::kEditTransactionDateKey);
                shared->synchronize();
            }
            if (context) {
                context->openURL(
                    TodayContract::link(urlScheme(), TodayContract::kEditTransactionHost));
            }
            break;
    }
}

// Builds the entry, then leaves it to recordTodayRequest to store it and to apply the callback to
// the reminder list.
bool TodayWidgetLogic::saveAction(int64_t type, const TodayTransaction& transaction,
                                  int64_t param) {
    const fs::path root = today_logic::container();
    if (root.empty()) {
        return false;
    }
    TodayActionEntry action;
    action.type = type;
    action.pk = transaction.planPrimaryKey;
    action.date = transaction.date.timeIntervalSince1970();
    action.param = param;
    action.id = fnd::makeUUIDString();
    const double acted = action.date;
    // Only a removal with `param` 1 reaches beyond the one occurrence; a reschedule by 1 day has
    // the same `param` but must not.
    const bool laterGoToo = type == TodayActionEntry::kDelete && param == 1;
    // The callback refers to locals of this call, so it has to run before the call returns.
    return recordTodayRequest(
        TodayFiles::profileFolder(root, accountPK()), TodayContract::kActionsFile,
        action.toValue(), root / TodayContract::kNotificationsFile,
        [&](const fnd::Value::Array& list) {
            fnd::Value::Array kept;
            for (const auto& entry : list) {
                const std::string plan = entry.isDictionary() ? entry["planpk"].stringOr("") : "";
                // Entries of other plans, and values that are no dictionary, are carried over
                // untouched and in place.
                if (!entry.isDictionary() || plan != action.pk) {
                    kept.push_back(entry);
                    continue;
                }
                // Dates compare exactly: the widget wrote the action's from this entry's.
                const double date = today_logic::entryDate(entry);
                // For a plan with dates 100, 200 and 300, removing 200 with the later ones keeps
                // only 100; removing 200 alone keeps 100 and 300.
                if (date != acted) {
                    if (!laterGoToo || date < acted) {
                        kept.push_back(entry);
                    }
                    continue;
                }
                // Paid and removed occurrences are simply not copied to `kept`; only a rescheduled
                // one comes back.
                if (type == TodayActionEntry::kReschedule) {
                    // Works on a copy of the dictionary, so all keys but the date survive. Its
                    // place in the file stays too, since transactions() sorts by date on reading.
                    auto moved = *entry.dictionary();
                    moved["date"] = fnd::Value::real(
                        today_logic::startOfDayAfter(param).timeIntervalSince1970());
                    kept.push_back(fnd::Value(std::move(moved)));
                }
            }
            return kept;
        });
}

cg::ImagePtr TodayWidgetLogic::image(const std::string& name, fnd::Size size) {
    if (name.empty()) {
        return nullptr;
    }
    // Custom pictures are told from built-in ones by the length of the name alone; 22 still counts
    // as built-in.
    if (name.size() <= kTodayStandardImageNameLimit) {
        auto picture = cg::Image::imageNamed(name);
        return picture ? picture->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate)
                       : nullptr;
    }
    const fs::path root = today_logic::container();
    const std::string file = name + TodayContract::kPictureExtension;
    // The name becomes part of a path, so one that isPlainName refuses gives no picture before any
    // path is built.
    if (root.empty() || !TodayFiles::isPlainName(file)) {
        return nullptr;
    }
    const fs::path path =
        TodayFiles::profileFolder(root, accountPK()) / TodayContract::kIconsFolder / file;
    // With the error code a failed lookup counts as a missing file and does not throw.
    std::error_code error;
    if (!fs::is_regular_file(path, error)) {
        return nullptr;
    }
    return circularImage(cg::Image::imageWithContentsOfFile(path), size);
}

cg::ImagePtr TodayWidgetLogic::circularImage(const cg::ImagePtr& image, fnd::Size size) {
    return todayCircularImage(image, size);
}

}  // namespace orv
