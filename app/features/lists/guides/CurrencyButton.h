#pragma once

#include <memory>
#include <string>

#include "platform/ui/Button.h"

namespace orv {

class Currency;

// The info button of a currency row; it carries the row's currency to the action.
class CurrencyButton : public ui::Button {
public:
    static constexpr const char* kClassName = "CurrencyButton";

    using ui::Button::Button;

    const std::shared_ptr<Currency>& currency() const { return currency_; }
    void setCurrency(std::shared_ptr<Currency> currency) { currency_ = std::move(currency); }

    std::string className() const override { return kClassName; }

private:
    std::shared_ptr<Currency> currency_;
};

}  // namespace orv
