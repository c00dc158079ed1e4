#pragma once

// The Plaid side's data: institutions installed from the fixtures, each identity's Plaid user
// and items (copies of an institution's template with fresh ids), their accounts and
// transactions, and the change numbers the sync cursor counts by. Every change to an item's
// transactions takes the item's next number ("head"); a transaction keeps the number it was
// made at and the number of its last change, so a sync from any number is a query.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvc {

class BankingContext;
class SqlTransaction;

// A failure as Plaid reports it: answered as {"Status": 1, "Response": {"error_type",
// "error_code", "error_message"}, "Error": {"ErrorType": "ObBase/ProviderError", "Message",
// "Line", "ProviderError": {"error_type", "error_code"}}}.
class PlaidError : public std::runtime_error {
public:
    PlaidError(std::string type, std::string code, const std::string& message)
        : std::runtime_error(message), type_(std::move(type)), code_(std::move(code)) {}
    static PlaidError itemNotFound();
    static PlaidError invalidField(const std::string& message);
    const std::string& type() const { return type_; }
    const std::string& code() const { return code_; }

private:
    std::string type_;
    std::string code_;
};

struct PlaidItem {
    std::string itemId;
    std::string identity;
    std::string institutionId;
    std::int64_t pageSize = 100;  // the institution's list page, as copied
    std::string link = "ok";      // the institution's Link script, as copied
    std::optional<std::string> webhook;
    std::optional<std::string> errorType;
    std::optional<std::string> errorCode;
    bool consentRequired = false;
    bool staleBalances = false;
    std::int64_t head = 0;
};

class PlaidItems {
public:
    // The identity's item; another identity's, a removed or an unknown one answer ITEM_NOT_FOUND.
    static PlaidItem requireItem(SqlTransaction& tx, const std::string& identity,
                                 const std::string& itemId);
    static std::optional<PlaidItem> itemOf(SqlTransaction& tx, const std::string& itemId);
    static std::vector<PlaidItem> itemsOf(SqlTransaction& tx, const std::string& identity);
    static bool hasUser(SqlTransaction& tx, const std::string& identity);
    // The Plaid user of the identity, made when it has none.
    static void ensureUser(SqlTransaction& tx, const std::string& identity, std::int64_t now);

    // A new item of the identity for the institution: its accounts and transactions copied with
    // fresh ids, days counted from now's UTC day. Answers the item id; INVALID_INSTITUTION when
    // the institution is not installed.
    // `accountIds` are the ids Link already showed for the accounts, in order (fresh ones
    // for any it did not).
    static std::string connect(SqlTransaction& tx, const std::string& identity,
                               const std::string& institutionId, std::int64_t now,
                               const std::vector<std::string>& accountIds = {});
    // Removes the item with its accounts and transactions.
    static void remove(SqlTransaction& tx, const std::string& itemId);

    // {"item_id", "institution_id", "webhook", "error", ...} as Plaid writes an item.
    static nlohmann::json itemJson(const PlaidItem& item);
    // The item's visible accounts, as Plaid writes them; `only` empty: all of them, else those
    // (an id not among them answers ITEM_NOT_FOUND, as an unknown one).
    static std::vector<nlohmann::json> accounts(SqlTransaction& tx, const PlaidItem& item,
                                                const std::vector<std::string>& only);

    // Changes, each taking the item's next number. A template is a fixture transaction.
    static std::string addTransaction(SqlTransaction& tx, const std::string& itemId,
                                      const std::string& accountId, const nlohmann::json& templ,
                                      std::int64_t now);
    static void modifyTransaction(SqlTransaction& tx, const std::string& itemId,
                                  const std::string& transactionId, const nlohmann::json& changes);
    static void removeTransaction(SqlTransaction& tx, const std::string& itemId,
                                  const std::string& transactionId);
    // The pending transaction removed and its posted form added with "pending_transaction_id";
    // answers the posted id.
    static std::string postPending(SqlTransaction& tx, const std::string& itemId,
                                   const std::string& transactionId, std::int64_t now);
    // The item's live transactions, newest first (the tests' oracle).
    static std::vector<nlohmann::json> liveTransactions(SqlTransaction& tx, const std::string& itemId);

    // A served transaction from a fixture template (ids given, day counted from `now`).
    static nlohmann::json transactionOf(const nlohmann::json& templ, const std::string& transactionId,
                                        const std::string& accountId, const std::string& currency,
                                        std::int64_t now);
    // A new id of the kind Plaid hands out (letters and digits).
    static std::string newId();

private:
    static std::int64_t nextNumber(SqlTransaction& tx, const std::string& itemId);
};

// Pushes {"ovc": {"webhook_type", "webhook_code", "ins_id", "account_id"?}} to every device of the
// identity; answers how many were sent.
std::size_t plaidSendWebhook(BankingContext& context, const std::string& identity,
                             const std::string& institutionId, const std::string& type,
                             const std::string& code, const std::string& accountId = {});

}  // namespace orvc
