#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Locale.h"

namespace fnd {
class Bundle;
}

namespace orv {

class BaseSettingsHandler;

// What the settings need of the layers above them and of the platform: the
// open profile (its settings object, key, repeat-count copy and test locale),
// the profile list's system record, the shell, the watch exchange, and the
// application bundle and preferred languages. The shell registers an
// implementation at start-up; tests register fakes. The defaults describe a
// process with no profile list and no open profile, on the real platform.
class SettingsEnvironment {
public:
    virtual ~SettingsEnvironment() = default;

    // The registered environment, or the default one.
    static std::shared_ptr<SettingsEnvironment> shared();
    // Registers `environment` (null restores the default).
    static void setShared(std::shared_ptr<SettingsEnvironment> environment);

    // The open profile.
    virtual std::shared_ptr<BaseSettingsHandler> openProfileSettingsHandler() { return nullptr; }
    virtual std::optional<std::string> openProfilePrimaryKey() { return std::nullopt; }
    // The provider's working copy of the repeat count; none without an open
    // profile.
    virtual std::optional<int64_t> openProfileRepeatTransactionsCount() { return std::nullopt; }
    virtual void setOpenProfileRepeatTransactionsCount(int64_t /*count*/) {}
    // The fixed locale of the provider's test mode, when it is in test mode.
    virtual std::optional<fnd::Locale> testModeLocale() { return std::nullopt; }

    // The profile list's system record and its write-back.
    virtual bool systemAutoUpdateCurrency() { return false; }
    virtual void setSystemAutoUpdateCurrency(bool /*value*/) {}
    virtual bool systemUseiCloud() { return false; }
    virtual void setSystemUseiCloud(bool /*value*/) {}
    virtual void updateSystemInfo() {}

    // The shell and the platform's application object.
    virtual void showNetworkActivityIndicator() {}
    virtual void registerForRemoteNotifications() {}
    virtual void unregisterForRemoteNotifications() {}
    virtual bool canOpenURL(const std::string& /*url*/) { return false; }

    // The watch data exchange.
    virtual void updateApplicationContextIfNeeded() {}

    // The application bundle: Info.plist, the <lang>.lproj localizations and
    // the "languages" list. Default: fnd::Bundle::mainBundle().
    virtual std::shared_ptr<const fnd::Bundle> applicationBundle();
    // The platform's preferred languages, most preferred first, as language
    // tags ("de-DE", "zh-Hant-HK"). Default: the LANGUAGE variable's list,
    // else the platform's current locale.
    virtual std::vector<std::string> preferredLanguages();
};

}  // namespace orv
