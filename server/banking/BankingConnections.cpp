/*
 * Creates, advances and deletes the rows of a user's bank connections, all inside a transaction
 * the caller opens. connect copies a bank's template into rows and stores what remains of it as
 * the connection's script; startAttempt and advance then read that script to walk an attempt
 * through its stage names. Whichever of them reaches the last stage calls finish, which writes the
 * result to both the attempt and the connection. Ids come from one shared sequence, so a higher
 * attempt id means a later attempt, and advance relies on that to find the current one.
 */
#include "server/banking/BankingConnections.h"

#include <nlohmann/json.hpp>

#include "server/banking/BankingContext.h"
#include "server/banking/BankingTransactionBlocks.h"
#include "server/store/SqlStore.h"

namespace orvc {

namespace banking_connections_detail {

using nlohmann::json;

constexpr std::int64_t kDay = 24 * 60 * 60;

// Reserves `count` ids at once; answers the first.
std::int64_t reserveIds(SqlTransaction& tx, std::int64_t count) {
    // The sequence moves by the whole count in one statement, so no other caller gets an id inside
    // the range. With a value of 100 and a count of 3 it returns 103, and 103 - 3 + 1 = 101 is the
    // first of 101, 102 and 103.
    const SqlRows rows = tx.query(
        "UPDATE banking_sequence SET value = value + $1 WHERE name = 'ids' RETURNING value",
        {count});
    return sqlInt(rows.at(0)[0]) - count + 1;
}

// Builds the stored JSON of one transaction. Ids are written as text, the template's own currency
// wins over the account's, and "day" is an offset in days from today, 0 when missing.
std::string transactionBody(const json& t, std::int64_t id, std::int64_t accountId,
                            const std::string& currency, bool pending, std::int64_t now) {
    // Rounds down to UTC midnight: for 200000 the remainder is 27200 and today is 172800, so a day
    // of -1 gives 86400, which is 1970-01-02.
    const std::int64_t today = now - now % kDay;
    json body = {
        {"id", std::to_string(id)},
        {"account_id", std::to_string(accountId)},
        {"duplicated", false},
        {"mode", t.value("mode", "normal")},
        {"status", pending ? "pending" : "posted"},
        {"made_on", bankingDayText(today + t.value("day", std::int64_t{0}) * kDay)},
        {"amount", t["amount"]},
        {"currency_code", t.value("currency_code", currency)},
        {"description", t.value("description", "")},
        {"category", t.value("category", "uncategorized")},
        {"extra", t.value("extra", json::object())},
        {"created_at", bankingTimeText(now)},
        {"updated_at", bankingTimeText(now)},
    };
    return body.dump();
}

// Applies the script's result once an attempt stands at its last stage. A missing "result" counts
// as success, and so does any value other than "interactive", "fail" and "partial".
void finish(SqlTransaction& tx, const BankingConnection& connection, const json& stages,
            const json& record, std::int64_t attemptId, std::int64_t now) {
    const std::string result = stages.value("result", "success");
    // The attempt keeps finished = 0 and gets no result time, and the connection keeps its status.
    if (result == "interactive") return;
    if (result == "fail") {
        tx.exec("UPDATE banking_attempts SET finished = 1, fail_at = $1, fail_message = $2 "
                "WHERE attempt_id = $3",
                {now, stages.value("failMessage", ""), attemptId});
        // A failure leaves last_success_at and next_refresh_at as the previous attempt set them.
        tx.exec("UPDATE banking_connections SET status = $1, updated_at = $2 WHERE "
                "connection_id = $3",
                {stages.value("status", "inactive"), now, connection.id});
        return;
    }
    tx.exec("UPDATE banking_attempts SET finished = 1, partial = $1, success_at = $2 WHERE "
            "attempt_id = $3",
            {std::int64_t{result == "partial" ? 1 : 0}, now, attemptId});
    // A scripted wait is in seconds and may be 0; the bank's refresh_timeout is in minutes, so its
    // default of 60 becomes 3600 seconds.
    const json& scripted = stages["nextRefreshSeconds"];
    const std::int64_t wait = scripted.is_number_integer()
                                  ? scripted.get<std::int64_t>()
                                  : record.value("refresh_timeout", std::int64_t{60}) * 60;
    // The status comes from the script on its own, so an attempt can succeed and still leave the
    // connection "inactive".
    tx.exec("UPDATE banking_connections SET status = $1, last_success_at = $2, "
            "next_refresh_at = $3, updated_at = $2 WHERE connection_id = $4",
            {stages.value("status", "active"), now, now + wait, connection.id});
}

}  // namespace banking_connections_detail

namespace bcn = banking_connections_detail;
using nlohmann::json;

// Throws when the template is not valid JSON. It starts no attempt: the new connection is "active"
// without one until startAttempt is called.
std::int64_t BankingConnections::connect(SqlTransaction& tx, const std::string& identity,
                                         const std::string& provider,
                                         const std::string& customerId,
                                         const std::string& templateJson, std::int64_t now) {
    json bank = json::parse(templateJson);
    // The accounts are copied out before they are erased, so the script stored with the connection
    // holds the record and stages but not the accounts, which live on in their own rows.
    const json accounts = bank["accounts"];
    bank.erase("accounts");
    const std::int64_t connectionId = BankingContext::nextId(tx);
    tx.exec("INSERT INTO banking_connections (connection_id, identity_id, provider, customer_id, "
            "provider_code, status, script, created_at, updated_at, consent_given_at) VALUES "
            "($1, $2, $3, $4, $5, 'active', $6, $7, $7, $7)",
            {connectionId, identity, provider, customerId,
             bank["record"]["code"].get<std::string>(), bank.dump(), now});
    const std::int64_t pageSize = bank.value("pageSize", std::int64_t{100});
    for (const json& account : accounts) {
        const std::int64_t accountId = BankingContext::nextId(tx);
        json body = {{"id", std::to_string(accountId)},
                     {"connection_id", std::to_string(connectionId)},
                     {"name", account["name"]},
                     {"nature", account["nature"]},
                     {"balance", account["balance"]},
                     {"currency_code", account["currency_code"]},
                     {"extra", account["extra"]},
                     {"created_at", bankingTimeText(now)},
                     {"updated_at", bankingTimeText(now)}};
        // The account row has to be there before append runs, because append reads the currency
        // from it and would otherwise fall back to EUR.
        tx.exec("INSERT INTO banking_accounts (account_id, connection_id, body, page_size, "
                "created_at, updated_at) VALUES ($1, $2, $3, $4, $5, $5)",
                {accountId, connectionId, body.dump(), pageSize, now});
        append(tx, connectionId, accountId, account["posted"], false, now);
        append(tx, connectionId, accountId, account["pending"], true, now);
    }
    return connectionId;
}

std::vector<std::int64_t> BankingConnections::append(SqlTransaction& tx, std::int64_t connectionId,
                                                     std::int64_t accountId, const json& templates,
                                                     bool pending, std::int64_t now) {
    std::vector<std::int64_t> ids;
    // Anything but a filled array is taken as nothing to add, before any id is reserved.
    if (!templates.is_array() || templates.empty()) return ids;
    const SqlRows account =
        tx.query("SELECT body FROM banking_accounts WHERE account_id = $1", {accountId});
    const std::string currency =
        account.empty() ? "EUR" : json::parse(sqlText(account[0][0])).value("currency_code", "EUR");
    // One reservation covers the batch, so the new ids are consecutive and follow the order of the
    // templates.
    std::int64_t id = bcn::reserveIds(tx, static_cast<std::int64_t>(templates.size()));
    for (const json& t : templates) {
        tx.exec("INSERT INTO banking_transactions (transaction_id, account_id, connection_id, "
                "pending, duplicated, body, created_at, updated_at) VALUES ($1, $2, $3, $4, 0, "
                "$5, $6, $6)",
                {id, accountId, connectionId, std::int64_t{pending ? 1 : 0},
                 bcn::transactionBody(t, id, accountId, currency, pending, now), now});
        ids.push_back(id);
        ++id;
    }
    // The blocks are brought up to date once, after the whole batch is inserted, and for the
    // pending or posted side only.
    BankingTransactionBlocks::lock(tx, accountId);
    BankingTransactionBlocks::extend(tx, accountId, pending);
    return ids;
}

// An earlier attempt left unfinished is not touched; the new one replaces it as the current
// attempt by having the higher id.
void BankingConnections::startAttempt(SqlTransaction& tx, const BankingConnection& connection,
                                      std::int64_t now) {
    const std::int64_t attemptId = BankingContext::nextId(tx);
    const std::int64_t stageId = BankingContext::nextId(tx);
    tx.exec("INSERT INTO banking_attempts (attempt_id, connection_id, stage_index, stage_id, "
            "stage_at, created_at, updated_at) VALUES ($1, $2, 0, $3, $4, $4, $4)",
            {attemptId, connection.id, stageId, now});
    tx.exec("UPDATE banking_connections SET updated_at = $1 WHERE connection_id = $2",
            {now, connection.id});
    const json script = json::parse(connection.script);
    // With one stage name, index 0 is already the last and advance would never move it, so the
    // result is applied here.
    if (script["stages"]["names"].size() == 1) {
        bcn::finish(tx, connection, script["stages"], script["record"], attemptId, now);
    }
}

// Moves one stage per call and changes nothing when there is no attempt, when the attempt is
// finished or when it stands at the last stage. The update does not compare the index again, so
// two moves of one connection must be kept apart by the caller's transaction.
bool BankingConnections::advance(SqlTransaction& tx, const BankingConnection& connection,
                                 std::int64_t now) {
    const SqlRows rows = tx.query(
        "SELECT attempt_id, stage_index, finished FROM banking_attempts WHERE connection_id = $1 "
        "ORDER BY attempt_id DESC LIMIT 1",
        {connection.id});
    if (rows.empty() || sqlInt(rows[0][2]) != 0) return false;
    const json script = json::parse(connection.script);
    const json& stages = script["stages"];
    const std::int64_t last = static_cast<std::int64_t>(stages["names"].size()) - 1;
    const std::int64_t index = sqlInt(rows[0][1]);
    // An interactive attempt waits at its last stage for what the user would type.
    if (index >= last) return false;
    const std::int64_t attemptId = sqlInt(rows[0][0]);
    tx.exec("UPDATE banking_attempts SET stage_index = $1, stage_id = $2, stage_at = $3, "
            "updated_at = $3 WHERE attempt_id = $4",
            {index + 1, BankingContext::nextId(tx), now, attemptId});
    // With three names last is 2: the call that goes from 1 to 2 also applies the result, in the
    // same transaction, so a stage and its outcome appear together.
    if (index + 1 == last) bcn::finish(tx, connection, stages, script["record"], attemptId, now);
    return true;
}

// Rows that refer to the connection go first and the connection itself last. Unknown ids delete
// nothing and raise no error.
void BankingConnections::remove(SqlTransaction& tx, std::int64_t connectionId) {
    tx.exec("DELETE FROM banking_transactions WHERE connection_id = $1", {connectionId});
    BankingTransactionBlocks::removeConnection(tx, connectionId);
    tx.exec("DELETE FROM banking_accounts WHERE connection_id = $1", {connectionId});
    tx.exec("DELETE FROM banking_attempts WHERE connection_id = $1", {connectionId});
    tx.exec("DELETE FROM banking_connections WHERE connection_id = $1", {connectionId});
}

}  // namespace orvc
