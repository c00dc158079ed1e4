/*
 * Holds a currency's key, rate, symbol and flags, and turns them into display texts, converted
 * sums, and archive, JSON and watch data. A rate counts units of this currency per unit of the
 * default one, so conversion divides by the source rate and multiplies by the target's. Keys are
 * set through setKey, which also updates the primary key and drops the cached picture; creation,
 * copying and decoding therefore run the base step first and setKey after it. The symbol shown can
 * differ from the one stored, and copies and archives carry the stored one.
 */
#include "app/model/Currency.h"

#include <cmath>
#include <cstdio>

#include "app/Common/AnyCoder/AnyCoder.h"
#include "app/foundation/mapping/OVIntToBoolValueTransformer.h"
#include "app/foundation/text/OVTextServices.h"
#include "app/model/BaseModelObject.h"
#include "app/model/CurrencyFormatter.h"
#include "app/model/ModelEnvironment.h"
#include "app/storage/DatabaseProvider.h"
#include "platform/foundation/CharacterSet.h"

namespace orv {

ORV_CLASS(Currency, BaseObject) {
    p.add("key", &Currency::key, &Currency::setKey);
    p.add("name", &Currency::name_);
    // Read through the getter: JSON carries the symbol shown.
    p.add("symbol", &Currency::symbol, &Currency::setSymbol);
    p.add("rate", &Currency::rate_);
    p.add("isDefault", &Currency::isDefault_);
    p.add("isFavorite", &Currency::isFavorite_);
    p.add("isGeneral", &Currency::isGeneral_);
    p.add("decimalPlaces", &Currency::decimalPlaces_);
}

namespace currency_record {

constexpr std::string_view kKeyKey = "key";
constexpr std::string_view kNameKey = "name";
constexpr std::string_view kSymbolKey = "symbol";
constexpr std::string_view kRateKey = "rate";
constexpr std::string_view kIsDefaultKey = "isDefault";
constexpr std::string_view kIsFavoriteKey = "isFavorite";
constexpr std::string_view kIsGeneralKey = "isGeneral";
constexpr std::string_view kDecimalPlacesKey = "decimalPlaces";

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
    // With only zeros after the separator, two of them are kept: "0.0000000000" becomes "0.00".
    if (i == std::string::npos) {
        return text.substr(0, s + 3);
    }
    // Digits are cut, not rounded: "0.0199" becomes "0.019".
    if (i + 1 < text.size()) {
        return text.substr(0, text[i + 1] == '0' ? i + 1 : i + 2);
    }
    return text;
}

std::shared_ptr<Currency> defaultCurrency() {
    return std::dynamic_pointer_cast<Currency>(ModelEnvironment::shared()->defaultCurrency());
}

}  // namespace currency_record

namespace cr = currency_record;

void Currency::setKey(std::string key) {
    key_ = std::move(key);
    setPrimaryKey(key_);
    image_.reset();
    imageLoaded_ = false;
}

std::string Currency::symbol() const {
    // The three keys tested here ignore symbol_, so setting a symbol on such a currency does not
    // change what is shown.
    if (key_ == "RUB") {
        return "\u20BD";
    }
    if (key_ == "KRW") {
        return "\u20A9";
    }
    if (key_ == "SAR") {
        return cr::isArabicInterface() ? "\uFDFC" : "SAR";
    }
    return symbol_;
}

std::optional<fnd::Data> Currency::image() {
    if (imageLoaded_) {
        return image_;
    }
    // Without a DatabaseProvider for the open profile, the picture comes from the static
    // application lookup instead.
    auto provider = std::dynamic_pointer_cast<DatabaseProvider>(
        ModelEnvironment::shared()->openProfileProvider());
    image_ =
        provider ? provider->getImageByName(key_) : DatabaseProvider::applicationImageNamed(key_);
    // Set even when no picture was found, so a missing one is not looked up again until setKey
    // clears the flag.
    imageLoaded_ = true;
    return image_;
}

std::string Currency::titleString() const {
    auto base = cr::defaultCurrency();
    char number[64];
    // The inverse of the rate is the price of one unit in the default currency: rate 4 gives
    // "0.2500".
    std::snprintf(number, sizeof number, "%.4f", 1.0 / rate_);
    const std::string rateText =
        "1 " + symbol() + " = " + number + " " + (base ? base->symbol() : std::string());
    return (isDefault_ ? "\u00BB " : "") + key_ + " (" + rateText + ")";
}

std::string Currency::rateString() const {
    if (rate_ == 0) {
        return {};
    }
    const int places = int(decimalPlaces_);
    // At a positive rate of 1 or less, one unit is worth at least 1 in the default currency, so
    // the currency's own decimal places are enough. Currencies with three or more places take this
    // path at any nonzero rate.
    if (rate_ <= 1 || places >= 3) {
        auto formatter = CurrencyFormatter::numberFormatterWithCurrencySymbol("", places);
        return cr::trimmed(formatter->stringFromNumber(1.0 / rate_));
    }
    // Ten places keep the leading digits of a small fraction for shortenedRate to pick: rate 80
    // gives 0.0125, which is cut to "0.012".
    auto formatter = CurrencyFormatter::numberFormatterWithCurrencySymbol("", 10);
    const std::string text = cr::trimmed(formatter->stringFromNumber(1.0 / rate_));
    return cr::shortenedRate(text, formatter->decimalSeparator());
}

double Currency::convertSum(double sum, const Currency& from) const {
    const double fromRate = from.rate();
    // Without a usable source rate the sum comes back untouched, not even multiplied by rate_.
    // Otherwise 100 from rate 2 to rate 3 gives 150.
    if (std::fabs(fromRate) < BaseModelObject::kZeroRateBound || std::isnan(fromRate)) {
        return sum;
    }
    return sum / fromRate * rate_;
}

std::string Currency::keyForCheck() const {
    // RUR and RUB compare as one currency; key_ itself keeps its spelling.
    return key_ == "RUR" ? std::string("RUB") : key_;
}

bool Currency::isEqualToCurrency(const Currency& other) const {
    return keyForCheck() == other.keyForCheck();
}

void Currency::copyCurrency(Currency& target) const {
    // Going through setKey, not a plain assignment, keeps the target from holding on to the
    // picture of its former key.
    target.setKey(key_);
    target.name_ = name_;
    target.symbol_ = symbol_;
    target.rate_ = rate_;
    target.isDefault_ = isDefault_;
    target.isGeneral_ = isGeneral_;
    target.isFavorite_ = isFavorite_;
    target.decimalPlaces_ = decimalPlaces_;
}

void Currency::copyPropertyFromObject(const BaseObject& other) {
    BaseObject::copyPropertyFromObject(other);
    // A source of another class passes on only its primary key.
    if (const auto* currency = dynamic_cast<const Currency*>(&other)) {
        currency->copyCurrency(*this);
    }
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

OVObjectMapping Currency::jsonObjectMapping() const {
    return OVObjectMapping::mappingForClass<Currency>([](OVObjectMapping& m) {
        // decimalPlaces is left out of this mapping, though the watch model and the archive carry
        // it.
        m.mapPropertiesFromArray({"key", "name", "symbol", "rate"});
        m.mapProperty("isDefault", OVIntToBoolValueTransformer::name());
        m.mapProperty("isFavorite", OVIntToBoolValueTransformer::name());
        m.mapProperty("isGeneral", OVIntToBoolValueTransformer::name());
    });
}

void Currency::applyCreationDefaults() {
    BaseObject::applyCreationDefaults();
    // Replaces the UUID that the base step has just generated, so a new currency has no unique
    // identity until it is given a key.
    setKey("");
    name_.clear();
    symbol_.clear();
    rate_ = 1.0;
    isDefault_ = false;
    isFavorite_ = false;
    isGeneral_ = false;
    decimalPlaces_ = 2;
}

void Currency::encodeWithAnyCoder(AnyCoder& coder) const {
    BaseObject::encodeWithAnyCoder(coder);
    coder.encodeString(key_, cr::kKeyKey);
    coder.encodeString(name_, cr::kNameKey);
    // The raw field, not symbol(), so the interface language of the writing device does not leak
    // into the archive.
    coder.encodeString(symbol_, cr::kSymbolKey);
    coder.encodeDouble(rate_, cr::kRateKey);
    coder.encodeBool(isDefault_, cr::kIsDefaultKey);
    coder.encodeBool(isFavorite_, cr::kIsFavoriteKey);
    coder.encodeBool(isGeneral_, cr::kIsGeneralKey);
    coder.encodeInteger(decimalPlaces_, cr::kDecimalPlacesKey);
}

void Currency::initWithAnyCoder(AnyCoder& coder) {
    BaseObject::initWithAnyCoder(coder);
    // Has to follow the base decoding, since the primary key read there gives way to the currency
    // key.
    setKey(coder.decodeStringForKey(cr::kKeyKey));
    name_ = coder.decodeStringForKey(cr::kNameKey);
    symbol_ = coder.decodeStringForKey(cr::kSymbolKey);
    rate_ = coder.decodeDoubleForKey(cr::kRateKey);
    isDefault_ = coder.decodeBoolForKey(cr::kIsDefaultKey);
    isFavorite_ = coder.decodeBoolForKey(cr::kIsFavoriteKey);
    isGeneral_ = coder.decodeBoolForKey(cr::kIsGeneralKey);
    decimalPlaces_ = coder.decodeIntegerForKey(cr::kDecimalPlacesKey);
    // Older editions stored the Uruguayan peso with the bare dollar sign.
    if (key_ == "UYU" && symbol_ == "$") {
        symbol_ = "$U";
    }
}

}  // namespace orv
