/*
 * Works out which language the interface shows and keeps the matching text bundle and locale in
 * step with it. The language is the stored choice or, without one, the best match between the
 * preferred languages and the .lproj folders that hold the "Localizable" table. The chosen bundle
 * and the English one are cached in globals under one mutex, while the choice and the locale
 * identifier live in the settings stores. A language change passes through in a fixed order: store
 * the code, reload the bundle, recompute the locale, then notify.
 */
#include "app/core/settings/InterfaceLanguage.h"

#include <unicode/uloc.h>

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/foundation/text/OVStringUtils.h"
#include "app/core/settings/SettingsEnvironment.h"
#include "app/core/settings/SettingsStores.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/foundation/UserDefaults.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDefaultLanguage = "en";
// Six characters long; localizationsWithTable counts on that length when it cuts the suffix off.
constexpr const char* kLprojSuffix = ".lproj";
constexpr const char* kSettingsBundleName = "Settings.bundle";
constexpr const char* kRootTable = "Root";

// One lock for the interface bundle, its loaded flag and the English bundle.
std::recursive_mutex gBundleMutex;
std::optional<OVLocalizedBundle> gInterfaceBundle;
// Cleared to force a reload while the old bundle may still be set; a cached bundle is used only
// when this is true as well.
bool gInterfaceBundleLoaded = false;
std::optional<OVLocalizedBundle> gEnglishBundle;

std::shared_ptr<const fnd::Bundle> applicationBundle() {
    return SettingsEnvironment::shared()->applicationBundle();
}

// Codes become part of a path, so a code has to be a single name: "zh-Hant" passes, while "a/b" or
// an empty text would point to some other place than one localization folder.
bool isPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// Asks only for the folder, not for a table in it. setLanguage can therefore store a code for
// which localizedBundle() later finds no table and falls back to the whole bundle.
bool hasLocalizationDirectory(const fnd::Bundle& bundle, const std::string& code) {
    std::error_code ec;
    return isPlainName(code) && fs::is_directory(bundle.bundlePath() / (code + kLprojSuffix), ec);
}

bool hasTable(const fs::path& root, const std::string& code, const std::string& table) {
    std::error_code ec;
    return isPlainName(code) &&
           fs::is_regular_file(root / (code + kLprojSuffix) / (table + ".strings"), ec);
}

// The localizations of a bundle folder that hold `table`, by name.
std::vector<std::string> localizationsWithTable(const fs::path& root, const std::string& table) {
    std::vector<std::string> codes;
    std::error_code ec;
    // With the error code, a missing or unreadable folder ends the loop instead of throwing, and
    // the codes found so far are returned.
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The length check comes first: it keeps the subtraction from wrapping around and skips a
        // folder named just ".lproj", which would give an empty code.
        if (name.size() <= 6 || name.compare(name.size() - 6, 6, kLprojSuffix) != 0) {
            continue;
        }
        std::string code = name.substr(0, name.size() - 6);
        if (hasTable(root, code, table)) {
            codes.push_back(std::move(code));
        }
    }
    // Directory order is unspecified. Sorting makes the result repeatable, which matters to
    // bestLocalization's last resort and to currentLanguageKey(), as both take the first fit.
    std::sort(codes.begin(), codes.end());
    return codes;
}

// Turns a language tag into the form ICU's locale functions take, for example "zh-Hant-TW" into
// "zh_Hant_TW". A text that cannot be converted is passed on unchanged.
std::string icuLocaleId(const std::string& tagOrId) {
    char id[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    int32_t parsed = 0;
    uloc_forLanguageTag(tagOrId.c_str(), id, sizeof id, &parsed, &status);
    if (U_FAILURE(status) || id[0] == '\0') {
        return tagOrId;
    }
    return id;
}

// The tag with its likely script and region added ("zh-TW" gives
// "zh-Hant-TW"), so that a device language finds the localization of its
// script.
std::string maximizedTag(const std::string& tag) {
    char maximal[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    uloc_addLikelySubtags(icuLocaleId(tag).c_str(), maximal, sizeof maximal, &status);
    if (U_FAILURE(status)) {
        return tag;
    }
    char out[ULOC_FULLNAME_CAPACITY] = {};
    // The non-strict mode leaves out parts that do not fit a tag instead of failing on them.
    uloc_toLanguageTag(maximal, out, sizeof out, false, &status);
    return U_FAILURE(status) ? tag : std::string(out);
}

// The localization among `available` the platform would pick for the
// preferred languages: the longest one that the language (or its maximal
// form) equals or begins with followed by "-"; else the development language.
std::string bestLocalization(const std::vector<std::string>& available,
                             const std::vector<std::string>& preferred,
                             const std::string& development) {
    // The order of the preferred languages counts more than the length of a match: the first
    // language with any match decides.
    for (const std::string& language : preferred) {
        // The language as given is tried before its maximal form. With "en", "zh-Hans" and
        // "zh-Hant" available, "zh-TW" matches nothing itself, but "zh-Hant-TW" then finds
        // "zh-Hant".
        for (const std::string& candidate : {language, maximizedTag(language)}) {
            std::string best;
            for (const std::string& code : available) {
                // The "-" must follow the shared beginning, so "fi" is not taken for "fil". With
                // both "pt" and "pt-BR" available, "pt-BR" matches both and the longer one wins.
                const bool matches =
                    candidate == code ||
                    (candidate.size() > code.size() &&
                     candidate.compare(0, code.size(), code) == 0 && candidate[code.size()] == '-');
                if (matches && code.size() > best.size()) {
                    best = code;
                }
            }
            if (!best.empty()) {
                return best;
            }
        }
    }
    // With nothing available the development language is answered although no table exists for it,
    // so localizedBundle() still checks for the table before using the result.
    if (std::find(available.begin(), available.end(), development) != available.end() ||
        available.empty()) {
        return development;
    }
    return available.front();
}

std::string developmentLanguage(const fnd::Bundle& bundle) {
    const std::string* region =
        bundle.objectForInfoDictionaryKey("CFBundleDevelopmentRegion").string();
    // A region that is missing, not a string or empty gives "en".
    return region != nullptr && !region->empty() ? *region : kDefaultLanguage;
}

// Leaves the stored choice out of account; callers look at that first.
std::string platformLocalization(const fnd::Bundle& bundle) {
    return bestLocalization(
        localizationsWithTable(bundle.bundlePath(), InterfaceLanguage::kLocalizableTable),
        SettingsEnvironment::shared()->preferredLanguages(), developmentLanguage(bundle));
}

OVLocalizedBundle wholeBundle(const std::shared_ptr<const fnd::Bundle>& bundle) {
    return OVLocalizedBundle(bundle, platformLocalization(*bundle), true);
}

// Empty when no preferred language is known. No localization code is a prefix of the empty text,
// so hasLanguage() then answers false.
std::string deviceLanguage() {
    auto languages = SettingsEnvironment::shared()->preferredLanguages();
    return languages.empty() ? std::string() : languages.front();
}

// The language's name in itself ("Deutsch"), none when ICU knows none.
std::optional<std::string> ownDisplayName(const std::string& code) {
    const std::string id = icuLocaleId(code);
    UChar name[256] = {};
    UErrorCode status = U_ZERO_ERROR;
    // The same id is passed twice: as the language to name and as the language to name it in.
    const int32_t length = uloc_getDisplayName(id.c_str(), id.c_str(), name, 256, &status);
    if (U_FAILURE(status) || length <= 0) {
        return std::nullopt;
    }
    // Built from the returned length, so the text need not be terminated in the buffer.
    std::string text = fnd::UnicodeString::utf8(std::u16string_view(name, length));
    // Without data ICU answers the identifier itself.
    if (text.empty() || text == id || text == code) {
        return std::nullopt;
    }
    return OVStringUtils::stringByCapitalizedFirstLetter(text);
}

// A missing or unreadable resource gives a null value, which localeOfLanguagesEntry treats as a
// list without the language.
fnd::Value languagesList() {
    auto bundle = applicationBundle();
    auto path = bundle->pathForResource(InterfaceLanguage::kLanguagesResource, "plist");
    if (!path) {
        return {};
    }
    auto read = fnd::PropertyList::readFile(*path);
    return read.ok() ? std::move(read).value() : fnd::Value();
}

std::optional<fnd::Locale> localeOfLanguagesEntry(const std::string& language) {
    const fnd::Value list = languagesList();
    const fnd::Value* entry = list.find(language);
    // The locale identifier is the third element of an entry, so shorter arrays are refused before
    // it is read.
    if (entry == nullptr || !entry->isArray() || entry->array()->size() < 3) {
        return std::nullopt;
    }
    const std::string* identifier = (*entry->array())[2].string();
    if (identifier == nullptr || identifier->empty()) {
        return std::nullopt;
    }
    return fnd::Locale(*identifier);
}

}  // namespace

std::string InterfaceLanguage::currentLanguage() {
    // The stored code is returned without checking that its localization still exists; those who
    // need the table check for it themselves.
    if (auto stored = SettingsStores::get(kLocalizedBundle)) {
        return *stored;
    }
    return platformLocalization(*applicationBundle());
}

void InterfaceLanguage::setLanguage(const std::string& code) {
    {
        // localizedBundle() below takes this lock again on the same thread, which is why the mutex
        // is recursive. The block ends before the locale is updated and observers are called, so
        // neither runs under the lock.
        std::lock_guard lock(gBundleMutex);
        auto bundle = applicationBundle();
        if (hasLocalizationDirectory(*bundle, code)) {
            SettingsStores::set(kLocalizedBundle, code);
            // Without clearing the flag the next call would return the bundle of the previous
            // language.
            gInterfaceBundleLoaded = false;
            localizedBundle();
        } else {
            // The stored choice is not touched, so currentLanguage() keeps its earlier answer even
            // though the texts now come from the whole bundle.
            gInterfaceBundle = wholeBundle(bundle);
        }
    }
    // Comes before the notice so that observers already read the new locale and language.
    updateCurrentLocale();
    fnd::NotificationCenter::defaultCenter().post(kChangeLanguageNotification);
}

std::vector<std::string> InterfaceLanguage::allLanguages() {
    return localizationsWithTable(applicationBundle()->bundlePath(), kLocalizableTable);
}

fnd::Value::Array InterfaceLanguage::allLocalizedArray() {
    fnd::Value::Array result;
    for (const std::string& code : allLanguages()) {
        // A localization ICU cannot name is left out, and hasLanguage(), which searches this list,
        // does not find it either.
        if (auto name = ownDisplayName(code)) {
            result.push_back(fnd::Value::dictionary({{"key", code}, {"name", *name}}));
        }
    }
    return result;
}

// Maps the current language to a listed code: "en-GB" gives "en" when only "en" is carried. The
// first prefix in name order is taken, and the language itself is returned when none fits.
std::string InterfaceLanguage::currentLanguageKey() {
    const std::string current = currentLanguage();
    for (const std::string& code : allLanguages()) {
        if (isLanguagesEqual(code, current)) {
            return code;
        }
    }
    return current;
}

std::string InterfaceLanguage::currentLanguageName() {
    const std::string key = currentLanguageKey();
    return ownDisplayName(key).value_or(key);
}

bool InterfaceLanguage::hasLanguage(const std::string& code) {
    for (const fnd::Value& entry : allLocalizedArray()) {
        // The listed code goes first because the comparison is one-way: a carried "en" serves
        // "en-GB", not the reverse.
        if (isLanguagesEqual(entry["key"].stringOr({}), code)) {
            return true;
        }
    }
    return false;
}

bool InterfaceLanguage::hasLanguage() {
    return hasLanguage(deviceLanguage());
}

bool InterfaceLanguage::isLanguageEqualToDeviceLanguage() {
    // The interface language goes first, so "en" counts as equal on a device set to "en-GB".
    return isLanguagesEqual(currentLanguage(), deviceLanguage());
}

bool InterfaceLanguage::isLanguagesEqual(const std::string& language1,
                                         const std::string& language2) {
    // Compares plain characters and does not ask for a "-" after the prefix, as bestLocalization
    // does. The size check comes first because a longer text cannot be a prefix.
    return language2.size() >= language1.size() &&
           language2.compare(0, language1.size(), language1) == 0;
}

OVLocalizedBundle InterfaceLanguage::localizedBundle() {
    std::lock_guard lock(gBundleMutex);
    if (gInterfaceBundleLoaded && gInterfaceBundle) {
        return *gInterfaceBundle;
    }
    gInterfaceBundleLoaded = true;
    auto bundle = applicationBundle();
    const auto stored = SettingsStores::get(kLocalizedBundle);
    const std::string language = stored ? *stored : platformLocalization(*bundle);
    gInterfaceBundle.reset();
    // The table is checked again for a stored code too, since a code can be stored for a folder
    // without it.
    if (hasTable(bundle->bundlePath(), language, kLocalizableTable)) {
        gInterfaceBundle = OVLocalizedBundle(bundle, language, false);
    }
    if (!gInterfaceBundle) {
        gInterfaceBundle = wholeBundle(bundle);
    }
    // Returned as a copy made under the lock, so a later reload does not change what the caller
    // holds.
    return *gInterfaceBundle;
}

std::optional<OVLocalizedBundle> InterfaceLanguage::localizedBundle_en() {
    std::lock_guard lock(gBundleMutex);
    // Only a bundle that was found is kept; without English texts each call looks for the table
    // again.
    if (!gEnglishBundle) {
        gEnglishBundle = localizedBundleForLanguage(kDefaultLanguage);
    }
    return gEnglishBundle;
}

// Touches neither the cache nor the stored choice, so any carried language can be read without
// switching the interface.
std::optional<OVLocalizedBundle> InterfaceLanguage::localizedBundleForLanguage(
    const std::string& code) {
    auto bundle = applicationBundle();
    if (!hasTable(bundle->bundlePath(), code, kLocalizableTable)) {
        return std::nullopt;
    }
    return OVLocalizedBundle(bundle, code, false);
}

OVLocalizedBundle InterfaceLanguage::localizedSettingsBundle() {
    auto settings = std::make_shared<const fnd::Bundle>(applicationBundle()->bundlePath() /
                                                        kSettingsBundleName);
    const std::string language = currentLanguage();
    if (hasTable(settings->bundlePath(), language, kRootTable)) {
        return OVLocalizedBundle(settings, language, false);
    }
    // The fallback language is read from the settings bundle's own information, not from the
    // application's.
    return OVLocalizedBundle(settings, developmentLanguage(*settings), true);
}

std::string InterfaceLanguage::localizedString(const std::string& key) {
    return localizedBundle().localizedString(key, {}, kLocalizableTable);
}

bool InterfaceLanguage::hasLocalizedString(const std::string& key) {
    // Two different fallbacks: only an entry of the table answers the same to both.
    const auto& bundle = localizedBundle();
    // A missing key gives "\x01" and "\x02", which differ; an entry "Done" gives "Done" twice. A
    // single fallback could not be told apart from an entry with the same text.
    return bundle.localizedString(key, "\x01", kLocalizableTable) ==
           bundle.localizedString(key, "\x02", kLocalizableTable);
}

void InterfaceLanguage::updateCurrentLocale() {
    // The list's locale is used only when the interface differs from a device language that the
    // application also carries. A device on "de-DE" with the interface in "en" takes the "en"
    // entry; if "de" were not carried, the platform's locale would stay.
    if (!isLanguageEqualToDeviceLanguage() && hasLanguage()) {
        const std::string language = currentLanguage();
        std::optional<fnd::Locale> locale = localeOfLanguagesEntry(language);
        if (locale && locale->countryCode().empty()) {
            // A locale without a region has no currency; the Chinese scripts
            // take the region that uses them.
            if (language == "zh-Hant") {
                locale = fnd::Locale("zh-Hant-HK");
            } else if (language == "zh-Hans") {
                locale = fnd::Locale("zh-Hans-CN");
            }
        }
        // A language without a usable entry in the list also falls back to the platform's locale.
        setCurrentLocale(locale ? *locale : fnd::Locale::currentLocale());
    } else {
        setCurrentLocale(fnd::Locale::currentLocale());
    }
    setOuterLanguage(currentLanguage());
}

void InterfaceLanguage::setCurrentLocale(const std::optional<fnd::Locale>& locale) {
    if (!locale) {
        return;
    }
    // Stored before the context update and the notice, so that whoever reacts to them reads the
    // new identifier from currentLocale().
    SettingsStores::set(kCurrentLocaleIdentifier, locale->localeIdentifier());
    SettingsEnvironment::shared()->updateApplicationContextIfNeeded();
    postNotificationCurrentLocaleChanged();
}

void InterfaceLanguage::postNotificationCurrentLocaleChanged() {
    fnd::DispatchQueue::main().async(
        [] { fnd::NotificationCenter::defaultCenter().post(kCurrentLocaleDidChangeNotification); });
}

fnd::Locale InterfaceLanguage::currentLocale() {
    // A test locale takes precedence over the stored one and leaves the store unread.
    if (auto testLocale = SettingsEnvironment::shared()->testModeLocale()) {
        return *testLocale;
    }
    auto stored = SettingsStores::get(kCurrentLocaleIdentifier);
    if (!stored || stored->empty()) {
        return fnd::Locale::currentLocale();
    }
    fnd::Locale platform = fnd::Locale::currentLocale();
    fnd::Locale chosen(*stored);
    // When both are equal the platform's own object is returned instead of the one rebuilt from
    // the identifier.
    return chosen == platform ? platform : chosen;
}

std::string InterfaceLanguage::currentLocaleString() {
    const fnd::Locale locale = currentLocale();
    // Only the language and country codes go into the text, so this is not always the identifier
    // that was stored.
    return fnd::Locale::localeIdentifierFromComponents(locale.languageCode(), locale.countryCode());
}

void InterfaceLanguage::setNeedsReloadLocalizedBundle() {
    std::lock_guard lock(gBundleMutex);
    // The old bundle stays in place until localizedBundle() replaces it, and the English bundle is
    // kept.
    gInterfaceBundleLoaded = false;
}

void InterfaceLanguage::resetLocalizedBundles() {
    std::lock_guard lock(gBundleMutex);
    gInterfaceBundle.reset();
    gInterfaceBundleLoaded = false;
    // The cached bundles hold on to the application bundle they were built from, so after a change
    // of environment the English one has to go as well.
    gEnglishBundle.reset();
}

}  // namespace orv
