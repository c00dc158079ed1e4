#pragma once

#include <memory>
#include <set>
#include <string>

namespace orv {

// What separators an amount batch may use and the locale that decides when the batch shows
// none. Immutable once made.
class OVNumberParserConfiguration {
public:
    using StringSet = std::set<std::string>;

    // The separators of every locale ICU offers (collected once per process and shared), with
    // the grouping marks ",", ".", "'", "’", U+00A0 and U+202F.
    explicit OVNumberParserConfiguration(std::string preferredLocale);
    OVNumberParserConfiguration(std::string preferredLocale, StringSet possibleDecimalSeparators,
                                StringSet possibleGroupingSeparators);

    static std::shared_ptr<const OVNumberParserConfiguration>
    initWithDefaultSeparatorsAndPreferredLocale(const std::string& preferredLocale);

    const std::string& preferredLocale() const { return preferredLocale_; }
    const StringSet& possibleDecimalSeparators() const { return *possibleDecimalSeparators_; }
    const StringSet& possibleGroupingSeparators() const { return *possibleGroupingSeparators_; }

    // The decimal and grouping separators of a locale (ICU's number symbols).
    static std::string decimalSeparatorOfLocale(const std::string& localeIdentifier);
    static std::string groupingSeparatorOfLocale(const std::string& localeIdentifier);

private:
    std::string preferredLocale_;
    std::shared_ptr<const StringSet> possibleDecimalSeparators_;
    std::shared_ptr<const StringSet> possibleGroupingSeparators_;
};

}  // namespace orv
