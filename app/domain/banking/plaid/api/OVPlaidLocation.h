#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace orv {

// Where a Plaid transaction took place ("location"). Every field may be absent.
class OVPlaidLocation : public fnd::Object {
public:
    static std::shared_ptr<OVPlaidLocation> initWithPlaidDictionary(const fnd::Value::Dictionary& dictionary);

    std::string className() const override { return "OVPlaidLocation"; }

    const std::optional<std::string>& address() const { return address_; }
    const std::optional<std::string>& city() const { return city_; }
    const std::optional<std::string>& region() const { return region_; }
    const std::optional<std::string>& postalCode() const { return postalCode_; }
    const std::optional<std::string>& country() const { return country_; }
    // The JSON numbers as they came; absent when the key holds anything but a number.
    const std::optional<fnd::Value>& lat() const { return lat_; }
    const std::optional<fnd::Value>& lon() const { return lon_; }
    const std::optional<std::string>& storeNumber() const { return storeNumber_; }

private:
    OVPlaidLocation() = default;

    std::optional<std::string> address_;
    std::optional<std::string> city_;
    std::optional<std::string> region_;
    std::optional<std::string> postalCode_;
    std::optional<std::string> country_;
    std::optional<fnd::Value> lat_;
    std::optional<fnd::Value> lon_;
    std::optional<std::string> storeNumber_;
};

}  // namespace orv
