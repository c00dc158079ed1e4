#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/domain/banking/saltedge/api/OVSaltedgeAccountExtra.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace orv {

// A Salt Edge account as an "Accounts/List" page gives it; the online account is made from it.
class OVSaltedgeAccount : public fnd::Object {
public:
    // None when "id", "name", "nature", "balance" (a number) or "currency_code" is missing or of
    // another type. "extra" gives the extra record when it is an object.
    static std::shared_ptr<OVSaltedgeAccount> initWithSeAccountDictionary(
        const fnd::Value::Dictionary& dictionary);

    std::string className() const override { return "OVSaltedgeAccount"; }

    const std::string& id() const { return id_; }
    const std::string& name() const { return name_; }
    // Salt Edge's kind of account.
    const std::string& nature() const { return nature_; }
    double balance() const { return balance_; }
    const std::string& currencyCode() const { return currencyCode_; }
    const std::shared_ptr<OVSaltedgeAccountExtra>& extra() const { return extra_; }
    void setExtra(std::shared_ptr<OVSaltedgeAccountExtra> extra) { extra_ = std::move(extra); }

    // "OVSaltedgeAccount id = …, name = …, nature = …, balance = …, currencyCode = … extra = (…)",
    // the extra's description or "nil".
    std::string orvaneDescription() const;

private:
    OVSaltedgeAccount() = default;

    std::string id_;
    std::string name_;
    std::string nature_;
    double balance_ = 0;
    std::string currencyCode_;
    std::shared_ptr<OVSaltedgeAccountExtra> extra_;
};

}  // namespace orv
