// Two instances of the program signed in to the cloud service with test logins, as two devices
// of one person: each stores the user in its engine's store and lists both devices; an instance
// that signs in as another user afterwards starts its store over for that user. With the switch
// on in both, an expense typed in one reaches the other's register.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/testing/TwoInstances/AppInstance.h"
#include "app/testing/TwoInstances/CloudServer.h"
#include "app/testing/TwoInstances/CloudServiceInstanceTesting.h"
#include "app/testing/TwoInstances/ICloudInstanceTesting.h"
#include "app/testing/TwoInstances/ProfileComparison.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv::testing {
namespace {

namespace fs = std::filesystem;

// A server on the store the environment picks, the client configuration of the cloud service
// and two instances A and B on it, not started.
class CloudServicePairTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string skip, error;
        server = CloudServer::startForEnvironment(skip, error);
        if (!skip.empty()) {
            GTEST_SKIP() << skip;
        }
        ASSERT_TRUE(server) << error;
        config = server->writeClientConfig("cloud-service");
        ASSERT_TRUE(config);
        a = std::make_unique<AppInstance>("A", folder.path() / "a", *config);
        b = std::make_unique<AppInstance>("B", folder.path() / "b", *config);
    }

    fnd::testing::TemporaryFolder folder;
    std::unique_ptr<CloudServer> server;
    std::optional<fs::path> config;
    std::unique_ptr<AppInstance> a;
    std::unique_ptr<AppInstance> b;
};

// The regular files under `root` whose bytes hold `text` anywhere.
std::vector<fs::path> filesHolding(const fs::path& root, const std::string& text) {
    std::vector<fs::path> found;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (!it->is_regular_file(error)) continue;
        std::ifstream file(it->path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (bytes.find(text) != std::string::npos) found.push_back(it->path());
    }
    return found;
}

class CloudServiceTwoInstancesTest : public CloudServicePairTest {
protected:
    void SetUp() override {
        CloudServicePairTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(a->start()) << a->error();
        ASSERT_TRUE(b->start()) << b->error();
    }

    // The devices an instance lists: "ok N" with one line a device.
    static std::vector<std::string> devicesOf(AppInstance& instance, std::string* answer) {
        const auto reply = instance.send("cloud devices");
        *answer = reply.answer;
        return reply.lines;
    }
};

// Both instances signed in as alice through the More tab, as a person signs in: each account row
// shows her address and each lists both devices; the host's `cloud signin` then has nothing to
// do (already signed in, nothing is sent).
TEST_F(CloudServiceTwoInstancesTest, BothInstancesSignInThroughTheMoreTabsAccountRow) {
    for (AppInstance* instance : {a.get(), b.get()}) {
        ASSERT_TRUE(instance->signIn(CloudServer::userEmail("alice"), CloudServer::userPassword())) << instance->error();
    }
    for (AppInstance* instance : {a.get(), b.get()}) {
        SCOPED_TRACE(instance->name());
        std::string answer;
        devicesOf(*instance, &answer);
        EXPECT_EQ(answer, "ok 2");
        EXPECT_EQ(instance->send("cloud signin alice").answer, "ok");
    }
    ASSERT_EQ(a->quit(), 0);
    ASSERT_EQ(b->quit(), 0);
    // The password typed into both sign-in forms is in no file either program wrote: no log,
    // store, keychain, preference or cache of the instances, nor the server's folder.
    for (const fs::path& root : {folder.path(), fs::path(server->dataFolder())}) {
        ASSERT_FALSE(root.empty());
        for (const auto& path : filesHolding(root, CloudServer::userPassword())) {
            ADD_FAILURE() << "the password is written in " << path;
        }
    }
}

// Alice signed in on both; B signs out through its account screen: its cloud service is off and
// its account row opens the sign-in again, through which bob signs in and has B alone, while A
// still lists alice's two devices.
TEST_F(CloudServiceTwoInstancesTest, SigningOutThroughTheAccountScreenLetsAnotherUserSignIn) {
    for (AppInstance* instance : {a.get(), b.get()}) {
        ASSERT_TRUE(instance->signIn(CloudServer::userEmail("alice"), CloudServer::userPassword()))
            << instance->error();
    }
    ASSERT_TRUE(b->signOut(CloudServer::userEmail("alice"))) << b->error();
    const std::string status = b->send("cloud status").answer;
    EXPECT_NE(status.find("\"enabled\":false"), std::string::npos) << status;
    EXPECT_TRUE(b->signIn(CloudServer::userEmail("bob"), CloudServer::userPassword())) << b->error();
    std::string answer;
    devicesOf(*b, &answer);
    EXPECT_EQ(answer, "ok 1") << "bob has this device alone";
    devicesOf(*a, &answer);
    EXPECT_EQ(answer, "ok 2") << "alice's list on A";
    ASSERT_EQ(a->quit(), 0);
    ASSERT_EQ(b->quit(), 0);
}

// Alice signed in on both through the More tab: each store keeps alice's row, signed in, and the
// list of each names both devices, this one marked. B then signs out and in as bob: its store is
// bob's alone, while A's still is alice's.
TEST_F(CloudServiceTwoInstancesTest, OneUserOnTwoInstancesListsBothDevicesAndAnotherStartsOver) {
    for (AppInstance* instance : {a.get(), b.get()}) {
        ASSERT_TRUE(instance->signIn(CloudServer::userEmail("alice"), CloudServer::userPassword()))
            << instance->error();
    }
    for (AppInstance* instance : {a.get(), b.get()}) {
        SCOPED_TRACE(instance->name());
        std::string answer;
        const auto lines = devicesOf(*instance, &answer);
        EXPECT_EQ(answer, "ok 2");
        size_t marked = 0;
        for (const auto& line : lines) {
            marked += line.find(" (this device)") != std::string::npos ? 1 : 0;
        }
        EXPECT_EQ(marked, 1u) << ::testing::PrintToString(lines);
    }
    EXPECT_EQ(b->send("cloud signout").answer, "ok");
    EXPECT_TRUE(b->signIn(CloudServer::userEmail("bob"), CloudServer::userPassword())) << b->error();
    std::string answer;
    devicesOf(*b, &answer);
    EXPECT_EQ(answer, "ok 1") << "bob has this device alone";
    ASSERT_EQ(a->quit(), 0);
    ASSERT_EQ(b->quit(), 0);

    const std::string users = "SELECT email, loggedIn FROM `user` ORDER BY email";
    EXPECT_EQ(storeRows(a->dataFolder(), users), std::vector<std::string>{"alice@example.com|1"});
    EXPECT_EQ(storeRows(b->dataFolder(), users), std::vector<std::string>{"bob@example.com|1"})
        << "alice's rows went when bob signed in";
    EXPECT_EQ(storeRows(a->dataFolder(), "SELECT COUNT(*) FROM `device`"),
              std::vector<std::string>{"2"});
    EXPECT_EQ(storeRows(b->dataFolder(), "SELECT COUNT(*) FROM `device`"),
              std::vector<std::string>{"1"});
}

// Two devices of alice on the cloud service, on a server of their own.
class CloudServiceConvergeTest : public CloudServicePairFixture {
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

    std::unique_ptr<CloudServer> server;
};

// An expense typed in A appears in B's register, and the two ledgers end equal with no entry
// lost.
TEST_F(CloudServiceConvergeTest, AnExpenseTypedInAReachesBsRegister) {
    const auto added = a->send("txn add 12.34 lunch");
    const std::string lunch = okValue(added.answer);
    ASSERT_FALSE(lunch.empty()) << added.answer;
    EXPECT_TRUE(waitUntil([&] { return holds(*b, lunch, "12.34") && bothIdle(); }))
        << cloudStatusOf(*a).dump() << cloudStatusOf(*b).dump();
    const auto comparison = quitAndCompare();
    EXPECT_TRUE(comparison.equal()) << comparison.report();
    EXPECT_TRUE(comparison.lostEntries.empty()) << comparison.report();
}

// B's change of an amount it received from A comes back to A, and the ledgers end equal.
TEST_F(CloudServiceConvergeTest, AnEditInBOfAsExpenseComesBackToA) {
    const auto added = a->send("txn add 12.34 lunch");
    const std::string lunch = okValue(added.answer);
    ASSERT_FALSE(lunch.empty()) << added.answer;
    ASSERT_TRUE(waitUntil([&] { return holds(*b, lunch, "12.34") && bothIdle(); }))
        << cloudStatusOf(*a).dump() << cloudStatusOf(*b).dump();
    ASSERT_EQ(b->send("advance 2").answer, "ok");
    ASSERT_EQ(b->send("txn edit " + lunch + " 15").answer, "ok " + lunch);
    EXPECT_TRUE(waitUntil([&] { return holds(*a, lunch, "15.00") && bothIdle(); }))
        << cloudStatusOf(*a).dump() << cloudStatusOf(*b).dump();
    const auto comparison = quitAndCompare();
    EXPECT_TRUE(comparison.equal()) << comparison.report();
    EXPECT_TRUE(comparison.lostEntries.empty()) << comparison.report();
}

// A's clock runs five minutes ahead while it types an expense, which reaches B; A starts again
// with its clock put right, behind the entry it sent, and changes the amount: the change still
// goes out, B's register shows it, and the ledgers end equal with no entry lost.
TEST_F(CloudServiceConvergeTest, AnEditInAAfterItsClockWentBackReachesB) {
    const long long ahead = static_cast<long long>(::time(nullptr)) + 300;
    ASSERT_EQ(a->send("clock set " + std::to_string(ahead)).answer, "ok");
    const auto added = a->send("txn add 12.34 lunch");
    const std::string lunch = okValue(added.answer);
    ASSERT_FALSE(lunch.empty()) << added.answer;
    ASSERT_TRUE(waitUntil([&] { return holds(*b, lunch, "12.34") && bothIdle(); }))
        << cloudStatusOf(*a).dump() << cloudStatusOf(*b).dump();

    ASSERT_EQ(a->quit(), 0);
    a->setClockBackAtNextStart();
    ASSERT_TRUE(a->restart()) << a->error();
    ASSERT_EQ(a->send("txn edit " + lunch + " 15").answer, "ok " + lunch);
    EXPECT_TRUE(waitUntil([&] { return holds(*b, lunch, "15.00") && bothIdle(); }))
        << cloudStatusOf(*a).dump() << cloudStatusOf(*b).dump();
    const auto comparison = quitAndCompare();
    EXPECT_TRUE(comparison.equal()) << comparison.report();
    EXPECT_TRUE(comparison.lostEntries.empty()) << comparison.report();
}

}  // namespace
}  // namespace orv::testing
