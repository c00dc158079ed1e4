#include "app/domain/banking/import/OBCategoryLogic.h"

#include <sqlite3.h>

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
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/core/model/Categories.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/OnlineBankAccount.h"
#include "app/core/model/Transaction.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/LogicFactory.h"
#include "app/core/storage/Statement.h"

namespace orv {
namespace online_category_rows {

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
        OnlineBankingHooks::setShared(
            std::make_shared<online_category_rows::BankViewHooks>(std::move(registered)));
    }
}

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
    std::call_once(mappingOnce_, [this] {
        std::function<std::unordered_map<std::string, std::string>()> source;
        {
            std::lock_guard<std::mutex> guard(ocrows::mappingSourceMutex());
            source = ocrows::mappingSource();
        }
        mapping_ = source ? source() : OVCategoryLogic::shared()->getOnlineCategoriesToCategories();
    });
    return mapping_;
}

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
    auto match = matches->getMatch(record->category().value_or(""), ocrows::flowOf(*transaction));
    if (!match) {
        return {};
    }
    OV_OB_LOG_INFO("OBCategoryLogic: delete onlineCategoryMatchLogic: " + match->primaryKey());
    return matches->deleteObject(match, WriteOptions{.perform = false, .sendICloud = true});
}

std::string OBCategoryLogic::clearMEMO(const std::string& text) {
    std::string cleared = text;
    for (char& c : cleared) {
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

// MARK: - Impersonal copy

void OBCategoryLogic::depersonalizeData() {
    (void)depersonalizeDataChecked();
}

fnd::Status OBCategoryLogic::depersonalizeDataChecked() {
    BaseSyncLogic::depersonalizeData();
    for (const char* sql : ocrows::kDepersonalize) {
        if (fnd::Status status = runReporting(sql, {}, ocrows::kDeleteFailed); !status.ok()) {
            return status;
        }
    }
    return {};
}

}  // namespace orv
