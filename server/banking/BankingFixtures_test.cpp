/*
 * Checks the bank documents through BankingFixtures::parse and the return address rule through
 * BankingConnect::acceptableReturnTo. The parse tests go from text to a BankTemplate, then read
 * its body back as JSON, because the defaults are visible only there. Refusals are judged by the
 * wording of the exception, so a reworded message in the parser breaks these tests. No store or
 * server is needed, and the tests share no state.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "server/banking/BankingConnect.h"
#include "server/banking/BankingFixtures.h"

namespace orvc {
namespace {

using nlohmann::json;

// Parses each shipped document as a folder read would, gathering the codes of all documents in one
// list, so a bank may move between documents without breaking the test.
TEST(BankingFixturesTest, TheShippedBanksReadWithTheirDefaults) {
    // An empty set would let the loop below pass without checking one record, so the test stops
    // here.
    ASSERT_FALSE(BankingFixtures::shipped().empty());
    std::vector<std::string> codes;
    for (const auto& [name, text] : BankingFixtures::shipped()) {
        for (const BankTemplate& bank : BankingFixtures::parse(text, name).banks) {
            codes.push_back(bank.code);
            const json body = json::parse(bank.body);
            // Every record carries the keys the app's bank-list reader requires.
            for (const char* key : {"automatic_fetch", "customer_notified_on_sign_in", "interactive",
                                    "refresh_timeout", "id", "code", "name", "mode", "status"}) {
                EXPECT_TRUE(body["record"].contains(key)) << bank.code << " " << key;
            }
        }
    }
    // These codes must exist somewhere in the shipped set; further banks are allowed, and order
    // does not matter.
    for (const char* code : {"fakebank_three_xf", "fakebank_oauth_xf", "fakebank_disabled_xf",
                             "fakebank_file_xf", "fakebank_inactive_xf", "fakebank_partial_xf",
                             "fakebank_interactive_xf", "partnerbank_xf", "fakebank_old_xf",
                             "partnerbank_new_xf"}) {
        EXPECT_NE(std::find(codes.begin(), codes.end(), code), codes.end()) << code;
    }
}

// Each row breaks one thing and leaves the rest acceptable, so the expected words can come only
// from that check. Rows without a "provider" also show that leaving it out is no error.
TEST(BankingFixturesTest, AMalformedDocumentIsRefusedSayingWhere) {
    const struct {
        const char* name;
        const char* text;
        const char* says;
    } cases[] = {
        {"not json", "{", "not a JSON object"},
        {"banks not a list", R"({"banks": {}})", "\"banks\" must be a list"},
        {"no code", R"({"banks": [{"record": {}}]})", "needs a \"code\""},
        {"unknown provider", R"({"banks": [{"provider": "Plaid", "record": {"code": "a"}}]})",
         "Saltedge or SaltedgePartners"},
        {"record id not a number", R"({"banks": [{"record": {"code": "a", "id": "x1"}}]})",
         "number written as text"},
        {"flag of another type", R"({"banks": [{"record": {"code": "a", "interactive": "yes"}}]})",
         "\"interactive\" must be true or false"},
        {"unknown page script", R"({"banks": [{"record": {"code": "a"}, "page": "popup"}]})",
         "redirect, consent or error:<class>"},
        {"error page without class", R"({"banks": [{"record": {"code": "a"}, "page": "error:"}]})",
         "redirect, consent or error:<class>"},
        {"unknown result", R"({"banks": [{"record": {"code": "a"}, "stages": {"result": "maybe"}}]})",
         "success, partial, interactive or fail"},
        {"page size too large", R"({"banks": [{"record": {"code": "a"}, "pageSize": 1001}]})",
         "between 1 and 1000"},
        {"transaction without amount",
         R"({"banks": [{"record": {"code": "a"}, "accounts": [{"name": "A", "balance": 1, "posted": [{"day": -1}]}]}]})",
         "number \"amount\""},
        {"migration without a key", R"({"migrations": [{"bankCodeFrom": "a", "bankCodeTo": "b", "providerFrom": "v5"}]})",
         "\"providerTo\""},
    };
    // The exception is caught by hand because its text is compared; reaching the line after parse
    // means the document was accepted.
    for (const auto& c : cases) {
        try {
            BankingFixtures::parse(c.text, "doc.json");
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << c.name << ": " << error.what();
            // rfind with position 0 can match only at the start, so this demands that the message
            // begins with the document's name.
            EXPECT_EQ(std::string(error.what()).rfind("doc.json", 0), 0u) << c.name;
        }
    }
}

TEST(BankingFixturesTest, AnInteractiveScriptStopsAtItsOwnStage) {
    const auto set = BankingFixtures::parse(
        R"({"banks": [{"record": {"code": "i"}, "stages": {"result": "interactive"}},
                      {"record": {"code": "f"}, "stages": {"result": "fail"}}]})",
        "doc.json");
    ASSERT_EQ(set.banks.size(), 2u);
    const json interactive = json::parse(set.banks[0].body)["stages"];
    // The whole list is compared: an interactive script has no stage after "interactive", while
    // the failing one below still runs to "finish".
    EXPECT_EQ(interactive["names"], (json{"start", "connect", "interactive"}));
    const json failing = json::parse(set.banks[1].body)["stages"];
    EXPECT_EQ(failing["names"].back(), "finish");
    EXPECT_EQ(failing["status"], "inactive");
}

// The scheme may mix case, digits, dots and plus signs, but the host must be exactly "localhost"
// in lower case, without user, port or fragment. Web and script schemes are refused even in
// capitals.
TEST(BankingConnectTest, OnlyTheAppsOwnSchemeOnLocalhostIsAWayBack) {
    const struct {
        const char* returnTo;
        bool accepted;
    } cases[] = {
        {"orvane-se://localhost", true},
        {"orvane-se://localhost/callback?x=1", true},
        {"ORVANE.se+1://localhost", true},
        {"https://localhost", false},
        {"HTTP://localhost", false},
        {"javascript://localhost%0aalert(1)", false},
        {"data://localhost", false},
        {"file://localhost/etc/passwd", false},
        {"orvane-se://evil.example", false},
        {"orvane-se://localhost.evil.example", false},
        {"orvane-se://user@localhost", false},
        {"orvane-se://localhost:8080", false},
        {"orvane-se://LOCALHOST", false},
        {"orvane-se:localhost", false},
        {"://localhost", false},
        {"1scheme://localhost", false},
        {"orvane se://localhost", false},
        {"orvane-se://localhost/a b", false},
        {"orvane-se://localhost/\n", false},
        {"orvane-se://localhost#part", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BankingConnect::acceptableReturnTo(c.returnTo), c.accepted) << c.returnTo;
    }
}

}  // namespace
}  // namespace orvc
