#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/model/BaseObject.h"
#include "app/model/CurrencyInfo.h"
#include "app/model/ModelJSONMapping.h"
#include "app/storage/ProfileDatabaseHooks.h"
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
public:
    Currency() = default;

    // `init`: an empty code, rate 1 and two decimal places.
    static std::shared_ptr<Currency> create() { return createInstance<Currency>(); }
    static std::string tableName() { return "currency"; }
    static std::string getClassLogic() { return "CurrencyLogic"; }

    std::string key() const override { return key_; }
    // Sets the primary key to the same code and drops the cached image.
    void setKey(std::string key);
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    // The symbol to show: "₽" for RUB, "₩" for KRW, "﷼" for SAR in an Arabic interface
    // language (else "SAR"), the stored symbol for any other code.
    std::string symbol() const override;
    // The symbol as stored and archived.
    const std::string& storedSymbol() const { return symbol_; }
    void setSymbol(std::string symbol) { symbol_ = std::move(symbol); }
    // Units of this currency worth one unit of the default currency (1 for the default itself).
    double rate() const override { return rate_; }
    void setRate(double rate) { rate_ = rate; }
    bool isDefault() const { return isDefault_; }
    void setIsDefault(bool isDefault) { isDefault_ = isDefault; }
    bool isFavorite() const { return isFavorite_; }
    void setIsFavorite(bool isFavorite) { isFavorite_ = isFavorite; }
    bool isGeneral() const { return isGeneral_; }
    void setIsGeneral(bool isGeneral) { isGeneral_ = isGeneral; }
    int64_t decimalPlaces() const { return decimalPlaces_; }
    void setDecimalPlaces(int64_t places) { decimalPlaces_ = places; }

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

    // The code used for comparisons: "RUB" for the old "RUR".
    std::string keyForCheck() const;
    bool isEqualToCurrency(const Currency& other) const;
    std::string description() const override { return key_; }

    // Copies code, name, stored symbol, rate, flags and decimal places into `target`.
    void copyCurrency(Currency& target) const;
    void copyPropertyFromObject(const BaseObject& other) override;

    // The dictionary the watch reads: key, shown symbol, rate, isDefault, decimalPlaces.
    fnd::Value watchKitModel() const;

    OVObjectMapping jsonObjectMapping() const override;

    void applyCreationDefaults() override;
    void encodeWithAnyCoder(AnyCoder& coder) const override;
    void initWithAnyCoder(AnyCoder& coder) override;

    ORV_DECLARE_PROPERTIES(Currency);

private:
    std::string key_;
    std::string name_;
    std::string symbol_;
    double rate_ = 1.0;
    bool isDefault_ = false;
    bool isFavorite_ = false;
    bool isGeneral_ = false;
    int64_t decimalPlaces_ = 2;
    std::optional<fnd::Data> image_;
    bool imageLoaded_ = false;
};

using CurrencyPtr = std::shared_ptr<Currency>;

}  // namespace orv
