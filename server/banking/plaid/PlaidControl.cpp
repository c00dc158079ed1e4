/*
 * Carries out control calls on a Plaid service that runs on fixtures: they replace fixture files,
 * edit items, accounts and transactions, arm faults and send webhooks. One handler narrows the
 * target step by step, from body and method to the fixture calls, then the user, then that user's
 * items, and last the branch for the path. Item data and armed faults live in the SQL store, and
 * each branch does its SQL inside a store transaction. Webhooks go out only after the transaction
 * call has returned. Helpers and lambdas report a refused call by throwing, and the catch clauses
 * at the end turn that into a status and a JSON "error".
 */
#include "server/banking/plaid/PlaidControl.h"

#include <nlohmann/json.hpp>

#include "server/banking/BankingContext.h"
#include "server/banking/plaid/PlaidFixtures.h"
#include "server/banking/plaid/PlaidItems.h"
#include "server/banking/plaid/PlaidRelay.h"
#include "server/store/AtomicFile.h"
#include "server/store/SqlStore.h"

namespace orvc {

namespace plaid_control_detail {

using nlohmann::json;

HttpResponse answer(int status, const json& body) {
    HttpResponse reply;
    reply.status = status;
    reply.body = body.dump();
    return reply;
}

// Thrown where a plain return cannot end the call, above all inside transaction lambdas, whose
// return value is not the HTTP answer. It has no base class, so only its own catch clause in
// handle() takes it, which sends the status and message on unchanged.
struct PlaidControlError {
    int status;
    std::string message;
};

// A missing key and a value that is not a string both come back as "", so callers treat a wrong
// type as "not given". Use requiredText() where that must be an error.
std::string textOf(const json& body, const char* key) {
    return body.contains(key) && body[key].is_string() ? body[key].get<std::string>() : "";
}

// Refuses an absent, non-text or empty value alike. For the key "account_id" the caller gets
// status 400 and the message "account_id" must be a text, with the key in quotes.
std::string requiredText(const json& body, const char* key) {
    const std::string text = textOf(body, key);
    if (text.empty()) throw PlaidControlError{400, std::string("\"") + key + "\" must be a text"};
    return text;
}

// The login codes an item error may carry, with their Plaid type.
std::string errorTypeOf(const std::string& code) {
    if (code == "LAST_UPDATED_DATETIME_OUT_OF_RANGE") return "INVALID_REQUEST";
    return "ITEM_ERROR";
}

}  // namespace plaid_control_detail

namespace pcd = plaid_control_detail;
using nlohmann::json;

// The order of the gates decides which error a bad call gets. The fixture calls come before the
// user lookup because they concern no user, and "/requests" and "/link-error" come before the item
// lookup because they need only a user. An unknown path is therefore refused as unknown only once
// its user and item have been found.
HttpResponse PlaidControl::handle(HttpRequest& request, const std::string& path) {
    try {
        // With exceptions switched off, malformed JSON yields a discarded value, which is not an
        // object and so fails the next check. An empty body counts as {}, so calls without
        // arguments work.
        json body = request.body.empty() ? json::object() : json::parse(request.body, nullptr, false);
        if (!body.is_object()) return pcd::answer(400, {{"error", "the body must be a JSON object"}});
        if (request.method != "POST") return pcd::answer(404, {{"error", "no such control call"}});
        const auto folder = context_.dataDir() / "banking" / "fixtures" / "plaid";
        if (path == "/fixtures" || path == "/fixtures/reset") {
            // Held across writing, reloading and putting back, so that two fixture calls cannot
            // mix their steps, such as one restoring a file the other has just replaced.
            const std::lock_guard<std::mutex> lock(fixturesMutex_);
            if (path == "/fixtures/reset") {
                // Passing true deletes the folder's other .json files too, so fixtures added
                // through "document" are gone after a reset.
                PlaidFixtures::writeShipped(folder, true);
                reload_();
            } else if (body.contains("document")) {
                const std::string name = pcd::textOf(body, "name");
                // With dots and slashes refused, the name cannot lead out of the folder.
                // "my-bank_2" passes, while "My.bank" is refused for both the capital and the dot.
                if (name.empty() || name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_-") !=
                                        std::string::npos) {
                    return pcd::answer(400, {{"error", "\"name\" must be letters, digits, '-' or '_'"}});
                }
                const std::string text = body["document"].dump();
                // Run only for its checks, and the result is dropped. It throws before anything is
                // written, so a malformed document leaves the folder as it was.
                PlaidFixtures::parse(text, name + ".json");
                const auto file = folder / (name + ".json");
                // Must be read before the write below, as it is the only copy of the old text. It
                // is empty when the file is new.
                const auto previous = readWholeFile(file);
                writeFileAtomically(file, text, 0644);
                try {
                    reload_();
                } catch (const std::invalid_argument&) {
                    // The folder as a whole was refused (an institution named twice): put it back.
                    if (previous) {
                        // The old text goes back under the same name, and a file that did not
                        // exist before is removed instead. No second reload follows, because a
                        // refused reload has changed nothing. The rethrow then reaches the outer
                        // handler, which answers 400.
                        writeFileAtomically(file, *previous, 0644);
                    } else {
                        std::filesystem::remove(file);
                    }
                    throw;
                }
            } else {
                reload_();
            }
            return pcd::answer(200, json::object());
        }
        // "identity" wins when both are given. The e-mail is looked up only when there is no
        // identity, and an unknown one ends the call with 404.
        std::string identity = pcd::textOf(body, "identity");
        const std::string email = pcd::textOf(body, "email");
        if (identity.empty() && !email.empty()) {
            context_.store().transaction(
                [&](SqlTransaction& tx) { identity = BankingContext::identityOfEmail(tx, email).value_or(""); },
                SqlStore::Isolation::ReadOnly);
            if (identity.empty()) return pcd::answer(404, {{"error", "no user has that e-mail"}});
        }
        if (identity.empty()) return pcd::answer(400, {{"error", "name the user by \"identity\" or \"email\""}});
        // Taken once, so every row that this call stamps carries the same time, however many items
        // it touches.
        const std::int64_t now = context_.now();

        if (path == "/requests") {
            // The Plaid calls the user sent, as received (tokens digested), oldest first.
            return pcd::answer(200, {{"requests", relay_.requestsOf(identity)}});
        }
        if (path == "/link-error") {
            // The next link-token call answers {"link_token": {"errorMessage"}}.
            context_.store().transaction([&](SqlTransaction& tx) {
                // "remaining" starts at "times", or 1 when that is absent. The message travels as
                // JSON text in the body column.
                tx.exec("INSERT INTO banking_faults (fault_id, identity_id, kind, body, remaining) VALUES "
                        "($1, $2, 'plaid-link-error', $3, $4)",
                        {BankingContext::nextId(tx), identity,
                         json{{"message", body.value("message", "The link token could not be created")}}.dump(),
                         body.value("times", std::int64_t(1))});
            });
            context_.noteFaultsArmed();
            return pcd::answer(200, json::object());
        }

        // The items the call names: one by "item_id", or all of an institution's.
        std::vector<PlaidItem> items;
        context_.store().transaction(
            [&](SqlTransaction& tx) {
                // Starting from an empty list keeps the result right if the lambda is run more
                // than once; otherwise each run would add the same items again.
                items.clear();
                const std::string itemId = pcd::textOf(body, "item_id");
                const std::string institution = pcd::textOf(body, "institution_id");
                for (const PlaidItem& item : PlaidItems::itemsOf(tx, identity)) {
                    // A given "item_id" decides alone and "institution_id" is then ignored. With
                    // neither, nothing matches and the call ends in the 404 below.
                    if ((!itemId.empty() && item.itemId == itemId) ||
                        (itemId.empty() && !institution.empty() && item.institutionId == institution)) {
                        items.push_back(item);
                    }
                }
            },
            SqlStore::Isolation::ReadOnly);
        if (items.empty()) throw pcd::PlaidControlError{404, "the user has no such item"};
        // Branches that act on a single item use this one, even when "institution_id" matched
        // several. The loops over "items" serve the branches that act on all of them.
        const PlaidItem& first = items.front();
        // Notifies the item's devices when asked and the item has a webhook; answers how many.
        const auto notify = [&](const PlaidItem& item, const std::string& type, const std::string& code) {
            // The webhook is looked up in the copy of the item read before the branch ran, so a
            // change made by the branch itself does not show here. The count is 0 when nothing was
            // asked for.
            if (!body.value("notify", false) || !item.webhook) return std::size_t(0);
            return plaidSendWebhook(context_, identity, item.institutionId, type, code);
        };
        json reply = json::object();
        if (path == "/transactions") {
            const json templates = body.value("transactions", json::array());
            // Wraps the new transactions in the smallest document the fixture parser accepts, one
            // institution with one account, so they obey the same rules as those in files. A bad
            // one throws here, before the store is touched. The names in the wrapper are used for
            // nothing else.
            json check = {{"institutions", {{{"institution", {{"institution_id", "check"}, {"name", "check"}}},
                                              {"accounts", {{{"name", "a"}, {"type", "depository"}, {"transactions", templates}}}}}}}};
            PlaidFixtures::parse(check.dump(), "transactions");
            json ids = json::array();
            context_.store().transaction([&](SqlTransaction& tx) {
                // Reset for the same reason as the item list: a second run of the lambda must not
                // leave ids from the first.
                ids = json::array();
                std::string account = pcd::textOf(body, "account_id");
                // Without "account_id" the transactions go to the first account that PlaidItems
                // lists for the item.
                if (account.empty()) {
                    const auto accounts = PlaidItems::accounts(tx, first, {});
                    if (accounts.empty()) throw pcd::PlaidControlError{404, "the item has no account"};
                    account = accounts[0]["account_id"];
                }
                // The ids keep the order of the request, so the caller can match ids[2] to its
                // third transaction.
                for (const json& t : templates) ids.push_back(PlaidItems::addTransaction(tx, first.itemId, account, t, now));
            });
            reply["ids"] = ids;
            reply["webhooks"] = notify(first, "TRANSACTIONS", "SYNC_UPDATES_AVAILABLE");
        } else if (path == "/modify") {
            const json changes = body.value("changes", json::object());
            if (!changes.is_object()) throw pcd::PlaidControlError{400, "\"changes\" must be an object"};
            context_.store().transaction([&](SqlTransaction& tx) {
                PlaidItems::modifyTransaction(tx, first.itemId, pcd::requiredText(body, "transaction_id"), changes);
            });
            reply["webhooks"] = notify(first, "TRANSACTIONS", "SYNC_UPDATES_AVAILABLE");
        } else if (path == "/remove-transaction") {
            context_.store().transaction([&](SqlTransaction& tx) {
                PlaidItems::removeTransaction(tx, first.itemId, pcd::requiredText(body, "transaction_id"));
            });
            reply["webhooks"] = notify(first, "TRANSACTIONS", "SYNC_UPDATES_AVAILABLE");
        } else if (path == "/post-pending") {
            std::string id;
            context_.store().transaction([&](SqlTransaction& tx) {
                id = PlaidItems::postPending(tx, first.itemId, pcd::requiredText(body, "transaction_id"), now);
            });
            reply["id"] = id;
            reply["webhooks"] = notify(first, "TRANSACTIONS", "SYNC_UPDATES_AVAILABLE");
        } else if (path == "/generate") {
            // N changes in turn: an addition, a change of the newest live one, a removal of the
            // oldest live one.
            const std::int64_t count = body.value("count", std::int64_t(1));
            // The limits are inclusive. Counting from zero, a count of 7 makes additions at i = 0,
            // 3 and 6, changes at 1 and 4, and removals at 2 and 5. An item that began with no
            // live transactions ends with one, "GENERATED 6" with the amount 7.0.
            if (count < 1 || count > 100000) throw pcd::PlaidControlError{400, "\"count\" must lie between 1 and 100000"};
            context_.store().transaction([&](SqlTransaction& tx) {
                const auto accounts = PlaidItems::accounts(tx, first, {});
                if (accounts.empty()) throw pcd::PlaidControlError{404, "the item has no account"};
                for (std::int64_t i = 0; i < count; ++i) {
                    // Spreads additions by the step number, not by the number of additions. With
                    // two accounts, steps 0, 3 and 6 use accounts 0, 1 and 0. Changes and removals
                    // pick their transaction from the whole item and ignore this account.
                    const std::string account = accounts[i % accounts.size()]["account_id"];
                    if (i % 3 == 0) {
                        PlaidItems::addTransaction(tx, first.itemId, account,
                                                   {{"amount", 1.0 + static_cast<double>(i)}, {"name", "GENERATED " + std::to_string(i)}}, now);
                        continue;
                    }
                    // The order of changed_seq defines newest and oldest here, so age means the
                    // latest change and not the transaction's date. The query runs anew in each
                    // step because the step before may have altered the answer.
                    const SqlRows rows = tx.query(
                        i % 3 == 1 ? "SELECT transaction_id FROM plaid_transactions WHERE item_id = $1 AND removed = 0 ORDER BY changed_seq DESC LIMIT 1"
                                   : "SELECT transaction_id FROM plaid_transactions WHERE item_id = $1 AND removed = 0 ORDER BY changed_seq LIMIT 1",
                        {first.itemId});
                    // With no live transaction left there is nothing to change or remove. The step
                    // still counts toward "count".
                    if (rows.empty()) continue;
                    if (i % 3 == 1) {
                        PlaidItems::modifyTransaction(tx, first.itemId, sqlText(rows[0][0]), {{"name", "CHANGED " + std::to_string(i)}});
                    } else {
                        PlaidItems::removeTransaction(tx, first.itemId, sqlText(rows[0][0]));
                    }
                }
            });
        } else if (path == "/item-error") {
            // {"error_code": code} or null to clear; ADDITIONAL_CONSENT_REQUIRED fails the
            // accounts calls only; LAST_UPDATED_DATETIME_OUT_OF_RANGE marks the balances stale.
            const json code = body.contains("error_code") ? body["error_code"] : json();
            if (!code.is_null() && !code.is_string()) throw pcd::PlaidControlError{400, "\"error_code\" must be a text or null"};
            context_.store().transaction([&](SqlTransaction& tx) {
                for (const PlaidItem& item : items) {
                    if (code.is_null()) {
                        // Clearing resets all three kinds of mark at once. Setting one, in the
                        // branches below, leaves the other two as they are, so they can add up
                        // over several calls.
                        tx.exec("UPDATE plaid_items SET error_type = NULL, error_code = NULL, consent_required = 0, "
                                "stale_balances = 0, updated_at = $1 WHERE item_id = $2", {now, item.itemId});
                    } else if (code == "ADDITIONAL_CONSENT_REQUIRED") {
                        tx.exec("UPDATE plaid_items SET consent_required = 1, updated_at = $1 WHERE item_id = $2", {now, item.itemId});
                    } else if (code == "LAST_UPDATED_DATETIME_OUT_OF_RANGE") {
                        tx.exec("UPDATE plaid_items SET stale_balances = 1, updated_at = $1 WHERE item_id = $2", {now, item.itemId});
                    } else {
                        const std::string c = code;
                        // An "error_type" in the body overrides the type derived from the code.
                        tx.exec("UPDATE plaid_items SET error_type = $1, error_code = $2, updated_at = $3 WHERE item_id = $4",
                                {body.value("error_type", pcd::errorTypeOf(c)), c, now, item.itemId});
                    }
                }
            });
            std::size_t sent = 0;
            // Only setting an error notifies; clearing one reports 0 webhooks.
            if (code.is_string()) {
                for (const PlaidItem& item : items) sent += notify(item, "ITEM", "ERROR");
            }
            reply["webhooks"] = sent;
        } else if (path == "/hide-account") {
            const bool hidden = body.value("hidden", true);
            std::int64_t changed = 0;
            context_.store().transaction([&](SqlTransaction& tx) {
                // Matching on item_id as well keeps the call from hiding an account of another
                // item. No matching row leaves the count at 0, which becomes a 404 after the
                // transaction.
                changed = tx.exec("UPDATE plaid_accounts SET hidden = $1 WHERE account_id = $2 AND item_id = $3",
                                  {std::int64_t(hidden ? 1 : 0), pcd::requiredText(body, "account_id"), first.itemId});
            });
            if (changed == 0) throw pcd::PlaidControlError{404, "the item has no such account"};
        } else if (path == "/remove-item") {
            context_.store().transaction([&](SqlTransaction& tx) {
                for (const PlaidItem& item : items) PlaidItems::remove(tx, item.itemId);
            });
            std::size_t sent = 0;
            // Works from the list read before the removal, which still holds each item's
            // institution and webhook state.
            for (const PlaidItem& item : items) sent += notify(item, "ITEM", "USER_PERMISSION_REVOKED");
            reply["webhooks"] = sent;
        } else if (path == "/remove-webhook") {
            context_.store().transaction([&](SqlTransaction& tx) {
                for (const PlaidItem& item : items) {
                    tx.exec("UPDATE plaid_items SET webhook = NULL, updated_at = $1 WHERE item_id = $2", {now, item.itemId});
                }
            });
        } else if (path == "/sync-fault") {
            // "mutation": page N of the next sync answers the mutation error; "change": a change
            // is made right after page N is served; "server-error": page N fails with HTTP 500.
            const std::string kind = body.value("kind", "mutation");
            if (kind != "mutation" && kind != "change" && kind != "server-error") {
                throw pcd::PlaidControlError{400, "\"kind\" must be mutation, change or server-error"};
            }
            // Pages count from 1, and the default is the first.
            const std::int64_t page = body.value("page", std::int64_t(1));
            if (page < 1) throw pcd::PlaidControlError{400, "\"page\" must be 1 or more"};
            context_.store().transaction([&](SqlTransaction& tx) {
                // The fault is armed for one use, through the literal 1 in "remaining", and its
                // body ties it to a single item and page. The kind "change" is stored as
                // "plaid-sync-change".
                tx.exec("INSERT INTO banking_faults (fault_id, identity_id, kind, body, remaining) VALUES ($1, $2, $3, $4, 1)",
                        {BankingContext::nextId(tx), identity, "plaid-sync-" + kind,
                         json{{"item_id", first.itemId}, {"page", page}}.dump()});
            });
            context_.noteFaultsArmed();
        } else if (path == "/webhook") {
            const std::string code = body.value("webhook_code", "SYNC_UPDATES_AVAILABLE");
            const std::string type = body.value("webhook_type", "TRANSACTIONS");
            std::size_t sent = 0;
            for (const PlaidItem& item : items) {
                // This call sends without asking for "notify", but items with no webhook are still
                // passed over and add nothing to "sent".
                if (item.webhook) {
                    sent += plaidSendWebhook(context_, identity, item.institutionId, type, code,
                                             pcd::textOf(body, "account_id"));
                }
            }
            reply["sent"] = sent;
        } else if (path == "/item") {
            // The oracle: the item, its live transactions newest first, and the calls received.
            context_.store().transaction(
                [&](SqlTransaction& tx) {
                    const auto item = PlaidItems::itemOf(tx, first.itemId);
                    reply["item"] = PlaidItems::itemJson(*item);
                    reply["head"] = item->head;
                    reply["transactions"] = PlaidItems::liveTransactions(tx, first.itemId);
                    json accounts = json::array();
                    for (const SqlRow& row : tx.query("SELECT body, hidden FROM plaid_accounts WHERE item_id = $1 ORDER BY position",
                                                      {first.itemId})) {
                        json a = json::parse(sqlText(row[0]));
                        // The flag is a column of its own and not part of the stored JSON, so it
                        // is added here. Hidden accounts are listed too, which lets a caller see
                        // what was hidden.
                        a["hidden"] = sqlInt(row[1]) != 0;
                        accounts.push_back(a);
                    }
                    reply["accounts"] = accounts;
                    reply["calls"] = relay_.callsOf(identity, first.itemId);
                },
                SqlStore::Isolation::ReadOnly);
        } else {
            return pcd::answer(404, {{"error", "no such control call"}});
        }
        return pcd::answer(200, reply);
    } catch (const pcd::PlaidControlError& error) {
        return pcd::answer(error.status, {{"error", error.message}});
    } catch (const PlaidError& error) {
        // Adds the Plaid code beside the message, so a caller can tell these failures apart
        // without reading the text.
        return pcd::answer(404, {{"error", error.what()}, {"error_code", error.code()}});
    } catch (const std::invalid_argument& error) {
        return pcd::answer(400, {{"error", error.what()}});
    } catch (const nlohmann::json::exception& error) {
        // Reached by typed reads such as body.value("count", ...) when the field holds another
        // type. The JSON library's exceptions do not derive from std::invalid_argument, hence the
        // separate clause. Other exceptions leave handle() and are the caller's to deal with.
        return pcd::answer(400, {{"error", error.what()}});
    }
}

}  // namespace orvc
