// Two devices of one user on the cloud service while the server fails them: refused and lost
// replies, a device killed at each point of its send, a push that meets another's, a refused
// download, the device limit, a removed device and a deleted user. Every case ends with both
// ledgers equal and no entry lost. The cases share one server; each signs in a user of its
// own, so that no case sees another's devices, and deletes it afterwards.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/testing/TwoInstances/AppInstance.h"
#include "app/testing/TwoInstances/CloudServer.h"
#include "app/testing/TwoInstances/CloudServiceInstanceTesting.h"
#include "app/testing/TwoInstances/CloudServiceUser.h"
#include "app/testing/TwoInstances/ICloudInstanceTesting.h"
#include "app/testing/TwoInstances/ProfileComparison.h"
#include "platform/aws/CognitoIdentityUserPool.h"
#include "platform/aws/Region.h"
#include "platform/aws/ServiceConfiguration.h"
#include "platform/foundation/Keychain.h"

namespace orv::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kPullPath = "/api/sync/pull";
constexpr const char* kPushPath = "/api/sync/push";

// The user's devices on the server by id, each with whether it was removed.
std::vector<std::pair<std::string, bool>> devicesOnServer(CloudServer& server,
                                                          const std::string& userId) {
    std::vector<std::pair<std::string, bool>> devices;
    const auto reply = server.control("GET", "/sync/users/" + userId + "/devices");
    const auto body = json::parse(reply.body, nullptr);
    EXPECT_EQ(reply.status, 200) << reply.body;
    if (body.is_object() && body["Devices"].is_array()) {
        for (const auto& device : body["Devices"]) {
            devices.emplace_back(device.value("Id", ""), device.value("Removed", false));
        }
    }
    return devices;
}

// Answers the user pool's password prompt once with the given login; a second prompt and any
// code prompt are cancelled.
class PasswordOnce : public aws::CognitoIdentityInteractiveAuthenticationDelegate,
                     public aws::CognitoIdentityPasswordAuthentication,
                     public aws::CognitoIdentityMultiFactorAuthentication,
                     public std::enable_shared_from_this<PasswordOnce> {
public:
    PasswordOnce(std::string username, std::string password)
        : username_(std::move(username)), password_(std::move(password)) {}
    std::shared_ptr<aws::CognitoIdentityPasswordAuthentication> startPasswordAuthentication()
        override {
        return shared_from_this();
    }
    std::shared_ptr<aws::CognitoIdentityMultiFactorAuthentication>
    startMultiFactorAuthentication() override {
        return shared_from_this();
    }
    void getPasswordAuthenticationDetails(
        const aws::CognitoIdentityPasswordAuthenticationInput& /*input*/,
        aws::TaskCompletionSource<aws::CognitoIdentityPasswordAuthenticationDetails> source)
        override {
        if (asked_.exchange(true)) {
            source.setCancelled();
            return;
        }
        source.setResult({username_, password_});
    }
    void didCompletePasswordAuthenticationStepWithError(
        const std::optional<fnd::Error>& /*error*/) override {}
    void getMultiFactorAuthenticationCode(
        aws::TaskCompletionSource<aws::CognitoIdentityMfaCodeDetails> source) override {
        source.setCancelled();
    }
    void didCompleteMultifactorAuthenticationStepWithError(
        const std::optional<fnd::Error>& /*error*/) override {}

private:
    std::string username_;
    std::string password_;
    std::atomic<bool> asked_{false};
};

// The user pool's id token of a harness user, under the identity pool's name for the pool:
// the login a device outside the program signs in to the identity pool with. The pool's
// tokens are kept in a keychain of `folder`.
std::optional<std::pair<std::string, std::string>> poolLogin(const CloudServer& server,
                                                             const std::string& email,
                                                             const std::string& password,
                                                             const fs::path& folder) {
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    auto pool = std::make_shared<aws::CognitoIdentityUserPool>(
        aws::regionTypeFromString(server.clientConfig("AWS_REGION")),
        aws::CognitoIdentityUserPoolConfiguration{
            server.clientConfig("AWS_USER_POOL_APP_CLIENT_ID"),
            server.clientConfig("AWS_USER_POOL_APP_CLIENT_SECRET"),
            server.clientConfig("AWS_USER_POOL_ID")},
        aws::ServiceEndpoint{server.url(), server.caFile()},
        fnd::Keychain(folder / "pool-keychain.plist"));
    const auto prompts = std::make_shared<PasswordOnce>(email, password);
    pool->setDelegate(prompts);
    const auto session = pool->getUser(email)->getSession();
    if (!session.waitUntilFinished(30) || !session.result() || session.result()->idToken.empty()) {
        return std::nullopt;
    }
    return std::make_pair(pool->identityProviderName(), session.result()->idToken);
}

class CloudServiceFaultTest : public CloudServicePairFixture {
protected:
    static void SetUpTestSuite() {
        server_ = CloudServer::startForEnvironment(skip_, error_).release();
        if (server_) {
            config_ = new fs::path(*server_->writeClientConfig("cloud-service"));
        }
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
        delete config_;
        config_ = nullptr;
    }

    void SetUp() override {
        if (!skip_.empty()) {
            GTEST_SKIP() << skip_;
        }
        ASSERT_TRUE(server_) << error_;
        ASSERT_TRUE(config_);
        if (!startsWithPair_) {
            return;
        }
        static int cases = 0;
        login_ = "alice-" + std::to_string(++cases);
        ASSERT_TRUE(server_->makeUser(login_));
        startPair(*config_, login_, [&](AppInstance& instance) {
            userId_ = userIdOf(instance);
            const auto devices = devicesOnServer(*server_, userId_);
            for (const auto& device : devices) {
                if (device.first != deviceOfA_) {
                    (&instance == a.get() ? deviceOfA_ : deviceOfB_) = device.first;
                }
            }
        });
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_FALSE(deviceOfA_.empty() || deviceOfB_.empty());
        // Both have joined their first profiles.
        ASSERT_TRUE(waitUntil([&] { return bothIdle(); }))
            << cloudStatusOf(*a).dump() << cloudStatusOf(*b).dump();
    }

    // The server keys profiles by their ids alone, and every first start makes the same
    // first profile: the case's user goes with what it owns, so that the next case's user
    // may take that profile as its own.
    void TearDown() override {
        CloudServicePairFixture::TearDown();
        if (server_) {
            server_->control("DELETE", "/faults");
            server_->control("POST", "/sync/settings", R"({"devicesLimit": 5})");
            if (!userId_.empty()) {
                server_->control("POST", "/sync/users/" + userId_ + "/delete");
            }
        }
    }

    static CloudServer& server() { return *server_; }
    static const fs::path& config() { return *config_; }

    // Arms a fault; its id.
    static std::string arm(const json& fault) {
        const auto reply = server_->control("POST", "/faults", fault.dump());
        EXPECT_EQ(reply.status, 200) << reply.body;
        const auto body = json::parse(reply.body, nullptr);
        return body.is_object() ? body.value("id", "") : std::string();
    }
    // Whether the fault `id` has been used up (a request met it).
    static bool taken(const std::string& id) {
        const auto body = json::parse(server_->control("GET", "/faults").body, nullptr);
        if (!body.is_object()) {
            return false;
        }
        for (const auto& fault : body["faults"]) {
            if (fault.value("id", "") == id) {
                return false;
            }
        }
        return true;
    }
    // Waits (wall time, no clock moved) until `done` holds, asking `instance` a harmless
    // question meanwhile so that its main loop turns.
    static bool waitWithoutClock(AppInstance& instance, const std::function<bool()>& done,
                                 double wallSeconds = 20) {
        const auto until = std::chrono::steady_clock::now() +
                           std::chrono::milliseconds(static_cast<long>(wallSeconds * 1000));
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) {
                return false;
            }
            if (instance.running()) {
                instance.send("cloud status");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

    // A column of the user's row in the instance's store ("" when the row is not one).
    static std::string userColumnOf(AppInstance& instance, const char* column,
                                    const std::string& login) {
        const auto rows = storeRows(instance.dataFolder(),
                                    std::string("SELECT ") + column + " FROM `user` WHERE email = '" +
                                        CloudServer::userEmail(login) + "'");
        return rows.size() == 1 ? rows[0] : std::string();
    }
    // The user's id on the server (its identity id), as the instance's store keeps it.
    std::string userIdOf(AppInstance& instance) { return userIdOf(instance, login_); }
    static std::string userIdOf(AppInstance& instance, const std::string& login) {
        return userColumnOf(instance, "userId", login);
    }
    // The user's name in the user pool, as the instance's store keeps it.
    std::string cognitoUserIdOf(AppInstance& instance) {
        return userColumnOf(instance, "cognitoUserId", login_);
    }

    // A new expense typed in `instance`; its key.
    static std::string typeExpense(AppInstance& instance, const std::string& amount) {
        const auto added = instance.send("txn add " + amount + " fault");
        const std::string key = okValue(added.answer);
        EXPECT_FALSE(key.empty()) << added.answer;
        return key;
    }
    // A picture attached to the transaction `key` in `instance`.
    void attachPicture(AppInstance& instance, const std::string& key) {
        const fs::path picture = folder.path() / ("picture-" + key + ".png");
        std::ofstream(picture, std::ios::binary)
            .write(reinterpret_cast<const char*>(kOnePixelPng), sizeof kOnePixelPng);
        const auto attached = instance.send("attach " + key + " " + picture.string());
        EXPECT_EQ(attached.answer.rfind("ok", 0), 0u) << attached.answer;
    }
    // The attached pictures of the first profile in the instance, without the previews
    // (".ppng") each device makes for itself.
    static std::vector<std::string> attachedFileList(const AppInstance& instance) {
        std::vector<std::string> list;
        std::error_code error;
        const fs::path objects =
            profileDatabase(instance, kFirstProfile).parent_path() / "ObjectsData";
        for (const auto& entry : fs::recursive_directory_iterator(objects, error)) {
            if (entry.is_regular_file() && entry.path().extension() != ".ppng") {
                list.push_back(entry.path().lexically_relative(objects).string());
            }
        }
        std::sort(list.begin(), list.end());
        return list;
    }
    static size_t attachedFiles(const AppInstance& instance) {
        return attachedFileList(instance).size();
    }
    // B holds what A typed and both are idle: an expense A typed and every attached picture.
    bool bHoldsAllOfA(const std::string& key, const std::string& amount) {
        return holds(*b, key, amount) && attachedFileList(*b) == attachedFileList(*a) && bothIdle();
    }

    // The path glob of the user's objects in the bucket.
    static std::string objectsGlob() { return "/" + server_->clientConfig("AWS_S3_BUCKET") + "/*"; }

    // Quits both and expects their ledgers equal with no entry lost.
    void expectConverged() {
        const auto comparison = quitAndCompare();
        EXPECT_TRUE(comparison.equal()) << comparison.report();
        EXPECT_TRUE(comparison.lostEntries.empty()) << comparison.report();
    }

    // Whether each case starts with A and B signed in as one user of their own (else the case
    // starts its instances itself).
    bool startsWithPair_ = true;
    std::string login_;
    // The user's id on the server (its identity id).
    std::string userId_;
    // Each instance's device identifier, as the server lists them.
    std::string deviceOfA_;
    std::string deviceOfB_;

private:
    static CloudServer* server_;
    static fs::path* config_;
    static std::string skip_;
    static std::string error_;
};

CloudServer* CloudServiceFaultTest::server_ = nullptr;
fs::path* CloudServiceFaultTest::config_ = nullptr;
std::string CloudServiceFaultTest::skip_;
std::string CloudServiceFaultTest::error_;

// Seconds of the day of a log line's time ("2026-12-19 20:37:37.455996+0000 ..."), or -1.
double logSecondOf(const std::string& line) {
    int hours = 0;
    int minutes = 0;
    double seconds = 0;
    if (line.size() < 26 ||
        std::sscanf(line.c_str() + 11, "%d:%d:%lf", &hours, &minutes, &seconds) != 3) {
        return -1;
    }
    return hours * 3600.0 + minutes * 60 + seconds;
}

// For every failed iteration in the instance's log (a line with one of `failures`), the
// virtual seconds until the engine's next iteration started.
std::vector<double> retryGaps(const AppInstance& instance,
                              const std::vector<std::string>& failures) {
    std::vector<double> gaps;
    double failedAt = -1;
    for (const auto& line : logLines(instance)) {
        const bool failed = std::any_of(
            failures.begin(), failures.end(),
            [&](const std::string& text) { return line.find(text) != std::string::npos; });
        if (failed) {
            failedAt = logSecondOf(line);
        } else if (failedAt >= 0 &&
                   line.find("OVCSyncManager: Start data sync loop") != std::string::npos) {
            gaps.push_back(logSecondOf(line) - failedAt);
            failedAt = -1;
        }
    }
    return gaps;
}

// The gateway's throttling and an unavailable service on the pull and on the push: the failed
// iteration's retry starts 10 s later on the virtual clock (A's engine is not asked to sync
// meanwhile), then the expense goes and reaches B.
TEST_F(CloudServiceFaultTest, RefusedPullsAndPushesAreRetriedTenSecondsLater) {
    struct Case {
        const char* path;
        int status;
    };
    const Case cases[] = {{kPullPath, 429}, {kPullPath, 503}, {kPushPath, 429}, {kPushPath, 503}};
    int amount = 10;
    for (const Case& each : cases) {
        SCOPED_TRACE(std::string(each.path) + " " + std::to_string(each.status));
        const std::string fault =
            arm({{"match", {{"method", "POST"}, {"path", each.path}}},
                 {"action", "status"},
                 {"status", each.status},
                 {"body", each.status == 429 ? R"({"message":"Too Many Requests"})"
                                             : R"({"message":"Service Unavailable"})"}});
        const std::string amountText = std::to_string(++amount) + ".00";
        const std::string key = typeExpense(*a, amountText);
        ASSERT_TRUE(waitWithoutClock(*a, [&] {
            return taken(fault) && cloudStatusOf(*a).value("status", 0) == 6;
        })) << cloudStatusOf(*a).dump();
        EXPECT_FALSE(holds(*b, key, amountText));
        EXPECT_TRUE(
            waitUntil([&] { return holds(*b, key, amountText) && bothIdle(); }, 60, a.get()))
            << cloudStatusOf(*a).dump() << cloudStatusOf(*b).dump();
    }
    expectConverged();
    const auto gaps = retryGaps(
        *a, {"OVCSyncManager: Fail pull changes", "OVCSyncManager: Fail push local changes"});
    ASSERT_EQ(gaps.size(), 4u) << ::testing::PrintToString(gaps);
    for (const double gap : gaps) {
        EXPECT_GE(gap, 9.999) << "the retry came early";
        EXPECT_LT(gap, 12) << "the retry came late";
    }
}

// A picture is uploaded but the reply of the push that names it is lost ("drop": the server
// stored the items): A uploads and sends again, which the server takes as the objects' next
// versions; and B's first download of the picture is refused (403), its next one goes.
TEST_F(CloudServiceFaultTest, ALostPushReplyAndARefusedDownloadAreSentAndFetchedAgain) {
    const std::string key = typeExpense(*a, "21.00");
    ASSERT_TRUE(waitUntil([&] { return bHoldsAllOfA(key, "21.00"); }));
    const std::string dropped = arm({{"match", {{"method", "POST"}, {"path", kPushPath}}},
                                     {"action", "drop"},
                                     {"afterBytes", 0}});
    const std::string refused = arm({{"match", {{"method", "GET"}, {"path", objectsGlob()}}},
                                     {"action", "status"},
                                     {"status", 403},
                                     {"body", "<Error><Code>AccessDenied</Code></Error>"}});
    attachPicture(*a, key);
    ASSERT_TRUE(waitWithoutClock(*a, [&] { return taken(dropped); }));
    EXPECT_TRUE(waitUntil(
        [&] { return taken(refused) && attachedFiles(*b) > 0 && bHoldsAllOfA(key, "21.00"); }, 90))
        << cloudStatusOf(*a).dump() << cloudStatusOf(*b).dump()
        << ::testing::PrintToString(attachedFileList(*a))
        << ::testing::PrintToString(attachedFileList(*b));
    expectConverged();
}

// A killed (SIGKILL) while its picture is being uploaded, after the upload while its push is
// held before the server serves it, and while the server serves the push whose answer it
// never reads (the page mark unstored): each time, started again, it sends what is missing,
// and the repeats change nothing.
TEST_F(CloudServiceFaultTest, AKilledSenderStartedAgainSendsWhatIsMissing) {
    struct Case {
        const char* name;
        json fault;
        // Whether the server served the push before A died.
        bool pushServed;
    };
    const Case cases[] = {
        {"during the upload",
         {{"match", {{"method", "PUT"}, {"path", objectsGlob()}}},
          {"action", "delay"},
          {"ms", 4000}},
         false},
        {"after the upload, before the push",
         {{"match", {{"method", "POST"}, {"path", kPushPath}}},
          {"action", "status"},
          {"status", 503},
          {"ms", 4000}},
         false},
        {"after the push, before the page mark",
         {{"match", {{"method", "POST"}, {"path", kPushPath}}}, {"action", "delay"}, {"ms", 1500}},
         true},
    };
    int amount = 30;
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        const std::string amountText = std::to_string(++amount) + ".00";
        const std::string key = typeExpense(*a, amountText);
        ASSERT_TRUE(waitUntil([&] { return bHoldsAllOfA(key, amountText); }));
        const std::string fault = arm(each.fault);
        const long long mark = server().requestLogEnd();
        attachPicture(*a, key);
        ASSERT_TRUE(waitWithoutClock(*a, [&] { return taken(fault); }));
        a->kill9();
        if (each.pushServed) {
            ASSERT_TRUE(
                waitWithoutClock(*b, [&] { return server().requestsTo(kPushPath, mark) > 0; }));
        }
        ASSERT_TRUE(a->start()) << a->error();
        EXPECT_TRUE(waitUntil([&] { return bHoldsAllOfA(key, amountText); }, 90))
            << cloudStatusOf(*a).dump() << cloudStatusOf(*b).dump();
    }
    EXPECT_EQ(attachedFiles(*b), 3u);
    expectConverged();
}

// A's push waits at the server while B pulls and pushes: A's push carries a chain token that
// moved, is refused with "Sync/ChainGuard", and A's next iteration starts at once (its clock
// standing still), takes B's expense and sends its own again.
TEST_F(CloudServiceFaultTest, APushThatLostTheRaceStartsTheNextIterationAtOnce) {
    const long long mark = server().requestLogEnd();
    const std::string held = arm(
        {{"match", {{"method", "POST"}, {"path", kPushPath}}}, {"action", "delay"}, {"ms", 4000}});
    // The host answers a command once the program has settled, so A's commands return only
    // after its held push: they run beside the test, which meanwhile talks to B alone.
    std::string fromA;
    std::string syncedA;
    std::atomic<bool> aAnswered{false};
    std::jthread sender([&] {
        fromA = typeExpense(*a, "41.00");
        syncedA = a->send("cloud sync").answer;
        aAnswered = true;
    });
    ASSERT_TRUE(waitWithoutClock(*b, [&] { return taken(held); }));
    const std::string fromB = typeExpense(*b, "42.00");
    ASSERT_EQ(b->send("cloud sync").answer, "ok");
    // B's push is stored (a held request enters the log only once answered) while A's waits.
    EXPECT_FALSE(aAnswered.load()) << "A's push was not held while B pushed";
    EXPECT_GE(server().requestsTo(kPushPath, mark), 1);
    sender.join();
    ASSERT_EQ(syncedA, "ok");
    EXPECT_TRUE(waitWithoutClock(
        *a, [&] { return holds(*a, fromB, "42.00"); }, 30))
        << cloudStatusOf(*a).dump();
    EXPECT_TRUE(logged(*a, "OVCSyncManager: ChainGuard error. Perform push again."))
        << server().control("GET", "/requests?since=" + std::to_string(mark)).body;
    EXPECT_TRUE(waitUntil([&] { return holds(*b, fromA, "41.00") && bothIdle(); }))
        << cloudStatusOf(*a).dump() << cloudStatusOf(*b).dump();
    expectConverged();
}

// A third device of the user, outside the program, takes the account A made and its opening
// transaction from the server and pushes them again one push each, the transaction first, as
// a device that sent them in that order would: B, which had not pulled meanwhile, receives the
// transaction before its account, holds it, and applies it right after the account.
TEST_F(CloudServiceFaultTest, ATransactionPushedBeforeItsAccountWaitsForIt) {
    // The account's addition sets off A's sync as the host settles: the mark comes first.
    const long long mark = server().requestLogEnd();
    const auto added = a->send("account add Savings");
    const std::string account = okValue(added.answer);
    ASSERT_FALSE(account.empty()) << added.answer;
    // A pushes the two; B is left alone, so it pulls nothing yet.
    ASSERT_EQ(a->send("cloud sync").answer, "ok");
    ASSERT_TRUE(waitWithoutClock(*a,
                                 [&] {
                                     const auto status = cloudStatusOf(*a);
                                     return server().requestsTo(kPushPath, mark) > 0 &&
                                            status.value("status", 0) == 1 &&
                                            !status.value("running", true) &&
                                            !status.value("needsSynchronize", true);
                                 }))
        << "A's latest journal entries: "
        << ::testing::PrintToString(
               readRows(profileDatabase(*a, kFirstProfile),
                        "SELECT rowid, itemId, tableName, action, systemDate, sourceID "
                        "FROM sync ORDER BY rowid DESC LIMIT 6")
                   .value_or(std::vector<std::vector<std::string>>{}));

    CloudServiceUser third(server(), folder.path() / "third");
    const auto login = poolLogin(server(), CloudServer::userEmail(login_),
                                 CloudServer::userPassword(), folder.path() / "third");
    ASSERT_TRUE(login) << "the user pool did not sign the user in";
    ASSERT_TRUE(third.signInWithLogin(login->first, login->second));
    const json device = {{"Id", "FFFFFFFF-0000-4000-8000-000000000003"},
                         {"Name", "Third"},
                         {"Type", "Linux x86_64"}};
    const auto signedIn = third.call(
        "POST", "/sync/signin",
        json{{"CognitoUserId", cognitoUserIdOf(*a)}, {"KestrixUserId", ""}, {"Device", device}}
            .dump());
    ASSERT_EQ(json::parse(signedIn.body, nullptr, false).value("Status", -1), 0) << signedIn.body;
    // The profile's items and chain token as the server holds them.
    const auto pull = [&] {
        const auto reply = third.call(
            "POST", "/sync/pull",
            json{{"Profile",
                  {{"ProfileId", kFirstProfile}, {"LastReceivedObjectServerModificationDate", 0}}},
                 {"Profiles", json::object()},
                 {"Users", json::object()},
                 {"Device", device}}
                .dump());
        const auto body = json::parse(reply.body, nullptr);
        EXPECT_TRUE(body.is_object() && body.value("Status", -1) == 0) << reply.body;
        return body.is_object() ? body["Response"] : json();
    };
    const json pulled = pull();
    json accountItem;
    json openingItem;
    for (const auto& item : pulled["Items"]) {
        if (item.value("ObjectId", "") == account) {
            accountItem = item;
        } else if (item.value("Object", "").find(account) != std::string::npos) {
            openingItem = item;
        }
    }
    ASSERT_TRUE(accountItem.is_object() && openingItem.is_object()) << pulled.dump();
    const auto pushAgain = [&](const json& item) {
        json sent;
        for (const char* field :
             {"ObjectUID", "DataType", "ObjectId", "Object", "LocalModificationDate",
              "LocalRestoreDate", "SyncAction", "Version"}) {
            sent[field] = item[field];
        }
        const json token = pull()["SyncStates"][kFirstProfile]["ChainToken"];
        const auto reply = third.call("POST", "/sync/push",
                                      json{{"ProfileId", kFirstProfile},
                                           {"ProfileChainToken", token},
                                           {"Items", json::array({sent})},
                                           {"Profiles", json::array()},
                                           {"Device", device}}
                                          .dump());
        EXPECT_EQ(json::parse(reply.body, nullptr, false).value("Status", -1), 0) << reply.body;
    };
    pushAgain(openingItem);
    pushAgain(accountItem);
    // B's journal takes both once both are applied.
    const auto journaled = [&](const std::string& key) {
        const auto rows = readRows(profileDatabase(*b, kFirstProfile),
                                   "SELECT COUNT(*) FROM sync WHERE itemId = '" + key + "'");
        return rows && rows->size() == 1 && (*rows)[0][0] != "0";
    };
    EXPECT_TRUE(waitUntil([&] {
        return journaled(account) && journaled(openingItem.value("ObjectId", "")) && bothIdle();
    })) << cloudStatusOf(*b).dump();
    // B held the transaction: it came first, before the account it names.
    bool held = false;
    for (const auto& line : logLines(*b)) {
        held = held || (line.find("Skip handle object type: 'transactions' id: '" +
                                  openingItem.value("ObjectId", "") + "'") != std::string::npos &&
                        line.find("unresolved dependencies: (balance." + account) != std::string::npos);
    }
    EXPECT_TRUE(held) << "B never held the transaction for its account";
    expectConverged();
}

// A restores a backup while B holds expenses it could not send (both of its pulls refused):
// A's later restore date wins the whole profile on B. B's unsent expenses are in neither
// ledger, and are in the backup B made before its copy was replaced.
TEST_F(CloudServiceFaultTest, ARestoreOnOneSideWinsTheWholeProfile) {
    const std::string kept = typeExpense(*a, "71.00");
    ASSERT_TRUE(waitUntil([&] { return holds(*b, kept, "71.00") && bothIdle(); }));
    const std::string backup = okValue(a->send("backup create").answer);
    ASSERT_FALSE(backup.empty());
    const std::string afterBackup = typeExpense(*a, "72.00");
    ASSERT_TRUE(waitUntil([&] { return holds(*b, afterBackup, "72.00") && bothIdle(); }));

    std::set<fs::path> backupsOfB;
    for (const auto& entry : fs::directory_iterator(b->dataFolder() / "Documents")) {
        backupsOfB.insert(entry.path());
    }
    const std::string refused = arm({{"match", {{"method", "POST"}, {"path", kPullPath}}},
                                     {"action", "status"},
                                     {"status", 503},
                                     {"times", 2}});
    std::vector<std::string> unsent;
    for (const char* amount : {"73.00", "74.00"}) {
        unsent.push_back(typeExpense(*b, amount));
    }
    ASSERT_TRUE(waitWithoutClock(
        *b, [&] { return taken(refused) && !cloudStatusOf(*b).value("running", true); }));
    ASSERT_EQ(a->send("advance 2").answer, "ok");
    ASSERT_EQ(a->send("backup restore " + backup).answer, std::string("ok ") + kFirstProfile);
    EXPECT_TRUE(waitUntil([&] {
        const auto ledger = ledgerOf(*b);
        return ledger.contains(kept) && !ledger.contains(afterBackup) &&
               !ledger.contains(unsent[0]) && !ledger.contains(unsent[1]) && bothIdle();
    })) << cloudStatusOf(*a).dump()
        << cloudStatusOf(*b).dump();
    // A few more iterations on both: nothing of B's comes back.
    for (int turn = 0; turn < 3; ++turn) {
        for (AppInstance* instance : {a.get(), b.get()}) {
            instance->send("advance 1");
            instance->send("cloud sync");
        }
    }
    EXPECT_TRUE(waitUntil([&] { return bothIdle(); }));
    for (const auto& key : unsent) {
        EXPECT_FALSE(ledgerOf(*a).contains(key)) << key;
        EXPECT_FALSE(ledgerOf(*b).contains(key)) << key;
    }
    expectConverged();

    // B's backup of its copy, restored with B's switch off, holds the unsent expenses.
    std::string made;
    for (const auto& entry : fs::directory_iterator(b->dataFolder() / "Documents")) {
        if (entry.path().extension() == ".back" && !backupsOfB.contains(entry.path())) {
            made = entry.path().filename().string();
        }
    }
    ASSERT_FALSE(made.empty()) << "B made no backup before the replace";
    ASSERT_TRUE(b->start()) << b->error();
    ASSERT_EQ(b->send("cloud off").answer, "ok");
    ASSERT_EQ(b->send("backup restore " + made).answer, std::string("ok ") + kFirstProfile);
    const auto restored = ledgerOf(*b);
    for (const auto& key : unsent) {
        EXPECT_TRUE(restored.contains(key)) << key;
    }
    EXPECT_EQ(b->quit(), 0);
}

// With the limit set to two devices, a third device of the user is refused with
// "Auth/LimitDevicesPerUser": it stores no user and the server lists two devices; the two go on.
TEST_F(CloudServiceFaultTest, AThirdDevicePastTheLimitIsRefused) {
    ASSERT_EQ(server().control("POST", "/sync/settings", R"({"devicesLimit": 2})").status, 200);
    AppInstance third("C", folder.path() / "c", config());
    ASSERT_TRUE(third.start()) << third.error();
    const std::string refused = third.send("cloud signin " + login_).answer;
    EXPECT_EQ(refused.rfind("error: ", 0), 0u) << refused;
    EXPECT_EQ(third.quit(), 0);
    EXPECT_TRUE(
        storeRows(third.dataFolder(), "SELECT userId FROM `user` WHERE loggedIn = 1").empty());
    EXPECT_TRUE(logged(third, "Auth/LimitDevicesPerUser") ||
                refused.find("device") != std::string::npos)
        << refused;
    EXPECT_EQ(devicesOnServer(server(), userId_).size(), 2u);
    const std::string key = typeExpense(*a, "51.00");
    EXPECT_TRUE(waitUntil([&] { return holds(*b, key, "51.00") && bothIdle(); }));
    expectConverged();
}

// B removed from the user's devices is signed out by its next call ("Auth/DeviceNotAuthorized")
// and its switch goes off; then the user is deleted and A is signed out by its next call
// ("Auth/UserDeleted"). Both keep their ledgers as they were.
TEST_F(CloudServiceFaultTest, ARemovedDeviceAndADeletedUserAreSignedOut) {
    const std::string key = typeExpense(*a, "61.00");
    ASSERT_TRUE(waitUntil([&] { return holds(*b, key, "61.00") && bothIdle(); }));
    const std::string& userId = userId_;
    ASSERT_EQ(server()
                  .control("POST", "/sync/users/" + userId + "/devices/" + deviceOfB_ + "/remove")
                  .status,
              200);
    const auto signedOut = [](AppInstance& instance) {
        const auto status = cloudStatusOf(instance);
        return status.is_object() && !status.value("available", true) &&
               !status.value("enabled", true);
    };
    EXPECT_TRUE(waitUntil([&] { return signedOut(*b); }, 30)) << cloudStatusOf(*b).dump();
    EXPECT_FALSE(signedOut(*a)) << "A's device is still the user's";
    EXPECT_TRUE(logged(*b, "OVCSyncManager: Log out because detect DeviceNotAuthorized error"));

    ASSERT_EQ(server().control("POST", "/sync/users/" + userId + "/delete").status, 200);
    EXPECT_TRUE(waitUntil([&] { return signedOut(*a); }, 30)) << cloudStatusOf(*a).dump();
    EXPECT_TRUE(logged(*a, "OVCSyncManager: Log out because detect UserDeleted error"));
    expectConverged();
    for (AppInstance* instance : {a.get(), b.get()}) {
        EXPECT_EQ(
            storeRows(instance->dataFolder(), "SELECT COUNT(*) FROM `user` WHERE loggedIn = 1"),
            std::vector<std::string>{"0"})
            << instance->name();
    }
}

// The seconds of the latest journal entry of an item in the instance's first profile, "" when
// it cannot be read.
std::string journalSecondOf(const AppInstance& instance, const std::string& key) {
    const auto rows =
        readRows(profileDatabase(instance, kFirstProfile),
                 "SELECT CAST(MAX(systemDate) AS INTEGER) FROM sync WHERE itemId = '" + key + "'");
    return rows && rows->size() == 1 ? (*rows)[0][0] : std::string();
}

// One transaction edited on both sides in one second (both clocks set to it), each edit made
// before either device could take the other's (their pulls refused meanwhile): both end with
// the edit of the device whose identifier is greater.
TEST_F(CloudServiceFaultTest, EditsOfOneSecondOnBothSidesEndAsTheGreaterDevicesEdit) {
    std::string first;
    for (const auto& [key, amount] : ledgerOf(*a)) {
        if (amount == "1.00") {
            first = key;
        }
    }
    ASSERT_FALSE(first.empty()) << ::testing::PrintToString(ledgerOf(*a));
    // Until both have edited, neither pulls the other's edit; a refused pull also ends the
    // iteration before its push.
    arm({{"match", {{"method", "POST"}, {"path", kPullPath}}},
         {"action", "status"},
         {"status", 503},
         {"times", 1000},
         {"body", R"({"message":"Service Unavailable"})"}});
    // Near the server's time: a signature more than 15 minutes off is refused.
    long long second = static_cast<long long>(::time(nullptr)) + 120;
    bool sameSecond = false;
    for (int attempt = 0; attempt < 3 && !sameSecond; ++attempt, second += 30) {
        ASSERT_EQ(a->send("clock set " + std::to_string(second)).answer, "ok");
        ASSERT_EQ(b->send("clock set " + std::to_string(second)).answer, "ok");
        ASSERT_EQ(a->send("txn edit " + first + " 10.00").answer, "ok " + first);
        ASSERT_EQ(b->send("txn edit " + first + " 20.00").answer, "ok " + first);
        sameSecond = journalSecondOf(*a, first) == journalSecondOf(*b, first);
    }
    ASSERT_TRUE(sameSecond);
    server().control("DELETE", "/faults");
    const std::string winner = deviceOfA_ > deviceOfB_ ? "10.00" : "20.00";
    EXPECT_TRUE(waitUntil([&] {
        return holds(*a, first, winner) && holds(*b, first, winner) && bothIdle();
    })) << ledgerOf(*a)[first]
        << " " << ledgerOf(*b)[first] << " " << winner;
    expectConverged();
}


// Alice shares a profile with bob and then takes him off it: bob keeps the copy he had, his
// later expense stays on his device, and nothing of it reaches alice or the server; alice's
// later expense no longer reaches bob.
class CloudServiceFaultShareTest : public CloudServiceFaultTest {
protected:
    CloudServiceFaultShareTest() { startsWithPair_ = false; }

    void TearDown() override {
        CloudServiceFaultTest::TearDown();
        if (!bobId_.empty()) {
            server().control("POST", "/sync/users/" + bobId_ + "/delete");
        }
    }

    // Starts `instance` on its own new folder signed in as `login` through the More tab, its
    // engine on.
    static void startSignedIn(AppInstance& instance, const std::string& login) {
        ASSERT_TRUE(instance.start()) << instance.error();
        ASSERT_TRUE(instance.signIn(CloudServer::userEmail(login), CloudServer::userPassword()))
            << instance.error();
        ASSERT_EQ(instance.send("cloud on").answer, "ok");
    }

    std::string bobId_;
};

TEST_F(CloudServiceFaultShareTest, ARevokedMemberKeepsItsCopyAndItsLaterEditsStayLocal) {
    static int cases = 0;
    login_ = "alice-share-" + std::to_string(++cases);
    const std::string bob = "bob-share-" + std::to_string(cases);
    ASSERT_TRUE(server().makeUser(login_));
    // A member joins with a verified address.
    ASSERT_TRUE(server().makeUser(bob, true));
    a = std::make_unique<AppInstance>("A", folder.path() / "a", config());
    b = std::make_unique<AppInstance>("B", folder.path() / "b", config());
    startSignedIn(*a, login_);
    ASSERT_FALSE(HasFatalFailure());
    userId_ = userIdOf(*a);
    const std::string shared = okValue(a->send("profile add Household").answer);
    ASSERT_FALSE(shared.empty());
    ASSERT_EQ(a->send("profile open " + shared).answer, "ok " + shared);
    const std::string before = typeExpense(*a, "5.00");
    startSignedIn(*b, bob);
    ASSERT_FALSE(HasFatalFailure());
    bobId_ = userIdOf(*b, bob);
    ASSERT_TRUE(waitUntil([&] { return bothIdle(); }))
        << cloudStatusOf(*a).dump() << cloudStatusOf(*b).dump();

    const std::string code = okValue(a->send("cloud share " + shared).answer);
    ASSERT_FALSE(code.empty());
    ASSERT_EQ(b->send("cloud accept " + code + " " + shared).answer, "ok");
    ASSERT_TRUE(waitUntil([&] {
        return b->send("profile open " + shared).answer == "ok " + shared &&
               holds(*b, before, "5.00") && bothIdle();
    })) << cloudStatusOf(*b).dump();

    // A takes bob off once its pull has told it he joined.
    std::string excluded;
    ASSERT_TRUE(waitUntil([&] {
        excluded = a->send("cloud exclude " + bobId_ + " " + shared).answer;
        return excluded == "ok";
    })) << excluded;
    ASSERT_TRUE(waitUntil([&] { return bothIdle(); }))
        << cloudStatusOf(*a).dump() << cloudStatusOf(*b).dump();
    const long long mark = server().requestLogEnd();
    const std::string ofBob = typeExpense(*b, "7.00");
    const std::string ofAlice = typeExpense(*a, "9.00");
    // Some turns of both engines, each asked to sync at every step.
    int turns = 0;
    EXPECT_TRUE(waitUntil([&] { return ++turns > 15 && bothIdle(); }))
        << cloudStatusOf(*a).dump() << cloudStatusOf(*b).dump();
    EXPECT_GE(server().requestsTo(kPushPath, mark), 1) << "bob's engine pushed nothing";

    ASSERT_EQ(b->send("profile open " + shared).answer, "ok " + shared);
    EXPECT_TRUE(holds(*b, before, "5.00")) << "bob lost his copy";
    EXPECT_TRUE(holds(*b, ofBob, "7.00")) << "bob lost his own later expense";
    EXPECT_FALSE(holds(*b, ofAlice, "9.00")) << "alice's later expense reached bob";
    ASSERT_EQ(a->send("profile open " + shared).answer, "ok " + shared);
    EXPECT_TRUE(holds(*a, ofAlice, "9.00"));
    EXPECT_FALSE(holds(*a, ofBob, "7.00")) << "bob's later expense reached alice";
}

// Every device's first profile has one fixed key. Alice's and bob's first profiles are two
// profiles on the server: bob's reaches a device of his outside the program with his expense
// only; alice's, shared with him, arrives on B under the key B chose when accepting, beside
// his own first profile, and what he types into it reaches alice's.
TEST_F(CloudServiceFaultShareTest, TwoUsersFirstProfilesStayApartAndAShareArrivesUnderTheMembersKey) {
    static int cases = 0;
    login_ = "alice-first-" + std::to_string(++cases);
    const std::string bob = "bob-first-" + std::to_string(cases);
    ASSERT_TRUE(server().makeUser(login_));
    // A member joins with a verified address.
    ASSERT_TRUE(server().makeUser(bob, true));
    a = std::make_unique<AppInstance>("A", folder.path() / "a", config());
    b = std::make_unique<AppInstance>("B", folder.path() / "b", config());
    startSignedIn(*a, login_);
    ASSERT_FALSE(HasFatalFailure());
    userId_ = userIdOf(*a);
    startSignedIn(*b, bob);
    ASSERT_FALSE(HasFatalFailure());
    bobId_ = userIdOf(*b, bob);
    ASSERT_EQ(a->send("profile open " + std::string(kFirstProfile)).answer, std::string("ok ") + kFirstProfile);
    ASSERT_EQ(b->send("profile open " + std::string(kFirstProfile)).answer, std::string("ok ") + kFirstProfile);
    const std::string alices = typeExpense(*a, "3.00");
    const std::string bobs = typeExpense(*b, "4.00");
    ASSERT_TRUE(waitUntil([&] { return bothIdle(); }))
        << cloudStatusOf(*a).dump() << cloudStatusOf(*b).dump();

    // Bob's first profile as the server holds it, read by another device of his.
    CloudServiceUser other(server(), folder.path() / "other");
    const auto login = poolLogin(server(), CloudServer::userEmail(bob), CloudServer::userPassword(),
                                 folder.path() / "other");
    ASSERT_TRUE(login) << "the user pool did not sign bob in";
    ASSERT_TRUE(other.signInWithLogin(login->first, login->second));
    const json device = {{"Id", "FFFFFFFF-0000-4000-8000-0000000000B2"},
                         {"Name", "Bob's other"},
                         {"Type", "Linux x86_64"}};
    const auto signedIn = other.call(
        "POST", "/sync/signin",
        json{{"CognitoUserId", userColumnOf(*b, "cognitoUserId", bob)}, {"KestrixUserId", ""}, {"Device", device}}
            .dump());
    ASSERT_EQ(json::parse(signedIn.body, nullptr, false).value("Status", -1), 0) << signedIn.body;
    const auto reply = other.call(
        "POST", "/sync/pull",
        json{{"Profile", {{"ProfileId", kFirstProfile}, {"LastReceivedObjectServerModificationDate", 0}}},
             {"Profiles", json::object()},
             {"Users", json::object()},
             {"Device", device}}
            .dump());
    const json pulled = json::parse(reply.body, nullptr, false);
    ASSERT_TRUE(pulled.is_object() && pulled.value("Status", -1) == 0) << reply.body;
    std::set<std::string> objectIds;
    for (const auto& item : pulled["Response"]["Items"]) objectIds.insert(item.value("ObjectId", ""));
    EXPECT_TRUE(objectIds.contains(bobs)) << "bob's first profile did not reach the server";
    EXPECT_FALSE(objectIds.contains(alices)) << "alice's expense is in bob's first profile";

    // Alice shares her first profile; B joins it under a key of its own.
    const std::string onB = "5EB0B0B0-0000-4000-8000-000000000001";
    const std::string code = okValue(a->send("cloud share " + std::string(kFirstProfile)).answer);
    ASSERT_FALSE(code.empty());
    ASSERT_EQ(b->send("cloud accept " + code + " " + onB).answer, "ok");
    ASSERT_TRUE(waitUntil([&] {
        return b->send("profile open " + onB).answer == "ok " + onB && holds(*b, alices, "3.00") &&
               bothIdle();
    })) << cloudStatusOf(*b).dump();
    EXPECT_FALSE(holds(*b, bobs, "4.00")) << "bob's own expense is in the shared profile";
    const std::string ofBob = typeExpense(*b, "6.00");
    ASSERT_TRUE(waitUntil([&] {
        return a->send("profile open " + std::string(kFirstProfile)).answer == std::string("ok ") + kFirstProfile &&
               holds(*a, ofBob, "6.00") && bothIdle();
    })) << cloudStatusOf(*a).dump() << cloudStatusOf(*b).dump();
    EXPECT_FALSE(holds(*a, bobs, "4.00")) << "bob's first profile reached alice's";

    ASSERT_EQ(b->send("profile open " + std::string(kFirstProfile)).answer, std::string("ok ") + kFirstProfile);
    EXPECT_TRUE(holds(*b, bobs, "4.00")) << "bob lost his first profile's expense";
    EXPECT_FALSE(holds(*b, alices, "3.00"));
    EXPECT_FALSE(holds(*b, ofBob, "6.00"));
}

}  // namespace
}  // namespace orv::testing

namespace orv::testing {
namespace {

// Alice opens her profile's members screen from the profile screen, invites from its share row
// and reads the code the screen shows; bob joins with those digits, and alice's members screen
// then lists him under her, the owner.
TEST_F(CloudServiceFaultShareTest, TheOwnerReadsTheInvitationCodeOnItsScreenAndSeesTheNewMember) {
    static int cases = 0;
    login_ = "alice-screens-" + std::to_string(++cases);
    const std::string bob = "bob-screens-" + std::to_string(cases);
    ASSERT_TRUE(server().makeUser(login_));
    ASSERT_TRUE(server().makeUser(bob, true));
    a = std::make_unique<AppInstance>("A", folder.path() / "a", config());
    b = std::make_unique<AppInstance>("B", folder.path() / "b", config());
    startSignedIn(*a, login_);
    ASSERT_FALSE(HasFatalFailure());
    userId_ = userIdOf(*a);
    const std::string shared = okValue(a->send("profile add Household").answer);
    ASSERT_FALSE(shared.empty());
    ASSERT_EQ(a->send("profile open " + shared).answer, "ok " + shared);
    const std::string before = typeExpense(*a, "5.00");
    startSignedIn(*b, bob);
    ASSERT_FALSE(HasFatalFailure());
    bobId_ = userIdOf(*b, bob);
    ASSERT_TRUE(waitUntil([&] { return bothIdle(); })) << cloudStatusOf(*a).dump() << cloudStatusOf(*b).dump();

    for (const std::string& id : {std::string("tab.4"), std::string("more.profile"),
                                  std::string("profiles.editor.Household"), std::string("profile.share")}) {
        ASSERT_TRUE(a->advanceUntil([&] { return a->shows(id); })) << id;
        ASSERT_EQ(a->send("tap " + id).answer, "ok") << id;
    }
    ASSERT_TRUE(a->advanceUntil([&] { return a->shows("members.share"); })) << "the owner has the share row";
    EXPECT_FALSE(a->shows("members.leave")) << "the owner has no leave row";
    EXPECT_FALSE(a->shows("members.row.1")) << "nobody joined yet";
    ASSERT_EQ(a->send("tap members.share").answer, "ok");
    std::string grouped;
    ASSERT_TRUE(a->advanceUntil([&] {
        grouped = shownText(*a, "share.code").value_or("");
        return !grouped.empty();
    })) << "the code screen showed no code";
    ASSERT_EQ(grouped.size(), 17u) << grouped;
    std::string code;
    for (size_t at = 0; at < grouped.size(); ++at) {
        if (at % 5 < 2) {
            code += grouped[at];
        } else {
            EXPECT_EQ(grouped[at], at % 5 == 3 ? '-' : ' ') << grouped;
        }
    }
    EXPECT_EQ(code.find_first_not_of("0123456789"), std::string::npos) << grouped;
    EXPECT_TRUE(a->shows("share.qr"));

    ASSERT_EQ(b->send("cloud accept " + code + " " + shared).answer, "ok");
    ASSERT_TRUE(waitUntil([&] {
        return b->send("profile open " + shared).answer == "ok " + shared && holds(*b, before, "5.00") && bothIdle();
    })) << cloudStatusOf(*b).dump();
    // Back on the members screen the owner's next pull lists bob.
    ASSERT_EQ(a->send("tap share.back").answer, "ok");
    ASSERT_TRUE(waitUntil([&] { return a->shows("members.row.1"); })) << "bob did not join the list";
    const std::string tree = a->send("tree").answer;
    EXPECT_NE(tree.find("(owner)"), std::string::npos) << "the owner's row is marked";
}

}  // namespace
}  // namespace orv::testing
