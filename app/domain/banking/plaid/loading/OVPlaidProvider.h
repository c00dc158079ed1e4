#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/banking/core/OBBankRecord.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace orv {

// One Plaid institution, from the institutions file or a relay reply: the record of a Plaid
// bank (`OBBank::bankObject`).
class OVPlaidProvider : public fnd::Object, public OBBankRecord {
public:
    // Every optional field absent, `oauth` false.
    OVPlaidProvider() = default;

    // From a reply's institution: each optional field when it holds a text (a list of texts for
    // the three lists). None without a Boolean "oauth": an institution whose sign-in is unknown
    // is not offered.
    static std::shared_ptr<OVPlaidProvider> initWithJson(const fnd::Value::Dictionary& json);

    std::string className() const override { return "OVPlaidProvider"; }

    const std::optional<std::string>& institutionId() const { return institutionId_; }
    void setInstitutionId(std::optional<std::string> value) { institutionId_ = std::move(value); }
    const std::optional<std::string>& name() const { return name_; }
    void setName(std::optional<std::string> value) { name_ = std::move(value); }
    const std::optional<std::vector<std::string>>& products() const { return products_; }
    void setProducts(std::optional<std::vector<std::string>> value) { products_ = std::move(value); }
    const std::optional<std::vector<std::string>>& countryCodes() const { return countryCodes_; }
    void setCountryCodes(std::optional<std::vector<std::string>> value) { countryCodes_ = std::move(value); }
    const std::optional<std::vector<std::string>>& routingNumbers() const { return routingNumbers_; }
    void setRoutingNumbers(std::optional<std::vector<std::string>> value) { routingNumbers_ = std::move(value); }
    bool oauth() const { return oauth_; }
    void setOauth(bool value) { oauth_ = value; }

    // OBBankRecord: `isOAuth` is "oauth"; a Plaid bank has neither instruction nor mode of its own.
    bool isOAuth() const override { return oauth_; }
    std::optional<std::string> instruction() const override { return std::nullopt; }
    std::optional<std::string> mode() const override { return std::nullopt; }

private:
    std::optional<std::string> institutionId_;
    std::optional<std::string> name_;
    std::optional<std::vector<std::string>> products_;
    std::optional<std::vector<std::string>> countryCodes_;
    std::optional<std::vector<std::string>> routingNumbers_;
    bool oauth_ = false;
};

}  // namespace orv
