/*
 * Checks how the account filter turns accounts and stored settings into sections, switches,
 * selection and images, and what a reset leaves behind; the last test does the same for two fixed
 * lists, the cleared state and the debt report step. Tests put accounts and settings in place
 * first and then make a source, which is expected to show them without a further load. Sections,
 * rows and switches are flattened into string vectors, so a whole layout is compared in one
 * expectation. The settings object is shared by the sources of a test, so loops whose cases depend
 * on a setting write it again on every pass.
 */
#include "app/domain/reports/filters/BalanceFilterDataSource.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/reports/filters/FixedListFilterDataSource.h"
#include "app/domain/reports/filters/testing/FiltersTestFixture.h"
#include "platform/graphics/Image.h"

namespace orv {
namespace {

using testing::FiltersTest;

class AccountFiltersTest : public FiltersTest {
protected:
    // "title:count" per section.
    static std::vector<std::string> sections(const BalanceFilterDataSource& source) {
        std::vector<std::string> shown;
        for (int64_t s = 0; s < source.numberOfSections(); ++s) {
            // Wallet, Bank and Attic, all of the cash flow kind, give one entry: the name of that
            // kind followed by ":3".
            shown.push_back(source.titleForHeaderInSection(s) + ":" +
                            std::to_string(source.numberOfItemsInSection(s)));
        }
        return shown;
    }
    // The row titles, walked through the sections.
    static std::vector<std::string> rowsBySection(const BalanceFilterDataSource& source) {
        std::vector<std::string> rows;
        for (int64_t s = 0; s < source.numberOfSections(); ++s) {
            for (int64_t r = 0; r < source.numberOfItemsInSection(s); ++r) {
                // Goes from section and row to the flat index before asking for the title. With
                // sections of 3 and 1 rows, row 0 of section 1 has to come out as flat index 3.
                rows.push_back(source.titleForItemAtIndex(source.itemIndexForIndexPath(r, s)));
            }
        }
        return rows;
    }
    // Titles in index order, so comparing the result also fixes which switch sits at index 0.
    static std::vector<std::string> switches(const BalanceFilterDataSource& source) {
        std::vector<std::string> titles;
        for (int64_t i = 0; i < source.numberOfSwitchItems(); ++i) {
            titles.push_back(source.titleForSwitchAtIndex(i));
        }
        return titles;
    }
    // Asks a throwaway Balance for the name of its kind, so the expected headers follow the
    // model's own text and do not repeat it here.
    std::string typeName(int32_t type) {
        auto probe = Balance::create();
        probe->setBalanceType(type);
        return probe->typeName();
    }
};

// The sections of each report type follow its account kinds in order, the hidden accounts of
// a kind after its listed ones while hidden accounts are shown; rows walked by index path are
// the flat list.
TEST_F(AccountFiltersTest, SectionsFollowTheReportsAccountKinds) {
    // Five listed accounts and two hidden ones: cash flow has 2 + 1, credit card 1, other asset 1
    // and other liability 1 + 1. The row counts in the table below are sums of these.
    addAccount("Wallet", Balance::kCashFlow);
    addAccount("Bank", Balance::kCashFlow);
    addAccount("Visa", Balance::kCreditCard);
    addAccount("House", Balance::kOtherAsset);
    addAccount("Loan", Balance::kOtherLiability);
    addAccount("Attic", Balance::kCashFlow, true);
    addAccount("Mortgage", Balance::kOtherLiability, true);
    // The raw numbers 0 to 3 have to name the same kinds, in the same order, as the constants used
    // for the accounts above; otherwise the expected headers would not match.
    const std::string cash = typeName(0) + ":", card = typeName(1) + ":",
                      asset = typeName(2) + ":", debt = typeName(3) + ":";
    struct Case {
        ReportType reportType;
        bool showHidden;
        std::vector<std::string> sections;
        size_t rows;
    };
    // Net worth takes all four kinds: 3 + 1 + 1 + 2 = 7 rows with hidden accounts, 2 + 1 + 1 + 1 =
    // 5 without. Future balance takes cash flow and credit card, so 3 + 1 = 4 or 2 + 1 = 3. Debt
    // balance takes credit card and other liability, 1 + 1 = 2.
    const std::vector<Case> cases = {
        {ReportType::NetWorth, true, {cash + "3", card + "1", asset + "1", debt + "2"}, 7},
        {ReportType::NetWorth, false, {cash + "2", card + "1", asset + "1", debt + "1"}, 5},
        {ReportType::FutureBalance, true, {cash + "3", card + "1"}, 4},
        {ReportType::FutureBalance, false, {cash + "2", card + "1"}, 3},
        {ReportType::DebtBalance, false, {card + "1", debt + "1"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(storedValue(c.reportType)) + (c.showHidden ? " hidden shown" : ""));
        // The debt balance has a hidden-accounts setting of its own and the other types share one.
        // Both are written, so the source made next finds the wanted value whichever it reads.
        settings->setReportsShowHiddenAccounts(c.showHidden);
        settings->setDebtBalanceReportShowHiddenAccounts(c.showHidden);
        auto source = BalanceFilterDataSource::initWithReportType(c.reportType);
        EXPECT_EQ(sections(*source), c.sections);
        // A wrong count ends the whole test here, so the later cases do not run either.
        ASSERT_EQ(source->numberOfItems(), static_cast<int64_t>(c.rows));
        std::vector<std::string> flat;
        for (int64_t i = 0; i < source->numberOfItems(); ++i) {
            flat.push_back(source->titleForItemAtIndex(i));
        }
        // The account names are all different, so equal lists mean that the index paths cover the
        // flat list in order, with no row left out or repeated.
        EXPECT_EQ(rowsBySection(*source), flat);
        // Nothing is stored for the accounts, which counts as all selected however many the source
        // lists.
        EXPECT_TRUE(source->isAllItemsSelected());
    }
    // Hidden accounts come after the listed ones of their kind, by name.
    settings->setReportsShowHiddenAccounts(true);
    // The loop ended with hidden accounts off, hence the setting just above. Rows 0 to 2 are cash
    // flow, 3 the card, 4 the asset, 5 and 6 the liabilities. Attic would come first by name, so
    // finding it at 2 shows that listed accounts go before hidden ones whatever their names.
    auto netWorth = BalanceFilterDataSource::initWithReportType(ReportType::NetWorth);
    EXPECT_EQ(netWorth->titleForItemAtIndex(2), "Attic");
    EXPECT_EQ(netWorth->titleForItemAtIndex(6), "Mortgage");
}

// The switch area of each report type, without and with a hidden account of its kinds.
TEST_F(AccountFiltersTest, SwitchAreaByReportType) {
    const std::string merged = localizedText("MergeDataTitle");
    const std::string hidden = localizedText("HiddenAccountsTitle");
    struct Case {
        ReportType reportType;
        std::vector<std::string> withoutHidden;
        std::vector<std::string> withHidden;
    };
    // The merged data switch depends on the report type alone and takes index 0, which moves the
    // hidden-accounts switch to index 1. The latter also needs a hidden account to exist. Income
    // and expense and planned transactions offer neither, even with a hidden card.
    const std::vector<Case> cases = {
        {ReportType::NetWorth, {}, {hidden}},
        {ReportType::CashFlow, {}, {hidden}},
        {ReportType::FutureBalance, {merged}, {merged, hidden}},
        {ReportType::DebtBalance, {merged}, {merged, hidden}},
        {ReportType::IncomeExpense, {}, {}},
        {ReportType::PlannedTransactions, {}, {}},
    };
    addAccount("Card", Balance::kCreditCard);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reportType);
        EXPECT_EQ(switches(*BalanceFilterDataSource::initWithReportType(c.reportType)),
                  c.withoutHidden);
    }
    // One hidden credit card is enough for net worth, cash flow, future balance and debt balance
    // alike. The second pass makes new sources, so it does not show whether an existing one would
    // notice an account added later.
    addAccount("Old card", Balance::kCreditCard, true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reportType);
        EXPECT_EQ(switches(*BalanceFilterDataSource::initWithReportType(c.reportType)),
                  c.withHidden);
    }
}

// Turning the hidden-accounts switch on adds the hidden accounts to the list, and to the
// selection while nothing is stored; merged data on counts as a set filter.
TEST_F(AccountFiltersTest, SwitchesStoreAndReload) {
    addAccount("Cash", Balance::kCashFlow);
    addAccount("Old", Balance::kCashFlow, true);
    settings->setReportsShowHiddenAccounts(false);
    auto source = BalanceFilterDataSource::initWithReportType(ReportType::FutureBalance);
    // The hidden-accounts switch is offered although its setting is off: what counts is that a
    // hidden account exists. The calls with index 1 below rely on this count, so a wrong one stops
    // the test.
    ASSERT_EQ(source->numberOfSwitchItems(), 2);
    EXPECT_EQ(source->numberOfItems(), 1);
    EXPECT_FALSE(source->valueForSwitchAtIndex(1));
    // The one call has to store the setting and rebuild the list of this same source, which goes
    // from 1 row to 2.
    source->valueChangedAtSwitchWithIndex(1, true);
    EXPECT_TRUE(settings->reportsShowHiddenAccounts());
    EXPECT_EQ(source->numberOfItems(), 2);
    EXPECT_TRUE(source->isAllItemsSelected());

    // Showing hidden accounts does not make the future balance filter count as set; merged data,
    // switched on next, does.
    EXPECT_FALSE(source->isFilterSetted());
    source->valueChangedAtSwitchWithIndex(0, true);
    EXPECT_TRUE(settings->futureBalanceShowMergedData());
    EXPECT_TRUE(source->valueForSwitchAtIndex(0));
    EXPECT_TRUE(source->isFilterSetted());
}

// Reset of each report type: the accounts are removed, the switches set as the type wants.
TEST_F(AccountFiltersTest, ResetPerReportType) {
    addAccount("Cash", Balance::kCashFlow);
    addAccount("Card", Balance::kCreditCard);
    addAccount("Loan", Balance::kOtherLiability);
    struct Case {
        ReportType reportType;
        const SettingsKeyDeclaration* key;
        bool merged;  // after reset
        bool hidden;
    };
    const std::vector<Case> cases = {
        {ReportType::FutureBalance, &Keys::kFutureBalanceArray, false, true},
        {ReportType::DebtBalance, &Keys::kDebtBalanceArray, true, false},
        {ReportType::NetWorth, &Keys::kNetWorthBalanceArray, true, false},  // switches kept as they were
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reportType);
        // For the future balance and the debt balance, each switch starts opposite to what that
        // report's reset leaves. Future balance goes from merged on, hidden off to merged off,
        // hidden on; debt balance goes the other way. A reset that forgot a switch would therefore
        // show.
        settings->setFutureBalanceShowMergedData(true);
        settings->setDebtBalanceReportShowMergedData(false);
        settings->setReportsShowHiddenAccounts(false);
        settings->setDebtBalanceReportShowHiddenAccounts(true);
        auto source = BalanceFilterDataSource::initWithReportType(c.reportType);
        // Nothing is stored for this key yet, so touching one row has to write it before the call
        // returns. That gives the reset below something to remove.
        source->selectItemAtIndex(0);
        EXPECT_FALSE(settings->stored(*c.key).isNull());
        EXPECT_TRUE(source->isFilterSetted());
        source->reset();
        // The settings object and the fixture's storedOnDisk are both asked, so a removal that
        // reaches only one of them fails.
        EXPECT_TRUE(settings->stored(*c.key).isNull());
        EXPECT_TRUE(storedOnDisk(*c.key).isNull());
        EXPECT_TRUE(source->isAllItemsSelected());
        if (c.reportType == ReportType::FutureBalance) {
            EXPECT_EQ(settings->futureBalanceShowMergedData(), c.merged);
            EXPECT_EQ(settings->reportsShowHiddenAccounts(), c.hidden);
            EXPECT_FALSE(source->isFilterSetted());
        } else if (c.reportType == ReportType::DebtBalance) {
            EXPECT_EQ(settings->debtBalanceReportShowMergedData(), c.merged);
            EXPECT_EQ(settings->debtBalanceReportShowHiddenAccounts(), c.hidden);
            EXPECT_TRUE(source->isFilterSetted());  // merged data is on
        } else {
            // The net worth reset touches neither switch, so both still hold the values written at
            // the top of the pass.
            EXPECT_TRUE(settings->futureBalanceShowMergedData());
            EXPECT_FALSE(settings->reportsShowHiddenAccounts());
            EXPECT_FALSE(source->isFilterSetted());
        }
    }
}

// Account images are 20 × 20 points; a built-in icon becomes a template picture.
TEST_F(AccountFiltersTest, ImagesAreTwentyPoints) {
    auto account = addAccount("Cash", Balance::kCashFlow);
    auto source = BalanceFilterDataSource::initWithReportType(ReportType::AssetsLiabilities);
    auto image = source->imageForItemAtIndex(0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size().width, 20);
    EXPECT_EQ(image->size().height, 20);
    EXPECT_EQ(image->renderingMode(), cg::ImageRenderingMode::AlwaysTemplate);
    // With a single account, index 1 is outside the list, and the answer is a null image, not a
    // failure.
    EXPECT_EQ(source->imageForItemAtIndex(1), nullptr);
}

// Cleared state and the debt report step: what counts as a set filter and what reset leaves.
TEST_F(AccountFiltersTest, FixedListsStoreTheirKey) {
    struct Case {
        std::string name;
        int64_t stored;  // -1: nothing stored
        std::string detailKey;
        bool filterSet;
    };
    // Here a stored 0 and nothing stored mean the same: the title for all, and no filter set.
    const std::vector<Case> cleared = {
        {"nothing", -1, "FiltrTypeAllTitle", false},
        {"0", 0, "FiltrTypeAllTitle", false},
        {"1", 1, "IsClearedCellTitle", true},
        {"2", 2, "ReportTransactionClearedOffName", true},
    };
    for (const auto& c : cleared) {
        SCOPED_TRACE("cleared " + c.name);
        // The -1 of the table becomes a null value at this point and is not stored as a number.
        settings->setValueForKey(c.stored < 0 ? fnd::Value() : fnd::Value(c.stored),
                                 Keys::kReportsClearedType.name);
        auto source = ClearedStateDataSource::initWithReportType(ReportType::IncomeExpense);
        EXPECT_EQ(source->detailTitle(), localizedText(c.detailKey));
        EXPECT_EQ(source->isFilterSetted(), c.filterSet);
        // Stored number and row are the same in this list: a stored 2 is row 2, and nothing stored
        // falls back to row 0.
        EXPECT_EQ(source->selectedItemIndex(), c.stored < 0 ? 0 : c.stored);
        source->reset();
        EXPECT_EQ(settings->reportsClearedType(), 0);
        EXPECT_FALSE(source->isFilterSetted());
    }
    // Unlike the cleared state, this field tells a stored 0 from nothing stored: both show the
    // first title, but only the stored 0 sets the filter. In these cases the title number is the
    // key plus 2, so a stored 2 shows PeriodicityItem_4.
    const std::vector<Case> steps = {
        {"nothing", -1, "PeriodicityItem_2", false},
        {"0", 0, "PeriodicityItem_2", true},
        {"2", 2, "PeriodicityItem_4", true},
    };
    for (const auto& c : steps) {
        SCOPED_TRACE("step " + c.name);
        settings->setDebtBalanceReportPeriodicityType(c.stored < 0 ? std::nullopt
                                                                   : std::optional(c.stored));
        auto source = PeriodicityFilterDataSource::initWithReportType(ReportType::DebtBalance);
        EXPECT_EQ(source->detailTitle(), localizedText(c.detailKey));
        EXPECT_EQ(source->isFilterSetted(), c.filterSet);
        source->reset();
        // Reset has to empty the setting; writing 0 would leave the filter counted as set.
        EXPECT_FALSE(settings->debtBalanceReportPeriodicityType().has_value());
        EXPECT_FALSE(source->isFilterSetted());
        EXPECT_EQ(source->selectedItem(), 0);
    }
    // Choosing key 0 stores 0, which counts.
    auto step = PeriodicityFilterDataSource::initWithReportType(ReportType::DebtBalance);
    step->selectItemAtIndex(0);
    EXPECT_EQ(settings->debtBalanceReportPeriodicityType(), std::optional<int64_t>(0));
    EXPECT_TRUE(step->isFilterSetted());
    // Rows outside the list stand for key 0.
    auto state = ClearedStateDataSource::initWithReportType(ReportType::IncomeExpense);
    state->selectItemAtIndex(1);
    EXPECT_TRUE(state->isItemAtIndexSelected(1));
    // Row 1 was chosen first, so the 0 read next has to come from this call and not from a setting
    // that held 0 all along.
    state->selectItemAtIndex(7);
    EXPECT_EQ(settings->reportsClearedType(), 0);
    // A single choice has no row for all and does not report all as selected; it counts one
    // selected item even at key 0.
    EXPECT_TRUE(state->isSingleSelect());
    EXPECT_FALSE(state->showAllCell());
    EXPECT_FALSE(state->isAllItemsSelected());
    EXPECT_EQ(state->numberOfSelectedItems(), 1);
}

}  // namespace
}  // namespace orv
