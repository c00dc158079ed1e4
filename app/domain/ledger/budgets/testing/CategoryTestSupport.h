#pragma once

// The category store on a profile made from the template: a default tree of the test's own,
// goals that record the deleted categories, and rows of transactions and plan lines written
// directly.

#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/foundation/text/OVTextServices.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/budgets/DefaultCategorySource.h"
#include "app/domain/ledger/hooks/GoalLogicHooks.h"
#include "app/domain/ledger/testing/LedgerTestSupport.h"
#include "app/core/storage/LogicFactory.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv::testing {

// The default tree a test profile is filled with.
class FakeDefaultCategories : public DefaultCategorySource {
public:
    Categories::List getAllCategoriesWithFlowType(int64_t flowType) override {
        Categories::List list;
        for (const auto& category : all) {
            if (flowType == 0 || category->flowType() == flowType) {
                list.push_back(category);
            }
        }
        return list;
    }
    void add(const std::string& key, const std::string& name, int64_t flow,
             const std::string& parentKey = "") {
        auto category = Categories::create();
        category->setPrimaryKey(key);
        category->setName(name);
        category->setImageName("107");
        category->setFlowType(flow);
        category->setParentCategoryPrimaryKey(parentKey);
        // Indexes of the source are not the tree's: the store counts per flow.
        category->setIndexNumber(40);
        all.push_back(category);
    }
    Categories::List all;
};

// The goals of a profile, as far as the category store tells them.
class RecordingGoals : public BaseLogic, public GoalLogicHooks {
public:
    RecordingGoals(const std::shared_ptr<BaseProvider>& provider, const std::string& objectClass)
        : BaseLogic(provider, objectClass) {}
    void handleDeleteBalance(const std::shared_ptr<Balance>&) override {}
    void handleDeleteCategory(const std::shared_ptr<Categories>& category) override {
        deleted.push_back(category->primaryKey());
    }
    std::vector<std::string> deleted;
};

class CategoryLogicTest : public testing::LedgerTest {
protected:
    void SetUp() override {
        LedgerTest::SetUp();
        DefaultCategorySource::setShared(source);
        LogicFactory::shared().registerLogicClass<RecordingGoals>("Goal");
        logic = provider->getLogic<CategoryLogic>();
        ASSERT_TRUE(logic);
        // Deletions remove rows unless a test says the profile has synchronised.
        model->environment->count = 0;
    }
    void TearDown() override {
        LogicFactory::shared().unregisterLogicClass("Goal");
        DefaultCategorySource::setShared(nullptr);
        LedgerTest::TearDown();
    }

    std::shared_ptr<Categories> make(const std::string& name, int64_t flow,
                                     const std::shared_ptr<Categories>& parent = nullptr) {
        auto category = Categories::create();
        category->setName(name);
        category->setFlowType(flow);
        category->setImageName("107");
        if (parent) {
            category->setParentCategory(parent);
        }
        return category;
    }
    std::shared_ptr<Categories> added(const std::string& name, int64_t flow,
                                      const std::shared_ptr<Categories>& parent = nullptr) {
        auto category = make(name, flow, parent);
        EXPECT_TRUE(logic->addObject(category).ok());
        return category;
    }
    // A registered transaction with one split line in the category.
    std::string addTransaction(const std::string& categoryKey, bool deleted = false) {
        const std::string key = fnd::makeUUIDString();
        EXPECT_EQ(exec("INSERT INTO `transactions` (`primaryKey`, `isDeleted`) VALUES('" + key +
                       "', " + (deleted ? "1" : "0") + ")"),
                  SQLITE_DONE);
        EXPECT_EQ(exec("INSERT INTO `splitTransaction` (`primaryKey`, `transactionsPrimaryKey`, "
                       "`categoryPrimaryKey`, `sum`) VALUES('" +
                       fnd::makeUUIDString() + "', '" + key + "', '" + categoryKey + "', 10)"),
                  SQLITE_DONE);
        return key;
    }
    // A monthly plan line of the category.
    std::string addPlan(const std::string& categoryKey, double sum = 100) {
        const std::string rule = fnd::makeUUIDString();
        const std::string key = fnd::makeUUIDString();
        EXPECT_EQ(exec("INSERT INTO `periodicity` VALUES('" + rule + "', 4, 0, 1, 0)"),
                  SQLITE_DONE);
        EXPECT_EQ(exec("INSERT INTO `planItem` (`primaryKey`, `parentPrimaryKey`, `sum`, "
                       "`beginDate`, `periodicityPrimaryKey`, `isIncome`) VALUES('" +
                       key + "', '" + categoryKey + "', " + std::to_string(sum) +
                       ", 1700000000, '" + rule + "', 0)"),
                  SQLITE_DONE);
        return key;
    }
    int64_t rows(const std::string& where) {
        return count("SELECT COUNT(*) FROM `category` WHERE " + where);
    }
    int64_t journalAction(const std::string& key) {
        return count("SELECT `action` FROM `sync` WHERE `itemId`='" + key + "'");
    }
    // A store of the same profile that knows nothing yet (a second open of the profile).
    std::shared_ptr<CategoryLogic> freshLogic() {
        provider->clearAllObjects();
        return std::make_shared<CategoryLogic>(provider, "Categories");
    }
    static std::string localized(const std::string& key) {
        return OVTextServices::shared()->localizedStringForKey(key);
    }
    int observed() {
        fnd::testing::drainMainQueue();
        return notices;
    }
    void observe() {
        logic->addTarget(nullptr, [this] { ++notices; });
    }

    std::shared_ptr<FakeDefaultCategories> source = std::make_shared<FakeDefaultCategories>();
    std::shared_ptr<CategoryLogic> logic;
    int notices = 0;
};

}  // namespace orv::testing
