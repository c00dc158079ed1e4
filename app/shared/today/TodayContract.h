#pragma once

#include <string>

namespace orv {

// The names the application and the Today extension agree on: the files and folders of the
// app-group container, the keys of its defaults suite, the hosts of the extension's links and
// the Info dictionary keys that hold the deployment values. Neither side spells one of these
// anywhere else.
struct TodayContract {
    TodayContract() = delete;

    // Info dictionary keys: the app group's identifier and the link scheme (the scheme with its
    // colon and two slashes, "orvane-today://", so that a link is the scheme plus a host).
    static constexpr const char* kGroupContainerIdInfoKey = "GROUP_CONTAINER_ID";
    static constexpr const char* kUrlSchemeInfoKey = "ORVANE_APP_WIDGET_URL_SCHEME";

    // Files at the container's root: the lists the widget shows.
    static constexpr const char* kNotificationsFile = "notifications.xml";
    static constexpr const char* kCategoryFile = "category.xml";
    static constexpr const char* kBalanceFile = "balance.xml";
    // Files in a profile's folder: the requests the extension leaves for the application.
    static constexpr const char* kActionsFile = "actions.xml";
    static constexpr const char* kAddActionsFile = "addActions.xml";
    // The lock file of a profile's folder, held while a request file is changed.
    static constexpr const char* kRequestsLockFile = ".requests.lock";
    // A request file the application took over is renamed to its name plus this suffix.
    static constexpr const char* kClaimedSuffix = ".claimed";
    // Picture folders of a profile's folder.
    static constexpr const char* kIconsFolder = "icons";
    static constexpr const char* kCategoryIconsFolder = "categoryIcons";
    static constexpr const char* kBalanceIconsFolder = "balanceIcons";
    // The extension's profile folder while the suite names no usable profile.
    static constexpr const char* kNoProfileFolder = "-";
    // A picture file name (the picture's name plus ".png") at least this long is copied into
    // the picture folders; the extension loads a picture from them when its name is longer.
    static constexpr size_t kCustomPictureFileNameLength = 22;
    static constexpr const char* kPictureExtension = ".png";

    // Keys of the app group's defaults suite.
    static constexpr const char* kAccountPkKey = "account_pk";
    static constexpr const char* kShowTransactionsCountKey = "show_transactions_count";
    static constexpr const char* kThemeIndexKey = "theme_index";
    static constexpr const char* kNotificationDaysCountKey = "notification_days_count";
    static constexpr const char* kLastUpdateKey = "TodayWidgetLastUpdate";
    static constexpr const char* kShowMoreInBalanceKey = "show_more_in_balance";
    static constexpr const char* kEditTransactionPlanPkKey = "edit_transaction_plan_pk";
    static constexpr const char* kEditTransactionDateKey = "edit_transaction_date";
    static constexpr const char* kUrlStringKey = "url_string";

    // Hosts of the extension's links.
    static constexpr const char* kNewTransactionHost = "tw_new_transaction";
    static constexpr const char* kEditTransactionHost = "tw_edit_transaction";
    static constexpr const char* kAllTransactionsHost = "tw_all_transactions";

    // A link: the scheme string as the Info dictionary holds it, then the host.
    static std::string link(const std::string& scheme, const std::string& host);
    // The host of the new-transaction link with a category chosen: "tw_new_transaction_<key>".
    static std::string newTransactionHost(const std::string& categoryKey);
};

}  // namespace orv
