#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/core/foundation/objects/NotificationNames.h"
#include "app/core/settings/OVLocalizedBundle.h"
#include "app/core/settings/SettingsKey.h"
#include "app/core/settings/SettingsStores.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Value.h"

// The keys of the language, each declared once (see SettingsKey).
// clang-format off
#define ORV_INTERFACE_LANGUAGE_KEYS(KEY)                                                           \
    /* The language chosen in the application; absent until one is chosen */                      \
    KEY(kLocalizedBundle, std::optional<std::string>, inner("localizedBundle"))                    \
    /* The language last agreed with the Settings application, and the one shown there */        \
    KEY(kLocaleLanguage, std::string, inner("LocaleLanguage").byDefault("en"))                     \
    KEY(kOuterLanguage, std::string, outer("OuterLanguage").byDefault("en"))                       \
    KEY(kCurrentLocaleIdentifier, std::optional<std::string>, inner("currentLocaleIdentifier"))
// clang-format on

namespace orv {

// The interface language and the current locale, independent of the device
// language: the language chosen in the application or in the platform's
// Settings application, the localizations the application carries, the
// process-wide interface bundle every localized text comes from, and the
// locale of amounts and dates. Class operations of the settings
// (BaseSettingsHandler derives from this class).
class InterfaceLanguage {
public:
    ORV_SETTINGS_KEYS(ORV_INTERFACE_LANGUAGE_KEYS)

    static constexpr const char* kLocalizedBundleKey = kLocalizedBundle.name;
    static constexpr const char* kCurrentLocaleIdentifierKey = kCurrentLocaleIdentifier.name;
    static constexpr const char* kLocalizableTable = "Localizable";
    static constexpr const char* kLanguagesResource = "languages";
    static constexpr const char* kChangeLanguageNotification = "changeLanguage";
    static constexpr NotificationName kCurrentLocaleDidChangeNotification =
        notifications::kOVCurrentLocaleDidChangeNotification;

    // The stored choice, else the platform's best match of the preferred
    // languages among allLanguages().
    static std::string currentLanguage();
    // Stores `code` when the application has a localization directory for
    // it and reloads the interface bundle; else the interface bundle becomes
    // the whole bundle. Then recomputes the locale and posts "changeLanguage".
    static void setLanguage(const std::string& code);
    // The localizations that hold the "Localizable" table, in bundle order.
    static std::vector<std::string> allLanguages();
    // One dictionary per such localization that has a display name: "key"
    // the code, "name" the language's own name, first letter upper-cased.
    static fnd::Value::Array allLocalizedArray();
    static std::string currentLanguageKey();
    static std::string currentLanguageName();
    // Whether some localization is a prefix (isLanguagesEqual) of `code`.
    static bool hasLanguage(const std::string& code);
    // hasLanguage of the device language (the first preferred language).
    static bool hasLanguage();
    static bool isLanguageEqualToDeviceLanguage();
    // True when `language2` begins with `language1` (exact, case-sensitive).
    // One-way: "en" matches "en-GB", "en-GB" does not match "en"; the empty
    // text matches everything.
    static bool isLanguagesEqual(const std::string& language1, const std::string& language2);

    // The interface bundle, loaded on first use and kept until setLanguage
    // or a reload mark. Never fails: the whole bundle when the chosen
    // localization has no "Localizable" table.
    static OVLocalizedBundle localizedBundle();
    static std::optional<OVLocalizedBundle> localizedBundle_en();
    static std::optional<OVLocalizedBundle> localizedBundleForLanguage(const std::string& code);
    // The "Root" table of the settings bundle for currentLanguage(), else the
    // settings bundle itself.
    static OVLocalizedBundle localizedSettingsBundle();
    // The interface bundle's text of `key` in the "Localizable" table.
    static std::string localizedString(const std::string& key);
    // True when the chosen language's table "Localizable" has an entry for `key`.
    static bool hasLocalizedString(const std::string& key);

    // Chooses the current locale from the interface and device languages,
    // then shows the language in the outer store.
    static void updateCurrentLocale();
    // Stores the locale's identifier and announces it; nothing for none.
    static void setCurrentLocale(const std::optional<fnd::Locale>& locale);
    // Posts kCurrentLocaleDidChangeNotification asynchronously on the main
    // queue.
    static void postNotificationCurrentLocaleChanged();
    static fnd::Locale currentLocale();
    static std::string currentLocaleString();

    // The language last agreed with the Settings application ("en" by
    // default), and the one shown there. None is ignored by the setters.
    static std::string localeLanguage() { return SettingsStores::get(kLocaleLanguage); }
    static void setLocaleLanguage(const std::optional<std::string>& language) {
        if (language) {
            SettingsStores::set(kLocaleLanguage, *language);
        }
    }
    static std::string outerLanguage() { return SettingsStores::get(kOuterLanguage); }
    static void setOuterLanguage(const std::optional<std::string>& language) {
        if (language) {
            SettingsStores::set(kOuterLanguage, *language);
        }
    }

    // Marks the interface bundle for reloading at its next use.
    static void setNeedsReloadLocalizedBundle();
    // Forgets the cached bundles (tests, and after the environment changed).
    static void resetLocalizedBundles();

protected:
    InterfaceLanguage() = default;
    ~InterfaceLanguage() = default;
};

}  // namespace orv
