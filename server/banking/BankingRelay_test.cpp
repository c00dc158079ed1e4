#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "server/banking/testing/BankingTestRelay.h"
#include "server/store/SqlStore.h"

namespace orvc {
namespace {

using nlohmann::json;
using testing::RelayReply;
using testing::SyncTestUser;

class BankingRelayTest : public testing::BankingTestRelay {
protected:
    // The ids of the connection's accounts in order.
    std::vector<std::string> accountIds(const SyncTestUser& user, const std::string& type,
                                        const std::string& connection) {
        std::vector<std::string> ids;
        const RelayReply reply = provider(user, type, "Accounts/List", {{"connection_id", connection}});
        for (const json& a : reply.response()["data"]) {
            ids.push_back(a["id"]);
        }
        return ids;
    }
    // A page of an account's transactions: the ids and the meta's next_id ("" on the last page).
    std::pair<std::vector<std::string>, std::string> page(const SyncTestUser& user,
                                                          const std::string& call,
                                                          const std::string& connection,
                                                          const std::string& account,
                                                          const std::string& fromId = {}) {
        json parameters = {{"connection_id", connection}, {"account_id", account}};
        if (!fromId.empty()) parameters["from_id"] = fromId;
        const RelayReply reply = provider(user, "Saltedge", call, parameters);
        std::vector<std::string> ids;
        for (const json& t : reply.response()["data"]) ids.push_back(t["id"]);
        return {ids, reply.response()["meta"].value("next_id", "")};
    }
};

// One user's day: a session, the Connect page and its callback, the connection fetched until
// ready, the accounts, paged posted and pending transactions, an append read from the cursor,
// a pending transaction posted, a duplicate flagged and unflagged, the connection deleted; a
// second identity sees none of it.
TEST_P(BankingRelayTest, OneUsersDayThroughTheRelay) {
    const SyncTestUser alice = login("alice");
    const SyncTestUser bob = login("bob");
    EXPECT_EQ(call(&alice, "GET", "/ob/used?Provider=Saltedge").response()["used"], false);
    EXPECT_EQ(call(&alice, "GET", "/ob/connections?Provider=Saltedge").errorType(),
              "ObBase/CustomerNotFound");

    const std::string connection = connect(alice, "fakebank_three_xf");
    ASSERT_FALSE(connection.empty());
    EXPECT_EQ(call(&alice, "GET", "/ob/used?Provider=Saltedge").response()["used"], true);
    EXPECT_EQ(call(&alice, "GET", "/ob/used?Provider=SaltedgePartners").response()["used"], false);

    // The default script: five fetches move the attempt from "start" to "finish".
    std::vector<std::string> stages;
    for (int i = 0; i < 6; ++i) {
        const json data = provider(alice, "Saltedge", "Connection/Show", {{"connection_id", connection}})
                              .response()["data"];
        stages.push_back(data["last_attempt"]["last_stage"]["name"]);
    }
    EXPECT_EQ(stages, (std::vector<std::string>{"connect", "fetch_holder_info", "fetch_accounts",
                                                "fetch_recent", "finish", "finish"}));
    const json ready = provider(alice, "Saltedge", "Connection/Show", {{"connection_id", connection}})
                           .response()["data"];
    EXPECT_EQ(ready["status"], "active");
    EXPECT_EQ(ready["provider_code"], "fakebank_three_xf");
    EXPECT_TRUE(ready["last_attempt"]["success_at"].is_string());
    EXPECT_TRUE(ready["last_attempt"]["fail_at"].is_null());
    EXPECT_TRUE(ready["next_refresh_possible_at"].is_string());

    const auto accounts = accountIds(alice, "Saltedge", connection);
    ASSERT_EQ(accounts.size(), 3u);
    const json card = provider(alice, "Saltedge", "Accounts/List", {{"connection_id", connection}})
                          .response()["data"][2];
    EXPECT_EQ(card["nature"], "credit_card");
    EXPECT_EQ(card["extra"]["credit_limit"], 2000.0);

    // Twelve posted transactions, five a page.
    auto [first, next] = page(alice, "Transactions/List", connection, accounts[0]);
    ASSERT_EQ(first.size(), 5u);
    auto [second, last] = page(alice, "Transactions/List", connection, accounts[0], next);
    EXPECT_EQ(second.front(), next);
    auto [third, none] = page(alice, "Transactions/List", connection, accounts[0], last);
    EXPECT_EQ(third.size(), 2u);
    EXPECT_EQ(none, "");
    auto [pending, pendingNext] = page(alice, "Transactions/Pending", connection, accounts[0]);
    EXPECT_EQ(pending.size(), 2u);
    EXPECT_EQ(pendingNext, "");

    // An append is read from the cursor: the page starts with the cursor's transaction.
    const auto appended = control("POST", "/transactions",
                                  {{"identity", alice.identityId},
                                   {"connection_id", connection},
                                   {"account_id", accounts[0]},
                                   {"transactions", {{{"amount", -5.5}, {"description", "Kiosk"}}}}});
    ASSERT_EQ(appended->status, 200) << appended->body;
    const std::string added = json::parse(appended->body)["ids"][0];
    auto [fromCursor, end] = page(alice, "Transactions/List", connection, accounts[0], third.back());
    EXPECT_EQ(fromCursor, (std::vector<std::string>{third.back(), added}));

    // A pending transaction posted: a new posted id with the same amount and text.
    const auto posted = control("POST", "/post-pending",
                                {{"identity", alice.identityId}, {"transaction_id", pending[0]}});
    ASSERT_EQ(posted->status, 200) << posted->body;
    const std::string postedId = json::parse(posted->body)["id"];
    const json lastPage = provider(alice, "Saltedge", "Transactions/List",
                                   {{"connection_id", connection}, {"account_id", accounts[0]},
                                    {"from_id", postedId}})
                              .response()["data"];
    ASSERT_EQ(lastPage.size(), 1u);
    EXPECT_EQ(lastPage[0]["amount"], -23.45);
    EXPECT_EQ(lastPage[0]["description"], "Fresh Market");
    EXPECT_EQ(lastPage[0]["status"], "posted");
    EXPECT_EQ(page(alice, "Transactions/Pending", connection, accounts[0]).first.size(), 1u);

    // A duplicate flagged and unflagged.
    const RelayReply flagged =
        provider(alice, "Saltedge", "Transaction/Duplicate", {{"transaction_ids", {first[3]}}});
    EXPECT_EQ(flagged.body["Status"], 0) << flagged.text;
    EXPECT_EQ(page(alice, "Transactions/Duplicated", connection, accounts[0]).first,
              std::vector<std::string>{first[3]});
    EXPECT_EQ(provider(alice, "Saltedge", "Transactions/List",
                       {{"connection_id", connection}, {"account_id", accounts[0]}})
                  .response()["data"][3]["duplicated"],
              true);
    provider(alice, "Saltedge", "Transaction/Unduplicate", {{"transaction_ids", {first[3]}}});
    EXPECT_TRUE(page(alice, "Transactions/Duplicated", connection, accounts[0]).first.empty());

    // The second identity sees nothing of it.
    EXPECT_EQ(call(&bob, "GET", "/ob/connections?Provider=Saltedge").errorType(),
              "ObBase/CustomerNotFound");
    connect(bob, "fakebank_oauth_xf");
    const json bobs = call(&bob, "GET", "/ob/connections?Provider=Saltedge").response()["Connections"];
    ASSERT_EQ(bobs.size(), 1u);
    EXPECT_NE(bobs[0]["Id"], connection);

    const json listed = call(&alice, "GET", "/ob/connections?Provider=Saltedge").response()["Connections"];
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["Id"], connection);
    EXPECT_EQ(listed[0]["ProviderCode"], "fakebank_three_xf");
    EXPECT_EQ(listed[0]["ProviderName"], "Fake Three Accounts Bank");
    EXPECT_EQ(listed[0]["Status"], "active");
    EXPECT_EQ(listed[0]["Connection"]["id"], connection);

    // The query in name order: curl's signer does not sort it.
    EXPECT_EQ(call(&alice, "DELETE", "/ob/connections?ConnectionId=" + connection + "&Provider=Saltedge")
                  .body["Status"],
              0);
    EXPECT_TRUE(call(&alice, "GET", "/ob/connections?Provider=Saltedge").response()["Connections"].empty());
    EXPECT_EQ(provider(alice, "Saltedge", "Accounts/List", {{"connection_id", connection}}).errorType(),
              "ObRequestToProvider/NoActiveConnectionFound");
    std::int64_t rows = -1;
    store().transaction([&](SqlTransaction& tx) {
        rows = sqlInt(tx.query("SELECT COUNT(*) FROM banking_transactions WHERE connection_id = $1",
                               {std::stoll(connection)})
                          .at(0)[0]);
    });
    EXPECT_EQ(rows, 0);
}

INSTANTIATE_TEST_SUITE_P(Stores, BankingRelayTest, ::testing::Values("sqlite", "postgresql"));

}  // namespace
}  // namespace orvc
