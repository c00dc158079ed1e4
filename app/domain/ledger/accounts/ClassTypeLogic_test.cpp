/*
 * Exercises the class table on an SQLite database: the built-in classes, the move of the default,
 * soft deletion, and the checks of names and use. Each test starts from the two built-in classes
 * with Personal as the default. The default is read in two places, the table through markedKey and
 * the provider through defaultKey, since a failed write must leave both agreeing. Failures are
 * forced with triggers that refuse one particular update.
 */
#include "app/domain/ledger/accounts/ClassTypeLogic.h"

#include <gtest/gtest.h>

#include <string>

#include "app/domain/ledger/testing/LedgerTestSupport.h"
#include "app/core/model/ClassType.h"

namespace orv {
namespace {

class ClassTypeLogicTest : public testing::LedgerTest {
protected:
    void SetUp() override {
        LedgerTest::SetUp();
        classes = provider->getLogic<ClassTypeLogic>();
        ASSERT_TRUE(classes);
        observer = std::make_shared<fnd::Object>();
        // Notices arrive through the main queue, so a test has to drain it before it reads the
        // count. The target is added before the fill, so a notice sent by the fill would be
        // counted as well.
        classes->addTarget(observer, [this] { ++notices; });
        ASSERT_TRUE(classes->fillNewDatabase().ok());
        // The fill writes rows only; this call loads the marked one into the provider.
        classes->getDefaultClassType();
    }
    std::shared_ptr<ClassType> saved(const std::string& name) {
        auto classType = ClassType::create();
        classType->setName(name);
        EXPECT_TRUE(classes->saveObject(nullptr, classType, {}).ok()) << name;
        return classType;
    }
    std::shared_ptr<ClassType> stored(const std::string& key) {
        return std::dynamic_pointer_cast<ClassType>(classes->getObject(key, true));
    }
    std::string defaultKey() {
        auto held = provider->defaultClassType();
        return held ? held->primaryKey() : std::string();
    }
    std::string markedKey() {
        return text("SELECT `primaryKey` FROM `classType` WHERE `isDefault`=1");
    }

    std::shared_ptr<ClassTypeLogic> classes;
    fnd::ObjectPtr observer;
    int notices = 0;
};

TEST_F(ClassTypeLogicTest, ANewProfileHasBothClassesPersonalTheDefault) {
    EXPECT_EQ(count("SELECT COUNT(*) FROM `classType`"), 2);
    auto personal = stored(ClassTypeLogic::kPersonalPrimaryKey);
    auto business = stored(ClassTypeLogic::kBusinessPrimaryKey);
    ASSERT_TRUE(personal && business);
    EXPECT_EQ(personal->name(), "Personal");
    EXPECT_EQ(personal->imageName(), "488");
    EXPECT_EQ(business->name(), "Business");
    EXPECT_EQ(business->imageName(), "1394");
    EXPECT_EQ(defaultKey(), ClassTypeLogic::kPersonalPrimaryKey);
    EXPECT_TRUE(std::dynamic_pointer_cast<ClassType>(provider->defaultClassType()));
    EXPECT_TRUE(classes->isDefault(*personal));
    EXPECT_FALSE(classes->isDefault(*business));
    EXPECT_EQ(journalRows(), 0);

    // Both names are spoiled at once, so the right ones can only come back through the two fixed
    // keys.
    ASSERT_EQ(exec("UPDATE `classType` SET `name` = 'x'"), SQLITE_DONE);
    ASSERT_TRUE(classes->updateDefaultClassTypeName().ok());
    EXPECT_EQ(count("SELECT COUNT(*) FROM `classType` WHERE `name` IN ('Personal', 'Business')"),
              2);
    // Refreshed from their rows, by name.
    auto items = classes->getItems(false);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->name(), "Business");
}

TEST_F(ClassTypeLogicTest, TheDefaultMovesInOneSavepoint) {
    auto home = saved("Home");
    fnd::testing::drainMainQueue();
    // One save gives one notice and one journal entry; the counts further down build on these.
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(journalRows(), 1);
    // A new class is never the default.
    EXPECT_FALSE(classes->isDefault(*home));

    ASSERT_TRUE(classes->updateDefaultClassType(home).ok());
    EXPECT_EQ(markedKey(), home->primaryKey());
    EXPECT_EQ(defaultKey(), home->primaryKey());
    EXPECT_EQ(journalRows(), 1);

    // The second update fails: the first is rolled back, the default unchanged.
    ASSERT_EQ(exec("CREATE TRIGGER `refuse_mark` BEFORE UPDATE OF `isDefault` ON `classType` "
                   "WHEN NEW.`isDefault` = 1 BEGIN SELECT RAISE(ABORT, 'refused'); END"),
              SQLITE_DONE);
    // The trigger lets the clearing update pass, as it sets 0, and refuses the marking one. The
    // rollback therefore has a real change to undo, the loss of Home's mark.
    EXPECT_FALSE(classes->updateDefaultClassType(stored(ClassTypeLogic::kBusinessPrimaryKey)).ok());
    EXPECT_EQ(markedKey(), home->primaryKey());
    EXPECT_EQ(defaultKey(), home->primaryKey());

    // Deleting the default fails halfway: nothing moves.
    EXPECT_FALSE(classes->deleteObject(home).ok());
    // Business would be the successor here; the trigger refuses its mark, so the soft delete is
    // never reached.
    EXPECT_EQ(markedKey(), home->primaryKey());
    EXPECT_EQ(defaultKey(), home->primaryKey());
    EXPECT_EQ(count("SELECT `isDeleted` FROM `classType` WHERE `primaryKey` = '" +
                    home->primaryKey() + "'"),
              0);
    EXPECT_FALSE(home->isDeleted());
    EXPECT_FALSE(provider->inTransactionOnThisThread());
    exec("DROP TRIGGER `refuse_mark`");

    // The default moves, then the soft delete fails: the move is rolled back with it.
    ASSERT_EQ(exec("CREATE TRIGGER `refuse_delete` BEFORE UPDATE OF `isDeleted` ON `classType` "
                   "WHEN NEW.`isDeleted` = 1 BEGIN SELECT RAISE(ABORT, 'refused'); END"),
              SQLITE_DONE);
    // This time the marking of Business succeeds and the provider already holds it when the
    // deletion is refused, so this covers the reset of the provider in deleteObject.
    EXPECT_FALSE(classes->deleteObject(home).ok());
    EXPECT_EQ(markedKey(), home->primaryKey());
    EXPECT_EQ(defaultKey(), home->primaryKey());
    EXPECT_FALSE(home->isDeleted());
    fnd::testing::drainMainQueue();
    // Still the notice from saving Home: the refused deletions told no observer.
    EXPECT_EQ(notices, 1);
    exec("DROP TRIGGER `refuse_delete`");

    // Deleting the default hands it to the first other live class by name.
    ASSERT_TRUE(classes->deleteObject(home).ok());
    EXPECT_EQ(markedKey(), ClassTypeLogic::kBusinessPrimaryKey);
    EXPECT_EQ(defaultKey(), ClassTypeLogic::kBusinessPrimaryKey);
    EXPECT_EQ(journalRows(), 1);  // the deletion travels as an edit of the same entry
}

TEST_F(ClassTypeLogicTest, TheOnlyClassStaysTheDefaultWhenDeleted) {
    // Business goes first so that Personal has no live class to hand the default to; its row then
    // keeps the mark through the soft deletion.
    ASSERT_TRUE(classes->deleteObject(stored(ClassTypeLogic::kBusinessPrimaryKey)).ok());
    auto personal = stored(ClassTypeLogic::kPersonalPrimaryKey);
    ASSERT_TRUE(classes->deleteObject(personal).ok());
    EXPECT_EQ(markedKey(), ClassTypeLogic::kPersonalPrimaryKey);
    // Read back when the profile opens: the marked class, deleted or not.
    provider->setDefaultClassType(nullptr);
    classes->getDefaultClassType();
    EXPECT_EQ(defaultKey(), ClassTypeLogic::kPersonalPrimaryKey);

    // With no row at all the lookup finds no key, and the default held by the provider is cleared.
    ASSERT_EQ(exec("DELETE FROM `classType`"), SQLITE_DONE);
    classes->getDefaultClassType();
    EXPECT_EQ(defaultKey(), "");
}

TEST_F(ClassTypeLogicTest, SavesFollowPerformAndTheNameRules) {
    auto trip = ClassType::create();
    trip->setName("Trip");
    ASSERT_TRUE(classes->saveObject(nullptr, trip, {.perform = false}).ok());
    fnd::testing::drainMainQueue();
    // Without `perform` the journal entry is written but the observer is not told.
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(journalRows(), 1);

    auto repeated = ClassType::create();
    repeated->setName("Trip");
    EXPECT_FALSE(classes->saveObject(nullptr, repeated, {}).ok());
    EXPECT_EQ(hooks->userInterface->alertTitles().size(), 1u);
    EXPECT_TRUE(classes->checkForExisting("Trip"));
    EXPECT_FALSE(classes->checkForExisting("trip"));
    ASSERT_TRUE(classes->checkForExistingClass("Trip"));

    EXPECT_FALSE(classes->checkUse());
    EXPECT_FALSE(classes->checkForUse(trip));
    ASSERT_EQ(exec("INSERT INTO `transactions` (`primaryKey`, `classTypePrimaryKey`) VALUES "
                   "('T', '" +
                   trip->primaryKey() + "')"),
              SQLITE_DONE);
    // One transaction row is enough for both checks: checkUse looks for any filled class key,
    // while checkForUse finds no plan item and goes on to the transactions.
    EXPECT_TRUE(classes->checkUse());
    EXPECT_TRUE(classes->checkForUse(trip));
}

}  // namespace
}  // namespace orv
