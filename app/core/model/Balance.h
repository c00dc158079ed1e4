#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "app/core/model/BaseGuideObject.h"
#include "app/core/model/ModelJSONMapping.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/PropertyValue.h"
#include "platform/foundation/Value.h"

namespace orv {

class Currency;
class OBAccount;

// One account of a profile: a cash-flow account (kind 0), a credit card (1), another asset (2)
// or another liability (3). The account logic loads and saves it and computes its sums and
// status; the record carries the flags that coordinate that work.
//
// Sums and their flags are written by the account logic's sum queue and by the threads that
// save transactions, and read on the main thread: they are atomics, so a reader never sees a
// torn value. An edit that lands while a computation runs sets needRecalculateSum, which makes
// the logic compute again.
//
// The last computed balance and status are kept in the app-wide settings store under keys made
// of the last opened profile's key and the account's key, so lists can show them at start.
class Balance : public BaseGuideObject, public ModelJSONMapping {
    ORV_MODEL(Balance, BaseGuideObject);

public:
    ORV_FIELD_CUSTOM(double, sum, setSum, asDouble().json());
    ORV_FIELD(double, limit, setLimit, asDouble().json("limitSum").column("limitSum"));
    ORV_FIELD(int32_t, balanceType, setBalanceType, asInt32().json().column());
    ORV_FIELD_CUSTOM(std::string, description, setDescription,
                     asText().json().jsonOmitsEmpty().column());
    ORV_REFERENCE(Currency, currency, setCurrency,
                  asObject().json("currencyKey").byDefault([] { return defaultCurrencyRecord(); }));
    ORV_FIELD_CUSTOM(int32_t, indexNumber, setIndexNumber, asInt32().json().column());
    ORV_FIELD(bool, useReconcile, setUseReconcile, asBool().jsonIntBool().column());
    ORV_FIELD_CUSTOM(bool, isHidden, setIsHidden, asBool().notCopied().jsonIntBool().column());
    ORV_FIELD(bool, defaultCleared, setDefaultCleared, asBool().jsonIntBool().column());
    ORV_FIELD(std::string, ofxAccountId, setOfxAccountId,
              asText().notCopied().json().jsonOmitsEmpty().column());
    ORV_FIELD_CUSTOM(std::optional<fnd::Date>, ofxLastUpdateDate, setOfxLastUpdateDate,
                     asObject().whenPresent().notCopied().jsonSeconds().column());
    ORV_FIELD(std::optional<fnd::Date>, ofxUpdateFromDate, setOfxUpdateFromDate,
              asObject().whenPresent().notCopied().jsonSeconds().column());
    // The bound bank account: an archivable record of online banking implementing OBAccount.
    ORV_FIELD_CUSTOM(fnd::ObjectPtr, onlineAccount, setOnlineAccount, asObject().whenPresent());
    ORV_FIELD(std::string, cursor, setCursor,
              asText("obCursor").notCopied().json("obCursor").column("obCursor"));
    // Transient: neither archived nor copied.
    ORV_FIELD_CUSTOM(double, clearedSum, setClearedSum, notArchived().notCopied());
    ORV_FIELD_CUSTOM(bool, calculateSum, setCalculateSum,
                     notArchived().notCopied().byDefault(true));
    ORV_FIELD_CUSTOM(bool, calculatingSum, setCalculatingSum, notArchived().notCopied());
    ORV_FIELD_CUSTOM(bool, needRecalculateSum, setNeedRecalculateSum, notArchived().notCopied());
    ORV_FIELD_CUSTOM(bool, onlineBankingIsLoading, setOnlineBankingIsLoading,
                     notArchived().notCopied());
    ORV_FIELD(std::optional<std::string>, onlineBankingLoadingStatus, setOnlineBankingLoadingStatus,
              notArchived().notCopied());

    Balance() = default;

    static std::shared_ptr<Balance> create() { return createInstance<Balance>(); }
    static std::string tableName() { return "balance"; }

    // Kinds.
    static constexpr int32_t kCashFlow = 0;
    static constexpr int32_t kCreditCard = 1;
    static constexpr int32_t kOtherAsset = 2;
    static constexpr int32_t kOtherLiability = 3;

    // MARK: Place, visibility and last import
    //
    // Read by the lists' sorts and the recounts on other queues while a save renumbers or hides
    // the shared record, and the last import date written by the status queue and imports while
    // the lists show it: atomics, like the sums (none is observed by key).
    int32_t indexNumber() const { return indexNumberValue_.load(); }
    void setIndexNumber(int32_t indexNumber) { indexNumberValue_.store(indexNumber); }
    bool isHidden() const { return isHiddenValue_.load(); }
    void setIsHidden(bool isHidden) { isHiddenValue_.store(isHidden); }
    std::optional<fnd::Date> ofxLastUpdateDate() const;
    void setOfxLastUpdateDate(std::optional<fnd::Date> date);

    // MARK: Sums and flags

    double sum() const { return sumValue_.load(); }
    // Marks the status not current when the value moves by DBL_EPSILON or more, and asks for a
    // new computation when one is running; stores the value in every case.
    void setSum(double sum);
    double clearedSum() const { return clearedSumValue_.load(); }
    void setClearedSum(double clearedSum);
    bool calculateSum() const { return calculateSumValue_.load(); }
    void setCalculateSum(bool calculateSum);
    // Caches the computed `sum` in the app-wide settings store under userDefaultsCashSumKey,
    // when it differs from what is cached there (the account logic, once a count is stored).
    void storeComputedSum();
    bool calculatingSum() const { return calculatingSumValue_.load(); }
    void setCalculatingSum(bool calculating);
    bool needRecalculateSum() const { return needRecalculateSumValue_.load(); }
    void setNeedRecalculateSum(bool need);

    // MARK: Status

    // The held status; when it is not current and the account is a cash account, marks it
    // current, takes the cached value and asks the account logic for a new one, which
    // `completion` (main thread) receives and which is then cached.
    uint32_t status(std::function<void(uint32_t)> completion);
    // Forgets the status and computes it again; the logic's observers get a light refresh.
    void refreshStatus();
    void refreshStatusIfNeed();
    bool isStatusCurrent() const { return statusCurrent_.load(); }
    static uint32_t smallStatus() { return 0; }

    std::string userDefaultsCashSumKey() const;
    std::string userDefaultsCashStatusKey() const;

    // MARK: Figures and texts

    double defaultCurrencySum() const;
    double defaultCurrencyLimit() const;
    double defaultCurrencyCashSum() const;
    bool isAsset() const { return balanceType() == kCashFlow || balanceType() == kOtherAsset; }
    bool isCashAccount() const {
        return balanceType() == kCashFlow || balanceType() == kCreditCard;
    }
    std::string currencySymbol() const;
    // `sum` once computed, else the cached balance; none when nothing is cached.
    std::optional<double> displayedSumNumber() const;

    std::string sumString() const;
    std::string titleString() const;
    std::string displayedCacheSumString() const;
    std::string displayedClearedSumString() const;
    std::string displayedAvaliableBalanceString() const;
    std::string typeName() const;
    // "488", "470", "1426", "463" for the kinds 0 to 3; none otherwise.
    std::optional<std::string> defaultImageName() const;
    // The key-path read of lists and filters: "imageName" of an account without its own icon is
    // its kind's default icon name.
    std::optional<fnd::PropertyValue> valueForKeyPath(const std::string& keyPath) const;
    void resetCachedValues() {}
    std::string onlineBankingLogString() const;

    // MARK: References

    std::string description() const override { return description_; }
    void setDescription(std::string description) { ORV_SET(description, std::move(description)); }
    const std::string& currencyKey() const { return currencyPrimaryKey(); }
    void setCurrencyKey(std::string key) { setCurrencyPrimaryKey(std::move(key)); }
    const fnd::ObjectPtr& onlineAccount() const { return onlineAccount_; }
    // Binds the bank account and passes it the account's loading flag.
    void setOnlineAccount(fnd::ObjectPtr account);
    OBAccount* onlineBankAccount() const;
    bool onlineBankingIsLoading() const { return onlineBankingIsLoadingValue_.load(); }
    void setOnlineBankingIsLoading(bool loading);

    // MARK: JSON and watch

    OVObjectMapping jsonObjectMapping() const override;
    fnd::Value jsonObject() const override;
    fnd::Value watchKitModel() const;

protected:
    void readOwnJSONKeys(const fnd::Value& representation) override;

private:
    static std::shared_ptr<BaseObject> defaultCurrencyRecord();
    std::string amountText(double amount) const;

    std::atomic<int32_t> indexNumberValue_{0};
    std::atomic<bool> isHiddenValue_{false};
    // Seconds since 1970; NaN for none.
    std::atomic<double> ofxLastUpdateSeconds_{std::numeric_limits<double>::quiet_NaN()};
    std::atomic<double> sumValue_{0};
    std::atomic<double> clearedSumValue_{0};
    std::atomic<bool> calculateSumValue_{false};
    std::atomic<bool> calculatingSumValue_{false};
    std::atomic<bool> needRecalculateSumValue_{false};
    std::atomic<bool> onlineBankingIsLoadingValue_{false};
    std::atomic<bool> statusCurrent_{false};
    std::atomic<uint32_t> status_{0};
};

using BalancePtr = std::shared_ptr<Balance>;

}  // namespace orv
