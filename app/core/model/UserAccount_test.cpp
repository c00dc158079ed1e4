/*
 * Checks how a profile keeps its password and how it passes through archives, copies and JSON. The
 * fixture lowers the digest cost for each test and builds profiles from hand-written dictionary
 * archives, so that old and partial archives can be tried without a writer for them. The round
 * trips then run real profiles through both archive forms. Together the cases fix which fields
 * travel by which way: archived, copied, or written to JSON.
 */
#include "app/core/model/UserAccount.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "app/core/foundation/files/HashFunctions.h"
#include "app/core/model/testing/ModelTestSupport.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/OVKeychain.h"
#include "platform/foundation/UUID.h"

namespace orv {
namespace {

// The digest cost is set on OVKeychain itself and not on a profile, so it has to be put back after
// each test or it would carry over into others in the same process.
class UserAccountTest : public ::testing::Test {
protected:
    // Digests stay real but cheap.
    void SetUp() override { OVKeychain::setDigestIterations(1000); }
    void TearDown() override {
        OVKeychain::setDigestIterations(OVKeychain::kDefaultDigestIterations);
    }

    // A profile decoded from a dictionary archive holding `entries`.
    static std::shared_ptr<UserAccount> decode(fnd::Value::Dictionary entries) {
        // Key "1" holds the class code, and "0h" is the code a written profile carries, so the
        // coder makes a UserAccount of the entries. Emplace leaves a "1" that the caller gave as
        // it is. No index "2" is needed, since nothing refers back to the record.
        entries.emplace("1", fnd::Value("0h"));
        AnyCoder coder;
        return std::dynamic_pointer_cast<UserAccount>(coder.decodeDictionary(entries).object());
    }
};

TEST_F(UserAccountTest, CreateGivesTheDefaultsOfANewProfile) {
    auto profile = UserAccount::create();
    // A new profile draws its own key, so the test can check its form but not its value.
    EXPECT_TRUE(fnd::isUUIDString(profile->primaryKey()));
    EXPECT_EQ(profile->name(), "");
    EXPECT_EQ(profile->email(), "");
    EXPECT_FALSE(profile->isLast());
    EXPECT_FALSE(profile->passwordHash().has_value());
    EXPECT_FALSE(profile->hasPassword());
    // The flag starts true because there is no password yet, the same answer decoding derives for
    // a profile without one.
    EXPECT_TRUE(profile->isSimplePassword());
    EXPECT_FALSE(profile->useTouchID());
    EXPECT_TRUE(profile->enableResetPassword());
    EXPECT_TRUE(profile->allDataSendToiCloud());
    EXPECT_TRUE(profile->allFilesDownload());
    EXPECT_FALSE(profile->loading());
    EXPECT_EQ(profile->typeDownloadDatabase(), 0);
    EXPECT_EQ(profile->action(), 1u);
    EXPECT_FALSE(profile->sourceID().has_value());
    EXPECT_EQ(UserAccount::getClassLogic(), "UserAccountSyncLogic");

    std::filesystem::path path = profile->accountPath();
    // The folder name is a dot and the key, directly under the documents folder.
    EXPECT_EQ(path.filename().string(), "." + profile->primaryKey());
    EXPECT_EQ(path.parent_path(), BaseProvider::documentsPath());
}

TEST_F(UserAccountTest, PasswordsAreKeptAsSaltedDigests) {
    auto profile = UserAccount::create();
    // Without a password only the empty text opens the profile.
    EXPECT_TRUE(profile->isValidPassword(""));
    EXPECT_FALSE(profile->isValidPassword("1234"));

    profile->setPassword("1234");
    ASSERT_TRUE(profile->hasPassword());
    // rfind with position 0 matches at the start of the text or not at all, so this is a test of
    // the prefix.
    EXPECT_EQ(profile->passwordHash()->rfind("pbkdf2-sha256$", 0), 0u);
    EXPECT_EQ(profile->passwordHash()->find("1234"), std::string::npos);
    struct Case {
        const char* candidate;
        // The wrong entries cover the empty text, one character too many, one too few, and the
        // right characters in another order. The empty text is refused here although it was valid
        // before the password was set.
        bool valid;
    } cases[] = {{"1234", true}, {"", false}, {"12345", false}, {"123", false}, {"4321", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(profile->isValidPassword(c.candidate), c.valid) << c.candidate;
    }

    // Salted: the same password twice gives different digests.
    auto other = UserAccount::create();
    other->setPassword("1234");
    EXPECT_NE(other->passwordHash(), profile->passwordHash());

    // Clearing leaves the empty text and not an absent value. Both count as no password, but an
    // exact comparison tells them apart.
    profile->setPassword("");
    EXPECT_EQ(profile->passwordHash(), std::string());
    EXPECT_FALSE(profile->hasPassword());
}

// Without random bytes no salted digest can be made: the profile keeps the password it had (or
// none) and the caller is told, rather than the profile being stored with no password.
TEST_F(UserAccountTest, APasswordWhoseDigestCannotBeMadeIsNotStored) {
    auto profile = UserAccount::create();
    ASSERT_TRUE(profile->setPassword("1234"));
    // A copy, so that the later comparison is against the digest as it was before the failed call.
    const auto stored = profile->passwordHash();
    // The second profile covers the other starting state: with no earlier password, a failed call
    // must leave it without one.
    auto fresh = UserAccount::create();

    // From here a salted digest cannot be made. The source belongs to OVKeychain as a whole, so it
    // is put back before the checks below and before other tests run.
    OVKeychain::setRandomBytesSource([](unsigned char*, size_t) { return false; });
    EXPECT_FALSE(profile->setPassword("5678"));
    EXPECT_FALSE(fresh->setPassword("5678"));
    const bool cleared = fresh->setPassword("");  // clearing makes no digest
    OVKeychain::setRandomBytesSource(nullptr);

    // The failed call changed nothing: the old entry still opens the profile, and the refused one
    // does not.
    EXPECT_EQ(profile->passwordHash(), stored);
    EXPECT_TRUE(profile->isValidPassword("1234"));
    EXPECT_FALSE(profile->isValidPassword("5678"));
    EXPECT_FALSE(fresh->hasPassword());
    EXPECT_TRUE(cleared);
    EXPECT_EQ(fresh->passwordHash(), std::string());
}

TEST_F(UserAccountTest, AnOldUnsaltedDigestIsAcceptedAndReplaced) {
    auto profile = UserAccount::create();
    const std::string legacy = HashFunctions::md5("1234");
    profile->setPasswordHash(legacy);

    // A wrong entry must not trigger the replacement, or the digest of a wrong password would take
    // the place of the right one.
    EXPECT_FALSE(profile->isValidPassword("12345"));
    EXPECT_EQ(profile->passwordHash(), legacy);

    EXPECT_TRUE(profile->isValidPassword("1234"));
    // The correct entry has rewritten the field in the salted form. The two checks that follow
    // therefore run against the new digest, which must accept and refuse the same texts as the old
    // one.
    EXPECT_EQ(profile->passwordHash()->rfind("pbkdf2-sha256$", 0), 0u);
    EXPECT_TRUE(profile->isValidPassword("1234"));
    EXPECT_FALSE(profile->isValidPassword("5678"));
}

TEST_F(UserAccountTest, DecodingRulesOfOlderAndNewerArchives) {
    const std::string stored = OVKeychain::passwordDigest("9999");
    // Each row is an archive and what must come of it. Key "38" is the clear legacy password, "3a"
    // the reset flag, "3b" the simple password flag and "3c" the Touch ID flag; the key and name
    // that rows have in common are added in the loop.
    struct Case {
        const char* what;
        fnd::Value::Dictionary entries;
        const char* validPassword;  // null: the profile has no password
        bool isSimple;
        bool useTouchID;
        bool enableReset;
    } cases[] = {
        {"clear legacy password", {{"38", fnd::Value("1234")}}, "1234", false, false, false},
        {"stored digest wins",
         {{"38", fnd::Value("1234")}, {"passwordHash", fnd::Value(stored)}},
         "9999",
         false,
         false,
         false},
        {"no password", {}, nullptr, true, false, false},
        {"flags present",
         {{"passwordHash", fnd::Value(stored)},
          {"3a", fnd::Value(1)},
          {"3b", fnd::Value::integer(1)},
          {"3c", fnd::Value::integer(1)}},
         "9999",
         true,
         true,
         true},
    };
    // Without "3b" the simple flag follows the password: false in the first two rows, true in the
    // third. The last row has a password and "3b" set to 1, and the stored flag wins over the
    // derived one. Without "3a" the reset flag reads as false, although a new profile starts with
    // true.
    for (const auto& c : cases) {
        fnd::Value::Dictionary entries = c.entries;
        entries.emplace("00", fnd::Value("P-1"));
        entries.emplace("01", fnd::Value("Home"));
        auto profile = decode(entries);
        ASSERT_NE(profile, nullptr) << c.what;
        EXPECT_EQ(profile->primaryKey(), "P-1");
        EXPECT_EQ(profile->name(), "Home");
        if (c.validPassword != nullptr) {
            EXPECT_TRUE(profile->hasPassword()) << c.what;
            EXPECT_TRUE(profile->isValidPassword(c.validPassword)) << c.what;
        } else {
            // The legacy step runs even without its key and clears the password, so the result is
            // the empty text where a new profile has no value at all.
            EXPECT_EQ(profile->passwordHash(), std::string()) << c.what;
        }
        EXPECT_EQ(profile->isSimplePassword(), c.isSimple) << c.what;
        EXPECT_EQ(profile->useTouchID(), c.useTouchID) << c.what;
        EXPECT_EQ(profile->enableResetPassword(), c.enableReset) << c.what;
        // A received profile is due for download, whatever the sender had.
        EXPECT_TRUE(profile->loading()) << c.what;
        EXPECT_FALSE(profile->allFilesDownload()) << c.what;
        EXPECT_TRUE(profile->allDataSendToiCloud()) << c.what;
    }
}

TEST_F(UserAccountTest, ArchivesNeverCarryAPasswordInClear) {
    // Has to be in place before the profile is archived, since the message looked for at the end
    // is logged while writing.
    testing::ScopedLogRecorder log;
    auto profile = UserAccount::create();
    profile->setName("Home");
    profile->setPassword("1234");
    profile->setIsSimplePassword(true);
    profile->setUseTouchID(true);
    profile->setDateLastChangeAccount(fnd::Date(1'600'000'000));
    profile->setDateDownloadFile(fnd::Date(1'600'000'100));
    profile->setEmail("not archived");

    fnd::Value::Dictionary dictionary = testing::dictionaryOf(profile);
    EXPECT_EQ(dictionary.at("1"), fnd::Value("0h"));
    // The clear password may appear neither under its short key nor under its long name; the
    // digest is the one trace of it.
    EXPECT_EQ(dictionary.count("38"), 0u);
    EXPECT_EQ(dictionary.count("password"), 0u);
    EXPECT_EQ(dictionary.at("passwordHash"), fnd::Value(*profile->passwordHash()));
    // The default action is 1, so it is written; a 0 would have been left out by the coder and its
    // key would be missing.
    EXPECT_EQ(dictionary.at("2u"), fnd::Value(1));
    EXPECT_EQ(dictionary.at("3a"), fnd::Value(1));
    EXPECT_EQ(dictionary.at("3b"), fnd::Value::integer(1));
    EXPECT_EQ(dictionary.count("28"), 0u);

    // Both archive forms must give back the same profile, so one set of checks serves the two.
    for (bool keyed : {false, true}) {
        SCOPED_TRACE(keyed ? "keyed" : "dictionary");
        auto decoded = keyed ? testing::throughKeyedArchive<UserAccount>(profile)
                             : testing::throughDictionary<UserAccount>(profile);
        ASSERT_NE(decoded, nullptr);
        EXPECT_EQ(decoded->primaryKey(), profile->primaryKey());
        EXPECT_EQ(decoded->name(), "Home");
        EXPECT_EQ(decoded->passwordHash(), profile->passwordHash());
        EXPECT_TRUE(decoded->isValidPassword("1234"));
        EXPECT_TRUE(decoded->isSimplePassword());
        EXPECT_TRUE(decoded->useTouchID());
        EXPECT_TRUE(decoded->enableResetPassword());
        EXPECT_EQ(decoded->dateLastChangeAccount(), fnd::Date(1'600'000'000));
        EXPECT_EQ(decoded->dateDownloadFile(), fnd::Date(1'600'000'100));
        EXPECT_EQ(decoded->action(), 1u);
        // The e-mail was set on the source but is marked as not archived, so the decoded profile
        // has the default of a new one.
        EXPECT_EQ(decoded->email(), "");
        EXPECT_TRUE(decoded->isEqual(*profile));
    }
    std::vector<std::string> texts = log.recorder->texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        "UserAccount encode touchId value = 1 profie = " + profile->primaryKey()),
              texts.end());
}

// The fields marked notCopied are set to values other than their defaults first, so that finding
// the default in the copy proves they were left behind.
TEST_F(UserAccountTest, CopyTakesTheProfileFieldsButNotItsLocalState) {
    auto source = UserAccount::create();
    source->setName("Work");
    source->setEmail("a@b");
    source->setIsLast(true);
    source->setPassword("77");
    source->setUseTouchID(true);
    source->setIsSimplePassword(false);
    source->setEnableResetPassword(false);
    source->setSourceID("OVCSync");
    source->setAction(2);
    source->setDateLastChangeAccount(fnd::Date(10));
    source->setDateLastSendiCloud(fnd::Date(20));
    source->setTypeDownloadDatabase(2);

    auto copy = std::dynamic_pointer_cast<UserAccount>(source->copyObject());
    ASSERT_NE(copy, nullptr);
    // The copy keeps the key of its source, which is why the two compare equal further down.
    EXPECT_EQ(copy->primaryKey(), source->primaryKey());
    EXPECT_EQ(copy->name(), "Work");
    EXPECT_EQ(copy->passwordHash(), source->passwordHash());
    EXPECT_TRUE(copy->useTouchID());
    EXPECT_FALSE(copy->isSimplePassword());
    EXPECT_FALSE(copy->enableResetPassword());
    // Copying and archiving are separate choices: this field is not archived, yet a copy carries
    // it.
    EXPECT_EQ(copy->sourceID(), "OVCSync");
    EXPECT_EQ(copy->action(), 2u);
    EXPECT_EQ(copy->dateLastChangeAccount(), fnd::Date(10));
    EXPECT_EQ(copy->email(), "");
    EXPECT_FALSE(copy->isLast());
    EXPECT_FALSE(copy->dateLastSendiCloud().has_value());
    EXPECT_EQ(copy->typeDownloadDatabase(), 0);

    // Profiles are equal by key, with a hash that agrees.
    EXPECT_TRUE(copy->isEqual(*source));
    EXPECT_EQ(copy->hash(), source->hash());
    // Another new profile has a key of its own, so it differs from the source whatever its other
    // fields hold.
    EXPECT_FALSE(UserAccount::create()->isEqual(*source));
}

TEST_F(UserAccountTest, JSONForm) {
    auto profile = UserAccount::create();
    profile->setName("Home");
    profile->setEmail("me@example.org");
    // Set directly, since JSON carries the digest as a plain text and nothing here checks a
    // password against it.
    profile->setPasswordHash(std::string("pbkdf2-sha256$1$00$00"));
    profile->setEnableResetPassword(false);
    profile->setDateDownloadFile(fnd::Date(1'600'000'000));
    fnd::Value json = profile->jsonObject();
    EXPECT_EQ(json["primaryKey"], fnd::Value(profile->primaryKey()));
    EXPECT_EQ(json["name"], fnd::Value("Home"));
    EXPECT_EQ(json["email"], fnd::Value("me@example.org"));
    EXPECT_EQ(json["passwordHash"], fnd::Value("pbkdf2-sha256$1$00$00"));
    EXPECT_EQ(json["action"].integerValue(), 1);
    // An absent date is written as 0 and read back as absent, as the check on the decoded profile
    // shows. JSON therefore keeps the key where an archive would leave it out.
    EXPECT_EQ(json["dateLastChangeAccount"].doubleValue(), 0);
    EXPECT_EQ(json["dateDownloadFile"].doubleValue(), 1'600'000'000);
    EXPECT_EQ(json["enableResetPassword"].integerValue(), 0);
    EXPECT_EQ(json["isSimplePassword"].integerValue(), 1);
    // The nine are the key, name, e-mail, digest, action, two dates and two flags. A field newly
    // given to JSON changes this count, and the Touch ID flag must not be among them.
    EXPECT_EQ(json.count(), 9u);

    auto read = ModelJSONMapping::objectWithJSONObject<UserAccount>(json);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->primaryKey(), profile->primaryKey());
    EXPECT_EQ(read->email(), "me@example.org");
    EXPECT_FALSE(read->dateLastChangeAccount().has_value());
    EXPECT_EQ(read->dateDownloadFile(), fnd::Date(1'600'000'000));
    EXPECT_FALSE(read->enableResetPassword());

    // Absent keys keep the defaults of a new profile.
    auto sparse = ModelJSONMapping::objectWithJSONObject<UserAccount>(
        fnd::Value::dictionary({{"name", "Travel"}}));
    ASSERT_NE(sparse, nullptr);
    // JSON without a key gives a profile with a fresh one, so reading the same text twice gives
    // two profiles that are not equal.
    EXPECT_TRUE(fnd::isUUIDString(sparse->primaryKey()));
    EXPECT_EQ(sparse->name(), "Travel");
    EXPECT_TRUE(sparse->enableResetPassword());
    EXPECT_TRUE(sparse->isSimplePassword());
    EXPECT_EQ(sparse->action(), 1u);
}

}  // namespace
}  // namespace orv
