#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/domain/banking/saltedge/api/OVSaltedgeTransactionExtra.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace orv {

// A Salt Edge transaction as a "Transactions/List" or "-/Pending" page gives it.
class OVSaltedgeTransaction : public fnd::Object {
public:
    // None when a required key is missing or of another type ("duplicated" a boolean, "amount"
    // a number), or when "made_on" ("yyyy-MM-dd"), "created_at" or "updated_at" (internet
    // date-time) does not read.
    static std::shared_ptr<OVSaltedgeTransaction> initWithSeTransactionDictionary(
        const fnd::Value::Dictionary& dictionary);

    // The values of the keys a transaction reads, each none when the key is missing.
    struct Fields {
        const fnd::Value* id = nullptr;
        const fnd::Value* duplicated = nullptr;
        const fnd::Value* mode = nullptr;
        const fnd::Value* madeOn = nullptr;
        const fnd::Value* createdAt = nullptr;
        const fnd::Value* updatedAt = nullptr;
        const fnd::Value* amount = nullptr;
        const fnd::Value* currencyCode = nullptr;
        const fnd::Value* description = nullptr;
        const fnd::Value* category = nullptr;
        const fnd::Value* accountId = nullptr;
        const fnd::Value* status = nullptr;
    };
    // The same record from the values themselves, with the "extra" object's values when
    // "extra" is an object (the same rules as the dictionary's).
    static std::shared_ptr<OVSaltedgeTransaction> initWithSeTransactionFields(
        const Fields& fields, const OVSaltedgeTransactionExtra::Fields* extra);

    std::string className() const override { return "OVSaltedgeTransaction"; }

    const std::string& id() const { return id_; }
    // Salt Edge's own duplicate mark.
    bool duplicated() const { return duplicated_; }
    const std::string& mode() const { return mode_; }
    // The UTC midnight of the day.
    fnd::Date madeOn() const { return madeOn_; }
    fnd::Date createdAt() const { return createdAt_; }
    fnd::Date updatedAt() const { return updatedAt_; }
    // Negative for money out.
    double amount() const { return amount_; }
    const std::string& currencyCode() const { return currencyCode_; }
    const std::string& transactionDescription() const { return transactionDescription_; }
    // Salt Edge's category code.
    const std::string& category() const { return category_; }
    const std::string& accountId() const { return accountId_; }
    const std::string& status() const { return status_; }
    const std::shared_ptr<OVSaltedgeTransactionExtra>& extra() const { return extra_; }
    // The status is exactly "pending".
    bool pending() const { return status_ == "pending"; }
    // Always empty: a transaction's texts stay out of log lines.
    std::string orvaneDescription() const { return ""; }

private:
    OVSaltedgeTransaction() = default;

    std::string id_;
    bool duplicated_ = false;
    std::string mode_;
    fnd::Date madeOn_;
    fnd::Date createdAt_;
    fnd::Date updatedAt_;
    double amount_ = 0;
    std::string currencyCode_;
    std::string transactionDescription_;
    std::string category_;
    std::string accountId_;
    std::string status_;
    std::shared_ptr<OVSaltedgeTransactionExtra> extra_;
};

}  // namespace orv
