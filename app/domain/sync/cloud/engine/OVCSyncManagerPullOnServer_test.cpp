// The engine's pull against orvane-cloud (run as its own program): another device of the same
// user pushes a transaction before its account, and the engine's pulls apply them as they come.
#include "app/domain/sync/cloud/engine/OVCSyncManager.h"

#include <gtest/gtest.h>

#include <future>
#include <map>

#include "app/core/model/Balance.h"
#include "app/core/model/Currency.h"
#include "app/core/model/Transaction.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/transactions/TransactionLogicRegistry.h"
#include "app/domain/sync/cloud/api/CloudAccountSession.h"
#include "app/domain/sync/cloud/api/OVAPIClient.h"
#include "app/domain/sync/cloud/api/OVAPIDevice.h"
#include "app/domain/sync/cloud/api/OVAPIError.h"
#include "app/domain/sync/cloud/api/OVAPILoggingFilter.h"
#include "app/domain/sync/cloud/api/OVAPIRegion.h"
#include "app/domain/sync/cloud/api/OVCDeviceParameters.h"
#include "app/domain/sync/cloud/api/OVSyncAPIObject.h"
#include "app/domain/sync/cloud/api/OVSyncAPIProfile.h"
#include "app/domain/sync/cloud/api/OVSyncAPIPushRequest.h"
#include "app/domain/sync/cloud/api/OVSyncAPISigninRequest.h"
#include "app/domain/sync/cloud/api/OVSyncAPIUser.h"
#include "app/domain/sync/cloud/engine/OVCSyncEngineSteps.h"
#include "app/domain/sync/cloud/engine/OVCSyncIterationState.h"
#include "app/domain/sync/cloud/engine/testing/SignedInTestSession.h"
#include "app/domain/sync/cloud/engine/testing/SyncEngineTesting.h"
#include "app/domain/sync/cloud/api/testing/CloudApiTesting.h"
#include "app/domain/sync/cloud/store/OVCObjectSyncRecord.h"
#include "app/domain/sync/cloud/store/OVCProfileSyncRecord.h"
#include "app/domain/sync/cloud/store/OVCSyncLocalStore.h"
#include "platform/aws/APIGatewayClient.h"
#include "platform/aws/CognitoCredentialsProvider.h"
#include "platform/aws/ServiceConfiguration.h"
#include "platform/foundation/TimeZone.h"
#include "platform/foundation/testing/CloudServerProcess.h"

namespace orv {
namespace {

// Runs the sync engine's pull against a live server process, with two devices of one user. SetUp
// signs in device A1 as a plain client and device A2 as the client the engine is built on, then
// stores a profile record for the engine. A test builds objects in memory, sends them to the
// server as A1 through pushFromOtherDevice, lets the engine pull as A2, and reads the outcome from
// the profile's tables and the engine's store. The profile key and the restore date are shared by
// both sides, and the chain token carries over from one push to the next, so pushes have to run in
// order.
class PullOnServerTest : public testing::SyncEngineTest {
protected:
    // Hides the base class's static function of the same name, so the base version has to be
    // called by hand before the transaction logics are registered.
    static void SetUpTestSuite() {
        SyncEngineTest::SetUpTestSuite();
        registerTransactionLogics();
    }

    void SetUp() override {
        SyncEngineTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the code below would go on with a half-made fixture.
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_FALSE(server_.url().empty()) << server_.startError();
        other_ = clientOf("alice");
        ASSERT_NO_FATAL_FAILURE(signIn(other_, "A1"));
        auto mine = clientOf("alice");
        // The id comes from the server's reply and goes into the engine's session below, so the
        // engine acts as the same user the server knows.
        const std::string userId = signIn(mine, "A2");
        engine = OVCSyncManager::initWithAPIClient(mine, profiles);
        engine->setOvcAuth(std::make_shared<testing::SignedInTestSession>(userId));
        // The same identifier that was used for the sign-in, so the server sees the engine's
        // requests as coming from A2 and not from a third device.
        engine->updateDeviceParameters(parametersOf("A2"));
        engine->setIterationSteps(std::make_shared<OVCSyncEngineSteps>());
        auto record = OVCProfileSyncRecord::newWithProfile(profile);
        // Has to fall in the same second as the restore date of the pushed items, because the pull
        // drops items of an older or newer restore generation.
        record->setLocalRestoreDate(kRestore);
        // With no backup UID the engine would place its first local page mark at the newest
        // journal date.
        record->setBackupUID("backup-1");
        record->setBackupKeyId("key-1");
        engine->store()->insertOrUpdateProfileRecord(record);
        fnd::testing::settleQueues();
    }

    std::shared_ptr<OVAPIClient> clientOf(const std::string& subject) {
        return testing::cloudTestUser(server_, subject).client;
    }
    static std::shared_ptr<OVCDeviceParameters> parametersOf(const std::string& id) {
        auto parameters = std::make_shared<OVCDeviceParameters>();
        parameters->deviceIdentifier = id;
        parameters->deviceName = "Device " + id;
        parameters->deviceType = "Linux x86_64";
        return parameters;
    }
    // Locale and time zone are fixed, so the device described to the server doesn't depend on the
    // machine that runs the test.
    static std::shared_ptr<OVAPIDevice> deviceOf(const std::string& id) {
        return std::make_shared<OVAPIDevice>(
            parametersOf(id), std::make_shared<OVAPIRegion>(
                                  "en_GB", "en", fnd::TimeZone::timeZoneForSecondsFromGMT(0)));
    }
    // Turns the callback interface into a blocking call. A timeout is recorded as a non-fatal
    // failure and gives null, so callers have to check the reply before they use it.
    static std::shared_ptr<OVAPIResponse> send(const std::shared_ptr<OVAPIClient>& client,
                                               std::shared_ptr<OVAPIRequestProtocol> request) {
        // Shared with the callback, which may still run after the wait below has given up; a
        // promise on this stack frame would be gone by then.
        auto done = std::make_shared<std::promise<std::shared_ptr<OVAPIResponse>>>();
        auto future = done->get_future();
        client->sendRequest(request, [done](const auto& response) { done->set_value(response); });
        if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ADD_FAILURE() << "no reply within 30 s";
            return nullptr;
        }
        return future.get();
    }
    // Uses EXPECT because the fatal ASSERT macros need a function that returns void. A reply
    // without a user gives an empty id.
    std::string signIn(const std::shared_ptr<OVAPIClient>& client, const std::string& device) {
        auto reply = std::dynamic_pointer_cast<OVSyncAPISigninResponse>(send(
            client, std::make_shared<OVSyncAPISigninRequest>("alice", "kx-alice", deviceOf(device))));
        EXPECT_TRUE(reply && !reply->isFailed() && reply->user() && reply->user()->userId());
        return reply && reply->user() ? reply->user()->userId().value_or("") : "";
    }
    // What the other device pushes: the profile and the changed objects, as its push does.
    void pushFromOtherDevice(const std::vector<std::pair<std::shared_ptr<BaseObject>, std::string>>&
                                 objects,
                             int64_t modifiedMs) {
        auto current = std::make_shared<OVSyncAPIProfile>();
        current->setProfileID(profileKey);
        current->setProfileJSONString(R"({"name":"Household"})");
        current->setLocalModificationDate(kRestore);
        current->setLocalRestoreDate(kRestore);
        current->setSyncAction(1);
        std::vector<std::shared_ptr<OVSyncAPIObject>> items;
        for (const auto& [object, table] : objects) {
            auto item = std::make_shared<OVSyncAPIObject>();
            // Built by the engine's own helper from profile, table and key, so the test can look
            // up the waiting record later under the same UID.
            item->setObjectUID(OVCObjectSyncRecord::objectUIDFor(profileKey, table,
                                                                 object->primaryKey()));
            item->setProfileID(profileKey);
            item->setDataType(table);
            item->setObjectID(object->primaryKey());
            item->setObjectJSONString(OVCObjectSyncRecord::jsonTextOfObject(object));
            item->setLocalModificationDate(modifiedMs);
            item->setLocalRestoreDate(kRestore);
            item->setSyncAction(1);
            // A version the engine accepts; an item of version 6 would be skipped with an error
            // and hold the server date back.
            item->setVersion(5);
            items.push_back(item);
        }
        auto push = std::make_shared<OVSyncAPIPushRequest>("com.kestrix.orvane", "2.4", deviceOf("A1"));
        push->setProfiles({current});
        push->setCurrentProfile(current);
        push->setCurrentProfileChainToken(chainToken_);
        push->setItems(items);
        auto reply = send(other_, push);
        // On failure this returns before the token moves on; callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_TRUE(reply && !reply->isFailed() && reply->status() == 0)
            << (reply && reply->apiError() ? reply->apiError()->type() : "no reply");
        // The first push sends no token and leaves 1 here, which the second push then sends.
        chainToken_ = chainToken_.value_or(0) + 1;
    }
    // A count tells a waiting object (0) from one applied once (1).
    int64_t rows(const std::string& table, const std::string& key) {
        return count("SELECT COUNT(*) FROM " + table + " WHERE primaryKey = '" + key + "'");
    }

    static constexpr int64_t kRestore = 1'700'000'000'000;
    fnd::testing::CloudServerProcess server_;
    // Declared after server_, so it is destroyed first and this client never outlives the server
    // process.
    std::shared_ptr<OVAPIClient> other_;
    std::optional<int64_t> chainToken_;
};

TEST_F(PullOnServerTest, ATransactionPushedBeforeItsAccountIsAppliedOnceTheAccountArrives) {
    auto currencies = provider->getLogic<CurrencyLogic>();
    ASSERT_TRUE(currencies);
    const double now = fnd::Date::now().timeIntervalSince1970();
    // Neither object is stored locally, so a row for either can only come from a pull.
    auto account = Balance::create();
    account->setName("Wallet");
    account->setBalanceType(0);
    account->setCurrency(currencies->getDefaultCurrency());
    auto lunch = Transaction::create();
    lunch->setTransactionTypeIdentifier(Transaction::kExpense);
    lunch->setTransactionClassType(Transaction::kClassRegistered);
    // This reference is what makes the transaction wait: its account is unknown to the engine's
    // profile until the second push.
    lunch->setCashFlow(account);
    lunch->setDate(fnd::Date(now));
    lunch->setSplitArray({});
    lunch->addCategories(nullptr)->setSum(12.5);
    lunch->setSum(12.5);
    // Whole milliseconds, the fraction cut off: 1700000000.9876 s gives 1700000000987. The offsets
    // below date the transaction two seconds back and the account one.
    const int64_t ms = static_cast<int64_t>(now * 1000);

    ASSERT_NO_FATAL_FAILURE(pushFromOtherDevice({{lunch, "transactions"}}, ms - 2000));
    auto first = pullAndApplyItems();
    ASSERT_TRUE(first);
    ASSERT_FALSE(first->hasError()) << OVCSyncManager::describeError(first->lastError());
    // Fatal, because the next line reads element 0.
    ASSERT_EQ(first->receivedItemsChanges().size(), 1u);
    EXPECT_EQ(first->receivedItemsChanges()[0]->lastModifiedDeviceId(), "A1");
    EXPECT_EQ(rows("transactions", lunch->primaryKey()), 0) << "waits for its account";
    // The server date moves on although the transaction wasn't applied: a waiting item counts as
    // handled, so the server won't send it again.
    const int64_t afterFirst =
        engine->store()->fetchProfileRecordWithProfileID(profileKey)
            ->lastReceivedObjectServerModificationDate();
    EXPECT_GT(afterFirst, 0);

    ASSERT_NO_FATAL_FAILURE(pushFromOtherDevice({{account, "balance"}}, ms - 1000));
    auto second = pullAndApplyItems();
    ASSERT_TRUE(second);
    ASSERT_FALSE(second->hasError()) << OVCSyncManager::describeError(second->lastError());
    // The one item is the account, so the transaction row checked below must come from the copy
    // kept in the engine's store.
    ASSERT_EQ(second->receivedItemsChanges().size(), 1u) << "the server sends only later items";
    EXPECT_EQ(rows("balance", account->primaryKey()), 1);
    EXPECT_EQ(rows("transactions", lunch->primaryKey()), 1);
    EXPECT_GT(engine->store()->fetchProfileRecordWithProfileID(profileKey)
                  ->lastReceivedObjectServerModificationDate(),
              afterFirst);
    // Once applied, the waiting copy has to leave the store.
    EXPECT_FALSE(engine->store()->fetchObjectRecordWithObjectUID(
        OVCObjectSyncRecord::objectUIDFor(profileKey, "transactions", lunch->primaryKey())));

    // Nothing new: the third pull brings nothing and applies nothing twice.
    auto third = pullAndApplyItems();
    ASSERT_TRUE(third);
    EXPECT_FALSE(third->hasError());
    EXPECT_TRUE(third->receivedItemsChanges().empty());
    EXPECT_EQ(rows("transactions", lunch->primaryKey()), 1);
}

}  // namespace
}  // namespace orv
