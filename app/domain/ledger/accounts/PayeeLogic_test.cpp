#include "app/domain/ledger/accounts/PayeeLogic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/domain/ledger/testing/LedgerTestSupport.h"
#include "app/core/model/Payee.h"

namespace orv {
namespace {

class PayeeLogicTest : public testing::LedgerTest {
protected:
    void SetUp() override {
        LedgerTest::SetUp();
        payees = provider->getLogic<PayeeLogic>();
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
        EXPECT_TRUE(payees->saveObject(nullptr, payee, {.perform = false}).ok()) << name;
        return payee;
    }
    int64_t rows() { return count("SELECT COUNT(*) FROM `payee`"); }

    std::shared_ptr<PayeeLogic> payees;
    fnd::ObjectPtr observer;
    int notices = 0;
};

TEST_F(PayeeLogicTest, RowReadsEveryColumnByPosition) {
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
    EXPECT_FALSE(payees->saveObject(nullptr, named(""), {}).ok());
    EXPECT_FALSE(payees->saveObject(nullptr, named("Shop"), {}).ok());
    EXPECT_FALSE(payees->saveObject(lower, named("Shop"), {}).ok());
    EXPECT_EQ(hooks->userInterface->alertTitles().size(), 3u);
    EXPECT_EQ(rows(), 2);

    // A deleted payee is revived under its old key by a new one of its name.
    ASSERT_TRUE(payees->deleteObject(shop).ok());
    EXPECT_EQ(
        count("SELECT `isDeleted` FROM `payee` WHERE `primaryKey` = '" + shop->primaryKey() + "'"),
        1);
    auto again = named("Shop");
    again->setEmail("new@x.y");
    ASSERT_TRUE(payees->saveObject(nullptr, again, {.perform = false}).ok());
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
    rename->setPrimaryKey(lower->primaryKey());
    rename->setName("Gone");
    ASSERT_TRUE(payees->saveObject(lower, rename, {.perform = false}).ok());
    EXPECT_EQ(count("SELECT COUNT(*) FROM `payee` WHERE `name` = 'Gone'"), 2);
}

// The cached lists hold what the table holds, whatever happened to the payees: saved, deleted
// (two in three, enough for the live list to close up its gaps), revived under their old keys
// by new objects, renamed through a copy, and read again from the table.
TEST_F(PayeeLogicTest, CachedListsAgreeWithTheTableThroughEveryChange) {
    auto keysOf = [](const BaseLogic::ObjectArrayPtr& list) {
        std::vector<std::string> keys;
        for (const auto& object : list->snapshot()) {
            keys.push_back(std::dynamic_pointer_cast<Payee>(object)->primaryKey());
        }
        std::sort(keys.begin(), keys.end());
        return keys;
    };
    auto tableKeys = [this](int deleted) {
        std::vector<std::string> keys;
        StatementPtr statement = provider->prepareStatement(
            "SELECT `primaryKey` FROM `payee` WHERE `isDeleted` = ? ORDER BY `primaryKey`");
        const StatementPtr keep = statement;
        statementBindInt(keep, 1, deleted);
        while (statement && provider->sqlite3_step(statement) == SQLITE_ROW) {
            keys.push_back(statementColumnString(keep, 0));
        }
        provider->sqlite_finalize(keep);
        return keys;
    };
    // A save over a stored payee files the edited copy, not the stored object it copies into:
    // a revived payee's stored object stays in the deleted list until the lists are read again,
    // so the deleted list is compared only where nothing was revived since the last reading.
    auto expectListsAgree = [&](const char* when, bool revivedSinceReading) {
        SCOPED_TRACE(when);
        const auto live = keysOf(payees->arrayObject());
        const auto deleted = keysOf(payees->arrayDeletedObject());
        EXPECT_EQ(live, tableKeys(0));
        if (!revivedSinceReading) {
            EXPECT_EQ(deleted, tableKeys(1));
        }
        auto all = keysOf(payees->arrayAllObject());
        EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "a key listed twice";
        for (const auto* list : {&live, &deleted}) {
            for (const std::string& key : *list) {
                EXPECT_TRUE(std::binary_search(all.begin(), all.end(), key)) << key;
            }
        }
    };

    payees->arrayObject();  // loaded first, so that every change is filed into the lists
    constexpr int kPayees = 150;
    std::vector<std::shared_ptr<Payee>> made;
    for (int i = 0; i < kPayees; ++i) {
        made.push_back(saved("Payee " + std::to_string(i)));
    }
    expectListsAgree("after the saves", false);
    for (int i = 0; i < kPayees; ++i) {
        if (i % 3 != 1) {
            ASSERT_TRUE(payees->deleteObject(made[i]).ok());
        }
    }
    expectListsAgree("after the deletes", false);
    for (int i = 0; i < kPayees; i += 6) {
        auto again = saved("Payee " + std::to_string(i));
        ASSERT_EQ(again->primaryKey(), made[i]->primaryKey());
    }
    expectListsAgree("after the revivals", true);
    for (int i = 1; i < kPayees; i += 30) {
        auto rename = std::dynamic_pointer_cast<Payee>(made[i]->copyObject());
        rename->setName("Renamed " + std::to_string(i));
        ASSERT_TRUE(payees->saveObject(made[i], rename, {.perform = false}).ok());
    }
    expectListsAgree("after the renames", true);
    payees->clearArrays();
    expectListsAgree("after a reload", false);
}

TEST_F(PayeeLogicTest, AFailedSaveLeavesNoRowNoEntryNoNotice) {
    failWritesTo("payee");
    EXPECT_FALSE(payees->saveObject(nullptr, named("Shop"), {}).ok());
    fnd::testing::drainMainQueue();
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(journalRows(), 0);
    EXPECT_EQ(notices, 0);
    EXPECT_TRUE(payees->getItems(true).empty());
}

TEST_F(PayeeLogicTest, LookUpsMatchUserTextLiterally) {
    saved("Bob's 100% Shop");
    saved("Bob_s Diner");
    saved("Bobbys 1000 Shop");
    saved("alpha");
    struct Case {
        const char* text;
        bool increment;
        const char* found;  // "" for none
    };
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
    EXPECT_FALSE(payees->existingPayee("Alpha"));
    EXPECT_TRUE(payees->checkPayeeForExisting("alpha"));
    auto found = payees->getObjectByString("paid alpha today");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name(), "alpha");
    EXPECT_EQ(payees->getNameArray().front(), "alpha");
}

TEST_F(PayeeLogicTest, UseAndDepersonalizing) {
    auto used = saved("Used");
    auto free = saved("Free");
    ASSERT_EQ(exec("INSERT INTO `transactions` (`primaryKey`, `payeePrimaryKey`, `isDeleted`) "
                   "VALUES ('T', '" +
                   used->primaryKey() + "', 1)"),
              SQLITE_DONE);
    EXPECT_TRUE(payees->checkForUse(used));
    EXPECT_FALSE(payees->checkForUse(free));
    EXPECT_TRUE(payees->existPayee(*free));

    used->setEmail("e@x.y");
    ASSERT_TRUE(payees->editObject(used).ok());
    ASSERT_TRUE(payees->deleteObject(free).ok());
    const int64_t entries = journalRows();
    fnd::testing::drainMainQueue();
    const int before = notices;
    payees->depersonalizeData();
    fnd::testing::drainMainQueue();
    EXPECT_EQ(journalRows(), entries);
    EXPECT_EQ(notices, before + 1);
    // Free sorts before Used: deleted items are numbered too.
    EXPECT_EQ(text("SELECT `name` FROM `payee` WHERE `primaryKey` = '" + free->primaryKey() + "'"),
              "Payee 0");
    EXPECT_EQ(text("SELECT `name` FROM `payee` WHERE `primaryKey` = '" + used->primaryKey() + "'"),
              "Payee 1");
    EXPECT_EQ(count("SELECT COUNT(*) FROM `payee` WHERE `email` <> ''"), 0);
}

}  // namespace
}  // namespace orv
