#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace orv {

// Plaid's category of a transaction ("personal_finance_category"): "primary" (where a transfer
// shows as "TRANSFER_IN" or "TRANSFER_OUT") and "detailed" (the loaded category text).
class PlaidPersonalFinanceCategory : public fnd::Object {
public:
    static std::shared_ptr<PlaidPersonalFinanceCategory> initWithPlaidDictionary(
        const fnd::Value::Dictionary& dictionary);

    std::string className() const override { return "PlaidPersonalFinanceCategory"; }

    const std::optional<std::string>& primary() const { return primary_; }
    const std::optional<std::string>& detailed() const { return detailed_; }

private:
    PlaidPersonalFinanceCategory() = default;

    std::optional<std::string> primary_;
    std::optional<std::string> detailed_;
};

}  // namespace orv
