#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "extensions/today/logic/TodayItems.h"
#include "platform/foundation/Date.h"

namespace fnd {
class UserDefaults;
}
namespace nc {
class ExtensionContext;
}

namespace orv {

// The extension's access to the quick-add lists and a few shared settings: it finds the app
// group's container and suite (from the bundle's Info dictionary), loads the accounts and
// categories with their pictures, records a quick-added amount for the application to turn
// into a transaction, and opens the application's new-transaction screen. Class operations
// only; the container's identifier, the link scheme and the container are kept once found.
class TodayWidgetAddLogic {
public:
    TodayWidgetAddLogic() = delete;

    // Info dictionary values ("GROUP_CONTAINER_ID", "ORVANE_APP_WIDGET_URL_SCHEME"); "" while
    // the bundle has none.
    static std::string groupContainer();
    static std::string getUrlScheme();
    // The app group's container; empty without one.
    static std::filesystem::path applicationGroupContainerURL();
    // The group's suite; none without a container.
    static std::shared_ptr<fnd::UserDefaults> suite();
    // The suite of the group `groupId` under the sandbox's present root, found once for each
    // root and group (finding it makes the group's container folders again); null for an empty
    // id. The list logic finds its suite through it too.
    static std::shared_ptr<fnd::UserDefaults> suiteOfGroup(const std::string& groupId);

    // The accounts of "balance.xml" in order, pictures from "balanceIcons".
    static std::vector<std::shared_ptr<TodayBalance>> getBalanceArray();
    // The first min(count, size) accounts, the first card among them: one at or beyond `count`
    // moves to position count − 1.
    static std::vector<std::shared_ptr<TodayBalance>> getBalanceSubArray(
        const std::vector<std::shared_ptr<TodayBalance>>& accounts, int64_t count);
    // The categories of "category.xml" in order, pictures from "categoryIcons".
    static std::vector<std::shared_ptr<TodayCategory>> getCategoryArray();

    // Suite "theme_index" (0 when absent); "show_more_in_balance" (false when absent);
    // "account_pk" ("-" when absent); "TodayWidgetLastUpdate".
    static int64_t currentTheme();
    static bool needShowMoreBalance();
    static std::string accountPK();
    static std::optional<fnd::Date> lastUpdateDate();

    // A category's or an account's picture: none for an empty name; a name longer than 22
    // characters is the custom picture "<name>.png" of the profile's folder `folder` (none when
    // the file is missing); any other name the bundle's picture, as a template.
    static cg::ImagePtr imageByName(const std::string& name, const std::string& folder);

    // Opens the application's new-transaction screen (with the category chosen); nothing
    // without a context.
    static void addNewTransaction(nc::ExtensionContext* context);
    static void addNewTransaction(nc::ExtensionContext* context, const TodayCategory& category);

    // Records a quick-added amount: appends {categoryPK, balancePK, amount, date: now, id: a new
    // UUID} to the profile folder's "addActions.xml" (made on first use), then raises that
    // category's "fact" in "category.xml" by the amount, unrounded. A "category.xml" that cannot
    // be read is left as it is. False when the entry could not be recorded.
    static bool saveTransactionWithCategory(const TodayCategory& category,
                                            const TodayBalance& balance, double amount);

    // Whether a shared file can be read now.
    static bool isFileDataAvailableAtURL(const std::filesystem::path& file);

    // Forgets the values found (tests that move the data folder).
    static void resetCachedValues();
};

}  // namespace orv
