/*
 * Checks the JSON mapping of the sync interface's objects without a server. Each test either reads
 * an object from literal JSON with readFrom and looks at its getters, or fills one by setters and
 * compares writtenJSON with the expected document. Much of it concerns the edges: absent members,
 * members of the wrong type, empty objects, and fields that are read but not sent back. The avatar
 * test also draws pictures and reads the size of the resulting PNG from its bytes.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/core/foundation/mapping/OVJSON.h"
#include "app/domain/sync/cloud/api/OVSyncAPIEncryptedDownloadURL.h"
#include "app/domain/sync/cloud/api/OVSyncAPIEncryptedUID.h"
#include "app/domain/sync/cloud/api/OVSyncAPIEncryptionKey.h"
#include "app/domain/sync/cloud/api/OVSyncAPIObject.h"
#include "app/domain/sync/cloud/api/OVSyncAPIProfile.h"
#include "app/domain/sync/cloud/api/OVSyncAPIProfileSyncInfo.h"
#include "app/domain/sync/cloud/api/OVSyncAPIUser.h"
#include "platform/foundation/Base64.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageContext.h"

namespace orv {
namespace {

using nlohmann::json;

// Parses the written text again, so comparisons do not depend on the order of members or on
// spacing.
json writtenJSON(const OVAPIObject& object) {
    return json::parse(*object.json()->jsonStringWithError());
}

// The text has to be valid JSON: the outer dereference takes the parse result and the inner one
// the object it points to, neither checked here.
template <typename T>
std::shared_ptr<T> readFrom(const std::string& text) {
    auto object = std::make_shared<T>();
    object->initWithJSON(**OVJSON::jsonWithJSONString(text));
    return object;
}

// Width and height from the PNG's own header (IHDR), read apart from the image code.
std::pair<uint32_t, uint32_t> pngSize(const fnd::Data& png) {
    const auto* bytes = static_cast<const unsigned char*>(png.bytes());
    // PNG stores its numbers with the high byte first: the bytes 0, 0, 1, 0 give 256. Each byte is
    // widened to 32 bits before the shift, so a high byte of 128 or more does not reach a sign
    // bit.
    auto word = [bytes](size_t at) {
        return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 |
               uint32_t{bytes[at + 2]} << 8 | uint32_t{bytes[at + 3]};
    };
    // The signature takes 8 bytes and the chunk length 4, so the chunk's name starts at 12, the
    // width at 16 and the height at 20, which ends at byte 24.
    EXPECT_GE(png.length(), 24u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes) + 12, 4), "IHDR");
    return {word(16), word(20)};
}

// The two flags follow different rules. The e-mail flag is a text, read without regard to case or
// leading blanks, and a JSON boolean there counts as none. The phone flag is a JSON number or
// boolean and means something only beside a phone number: with a number and no flag it is false,
// without a number it is none.
TEST(OVSyncAPIUser, ReadsTheUserPoolAttributesByTheirOwnRules) {
    struct Case {
        const char* name;
        const char* json;
        std::optional<bool> emailVerified;
        std::optional<bool> phoneVerified;
    };
    const Case cases[] = {
        {"text true", R"({"email_verified":"true"})", true, std::nullopt},
        {"text yes with blanks", R"({"email_verified":"  Yes"})", true, std::nullopt},
        {"text false", R"({"email_verified":"false"})", false, std::nullopt},
        {"JSON boolean", R"({"email_verified":true})", std::nullopt, std::nullopt},
        {"phone without its flag", R"({"phone_number":"+49 1"})", std::nullopt, false},
        {"phone verified", R"({"phone_number":"+49 1","phone_number_verified":1})", std::nullopt,
         true},
        {"flag without phone", R"({"phone_number_verified":true})", std::nullopt, std::nullopt},
    };
    // Both flags are compared in each case, so a value that leaks from one into the other shows as
    // well.
    for (const Case& c : cases) {
        const auto user = readFrom<OVSyncAPIUser>(c.json);
        EXPECT_EQ(user->emailVerified(), c.emailVerified) << c.name;
        EXPECT_EQ(user->phoneNumberVerified(), c.phoneVerified) << c.name;
    }
}

// A member of the wrong type reads like an absent one and does not make the reading fail. So
// "salesAndPromotions":"true" falls back to false, and a date given as text is none, while the
// valid members beside them are still taken.
TEST(OVSyncAPIUser, DefaultsAndWrongTypesWhenReading) {
    const auto bare = readFrom<OVSyncAPIUser>(R"({"UserId":"u-1"})");
    EXPECT_EQ(bare->version(), 1);
    EXPECT_TRUE(bare->tipsAndRecommendations());
    EXPECT_FALSE(bare->salesAndPromotions());
    EXPECT_FALSE(bare->mfaSettings());
    EXPECT_FALSE(bare->avatarData());

    const auto odd = readFrom<OVSyncAPIUser>(R"({"UserId":7,"LocalModificationDate":"1700000000000",
        "Version":3,"HasAvatar":"yes","AvatarData":"not base64!","mfa":[],
        "notifications":{"tipsAndRecommendations":false,"salesAndPromotions":"true"},
        "name":"Ann","email":"ann@example.com"})");
    EXPECT_FALSE(odd->userId());
    EXPECT_FALSE(odd->localModificationDate());
    EXPECT_EQ(odd->version(), 3);
    EXPECT_FALSE(odd->hasAvatar());
    EXPECT_FALSE(odd->avatarData());
    EXPECT_FALSE(odd->mfaSettings());  // empty reads as none
    EXPECT_FALSE(odd->tipsAndRecommendations());
    EXPECT_FALSE(odd->salesAndPromotions());  // a text is not a flag
    EXPECT_EQ(odd->name(), "Ann");
    EXPECT_EQ(odd->email(), "ann@example.com");

    // The 3 in the middle is dropped and the texts around it keep their order.
    const auto mfa = readFrom<OVSyncAPIUser>(R"({"mfa":["SMS_MFA",3,"SOFTWARE_TOKEN_MFA"]})");
    EXPECT_EQ(mfa->mfaSettings(), (std::vector<std::string>{"SMS_MFA", "SOFTWARE_TOKEN_MFA"}));
}

// The name, e-mail, phone and mfa members are read but missing from the written document, while
// the fields kept under the user's own keys come back unchanged.
TEST(OVSyncAPIUser, WritesItsOwnFieldsAndAlwaysTheNotifications) {
    const auto user = readFrom<OVSyncAPIUser>(R"({"UserId":"u-1","CognitoUserId":"c-1",
        "HasAvatar":true,"AvatarData":"iVBORw==","LocalModificationDate":1700000000123,
        "Version":2,"authenticationType":"apple_account","name":"Ann","email":"a@b.c",
        "email_verified":"true","phone_number":"+1","phone_number_verified":1,"mfa":["SMS_MFA"],
        "notifications":{"tipsAndRecommendations":false,"salesAndPromotions":true}})");
    EXPECT_EQ(writtenJSON(*user), json::parse(R"({"UserId":"u-1","CognitoUserId":"c-1",
        "HasAvatar":true,"AvatarData":"iVBORw==","LocalModificationDate":1700000000123,
        "Version":2,"authenticationType":"apple_account",
        "notifications":{"tipsAndRecommendations":false,"salesAndPromotions":true}})"));

    // Empty avatar data is written like no avatar, without the key. The notifications appear even
    // for a user that was never read, with tips on and promotions off.
    OVSyncAPIUser fresh;
    fresh.setAvatarData(fnd::Data());
    EXPECT_EQ(writtenJSON(fresh), json::parse(R"({"notifications":
        {"tipsAndRecommendations":true,"salesAndPromotions":false}})"));
}

TEST(OVSyncAPIUser, AvatarsOverTheSideAreRedrawnBeforeTheyAreEncoded) {
    // With the screen at scale 1, the 512 pixels expected below can come only from the picture's
    // own scale.
    cg::ImageContext::setMainScreenScale(1);
    struct Case {
        int width;
        int height;
        double scale;
        uint32_t sentWidth;
        uint32_t sentHeight;
    };
    // At scale 2, 300 by 200 pixels are 150 by 100 points, which would pass if points counted. The
    // 300 pixels are over 256, so it is redrawn at 256 points, which is 512 pixels a side. The 200
    // by 200 picture stays below the limit in pixels and keeps its size.
    const Case cases[] = {
        {300, 200, 1, 256, 256},  // too wide: drawn square, the aspect ratio not kept
        {256, 100, 1, 256, 100},  // on the limit: as it is
        {100, 257, 1, 256, 256},
        // Pixels count, not points; the redraw is 256 by 256 points at the picture's scale.
        {300, 200, 2, 512, 512},
        {200, 200, 2, 200, 200},
    };
    for (const Case& c : cases) {
        const auto image = cg::Image::imageWithPixels(
            c.width, c.height,
            std::vector<cg::Pixel>(static_cast<size_t>(c.width * c.height), {10, 20, 30, 255}),
            c.scale);
        const fnd::Data png = OVSyncAPIUser::avatarDataWithImage(image);
        // Compares the size in the encoded bytes, so the drawing and the encoding are both
        // covered.
        EXPECT_EQ(pngSize(png), std::make_pair(c.sentWidth, c.sentHeight))
            << c.width << "x" << c.height << " @" << c.scale;
    }
    EXPECT_TRUE(OVSyncAPIUser::avatarDataWithImage(nullptr).empty());

    // Carried as base64 text without line breaks.
    OVSyncAPIUser user;
    // The 90000 pixels fill 300 by 300, over the limit, so the data that makes the round trip
    // through text is that of a redrawn picture.
    user.setAvatarData(OVSyncAPIUser::avatarDataWithImage(cg::Image::imageWithPixels(
        300, 300, std::vector<cg::Pixel>(90000, {1, 2, 3, 255}))));
    const std::string text = writtenJSON(user)["AvatarData"];
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(fnd::dataWithBase64EncodedString(text), user.avatarData());
}

// The expected document is compared as a whole, so a field written by mistake fails the test just
// as a missing one does. The shared user ids are set here and are likewise absent from it.
TEST(OVSyncAPIProfile, WritesItsFieldsWithAnEmptyBackupObjectAndVersionOne) {
    OVSyncAPIProfile profile;
    profile.setProfileID("P-1");
    profile.setProfileJSONString(R"({"name":"Home"})");
    profile.setLocalModificationDate(1700000000001);
    profile.setLocalRestoreDate(1600000000000);
    profile.setLastReceivedObjectServerModificationDate(1700000000500);
    profile.setSyncAction(2);
    profile.setServerModificationDate(99);     // never written
    profile.setOwnerUserID("owner");           // never written
    profile.setSharedUserIDs(std::vector<std::string>{"a"});
    EXPECT_EQ(writtenJSON(profile), json::parse(R"({"ProfileId":"P-1","Profile":"{\"name\":\"Home\"}",
        "LocalModificationDate":1700000000001,"LocalRestoreDate":1600000000000,
        "LastReceivedObjectServerModificationDate":1700000000500,"SyncAction":2,"Version":1,
        "EncryptedBackupUID":{}})"));

    // The "EMPTY" marker is a uid like any other.
    profile.setEncryptedBackupUID(std::make_shared<OVSyncAPIEncryptedUID>("EMPTY", "K-1"));
    // Replaces the default: the 1 expected above stands only for a profile whose version was not
    // set.
    profile.setVersion(4);
    const json written = writtenJSON(profile);
    EXPECT_EQ(written["EncryptedBackupUID"], json::parse(R"({"UID":"EMPTY","KeyId":"K-1"})"));
    EXPECT_EQ(written["Version"], 4);
}

// Covers the members that come only from the server: its date, the backup's download address with
// the key for it, the members of a shared profile and its owner. The owner arrives as JSON text
// inside the JSON, so it is parsed a second time.
TEST(OVSyncAPIProfile, ReadsWhatTheServerAdds) {
    const auto profile = readFrom<OVSyncAPIProfile>(R"({"ProfileId":"P-1","Profile":"{}",
        "EncryptedBackupUID":{"UID":"b-1","KeyId":"K-1"},"ServerModificationDate":1700000000777,
        "EncryptedBackupDownloadURL":{"URL":"https://127.0.0.1:1/b/u/b-1?X-Amz-Signature=s",
                                      "KeyData":"a2V5","KeyMD5":"bWQ1"},
        "SharedUsers":["u-2",5,"u-3"],"SharedRoot":"{\"UserId\":\"u-1\"}","SyncAction":1})");
    EXPECT_EQ(profile->profileID(), "P-1");
    ASSERT_TRUE(profile->encryptedBackupUID());
    EXPECT_EQ(profile->encryptedBackupUID()->uid(), "b-1");
    EXPECT_EQ(profile->encryptedBackupUID()->keyId(), "K-1");
    EXPECT_EQ(profile->serverModificationDate(), 1700000000777);
    ASSERT_TRUE(profile->encryptedBackupDownloadURL());
    EXPECT_EQ(profile->encryptedBackupDownloadURL()->keyData(), "a2V5");
    EXPECT_EQ(profile->encryptedBackupDownloadURL()->keyMD5(), "bWQ1");
    // The 5 between the two ids is not a text and is left out.
    EXPECT_EQ(profile->sharedUserIDs(), (std::vector<std::string>{"u-2", "u-3"}));
    EXPECT_EQ(profile->ownerUserID(), "u-1");
    EXPECT_EQ(profile->version(), 1);

    struct Case {
        const char* json;
        const char* why;
    };
    // Each of these has to leave the owner empty without failing the rest of the reading: the
    // value must be a text, the text must parse to an object, and its "UserId" must be a text.
    const Case withoutOwner[] = {
        {R"({"SharedRoot":"{not json"})", "text that is not JSON"},
        {R"({"SharedRoot":{"UserId":"u-1"}})", "an object, not JSON text"},
        {R"({"SharedRoot":"[\"u-1\"]"})", "JSON text that is not an object"},
        {R"({"SharedRoot":"{\"UserId\":4}"})", "an owner that is not a text"},
    };
    for (const Case& c : withoutOwner) {
        EXPECT_FALSE(readFrom<OVSyncAPIProfile>(c.json)->ownerUserID()) << c.why;
    }
    // Empty file objects read as null, and a single text where a list belongs is not taken as a
    // list of one.
    const auto empty = readFrom<OVSyncAPIProfile>(
        R"({"EncryptedBackupUID":{},"EncryptedBackupDownloadURL":{},"SharedUsers":"u-2"})");
    EXPECT_FALSE(empty->encryptedBackupUID());
    EXPECT_FALSE(empty->encryptedBackupDownloadURL());
    EXPECT_FALSE(empty->sharedUserIDs());
}

// Follows one object through writing, reading and writing again, then reads one as another
// device's change would arrive.
TEST(OVSyncAPIObject, WritesEmptyMarkersAndReadsTheLastWriter) {
    OVSyncAPIObject object;
    object.setObjectUID("P-1.transactions.T-1");
    object.setProfileID("P-1");
    object.setDataType("transactions");
    object.setObjectID("T-1");
    object.setLocalModificationDate(1700000000000);
    // Zero is a value and is written as 0; only a date that was never set leaves its key out.
    object.setLocalRestoreDate(0);
    object.setSyncAction(3);
    const json written = writtenJSON(object);
    EXPECT_EQ(written, json::parse(R"({"ObjectUID":"P-1.transactions.T-1","ProfileId":"P-1",
        "DataType":"transactions","ObjectId":"T-1","LocalModificationDate":1700000000000,
        "LocalRestoreDate":0,"SyncAction":3,"Version":1,"Object":"EMPTY","EncryptedDataUID":{}})"));
    // An empty text and no text give the same marker, so the two cannot be told apart after
    // writing.
    object.setObjectJSONString(std::string());
    EXPECT_EQ(writtenJSON(object)["Object"], "EMPTY");

    // What this device writes reads back as it was; the empty file object as none.
    const auto back = readFrom<OVSyncAPIObject>(written.dump());
    // The file object returns to null, but the object's text stays "EMPTY", so code that reads an
    // object has to know the marker. Writing it again gives the same document.
    EXPECT_FALSE(back->encryptedDataUID());
    EXPECT_EQ(back->objectJSONString(), "EMPTY");
    EXPECT_EQ(writtenJSON(*back), written);

    const auto received = readFrom<OVSyncAPIObject>(R"({"ObjectUID":"P-1.attachments.A-1",
        "Object":"{\"key\":\"A-1\"}","ServerModificationDate":1700000000999,
        "EncryptedDataUID":{"UID":"f-1","KeyId":"K-1"},
        "EncryptedDataDownloadURL":{"URL":"https://127.0.0.1:1/b/u/f-1","KeyData":"k","KeyMD5":"m"},
        "LastModifiedUserId":"u-2","LastModifiedUserName":"bob","LastModifiedDeviceId":"D-9",
        "Version":"2","SyncAction":true})");
    EXPECT_EQ(received->serverModificationDate(), 1700000000999);
    EXPECT_EQ(received->encryptedDataUID()->uid(), "f-1");
    EXPECT_EQ(received->encryptedDataDownloadURL()->url(), "https://127.0.0.1:1/b/u/f-1");
    EXPECT_EQ(received->lastModifiedUserID(), "u-2");
    EXPECT_EQ(received->lastModifiedUserName(), "bob");
    EXPECT_EQ(received->lastModifiedDeviceID(), "D-9");
    EXPECT_EQ(received->version(), 1);  // a text is not a number: absent, so 1
    // The server's fields stay on this side.
    const json again = writtenJSON(*received);
    // These are the table's read-only fields and the download address, which json() does not write
    // at all.
    for (const char* key : {"ServerModificationDate", "EncryptedDataDownloadURL",
                            "LastModifiedUserId", "LastModifiedUserName", "LastModifiedDeviceId"}) {
        EXPECT_FALSE(again.contains(key)) << key;
    }
}

// Gathers the small classes: null for an object without members, and otherwise each value under
// its key.
TEST(OVSyncAPISmallObjects, EmptyObjectsReadAsNoneAndTheRestByTheirKeys) {
    EXPECT_FALSE(OVSyncAPIEncryptedUID::withJSON(OVJSON()));
    EXPECT_FALSE(OVSyncAPIEncryptedDownloadURL::withJSON(OVJSON()));
    const auto uid = OVSyncAPIEncryptedUID::withJSON(**OVJSON::jsonWithJSONString(R"({"UID":"u"})"));
    ASSERT_TRUE(uid);
    EXPECT_EQ(uid->uid(), "u");
    EXPECT_FALSE(uid->keyId());
    EXPECT_EQ(writtenJSON(OVSyncAPIEncryptedUID("u", "k")), json::parse(R"({"UID":"u","KeyId":"k"})"));

    const auto key = readFrom<OVSyncAPIEncryptionKey>(R"({"KeyId":"K","KeyData":"ZGF0YQ==","KeyMD5":"bQ=="})");
    // The texts stay in base64; decoding is left to the code that uses the key.
    EXPECT_EQ(key->keyId(), "K");
    EXPECT_EQ(key->data(), "ZGF0YQ==");
    EXPECT_EQ(key->md5(), "bQ==");

    // The chain token follows the number rule: 12 is taken and "12" is none.
    const auto info = readFrom<OVSyncAPIProfileSyncInfo>(R"({"ChainToken":12})");
    EXPECT_EQ(info->chainToken(), 12);
    EXPECT_NE(info->description().find("chainToken = 12"), std::string::npos) << info->description();
    EXPECT_FALSE(readFrom<OVSyncAPIProfileSyncInfo>(R"({"ChainToken":"12"})")->chainToken());
    const OVSyncAPIProfileSyncInfo made("P-1", 3);
    EXPECT_EQ(made.profileId(), "P-1");
    EXPECT_EQ(made.chainToken(), 3);
}

}  // namespace
}  // namespace orv
