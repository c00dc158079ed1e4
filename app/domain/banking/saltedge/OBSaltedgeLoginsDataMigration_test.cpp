// The migration of the older form's Salt Edge logins into the store of connection ids, on a
// settings file and an iCloud key-value file of their own.

#include <gtest/gtest.h>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/foundation/prefs/OVUserDefaultsFile.h"
#include "app/core/storage/UserAccountStore.h"
#include "app/domain/banking/providers/OBLoginsDataManagerV2.h"
#include "app/domain/banking/saltedge/OBSaltedgeLoginsDataMigration.h"
#include "app/domain/sync/cloud/store/OVCUser.h"
#include "platform/foundation/UbiquitousKeyValueStore.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

constexpr const char* kFull = "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9";
constexpr const char* kOther = "11111111-2222-3333-4444-555555555555";

class Profile : public UserAccountRecord {
public:
    explicit Profile(std::string key) : key_(std::move(key)) {}
    std::string primaryKey() const override { return key_; }
    std::string name() const override { return key_; }
    bool isLast() const override { return false; }
    void setIsLast(bool) override {}
    bool setPassword(const std::string&) override { return true; }

private:
    std::string key_;
};

// The profile list: its profiles in list order; counts how often it was read.
class ProfileList : public UserAccountStore {
public:
    void checkForAccount() override {}
    UserAccountRecordPtr getLastAccount() override { return nullptr; }
    void saveLastAccount() override {}
    std::vector<UserAccountRecordPtr> allAccountForList() override {
        ++reads;
        return profiles;
    }
    void editAccount(const UserAccountRecordPtr&, bool) override {}
    std::vector<UserAccountRecordPtr> profiles;
    int reads = 0;
};

class LoginsMigrationTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        folder_ = std::make_unique<fnd::testing::TemporaryFolder>();
        settings_ = std::make_unique<OVUserDefaults>(
            OVUserDefaultsFile::initWithFile(folder_->path() / "settings.plist"));
        icloud_ = fnd::UbiquitousKeyValueStore::storeWithFile(folder_->path() / "kvs.plist");
        logins_ = std::make_shared<OBLoginsDataManagerV2>(*settings_, "Saltedge");
        user_ = std::make_shared<OVCUser>();
        user_->setUserId("user-1");
    }
    void TearDown() override {
        logins_.reset();
        icloud_.reset();
        settings_.reset();
        folder_.reset();
        SandboxTest::TearDown();
    }
    void migrate() {
        OBSaltedgeLoginsDataMigration(logins_, user_, icloud_, *settings_, profiles_)
            .migrateIfNeeded();
    }
    std::optional<std::string> stored(const std::string& bank, const std::string& profile) {
        return logins_->connectionId(bank, profile, "user-1");
    }
    // The settings' keys that hold "Logined".
    std::vector<std::string> markers() {
        std::vector<std::string> keys;
        for (const auto& [key, value] : settings_->dictionaryRepresentation())
            if (key.find("Logined") != std::string::npos)
                keys.push_back(key);
        return keys;
    }

    std::unique_ptr<fnd::testing::TemporaryFolder> folder_;
    std::unique_ptr<OVUserDefaults> settings_;
    std::shared_ptr<fnd::UbiquitousKeyValueStore> icloud_;
    std::shared_ptr<OBLoginsDataManagerV2> logins_;
    std::shared_ptr<OVCUser> user_;
    ProfileList profiles_;
};

TEST_F(LoginsMigrationTest, WithoutMarkersNothingChanges) {
    icloud_->setObject(fnd::Value("login-9"), "LoginId_Saltedge_bank_a");
    settings_->setObject(fnd::Value("x"), "Other");
    const auto before = settings_->dictionaryRepresentation();
    migrate();
    EXPECT_EQ(settings_->dictionaryRepresentation(), before);
    EXPECT_EQ(profiles_.reads, 0);
}

TEST_F(LoginsMigrationTest, MarkersOfEachBankAndProfileBecomeConnectionKeysAndAreRemoved) {
    profiles_.profiles = {std::make_shared<Profile>("AAAA-" + std::string(kOther)),
                          std::make_shared<Profile>("BBBB-" + std::string(kOther)),
                          std::make_shared<Profile>("no-match")};
    // bank_a: one login id, markers of two profiles (one key full, one cut short).
    icloud_->setObject(fnd::Value("login-a"), "LoginId_Saltedge_bank_a");
    settings_->setObject(fnd::Value(true), "Logined_bank_a_" + std::string(kFull));
    settings_->setObject(fnd::Value(true), "Logined_bank_a_5555");
    // bank_n: its login id is a number.
    icloud_->setObject(fnd::Value(int64_t(42)), "LoginId_Saltedge_bank_n");
    settings_->setObject(fnd::Value(true), "Logined_bank_n_" + std::string(kFull));
    // bank_c: a cut key no profile holds.
    icloud_->setObject(fnd::Value("login-c"), "LoginId_Saltedge_bank_c");
    settings_->setObject(fnd::Value(true), "Logined_bank_c_ZZZZ");
    // The prefix alone gives no bank code; a marker without a login id is not migrated.
    icloud_->setObject(fnd::Value("login-empty"), "LoginId_Saltedge_");
    settings_->setObject(fnd::Value(true), "Logined_bank_d_" + std::string(kFull));
    const auto icloudBefore = icloud_->dictionaryRepresentation();

    migrate();

    struct Row {
        const char* bank;
        std::string profile;
        std::optional<std::string> id;
    };
    const std::vector<Row> rows = {
        {"bank_a", kFull, "login-a"},
        // The cut key occurs in two profiles' keys: the later one of the list wins.
        {"bank_a", "BBBB-" + std::string(kOther), "login-a"},
        {"bank_a", "AAAA-" + std::string(kOther), std::nullopt},
        {"bank_n", kFull, std::nullopt},
        {"bank_c", "ZZZZ", std::nullopt},
        {"bank_d", kFull, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.bank) + " " + row.profile);
        EXPECT_EQ(stored(row.bank, row.profile), row.id);
    }
    EXPECT_TRUE(markers().empty());
    EXPECT_EQ(icloud_->dictionaryRepresentation(), icloudBefore);
    // Written through to the file: a new store of the same file reads them.
    OVUserDefaults reread(OVUserDefaultsFile::initWithFile(folder_->path() / "settings.plist"));
    EXPECT_EQ(OBLoginsDataManagerV2(reread, "Saltedge").connectionId("bank_a", kFull, "user-1"),
              "login-a");
    // A second run finds nothing to do.
    const auto after = settings_->dictionaryRepresentation();
    const int reads = profiles_.reads;
    migrate();
    EXPECT_EQ(settings_->dictionaryRepresentation(), after);
    EXPECT_EQ(profiles_.reads, reads);
}

TEST_F(LoginsMigrationTest, AFullLowerCaseKeyIsCompletedFromTheProfileList) {
    // The pattern takes upper-case hexadecimal only: a lower-case key counts as cut.
    const std::string lower = "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9";
    profiles_.profiles = {std::make_shared<Profile>(lower)};
    icloud_->setObject(fnd::Value("login-l"), "LoginId_Saltedge_bank_l");
    settings_->setObject(fnd::Value(true), "Logined_bank_l_" + lower);
    migrate();
    EXPECT_EQ(profiles_.reads, 1);
    EXPECT_EQ(stored("bank_l", lower), "login-l");
}

}  // namespace
}  // namespace orv
