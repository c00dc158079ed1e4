// Two devices of one cloud user beside orvane-cloud (run as its own program), each a data folder
// of its own with a profile list, a sync store and an engine, taking turns in this process. The
// engine's own members carry a profile from one to the other: on the sending device the
// decision puts the local records in the state and `preparePushRequest` uploads their backups;
// the push request goes through the interface client; on the receiving device the server's pull
// reply, turned into received records, goes through `handleProfileChanges` (download, restore,
// swap, registration).

#include "app/domain/sync/cloud/engine/OVCSyncManager.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/core/journal/SyncLogic.h"
#include "app/core/journal/testing/JournalTestSupport.h"
#include "app/core/model/ModelClasses.h"
#include "app/core/model/UserAccount.h"
#include "app/core/model/testing/ModelTestSupport.h"
#include "app/core/settings/CloudServiceSettings.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/ProfileDatabaseHooks.h"
#include "app/core/storage/testing/StorageTestSupport.h"
#include "app/domain/backup/BackupFileOperations.h"
#include "app/domain/ledger/accounts/AccountLogicRegistry.h"
#include "app/domain/ledger/accounts/UserAccountSyncLogic.h"
#include "app/domain/sync/cloud/api/CloudAccountSession.h"
#include "app/domain/sync/cloud/api/OVAPIClient.h"
#include "app/domain/sync/cloud/api/OVAPIDevice.h"
#include "app/domain/sync/cloud/api/OVAPIRegion.h"
#include "app/domain/sync/cloud/api/OVAPIError.h"
#include "app/domain/sync/cloud/api/OVAPILoggingFilter.h"
#include "app/domain/sync/cloud/api/OVCDeviceParameters.h"
#include "app/domain/sync/cloud/api/OVCFileRemoteStore.h"
#include "app/domain/sync/cloud/api/OVOrvaneCloudService.h"
#include "app/domain/sync/cloud/api/OVSyncAPIEncryptionKeysRequest.h"
#include "app/domain/sync/cloud/api/OVSyncAPIProfile.h"
#include "app/domain/sync/cloud/api/OVSyncAPIPullRequest.h"
#include "app/domain/sync/cloud/api/OVSyncAPIPushRequest.h"
#include "app/domain/sync/cloud/api/OVSyncAPIShareAcceptRequest.h"
#include "app/domain/sync/cloud/api/OVSyncAPIShareRequest.h"
#include "app/domain/sync/cloud/api/OVSyncAPISigninRequest.h"
#include "app/domain/sync/cloud/api/OVSyncAPIUser.h"
#include "app/domain/sync/cloud/api/testing/CloudApiTesting.h"
#include "app/domain/sync/cloud/engine/OVCSyncIterationState.h"
#include "app/domain/sync/cloud/store/OVCProfileSyncRecord.h"
#include "app/domain/sync/cloud/store/OVCSyncLocalStore.h"
#include "app/domain/sync/cloud/store/OVCUser.h"
#include "platform/aws/APIGatewayClient.h"
#include "platform/aws/CognitoCredentialsProvider.h"
#include "platform/aws/S3TransferUtility.h"
#include "platform/aws/ServiceConfiguration.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/TimeZone.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/testing/CloudServerProcess.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace two_devices_test {

namespace fs = std::filesystem;

// The account session of one device: signed in as its user until signed out.
class DeviceSession : public CloudAccountSession {
public:
    explicit DeviceSession(std::string userId) : userId_(std::move(userId)) {}
    bool isLoggedIn() const override {
        std::lock_guard lock(mutex_);
        return userId_.has_value();
    }
    std::optional<std::string> userId() const override {
        std::lock_guard lock(mutex_);
        return userId_;
    }
    void localSignOut(std::function<void()> completion) override {
        {
            std::lock_guard lock(mutex_);
            userId_.reset();
        }
        if (completion) {
            completion();
        }
    }
    void setSyncManager(const std::weak_ptr<fnd::Object>&) override {}
    void handleUserDeletedError(const fnd::Error& error, DeletedUserCompletion completion) override {
        completion(false, error);
    }

private:
    mutable std::mutex mutex_;
    std::optional<std::string> userId_;
};

using CloudLogin = testing::CloudTestUser;

template <typename Reply>
std::shared_ptr<Reply> sendAndWait(const std::shared_ptr<OVAPIClientProtocol>& client,
                                   std::shared_ptr<OVAPIRequestProtocol> request) {
    auto done = std::make_shared<std::promise<std::shared_ptr<OVAPIResponse>>>();
    auto future = done->get_future();
    client->sendRequest(request, [done](const auto& response) { done->set_value(response); });
    if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "no reply within 60 s";
        return nullptr;
    }
    auto reply = std::dynamic_pointer_cast<Reply>(future.get());
    EXPECT_TRUE(reply);
    return reply;
}

std::string refusalOf(const std::shared_ptr<OVAPIResponse>& reply) {
    if (!reply) {
        return "no reply";
    }
    if (reply->apiError()) {
        return reply->apiError()->type();
    }
    return reply->error() ? reply->error()->localizedDescription() : std::string();
}

bool accepted(const std::shared_ptr<OVAPIResponse>& reply) {
    return reply && !reply->isFailed() && reply->status() == 0;
}

// One device: its data folder made the current sandbox, its open profile (made from the
// template on the first visit), its profile list, and an engine over them signed in as `login`
// on the device `deviceId`. Closed again when it goes, so the other device can take its turn.
class Device {
public:
    Device(const fs::path& root, const std::string& deviceId, const CloudLogin& login,
           const std::string& openKey, const std::string& openName)
        : login_(login) {
        fnd::Sandbox::setRoot(root);
        OVUserDefaults::resetStandardUserDefaults();
        hooks_ = std::make_unique<testing::ScopedStorageHooks>();
        model_ = std::make_unique<testing::ScopedModelEnvironment>();
        SettingsHandler::registerWithProfileDatabases();
        provider = testing::openTemplateProfile(openKey);
        if (!provider) {
            ADD_FAILURE() << "the open profile did not open";
            return;
        }
        model_->environment->provider = provider;
        profiles = AccountDataProvider::create();
        store = profiles ? std::dynamic_pointer_cast<UserAccountSyncLogic>(profiles->accountLogic())
                         : nullptr;
        if (!store) {
            ADD_FAILURE() << "no profile list";
            return;
        }
        auto open = store->getAccount(openKey);
        if (!open) {
            open = UserAccount::create();
            open->setPrimaryKey(openKey);
            open->setName(openName);
            open->setIsLast(true);
            EXPECT_TRUE(store->addAccount(open, false, true));
        }
        profiles->setLastAccount(open);
        store->saveLastAccount();
        profiles->setDataProvider(provider);
        CloudServiceSettings::setCloudSyncEnabled(true);

        session = std::make_shared<DeviceSession>(login.userId);
        CloudAccountSession::setShared(session);
        aws::S3TransferUtility::registerS3TransferUtilityWithConfiguration(
            std::make_shared<aws::ServiceConfiguration>(aws::RegionType::Local1,
                                                        aws::ServiceEndpoint::cloudServices(),
                                                        login.credentials),
            OVOrvaneCloudService::kRegistryKey);
        engine = OVCSyncManager::initWithAPIClient(login.client, profiles);
        engine->setOvcAuth(session);
        auto parameters = std::make_shared<OVCDeviceParameters>();
        parameters->deviceIdentifier = deviceId;
        parameters->deviceName = "Device " + deviceId;
        parameters->deviceType = "Linux x86_64";
        engine->updateDeviceParameters(parameters);
        // The session as the engine follows it: the store takes the user (reset for another).
        engine->handleOVCAuthChangedNotification(true);
        settle();
    }
    ~Device() {
        settle();
        BackupFileOperations::waitForBackgroundRemovals();
        engine.reset();
        aws::S3TransferUtility::removeS3TransferUtilityForKey(OVOrvaneCloudService::kRegistryKey);
        CloudAccountSession::setShared(nullptr);
        if (profiles) {
            profiles->setDataProvider(nullptr);
            profiles->closeDatabase();
        }
        testing::closeProfileAndSettle(provider);
        model_.reset();
        hooks_.reset();
    }
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    void settle() {
        fnd::testing::runMainUntil([&] { return !engine || !engine->isSyncRunning(); }, 30);
        fnd::testing::settleQueues(30);
    }
    // Runs `work` on the engine's processing queue, as an iteration does, while the main thread
    // serves what it asks of the screens.
    void onProcessingQueue(const std::function<void()>& work) {
        std::atomic<bool> done{false};
        engine->processingQueue()->async([&] {
            work();
            done = true;
        });
        EXPECT_TRUE(fnd::testing::runMainUntil([&] { return done.load(); }, 120));
        settle();
    }

    // The local profile changes the decision keeps, their backups uploaded by
    // preparePushRequest, sent in one push; the ids the server took.
    std::set<std::string> pushLocalProfiles() {
        std::shared_ptr<OVCSyncIterationState> state;
        onProcessingQueue([&] { state = engine->createSyncIterationState(); });
        if (!state) {
            ADD_FAILURE() << "no state for the open profile";
            return {};
        }
        onProcessingQueue([&] { engine->handleProfileChanges(state); });
        std::vector<std::string> ids;
        for (const auto& record : state->localProfilesChanges()) {
            ids.push_back(record->profileId().value_or(""));
        }
        auto keys = sendAndWait<OVSyncAPIEncryptionKeysResponse>(
            login_.client, std::make_shared<OVSyncAPIEncryptionKeysRequest>(ids));
        EXPECT_TRUE(accepted(keys)) << refusalOf(keys);
        if (keys) {
            state->setEncryptionKeysByProfileId(keys->encryptionKeysByProfileId());
        }
        auto request = std::make_shared<OVSyncAPIPushRequest>("com.kestrix.orvane", "2.4",
                                                              engine->currentDevice());
        onProcessingQueue([&] { engine->preparePushRequest(request, state); });
        request->setCurrentProfile(
            OVCProfileSyncRecord::apiObjectWithObject(state->currentProfileRecord().get()));
        request->setUploadedFiles(state->uploadedFiles());
        lastUploads = state->uploadedFiles();
        auto pushed = sendAndWait<OVSyncAPIPushResponse>(login_.client, request);
        EXPECT_TRUE(accepted(pushed)) << refusalOf(pushed);
        std::set<std::string> taken;
        if (pushed && pushed->pushedProfiles()) {
            for (const auto& [id, value] : *pushed->pushedProfiles()) {
                taken.insert(id);
            }
        }
        return taken;
    }

    // The pull of the open profile's state; its profiles, turned into received records, handled
    // by the engine's decision and operations. The state, for its error.
    std::shared_ptr<OVCSyncIterationState> pullAndHandleProfiles() {
        std::shared_ptr<OVCSyncIterationState> state;
        onProcessingQueue([&] { state = engine->createSyncIterationState(); });
        if (!state) {
            ADD_FAILURE() << "no state for the open profile";
            return nullptr;
        }
        auto request = state->pullRequest();
        request->setDevice(engine->currentDevice());
        auto reply = sendAndWait<OVSyncAPIPullResponse>(login_.client, request);
        EXPECT_TRUE(accepted(reply)) << refusalOf(reply);
        if (!reply) {
            return state;
        }
        for (const auto& user : reply->users()) {
            if (auto row = OVCUser::initWithAPIObject(user.get())) {
                engine->store()->insertOrUpdateUser(row);
            }
        }
        for (const auto& profile : reply->profiles()) {
            auto received = OVCProfileSyncRecord::initWithAPIObject(profile.get());
            if (!received) {
                ADD_FAILURE() << "a profile of the reply has no record form";
                continue;
            }
            received->setSourceID(engine->sourceID());
            state->receivedProfilesChanges().push_back(received);
        }
        onProcessingQueue([&] { engine->handleProfileChanges(state); });
        return state;
    }

    // The test's payees ("p-…") of a profile of this device, read without the application;
    // none when the profile has no database.
    std::set<std::string> payeesOf(const std::string& key) const {
        std::set<std::string> found;
        const auto folder = DatabaseProvider::accountPathByAccountPrimaryKey(key);
        if (!folder) {
            return found;
        }
        const fs::path database = *folder / DatabaseProvider::databaseFileName();
        if (!fs::exists(database)) {
            return found;
        }
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT `primaryKey` FROM `payee` WHERE `primaryKey` LIKE 'p-%'",
                                   -1, &statement, nullptr) == SQLITE_OK) {
                while (sqlite3_step(statement) == SQLITE_ROW) {
                    found.insert(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
                }
            }
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        return found;
    }

    // A closed profile of the list: made from the template when new, with one payee more.
    void addPayeeToClosedProfile(const std::string& key, const std::string& payee) {
        auto there = testing::openTemplateProfile(key);
        ASSERT_TRUE(there);
        EXPECT_EQ(there->executeSQL("INSERT INTO `payee` (`primaryKey`, `name`) VALUES ('" + payee +
                                    "', '" + payee + "')"),
                  SQLITE_DONE);
        testing::closeProfileAndSettle(there);
    }

    std::shared_ptr<DatabaseProvider> provider;
    std::shared_ptr<AccountDataProvider> profiles;
    std::shared_ptr<UserAccountSyncLogic> store;
    std::shared_ptr<DeviceSession> session;
    std::shared_ptr<OVCSyncManager> engine;
    OVCSyncIterationState::UploadedFiles lastUploads;

private:
    const CloudLogin& login_;
    std::unique_ptr<testing::ScopedStorageHooks> hooks_;
    std::unique_ptr<testing::ScopedModelEnvironment> model_;
};

// Sleeps past the wall clock's next whole second.
void waitForTheNextSecond() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto next = std::chrono::duration_cast<std::chrono::seconds>(now) + std::chrono::seconds(1);
    std::this_thread::sleep_for(next - now + std::chrono::milliseconds(20));
}

class TwoDevicesTest : public fnd::testing::SandboxTest {
protected:
    static void SetUpTestSuite() {
        registerModelClasses();
        SyncLogic::registerLogic();
        registerAccountLogics();
    }
    void SetUp() override {
        SandboxTest::SetUp();
        savedDatabaseHooks_ = ProfileDatabaseHooks::current();
        ASSERT_FALSE(server_.url().empty()) << server_.startError();
        testing::useCloudServicesOf(server_);
    }
    void TearDown() override {
        fnd::Sandbox::setRoot(root());
        OVCFileRemoteStore::setTransferLimits({});
        aws::CloudServices::setSettingsLookup(nullptr);
        ProfileDatabaseHooks::setCurrent(savedDatabaseHooks_);
        SandboxTest::TearDown();
    }

    CloudLogin login(const std::string& subject) { return testing::cloudTestUser(server_, subject); }
    // "/sync/signin" of the device, as the account session sends it; the user id it answers.
    static void signIn(CloudLogin& who, const std::string& deviceId) {
        auto parameters = std::make_shared<OVCDeviceParameters>();
        parameters->deviceIdentifier = deviceId;
        parameters->deviceName = "Device " + deviceId;
        parameters->deviceType = "Linux x86_64";
        auto device = std::make_shared<OVAPIDevice>(
            parameters, std::make_shared<OVAPIRegion>("en_GB", "en",
                                                      fnd::TimeZone::timeZoneForSecondsFromGMT(0)));
        auto reply = sendAndWait<OVSyncAPISigninResponse>(
            who.client, std::make_shared<OVSyncAPISigninRequest>(who.subject, "kx-" + who.subject, device));
        ASSERT_TRUE(accepted(reply)) << refusalOf(reply);
        ASSERT_TRUE(reply->user() && reply->user()->userId());
        who.userId = *reply->user()->userId();
    }

    fnd::testing::CloudServerProcess server_;

private:
    ProfileDatabaseHooks savedDatabaseHooks_;
};

// A profile of A (closed there, one payee) goes up as a real backup with its record; B, signed
// in as the same user, adds it with A's data. A restores it later with a second payee: B's copy
// is replaced whole (after a backup of B's copy). A deletes it: B deletes it too, and B's own
// profile stays.
TEST_F(TwoDevicesTest, AProfileOfOneDeviceIsAddedReplacedAndDeletedOnTheOther) {
    CloudLogin alice = login("alice");
    signIn(alice, "A1");
    signIn(alice, "B1");
    const fs::path rootA = root() / "a";
    const fs::path rootB = root() / "b";
    const std::string openA = fnd::makeUUIDString();
    const std::string openB = fnd::makeUUIDString();
    const std::string travel = fnd::makeUUIDString();

    {
        Device a(rootA, "A1", alice, openA, "Household");
        a.addPayeeToClosedProfile(travel, "p-first");
        auto profile = UserAccount::create();
        profile->setPrimaryKey(travel);
        profile->setName("Travel");
        ASSERT_TRUE(a.store->addAccount(profile, false, false));
        a.engine->syncAccount(profile, OVCSyncManager::kActionAdd);
        a.settle();
        const auto taken = a.pushLocalProfiles();
        EXPECT_EQ(taken.count(travel), 1u) << "the server stores the record";
        ASSERT_EQ(a.lastUploads.count(travel), 1u) << "a backup went up first";
        EXPECT_EQ(a.lastUploads.at(travel).size(), 1u);
        auto stored = a.engine->store()->fetchProfileRecordWithProfileID(travel);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->backupUID(), a.lastUploads.at(travel)[0]);
        size_t leftBackups = 0;
        for (const auto& entry : fs::recursive_directory_iterator(fnd::Sandbox::temporary())) {
            leftBackups += entry.path().extension() == ".back" ? 1 : 0;
        }
        EXPECT_EQ(leftBackups, 0u) << "the uploaded file is removed";
    }
    {
        Device b(rootB, "B1", alice, openB, "Mine");
        auto state = b.pullAndHandleProfiles();
        ASSERT_TRUE(state);
        EXPECT_FALSE(state->hasError()) << OVCSyncManager::describeError(state->lastError());
        auto added = b.store->getAccount(travel);
        ASSERT_TRUE(added) << "added to B's list";
        EXPECT_EQ(added->name(), "Travel");
        EXPECT_EQ(b.payeesOf(travel), std::set<std::string>{"p-first"}) << "A's data";
        EXPECT_TRUE(b.engine->addingProfiles().empty());
    }
    {
        Device a(rootA, "A1", alice, openA, "Household");
        a.addPayeeToClosedProfile(travel, "p-second");
        // A local restore moves the profile to a new generation: its restore date is now.
        auto profile = a.store->getAccount(travel);
        ASSERT_TRUE(profile);
        profile->setDateDownloadFile(fnd::Date::now());
        profile->setDateLastChangeAccount(fnd::Date::now());
        ASSERT_TRUE(a.store->editAccount(profile, false, UserAccountSyncLogic::appSourceID()));
        a.engine->syncAccount(profile, OVCSyncManager::kActionEdit);
        a.settle();
        EXPECT_TRUE(a.pushLocalProfiles().count(travel));
        ASSERT_EQ(a.lastUploads.count(travel), 1u) << "the new generation's backup went up";
    }
    {
        Device b(rootB, "B1", alice, openB, "Mine");
        const auto backupsBefore = [&] {
            size_t found = 0;
            for (const auto& entry : fs::directory_iterator(fnd::Sandbox::documents())) {
                found += entry.path().extension() == ".back" ? 1 : 0;
            }
            return found;
        };
        const size_t before = backupsBefore();
        auto state = b.pullAndHandleProfiles();
        ASSERT_TRUE(state);
        EXPECT_FALSE(state->hasError()) << OVCSyncManager::describeError(state->lastError());
        EXPECT_EQ(b.payeesOf(travel), (std::set<std::string>{"p-first", "p-second"}))
            << "replaced by A's later restore";
        EXPECT_EQ(backupsBefore(), before + 1) << "B's copy was backed up before the replace";
    }
    // The profile list keeps its dates in whole seconds, and a change in the same second as the
    // last one counts as no change: the deletion comes a second later, as a person's would.
    waitForTheNextSecond();
    {
        Device a(rootA, "A1", alice, openA, "Household");
        auto profile = a.store->getAccount(travel);
        ASSERT_TRUE(profile);
        ASSERT_TRUE(a.store->deleteAccount(profile, UserAccountSyncLogic::appSourceID(), true, false));
        a.engine->syncAccount(profile, OVCSyncManager::kActionDelete);
        a.settle();
        EXPECT_TRUE(a.pushLocalProfiles().count(travel));
    }
    {
        Device b(rootB, "B1", alice, openB, "Mine");
        testing::LogCapture log;
        auto state = b.pullAndHandleProfiles();
        ASSERT_TRUE(state);
        std::string decided;
        for (const auto& line : log.messages()) {
            if (line.find("OVCSyncManager") != std::string::npos || line.find("pull") != std::string::npos) {
                decided += line + "\n";
            }
        }
        EXPECT_FALSE(b.store->getAccount(travel)) << "deleted on B\n" << decided;
        EXPECT_TRUE(b.store->getAccount(openB)) << "B's own profile stays";
    }
}

// Alice shares her profile with bob by a code; bob's device receives it as a profile shared
// with him (no password, its owner named), while his own profile stays his. Signing out on
// bob's device removes the shared profile alone.
TEST_F(TwoDevicesTest, AProfileSharedByCodeArrivesAndLeavesWithTheSignOut) {
    CloudLogin alice = login("alice");
    CloudLogin bob = login("bob");
    signIn(alice, "A1");
    signIn(bob, "B1");
    const std::string openA = fnd::makeUUIDString();
    const std::string openB = fnd::makeUUIDString();
    {
        Device a(root() / "a", "A1", alice, openA, "Household");
        EXPECT_TRUE(a.pushLocalProfiles().count(openA));
    }
    auto code = sendAndWait<OVSyncAPIShareResponse>(alice.client,
                                                    std::make_shared<OVSyncAPIShareRequest>(openA));
    ASSERT_TRUE(accepted(code) && code->code()) << refusalOf(code);
    auto joined = sendAndWait<OVAPIResponse>(
        bob.client, std::make_shared<OVSyncAPIShareAcceptRequest>(*code->code(), openA));
    ASSERT_TRUE(accepted(joined)) << refusalOf(joined);

    Device b(root() / "b", "B1", bob, openB, "Household");
    auto state = b.pullAndHandleProfiles();
    ASSERT_TRUE(state);
    EXPECT_FALSE(state->hasError()) << OVCSyncManager::describeError(state->lastError());
    auto shared = b.store->getAccount(openA);
    ASSERT_TRUE(shared) << "the shared profile arrived";
    EXPECT_EQ(shared->name(), "Household (alice)") << "named after its owner beside bob's own";
    EXPECT_FALSE(shared->hasPassword());
    EXPECT_TRUE(b.engine->isInvitedProfile(openA));
    EXPECT_EQ(b.engine->getSharedProfiles().size(), 1u);

    b.session->localSignOut({});
    b.engine->handleOVCAuthChangedNotification(true);
    b.settle();
    EXPECT_FALSE(b.store->getAccount(openA)) << "the shared profile goes with the sign-out";
    EXPECT_FALSE(b.engine->store()->fetchProfileRecordWithProfileID(openA));
    EXPECT_TRUE(b.store->getAccount(openB)) << "bob's own profile stays";
}

}  // namespace two_devices_test
}  // namespace orv
