/*
 * Drives the relay's Plaid calls over HTTP as several signed identities and checks the replies,
 * the database and the pushes left for devices. A typical path logs an identity in, walks the Link
 * pages from a link token to a public token, exchanges that for an item and then names the item in
 * further calls. What the replies don't show is read through the control endpoint, which also sets
 * errors, hides accounts and adds transactions. Tests that need old tokens shift the server's
 * clock and set it back to zero afterwards. The order of calls matters throughout, because
 * resetting, repairing and removing an item change what later calls answer.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <sstream>

#include "server/banking/plaid/testing/PlaidTestRelay.h"
#include "server/store/Digest.h"
#include "server/store/SqlStore.h"

namespace orvc {
namespace {

using nlohmann::json;
using testing::RelayReply;
using testing::SyncTestUser;

// Fixture of the tests that run against both stores, so an expectation added here has to hold on
// SQLite and PostgreSQL alike.
class PlaidRelayTest : public testing::PlaidTestRelay {
protected:
    // A reply without its request id, which differs from call to call.
    static json withoutRequestId(json body) {
        // The object test has to come first, since indexing a JSON array or string by key throws.
        // On an object without "Response" the index adds a null one, which is harmless because the
        // body is a copy; both sides of a comparison pass through here and gain it alike.
        if (body.is_object() && body["Response"].is_object()) body["Response"].erase("request_id");
        return body;
    }
    std::vector<std::string> itemIdsOf(const RelayReply& connections) {
        std::vector<std::string> ids;
        for (const json& entry : connections.response()["Items"]) ids.push_back(entry["item"]["item_id"]);
        return ids;
    }
};

// What python3's json reads of each reply: [Status, ErrorType, Plaid's error_code].
std::vector<json> plaidPythonReadings(const std::filesystem::path& folder, const std::vector<std::string>& texts) {
    // One reply a line, so this depends on each reply text holding no raw line break. JSON escapes
    // those inside strings, but a reply printed over several lines would be cut into pieces Python
    // can't parse.
    const auto file = folder / "plaid-replies.jsonl";
    {
        // The inner block closes the stream before Python starts. Without it the last replies
        // could still sit in the buffer and be missing from the file.
        std::ofstream out(file, std::ios::binary);
        for (const std::string& text : texts) out << text << "\n";
    }
    // An absent or null "Error" is read as an empty object, so a success gives [0, "", ""]. An
    // error of the relay's own gives its type and an empty code, such as [1,
    // "ObBase/PlaidUserNotFound", ""], and only Plaid's failures fill all three places.
    const std::string script =
        "import json,sys\n"
        "for line in open(sys.argv[1], encoding='utf-8'):\n"
        "    r = json.loads(line)\n"
        "    e = r.get('Error') if isinstance(r.get('Error'), dict) else {}\n"
        "    p = e.get('ProviderError') if isinstance(e.get('ProviderError'), dict) else {}\n"
        "    print(json.dumps([r.get('Status'), e.get('ErrorType', ''), p.get('error_code', '')]))\n";
    // A line that Python can't parse ends the script with an exception, so that reply and those
    // after it get no reading and the caller's comparison of whole vectors fails. The script holds
    // single quotes and line breaks, hence the shell quoting.
    const auto out = testing::runCommand("python3 -c " + testing::shellQuote(script) + " " +
                                         testing::shellQuote(file.string()));
    std::vector<json> readings;
    std::istringstream lines(out.out);
    // With exceptions turned off, an unreadable output line becomes a discarded value. It equals
    // no expected reading, so the test fails at its comparison and doesn't stop here with a throw.
    for (std::string line; std::getline(lines, line);) readings.push_back(json::parse(line, nullptr, false));
    return readings;
}

// Every call for its owner, another identity, no signature and an identity without a Plaid
// user. Another identity's item answers as an unknown one does and changes nothing.
TEST_P(PlaidRelayTest, EveryCallAnswersItsOwnerAloneAndPython3ReadsTheReplies) {
    // Alice and bob get a Plaid user through their exchanges, while carol only logs in. That gives
    // the two kinds of stranger: one with an item of its own and one the Plaid side doesn't know.
    const SyncTestUser alice = login("alice");
    const SyncTestUser bob = login("bob");
    const SyncTestUser carol = login("carol");
    const std::string item = connectItem(alice, "ins_orv_harbor");
    connectItem(bob, "ins_orv_maple");
    const json before = oracle(alice, item);

    struct Call {
        std::string name;
        std::function<json(bool)> parameters;  // with an unknown item id when asked
        std::string ownerCode;                 // "" for a success
    };
    // The returned function keeps its own copy of the extra parameters, because the argument is
    // gone once this lambda returns. It refers to the item id by reference, which works as the id
    // lives to the end of the test. Asked for an unknown item, it changes the id alone, so the two
    // requests differ in nothing else.
    const auto forItem = [&](json extra) {
        return [extra, &item](bool unknown) {
            json p = extra;
            p["item_id"] = unknown ? std::string("no-such-item") : item;
            return p;
        };
    };
    // The day comes from the server's clock, so the date ranges below agree with the day the relay
    // itself reckons with.
    const std::string today = bankingDayText(test_.server().clock().nowSeconds());
    // The owner's loop runs these in order, so the order is part of the test. ResetLogin comes
    // after the calls that read the item, as it makes them fail with ITEM_LOGIN_REQUIRED, and
    // Item/Remove comes last, as nothing finds the item afterwards. A new call belongs before
    // those two.
    const std::vector<Call> calls = {
        {"LinkToken/UpdateMode", forItem(linkParameters()), ""},
        {"Accounts/List", forItem({{"account_ids", json::array()}}), ""},
        {"Balances/List", forItem({{"account_ids", json::array()}, {"min_last_updated_datetime", today + "T00:00:00Z"}}), ""},
        {"Transactions/List", forItem({{"start_date", "2000-01-01"}, {"end_date", today}, {"offset", 0}, {"account_ids", json::array()}}), ""},
        {"Transactions/Sync", forItem({{"cursor", ""}, {"count", 250}}), ""},
        {"Webhook/Update", forItem(json::object()), ""},
        {"Sandbox/Item/FireWebhook", forItem({{"webhook_code", "SYNC_UPDATES_AVAILABLE"}, {"webhook_type", "ITEM"}}), ""},
        {"Sandbox/Item/ResetLogin", forItem(json::object()), ""},
        {"Item/Remove", forItem(json::object()), ""},
    };
    std::vector<std::string> texts;
    std::vector<json> expected;
    // Texts and expected readings are matched by position at the end, so both must grow together;
    // a reply added to one list alone would shift each later pair.
    const auto keep = [&](const RelayReply& reply, json reading) {
        texts.push_back(reply.text);
        expected.push_back(std::move(reading));
    };
    // All refusals run before the owner's first call. The item is then still untouched, and a
    // stranger's call that did get through would show in the comparison after the loop.
    for (const Call& c : calls) {
        SCOPED_TRACE(c.name);
        const RelayReply foreign = plaid(bob, c.name, c.parameters(false));
        const RelayReply unknown = plaid(bob, c.name, c.parameters(true));
        EXPECT_EQ(plaidCode(foreign), "ITEM_NOT_FOUND") << foreign.text;
        // The whole bodies must agree, not just the codes. Any difference, in the message for
        // instance, would tell bob that the id he tried belongs to somebody.
        EXPECT_EQ(withoutRequestId(foreign.body), withoutRequestId(unknown.body));
        EXPECT_EQ(foreign.response().value("error_type", ""), "ITEM_ERROR");
        keep(foreign, {1, "ObBase/ProviderError", "ITEM_NOT_FOUND"});
        // Having no Plaid user gives the same answer as naming an unknown item here. The separate
        // PlaidUserNotFound error appears only in the connections call further down.
        const RelayReply nobody = plaid(carol, c.name, c.parameters(false));
        EXPECT_EQ(plaidCode(nobody), "ITEM_NOT_FOUND") << nobody.text;
        keep(nobody, {1, "ObBase/ProviderError", "ITEM_NOT_FOUND"});
        EXPECT_EQ(plaid(nullptr, c.name, c.parameters(false)).status, 403);
    }
    // Nothing of alice's item moved.
    const json after = oracle(alice, item);
    EXPECT_EQ(after["item"], before["item"]);
    EXPECT_EQ(after["head"], before["head"]);
    EXPECT_EQ(after["transactions"], before["transactions"]);
    // An empty list shows two things: refused calls aren't recorded against the item, and neither
    // are the steps that connected it.
    EXPECT_TRUE(after["calls"].empty()) << after["calls"];
    // Then each call for its owner, the removal last.
    for (const Call& c : calls) {
        SCOPED_TRACE(c.name);
        const RelayReply mine = plaid(alice, c.name, c.parameters(false));
        EXPECT_EQ(mine.body["Status"], 0) << mine.text;
        keep(mine, {0, "", ""});
        // A success status alone wouldn't prove the reset took hold, so a read is tried straight
        // after it. The removal that follows in the loop still succeeds, which shows that an item
        // waiting for its login can be removed.
        if (c.name == "Sandbox/Item/ResetLogin") {
            EXPECT_EQ(plaidCode(plaid(alice, "Accounts/List", {{"item_id", item}})), "ITEM_LOGIN_REQUIRED");
        }
    }
    EXPECT_EQ(plaidCode(plaid(alice, "Accounts/List", {{"item_id", item}})), "ITEM_NOT_FOUND");

    // The list file for any signed caller, none unsigned.
    for (const SyncTestUser* user : {&alice, &carol}) {
        const RelayReply file = plaid(user, "Providers/ListFile", nullptr, false);
        EXPECT_TRUE(file.response()["FileURL"].is_string()) << file.text;
        keep(file, {0, "", ""});
    }
    EXPECT_EQ(plaid(nullptr, "Providers/ListFile", nullptr, false).status, 403);
    // The access calls: a link token for any signed caller; the exchange signed in only.
    EXPECT_EQ(call(nullptr, "POST", "/ob/plaid/access", {{"Parameters", linkParameters()}}).status, 403);
    EXPECT_EQ(exchange(nullptr, "x", "ins_orv_harbor").status, 403);
    // The strangers name the institution the token was made for, so the identity is the only thing
    // wrong with their exchange. Carol's refusal must not create a Plaid user for her either: the
    // connections call below still expects PlaidUserNotFound.
    const std::string token = publicToken(alice, "ins_orv_maple");
    for (const SyncTestUser* other : {&bob, &carol}) {
        const RelayReply refused = exchange(other, token, "ins_orv_maple");
        EXPECT_EQ(plaidCode(refused), "INVALID_PUBLIC_TOKEN") << refused.text;
        keep(refused, {1, "ObBase/ProviderError", "INVALID_PUBLIC_TOKEN"});
    }
    // Connections: each identity its own; none before a first exchange.
    const RelayReply none = call(&carol, "GET", "/ob/connections?Provider=Plaid");
    EXPECT_EQ(none.errorType(), "ObBase/PlaidUserNotFound") << none.text;
    keep(none, {1, "ObBase/PlaidUserNotFound", ""});
    const RelayReply bobs = call(&bob, "GET", "/ob/connections?Provider=Plaid");
    EXPECT_EQ(bobs.response()["Items"].size(), 1u);
    EXPECT_EQ(bobs.response()["Items"][0]["item"]["institution_id"], "ins_orv_maple");
    keep(bobs, {0, "", ""});
    EXPECT_EQ(call(nullptr, "GET", "/ob/connections?Provider=Plaid").status, 403);
    // Compares 33 readings: two refusals and one success for each of the nine calls make 27, then
    // come two list files, two refused exchanges and two connections replies.
    EXPECT_EQ(plaidPythonReadings(test_.dataDir(), texts), expected);
}

// The control endpoint's record of what each call carried: the identity's own calls in order,
// every value under a key holding "token" as its digest, at any depth.
TEST_P(PlaidRelayTest, TheRequestRecordShowsEachIdentityItsOwnCallsWithTokensDigested) {
    const SyncTestUser alice = login("alice");
    const SyncTestUser bob = login("bob");
    const SyncTestUser carol = login("carol");
    json parameters = linkParameters();
    // One secret sits in a nested object and the other in an object inside a list, so the
    // digesting has to descend through both kinds of container to find them.
    parameters["extra"] = {{"nested_token", "secret-1"}, {"list", {{{"link_token", "secret-2"}}}}};
    call(&alice, "POST", "/ob/plaid/access", {{"Parameters", parameters}});
    const std::string token = publicToken(alice, "ins_orv_harbor");
    const RelayReply made = exchange(&alice, token, "ins_orv_harbor");
    const std::string item = made.response().value("item_id", "");
    ASSERT_FALSE(item.empty()) << made.text;
    plaid(alice, "Transactions/Sync", {{"item_id", item}, {"cursor", ""}, {"count", 7}});
    // Bob has no Plaid user and this call answers him with an error, yet it's expected in his
    // record below: requests are noted whatever their outcome.
    call(&bob, "GET", "/ob/connections?Provider=Plaid");

    const auto digestOf = [](const std::string& text) { return "sha256:" + hexLower(sha256(text)); };
    json digested = linkParameters();
    digested["extra"] = {{"nested_token", digestOf("secret-1")}, {"list", {{{"link_token", digestOf("secret-2")}}}}};
    const json requests = plaidControl("/requests", alice)["requests"];
    ASSERT_TRUE(requests.is_array()) << requests;
    // The link token call publicToken made, then the exchange and the sync.
    ASSERT_EQ(requests.size(), 4u) << requests.dump(1);
    // The extra parentheses are needed: the macro would otherwise split its arguments at the
    // commas inside the braces. The recorded path carries the "/api" prefix that the test's own
    // call leaves out.
    EXPECT_EQ(requests[0], (json{{"method", "POST"}, {"path", "/api/ob/plaid/access"}, {"query", ""},
                                 {"body", {{"Parameters", digested}}}}));
    EXPECT_EQ(requests[1]["path"], "/api/ob/plaid/access");
    EXPECT_EQ(requests[2]["body"],
              (json{{"public_token", digestOf(token)}, {"institution_id", "ins_orv_harbor"}}));
    EXPECT_EQ(requests[3]["body"], (json{{"APIRequest", "Transactions/Sync"},
                                         {"Parameters", {{"item_id", item}, {"cursor", ""}, {"count", 7}}}}));
    // Searching the whole dump also catches a plain value kept in an unexpected place, beside its
    // digest for example, which the field comparisons above could miss.
    for (const char* secret : {"secret-1", "secret-2"}) {
        EXPECT_EQ(requests.dump().find(secret), std::string::npos) << secret;
    }
    EXPECT_EQ(requests.dump().find(token), std::string::npos);
    EXPECT_EQ(plaidControl("/requests", bob)["requests"],
              (json::array({{{"method", "GET"}, {"path", "/api/ob/connections"},
                             {"query", "Provider=Plaid"}, {"body", nullptr}}})));
    // An identity that only logged in has an empty array, not null or an error, so logging in
    // isn't part of the record.
    EXPECT_EQ(plaidControl("/requests", carol)["requests"], json::array());
}

// A user's day: a link token, the pages to a public token, the exchange, accounts and
// balances, ResetLogin and the repair through an update-mode token, the item removed; a
// second identity sees none of it.
TEST_P(PlaidRelayTest, OneUsersDayFromLinkTokenToRemovedItem) {
    const SyncTestUser alice = login("alice");
    const SyncTestUser bob = login("bob");
    EXPECT_EQ(call(&alice, "GET", "/ob/connections?Provider=Plaid").errorType(), "ObBase/PlaidUserNotFound");
    // The message is a link whose query carries the results of the session. The institution's
    // name, the accounts as JSON text and the public token are all read from it below.
    const std::string message = connectedMessage(linkToken(alice), "ins_orv_harbor");
    ASSERT_EQ(message.rfind("plaidlink://connected?", 0), 0u) << message;
    EXPECT_EQ(queryOf(message, "institution_name"), "Harbor Federal Bank");
    const json shown = json::parse(queryOf(message, "accounts"), nullptr, false);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[2]["type"], "credit");
    const RelayReply made = exchange(&alice, queryOf(message, "public_token"), "ins_orv_harbor");
    const std::string item = made.response()["item_id"];
    // The accounts Link showed are the item's.
    const RelayReply accounts = plaid(alice, "Accounts/List", {{"item_id", item}, {"account_ids", json::array()}});
    ASSERT_EQ(accounts.response()["accounts"].size(), 3u);
    // Link calls the id "_id" and the item calls "account_id". The values must agree in the same
    // order, so that an account picked on the page can be found again through the item.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(accounts.response()["accounts"][i]["account_id"], shown[i]["_id"]);
    }
    const json card = accounts.response()["accounts"][2];
    EXPECT_EQ(card["balances"]["limit"], 5000.0);
    EXPECT_EQ(accounts.response()["item"]["institution_id"], "ins_orv_harbor");
    // Naming one id narrows the reply to that account, whereas the empty list in the call above
    // returned all three.
    const RelayReply one = plaid(alice, "Balances/List", {{"item_id", item}, {"account_ids", {card["account_id"]}}});
    ASSERT_EQ(one.response()["accounts"].size(), 1u);
    EXPECT_EQ(one.response()["accounts"][0]["account_id"], card["account_id"]);
    // The oracle's received calls: the owner's, in order; another identity's leave none.
    plaid(bob, "Accounts/List", {{"item_id", item}});
    // Two plain strings in braces make a JSON array, not an object with one pair, so this compares
    // a list of two call names.
    EXPECT_EQ(oracle(alice, item)["calls"], (json{"Accounts/List", "Balances/List"}));

    const RelayReply listed = call(&alice, "GET", "/ob/connections?Provider=Plaid");
    ASSERT_EQ(listed.response()["Items"].size(), 1u);
    // The entry is compared whole, so a field added to it would fail here. Both "webhook" and
    // "error" are present as null until something sets them.
    EXPECT_EQ(listed.response()["Items"][0], (json{{"item", {{"item_id", item}, {"institution_id", "ins_orv_harbor"},
                                                             {"webhook", nullptr}, {"error", nullptr}}}}));
    EXPECT_EQ(call(&bob, "GET", "/ob/connections?Provider=Plaid").errorType(), "ObBase/PlaidUserNotFound");

    // ResetLogin: the item needs its user; an update-mode token starts at its credentials and
    // its "done" clears the error.
    EXPECT_EQ(plaid(alice, "Sandbox/Item/ResetLogin", {{"item_id", item}}).body["Status"], 0);
    EXPECT_EQ(call(&alice, "GET", "/ob/connections?Provider=Plaid").response()["Items"][0]["item"]["error"],
              (json{{"error_type", "ITEM_ERROR"}, {"error_code", "ITEM_LOGIN_REQUIRED"}}));
    const RelayReply failed = plaid(alice, "Accounts/List", {{"item_id", item}});
    // A failure carries its code twice, in Plaid's own error under "Response" and in the relay's
    // typed "Error". The lines here check both parts, as a client may read either.
    EXPECT_EQ(plaidCode(failed), "ITEM_LOGIN_REQUIRED");
    EXPECT_EQ(failed.response()["error_code"], "ITEM_LOGIN_REQUIRED");
    EXPECT_EQ(failed.body["Error"]["ErrorType"], "ObBase/ProviderError");
    json update = linkParameters();
    update["item_id"] = item;
    const std::string updateToken = plaid(alice, "LinkToken/UpdateMode", update).response()["link_token"];
    const PageReply start = page(pageUrl("link.html", updateToken));
    EXPECT_NE(start.body.find("SUBMIT_CREDENTIALS"), std::string::npos) << start.body;
    EXPECT_NE(start.body.find("id=\"connect\""), std::string::npos);
    const PageReply done = page(pageUrl("done", updateToken));
    EXPECT_EQ(done.location.rfind("plaidlink://connected?", 0), 0u) << done.location;
    EXPECT_EQ(queryOf(done.location, "institution_id"), "ins_orv_harbor");
    // The item works again as soon as the "done" page has answered, before the new public token is
    // exchanged. The repair therefore doesn't depend on that exchange.
    EXPECT_EQ(plaid(alice, "Accounts/List", {{"item_id", item}}).body["Status"], 0);
    // Its public token names the same item.
    EXPECT_EQ(exchange(&alice, queryOf(done.location, "public_token"), "ins_orv_harbor").response()["item_id"], item);

    EXPECT_EQ(plaid(alice, "Item/Remove", {{"item_id", item}}).body["Status"], 0);
    EXPECT_EQ(plaidCode(plaid(alice, "Transactions/Sync", {{"item_id", item}, {"cursor", ""}})), "ITEM_NOT_FOUND");
    // With its last item gone, the identity gets an empty list and not PlaidUserNotFound: the
    // Plaid user outlives its items.
    EXPECT_TRUE(call(&alice, "GET", "/ob/connections?Provider=Plaid").response()["Items"].empty());
    // A removed item's update-mode token is spent with it.
    EXPECT_EQ(page(pageUrl("link.html", updateToken)).status, 400);
}

// Public tokens are good once, for thirty minutes, for the identity and institution of their
// Link session; link tokens for four hours; all are kept as digests only.
TEST_P(PlaidRelayTest, TokensAreSingleUseTimedAndBoundToTheirSession) {
    const SyncTestUser alice = login("alice");
    const SyncTestUser bob = login("bob");
    const std::string link = linkToken(alice);
    const std::string token = queryOf(connectedMessage(link, "ins_orv_harbor"), "public_token");
    // The order carries the meaning. Two refused attempts, by the wrong identity and for the wrong
    // institution, must not use the token up, as the third has to succeed; only that success
    // spends it, and the fourth fails.
    EXPECT_EQ(plaidCode(exchange(&bob, token, "ins_orv_harbor")), "INVALID_PUBLIC_TOKEN");
    EXPECT_EQ(plaidCode(exchange(&alice, token, "ins_orv_maple")), "INVALID_PUBLIC_TOKEN");
    EXPECT_TRUE(exchange(&alice, token, "ins_orv_harbor").response()["item_id"].is_string());
    EXPECT_EQ(plaidCode(exchange(&alice, token, "ins_orv_harbor")), "INVALID_PUBLIC_TOKEN");

    // The first query looks for the plain link token in the digest column and must find nothing.
    // The public token's row is still there although the token was exchanged above, so spending a
    // token doesn't delete its row.
    store().transaction([&](SqlTransaction& tx) {
        EXPECT_TRUE(tx.query("SELECT 1 FROM plaid_link_tokens WHERE token_digest = $1", {link}).empty());
        EXPECT_FALSE(tx.query("SELECT 1 FROM plaid_link_tokens WHERE token_digest = $1",
                              {hexLower(sha256(link))}).empty());
        EXPECT_FALSE(tx.query("SELECT 1 FROM plaid_public_tokens WHERE token_digest = $1",
                              {hexLower(sha256(token))}).empty());
    });

    // Public tokens made by the pages (unsigned) half an hour ago, and a minute less.
    ServerClock& clock = test_.server().clock();
    const std::string second = linkToken(alice);
    // Setting the clock back while a page makes the token, then returning it to zero, ages the
    // token without waiting: the first is 31 minutes old at its exchange and refused, the second
    // 29 and accepted. Only page requests run under a shifted clock; the signed calls run at
    // offset zero. Both tokens come from one link token, which can thus finish more than one
    // session.
    clock.setOffsetSeconds(-31 * 60);
    const std::string late = queryOf(connectedMessage(second, "ins_orv_maple"), "public_token");
    clock.setOffsetSeconds(-29 * 60);
    const std::string inTime = queryOf(connectedMessage(second, "ins_orv_maple"), "public_token");
    clock.setOffsetSeconds(0);
    EXPECT_EQ(plaidCode(exchange(&alice, late, "ins_orv_maple")), "INVALID_PUBLIC_TOKEN");
    EXPECT_TRUE(exchange(&alice, inTime, "ins_orv_maple").response()["item_id"].is_string());
    // The link token still leads its pages after half an hour, not after four hours.
    EXPECT_EQ(page(pageUrl("link.html", link)).status, 200);
    // One second past the lifetime, 14,401 against 14,400. The expired page answers 400 but still
    // offers the exit link, so a user who lands on it can get back to the app.
    clock.setOffsetSeconds(4 * 60 * 60 + 1);
    const PageReply expired = page(pageUrl("link.html", link));
    EXPECT_EQ(expired.status, 400);
    EXPECT_NE(expired.body.find("href=\"plaidlink://exit\""), std::string::npos);
    clock.setOffsetSeconds(0);
}

// The redirect address must be the relay's own; otherwise, and once when the control endpoint
// arms it, the token comes as {"errorMessage"} in a successful reply.
TEST_P(PlaidRelayTest, ALinkTokenTheRelayCannotMakeAnswersItsErrorMessage) {
    const SyncTestUser alice = login("alice");
    json wrong = linkParameters();
    // Another host, the relay's own address with one letter added, and an empty text. The second
    // shows that the whole address is compared and not just its beginning.
    for (const std::string& uri : {std::string("https://example.invalid/connect/plaid/"), redirectUri() + "x", std::string()}) {
        wrong["redirect_uri"] = uri;
        const RelayReply reply = call(&alice, "POST", "/ob/plaid/access", {{"Parameters", wrong}});
        // The status reports success even though no token was made. A client has to look at the
        // type of "link_token": a string is a token, an object holds the error message.
        EXPECT_EQ(reply.body["Status"], 0) << reply.text;
        EXPECT_TRUE(reply.response()["link_token"]["errorMessage"].is_string()) << uri;
    }
    // The armed message serves one request. The first call below receives it and the next gets a
    // real token again.
    plaidControl("/link-error", alice, {{"message", "Plaid is down"}});
    const RelayReply armed = call(&alice, "POST", "/ob/plaid/access", {{"Parameters", linkParameters()}});
    EXPECT_EQ(armed.response()["link_token"], (json{{"errorMessage", "Plaid is down"}}));
    EXPECT_TRUE(call(&alice, "POST", "/ob/plaid/access", {{"Parameters", linkParameters()}})
                    .response()["link_token"].is_string());
}

// Item errors set by the control endpoint and the calls they fail.
TEST_P(PlaidRelayTest, ItemErrorsFailTheCallsTheyConcern) {
    const SyncTestUser alice = login("alice");
    const std::string item = connectItem(alice, "ins_orv_harbor");
    const std::string today = bankingDayText(test_.server().clock().nowSeconds());
    const std::vector<std::pair<std::string, json>> calls = {
        {"Accounts/List", {{"item_id", item}}},
        {"Balances/List", {{"item_id", item}, {"min_last_updated_datetime", today + "T00:00:00Z"}}},
        {"Transactions/List", {{"item_id", item}, {"start_date", "2000-01-01"}, {"end_date", today}}},
        {"Transactions/Sync", {{"item_id", item}, {"cursor", ""}}},
    };
    struct Case {
        std::string code;
        std::vector<std::string> failing;  // the codes of the four calls in order
    };
    // Each list follows the order of the four calls above, and an empty text means the call
    // succeeds. For ADDITIONAL_CONSENT_REQUIRED, {code, code, "", ""} says that Accounts/List and
    // Balances/List fail while both transaction calls still answer.
    const std::vector<Case> cases = {
        {"ITEM_LOGIN_REQUIRED", {"ITEM_LOGIN_REQUIRED", "ITEM_LOGIN_REQUIRED", "ITEM_LOGIN_REQUIRED", "ITEM_LOGIN_REQUIRED"}},
        {"INSUFFICIENT_CREDENTIALS", {"INSUFFICIENT_CREDENTIALS", "INSUFFICIENT_CREDENTIALS", "INSUFFICIENT_CREDENTIALS", "INSUFFICIENT_CREDENTIALS"}},
        {"ACCESS_NOT_GRANTED", {"ACCESS_NOT_GRANTED", "ACCESS_NOT_GRANTED", "ACCESS_NOT_GRANTED", "ACCESS_NOT_GRANTED"}},
        {"INSTITUTION_DOWN", {"INSTITUTION_DOWN", "INSTITUTION_DOWN", "INSTITUTION_DOWN", "INSTITUTION_DOWN"}},
        {"ADDITIONAL_CONSENT_REQUIRED", {"ADDITIONAL_CONSENT_REQUIRED", "ADDITIONAL_CONSENT_REQUIRED", "", ""}},
        {"LAST_UPDATED_DATETIME_OUT_OF_RANGE", {"", "LAST_UPDATED_DATETIME_OUT_OF_RANGE", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        plaidControl("/item-error", alice, {{"item_id", item}, {"error_code", c.code}});
        for (size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(plaidCode(plaid(alice, calls[i].first, calls[i].second)), c.failing[i]) << calls[i].first;
        }
        // A null code clears the error. The check after it makes sure that nothing carries over
        // into the next case, where an expected success would otherwise fail for the wrong reason.
        plaidControl("/item-error", alice, {{"item_id", item}, {"error_code", nullptr}});
        EXPECT_EQ(plaidCode(plaid(alice, "Accounts/List", {{"item_id", item}})), "");
    }
    // A hidden account leaves the lists; another identity's item is not the control's either.
    const std::string savings = oracle(alice, item)["accounts"][1]["account_id"];
    // Of three accounts two stay listed. Asking for the hidden one by its id fails the whole call
    // and doesn't return an empty list.
    plaidControl("/hide-account", alice, {{"item_id", item}, {"account_id", savings}});
    EXPECT_EQ(plaid(alice, "Accounts/List", {{"item_id", item}}).response()["accounts"].size(), 2u);
    EXPECT_EQ(plaidCode(plaid(alice, "Accounts/List", {{"item_id", item}, {"account_ids", {savings}}})), "ITEM_NOT_FOUND");
    const SyncTestUser bob = login("bob");
    plaidControl("/item-error", bob, {{"item_id", item}, {"error_code", "ITEM_LOGIN_REQUIRED"}}, 404);
    EXPECT_EQ(plaidCode(plaid(alice, "Accounts/List", {{"item_id", item}})), "");
}

// Webhooks reach every device of the item's identity, and only for an item with a webhook;
// the sandbox fire answers whether it fired and pushes Plaid's type for the code.
TEST_P(PlaidRelayTest, WebhooksReachOnlyTheIdentitysDevicesForItemsWithAWebhook) {
    const SyncTestUser alice = login("alice");
    const SyncTestUser bob = login("bob");
    const std::string a1 = deviceOf(alice, "alice-phone");
    const std::string a2 = deviceOf(alice, "alice-tablet");
    const std::string b1 = deviceOf(bob, "bob-phone");
    const std::string item = connectItem(alice, "ins_orv_harbor");
    // Bob's item is at the same institution on purpose for the check below: the pushes name only
    // the institution, so one that went astray to his phone would look just like his own.
    connectItem(bob, "ins_orv_harbor");
    // The type sent is "ITEM" for every code, while the pushes expected below carry the type that
    // belongs to the code, TRANSACTIONS for SYNC_UPDATES_AVAILABLE. The type in the request
    // therefore has no say in the push.
    const auto fire = [&](const std::string& code) {
        return plaid(alice, "Sandbox/Item/FireWebhook",
                     {{"item_id", item}, {"webhook_code", code}, {"webhook_type", "ITEM"}});
    };
    EXPECT_EQ(fire("SYNC_UPDATES_AVAILABLE").response()["webhook_fired"], false);
    EXPECT_EQ(plaidControl("/transactions", alice, {{"item_id", item}, {"transactions", {{{"amount", 1.0}}}}, {"notify", true}})["webhooks"], 0);
    EXPECT_TRUE(waitingPushes().empty());

    const RelayReply updated = call(&alice, "POST", "/ob/plaid/request-to-provider/a",
                                    {{"APIRequest", "Webhook/Update"}, {"Provider", "Plaid"},
                                     {"Parameters", {{"item_id", item}, {"webhook", "https://elsewhere.invalid/hook"}}}});
    // The address in the request is not the one kept: the item ends up with the relay's own
    // webhook address.
    EXPECT_EQ(updated.response()["item"]["webhook"], test_.url() + "/ob/plaid/webhook") << updated.text;
    const std::vector<std::pair<std::string, std::string>> codes = {
        {"SYNC_UPDATES_AVAILABLE", "TRANSACTIONS"}, {"DEFAULT_UPDATE", "TRANSACTIONS"},
        {"USER_ACCOUNT_REVOKED", "ITEM"}, {"USER_PERMISSION_REVOKED", "ITEM"}, {"ERROR", "ITEM"}};
    std::vector<json> expected;
    for (const auto& [code, type] : codes) {
        EXPECT_EQ(fire(code).response()["webhook_fired"], true) << code;
        expected.push_back({{"ovc", {{"webhook_type", type}, {"webhook_code", code}, {"ins_id", "ins_orv_harbor"}}}});
    }
    // An unknown code is refused as an error, not answered with "webhook_fired" false, and leaves
    // no push; the exact comparison below would show one.
    EXPECT_EQ(plaidCode(fire("NOT_A_CODE")), "INVALID_FIELD");
    // The count is 2 because alice has two devices, each of which gets one push. Together with the
    // five codes fired above, each device then holds six, in the order they were sent.
    EXPECT_EQ(plaidControl("/transactions", alice, {{"item_id", item}, {"transactions", {{{"amount", 1.0}}}}, {"notify", true}})["webhooks"], 2);
    expected.push_back({{"ovc", {{"webhook_type", "TRANSACTIONS"}, {"webhook_code", "SYNC_UPDATES_AVAILABLE"}, {"ins_id", "ins_orv_harbor"}}}});
    auto pushes = waitingPushes();
    EXPECT_EQ(pushes[a1], expected);
    EXPECT_EQ(pushes[a2], expected);
    EXPECT_TRUE(pushes[b1].empty());

    plaidControl("/remove-webhook", alice, {{"item_id", item}});
    EXPECT_EQ(fire("SYNC_UPDATES_AVAILABLE").response()["webhook_fired"], false);
    // Reading the waiting pushes doesn't take them away, so the same six are expected again. A
    // seventh would mean that the last fire went out although the webhook was removed.
    EXPECT_EQ(waitingPushes()[a1].size(), expected.size());
}

// Runs each test of the fixture once per store; without an instantiation the TEST_P bodies
// wouldn't run at all.
INSTANTIATE_TEST_SUITE_P(Stores, PlaidRelayTest, ::testing::Values("sqlite", "postgresql"));

// Without --plaid-sandbox the sandbox calls are not served.
class PlaidWithoutSandboxTest : public testing::PlaidTestRelay {
protected:
    // The base class is already constructed when this body runs, so the flag works only as long as
    // the base fixture reads it later, in SetUp at the earliest.
    PlaidWithoutSandboxTest() { sandbox_ = false; }
};

TEST_P(PlaidWithoutSandboxTest, SandboxCallsAreUnknownWithoutTheSwitch) {
    const SyncTestUser alice = login("alice");
    const std::string item = connectItem(alice, "ins_orv_harbor");
    for (const char* name : {"Sandbox/Item/FireWebhook", "Sandbox/Item/ResetLogin"}) {
        // The item is the caller's own and the code a valid one, leaving the missing switch as the
        // only reason to refuse. The error is the relay's own type, not one of Plaid's.
        const RelayReply reply = plaid(alice, name, {{"item_id", item}, {"webhook_code", "SYNC_UPDATES_AVAILABLE"}});
        EXPECT_EQ(reply.errorType(), "ObRequestToProvider/UnknownRequest") << reply.text;
    }
    // An ordinary call still works, which also shows that the refused ResetLogin left the item's
    // login alone.
    EXPECT_EQ(plaid(alice, "Accounts/List", {{"item_id", item}}).body["Status"], 0);
}

// The prefix can be the same as above because it belongs to a different fixture; this one runs on
// SQLite only.
INSTANTIATE_TEST_SUITE_P(Stores, PlaidWithoutSandboxTest, ::testing::Values("sqlite"));

}  // namespace
}  // namespace orvc
