/*
 * Connects the settings to the open profile, the profile list and the platform through one
 * replaceable, process-wide object. Each default method looks its provider up again on every call
 * and keeps no copy, so the answers follow whichever profile is open at that moment. When there is
 * no provider, reads answer null, none, false or 0, and writes do nothing. The language and bundle
 * methods do not depend on a profile.
 */
#include "app/core/settings/SettingsEnvironment.h"

#include <cstdlib>
#include <mutex>
#include <sstream>

#include "app/core/foundation/files/OVApplicationBundle.h"
#include "app/core/settings/BaseSettingsHandler.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/ProfileDatabaseHooks.h"
#include "platform/foundation/Bundle.h"

namespace orv {
namespace {

// Guards gShared, which is read and replaced only while this is held.
std::mutex gMutex;
std::shared_ptr<SettingsEnvironment> gShared;

// The open profile's database provider, or null.
std::shared_ptr<DatabaseProvider> settingsOpenDatabaseProvider() {
    auto accounts = AccountDataProvider::sharedProvider();
    // The cast gives null when the data provider is of another type, so callers have a single null
    // check for every way of having no open database.
    return accounts ? std::dynamic_pointer_cast<DatabaseProvider>(accounts->dataProvider())
                    : nullptr;
}

// The profile list's system record, or null without a profile list.
std::shared_ptr<AccountSystemInfo> profileListSystemInfo() {
    auto accounts = AccountDataProvider::sharedProvider();
    return accounts ? accounts->systemInfo() : nullptr;
}

// "de_DE.UTF-8" or "zh_Hant_TW@calendar=x" to a language tag ("de-DE").
std::string languageTag(std::string identifier) {
    // Cuts the encoding and the modifier before the underscores are replaced:
    // "zh_Hant_TW@calendar=x" becomes "zh_Hant_TW" and then "zh-Hant-TW".
    for (char stop : {'.', '@'}) {
        if (auto at = identifier.find(stop); at != std::string::npos) {
            identifier.erase(at);
        }
    }
    for (char& c : identifier) {
        if (c == '_') {
            c = '-';
        }
    }
    return identifier;
}

}  // namespace

// Creates the default environment on first use. The caller gets its own shared pointer, so the
// object it works with stays alive even if setShared replaces it meanwhile.
std::shared_ptr<SettingsEnvironment> SettingsEnvironment::shared() {
    std::lock_guard lock(gMutex);
    if (!gShared) {
        gShared = std::make_shared<SettingsEnvironment>();
    }
    return gShared;
}

void SettingsEnvironment::setShared(std::shared_ptr<SettingsEnvironment> environment) {
    {
        // The lock ends with this block, before the bundle source is set. The source calls
        // shared(), which takes the same mutex, and a std::mutex must not be locked twice by one
        // thread.
        std::lock_guard lock(gMutex);
        gShared = std::move(environment);
    }
    // The layers below the settings (the themes) read the bundle through the foundation: it
    // follows whichever environment is registered from now on.
    OVApplicationBundle::setSource(
        [] { return SettingsEnvironment::shared()->applicationBundle(); });
}

std::shared_ptr<BaseSettingsHandler> SettingsEnvironment::openProfileSettingsHandler() {
    auto provider = settingsOpenDatabaseProvider();
    return provider ? std::dynamic_pointer_cast<BaseSettingsHandler>(provider->settingsHandler())
                    : nullptr;
}

std::optional<std::string> SettingsEnvironment::openProfilePrimaryKey() {
    auto provider = settingsOpenDatabaseProvider();
    return provider ? std::optional(provider->accountPrimaryKey()) : std::nullopt;
}

int64_t SettingsEnvironment::openProfileTransactionsCount() {
    auto provider = settingsOpenDatabaseProvider();
    auto transactions = ProfileDatabaseHooks::current().transactions;
    // Needs both the provider and the transaction hook, and answers 0 if either is missing.
    return provider && transactions ? transactions->getTransactionsCount(*provider) : 0;
}

std::optional<int64_t> SettingsEnvironment::openProfileRepeatTransactionsCount() {
    auto provider = settingsOpenDatabaseProvider();
    return provider ? std::optional<int64_t>(provider->repeatTransactionsCount()) : std::nullopt;
}

void SettingsEnvironment::setOpenProfileRepeatTransactionsCount(int64_t count) {
    if (auto provider = settingsOpenDatabaseProvider()) {
        // The provider keeps the count in 32 bits, so the value is narrowed here.
        provider->setRepeatTransactionsCount(static_cast<int32_t>(count));
    }
}

bool SettingsEnvironment::systemAutoUpdateCurrency() {
    auto info = profileListSystemInfo();
    return info && info->autoUpdateCurrency();
}

void SettingsEnvironment::setSystemAutoUpdateCurrency(bool value) {
    if (auto info = profileListSystemInfo()) {
        info->setAutoUpdateCurrency(value);
    }
}

bool SettingsEnvironment::systemUseiCloud() {
    auto info = profileListSystemInfo();
    return info && info->useiCloud();
}

void SettingsEnvironment::setSystemUseiCloud(bool value) {
    if (auto info = profileListSystemInfo()) {
        info->setUseiCloud(value);
    }
}

void SettingsEnvironment::updateSystemInfo() {
    if (auto accounts = AccountDataProvider::sharedProvider()) {
        accounts->updateSystemInfo();
    }
}

std::string SettingsEnvironment::lastOpenedProfileKey() {
    return AccountDataProvider::lastOpenedProfileKey();
}

std::shared_ptr<const fnd::Bundle> SettingsEnvironment::applicationBundle() {
    // The main bundle lives for the process; the pointer does not own it.
    return std::shared_ptr<const fnd::Bundle>(&fnd::Bundle::mainBundle(),
                                              [](const fnd::Bundle*) {});
}

// Returns at least one entry. LANGUAGE is a list separated by colons, most preferred first:
// "de_DE:C:en" gives "de-DE" and "en".
std::vector<std::string> SettingsEnvironment::preferredLanguages() {
    std::vector<std::string> languages;
    if (const char* list = std::getenv("LANGUAGE"); list != nullptr) {
        std::stringstream stream(list);
        std::string item;
        while (std::getline(stream, item, ':')) {
            std::string tag = languageTag(item);
            // Empty items and the "C" and "POSIX" locales name no language and are skipped.
            if (!tag.empty() && tag != "C" && tag != "POSIX") {
                languages.push_back(tag);
            }
        }
    }
    // Also reached when LANGUAGE is set but holds nothing usable, such as "C" alone.
    if (languages.empty()) {
        std::string tag = languageTag(fnd::Locale::currentLocale().localeIdentifier());
        // The POSIX variant is a locale name and not a language to look up, so plain American
        // English takes its place.
        if (tag == "en-US-POSIX") {
            tag = "en-US";
        }
        languages.push_back(tag);
    }
    return languages;
}

}  // namespace orv
