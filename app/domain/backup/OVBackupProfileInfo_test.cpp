/*
 * Checks how a backup's profile information is read from a dictionary, survives a trip through a
 * property list and feeds the row that checks typed passwords and builds display texts, and how
 * entry paths are formed. The reading, password and size tests run tables of named or numbered
 * cases, each on a fresh object, while the row and path tests change one object step by step.
 * Expected dates come from the same formatters the texts are compared with, so no fixed date text
 * is assumed.
 */
#include "app/domain/backup/OVBackupProfileInfo.h"

#include <gtest/gtest.h>

#include "app/domain/backup/BackupFileInfo.h"
#include "app/domain/backup/OVBackupSettings.h"
#include "app/core/foundation/dates/OVDateFormatters.h"
#include "app/core/foundation/files/HashFunctions.h"
#include "app/core/model/UserAccount.h"
#include "app/core/storage/OVKeychain.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

using Dictionary = fnd::Value::Dictionary;

// The digest that is not empty and yet means "no password"; the reading and password tables both
// use it.
const std::string kEmptyMD5 = HashFunctions::md5(std::string_view{});

// Each row gives a dictionary and what must come out of it. In the last row, 1 << 32 | 1 is
// 4294967297, whose low 32 bits are 1: plain truncation would make it look like the current
// version, so INT32_MAX is expected instead.
TEST(OVBackupProfileInfoTest, ReadingRules) {
    const struct {
        const char* name;
        Dictionary dictionary;
        bool exists;
        // "" stands for an absent digest as well as an empty one, since the comparison uses
        // value_or("").
        std::string hash;
        bool simple;
        bool automatic;
        int32_t version;
    } cases[] = {
        {"no key", {{"accountName", fnd::Value("A")}}, false, "", false, false, 1},
        {"key is a number", {{"accountPrimaryKey", fnd::Value(5)}}, false, "", false, false, 1},
        {"bare key", {{"accountPrimaryKey", fnd::Value("K")}}, true, "", false, false, 1},
        {"older plain password",
         {{"accountPrimaryKey", fnd::Value("K")}, {"accountPassword", fnd::Value("1234")}},
         true,
         HashFunctions::md5("1234"),
         true,
         false,
         1},
        {"hash wins over plain",
         {{"accountPrimaryKey", fnd::Value("K")},
          {"accountHashPassword", fnd::Value("abc")},
          {"accountPassword", fnd::Value("1234")}},
         true,
         "abc",
         true,
         false,
         1},
        {"hash of nothing is no password",
         {{"accountPrimaryKey", fnd::Value("K")}, {"accountHashPassword", fnd::Value(kEmptyMD5)}},
         true,
         kEmptyMD5,
         false,
         false,
         1},
        {"stored flags",
         {{"accountPrimaryKey", fnd::Value("K")},
          {"accountHashPassword", fnd::Value("abc")},
          {"isSimplePassword", fnd::Value(false)},
          {"autoCreated", fnd::Value(true)},
          {"backupVersion", fnd::Value(2)}},
         true,
         "abc",
         false,
         true,
         2},
        {"wrong types count as missing",
         {{"accountPrimaryKey", fnd::Value("K")},
          {"autoCreated", fnd::Value("yes")},
          {"backupVersion", fnd::Value("7")}},
         true,
         "",
         false,
         false,
         1},
        {"version past 32 bits",
         {{"accountPrimaryKey", fnd::Value("K")},
          {"backupVersion", fnd::Value::integer(int64_t{1} << 32 | 1)}},
         true,
         "",
         false,
         false,
         INT32_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto info = OVBackupProfileInfo::backupProfileInfoFromDictionary(c.dictionary);
        ASSERT_EQ(info != nullptr, c.exists);
        // The refused rows end here; their remaining columns are only fillers.
        if (!info) {
            continue;
        }
        EXPECT_EQ(info->passwordHash().value_or(""), c.hash);
        EXPECT_EQ(info->isSimplePassword(), c.simple);
        EXPECT_EQ(info->isAutoBackup(), c.automatic);
        EXPECT_EQ(info->version(), c.version);
    }
}

class BackupInfoSandboxTest : public fnd::testing::SandboxTest {};

// Follows a profile without e-mail or password from the account to the dictionary, through
// property list bytes and back, then hands the digest read to a row.
TEST_F(BackupInfoSandboxTest, WrittenInfoReadsBackThroughAPropertyList) {
    auto profile = UserAccount::create();
    profile->setPrimaryKey("KEY-1");
    profile->setName("Home");
    const OVBackupProfileInfo written(*profile, true);
    const Dictionary dictionary = written.toDictionary();
    // The count catches a key added to or dropped from toDictionary, which the lookups below would
    // not all notice.
    EXPECT_EQ(dictionary.size(), 8u);
    EXPECT_EQ(dictionary.at("accountEmail"), fnd::Value(""));
    EXPECT_EQ(dictionary.at("accountHashPassword"), fnd::Value(""));
    EXPECT_EQ(dictionary.at("backupVersion"), fnd::Value(1));

    const auto plist = fnd::PropertyList::write(fnd::Value(dictionary));
    ASSERT_TRUE(plist.ok());
    const auto parsed = fnd::PropertyList::read(plist.value());
    ASSERT_TRUE(parsed.ok());
    const auto read = OVBackupProfileInfo::backupProfileInfoFromDictionary(*parsed->dictionary());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->primaryKey(), "KEY-1");
    EXPECT_EQ(read->name(), "Home");
    EXPECT_TRUE(read->isAutoBackup());
    // An XML property list keeps dates to the whole second, so the fraction of now() is lost on
    // the way; hence the tolerance of one second.
    EXPECT_NEAR(read->creationDate().timeIntervalSince1970(),
                written.creationDate().timeIntervalSince1970(), 1.0);
    BackupFileInfo row;
    row.setAccountHashPassword(read->passwordHash().value_or(""));
    EXPECT_FALSE(row.hasPassword());
    // A row without a password lets through whatever is typed, the empty text included.
    EXPECT_TRUE(row.correctInputPassword(""));
    EXPECT_TRUE(row.correctInputPassword("anything"));
}

// A row may hold a salted digest, an MD5 digest or the plain password, and the typed text has to
// be matched against whichever is there. Typing the MD5 digest itself is refused, so the stored
// text does not serve as a password, and "PW" does not match "pw".
TEST_F(BackupInfoSandboxTest, TypedPasswordsAreCheckedAgainstEitherDigestForm) {
    // Set before the digest below is made. The setting is static and outlives this test, which is
    // why the last line puts the default back.
    OVKeychain::setDigestIterations(1000);
    const std::string salted = OVKeychain::passwordDigest("4321");
    // An empty digest would make the first row a case without a password, where every typed text
    // is accepted.
    ASSERT_FALSE(salted.empty());
    const struct {
        const char* name;
        std::string hash;
        std::string plain;
        bool hasPassword;
        // Typed texts, each with whether it must be accepted.
        std::vector<std::pair<std::string, bool>> typed;
    } cases[] = {
        {"salted digest", salted, "", true, {{"4321", true}, {"1234", false}, {"", false}}},
        {"old MD5 digest",
         HashFunctions::md5("1234"),
         "",
         true,
         {{"1234", true}, {HashFunctions::md5("1234"), false}, {"", false}}},
        {"MD5 of nothing", kEmptyMD5, "", false, {{"", true}, {"x", true}}},
        {"plain from an old list", "", "pw", true, {{"pw", true}, {"PW", false}}},
        {"none", "", "", false, {{"", true}, {"x", true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BackupFileInfo info;
        info.setAccountHashPassword(c.hash);
        info.setAccountPassword(c.plain);
        EXPECT_EQ(info.hasPassword(), c.hasPassword);
        for (const auto& [typed, accepted] : c.typed) {
            EXPECT_EQ(info.correctInputPassword(typed), accepted) << typed;
        }
    }
    OVKeychain::setDigestIterations(OVKeychain::kDefaultDigestIterations);
}

// Sizes are cut down to whole units of 1,024, not rounded: 1,048,575 bytes are one short of 1 Mb
// and show as 1,023 Kb, and 1,500,000 bytes, about 1.43 Mb, show as 1 Mb. Mb is the largest unit
// expected here, so 5,368,709,120 bytes show as 5,120 Mb, with thousands grouped by commas.
TEST_F(BackupInfoSandboxTest, SizeTexts) {
    const struct {
        int64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 b"},        {1023, "1,023 b"},        {1024, "1 Kb"},
        {2047, "1 Kb"},    {1048575, "1,023 Kb"},    {1048576, "1 Mb"},
        {1500000, "1 Mb"}, {5368709120, "5,120 Mb"},
    };
    for (const auto& c : cases) {
        BackupFileInfo info;
        info.setFileSize(c.bytes);
        EXPECT_EQ(info.sizeString(), c.text) << c.bytes;
    }
}

TEST_F(BackupInfoSandboxTest, RowTexts) {
    BackupFileInfo info;
    // Taken once, so that the row and the expected texts format the same instant.
    const fnd::Date now = fnd::Date::now();
    info.setCreationDate(now);
    info.setFileSize(2048);
    const std::string dateTime =
        OVDateFormatters::dateFormatterMediumDateShortTime()->stringFromDate(now);
    // The size is followed by a space even when nothing comes after it; with the " (auto)" mark
    // added, two spaces stand between them.
    EXPECT_EQ(info.detailString(), dateTime + " 2 Kb ");
    EXPECT_EQ(info.detailStringWithoutSize(), dateTime);
    info.setAutoCreated(true);
    EXPECT_EQ(info.detailString(), dateTime + " 2 Kb  (auto)");
    EXPECT_EQ(info.detailStringWithoutSize(), dateTime + " (auto)");
    // The flag is still set here, yet this text carries no mark. A date of the current year is
    // shown as month and day only.
    EXPECT_EQ(info.detailStringWithoutSizeAndAuto(),
              OVDateFormatters::dateFormatterWithFormat("LLL d")->stringFromDate(now));
    // 400 days is more than even a leap year's 366, so the date falls in an earlier calendar year
    // whatever day the test runs, and the text changes to the medium date.
    const fnd::Date lastYear = now.addingTimeInterval(-400 * 86400.0);
    info.setCreationDate(lastYear);
    EXPECT_EQ(info.detailStringWithoutSizeAndAuto(),
              OVDateFormatters::dateFormatterMediumDate()->stringFromDate(lastYear));
}

// Paths start with "/." and the primary key while the profile folder is included, and with a bare
// slash once it is not.
TEST_F(BackupInfoSandboxTest, EntryPathsBeginWithTheProfileFolderOrASlash) {
    auto profile = UserAccount::create();
    profile->setPrimaryKey("KEY");
    OVBackupSettings settings(profile);
    EXPECT_EQ(settings.rootEntryPath(), "/.KEY");
    EXPECT_EQ(settings.appropriateEntryPath("SettingsData.plist"), "/.KEY/SettingsData.plist");
    EXPECT_EQ(settings.appropriateEntryPath("ObjectsData/2024/a.jpg"),
              "/.KEY/ObjectsData/2024/a.jpg");
    // Takes effect on the same object at the next call. The root is then "/" itself, and joining a
    // name to it must not double the slash: "/database.sql", not "//database.sql".
    settings.setIncludesProfileDirectoryNameInEntryPath(false);
    EXPECT_EQ(settings.rootEntryPath(), "/");
    EXPECT_EQ(settings.appropriateEntryPath("database.sql"), "/database.sql");
}

}  // namespace
}  // namespace orv
