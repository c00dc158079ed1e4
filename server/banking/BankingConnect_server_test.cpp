/*
 * Runs bank sessions from end to end against a test relay: a signed-in user asks for a session,
 * the returned address is opened as a browser would open it, and repeated "Connection/Show" calls
 * then move the new connection's attempt through its bank's script. The tests share that path and
 * differ in the bank code, which selects the script, and in the control calls that change a
 * connection, end sessions or shift the clock. Since each fetch moves an attempt, the number of
 * fetches is part of what is tested. Every test runs once per store.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <future>
#include <set>

#include "server/banking/BankingConnect.h"
#include "server/banking/BankingContext.h"
#include "server/banking/testing/BankingTestRelay.h"
#include "server/store/AtomicFile.h"

namespace orvc {
namespace {

using nlohmann::json;
using testing::RelayReply;
using testing::SyncTestUser;

// The fixture adds two readers of replies to the relay helpers: one for the consent and privacy
// pages, one for the stage a connection has reached. A link without an id is kept under the empty
// key, and of two links with the same id the later one wins.
class BankingConnectServerTest : public testing::BankingTestRelay {
protected:
    // The links of an HTML page as python3's html.parser reads them: id → [href, target].
    json linksOf(const std::string& html) {
        // The page goes through a file because only the script and the file's path, both
        // shell-quoted, are put on the command line.
        const auto file = test_.dataDir() / "page.html";
        writeFileAtomically(file, html, 0600);
        const std::string script =
            "import html.parser,json,sys\n"
            "class P(html.parser.HTMLParser):\n"
            "    links = {}\n"
            "    def handle_starttag(self, tag, attrs):\n"
            "        a = dict(attrs)\n"
            "        if tag == 'a': P.links[a.get('id', '')] = [a.get('href', ''), a.get('target', '')]\n"
            "p = P(); p.feed(open(sys.argv[1], encoding='utf-8').read()); print(json.dumps(P.links))\n";
        // Parsing does not throw: if python3 printed no valid JSON the result is a discarded
        // value, for which contains() is false, so the caller's check for its links fails and
        // prints the page.
        return json::parse(testing::runCommand("python3 -c " + testing::shellQuote(script) + " " +
                                               testing::shellQuote(file.string()))
                               .out,
                           nullptr, false);
    }
    // The return converts from JSON to a string implicitly, which throws when the name is not a
    // string.
    std::string lastStage(const json& data) { return data["last_attempt"]["last_stage"]["name"]; }
};

// Each bank's stage script, followed by "Connection/Show" alone: how many fetches it takes and
// what the attempt and the connection hold at the end.
TEST_P(BankingConnectServerTest, StageScriptsEndAsTheBankScriptsThem) {
    // The table counts moves, not stages: an attempt starts at index 0 and a fetch moves it before
    // answering, so 5 fetches end at index 5, the sixth name of the script. The interactive bank
    // needs 2 and then stays unfinished, which is why its success and fail flags are both false
    // while its status is still the "active" it was created with.
    const SyncTestUser alice = login("alice");
    const struct {
        const char* code;
        int fetches;  // to the last stage
        const char* lastStage;
        const char* status;
        bool success;
        bool fail;
        bool partial;
    } cases[] = {
        {"fakebank_three_xf", 5, "finish", "active", true, false, false},
        {"fakebank_partial_xf", 5, "finish", "active", true, false, true},
        {"fakebank_interactive_xf", 2, "interactive", "active", false, false, false},
        {"fakebank_failing_xf", 5, "finish", "inactive", false, true, false},
    };
    for (const auto& c : cases) {
        const std::string id = connect(alice, c.code);
        ASSERT_FALSE(id.empty()) << c.code;
        json data;
        for (int i = 0; i < c.fetches; ++i) {
            data = provider(alice, "Saltedge", "Connection/Show", {{"connection_id", id}}).response()["data"];
            // Before the last fetch neither result time may be set; the last one is left to the
            // checks after the loop, as its outcome differs by bank.
            if (i + 1 < c.fetches) {
                EXPECT_TRUE(data["last_attempt"]["success_at"].is_null()) << c.code << " " << i;
                EXPECT_TRUE(data["last_attempt"]["fail_at"].is_null()) << c.code << " " << i;
            }
        }
        // Further fetches change nothing.
        const json again = provider(alice, "Saltedge", "Connection/Show", {{"connection_id", id}}).response()["data"];
        // Comparing the whole attempt also covers its stage id and times, so a move that rewrote
        // the same stage would be noticed.
        EXPECT_EQ(again["last_attempt"], data["last_attempt"]) << c.code;
        EXPECT_EQ(lastStage(data), c.lastStage) << c.code;
        EXPECT_EQ(data["status"], c.status) << c.code;
        EXPECT_EQ(data["last_attempt"]["success_at"].is_string(), c.success) << c.code;
        EXPECT_EQ(data["last_attempt"]["fail_at"].is_string(), c.fail) << c.code;
        // A partial result is a success with a flag: the partial bank has both success_at and
        // partial set.
        EXPECT_EQ(data["last_attempt"]["partial"], c.partial) << c.code;
        // The connection's own times follow the attempt's success alone; a failed or waiting
        // attempt leaves both null on a connection that never succeeded.
        EXPECT_EQ(data["last_success_at"].is_string(), c.success) << c.code;
        EXPECT_EQ(data["next_refresh_possible_at"].is_string(), c.success) << c.code;
        if (c.fail) {
            EXPECT_EQ(data["last_attempt"]["fail_message"], "The bank is not answering");
        }
        if (std::string(c.lastStage) == "interactive") {
            // Braces make json{"sms"} an array of one string, the form the field has in the reply.
            EXPECT_EQ(data["last_attempt"]["last_stage"]["interactive_fields_names"], json{"sms"});
        }
    }
}

// A control call scripts the next attempt of one connection: a refresh then ends inactive, on
// the same connection, its next refresh where the script puts it.
TEST_P(BankingConnectServerTest, AScriptedInactiveRefreshEndsOnTheSameConnection) {
    const SyncTestUser alice = login("alice");
    const std::string id = connect(alice, "fakebank_three_xf");
    showUntilDone(alice, "Saltedge", id);
    // The attempt that just succeeded put the next possible refresh in the future, so a refresh at
    // this moment is refused.
    EXPECT_EQ(refreshSession(alice, "/ob/session-refresh", id).providerErrorClass(),
              "ConnectionCannotBeRefreshed");
    // The outer nextRefreshSeconds of 0 lets a refresh happen now; the inner one of 7200 belongs
    // to the script and applies when the next attempt ends. The script names no "result", so it
    // ends as a success whose status is nevertheless "inactive".
    ASSERT_EQ(control("POST", "/connection",
                      {{"identity", alice.identityId},
                       {"connection_id", id},
                       {"nextRefreshSeconds", 0},
                       {"stages", {{"names", {"start", "fetch_recent", "finish"}},
                                   {"status", "inactive"},
                                   {"nextRefreshSeconds", 7200}}}})
                  ->status,
              200);
    const RelayReply refresh = refreshSession(alice, "/ob/session-refresh", id);
    ASSERT_EQ(refresh.body["Status"], 0) << refresh.text;
    const auto back = page(refresh.response()["RedirectURL"]);
    EXPECT_EQ(back.status, 302);
    // The address carries the id of the connection made earlier: a refresh starts a new attempt on
    // it and creates no second connection.
    EXPECT_EQ(back.location, "orvane-se://localhost?connection_id=" + id);
    const json first = provider(alice, "Saltedge", "Connection/Show", {{"connection_id", id}}).response()["data"];
    // With the three names start, fetch_recent and finish, the first fetch moves from index 0 to 1
    // and the second from 1 to 2, the last.
    EXPECT_EQ(lastStage(first), "fetch_recent");
    const json done = provider(alice, "Saltedge", "Connection/Show", {{"connection_id", id}}).response()["data"];
    EXPECT_EQ(lastStage(done), "finish");
    EXPECT_EQ(done["status"], "inactive");
    const std::int64_t now = test_.server().clock().nowSeconds();
    // Only the date, the first ten characters, is read back, so the checks below bracket the time
    // by its day: if now + 7200 were 200000, the day would start at 172800, and 172800 <= 200000 <
    // 259200.
    const auto nextDay = bankingDayOf(done["next_refresh_possible_at"].get<std::string>().substr(0, 10));
    ASSERT_TRUE(nextDay);
    EXPECT_LE(*nextDay, now + 7200);
    EXPECT_GT(*nextDay + 86400, now + 7200);
    EXPECT_EQ(call(&alice, "GET", "/ob/connections?Provider=Saltedge").response()["Connections"].size(), 1u);
}

// Refusals come in the reply's body, with Status 1 and a provider error class, before any address
// is handed out. The first four rows vary the return address with a working bank; the others keep
// a good address and vary the bank or the path, so that each row has one reason to be refused.
TEST_P(BankingConnectServerTest, SessionsAreRefusedForBanksAndAddressesThatCannotConnect) {
    const SyncTestUser alice = login("alice");
    const struct {
        const char* path;
        const char* code;
        const char* returnTo;
        const char* errorClass;
    } cases[] = {
        {"/ob/session", "fakebank_three_xf", "https://localhost", "InvalidReturnTo"},
        {"/ob/session", "fakebank_three_xf", "orvane-se://evil.example", "InvalidReturnTo"},
        {"/ob/session", "fakebank_three_xf", "javascript://localhost%0aalert(1)", "InvalidReturnTo"},
        {"/ob/session", "fakebank_three_xf", "", "InvalidReturnTo"},
        {"/ob/session", "fakebank_disabled_xf", "orvane-se://localhost", "ProviderDisabled"},
        {"/ob/session", "fakebank_inactive_xf", "orvane-se://localhost", "ProviderInactive"},
        {"/ob/session", "no_such_bank_xf", "orvane-se://localhost", "ProviderNotFound"},
        // A lead session is the Partners provider's: a direct bank is unknown there.
        {"/ob/lead-session", "fakebank_three_xf", "orvane-se://localhost", "ProviderNotFound"},
    };
    for (const auto& c : cases) {
        const RelayReply reply = session(alice, c.path, c.code, c.returnTo);
        EXPECT_EQ(reply.body["Status"], 1) << c.code << " " << c.returnTo;
        EXPECT_EQ(reply.providerErrorClass(), c.errorClass) << c.code << " " << c.returnTo << reply.text;
    }
    // None of the refused sessions made a customer.
    EXPECT_EQ(call(&alice, "GET", "/ob/used?Provider=Saltedge").response()["used"], false);
    // A disabled bank is still shown.
    const RelayReply shown = provider(alice, "Saltedge", "Providers/Show", {{"provider_code", "fakebank_disabled_xf"}});
    // Showing a bank and connecting to it are separate rules: the same code that was refused a
    // session above is answered here with its status.
    EXPECT_EQ(shown.response()["data"]["status"], "disabled") << shown.text;
    EXPECT_EQ(provider(alice, "Saltedge", "Providers/Show", {{"provider_code", "nope"}}).providerErrorClass(),
              "ProviderNotFound");
    // A session without a body's parameters.
    EXPECT_EQ(call(&alice, "POST", "/ob/session", {{"Parameters", "x"}}).providerErrorClass(), "WrongRequestFormat");
}

TEST_P(BankingConnectServerTest, AConnectAddressWorksOnceAndForTenMinutes) {
    const SyncTestUser alice = login("alice");
    const std::string url = session(alice, "/ob/session", "fakebank_three_xf").response()["RedirectURL"];
    ASSERT_EQ(url.rfind(test_.url() + "/connect/start?token=", 0), 0u) << url;
    // 64 characters are the 32 random bytes of the token in hexadecimal.
    EXPECT_EQ(queryOf(url, "token").size(), 64u);
    // The first opening uses the token up, so the same address then answers 404, as does an empty
    // token.
    EXPECT_EQ(page(url).status, 302);
    EXPECT_EQ(page(url).status, 404);
    EXPECT_EQ(page(test_.url() + "/connect/start?token=").status, 404);

    const std::string expired = session(alice, "/ob/session", "fakebank_three_xf").response()["RedirectURL"];
    // One second past the limit, 601 after the session was made, is reached by shifting the
    // server's clock instead of waiting.
    test_.server().clock().setOffsetSeconds(BankingConnect::kTokenSeconds + 1);
    EXPECT_EQ(page(expired).status, 404);
    test_.server().clock().setOffsetSeconds(0);

    const std::string ended = session(alice, "/ob/session", "fakebank_three_xf").response()["RedirectURL"];
    const auto expire = control("POST", "/sessions/expire", {{"identity", alice.identityId}});
    ASSERT_EQ(expire->status, 200);
    EXPECT_GE(json::parse(expire->body)["expired"], 1);
    EXPECT_EQ(page(ended).status, 404);
    // Four addresses were opened so far besides the repeat, but only the first led anywhere: the
    // empty, expired and ended ones left no connection behind.
    EXPECT_EQ(call(&alice, "GET", "/ob/connections?Provider=Saltedge").response()["Connections"].size(), 1u);

    // Two browsers racing on one address: one connection, one refusal.
    const std::string raced = session(alice, "/ob/session", "fakebank_three_xf").response()["RedirectURL"];
    auto one = std::async(std::launch::async, [&] { return page(raced).status; });
    auto two = std::async(std::launch::async, [&] { return page(raced).status; });
    // Either thread may win, so the two statuses are compared without order; a multiset would also
    // keep two equal ones apart, as {302, 302}. The extra parentheses in the check stop the macro
    // from splitting at the comma inside the braces.
    const std::multiset<int> statuses = {one.get(), two.get()};
    EXPECT_EQ(statuses, (std::multiset<int>{302, 404}));
    EXPECT_EQ(call(&alice, "GET", "/ob/connections?Provider=Saltedge").response()["Connections"].size(), 2u);

    // The request log never shows a token.
    const std::string log = readWholeFile(test_.dataDir() / "logs" / "requests.jsonl").value_or("");
    // Used, expired, ended and raced tokens are all looked for, since each took a different way
    // through the server.
    for (const std::string& address : {url, expired, ended, raced}) {
        EXPECT_EQ(log.find(queryOf(address, "token")), std::string::npos);
    }
}

// The two providers keep separate customers for one identity: after the lead session "used" turns
// true for SaltedgePartners and stays false for Saltedge, and asking for the connection under the
// wrong provider already fails at the customer, before the connection is looked up.
TEST_P(BankingConnectServerTest, LeadSessionsMakeThePartnersCustomer) {
    const SyncTestUser alice = login("alice");
    EXPECT_EQ(call(&alice, "GET", "/ob/used?Provider=SaltedgePartners").response()["used"], false);
    const std::string id = connect(alice, "partnerbank_xf", "/ob/lead-session");
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(call(&alice, "GET", "/ob/used?Provider=SaltedgePartners").response()["used"], true);
    EXPECT_EQ(call(&alice, "GET", "/ob/used?Provider=Saltedge").response()["used"], false);
    const json data = showUntilDone(alice, "SaltedgePartners", id);
    EXPECT_EQ(data["status"], "active");
    // The connection is the Partners customer's alone.
    EXPECT_EQ(provider(alice, "Saltedge", "Connection/Show", {{"connection_id", id}}).errorType(),
              "ObBase/CustomerNotFound");
    // The finished attempt set a waiting time; putting the next refresh at 0 seconds from now
    // removes it for the calls below.
    ASSERT_EQ(control("POST", "/connection", {{"identity", alice.identityId}, {"connection_id", id},
                                             {"nextRefreshSeconds", 0}})->status, 200);
    for (const char* path : {"/ob/lead-session-refresh", "/ob/lead-session-reconnect"}) {
        const RelayReply again = refreshSession(alice, path, id);
        ASSERT_EQ(again.body["Status"], 0) << path << again.text;
        // Both ways of renewing must come back with the id of the existing connection.
        EXPECT_EQ(queryOf(page(again.response()["RedirectURL"]).location, "connection_id"), id) << path;
    }
}

// The page scripts as a plain client follows them: nothing runs scripts or follows redirects.
TEST_P(BankingConnectServerTest, ThePageScriptsLeadBackToTheApp) {
    const SyncTestUser alice = login("alice");
    const std::string returnTo = "orvane-se://localhost";

    // A script that ends in an error still redirects to the app, with the class in place of a
    // connection id, and creates no connection.
    const auto refused = page(session(alice, "/ob/session", "fakebank_error_xf").response()["RedirectURL"]);
    EXPECT_EQ(refused.status, 302);
    EXPECT_EQ(refused.location, returnTo + "?error_class=InvalidCredentials");
    EXPECT_TRUE(call(&alice, "GET", "/ob/connections?Provider=Saltedge").response()["Connections"].empty());

    const auto consent = page(session(alice, "/ob/session", "fakebank_consent_xf").response()["RedirectURL"]);
    ASSERT_EQ(consent.status, 200);
    const json links = linksOf(consent.body);
    ASSERT_TRUE(links.contains("privacy") && links.contains("continue")) << consent.body;
    // A link is an [href, target] pair; "_blank" is what opens the bank's own page in a new
    // window.
    EXPECT_EQ(links["bank"], (json{"https://consent.bank.invalid/", "_blank"}));
    // The page's links are relative to the server, so its address is put in front.
    const std::string privacyUrl = test_.url() + links["privacy"][0].get<std::string>();
    EXPECT_NE(privacyUrl.find("dashboard_privacy_policy"), std::string::npos);
    // Reading the privacy page first does not use the token up: the continue link below still
    // works. After continuing, both links answer 404.
    const auto privacy = page(privacyUrl);
    ASSERT_EQ(privacy.status, 200);
    // The way back from a legal document: the app's own address without a query.
    EXPECT_EQ(linksOf(privacy.body)["close"][0], returnTo);
    const std::string continueUrl = test_.url() + links["continue"][0].get<std::string>();
    const auto done = page(continueUrl);
    EXPECT_EQ(done.status, 302);
    const std::string id = queryOf(done.location, "connection_id");
    // Comparing the full address shows that the id is the one parameter added.
    EXPECT_EQ(done.location, returnTo + "?connection_id=" + id);
    EXPECT_EQ(page(continueUrl).status, 404);
    EXPECT_EQ(page(privacyUrl).status, 404);
    EXPECT_EQ(showUntilDone(alice, "Saltedge", id)["provider_code"], "fakebank_consent_xf");
}

// Fetches that arrive together each move the attempt one stage: none is lost to another.
TEST_P(BankingConnectServerTest, FetchesAtOnceEachMoveTheAttemptOneStage) {
    // The four parallel fetches and the one after them make five moves, exactly what this bank
    // needs to get from index 0 to its last stage. Had two of them read the same index, the fifth
    // fetch would only reach index 4 and the stage would not be "finish".
    const SyncTestUser alice = login("alice");
    const std::string id = connect(alice, "fakebank_three_xf");
    std::vector<std::future<int>> fetches;
    for (int i = 0; i < 4; ++i) {
        fetches.push_back(std::async(std::launch::async, [&] {
            return provider(alice, "Saltedge", "Connection/Show", {{"connection_id", id}}).body.value("Status", -1);
        }));
    }
    // Waiting for all four before the last fetch is what makes that fetch the fifth move; a reply
    // without a Status counts as -1 and fails.
    for (auto& fetch : fetches) EXPECT_EQ(fetch.get(), 0);
    const json data = provider(alice, "Saltedge", "Connection/Show", {{"connection_id", id}}).response()["data"];
    EXPECT_EQ(lastStage(data), "finish");
    EXPECT_TRUE(data["last_attempt"]["success_at"].is_string());
}

// The parameter names the store, so the race and concurrency tests are run against the locking of
// both databases.
INSTANTIATE_TEST_SUITE_P(Stores, BankingConnectServerTest, ::testing::Values("sqlite", "postgresql"));

}  // namespace
}  // namespace orvc
