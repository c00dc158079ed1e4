#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/foundation/Date.h"
#include "platform/foundation/Object.h"

namespace orv {

class BaseObject;

// The bank of a bound bank account, as online banking keeps it.
class OBBank {
public:
    virtual ~OBBank() = default;
    virtual std::string name() const = 0;
    virtual std::string bankCode() const = 0;
    // 1 Salt Edge, 2 Salt Edge partners, 3 Plaid.
    virtual int32_t source() const = 0;
    // "Salt Edge", "Salt Edge Partners", "Plaid" for the sources 1 to 3, "None" otherwise.
    virtual std::string sourceName() const = 0;
};

// The bank account an account of the ledger is bound to. Online banking owns the class (its
// records archive themselves); the ledger reads these fields.
class OBAccount {
public:
    virtual ~OBAccount() = default;
    virtual std::optional<std::string> identifier() const = 0;
    virtual std::optional<std::string> name() const = 0;
    virtual std::optional<std::string> accountName() const = 0;
    virtual std::optional<std::string> type() const = 0;
    virtual std::shared_ptr<OBBank> bank() const = 0;
    virtual std::optional<fnd::Date> createdDate() const = 0;
    virtual bool needEnterCode() const = 0;
    virtual bool isFinished() const = 0;
    virtual std::optional<std::string> customerHash() const = 0;
    virtual double loadedSum() const = 0;
    virtual std::optional<fnd::Date> loadDate() const = 0;
    virtual bool isCalculated() const = 0;
    virtual double pendingSum() const = 0;
    virtual bool showRunningBalance() const = 0;
    virtual std::optional<std::string> loginId() const = 0;
    virtual std::optional<std::string> accountOwnerUserId() const = 0;
    // A refresh of the bank account runs.
    virtual bool isLoading() const = 0;
    virtual void setIsLoading(bool loading) = 0;

    // What binding a ledger account to the bank account takes from it. A bank account that
    // tells nothing more is shown under its name, is a cash-flow account of the default currency
    // without a limit, and refreshes its transactions.
    virtual std::string displayedName() const { return name().value_or(""); }
    // The ledger's balance type (0 cash flow, 1 credit card, 2 other asset, 3 other liability).
    virtual int32_t balanceType() const { return 0; }
    virtual std::optional<std::string> currencyCode() const { return std::nullopt; }
    virtual double limit() const { return 0; }
    virtual bool canUpdateOnlineTransactions() const { return true; }
};

// What makes a bank account from its flattened JSON form.
struct OBAccountValues {
    std::string identifier;
    std::string name;
    std::string type;
    std::string bankName;
    std::string bankCode;
    int32_t source = 0;
    std::optional<fnd::Date> createdDate;
    std::string accountName;
    bool needEnterCode = false;
    bool isFinished = false;
    std::string customerHash;
    double loadedSum = 0;
    std::optional<fnd::Date> loadDate;
    bool isCalculated = false;
    double pendingSum = 0;
    bool showRunningBalance = false;
    std::string loginId;
    std::string accountOwnerUserId;
};

// The stored fields of a bank account (what the `balance` row keeps of it).
OBAccountValues valuesOfAccount(const OBAccount& account);

// Online banking's services to the ledger, registered by online banking at start-up (tests
// register fakes). Without a registration no bank account is made and no connection is known.
class OnlineBankingHooks {
public:
    virtual ~OnlineBankingHooks() = default;
    // A new bank account (an archivable record implementing OBAccount) with a bank made from the
    // values; none unless identifier, name, type, bank name and bank code are all non-empty.
    virtual fnd::ObjectPtr accountWithValues(const OBAccountValues& values) const = 0;
    // The id of the stored provider connection to the bank, or none.
    virtual std::optional<std::string> connectionWithBank(const OBBank& bank) const = 0;
    // The provider's category record of the import id (an OBCategoryObject of online banking,
    // read by its store's `getObject`), or none.
    virtual std::shared_ptr<BaseObject> onlineCategory(
        const std::string& /*importId*/) const {
        return nullptr;
    }

    // The registered hooks, or null.
    static std::shared_ptr<const OnlineBankingHooks> shared();
    static void setShared(std::shared_ptr<const OnlineBankingHooks> hooks);
};

}  // namespace orv
