#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fnd {

// Posted when the platform's current locale changed (the user changed the
// region or language of the device).
inline constexpr const char* kCurrentLocaleDidChangeNotification =
    "NSCurrentLocaleDidChangeNotification";

// A language and region with optional keywords ("en_US",
// "ja_JP@calendar=japanese"). A value type; equal when the canonical
// identifiers are equal.
class Locale {
public:
    // Accepts both "en_US" and the language-tag form "en-US"; the identifier
    // is kept in its canonical form ("en_US").
    explicit Locale(const std::string& identifier);

    // The platform's current locale: the one set for the process, else the
    // environment's (LC_ALL, LC_TIME, LANG), else "en_US_POSIX".
    static Locale currentLocale();
    static void setCurrentLocale(const Locale& locale);
    static void resetCurrentLocale();
    // Changes with every set/reset of the current locale.
    static uint64_t currentLocaleGeneration();

    // "ja" and "JP" give "ja_JP"; an empty country gives the language alone.
    static std::string localeIdentifierFromComponents(const std::string& languageCode,
                                                      const std::string& countryCode);

    const std::string& localeIdentifier() const;
    std::string languageCode() const;
    // Empty when the locale names no region.
    std::string countryCode() const;
    // "gregorian", "japanese", "buddhist", ...: the keyword or the region's
    // default calendar.
    std::string calendarIdentifier() const;
    // 1 = Sunday ... 7 = Saturday, as the region has it.
    int64_t firstWeekday() const;

    // Currencies. The ISO 4217 codes the platform knows, current and historic, in code order.
    static std::vector<std::string> ISOCurrencyCodes();
    // The identifiers of every locale the platform offers, in the platform's order.
    static std::vector<std::string> availableLocaleIdentifiers();
    // The region's currency ("EUR" for de_DE); empty for a locale that names no region.
    std::string currencyCode() const;
    // This locale's symbol of its own currency ("$" for en_US); empty without a currency.
    std::string currencySymbol() const;
    // A currency's name in this locale's language ("US Dollar"); the code itself when the
    // platform has none.
    std::string displayNameForCurrencyCode(const std::string& code) const;
    // This locale's symbol of a currency ("$" for USD in en_US, "US$" in en_AU); the code itself
    // when the platform has none.
    std::string displayNameForCurrencySymbol(const std::string& code) const;

    friend bool operator==(const Locale& a, const Locale& b) {
        return a.localeIdentifier() == b.localeIdentifier();
    }

    struct Impl;
    const Impl& impl() const { return *impl_; }

private:
    std::shared_ptr<const Impl> impl_;
};

}  // namespace fnd
