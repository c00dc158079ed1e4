/*
 * Answers the app's banking calls from the store: envelope calls, which name a provider, a call
 * and parameters, and bookkeeping calls, which carry the provider in the query. Each handler runs
 * inside bankingGuarded, establishes the caller's identity first and then reads or changes the
 * store in a transaction that checks ownership. Errors take two forms: a BankingRefusal is thrown,
 * while list calls can also return an error inside an otherwise successful list body. Armed faults
 * from the context can replace an answer, and for transaction lists they also switch off the fast
 * read path. Stored JSON texts are copied into lists unparsed where possible, so whatever changes
 * a record must keep its stored text current.
 */
#include "server/banking/BankingRelay.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>
#include <variant>

#include "server/banking/BankingConnections.h"
#include "server/banking/BankingContext.h"
#include "server/banking/BankingFiles.h"
#include "server/banking/BankingTransactionBlocks.h"
#include "server/store/SqlStore.h"
#include "server/sync/SyncEnvelope.h"

namespace orvc {

namespace banking_relay_detail {

using nlohmann::json;

// What follows the page's records in {"data": [...], "meta": {"next_id", "next_page"},
// "error": null}.
void appendListTail(std::string& out, const std::string& nextId, const std::string& nextPage) {
    out += "],\"meta\":{";
    // The last page leaves "meta" as an empty object, which is how a reader learns that nothing
    // follows. Both texts go through json so that quotes are escaped.
    if (!nextId.empty()) {
        out += "\"next_id\":" + json(nextId).dump() + ",\"next_page\":" + json(nextPage).dump();
    }
    out += "},\"error\":null}";
}

// The list body around `items`, the texts of the page's records as stored, appended to `out`:
// a page is copied, never parsed again.
void appendListBody(std::string& out, const std::vector<std::string>& items,
                    const std::string& nextId, const std::string& nextPage) {
    // One byte per item covers its comma, 64 the fixed text around the list, and the doubled link
    // leaves room for its id and escapes. This is only a reservation; a low estimate costs a
    // reallocation, not correctness.
    size_t size = 0;
    for (const std::string& item : items) size += item.size() + 1;
    out.reserve(out.size() + size + 64 + 2 * nextPage.size());
    out += "{\"data\":[";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ',';
        out += items[i];
    }
    appendListTail(out, nextId, nextPage);
}

std::string listBody(const std::vector<std::string>& items, const std::string& nextId,
                     const std::string& nextPage) {
    std::string body;
    appendListBody(body, items, nextId, nextPage);
    return body;
}

// Salt Edge's error inside a list's successful reply.
std::string listError(const std::string& errorClass, const std::string& message) {
    // "data" stays an empty list, so a reader that walks it before looking at "error" still finds
    // the right type.
    return json{{"data", json::array()},
                {"meta", json::object()},
                {"error", {{"class", errorClass}, {"message", message}}}}
        .dump();
}

std::string parameterText(const json& parameters, const char* key) {
    return syncTextOf(parameters, key);
}

// oneCall checks this set before dispatching, and whatever it has no branch for ends in
// transactionsList. A name added here therefore needs its own branch there, unless it is another
// transaction list.
const std::set<std::string>& callsOfOne() {
    static const std::set<std::string> calls = {
        "Providers/Show",          "Connection/Show",       "Accounts/List",
        "Transactions/List",       "Transactions/Pending",  "Transactions/Duplicated",
        "Transaction/Duplicate",   "Transaction/Unduplicate"};
    return calls;
}

// The "from_id" cursor of a list call: 0 without one, nothing when it is no id.
std::optional<std::int64_t> fromIdOf(const json& parameters) {
    // The cursor is inclusive, since the queries use >=, so 0 starts at the first record. An id
    // sent as a JSON number is refused: "17" is read, 17 is not.
    if (!parameters.contains("from_id")) return 0;
    return parameters["from_id"].is_string() ? bankingIdOf(parameters["from_id"].get<std::string>())
                                             : std::nullopt;
}

// The "Provider" of a bookkeeping call's query.
std::string providerOfQuery(const HttpRequest& request) {
    // A missing parameter is checked as empty text, so it takes the same path as an unknown
    // provider.
    const std::string provider = request.queryValue("Provider").value_or("");
    if (!isBankingProvider(provider)) {
        throw BankingRefusal("ObBase/ProviderNotSupported", "The provider is not served");
    }
    return provider;
}

struct Envelope {
    std::string provider;
    std::string call;
    json parameters;
};

// The provider is judged before the shape of "Parameters", so a call wrong in both is told about
// the provider.
Envelope envelopeOf(const HttpRequest& request) {
    const json body = syncObjectBody(request);
    Envelope envelope;
    envelope.provider = syncTextOf(body, "Provider");
    envelope.call = syncTextOf(body, "APIRequest");
    // Leaving "Parameters" out means no parameters, but an explicit null is kept as null and
    // refused below as not being an object.
    envelope.parameters = body.contains("Parameters") ? body["Parameters"] : json::object();
    if (!isBankingProvider(envelope.provider)) {
        throw BankingRefusal("ObBase/ProviderNotSupported", "The provider is not served");
    }
    if (!envelope.parameters.is_object()) {
        throw BankingRefusal::provider("WrongRequestFormat", "Parameters must be an object");
    }
    return envelope;
}

}  // namespace banking_relay_detail

namespace brd = banking_relay_detail;
using nlohmann::json;

// Throws when the caller is anonymous, so it must run inside bankingGuarded, as the handlers here
// do, and before the body is read.
std::string bankingIdentityOf(const HttpRequest& request) {
    if (request.caller.identityId.empty()) {
        throw BankingRefusal("ObBase/NotAuthorized", "The call names no identity");
    }
    return request.caller.identityId;
}

// An identity is demanded but not used further: the bank list and the two file addresses do not
// depend on who asks.
HttpResponse BankingRelay::listCall(HttpRequest& request) {
    return bankingGuarded([&] {
        const std::string identity = bankingIdentityOf(request);
        (void)identity;
        const brd::Envelope e = brd::envelopeOf(request);
        if (e.call == "Providers/ListFile") {
            return bankingReply(json{{"FileURL", files_.bankListURL()}}.dump());
        }
        if (e.call == "Providers/MigrationFile") {
            return bankingReply(json{{"FileURL", files_.migrationFileURL()}}.dump());
        }
        if (e.call == "Providers/List") return bankingReply(providersList(e.provider, e.parameters));
        // Names that oneCall serves are refused here as well; the two entry points do not overlap.
        throw BankingRefusal("ObRequestToProvider/UnknownRequest", "The request is not served here");
    });
}

// The order matters: the call name is checked before the faults, so an unknown call cannot use up
// a fault meant for a real one.
HttpResponse BankingRelay::oneCall(HttpRequest& request) {
    return bankingGuarded([&] {
        const std::string identity = bankingIdentityOf(request);
        const brd::Envelope e = brd::envelopeOf(request);
        if (brd::callsOfOne().count(e.call) == 0) {
            throw BankingRefusal("ObRequestToProvider/UnknownRequest",
                                 "The request is not served here");
        }
        // A fault without a "call" compares e.call with itself and so fits whichever call comes
        // first; one that names a call waits for that call.
        const auto sameCall = [&](const json& fault) {
            return fault.value("call", e.call) == e.call;
        };
        // Providers/Show needs no customer. The name is tested first, so takeFault is not even
        // asked and the fault stays for a later call.
        if (e.call != "Providers/Show" &&
            context_.takeFault(identity, "customer-not-found", sameCall)) {
            throw BankingRefusal(kCustomerNotFound, "Customer not found");
        }
        // Reached only when no customer fault was taken, so one call spends at most one of these
        // two faults.
        if (const auto fault = context_.takeFault(identity, "provider-error", sameCall)) {
            throw BankingRefusal::provider(fault->value("class", "ProviderError"),
                                           fault->value("message", "The bank reported an error"));
        }
        if (e.call == "Providers/Show") return bankingReply(providersShow(e.provider, e.parameters));
        if (e.call == "Connection/Show") {
            return bankingReply(connectionShow(identity, e.provider, e.parameters));
        }
        if (e.call == "Accounts/List") {
            return bankingReply(accountsList(identity, e.provider, e.parameters));
        }
        if (e.call == "Transaction/Duplicate" || e.call == "Transaction/Unduplicate") {
            return bankingReply(
                mark(identity, e.provider, e.call == "Transaction/Duplicate", e.parameters));
        }
        // The page is written into the reply as it is read: 160 KB are not copied twice more.
        HttpResponse reply;
        // The list is written between head and tail. transactionsList may cut back what it wrote,
        // but only to the length it found, so the head survives. A throw discards this local reply
        // whole.
        reply.body = kBankingReplyHead;
        transactionsList(identity, e.provider, e.call, e.parameters, reply.body);
        reply.body += kBankingReplyTail;
        return reply;
    });
}

// Bad parameters are returned as a list error, not thrown, so the caller receives the usual list
// shape. The checks finish before the store is touched.
std::string BankingRelay::providersList(const std::string& provider, const json& parameters) {
    std::int64_t perPage = 100;
    if (parameters.contains("per_page")) {
        // Text such as "50" and a fraction such as 50.0 are both refused; only a JSON integer
        // passes.
        if (!parameters["per_page"].is_number_integer()) {
            return brd::listError("WrongRequestFormat", "per_page must be a whole number");
        }
        perPage = parameters["per_page"].get<std::int64_t>();
    }
    // The message spells out the upper limit, so it has to change together with kMaxPerPage.
    if (perPage < 1 || perPage > kMaxPerPage) {
        return brd::listError("ValueOutOfRange", "per_page must lie between 1 and 1000");
    }
    const auto cursor = brd::fromIdOf(parameters);
    if (!cursor) return brd::listError("WrongRequestFormat", "from_id must be an id");
    const std::int64_t fromId = *cursor;
    std::string fromDay;
    if (parameters.contains("from_date")) {
        if (!parameters["from_date"].is_string() ||
            !bankingDayOf(parameters["from_date"].get<std::string>())) {
            return brd::listError("WrongRequestFormat", "from_date must be a day yyyy-mm-dd");
        }
        fromDay = parameters["from_date"];
    }
    std::vector<std::string> items;
    std::string nextId;
    context_.store().transaction(
        [&](SqlTransaction& tx) {
            // A transaction body may run again after a conflict, so results gathered outside it
            // are emptied at its start; otherwise a rerun would add the records twice.
            items.clear();
            nextId.clear();
            // The query has no LIMIT because the day filter is applied afterwards in the loop; a
            // limit would count records that the filter then drops.
            const SqlRows rows = tx.query(
                "SELECT record_id, body FROM banking_templates WHERE provider = $1 AND "
                "record_id >= $2 ORDER BY record_id",
                {provider, fromId});
            for (const SqlRow& row : rows) {
                const json record = json::parse(sqlText(row[1]))["record"];
                // The first ten characters are the day, and yyyy-mm-dd sorts as text in calendar
                // order. A record without "updated_at" yields empty text, which is smaller than
                // any day, so it is left out once from_date is given.
                if (!fromDay.empty() && record.value("updated_at", "").substr(0, 10) < fromDay) {
                    continue;
                }
                // Tested after the filter and before adding, so next_id is the first matching
                // record that did not fit. With per_page 2 and matching ids 3, 5 and 8, the page
                // holds 3 and 5 and next_id is "8". With only 3 and 5 there is no next page.
                if (static_cast<std::int64_t>(items.size()) == perPage) {
                    nextId = std::to_string(sqlInt(row[0]));
                    break;
                }
                items.push_back(record.dump());
            }
        },
        SqlStore::Isolation::ReadOnly);
    const std::string nextPage =
        nextId.empty() ? "" : "/api/v5/providers?from_id=" + nextId + "&per_page=" + std::to_string(perPage);
    return brd::listBody(items, nextId, nextPage);
}

// Looks the bank up by provider and code together, as the same code may exist under both
// providers.
std::string BankingRelay::providersShow(const std::string& provider, const json& parameters) {
    const std::string code = brd::parameterText(parameters, "provider_code");
    SqlRows rows;
    context_.store().transaction(
        [&](SqlTransaction& tx) {
            rows = tx.query("SELECT body FROM banking_templates WHERE provider = $1 AND code = $2",
                            {provider, code});
        },
        SqlStore::Isolation::ReadOnly);
    if (rows.empty()) throw BankingRefusal::provider("ProviderNotFound", "Provider not found");
    // Only the "record" part of the template goes out; the script settings stored beside it stay
    // on the server.
    return json{{"data", json::parse(sqlText(rows[0][0]))["record"]}}.dump();
}

// Showing a connection is not a pure read: each call may move a running connect attempt on by one
// stage, so the app's polling is what drives it to its end. Hence the serializable transaction.
std::string BankingRelay::connectionShow(const std::string& identity, const std::string& provider,
                                         const json& parameters) {
    json data;
    context_.store().transaction([&](SqlTransaction& tx) {
        // The customer is checked before the connection, so a caller without a customer record
        // hears about that and not about a missing connection.
        BankingContext::requireCustomer(tx, identity, provider);
        const std::string id = brd::parameterText(parameters, "connection_id");
        const BankingConnection before =
            BankingContext::requireConnection(tx, identity, provider, id);
        // When advance reports a change, `before` is out of date and the connection is read again
        // in the same transaction; otherwise the copy at hand still holds.
        if (BankingConnections::advance(tx, before, context_.now())) {
            data = context_.connectionJson(
                tx, BankingContext::requireConnection(tx, identity, provider, id));
        } else {
            data = context_.connectionJson(tx, before);
        }
        // Two fetches at once each move the attempt one stage: on PostgreSQL the second meets
        // a conflict and runs again (SQLite runs writers one at a time).
    }, SqlStore::Isolation::Serializable);
    return json{{"data", data}}.dump();
}

std::string BankingRelay::accountsList(const std::string& identity, const std::string& provider,
                                       const json& parameters) {
    std::vector<std::string> items;
    context_.store().transaction(
        [&](SqlTransaction& tx) {
            items.clear();
            BankingContext::requireCustomer(tx, identity, provider);
            const BankingConnection connection = BankingContext::requireConnection(
                tx, identity, provider, brd::parameterText(parameters, "connection_id"));
            // Reads by the id of the connection just checked as the caller's own, not by the text
            // sent, so accounts of others cannot be listed.
            for (const SqlRow& row :
                 tx.query("SELECT body FROM banking_accounts WHERE connection_id = $1 ORDER BY "
                          "account_id",
                          {connection.id})) {
                items.push_back(sqlText(row[0]));
            }
        },
        SqlStore::Isolation::ReadOnly);
    // Accounts are not paged: the empty next id leaves "meta" empty.
    return brd::listBody(items, "", "");
}

// Tries up to three sources in turn: the account's ready blocks, the rows in one statement, then a
// transaction that also finds out why nothing came. The answer is appended to `out`, which already
// holds text that must be kept.
void BankingRelay::transactionsList(const std::string& identity, const std::string& provider,
                                    const std::string& call, const json& parameters,
                                    std::string& out) {
    // Everything this method writes starts here, so resizing to this length takes back a
    // half-written page without harming the reply's head.
    const std::size_t mark = out.size();
    const std::string connectionText = brd::parameterText(parameters, "connection_id");
    const std::string accountText = brd::parameterText(parameters, "account_id");
    const auto cursor = brd::fromIdOf(parameters);
    if (!cursor) {
        out += brd::listError("WrongRequestFormat", "from_id must be an id");
        return;
    }
    const std::int64_t fromId = *cursor;
    const bool pending = call == "Transactions/Pending";
    const bool duplicatedOnly = call == "Transactions/Duplicated";
    std::vector<std::string> items;
    std::string nextId;
    std::int64_t pageSize = 100;
    std::int64_t before = 0;
    bool accountFound = false;
    const auto accountId = bankingIdOf(accountText);
    const auto connectionId = bankingIdOf(connectionText);
    const std::int64_t pendingFlag = pending ? 1 : 0;
    // Fixed text only; values from the call travel as numbered parameters and never become part of
    // the SQL.
    const std::string filter = duplicatedOnly ? " AND duplicated = 1" : "";
    // The page and the account's page size in one statement, which answers rows only when the
    // account is the caller's own of its own connection: its rows and the ownership are read
    // from one state of the store, as every statement is on both back ends, so the page needs
    // no transaction around it (on PostgreSQL, no BEGIN and COMMIT with the one exchange). An
    // unknown account limits the page to nothing (SQLite refuses a NULL limit).
    const std::string pageSql =
        "SELECT transaction_id, body, (SELECT page_size FROM banking_accounts WHERE account_id = "
        "$1) FROM banking_transactions WHERE account_id = $1 AND pending = $2" + filter +
        " AND transaction_id >= $3 AND EXISTS (SELECT 1 FROM banking_accounts a JOIN "
        "banking_connections c ON c.connection_id = a.connection_id WHERE a.account_id = $1 AND "
        "c.connection_id = $4 AND c.identity_id = $5 AND c.provider = $6) ORDER BY "
        "transaction_id LIMIT COALESCE((SELECT page_size + 1 FROM banking_accounts WHERE "
        "account_id = $1), 0)";
    // Dereferences both ids, so it may be called only once accountId and connectionId are known to
    // hold values. The order here is that of $1 to $6, and the block query is given the same list.
    const auto pageParams = [&]() -> SqlParams {
        return {*accountId, pendingFlag, fromId, *connectionId, identity, provider};
    };
    // pageSize must be set from the rows first. The query fetches one row more than a page, and
    // that row only supplies the next id: with page size 2 and ids 10, 11 and 12, the page is 10
    // and 11 and nextId is "12".
    const auto takePage = [&](SqlRows& rows) {
        // A negative page size is raised to 0 before the cast, which would otherwise turn it into
        // a huge unsigned number.
        items.reserve(
            std::min<size_t>(rows.size(), static_cast<size_t>(std::max<std::int64_t>(pageSize, 0))));
        for (SqlRow& row : rows) {
            if (static_cast<std::int64_t>(items.size()) == pageSize) {
                nextId = std::to_string(sqlInt(row[0]));
                break;
            }
            // The body moves out of the row: a page is copied once, into the reply.
            if (auto* body = std::get_if<std::string>(&row[1])) {
                items.push_back(std::move(*body));
            } else {
                items.push_back(sqlText(row[1]));
            }
        }
    };
    SqlRows rows;
    // The page read from the account's blocks of ready texts, in one statement that checks
    // the owner as the rows' does, its texts inflated straight into `out`; what they cannot
    // answer whole is read from the rows.
    bool fromBlocks = false;
    // An armed fault needs to know which page this is, counted in the same transaction.
    if (accountId && connectionId && !context_.faultsArmed()) {
        // The block read is told about pending but not about duplicates, so the duplicated list
        // always comes from the rows.
        if (!duplicatedOnly) {
            const SqlRows blocks =
                context_.store().read(BankingTransactionBlocks::pageSql(), pageParams());
            if (!blocks.empty()) {
                pageSize = sqlInt(blocks[0][2]);
                // pageOf appends the texts directly behind this opening, which must stay the same
                // as the one appendListBody writes.
                out += "{\"data\":[";
                fromBlocks =
                    BankingTransactionBlocks::pageOf(blocks, *accountId, pending, fromId,
                                                     pageSize, out, nextId);
                // The blocks could not answer the whole page: the opening and any texts already
                // added are cut off and the next id forgotten, so the row read below starts
                // afresh.
                if (!fromBlocks) {
                    out.resize(mark);
                    nextId.clear();
                }
            }
        }
        // Also reached when the block query returned nothing, which alone does not prove that the
        // account is missing.
        if (!fromBlocks) rows = context_.store().read(pageSql, pageParams());
    }
    if (fromBlocks) {
        accountFound = true;
    } else if (!rows.empty()) {
        pageSize = sqlInt(rows[0][2]);
        accountFound = true;
        takePage(rows);
    } else {
        // Nothing came (an empty page, an account or connection that is not the caller's) or
        // a fault is armed: the page again in one transaction, taken apart to say what it
        // missed.
        context_.store().transaction(
            [&](SqlTransaction& tx) {
                items.clear();
                nextId.clear();
                // With a fault armed this is the first read of the page; otherwise it repeats the
                // read that came back empty. Ids that could not be parsed give no rows, which
                // keeps pageParams from touching them.
                SqlRows again = accountId && connectionId ? tx.query(pageSql, pageParams()) : SqlRows{};
                if (!again.empty()) {
                    pageSize = sqlInt(again[0][2]);
                } else {
                    // Tells an empty page from an account that is not the caller's: the same
                    // ownership test, but without asking for transactions. A row here means the
                    // account is real and its page is simply empty.
                    const SqlRows account =
                        accountId && connectionId
                            ? tx.query("SELECT a.page_size FROM banking_accounts a JOIN "
                                       "banking_connections c ON c.connection_id = a.connection_id "
                                       "WHERE a.account_id = $1 AND c.connection_id = $2 AND "
                                       "c.identity_id = $3 AND c.provider = $4",
                                       {*accountId, *connectionId, identity, provider})
                            : SqlRows{};
                    // The two checks refuse a missing customer or connection in their own words.
                    // Passing both leaves only the account as unknown, which is reported after the
                    // transaction as a list error.
                    if (account.empty()) {
                        BankingContext::requireCustomer(tx, identity, provider);
                        BankingContext::requireConnection(tx, identity, provider, connectionText);
                        accountFound = false;
                        return;
                    }
                    pageSize = sqlInt(account[0][0]);
                }
                accountFound = true;
                takePage(again);
                // Only a scripted error needs the page number, so the count is skipped otherwise,
                // and `before` stays 0, which means page 1.
                if (fromId > 0 && context_.faultsArmed()) {
                    // Counts the rows ahead of the cursor under the same filter as the page. With
                    // page size 2 and the cursor on the fifth row, 4 rows lie before it, and 4 / 2
                    // + 1 makes this page 3.
                    before = sqlInt(tx.query("SELECT COUNT(*) FROM banking_transactions WHERE "
                                             "account_id = $1 AND pending = $2" + filter +
                                                 " AND transaction_id < $3",
                                             {*accountId, pendingFlag, fromId})
                                        .at(0)[0]);
                }
            },
            SqlStore::Isolation::ReadOnly);
    }
    if (!accountFound) {
        out += brd::listError("AccountNotFound", "Account not found");
        return;
    }
    // A scripted error inside one page: the page counts from the first one of the account.
    const std::int64_t page = before / pageSize + 1;
    // Without "call" and "page" a fault means page 1 of Transactions/List, but it must carry this
    // account's id to match at all.
    if (const auto fault = context_.takeFault(identity, "list-error", [&](const json& f) {
            return f.value("call", std::string("Transactions/List")) == call &&
                   f.value("account_id", "") == accountText &&
                   f.value("page", std::int64_t{1}) == page;
        })) {
        // The page may already stand in `out` from the blocks; the error replaces it instead of
        // following it.
        out.resize(mark);
        out += brd::listError(fault->value("class", "ProviderError"),
                              fault->value("message", "The bank reported an error"));
        return;
    }
    const std::string nextPage =
        nextId.empty() ? ""
                       : "/api/v5/transactions?connection_id=" + connectionText +
                             "&account_id=" + accountText + "&from_id=" + nextId;
    // From the blocks the opening and the records are already written and only the end is missing;
    // from the rows the whole body is still to be written.
    if (fromBlocks) {
        brd::appendListTail(out, nextId, nextPage);
    } else {
        brd::appendListBody(out, items, nextId, nextPage);
    }
}

// Works in two passes inside one transaction: first every id is looked up together with its
// account, then each record is rewritten. An empty list is accepted and answers with an empty
// "data".
std::string BankingRelay::mark(const std::string& identity, const std::string& provider,
                               bool duplicated, const json& parameters) {
    // The conditional yields a temporary, which the const reference keeps alive to the end of the
    // method. A missing list becomes null and is refused by the next check.
    const json& ids = parameters.contains("transaction_ids") ? parameters["transaction_ids"] : json();
    if (!ids.is_array()) {
        throw BankingRefusal::provider("WrongRequestFormat", "transaction_ids must be a list");
    }
    json data = json::array();
    context_.store().transaction([&](SqlTransaction& tx) {
        data = json::array();
        BankingContext::requireCustomer(tx, identity, provider);
        // Every id must be the caller's before anything changes: a list holding one foreign or
        // unknown id marks none.
        std::vector<std::pair<std::int64_t, std::int64_t>> found;  // transaction, account
        for (const json& text : ids) {
            // An id that is not text, or not an id, gives no rows and ends in the same refusal as
            // an unknown one. Pending transactions are excluded by the query and cannot be marked.
            const auto id = text.is_string() ? bankingIdOf(text.get<std::string>()) : std::nullopt;
            const SqlRows rows =
                id ? tx.query("SELECT t.account_id FROM banking_transactions t JOIN "
                              "banking_connections c ON c.connection_id = t.connection_id WHERE "
                              "t.transaction_id = $1 AND t.pending = 0 AND c.identity_id = $2 AND "
                              "c.provider = $3",
                              {*id, identity, provider})
                   : SqlRows{};
            if (rows.empty()) {
                throw BankingRefusal::provider("TransactionNotFound", "Transaction not found");
            }
            // An id listed twice is kept twice; it is written twice with the same result and
            // appears twice in the answer.
            found.emplace_back(*id, sqlInt(rows[0][0]));
        }
        // Read once, so all records of the call carry the same update time.
        const std::int64_t now = context_.now();
        for (const auto& [id, account] : found) {
            const SqlRows row =
                tx.query("SELECT body FROM banking_transactions WHERE transaction_id = $1", {id});
            // The flag lives in two places: the column serves the duplicated filter, while the
            // stored text is what lists send out. Both are written in one statement so that they
            // agree.
            json body = json::parse(sqlText(row.at(0)[0]));
            body["duplicated"] = duplicated;
            body["updated_at"] = bankingTimeText(now);
            tx.exec("UPDATE banking_transactions SET duplicated = $1, body = $2, updated_at = $3 "
                    "WHERE transaction_id = $4",
                    {std::int64_t{duplicated ? 1 : 0}, body.dump(), now, id});
            // Lists are served from the account's ready texts first, so these are renewed in the
            // same transaction; otherwise a page could still show the old flag. The account is
            // locked before the refresh.
            BankingTransactionBlocks::lock(tx, account);
            BankingTransactionBlocks::refresh(tx, account, false, id);
            data.push_back({{"id", std::to_string(id)}, {"duplicated", duplicated}});
        }
    }, SqlStore::Isolation::Serializable);
    return json{{"data", data}}.dump();
}

HttpResponse BankingRelay::connections(HttpRequest& request) {
    return bankingGuarded([&] {
        const std::string identity = bankingIdentityOf(request);
        const std::string provider = brd::providerOfQuery(request);
        // A fault without a "call" fits here as well as in oneCall; one naming another call is
        // left for that call.
        if (context_.takeFault(identity, "customer-not-found", [](const json& f) {
                return f.value("call", std::string("/ob/connections")) == "/ob/connections";
            })) {
            throw BankingRefusal(kCustomerNotFound, "Customer not found");
        }
        json list = json::array();
        context_.store().transaction(
            [&](SqlTransaction& tx) {
                list = json::array();
                BankingContext::requireCustomer(tx, identity, provider);
                for (const BankingConnection& c :
                     BankingContext::connectionsOf(tx, identity, provider)) {
                    // The object is const, and indexing a const json requires the key to exist, so
                    // connectionJson has to supply "provider_name".
                    const json connection = context_.connectionJson(tx, c);
                    list.push_back({{"Id", std::to_string(c.id)},
                                    {"ProviderCode", c.providerCode},
                                    {"ProviderName", connection["provider_name"]},
                                    {"Status", c.status},
                                    {"Connection", connection}});
                }
            },
            SqlStore::Isolation::ReadOnly);
        return bankingReply(json{{"Connections", list}}.dump());
    });
}

// The ownership check and the removal share one transaction, so the connection removed is the one
// that was found to be the caller's.
HttpResponse BankingRelay::deleteConnection(HttpRequest& request) {
    return bankingGuarded([&] {
        const std::string identity = bankingIdentityOf(request);
        const std::string provider = brd::providerOfQuery(request);
        // Without the parameter the id is empty text and goes through requireConnection like any
        // other id.
        const std::string id = request.queryValue("ConnectionId").value_or("");
        context_.store().transaction([&](SqlTransaction& tx) {
            BankingContext::requireCustomer(tx, identity, provider);
            const BankingConnection c = BankingContext::requireConnection(tx, identity, provider, id);
            BankingConnections::remove(tx, c.id);
        });
        return bankingReply("{}");
    });
}

// Asks customerOf rather than requireCustomer because a missing customer is a valid answer here:
// "used" is false, with no refusal.
HttpResponse BankingRelay::used(HttpRequest& request) {
    return bankingGuarded([&] {
        const std::string identity = bankingIdentityOf(request);
        const std::string provider = brd::providerOfQuery(request);
        bool known = false;
        context_.store().transaction(
            [&](SqlTransaction& tx) {
                known = BankingContext::customerOf(tx, identity, provider).has_value();
            },
            SqlStore::Isolation::ReadOnly);
        return bankingReply(json{{"used", known}}.dump());
    });
}

}  // namespace orvc
