/*
 * Formats and parses numbers by way of ICU's DecimalFormat. The setters record settings in the
 * fields; format() builds the ICU object from them at the first call that needs it and keeps it in
 * impl_. A setting that can be written onto a live object goes through applyAdjustments(), while a
 * change of locale, style, pattern, currency or symbols calls invalidate(), and the next use
 * builds anew. Getters such as minimumFractionDigits() ask the built object, so they report the
 * locale's or the pattern's value where nothing was set.
 */
#include "platform/foundation/NumberFormatter.h"

#include <map>
#include <mutex>

#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include "platform/foundation/IcuBridge.h"

namespace fnd {

namespace {

UNumberFormatStyle icuStyle(NumberFormatter::Style style) {
    switch (style) {
        case NumberFormatter::Style::None:
        case NumberFormatter::Style::Decimal:
            return UNUM_DECIMAL;
        case NumberFormatter::Style::Currency:
            return UNUM_CURRENCY;
        case NumberFormatter::Style::Percent:
            return UNUM_PERCENT;
        case NumberFormatter::Style::CurrencyISOCode:
            return UNUM_CURRENCY_ISO;
        case NumberFormatter::Style::CurrencyAccounting:
            return UNUM_CURRENCY_ACCOUNTING;
    }
    return UNUM_DECIMAL;
}

// The directed modes differ on negative numbers: -1.5 cut to no fraction digits gives -1 with
// Ceiling and Down, -2 with Floor and Up. The half modes differ only on ties: 2.5 becomes 2 with
// HalfEven and HalfDown, 3 with HalfUp.
icu::DecimalFormat::ERoundingMode icuRounding(NumberFormatter::RoundingMode mode) {
    using M = NumberFormatter::RoundingMode;
    switch (mode) {
        case M::Ceiling:
            return icu::DecimalFormat::kRoundCeiling;
        case M::Floor:
            return icu::DecimalFormat::kRoundFloor;
        case M::Down:
            return icu::DecimalFormat::kRoundDown;
        case M::Up:
            return icu::DecimalFormat::kRoundUp;
        case M::HalfEven:
            return icu::DecimalFormat::kRoundHalfEven;
        case M::HalfDown:
            return icu::DecimalFormat::kRoundHalfDown;
        case M::HalfUp:
            return icu::DecimalFormat::kRoundHalfUp;
    }
    return icu::DecimalFormat::kRoundHalfEven;
}

// Decides whether the currency code and symbol are applied and whether the monetary separators are
// read, so a new currency style has to be added here as well as in icuStyle().
bool isCurrency(NumberFormatter::Style style) {
    return style == NumberFormatter::Style::Currency ||
           style == NumberFormatter::Style::CurrencyISOCode ||
           style == NumberFormatter::Style::CurrencyAccounting;
}

}  // namespace

struct NumberFormatter::Impl {
    std::unique_ptr<icu::DecimalFormat> format;
};

NumberFormatter::NumberFormatter() = default;
NumberFormatter::~NumberFormatter() = default;

// Leaves impl_ out, so the copy shares no ICU object with its source and builds one at its first
// use. A new setting has to be added here and in operator= by hand, or copies lose it.
NumberFormatter::NumberFormatter(const NumberFormatter& other)
    : localeIdentifier_(other.localeIdentifier_),
      style_(other.style_),
      minimumFractionDigits_(other.minimumFractionDigits_),
      maximumFractionDigits_(other.maximumFractionDigits_),
      roundingMode_(other.roundingMode_),
      usesGrouping_(other.usesGrouping_),
      alwaysShowsDecimalSeparator_(other.alwaysShowsDecimalSeparator_),
      currencyCode_(other.currencyCode_),
      currencySymbol_(other.currencySymbol_),
      roundingIncrement_(other.roundingIncrement_),
      percentSymbol_(other.percentSymbol_),
      positiveFormat_(other.positiveFormat_) {}

NumberFormatter& NumberFormatter::operator=(const NumberFormatter& other) {
    if (this == &other) {
        return *this;
    }
    localeIdentifier_ = other.localeIdentifier_;
    style_ = other.style_;
    minimumFractionDigits_ = other.minimumFractionDigits_;
    maximumFractionDigits_ = other.maximumFractionDigits_;
    roundingMode_ = other.roundingMode_;
    usesGrouping_ = other.usesGrouping_;
    alwaysShowsDecimalSeparator_ = other.alwaysShowsDecimalSeparator_;
    currencyCode_ = other.currencyCode_;
    currencySymbol_ = other.currencySymbol_;
    roundingIncrement_ = other.roundingIncrement_;
    percentSymbol_ = other.percentSymbol_;
    positiveFormat_ = other.positiveFormat_;
    invalidate();
    return *this;
}

void NumberFormatter::invalidate() {
    impl_.reset();
}

void NumberFormatter::setLocaleIdentifier(std::string identifier) {
    if (identifier == localeIdentifier_) {
        return;
    }
    localeIdentifier_ = std::move(identifier);
    invalidate();
}

void NumberFormatter::setNumberStyle(Style style) {
    if (style == style_) {
        return;
    }
    style_ = style;
    invalidate();
}

void NumberFormatter::setAlwaysShowsDecimalSeparator(bool shows) {
    alwaysShowsDecimalSeparator_ = shows;
    applyAdjustments();
}

void NumberFormatter::setMinimumFractionDigits(int digits) {
    minimumFractionDigits_ = digits;
    // The latest call wins: with a maximum of 2, a minimum of 4 raises the maximum to 4. An unset
    // maximum stays unset, and ICU raises its own when the minimum is applied.
    if (maximumFractionDigits_ && *maximumFractionDigits_ < digits) {
        maximumFractionDigits_ = digits;
    }
    applyAdjustments();
}

void NumberFormatter::setMaximumFractionDigits(int digits) {
    maximumFractionDigits_ = digits;
    if (minimumFractionDigits_ && *minimumFractionDigits_ > digits) {
        minimumFractionDigits_ = digits;
    }
    applyAdjustments();
}

int NumberFormatter::minimumFractionDigits() const {
    return format().format->getMinimumFractionDigits();
}

int NumberFormatter::maximumFractionDigits() const {
    return format().format->getMaximumFractionDigits();
}

void NumberFormatter::setRoundingMode(RoundingMode mode) {
    roundingMode_ = mode;
    applyAdjustments();
}

void NumberFormatter::setRoundingIncrement(double increment) {
    // Zero turns increments off in ICU. With 0.05 and two fraction digits, 1.23 is printed as
    // 1.25.
    roundingIncrement_ = increment;
    applyAdjustments();
}

bool NumberFormatter::usesGroupingSeparator() const {
    return format().format->isGroupingUsed();
}

void NumberFormatter::setUsesGroupingSeparator(bool uses) {
    usesGrouping_ = uses;
    applyAdjustments();
}

void NumberFormatter::setCurrencyCode(std::string code) {
    if (code == currencyCode_) {
        return;
    }
    currencyCode_ = std::move(code);
    invalidate();
}

std::string NumberFormatter::currencyCode() const {
    return icu_bridge::toUtf8(icu::UnicodeString(format().format->getCurrency()));
}

void NumberFormatter::setCurrencySymbol(std::string symbol) {
    if (currencySymbol_ == symbol) {
        return;
    }
    currencySymbol_ = std::move(symbol);
    invalidate();
}

void NumberFormatter::setPercentSymbol(std::string symbol) {
    if (percentSymbol_ == symbol) {
        return;
    }
    percentSymbol_ = std::move(symbol);
    invalidate();
}

void NumberFormatter::setPositiveFormat(std::string pattern) {
    // In ICU patterns a semicolon parts the positive from the negative form, and only the first is
    // kept: "0.00;(0.00)" is stored as "0.00". The cut comes before the comparison, so a change
    // after the semicolon causes no rebuild.
    const size_t section = pattern.find(';');
    if (section != std::string::npos) {
        pattern.resize(section);
    }
    if (pattern == positiveFormat_) {
        return;
    }
    positiveFormat_ = std::move(pattern);
    invalidate();
}

void NumberFormatter::applyAdjustments() const {
    // Nothing is built yet: the fields already hold the settings, and format() calls this again
    // once impl_ is set.
    if (!impl_) {
        return;
    }
    icu::DecimalFormat& f = *impl_->format;
    // The optional settings are written only when set, so the locale's or the pattern's own values
    // stand otherwise. The rounding mode, increment and separator flag are written each time and
    // replace what the pattern brought.
    if (usesGrouping_) {
        f.setGroupingUsed(*usesGrouping_);
    }
    // The setters keep minimum <= maximum, so this order never crosses them.
    if (minimumFractionDigits_) {
        f.setMinimumFractionDigits(*minimumFractionDigits_);
    }
    if (maximumFractionDigits_) {
        f.setMaximumFractionDigits(*maximumFractionDigits_);
    }
    f.setRoundingMode(icuRounding(roundingMode_));
    f.setRoundingIncrement(roundingIncrement_);
    f.setDecimalSeparatorAlwaysShown(alwaysShowsDecimalSeparator_);
}

// Builds on first use, even for const callers, from the general to the particular, so that later
// steps override earlier ones and the caller's adjustments come last. The reference holds only
// until the next invalidate().
NumberFormatter::Impl& NumberFormatter::format() const {
    if (impl_) {
        return *impl_;
    }
    auto impl = std::make_unique<Impl>();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu_bridge::localeNamed(localeIdentifier_);
    std::unique_ptr<icu::NumberFormat> base(
        icu::NumberFormat::createInstance(locale, icuStyle(style_), status));
    auto* decimal = dynamic_cast<icu::DecimalFormat*>(base.get());
    if (U_FAILURE(status) || decimal == nullptr) {
        // ICU calls do nothing when handed a failed status, so it is cleared before the second
        // try.
        status = U_ZERO_ERROR;
        base.reset(icu::NumberFormat::createInstance(icu::Locale::getRoot(), UNUM_DECIMAL, status));
        decimal = dynamic_cast<icu::DecimalFormat*>(base.get());
    }
    // base and decimal point to the same object; base lets go first so that impl->format becomes
    // its single owner.
    base.release();
    impl->format.reset(decimal);
    icu::DecimalFormat& f = *impl->format;

    if (!positiveFormat_.empty()) {
        UErrorCode patternStatus = U_ZERO_ERROR;
        f.applyPattern(icu_bridge::toUnicode(positiveFormat_), patternStatus);
    }
    if (style_ == Style::None) {
        // The plain style: no grouping and no fraction digits unless asked.
        f.setGroupingUsed(false);
        // This is a starting value: a minimum of 2 set by the caller is applied afterwards and
        // makes ICU raise the maximum to 2, so 1.5 prints as 1.50.
        f.setMaximumFractionDigits(0);
    }
    if (isCurrency(style_) && !currencyCode_.empty()) {
        icu::UnicodeString code = icu_bridge::toUnicode(currencyCode_);
        UErrorCode currencyStatus = U_ZERO_ERROR;
        f.setCurrency(code.getTerminatedBuffer(), currencyStatus);
    }
    if ((isCurrency(style_) && currencySymbol_) || percentSymbol_) {
        // The format hands out its symbols as const, so they are copied, changed and set back. The
        // percent symbol is replaced in every style, the currency symbol only in a currency style.
        icu::DecimalFormatSymbols symbols(*f.getDecimalFormatSymbols());
        if (isCurrency(style_) && currencySymbol_) {
            symbols.setSymbol(icu::DecimalFormatSymbols::kCurrencySymbol,
                              icu_bridge::toUnicode(*currencySymbol_));
        }
        if (percentSymbol_) {
            symbols.setSymbol(icu::DecimalFormatSymbols::kPercentSymbol,
                              icu_bridge::toUnicode(*percentSymbol_));
        }
        f.setDecimalFormatSymbols(symbols);
    }
    // impl_ has to be set before the call below, which returns at once while it is null and would
    // leave out the caller's digits, grouping and rounding.
    impl_ = std::move(impl);
    applyAdjustments();
    return *impl_;
}

std::string NumberFormatter::stringFromNumber(double number) const {
    icu::UnicodeString out;
    format().format->format(number, out);
    return icu_bridge::toUtf8(out);
}

std::optional<double> NumberFormatter::numberFromString(std::string_view text) const {
    icu::UnicodeString input = icu_bridge::toUnicode(text);
    icu::Formattable result;
    icu::ParsePosition position(0);
    format().format->parse(input, result, position);
    // The text must be used up to its end: "12abc" stops at position 2 of 5 and gives nullopt. An
    // empty text would pass the length test, 0 against 0, so it is ruled out on its own.
    if (position.getIndex() != input.length() || position.getErrorIndex() >= 0 || input.isEmpty()) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    double value = result.getDouble(status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return value;
}

// Currency styles print with the monetary separator, which some locales define apart from the
// plain one, so the answer follows the style.
std::string NumberFormatter::decimalSeparator() const {
    const icu::DecimalFormatSymbols* symbols = format().format->getDecimalFormatSymbols();
    return icu_bridge::toUtf8(symbols->getSymbol(
        isCurrency(style_) ? icu::DecimalFormatSymbols::kMonetarySeparatorSymbol
                           : icu::DecimalFormatSymbols::kDecimalSeparatorSymbol));
}

std::string NumberFormatter::groupingSeparator() const {
    const icu::DecimalFormatSymbols* symbols = format().format->getDecimalFormatSymbols();
    return icu_bridge::toUtf8(symbols->getSymbol(
        isCurrency(style_) ? icu::DecimalFormatSymbols::kMonetaryGroupingSeparatorSymbol
                           : icu::DecimalFormatSymbols::kGroupingSeparatorSymbol));
}

std::string NumberFormatter::currencySymbol() const {
    if (currencySymbol_) {
        return *currencySymbol_;
    }
    // The symbol of the chosen currency as the pattern prints it: format 0
    // and keep what is neither digit, separator, sign nor space.
    const icu::DecimalFormatSymbols* symbols = format().format->getDecimalFormatSymbols();
    if (!isCurrency(style_)) {
        return icu_bridge::toUtf8(symbols->getSymbol(icu::DecimalFormatSymbols::kCurrencySymbol));
    }
    icu::UnicodeString prefix;
    icu::UnicodeString suffix;
    format().format->getPositivePrefix(prefix);
    format().format->getPositiveSuffix(suffix);
    // The symbol stands before the digits in some locales and after them in others; joining both
    // affixes covers either. A suffix of a no-break space and € comes out as €.
    icu::UnicodeString affixes = prefix + suffix;
    affixes.trim();
    // Narrow no-break spaces between a symbol and the digits are not part of it.
    icu::UnicodeString symbol;
    // trim() leaves no-break spaces in place, so they are filtered here. Stepping by moveIndex32()
    // keeps a character of two UTF-16 units whole.
    for (int32_t i = 0; i < affixes.length(); i = affixes.moveIndex32(i, 1)) {
        UChar32 c = affixes.char32At(i);
        if (c != 0x00A0 && c != 0x202F && c != 0x0020) {
            symbol.append(c);
        }
    }
    return icu_bridge::toUtf8(symbol);
}

std::string NumberFormatter::positivePrefix() const {
    icu::UnicodeString prefix;
    format().format->getPositivePrefix(prefix);
    return icu_bridge::toUtf8(prefix);
}

// With the accounting style, negative numbers may be bracketed rather than signed: for US dollars
// in US English this gives "($" and negativeSuffix() gives ")".
std::string NumberFormatter::negativePrefix() const {
    icu::UnicodeString prefix;
    format().format->getNegativePrefix(prefix);
    return icu_bridge::toUtf8(prefix);
}

std::string NumberFormatter::negativeSuffix() const {
    icu::UnicodeString suffix;
    format().format->getNegativeSuffix(suffix);
    return icu_bridge::toUtf8(suffix);
}

std::string NumberFormatter::decimalSeparatorForLocale(const std::string& localeIdentifier) {
    // Loading symbols reads ICU's data; a reader that scans many texts asks
    // for the same few locales, so keep them.
    static std::mutex mutex;
    static std::map<std::string, std::string> cache;
    // The lock is held through the loading too, so two threads asking for a new locale load it
    // once. The result is returned by value, so callers hold nothing inside the map.
    std::lock_guard lock(mutex);
    if (auto it = cache.find(localeIdentifier); it != cache.end()) {
        return it->second;
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::DecimalFormatSymbols symbols(icu_bridge::localeNamed(localeIdentifier), status);
    std::string separator = U_SUCCESS(status)
                                ? icu_bridge::toUtf8(symbols.getSymbol(
                                      icu::DecimalFormatSymbols::kDecimalSeparatorSymbol))
                                : std::string(".");
    if (separator.empty()) {
        separator = ".";
    }
    // The fallback "." is stored like any other answer, so a locale whose symbols failed to load
    // is not tried again.
    cache.emplace(localeIdentifier, separator);
    return separator;
}

}  // namespace fnd
