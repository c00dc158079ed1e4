// One bound account of a template profile through three loads, with the shipped mapping of
// bank categories: what a user of online banking sees after each.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/domain/banking/import/testing/BankAccountImportTestSupport.h"
#include "app/core/model/SplitTransaction.h"

namespace orv {
namespace {

using Builder = testing::LoadedTransactionBuilder;
constexpr double kThreeLoadsDay = 1700006400;

// Default categories of the shipped tree (resources/OVCategories.json).
constexpr const char* kGroceries = "1f38ba72-a2a3-4de6-8817-301fcff6ed40";
constexpr const char* kRestaurants = "533c5738-7a4c-4f35-a976-5fcc7d360f9f";
constexpr const char* kSalary = "8d4b5e4c-863d-428d-9b93-5a5ad8888840";
constexpr const char* kRent = "874028bc-3870-4ecf-9a7b-5f9dd4def0dc";

class OBImportThreeLoadsTest : public testing::BankAccountImportTest {
protected:
    void SetUp() override {
        BankAccountImportTest::SetUp();
        for (const auto& [key, flow] : std::vector<std::pair<std::string, int>>{
                 {kGroceries, 2}, {kRestaurants, 2}, {kSalary, 1}, {kRent, 2}}) {
            category(key, flow);
        }
        // The shipped mapping.
        OBCategoryLogic::setMappingSource(nullptr);
        reopenLedger();
        bank = balances->sharedAccount("bank");
        records = provider->getLogic<OBCategoryLogic>();
    }
    static Builder bankTransaction(const std::string& id, double sum, int day,
                                   const std::string& category) {
        return Builder(id).sum(sum).date(kThreeLoadsDay + day * 86400.0).category(category)
            .description("TX " + id).providerIds("prov-bank", "t-" + id);
    }
};

TEST_F(OBImportThreeLoadsTest, ThreeLoadsLeaveEachBankTransactionOnceAtTheBanksBalance) {
    // Load 1: salary, groceries (Salt Edge's and Plaid's names), a pending coffee.
    ASSERT_TRUE(load({bankTransaction("s1", 2000, 0, "salary").income(),
                      bankTransaction("g1", 54.2, 1, "groceries"),
                      bankTransaction("g2", 12, 1, "FOOD_AND_DRINK_GROCERIES"),
                      bankTransaction("p1", 4.5, 2, "coffee_shops").pending().description("CAFE")},
                     1929.3)
                    .ok());
    EXPECT_EQ(bankRows(), std::string("g1:54.2:") + kGroceries + ";g2:12:" + kGroceries +
                              ";p1:4.5:;s1:2000:" + kSalary + ";");
    EXPECT_NEAR(bank->sum(), 1929.3, 1e-9);

    // The user files the pending coffee under restaurants, and has taught that the bank's "rent"
    // means restaurants from now on (a learnt match beats the mapping).
    auto pending = transactions->getAllPendingTransactions("bank", 3).front();
    pending->splitArray().front()->setCategory(
        provider->getLogic<CategoryLogic>()->getCategory(kRestaurants));
    ASSERT_TRUE(transactions->editObject(pending).ok());
    storeMatch("rent", false, kRestaurants);

    // Load 2: the same again, the coffee posted, and a rent payment.
    ASSERT_TRUE(load({bankTransaction("s1", 2000, 0, "salary").income(),
                      bankTransaction("g1", 54.2, 1, "groceries"),
                      bankTransaction("g2", 12, 1, "FOOD_AND_DRINK_GROCERIES"),
                      bankTransaction("c1", 4.5, 3, "zzz").description("CAFE"),
                      bankTransaction("r1", 800, 4, "rent")},
                     1129.3)
                    .ok());
    EXPECT_EQ(bankRows(), std::string("c1:4.5:") + kRestaurants + ";g1:54.2:" + kGroceries +
                              ";g2:12:" + kGroceries + ";r1:800:" + kRestaurants + ";s1:2000:" +
                              kSalary + ";");
    EXPECT_NEAR(bank->sum(), 1129.3, 1e-9);

    // Load 3: an identical groceries purchase of g1's day with its own provider id, and the
    // bank's balance 10 below the ledger's: the adjustment takes it.
    ASSERT_TRUE(load({bankTransaction("g1", 54.2, 1, "groceries"),
                      Builder("g1").sum(54.2).date(kThreeLoadsDay + 86400).category("groceries")
                          .description("TX g1").providerIds("prov-bank", "t-g1-second")},
                     1065.1)
                    .ok());
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE importType = 3 AND isDeleted = 0"), 6);
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE importId = 'g11'"), 1);
    EXPECT_NEAR(recountedSum(bank), 1065.1, 1e-9);
    EXPECT_NEAR(firstDouble("SELECT sum FROM balance WHERE primaryKey = 'bank'"), 1065.1, 1e-9);
    EXPECT_NEAR(adjustmentSum(), -10, 1e-9);
    // Every bank view once, under its transaction's import id.
    EXPECT_EQ(count("SELECT COUNT(*) FROM onlineCategories oc JOIN transactions t ON t.importId = "
                    "oc.primaryKey WHERE t.isDeleted = 0"),
              6);
}

}  // namespace
}  // namespace orv
