/*
 * Holds the rules of a currency record: which symbol it shows, how its rate becomes text or
 * converts an amount, and how the record is copied, read and written. The rate counts units of
 * this currency per unit of the default one, so the texts show 1 ÷ rate and conversions pass
 * through the default currency. Titles, the watch and JSON take the shown symbol, copies take the
 * stored one. A new code goes through setKey, which keeps the primary key and the cached picture
 * in step with it.
 */
#include "app/core/model/Currency.h"

#include <cmath>
#include <cstdio>

#include "app/core/model/archive/AnyCoder.h"
#include "app/core/foundation/text/OVTextServices.h"
#include "app/core/model/BaseModelObject.h"
#include "app/core/model/CurrencyFormatter.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/storage/DatabaseProvider.h"
#include "platform/foundation/CharacterSet.h"

namespace orv {

namespace currency_record {

constexpr std::string_view kSymbolKey = "symbol";

bool isArabicInterface() {
    const std::string language = OVTextServices::shared()->currentLanguage();
    return language == "ar" || language.find("ar-") != std::string::npos;
}

std::string trimmed(const std::string& text) {
    return fnd::CharacterSet::whitespaceAndNewlineCharacterSet().trimming(text);
}

// Two significant digits of a fraction below one ("0.0012345678" → "0.0012", "0.0010500000"
// → "0.001"); a text without the separator stays as it is.
std::string shortenedRate(const std::string& text, const std::string& separator) {
    const size_t s = separator.empty() ? std::string::npos : text.find(separator);
    if (s == std::string::npos) {
        return text;
    }
    const size_t i = text.find_first_not_of('0', s + separator.size());
    // Nothing but zeros after the separator: two of them stay, so "0.0000000000" becomes "0.00".
    if (i == std::string::npos) {
        return text.substr(0, s + 3);
    }
    // The text is cut, not rounded: "0.0128205128" has its first non-zero digit at index 3 and
    // ends after index 4, as "0.012". A zero in second place is dropped too, and a non-zero digit
    // that ends the text leaves it whole.
    if (i + 1 < text.size()) {
        return text.substr(0, text[i + 1] == '0' ? i + 1 : i + 2);
    }
    return text;
}

std::shared_ptr<Currency> defaultCurrency() {
    // Null when there is no default or when it is not a Currency; callers must check.
    return std::dynamic_pointer_cast<Currency>(ModelEnvironment::shared()->defaultCurrency());
}

}  // namespace currency_record

namespace cr = currency_record;

void Currency::setKey(std::string key) {
    ORV_SET(key, std::move(key));
    // Reads key_ because the argument may already have been moved from.
    setPrimaryKey(key_);
    image_.reset();
    imageLoaded_ = false;
}

std::string Currency::symbol() const {
    // For these codes the stored symbol has no effect on what is shown, whatever setSymbol was
    // given.
    if (key_ == "RUB") {
        return "\u20BD";
    }
    if (key_ == "KRW") {
        return "\u20A9";
    }
    if (key_ == "SAR") {
        return cr::isArabicInterface() ? "\uFDFC" : "SAR";
    }
    return storedSymbol_;
}

std::optional<fnd::Data> Currency::image() {
    // The flag is separate from the optional so that a picture that was not found is remembered
    // too and not looked up again on each call.
    if (imageLoaded_) {
        return image_;
    }
    auto provider = std::dynamic_pointer_cast<DatabaseProvider>(
        ModelEnvironment::shared()->openProfileProvider());
    image_ =
        provider ? provider->getImageByName(key_) : DatabaseProvider::applicationImageNamed(key_);
    imageLoaded_ = true;
    return image_;
}

std::string Currency::titleString() const {
    auto base = cr::defaultCurrency();
    char number[64];
    std::snprintf(number, sizeof number, "%.4f", 1.0 / rate_);
    const std::string rateText =
        "1 " + symbol() + " = " + number + " " + (base ? base->symbol() : std::string());
    return (isDefault_ ? "\u00BB " : "") + key_ + " (" + rateText + ")";
}

std::string Currency::rateString() const {
    if (rate_ == 0) {
        // Keeps the divisions below from dividing by zero.
        return {};
    }
    const int places = int(decimalPlaces_);
    // A unit worth at least one default unit, or a currency with three or more places, shows its
    // own number of places: rate 0.5 with two places gives 2.00.
    if (rate_ <= 1 || places >= 3) {
        auto formatter = CurrencyFormatter::numberFormatterWithCurrencySymbol("", places);
        return cr::trimmed(formatter->stringFromNumber(1.0 / rate_));
    }
    // Ten digits leave shortenedRate enough to find the first two that matter: rate 80 gives
    // 0.0125000000, then 0.012.
    auto formatter = CurrencyFormatter::numberFormatterWithCurrencySymbol("", 10);
    const std::string text = cr::trimmed(formatter->stringFromNumber(1.0 / rate_));
    return cr::shortenedRate(text, formatter->decimalSeparator());
}

double Currency::convertSum(double sum, const Currency& from) const {
    const double fromRate = from.rate();
    // NaN needs its own test, since it compares false with the bound.
    if (std::fabs(fromRate) < BaseModelObject::kZeroRateBound || std::isnan(fromRate)) {
        return sum;
    }
    // With a source rate of 2 and a rate of 3 here, 10 becomes 5 in the default currency and then
    // 15.
    return sum / fromRate * rate_;
}

bool Currency::hasUsableRate() const {
    return std::isfinite(rate_) && rate_ >= BaseModelObject::kZeroRateBound;
}

std::string Currency::keyForCheck() const {
    return key_ == "RUR" ? std::string("RUB") : key_;
}

bool Currency::isEqualToCurrency(const Currency& other) const {
    return keyForCheck() == other.keyForCheck();
}

void Currency::copyCurrency(Currency& target) const {
    target.setKey(key_);
    target.setName(name_);
    // The stored symbol, not symbol(), or the target would archive a shown form that depends on
    // the interface language.
    target.setSymbol(storedSymbol_);
    target.setRate(rate_);
    target.setIsDefault(isDefault_);
    target.setIsGeneral(isGeneral_);
    target.setIsFavorite(isFavorite_);
    target.setDecimalPlaces(decimalPlaces_);
}

fnd::Value Currency::watchKitModel() const {
    return fnd::Value::dictionary({
        {"key", fnd::Value(key_)},
        {"symbol", fnd::Value(symbol())},
        {"rate", fnd::Value::real(rate_)},
        {"isDefault", fnd::Value(isDefault_)},
        {"decimalPlaces", fnd::Value::integer(decimalPlaces_)},
    });
}

fnd::Value Currency::jsonObject() const {
    fnd::Value json = ModelJSONMapping::jsonObject();
    if (json.isDictionary()) {
        json.dictionary()->insert_or_assign(std::string(cr::kSymbolKey), fnd::Value(symbol()));
    }
    return json;
}

void Currency::readOwnJSONKeys(const fnd::Value& representation) {
    if (!representation.isDictionary()) {
        return;
    }
    auto found = representation.dictionary()->find(std::string(cr::kSymbolKey));
    // A missing or non-text symbol leaves the stored one as it was.
    if (found != representation.dictionary()->end() && found->second.isString()) {
        setSymbol(found->second.stringOr(""));
    }
}

void Currency::mendUruguayanPesoSymbol(AnyCoder&) {
    // Needs the code and symbol already decoded; a symbol other than the bare "$" is kept.
    if (key_ == "UYU" && storedSymbol_ == "$") {
        setSymbol("$U");
    }
}

}  // namespace orv
