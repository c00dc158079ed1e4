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

// What the settings need of the layers around them and of the platform: the
// open profile (its settings object, key, transaction count, repeat-count copy
// and test locale), the profile list (its last profile and system record),
// profile sharing, the shell, the watch exchange, and the application bundle
// and preferred languages. The shell registers an implementation at start-up;
// tests register fakes. The defaults answer the open profile (its settings,
// key and repeat-count copy), the last profile and the system record from the
// profile list's provider (AccountDataProvider), and everything else as a
// process with no sharing and no shell, on the real platform.
class SettingsEnvironment {
public:
    virtual ~SettingsEnvironment() = default;

    // The registered environment, or the default one.
    static std::shared_ptr<SettingsEnvironment> shared();
    // Registers `environment` (null restores the default), and hands its application bundle
    // down to the foundation (OVApplicationBundle), where the themes read it.
    static void setShared(std::shared_ptr<SettingsEnvironment> environment);

    // The open profile: the settings object its database provider holds, and its key.
    virtual std::shared_ptr<BaseSettingsHandler> openProfileSettingsHandler();
    virtual std::optional<std::string> openProfilePrimaryKey();
    // The open profile's transactions that are not deleted and not of a system type (the
    // transaction logic's count); 0 without an open profile or transaction logic.
    virtual int64_t openProfileTransactionsCount();
    // The profile opened last (the open one while one is open); "" when none.
    virtual std::string lastOpenedProfileKey();
    // Whether the open profile is shared with other users of the cloud service; NO until the
    // sharing layer answers.
    virtual bool isCurrentProfileShared() { return false; }
    // The provider's working copy of the repeat count; none without an open
    // profile.
    virtual std::optional<int64_t> openProfileRepeatTransactionsCount();
    virtual void setOpenProfileRepeatTransactionsCount(int64_t count);
    // The fixed locale of the provider's test mode, when it is in test mode.
    virtual std::optional<fnd::Locale> testModeLocale() { return std::nullopt; }

    // The profile list's system record and its write-back to the list's `service` row; without
    // a profile list, false and nothing written.
    virtual bool systemAutoUpdateCurrency();
    virtual void setSystemAutoUpdateCurrency(bool value);
    virtual bool systemUseiCloud();
    virtual void setSystemUseiCloud(bool value);
    virtual void updateSystemInfo();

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
