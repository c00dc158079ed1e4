// Sharing on orvane-cloud, two measures in one program, each against its floor in the same run.
//
// BM_ShareCodes, in process: 1,000 codes issued by their profiles' owner (GET /api/sync/share,
// signed, on a kept-alive connection) and each accepted by a member (POST /api/sync/share),
// against the bare SQL those two requests run on the same store (the statements of the issue
// and of the acceptance, each request's in one transaction, for as many other profiles of the
// owner). "ratio" is the requests' time over the SQL's (the goal is 3 or less).
//
// BM_SharedProfileConverge: two instances of the program, two users of orvane-cloud (its own
// process, HTTPS): the owner on A shares its first profile by code, the member on B accepts it
// and opens its copy; both synchronised. A's profile then gains 10,000 payees with their
// journal entries while it is not running (written into its database with plain SQLite, as a
// long offline session leaves them), and A starts again: its engine pushes them page by page
// into the shared profile, B pulls and applies them. Timed from A's start until B's copy holds
// every payee. Both virtual clocks follow the wall clock (the server refuses a request signed
// more than 15 minutes ahead of it). The floor: a plain copy of those rows over the same
// server: their INSERT statements as SQL text put as one object in the object store with the
// member's credentials, fetched again the same way, and run in one transaction on a copy of
// B's database. "ratio" is the channel's time over the floor's (the goal is 5 or less).

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/testing/TwoInstances/AppInstance.h"
#include "app/testing/TwoInstances/CloudServer.h"
#include "app/testing/TwoInstances/CloudServiceUser.h"
#include "bench/BenchHttpsConnection.h"
#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "bench/BenchTwoInstances.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "server/common/CloudServer.h"
#include "server/identity/IdentityService.h"
#include "server/objects/ObjectService.h"
#include "server/push/PushService.h"
#include "server/store/Digest.h"
#include "server/store/SqlStore.h"
#include "server/store/SqlValue.h"
#include "server/sync/SyncService.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kSharingOwner = "sharing-bench-owner";
constexpr const char* kSharingMember = "sharing-bench-member";
constexpr const char* kShareBenchPool = "local-1:00000000-0000-4000-8000-0000000000c5";
constexpr const char* kShareBenchBucket = "orvane-share-bench";
constexpr int kShareCodes = 1000;
const std::vector<std::string> kInterfaceHeaders = {
    "Content-Type: application/json", "X-App-Version: 2.4", "X-App-Platform: iOS"};

// A test login's user as a device signs it in: its credentials and identity id; empty
// credentials when a step failed.
struct BenchUser {
    json credentials;
    std::string identityId;
};

class SignedConnection {
public:
    explicit SignedConnection(const std::string& caFile) : connection_(caFile) {}
    long perform(const std::string& url, const BenchUser* user, std::vector<std::string> headers,
                 const std::string* body = nullptr) {
        if (user != nullptr) {
            headers.push_back("x-amz-security-token: " + user->credentials["SessionToken"].get<std::string>());
            connection_.signWith(user->credentials["AccessKeyId"].get<std::string>() + ":" +
                                 user->credentials["SecretKey"].get<std::string>());
        } else {
            connection_.signWith("");
        }
        connection_.setHeaders(headers);
        return connection_.perform(url, body);
    }
    json reply() const { return json::parse(connection_.reply(), nullptr, false); }

private:
    orv::bench::BenchHttpsConnection connection_;
};

BenchUser signedInUser(SignedConnection& connection, const std::string& url, const std::string& subject) {
    BenchUser user;
    const json logins = {{"test.orvane-cloud", subject}};
    std::string body = json{{"IdentityPoolId", kShareBenchPool}, {"Logins", logins}}.dump();
    if (connection.perform(url + "/", nullptr,
                           {"Content-Type: application/x-amz-json-1.1", "X-Amz-Target: AWSCognitoIdentityService.GetId"},
                           &body) != 200) {
        return user;
    }
    const std::string identityId = connection.reply().value("IdentityId", "");
    body = json{{"IdentityId", identityId}, {"Logins", logins}}.dump();
    if (connection.perform(url + "/", nullptr,
                           {"Content-Type: application/x-amz-json-1.1",
                            "X-Amz-Target: AWSCognitoIdentityService.GetCredentialsForIdentity"},
                           &body) != 200) {
        return user;
    }
    BenchUser made{connection.reply()["Credentials"], identityId};
    body = json{{"CognitoUserId", subject},
                {"KestrixUserId", "kx"},
                {"Device", {{"Id", "D-" + subject}, {"Name", subject}, {"Type", "Linux"}}}}
               .dump();
    if (connection.perform(url + "/api/sync/signin", &made, kInterfaceHeaders, &body) != 200 ||
        connection.reply().value("Status", -1) != 0) {
        return user;
    }
    return made;
}

// The owner's profiles "<prefix>0".."<prefix>N-1", pushed as a device makes them.
bool pushProfiles(SignedConnection& connection, const std::string& url, const BenchUser& owner,
                  const std::string& prefix) {
    json profiles = json::array();
    for (int i = 0; i < kShareCodes; ++i) {
        profiles.push_back({{"ProfileId", prefix + std::to_string(i)},
                            {"Profile", R"({"name":"Shared"})"},
                            {"EncryptedBackupUID", json::object()},
                            {"LocalModificationDate", 1700000000000},
                            {"LocalRestoreDate", 1700000000000},
                            {"SyncAction", 1},
                            {"Version", 1}});
    }
    const std::string body = json{{"Profiles", profiles},
                                  {"ProfileId", prefix + "0"},
                                  {"Items", json::array()},
                                  {"UploadedFiles", json::object()},
                                  {"Device", {{"Id", "D-" + std::string(kSharingOwner)}}}}
                                 .dump();
    return connection.perform(url + "/api/sync/push", &owner, kInterfaceHeaders, &body) == 200 &&
           connection.reply().value("Status", -1) == 0;
}

// The statements the issue of a code and its acceptance run, each in one transaction of its
// own, as the service runs them for a caller already found: answers whether both did what
// they should.
bool bareIssueAndAccept(orvc::SqlStore& store, const std::string& profileId, const std::string& ownerId,
                        const std::string& memberId, const std::string& memberName, const std::string& code,
                        std::int64_t now) {
    const std::string digest = orvc::hexLower(orvc::sha256(code));
    bool issued = false;
    store.transaction([&](orvc::SqlTransaction& tx) {
        const auto named = tx.query("SELECT profile_id FROM sync_profile_names WHERE user_id = $1 AND local_id = $2",
                                    {ownerId, profileId});
        if (named.empty() ||
            tx.query("SELECT 1 FROM sync_profiles WHERE profile_id = $1 AND owner_id = $2", {profileId, ownerId})
                .empty()) {
            return;
        }
        tx.exec("UPDATE sync_profiles SET chain_token = chain_token WHERE profile_id = $1", {profileId});
        tx.exec("DELETE FROM sync_share_codes WHERE profile_id = $1 AND used_at = 0", {profileId});
        issued = tx.exec("INSERT INTO sync_share_codes (code_digest, profile_id, owner_id, expires_at) "
                         "VALUES ($1, $2, $3, $4) ON CONFLICT (code_digest) DO UPDATE SET "
                         "profile_id = excluded.profile_id, owner_id = excluded.owner_id, "
                         "expires_at = excluded.expires_at, used_at = 0 "
                         "WHERE sync_share_codes.used_at <> 0 OR sync_share_codes.expires_at <= $5",
                         {digest, profileId, ownerId, now + 86400, now}) == 1;
    });
    bool joined = false;
    store.transaction([&](orvc::SqlTransaction& tx) {
        tx.exec("UPDATE sync_users SET deleted = deleted WHERE user_id = $1", {memberId});
        tx.exec("UPDATE sync_share_codes SET used_at = used_at WHERE code_digest = $1", {digest});
        tx.exec("DELETE FROM sync_share_failures WHERE user_id = $1 AND failed_at <= $2", {memberId, now - 3600});
        if (orvc::sqlInt(tx.query("SELECT COUNT(*) FROM sync_share_failures WHERE user_id = $1", {memberId})[0][0]) >= 10) {
            return;
        }
        const auto found = tx.query(
            "SELECT c.profile_id, c.expires_at, c.used_at, p.owner_id FROM "
            "sync_share_codes c JOIN sync_profiles p ON p.profile_id = c.profile_id "
            "WHERE c.code_digest = $1",
            {digest});
        if (found.empty() || orvc::sqlInt(found[0][2]) != 0 || orvc::sqlInt(found[0][1]) <= now) return;
        tx.exec("UPDATE sync_profiles SET chain_token = chain_token WHERE profile_id = $1", {profileId});
        if (!tx.query("SELECT 1 FROM sync_profiles WHERE profile_id = $1 AND (owner_id = $2 OR "
                      "EXISTS (SELECT 1 FROM sync_members WHERE sync_members.profile_id = $1 AND "
                      "sync_members.user_id = $2))",
                      {profileId, memberId})
                 .empty()) {
            return;
        }
        tx.query("SELECT profile_id FROM sync_profile_names WHERE user_id = $1 AND local_id = $2",
                 {memberId, memberName});
        tx.query("SELECT COUNT(*) FROM sync_members WHERE profile_id = $1", {profileId});
        tx.exec("INSERT INTO sync_members (profile_id, user_id, joined_at) VALUES ($1, $2, $3)",
                {profileId, memberId, now});
        tx.exec("DELETE FROM sync_profile_names WHERE profile_id = $1 AND user_id = $2", {profileId, memberId});
        tx.exec("INSERT INTO sync_profile_names (user_id, local_id, profile_id, owned) VALUES ($1, $2, $3, 0)",
                {memberId, memberName, profileId});
        tx.exec("UPDATE sync_share_codes SET used_at = $1 WHERE code_digest = $2", {now, digest});
        const auto date =
            tx.query("SELECT server_modification_date FROM sync_profiles WHERE profile_id = $1", {profileId});
        tx.exec("UPDATE sync_profiles SET server_modification_date = $1 WHERE profile_id = $2",
                {orvc::sqlInt(date[0][0]) + 1, profileId});
        joined = true;
    });
    return issued && joined;
}

void BM_ShareCodes(benchmark::State& state) {
    const auto folder = fs::temp_directory_path() / ("orvane-share-bench-" + orvc::hexLower(orvc::randomBytes(6)));
    {
        orvc::ServerOptions options;
        options.dataDir = folder;
        orvc::CloudServer server(options);
        const auto store = orvc::SqlStore::open("", folder);
        orvc::IdentityPoolSettings identitySettings;
        identitySettings.poolId = kShareBenchPool;
        identitySettings.allowTestLogins = true;
        orvc::IdentityService identity(*store, server.clock(), identitySettings, folder);
        identity.registerWith(server);
        orvc::ObjectService objects(*store, server.clock(), folder, {kShareBenchBucket});
        objects.registerWith(server);
        orvc::PushService push(*store, server.clock());
        push.registerWith(server);
        orvc::SyncSettings settings;
        orvc::SyncPeers peers;
        peers.objects = &objects;
        peers.bucket = kShareBenchBucket;
        peers.push = &push;
        peers.dataDir = folder;
        orvc::SyncService sync(*store, server.clock(), settings, peers);
        sync.registerWith(server);
        server.start();
        const std::string url = server.url();
        SignedConnection connection(server.caFile().string());
        const BenchUser owner = signedInUser(connection, url, kSharingOwner);
        const BenchUser member = signedInUser(connection, url, kSharingMember);
        double requestSeconds = 0;
        double sqlSeconds = 0;
        int iteration = 0;
        if (owner.credentials.is_null() || member.credentials.is_null()) {
            state.SkipWithError("the users were not signed in");
        }
        for (auto _ : state) {
            if (owner.credentials.is_null()) break;
            // Fresh profiles each iteration: those the requests share, and those of the SQL.
            const std::string viaRequests = "R" + std::to_string(iteration) + "-";
            const std::string viaSql = "S" + std::to_string(iteration) + "-";
            ++iteration;
            if (!pushProfiles(connection, url, owner, viaRequests) || !pushProfiles(connection, url, owner, viaSql)) {
                state.SkipWithError("the owner's profiles were not pushed");
                break;
            }
            bool right = true;
            auto start = orv::bench::BenchClock::now();
            for (int i = 0; i < kShareCodes && right; ++i) {
                const std::string profileId = viaRequests + std::to_string(i);
                right = connection.perform(url + "/api/sync/share?ProfileId=" + profileId, &owner,
                                           kInterfaceHeaders) == 200;
                const std::string code = right ? connection.reply()["Response"].value("Code", "") : "";
                const std::string body = json{{"Code", code}, {"ProfileId", "L-" + profileId}}.dump();
                right = right && !code.empty() &&
                        connection.perform(url + "/api/sync/share", &member, kInterfaceHeaders, &body) == 200 &&
                        connection.reply().value("Status", -1) == 0;
            }
            const double requests = orv::bench::secondsFrom(start);
            if (!right) {
                state.SkipWithError("an issue or acceptance was refused");
                break;
            }
            const std::int64_t now = server.clock().nowSeconds();
            start = orv::bench::BenchClock::now();
            for (int i = 0; i < kShareCodes && right; ++i) {
                const std::string profileId = viaSql + std::to_string(i);
                char code[16];
                std::snprintf(code, sizeof code, "%08d", 10'000'000 + iteration * kShareCodes + i);
                right = bareIssueAndAccept(*store, profileId, owner.identityId, member.identityId, "L-" + profileId,
                                           code, now);
            }
            const double bare = orv::bench::secondsFrom(start);
            if (!right) {
                state.SkipWithError("the bare statements did not share a profile");
                break;
            }
            requestSeconds += requests;
            sqlSeconds += bare;
            state.SetIterationTime(requests);
        }
        if (iteration > 0 && sqlSeconds > 0) {
            state.counters["requests_ms"] = requestSeconds * 1000 / iteration;
            state.counters["sql_ms"] = sqlSeconds * 1000 / iteration;
            state.counters["ratio"] = requestSeconds / sqlSeconds;
        }
        server.stop();
        server.wait();
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}
BENCHMARK(BM_ShareCodes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);


// MARK: Two instances converging on a shared profile

constexpr int kSharedEntries = 10'000;
constexpr const char* kConvergeOwner = "sharing-converge-owner";
constexpr const char* kConvergeMember = "sharing-converge-member";

// The engine of the instance is on, has ended an iteration that succeeded and runs none, and
// none is asked for.
bool sharedIdle(orv::testing::AppInstance& instance) {
    const auto reply = instance.send("cloud status");
    if (reply.answer.rfind("ok {", 0) != 0) {
        return false;
    }
    const auto status = json::parse(reply.answer.substr(3), nullptr, false);
    return status.is_object() && status.value("active", false) && !status.value("running", true) &&
           !status.value("needsSynchronize", true) && status.value("status", 0) == 1;
}

// Moves both virtual clocks to the wall clock's second and asks both engines to sync, every
// 20 ms, until `done` holds or `wallSeconds` passed. A clock already past that second stays.
bool stepBothOnTheWallClock(orv::testing::AppInstance& a, orv::testing::AppInstance& b,
                            const std::function<bool()>& done, double wallSeconds) {
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(static_cast<long>(wallSeconds * 1000));
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        const std::string second = std::to_string(static_cast<long long>(std::floor(
            std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count())));
        for (orv::testing::AppInstance* instance : {&a, &b}) {
            instance->send("clock set " + second);
            instance->send("cloud sync");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Whether the instance lists the profile `key` and it is not arriving any more.
bool listsArrived(orv::testing::AppInstance& instance, const std::string& key) {
    const auto reply = instance.send("profiles");
    for (const auto& line : reply.lines) {
        if (line.rfind(key + "\t", 0) == 0) {
            return line.size() < 8 || line.substr(line.size() - 8) != "\tloading";
        }
    }
    return false;
}

fs::path profileDatabaseOf(const orv::testing::AppInstance& instance, const std::string& key) {
    return instance.dataFolder() / "Documents" / ("." + key) / "database.sql";
}

// A and B signed in as the owner and the member, A's first profile shared with B and open on
// both, both engines idle. The key B knows the profile by; "" with `failure` said.
std::string shareFirstProfile(orv::testing::AppInstance& a, orv::testing::AppInstance& b,
                              std::string& failure) {
    using orv::testing::CloudServer;
    const std::pair<orv::testing::AppInstance*, const char*> users[] = {{&a, kConvergeOwner},
                                                                        {&b, kConvergeMember}};
    for (const auto& [instance, login] : users) {
        if (!instance->start()) {
            failure = instance->name() + " did not start: " + instance->error();
            return "";
        }
        const std::string signedIn = instance->send("cloud signin " + CloudServer::userEmail(login) + " " +
                                                    CloudServer::userPassword()).answer;
        const std::string on = instance->send("cloud on").answer;
        if (signedIn != "ok" || on != "ok") {
            failure = instance->name() + " was not signed in: " + signedIn + " / " + on;
            return "";
        }
    }
    if (!stepBothOnTheWallClock(a, b, [&] { return sharedIdle(a) && sharedIdle(b); }, 120)) {
        failure = "the pair did not settle";
        return "";
    }
    const std::string shared = a.send(std::string("cloud share ") + orv::bench::kTwoInstancesFirstProfile).answer;
    if (shared.rfind("ok ", 0) != 0) {
        failure = "no code: " + shared;
        return "";
    }
    const std::string key = fnd::makeUUIDString();
    const std::string accepted = b.send("cloud accept " + shared.substr(3) + " " + key).answer;
    if (accepted != "ok") {
        failure = "the code was refused: " + accepted;
        return "";
    }
    if (!stepBothOnTheWallClock(a, b, [&] { return listsArrived(b, key) && sharedIdle(a) && sharedIdle(b); },
                                300) ||
        b.send("profile open " + key).answer != "ok " + key ||
        !stepBothOnTheWallClock(a, b, [&] { return sharedIdle(a) && sharedIdle(b); }, 120)) {
        failure = "B did not receive the shared profile";
        return "";
    }
    return key;
}

void BM_SharedProfileConverge(benchmark::State& state) {
    using orv::testing::AppInstance;
    using orv::testing::CloudServer;
    double channelSeconds = 0;
    double floorSeconds = 0;
    int64_t received = 0;
    for (auto _ : state) {
        fnd::testing::TemporaryFolder folder;
        CloudServer server(CloudServer::Store::SQLite);
        if (server.url().empty()) {
            state.SkipWithError(("the server did not start: " + server.startError()).c_str());
            break;
        }
        const auto config = server.writeClientConfig("cloud-service");
        if (!config || !server.makeUser(kConvergeOwner) || !server.makeUser(kConvergeMember, true)) {
            state.SkipWithError("the server made no configuration or users");
            break;
        }
        AppInstance a("A", folder.path() / "a", *config);
        AppInstance b("B", folder.path() / "b", *config);
        std::string failure;
        const std::string onB = shareFirstProfile(a, b, failure);
        if (onB.empty()) {
            state.SkipWithError(failure.c_str());
            break;
        }
        // A, not running, gains the payees, dated a minute ahead of its last sent mark; B's
        // copy before them is the floor's.
        if (a.quit() != 0) {
            state.SkipWithError("A did not stop");
            break;
        }
        const std::string sql = orv::bench::payeesSql(kSharedEntries, static_cast<double>(::time(nullptr)) + 60);
        if (!orv::bench::runSqlInOneTransaction(orv::bench::firstProfileDatabaseOf(a), sql)) {
            state.SkipWithError("the payees could not be written");
            break;
        }
        const fs::path onBDatabase = profileDatabaseOf(b, onB);
        const int64_t before = orv::bench::countOf(onBDatabase, "SELECT COUNT(*) FROM payee");
        const fs::path floorDatabase = folder.path() / "floor.sql";
        if (before < 0 || !orv::bench::copyDatabase(onBDatabase, floorDatabase)) {
            state.SkipWithError("B's copy could not be read");
            break;
        }
        const double floor = orv::bench::plainCopyThroughObjectStore(
            server, kConvergeMember, sql, folder.path() / "floor", floorDatabase, failure);
        if (floor <= 0) {
            state.SkipWithError(("the plain copy failed: " + failure).c_str());
            break;
        }
        floorSeconds += floor;

        const auto start = orv::bench::BenchClock::now();
        if (!a.start()) {
            state.SkipWithError("A did not start again");
            break;
        }
        const bool converged = stepBothOnTheWallClock(
            a, b,
            [&] {
                return orv::bench::countOf(onBDatabase, "SELECT COUNT(*) FROM payee") >=
                       before + kSharedEntries;
            },
            3600);
        const double seconds = orv::bench::secondsFrom(start);
        received = orv::bench::countOf(onBDatabase, "SELECT COUNT(*) FROM payee") - before;
        a.quit();
        b.quit();
        if (!converged) {
            state.SkipWithError(("B's copy got " + std::to_string(received) + " payees of " +
                                 std::to_string(kSharedEntries)).c_str());
            break;
        }
        channelSeconds += seconds;
        state.SetIterationTime(seconds);
    }
    orv::bench::reportConvergence(state, received, channelSeconds, floorSeconds);
}
BENCHMARK(BM_SharedProfileConverge)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

ORVANE_BENCH_MAIN(sharing_bench) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const int status = orv::bench::runBenchmarks(argc, argv);
    curl_global_cleanup();
    return status;
}
