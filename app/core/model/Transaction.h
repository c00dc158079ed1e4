#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/model/Balance.h"
#include "app/core/model/BaseModelObject.h"
#include "app/core/model/ClassType.h"
#include "app/core/model/ModelJSONMapping.h"
#include "app/core/model/Payee.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Sync.h"
#include "app/core/model/TransactionType.h"
#include "platform/foundation/AttributedString.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/TextAttributes.h"
#include "platform/foundation/Value.h"

namespace orv {

class Categories;
class Currency;
class User;

// One money movement of a profile: an expense, income or transfer, a movement into or out of an
// asset or liability account, an opening balance or a balance adjustment (the kind, 0 to 8, is
// the identifier of `transactionType`). The same record stands for a planned transaction, the
// master of a recurring series and its occurrences, a frequent-transaction template and a line
// imported from a statement or a bank.
//
// The record holds no database code: its account, class, payee and periodicity references are
// keys resolved through the open profile's logics on first read (LazyReference), and amounts
// are shown as seen from an account or a category by the rules of its kind.
//
// Roles in a series: a master is planned (class 1 or 2) with a recurring periodicity and no plan
// key; an occurrence is planned with a periodicity that is not once-only, the master's key as
// plan key and a plan date, and its own key is "{master}.{UTC day yyyyMMdd}"; a detached
// occurrence (edited apart, or paid) has a once-only periodicity and a plan key.
//
// One thread at a time uses a record; the one state shared between records is the cache of
// reminder pictures, which has a lock of its own.
class Transaction : public BaseModelObject, public ModelJSONMapping {
    ORV_MODEL(Transaction, BaseModelObject);

public:
    using SplitList = std::vector<std::shared_ptr<SplitTransaction>>;
    using CategoryList = std::vector<std::shared_ptr<Categories>>;

    // The archive's keys in their order (the display fields last, never archived).
    ORV_FIELD(std::shared_ptr<TransactionType>, transactionType, setTransactionType, asObject());
    ORV_REFERENCE(Balance, cashFlow, setCashFlow, asObject().json().column());
    ORV_REFERENCE(Balance, secondCashFlow, setSecondCashFlow, asObject().json().column());
    ORV_REFERENCE(Balance, assets, setAssets, asObject().json().column());
    ORV_REFERENCE(Balance, liabilities, setLiabilities, asObject().json().column());
    ORV_FIELD(double, secondSum, setSecondSum, asDouble().json().column());
    ORV_REFERENCE(ClassType, classType, setClassType, asObject().json().column());
    ORV_FIELD(double, interest, setInterest, asDouble().json().column());
    ORV_FIELD(double, principal, setPrincipal, asDouble().json().column());
    ORV_FIELD(double, extraPayment, setExtraPayment, asDouble().json().column());
    ORV_FIELD(std::string, ofxSIC, setOfxSIC, asText().notCopied());
    ORV_FIELD(std::string, ofxTRNTYPE, setOfxTRNTYPE, asText().notCopied());
    ORV_FIELD(std::string, ofxPAYEEID, setOfxPAYEEID, asText().notCopied());
    ORV_FIELD(std::string, ofxNAME, setOfxNAME, asText().notCopied());
    ORV_FIELD(std::string, ofxMEMO, setOfxMEMO, asText().notCopied());
    ORV_REFERENCE(Payee, payee, setPayee, asObject().json().column());
    ORV_FIELD(int32_t, transactionClassType, setTransactionClassType, asInt32().json().column());
    ORV_FIELD(bool, isBalanceChange, setIsBalanceChange, asBool().jsonIntBool().column());
    // Copies own a copy of the periodicity (copyPropertyFromObject).
    ORV_REFERENCE(Periodicity, periodicity, setPeriodicity, asObject().notCopied().json().column());
    ORV_FIELD(std::optional<std::string>, planPrimaryKey, setPlanPrimaryKey,
              asText().json().column());
    ORV_FIELD(std::optional<fnd::Date>, planDate, setPlanDate,
              asObject().whenPresent().jsonSeconds().column().columnReadsFraction());
    ORV_FIELD(std::string, balanceAdjasmentPK, setBalanceAdjasmentPK, asText().json().column());
    ORV_FIELD(bool, isCleared, setIsCleared, asInt32().jsonIntBool().column());
    ORV_FIELD(std::string, checkNumber, setCheckNumber, asText().json().column());
    // Copies get copies of the lines (copyPropertyFromObject).
    ORV_FIELD(SplitList, splitArray, setSplitArray, asArray().notCopied());
    // The journal entries of the import records the transaction came from.
    ORV_FIELD(std::shared_ptr<Sync>, ofxForSync, setOfxForSync,
              asObject().whenPresent().notCopied());
    ORV_FIELD(std::shared_ptr<Sync>, csvForSync, setCsvForSync,
              asObject().whenPresent().notCopied());
    ORV_FIELD(std::shared_ptr<Sync>, onlineCategoryForSync, setOnlineCategoryForSync,
              asObject().whenPresent().notCopied());
    ORV_FIELD(std::string, csvDescription, setCsvDescription, asText().json());
    ORV_FIELD(std::string, csvPayee, setCsvPayee, asText().json());
    ORV_FIELD(std::string, userId, setUserId, asText().json().column());
    ORV_FIELD_CUSTOM(bool, createdByAppAction, setCreatedByAppAction, asBool());
    // Import identity and texts: none when an archive lacks them, "" in a new record.
    ORV_FIELD(std::optional<std::string>, importId, setImportId, asTextObject().json().column());
    ORV_FIELD(int32_t, importType, setImportType, asInteger().json().column());
    ORV_FIELD(std::optional<std::string>, importCategory, setImportCategory, asTextObject().json());
    ORV_FIELD(std::optional<std::string>, importDescription, setImportDescription,
              asTextObject().json());
    ORV_FIELD(bool, isPending, setIsPending, asBool().jsonIntBool().column());
    ORV_REFERENCE(Balance, obCashFlow, setObCashFlow, asObject().json().column());
    ORV_REFERENCE(Balance, obSecondCashFlow, setObSecondCashFlow, asObject().json().column());
    ORV_FIELD(double, obSum, setObSum, asDouble().json().column());
    ORV_FIELD(double, obSecondSum, setObSecondSum, asDouble().json().column());
    ORV_FIELD(bool, isIncomeImport, setIsIncomeImport,
              asBool("isIncome").jsonIntBool("isIncome").column("isIncome"));
    ORV_FIELD(bool, isHidden, setIsHidden, asBool().jsonIntBool().column());
    ORV_FIELD(std::string, obTransactionId, setObTransactionId, asText().json().column());
    // Keys of older editions, only read: "category", "csvId", "ofxId".
    ORV_DECODE_STEP(decodeOlderKeys);
    // Display fields of account registers.
    ORV_FIELD(double, balance, setBalance, notArchived().notCopied());
    ORV_FIELD(bool, calculateBalance, setCalculateBalance, notArchived().notCopied());
    ORV_FIELD(bool, isPendingBalanceTransaction, setIsPendingBalanceTransaction,
              notArchived().notCopied());

    Transaction() = default;

    // `init`: a new transaction entered by the user: the base defaults, setClearDefaultValue,
    // then the profile's default kind (ModelSettingsHooks::defaultTransactionType, expense
    // without one) and default class (the database provider's).
    static std::shared_ptr<Transaction> create() { return createInstance<Transaction>(); }
    // `initClear`: the base defaults and setClearDefaultValue only; the transaction logic fills
    // such a record from its row.
    static std::shared_ptr<Transaction> createClear();
    static std::string tableName() { return "transactions"; }

    // Kinds (identifiers of transactionType) and classes (transactionClassType).
    static constexpr int32_t kExpense = 0;
    static constexpr int32_t kIncome = 1;
    static constexpr int32_t kTransfer = 2;
    static constexpr int32_t kAssetIn = 3;
    static constexpr int32_t kAssetOut = 4;
    static constexpr int32_t kLiabilityGrows = 5;
    static constexpr int32_t kLiabilityPayment = 6;
    static constexpr int32_t kOpeningBalance = 7;
    static constexpr int32_t kBalanceAdjustment = 8;
    static constexpr int32_t kClassRegistered = 0;
    static constexpr int32_t kClassPlanned = 1;
    static constexpr int32_t kClassAutomatic = 2;
    static constexpr int32_t kClassImported = 3;
    static constexpr int32_t kClassFrequent = 5;
    // Import types.
    static constexpr int32_t kImportOFX = 1;
    static constexpr int32_t kImportCSV = 2;
    static constexpr int32_t kImportOnlineBanking = 3;

    // MARK: Creation and copies

    void applyCreationDefaults() override;
    // Every own field back to its default of a new record, in one pass. Leaves isBalanceChange,
    // obSum, isPending, isIncomeImport, isHidden, isPendingBalanceTransaction,
    // createdByAppAction, the embedded journal records, the split lines and the inherited
    // fields as they are.
    void setClearDefaultValue();
    // References are copied as objects: a key that names no record of the open profile leaves
    // the copy without that reference. The periodicity and the split lines are copied.
    void copyPropertyFromObject(const BaseObject& other) override;
    // A copy with no description and no check number (a new transaction from a template).
    std::shared_ptr<Transaction> clearCopy() const;
    // The copy action of the lists: cut from its series and its import (new keys, no plan key
    // or date, import type 0, class 3 becomes 0, dated now, no user, not pending).
    std::shared_ptr<Transaction> transactionCopy() const;
    // For a series master, its occurrence at `date`; any other record is returned itself.
    std::shared_ptr<Transaction> createOccurrenceAtDate(fnd::Date date);

    // MARK: Kind and class

    bool isCreatedByAppAction() const { return createdByAppAction_; }
    bool createdByAppAction() const { return createdByAppAction_; }
    void setCreatedByAppAction(bool created) { ORV_SET(createdByAppAction, created); }

    // 0 (expense) without a type.
    int32_t transactionTypeIdentifier() const;
    // The open profile's type of the identifier.
    void setTransactionTypeIdentifier(int32_t identifier);
    bool isIncome() const;
    bool isRegistered() const;
    bool isPlanned() const;
    bool isAutomatic() const { return transactionClassType_ == kClassAutomatic; }
    bool isFrequent() const { return transactionClassType_ == kClassFrequent; }
    bool isOverdue() const;
    bool isRecurrent() const;
    bool isOccurrence() const;
    bool isDetached() const;
    bool hasPlanTransaction() const;

    // MARK: Split lines

    // A new line of the category with this record's key, the next index and sum 0; observers
    // of "splitArray" are told before and after.
    std::shared_ptr<SplitTransaction> addCategories(const std::shared_ptr<Categories>& category);
    // Removes the line and numbers the rest 0, 1, 2...; observers are told before and after.
    void removeSplitTransaction(const std::shared_ptr<SplitTransaction>& line);
    // The sum from the lines (not for transfers and system kinds); a liability payment is
    // principal + interest + extra payment; kinds 5 and 6 bound only online also set obSum.
    void calculateSumFromSplit();
    std::shared_ptr<Categories> firstCategoryInSplit() const;
    // Whether a line's category, or its parent, is the category.
    bool containsSplitCategory(const std::shared_ptr<Categories>& category) const;
    // The lines' category names joined by ", "; a line without one gives the kind's name.
    std::string splitCategoryTitle() const;
    std::string splitCategoryFullTitleWithoutDescription() const;

    // MARK: Amounts and currencies

    // The currency of cashFlow, else of obCashFlow, else the profile's default. (The stored
    // currency of the base record is BaseModelObject::currency().)
    std::shared_ptr<Currency> currency() const;
    std::shared_ptr<Currency> secondCurrency() const;
    std::shared_ptr<Currency> sumCurrency() const;
    std::shared_ptr<Currency> secondSumCurrency() const;
    std::shared_ptr<Currency> currencyFromBalance(const std::shared_ptr<Balance>& account) const;
    std::string sumCurrencySymbol() const;

    double sumFromBalance(const std::shared_ptr<Balance>& account) const;
    // With a category: the lines of it or its subcategories (and the lines without a category
    // for the uncategorised pseudo category); the whole sum when no line matches.
    double sumFromCategory(const std::shared_ptr<Categories>& category) const;
    // The lines whose category is in the list (no parent rule); the whole sum when none match.
    double sumFromCategoryArray(const CategoryList& categories) const;

    // In the profile's default currency, each under the zero-rate guard. The system kinds keep
    // their sum unconverted.
    double defaultCurrencySum() const;
    double defaultCurrencySecondSum() const;
    double defaultCurrencyInterest() const;
    double defaultCurrencyPrincipal() const;
    double defaultCurrencyExtraPayment() const;
    double defaultCurrencySplitSum(const std::shared_ptr<SplitTransaction>& line) const;
    double defaultCurrencySumForCategoryPrimaryKey(const std::string& key) const;
    double defaultCurrencySumFromCategoryArray(const CategoryList& categories) const;

    std::string sumString() const { return sumString(true); }
    std::string sumString(bool alwaysDisplayDecimalFractionPart) const;
    std::string secondSumString() const;
    std::string sumStringFromBalance(const std::shared_ptr<Balance>& account,
                                     bool alwaysDisplayDecimalFractionPart = true) const;
    std::string sumStringFromCategory(const std::shared_ptr<Categories>& category,
                                      bool alwaysDisplayDecimalFractionPart = true) const;

    // MARK: Plan relations

    bool isEqualToPlanedTransaction(const Transaction& other) const;
    bool isChaildOfPlanedTransaction(const Transaction& other) const;

    // MARK: Account choice in the editor

    // An account bound to a bank account takes the online place on a bank-loaded record (the
    // amount moves to obSum); a plain one the ordinary place (the amount moves back). The
    // previous value is accepted and not consulted.
    void setCashFlowByEdit(const std::shared_ptr<Balance>& account,
                           const std::shared_ptr<Transaction>& oldTransaction = nullptr);
    void setSecondCashFlowByEdit(const std::shared_ptr<Balance>& account,
                                 const std::shared_ptr<Transaction>& oldTransaction = nullptr);
    // A transfer that lacks its source or its destination.
    bool needSelectCash() const;

    // MARK: Online banking

    bool fromOnlineBankingAccount() const;
    bool isOnlineBankingTransaction() const;
    std::string onlineBankingBalanceAdjasmentPK() const;
    bool isOnlineBankingAdjustment() const;
    std::shared_ptr<Balance> sourceBalanceWithOnlineAccount() const;
    std::vector<std::shared_ptr<Balance>> onlineBankingBalances() const;
    bool needShowOnlineCategorizationAlert() const;

    // MARK: Users of a shared profile

    std::shared_ptr<User> user(bool showCurrent) const;
    std::shared_ptr<User> user() const { return user(false); }

    // MARK: Logs

    std::string transactionLogString() const;
    std::string debugDescription() const;
    // The bank, account and connection of a bank-loaded record, for the online-banking log.
    std::string onlineBankingLogString() const;

    // MARK: Archive, JSON and watch

    // Loads the pictures first while a device-to-device archive is built, so the base writes
    // them.
    void encodeWithAnyCoder(AnyCoder& coder) const override;
    OVObjectMapping jsonObjectMapping() const override;
    fnd::Value jsonObject() const override;
    fnd::Value watchKitModel() const { return watchKitModelForCategory(nullptr); }
    fnd::Value watchKitModelForCategory(const std::shared_ptr<Categories>& category) const;

    // MARK: Titles and icons (TransactionTitles.cpp)

    std::string titleString() const;
    fnd::AttributedString attributedTitleString(const fnd::TextAttributes& attributes) const;
    std::string descriptionStringForTitle() const;
    std::string reportDescriptionStringForTitle() const;
    fnd::AttributedString titleStringForBalanceWithAttributes(
        const fnd::TextAttributes& attributes) const;
    fnd::AttributedString titleStringForBalance(const std::shared_ptr<Balance>& account,
                                                const fnd::TextAttributes& attributes) const;
    fnd::AttributedString titleStringWithDescription(const fnd::TextAttributes& attributes) const;
    std::optional<std::string> titleStringForImport() const;
    fnd::AttributedString titleStringForWidth(double width,
                                              const fnd::TextAttributes& attributes) const;
    fnd::AttributedString titleStringForBalance(const std::shared_ptr<Balance>& account,
                                                double width,
                                                const fnd::TextAttributes& attributes) const;
    std::string titleStringForWatch() const;

    // The row icon.
    cg::ImagePtr transactionImage() const;
    cg::ImagePtr transactionImage(bool flag) const {
        (void)flag;
        return transactionImage();
    }
    std::string imageNameForNotification() const;
    // PNG data of the picture a reminder attaches, built once per image name for the process.
    std::optional<fnd::Data> notificationDisplayedImage() const;

private:
    // The base defaults and setClearDefaultValue (createClear and applyCreationDefaults).
    void applyClearCreationDefaults();
    // The copy's periodicity becomes a rule of its own.
    void givePeriodicityNewKey();
    // The lines' category names joined by ", " (the kind's name for a line without one).
    std::string joinedSplitNames(const std::function<std::string(const Categories&)>& nameOf) const;
    // The editor's account choice for the source or the destination: a bank-bound account on a
    // bank-loaded record takes the online place and the amount moves there; any other account
    // takes the ordinary place and the amount moves back.
    void placeChosenAccount(const std::shared_ptr<Balance>& account, bool destination);
    // The asset account of kinds 3 and 4, the liability account of kinds 5 and 6; else none.
    std::shared_ptr<Balance> assetOrLiabilityAccount() const;
    // The kind's name; "" without a type.
    std::string typeName() const;
    // The type of the record, or the expense type of the open profile.
    std::shared_ptr<TransactionType> typeOrExpense() const;
    std::shared_ptr<SplitTransaction> largestSplitLine() const;
    // The account, category or type whose icon stands for the record, by kind.
    std::shared_ptr<BaseGuideObject> iconSource() const;
    fnd::AttributedString fittedTitle(const fnd::AttributedString& title,
                                      const fnd::TextAttributes& attributes, double width) const;
};

using TransactionPtr = std::shared_ptr<Transaction>;

}  // namespace orv
