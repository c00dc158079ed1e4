/*
 * Stores which ledger category belongs to a provider's text and flow, and answers look-ups by the
 * joined key. A look-up splits the key, takes the row from this thread's remembered pairs while a
 * ReadOnce scope is open for the provider, or else from the table, and falls back to the
 * provider's cached object. Writes go through the base class with the statements of insertRow,
 * updateRow and deleteRow, which first drop the remembered pairs. Repointing a category gathers
 * its matches and then edits them inside a savepoint.
 */
#include "app/domain/banking/import/OnlineCategoryMatchLogic.h"

#include <sqlite3.h>

#include <unordered_map>
#include <vector>

#include "app/domain/banking/import/OnlineCategoryMatch.h"
#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/core/model/ModelClassDeclaration.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/LogicFactory.h"
#include "app/core/storage/Statement.h"

namespace orv {
namespace category_match_rows {

// The result of SELECT * is read by column position in getObjectWithStatement, so the table has to
// keep text, flow and category as its first three columns.
constexpr const char* kByPair =
    "SELECT * FROM `onlineCategoryMatch` WHERE `categoryName` = ? AND `isIncome` = ?";
constexpr const char* kInsert =
    "INSERT INTO `onlineCategoryMatch` (`categoryName`, `isIncome`, `categoryPrimaryKey`) "
    "VALUES(?, ?, ?)";
// The numbered parameters let the pair serve both as new values and as the condition, so the
// values used for the insert fit here too and only the category can change.
constexpr const char* kUpdate =
    "UPDATE `onlineCategoryMatch` SET `categoryName` = ?1, `isIncome` = ?2, "
    "`categoryPrimaryKey` = ?3 WHERE `categoryName` = ?1 AND `isIncome` = ?2";
constexpr const char* kDelete =
    "DELETE FROM `onlineCategoryMatch` WHERE `categoryName` = ? AND `isIncome` = ?";
constexpr const char* kOfCategory =
    "SELECT * FROM `onlineCategoryMatch` WHERE `categoryPrimaryKey` = ?";

constexpr const char* kInsertFailed = "Error: failed to insert to database with message '%s'.";
constexpr const char* kUpdateFailed = "Error: failed to update database with message '%s'.";
constexpr const char* kDeleteFailed = "Error: failed to delete from database with message '%s'.";

// The order is that of the placeholders in kInsert and of ?1 to ?3 in kUpdate; a change here has
// to follow in both.
std::vector<fnd::Value> valuesOf(const OnlineCategoryMatch& match) {
    return {fnd::Value(match.categoryName()), fnd::Value(int64_t{match.isIncome() ? 1 : 0}),
            fnd::Value(match.categoryPrimaryKey())};
}

}  // namespace category_match_rows

namespace matchrows = category_match_rows;

namespace {

// The pairs read under a `ReadOnce` scope of this thread: the row, or null without one.
struct PairsRead {
    // Compared by address only and not owned; null while no scope is open on the thread.
    const BaseProvider* provider = nullptr;
    int depth = 0;
    // Keyed by the full key as asked for. A null value means the pair was looked up and had no
    // row, which saves the second query too.
    std::unordered_map<std::string, std::shared_ptr<OnlineCategoryMatch>> rows;
};

// Each thread has its own pairs, so no lock is needed, but a write on one thread does not clear
// what another has read.
thread_local PairsRead pairsRead;

void forgetPairsRead(const BaseProvider* provider) {
    if (pairsRead.provider != nullptr && pairsRead.provider == provider) {
        pairsRead.rows.clear();
    }
}

}  // namespace

OnlineCategoryMatchLogic::ReadOnce::ReadOnce(const BaseProvider& provider)
    : outermost_(pairsRead.depth == 0) {
    // Only the outermost scope picks the provider. A nested one for a second provider leaves it in
    // place, so look-ups through that second provider read the table each time.
    if (outermost_) {
        pairsRead.provider = &provider;
        pairsRead.rows.clear();
    }
    ++pairsRead.depth;
}

OnlineCategoryMatchLogic::ReadOnce::~ReadOnce() {
    --pairsRead.depth;
    // Fixed at construction, so the end of an inner scope keeps the pairs. Scopes have to end in
    // the reverse order of their start.
    if (outermost_) {
        pairsRead.provider = nullptr;
        pairsRead.rows.clear();
    }
}

OnlineCategoryMatchLogic::OnlineCategoryMatchLogic(const std::shared_ptr<BaseProvider>& provider,
                                                   const std::string& objectClass)
    : BankRecordLogic(provider, objectClass, kErrorDomain) {}

void OnlineCategoryMatchLogic::registerLogic() {
    declareModelClass<OnlineCategoryMatch>({.table = OnlineCategoryMatch::kTableName,
                                            .logic = "OnlineCategoryMatchLogic",
                                            .journalOrder = 17,
                                            .jsonWithout = {"name"},
                                            .columnsWithout = {"name", "primaryKey"}});
    LogicFactory::shared().registerLogic<OnlineCategoryMatchLogic>("OnlineCategoryMatchLogic");
}

bool OnlineCategoryMatchLogic::takesRecord(const BaseObject& record) const {
    return dynamic_cast<const OnlineCategoryMatch*>(&record) != nullptr;
}

// MARK: - Reading

std::shared_ptr<OnlineCategoryMatch> OnlineCategoryMatchLogic::readMatch(const std::string& name,
                                                                         int64_t flow) {
    auto owner = provider();
    if (!owner) {
        return nullptr;
    }
    CachedStatement statement(*owner, matchrows::kByPair);
    if (statement && statement.get()->bindValues({fnd::Value(name), fnd::Value(flow)}) == SQLITE_OK &&
        statement.step() == SQLITE_ROW) {
        return std::dynamic_pointer_cast<OnlineCategoryMatch>(
            getObjectWithStatement(statement.get(), false));
    }
    return nullptr;
}

std::shared_ptr<BaseObject> OnlineCategoryMatchLogic::getObject(const std::string& key, bool) {
    auto owner = provider();
    if (!owner || key.empty()) {
        return nullptr;
    }
    auto cached = std::dynamic_pointer_cast<BaseObject>(owner->getObject(key, kModelClass));
    const char last = key.back();
    if (last < '0' || last > '9') {
        return nullptr;
    }
    const bool once = pairsRead.provider == owner.get();
    std::shared_ptr<OnlineCategoryMatch> match;
    if (auto read = once ? pairsRead.rows.find(key) : pairsRead.rows.end();
        read != pairsRead.rows.end()) {
        match = read->second;
    } else {
        // "Rent_1" gives the text "Rent" and flow 1; the separator is not checked. A key of one
        // character, such as "0", gives the empty text and flow 0.
        const std::string name = key.size() >= 2 ? key.substr(0, key.size() - 2) : std::string();
        match = readMatch(name, last - '0');
        if (once) {
            pairsRead.rows.emplace(key, match);
        }
    }
    if (match) {
        // Filed under the key as asked, which can differ from the record's own: "Food#0" caches
        // the match whose key is "Food_0".
        owner->setObject(match, key);
        return match;
    }
    return cached;
}

std::shared_ptr<OnlineCategoryMatch> OnlineCategoryMatchLogic::getMatch(
    const std::string& categoryName, bool isIncome) {
    return std::dynamic_pointer_cast<OnlineCategoryMatch>(
        getObject(OnlineCategoryMatch::keyOf(categoryName, isIncome), true));
}

std::shared_ptr<BaseObject> OnlineCategoryMatchLogic::getObjectWithStatement(
    const StatementPtr& statement, bool) {
    if (!statement) {
        return nullptr;
    }
    // Only a stored 1 counts as income; any other number reads as expense.
    auto match = OnlineCategoryMatch::create(statementColumnString(statement, 0),
                                             statementColumnInt64(statement, 1) == 1,
                                             statementColumnString(statement, 2));
    checkContainsObject(match);
    return match;
}

// MARK: - Changing

fnd::Status OnlineCategoryMatchLogic::addObject(const std::shared_ptr<BaseObject>& record,
                                                const WriteOptions& options) {
    auto match = std::dynamic_pointer_cast<OnlineCategoryMatch>(record);
    // Asks the table itself and not the remembered pairs, so a row stored since the last look-up
    // is found and the change becomes an edit instead of a second insert.
    if (match && readMatch(match->categoryName(), match->isIncome() ? 1 : 0)) {
        return BankRecordLogic::editObject(record, options);
    }
    return BankRecordLogic::addObject(record, options);
}

fnd::Status OnlineCategoryMatchLogic::insertRow(const std::shared_ptr<BaseObject>& record) {
    // Dropped before the statement runs, so a look-up after a failed insert reads the table again
    // as well.
    forgetPairsRead(provider().get());
    auto match = std::dynamic_pointer_cast<OnlineCategoryMatch>(record);
    return match ? runReporting(matchrows::kInsert, matchrows::valuesOf(*match),
                                matchrows::kInsertFailed)
                 : fnd::Status{};
}

fnd::Status OnlineCategoryMatchLogic::updateRow(const std::shared_ptr<BaseObject>& record) {
    forgetPairsRead(provider().get());
    auto match = std::dynamic_pointer_cast<OnlineCategoryMatch>(record);
    return match ? runReporting(matchrows::kUpdate, matchrows::valuesOf(*match),
                                matchrows::kUpdateFailed)
                 : fnd::Status{};
}

fnd::Status OnlineCategoryMatchLogic::deleteRow(const std::shared_ptr<BaseObject>& record) {
    forgetPairsRead(provider().get());
    auto match = std::dynamic_pointer_cast<OnlineCategoryMatch>(record);
    if (!match) {
        return {};
    }
    return runReporting(matchrows::kDelete,
                        {fnd::Value(match->categoryName()),
                         fnd::Value(int64_t{match->isIncome() ? 1 : 0})},
                        matchrows::kDeleteFailed);
}

fnd::Status OnlineCategoryMatchLogic::updateCategoryPrimaryKey(const std::string& oldCategoryKey,
                                                               const std::string& newCategoryKey,
                                                               const WriteOptions& options) {
    auto owner = provider();
    if (!owner) {
        return fnd::Error(kErrorDomain, kErrorClosed);
    }
    std::vector<std::shared_ptr<OnlineCategoryMatch>> matches;
    {
        // The inner block releases the statement before the edits begin: they change the very
        // column this query filters by, so the rows are gathered first.
        CachedStatement statement(*owner, matchrows::kOfCategory);
        if (statement && statement.get()->bindValues({fnd::Value(oldCategoryKey)}) == SQLITE_OK) {
            while (statement.step() == SQLITE_ROW) {
                if (auto match = std::dynamic_pointer_cast<OnlineCategoryMatch>(
                        getObjectWithStatement(statement.get(), false))) {
                    matches.push_back(std::move(match));
                }
            }
        }
    }
    if (matches.empty()) {
        return {};
    }
    return ledger_statements::inSavepoint(owner, kErrorDomain, [&]() -> fnd::Status {
        for (const auto& match : matches) {
            match->setCategoryPrimaryKey(newCategoryKey);
            // The first failing edit ends the loop; its error, passed out of the lambda, is what
            // makes the savepoint roll back the edits before it.
            if (fnd::Status status = BankRecordLogic::editObject(match, options); !status.ok()) {
                return status;
            }
        }
        return {};
    });
}

}  // namespace orv
