/*
 * Keeps the Plaid items of each identity in SQL. Connecting an institution copies its template
 * into item, account and transaction rows, and later calls add, change, remove or post
 * transactions. Each item carries a counter, its head: every change to a transaction takes the
 * next number, and the row keeps both the number that created it and the one that last changed it,
 * so changes can be read in order from any point. Removed transactions stay as marked rows until
 * the whole item is deleted. The methods work inside the caller's SqlTransaction and do not
 * commit.
 */
#include "server/banking/plaid/PlaidItems.h"

#include <algorithm>

#include "server/banking/BankingContext.h"
#include "server/push/PushService.h"
#include "server/store/Digest.h"
#include "server/store/SqlStore.h"

namespace orvc {

namespace plaid_items_detail {

using nlohmann::json;

// In seconds, so every `now` passed in here counts seconds as well.
constexpr std::int64_t kDay = 24 * 60 * 60;

// itemOfRow reads these columns by position, so both must change together; a new column is easiest
// added at the end.
constexpr const char* kItemColumns =
    "item_id, identity_id, institution_id, page_size, link, webhook, error_type, error_code, "
    "consent_required, stale_balances, head";

// Keeps SQL NULL apart from an empty text: the first becomes no value, the second an empty string.
std::optional<std::string> optionalText(const SqlValue& value) {
    if (isNull(value)) return std::nullopt;
    return sqlText(value);
}

// The indexes follow kItemColumns. The two flags are stored as integers, and any value but 0
// counts as true.
PlaidItem itemOfRow(const SqlRow& row) {
    PlaidItem item;
    item.itemId = sqlText(row[0]);
    item.identity = sqlText(row[1]);
    item.institutionId = sqlText(row[2]);
    item.pageSize = sqlInt(row[3]);
    item.link = sqlText(row[4]);
    item.webhook = optionalText(row[5]);
    item.errorType = optionalText(row[6]);
    item.errorCode = optionalText(row[7]);
    item.consentRequired = sqlInt(row[8]) != 0;
    item.staleBalances = sqlInt(row[9]) != 0;
    item.head = sqlInt(row[10]);
    return item;
}

// The division drops the time of day before the offset is added, so any moment of a day gives the
// same result. With now = 1000000 and offset -1, 1000000 / 86400 is 11, and (11 - 1) * 86400 =
// 864000 is the start of the day before.
std::string dayOf(std::int64_t now, std::int64_t offset) {
    return bankingDayText((now / kDay + offset) * kDay);
}

// A value of the template, or null.
json valueOr(const json& templ, const char* key, json fallback = nullptr) {
    // The fallback serves only a missing key; a key present with null stays null.
    return templ.contains(key) ? templ[key] : fallback;
}

// Starts from all eight keys as null, so a client finds the full shape even when the template has
// no location or one that is not an object.
json locationOf(const json& templ) {
    json location = {{"address", nullptr}, {"city", nullptr},    {"region", nullptr},
                     {"postal_code", nullptr}, {"country", nullptr}, {"lat", nullptr},
                     {"lon", nullptr},     {"store_number", nullptr}};
    if (templ.contains("location") && templ["location"].is_object()) {
        for (const auto& [key, value] : templ["location"].items()) {
            // Keys outside the fixed set are dropped, so a template cannot widen the answer.
            if (location.contains(key)) location[key] = value;
        }
    }
    return location;
}

// Follows the same rule as locationOf: a fixed set of keys, null unless the template fills them,
// with unknown ones left out.
json paymentMetaOf(const json& templ) {
    json meta = {{"by_order_of", nullptr}, {"payee", nullptr},          {"payer", nullptr},
                 {"payment_method", nullptr}, {"payment_processor", nullptr}, {"ppd_id", nullptr},
                 {"reason", nullptr},      {"reference_number", nullptr}};
    if (templ.contains("payment_meta") && templ["payment_meta"].is_object()) {
        for (const auto& [key, value] : templ["payment_meta"].items()) {
            if (meta.contains(key)) meta[key] = value;
        }
    }
    return meta;
}

// Raises and reads the counter in one statement, leaving no gap between a read and a write in
// which another writer could take the same number. An unknown item gives no row.
const char* kChangeSql =
    "UPDATE plaid_items SET head = head + 1 WHERE item_id = $1 RETURNING head";

}  // namespace plaid_items_detail

namespace pid = plaid_items_detail;
using nlohmann::json;

// Also thrown below for unknown accounts and transactions, not just for items.
PlaidError PlaidError::itemNotFound() {
    return PlaidError("ITEM_ERROR", "ITEM_NOT_FOUND",
                      "the requested item was not found or it does not belong to you");
}

PlaidError PlaidError::invalidField(const std::string& message) {
    return PlaidError("INVALID_REQUEST", "INVALID_FIELD", message);
}

// Turns each of 32 random bytes into one of 62 letters and digits: byte 200 gives 200 % 62 = 14,
// the letter O. Items, accounts, transactions and users all take their ids from here.
std::string PlaidItems::newId() {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const std::string bytes = randomBytes(32);
    std::string id;
    // The unsigned type matters: a negative char would give a negative index into kLetters.
    for (const unsigned char b : bytes) id += kLetters[b % 62];
    return id;
}

// Does not look at the owner; a call made on behalf of an identity goes through requireItem
// instead.
std::optional<PlaidItem> PlaidItems::itemOf(SqlTransaction& tx, const std::string& itemId) {
    const SqlRows rows = tx.query(
        std::string("SELECT ") + pid::kItemColumns + " FROM plaid_items WHERE item_id = $1", {itemId});
    if (rows.empty()) return std::nullopt;
    return pid::itemOfRow(rows[0]);
}

// A missing item and one of another identity give the same error, so the caller does not learn
// that a foreign id exists.
PlaidItem PlaidItems::requireItem(SqlTransaction& tx, const std::string& identity,
                                  const std::string& itemId) {
    auto item = itemOf(tx, itemId);
    if (!item || item->identity != identity) throw PlaidError::itemNotFound();
    return *item;
}

// The id breaks ties between items created in the same second, which keeps the order stable from
// call to call.
std::vector<PlaidItem> PlaidItems::itemsOf(SqlTransaction& tx, const std::string& identity) {
    const SqlRows rows = tx.query(std::string("SELECT ") + pid::kItemColumns +
                                      " FROM plaid_items WHERE identity_id = $1 "
                                      "ORDER BY created_at, item_id",
                                  {identity});
    std::vector<PlaidItem> items;
    for (const SqlRow& row : rows) items.push_back(pid::itemOfRow(row));
    return items;
}

bool PlaidItems::hasUser(SqlTransaction& tx, const std::string& identity) {
    return !tx.query("SELECT 1 FROM plaid_users WHERE identity_id = $1", {identity}).empty();
}

// Can be called again at any time: where the row exists the insert does nothing, the first user_id
// stays and the newly drawn one is discarded.
void PlaidItems::ensureUser(SqlTransaction& tx, const std::string& identity, std::int64_t now) {
    tx.exec("INSERT INTO plaid_users (identity_id, user_id, created_at) VALUES ($1, $2, $3) "
            "ON CONFLICT DO NOTHING",
            {identity, newId(), now});
}

// Builds the full transaction body from a template. Days relative to `now` become fixed dates
// here, so a stored transaction does not move as time passes. The caller chooses the ids and
// stores the result.
json PlaidItems::transactionOf(const json& templ, const std::string& transactionId,
                               const std::string& accountId, const std::string& currency,
                               std::int64_t now) {
    const std::int64_t day = templ.value("day", 0);
    const bool pending = templ.value("pending", false);
    json authorized = nullptr;
    // An explicit authorizedDay wins, even for a pending transaction. Without one, a posted
    // transaction counts as authorized on its own date and a pending one has none: day -2 gives
    // the date two days back for the first and null for the second.
    if (templ.contains("authorizedDay") && templ["authorizedDay"].is_number_integer()) {
        authorized = pid::dayOf(now, templ["authorizedDay"].get<std::int64_t>());
    } else if (!pending) {
        authorized = pid::dayOf(now, day);
    }
    json pendingId = nullptr;
    // The new id names an earlier pending transaction for which no row is made here. An explicit
    // pending_transaction_id in the template replaces it, even when it is null.
    if (templ.value("fromPending", false)) pendingId = newId();
    if (templ.contains("pending_transaction_id")) pendingId = templ["pending_transaction_id"];
    // The account's currency is used only when the template has no iso_currency_code key, and an
    // empty currency becomes null.
    return json{
        {"account_id", accountId},
        {"account_owner", nullptr},
        {"amount", templ.value("amount", 0.0)},
        {"authorized_date", authorized},
        {"authorized_datetime", nullptr},
        {"category", pid::valueOr(templ, "category")},
        {"category_id", pid::valueOr(templ, "category_id")},
        {"check_number", pid::valueOr(templ, "check_number")},
        {"date", pid::dayOf(now, day)},
        {"datetime", pid::valueOr(templ, "datetime")},
        {"iso_currency_code", pid::valueOr(templ, "iso_currency_code", currency.empty() ? json() : json(currency))},
        {"location", pid::locationOf(templ)},
        {"merchant_name", pid::valueOr(templ, "merchant_name")},
        {"name", templ.value("name", "")},
        {"original_description", pid::valueOr(templ, "original_description")},
        {"payment_channel", templ.value("payment_channel", "other")},
        {"payment_meta", pid::paymentMetaOf(templ)},
        {"pending", pending},
        {"pending_transaction_id", pendingId},
        {"personal_finance_category", pid::valueOr(templ, "personal_finance_category")},
        {"transaction_code", pid::valueOr(templ, "transaction_code")},
        {"transaction_id", transactionId},
        {"transaction_type", pid::valueOr(templ, "transaction_type")},
        {"unofficial_currency_code", pid::valueOr(templ, "unofficial_currency_code")},
    };
}

// Creates an item with its accounts and transactions from the installed template and returns its
// id. Ids in `accountIds` go to the accounts in template order, and accounts beyond the list get
// new ones: one id for three accounts leaves two to be drawn.
std::string PlaidItems::connect(SqlTransaction& tx, const std::string& identity,
                                const std::string& institutionId, std::int64_t now,
                                const std::vector<std::string>& accountIds) {
    const SqlRows rows = tx.query(
        "SELECT template FROM plaid_institutions WHERE institution_id = $1", {institutionId});
    if (rows.empty()) {
        throw PlaidError("INVALID_INPUT", "INVALID_INSTITUTION", "the institution is not known");
    }
    const json templ = json::parse(sqlText(rows[0][0]));
    const std::string itemId = newId();
    // Numbers the transactions from 1 across all accounts. The last number becomes the item's
    // head, so 600 transactions give head 600 and the next change takes 601.
    std::int64_t number = 0;
    std::int64_t position = 0;
    struct Row {
        std::string id, account, day, body;
        bool pending;
        std::int64_t number;
    };
    // Collected before anything is inserted, because the item row is written ahead of them and
    // needs their final count as its head.
    std::vector<Row> transactions;
    for (const json& account : templ["accounts"]) {
        // `position` is still the zero-based index here; the insert below raises it, so stored
        // positions start at 1.
        const std::string accountId =
            static_cast<size_t>(position) < accountIds.size() ? accountIds[position] : newId();
        // Balances, name and type are read directly and must be in the template; the keys read
        // with a default may be absent.
        json served = {{"account_id", accountId},
                       {"balances", account["balances"]},
                       {"mask", account.value("mask", json())},
                       {"name", account["name"]},
                       {"official_name", account.value("official_name", json())},
                       {"type", account["type"]},
                       {"subtype", account.value("subtype", json())}};
        tx.exec("INSERT INTO plaid_accounts (account_id, item_id, position, body, hidden) VALUES "
                "($1, $2, $3, $4, 0)",
                {accountId, itemId, ++position, served.dump()});
        const json& balances = account["balances"];
        // Stays empty unless the balances name a currency as text; transactionOf turns the empty
        // text into null.
        const std::string currency =
            balances.is_object() && balances.contains("iso_currency_code") &&
                    balances["iso_currency_code"].is_string()
                ? balances["iso_currency_code"].get<std::string>()
                : std::string();
        for (const json& t : account["transactions"]) {
            const std::string id = newId();
            const json body = transactionOf(t, id, accountId, currency, now);
            transactions.push_back({id, accountId, body["date"], body.dump(), t.value("pending", false), ++number});
        }
    }
    // The item keeps what it needs of the template, not the template: a call reads its item
    // row every time.
    tx.exec("INSERT INTO plaid_items (item_id, identity_id, institution_id, page_size, link, "
            "webhook, error_type, error_code, consent_required, stale_balances, head, created_at, "
            "updated_at) VALUES ($1, $2, $3, $4, $5, NULL, NULL, NULL, 0, 0, $6, $7, $7)",
            {itemId, identity, institutionId, templ.value("pageSize", std::int64_t(100)),
             templ.value("link", std::string("ok")), number, now});
    // A new row has the same created_seq and changed_seq; they differ once the transaction is
    // modified or removed.
    for (const Row& r : transactions) {
        tx.exec("INSERT INTO plaid_transactions (transaction_id, item_id, account_id, day, pending, "
                "body, created_seq, changed_seq, removed) VALUES ($1, $2, $3, $4, $5, $6, $7, $7, 0)",
                {r.id, itemId, r.account, r.day, std::int64_t(r.pending ? 1 : 0), r.body, r.number});
    }
    return itemId;
}

// Deletes the rows for good, unlike removeTransaction, so no trace is left from which a removal
// could be reported. It does not check the owner; the caller has to do that first.
void PlaidItems::remove(SqlTransaction& tx, const std::string& itemId) {
    tx.exec("DELETE FROM plaid_transactions WHERE item_id = $1", {itemId});
    tx.exec("DELETE FROM plaid_accounts WHERE item_id = $1", {itemId});
    tx.exec("DELETE FROM plaid_items WHERE item_id = $1", {itemId});
}

// The error code alone decides whether an error is shown. A code without a type is given as
// ITEM_ERROR, and a type without a code is ignored.
json PlaidItems::itemJson(const PlaidItem& item) {
    json error = nullptr;
    if (item.errorCode) {
        error = {{"error_type", item.errorType.value_or("ITEM_ERROR")},
                 {"error_code", *item.errorCode},
                 {"error_message", "the item is in an error state"},
                 {"display_message", nullptr}};
    }
    return json{{"item_id", item.itemId},
                {"institution_id", item.institutionId},
                {"webhook", item.webhook ? json(*item.webhook) : json()},
                {"error", error},
                {"available_products", json::array()},
                {"billed_products", {"transactions"}},
                {"consent_expiration_time", nullptr},
                {"update_type", "background"}};
}

// An empty `only` means all visible accounts. The result follows the stored position and not the
// order of `only`, and an id listed twice still gives one account.
std::vector<json> PlaidItems::accounts(SqlTransaction& tx, const PlaidItem& item,
                                       const std::vector<std::string>& only) {
    const SqlRows rows = tx.query(
        "SELECT account_id, body FROM plaid_accounts WHERE item_id = $1 AND hidden = 0 ORDER BY position",
        {item.itemId});
    std::vector<json> accounts;
    std::vector<std::string> seen;
    for (const SqlRow& row : rows) {
        const std::string id = sqlText(row[0]);
        if (!only.empty() && std::find(only.begin(), only.end(), id) == only.end()) continue;
        seen.push_back(id);
        accounts.push_back(json::parse(sqlText(row[1])));
    }
    // Hidden accounts were never read, so asking for one by id fails just as an unknown id does.
    for (const std::string& id : only) {
        if (std::find(seen.begin(), seen.end(), id) == seen.end()) throw PlaidError::itemNotFound();
    }
    return accounts;
}

// Takes the item's next change number, which stays locked to this transaction until it ends. Call
// it once for each row changed, and store the number in that row's changed_seq.
std::int64_t PlaidItems::nextNumber(SqlTransaction& tx, const std::string& itemId) {
    const SqlRows rows = tx.query(pid::kChangeSql, {itemId});
    if (rows.empty()) throw PlaidError::itemNotFound();
    return sqlInt(rows[0][0]);
}

// The account must belong to the item, or the call fails before a number is taken. A hidden
// account is accepted, as the query does not filter on it.
std::string PlaidItems::addTransaction(SqlTransaction& tx, const std::string& itemId,
                                       const std::string& accountId, const json& templ,
                                       std::int64_t now) {
    const SqlRows rows = tx.query(
        "SELECT body FROM plaid_accounts WHERE account_id = $1 AND item_id = $2", {accountId, itemId});
    if (rows.empty()) throw PlaidError::itemNotFound();
    const json account = json::parse(sqlText(rows[0][0]));
    const json& balances = account["balances"];
    const std::string currency = balances.is_object() && balances.contains("iso_currency_code") &&
                                         balances["iso_currency_code"].is_string()
                                     ? balances["iso_currency_code"].get<std::string>()
                                     : std::string();
    const std::string id = newId();
    const json body = transactionOf(templ, id, accountId, currency, now);
    // Taken as late as possible, since from here on other writers of the item wait for this
    // transaction.
    const std::int64_t number = nextNumber(tx, itemId);
    tx.exec("INSERT INTO plaid_transactions (transaction_id, item_id, account_id, day, pending, body, "
            "created_seq, changed_seq, removed) VALUES ($1, $2, $3, $4, $5, $6, $7, $7, 0)",
            {id, itemId, accountId, body["date"].get<std::string>(),
             std::int64_t(body["pending"].get<bool>() ? 1 : 0), body.dump(), number});
    return id;
}

// Merges `changes` into the stored body at the top level only: a "location" in it replaces the
// whole old location, and a null is stored as null. Removed transactions count as not found.
void PlaidItems::modifyTransaction(SqlTransaction& tx, const std::string& itemId,
                                   const std::string& transactionId, const json& changes) {
    const SqlRows rows = tx.query(
        "SELECT body FROM plaid_transactions WHERE transaction_id = $1 AND item_id = $2 AND removed = 0",
        {transactionId, itemId});
    if (rows.empty()) throw PlaidError::itemNotFound();
    json body = json::parse(sqlText(rows[0][0]));
    for (const auto& [key, value] : changes.items()) {
        // The ids stay what they are.
        if (key == "transaction_id" || key == "account_id") continue;
        body[key] = value;
    }
    const std::int64_t number = nextNumber(tx, itemId);
    // Day and pending are copied out of the merged body because queries use the columns, not the
    // JSON. created_seq stays as it was: a row created at 5 and changed at 12 is new to a reader
    // standing at 3, but only modified to one standing at 8.
    tx.exec("UPDATE plaid_transactions SET body = $1, day = $2, pending = $3, changed_seq = $4 "
            "WHERE transaction_id = $5",
            {body.dump(), body.value("date", ""), std::int64_t(body.value("pending", false) ? 1 : 0),
             number, transactionId});
}

void PlaidItems::removeTransaction(SqlTransaction& tx, const std::string& itemId,
                                   const std::string& transactionId) {
    // Checked before the number is taken, so removing a transaction twice fails without raising
    // the head.
    if (tx.query("SELECT 1 FROM plaid_transactions WHERE transaction_id = $1 AND item_id = $2 AND removed = 0",
                 {transactionId, itemId})
            .empty()) {
        throw PlaidError::itemNotFound();
    }
    // The number is taken first: the item's row lock orders the changes of writers beside
    // each other, so no two share a number and none lands below a head already read.
    const std::int64_t number = nextNumber(tx, itemId);
    // The row stays with its new number, so a reader standing below that number can still learn of
    // the removal.
    tx.exec("UPDATE plaid_transactions SET removed = 1, changed_seq = $1 WHERE transaction_id = $2",
            {number, transactionId});
}

// Replaces a pending transaction by a posted one with a new id that points back to the old. This
// makes two changes: from head 600, the removal takes 601 and the posted row 602, so a reader
// going by number meets the removal first.
std::string PlaidItems::postPending(SqlTransaction& tx, const std::string& itemId,
                                    const std::string& transactionId, std::int64_t now) {
    const SqlRows rows = tx.query(
        "SELECT account_id, body FROM plaid_transactions WHERE transaction_id = $1 AND item_id = $2 "
        "AND removed = 0 AND pending = 1",
        {transactionId, itemId});
    if (rows.empty()) throw PlaidError::itemNotFound();
    // The posted form starts as a copy of the pending body, so amount, name and the other details
    // carry over.
    json posted = json::parse(sqlText(rows[0][1]));
    removeTransaction(tx, itemId, transactionId);
    const std::string id = newId();
    posted["transaction_id"] = id;
    posted["pending"] = false;
    posted["pending_transaction_id"] = transactionId;
    // Must come before the date is overwritten: a transaction pending since the 3rd and posted on
    // the 5th is authorized on the 3rd and dated the 5th.
    posted["authorized_date"] = posted["date"];
    posted["date"] = bankingDayText(now);
    const std::int64_t number = nextNumber(tx, itemId);
    tx.exec("INSERT INTO plaid_transactions (transaction_id, item_id, account_id, day, pending, body, "
            "created_seq, changed_seq, removed) VALUES ($1, $2, $3, $4, 0, $5, $6, $6, 0)",
            {id, itemId, sqlText(rows[0][0]), posted["date"].get<std::string>(), posted.dump(), number});
    return id;
}

// Newest day first; within a day, the transaction created last comes first.
std::vector<json> PlaidItems::liveTransactions(SqlTransaction& tx, const std::string& itemId) {
    const SqlRows rows = tx.query(
        "SELECT body FROM plaid_transactions WHERE item_id = $1 AND removed = 0 "
        "ORDER BY day DESC, created_seq DESC",
        {itemId});
    std::vector<json> out;
    for (const SqlRow& row : rows) out.push_back(json::parse(sqlText(row[0])));
    return out;
}

// Wraps the event in an "ovc" object and hands its text to the context for sending to the
// identity; the result is whatever sendWebhook returns.
std::size_t plaidSendWebhook(BankingContext& context, const std::string& identity,
                             const std::string& institutionId, const std::string& type,
                             const std::string& code, const std::string& accountId) {
    json ovc = {{"webhook_type", type}, {"webhook_code", code}, {"ins_id", institutionId}};
    // Left out altogether when empty, so events about the whole institution carry no account_id
    // key.
    if (!accountId.empty()) ovc["account_id"] = accountId;
    return context.sendWebhook(identity, json{{"ovc", ovc}}.dump());
}

}  // namespace orvc
