/*
 * Runs the sync requests against a real server process and follows one profile through its life:
 * sign-in, backup upload, push, sharing, download by the other user and removal of a device. The
 * fixture points the cloud services at the server and undoes that afterwards. Its helpers turn the
 * asynchronous client into blocking calls, with send below both signIn and pull. The steps of the
 * test build on each other, since later checks rely on the ids, keys and devices that earlier ones
 * created, so their order matters.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <map>

#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/core/foundation/mapping/OVJSON.h"
#include "app/domain/sync/cloud/api/CloudAccountSession.h"
#include "app/domain/sync/cloud/api/OVAPIClient.h"
#include "app/domain/sync/cloud/api/OVAPIDevice.h"
#include "app/domain/sync/cloud/api/OVAPIDeviceListItem.h"
#include "app/domain/sync/cloud/api/OVAPIError.h"
#include "app/domain/sync/cloud/api/OVAPILoggingFilter.h"
#include "app/domain/sync/cloud/api/OVAPIRegion.h"
#include "app/domain/sync/cloud/api/OVCDeviceParameters.h"
#include "app/domain/sync/cloud/api/OVCFileRemoteStore.h"
#include "app/domain/sync/cloud/api/OVOrvaneCloudService.h"
#include "app/domain/sync/cloud/api/OVSyncAPIDevicesDeleteRequest.h"
#include "app/domain/sync/cloud/api/OVSyncAPIDevicesGetRequest.h"
#include "app/domain/sync/cloud/api/OVSyncAPIDevicesResponse.h"
#include "app/domain/sync/cloud/api/OVSyncAPIEncryptedDownloadURL.h"
#include "app/domain/sync/cloud/api/OVSyncAPIEncryptedUID.h"
#include "app/domain/sync/cloud/api/OVSyncAPIEncryptionKey.h"
#include "app/domain/sync/cloud/api/OVSyncAPIEncryptionKeysRequest.h"
#include "app/domain/sync/cloud/api/OVSyncAPIObject.h"
#include "app/domain/sync/cloud/api/OVSyncAPIProfile.h"
#include "app/domain/sync/cloud/api/OVSyncAPIProfileSyncInfo.h"
#include "app/domain/sync/cloud/api/OVSyncAPIPullRequest.h"
#include "app/domain/sync/cloud/api/OVSyncAPIPushRequest.h"
#include "app/domain/sync/cloud/api/OVSyncAPIShareAcceptRequest.h"
#include "app/domain/sync/cloud/api/OVSyncAPIShareRequest.h"
#include "app/domain/sync/cloud/api/OVSyncAPISigninRequest.h"
#include "app/domain/sync/cloud/api/OVSyncAPIUser.h"
#include "app/domain/sync/cloud/api/testing/CloudApiTesting.h"
#include "platform/aws/APIGatewayClient.h"
#include "platform/aws/CognitoCredentialsProvider.h"
#include "platform/aws/S3TransferUtility.h"
#include "platform/aws/ServiceConfiguration.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/TimeZone.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/testing/CloudServerProcess.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

// One user of the test logins: its credentials and the interface client they sign with.
using OnServerUser = testing::CloudTestUser;

// The whole interface of orvane-cloud (run as its own program) through the client's requests,
// with files through the file store.
class SyncInterfaceOnServerTest : public fnd::testing::SandboxTest {
protected:
    // The sandbox comes first. The assertion ends the set-up when the server has no address, so
    // the cloud services are not pointed at an empty one.
    void SetUp() override {
        SandboxTest::SetUp();
        ASSERT_FALSE(server_.url().empty()) << server_.startError();
        testing::useCloudServicesOf(server_);
    }
    // The session, the registered transfer utility, the limits and the settings lookup are all set
    // through static calls and outlive the fixture, so they are reset here before the next test.
    // The sandbox goes last, the reverse of the set-up.
    void TearDown() override {
        CloudAccountSession::setShared(nullptr);
        aws::S3TransferUtility::removeS3TransferUtilityForKey(OVOrvaneCloudService::kRegistryKey);
        OVCFileRemoteStore::setTransferLimits({});
        aws::CloudServices::setSettingsLookup(nullptr);
        SandboxTest::TearDown();
    }

    OnServerUser user(const std::string& subject) { return testing::cloudTestUser(server_, subject); }
    // Devices differ only in the id and the name made from it. The region is fixed with an offset
    // of zero, so the requests do not depend on the machine's own zone.
    static std::shared_ptr<OVAPIDevice> device(const std::string& id) {
        auto parameters = std::make_shared<OVCDeviceParameters>();
        parameters->deviceIdentifier = id;
        parameters->deviceName = "Device " + id;
        parameters->deviceType = "Linux x86_64";
        return std::make_shared<OVAPIDevice>(
            parameters, std::make_shared<OVAPIRegion>("en_GB", "en",
                                                      fnd::TimeZone::timeZoneForSecondsFromGMT(0)));
    }
    template <typename Reply>
    static std::shared_ptr<Reply> send(const OnServerUser& who,
                                       std::shared_ptr<OVAPIRequestProtocol> request) {
        // The callback holds its own share of the promise. If the reply comes after the wait has
        // ended and this function has returned, it still sets a promise that exists.
        auto done = std::make_shared<std::promise<std::shared_ptr<OVAPIResponse>>>();
        auto future = done->get_future();
        who.client->sendRequest(request, [done](const auto& response) { done->set_value(response); });
        // This thread blocks here, so the reply has to come from another thread or before
        // sendRequest returns. After 30 seconds the test fails instead of hanging.
        if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ADD_FAILURE() << "no reply within 30 s";
            return nullptr;
        }
        // A reply of another class becomes null in the cast and is reported here.
        auto reply = std::dynamic_pointer_cast<Reply>(future.get());
        EXPECT_TRUE(reply);
        return reply;
    }
    // Gives an empty text for a missing reply or one without an error, so it can be used in a
    // failure message without a check before it.
    static std::string errorTypeOf(const std::shared_ptr<OVAPIResponse>& reply) {
        return reply && reply->apiError() ? reply->apiError()->type() : std::string();
    }
    // Registers the device with the server and stores the user id from the reply in the caller's
    // user, which is why that is not const. Later steps compare owners and authors with this id.
    void signIn(OnServerUser& who, const std::string& subject, const std::string& deviceId) {
        auto reply = send<OVSyncAPISigninResponse>(
            who, std::make_shared<OVSyncAPISigninRequest>(subject, "kx-" + subject, device(deviceId)));
        ASSERT_TRUE(reply && !reply->isFailed()) << errorTypeOf(reply);
        // Guards the two dereferences in the line that follows.
        ASSERT_TRUE(reply->user() && reply->user()->userId());
        who.userId = *reply->user()->userId();
    }
    // Pulls as one device with one profile open. The last received date of 0 says that nothing has
    // arrived yet, so earlier pulls do not narrow what this one asks for.
    std::shared_ptr<OVSyncAPIPullResponse> pull(const OnServerUser& who, const std::string& deviceId,
                                                const std::string& currentProfileId) {
        auto request = std::make_shared<OVSyncAPIPullRequest>();
        auto current = std::make_shared<OVSyncAPIProfile>();
        current->setProfileID(currentProfileId);
        current->setLastReceivedObjectServerModificationDate(0);
        request->setCurrentProfile(current);
        request->setDevice(device(deviceId));
        return send<OVSyncAPIPullResponse>(who, request);
    }

    // The test framework builds a new fixture for each test, so no test sees the profiles or
    // devices of another.
    fnd::testing::CloudServerProcess server_;
};

TEST_F(SyncInterfaceOnServerTest, AliceSharesAProfileWithItsBackupAndRemovesADevice) {
    // Created before the first request, so the check at the end covers the log of the whole run.
    testing::LogCapture log;
    OnServerUser alice = user("alice");
    OnServerUser bob = user("bob");
    // Alice has two devices so that one can be removed while the other goes on working; bob's
    // single device must not turn up in her list.
    signIn(alice, "alice", "A1");
    signIn(alice, "alice", "A2");
    signIn(bob, "bob", "B1");
    EXPECT_EQ(alice.userId, alice.credentials->identityId());

    // Alice's backup goes up through the file store, under her key for the profile.
    const std::string profileId = fnd::makeUUIDString();
    // The profile id is new and nothing has been pushed under it, so this also shows that a key
    // can be had before the profile's record exists.
    const auto keys = send<OVSyncAPIEncryptionKeysResponse>(
        alice, std::make_shared<OVSyncAPIEncryptionKeysRequest>(std::vector<std::string>{profileId}));
    // Has to hold before at(), which throws for a missing id.
    ASSERT_EQ(keys->encryptionKeysByProfileId().count(profileId), 1u);
    const auto key = keys->encryptionKeysByProfileId().at(profileId);
    std::string backupBytes;
    // The values run 0, 7, 14 and so on and repeat after 251 bytes, since 7 and 251 share no
    // factor. No block size that is a power of two is a multiple of 251, so swapped or repeated
    // blocks would change the content.
    for (int i = 0; i < 70000; ++i) backupBytes.push_back(static_cast<char>(i * 7 % 251));
    const auto backupFile = root() / "tmp" / "Home 20260101120000.back";
    std::filesystem::create_directories(backupFile.parent_path());
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before the upload reads it.
    std::ofstream(backupFile, std::ios::binary) << backupBytes;
    // Registered with alice's credentials under the same key that TearDown removes. It has to be
    // in place before the upload, whose call names neither a user nor a client.
    aws::S3TransferUtility::registerS3TransferUtilityWithConfiguration(
        std::make_shared<aws::ServiceConfiguration>(aws::RegionType::Local1,
                                                    aws::ServiceEndpoint::cloudServices(),
                                                    alice.credentials),
        OVOrvaneCloudService::kRegistryKey);
    CloudAccountSession::setShared(std::make_shared<testing::FixedAccountSession>(alice.userId));
    std::optional<fnd::Error> error;
    const auto backupUid = OVCFileRemoteStore::uploadFileAtURL(backupFile, *key, nullptr, &error);
    ASSERT_TRUE(backupUid) << (error ? error->localizedDescription() : "");

    // The profile record with its backup and two items, in one push.
    auto profile = std::make_shared<OVSyncAPIProfile>();
    profile->setProfileID(profileId);
    profile->setProfileJSONString(R"({"name":"Home"})");
    // The uid exists only after the upload, so the file has to go up before the record that points
    // to it. The key id beside it tells which key the file was encrypted with.
    profile->setEncryptedBackupUID(std::make_shared<OVSyncAPIEncryptedUID>(*backupUid, key->keyId()));
    profile->setLocalModificationDate(1700000000000);
    profile->setLocalRestoreDate(1700000000000);
    profile->setSyncAction(1);
    std::vector<std::shared_ptr<OVSyncAPIObject>> items;
    // The order matters: the first item pulled later is expected to be Landlord, which would not
    // be first by name.
    for (const char* payee : {"Landlord", "Grocer"}) {
        auto item = std::make_shared<OVSyncAPIObject>();
        // The uid starts with alice's profile id; bob is later expected to see the same item under
        // his own id.
        item->setObjectUID(profileId + ".payees." + payee);
        item->setProfileID(profileId);
        item->setDataType("payees");
        item->setObjectID(payee);
        item->setObjectJSONString(std::string(R"({"name":")") + payee + "\"}");
        item->setLocalModificationDate(1700000000500);
        item->setLocalRestoreDate(1700000000000);
        item->setSyncAction(1);
        items.push_back(item);
    }
    // The push comes from A1, the device later expected as the last one to have changed the items.
    auto push = std::make_shared<OVSyncAPIPushRequest>("com.kestrix.orvane", "2.4", device("A1"));
    push->setProfiles({profile});
    push->setCurrentProfile(profile);
    push->setItems(items);
    const auto pushed = send<OVSyncAPIPushResponse>(alice, push);
    ASSERT_FALSE(pushed->isFailed()) << errorTypeOf(pushed);
    ASSERT_TRUE(pushed->pushedProfiles());
    EXPECT_EQ(pushed->pushedProfiles()->count(profileId), 1u);

    // Bob sees nothing of it.
    const auto stranger = pull(bob, "B1", profileId);
    // A profile he has no share in is not an error: the pull succeeds and its lists are empty.
    ASSERT_FALSE(stranger->isFailed()) << errorTypeOf(stranger);
    EXPECT_TRUE(stranger->profiles().empty());
    EXPECT_TRUE(stranger->items().empty());
    EXPECT_EQ(stranger->profileSyncInfoByProfileId().count(profileId), 0u);

    // Alice's code lets bob in; his pull lists the profile, its owner and its backup's address.
    const auto share = send<OVSyncAPIShareResponse>(alice, std::make_shared<OVSyncAPIShareRequest>(profileId));
    // The code is dereferenced in the next request and again in the log check.
    ASSERT_TRUE(share->code());
    // Bob's devices know the profile by the id he accepted it under.
    const std::string bobsId = fnd::makeUUIDString();
    // From here one profile has two ids, alice's and the new one bob chooses when he accepts.
    const auto accepted = send<OVAPIResponse>(
        bob, std::make_shared<OVSyncAPIShareAcceptRequest>(*share->code(), bobsId));
    ASSERT_FALSE(accepted->isFailed()) << errorTypeOf(accepted);
    const auto member = pull(bob, "B1", bobsId);
    ASSERT_FALSE(member->isFailed());
    ASSERT_EQ(member->profiles().size(), 1u);
    const auto& shared = member->profiles()[0];
    // The server translates ids for each member: the profile, its items and the first part of each
    // object uid carry bob's id, as in bobsId.payees.Landlord. The author, the device and the
    // owner still name alice's side.
    EXPECT_EQ(shared->profileID(), bobsId);
    EXPECT_EQ(shared->ownerUserID(), alice.userId);
    // The list holds the members let in by a share and not the owner.
    EXPECT_EQ(shared->sharedUserIDs(), std::vector<std::string>{bob.userId});
    ASSERT_TRUE(shared->encryptedBackupDownloadURL());
    ASSERT_EQ(member->items().size(), 2u);
    EXPECT_EQ(member->items()[0]->lastModifiedUserID(), alice.userId);
    EXPECT_EQ(member->items()[0]->lastModifiedUserName(), "alice");
    EXPECT_EQ(member->items()[0]->lastModifiedDeviceID(), "A1");
    EXPECT_EQ(member->items()[0]->profileID(), bobsId);
    EXPECT_EQ(member->items()[0]->objectUID(), bobsId + ".payees.Landlord");
    // The sync info is filed under bob's id only, and after the single push in this test its token
    // is 1.
    EXPECT_EQ(member->profileSyncInfoByProfileId().count(profileId), 0u);
    EXPECT_EQ(member->profileSyncInfoByProfileId().at(bobsId)->chainToken(), 1);

    // Bob's file store fetches the backup byte for byte.
    CloudAccountSession::setShared(std::make_shared<testing::FixedAccountSession>(bob.userId));
    // The download object carries the key data and digest along with the address, so bob needs no
    // key request of his own.
    const auto fetched = OVCFileRemoteStore::downloadFileFromEncryptedDownloadURL(
        *shared->encryptedBackupDownloadURL(), nullptr, &error);
    ASSERT_TRUE(fetched) << (error ? error->localizedDescription() : "");
    EXPECT_EQ(fnd::FileManager::defaultManager().contentsOfFile(*fetched)->toString(), backupBytes);

    // Alice's two devices; removing one makes its next pull refused.
    const auto devices = send<OVSyncAPIDevicesResponse>(alice, std::make_shared<OVSyncAPIDevicesGetRequest>());
    // Only the devices of the user who asks are listed, here in the order in which they signed in.
    ASSERT_EQ(devices->devices().size(), 2u);
    EXPECT_EQ(devices->devices()[0]->identifier(), "A1");
    EXPECT_EQ(devices->devices()[1]->identifier(), "A2");
    // The reply to a removal is the list of devices that remain, so no second request is needed to
    // see the effect.
    const auto left = send<OVSyncAPIDevicesResponse>(alice, std::make_shared<OVSyncAPIDevicesDeleteRequest>("A2"));
    ASSERT_EQ(left->devices().size(), 1u);
    EXPECT_EQ(left->devices()[0]->identifier(), "A1");
    // Alice's credentials are the same as before, so the refusal rests on the device id alone. The
    // pull from A1 afterwards shows that the account and its other device still work.
    const auto refused = pull(alice, "A2", profileId);
    EXPECT_EQ(refused->status(), 1);
    EXPECT_EQ(errorTypeOf(refused), "Auth/DeviceNotAuthorized");
    EXPECT_FALSE(pull(alice, "A1", profileId)->isFailed());

    // The key, the code and the address that reads the backup never reach the log.
    const std::string address = *shared->encryptedBackupDownloadURL()->url();
    // The name with its equals sign is 16 characters long, so this takes what follows it to the
    // end of the address. Searching for the signature alone also finds it in a line that holds
    // only part of the address.
    const std::string signature = address.substr(address.find("X-Amz-Signature=") + 16);
    // Without messages the loop would check nothing and the test would pass for the wrong reason.
    ASSERT_FALSE(log.messages().empty());
    for (const std::string& line : log.messages()) {
        EXPECT_EQ(line.find(*key->data()), std::string::npos) << line;
        EXPECT_EQ(line.find(*share->code()), std::string::npos) << line;
        EXPECT_EQ(line.find(signature), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace orv
