#include "app/core/familysync/FSInviteCode.h"

#include <cctype>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/foundation/files/OVFilesUtils.h"
#include "app/core/settings/FamilySyncSettings.h"
#include "app/core/settings/testing/SettingsTestFixture.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/testing/DateTesting.h"

namespace orv {
namespace {

using fnd::testing::utc;

class FSInviteCodeTest : public testing::SettingsTest {
protected:
    // The stored bytes of the app-wide settings file, once its writes are done.
    static std::string settingsFileText() {
        waitForSettingsWrites();
        auto bytes =
            fnd::FileManager::defaultManager().contentsOfFile(OVFilesUtils::userDefaultsPath());
        return bytes ? bytes->toString() : std::string();
    }
    static std::optional<std::string> keychainPrivateCode(const std::string& publicCode) {
        fnd::KeychainQuery query;
        query.service = FSInviteCode::kPrivateCodeService;
        query.account = publicCode;
        return fnd::Keychain::defaultKeychain().passwordForQuery(query);
    }
};

TEST_F(FSInviteCodeTest, GeneratedCodesTakeTheirCharactersFromTheirAlphabets) {
    const std::string publicAlphabet = "ABCDEFGHIJKLMNPQRSTUVWXYZ123456789";
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        auto code = FSInviteCode::generate();
        ASSERT_TRUE(code);
        ASSERT_EQ(code->publicCode().size(), 8u);
        EXPECT_EQ(code->publicCode().find_first_not_of(publicAlphabet), std::string::npos)
            << code->publicCode();
        EXPECT_EQ(code->publicCode().find_first_of("O0"), std::string::npos);
        ASSERT_EQ(code->privateCode().size(), 50u);
        for (char c : code->privateCode()) {
            EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << code->privateCode();
        }
        ASSERT_EQ(code->codeHash().size(), 64u);
        EXPECT_EQ(code->codeHash().find_first_not_of("0123456789abcdef"), std::string::npos);
        EXPECT_FALSE(code->date());
        EXPECT_FALSE(code->hashRecordId());
        seen.insert(code->publicCode());
        seen.insert(code->privateCode());
    }
    EXPECT_EQ(seen.size(), 100u);
}

// The hash is the salted digest of the private code followed by the public one: "ab" and "c"
// hash as the text "abc" does on every device.
TEST_F(FSInviteCodeTest, TheHashCoversThePrivateCodeThenThePublicOne) {
    auto code = FSInviteCode::inviteCodeFromDictionary(
        fnd::Value::dictionary({{"privateCode", "ab"}, {"publicCode", "c"}}));
    ASSERT_TRUE(code);
    EXPECT_EQ(code->codeHash(), "8a39ed853b10db3d4bdd222514e387e16ae8125fc5c6d2b6d3f063f13478a5d3");
    auto swapped = FSInviteCode::inviteCodeFromDictionary(
        fnd::Value::dictionary({{"privateCode", "c"}, {"publicCode", "ab"}}));
    ASSERT_TRUE(swapped);
    EXPECT_NE(swapped->codeHash(), code->codeHash());
}

// A saved code comes back from its entry with its date and hash record id; an entry with the
// same two codes equals it whatever its date and record, one with another code does not.
TEST_F(FSInviteCodeTest, ASavedCodeReadsBackAndEqualsEveryEntryWithItsTwoCodes) {
    fnd::testing::DateEnvironment tokyo("Asia/Tokyo", "en_US");
    auto code = FSInviteCode::generate();
    ASSERT_TRUE(code);
    code->setDate(utc(2024, 5, 2, 3, 4, 5));
    code->setHashRecordId("FSInviteHash.1");
    ASSERT_TRUE(code->saveLocally().ok());

    const auto saved = FamilySyncSettings::inviterCodeArray();
    ASSERT_EQ(saved.size(), 1u);
    // The entry's date is in global time (Tokyo is nine hours ahead).
    ASSERT_TRUE(saved[0]["date"].isDate());
    EXPECT_EQ(*saved[0]["date"].date(), utc(2024, 5, 2, 12, 4, 5));
    auto read = FSInviteCode::inviteCodeFromDictionary(saved[0]);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->isEqualToCode(*code));
    EXPECT_EQ(read->privateCode(), code->privateCode());
    EXPECT_EQ(read->codeHash(), code->codeHash());
    EXPECT_EQ(read->date(), code->date());
    EXPECT_EQ(read->hashRecordId(), code->hashRecordId());

    auto sameCodes = FSInviteCode::inviteCodeFromDictionary(
        fnd::Value::dictionary({{"privateCode", code->privateCode()},
                                {"publicCode", code->publicCode()},
                                {"hash", "another record"},
                                {"date", utc(2020, 1, 1)}}));
    ASSERT_TRUE(sameCodes);
    EXPECT_TRUE(sameCodes->isEqualToCode(*code));
    EXPECT_TRUE(code->isEqualToCode(*sameCodes));

    auto otherPublic = FSInviteCode::inviteCodeFromDictionary(
        fnd::Value::dictionary({{"privateCode", code->privateCode()}, {"publicCode", "ZZZZZZZZ"}}));
    auto otherPrivate = FSInviteCode::inviteCodeFromDictionary(
        fnd::Value::dictionary({{"privateCode", "x"}, {"publicCode", code->publicCode()}}));
    ASSERT_TRUE(otherPublic && otherPrivate);
    EXPECT_FALSE(otherPublic->isEqualToCode(*code));
    EXPECT_FALSE(otherPrivate->isEqualToCode(*code));
}

// The private code never lies in the settings file in the clear: the keychain keeps it. A code
// without a date or a record id is saved with its public code alone.
TEST_F(FSInviteCodeTest, SavingKeepsThePrivateCodeOutOfTheSettingsFile) {
    auto code = FSInviteCode::generate();
    ASSERT_TRUE(code);
    ASSERT_TRUE(code->saveLocally().ok());
    const auto saved = FamilySyncSettings::inviterCodeArray();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0], fnd::Value::dictionary({{"publicCode", code->publicCode()}}));
    const std::string file = settingsFileText();
    EXPECT_NE(file.find(code->publicCode()), std::string::npos);
    EXPECT_EQ(file.find(code->privateCode()), std::string::npos);
    EXPECT_EQ(keychainPrivateCode(code->publicCode()), code->privateCode());
    // Nor does the keychain's own file hold it in the clear.
    auto keychain = fnd::FileManager::defaultManager().contentsOfFile(
        fnd::Keychain::defaultKeychain().filePath());
    ASSERT_TRUE(keychain);
    EXPECT_EQ(keychain->toString().find(code->privateCode()), std::string::npos);
}

// When the keychain cannot keep the private code, nothing is saved and the caller hears why.
TEST_F(FSInviteCodeTest, AKeychainThatRefusesSavesNothing) {
    const std::filesystem::path folder = fnd::Keychain::defaultKeychain().filePath().parent_path();
    std::filesystem::create_directories(folder.parent_path());
    std::filesystem::remove_all(folder);
    // A file where the keychain's folder belongs: no item can be written.
    ASSERT_TRUE(
        fnd::FileManager::defaultManager().createFile(folder, fnd::Data::fromString("x")).ok());
    auto code = FSInviteCode::generate();
    ASSERT_TRUE(code);
    EXPECT_FALSE(code->saveLocally().ok());
    EXPECT_TRUE(FamilySyncSettings::inviterCodeArray().empty());
}

TEST_F(FSInviteCodeTest, EntriesWithoutBothCodesGiveNoCode) {
    const std::vector<std::pair<const char*, fnd::Value>> cases = {
        {"empty", fnd::Value(fnd::Value::Dictionary{})},
        {"not a dictionary", fnd::Value("ABCDEFGH")},
        {"no public code", fnd::Value::dictionary({{"privateCode", "p"}})},
        {"empty public code", fnd::Value::dictionary({{"privateCode", "p"}, {"publicCode", ""}})},
        {"public code not text", fnd::Value::dictionary({{"privateCode", "p"}, {"publicCode", 7}})},
        {"no private code, none kept", fnd::Value::dictionary({{"publicCode", "NOTKEPT1"}})},
        {"empty private code", fnd::Value::dictionary({{"privateCode", ""}, {"publicCode", "A"}})},
    };
    for (const auto& [name, entry] : cases) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(FSInviteCode::inviteCodeFromDictionary(entry));
    }
}

}  // namespace
}  // namespace orv
