/*
 * Runs PayeeLogic against the test ledger and checks the outcome in the rows, the journal count,
 * the alerts and the change notices. The fixture registers an observer that counts notices. These
 * arrive through the main queue, so a test drains the queue before it reads the counter. The cases
 * cover reading rows, the name rules, a failed write, the look-ups, and use and depersonalizing.
 */
#include "app/ledger/accounts/PayeeLogic.h"

#include <gtest/gtest.h>

#include <string>

#include "app/ledger/testing/LedgerTestSupport.h"
#include "app/model/Payee.h"

namespace orv {
namespace {

class PayeeLogicTest : public testing::LedgerTest {
protected:
    // The base set-up comes first because it provides the provider that the logic is taken from.
    void SetUp() override {
        LedgerTest::SetUp();
        payees = provider->getLogic<PayeeLogic>("Payee");
        ASSERT_TRUE(payees);
        observer = std::make_shared<fnd::Object>();
        payees->addTarget(observer, [this] { ++notices; });
    }
    static std::shared_ptr<Payee> named(const std::string& name) {
        auto payee = Payee::create();
        payee->setName(name);
        return payee;
    }
    std::shared_ptr<Payee> saved(const std::string& name) {
        auto payee = named(name);
        // perform is off here, yet a notice is still expected, as writeSave ignores the flag.
        // EXPECT is used because ASSERT cannot stand in a function that returns a value.
        EXPECT_TRUE(payees->saveObject(nullptr, payee, false).ok()) << name;
        return payee;
    }
    // Counts deleted payees too, since deleting only marks the row.
    int64_t rows() { return count("SELECT COUNT(*) FROM `payee`"); }

    std::shared_ptr<PayeeLogic> payees;
    fnd::ObjectPtr observer;
    int notices = 0;
};

TEST_F(PayeeLogicTest, RowReadsEveryColumnByPosition) {
    // The values of P1 all differ, so two swapped columns would show. P2 holds NULLs, which must
    // read as empty strings.
    ASSERT_EQ(exec("INSERT INTO `payee` (`primaryKey`, `name`, `imageName`, `email`, "
                   "`description`, `isDeleted`) VALUES ('P1', 'Shop', 'cart', 'a@b.c', 'note', 1),"
                   " ('P2', 'Bare', NULL, NULL, NULL, 0)"),
              SQLITE_DONE);
    auto payee = std::dynamic_pointer_cast<Payee>(payees->getObject("P1", true));
    ASSERT_TRUE(payee);
    EXPECT_EQ(payee->name(), "Shop");
    EXPECT_EQ(payee->imageName(), "cart");
    EXPECT_EQ(payee->email(), "a@b.c");
    EXPECT_EQ(payee->descriptionPayee(), "note");
    EXPECT_TRUE(payee->isDeleted());
    auto bare = std::dynamic_pointer_cast<Payee>(payees->getObject("P2", true));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->email(), "");
    EXPECT_FALSE(bare->isDeleted());
    EXPECT_EQ(payees->reportsCount(), 2);
    // P1 is marked deleted, so the list without deleted payees holds only P2.
    EXPECT_EQ(payees->getItems(false).size(), 1u);
    EXPECT_EQ(payees->getItems(true).size(), 2u);
}

TEST_F(PayeeLogicTest, SavesFollowTheNameRules) {
    auto shop = saved("Shop");
    auto lower = saved("shop");  // names differ in letter case: both may exist
    EXPECT_EQ(rows(), 2);
    fnd::testing::drainMainQueue();
    // Payee saves journal and notify even when perform is off.
    EXPECT_EQ(journalRows(), 2);
    EXPECT_EQ(notices, 2);

    // Empty and repeated names are refused with an alert each.
    EXPECT_FALSE(payees->saveObject(nullptr, named(""), true).ok());
    EXPECT_FALSE(payees->saveObject(nullptr, named("Shop"), true).ok());
    // Renaming an existing payee onto a name in use is refused just like adding it a second time.
    EXPECT_FALSE(payees->saveObject(lower, named("Shop"), true).ok());
    EXPECT_EQ(hooks->userInterface->alertTitles().size(), 3u);
    EXPECT_EQ(rows(), 2);

    // A deleted payee is revived under its old key by a new one of its name.
    ASSERT_TRUE(payees->deleteObject(shop).ok());
    EXPECT_EQ(
        count("SELECT `isDeleted` FROM `payee` WHERE `primaryKey` = '" + shop->primaryKey() + "'"),
        1);
    auto again = named("Shop");
    again->setEmail("new@x.y");
    ASSERT_TRUE(payees->saveObject(nullptr, again, false).ok());
    // The new object takes over the old key, so the row count stays at 2 and the old row receives
    // the new email.
    EXPECT_EQ(again->primaryKey(), shop->primaryKey());
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(
        count("SELECT `isDeleted` FROM `payee` WHERE `primaryKey` = '" + shop->primaryKey() + "'"),
        0);
    EXPECT_EQ(text("SELECT `email` FROM `payee` WHERE `primaryKey` = '" + shop->primaryKey() + "'"),
              "new@x.y");

    // Renaming onto a deleted payee's name is allowed and leaves two rows of that name.
    auto gone = saved("Gone");
    ASSERT_TRUE(payees->deleteObject(gone).ok());
    // The edited value is a copy of the stored payee.
    auto rename = std::dynamic_pointer_cast<Payee>(lower->copyObject());
    ASSERT_TRUE(rename);
    // The key is set explicitly because the UPDATE finds its row by the edited object's key.
    rename->setPrimaryKey(lower->primaryKey());
    rename->setName("Gone");
    ASSERT_TRUE(payees->saveObject(lower, rename, false).ok());
    EXPECT_EQ(count("SELECT COUNT(*) FROM `payee` WHERE `name` = 'Gone'"), 2);
}

TEST_F(PayeeLogicTest, AFailedSaveLeavesNoRowNoEntryNoNotice) {
    // From here on writes to the table fail, so the save must leave no trace in the row, the
    // journal, the notices or the item list.
    failWritesTo("payee");
    EXPECT_FALSE(payees->saveObject(nullptr, named("Shop"), true).ok());
    fnd::testing::drainMainQueue();
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(journalRows(), 0);
    EXPECT_EQ(notices, 0);
    EXPECT_TRUE(payees->getItems(true).empty());
}

TEST_F(PayeeLogicTest, LookUpsMatchUserTextLiterally) {
    // The names are chosen so that unescaped wildcards would give wrong answers. As a raw pattern,
    // "Bob_s%" would also match "Bob's 100% Shop", which sorts before "Bob_s Diner" because the
    // apostrophe precedes the underscore.
    saved("Bob's 100% Shop");
    saved("Bob_s Diner");
    saved("Bobbys 1000 Shop");
    saved("alpha");
    struct Case {
        const char* text;
        bool increment;
        const char* found;  // "" for none
    };
    // The empty text with increment finds "Bob's 100% Shop" and not "alpha", as the query's order
    // puts capitals before small letters. "bobbys" shows that LIKE ignores ASCII case.
    const Case search[] = {
        {"", false, ""},
        {"", true, "Bob's 100% Shop"},
        {"Bob_s", true, "Bob_s Diner"},
        {"Bob's 100%", true, "Bob's 100% Shop"},
        {"Bob's 100% Shop", false, "Bob's 100% Shop"},
        {"Bob%", false, ""},
        {"bobbys", true, "Bobbys 1000 Shop"},
    };
    for (const Case& c : search) {
        auto found = payees->searchPayee(c.text, c.increment);
        EXPECT_EQ(found ? found->name() : std::string(), c.found)
            << "'" << c.text << "' " << c.increment;
    }
    // getObjectByName ignores case but needs the whole name: "BOB_S DINER" is found, "bob_" is
    // not.
    const Case byName[] = {
        {"", false, ""},           {"BOB_S DINER", false, "Bob_s Diner"},
        {"bob_", false, ""},       {"%", false, ""},
        {"ALPHA", false, "alpha"},
    };
    for (const Case& c : byName) {
        auto found = payees->getObjectByName(c.text);
        EXPECT_EQ(found ? found->name() : std::string(), c.found) << "'" << c.text << "'";
    }
    EXPECT_TRUE(payees->existingPayee("alpha"));
    // In contrast to getObjectByName, this look-up respects letter case.
    EXPECT_FALSE(payees->existingPayee("Alpha"));
    EXPECT_TRUE(payees->checkPayeeForExisting("alpha"));
    // Here the name is found inside a longer text.
    auto found = payees->getObjectByString("paid alpha today");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name(), "alpha");
    // The name list is sorted without regard to case, so "alpha" leads, unlike in the search
    // above.
    EXPECT_EQ(payees->getNameArray().front(), "alpha");
}

TEST_F(PayeeLogicTest, UseAndDepersonalizing) {
    auto used = saved("Used");
    auto free = saved("Free");
    // The transaction is itself marked deleted and must still count as a use of the payee.
    ASSERT_EQ(exec("INSERT INTO `transactions` (`primaryKey`, `payeePrimaryKey`, `isDeleted`) "
                   "VALUES ('T', '" +
                   used->primaryKey() + "', 1)"),
              SQLITE_DONE);
    EXPECT_TRUE(payees->checkForUse(used));
    EXPECT_FALSE(payees->checkForUse(free));
    // Existence asks only for the key, so a payee that nothing uses is found.
    EXPECT_TRUE(payees->existPayee(*free));

    used->setEmail("e@x.y");
    ASSERT_TRUE(payees->editObject(used).ok());
    ASSERT_TRUE(payees->deleteObject(free).ok());
    const int64_t entries = journalRows();
    // Delivers the notices of the edits above before the counter is read, so that the difference
    // belongs to depersonalizing alone.
    fnd::testing::drainMainQueue();
    const int before = notices;
    payees->depersonalizeData();
    fnd::testing::drainMainQueue();
    // Depersonalizing writes no journal entries and sends a single notice for the whole run,
    // though it changes two payees.
    EXPECT_EQ(journalRows(), entries);
    EXPECT_EQ(notices, before + 1);
    // Free sorts before Used: deleted items are numbered too.
    EXPECT_EQ(text("SELECT `name` FROM `payee` WHERE `primaryKey` = '" + free->primaryKey() + "'"),
              "Payee 0");
    EXPECT_EQ(text("SELECT `name` FROM `payee` WHERE `primaryKey` = '" + used->primaryKey() + "'"),
              "Payee 1");
    // The email given to the used payee above must be gone, which shows that the cleared fields
    // reach the table.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `payee` WHERE `email` <> ''"), 0);
}

}  // namespace
}  // namespace orv
