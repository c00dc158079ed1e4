// The copy and the deletion against orvane-cloud (run as its own program by the test): alice's
// profile goes up as the cloud engine sends it (its backup and an attachment through the file
// store under the profile's key, then one push), comes back as a copy whose files download
// with their keys and archive under the profile's name, and goes with her account.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <future>
#include <set>

#include "app/core/foundation/mapping/OVJSON.h"
#include "app/core/storage/BaseProvider.h"
#include "app/domain/privacy/dsr/OVSDataSubjectRightsArchiver.h"
#include "app/domain/privacy/dsr/OVSDataSubjectRightsItem.h"
#include "app/domain/privacy/dsr/OVSDataSubjectRightsItemGroup.h"
#include "app/domain/privacy/dsr/OVSDataSubjectRightsRequestManager.h"
#include "app/domain/privacy/dsr/testing/DataRightsTesting.h"
#include "app/domain/sync/cloud/api/OVAPIDevice.h"
#include "app/domain/sync/cloud/api/OVAPIRegion.h"
#include "app/domain/sync/cloud/api/OVCDeviceParameters.h"
#include "app/domain/sync/cloud/api/OVCFileRemoteStore.h"
#include "app/domain/sync/cloud/api/OVSyncAPIEncryptedUID.h"
#include "app/domain/sync/cloud/api/OVSyncAPIEncryptionKey.h"
#include "app/domain/sync/cloud/api/OVSyncAPIEncryptionKeysRequest.h"
#include "app/domain/sync/cloud/api/OVSyncAPIObject.h"
#include "app/domain/sync/cloud/api/OVSyncAPIProfile.h"
#include "app/domain/sync/cloud/api/OVSyncAPIPushRequest.h"
#include "app/domain/sync/cloud/api/OVSyncAPISigninRequest.h"
#include "app/domain/sync/cloud/api/OVSyncAPIUser.h"
#include "app/domain/sync/cloud/api/testing/CloudApiTesting.h"
#include "platform/aws/S3TransferUtility.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TimeZone.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/testing/CloudServerProcess.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

// Uploaded as the attachment and compared byte for byte with the archive's entry at the end.
constexpr const char* kOnServerCSV = "date;payee;amount\n2026-01-02;Landlord;-950.00\n";

// Each test runs against its own server process with alice signed in. SetUp points process-wide
// services at that server, among them the transfer utility under the cloud service's registry key
// and the shared account session; TearDown takes them back, so that nothing of this server reaches
// the next test. The helpers wait in two ways: send blocks on a future, while copy turns the main
// run loop.
class DataSubjectRightsOnServerTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        // A fatal failure in SetUp makes gtest skip the test body, so a server that did not start
        // is reported once with its own error text.
        ASSERT_FALSE(server_.url().empty()) << server_.startError();
        testing::useCloudServicesOf(server_);
        alice_ = testing::cloudTestUser(server_, "alice");
        auto reply = send<OVSyncAPISigninResponse>(
            std::make_shared<OVSyncAPISigninRequest>("alice", "kx-alice", device()));
        ASSERT_TRUE(reply && !reply->isFailed());
        // The id comes from the sign-in reply, so the shared session below can be made only after
        // it.
        alice_.userId = *reply->user()->userId();
        // Uploads and downloads of the file store are signed with alice's credentials, so they
        // must be filled in before this registration.
        aws::S3TransferUtility::registerS3TransferUtilityWithConfiguration(
            std::make_shared<aws::ServiceConfiguration>(
                aws::RegionType::Local1, aws::ServiceEndpoint::cloudServices(), alice_.credentials),
            OVOrvaneCloudService::kRegistryKey);
        CloudAccountSession::setShared(std::make_shared<testing::FixedAccountSession>(alice_.userId));
    }
    void TearDown() override {
        // Work still waiting on the main queue runs first, while the session and the transfer
        // utility it may use are still registered.
        fnd::RunLoop::main().runUntilIdle();
        // The download limit is shared by the whole process; 0 brings back the default after a
        // test that shortened it.
        OVSDataSubjectRightsItem::setDownloadSeconds(0);
        CloudAccountSession::setShared(nullptr);
        aws::S3TransferUtility::removeS3TransferUtilityForKey(OVOrvaneCloudService::kRegistryKey);
        aws::CloudServices::setSettingsLookup(nullptr);
        SandboxTest::TearDown();
    }

    // Sign-in and push both describe this one device, with a fixed region and a zero offset from
    // GMT, so the requests do not depend on the machine's settings.
    static std::shared_ptr<OVAPIDevice> device() {
        auto parameters = std::make_shared<OVCDeviceParameters>();
        parameters->deviceIdentifier = "A1";
        parameters->deviceName = "Device A1";
        parameters->deviceType = "Linux x86_64";
        return std::make_shared<OVAPIDevice>(
            parameters, std::make_shared<OVAPIRegion>("en_GB", "en",
                                                      fnd::TimeZone::timeZoneForSecondsFromGMT(0)));
    }
    template <typename Reply>
    std::shared_ptr<Reply> send(std::shared_ptr<OVAPIRequestProtocol> request) {
        // The promise is shared with the callback, so a reply that comes after the timeout still
        // finds it alive.
        auto done = std::make_shared<std::promise<std::shared_ptr<OVAPIResponse>>>();
        auto future = done->get_future();
        alice_.client->sendRequest(request, [done](const auto& response) { done->set_value(response); });
        // This blocks the calling thread without turning the main run loop, so the reply has to
        // arrive on another thread.
        if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ADD_FAILURE() << "no reply within 30 s";
            return nullptr;
        }
        // A reply of another type becomes null here, just like a timeout, so callers test the
        // pointer before they look at isFailed.
        return std::dynamic_pointer_cast<Reply>(future.get());
    }

    // Alice's profile "Home": its backup and one attachment (a CSV statement), each uploaded
    // under the profile's key, and the push that names them. Answers the profile's id.
    std::string uploadHome() {
        // A fresh id keeps this profile apart from any other; the same id later names its folder
        // in the copy.
        const std::string profileId = fnd::makeUUIDString();
        // The key comes before the uploads because both files are encrypted with it, and its id
        // goes into the push next to their uids.
        const auto keys = send<OVSyncAPIEncryptionKeysResponse>(
            std::make_shared<OVSyncAPIEncryptionKeysRequest>(std::vector<std::string>{profileId}));
        EXPECT_TRUE(keys && keys->encryptionKeysByProfileId().count(profileId));
        const auto key = keys->encryptionKeysByProfileId().at(profileId);
        const auto upload = [&](const std::string& name, const std::string& bytes) {
            const auto file = root() / "outgoing" / name;
            std::filesystem::create_directories(file.parent_path());
            // The temporary stream is destroyed at the end of this statement, which flushes and
            // closes the file before the upload reads it.
            std::ofstream(file, std::ios::binary) << bytes;
            std::optional<fnd::Error> error;
            const auto uid = OVCFileRemoteStore::uploadFileAtURL(file, *key, nullptr, &error);
            EXPECT_TRUE(uid) << (error ? error->localizedDescription() : "");
            // A failed upload is recorded above and answers an empty uid, so the remaining steps
            // can still run.
            return uid.value_or("");
        };
        backup_ = std::string(50000, 'b');
        const std::string backupUid = upload("Home 20260101120000.back", backup_);
        attachmentUid_ = upload("statement.csv", kOnServerCSV);
        auto profile = std::make_shared<OVSyncAPIProfile>();
        profile->setProfileID(profileId);
        profile->setProfileJSONString(R"({"name":"Home"})");
        // Uid and key id travel together: the uid alone would not tell which key opens the stored
        // bytes.
        profile->setEncryptedBackupUID(std::make_shared<OVSyncAPIEncryptedUID>(backupUid, key->keyId()));
        profile->setLocalModificationDate(1700000000000);
        profile->setLocalRestoreDate(1700000000000);
        profile->setSyncAction(1);
        auto item = std::make_shared<OVSyncAPIObject>();
        // The uid joins the three values set below it with dots: profile id, data type and object
        // id.
        item->setObjectUID(profileId + ".custom_attachment.statement");
        item->setProfileID(profileId);
        item->setDataType("custom_attachment");
        item->setObjectID("statement");
        item->setObjectJSONString(R"({"name":"statement.csv"})");
        item->setEncryptedDataUID(std::make_shared<OVSyncAPIEncryptedUID>(attachmentUid_, key->keyId()));
        item->setLocalModificationDate(1700000000500);
        item->setLocalRestoreDate(1700000000000);
        item->setSyncAction(1);
        auto push = std::make_shared<OVSyncAPIPushRequest>("com.kestrix.orvane", "2.4", device());
        // The push comes after both uploads, since it carries the uids that they returned.
        push->setProfiles({profile});
        push->setCurrentProfile(profile);
        push->setItems({item});
        const auto pushed = send<OVSyncAPIPushResponse>(push);
        EXPECT_TRUE(pushed && !pushed->isFailed());
        return profileId;
    }

    std::shared_ptr<OVSDataSubjectRightsData> copy(OVSDataSubjectRightsRequestManager& manager,
                                                   std::optional<fnd::Error>* failure = nullptr) {
        std::shared_ptr<OVSDataSubjectRightsData> data;
        bool done = false;
        // The callback writes to this function's locals, which works because the run loop below is
        // turned until done is set.
        manager.requestCopyGetWithRequestId(std::nullopt, [&](const auto& copied, const auto& error) {
            data = copied;
            if (failure) *failure = error;
            done = true;
        });
        EXPECT_TRUE(fnd::RunLoop::main().runUntil([&] { return done; }, 30));
        // Null when the request failed; the reason is then in failure, if the caller passed one.
        return data;
    }
    testing::ArchiveOutcome archive(const std::shared_ptr<OVSDataSubjectRightsItemProtocol>& item) {
        return testing::archiveOnMainQueue(item, 60);
    }

    fnd::testing::CloudServerProcess server_;
    testing::CloudTestUser alice_;
    std::string backup_;
    std::string attachmentUid_;
};

TEST_F(DataSubjectRightsOnServerTest, TheCopyOfAnUploadedProfileDownloadsWithItsKeysAndArchivesUnderItsName) {
    const std::string profileId = uploadHome();
    OVSDataSubjectRightsRequestManager manager(alice_.client);
    // With no profile on this device the group has no password to ask for.
    manager.setLocalProfiles([](const std::string&) { return nullptr; });
    const auto data = copy(manager);
    ASSERT_TRUE(data);
    ASSERT_EQ(data->groups().size(), 1u);
    const auto home = data->groups()[0];
    EXPECT_EQ(home->identifier(), profileId);
    EXPECT_EQ(home->name(), "Home");
    ASSERT_EQ(home->items().size(), 2u);

    // No download is requested beforehand: the group refuses to archive missing files, so the two
    // files have to be fetched on the way to this archive.
    const auto whole = archive(home);
    ASSERT_TRUE(whole.url) << (whole.error ? whole.error->localizedDescription() : "");
    // The listing of an independent unzip.
    const auto listing = testing::commandOutput("unzip -Z1 '" + whole.url->string() + "'");
    // The backup's name is taken from the item, while the statement is expected under the uid its
    // upload returned and not as "statement.csv".
    const std::string backupEntry = "Home/" + home->items()[0]->name();
    const std::string statementEntry = "Home/" + attachmentUid_;
    // The whole listing is compared, so an extra entry, a separate folder entry or a changed order
    // fails as well. The order is that of the items, which the group archives one after another.
    EXPECT_EQ(listing, backupEntry + "\n" + statementEntry + "\n");
    const auto entries = testing::zipEntriesByPython(*whole.url);
    ASSERT_TRUE(entries);
    // Compared inside EXPECT_TRUE so that a mismatch does not print 50,000 bytes.
    EXPECT_TRUE(entries->at(backupEntry) == backup_);
    // Equal plain text shows that the download was decrypted with the right key.
    EXPECT_EQ(entries->at(statementEntry), kOnServerCSV);
    // The files lie in the copy's folder, under the profile's key.
    EXPECT_EQ(home->items()[1]->localURL()->parent_path().filename(), profileId);
}

TEST_F(DataSubjectRightsOnServerTest, AHostileReplyWritesNothingOutsideTheCopyAndGivesAnErrorForEach) {
    // The files' address points at this port, so a fetch can end only by its limits.
    const testing::SilentPort silent;
    ASSERT_NE(silent.port(), 0);
    // One second in place of the default 120 keeps the test short.
    OVSDataSubjectRightsItem::setDownloadSeconds(1);
    const std::string key = fnd::makeUUIDString();
    const std::string never = "http://127.0.0.1:" + std::to_string(silent.port()) + "/never";
    const auto file = [&](const std::string& uid) {
        return nlohmann::json{{"FileUID", uid}, {"URL", never}, {"KeyData", "a2V5"}, {"KeyMD5", "bWQ1"}};
    };
    // Two profile keys are not uuids. Of the third profile's files, "a/../../b" and ".." hold a
    // parent component, the next holds a NUL, and 300 bytes exceed the limit of 255; "u/never.csv"
    // passes as "never.csv". The explicit length 10 keeps the NUL in its string, which would
    // otherwise end at "u/n".
    nlohmann::json data = {
        {"Common", {{"EncryptedFiles", nlohmann::json::array()}}},
        {"../x", {{"Name", "Escape"}, {"EncryptedFiles", {file("u/x.csv")}}}},
        {"not-a-uuid", {{"Name", "Odd"}, {"EncryptedFiles", {file("u/y.csv")}}}},
        {key,
         {{"Name", "../../Home"},
          {"EncryptedFiles",
           {file("a/../../b"), file(".."), file(std::string("u/n\0ul.csv", 10)),
            file("u/" + std::string(300, 'n')), file("u/never.csv")}}}}};
    const std::string envelope = nlohmann::json{{"Status", 0}, {"Error", nullptr},
                                                {"Response", {{"Data", data}}}}.dump();
    // The prepared body replaces the server's own answer on this path, with status 200 and an
    // envelope that reports no error, so the client goes on to read the data.
    ASSERT_TRUE(server_.armFault(nlohmann::json{{"match", {{"path", "/api/sync/dsr"}}},
                                                {"action", "status"},
                                                {"status", 200},
                                                {"body", envelope}}
                                     .dump()));
    // Taken before the request, so that files already in the sandbox are not blamed on the copy.
    std::set<std::filesystem::path> before;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root())) before.insert(entry.path());

    OVSDataSubjectRightsRequestManager manager(alice_.client);
    manager.setLocalProfiles([](const std::string&) { return nullptr; });
    const auto copied = copy(manager);
    ASSERT_TRUE(copied);
    // Two profiles and four files left out, each with its error; the one file that names a
    // place inside its folder fails at its deadline.
    EXPECT_EQ(copied->errors().size(), 6u);
    ASSERT_EQ(copied->groups().size(), 1u);
    const auto group = copied->groups()[0];
    ASSERT_EQ(group->items().size(), 1u);
    EXPECT_EQ(group->items()[0]->name(), "never.csv");
    // The one accepted file cannot be fetched, so archiving the group must give an error and no
    // archive.
    const auto outcome = archive(group);
    EXPECT_FALSE(outcome.url);
    ASSERT_TRUE(outcome.error);

    // The group's folder is the copy folder plus the profile key, so its parent is the place that
    // new files may lie in.
    const auto copyFolder = group->groupDirectoryURL().parent_path();
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root())) {
        if (before.count(entry.path()) || entry.is_directory()) continue;
        // A file outside the folder gets a relative path that begins with "..": seen from /r/copy,
        // /r/x is "../x". The search from position 0 tests just that beginning.
        const auto relative = entry.path().lexically_relative(copyFolder).string();
        EXPECT_EQ(relative.rfind("..", 0), std::string::npos) << "written outside: " << entry.path();
    }
}

TEST_F(DataSubjectRightsOnServerTest, DeletionLeavesTheServerWithoutTheUsersData) {
    uploadHome();
    OVSDataSubjectRightsRequestManager manager(alice_.client);
    // A success completes on the client's reply thread.
    auto outcome = std::make_shared<std::promise<std::pair<bool, std::optional<fnd::Error>>>>();
    auto deletion = outcome->get_future();
    manager.requestDeleteWithCompletionBlock(
        [outcome](bool success, const auto& error) { outcome->set_value({success, error}); });
    // The loop is turned while the future is polled without waiting, so the outcome is seen
    // whether it is set on the main queue or on another thread.
    ASSERT_TRUE(fnd::RunLoop::main().runUntil(
        [&] { return deletion.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 30));
    const auto [deleted, failure] = deletion.get();
    ASSERT_TRUE(deleted) << (failure ? failure->localizedDescription() : "");
    // The signed-in credentials sign nothing more; alice's next login is a new, empty account.
    std::optional<fnd::Error> refused;
    // The manager still holds the client with the old credentials, so this request must give no
    // data and an error.
    EXPECT_FALSE(copy(manager, &refused));
    EXPECT_TRUE(refused);
    alice_ = testing::cloudTestUser(server_, "alice");
    auto again = send<OVSyncAPISigninResponse>(
        std::make_shared<OVSyncAPISigninRequest>("alice", "kx-alice", device()));
    ASSERT_TRUE(again && !again->isFailed());
    // The shared session still carries the first account's id from SetUp, which makes it the old
    // value to compare with.
    EXPECT_NE(*again->user()->userId(), CloudAccountSession::shared()->userId().value_or(""));
    OVSDataSubjectRightsRequestManager fresh(alice_.client);
    const auto empty = copy(fresh);
    // A copy without groups is a success here, unlike the refused request above, which gave no
    // data at all.
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->groups().empty());
}

}  // namespace
}  // namespace orv
