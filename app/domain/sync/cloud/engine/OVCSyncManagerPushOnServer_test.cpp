// The push step against orvane-cloud (run as its own program by the test): alice's device A1
// pushes the open profile of a database made from resources/database.sql, and her second
// device A2 pulls what arrived. Faults armed on the server fail the push or the uploads.
#include "app/domain/sync/cloud/engine/OVCSyncManager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <map>

#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/core/model/Payee.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/domain/ledger/accounts/PayeeLogic.h"
#include "app/domain/ledger/transactions/TransactionLogicRegistry.h"
#include "app/domain/sync/cloud/api/OVAPIClient.h"
#include "app/domain/sync/cloud/api/OVAPIDevice.h"
#include "app/domain/sync/cloud/api/OVAPIError.h"
#include "app/domain/sync/cloud/api/OVAPILoggingFilter.h"
#include "app/domain/sync/cloud/api/OVAPIRegion.h"
#include "app/domain/sync/cloud/api/OVCDeviceParameters.h"
#include "app/domain/sync/cloud/api/OVCFileRemoteStore.h"
#include "app/domain/sync/cloud/api/OVOrvaneCloudService.h"
#include "app/domain/sync/cloud/api/OVSyncAPIEncryptedDownloadURL.h"
#include "app/domain/sync/cloud/api/OVSyncAPIObject.h"
#include "app/domain/sync/cloud/api/OVSyncAPIProfile.h"
#include "app/domain/sync/cloud/api/OVSyncAPIProfileSyncInfo.h"
#include "app/domain/sync/cloud/api/OVSyncAPIPullRequest.h"
#include "app/domain/sync/cloud/api/OVSyncAPISigninRequest.h"
#include "app/domain/sync/cloud/api/OVSyncAPIUser.h"
#include "app/domain/sync/cloud/api/testing/CloudApiTesting.h"
#include "app/domain/sync/cloud/engine/OVCSyncIterationState.h"
#include "app/domain/sync/cloud/engine/testing/SyncEngineTesting.h"
#include "app/domain/sync/cloud/store/OVCProfileSyncRecord.h"
#include "app/domain/sync/cloud/store/OVCSyncLocalStore.h"
#include "app/domain/sync/cloud/store/OVCUser.h"
#include "platform/aws/APIGatewayClient.h"
#include "platform/aws/CognitoCredentialsProvider.h"
#include "platform/aws/S3TransferUtility.h"
#include "platform/aws/ServiceConfiguration.h"
#include "platform/foundation/TimeZone.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/testing/CloudServerProcess.h"
#include "platform/foundation/testing/ShiftedWallClock.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "server/store/testing/StoreFixture.h"

namespace orv {
namespace {

// Supplies the credentials provider with a login map of a single entry, the subject given at
// construction. SetUp makes it with "alice", and the one provider built on it serves both the
// interface client and the file transfers, so requests and uploads are made under the same login.
class PushOnServerLogins : public aws::IdentityProviderManager {
public:
    explicit PushOnServerLogins(std::string subject) : subject_(std::move(subject)) {}
    std::map<std::string, std::string> logins() override {
        return {{"test.orvane-cloud", subject_}};
    }

private:
    std::string subject_;
};

// On the store the parameter names: "sqlite" (the server's own file) or "postgresql" (a schema
// of the cluster ORVANE_TEST_POSTGRES_URI names; skipped without one).
class OVCSyncManagerPushOnServerTest : public testing::SyncEngineTest,
                                       public ::testing::WithParamInterface<std::string> {
protected:
    // The page reader finds attachments through the transactions' logics.
    static void SetUpTestSuite() {
        // A static SetUpTestSuite in a derived fixture hides the base's, and googletest calls just
        // the hiding one, so the base's suite set-up has to be called by hand. It comes first.
        SyncEngineTest::SetUpTestSuite();
        registerTransactionLogics();
    }
    // Builds the chain from the bottom up: the store, the server process on it, the settings that
    // point at the server, credentials and clients, two sign-ins, and then the engine over that
    // client with alice and the open profile in its local store. The order matters, since the
    // clients need the server's address and the session needs the user id that a sign-in returns.
    void SetUp() override {
        std::vector<std::string> arguments;
        if (GetParam() == "postgresql") {
            if (orvc::testing::testPostgresUri().empty()) {
                // Skipping leaves SetUp before the base fixture is set up. googletest still calls
                // TearDown after a skip, which is why engineSetUp_ exists.
                GTEST_SKIP() << "ORVANE_TEST_POSTGRES_URI is not set: the PostgreSQL cases skip";
            }
            serverStore_ = std::make_unique<orvc::testing::BackendStore>("postgresql");
            ASSERT_TRUE(serverStore_->available());
            // For "sqlite" the argument list stays empty.
            arguments = {"--store", serverStore_->uri()};
        }
        SyncEngineTest::SetUp();
        // Set before the check for a fatal failure, so that a base set-up that broke off halfway
        // is still taken down by the base's TearDown.
        engineSetUp_ = true;
        // A fatal assertion in the base's SetUp returns from that function alone. Without this
        // check the rest would run on a fixture that is half made.
        if (HasFatalFailure()) {
            return;
        }
        serverProcess_ = std::make_unique<fnd::testing::CloudServerProcess>(arguments);
        auto& server_ = *serverProcess_;
        ASSERT_FALSE(server_.url().empty()) << server_.startError();
        std::map<std::string, std::string> values;
        for (const char* key : {"AWS_REGION", "AWS_ENDPOINT_URL", "AWS_S3_BUCKET",
                                "CLOUD_SERVICES_URL", "CLOUD_SERVICES_CA_FILE"}) {
            values[key] = server_.clientConfig(key);
        }
        // The map is held by a shared pointer because the lookup outlives this function; capturing
        // a local by reference would leave it dangling once SetUp returns.
        auto shared = std::make_shared<std::map<std::string, std::string>>(std::move(values));
        // The lookup is static state of the process, so TearDown sets it back to null. A key that
        // was not copied from the server's client configuration yields an empty string.
        aws::CloudServices::setSettingsLookup([shared](const std::string& key) {
            const auto found = shared->find(key);
            return found == shared->end() ? std::string() : found->second;
        });
        (void)OVOrvaneCloudService::sharedInstance();

        // One provider object goes into both service configurations below, so the interface
        // requests and the file transfers share their credentials.
        credentials_ = std::make_shared<aws::CognitoCredentialsProvider>(
            aws::RegionType::Local1, server_.clientConfig("AWS_IDENTITY_POOL_ID"),
            std::make_shared<PushOnServerLogins>("alice"),
            aws::ServiceEndpoint{server_.url(), server_.caFile()});
        auto configuration = std::make_shared<aws::ServiceConfiguration>(
            aws::RegionType::Local1,
            aws::ServiceEndpoint{server_.clientConfig("AWS_ENDPOINT_URL"), server_.caFile()},
            credentials_);
        client_ = std::make_shared<OVAPIClient>(std::make_shared<aws::APIGatewayClient>(configuration),
                                                nullptr, nullptr,
                                                std::make_shared<OVAPILoggingFilter>());
        // Registered under the cloud service's own key, and removed under the same key in
        // TearDown, so that the next case registers one for its own server.
        aws::S3TransferUtility::registerS3TransferUtilityWithConfiguration(
            std::make_shared<aws::ServiceConfiguration>(aws::RegionType::Local1,
                                                        aws::ServiceEndpoint::cloudServices(),
                                                        credentials_),
            OVOrvaneCloudService::kRegistryKey);
        // Both devices sign in as alice, and each sign-in writes userId_. A1 becomes the engine's
        // device below; A2 is used just in the requests that check what arrived.
        signIn("A1");
        signIn("A2");
        session_ = std::make_shared<testing::FixedAccountSession>(userId_);
        CloudAccountSession::setShared(session_);

        // The base fixture's engine has to be gone, with its queued work finished, before another
        // engine is made over the same profiles.
        engine.reset();
        fnd::testing::settleQueues();
        engine = OVCSyncManager::initWithAPIClient(client_, profiles);
        ASSERT_TRUE(engine && engine->store());
        // The same session object is the shared one and the engine's own, so both name the user id
        // the server gave out.
        engine->setOvcAuth(session_);
        engine->updateDeviceParameters(parameters("A1"));
        journal_ = provider->getLogic<SyncLogic>();
        ASSERT_TRUE(journal_);
        auto user = std::make_shared<OVCUser>();
        user->setUserId(userId_);
        user->setName("alice");
        // A date in milliseconds. push(true) adds 1000 to it, so the first push that carries the
        // user has the date 1'700'000'601'000.
        user->setLocalModificationDate(1'700'000'600'000);
        engine->store()->insertOrUpdateUser(user);

        auto record = OVCProfileSyncRecord::newWithProfile(profile);
        record->setLocalRestoreDate(1'700'000'000'000);
        // A mark of date 0 lies before the date of every entry the tests write, so the first page
        // starts at the beginning of the journal.
        record->setNextItemsPageIdentifier(SyncItemsPageIdentifier("OVCSync", 0));
        engine->store()->insertOrUpdateProfileRecord(record);
    }
    // Takes things down in the reverse of their use: the engine and its queued work first, then
    // the process-wide session, transfer utility and settings, then the base fixture. The server
    // process ends before the store it was started on is released.
    void TearDown() override {
        if (!engineSetUp_) {
            return;
        }
        engine.reset();
        fnd::testing::settleQueues();
        CloudAccountSession::setShared(nullptr);
        aws::S3TransferUtility::removeS3TransferUtilityForKey(OVOrvaneCloudService::kRegistryKey);
        aws::CloudServices::setSettingsLookup(nullptr);
        SyncEngineTest::TearDown();
        serverProcess_.reset();
        serverStore_.reset();
    }

    // The same parameters describe a device to the engine and in the hand-made requests, so "A1"
    // in a sign-in and "A1" in the engine are one device.
    static std::shared_ptr<OVCDeviceParameters> parameters(const std::string& id) {
        auto made = std::make_shared<OVCDeviceParameters>();
        made->deviceIdentifier = id;
        made->deviceName = "Device " + id;
        made->deviceType = "Linux x86_64";
        return made;
    }
    // The region and the zero offset from GMT are fixed, so the requests do not depend on the
    // locale or time zone of the machine running the test.
    static std::shared_ptr<OVAPIDevice> device(const std::string& id) {
        return std::make_shared<OVAPIDevice>(
            parameters(id), std::make_shared<OVAPIRegion>(
                                "en_GB", "en", fnd::TimeZone::timeZoneForSecondsFromGMT(0)));
    }
    // Turns the client's callback into a blocking call. It returns null after 30 seconds without a
    // reply, and also when the reply is of another type than Reply, because the cast then fails.
    // The calling thread is blocked meanwhile, so the completion has to arrive on another one.
    template <typename Reply>
    std::shared_ptr<Reply> send(std::shared_ptr<OVAPIRequestProtocol> request) {
        // The completion holds its own share of the promise, so a reply that comes after the
        // timeout still writes to a live object.
        auto done = std::make_shared<std::promise<std::shared_ptr<OVAPIResponse>>>();
        auto future = done->get_future();
        client_->sendRequest(request, [done](const auto& response) { done->set_value(response); });
        if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ADD_FAILURE() << "no reply within 30 s";
            return nullptr;
        }
        return std::dynamic_pointer_cast<Reply>(future.get());
    }
    // Signs one device in and keeps the user id from the reply. The session, the local user and
    // the last-sent checks all use that id, so this runs before any of them is made.
    void signIn(const std::string& deviceId) {
        auto reply = send<OVSyncAPISigninResponse>(
            std::make_shared<OVSyncAPISigninRequest>("alice", "kx-alice", device(deviceId)));
        ASSERT_TRUE(reply && !reply->isFailed());
        ASSERT_TRUE(reply->user() && reply->user()->userId());
        userId_ = *reply->user()->userId();
    }
    // What A2 receives of the open profile from the start, and its chain token.
    std::shared_ptr<OVSyncAPIPullResponse> pullOnSecondDevice() {
        auto request = std::make_shared<OVSyncAPIPullRequest>();
        auto currentProfile = std::make_shared<OVSyncAPIProfile>();
        currentProfile->setProfileID(profileKey);
        // A last received date of 0 asks for everything from the start, so each call gives the
        // server's whole content for the profile and not what changed since the call before.
        currentProfile->setLastReceivedObjectServerModificationDate(0);
        request->setCurrentProfile(currentProfile);
        // The request goes through the same client as the engine's; it is the device named here
        // that makes it a pull by A2.
        request->setDevice(device("A2"));
        auto reply = send<OVSyncAPIPullResponse>(request);
        EXPECT_TRUE(reply && !reply->isFailed());
        return reply;
    }
    // Makes a full pull for each call. The result is empty when there was no reply or when the
    // reply has no sync information for the open profile.
    std::optional<int64_t> chainToken() {
        auto reply = pullOnSecondDevice();
        if (!reply) return std::nullopt;
        auto found = reply->profileSyncInfoByProfileId().find(profileKey);
        return found == reply->profileSyncInfoByProfileId().end() ? std::nullopt
                                                                 : found->second->chainToken();
    }
    // Keys the pulled items by object id, which is the journal entry's item id, so a test can look
    // an item up by the key it wrote. Without a reply the map is empty.
    std::map<std::string, std::shared_ptr<OVSyncAPIObject>> itemsOnServer() {
        std::map<std::string, std::shared_ptr<OVSyncAPIObject>> items;
        if (auto reply = pullOnSecondDevice()) {
            for (const auto& item : reply->items()) items[item->objectID().value_or("")] = item;
        }
        return items;
    }
    // Writes the payee row by SQL and adds the journal entry itself, so the entry's date is the
    // one the test chose and not the clock's. A deletion gets an entry without a row. The default
    // action, 2, is an edit.
    void journalPayee(const std::string& key, double seconds, uint64_t action = 2) {
        if (action != Sync::kActionDelete) {
            ASSERT_EQ(exec("INSERT OR REPLACE INTO `payee` (`primaryKey`, `name`) VALUES ('" + key +
                           "', 'Payee " + key + "')"),
                      SQLITE_DONE);
        }
        SyncPtr entry = Sync::create();
        entry->setItemId(key);
        entry->setTableName("payee");
        entry->setAction(action);
        entry->setSystemDate(fnd::Date(seconds));
        ASSERT_TRUE(journal_->addObject(entry).ok());
    }
    // Makes a key that is new for each call, such as "<uuid>/images/photo.jpg", and uses it both
    // as the file's path below the objects folder and as the entry's item id. A deletion writes no
    // file. EXPECT is used because googletest's ASSERT macros cannot stand in a function that
    // returns a value.
    std::string journalAttachment(const std::string& name, double seconds, uint64_t action) {
        const std::string key = fnd::makeUUIDString() + "/images/" + name + ".jpg";
        if (action != Sync::kActionDelete) {
            const auto folder = provider->getObjectsDataPath();
            EXPECT_TRUE(folder);
            std::filesystem::create_directories((*folder / key).parent_path());
            // The stream is a temporary, so it is flushed and closed at the end of this statement
            // and the push finds the complete file.
            std::ofstream(*folder / key, std::ios::binary) << "jpeg bytes of " << name;
        }
        SyncPtr entry = Sync::create();
        entry->setItemId(key);
        entry->setTableName("custom_attachment");
        entry->setAction(action);
        entry->setSystemDate(fnd::Date(seconds));
        EXPECT_TRUE(journal_->addObject(entry).ok());
        return key;
    }
    // Fetches the record anew on each call, so the checks see what the engine wrote to its store
    // rather than an object a test still holds.
    std::shared_ptr<OVCProfileSyncRecord> stored() {
        return engine->store()->fetchProfileRecordWithProfileID(profileKey);
    }
    // One push as the iteration makes it: the state of the open profile, its local page after
    // the stored mark, the chain token of the latest pull, the profile's own record when it
    // is a local change.
    std::shared_ptr<OVCSyncIterationState> push(bool withUser) {
        auto state = OVCSyncIterationState::stateWithCurrentProfileRecord(stored(), {}, {});
        // A pull is made right before each push, so the token is the server's latest. A test that
        // needs an outdated token builds its state by hand instead.
        state->setCurrentProfileChainToken(chainToken());
        state->localProfilesChanges() = engine->store()->fetchProfileLocalChanges();
        const auto mark = stored()->nextItemsPageIdentifier().value_or(
            SyncItemsPageIdentifier("OVCSync", 0));
        SyncItemsPagedData page = journal_->arrayStartFromPageIdentifier(mark, 100);
        state->localItemsChanges() = page.items();
        // The mark after the page travels in the state. The stored mark is left alone here, and
        // the tests check that the push moves it on success and not on failure.
        state->setNextItemsPageIdentifier(page.nextPageIdentifier());
        state->setItemsQueued(page.isItemsQueued());
        if (withUser) {
            auto user = engine->store()->fetchUserWithUserID(userId_);
            // The date grows by a second on each call and is saved, so the user is newer than at
            // the previous push each time and a moved last-sent date can be told from an old one.
            user->setLocalModificationDate(user->localModificationDate() + 1000);
            engine->store()->insertOrUpdateUser(user);
            state->setLocalUserChanges(user);
        }
        // Atomic because the processing queue sets it while this thread polls it.
        std::atomic<bool> done{false};
        engine->processingQueue()->async([&] {
            engine->pushChanges(state);
            done = true;
        });
        // Runs the main queue while waiting instead of blocking it, so work the push hands to the
        // main thread can proceed.
        EXPECT_TRUE(fnd::testing::runMainUntil([&] { return done.load(); }, 60));
        fnd::testing::settleQueues();
        return state;
    }

    fnd::testing::CloudServerProcess& server() { return *serverProcess_; }

    // Stays false when SetUp skips or stops before the base fixture is set up; TearDown then
    // leaves the base alone.
    bool engineSetUp_ = false;
    std::unique_ptr<orvc::testing::BackendStore> serverStore_;
    std::unique_ptr<fnd::testing::CloudServerProcess> serverProcess_;
    std::shared_ptr<aws::CognitoCredentialsProvider> credentials_;
    std::shared_ptr<OVAPIClient> client_;
    std::shared_ptr<testing::FixedAccountSession> session_;
    std::shared_ptr<SyncLogic> journal_;
    std::string userId_;
};

// The first push carries the profile (its backup uploaded) and its page: one item a journal
// entry, every file that is not deleted uploaded and downloadable by the other device, a
// deletion without file; the page mark and the profile's last sent date are stored.
TEST_P(OVCSyncManagerPushOnServerTest, ThePushReachesTheOtherDeviceWithItsFiles) {
    // The five entries lie a second apart, so their order in the page is fixed.
    journalPayee("P-1", 1'700'000'001);
    journalPayee("P-2", 1'700'000'002);
    const std::string photo = journalAttachment("photo", 1'700'000'003, 1);
    // Action 3 is a deletion: journalAttachment writes no file for it, so there is nothing on disk
    // to upload.
    const std::string removed = journalAttachment("removed", 1'700'000'004, 3);
    journalPayee("P-gone", 1'700'000'005, 3);

    auto state = push(true);
    ASSERT_FALSE(state->hasError()) << OVCSyncManager::describeError(state->lastError());
    ASSERT_EQ(state->uploadedFiles().count(profileKey), 1u);
    EXPECT_EQ(state->uploadedFiles().at(profileKey).size(), 2u) << "the backup and the photo";

    auto items = itemsOnServer();
    // Two payees, the photo, the removed attachment and the deleted payee: deletions travel as
    // items too.
    ASSERT_EQ(items.size(), 5u);
    ASSERT_TRUE(items[photo]->encryptedDataDownloadURL());
    std::optional<fnd::Error> error;
    const auto fetched = OVCFileRemoteStore::downloadFileFromEncryptedDownloadURL(
        *items[photo]->encryptedDataDownloadURL(), nullptr, &error);
    ASSERT_TRUE(fetched) << (error ? error->localizedDescription() : "");
    std::ifstream in(*fetched, std::ios::binary);
    // Comparing the bytes with what journalAttachment wrote shows that the content survived the
    // upload and the download, which a link alone would not.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "jpeg bytes of photo");
    EXPECT_EQ(items[removed]->syncAction(), std::optional<int64_t>(3));
    EXPECT_FALSE(items[removed]->encryptedDataDownloadURL()) << "a deletion goes without file";
    EXPECT_EQ(items["P-gone"]->syncAction(), std::optional<int64_t>(3));

    EXPECT_EQ(stored()->nextItemsPageIdentifier(), state->nextItemsPageIdentifier());
    EXPECT_EQ(stored()->lastSentLocalModificationDate(), stored()->localModificationDate());
    // Other profiles may still be listed as changed, so the loop looks for the open one's id
    // instead of expecting an empty list.
    for (const auto& left : engine->store()->fetchProfileLocalChanges()) {
        EXPECT_NE(left->profileId(), profileKey) << "the open profile is no local change now";
    }
    EXPECT_EQ(engine->store()->lastSendLocalModificationDateForUserID(userId_), 1'700'000'601'000);
}

// Every way a push fails leaves the marks as they were; the next push sends the same entries
// and the server then holds all of them once. A failed upload still sends the user.
TEST_P(OVCSyncManagerPushOnServerTest, AFailedPushIsSentAgainWholeByTheNext) {
    // A first push that succeeds gives the failing ones a stored mark to keep. Its payee is the 1
    // in the item count checked below.
    journalPayee("P-0", 1'700'000'000);
    ASSERT_FALSE(push(false)->hasError());
    struct Case {
        const char* name;
        const char* fault;
        // Whether the user's last sent date moves although the push as a whole reports an error.
        bool userGoes;
    };
    // The first three faults hit the push request and the last one the file uploads. When the
    // reply is cut off, the client cannot tell whether the server took the entries, so sending
    // them again has to be harmless if it did.
    const Case cases[] = {
        {"429 on the push", R"({"action":"status","status":429,"match":{"path":"/api/sync/push"}})",
         false},
        {"503 on the push", R"({"action":"status","status":503,"match":{"path":"/api/sync/push"}})",
         false},
        {"the push's reply cut off",
         R"({"action":"drop","afterBytes":0,"match":{"path":"/api/sync/push"}})", false},
        {"the upload refused",
         R"({"action":"status","status":503,"times":50,"match":{"method":"PUT","service":"objects"}})",
         true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++n;
        journalPayee("P-" + std::to_string(n), 1'700'000'100 + n);
        const std::string file = journalAttachment("file" + std::to_string(n), 1'700'000'100 + n, 1);
        // Both values are read before the fault is armed, so they are the state the failed push
        // has to leave behind.
        const auto markBefore = stored()->nextItemsPageIdentifier();
        const int64_t userSentBefore = engine->store()->lastSendLocalModificationDateForUserID(userId_);
        // push() pulls for its chain token first. The faults match the push path or PUT requests
        // to the object service, so that pull is not hit.
        ASSERT_TRUE(server().armFault(c.fault));
        auto failed = push(true);
        EXPECT_TRUE(failed->hasError());
        EXPECT_EQ(stored()->nextItemsPageIdentifier(), markBefore);
        if (c.userGoes) {
            EXPECT_GT(engine->store()->lastSendLocalModificationDateForUserID(userId_), userSentBefore);
        } else {
            EXPECT_EQ(engine->store()->lastSendLocalModificationDateForUserID(userId_), userSentBefore);
        }
        // Lifts whatever is left of the fault; otherwise the resend could run into it again.
        server().control("DELETE", "/faults");
        // The mark has not moved, so this push reads the same payee and file from the journal
        // again, with a chain token from a new pull.
        auto again = push(false);
        ASSERT_FALSE(again->hasError()) << OVCSyncManager::describeError(again->lastError());
        EXPECT_EQ(stored()->nextItemsPageIdentifier(), again->nextItemsPageIdentifier());
        auto items = itemsOnServer();
        // Each case adds one payee and one file to the first payee: 3 items after the first case,
        // 5 after the second and 9 after the fourth.
        EXPECT_EQ(items.size(), static_cast<size_t>(1 + 2 * n)) << "nothing lost, nothing twice";
        // Checked before the lookup below, because operator[] on the map would insert a null item
        // for an absent key.
        ASSERT_TRUE(items.count(file));
        EXPECT_TRUE(items[file]->encryptedDataDownloadURL());
    }
}

// A push whose chain token is behind the server's is refused with "Sync/ChainGuard", stores
// nothing and asks for the next iteration; with the token of a new pull it goes.
TEST_P(OVCSyncManagerPushOnServerTest, AStaleChainTokenIsRefusedAndTheNextIterationAskedFor) {
    // Made before the pushes so that it catches the line the refused one logs.
    testing::LogCapture log;
    journalPayee("P-c0", 1'700'000'000);
    ASSERT_FALSE(push(false)->hasError());
    journalPayee("P-c1", 1'700'000'001);
    ASSERT_FALSE(push(false)->hasError());
    // After two pushes the token has reached at least 2, which makes the token 1 used below
    // certain to be behind.
    ASSERT_GE(chainToken().value_or(0), 2);

    journalPayee("P-c2", 1'700'000'002);
    // Built by hand because push() would fetch a current token. Apart from the token, the state
    // holds the page after the stored mark as usual.
    auto state = OVCSyncIterationState::stateWithCurrentProfileRecord(stored(), {}, {});
    state->setCurrentProfileChainToken(1);
    SyncItemsPagedData page =
        journal_->arrayStartFromPageIdentifier(*stored()->nextItemsPageIdentifier(), 100);
    state->localItemsChanges() = page.items();
    state->setNextItemsPageIdentifier(page.nextPageIdentifier());
    const auto markBefore = stored()->nextItemsPageIdentifier();
    std::atomic<bool> done{false};
    engine->processingQueue()->async([&] {
        engine->pushChanges(state);
        done = true;
    });
    ASSERT_TRUE(fnd::testing::runMainUntil([&] { return done.load(); }, 60));
    ASSERT_TRUE(state->hasError());
    EXPECT_EQ(stored()->nextItemsPageIdentifier(), markBefore);
    EXPECT_TRUE(log.contains("OVCSyncManager: ChainGuard error. Perform push again."));
    EXPECT_EQ(itemsOnServer().count("P-c2"), 0u);
    // The refused push left the mark in place, so P-c2 is in this page again, now with the token
    // of a new pull.
    auto again = push(false);
    ASSERT_FALSE(again->hasError());
    EXPECT_EQ(itemsOnServer().count("P-c2"), 1u);
}

// A payee named while the device's clock ran a day ahead goes up with that date, and the stored
// mark moves past it. The clock is put right and the payee renamed through its logic: the next
// push's page after the stored mark carries the rename, and the server's item is the later one,
// so the other device gets it.
TEST_P(OVCSyncManagerPushOnServerTest, ARenameAfterTheClockWentBackIsPushed) {
    // The payee goes through its logic instead of journalPayee, because the date the application
    // itself gives a journal entry is what this test is about.
    auto payees = provider->getLogic<PayeeLogic>();
    ASSERT_TRUE(payees);
    auto payee = Payee::create();
    payee->setName("Named a day ahead");
    {
        // Shifts the clock by 86'400 seconds, one day, until the closing brace. The add is dated
        // ahead, while the push and the rename run on the real clock.
        fnd::testing::ScopedShiftedWallClock ahead(86'400);
        ASSERT_TRUE(payees->addObject(payee).ok());
    }
    const std::string key = payee->primaryKey();
    auto first = push(false);
    ASSERT_FALSE(first->hasError()) << OVCSyncManager::describeError(first->lastError());
    auto items = itemsOnServer();
    ASSERT_EQ(items.count(key), 1u);
    const int64_t sentAhead = items[key]->localModificationDate().value_or(0);

    payee->setName("Renamed with the clock right");
    // The clock now stands about a day before the stored mark. An entry dated simply by it would
    // lie before the mark and be missing from the next page, yet the rename has to be in that
    // page.
    ASSERT_TRUE(payees->editObject(payee).ok());
    auto second = push(false);
    ASSERT_FALSE(second->hasError()) << OVCSyncManager::describeError(second->lastError());
    bool carried = false;
    // The state still holds the page it was pushed with, so it shows what was read after the mark,
    // apart from what the server made of it.
    for (const auto& entry : second->localItemsChanges()) {
        carried |= entry && entry->itemId() == key;
    }
    EXPECT_TRUE(carried) << "the page after the stored mark holds the rename";
    items = itemsOnServer();
    ASSERT_EQ(items.count(key), 1u);
    // Strictly later: with an equal or earlier date the server's item would not count as newer
    // than the one sent a day ahead.
    EXPECT_GT(items[key]->localModificationDate().value_or(0), sentAhead);
}

// Runs every test of the fixture once for each store, with GetParam() giving the name.
INSTANTIATE_TEST_SUITE_P(Stores, OVCSyncManagerPushOnServerTest,
                         ::testing::Values("sqlite", "postgresql"));

}  // namespace
}  // namespace orv
