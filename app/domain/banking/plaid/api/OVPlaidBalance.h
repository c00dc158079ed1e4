#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace orv {

// The balances of a Plaid account ("balances"). Each figure is 0 when Plaid gave none; its
// `…Exists` flag tells a true zero from a missing value.
class OVPlaidBalance : public fnd::Object {
public:
    static std::shared_ptr<OVPlaidBalance> initWithPlaidDictionary(const fnd::Value::Dictionary& dictionary);

    std::string className() const override { return "OVPlaidBalance"; }

    double available() const { return available_; }
    bool availableExists() const { return availableExists_; }
    double current() const { return current_; }
    bool currentExists() const { return currentExists_; }
    double limit() const { return limit_; }
    bool limitExists() const { return limitExists_; }
    const std::optional<std::string>& isoCurrencyCode() const { return isoCurrencyCode_; }
    const std::optional<std::string>& unofficialCurrencyCode() const { return unofficialCurrencyCode_; }

private:
    OVPlaidBalance() = default;

    double available_ = 0;
    bool availableExists_ = false;
    double current_ = 0;
    bool currentExists_ = false;
    double limit_ = 0;
    bool limitExists_ = false;
    std::optional<std::string> isoCurrencyCode_;
    std::optional<std::string> unofficialCurrencyCode_;
};

}  // namespace orv
