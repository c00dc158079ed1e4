#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/core/model/BaseObject.h"
#include "app/core/model/CurrencyInfo.h"
#include "app/core/model/ModelFields.h"
#include "app/core/model/ModelJSONMapping.h"
#include "app/core/storage/ProfileDatabaseHooks.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"

namespace orv {

// One currency of a profile: its code (the record's key, ISO 4217 or another code such as
// "BTC"), name, symbol, exchange rate against the profile's default currency, decimal places and
// list flags. It is both the currency the model's amount-bearing records read (CurrencyInfo) and
// the one the profile database provider holds as its default (CurrencyRecord).
//
// The primary key always equals the code. A few codes show a symbol of their own ("₽", "₩",
// "﷼" in an Arabic interface) while the archive keeps the stored one.
class Currency : public BaseObject,
                 public ModelJSONMapping,
                 public CurrencyInfo,
                 public CurrencyRecord {
    ORV_MODEL(Currency, BaseObject);

public:
    // The archive's keys in their order.
    ORV_FIELD_CUSTOM(std::string, key, setKey, asText().json().keyColumn());
    ORV_FIELD(std::string, name, setName, asText().json().column());
    // The stored symbol, archived under "symbol"; JSON carries the shown one (jsonObject).
    ORV_FIELD_CUSTOM(std::string, storedSymbol, setSymbol, asText("symbol").column("symbol"));
    ORV_FIELD_CUSTOM(double, rate, setRate, asDouble().json().column().byDefault(1.0));
    ORV_FIELD(bool, isDefault, setIsDefault, asBool().jsonIntBool().column());
    ORV_FIELD(bool, isFavorite, setIsFavorite, asBool().jsonIntBool().column());
    ORV_FIELD(bool, isGeneral, setIsGeneral, asBool().jsonIntBool().column());
    ORV_FIELD(int64_t, decimalPlaces, setDecimalPlaces, asInteger().column().byDefault(int64_t(2)));
    // Older editions stored the Uruguayan peso with the bare dollar sign.
    ORV_DECODE_STEP(mendUruguayanPesoSymbol);

    Currency() = default;

    // `init`: an empty code, rate 1 and two decimal places.
    static std::shared_ptr<Currency> create() { return createInstance<Currency>(); }
    static std::string tableName() { return "currency"; }

    std::string key() const override { return key_; }
    // Sets the primary key to the same code and drops the cached image.
    void setKey(std::string key);
    // The symbol to show: "₽" for RUB, "₩" for KRW, "﷼" for SAR in an Arabic interface
    // language (else "SAR"), the stored symbol for any other code.
    std::string symbol() const override;
    // The symbol as stored and archived.
    const std::string& storedSymbol() const { return storedSymbol_; }
    void setSymbol(std::string symbol) { ORV_SET(storedSymbol, std::move(symbol)); }
    // Units of this currency worth one unit of the default currency (1 for the default itself).
    double rate() const override { return rate_; }
    void setRate(double rate) { ORV_SET(rate, rate); }

    // The currency's picture (PNG data), looked up once: the open profile's image of that name,
    // or the application's own image resource when no profile is open.
    std::optional<fnd::Data> image();

    // "1 € = 0.9100 $" after the code, with "» " in front for the default currency:
    // "» EUR (1 € = 1.0000 €)".
    std::string titleString() const;
    // One unit of this currency in the default currency (1 ÷ rate), shortened to two
    // significant digits for currencies worth less than a unit; "" for a zero rate.
    std::string rateString() const;
    // `sum` in currency `from` converted into this one through the default currency; `sum`
    // unchanged when the rate of `from` is zero.
    double convertSum(double sum, const Currency& from) const;
    // Whether the rate can convert amounts: finite and positive, not below the zero bound.
    bool hasUsableRate() const;

    // The code used for comparisons: "RUB" for the old "RUR".
    std::string keyForCheck() const;
    bool isEqualToCurrency(const Currency& other) const;
    std::string description() const override { return key_; }

    // Copies code, name, stored symbol, rate, flags and decimal places into `target`.
    void copyCurrency(Currency& target) const;

    // The dictionary the watch reads: key, shown symbol, rate, isDefault, decimalPlaces.
    fnd::Value watchKitModel() const;

    // The declared keys, and "symbol" with the shown symbol.
    fnd::Value jsonObject() const override;

protected:
    void readOwnJSONKeys(const fnd::Value& representation) override;

private:
    std::optional<fnd::Data> image_;
    bool imageLoaded_ = false;
};

using CurrencyPtr = std::shared_ptr<Currency>;

}  // namespace orv
