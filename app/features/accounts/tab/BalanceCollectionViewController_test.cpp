/*
 * Checks the collection of asset accounts: which accounts it lists, the total in each header and
 * what a tile shows. The helper puts the controller in a window and waits for its background
 * loading, after which the tests read the loaded sections and ask the data source directly for
 * headers and tiles. Accounts therefore have to be added before the collection is shown, because
 * the lists are not loaded again later.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/features/accounts/tab/testing/AccountsTabTestFixture.h"
#include "app/features/accounts/views/BalanceCollectionViewCell.h"
#include "app/features/accounts/views/BalanceCollectionViewController.h"
#include "app/features/accounts/views/BalanceCollectionViewHeader.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "platform/ui/CollectionViewLayout.h"
#include "platform/foundation/DispatchQueue.h"

namespace orv {
namespace {

class BalanceCollectionTest : public testing::AccountsTabTest {
protected:
    std::shared_ptr<BalanceCollectionViewController> showCollection() {
        window = ui::create<ui::Window>(ui::Environment::current().screenBounds());
        auto collection = ui::create<BalanceCollectionViewController>();
        window->setRootViewController(ui::create<ui::NavigationController>(collection));
        window->makeKeyAndVisible();
        // The empty block waits for the work queued ahead of it on the loading queue, and
        // runUntilIdle then lets the main queue handle the results. Repeating this covers loading
        // that an earlier round has started.
        for (int round = 0; round < 4; ++round) {
            collection->q_loadData()->sync([] {});
            ui::testing::runUntilIdle();
        }
        return collection;
    }
    static std::vector<std::string> names(const std::vector<std::shared_ptr<Balance>>& list) {
        std::vector<std::string> out;
        for (const auto& account : list) {
            out.push_back(account->name());
        }
        return out;
    }
    // Asks the controller for the view itself, so a header can be checked without being scrolled
    // into sight. The result is null when the view is of another class.
    std::shared_ptr<BalanceCollectionViewHeader> header(BalanceCollectionViewController& screen,
                                                        int64_t section) {
        auto view = screen.collectionViewViewForSupplementaryElementOfKind(
            *screen.collectionView(), ui::kCollectionElementKindSectionHeader,
            ui::IndexPath::forItem(0, section));
        return std::dynamic_pointer_cast<BalanceCollectionViewHeader>(view);
    }
};

TEST_F(BalanceCollectionTest, ListsTheAssetKindsWithTheirTotalsInTheDefaultCurrency) {
    addAccount("Bank", Balance::kCashFlow, 250.5);
    addAccount("Card", Balance::kCreditCard, 40);
    addAccount("House", Balance::kOtherAsset, 1000);
    addAccount("Loan", Balance::kOtherLiability, 300);
    auto screen = showCollection();
    const auto& sections = screen->sectionDataSources();
    // The credit card and the loan are liabilities and appear in neither list. Cash accounts make
    // up section 0 and other assets section 1.
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(names(sections[0]), (std::vector<std::string>{"Bank", "Wallet"}));
    EXPECT_EQ(names(sections[1]), (std::vector<std::string>{"House"}));
    EXPECT_EQ(screen->collectionView()->numberOfSections(), 2);
    // The totals: the opening balances given (Wallet starts at 0).
    auto cashHeader = header(*screen, 0);
    ASSERT_TRUE(cashHeader);
    EXPECT_EQ(cashHeader->titleLabel()->text(),
              InterfaceLanguage::localizedString("BalanceCategoryCashFlow"));
    // Bank's 250.5 and Wallet's 0 add up to 250.5, written with two decimals.
    EXPECT_EQ(cashHeader->sumLabel()->text(), "250.50 €");
    auto otherHeader = header(*screen, 1);
    EXPECT_EQ(otherHeader->titleLabel()->text(),
              InterfaceLanguage::localizedString("BalanceCategoryOtherTotalAssets"));
    EXPECT_EQ(otherHeader->sumLabel()->text(), "1000.00 €");
    // A tile shows the account's name and balance.
    auto tile = std::dynamic_pointer_cast<BalanceCollectionViewCell>(
        screen->collectionViewCellForItemAtIndexPath(*screen->collectionView(),
                                                     ui::IndexPath::forItem(0, 0)));
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->titleLabel()->text(), "Bank");
    EXPECT_EQ(tile->subtitleLabel()->text(), sections[0][0]->sumString());
    // A reused tile must lose its title and icon, or it could show the previous account's until it
    // is filled again.
    tile->prepareForReuse();
    EXPECT_EQ(tile->titleLabel()->text(), "");
    EXPECT_FALSE(tile->iconImageView()->image());
}

TEST_F(BalanceCollectionTest, AnEmptySectionKeepsItsHeaderWithAZeroTotal) {
    auto screen = showCollection();
    // The section for other assets stays in the list without accounts, so section indexes do not
    // shift.
    ASSERT_EQ(screen->sectionDataSources().size(), 2u);
    EXPECT_TRUE(screen->sectionDataSources()[1].empty());
    auto otherHeader = header(*screen, 1);
    ASSERT_TRUE(otherHeader);
    EXPECT_EQ(otherHeader->sumLabel()->text(), "0.00 €");
    // Later changes are not followed; an appearance only shows the loaded lists again.
    addAccount("House", Balance::kOtherAsset, 1000);
    // House is in the ledger by now, yet the section stays empty, which shows that appearing does
    // not load again.
    screen->viewDidAppear(false);
    EXPECT_TRUE(screen->sectionDataSources()[1].empty());
}

}  // namespace
}  // namespace orv
