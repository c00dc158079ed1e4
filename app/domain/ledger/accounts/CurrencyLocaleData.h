#pragma once

#include <memory>
#include <string>
#include <vector>

namespace orv {

// The platform's locale data the currency catalogue is built from, behind one small interface
// so that a fixed catalogue can stand in for the platform's. Locales are named by identifier.
class CurrencyLocaleData {
public:
    virtual ~CurrencyLocaleData() = default;

    // The ISO currency codes the platform knows, in its order.
    virtual std::vector<std::string> ISOCurrencyCodes() = 0;
    // Every locale the platform offers, in its order.
    virtual std::vector<std::string> availableLocaleIdentifiers() = 0;
    // The locale amounts and dates are formatted with.
    virtual std::string currentLocaleIdentifier() = 0;
    // A locale's own currency and its symbol of it; empty without a region.
    virtual std::string currencyCode(const std::string& locale) = 0;
    virtual std::string currencySymbol(const std::string& locale) = 0;
    // A locale's name and symbol of any currency; the code itself when it has none.
    virtual std::string displayNameForCurrencyCode(const std::string& locale,
                                                   const std::string& code) = 0;
    virtual std::string displayNameForCurrencySymbol(const std::string& locale,
                                                     const std::string& code) = 0;
    // The interface language's text of `key` in "Localizable"; the key itself when untranslated.
    virtual std::string localizedString(const std::string& key) = 0;
    // The edition of the data ("ICU 72.1 CLDR 42.0" for the platform's): symbols worked out
    // from it stay true, and are kept across starts, while it is the same. Empty for data
    // without an edition: what is worked out from it is kept in memory only.
    virtual std::string dataVersion() { return {}; }

    // The platform's data (over fnd::Locale and the interface bundle) unless replaced;
    // replacing it forgets the symbols worked out from the former data in this process.
    static std::shared_ptr<CurrencyLocaleData> shared();
    static void setShared(std::shared_ptr<CurrencyLocaleData> data);
};

}  // namespace orv
