/*
 * Answers which account to offer by default and which accounts fit a name, a pattern or a report.
 * Most lookups follow one path: an SQL query yields rows or account keys, a walk turns them into
 * Balance objects through BalanceLogic, and a small callback decides whether to take, skip or
 * stop. The default lookups fall back on one another, from a configured account through
 * transaction history to any active cash account. Name and report lookups go through
 * BalanceLogic's account lists instead. No state is kept between calls; a missing provider gives
 * an empty result wherever a query is run.
 */
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/BalanceLookups.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/Statement.h"
#include "platform/foundation/UnicodeString.h"

namespace orv {

namespace balance_lookups {

// The source accounts of the newest registered transactions (no opening balances or
// adjustments, not deleted), newest first.
constexpr const char* kNewestRegisteredSources =
    "SELECT cashFlowPrimaryKey FROM transactions WHERE (transactionClassType=0 AND"
    "`transactionType`<> 7  AND `transactionType`<> 8  AND isDeleted = 0) ORDER BY (date) DESC ";
// Has the same filter and order as the query above but reads transactionClassType 3, so imports
// and ordinary entries are searched separately.
constexpr const char* kNewestImportSources =
    "SELECT cashFlowPrimaryKey FROM transactions WHERE (transactionClassType=3 AND"
    "`transactionType`<> 7  AND `transactionType`<> 8  AND isDeleted = 0) ORDER BY (date) DESC ";

// The partners of an account's transfers (?1 the account), the imported transfers first, each
// group newest first.
constexpr const char* kIncomingTransferSources =
    "SELECT cashFlowPrimaryKey FROM transactions WHERE `transactionType` = 2 AND "
    "secondCashFlowPrimaryKey = ?1 ORDER BY (transactionClassType = 3) DESC, date DESC";
// Mirrors the query above: here ?1 is the source and the partner is the second key. The comparison
// in ORDER BY yields 1 or 0, so its DESC puts class 3 rows ahead of all others, and the date
// orders rows within each group.
constexpr const char* kOutgoingTransferTargets =
    "SELECT secondCashFlowPrimaryKey FROM transactions WHERE `transactionType` = 2 AND "
    "cashFlowPrimaryKey = ?1 ORDER BY (transactionClassType = 3) DESC, date DESC";

// The source accounts of registered expenses, each once, by the date of its earliest one.
constexpr const char* kEarliestExpenseSources =
    "SELECT cashFlowPrimaryKey FROM transactions WHERE `transactionType` = 0 AND "
    "transactionClassType = 0 AND isDeleted = 0 GROUP BY cashFlowPrimaryKey ORDER BY MIN(date), "
    "MIN(rowid) LIMIT ?";

// The numbered parameter ?1 appears twice but is bound once, so one key is matched against both
// sides of a transaction.
constexpr const char* kNewestOwnTransactionDate =
    "SELECT date FROM transactions WHERE isDeleted = 0 AND `transactionType` <> 7 AND "
    "`transactionType` <> 8 AND (cashFlowPrimaryKey = ?1 OR secondCashFlowPrimaryKey = ?1) ORDER "
    "BY date DESC LIMIT 1";

// Needed after walks over the transactions table, since those queries return source keys without
// looking at the state or type of the account itself.
bool isLiveCash(const Balance& account) {
    return !account.isDeleted() && account.isCashAccount();
}

// A weight per key, newest first; keys beyond the weights count nothing.
struct ScoreRow {
    // Index 0 belongs to the newest key. The length also serves as the row limit of the query
    // whose keys are weighed.
    std::vector<int> weights;
    double window;  // seconds back from now; 0 for no limit
};

// Both sides of a name comparison must pass through this, or a difference in case would prevent
// the match.
std::string upper(const std::string& text) {
    return fnd::UnicodeString::uppercase(text);
}

// Gives null when the provider is null, is not a DatabaseProvider, or holds a settings handler of
// another type; callers then go on without settings.
std::shared_ptr<SettingsHandler> settingsOf(const std::shared_ptr<BaseProvider>& provider) {
    auto owner = std::dynamic_pointer_cast<DatabaseProvider>(provider);
    return owner ? std::dynamic_pointer_cast<SettingsHandler>(owner->settingsHandler()) : nullptr;
}

}  // namespace balance_lookups

namespace blook = balance_lookups;

// The static cast holds only while the object really is a BalanceLogic. The protected constructor
// and destructor keep a BalanceLookups from being created on its own.
BalanceLogic& BalanceLookups::logic() {
    return static_cast<BalanceLogic&>(*this);
}

// MARK: Row walks

std::shared_ptr<Balance> BalanceLookups::firstAccount(
    const std::string& sql, const std::vector<fnd::Value>& values,
    const std::function<bool(const Balance&)>& accept) {
    // Loads an object for each row and returns the first that `accept` takes. The query must
    // select whole balance rows, because the object is built from the statement itself rather than
    // from a key.
    auto owner = logic().provider();
    if (!owner) {
        return nullptr;
    }
    StatementPtr statement = owner->prepareStatement(sql);
    // Column reads and the finalizing call use this const copy of the handle, so they refer to the
    // prepared statement even if the step call changes the variable it is given.
    const StatementPtr keep = statement;
    std::shared_ptr<Balance> found;
    if (statement && statement->bindValues(values) == SQLITE_OK) {
        // Testing `found` before stepping stops the walk at the accepted row without fetching
        // another one.
        while (!found && owner->sqlite3_step(statement) == SQLITE_ROW) {
            auto account = logic().getObjectWithStatement(keep, true, false);
            if (account && accept(*account)) {
                found = account;
            }
        }
    }
    owner->sqlite_finalize(keep);
    return found;
}

// The callback has three answers: nullopt moves on to the next key, an account ends the walk with
// that account, and a null pointer inside the optional ends it with no result. Keys are taken from
// column 0, so the query must select the account key first.
std::shared_ptr<Balance> BalanceLookups::walkAccountKeys(
    const std::string& sql, const std::vector<fnd::Value>& values,
    const std::function<
        std::optional<std::shared_ptr<Balance>>(const std::shared_ptr<Balance>& account)>& decide) {
    auto owner = logic().provider();
    if (!owner) {
        return nullptr;
    }
    // Stepped row by row: the walk mostly ends at the first rows, and a lookup between two steps
    // runs its statement beside this one (as the lists' loading does).
    StatementPtr statement = owner->prepareStatement(sql);
    const StatementPtr keep = statement;
    std::shared_ptr<Balance> found;
    std::set<std::string> seen;
    if (statement && statement->bindValues(values) == SQLITE_OK) {
        while (owner->sqlite3_step(statement) == SQLITE_ROW) {
            const std::string key = statementColumnString(keep, 0);
            if (!seen.insert(key).second) {
                continue;  // the same account answers the same
            }
            // The condition tests whether the optional holds a value, not whether the pointer is
            // set; that is how a held null pointer still reaches the break. An unknown key arrives
            // at `decide` as whatever sharedAccount gives for it, so each callback checks for
            // null.
            if (auto decided = decide(logic().sharedAccount(key))) {
                found = *decided;
                break;
            }
        }
    }
    owner->sqlite_finalize(keep);
    return found;
}

// MARK: Defaults

std::shared_ptr<Balance> BalanceLookups::getLastObject() {
    // The configured account is checked for being live, because the setting can still point to an
    // account that has since been deleted or is not a cash account.
    if (auto settings = blook::settingsOf(logic().provider())) {
        if (auto chosen = settings->balance(); chosen && blook::isLiveCash(*chosen)) {
            return chosen;
        }
    }
    auto newest = walkAccountKeys(
        blook::kNewestRegisteredSources, {},
        [](const std::shared_ptr<Balance>& account) -> std::optional<std::shared_ptr<Balance>> {
            // A key without an account is skipped here and the search continues with older
            // transactions, whereas the import and transfer lookups stop at such a key.
            if (account && blook::isLiveCash(*account)) {
                return account;
            }
            return std::nullopt;
        });
    return newest ? newest : getAnyObject();
}

std::shared_ptr<Balance> BalanceLookups::getAnyObject() {
    // The WHERE clause already does the filtering, so the callback takes the first row that loads
    // as an object.
    return firstAccount(
        "SELECT * FROM `balance` WHERE isDeleted = 0 AND (balanceType = 0 OR balanceType = 1)", {},
        [](const Balance&) { return true; });
}

std::shared_ptr<Balance> BalanceLookups::getAnyObjectExeptObjct(
    const std::shared_ptr<Balance>& account) {
    if (!account) {
        return nullptr;
    }
    auto other = firstAccount(
        "SELECT * FROM `balance` WHERE isDeleted = 0 AND (balanceType = 0 OR balanceType = 1) AND "
        "primaryKey <> ?",
        {fnd::Value(account->primaryKey())}, [](const Balance&) { return true; });
    // Falling back to the given account means a caller with a single account gets that one back,
    // not null.
    return other ? other : account;
}

std::shared_ptr<Balance> BalanceLookups::getObjectForCategory(
    const std::shared_ptr<Categories>& category) {
    // A missing category gives no account here, while substituteObjectForCategory answers it with
    // getLastObject.
    if (!category) {
        return nullptr;
    }
    if (auto chosen = category->defaultCashFlow(); chosen && !chosen->isDeleted()) {
        return chosen;
    }
    return getLastObject();
}

std::shared_ptr<Balance> BalanceLookups::substituteObjectForCategory(
    const std::shared_ptr<Categories>& category) {
    if (!category) {
        return getLastObject();
    }
    // The category's own default is only tested for deletion, so a hidden account chosen there is
    // still used. The scored account below must also be visible.
    if (auto chosen = category->defaultCashFlow(); chosen && !chosen->isDeleted()) {
        return chosen;
    }
    auto scored = getLastObjectByCategory(category->primaryKey());
    if (scored && !scored->isDeleted() && !scored->isHidden()) {
        return scored;
    }
    return getLastObject();
}

// Adds up two sets of weights per account and takes the highest sum. If the category's newest
// sources are A, B, B, A, they earn 3, 3, 3, 2, so A has 5 and B has 6. If the last 420 seconds
// hold one transaction, on A, it adds 10 and A wins with 15 to 6.
std::shared_ptr<Balance> BalanceLookups::getLastObjectByCategory(const std::string& categoryKey) {
    std::vector<std::string> noted;
    std::map<std::string, int> scores;
    auto add = [&](const std::vector<std::string>& keys, const std::vector<int>& weights) {
        for (size_t i = 0; i < keys.size() && i < weights.size(); ++i) {
            // `noted` records the order in which keys first appear. The map iterates in key order
            // and could not settle a tie by who came first.
            if (scores.find(keys[i]) == scores.end()) {
                noted.push_back(keys[i]);
            }
            scores[keys[i]] += weights[i];
        }
    };
    add(getLastBalancesByCategory(categoryKey, 7, false, 0), {3, 3, 3, 2, 2, 2, 1});
    const double now = fnd::Date::now().timeIntervalSince1970();
    // Rows are tried from the narrowest window to the widest. With the latest transaction 600
    // seconds old, the 420 row finds nothing and the 4200 row gives that account 3. The last row
    // has no time limit and looks at one transaction.
    const blook::ScoreRow recent[] = {{{10, 7, 5}, 420}, {{3, 3, 2}, 4200}, {{3}, 0}};
    for (const blook::ScoreRow& row : recent) {
        const double since = row.window > 0 ? now - row.window : 0;
        // An empty category key drops the category condition, so this part of the score reflects
        // recent use across all categories.
        std::vector<std::string> keys =
            getLastBalancesByCategory("", static_cast<int64_t>(row.weights.size()), false, since);
        // Only the first window with a result counts; without the break a recent transaction would
        // be scored again by the wider windows.
        if (!keys.empty()) {
            add(keys, row.weights);
            break;
        }
    }
    const std::string* best = nullptr;
    for (const std::string& key : noted) {
        // The strict comparison keeps the earlier key on equal scores.
        if (!best || scores[key] > scores[*best]) {
            best = &key;
        }
    }
    return best ? logic().sharedAccount(*best) : nullptr;
}

std::vector<std::string> BalanceLookups::getLastBalancesByCategory(const std::string& categoryKey,
                                                                   int64_t count,
                                                                   bool /*onlyCurrentUser*/,
                                                                   double sinceDate) {
    auto owner = logic().provider();
    // SQLite treats a negative LIMIT as no limit, so a count below 1 is turned away before the
    // query is built.
    if (!owner || count <= 0) {
        return {};
    }
    std::string sql =
        "SELECT cashFlowPrimaryKey FROM transactions WHERE transactionClassType = 0 AND "
        "`transactionType`<> 7 AND `transactionType`<> 8 AND isDeleted = 0 ";
    // Values are appended in step with the placeholders: category, then date, then count. A new
    // condition must add its text and its value at the same point, or the later values bind to the
    // wrong parameters.
    std::vector<fnd::Value> values;
    if (!categoryKey.empty()) {
        sql +=
            "AND primaryKey in (SELECT `transactionsPrimaryKey` FROM `splitTransaction` WHERE "
            "`categoryPrimaryKey` = ?) ";
        values.emplace_back(categoryKey);
    }
    sql +=
        "AND cashFlowPrimaryKey in (SELECT primaryKey FROM balance WHERE isDeleted = 0 AND "
        "isHidden = 0 AND (balanceType = 0 OR balanceType = 1)) ";
    if (sinceDate > 0) {
        sql += "AND date >= ? ";
        // Rounding down keeps the boundary second inside the window: a start of 580.7 becomes 580.
        values.emplace_back(static_cast<int64_t>(std::floor(sinceDate)));
    }
    // The limit applies after the account conditions, so transactions on hidden or deleted
    // accounts do not use up places in the count.
    sql += "ORDER BY (date) DESC LIMIT ?";
    values.emplace_back(count);
    std::vector<std::string> keys;
    StatementPtr statement = owner->prepareStatement(sql);
    const StatementPtr keep = statement;
    if (statement && statement->bindValues(values) == SQLITE_OK) {
        while (owner->sqlite3_step(statement) == SQLITE_ROW) {
            keys.push_back(statementColumnString(keep, 0));
        }
    }
    owner->sqlite_finalize(keep);
    return keys;
}

std::shared_ptr<Balance> BalanceLookups::getLastImportObject() {
    return walkAccountKeys(
        blook::kNewestImportSources, {},
        [](const std::shared_ptr<Balance>& account) -> std::optional<std::shared_ptr<Balance>> {
            if (!account) {
                return std::shared_ptr<Balance>();  // a key of no account ends the search
            }
            if (blook::isLiveCash(*account)) {
                return account;
            }
            return std::nullopt;
        });
}

std::shared_ptr<Balance> BalanceLookups::getLastTransferObjectWithObject(
    const std::shared_ptr<Balance>& account, bool income) {
    if (!account) {
        return nullptr;
    }
    // The direction picks the query and thereby which side is the partner: with `income` the
    // sources of transfers into the account, otherwise the targets of transfers out of it. A
    // partner needs only to be undeleted; its type is not checked.
    return walkAccountKeys(
        income ? blook::kIncomingTransferSources : blook::kOutgoingTransferTargets,
        {fnd::Value(account->primaryKey())},
        [](const std::shared_ptr<Balance>& partner) -> std::optional<std::shared_ptr<Balance>> {
            if (!partner) {
                return std::shared_ptr<Balance>();
            }
            if (!partner->isDeleted()) {
                return partner;
            }
            return std::nullopt;
        });
}

// MARK: Names

std::shared_ptr<Balance> BalanceLookups::getBalanceInString(
    const std::string& text, const std::vector<int32_t>& balanceTypes) {
    // The order of types outranks the position in the text. If the first type holds "Cash" and the
    // second "Visa", the text "Visa, then cash" returns Cash.
    const std::string haystack = blook::upper(text);
    for (int32_t type : balanceTypes) {
        for (const auto& account : logic().activeAccounts(type, false)) {
            // An empty name occurs in no text.
            if (!account->name().empty() &&
                haystack.find(blook::upper(account->name())) != std::string::npos) {
                return account;
            }
        }
    }
    return nullptr;
}

std::shared_ptr<Balance> BalanceLookups::getObjectByName(const std::string& name,
                                                         const std::vector<int32_t>& balanceTypes) {
    // Compares whole names, unlike getBalanceInString, which accepts a name anywhere in the text.
    const std::string wanted = blook::upper(name);
    for (int32_t type : balanceTypes) {
        for (const auto& account : logic().activeAccounts(type, false)) {
            if (blook::upper(account->name()) == wanted) {
                return account;
            }
        }
    }
    return nullptr;
}

std::vector<std::string> BalanceLookups::getBalanceNameByTypes(
    const std::vector<int32_t>& balanceTypes) {
    std::vector<std::string> names;
    for (int32_t type : balanceTypes) {
        for (const auto& account : logic().activeAccounts(type, false)) {
            if (!account->name().empty()) {
                names.push_back(fnd::UnicodeString::lowercase(account->name()));
            }
        }
    }
    return names;
}

std::shared_ptr<Balance> BalanceLookups::searchBalanceLikeMEMO(
    const std::vector<std::string>& patterns, const std::shared_ptr<Balance>& account) {
    // Only placeholders are added to the SQL text; the key and the patterns travel as bound values
    // in the same order.
    std::string sql = "SELECT * FROM balance WHERE isDeleted = 0";
    std::vector<fnd::Value> values;
    if (account) {
        sql += " AND primaryKey <> ?";
        values.emplace_back(account->primaryKey());
    }
    // The parentheses matter because AND binds tighter than OR: without them a second pattern
    // could match deleted accounts or the excluded one. Two patterns give "AND (name like ? OR
    // name like ?)". With no patterns the group is left out, since empty parentheses would not
    // parse.
    if (!patterns.empty()) {
        sql += " AND (";
        for (size_t i = 0; i < patterns.size(); ++i) {
            sql += i == 0 ? "name like ?" : " OR name like ?";
            values.emplace_back(patterns[i]);
        }
        sql += ")";
    }
    return firstAccount(sql, values, [](const Balance&) { return true; });
}

// Fills the list from expense history first and tops it up from the picker lists. The history
// query applies `count` before dead or non-cash accounts are dropped: with a count of 3 and keys
// A, B, C where B is deleted, A and C remain and one place is left for the pickers.
BalanceLookups::AccountList BalanceLookups::lastUsedBalance(int64_t count) {
    AccountList result;
    auto owner = logic().provider();
    if (!owner || count <= 0) {
        return result;
    }
    std::vector<std::string> keys;
    StatementPtr statement = owner->prepareStatement(blook::kEarliestExpenseSources);
    const StatementPtr keep = statement;
    if (statement && statement->bindValues({fnd::Value(count)}) == SQLITE_OK) {
        while (owner->sqlite3_step(statement) == SQLITE_ROW) {
            keys.push_back(statementColumnString(keep, 0));
        }
    }
    owner->sqlite_finalize(keep);
    // Compares primary keys, not pointers, so an account already taken is recognised even when
    // another list holds it as a different object.
    auto contains = [&result](const Balance& account) {
        return std::any_of(result.begin(), result.end(), [&](const auto& taken) {
            return taken->primaryKey() == account.primaryKey();
        });
    };
    for (const std::string& key : keys) {
        auto account = logic().sharedAccount(key);
        if (account && blook::isLiveCash(*account) && !contains(*account)) {
            result.push_back(account);
        }
    }
    auto byName = [](const auto& a, const auto& b) { return a->name() < b->name(); };
    if (static_cast<int64_t>(result.size()) < count) {
        AccountList picker = logic().getArrayByBalanceTypeIsList(Balance::kCashFlow, true);
        AccountList cards = logic().getArrayByBalanceTypeIsList(Balance::kCreditCard, true);
        std::stable_sort(picker.begin(), picker.end(), byName);
        std::stable_sort(cards.begin(), cards.end(), byName);
        picker.insert(picker.end(), cards.begin(), cards.end());
        // Merges the two sorted lists into one order. Because the sort is stable, a cash account
        // stays ahead of a card with the same name.
        std::stable_sort(picker.begin(), picker.end(), byName);
        for (const auto& account : picker) {
            if (static_cast<int64_t>(result.size()) >= count) {
                break;
            }
            if (blook::isLiveCash(*account) && !contains(*account)) {
                result.push_back(account);
            }
        }
    }
    // The history decides which accounts get in, not where they stand: the finished list is
    // ordered by name. The comparison is plain string order, so it depends on case.
    std::stable_sort(result.begin(), result.end(), byName);
    return result;
}

std::optional<fnd::Date> BalanceLookups::getDateLastTransactions(
    const std::shared_ptr<Balance>& account) {
    if (!account) {
        return std::nullopt;
    }
    auto owner = logic().provider();
    if (!owner) {
        return std::nullopt;
    }
    std::optional<fnd::Date> date;
    StatementPtr statement = owner->prepareStatement(blook::kNewestOwnTransactionDate);
    const StatementPtr keep = statement;
    // One step is enough because the query is limited to one row. Without a matching transaction,
    // or when binding fails, the date stays unset.
    if (statement && statement->bindValues({fnd::Value(account->primaryKey())}) == SQLITE_OK &&
        owner->sqlite3_step(statement) == SQLITE_ROW) {
        date = statementColumnDate(keep, 0);
    }
    owner->sqlite_finalize(keep);
    return date;
}

// MARK: Report account sets

std::vector<int32_t> BalanceLookups::balanceTypesForReportType(ReportType reportType) {
    // The default branch covers, among others, CashFlow and FutureBalance. A new report type also
    // lands there until it is given its own case.
    switch (reportType) {
        case ReportType::Transactions:
        case ReportType::NetWorth:
        case ReportType::PlannedTransactions:
            return {Balance::kCashFlow, Balance::kCreditCard, Balance::kOtherAsset,
                    Balance::kOtherLiability};
        case ReportType::DebtBalance:
            return {Balance::kCreditCard, Balance::kOtherLiability};
        default:
            return {Balance::kCashFlow, Balance::kCreditCard};
    }
}

bool BalanceLookups::showHiddenAccountsForReportType(ReportType reportType) {
    auto settings = blook::settingsOf(logic().provider());
    if (!settings) {
        return false;
    }
    // DebtBalance has a setting of its own, while the three types above it share one. Other types
    // leave hidden accounts out whatever the settings say.
    switch (reportType) {
        case ReportType::CashFlow:
        case ReportType::FutureBalance:
        case ReportType::NetWorth:
            return settings->reportsShowHiddenAccounts();
        case ReportType::DebtBalance:
            return settings->debtBalanceReportShowHiddenAccounts();
        default:
            return false;
    }
}

BalanceLookups::AccountList BalanceLookups::arrayForReportType(ReportType reportType) {
    const bool withHidden = showHiddenAccountsForReportType(reportType);
    AccountList accounts;
    // Hidden accounts follow the active ones of the same kind, not the whole list. DebtBalance
    // with hidden accounts gives active cards, hidden cards, active liabilities, hidden
    // liabilities.
    for (int32_t type : balanceTypesForReportType(reportType)) {
        AccountList active = logic().activeAccounts(type);
        accounts.insert(accounts.end(), active.begin(), active.end());
        if (withHidden) {
            AccountList hidden = logic().arrayHiddenBalance(true, {type});
            accounts.insert(accounts.end(), hidden.begin(), hidden.end());
        }
    }
    return accounts;
}

}  // namespace orv
