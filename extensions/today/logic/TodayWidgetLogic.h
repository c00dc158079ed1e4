#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "extensions/today/logic/TodayItems.h"

namespace nc {
class ExtensionContext;
}

namespace orv {

// What the user chose for a planned payment.
struct TodayTransactionAction {
    enum class Kind { later, remove, paid, info };

    Kind kind = Kind::paid;
    // later: move this occurrence to the day that lies that many days after today.
    int64_t daysNumber = 0;
    // remove: with true also every later occurrence of the plan.
    bool allTransactions = false;

    static TodayTransactionAction later(int64_t daysNumber) { return {Kind::later, daysNumber, false}; }
    static TodayTransactionAction remove(bool allTransactions) {
        return {Kind::remove, 0, allTransactions};
    }
    static TodayTransactionAction paid() { return {Kind::paid, 0, false}; }
    static TodayTransactionAction info() { return {Kind::info, 0, false}; }
    friend bool operator==(const TodayTransactionAction&, const TodayTransactionAction&) = default;
};

// How many planned payments the widget may list.
struct TodayTransactionsCount {
    enum class Kind { custom, none, all };

    Kind kind = Kind::all;
    // custom: at most this many rows.
    int64_t number = 0;

    static TodayTransactionsCount custom(int64_t number) { return {Kind::custom, number}; }
    static TodayTransactionsCount none() { return {Kind::none, 0}; }
    static TodayTransactionsCount all() { return {Kind::all, 0}; }
    friend bool operator==(const TodayTransactionsCount&, const TodayTransactionsCount&) = default;
};

// The extension's access to the planned-payment list: it reads the reminders, tells how many
// rows the widget may show, records what the user does with a payment (an entry appended to
// "actions.xml" for the application, and "notifications.xml" rewritten so that the widget shows
// the change at once), and hands the application an occurrence to edit. Every call reads the
// files afresh; the suite is found again only under a new sandbox root or group.
class TodayWidgetLogic {
public:
    TodayWidgetLogic() = delete;

    // The extension bundle's Info value of `key`; "" when it has none.
    static std::string infoString(const std::string& key);
    static std::string urlScheme();
    // Suite "theme_index" when it is a number; none otherwise or without a suite.
    static std::optional<int64_t> currentTheme();
    // Suite "account_pk", "-" when absent or without a suite.
    static std::string accountPK();

    // The reminders dated up to the last second of the day "notification_days_count" days after
    // today, overdue ones included, earliest first (equal dates in file order). An entry that
    // lacks a key it needs is skipped.
    static std::vector<std::shared_ptr<TodayTransaction>> transactions();
    // None for a negative "show_transactions_count"; else as many rows as the device's longer
    // screen side H holds: ⌊(H − 146) / 49⌋ − 2 on a phone, ⌊(H − 191) / 49⌋ − 2 on a pad.
    static TodayTransactionsCount transactionsCount();

    // later, remove and paid record the action (types 2, 3, 1); info writes the occurrence to
    // the suite and opens the application's edit link (when a context is given).
    static void perform(const TodayTransactionAction& action, const TodayTransaction& transaction,
                        nc::ExtensionContext* context);
    // Appends {type, pk, date, param, id} to the profile folder's "actions.xml" and rewrites
    // "notifications.xml": the acted entry goes (type 2: it moves to midnight of today plus
    // `param` days), and with type 3 and param 1 the plan's later entries go with it. A
    // "notifications.xml" that cannot be read is left as it is. False when the action could
    // not be recorded.
    static bool saveAction(int64_t type, const TodayTransaction& transaction, int64_t param);

    // A row's picture: none for an empty name; a name of at most 22 characters the bundle's
    // picture as a template; a longer one the custom picture "<name>.png" of the profile's
    // "icons" folder cut to a circle of `size` (none when it is missing).
    static cg::ImagePtr image(const std::string& name, fnd::Size size);
    static cg::ImagePtr circularImage(const cg::ImagePtr& image, fnd::Size size);
};

}  // namespace orv
