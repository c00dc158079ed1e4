#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "app/domain/banking/import/BankRecordLogic.h"

namespace orv {

class Balance;
class Categories;
class OBCategoryObject;
class OBTransaction;
class Transaction;

// The store of the bank's view of imported transactions (`onlineCategories`, one record per
// import id) of an open profile, and the categorisation of loaded transactions: the user's
// category match of a provider text and flow first, then the built-in mapping of provider
// categories (taken once, under a lock: the import queue and the main thread share the logic).
// The user's answers to the categorisation question are learnt and forgotten here.
//
// A write is one change with its journal entry; a failed statement rolls it back, writes no
// entry and tells no observer.
class OBCategoryLogic : public BankRecordLogic {
public:
    static constexpr const char* kModelClass = "OBCategoryObject";
    static constexpr const char* kErrorDomain = "OBCategoryLogic";

    // The user's answer to "apply this category to ...".
    enum CategorizationAction : int64_t { kThisTransaction = 0, kFutureTransactions = 1,
                                          kAllTransactions = 2 };

    OBCategoryLogic(const std::shared_ptr<BaseProvider>& provider, const std::string& objectClass);

    // Declares the record class, registers the logic and its services to the ledger (the
    // category record of a key and its removal, the repointing of category matches, the
    // online-banking hook's record of an import id).
    static void registerLogic();
    // The mapping the logics made from now on take instead of the shipped one (tests; none
    // puts the shipped one back).
    static void setMappingSource(
        std::function<std::unordered_map<std::string, std::string>()> source);

    using BaseSyncLogic::getObject;
    using BaseSyncLogic::getObjectWithStatement;
    // The cached record of the key, else its row (then cached); none without one.
    std::shared_ptr<BaseObject> getObject(const std::string& key, bool cash) override;
    std::shared_ptr<BaseObject> getObjectWithStatement(const StatementPtr& statement,
                                                       bool cash) override;
    std::shared_ptr<OBCategoryObject> getRecord(const std::string& importId);
    void reloadObject(const fnd::ObjectPtr& object) override;

    // Stores the record: a stored one of its key takes its category and description (a full
    // update with its journal entry, observers not told); else it is added (journal entry,
    // observers told).
    fnd::Status addOnlineCategory(const std::shared_ptr<OBCategoryObject>& record);

    // The built-in mapping of provider category names to category keys, read on first use.
    const std::unordered_map<std::string, std::string>& onlineCategoriesToCategories();
    // The category key the user matched to the provider text and flow, or none.
    std::optional<std::string> findFromOnlineCategoryMatchWith(const std::string& categoryName,
                                                               bool isIncome);
    // The user's match when its category exists (whatever its flow), else the mapped category
    // when it exists and is of the asked flow, else none. The import type takes no part.
    std::shared_ptr<Categories> findCategoryByOnlineCategory(
        const std::shared_ptr<OBCategoryObject>& record, bool isIncome, int64_t importType);

    // The user's answer for a transaction whose category changed from `oldCategory` to
    // `newCategory`: for future transactions the match of its provider text and flow is learnt;
    // for all, the existing banking transactions of that text move too; this transaction only
    // learns nothing. The transaction logic's observers are told in every case.
    fnd::Status manualSelectCategory(const std::shared_ptr<Categories>& newCategory,
                                     const std::shared_ptr<Categories>& oldCategory,
                                     const std::shared_ptr<Transaction>& transaction,
                                     int64_t categorizationAction);
    fnd::Status handleManualSelectCategory(const std::shared_ptr<Categories>& newCategory,
                                           const std::shared_ptr<Categories>& oldCategory,
                                           const std::shared_ptr<Transaction>& transaction,
                                           bool changeForAll);
    // Forgets the match of the transaction's provider text and flow (journaled, observers not
    // told); nothing without a record or a match.
    fnd::Status deleteOnlineCategoryMatch(const std::shared_ptr<Transaction>& transaction);

    // MARK: Loaded transactions

    // Decides how a loaded transaction enters the account and prepares it: its type (income,
    // expense or transfer), its first account, the transfer's counterpart on another account,
    // the category of its split line; answers whether it is to be imported. Not imported: a
    // bank transaction stored before (unless `strongAdd`; a stored form the user deleted is
    // imported again unless its bank view is marked deleted too), or, with `checkDuplicate`,
    // one with likely duplicates entered by hand or from a statement (a unique one receives
    // the bank's view). The counterpart is saved only when no duplicate was found.
    //
    // The stored form is found by the provider's account and transaction ids first; a stored
    // transaction of the same import id whose bank view carries another provider transaction
    // id is another bank transaction: the loaded one takes the next free suffix of the import
    // id (past the stored ones and `takenInLoad`), for itself and its bank view.
    bool detectTransactionType(OBTransaction& loaded, const std::shared_ptr<Balance>& account,
                               bool checkDuplicate, bool strongAdd,
                               const std::unordered_set<std::string>* takenInLoad = nullptr);
    // A loaded transaction older than the account's entries by hand: only its bank view goes to
    // a unique likely duplicate.
    fnd::Status handleOldTransaction(const OBTransaction& loaded,
                                     const std::shared_ptr<Balance>& account);
    // Gives a ledger transaction the bank's view of a loaded one, unless it has one: under its
    // import id, or a new key that becomes its import id (both saved together).
    fnd::Status setOnlineCategoryForDuplicateTransaction(
        const std::shared_ptr<OBCategoryObject>& loadedRecord,
        const std::shared_ptr<Transaction>& transaction);
    // The stored form of a loaded transaction (the rules above), or none; `anotherBankTransaction`
    // says that the import id is taken by another bank transaction.
    std::shared_ptr<Transaction> storedFormOf(const OBTransaction& loaded,
                                              bool* anotherBankTransaction = nullptr);
    // The import id with the smallest decimal suffix above those stored and those taken.
    std::string nextFreeImportId(const std::string& importId,
                                 const std::unordered_set<std::string>* takenInLoad);

    // The text for word matching: line breaks, tabs, "/", control characters and punctuation
    // become blanks; letter case and length of the rest are kept.
    static std::string clearMEMO(const std::string& text);

    // For an impersonal copy: the bank's texts and ids become fixed words.
    void depersonalizeData() override;
    fnd::Status depersonalizeDataChecked() override;

    std::string className() const override { return "OBCategoryLogic"; }

protected:
    fnd::Status insertRow(const std::shared_ptr<BaseObject>& record) override;
    fnd::Status updateRow(const std::shared_ptr<BaseObject>& record) override;
    fnd::Status deleteRow(const std::shared_ptr<BaseObject>& record) override;

private:
    bool takesRecord(const BaseObject& record) const override;
    std::shared_ptr<OBCategoryObject> readRecord(const std::string& key);

    std::once_flag mappingOnce_;
    std::unordered_map<std::string, std::string> mapping_;
};

}  // namespace orv
