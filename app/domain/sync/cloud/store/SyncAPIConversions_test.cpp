// The store's rows and the sync interface's objects, both ways, with the objects read from JSON
// in the shapes the server's "/sync/pull" reply carries.
#include <gtest/gtest.h>

#include "app/core/foundation/mapping/OVJSON.h"
#include "app/core/foundation/mapping/OVJSONSerialization.h"
#include "app/core/model/Payee.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/UserAccount.h"
#include "app/domain/banking/core/OVSaltEdgeImportIdConverter.h"
#include "app/domain/sync/cloud/api/OVSyncAPIEncryptedUID.h"
#include "app/domain/sync/cloud/api/OVSyncAPIObject.h"
#include "app/domain/sync/cloud/api/OVSyncAPIProfile.h"
#include "app/domain/sync/cloud/api/OVSyncAPIUser.h"
#include "app/domain/sync/cloud/store/OVCObjectSyncRecord.h"
#include "app/domain/sync/cloud/store/OVCProfileSyncRecord.h"
#include "app/domain/sync/cloud/store/OVCSyncLocalStore.h"
#include "app/domain/sync/cloud/store/OVCUser.h"
#include "app/domain/sync/cloud/store/testing/SyncStoreTesting.h"
#include "platform/foundation/Base64.h"
#include "platform/graphics/Image.h"

namespace orv {
namespace {

using testing::SyncStoreTest;
using ConversionsTest = SyncStoreTest;

// Parses the text and lets a new T fill itself from the JSON. Text that does not parse records a
// test failure but still returns an object, only unfilled, so callers can pass it on without a
// null check.
template <typename T>
std::shared_ptr<T> readAPIObject(const std::string& text) {
    auto json = OVJSON::jsonWithJSONString(text);
    EXPECT_TRUE(json) << text;
    auto object = std::make_shared<T>();
    if (json) {
        object->initWithJSON(**json);
    }
    return object;
}

// Follows one change both ways: JSON to interface object to record, then the record back to JSON
// and once more to a record.
TEST_F(ConversionsTest, AReceivedObjectDecodesThroughItsTableAndKeepsTheFilesAddress) {
    auto api = readAPIObject<OVSyncAPIObject>(R"({
        "ObjectUID": "P.payee.A", "ProfileId": "P", "DataType": "payee", "ObjectId": "A",
        "LocalModificationDate": 1700000000123, "LocalRestoreDate": 1600000000000,
        "ServerModificationDate": 1700000000999, "SyncAction": 2, "Version": 5,
        "Object": "{\"name\":\"Grocer\",\"primaryKey\":\"A\"}",
        "EncryptedDataUID": {"UID": "file-9", "KeyId": "key-2"},
        "EncryptedDataDownloadURL": {"URL": "https://files.example/file-9", "KeyData": "a2V5",
                                     "KeyMD5": "bWQ1"},
        "LastModifiedUserId": "U2", "LastModifiedUserName": "Bob"})");
    auto record = OVCObjectSyncRecord::initWithAPIObject(api.get());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->objectUID(), "P.payee.A");
    EXPECT_EQ(record->profileId(), "P");
    EXPECT_EQ(record->objectId(), "A");
    // The three dates differ in value, so a date read from the wrong key would show up here.
    EXPECT_EQ(record->serverModificationDate(), 1700000000999);
    EXPECT_EQ(record->localRestoreDate(), 1600000000000);
    EXPECT_EQ(record->localModificationDate(), 1700000000123);
    EXPECT_EQ(record->syncAction(), 2u);
    EXPECT_EQ(record->version(), 5);
    EXPECT_EQ(record->dataUID(), "file-9");
    EXPECT_EQ(record->dataKeyId(), "key-2");
    EXPECT_EQ(record->dataDownloadURL(), "https://files.example/file-9");
    // The key and its checksum stay the very text received; nothing is decoded at this step.
    EXPECT_EQ(record->dataKeyData(), "a2V5");
    EXPECT_EQ(record->dataKeyMD5(), "bWQ1");
    EXPECT_EQ(record->lastModifiedUserName(), "Bob");
    // The Object field is JSON inside a JSON string. The DataType "payee" decides which class it
    // becomes, so the cast succeeds only when the table name led to Payee.
    auto payee = std::dynamic_pointer_cast<Payee>(record->object());
    ASSERT_TRUE(payee);
    EXPECT_EQ(payee->name(), "Grocer");

    // Sent back: the change itself, no server fields; its object's JSON decodes alike.
    auto sent = OVCObjectSyncRecord::apiObjectWithObject(record.get());
    auto json = sent->json()->jsonObject();
    EXPECT_EQ(json["ObjectUID"], fnd::Value("P.payee.A"));
    // The record holds the file's uid and key id as two fields; sending puts them together again
    // under one key.
    EXPECT_EQ(json["EncryptedDataUID"],
              fnd::Value(fnd::Value::Dictionary{{"UID", fnd::Value("file-9")},
                                                {"KeyId", fnd::Value("key-2")}}));
    EXPECT_EQ(json.count("ServerModificationDate"), 0u);
    // The interface object is a temporary that lives until the end of this statement, which is
    // long enough for the raw pointer passed here.
    auto again = OVCObjectSyncRecord::initWithAPIObject(
        readAPIObject<OVSyncAPIObject>(*sent->json()->jsonStringWithError()).get());
    ASSERT_TRUE(again);
    EXPECT_EQ(std::dynamic_pointer_cast<Payee>(again->object())->name(), "Grocer");
    EXPECT_FALSE(OVCObjectSyncRecord::initWithAPIObject(nullptr));
}

// The first record has nothing but its uid, which shows what is sent for a missing object and a
// missing file.
TEST_F(ConversionsTest, AnObjectWithoutTextOrFileIsSentAsEmptyAndAnUnknownTableGivesNoObject) {
    auto record = std::make_shared<OVCObjectSyncRecord>();
    record->setObjectUID(std::string("P.payee.A"));
    auto sent = OVCObjectSyncRecord::apiObjectWithObject(record.get());
    auto json = sent->json()->jsonObject();
    // The two gaps are marked differently: a missing object is the word EMPTY, a missing file an
    // empty dictionary.
    EXPECT_EQ(json["Object"], fnd::Value("EMPTY"));
    EXPECT_EQ(json["EncryptedDataUID"], fnd::Value(fnd::Value::Dictionary{}));
    // "EMPTY" is a uid of its own.
    record->setDataUID(std::string("EMPTY"));
    EXPECT_EQ(OVCObjectSyncRecord::apiObjectWithObject(record.get())->encryptedDataUID()->uid(),
              "EMPTY");

    // The Object text is valid JSON, but no class belongs to the table "nothing". The record is
    // made all the same and only its object is null, so users of a received record have to check
    // object().
    auto unknown = OVCObjectSyncRecord::initWithAPIObject(
        readAPIObject<OVSyncAPIObject>(
            R"({"ObjectUID": "P.nothing.A", "DataType": "nothing", "Object": "{\"a\":1}"})")
            .get());
    ASSERT_TRUE(unknown);
    EXPECT_FALSE(unknown->object());
    // Here the table is known and the text is malformed, with the same outcome: a record without
    // an object.
    auto broken = OVCObjectSyncRecord::initWithAPIObject(
        readAPIObject<OVSyncAPIObject>(
            R"({"ObjectUID": "P.payee.A", "DataType": "payee", "Object": "{not json"})")
            .get());
    ASSERT_TRUE(broken);
    EXPECT_FALSE(broken->object());
}

TEST_F(ConversionsTest, ReceivedTransactionsOfFormatOneOrOlderGetTheirImportIdsConverted) {
    const OVSaltEdgeImportIdConverter converter;
    // An old Salt Edge id: a local midnight east of UTC, stored as 22:00 UTC.
    const std::string oldId = "1699999200_acc_77";
    // Guards the premise of the loop: if this id needed no conversion, both versions could give
    // the same result and the comparison would prove nothing.
    ASSERT_TRUE(converter.needsConvertImportId(oldId));
    // Covers both sides of the boundary: with version 1 the id must come out as the converter
    // makes it, with version 2 it must stay 1699999200_acc_77.
    for (int version : {1, 2}) {
        // The raw strings keep their backslashes, so the inner quotes reach the parser escaped.
        // For version 1 the Object field reads "{\"importId\":\"1699999200_acc_77\"}".
        auto api = readAPIObject<OVSyncAPIObject>(
            R"({"ObjectUID": "P.transactions.T", "DataType": "transactions", "ObjectId": "T",
                "Version": )" +
            std::to_string(version) + R"(, "Object": "{\"importId\":\")" + oldId + R"(\"}"})");
        auto record = OVCObjectSyncRecord::initWithAPIObject(api.get());
        auto transaction = std::dynamic_pointer_cast<Transaction>(record->object());
        ASSERT_TRUE(transaction) << version;
        EXPECT_EQ(transaction->importId(), version == 1 ? converter.convertImportId(oldId) : oldId)
            << version;
    }
}

// The profile arrives as text inside the reply, while its dates, sharing and backup come from
// fields beside it; the test checks that both end up in one record.
TEST_F(ConversionsTest, AReceivedProfileTakesItsDatesSharingAndBackup) {
    auto profile = UserAccount::create();
    profile->setName("Household");
    auto local = std::make_shared<OVCProfileSyncRecord>();
    local->setProfile(profile);
    // The profile's text is taken from the sending side, so the test needs no copy of its format
    // and also proves that what is sent can be read back.
    const std::string profileText =
        *OVCProfileSyncRecord::apiObjectWithObject(local.get())->profileJSONString();

    // Parsed to a dictionary first, so the profile text can be added as a plain value and the
    // serializer escapes its quotes.
    auto received = OVJSONSerialization::JSONObjectWithString(
        R"({"ProfileId": "P", "SyncAction": 2, "LocalRestoreDate": 1600000000500,
            "LocalModificationDate": 1700000000250, "ServerModificationDate": 1700000001000,
            "LastReceivedObjectServerModificationDate": 1700000000900, "Version": 1,
            "EncryptedBackupUID": {"UID": "backup-3", "KeyId": "key-1"},
            "EncryptedBackupDownloadURL": {"URL": "https://files.example/backup-3",
                                           "KeyData": "a2V5", "KeyMD5": "bWQ1"},
            "SharedUsers": ["A", "B"], "SharedRoot": "{\"UserId\":\"O\"}"})");
    ASSERT_TRUE(received);
    (*received)["Profile"] = fnd::Value(profileText);
    auto api =
        readAPIObject<OVSyncAPIProfile>(*OVJSONSerialization::stringWithJSONObject(*received));
    auto record = OVCProfileSyncRecord::initWithAPIObject(api.get());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->profileId(), "P");
    EXPECT_EQ(record->syncAction(), 2u);
    ASSERT_TRUE(record->profile());
    EXPECT_EQ(record->profile()->name(), "Household");
    // The reply counts milliseconds and the profile's dates count seconds: 1600000000500 / 1000 =
    // 1600000000.5, and 1700000000250 becomes 1700000000.25. Both fractions are exact in binary,
    // so plain equality works.
    EXPECT_EQ(record->profile()->dateDownloadFile(), fnd::Date(1600000000.5));
    EXPECT_EQ(record->profile()->dateLastChangeAccount(), fnd::Date(1700000000.25));
    EXPECT_EQ(record->backupUID(), "backup-3");
    EXPECT_EQ(record->backupKeyId(), "key-1");
    EXPECT_EQ(record->backupDownloadURL(), "https://files.example/backup-3");
    EXPECT_EQ(record->backupKeyMD5(), "bWQ1");
    // These two dates stay in the record as milliseconds, unlike the profile's own dates above.
    EXPECT_EQ(record->serverModificationDate(), 1700000001000);
    EXPECT_EQ(record->lastReceivedObjectServerModificationDate(), 1700000000900);
    // SharedRoot is JSON text as well; the owner's id is read out of its UserId.
    EXPECT_EQ(record->sharedRootUserId(), "O");
    EXPECT_EQ(record->sharedUserIDs(), (std::vector<std::string>{"A", "B"}));
    // The reply has neither of these, so they stay none and do not turn into empty text.
    EXPECT_EQ(record->sourceID(), std::nullopt);
    EXPECT_EQ(record->nextItemsPageIdentifier(), std::nullopt);

    // An owner of "EMPTY" is none; a profile text that does not decode gives no profile.
    auto ownerless = OVCProfileSyncRecord::initWithAPIObject(
        readAPIObject<OVSyncAPIProfile>(
            R"({"ProfileId": "P", "SharedRoot": "{\"UserId\":\"EMPTY\"}", "Profile": "[1"})")
            .get());
    // The whole shared root is dropped, not just the id inside it.
    EXPECT_EQ(ownerless->sharedRoot(), std::nullopt);
    EXPECT_FALSE(ownerless->profile());

    // Sent: the backup's uid (and "EMPTY" as a uid), no backup at all as {}.
    record->setBackupUID(std::string("EMPTY"));
    auto sent = OVCProfileSyncRecord::apiObjectWithObject(record.get())->json()->jsonObject();
    EXPECT_EQ(sent["EncryptedBackupUID"]["UID"], fnd::Value("EMPTY"));
    // Unlike an object's server date, which is left out when sent, this date goes back to the
    // server.
    EXPECT_EQ(sent["LastReceivedObjectServerModificationDate"], fnd::Value(1700000000900));
    record->setBackupUID(std::nullopt);
    sent = OVCProfileSyncRecord::apiObjectWithObject(record.get())->json()->jsonObject();
    // The test clears only the uid and not the key id "key-1", yet the whole dictionary goes out
    // empty.
    EXPECT_EQ(sent["EncryptedBackupUID"], fnd::Value(fnd::Value::Dictionary{}));
    EXPECT_FALSE(OVCProfileSyncRecord::initWithAPIObject(nullptr));
}

TEST_F(ConversionsTest, AReceivedUserStartsEmptyWithTheMailingDefaultsAndItsPicture) {
    // Four equal, fully opaque pixels, encoded as PNG and then as base64, the form in which
    // AvatarData arrives. PNG is lossless, so the pixel read back below has to match exactly.
    auto picture = cg::Image::imageWithPixels(2, 2, std::vector<cg::Pixel>(4, {9, 8, 7, 255}));
    const std::string avatar = fnd::base64EncodedString(picture->pngData());
    auto api = readAPIObject<OVSyncAPIUser>(
        R"({"UserId": "U", "CognitoUserId": "1f0c7a52-9d0e-4a47-8a2b-52a1c64b1d10",
            "name": "Ann", "email": "ann@example.com", "email_verified": "true",
            "phone_number": "+15550100", "phone_number_verified": 1, "mfa": ["SMS_MFA"],
            "authenticationType": "apple_account", "LocalModificationDate": 1700000000123,
            "HasAvatar": true, "AvatarData": ")" +
        avatar + R"("})");
    auto user = OVCUser::initWithAPIObject(api.get());
    ASSERT_TRUE(user);
    EXPECT_EQ(user->name(), "Ann");
    // The two verified flags come in different JSON types, the text "true" for the email and the
    // number 1 for the phone, and both have to read as true.
    EXPECT_TRUE(user->isEmailVerified());
    EXPECT_TRUE(user->isPhoneNumberVerified());
    // This flag and the next are derived: one from the SMS_MFA entry in the mfa list, the other
    // from the authentication type "apple_account".
    EXPECT_TRUE(user->isMFAEnabled());
    EXPECT_TRUE(user->isUseSignInWith());
    EXPECT_EQ(user->localModificationDate(), 1700000000123);
    // The reply names no mailing flags, so these are the defaults: recommendations on, promotions
    // off.
    EXPECT_TRUE(user->tipsAndRecommendations());
    EXPECT_FALSE(user->salesAndPromotions());
    ASSERT_TRUE(user->avatar());
    EXPECT_EQ(user->avatar()->pixelAt(1, 1), (cg::Pixel{9, 8, 7, 255}));
    // The reply carries no version and no login state; a received user starts at 0 and logged out.
    EXPECT_EQ(user->version(), 0);
    EXPECT_FALSE(user->isLoggedIn());

    // From an empty object: nothing but the flags, so a save keeps the stored texts.
    auto bare = OVCUser::initWithAPIObject(readAPIObject<OVSyncAPIUser>("{}").get());
    EXPECT_EQ(bare->userId(), std::nullopt);
    EXPECT_EQ(bare->phoneNumber(), std::nullopt);
    EXPECT_TRUE(bare->tipsAndRecommendations());
    EXPECT_FALSE(bare->salesAndPromotions());
    EXPECT_FALSE(bare->avatar());
    // A picture flag without data, or data without the flag, gives no picture.
    auto flagOnly =
        OVCUser::initWithAPIObject(readAPIObject<OVSyncAPIUser>(R"({"HasAvatar": true})").get());
    EXPECT_FALSE(flagOnly->avatar());
    auto dataOnly = OVCUser::initWithAPIObject(
        readAPIObject<OVSyncAPIUser>(R"({"AvatarData": ")" + avatar + R"("})").get());
    EXPECT_FALSE(dataOnly->avatar());

    // Sent: ids, picture, date, version, sign-in type and the mailing flags.
    auto sent = OVCUser::apiObjectWithObject(user.get())->json()->jsonObject();
    EXPECT_EQ(sent["UserId"], fnd::Value("U"));
    EXPECT_EQ(sent["HasAvatar"], fnd::Value(true));
    // Compares the base64 text itself, so the picture sent has to equal the received PNG byte for
    // byte, not just pixel for pixel.
    EXPECT_EQ(sent["AvatarData"], fnd::Value(avatar));
    EXPECT_EQ(sent["notifications"]["tipsAndRecommendations"], fnd::Value(true));
    // The user does hold the name "Ann", but a name is not part of what is sent.
    EXPECT_EQ(sent.count("name"), 0u);
    EXPECT_FALSE(OVCUser::initWithAPIObject(nullptr));
}

}  // namespace
}  // namespace orv
