#include "app/domain/ledger/accounts/CopyIdentifiers.h"

#include <sqlite3.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/Statement.h"
#include "platform/foundation/UUID.h"

namespace orv {
namespace copy_identifiers {

constexpr const char* kErrorDomain = "CopyIdentifiers";

// Replacements of one kind of text: "<prefix> 1", "<prefix> 2", ... in the order met; the empty
// text stays empty (a key without an account id or a FITID keeps that gap).
class Pseudonyms {
public:
    explicit Pseudonyms(std::string prefix) : prefix_(std::move(prefix)) {}
    std::string of(const std::string& text) {
        if (text.empty()) {
            return text;
        }
        auto found = names_.find(text);
        if (found == names_.end()) {
            found = names_.emplace(text, prefix_ + " " + std::to_string(names_.size() + 1)).first;
        }
        return found->second;
    }

private:
    std::string prefix_;
    std::map<std::string, std::string> names_;
};

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t next = text.find(separator, start);
        parts.push_back(text.substr(start, next == std::string::npos ? next : next - start));
        if (next == std::string::npos) {
            return parts;
        }
        start = next + 1;
    }
}

std::string joined(const std::vector<std::string>& parts, size_t from, size_t to) {
    std::string text;
    for (size_t i = from; i < to; ++i) {
        text += (i > from ? "#" : "") + parts[i];
    }
    return text;
}

// A statement import key taken apart: the statement's account id, the FITID, and what follows
// them (the ledger account's key and any unique suffix), which stays.
struct ImportKey {
    std::string accountId;
    std::string fitid;
    std::string rest;
};

// `knownFitid`, the line's own FITID when it is known, tells where the account id ends should
// either hold a "#"; otherwise the account id ends at the first "#".
std::optional<ImportKey> parseKey(const std::string& key, const std::string& knownFitid) {
    const std::vector<std::string> parts = split(key, '#');
    if (parts.size() < 3) {
        return std::nullopt;
    }
    size_t accountKey = parts.size() - 1;
    if (parts.size() >= 4 && fnd::isUUIDString(parts.back()) &&
        fnd::isUUIDString(parts[parts.size() - 2])) {
        accountKey = parts.size() - 2;
    }
    const std::string head = joined(parts, 0, accountKey);
    ImportKey parsed;
    parsed.rest = joined(parts, accountKey, parts.size());
    const std::string tail = "#" + knownFitid;
    if (!knownFitid.empty() && head.size() > tail.size() &&
        head.compare(head.size() - tail.size(), tail.size(), tail) == 0) {
        parsed.accountId = head.substr(0, head.size() - tail.size());
        parsed.fitid = knownFitid;
        return parsed;
    }
    const size_t separator = head.find('#');
    if (separator == std::string::npos) {
        return std::nullopt;
    }
    parsed.accountId = head.substr(0, separator);
    parsed.fitid = head.substr(separator + 1);
    return parsed;
}

// The rows of a query, each as its columns' texts.
std::vector<std::vector<std::string>> rowsOf(BaseProvider& provider, std::string_view sql,
                                             int columns) {
    std::vector<std::vector<std::string>> rows;
    StatementPtr statement = provider.prepareStatement(sql);
    const StatementPtr keep = statement;
    while (statement && provider.sqlite3_step(statement) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int column = 0; column < columns; ++column) {
            row.push_back(statementColumnString(keep, column));
        }
        rows.push_back(std::move(row));
    }
    provider.sqlite_finalize(keep);
    return rows;
}

fnd::Value rowid(const std::string& text) {
    return fnd::Value(static_cast<int64_t>(std::strtoll(text.c_str(), nullptr, 10)));
}

class Replacement {
public:
    explicit Replacement(BaseProvider& provider) : provider_(provider) {}

    void run(std::string_view sql, const std::vector<fnd::Value>& values) {
        if (status_.ok() && provider_.executeSQL(sql, values) != SQLITE_DONE) {
            status_ = fnd::Error(kErrorDomain, 1);
        }
    }
    const fnd::Status& status() const { return status_; }

private:
    BaseProvider& provider_;
    fnd::Status status_;
};

}  // namespace copy_identifiers

fnd::Status CopyIdentifiers::replaceIn(const std::shared_ptr<BaseProvider>& copy) {
    using namespace copy_identifiers;
    if (!copy || !copy->beginTransaction()) {
        return fnd::Error(kErrorDomain, 0);
    }
    BaseProvider& provider = *copy;
    Pseudonyms accounts("Account");
    Pseudonyms fitids("FITID");
    Pseudonyms categories("Online category");
    Pseudonyms descriptions("Description");
    Pseudonyms transactions("Transaction");
    Replacement replacement(provider);

    // The statement lines' keys and FITIDs, each key replaced once wherever it is stored.
    std::map<std::string, std::string> keys;
    // The statement account id of the lines imported into each ledger account, the latest line's.
    std::map<std::string, std::string> accountIdOfLedgerAccount;
    auto replaced = [&](const std::string& key, const std::string& knownFitid) {
        if (auto known = keys.find(key); known != keys.end()) {
            return known->second;
        }
        const auto parsed = parseKey(key, knownFitid);
        std::string made;
        if (parsed) {
            made = accounts.of(parsed->accountId) + "#" + fitids.of(parsed->fitid) + "#" +
                   parsed->rest;
            accountIdOfLedgerAccount[split(parsed->rest, '#').front()] =
                accounts.of(parsed->accountId);
        } else {
            // A key of no known form is replaced whole.
            made = "Key " + std::to_string(keys.size() + 1);
        }
        keys.emplace(key, made);
        return made;
    };
    // Rows are addressed by their row ids: a replacement that happened to equal a text still
    // to be replaced must not be taken for it.
    for (const auto& row :
         rowsOf(provider, "SELECT rowid, primaryKey, FITID FROM ofx ORDER BY date", 3)) {
        const std::string made = replaced(row[1], row[2]);
        replacement.run("UPDATE ofx SET primaryKey = ?1, FITID = ?2 WHERE rowid = ?3",
                        {fnd::Value(made), fnd::Value(fitids.of(row[2])), rowid(row[0])});
    }
    for (const auto& row : rowsOf(provider,
                                  "SELECT rowid, importId FROM transactions WHERE importType = 1 "
                                  "AND importId <> '' ORDER BY date",
                                  2)) {
        replacement.run("UPDATE transactions SET importId = ?1 WHERE rowid = ?2",
                        {fnd::Value(replaced(row[1], "")), rowid(row[0])});
    }
    for (const auto& row : rowsOf(provider, "SELECT rowid, itemId FROM sync", 2)) {
        if (const auto found = keys.find(row[1]); found != keys.end()) {
            replacement.run("UPDATE sync SET itemId = ?1 WHERE rowid = ?2",
                            {fnd::Value(found->second), rowid(row[0])});
        }
    }
    for (const auto& row :
         rowsOf(provider, "SELECT rowid, primaryKey FROM balance WHERE ofxAccountId <> ''", 2)) {
        const auto found = accountIdOfLedgerAccount.find(row[1]);
        replacement.run("UPDATE balance SET ofxAccountId = ?1 WHERE rowid = ?2",
                        {fnd::Value(found != accountIdOfLedgerAccount.end()
                                        ? found->second
                                        : accounts.of("statement account of " + row[1])),
                         rowid(row[0])});
    }

    // Online banking's category texts, the match table's names as the categories' own.
    for (const auto& row : rowsOf(provider,
                                  "SELECT rowid, category, description, accountId, transactionId "
                                  "FROM onlineCategories",
                                  5)) {
        replacement.run(
            "UPDATE onlineCategories SET category = ?1, description = ?2, accountId = ?3, "
            "transactionId = ?4 WHERE rowid = ?5",
            {fnd::Value(categories.of(row[1])), fnd::Value(descriptions.of(row[2])),
             fnd::Value(accounts.of(row[3])), fnd::Value(transactions.of(row[4])),
             rowid(row[0])});
    }
    for (const auto& row :
         rowsOf(provider, "SELECT rowid, categoryName FROM onlineCategoryMatch", 2)) {
        replacement.run("UPDATE onlineCategoryMatch SET categoryName = ?1 WHERE rowid = ?2",
                        {fnd::Value(categories.of(row[1])), rowid(row[0])});
    }

    if (!replacement.status().ok()) {
        copy->rollbackTransaction();
        return replacement.status();
    }
    if (!copy->commitTransaction()) {
        return fnd::Error(kErrorDomain, 2);
    }
    return {};
}

}  // namespace orv
