#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace fnd {
class UserDefaults;
}

namespace orv {

class DatabaseProvider;
class LocalNotification;
class Transaction;
class UserAccount;

// The application's side of the Today widget: it writes what the widget shows into the app
// group's container and suite ("notifications.xml", "category.xml", "balance.xml", the picture
// folders and the suite keys of TodayContract), applies what the widget left in the open
// profile's folder ("actions.xml", "addActions.xml"), answers the widget's links and keeps the
// per-profile switch that lets the widget list planned transactions. Class operations only; the
// state is the cached app-group identifier and the flag that keeps two applies apart.
//
// Applying works on claimed request files (TodayFiles::claimRequests), so that an entry the
// widget appends meanwhile waits for the next apply and a claim a crash left behind is applied
// first, under the same rules: a quick add becomes a transaction whose key is the entry's "id"
// (so a second run finds it and skips it), an action applies only while its occurrence is still
// pending at its date. A quick add the ledger refuses is kept in the profile folder's
// "addActions.rejected.xml" and shown once, in one alert, when the application next becomes
// active.
class TodayWidgetManager {
public:
    TodayWidgetManager() = delete;

    // What the widget lists by default, and the setting under which a profile's switch is kept
    // (profile key → boolean) in the app-wide settings.
    static constexpr int64_t kTransactionsCountByDefault = 3;
    static constexpr const char* kAllowTransactionsKey = "todayWidgetAllowTransactions";
    // Refused quick adds of a profile, in its folder of the container, until they are shown.
    static constexpr const char* kRejectedQuickAddsFile = "addActions.rejected.xml";
    // The alert that lists them.
    static constexpr const char* kQuickAddFailedTextKey = "TodayWidgetQuickAddFailed";
    // The side, in points, of the round category and account pictures.
    static constexpr double kRoundPictureSide = 56;
    // The fault points of an apply: after each action and each quick add is applied.
    static constexpr const char* kActionAppliedPoint = "today.apply.action";
    static constexpr const char* kQuickAddAppliedPoint = "today.apply.quickAdd";
    // The fault point of generateWidgetData: every list written, the suite not yet.
    static constexpr const char* kWidgetListsWrittenPoint = "today.data.listsWritten";

    // The app-group identifier of the bundle's Info dictionary, looked up once a value is found.
    static std::string groupContainerId();
    // The group's container; empty without an identifier or a usable one.
    static std::filesystem::path containerPath();
    // The group's defaults suite; none without a container.
    static std::shared_ptr<fnd::UserDefaults> suite();

    // MARK: What the widget shows

    // The reminder list (those with a widget title, in the given order) and its pictures, then
    // the suite's "show_transactions_count", "account_pk", "theme_index" and
    // "notification_days_count"; the suite is synchronised at the end. With the profile's switch
    // off the list is empty and no picture is copied.
    static void generateDataFromLocalNotifications(
        const std::vector<std::shared_ptr<LocalNotification>>& notifications);
    // The categories, then the accounts, then "TodayWidgetLastUpdate" = now; synchronised.
    static void generateDataForAddTransactions();
    // Both of the above as the application writes them after each reminder schedule: the
    // categories, the accounts and the reminder list with their pictures, then every suite key
    // of the two in one synchronisation. "TodayWidgetLastUpdate" thus changes on disk only once
    // every list is in place, and a stop before it leaves the suite as it was.
    static void generateWidgetData(
        const std::vector<std::shared_ptr<LocalNotification>>& notifications);
    static void generateCategories();
    static void generateBalances();
    // Copies the custom pictures among `fileNames` (names with ".png") into the open profile's
    // picture folder `folder`: each whose name has at least 22 characters and is not there yet;
    // with `round` cut to the 56-point circle at the screen's scale (PNG, no background), else
    // copied as it is. A picture that cannot be had is left out.
    static void writeIcons(const std::vector<std::string>& fileNames, const std::string& folder,
                           bool round);

    // MARK: What the widget left

    // Applies the open profile's claimed requests: the actions, then the quick adds. Returns at
    // once while another apply runs (any thread).
    static void performChangesFromTodayWidget();
    // Shows the refused quick adds of the open profile in one information alert and forgets
    // them; nothing when there are none.
    static void alertRejectedQuickAdds();

    // MARK: Settings and links

    static int64_t transactionsCountByDefault() { return kTransactionsCountByDefault; }
    // The profile's switch; a profile never set follows whether the open profile's
    // transactions-count setting is above 0.
    static bool allowTodayWidgetTransactionsForAccount(const UserAccount& profile);
    // Stores the profile's switch (nothing without a profile).
    static void setAllowTodayWidgetTransactions(bool allow, const UserAccount* profile);
    // The link's resource specifier (what follows the scheme's colon) to openURLString; false
    // when the link has none.
    static bool openURL(const std::string& url);
    // With a resource specifier: the suite's "url_string" is removed, then the specifier is
    // matched. Without one: the suite's "url_string", once (it is removed), is matched with "//"
    // before it. False without a suite, without a link, or when the matcher did not know it.
    static bool openURLString(const std::optional<std::string>& resource);
    // The shell's matcher of the widget's hosts (resource specifier → whether it navigated).
    static void setLinkMatcher(std::function<bool(const std::string& resource)> matcher);
    // The occurrence the widget asked to edit ("edit_transaction_plan_pk" at
    // "edit_transaction_date") when "account_pk" names the open profile; the keys stay.
    static std::shared_ptr<Transaction> transactionForEdit();

    // MARK: Rules, for the tests

    // Days the widget looks ahead: 7, 5, 3, 1 for lead settings 0 to 3, else 0; 0 with
    // reminders off.
    static int64_t notificationDaysCount(bool remindersOn, int64_t leadSetting);
    // The theme's number: its name with every "theme_" removed, read as an integer (0 when it
    // is not one).
    static int64_t themeIndex(const std::string& themeName);
    // Whether a picture file name (with ".png") names a custom picture the widget loads from
    // the picture folders.
    static bool isCustomPictureFileName(const std::string& fileName);
    // The accounts in the widget's order: the first 5 of `cash`, the first 2 of `cards`, then
    // the rest of each.
    template <typename Account>
    static std::vector<Account> widgetAccountOrder(const std::vector<Account>& cash,
                                                   const std::vector<Account>& cards) {
        const size_t firstCash = std::min<size_t>(cash.size(), 5);
        const size_t firstCards = std::min<size_t>(cards.size(), 2);
        std::vector<Account> ordered(cash.begin(), cash.begin() + firstCash);
        ordered.insert(ordered.end(), cards.begin(), cards.begin() + firstCards);
        ordered.insert(ordered.end(), cash.begin() + firstCash, cash.end());
        ordered.insert(ordered.end(), cards.begin() + firstCards, cards.end());
        return ordered;
    }
    // Why a quick-added amount is refused before the ledger sees it: not finite, or beyond the
    // calculator's limit; none when it may be saved.
    static std::optional<std::string> amountRefusal(double amount);

    // Registers the manager as the Today data writer, as the profiles' widget services and as
    // the navigation's occurrence to edit, and the switch screen's class; shows the refused
    // quick adds whenever the application becomes active. (The program hands the profile
    // screens the switch and its screen, and the shell's link matcher to setLinkMatcher.)
    static void registerServices();
};

}  // namespace orv
