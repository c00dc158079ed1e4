/*
 * Runs PINLogic on the fixture's profile store, keychain and alert delegate. Saves go through
 * logic_ and are read back with reloadFromDataBase, so a change that stayed in memory does not
 * pass for a stored one. Refusals are read from the alerts the delegate collected, in the order
 * they were raised. The invited-profile check is static, so it is shared by all PINLogic objects
 * and has to be cleared after each test.
 */
#include "app/shell/app/lock/PINLogic.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "platform/foundation/Sandbox.h"

#include "app/core/settings/InterfaceLanguage.h"
#include "app/shell/app/testing/LockTestFixture.h"

namespace orv {
namespace {

class PINLogicTest : public testing::LockTest {
protected:
    // The base set-up goes first: logic_ is rebuilt on the store_ it leaves ready, replacing the
    // default-constructed one.
    void SetUp() override {
        LockTest::SetUp();
        logic_ = PINLogic(store_);
    }
    void TearDown() override {
        // A check set by a test captures that test's locals by reference, so it must not outlive
        // the test.
        PINLogic::setInvitedProfileCheck(nullptr);
        LockTest::TearDown();
    }
    std::vector<std::string> alertTitles() const {
        std::vector<std::string> titles;
        // An alert without a title is listed as an empty string, so an unexpected one still breaks
        // a comparison.
        for (const auto& alert : delegate_->alerts) {
            titles.push_back(alert->title().value_or(""));
        }
        return titles;
    }
    static std::string text(const std::string& key) {
        return InterfaceLanguage::localizedString(key);
    }

    PINLogic logic_;
};

TEST_F(PINLogicTest, OnlyFourASCIIDigitsCanBeASimplePassword) {
    struct Case {
        const char* password;
        bool simple;
    };
    // The last two rows are four characters each but 8 and 12 bytes in UTF-8; they are digits in
    // Unicode, yet not the ASCII ones the rule asks for.
    const Case cases[] = {
        {"1234", true},
        {"0000", true},
        {"123", false},
        {"12345", false},
        {"12a4", false},
        {"", false},
        {"12 4", false},
        {"\u0661\u0662\u0663\u0664", false},  // Arabic-Indic digits
        {"\uff11\uff12\uff13\uff14", false},  // full-width digits
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PINLogic::passwordCanBeSimple(c.password), c.simple) << c.password;
    }
}

TEST_F(PINLogicTest, ChangedPasswordIsStoredForAListedProfileOnly) {
    auto home = addProfile("Home", "");
    logic_.saveChangedPassword("2580", home);
    EXPECT_TRUE(home->hasPassword());
    // What the list and the keychain now hold opens with the new password.
    auto reread = store_->reloadFromDataBase(home);
    // The following lines dereference the result, so the test stops here on null.
    ASSERT_TRUE(reread);
    EXPECT_TRUE(reread->isValidPassword("2580"));
    EXPECT_FALSE(reread->isValidPassword("0000"));

    // An empty password removes it: an empty entry is then the valid one.
    logic_.saveChangedPassword("", home);
    reread = store_->reloadFromDataBase(home);
    EXPECT_FALSE(reread->hasPassword());
    EXPECT_TRUE(reread->isValidPassword(""));
    // The digest must be gone from the keychain too, not just from the profile object.
    EXPECT_EQ(OVKeychain::passwordHashForProfileID(home->primaryKey()), "");

    // A profile the list does not hold is changed in memory only.
    auto loose = UserAccount::create();
    loose->setName("Loose");
    logic_.saveChangedPassword("1111", loose);
    EXPECT_TRUE(loose->hasPassword());
    EXPECT_FALSE(store_->accountExistsByPrimaryKey(loose->primaryKey()));
}

TEST_F(PINLogicTest, ProfileSharedIntoTheDeviceKeepsItsChangeDate) {
    auto shared = addProfile("Shared", "");
    // A fixed moment in the past: a save that sets the current time cannot match it by chance.
    const auto changed = fnd::Date(1'500'000'000);
    shared->setDateLastChangeAccount(changed);
    PINLogic::setInvitedProfileCheck(
        [&](const std::string& key) { return key == shared->primaryKey(); });
    // Both ways of saving, the password here and the name below, have to respect the check.
    logic_.saveChangedPassword("1357", shared);
    EXPECT_EQ(shared->dateLastChangeAccount(), changed);
    EXPECT_TRUE(logic_.saveName("Renamed", shared));
    EXPECT_EQ(shared->dateLastChangeAccount(), changed);
    // Our own profiles take the time of the change.
    auto own = addProfile("Own", "");
    own->setDateLastChangeAccount(changed);
    logic_.saveChangedPassword("1357", own);
    EXPECT_NE(own->dateLastChangeAccount(), changed);
}

TEST_F(PINLogicTest, NamesAreSavedWithTheirOptionsAndAnEmptyOneIsRefused) {
    auto home = addProfile("Home", "1234");
    EXPECT_FALSE(logic_.checkName(""));
    EXPECT_TRUE(logic_.checkName(" "));

    // Both options are passed as false while the profile has the reset option on, so the checks
    // below would notice a refusal that still applied its options.
    EXPECT_FALSE(logic_.saveName("", false, false, home));
    EXPECT_EQ(alertTitles(), (std::vector<std::string>{text("ErrorEmptyAccountNameMessage")}));
    EXPECT_EQ(home->name(), "Home");
    EXPECT_TRUE(home->enableResetPassword());
    EXPECT_EQ(store_->reloadFromDataBase(home)->name(), "Home");

    // Only the editor trims: spaces are a name here.
    EXPECT_TRUE(logic_.saveName("  ", false, false, home));
    auto reread = store_->reloadFromDataBase(home);
    EXPECT_EQ(reread->name(), "  ");
    EXPECT_FALSE(reread->enableResetPassword());
    EXPECT_FALSE(reread->isSimplePassword());

    // A new profile is added and becomes the current one.
    auto added = UserAccount::create();
    EXPECT_TRUE(logic_.saveName("Travel", true, true, added));
    EXPECT_TRUE(store_->accountExistsByPrimaryKey(added->primaryKey()));

    // A row the profile list refuses is a refused save.
    sqlite3* db = nullptr;
    // A second connection to the store's own file adds the trigger; it is part of the database
    // schema, so it stays in force after this connection closes.
    const auto file = fnd::Sandbox::documents() / AccountDataProvider::kDatabaseFileName;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TRIGGER refuse BEFORE INSERT ON account BEGIN "
                           "SELECT RAISE(ABORT, 'refused'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    auto refused = UserAccount::create();
    EXPECT_FALSE(logic_.saveName("Trip", true, true, refused));
    EXPECT_FALSE(store_->accountExistsByPrimaryKey(refused->primaryKey()));
}

TEST_F(PINLogicTest, PinChangeNeedsTheConfirmationAndTheOldPassword) {
    auto home = addProfile("Home", "1234");
    // The first call fails on the confirmation (5678 against 5679) although the old password is
    // right, the second on the old password alone. Comparing the whole list afterwards also proves
    // that each refusal raised exactly one alert.
    EXPECT_FALSE(logic_.savePinWithPassword("5678", "5679", "1234", home));
    EXPECT_FALSE(logic_.savePinWithPassword("5678", "5678", "4321", home));
    EXPECT_EQ(alertTitles(),
              (std::vector<std::string>{text("ErrorAccountPasswordConfirmationMessage"),
                                        text("ErrorLoginMessage")}));
    EXPECT_TRUE(home->isValidPassword("1234"));

    EXPECT_TRUE(logic_.savePinWithPassword("5678", "5678", "1234", home));
    EXPECT_TRUE(store_->reloadFromDataBase(home)->isValidPassword("5678"));
}

}  // namespace
}  // namespace orv
