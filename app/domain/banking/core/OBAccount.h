#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/core/foundation/mapping/OVJSONMappingProtocol.h"
#include "app/core/model/OnlineBankAccount.h"
#include "app/core/model/archive/AnyCoding.h"
#include "app/domain/banking/core/OBBank.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace orv::banking {

// One bank account of a connected bank, bound to a ledger account and stored with it: in the
// account row, the account's JSON and its archive. (The ledger reads it through `orv::OBAccount`.)
class OBAccount final : public fnd::Object,
                        public orv::OBAccount,
                        public AnyCoding,
                        public OVJSONMappingProtocol {
public:
    // The Salt Edge and the Plaid account types that become online accounts.
    static const std::vector<std::string>& supportedAccounts();
    static const std::vector<std::string>& supportedPlaidAccounts();
    // Magnitudes below this count as zero.
    static constexpr double kZeroTolerance = 2.220446049250313e-16;

    // The stored-form factory: none unless identifier, name, type, bank name and bank code are
    // all non-empty.
    static std::shared_ptr<OBAccount> accountWithValues(const OBAccountValues& values);
    // Registers it behind OnlineBankingHooks::accountWithValues, and the class for archives.
    static void registerClass();

    // The JSON form (keys equal property names; the bank nested under "bank").
    static std::shared_ptr<OBAccount> objectWithJSONObject(const fnd::Value& json);
    // The ledger nests it in the ledger account's form under "onlineAccount".
    fnd::Value jsonObject() const override;
    OVObjectMapping jsonObjectMapping() const override;

    std::string className() const override { return "OBAccount"; }
    void encodeWithAnyCoder(AnyCoder& coder) const override;
    void initWithAnyCoder(AnyCoder& coder) override;

    // orv::OBAccount
    std::optional<std::string> identifier() const override { return identifier_; }
    std::optional<std::string> name() const override { return name_; }
    std::optional<std::string> accountName() const override { return accountName_; }
    std::optional<std::string> type() const override { return type_; }
    std::shared_ptr<orv::OBBank> bank() const override { return bank_; }
    std::optional<fnd::Date> createdDate() const override { return createdDate_; }
    bool needEnterCode() const override { return needEnterCode_; }
    bool isFinished() const override { return isFinished_; }
    std::optional<std::string> customerHash() const override { return customerHash_; }
    double loadedSum() const override { return loadedSum_; }
    std::optional<fnd::Date> loadDate() const override { return loadDate_; }
    bool isCalculated() const override { return isCalculated_; }
    double pendingSum() const override { return pendingSum_; }
    bool showRunningBalance() const override { return showRunningBalance_; }
    std::optional<std::string> loginId() const override { return loginId_; }
    std::optional<std::string> accountOwnerUserId() const override { return accountOwnerUserId_; }
    bool isLoading() const override;
    void setIsLoading(bool loading) override;
    // Plaid accounts show their name; others their account name when there is one.
    std::string displayedName() const override;
    // 1 (credit card) for "credit_card" and "credit" ("credit" alone for Plaid), else 0.
    int32_t balanceType() const override;
    std::optional<std::string> currencyCode() const override { return currencyCode_; }
    double limit() const override { return limit_; }
    // Not while loading, nor for an account of another member of a shared profile.
    bool canUpdateOnlineTransactions() const override;

    const std::shared_ptr<OBBank>& onlineBank() const { return bank_; }
    void setBank(std::shared_ptr<OBBank> bank) { bank_ = std::move(bank); }
    void setIdentifier(std::optional<std::string> value) { identifier_ = std::move(value); }
    const std::optional<std::string>& container() const { return container_; }
    void setContainer(std::optional<std::string> value) { container_ = std::move(value); }
    void setName(std::optional<std::string> value) { name_ = std::move(value); }
    void setAccountName(std::optional<std::string> value) { accountName_ = std::move(value); }
    void setType(std::optional<std::string> value) { type_ = std::move(value); }
    const fnd::ObjectPtr& accountObject() const { return accountObject_; }
    void setAccountObject(fnd::ObjectPtr record) { accountObject_ = std::move(record); }
    double balance() const { return balance_; }
    void setBalance(double value) { balance_ = value; }
    double avaliableAmount() const { return avaliableAmount_; }
    void setAvaliableAmount(double value) { avaliableAmount_ = value; }
    bool existAvaliableAmountAndLimit() const { return existAvaliableAmountAndLimit_; }
    void setExistAvaliableAmountAndLimit(bool value) { existAvaliableAmountAndLimit_ = value; }
    void setLimit(double value) { limit_ = value; }
    void setCreatedDate(std::optional<fnd::Date> value) { createdDate_ = value; }
    void setCurrencyCode(std::optional<std::string> value) { currencyCode_ = std::move(value); }
    void setNeedEnterCode(bool value) { needEnterCode_ = value; }
    void setIsFinished(bool value) { isFinished_ = value; }
    void setCustomerHash(std::optional<std::string> value) { customerHash_ = std::move(value); }
    const std::optional<std::string>& infoString() const { return infoString_; }
    void setInfoString(std::optional<std::string> value) { infoString_ = std::move(value); }
    void setLoadedSum(double value) { loadedSum_ = value; }
    void setPendingSum(double value) { pendingSum_ = value; }
    void setLoadDate(std::optional<fnd::Date> value) { loadDate_ = value; }
    void setIsCalculated(bool value) { isCalculated_ = value; }
    void setShowRunningBalance(bool value) { showRunningBalance_ = value; }
    void setLoginId(std::optional<std::string> value) { loginId_ = std::move(value); }
    void setAccountOwnerUserId(std::optional<std::string> value) {
        accountOwnerUserId_ = std::move(value);
    }

    // Identifier, name, type, bank name, code and source equal, containers equal or both absent;
    // absent identifiers, names or types never compare equal.
    bool isEqualTo(const OBAccount& other) const;
    bool isEqual(const fnd::Object& other) const override;

    // "AccountCellTitle", "BalanceTypeCreditCard" or "OBAccountType" + the type capitalised,
    // looked up in "Localizable"; the raw type when the table has no text for the key.
    std::string localizedType() const;
    static std::string localizedTypeKey(const std::string& type);
    // The account belongs to another signed-in member: it has an owner and a signed-in user
    // whose id differs.
    bool isRestrictionsApply() const;
    // The bank's balance in the currency of `currencyCode` (else the open profile's default),
    // banking-rounded with the fraction shown. Made once, under the object's lock, by whichever
    // thread asks first; later changes of the balance or currency do not change it.
    std::string balanceString() const;
    std::optional<std::string> cachedBalanceString() const;
    bool needShowActivityIndicator() const { return isLoading(); }
    bool needShowUpdateButton() const { return canUpdateOnlineTransactions(); }

private:
    bool isPlaid() const;

    std::optional<std::string> identifier_;
    std::optional<std::string> container_;
    std::optional<std::string> name_;
    std::optional<std::string> accountName_;
    std::optional<std::string> type_;
    fnd::ObjectPtr accountObject_;
    mutable std::mutex loadingMutex_;
    bool isLoading_ = false;
    double balance_ = 0;
    double avaliableAmount_ = 0;
    bool existAvaliableAmountAndLimit_ = false;
    double limit_ = 0;
    std::optional<fnd::Date> createdDate_;
    std::optional<std::string> currencyCode_;
    std::shared_ptr<OBBank> bank_;
    bool needEnterCode_ = false;
    bool isFinished_ = false;
    std::optional<std::string> customerHash_;
    std::optional<std::string> infoString_;
    double loadedSum_ = 0;
    double pendingSum_ = 0;
    std::optional<fnd::Date> loadDate_;
    bool isCalculated_ = false;
    bool showRunningBalance_ = false;
    std::optional<std::string> loginId_;
    std::optional<std::string> accountOwnerUserId_;
    mutable std::mutex balanceStringMutex_;
    mutable std::optional<std::string> cachedBalanceString_;
};

}  // namespace orv::banking
