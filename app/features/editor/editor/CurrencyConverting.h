#pragma once

#include <functional>
#include <memory>

namespace orv {

class Currency;

// A currency converter the editor can open for a split line ("ConverterCurrencyViewController"):
// it starts from an amount, converts into the target currency and hands back a number. The
// program ships none; the split lines show the converter's button only once a screen registers
// the segue.
class CurrencyConverting {
public:
    static constexpr const char* kSegue = "ConverterCurrencyViewController";
    using ReturnValueHandler = std::function<void(double value)>;

    virtual ~CurrencyConverting() = default;
    virtual void setToCurrency(const std::shared_ptr<Currency>& currency) = 0;
    virtual void setAmount(double amount) = 0;
    virtual void setReturnValueHandler(ReturnValueHandler handler) = 0;
};

}  // namespace orv
