/*
 * Checks the transaction type logic against a test profile: which types each list holds and in
 * what order, how lookups fall back, and how CSV cells are read. The fixture fetches the logic
 * from the provider, and the tests compare lists by turning them into plain identifiers. Expected
 * values are written out as literals, so a change to the type table or to a list has to be
 * repeated here.
 */
#include "app/domain/ledger/transactions/TransactionTypeLogic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/domain/ledger/testing/LedgerTestSupport.h"
#include "app/core/model/TransactionType.h"

namespace orv {
namespace {

class TransactionTypeLogicTest : public testing::LedgerTest {
protected:
    // The base set-up has to run first, since the logic comes from its provider. A failed
    // assertion here keeps the test body from running with a null pointer.
    void SetUp() override {
        LedgerTest::SetUp();
        types = provider->getLogic<TransactionTypeLogic>();
        ASSERT_TRUE(types);
    }

    static std::vector<int32_t> identifiersOf(const TransactionTypeLogic::TypeList& list) {
        std::vector<int32_t> identifiers;
        for (const auto& type : list) {
            // A null entry becomes -1, so it shows up as a mismatch in the comparison instead of
            // crashing the test.
            identifiers.push_back(type ? type->identifier() : -1);
        }
        return identifiers;
    }
    static std::vector<int32_t> identifiersOf(const BaseLogic::ObjectArrayPtr& list) {
        TransactionTypeLogic::TypeList typed;
        for (const auto& object : list->snapshot()) {
            // An object of another class casts to null and so also reads as -1 in the overload
            // above.
            typed.push_back(std::dynamic_pointer_cast<TransactionType>(object));
        }
        return identifiersOf(typed);
    }

    std::shared_ptr<TransactionTypeLogic> types;
};

TEST_F(TransactionTypeLogicTest, FreshProfileListsTheNineTypesAndWritesNothing) {
    // SQLite's total_changes() counts the rows inserted, updated or deleted since the connection
    // opened. Taking it before the calls leaves the writes of the set-up out of the comparison.
    const int64_t changesBefore = count("SELECT total_changes()");
    EXPECT_EQ(identifiersOf(types->getTransactionTypes()),
              (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(identifiersOf(types->getArrayWithSystemTransaction()),
              (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    // The call before this one returned types 7 and 8 too, yet they may appear only in the list of
    // all types.
    EXPECT_EQ(identifiersOf(types->arrayObject()), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(identifiersOf(types->arrayAllObject()),
              (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_TRUE(types->arrayDeletedObject()->empty());
    EXPECT_EQ(types->transactionTypeOpeningBalance()->identifier(), 7);
    EXPECT_EQ(types->transactionTypeBalanceAdjasment()->identifier(), 8);
    EXPECT_EQ(types->reportsCount(), 7);
    EXPECT_EQ(count("SELECT total_changes()"), changesBefore);
    EXPECT_EQ(journalRows(), 0);
}

TEST_F(TransactionTypeLogicTest, SystemTypesNeverStayInTheLiveListWhichStaysSorted) {
    // Filed out of order, the system types first.
    for (int32_t identifier : {8, 7, 5, 1, 3}) {
        // These objects come straight from the model and not from the logic's lookups, so the
        // filing step alone has to place them.
        types->checkContainsObject(TransactionType::typeWithIdentifier(identifier));
    }
    // Type 5 was filed before 1 and 3, yet the list must read in order, with no second entry for a
    // type filed again.
    EXPECT_EQ(identifiersOf(types->arrayObject()), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6}));
    // Repeats the check with the system types the logic itself hands out.
    types->checkContainsObject(types->transactionTypeOpeningBalance());
    types->checkContainsObject(types->transactionTypeBalanceAdjasment());
    EXPECT_EQ(identifiersOf(types->arrayObject()), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6}));
}

TEST_F(TransactionTypeLogicTest, LookUpsByKeyAndIdentifier) {
    const std::string unknown = "NOT-A-TYPE-KEY";
    auto first = types->getTransactionType(unknown);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->identifier(), 0);
    EXPECT_EQ(first->primaryKey(), *TransactionType::primaryKeyForIndentifier(0));
    // The fallback object carries the key of type 0 but is cached under the key asked for. These
    // checks compare pointers, so an equal copy would not pass.
    EXPECT_EQ(provider->getObject(unknown, "TransactionType"), first);
    EXPECT_EQ(types->getTransactionType(unknown), first);

    // Keys compare exactly: the lower-cased key of type 4 is no key of a type.
    const std::string key4 = *TransactionType::primaryKeyForIndentifier(4);
    EXPECT_EQ(types->getTransactionType(key4)->identifier(), 4);
    std::string lowered = key4;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), ::tolower);
    // Holds only while the key of type 4 contains an upper-case letter; otherwise the lowered copy
    // would still name type 4.
    EXPECT_EQ(types->getTransactionType(lowered)->identifier(), 0);

    // -1 and 9 lie just outside the valid range 0 to 8, and 100 lies far outside it.
    for (int64_t identifier : {-1, 9, 100}) {
        auto type = types->getTransactionTypeByIdentifier(identifier);
        ASSERT_TRUE(type) << identifier;
        EXPECT_EQ(type->identifier(), 0) << identifier;
        // There is no key for these identifiers, which shows that the type 0 above came from the
        // fallback.
        EXPECT_FALSE(TransactionTypeLogic::getTransactionTypePrimaryKeyByIndentifier(identifier));
    }
    // The same object every time, once in the lists.
    EXPECT_EQ(types->getTransactionTypeByIdentifier(6), types->getTransactionTypeByIdentifier(6));
    // The fallback lookups above gave type 0 several times, and none of them may add a tenth
    // entry.
    EXPECT_EQ(types->arrayAllObject()->size(), 9u);
}

TEST_F(TransactionTypeLogicTest, ListsForScreensAndFilters) {
    struct Case {
        const char* name;
        TransactionTypeLogic::TypeList list;
        std::vector<int32_t> identifiers;
    };
    // All the lists are fetched, from top to bottom, before the first check runs. The "more" and
    // "without more" lists share no type and together give 0 to 6.
    const Case cases[] = {
        {"flow 0", types->getArrayByFlowType(0), {}},
        {"flow 1", types->getArrayByFlowType(1), {1, 2, 4, 5}},
        {"flow 2", types->getArrayByFlowType(2), {0, 2, 3, 6}},
        {"flow 3", types->getArrayByFlowType(3), {}},
        {"without system", types->arrayWithoutSystem(), {0, 1, 2, 3, 4, 5, 6}},
        {"more", types->arrayForMore(), {3, 4, 5, 6}},
        {"without more", types->arrayWithoutMore(), {0, 1, 2}},
        {"csv", types->arrayForCsvImport(), {0, 1, 2}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(identifiersOf(c.list), c.identifiers) << c.name;
    }
}

TEST_F(TransactionTypeLogicTest, CsvCellsNameTheirTypes) {
    struct Case {
        const char* cell;
        int32_t identifier;
    };
    // Mixed upper and lower case shows that case is ignored. Asset and liability names come back
    // as 0 or 1 by their side, and the two system names read as expense.
    const Case cases[] = {
        {"", 0},
        {"no such type", 0},
        {"Expense", 0},
        {"INCOME", 1},
        {"transfer", 2},
        {"Into Asset", 0},
        {"out of asset", 1},
        {"LIABILITY INCREASE", 1},
        {"liability payment", 0},
        {"Opening balance", 0},
        {"balance adjustment", 0},
    };
    for (const Case& c : cases) {
        auto type = types->getObjectByNameForCsvImport(c.cell);
        ASSERT_TRUE(type) << c.cell;
        EXPECT_EQ(type->identifier(), c.identifier) << c.cell;
    }
    const std::vector<std::string> names = types->getNameArray();
    for (const char* name : {"expense", "income", "transfer"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    }
    // The importer accepts this cell and reads it as income, but the name list covers only types 0
    // to 2.
    EXPECT_EQ(std::find(names.begin(), names.end(), "out of asset"), names.end());
}

TEST_F(TransactionTypeLogicTest, ReloadRestoresTheFixedIcon) {
    auto type = types->getTransactionTypeByIdentifier(5);
    // Spoils the icon first, so that the check below can pass only if the reload sets it again.
    type->setImageName("changed");
    types->reloadObject(type);
    EXPECT_EQ(type->imageName(), "liability_add");
}

}  // namespace
}  // namespace orv
