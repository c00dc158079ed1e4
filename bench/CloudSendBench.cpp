// The cloud channel's outgoing path at 100,000 journal entries (payee edits) of the open
// profile: the engine's push step (OVCSyncManager::pushChanges) page after page of 100 entries
// from the stored mark, as the pull hands it the page and the chain token: the key request,
// the request built from the page's last change of each object, the signed push to the sync
// interface of orvane-cloud in process (HTTPS on loopback, SQLite store) and the marks stored.
// The floor, in the same run: plain SQLite inserting the same journal rows with a prepared
// statement, one transaction per 100. "ratio" is the push path's time over the floor's (the
// goal is 3 or less).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/core/journal/SyncLogic.h"
#include "app/core/model/ModelClasses.h"
#include "app/core/model/UserAccount.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/DatabaseTemplate.h"
#include "app/domain/ledger/accounts/AccountLogicRegistry.h"
#include "app/domain/ledger/accounts/UserAccountSyncLogic.h"
#include "app/domain/sync/cloud/api/CloudAccountSession.h"
#include "app/domain/sync/cloud/api/OVAPIClient.h"
#include "app/domain/sync/cloud/api/OVAPIDevice.h"
#include "app/domain/sync/cloud/api/OVAPILoggingFilter.h"
#include "app/domain/sync/cloud/api/OVAPIRegion.h"
#include "app/domain/sync/cloud/api/OVCDeviceParameters.h"
#include "app/domain/sync/cloud/api/OVSyncAPIProfile.h"
#include "app/domain/sync/cloud/api/OVSyncAPIProfileSyncInfo.h"
#include "app/domain/sync/cloud/api/OVSyncAPIPullRequest.h"
#include "app/domain/sync/cloud/api/OVSyncAPIPushRequest.h"
#include "app/domain/sync/cloud/api/OVSyncAPISigninRequest.h"
#include "app/domain/sync/cloud/api/OVSyncAPIUser.h"
#include "app/domain/sync/cloud/api/testing/CloudApiTesting.h"
#include "app/domain/sync/cloud/engine/OVCSyncIterationState.h"
#include "app/domain/sync/cloud/engine/OVCSyncManager.h"
#include "app/domain/sync/cloud/store/OVCProfileSyncRecord.h"
#include "app/domain/sync/cloud/store/OVCSyncLocalStore.h"
#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "platform/aws/APIGatewayClient.h"
#include "platform/aws/CognitoCredentialsProvider.h"
#include "platform/aws/ServiceConfiguration.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/TimeZone.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "server/common/CloudServer.h"
#include "server/identity/IdentityService.h"
#include "server/objects/ObjectService.h"
#include "server/push/PushService.h"
#include "server/store/Digest.h"
#include "server/store/SqlStore.h"
#include "server/sync/SyncService.h"

namespace {

// Measures journal pushes against a bare SQLite insert of the same rows. BM_CloudSend starts the
// server, signs in for a user id, has fillJournal write the rows and only then opens the profile's
// database. A first push makes the profile known, a pull fetches its chain token, and the page
// loop runs on the engine's processing queue while the benchmark's thread runs the main queue. The
// keys made by fillJournal are shared with cloudSendFloor, so both sides write identical item ids.
// A failure at any checked step ends in SkipWithError instead of a ratio.
constexpr int kCloudSendEntries = 100'000;
// Used for the journal page and for the floor's transaction alike: 100,000 / 100 gives 1,000
// pushes against 1,000 commits. Changing it moves both sides together.
constexpr int kCloudSendPage = 100;
// The identity service and the credentials provider both get this id, and the two have to agree.
constexpr const char* kCloudSendPool = "local-1:00000000-0000-4000-8000-0000000000c5";
constexpr const char* kCloudSendBucket = "orvane-cloud-send-bench";
// Base of the journal dates. With ten rows a second, row 99,999 gets 1,765,000,000 + 9,999 =
// 1,765,009,999.
constexpr double kCloudSendFirstSecond = 1'765'000'000;

// Supplies one fixed login for the credentials provider. It goes with allowTestLogins in the
// identity settings, and the sign-in request names the same bench-alice.
class CloudSendLogins : public aws::IdentityProviderManager {
public:
    std::map<std::string, std::string> logins() override {
        return {{"test.orvane-cloud", "bench-alice"}};
    }
};

// Builds the device description for the requests sent directly. The engine is later given the same
// identifier, name and type, so direct requests and engine pushes name one device; change them
// together.
std::shared_ptr<orv::OVAPIDevice> cloudSendDevice() {
    auto parameters = std::make_shared<orv::OVCDeviceParameters>();
    parameters->deviceIdentifier = "BENCH-A1";
    parameters->deviceName = "Bench";
    parameters->deviceType = "Linux x86_64";
    return std::make_shared<orv::OVAPIDevice>(
        parameters, std::make_shared<orv::OVAPIRegion>("en_GB", "en",
                                                       fnd::TimeZone::timeZoneForSecondsFromGMT(0)));
}

// Turns the callback into a blocking call. The calling thread runs no queue while it waits, so the
// completion has to come from another thread, and there is no timeout. A failed or null response
// is returned as it is, for the caller to check.
std::shared_ptr<orv::OVAPIResponse> cloudSendWait(orv::OVAPIClient& client,
                                                  std::shared_ptr<orv::OVAPIRequestProtocol> request) {
    // A promise can't be copied, but a callback may be; the shared pointer lets each copy of the
    // lambda reach the same promise and keeps it alive until the reply.
    auto done = std::make_shared<std::promise<std::shared_ptr<orv::OVAPIResponse>>>();
    auto reply = done->get_future();
    client.sendRequest(request, [done](const auto& response) { done->set_value(response); });
    return reply.get();
}

// The payees and their journal rows, written at once before the timing.
bool fillJournal(const std::filesystem::path& database, std::vector<std::string>& keys) {
    sqlite3* db = nullptr;
    if (sqlite3_open(database.c_str(), &db) != SQLITE_OK) return false;
    // One transaction around all 200,000 inserts; without it each insert would commit by itself.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* payee = nullptr;
    sqlite3_stmt* entry = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO payee (primaryKey, name) VALUES (?1, ?2)", -1, &payee,
                       nullptr);
    // The journal row's itemId is the payee's primary key, so both statements get the same string
    // as ?1.
    sqlite3_prepare_v2(db,
                       "INSERT INTO sync (itemId, tableName, action, systemDate, syncCount, "
                       "sourceID) VALUES (?1, 'payee', 2, ?2, ?3, 'APP')",
                       -1, &entry, nullptr);
    // A failed prepare leaves its statement null, so ok starts false, the loop is skipped and
    // nothing is committed.
    bool ok = payee && entry;
    for (int i = 0; ok && i < kCloudSendEntries; ++i) {
        keys.push_back(fnd::makeUUIDString());
        const std::string name = "Payee " + std::to_string(i);
        // SQLITE_STATIC makes no copy, so the key's bytes must stay put until the steps below;
        // keys is not changed between here and there.
        sqlite3_bind_text(payee, 1, keys.back().c_str(), -1, SQLITE_STATIC);
        // The name dies at the end of each pass, so SQLite takes its own copy.
        sqlite3_bind_text(payee, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(entry, 1, keys.back().c_str(), -1, SQLITE_STATIC);
        // Ten entries a second, as a burst of edits makes them.
        sqlite3_bind_double(entry, 2, kCloudSendFirstSecond + i / 10);
        sqlite3_bind_int(entry, 3, i);
        ok = sqlite3_step(payee) == SQLITE_DONE && sqlite3_step(entry) == SQLITE_DONE;
        sqlite3_reset(payee);
        sqlite3_reset(entry);
    }
    // Both statements are finalized before the close, because sqlite3_close refuses a connection
    // that still has statements. Finalizing a null one does nothing.
    sqlite3_finalize(payee);
    sqlite3_finalize(entry);
    // After a failure the COMMIT is not reached, and closing the connection rolls the open
    // transaction back, so the journal is filled completely or not at all.
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// The floor: the same journal rows into plain SQLite, one transaction per page.
double cloudSendFloor(const std::vector<std::string>& keys, const std::filesystem::path& file) {
    // The clock starts before the open, so creating the file and its table counts towards the
    // floor.
    const auto start = orv::bench::BenchClock::now();
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    // With WAL and synchronous=FULL the log is synced at each commit, so the floor pays for
    // durability once per 100 rows.
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; CREATE TABLE sync (itemId "
                 "TEXT PRIMARY KEY NOT NULL, tableName TEXT, action INTEGER, systemDate DOUBLE, "
                 "syncCount INTEGER, sourceID TEXT)",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO sync VALUES (?1, 'payee', 2, ?2, ?3, 'APP')", -1, &insert,
                       nullptr);
    for (int first = 0; first < kCloudSendEntries; first += kCloudSendPage) {
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        // The second bound matters only if the entry count stops being a multiple of the page
        // size.
        for (int i = first; i < first + kCloudSendPage && i < kCloudSendEntries; ++i) {
            // The index is unchecked: keys must hold kCloudSendEntries strings, which a successful
            // fillJournal gives.
            sqlite3_bind_text(insert, 1, keys[i].c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_double(insert, 2, kCloudSendFirstSecond + i / 10);
            sqlite3_bind_int(insert, 3, i);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(insert);
    // Closing the last connection moves the WAL into the database file and removes the side files,
    // so that work is timed too and the caller has one file to delete.
    sqlite3_close(db);
    return orv::bench::secondsFrom(start);
}

void BM_CloudSend(benchmark::State& state) {
    // The random suffix keeps runs side by side out of each other's folders.
    const auto folder = std::filesystem::temp_directory_path() /
                        ("orvane-cloud-send-bench-" + orvc::hexLower(orvc::randomBytes(6)));
    std::filesystem::create_directories(folder);
    // The root is set before anything asks the sandbox for a path, so the profile's files land in
    // this run's folder.
    fnd::Sandbox::setRoot(folder / "data");
    orv::registerModelClasses();
    orv::SyncLogic::registerLogic();
    orv::registerAccountLogics();
    orv::SettingsHandler::registerWithProfileDatabases();

    orvc::ServerOptions options;
    options.dataDir = folder / "server";
    std::filesystem::create_directories(options.dataDir);
    orvc::CloudServer server(options);
    const auto store = orvc::SqlStore::open("", options.dataDir);
    orvc::IdentityPoolSettings identitySettings;
    identitySettings.poolId = kCloudSendPool;
    identitySettings.allowTestLogins = true;
    orvc::IdentityService identity(*store, server.clock(), identitySettings, options.dataDir);
    identity.registerWith(server);
    orvc::ObjectService objects(*store, server.clock(), options.dataDir, {kCloudSendBucket});
    objects.registerWith(server);
    orvc::PushService push(*store, server.clock());
    push.registerWith(server);
    // The peers are plain pointers to objects and push. Both are declared before sync, so they are
    // destroyed after it.
    orvc::SyncPeers peers;
    peers.objects = &objects;
    peers.bucket = kCloudSendBucket;
    peers.push = &push;
    peers.dataDir = options.dataDir;
    orvc::SyncService sync(*store, server.clock(), orvc::SyncSettings{}, peers);
    sync.registerWith(server);
    server.start();
    {
        // Credentials are fetched from the server's root address, while the API client below uses
        // the /api path; both get the server's CA file for HTTPS.
        const aws::ServiceEndpoint root{server.url(), server.caFile().string()};
        auto credentials = std::make_shared<aws::CognitoCredentialsProvider>(
            aws::RegionType::Local1, kCloudSendPool, std::make_shared<CloudSendLogins>(), root);
        auto client = std::make_shared<orv::OVAPIClient>(
            std::make_shared<aws::APIGatewayClient>(std::make_shared<aws::ServiceConfiguration>(
                aws::RegionType::Local1,
                aws::ServiceEndpoint{server.url() + "/api", server.caFile().string()},
                credentials)),
            nullptr, nullptr, std::make_shared<orv::OVAPILoggingFilter>());
        auto signin = std::dynamic_pointer_cast<orv::OVSyncAPISigninResponse>(cloudSendWait(
            *client, std::make_shared<orv::OVSyncAPISigninRequest>("bench-alice", "kx", cloudSendDevice())));
        // The checks run from the outside in, so the user id can be dereferenced below without
        // another test.
        if (!signin || signin->isFailed() || !signin->user() || !signin->user()->userId()) {
            state.SkipWithError("the sign-in failed");
            server.stop();
            server.wait();
            std::filesystem::remove_all(folder);
            return;
        }
        const std::string userId = *signin->user()->userId();

        // The profile list with the open profile, made from the template.
        auto accounts = orv::AccountDataProvider::create();
        auto profiles = accounts ? std::dynamic_pointer_cast<orv::UserAccountSyncLogic>(
                                       accounts->accountLogic())
                                 : nullptr;
        auto profile = orv::UserAccount::create();
        profile->setName("Bench");
        profile->setIsLast(true);
        const bool listed = profiles && profiles->addAccount(profile, false, true);
        const std::string key = profile->primaryKey();
        const auto database = fnd::Sandbox::documents() / ("." + key) / "database.sql";
        std::filesystem::create_directories(database.parent_path());
        std::vector<std::string> keys;
        std::shared_ptr<orv::DatabaseProvider> open;
        // Each step needs the one before: a listed profile, a database file with its tables, then
        // the rows. If one fails, open stays null and the run is skipped.
        if (listed &&
            (std::filesystem::exists(database) ||
             orv::DatabaseTemplate::createDatabaseFromResource("database", database).ok()) &&
            fillJournal(database, keys)) {
            // The provider opens the database only after fillJournal has closed its own
            // connection. A failed initialization resets the pointer and takes the same way out.
            open = std::make_shared<orv::DatabaseProvider>();
            open->setAccountPrimaryKey(key);
            if (!open->initializeDatabase()) open.reset();
        }
        if (!open) {
            state.SkipWithError("the profile could not be made");
        } else {
            accounts->setLastAccount(profile);
            profiles->saveLastAccount();
            accounts->setDataProvider(open);
            auto session = std::make_shared<orv::testing::FixedAccountSession>(userId);
            orv::CloudAccountSession::setShared(session);

            // The server learns the profile as a first push of its record makes it known.
            auto first = std::make_shared<orv::OVSyncAPIPushRequest>("bench", "2.4", cloudSendDevice());
            auto record = std::make_shared<orv::OVSyncAPIProfile>();
            record->setProfileID(key);
            record->setProfileJSONString(R"({"name":"Bench"})");
            // The same number as kCloudSendFirstSecond times 1,000: these dates are in
            // milliseconds, the journal's in seconds.
            record->setLocalModificationDate(1'765'000'000'000);
            record->setLocalRestoreDate(1'765'000'000'000);
            record->setSyncAction(1);
            first->setProfiles({record});
            const auto made = cloudSendWait(*client, first);

            double pushSeconds = 0;
            double floorSeconds = 0;
            int64_t pushed = 0;
            // The page loop sets the same flag, so a failed first push and a failed page are
            // reported in one place after the loop.
            bool failed = !made || made->isFailed();
            for (auto _ : state) {
                if (failed) break;
                auto engine = orv::OVCSyncManager::initWithAPIClient(client, accounts);
                engine->setOvcAuth(session);
                auto device = std::make_shared<orv::OVCDeviceParameters>();
                device->deviceIdentifier = "BENCH-A1";
                device->deviceName = "Bench";
                device->deviceType = "Linux x86_64";
                engine->updateDeviceParameters(device);
                auto syncRecord = orv::OVCProfileSyncRecord::newWithProfile(profile);
                syncRecord->setNextItemsPageIdentifier(orv::SyncItemsPageIdentifier("OVCSync", 0));
                // With the sent date equal to the modification date, the profile record has
                // nothing newer to send by these two dates, which leaves the items.
                syncRecord->setLastSentLocalModificationDate(syncRecord->localModificationDate());
                engine->store()->insertOrUpdateProfileRecord(syncRecord);
                // The chain token as the pull brings it; every push of items moves it on by one.
                auto pullRequest = std::make_shared<orv::OVSyncAPIPullRequest>();
                auto current = std::make_shared<orv::OVSyncAPIProfile>();
                current->setProfileID(key);
                current->setLastReceivedObjectServerModificationDate(0);
                pullRequest->setCurrentProfile(current);
                pullRequest->setDevice(cloudSendDevice());
                auto pulled = std::dynamic_pointer_cast<orv::OVSyncAPIPullResponse>(
                    cloudSendWait(*client, pullRequest));
                // Stays empty when the pull fails or doesn't list the profile; count is asked
                // first because at would throw for a missing key.
                std::optional<int64_t> token;
                if (pulled && pulled->profileSyncInfoByProfileId().count(key)) {
                    token = pulled->profileSyncInfoByProfileId().at(key)->chainToken();
                }
                auto journal = open->getLogic<orv::SyncLogic>();

                // The engine's setup and the pull are done by now and stay out of the measured
                // time.
                const auto start = orv::bench::BenchClock::now();
                std::atomic<bool> done{false};
                int64_t sent = 0;
                // The lambda holds this frame's variables by reference, so the frame has to wait
                // for done before it goes on.
                engine->processingQueue()->async([&] {
                    for (;;) {
                        // The record is fetched again for every page, because the mark it holds is
                        // the one the previous pushChanges stored. If the push didn't move that
                        // mark, the same page would be read again.
                        auto stateOfPage = orv::OVCSyncIterationState::stateWithCurrentProfileRecord(
                            engine->store()->fetchProfileRecordWithProfileID(key), {}, {});
                        const auto mark = stateOfPage->currentProfileRecord()
                                              ->nextItemsPageIdentifier()
                                              .value_or(orv::SyncItemsPageIdentifier("OVCSync", 0));
                        orv::SyncItemsPagedData page =
                            journal->arrayStartFromPageIdentifier(mark, kCloudSendPage);
                        if (page.items().empty()) break;
                        sent += static_cast<int64_t>(page.items().size());
                        stateOfPage->localItemsChanges() = page.items();
                        // The push gets the page's end mark along with its items, so it can store
                        // where the next page begins.
                        stateOfPage->setNextItemsPageIdentifier(page.nextPageIdentifier());
                        stateOfPage->setItemsQueued(page.isItemsQueued());
                        stateOfPage->setCurrentProfileChainToken(token);
                        engine->pushChanges(stateOfPage);
                        if (stateOfPage->hasError()) {
                            failed = true;
                            break;
                        }
                        // Moves only after a push without error: token 7 becomes 8, and an empty
                        // token counts as 0 and becomes 1.
                        token = token.value_or(0) + 1;
                        // The last page reports nothing more queued, which saves a final read of
                        // an empty page.
                        if (!page.isItemsQueued()) break;
                    }
                    // Set last on every way out of the loop. The atomic store also makes the plain
                    // variables sent and failed visible to the waiting thread.
                    done = true;
                });
                fnd::testing::runMainUntil([&] { return done.load(); }, 3600);
                const double seconds = orv::bench::secondsFrom(start);
                // Tasks still queued get to run before the engine is released and the .ovc folder
                // deleted. The time was taken above, so they don't count.
                fnd::testing::settleQueues();
                engine.reset();
                std::filesystem::remove_all(fnd::Sandbox::documents() / ".ovc");
                // Holds the last iteration's count, not a sum, since it is compared with the
                // entries of one journal.
                pushed = sent;
                pushSeconds += seconds;
                state.SetIterationTime(seconds);
                const auto plain = folder / ("plain-" + std::to_string(pushSeconds) + ".db");
                floorSeconds += cloudSendFloor(keys, plain);
                std::filesystem::remove(plain);
            }
            // Asked before the count, because a failed push usually leaves the count short as well
            // and would be reported as the wrong cause.
            if (failed) {
                state.SkipWithError("a push failed");
            } else if (pushed != kCloudSendEntries) {
                state.SkipWithError("not every entry was pushed");
            } else {
                const double iterations = static_cast<double>(state.iterations());
                state.counters["entries"] = static_cast<double>(pushed);
                state.counters["push_s"] = pushSeconds / iterations;
                state.counters["sqlite_s"] = floorSeconds / iterations;
                // Dividing the sums gives the same ratio as dividing the averages: 6 s of pushes
                // over 2 s of inserts is 3.
                state.counters["ratio"] = floorSeconds > 0 ? pushSeconds / floorSeconds : 0;
            }
            // The shared session outlives this function unless cleared, and the account provider
            // lets go of the database before it is closed.
            orv::CloudAccountSession::setShared(nullptr);
            accounts->setDataProvider(nullptr);
            open->closeDatabase();
        }
    }
    // The server's data lies inside the folder, so the server is stopped and waited for before the
    // folder is removed.
    server.stop();
    server.wait();
    std::filesystem::remove_all(folder);
}
// Manual time reports only what SetIterationTime was given, leaving out setup and floor. The fixed
// single iteration keeps the library from repeating the whole run to fill its minimum time.
BENCHMARK(BM_CloudSend)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

ORVANE_BENCH_MAIN(cloud_send_bench) {
    // The engine and the settings post to the main queue; this thread runs it while waiting.
    fnd::RunLoop::main().bindCurrentThread();
    return orv::bench::runBenchmarks(argc, argv);
}
