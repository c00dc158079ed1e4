// The copy of a profile that the cloud engine sent itself, against orvane-cloud (run as its own
// program by the test): the open profile of a database made from resources/database.sql goes
// up through the engine's own data iterations (its backup with the first, an attachment entered
// afterwards with the next), and the copy names that backup and that file; both download with
// their customer keys, archive under the profile's name, and the backup restores to the
// profile's own rows.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>

#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/core/journal/SyncLogic.h"
#include "app/core/model/Payee.h"
#include "app/core/settings/CloudServiceSettings.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/domain/backup/Backuper.h"
#include "app/domain/ledger/accounts/PayeeLogic.h"
#include "app/domain/ledger/transactions/TransactionLogicRegistry.h"
#include "app/domain/privacy/dsr/OVSDataSubjectRightsItem.h"
#include "app/domain/privacy/dsr/OVSDataSubjectRightsItemGroup.h"
#include "app/domain/privacy/dsr/OVSDataSubjectRightsRequestManager.h"
#include "app/domain/privacy/dsr/testing/DataRightsTesting.h"
#include "app/domain/sync/cloud/api/OVAPIDevice.h"
#include "app/domain/sync/cloud/api/OVAPIRegion.h"
#include "app/domain/sync/cloud/api/OVCDeviceParameters.h"
#include "app/domain/sync/cloud/api/OVOrvaneCloudService.h"
#include "app/domain/sync/cloud/api/OVSyncAPISigninRequest.h"
#include "app/domain/sync/cloud/api/OVSyncAPIUser.h"
#include "app/domain/sync/cloud/api/testing/CloudApiTesting.h"
#include "app/domain/sync/cloud/engine/OVCSyncEngineSteps.h"
#include "app/domain/sync/cloud/engine/testing/SyncEngineTesting.h"
#include "platform/aws/S3TransferUtility.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TimeZone.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/testing/CloudServerProcess.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// A statement kept beside a transaction, as the transaction editor attaches one.
constexpr const char* kStatementPDF = "%PDF-1.4\n% Landlord, January: -950.00\n%%EOF\n";

class DataSubjectRightsEngineCopyTest : public testing::SyncEngineTest {
protected:
    // The page reader finds attachments through the transactions' logics.
    static void SetUpTestSuite() {
        SyncEngineTest::SetUpTestSuite();
        registerTransactionLogics();
    }
    void SetUp() override {
        SyncEngineTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        engineSetUp_ = true;
        ASSERT_FALSE(server_.url().empty()) << server_.startError();
        testing::useCloudServicesOf(server_);
        alice_ = testing::cloudTestUser(server_, "alice");
        auto parameters = std::make_shared<OVCDeviceParameters>();
        parameters->deviceIdentifier = "A1";
        parameters->deviceName = "Device A1";
        parameters->deviceType = "Linux x86_64";
        auto reply = send<OVSyncAPISigninResponse>(std::make_shared<OVSyncAPISigninRequest>(
            "alice", "kx-alice",
            std::make_shared<OVAPIDevice>(
                parameters, std::make_shared<OVAPIRegion>(
                                "en_GB", "en", fnd::TimeZone::timeZoneForSecondsFromGMT(0)))));
        ASSERT_TRUE(reply && !reply->isFailed() && reply->user() && reply->user()->userId());
        alice_.userId = *reply->user()->userId();
        aws::S3TransferUtility::registerS3TransferUtilityWithConfiguration(
            std::make_shared<aws::ServiceConfiguration>(
                aws::RegionType::Local1, aws::ServiceEndpoint::cloudServices(), alice_.credentials),
            OVOrvaneCloudService::kRegistryKey);
        session_ = std::make_shared<testing::FixedAccountSession>(alice_.userId);
        CloudAccountSession::setShared(session_);

        // The profile holds a payee of its own before any engine sees it: the backup the
        // engine sends carries it.
        auto payees = provider->getLogic<PayeeLogic>();
        ASSERT_TRUE(payees);
        auto landlord = Payee::create();
        landlord->setName("Landlord of the backup");
        ASSERT_TRUE(payees->addObject(landlord).ok());

        // The fixture's engine answers nothing: one on alice's client takes its place.
        engine.reset();
        fnd::testing::settleQueues();
        engine = OVCSyncManager::initWithAPIClient(alice_.client, profiles);
        ASSERT_TRUE(engine && engine->store());
        engine->setOvcAuth(session_);
        // The program's own steps: the pull, the decisions and the push against the server.
        engine->setIterationSteps(std::make_shared<OVCSyncEngineSteps>());
        engine->updateDeviceParameters(parameters);
        engine->handleOVCAuthChangedNotification(true);
        CloudServiceSettings::setCloudSyncEnabled(true);
        fnd::testing::settleQueues();
        ASSERT_TRUE(engine->isActive());
    }
    void TearDown() override {
        if (engineSetUp_) {
            CloudServiceSettings::setCloudSyncEnabled(false);
            fnd::testing::runMainUntil([&] { return !engine || !engine->isSyncRunning(); }, 60);
            fnd::testing::settleQueues();
            engine.reset();
            fnd::testing::settleQueues();
            fnd::RunLoop::main().runUntilIdle();
            CloudAccountSession::setShared(nullptr);
            aws::S3TransferUtility::removeS3TransferUtilityForKey(
                OVOrvaneCloudService::kRegistryKey);
            aws::CloudServices::setSettingsLookup(nullptr);
        }
        SyncEngineTest::TearDown();
    }

    template <typename Reply>
    std::shared_ptr<Reply> send(std::shared_ptr<OVAPIRequestProtocol> request) {
        auto done = std::make_shared<std::promise<std::shared_ptr<OVAPIResponse>>>();
        auto future = done->get_future();
        alice_.client->sendRequest(request,
                                   [done](const auto& response) { done->set_value(response); });
        if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ADD_FAILURE() << "no reply within 30 s";
            return nullptr;
        }
        return std::dynamic_pointer_cast<Reply>(future.get());
    }

    // A data iteration of the engine, as its scheduler starts one (and those it asks for
    // itself), until `done` holds and none runs; false when an iteration failed or it did not
    // come.
    bool syncUntil(const std::function<bool()>& done) {
        engine->performSyncIteration();
        fnd::testing::runMainUntil(
            [&] {
                // A failed iteration that asks for no other ends the wait.
                const bool failed = engine->syncStatusValue() == OVCSyncManager::kStatusFailed &&
                                    !engine->needsSynchronize();
                return (done() || failed) && !engine->isSyncRunning();
            },
            120);
        fnd::testing::settleQueues();
        return done();
    }
    std::shared_ptr<OVCProfileSyncRecord> record() {
        return engine->store()->fetchProfileRecordWithProfileID(profileKey);
    }

    // An attachment of a transaction of the profile: its file in the objects folder and its
    // journal entry.
    std::string enterAttachment(const std::string& name, const std::string& bytes) {
        const std::string key = fnd::makeUUIDString() + "/images/" + name;
        const auto folder = provider->getObjectsDataPath();
        EXPECT_TRUE(folder);
        fs::create_directories((*folder / key).parent_path());
        std::ofstream(*folder / key, std::ios::binary) << bytes;
        auto journal = provider->getLogic<SyncLogic>();
        SyncPtr entry = Sync::create();
        journal->fillSyncNow(*entry);
        entry->setItemId(key);
        entry->setTableName("custom_attachment");
        entry->setAction(Sync::kActionAdd);
        EXPECT_TRUE(journal->addObject(entry).ok());
        return key;
    }

    std::shared_ptr<OVSDataSubjectRightsData> copy() {
        OVSDataSubjectRightsRequestManager manager(alice_.client);
        manager.setLocalProfiles([](const std::string&) { return nullptr; });
        std::shared_ptr<OVSDataSubjectRightsData> data;
        std::optional<fnd::Error> failure;
        bool done = false;
        manager.requestCopyGetWithRequestId(std::nullopt,
                                            [&](const auto& copied, const auto& error) {
                                                data = copied;
                                                failure = error;
                                                done = true;
                                            });
        EXPECT_TRUE(fnd::RunLoop::main().runUntil([&] { return done; }, 30));
        EXPECT_FALSE(failure) << failure->localizedDescription();
        return data;
    }

    // The payees of a restored profile folder's database, read without the application.
    static std::vector<std::string> payeeNamesIn(const fs::path& folder) {
        std::vector<std::string> names;
        sqlite3* db = nullptr;
        const fs::path database = folder / DatabaseProvider::databaseFileName();
        if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT `name` FROM `payee` ORDER BY `name`", -1,
                                   &statement, nullptr) == SQLITE_OK) {
                while (sqlite3_step(statement) == SQLITE_ROW) {
                    names.emplace_back(
                        reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
                }
            }
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        return names;
    }

    fnd::testing::CloudServerProcess server_;
    testing::CloudTestUser alice_;
    std::shared_ptr<testing::FixedAccountSession> session_;
    bool engineSetUp_ = false;
};

TEST_F(DataSubjectRightsEngineCopyTest, TheCopyOfAProfileTheEngineSentHoldsItsBackupAndFiles) {
    testing::LogCapture log;
    const auto engineLines = [&] {
        std::string lines;
        for (const auto& line : log.messages()) {
            if (line.find("OVCSyncManager") != std::string::npos) lines += line + "\n";
        }
        return lines;
    };
    engine->syncAccount(profile, OVCSyncManager::kActionAdd);
    ASSERT_TRUE(syncUntil([&] {
        auto stored = record();
        return stored && !stored->backupUID().value_or("").empty() &&
               stored->nextItemsPageIdentifier().has_value();
    })) << "no backup went up: " << OVCSyncManager::describeError(engine->lastSyncError())
        << "\n" << engineLines();

    // Entered after the backup, the statement travels as an item of its own.
    const auto markBefore = record()->nextItemsPageIdentifier();
    enterAttachment("statement.pdf", kStatementPDF);
    ASSERT_TRUE(syncUntil([&] { return !(record()->nextItemsPageIdentifier() == markBefore); }))
        << "the statement was not pushed: "
        << OVCSyncManager::describeError(engine->lastSyncError()) << "\n" << engineLines();

    const auto data = copy();
    ASSERT_TRUE(data);
    ASSERT_EQ(data->groups().size(), 1u);
    const auto household = data->groups()[0];
    EXPECT_EQ(household->identifier(), profileKey);
    EXPECT_EQ(household->name(), "Household");
    ASSERT_EQ(household->items().size(), 2u) << "the backup and the statement";

    const auto whole = testing::archiveOnMainQueue(household, 120);
    ASSERT_TRUE(whole.url) << (whole.error ? whole.error->localizedDescription() : "");
    const auto entries = testing::zipEntriesByPython(*whole.url);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 2u);
    std::string statementEntry;
    std::string backupEntry;
    for (const auto& [name, bytes] : *entries) {
        EXPECT_EQ(name.rfind("Household/", 0), 0u) << name;
        (bytes == kStatementPDF ? statementEntry : backupEntry) = name;
    }
    EXPECT_FALSE(statementEntry.empty()) << "the statement downloads with its key as entered";
    ASSERT_FALSE(backupEntry.empty());

    // The backup in the copy is the one the engine made: restored, it holds the profile's payee.
    const fs::path backup = root() / "copied" / fs::path(backupEntry).filename();
    fs::create_directories(backup.parent_path());
    std::ofstream(backup, std::ios::binary) << entries->at(backupEntry);
    const fs::path restored = root() / "restored";
    fs::create_directories(restored);
    ASSERT_TRUE(Backuper::sharedBackuper().restoreBackupFileAtPath(backup, restored));
    const auto names = payeeNamesIn(restored);
    EXPECT_NE(std::find(names.begin(), names.end(), "Landlord of the backup"), names.end());
}

}  // namespace
}  // namespace orv
