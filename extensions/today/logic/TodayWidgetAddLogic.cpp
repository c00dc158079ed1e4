/*
 * Connects the widget to the application's shared container: it loads accounts and categories,
 * reads the shared settings, opens links into the application and records quick adds. Nearly
 * everything starts from the group identifier in the bundle's info, which leads to the container
 * and the defaults suite; these are kept in one locked cache. Lists lie at the container's root,
 * while custom pictures and requests belong to the folder of the current account. Without a
 * container or suite the readers answer with empty lists or defaults, and saving returns false.
 */
#include "extensions/today/logic/TodayWidgetAddLogic.h"

#include "extensions/today/logic/TodayRequestRecording.h"

#include <mutex>

#include "app/shared/today/TodayContract.h"
#include "app/shared/today/TodayEntries.h"
#include "app/shared/today/TodayFiles.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/today/ExtensionContext.h"

namespace orv {
namespace today_add_logic {

namespace fs = std::filesystem;

// The three values found once, for the life of the process; a lookup that finds nothing is
// tried again next time. Main thread and the host's update queue may ask at once.
struct Cache {
    // Not recursive: a function that holds it must not call another one that takes it.
    std::mutex mutex;
    std::string groupId;
    std::string scheme;
    fs::path container;
    // The suite as last found, with the sandbox root and group it was found under: finding it
    // again makes the container's folders each time (a directory call per folder), and every
    // ring reads the theme through it at every draw.
    std::shared_ptr<fnd::UserDefaults> suite;
    // Compared by address and never read through, so the check costs no path comparison.
    const fs::path* suiteRoot = nullptr;
    std::string suiteGroupId;
};
Cache& cache() {
    // A local static is made on first use, and the language guarantees that this happens once even
    // when two threads arrive together.
    static Cache values;
    return values;
}

// A missing or non-string entry becomes "", which the cache takes as not found yet.
std::string infoValue(const char* key) {
    return fnd::Bundle::mainBundle().objectForInfoDictionaryKey(key).stringOr("");
}

// Template mode means that only the picture's shape counts and the colour comes from the tint it
// is drawn with.
cg::ImagePtr templateImage(const std::string& name) {
    auto image = cg::Image::imageNamed(name);
    return image ? image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate) : nullptr;
}

}  // namespace today_add_logic

namespace fs = std::filesystem;

std::string TodayWidgetAddLogic::groupContainer() {
    auto& values = today_add_logic::cache();
    std::lock_guard lock(values.mutex);
    if (values.groupId.empty()) {
        values.groupId = today_add_logic::infoValue(TodayContract::kGroupContainerIdInfoKey);
    }
    // Returned by value, so the copy is made under the lock and a later reset cannot change what
    // the caller holds.
    return values.groupId;
}

std::string TodayWidgetAddLogic::getUrlScheme() {
    auto& values = today_add_logic::cache();
    std::lock_guard lock(values.mutex);
    if (values.scheme.empty()) {
        values.scheme = today_add_logic::infoValue(TodayContract::kUrlSchemeInfoKey);
    }
    return values.scheme;
}

fs::path TodayWidgetAddLogic::applicationGroupContainerURL() {
    // Asked for before the lock is taken, because groupContainer() locks the same mutex and would
    // otherwise deadlock.
    const std::string id = groupContainer();
    auto& values = today_add_logic::cache();
    std::lock_guard lock(values.mutex);
    if (values.container.empty() && !id.empty()) {
        values.container = fnd::Sandbox::appGroupContainer(id);
    }
    return values.container;
}

std::shared_ptr<fnd::UserDefaults> TodayWidgetAddLogic::suite() {
    return suiteOfGroup(groupContainer());
}

std::shared_ptr<fnd::UserDefaults> TodayWidgetAddLogic::suiteOfGroup(const std::string& id) {
    if (id.empty()) {
        return nullptr;
    }
    // Each root the sandbox is given stays at its own address: a new root is a new address.
    const fs::path* root = &fnd::Sandbox::root();
    auto& values = today_add_logic::cache();
    {
        // This lock covers only the lookup. Finding the suite touches the disk and runs unlocked,
        // so two threads may both find it; each gets a usable suite and the later one stays
        // cached.
        std::lock_guard lock(values.mutex);
        // All three must match: a suite found under another root or for another group is looked up
        // anew.
        if (values.suite && values.suiteRoot == root && values.suiteGroupId == id) {
            return values.suite;
        }
    }
    auto found = fnd::UserDefaults::suiteNamed(id);
    // A failed lookup leaves the cache as it was, so the next call tries again.
    if (found) {
        std::lock_guard lock(values.mutex);
        values.suite = found;
        values.suiteRoot = root;
        values.suiteGroupId = id;
    }
    return found;
}

// Makes the next calls read the bundle and the sandbox again, for instance after either was
// replaced. Suites already handed out live on through their shared pointers.
void TodayWidgetAddLogic::resetCachedValues() {
    auto& values = today_add_logic::cache();
    std::lock_guard lock(values.mutex);
    values.groupId.clear();
    values.scheme.clear();
    values.container.clear();
    values.suite.reset();
    values.suiteRoot = nullptr;
    values.suiteGroupId.clear();
}

std::vector<std::shared_ptr<TodayBalance>> TodayWidgetAddLogic::getBalanceArray() {
    const fs::path container = applicationGroupContainerURL();
    if (container.empty()) {
        return {};
    }
    std::vector<std::shared_ptr<TodayBalance>> accounts;
    for (const auto& value : TodayFiles::readArray(container / TodayContract::kBalanceFile)) {
        // An entry of another kind is skipped, while a dictionary that lacks fields still gives an
        // account with empty texts.
        if (!value.isDictionary()) {
            continue;
        }
        auto account = TodayBalance::balanceWithPrimaryKey(
            value["primaryKey"].stringOr(""), value["name"].stringOr(""),
            value["image"].stringOr(""), value["currencySymbol"].stringOr(""),
            static_cast<int32_t>(value["currencyDecimalPlaces"].integerValue()));
        account->image = imageByName(account->imageName, TodayContract::kBalanceIconsFolder);
        // Only a number sets the kind; without one the account stays a cash-flow account (0).
        if (const fnd::Value* type = value.find("balanceType"); type && type->isNumber()) {
            account->balanceType = type->integerValue();
        }
        accounts.push_back(std::move(account));
    }
    return accounts;
}

// Takes the first `count` accounts but makes sure a card is among them if there is one. With cash
// accounts A, B, C, then card D and a count of 3, D moves to the third place and the result is A,
// B, D. If the first card already lies within the limit, the order stays as it is.
std::vector<std::shared_ptr<TodayBalance>> TodayWidgetAddLogic::getBalanceSubArray(
    const std::vector<std::shared_ptr<TodayBalance>>& accounts, int64_t count) {
    if (count <= 0) {
        return {};
    }
    // A copy of the list, so moving entries leaves the caller's order alone; the accounts
    // themselves are shared.
    auto shown = accounts;
    const size_t limit = static_cast<size_t>(count);
    for (size_t at = 0; at < shown.size(); ++at) {
        if (shown[at] && shown[at]->balanceType > 0) {
            if (at >= limit) {
                auto card = shown[at];
                shown.erase(shown.begin() + static_cast<std::ptrdiff_t>(at));
                // The card sat at or beyond the limit, so at least `limit` entries remain after
                // the erase and the position limit - 1 exists.
                shown.insert(shown.begin() + static_cast<std::ptrdiff_t>(limit - 1), card);
            }
            // Only the first card is considered; later ones are shown only if they fall within the
            // limit anyway.
            break;
        }
    }
    // The smaller of the two sizes keeps resize from padding a short list with null accounts.
    shown.resize(std::min(limit, shown.size()));
    return shown;
}

std::vector<std::shared_ptr<TodayCategory>> TodayWidgetAddLogic::getCategoryArray() {
    const fs::path container = applicationGroupContainerURL();
    if (container.empty()) {
        return {};
    }
    std::vector<std::shared_ptr<TodayCategory>> categories;
    for (const auto& value : TodayFiles::readArray(container / TodayContract::kCategoryFile)) {
        if (!value.isDictionary()) {
            continue;
        }
        // Stays empty unless the entry holds a string, which keeps "no default account" apart from
        // an account with an empty key.
        std::optional<std::string> account;
        if (const fnd::Value* key = value.find("defaultBalance"); key && key->isString()) {
            account = *key->string();
        }
        auto category = TodayCategory::categoryWithPrimaryKey(
            value["primaryKey"].stringOr(""), value["name"].stringOr(""),
            value["image"].stringOr(""), std::move(account), value["plan"].doubleValue(),
            value["fact"].doubleValue());
        category->image = imageByName(category->imageName, TodayContract::kCategoryIconsFolder);
        categories.push_back(std::move(category));
    }
    return categories;
}

// Called at every ring's draw, so it reads the suite as loaded and does not check for changes
// first. Without a suite the theme is 0.
int64_t TodayWidgetAddLogic::currentTheme() {
    auto shared = suite();
    return shared ? shared->integerForKey(TodayContract::kThemeIndexKey) : 0;
}

bool TodayWidgetAddLogic::needShowMoreBalance() {
    auto shared = suite();
    if (!shared) {
        return false;
    }
    // The application writes this key; the widget only reads it.
    shared->reloadIfChanged();
    return shared->boolForKey(TodayContract::kShowMoreInBalanceKey);
}

// Names the folder under which this account's pictures and requests are kept. It is read afresh at
// each call, so a change of account in the application takes effect without a new launch.
std::string TodayWidgetAddLogic::accountPK() {
    auto shared = suite();
    if (!shared) {
        return TodayContract::kNoProfileFolder;
    }
    // The application writes this key; the widget only reads it.
    shared->reloadIfChanged();
    return shared->stringForKey(TodayContract::kAccountPkKey)
        .value_or(TodayContract::kNoProfileFolder);
}

std::optional<fnd::Date> TodayWidgetAddLogic::lastUpdateDate() {
    auto shared = suite();
    if (!shared) {
        return std::nullopt;
    }
    // The application writes the stamp; the widget only reads it.
    shared->reloadIfChanged();
    const fnd::Value value = shared->objectForKey(TodayContract::kLastUpdateKey);
    // A missing stamp or a value of another type gives no date instead of a made-up one.
    return value.date() ? std::optional<fnd::Date>(*value.date()) : std::nullopt;
}

cg::ImagePtr TodayWidgetAddLogic::imageByName(const std::string& name, const std::string& folder) {
    if (name.empty()) {
        return nullptr;
    }
    // Long names stand for pictures stored as files in the account's folder; the others are looked
    // up among the extension's own pictures and tinted.
    if (name.size() > kTodayStandardImageNameLimit) {
        const fs::path container = applicationGroupContainerURL();
        const std::string file = name + TodayContract::kPictureExtension;
        // The name comes from a shared file and becomes part of a path, so it has to be a plain
        // file name before it is joined to the folder.
        if (container.empty() || !TodayFiles::isPlainName(file)) {
            return nullptr;
        }
        const fs::path path = TodayFiles::profileFolder(container, accountPK()) / folder / file;
        std::error_code error;
        // A missing file, a folder or a failed check gives no picture; the error code keeps the
        // check from throwing.
        return fs::is_regular_file(path, error) ? cg::Image::imageWithContentsOfFile(path)
                                                : nullptr;
    }
    return today_add_logic::templateImage(name);
}

void TodayWidgetAddLogic::addNewTransaction(nc::ExtensionContext* context) {
    // Without a context there is nothing to open the link with, and the call does nothing.
    if (context) {
        context->openURL(TodayContract::link(getUrlScheme(), TodayContract::kNewTransactionHost));
    }
}

void TodayWidgetAddLogic::addNewTransaction(nc::ExtensionContext* context,
                                            const TodayCategory& category) {
    if (context) {
        context->openURL(TodayContract::link(
            getUrlScheme(), TodayContract::newTransactionHost(category.primaryKey)));
    }
}

// Records a quick add for the application to carry out; the ledger itself is not touched here. The
// result tells whether the request was appended, even when the category list could not be updated
// after it.
bool TodayWidgetAddLogic::saveTransactionWithCategory(const TodayCategory& category,
                                                      const TodayBalance& balance,
                                                      double amount) {
    const fs::path container = applicationGroupContainerURL();
    if (container.empty()) {
        return false;
    }
    TodayAddActionEntry entry;
    entry.categoryPK = category.primaryKey;
    entry.balancePK = balance.primaryKey;
    entry.amount = amount;
    entry.date = fnd::Date::now();
    // A fresh identifier for each call keeps two adds with the same category, account and amount
    // apart.
    entry.id = fnd::makeUUIDString();
    // The category's ring shows the amount at once.
    return recordTodayRequest(
        TodayFiles::profileFolder(container, accountPK()), TodayContract::kAddActionsFile,
        entry.toValue(), container / TodayContract::kCategoryFile,
        [&](const fnd::Value::Array& list) {
            // The list arrives as const, so the change is made in a copy that is then written back
            // whole.
            fnd::Value::Array entries = list;
            for (auto& value : entries) {
                if (value.isDictionary() &&
                    value["primaryKey"].stringOr("") == category.primaryKey) {
                    // The dictionary is copied, changed and put back, which keeps its other keys.
                    // A fact of 20 and an amount of 5 give 25; a missing fact counts as 0.
                    auto dictionary = *value.dictionary();
                    dictionary["fact"] = fnd::Value::real(value["fact"].doubleValue() + amount);
                    value = fnd::Value(std::move(dictionary));
                    // Only the first entry with this key is raised; if none matches, the list is
                    // returned unchanged.
                    break;
                }
            }
            return entries;
        });
}

bool TodayWidgetAddLogic::isFileDataAvailableAtURL(const std::filesystem::path& file) {
    return TodayFiles::isFileDataAvailable(file);
}

}  // namespace orv
