/*
 * Serves the control calls that change banking data by hand: fixtures, transactions, connections,
 * faults, webhooks and sessions. One function matches the path and method in turn; the fixture
 * routes come first and need no user, while the routes after them run only once an identity has
 * been given or found by e-mail. Each database change runs in a single transaction, and a
 * ControlError thrown inside it both abandons the work and becomes the answer through the handlers
 * at the end. Where a call changes rows and also notifies devices, the notification goes out after
 * the transaction call has returned.
 */
#include "server/banking/BankingControl.h"

#include <nlohmann/json.hpp>

#include <mutex>
#include <set>

#include "server/banking/BankingConnect.h"
#include "server/banking/BankingConnections.h"
#include "server/banking/BankingContext.h"
#include "server/banking/BankingFixtures.h"
#include "server/banking/BankingTransactionBlocks.h"
#include "server/push/PushService.h"
#include "server/store/AtomicFile.h"
#include "server/store/SqlStore.h"

namespace orvc {

namespace banking_control_detail {

using nlohmann::json;

HttpResponse answer(int status, const json& body) {
    HttpResponse reply;
    reply.status = status;
    reply.body = body.dump();
    return reply;
}

HttpResponse problem(int status, const std::string& message) {
    return answer(status, json{{"error", message}});
}

// A control call's refusal: its status and message.
struct ControlError {
    // An HTTP status, 400 for a malformed field or 404 for something the user does not have.
    // Thrown rather than returned, so that a check deep inside a transaction callback can stop the
    // whole call.
    int status;
    std::string message;
};

// A missing key and a value of another type both give an empty text, so callers test only for
// empty. The contains() check must come first, since operator[] on a const json needs the key to
// exist.
std::string textOf(const json& body, const char* key) {
    return body.contains(key) && body[key].is_string() ? body[key].get<std::string>() : "";
}

// Ids are taken as texts: "1024" is read, while the JSON number 1024 reaches bankingIdOf as an
// empty text. The throw ends the call with 400, so callers use the result unchecked.
std::int64_t idOf(const json& body, const char* key) {
    const auto id = bankingIdOf(textOf(body, key));
    if (!id) throw ControlError{400, std::string("\"") + key + "\" must be an id"};
    return *id;
}

}  // namespace banking_control_detail

namespace bcc = banking_control_detail;
using nlohmann::json;

// Wraps the fields in an "ovc" object and returns the context's count of pushes sent. The account
// id goes out as a text, as ids do in the replies.
std::size_t BankingControl::sendWebhook(const std::string& identity, const std::string& insId,
                                        const std::string& accountId, const std::string& type,
                                        const std::string& code) {
    return context_.sendWebhook(identity, json{{"ovc",
                                                {{"webhook_type", type},
                                                 {"webhook_code", code},
                                                 {"ins_id", insId},
                                                 {"account_id", accountId}}}}
                                              .dump());
}

// Tries the routes from top to bottom. Since the user is settled before the later routes are
// compared, an unknown path without a user gets 400, and 404 only with one.
HttpResponse BankingControl::handle(HttpRequest& request) {
    // Cut by length alone, so the path must begin with this prefix: "/control/v1/banking/faults"
    // leaves "/faults".
    const std::string path = request.path.substr(std::string("/control/v1/banking").size());
    try {
        // Parsing without exceptions turns malformed JSON into a discarded value, which is not an
        // object and so falls to the 400 below. An empty body counts as {}, which lets a DELETE or
        // a reset come without one.
        json body = request.body.empty() ? json::object() : json::parse(request.body, nullptr, false);
        if (!body.is_object()) return bcc::problem(400, "the body must be a JSON object");
        const std::string folderName = "fixtures";
        // One fixture change at a time: a document written, the folder read, the document
        // taken back when the folder is refused.
        std::unique_lock<std::mutex> fixtures(fixturesMutex_, std::defer_lock);
        // Only the fixture paths take the lock; other calls leave it deferred and never wait here.
        // It is held until the try block is left, by return or by throw, and so covers writing,
        // reading again and taking back as one step.
        if (path.rfind("/fixtures", 0) == 0) fixtures.lock();
        if (path == "/fixtures" && request.method == "POST") {
            // With a document: written into the folder under its name, then the folder is read
            // again; a malformed document is refused before anything is written.
            if (body.contains("document")) {
                // The name becomes a file name. With neither '.' nor '/' among the accepted
                // characters, it cannot step out of the fixtures folder or bring its own
                // extension.
                const std::string name = bcc::textOf(body, "name");
                if (name.empty() || name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_-") !=
                                        std::string::npos) {
                    return bcc::problem(400, "\"name\" must be letters, digits, '-' or '_'");
                }
                const std::string text = body["document"].dump();
                // Called only for its checks; the result is dropped. A throw here comes before the
                // write and leaves the folder as it was.
                BankingFixtures::parse(text, name + ".json");
                const auto folder = context_.dataDir() / "banking" / folderName;
                const auto file = folder / (name + ".json");
                // Must be read before the write replaces it. No content means the name is new, and
                // then taking back means removing the file.
                const auto previous = readWholeFile(file);
                writeFileAtomically(file, text, 0644);
                try {
                    reload_();
                } catch (const std::invalid_argument&) {
                    // The folder as a whole was refused (a bank named twice): put it back.
                    if (previous) {
                        writeFileAtomically(file, *previous, 0644);
                    } else {
                        std::filesystem::remove(file);
                    }
                    // Thrown on to the outer handler, which answers 400 with the reason the folder
                    // was refused.
                    throw;
                }
            } else {
                reload_();
            }
            return bcc::answer(200, json::object());
        }
        if (path == "/fixtures/reset" && request.method == "POST") {
            BankingFixtures::writeShipped(context_.dataDir() / "banking" / folderName, true);
            reload_();
            return bcc::answer(200, json::object());
        }
        // Every other call names its user.
        std::string identity = bcc::textOf(body, "identity");
        if (identity.empty() && request.method == "DELETE") {
            identity = request.queryValue("identity").value_or("");
        }
        const std::string email = bcc::textOf(body, "email");
        if (identity.empty() && !email.empty()) {
            context_.store().transaction(
                [&](SqlTransaction& tx) {
                    identity = BankingContext::identityOfEmail(tx, email).value_or("");
                },
                SqlStore::Isolation::ReadOnly);
            if (identity.empty()) return bcc::problem(404, "no user has that e-mail");
        }
        if (identity.empty()) return bcc::problem(400, "name the user by \"identity\" or \"email\"");
        // Read once, so that all rows and texts written by one call carry the same time.
        const std::int64_t now = context_.now();
        // Returns the connection's provider and provider code. Asking for the id and the identity
        // together makes another user's connection look the same as a missing one. Callers need
        // the code, or call it just for the check.
        const auto ownedConnection = [&](SqlTransaction& tx, std::int64_t id) {
            const SqlRows rows = tx.query(
                "SELECT provider, provider_code FROM banking_connections WHERE connection_id = $1 "
                "AND identity_id = $2",
                {id, identity});
            if (rows.empty()) throw bcc::ControlError{404, "the user has no such connection"};
            return std::pair(sqlText(rows[0][0]), sqlText(rows[0][1]));
        };

        if (path == "/transactions" && request.method == "POST") {
            const std::int64_t connectionId = bcc::idOf(body, "connection_id");
            const std::int64_t accountId = bcc::idOf(body, "account_id");
            const json templates = body.value("transactions", json::array());
            // Checked as the fixtures are, so an append holds nothing a fixture could not.
            BankingFixtures::parse(json{{"banks", {{{"record", {{"code", "check"}}},
                                                   {"accounts", {{{"name", "check"},
                                                                  {"balance", 0},
                                                                  {"posted", templates}}}}}}}}
                                       .dump(),
                                   "transactions");
            std::vector<std::int64_t> ids;
            std::string code;
            context_.store().transaction([&](SqlTransaction& tx) {
                code = ownedConnection(tx, connectionId).second;
                // The connection was just shown to be the user's; this ties the account to that
                // connection, and through it to the user.
                if (tx.query("SELECT 1 FROM banking_accounts WHERE account_id = $1 AND "
                             "connection_id = $2",
                             {accountId, connectionId})
                        .empty()) {
                    throw bcc::ControlError{404, "the connection has no such account"};
                }
                ids = BankingConnections::append(tx, connectionId, accountId, templates,
                                                 body.value("pending", false), now);
            });
            json reply = {{"ids", json::array()}};
            for (const std::int64_t id : ids) reply["ids"].push_back(std::to_string(id));
            // Sent only after the transaction call is done, so that a device fetching at once can
            // find the new rows. "webhooks" appears in the reply only when asked for.
            if (body.value("webhook", false)) {
                reply["webhooks"] = sendWebhook(identity, code, std::to_string(accountId),
                                                "TRANSACTIONS", "SYNC_UPDATES_AVAILABLE");
            }
            return bcc::answer(200, reply);
        }
        // Posting replaces the pending row by a new one with its own id: if pending 1024 is posted
        // and the next id is 1031, row 1024 is gone and the answer is "1031".
        if (path == "/post-pending" && request.method == "POST") {
            const std::int64_t id = bcc::idOf(body, "transaction_id");
            std::int64_t posted = 0;
            context_.store().transaction([&](SqlTransaction& tx) {
                const SqlRows rows = tx.query(
                    "SELECT t.account_id, t.connection_id, t.body FROM banking_transactions t JOIN "
                    "banking_connections c ON c.connection_id = t.connection_id WHERE "
                    "t.transaction_id = $1 AND t.pending = 1 AND c.identity_id = $2",
                    {id, identity});
                if (rows.empty()) throw bcc::ControlError{404, "the user has no such pending transaction"};
                // From here to the end of the callback `body` is the stored transaction, hiding
                // the request's body. Its id, status and time are rewritten to agree with the
                // columns of the row inserted below.
                json body = json::parse(sqlText(rows[0][2]));
                posted = BankingContext::nextId(tx);
                body["id"] = std::to_string(posted);
                body["status"] = "posted";
                body["updated_at"] = bankingTimeText(now);
                // Taken by the delete: of two posts of one transaction at once, the second
                // finds it gone.
                if (tx.exec("DELETE FROM banking_transactions WHERE transaction_id = $1 AND pending = 1",
                            {id}) == 0) {
                    throw bcc::ControlError{404, "the user has no such pending transaction"};
                }
                tx.exec("INSERT INTO banking_transactions (transaction_id, account_id, "
                        "connection_id, pending, duplicated, body, created_at, updated_at) VALUES "
                        "($1, $2, $3, 0, 0, $4, $5, $5)",
                        {posted, sqlInt(rows[0][0]), sqlInt(rows[0][1]), body.dump(), now});
                const std::int64_t account = sqlInt(rows[0][0]);
                // The account's lock is taken before its blocks are touched, and the blocks are
                // redone only after both row changes. The refresh is given the pending flag and
                // the old id, because that is the row that left.
                BankingTransactionBlocks::lock(tx, account);
                BankingTransactionBlocks::refresh(tx, account, true, id);
                BankingTransactionBlocks::extend(tx, account, false);
            });
            return bcc::answer(200, json{{"id", std::to_string(posted)}});
        }
        // Each of the three fields is optional and handled by itself, yet all share one
        // transaction: a good "status" sent with "nextRefreshSeconds": "60" is refused as a whole
        // and the status stays.
        if (path == "/connection" && request.method == "POST") {
            const std::int64_t id = bcc::idOf(body, "connection_id");
            context_.store().transaction([&](SqlTransaction& tx) {
                ownedConnection(tx, id);
                if (body.contains("status")) {
                    const std::string status = bcc::textOf(body, "status");
                    if (status.empty()) throw bcc::ControlError{400, "\"status\" must be a text"};
                    tx.exec("UPDATE banking_connections SET status = $1, updated_at = $2 WHERE "
                            "connection_id = $3",
                            {status, now, id});
                }
                if (body.contains("stages")) {
                    // at(0) relies on the ownership check above having found this row in the same
                    // transaction.
                    json script = json::parse(sqlText(
                        tx.query("SELECT script FROM banking_connections WHERE connection_id = $1", {id})
                            .at(0)[0]));
                    script["stages"] = body["stages"];
                    // Read back through the fixtures' checks, which fill the defaults.
                    script["accounts"] = json::array();
                    // The script is passed off as a bank with no accounts to get its new stages
                    // checked. What is stored is the parser's own output, not the script built
                    // here, with the empty account list taken out again.
                    const BankingFixtureSet checked =
                        BankingFixtures::parse(json{{"banks", {script}}}.dump(), "stages");
                    json stored = json::parse(checked.banks.at(0).body);
                    stored.erase("accounts");
                    tx.exec("UPDATE banking_connections SET script = $1 WHERE connection_id = $2",
                            {stored.dump(), id});
                }
                if (body.contains("nextRefreshSeconds")) {
                    if (!body["nextRefreshSeconds"].is_number_integer()) {
                        throw bcc::ControlError{400, "\"nextRefreshSeconds\" must be a whole number"};
                    }
                    // Counted from now: at 1000, a value of 60 stores 1060 and -60 stores 940, a
                    // time already past. The integer check before it refuses 60.5 as well as "60".
                    tx.exec("UPDATE banking_connections SET next_refresh_at = $1 WHERE "
                            "connection_id = $2",
                            {now + body["nextRefreshSeconds"].get<std::int64_t>(), id});
                }
            });
            return bcc::answer(200, json::object());
        }
        // Marks transactions as duplicates, or clears the mark when "duplicated" is false. The
        // list is all or nothing: one id the user does not have undoes the marks set before it. An
        // empty list changes nothing and still answers 200.
        if (path == "/duplicates" && request.method == "POST") {
            const bool duplicated = body.value("duplicated", true);
            const json ids = body.value("transaction_ids", json::array());
            context_.store().transaction([&](SqlTransaction& tx) {
                for (const json& text : ids) {
                    // An entry that is no text, or no id, skips the query and ends in the same 404
                    // as an unknown transaction.
                    const auto id = text.is_string() ? bankingIdOf(text.get<std::string>()) : std::nullopt;
                    const SqlRows rows =
                        id ? tx.query("SELECT t.body, t.account_id, t.pending FROM "
                                      "banking_transactions t JOIN "
                                      "banking_connections c ON c.connection_id = t.connection_id "
                                      "WHERE t.transaction_id = $1 AND c.identity_id = $2",
                                      {*id, identity})
                           : SqlRows{};
                    if (rows.empty()) throw bcc::ControlError{404, "the user has no such transaction"};
                    json t = json::parse(sqlText(rows[0][0]));
                    // The mark is kept twice, in the JSON body and in a column, so both are
                    // written in one update.
                    t["duplicated"] = duplicated;
                    tx.exec("UPDATE banking_transactions SET duplicated = $1, body = $2 WHERE "
                            "transaction_id = $3",
                            {std::int64_t{duplicated ? 1 : 0}, t.dump(), *id});
                    const std::int64_t account = sqlInt(rows[0][1]);
                    // Locked before the refresh, which comes after the update and is told whether
                    // this row is pending, as read above.
                    BankingTransactionBlocks::lock(tx, account);
                    BankingTransactionBlocks::refresh(tx, account, sqlInt(rows[0][2]) != 0, *id);
                }
            });
            return bcc::answer(200, json::object());
        }
        if (path == "/faults" && request.method == "POST") {
            static const std::set<std::string> kinds = {"list-error", "provider-error",
                                                        "customer-not-found", "older-form"};
            const std::string kind = bcc::textOf(body, "kind");
            if (kinds.count(kind) == 0) {
                return bcc::problem(400, "\"kind\" must be list-error, provider-error, "
                                         "customer-not-found or older-form");
            }
            // Stored as the fault's remaining uses. A value that is no number makes value() throw,
            // which ends as 400.
            const std::int64_t times = body.value("times", std::int64_t{1});
            if (times < 1) return bcc::problem(400, "\"times\" must be 1 or more");
            std::int64_t id = 0;
            // Set before the row exists: calls look for faults only once this is set, so setting
            // it afterwards could let a call miss a fault already stored. If the insert fails, the
            // flag merely costs lookups.
            context_.noteFaultsArmed();
            context_.store().transaction([&](SqlTransaction& tx) {
                id = BankingContext::nextId(tx);
                // The whole request is kept as the fault's body, so further fields in it are there
                // for takeFault's `matches` to compare.
                tx.exec("INSERT INTO banking_faults (fault_id, identity_id, kind, body, remaining) "
                        "VALUES ($1, $2, $3, $4, $5)",
                        {id, identity, kind, body.dump(), times});
            });
            return bcc::answer(200, json{{"id", std::to_string(id)}});
        }
        // Removes the user's faults of every kind, and answers 200 even if there were none. The
        // armed flag stays set, as it stands for all users.
        if (path == "/faults" && request.method == "DELETE") {
            context_.store().transaction([&](SqlTransaction& tx) {
                tx.exec("DELETE FROM banking_faults WHERE identity_id = $1", {identity});
            });
            return bcc::answer(200, json::object());
        }
        // Pushes a notification without changing any row. The connection supplies the provider
        // code sent as "ins_id"; a missing "account_id" goes out as an empty text, and type and
        // code fall back to those of a transaction update.
        if (path == "/webhook" && request.method == "POST") {
            const std::int64_t id = bcc::idOf(body, "connection_id");
            std::string code;
            context_.store().transaction(
                [&](SqlTransaction& tx) { code = ownedConnection(tx, id).second; },
                SqlStore::Isolation::ReadOnly);
            const std::size_t sent = sendWebhook(
                identity, code, bcc::textOf(body, "account_id"),
                body.value("webhook_type", std::string("TRANSACTIONS")),
                body.value("webhook_code", std::string("SYNC_UPDATES_AVAILABLE")));
            return bcc::answer(200, json{{"sent", sent}});
        }
        if (path == "/sessions/expire" && request.method == "POST") {
            return bcc::answer(200, json{{"expired", connect_.expireSessions(identity)}});
        }
        // Also reached by a known path with another method, such as GET on "/faults".
        return bcc::problem(404, "no such control call");
    } catch (const bcc::ControlError& error) {
        // ControlError has no standard base class, so it needs a handler of its own, and it alone
        // brings its status. The two handlers after it answer 400 for refused fixtures and for
        // fields of the wrong JSON type; other exceptions pass on to the caller.
        return bcc::problem(error.status, error.message);
    } catch (const std::invalid_argument& error) {
        return bcc::problem(400, error.what());
    } catch (const nlohmann::json::exception& error) {
        return bcc::problem(400, error.what());
    }
}

}  // namespace orvc
