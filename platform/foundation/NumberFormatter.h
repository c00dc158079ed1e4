#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace fnd {

// Formats and parses numbers in a locale's conventions (ICU underneath).
// Like the platform's formatter it is not thread-safe: one thread at a time,
// or a lock around it. Making the underlying formatter is the costly part:
// digits, rounding and grouping are changed in place, and setting a value the
// formatter already has changes nothing, so a cached formatter may be
// reconfigured on every use.
class NumberFormatter {
public:
    enum class Style { None, Decimal, Currency, Percent, CurrencyISOCode, CurrencyAccounting };
    enum class RoundingMode { Ceiling, Floor, Down, Up, HalfEven, HalfDown, HalfUp };

    NumberFormatter();
    ~NumberFormatter();
    NumberFormatter(const NumberFormatter& other);
    NumberFormatter& operator=(const NumberFormatter& other);

    // Locale identifier ("en_US", "de-DE"); the empty text is the root locale.
    const std::string& localeIdentifier() const { return localeIdentifier_; }
    void setLocaleIdentifier(std::string identifier);
    Style numberStyle() const { return style_; }
    void setNumberStyle(Style style);
    void setMinimumFractionDigits(int digits);
    void setMaximumFractionDigits(int digits);
    int minimumFractionDigits() const;
    int maximumFractionDigits() const;
    RoundingMode roundingMode() const { return roundingMode_; }
    void setRoundingMode(RoundingMode mode);
    bool usesGroupingSeparator() const;
    void setUsesGroupingSeparator(bool uses);
    // Shows the decimal separator even when no fraction digit follows ("12.").
    bool alwaysShowsDecimalSeparator() const { return alwaysShowsDecimalSeparator_; }
    void setAlwaysShowsDecimalSeparator(bool shows);
    // ISO 4217 code of the currency styles; the locale's own when empty.
    void setCurrencyCode(std::string code);
    std::string currencyCode() const;
    // Replaces the symbol the currency styles print; the empty text prints none.
    // Until set, the currency's own symbol is printed.
    void setCurrencySymbol(std::string symbol);
    // Rounds to multiples of the increment (0: none). An increment finer than
    // half the last allowed fraction digit is ignored, as ICU does.
    void setRoundingIncrement(double increment);
    double roundingIncrement() const { return roundingIncrement_; }
    // Replaces the percent sign the percent style prints.
    void setPercentSymbol(std::string symbol);
    // The pattern of positive numbers ("0.00%"); negative numbers are written
    // as the positive form behind a minus sign. Only the pattern's first
    // section is read. Fraction digits and grouping set later still apply.
    void setPositiveFormat(std::string pattern);

    std::string stringFromNumber(double number) const;
    // The number the whole text spells in this format, or none.
    std::optional<double> numberFromString(std::string_view text) const;

    std::string decimalSeparator() const;
    std::string groupingSeparator() const;
    std::string currencySymbol() const;
    std::string positivePrefix() const;
    std::string negativePrefix() const;
    std::string negativeSuffix() const;

    // The decimal separator of a locale ("." for the root locale).
    static std::string decimalSeparatorForLocale(const std::string& localeIdentifier);

private:
    struct Impl;
    Impl& format() const;
    void invalidate();
    // Applies digits, grouping and rounding to a made formatter.
    void applyAdjustments() const;

    std::string localeIdentifier_;
    Style style_ = Style::None;
    std::optional<int> minimumFractionDigits_;
    std::optional<int> maximumFractionDigits_;
    RoundingMode roundingMode_ = RoundingMode::HalfEven;
    std::optional<bool> usesGrouping_;
    bool alwaysShowsDecimalSeparator_ = false;
    std::string currencyCode_;
    std::optional<std::string> currencySymbol_;
    double roundingIncrement_ = 0;
    std::optional<std::string> percentSymbol_;
    std::string positiveFormat_;
    mutable std::unique_ptr<Impl> impl_;
};

}  // namespace fnd
