/*
 * Answers the currency catalogue's questions about locales from ICU-backed locale objects and the
 * interface bundle, and holds the one data source that the process shares. Questions about a given
 * locale go through a cache of locale objects, filled on first use. The shared source is created
 * when first asked for and can be swapped at run time, which also drops the symbols worked out
 * from the former one. The cache and the shared pointer each have their own mutex.
 */
#include "app/domain/ledger/accounts/CurrencyLocaleData.h"

#include <map>
#include <mutex>

#include <unicode/ulocdata.h>
#include <unicode/uversion.h>

#include "app/domain/ledger/accounts/CurrencySymbols.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "platform/foundation/Locale.h"

namespace orv {

namespace currency_locale_data {

// The platform's data: fnd::Locale over ICU, the interface bundle's string table.
class PlatformCurrencyLocaleData : public CurrencyLocaleData {
public:
    std::vector<std::string> ISOCurrencyCodes() override { return fnd::Locale::ISOCurrencyCodes(); }
    std::vector<std::string> availableLocaleIdentifiers() override {
        return fnd::Locale::availableLocaleIdentifiers();
    }
    std::string currentLocaleIdentifier() override {
        return InterfaceLanguage::currentLocale().localeIdentifier();
    }
    std::string currencyCode(const std::string& locale) override {
        return localeNamed(locale).currencyCode();
    }
    std::string currencySymbol(const std::string& locale) override {
        return localeNamed(locale).currencySymbol();
    }
    std::string displayNameForCurrencyCode(const std::string& locale,
                                           const std::string& code) override {
        return localeNamed(locale).displayNameForCurrencyCode(code);
    }
    std::string displayNameForCurrencySymbol(const std::string& locale,
                                             const std::string& code) override {
        return localeNamed(locale).displayNameForCurrencySymbol(code);
    }
    std::string localizedString(const std::string& key) override {
        return InterfaceLanguage::localizedBundle().localizedString(key, "", "Localizable");
    }
    // Built once per process, as "ICU 72.1 CLDR 42.0" for example. If ICU cannot give the CLDR
    // version, the edition is the ICU part alone, so it is never empty.
    std::string dataVersion() override {
        static const std::string version = [] {
            char text[U_MAX_VERSION_STRING_LENGTH] = {};
            UVersionInfo info;
            u_getVersion(info);
            u_versionToString(info, text);
            std::string edition = std::string("ICU ") + text;
            // ICU calls return at once when handed a failure status, so it has to start as
            // U_ZERO_ERROR.
            UErrorCode status = U_ZERO_ERROR;
            ulocdata_getCLDRVersion(info, &status);
            if (U_SUCCESS(status)) {
                u_versionToString(info, text);
                edition += std::string(" CLDR ") + text;
            }
            return edition;
        }();
        return version;
    }

private:
    // Locales are made once: the catalogue asks every locale about every code.
    fnd::Locale localeNamed(const std::string& identifier) {
        // Held through lookup, creation and the copy for the caller, so two threads asking for a
        // new identifier make only one locale.
        std::lock_guard lock(mutex_);
        auto found = locales_.find(identifier);
        if (found == locales_.end()) {
            found = locales_.emplace(identifier, fnd::Locale(identifier)).first;
        }
        return found->second;
    }

    std::mutex mutex_;
    std::map<std::string, fnd::Locale, std::less<>> locales_;
};

struct SharedLocaleData {
    std::mutex mutex;
    std::shared_ptr<CurrencyLocaleData> data;
};

// A function-local static is built on first call, so use during static initialisation elsewhere is
// fine.
SharedLocaleData& sharedLocaleData() {
    static SharedLocaleData shared;
    return shared;
}

}  // namespace currency_locale_data

std::shared_ptr<CurrencyLocaleData> CurrencyLocaleData::shared() {
    auto& shared = currency_locale_data::sharedLocaleData();
    std::lock_guard lock(shared.mutex);
    // Also true after setShared(nullptr): the next caller gets a new platform source with an empty
    // locale cache.
    if (!shared.data) {
        shared.data = std::make_shared<currency_locale_data::PlatformCurrencyLocaleData>();
    }
    return shared.data;
}

// Callers still holding the former pointer keep that object alive and go on reading it.
void CurrencyLocaleData::setShared(std::shared_ptr<CurrencyLocaleData> data) {
    {
        auto& shared = currency_locale_data::sharedLocaleData();
        std::lock_guard lock(shared.mutex);
        shared.data = std::move(data);
    }
    // Runs after the swap, so symbols cached from the former data up to then go too, and outside
    // the lock, since the mutex is not recursive and a call to shared() under it would deadlock.
    CurrencySymbols::forgetWorkedOutSymbols();
}

}  // namespace orv
