// A bank's transactions imported on one device reach the user's other device through the cloud
// service: the import's journal entries travel like any other, and both ledgers end equal.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <string>
#include <thread>

#include "app/testing/TwoInstances/CloudServiceInstanceTesting.h"

namespace orv::testing {
namespace {

constexpr const char* kBank = "ins_orv_harbor";

class BankImportTwoInstancesTest : public CloudServicePairFixture {
protected:
    void SetUp() override {
        std::string skip, error;
        server = CloudServer::startForEnvironment(skip, error);
        if (!skip.empty()) {
            GTEST_SKIP() << skip;
        }
        ASSERT_TRUE(server) << error;
        const auto config = server->writeClientConfig("cloud-service");
        ASSERT_TRUE(config);
        startPair(*config, "alice");
    }

    // Sends `command` to A, the clocks moved on a second between tries (the pages' refreshes
    // fire on A's clock), until it answers "ok"; whether it did.
    bool tapWhenShown(const std::string& identifier) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < end) {
            if (a->send("tap " + identifier).answer == "ok") return true;
            a->send("advance 1");
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << identifier << " was never shown; " << a->send("ob plaid status").answer;
        return false;
    }
    // A's connection state once its connect and first load have ended.
    std::string endedState() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        std::string state;
        while (std::chrono::steady_clock::now() < end) {
            const auto answer = a->send("ob plaid status").answer;
            if (answer.rfind("ok ", 0) == 0) {
                state = nlohmann::json::parse(answer.substr(3), nullptr, false).value("state", std::string());
                if (!state.empty() && state != "starting" && state != "link" && state != "exchanging" &&
                    state != "binding" && state != "loading") {
                    return state;
                }
            }
            a->send("advance 1");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return state;
    }
    // The bank transactions of an instance's profile (the balance adjustment left out).
    static int64_t bankTransactions(AppInstance& instance) {
        const auto rows = readRows(profileDatabase(instance, kFirstProfile),
                                   "SELECT COUNT(*) FROM transactions WHERE isDeleted = 0 AND "
                                   "transactionClassType = 3 AND transactionType NOT IN (7, 8)");
        return rows && rows->size() == 1 ? std::stoll((*rows)[0][0]) : -1;
    }

    std::unique_ptr<CloudServer> server;
};

// The bank transactions, the accounts' bank figures and the opening balances the import moved
// arrive. The moved openings come after their accounts' transactions (a rewritten entry goes to
// the end of its second), so B makes openings of its own meanwhile, which A's then replace:
// B's journal keeps no entry of those.
TEST_F(BankImportTwoInstancesTest, AConnectedBanksFirstLoadInAReachesBAndBothLedgersEndEqual) {
    ASSERT_EQ(a->send("ob connect plaid " + std::string(kBank)).answer, "ok");
    ASSERT_TRUE(tapWhenShown("web.button.ins-" + std::string(kBank)));
    ASSERT_TRUE(tapWhenShown("web.button.continue"));
    ASSERT_TRUE(tapWhenShown("web.button.connect"));
    ASSERT_EQ(endedState(), "loaded") << a->send("ob plaid status").answer;
    const int64_t imported = bankTransactions(*a);
    ASSERT_GT(imported, 0);

    EXPECT_TRUE(waitUntil([&] { return bankTransactions(*b) == imported && bothIdle(); }, 180))
        << "B holds " << bankTransactions(*b) << " of " << imported << "\n"
        << cloudStatusOf(*a).dump() << cloudStatusOf(*b).dump();
    const auto comparison = quitAndCompare();
    EXPECT_TRUE(comparison.equal()) << comparison.report();
    EXPECT_TRUE(comparison.lostEntries.empty()) << comparison.report();
}

}  // namespace
}  // namespace orv::testing
