/*
 * Keeps the bank's view of imported transactions, a row of texts and provider ids per import id,
 * and decides with it how a loaded transaction enters the ledger. A load goes through
 * detectTransactionType, which looks for a stored form, a transfer counterpart, a category and a
 * hand-entered twin, and changes the loaded transaction in place; storing it is left to the
 * caller. Categories come from the user's matches first and from a mapping read once per logic
 * second. Writes that belong together share a savepoint. registerLogic has to run before the
 * ledger can reach these records through its hooks.
 */
#include "app/domain/banking/import/OBCategoryLogic.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <string_view>
#include <utility>
#include <vector>

#include "app/domain/banking/core/OBCategoryObject.h"
#include "app/domain/banking/core/OVCategoryLogic.h"
#include "app/domain/banking/import/OnlineCategoryMatch.h"
#include "app/domain/banking/import/OnlineCategoryMatchLogic.h"
#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/transactions/OBTransaction.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/OnlineBankAccount.h"
#include "app/core/model/Transaction.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/LogicFactory.h"
#include "app/core/storage/Statement.h"

namespace orv {
namespace online_category_rows {

// SELECT * is read by position in getObjectWithStatement: key, category, description, accountId,
// transactionId, isDeleted. A column put anywhere but at the end of the table shifts what it
// reads.
constexpr const char* kByKey = "SELECT * FROM `onlineCategories` WHERE `primaryKey` = ?";
constexpr const char* kInsert =
    "INSERT INTO `onlineCategories` (`primaryKey`,`category`, `description`, accountId, "
    "transactionId, isDeleted) VALUES(?, ?, ?, ?, ?, ?)";
constexpr const char* kUpdate =
    "UPDATE onlineCategories SET category = ?, description=?, accountId = ?, transactionId = ?, "
    "isDeleted = ? WHERE primaryKey = ?";
constexpr const char* kUpdateTexts =
    "UPDATE `onlineCategories` SET `category` = ?, `description` = ? WHERE primaryKey = ?";
constexpr const char* kDelete = "DELETE FROM `onlineCategories` WHERE `primaryKey`=?";
// Empty fields stay empty, so the copy still shows which rows had a text or provider ids. Keys are
// not touched here.
constexpr const char* kDepersonalize[] = {
    "UPDATE onlineCategories SET `category` = 'online category' WHERE category <> ''",
    "UPDATE onlineCategories SET `description` = 'online description' WHERE description <> ''",
    "UPDATE onlineCategories SET `accountId` = 'accountId' WHERE accountId <> ''",
    "UPDATE onlineCategories SET `transactionId` = 'transactionId' WHERE transactionId <> ''"};

constexpr const char* kInsertFailed =
    "Error: failed to insert into the database with message '%s'.";
constexpr const char* kUpdateFailed = "Error: failed to update the database with message '%s'.";
constexpr const char* kDeleteFailed = "Error: failed to delete from database with message '%s'.";

std::mutex& mappingSourceMutex() {
    static std::mutex mutex;
    return mutex;
}
std::function<std::unordered_map<std::string, std::string>()>& mappingSource() {
    static std::function<std::unordered_map<std::string, std::string>()> source;
    return source;
}

// The flow a transaction's match is kept under: the import's flag for a bank transaction, the
// type for one entered by hand or from a statement.
bool flowOf(const Transaction& transaction) {
    // An incoming bank transaction that was turned into a transfer no longer has the income type,
    // so the type alone would file its match under expenses; the import's flag still tells the
    // direction.
    return transaction.importType() > Transaction::kImportCSV
               ? transaction.isIncomeImport()
               : transaction.transactionTypeIdentifier() == Transaction::kIncome;
}

// Online banking's services with the record of an import id added: the rest is answered by
// the services registered before (none without them).
class BankViewHooks : public OnlineBankingHooks {
public:
    explicit BankViewHooks(std::shared_ptr<const OnlineBankingHooks> registered)
        : registered_(std::move(registered)) {}

    fnd::ObjectPtr accountWithValues(const OBAccountValues& values) const override {
        return registered_ ? registered_->accountWithValues(values) : nullptr;
    }
    std::optional<std::string> connectionWithBank(const OBBank& bank) const override {
        return registered_ ? registered_->connectionWithBank(bank) : std::nullopt;
    }
    // Answered here alone, not passed on. The provider is looked up at each call because the hooks
    // are shared by the process and may outlive an open profile; no environment, no open profile
    // or an empty id gives null.
    std::shared_ptr<BaseObject> onlineCategory(const std::string& importId) const override {
        auto owner = ModelEnvironment::shared() ? ModelEnvironment::shared()->openProfileProvider()
                                                : nullptr;
        auto logic = owner ? std::dynamic_pointer_cast<OBCategoryLogic>(
                                 owner->getLogicForType(OBCategoryLogic::kModelClass))
                           : nullptr;
        return logic && !importId.empty() ? logic->getRecord(importId) : nullptr;
    }

private:
    std::shared_ptr<const OnlineBankingHooks> registered_;
};

}  // namespace online_category_rows

namespace ocrows = online_category_rows;

OBCategoryLogic::OBCategoryLogic(const std::shared_ptr<BaseProvider>& provider,
                                 const std::string& objectClass)
    : BankRecordLogic(provider, objectClass, kErrorDomain) {}

// Classes and logics are registered first, as the hooks fetch them by type when they run. A hook
// that finds no such logic counts as done: the lookup gives null and the two writing ones give
// success.
void OBCategoryLogic::registerLogic() {
    OBCategoryObject::registerClass();
    LogicFactory::shared().registerLogic<OBCategoryLogic>("OBCategoryLogic");
    OnlineCategoryMatchLogic::registerLogic();

    TransactionWriteHooks hooks;
    hooks.getOnlineCategory = [](BaseProvider& owner,
                                 const std::string& key) -> std::shared_ptr<BaseObject> {
        auto logic = std::dynamic_pointer_cast<OBCategoryLogic>(owner.getLogicForType(kModelClass));
        return logic && !key.empty() ? logic->getRecord(key) : nullptr;
    };
    hooks.deleteOnlineCategory = [](BaseProvider& owner,
                                    const std::shared_ptr<BaseObject>& record) -> fnd::Status {
        auto logic = std::dynamic_pointer_cast<OBCategoryLogic>(owner.getLogicForType(kModelClass));
        return logic ? logic->deleteObject(record, WriteOptions{.perform = false}) : fnd::Status{};
    };
    hooks.repointOnlineCategoryMatches = [](BaseProvider& owner, const std::string& oldKey,
                                            const std::string& newKey) -> fnd::Status {
        auto logic = std::dynamic_pointer_cast<OnlineCategoryMatchLogic>(
            owner.getLogicForType(OnlineCategoryMatchLogic::kModelClass));
        return logic ? logic->updateCategoryPrimaryKey(oldKey, newKey, {.perform = false})
                     : fnd::Status{};
    };
    TransactionLogic::addWriteHooks("OBCategoryLogic", std::move(hooks));

    // The record of an import id joins the online-banking services already registered.
    if (auto registered = OnlineBankingHooks::shared();
        !std::dynamic_pointer_cast<const online_category_rows::BankViewHooks>(registered)) {
        // The wrapper forwards to the services current at this moment, so those have to be
        // registered before; the check above keeps a second registration from wrapping the
        // wrapper.
        OnlineBankingHooks::setShared(
            std::make_shared<online_category_rows::BankViewHooks>(std::move(registered)));
    }
}

// Reaches only logics that have not read their mapping yet. An empty function brings back the
// mapping of OVCategoryLogic for them.
void OBCategoryLogic::setMappingSource(
    std::function<std::unordered_map<std::string, std::string>()> source) {
    std::lock_guard<std::mutex> guard(ocrows::mappingSourceMutex());
    ocrows::mappingSource() = std::move(source);
}

bool OBCategoryLogic::takesRecord(const BaseObject& record) const {
    return dynamic_cast<const OBCategoryObject*>(&record) != nullptr;
}

// MARK: - Reading

std::shared_ptr<OBCategoryObject> OBCategoryLogic::readRecord(const std::string& key) {
    // Reads the table past the cache, so it shows what is stored even when a cached record
    // differs.
    auto owner = provider();
    if (!owner) {
        return nullptr;
    }
    CachedStatement statement(*owner, ocrows::kByKey);
    if (statement && statement.get()->bindValues({fnd::Value(key)}) == SQLITE_OK &&
        statement.step() == SQLITE_ROW) {
        return std::dynamic_pointer_cast<OBCategoryObject>(
            getObjectWithStatement(statement.get(), false));
    }
    return nullptr;
}

// The cache is asked first and a record read from the table is put there, which is why rows
// changed by plain SQL stay unseen until the cache is emptied. The flag has no effect.
std::shared_ptr<BaseObject> OBCategoryLogic::getObject(const std::string& key, bool) {
    auto owner = provider();
    if (!owner || key.empty()) {
        return nullptr;
    }
    if (auto cached = std::dynamic_pointer_cast<OBCategoryObject>(owner->getObject(key, kModelClass))) {
        return cached;
    }
    auto record = readRecord(key);
    if (record) {
        owner->setObject(record, key);
    }
    return record;
}

std::shared_ptr<OBCategoryObject> OBCategoryLogic::getRecord(const std::string& importId) {
    return std::dynamic_pointer_cast<OBCategoryObject>(getObject(importId, true));
}

std::shared_ptr<BaseObject> OBCategoryLogic::getObjectWithStatement(const StatementPtr& statement,
                                                                    bool) {
    if (!statement) {
        return nullptr;
    }
    auto record = OBCategoryObject::create(
        statementColumnString(statement, 0), statementColumnString(statement, 1),
        statementColumnString(statement, 2), statementColumnString(statement, 3),
        statementColumnString(statement, 4));
    record->setIsDeleted(statementColumnInt64(statement, 5) != 0);
    checkContainsObject(record);
    return record;
}

void OBCategoryLogic::reloadObject(const fnd::ObjectPtr& object) {
    auto record = std::dynamic_pointer_cast<OBCategoryObject>(object);
    if (!record) {
        return;
    }
    // The values are copied into the caller's object, so everyone holding it sees them. When the
    // row is gone the object stays as it is.
    if (auto read = readRecord(record->primaryKey())) {
        record->copyPropertyFromObject(*read);
    }
}

// MARK: - Changing

fnd::Status OBCategoryLogic::insertRow(const std::shared_ptr<BaseObject>& object) {
    auto record = std::dynamic_pointer_cast<OBCategoryObject>(object);
    if (!record) {
        return {};
    }
    return runReporting(ocrows::kInsert,
                        {fnd::Value(record->primaryKey()), fnd::Value(record->category().value_or("")),
                         fnd::Value(record->importDescription()), fnd::Value(record->accountId()),
                         fnd::Value(record->transactionId()),
                         fnd::Value(int64_t{record->isDeleted() ? 1 : 0})},
                        ocrows::kInsertFailed);
}

fnd::Status OBCategoryLogic::updateRow(const std::shared_ptr<BaseObject>& object) {
    auto record = std::dynamic_pointer_cast<OBCategoryObject>(object);
    if (!record) {
        return {};
    }
    return runReporting(ocrows::kUpdate,
                        {fnd::Value(record->category().value_or("")),
                         fnd::Value(record->importDescription()), fnd::Value(record->accountId()),
                         fnd::Value(record->transactionId()),
                         fnd::Value(int64_t{record->isDeleted() ? 1 : 0}),
                         fnd::Value(record->primaryKey())},
                        ocrows::kUpdateFailed);
}

// Removes the row itself, unlike the isDeleted mark, which is written by updateRow. Only a marked
// row keeps a deleted transaction from being imported again, so detection treats the two
// differently.
fnd::Status OBCategoryLogic::deleteRow(const std::shared_ptr<BaseObject>& object) {
    if (!std::dynamic_pointer_cast<OBCategoryObject>(object)) {
        return {};
    }
    return runReporting(ocrows::kDelete, {fnd::Value(object->primaryKey())},
                        ocrows::kDeleteFailed);
}

fnd::Status OBCategoryLogic::addOnlineCategory(const std::shared_ptr<OBCategoryObject>& record) {
    if (!record) {
        return fnd::Error(kErrorDomain, kErrorNoRecord);
    }
    auto owner = provider();
    if (!owner) {
        return fnd::Error(kErrorDomain, kErrorClosed);
    }
    // The table decides between insert and edit, not the cache, which may hold a record whose row
    // is gone.
    if (!readRecord(record->primaryKey())) {
        return addObject(record, WriteOptions{});
    }
    // The texts first, then the full row with its journal entry: both or neither.
    return ledger_statements::inSavepoint(owner, kErrorDomain, [&]() -> fnd::Status {
        if (fnd::Status status = runReporting(
                ocrows::kUpdateTexts,
                {fnd::Value(record->category().value_or("")),
                 fnd::Value(record->importDescription()), fnd::Value(record->primaryKey())},
                ocrows::kInsertFailed);
            !status.ok()) {
            return status;
        }
        return editObject(record, WriteOptions{.perform = false});
    });
}

// MARK: - Categorisation

const std::unordered_map<std::string, std::string>& OBCategoryLogic::onlineCategoriesToCategories() {
    // Loaded on first use and kept as long as the logic lives, so the returned reference stays
    // valid and threads that arrive together wait for one load.
    std::call_once(mappingOnce_, [this] {
        std::function<std::unordered_map<std::string, std::string>()> source;
        {
            std::lock_guard<std::mutex> guard(ocrows::mappingSourceMutex());
            // Copied under the lock but called after it is released, so a source that sets another
            // source itself does not lock the mutex twice.
            source = ocrows::mappingSource();
        }
        mapping_ = source ? source() : OVCategoryLogic::shared()->getOnlineCategoriesToCategories();
    });
    return mapping_;
}

// The text is looked up together with the flow, so one text can lead to different categories for
// income and expense. The key returned may belong to a category that no longer exists.
std::optional<std::string> OBCategoryLogic::findFromOnlineCategoryMatchWith(
    const std::string& categoryName, bool isIncome) {
    auto owner = provider();
    auto matches = owner ? owner->getLogic<OnlineCategoryMatchLogic>() : nullptr;
    auto match = matches ? matches->getMatch(categoryName, isIncome) : nullptr;
    if (!match) {
        return std::nullopt;
    }
    return match->categoryPrimaryKey();
}

std::shared_ptr<Categories> OBCategoryLogic::findCategoryByOnlineCategory(
    const std::shared_ptr<OBCategoryObject>& record, bool isIncome, int64_t /*importType*/) {
    auto owner = provider();
    auto categories = owner ? owner->getLogic<CategoryLogic>() : nullptr;
    if (!record || !categories) {
        return nullptr;
    }
    const std::string text = record->category().value_or("");
    // The user's match goes first and is returned whatever its category's direction. If that
    // category is gone, the mapping gets its turn.
    if (auto matched = findFromOnlineCategoryMatchWith(text, isIncome)) {
        if (auto category = categories->getCategory(*matched)) {
            return category;
        }
    }
    const auto& mapping = onlineCategoriesToCategories();
    auto mapped = mapping.find(text);
    if (mapped == mapping.end()) {
        return nullptr;
    }
    auto category = categories->getCategory(mapped->second);
    // A mapped category of the other direction is no answer: an income with the text "rent" mapped
    // to an expense category gets null, and detection then adds a bare line.
    if (!category || category->isIncome() != isIncome) {
        return nullptr;
    }
    return category;
}

fnd::Status OBCategoryLogic::manualSelectCategory(const std::shared_ptr<Categories>& newCategory,
                                                  const std::shared_ptr<Categories>& oldCategory,
                                                  const std::shared_ptr<Transaction>& transaction,
                                                  int64_t categorizationAction) {
    fnd::Status status;
    if (categorizationAction == kFutureTransactions || categorizationAction == kAllTransactions) {
        status = handleManualSelectCategory(newCategory, oldCategory, transaction,
                                            categorizationAction == kAllTransactions);
    }
    auto owner = provider();
    // Runs for each action and also after a failed write, whose status is still what the caller
    // gets.
    if (auto transactions = owner ? owner->getLogic<TransactionLogic>() : nullptr) {
        transactions->perform();
    }
    return status;
}

fnd::Status OBCategoryLogic::handleManualSelectCategory(
    const std::shared_ptr<Categories>& newCategory, const std::shared_ptr<Categories>& oldCategory,
    const std::shared_ptr<Transaction>& transaction, bool changeForAll) {
    auto owner = provider();
    if (!owner || !transaction || !newCategory) {
        return {};
    }
    auto matches = owner->getLogic<OnlineCategoryMatchLogic>();
    auto transactions = owner->getLogic<TransactionLogic>();
    // A transaction without import id or without a bank view has no text to remember, so the
    // choice ends here with success.
    auto record = getRecord(transaction->importId().value_or(""));
    if (!record || !matches || !transactions) {
        return {};
    }
    const std::string text = record->category().value_or("");
    const bool income = ocrows::flowOf(*transaction);
    return ledger_statements::inSavepoint(owner, kErrorDomain, [&]() -> fnd::Status {
        auto match = matches->getMatch(text, income);
        if (match) {
            match->setCategoryPrimaryKey(newCategory->primaryKey());
        } else {
            match = OnlineCategoryMatch::create(text, income, newCategory->primaryKey());
        }
        // An add edits the stored row of the pair and inserts one only when there is none, so
        // a match the cache still holds after its row went is written again.
        fnd::Status status = matches->addObject(match, WriteOptions{});
        // A match alone works for later loads. For all transactions the replacement runs in the
        // same savepoint, so its failure takes the match back as well.
        if (!status.ok() || !changeForAll) {
            return status;
        }
        return transactions->replaceCategoryForBankingTransactions(text, oldCategory, newCategory);
    });
}

fnd::Status OBCategoryLogic::deleteOnlineCategoryMatch(
    const std::shared_ptr<Transaction>& transaction) {
    auto owner = provider();
    auto matches = owner ? owner->getLogic<OnlineCategoryMatchLogic>() : nullptr;
    if (!transaction || !matches) {
        return {};
    }
    auto record = getRecord(transaction->importId().value_or(""));
    if (!record) {
        return {};
    }
    // The pair must be formed as in handleManualSelectCategory, or the match would be looked up
    // under the wrong flow. Nothing to delete counts as success.
    auto match = matches->getMatch(record->category().value_or(""), ocrows::flowOf(*transaction));
    if (!match) {
        return {};
    }
    OV_OB_LOG_INFO("OBCategoryLogic: delete onlineCategoryMatchLogic: " + match->primaryKey());
    return matches->deleteObject(match, WriteOptions{.perform = false, .sendICloud = true});
}

// Each control or punctuation byte becomes one space, with no trimming or joining, so the length
// stays the same: "SHOP*12/A$5" becomes "SHOP 12 A$5".
std::string OBCategoryLogic::clearMEMO(const std::string& text) {
    std::string cleared = text;
    for (char& c : cleared) {
        // The cast matters: where char is signed, a byte of a multi-byte character is negative,
        // which would slip past the 0x80 test and is undefined for iscntrl.
        const auto byte = static_cast<unsigned char>(c);
        // Multi-byte characters (letters of other scripts) are kept whole.
        if (byte >= 0x80) {
            continue;
        }
        // Punctuation in the Unicode sense: symbols such as "$", "+" or "|" stay.
        if (std::iscntrl(byte) ||
            std::string_view("!\"#%&'()*,-./:;?@[\\]_{}").find(c) != std::string_view::npos) {
            c = ' ';
        }
    }
    return cleared;
}

// MARK: - Loaded transactions

std::shared_ptr<Transaction> OBCategoryLogic::storedFormOf(const OBTransaction& loaded,
                                                         bool* anotherBankTransaction) {
    if (anotherBankTransaction) {
        *anotherBankTransaction = false;
    }
    auto owner = provider();
    auto transactions = owner ? owner->getLogic<TransactionLogic>() : nullptr;
    const auto& transaction = loaded.transaction();
    if (!transactions || !transaction) {
        return nullptr;
    }
    const std::string importId = transaction->importId().value_or("");
    const int32_t importType = transaction->importType();
    auto record = std::dynamic_pointer_cast<OBCategoryObject>(loaded.importCategory());
    const std::string providerId = record ? record->transactionId() : std::string();
    if (!providerId.empty()) {
        // The same bank transaction, whatever import id it was stored under: a live one first.
        std::vector<std::string> keys;
        {
            // All keys are collected before any transaction is looked up, so this statement is
            // finished by then. One pair can stand in several rows, for example after a strong add
            // under a changed import id.
            CachedStatement statement(
                *owner, "SELECT primaryKey FROM onlineCategories WHERE accountId = ? AND "
                        "transactionId = ? ORDER BY rowid");
            if (statement && statement.get()->bindValues({fnd::Value(record->accountId()),
                                                          fnd::Value(providerId)}) == SQLITE_OK) {
                while (statement.step() == SQLITE_ROW) {
                    keys.push_back(statementColumnString(statement.get(), 0));
                }
            }
        }
        std::shared_ptr<Transaction> deleted;
        // A live transaction wins over a deleted one regardless of the order: with X deleted and Y
        // live, Y is returned. Rows without a transaction are passed over, and of several deleted
        // ones the first counts.
        for (const std::string& key : keys) {
            if (auto stored = transactions->getTransactionByImportId(key, importType, nullptr, "")) {
                if (!stored->isDeleted()) {
                    return stored;
                }
                deleted = deleted ? deleted : stored;
            }
        }
        if (deleted) {
            return deleted;
        }
    }
    auto stored = transactions->getTransactionByImportId(importId, importType, nullptr, "");
    if (stored && !providerId.empty()) {
        // Both sides need a provider transaction id for this test. With t1 stored under X and t2
        // loaded under X, they are two bank transactions; if either id is empty, the import id
        // alone decides.
        auto storedRecord = getRecord(importId);
        if (storedRecord && !storedRecord->transactionId().empty() &&
            storedRecord->transactionId() != providerId) {
            if (anotherBankTransaction) {
                *anotherBankTransaction = true;
            }
            return nullptr;
        }
    }
    return stored;
}

std::string OBCategoryLogic::nextFreeImportId(const std::string& importId,
                                              const std::unordered_set<std::string>* takenInLoad) {
    // The answer is one above the highest numeric suffix, so gaps stay open: X1 and X12 give X13.
    // With none in use the suffix is 1.
    int64_t highest = 0;
    auto consider = [&](const std::string& key) {
        if (key.size() <= importId.size() || key.compare(0, importId.size(), importId) != 0) {
            return;
        }
        const std::string suffix = key.substr(importId.size());
        // Eighteen digits fit into int64_t even after one is added, so stoll cannot overflow; a
        // longer suffix, or one like "a9", is ignored.
        if (suffix.size() > 18 || suffix.find_first_not_of("0123456789") != std::string::npos) {
            return;
        }
        highest = std::max<int64_t>(highest, std::stoll(suffix));
    };
    // Both tables are asked because an id may stand in one alone, such as a transaction that has
    // an import id but no bank view.
    if (auto owner = provider()) {
        // Keys are compared as bytes: the prefix is a range of the primary key, no pattern.
        CachedStatement statement(
            *owner, "SELECT primaryKey FROM onlineCategories WHERE substr(primaryKey, 1, ?) = ? "
                    "UNION SELECT importId FROM transactions WHERE substr(importId, 1, ?) = ?");
        const fnd::Value length(int64_t(importId.size()));
        if (statement && statement.get()->bindValues({length, fnd::Value(importId), length,
                                                      fnd::Value(importId)}) == SQLITE_OK) {
            while (statement.step() == SQLITE_ROW) {
                consider(statementColumnString(statement.get(), 0));
            }
        }
    }
    // Ids given to transactions of the same load may not be stored yet, so the tables alone would
    // hand them out again.
    if (takenInLoad) {
        for (const std::string& key : *takenInLoad) {
            consider(key);
        }
    }
    return importId + std::to_string(highest + 1);
}

// Answers whether the caller should import the loaded transaction, which is changed in place on
// the way, even when the answer ends up false. The writes here come last: the bank view for a
// single duplicate, or the linked counterpart.
bool OBCategoryLogic::detectTransactionType(OBTransaction& loaded,
                                            const std::shared_ptr<Balance>& account,
                                            bool checkDuplicate, bool strongAdd,
                                            const std::unordered_set<std::string>* takenInLoad) {
    auto owner = provider();
    auto transactions = owner ? owner->getLogic<TransactionLogic>() : nullptr;
    const auto transaction = loaded.transaction();
    auto record = std::dynamic_pointer_cast<OBCategoryObject>(loaded.importCategory());
    if (!transactions || !transaction || !account) {
        return false;
    }
    const std::string accountKey = account->primaryKey();

    // 1. Imported before.
    bool anotherBankTransaction = false;
    auto stored = storedFormOf(loaded, &anotherBankTransaction);
    if (anotherBankTransaction) {
        const std::string freeId = nextFreeImportId(transaction->importId().value_or(""), takenInLoad);
        // The record's key is the transaction's import id, so both get the new one. storedFormOf
        // gave null in this case, and detection goes on as for a first import.
        transaction->setImportId(freeId);
        if (record) {
            record->setPrimaryKey(freeId);
        }
    }
    if (stored && !strongAdd) {
        if (!stored->isDeleted()) {
            return false;
        }
        // Looked up by the stored import id, which differs from the loaded one when the provider
        // ids made the match. Deleted by itself the transaction may come again; with its bank view
        // marked too it may not.
        auto storedRecord = getRecord(stored->importId().value_or(""));
        if (storedRecord && storedRecord->isDeleted()) {
            return false;
        }
    }

    // 2. to 4. Default type, counterpart, the provider's transfer mark.
    const bool income = loaded.isIncome();
    int32_t type = income ? Transaction::kIncome : Transaction::kExpense;
    std::shared_ptr<Transaction> counterpart;
    if (auto found = transactions->getTransactionByOnlineTransfer(loaded, account)) {
        // The edits below go to a copy. If a duplicate turns up later the copy is dropped and the
        // shared counterpart is as before.
        counterpart = std::dynamic_pointer_cast<Transaction>(found->copyObject());
    }
    if (counterpart) {
        // The counterpart's own account is on its first side when the load is money in, or when it
        // is still an income; a transfer that receives the money has it on its second side.
        const bool firstSide =
            income || counterpart->transactionTypeIdentifier() != Transaction::kTransfer;
        const std::string side =
            firstSide ? (!counterpart->cashFlowPrimaryKey().empty()
                             ? counterpart->cashFlowPrimaryKey()
                             : counterpart->obCashFlowPrimaryKey())
                      : (!counterpart->secondCashFlowPrimaryKey().empty()
                             ? counterpart->secondCashFlowPrimaryKey()
                             : counterpart->obSecondCashFlowPrimaryKey());
        if (side == accountKey) {
            counterpart.reset();
        }
    }
    const bool transferMode = loaded.mode() == std::optional<std::string>("transfer");

    // 5. and 6. The user's match beats the transfer guess.
    const std::string text = record ? record->category().value_or("") : std::string();
    // The key is enough here: a match keeps the transaction an income or expense even when a
    // counterpart was found, which then stays unchanged.
    const bool userMatch = findFromOnlineCategoryMatchWith(text, income).has_value();
    if ((counterpart || transferMode) && !userMatch) {
        type = Transaction::kTransfer;
    } else if (auto category = findCategoryByOnlineCategory(record, income, transaction->importType());
               category && category->isIncome() == income && transaction->splitArray().empty()) {
        // findCategoryByOnlineCategory does not check the direction of a user's match, hence the
        // check here. Lines already present are kept.
        transaction->addCategories(category)->setSum(transaction->sum());
    }

    bool saveCounterpart = false;
    // Taken now, because step 8 sets the sum to 0 before it uses the amount.
    const double amount = transaction->sum();
    if (type != Transaction::kTransfer) {
        // 7. Income or expense.
        if (transaction->splitArray().empty()) {
            transaction->addCategories(nullptr)->setSum(amount);
        }
        transaction->setCashFlow(account);
    } else if (income) {
        // 8. Money in: from the counterpart's account into this one.
        transaction->setSum(0);
        // Each half of a linked bank transfer names its own account in the plain fields and the
        // other half's in the ob fields. Here the loaded half owns the receiving side.
        transaction->setSecondSum(amount);
        transaction->setSecondCashFlow(account);
        if (counterpart) {
            const bool hasFirst = !counterpart->cashFlowPrimaryKey().empty();
            if (hasFirst || !counterpart->obCashFlowPrimaryKey().empty()) {
                transaction->setObCashFlowPrimaryKey(hasFirst ? counterpart->cashFlowPrimaryKey()
                                                              : counterpart->obCashFlowPrimaryKey());
                transaction->setObSum(hasFirst ? counterpart->sum() : counterpart->obSum());
            }
            // Only a counterpart with no receiving side is linked back. An expense of 100 on A,
            // met by 100 coming into B, becomes a transfer with B and 100 as its ob second side
            // and keeps A as its first.
            if (counterpart->secondCashFlowPrimaryKey().empty() &&
                counterpart->obSecondCashFlowPrimaryKey().empty()) {
                counterpart->setTransactionTypeIdentifier(Transaction::kTransfer);
                counterpart->setObSecondCashFlow(account);
                counterpart->setObSecondSum(amount);
                counterpart->setSecondCashFlowPrimaryKey(std::string());
                counterpart->setSecondSum(0);
                saveCounterpart = true;
            }
        }
    } else {
        // 9. Money out: from this account to the counterpart's.
        transaction->setCashFlow(account);
        if (counterpart) {
            const bool isTransfer =
                counterpart->transactionTypeIdentifier() == Transaction::kTransfer;
            std::string link;
            double linkSum = 0;
            if (isTransfer) {
                const bool hasSecond = !counterpart->secondCashFlowPrimaryKey().empty();
                link = hasSecond ? counterpart->secondCashFlowPrimaryKey()
                                 : counterpart->obSecondCashFlowPrimaryKey();
                linkSum = hasSecond ? counterpart->secondSum() : counterpart->obSecondSum();
            } else {
                link = counterpart->cashFlowPrimaryKey();
                linkSum = counterpart->sum();
            }
            if (!link.empty()) {
                transaction->setObSecondCashFlowPrimaryKey(link);
                transaction->setObSecondSum(linkSum);
            }
            // An income is always turned around; a transfer only when it has no paying side yet.
            if (!isTransfer || (counterpart->cashFlowPrimaryKey().empty() &&
                                counterpart->obCashFlowPrimaryKey().empty())) {
                counterpart->setTransactionTypeIdentifier(Transaction::kTransfer);
                counterpart->setObCashFlow(account);
                counterpart->setObSum(amount);
                counterpart->setCashFlowPrimaryKey(std::string());
                // The first side was cleared just above, so the account comes from link, read
                // before. For 100 going from A to an income on B, the counterpart ends with A as
                // ob first side and B as second, both 100.
                counterpart->setSecondCashFlowPrimaryKey(link);
                counterpart->setSecondSum(amount);
                saveCounterpart = true;
            }
        }
    }
    // 10. The type as decided.
    transaction->setTransactionTypeIdentifier(type);

    // 11. and 12. Likely duplicates entered by hand or from a statement.
    const auto duplicates = checkDuplicate
                                ? transactions->getDuplicateTransactionsForTransaction(loaded, account)
                                : TransactionLogic::TransactionList{};
    // Only a single duplicate can take the bank view. With two or more it is unclear which is
    // meant, so none is changed.
    if (duplicates.size() == 1 && duplicates.front()) {
        const auto& duplicate = duplicates.front();
        // A duplicate takes the view only if it is complete in its own kind: for a transfer it
        // must name the account on the far side, otherwise it must have a category.
        bool receives = false;
        if (type == Transaction::kTransfer) {
            receives = income ? (!duplicate->cashFlowPrimaryKey().empty() ||
                                 !duplicate->obCashFlowPrimaryKey().empty())
                              : (!duplicate->secondCashFlowPrimaryKey().empty() ||
                                 !duplicate->obSecondCashFlowPrimaryKey().empty());
        } else {
            receives = duplicate->firstCategoryInSplit() != nullptr;
        }
        if (receives && record) {
            (void)setOnlineCategoryForDuplicateTransaction(record, duplicate);
        }
    }
    // 13. The counterpart is saved only for a transaction that is imported.
    if (duplicates.empty() && saveCounterpart) {
        (void)transactions->editObject(counterpart, WriteOptions{.perform = false});
    }
    return duplicates.empty();
}

fnd::Status OBCategoryLogic::setOnlineCategoryForDuplicateTransaction(
    const std::shared_ptr<OBCategoryObject>& loadedRecord,
    const std::shared_ptr<Transaction>& transaction) {
    auto owner = provider();
    auto transactions = owner ? owner->getLogic<TransactionLogic>() : nullptr;
    if (!loadedRecord || !transaction || !transactions) {
        return {};
    }
    const std::string importId = transaction->importId().value_or("");
    // A bank view already there is left as it is, even if the loaded texts differ.
    if (!importId.empty() && getRecord(importId)) {
        return {};
    }
    // The transaction's own id is kept; without one a fresh key is made, not the loaded import id.
    const std::string key = importId.empty() ? BaseObject::generateNewPrimaryKey() : importId;
    // The provider ids stay empty, so storedFormOf will not find this row by them, and a repeated
    // load comes to the duplicate check again.
    auto record = OBCategoryObject::create(key, loadedRecord->category(),
                                           loadedRecord->importDescription(), std::string(),
                                           std::string());
    return ledger_statements::inSavepoint(owner, kErrorDomain, [&]() -> fnd::Status {
        if (fnd::Status status = addOnlineCategory(record); !status.ok()) {
            return status;
        }
        if (!importId.empty()) {
            return {};
        }
        // Set before the save, which writes from the object. The savepoint takes back only rows,
        // so a failure has to clear the id by hand.
        transaction->setImportId(key);
        fnd::Status status = transactions->editObject(transaction, WriteOptions{});
        if (!status.ok()) {
            transaction->setImportId(std::nullopt);
        }
        return status;
    });
}

fnd::Status OBCategoryLogic::handleOldTransaction(const OBTransaction& loaded,
                                                  const std::shared_ptr<Balance>& account) {
    auto owner = provider();
    auto transactions = owner ? owner->getLogic<TransactionLogic>() : nullptr;
    if (!transactions || !account) {
        return {};
    }
    const auto duplicates = transactions->getDuplicateTransactionsForTransaction(loaded, account);
    // None or several duplicates end in success with nothing written. Unlike detection, a single
    // one gets the view without having to name a category or far account.
    if (duplicates.size() != 1) {
        return {};
    }
    return setOnlineCategoryForDuplicateTransaction(
        std::dynamic_pointer_cast<OBCategoryObject>(loaded.importCategory()), duplicates.front());
}

// MARK: - Impersonal copy

void OBCategoryLogic::depersonalizeData() {
    (void)depersonalizeDataChecked();
}

fnd::Status OBCategoryLogic::depersonalizeDataChecked() {
    BaseSyncLogic::depersonalizeData();
    // The first failure ends the loop; what ran before is not undone here.
    for (const char* sql : ocrows::kDepersonalize) {
        if (fnd::Status status = runReporting(sql, {}, ocrows::kDeleteFailed); !status.ok()) {
            return status;
        }
    }
    return {};
}

}  // namespace orv
