#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/banking/plaid/api/OVPlaidBalance.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace orv {

// One element of a Plaid reply's "accounts".
class OVPlaidAccount : public fnd::Object {
public:
    // None unless "account_id", "name" and "type" are texts: such an element cannot stand for an
    // account. "balances" that is not an object leaves `balances` absent.
    static std::shared_ptr<OVPlaidAccount> initWithPlaidDictionary(const fnd::Value::Dictionary& dictionary);

    // The accounts of a reply's "accounts" when it is an array of objects (none otherwise); an
    // element without its three texts is left out with an ERROR line naming its position.
    static std::optional<std::vector<std::shared_ptr<OVPlaidAccount>>> listFromResponse(
        const fnd::Value::Dictionary& response, const std::string& readerName);

    std::string className() const override { return "OVPlaidAccount"; }

    const std::string& accountId() const { return accountId_; }
    const std::shared_ptr<OVPlaidBalance>& balances() const { return balances_; }
    const std::optional<std::string>& mask() const { return mask_; }
    const std::string& name() const { return name_; }
    const std::optional<std::string>& officialName() const { return officialName_; }
    const std::string& type() const { return type_; }
    const std::optional<std::string>& subtype() const { return subtype_; }

private:
    OVPlaidAccount() = default;

    std::string accountId_;
    std::shared_ptr<OVPlaidBalance> balances_;
    std::optional<std::string> mask_;
    std::string name_;
    std::optional<std::string> officialName_;
    std::string type_;
    std::optional<std::string> subtype_;
};

}  // namespace orv
