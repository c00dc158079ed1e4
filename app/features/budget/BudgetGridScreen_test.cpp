/*
 * Builds a small March 2025 budget in the test database and checks the budget grid over it by
 * numbers and by pictures. The base fixture stores transactions and plans, and fillGrid() turns
 * them into a laid-out grid; most tests start from that grid, while the drop-out test sets its own
 * records by hand. The derived fixtures choose a theme and the drawing text measurer in their
 * constructors, before SetUp() stores any data, and compare the rendered window with golden
 * images. The looks fixture repeats this over phone and tablet, light and dark, and also checks
 * that the texts stand out from the ground.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>

#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/budgets/PlanItemLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/BudgetInfo.h"
#include "app/core/model/Currency.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/PlanItem.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/testing/ModelTestSupport.h"
#include "app/features/budget/BudgetCollectionHeaderView.h"
#include "app/features/budget/BudgetCollectionView.h"
#include "app/features/budget/grid/testing/CategoryGridTestFixture.h"
#include "app/kit/uikit/views/testing/TextContrast.h"
#include "app/core/storage/Statement.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/testing/DateTesting.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/Renderer.h"

namespace orv {
namespace {

// 10 March 2025, midday UTC, and the first seconds of March and April.
constexpr double kMarch10 = 1741608000;
// March is taken as half-open, from kMarchStart up to but not including kAprilStart: 1743465600 -
// 1740787200 = 2678400 seconds, which is 31 days of 86400.
constexpr double kMarchStart = 1740787200;
constexpr double kAprilStart = 1743465600;

// The main grid over the test profile's March 2025 budget: a few expenses and an income, plans
// for some categories, the records as the budget's load reads them.
class BudgetGridScreenTest : public testing::CategoryGridTest {
protected:
    // The tests that compare figures keep the fixed-width measurer; the picture fixtures below
    // pass Measurer::Drawing instead.
    explicit BudgetGridScreenTest(Measurer measurer = Measurer::FixedWidth,
                                  const ui::Environment& environment = ui::Environment::phone())
        : CategoryGridTest(measurer, environment) {}

    void SetUp() override {
        CategoryGridTest::SetUp();
        // The clock is set before anything is stored, so whatever asks for the present time during
        // the setup gets a moment inside the tested month.
        scope().clock()->setNow(fnd::Date(kMarch10));
        // REPLACE also covers a EUR row that is already there. With rate 1 and as the default
        // currency, sums in the default currency equal the plain amounts, which the expected
        // totals rely on.
        ASSERT_EQ(provider->executeSQL(
                      "INSERT OR REPLACE INTO `currency` (`key`, `name`, `symbol`, `rate`, "
                      "`isDefault`, `isFavorite`) VALUES ('EUR', 'Euro', '€', 1, 1, 1)"),
                  SQLITE_DONE);
        auto currencies = provider->getLogic<CurrencyLogic>();
        // The row was written by SQL, past CurrencyLogic, so its arrays are cleared before it is
        // asked for the default currency.
        currencies->clearArrays();
        provider->setDefaultCurrency(currencies->getDefaultCurrency());
        // The fake environment holds a currency of its own; it is set to the provider's, so that
        // model objects and logic classes work in the same one.
        if (auto fake = std::dynamic_pointer_cast<testing::FakeModelEnvironment>(
                ModelEnvironment::shared())) {
            fake->currency = std::dynamic_pointer_cast<BaseObject>(provider->defaultCurrency());
        }
        auto balances = provider->getLogic<BalanceLogic>();
        // Has to come before the cash assets are read: the first of them becomes the wallet that
        // the transactions below are booked on.
        ASSERT_TRUE(balances->fillNewDatabase().ok());
        const auto cash = balances->arrayCashAssets();
        ASSERT_FALSE(cash.empty());
        wallet = cash.front();
        garden = named(categories->arrayOutcomeCategory(), "Garden");
        sports = named(categories->arrayOutcomeCategory(), "Sports & fitness");
        // Takes the first expense category that is neither Garden nor Sports and has no
        // subcategories, since a category with subcategories takes no plan and plan() below would
        // fail on it.
        for (const auto& category : categories->arrayOutcomeCategory()) {
            if (!third && category != garden && category != sports &&
                !category->hasSubcategoriesStrong()) {
                third = category;
            }
        }
        salary = named(categories->arrayIncomeCategory(), "Salary");
        ASSERT_TRUE(garden) << "garden";
        ASSERT_TRUE(sports) << "sports";
        ASSERT_TRUE(third) << "a third leaf";
        ASSERT_TRUE(salary) << "salary";
        // Garden's March fact is 20 from 9 March plus 30 from 1 March, 50 in all. The 99 lies
        // three days before the month and must not be counted.
        moved = save(garden, 20, kMarch10 - 86400, Transaction::kExpense);
        save(garden, 30, kMarchStart + 3600, Transaction::kExpense);
        save(garden, 99, kMarchStart - 3 * 86400, Transaction::kExpense);  // February
        save(sports, 10, kMarch10, Transaction::kExpense);
        save(third, 80, kMarch10 + 3600, Transaction::kExpense);
        save(salary, 1500, kMarchStart + 86400, Transaction::kIncome);
        // The plans run against the facts on purpose of the sort check: the third category has the
        // highest fact (80) and the lowest plan (60), Sports the lowest fact (10) and the highest
        // plan (200).
        plan(garden, 100);
        plan(third, 60);
        plan(sports, 200);
        plan(salary, 2000);
    }

    // Compares the whole name and gives the first match, or null when there is none; SetUp()
    // asserts on the result before using it.
    static std::shared_ptr<Categories> named(const Categories::List& list,
                                             const std::string& name) {
        for (const auto& category : list) {
            if (category->name() == name) {
                return category;
            }
        }
        return nullptr;
    }

    // Stores a registered transaction with one split line that carries the whole sum. The category
    // belongs to that line, not to the transaction, which is why plainMarchSum() joins the two
    // tables.
    std::shared_ptr<Transaction> save(const std::shared_ptr<Categories>& category, double sum,
                                      double date, int32_t kind) {
        auto t = Transaction::create();
        t->setTransactionClassType(Transaction::kClassRegistered);
        t->setTransactionTypeIdentifier(kind);
        t->setCashFlow(wallet);
        t->addCategories(category)->setSum(sum);
        t->setDate(fnd::Date(date));
        // EXPECT rather than ASSERT, because the fatal form returns without a value and cannot be
        // used in a function that returns one.
        EXPECT_TRUE(provider->getLogic<TransactionLogic>()->saveTransaction(t, nullptr));
        return t;
    }

    // Stores a plan in euros that begins on 1 March and has no end date. A failed ASSERT here
    // leaves this function but not SetUp(), which goes on with the next plan.
    void plan(const std::shared_ptr<Categories>& category, double sum) {
        PlanItemLogic::Values values;
        values.sum = sum;
        values.currency = provider->getLogic<CurrencyLogic>()->getCurrency("EUR");
        values.beginDate = fnd::testing::utc(2025, 3, 1);
        values.periodicity = Periodicity::create();
        ASSERT_TRUE(
            provider->getLogic<PlanItemLogic>()->savePlanItem(PlanItem::create(), category, values))
            << category->name() << " has subcategories " << category->hasSubcategoriesStrong();
    }

    // March's registered split lines of the category, summed by plain SQL.
    double plainMarchSum(const std::string& key) {
        // TOTAL gives 0.0 when no row matches, where SUM would give NULL. The upper bound is
        // exclusive, so the first second of April is already outside.
        StatementPtr statement = provider->prepareStatement(
            "SELECT TOTAL(st.sum) FROM splitTransaction st JOIN transactions t ON t.primaryKey = "
            "st.transactionsPrimaryKey WHERE t.isDeleted = 0 AND t.transactionClassType IN (0,3) "
            "AND st.categoryPrimaryKey = '" +
            key + "' AND t.date >= " + std::to_string(kMarchStart) + " AND t.date < " +
            std::to_string(kAprilStart));
        // The column is read and the statement finalized through this copy, not through the
        // variable handed to the step.
        const StatementPtr keep = statement;
        double total = 0;
        if (statement && provider->sqlite3_step(statement) == SQLITE_ROW) {
            total = statementColumnDouble(keep, 0);
        }
        provider->sqlite_finalize(keep);
        return total;
    }

    // The grid filled as the budget's load fills it: records of both flows, their totals and
    // the not-budgeted records.
    std::shared_ptr<BudgetCollectionView> fillGrid() {
        // The grid is put into a key window of the environment's screen size, so the same code
        // fills a phone and a tablet grid.
        window = ui::create<ui::Window>(ui::Environment::current().screenBounds());
        window->makeKeyAndVisible();
        auto grid = BudgetCollectionView::make(window->bounds(), true);
        window->addSubview(grid);
        const fnd::Date from(kMarchStart);
        // The period's end is its last second, 1743465599, not the first second of April.
        const fnd::Date to(kAprilStart - 1);
        grid->budgetArray() = categories->getBudgetArrayForPeriodFrom(from, to, false, 0);
        grid->budgetArrayIncome() = categories->getBudgetArrayForPeriodFrom(from, to, true, 0);
        // Adds up the default-currency figures of the records just loaded. For expenses this gives
        // 360 planned (100 + 60 + 200) and 140 spent (50 + 10 + 80).
        for (const auto& r : grid->budgetArray()) {
            grid->planExpenseSum += r->planDefaultCurrencySum();
            grid->factExpenseSum += r->factDefaultCurrencySum();
        }
        for (const auto& r : grid->budgetArrayIncome()) {
            grid->planIncomeSum += r->planDefaultCurrencySum();
            grid->factIncomeSum += r->factDefaultCurrencySum();
        }
        // Needs the budget records loaded above, because it works out the remaining categories
        // from them and the full list of the flow.
        grid->notBudgetArray() =
            grid->notBudgetArrayFrom(grid->budgetArray(), categories->arrayOutcomeCategory());
        grid->notBudgetArrayIncome() =
            grid->notBudgetArrayFrom(grid->budgetArrayIncome(), categories->arrayIncomeCategory());
        // The order fixes the section indexes used by the tests: 0 for expenses, 1 for income, and
        // 2 without tiles, there for the total header.
        grid->setDataArray(
            {BudgetGridSection(grid->budgetArray().begin(), grid->budgetArray().end()),
             BudgetGridSection(grid->budgetArrayIncome().begin(), grid->budgetArrayIncome().end()),
             {}});
        grid->calcMaxWidthTitleAndSumHeader();
        grid->reloadData();
        window->layoutIfNeeded();
        return grid;
    }

    // Searches the sections the grid shows, not its source arrays, so a record that never reached
    // a section is not found. Items without a record or a category are skipped, and null means no
    // match.
    std::shared_ptr<BudgetInfo> recordNamed(BudgetCollectionView& grid, const std::string& name) {
        for (const auto& section : grid.dataArray()) {
            for (const auto& item : section) {
                auto r = BudgetCollectionView::recordOf(item);
                if (r && r->category() && r->category()->name() == name) {
                    return r;
                }
            }
        }
        return nullptr;
    }

    // The cash asset on which save() books its transactions.
    std::shared_ptr<Balance> wallet;
    // Three expense categories and one income category, each with a plan and at least one March
    // transaction.
    std::shared_ptr<Categories> garden, sports, third, salary;
    // The Garden expense of 20 from 9 March.
    std::shared_ptr<Transaction> moved;
};

// Follows the filled grid from the order of its tiles to their facts and the total header, then
// switches edit mode on and off and expects the original tile counts back.
TEST_F(BudgetGridScreenTest, MarchInTheMainGrid) {
    auto grid = fillGrid();
    const auto& sections = grid->dataArray();
    ASSERT_EQ(sections.size(), 3U);
    EXPECT_TRUE(sections[2].empty());
    // By fact, then plan, both descending.
    for (size_t s = 0; s < 2; ++s) {
        // Compares neighbours, so it starts at the second tile; a section with one tile or none
        // passes. Two tiles equal in both fact and plan may stand in either order.
        for (size_t i = 1; i < sections[s].size(); ++i) {
            auto before = BudgetCollectionView::recordOf(sections[s][i - 1]);
            auto after = BudgetCollectionView::recordOf(sections[s][i]);
            const bool ordered =
                before->factDefaultCurrencySum() > after->factDefaultCurrencySum() ||
                (before->factDefaultCurrencySum() == after->factDefaultCurrencySum() &&
                 before->planDefaultCurrencySum() >= after->planDefaultCurrencySum());
            EXPECT_TRUE(ordered) << i;
        }
    }
    // The facts are those plain SQL sums over the same rows.
    for (const auto& category : {garden, sports, third, salary}) {
        auto r = recordNamed(*grid, category->name());
        ASSERT_TRUE(r) << category->name();
        // Both sides are sums of doubles and may be added in a different order, hence the small
        // tolerance.
        EXPECT_NEAR(r->factSum(), plainMarchSum(category->primaryKey()), 1e-9) << category->name();
    }
    // 20 + 30; a figure of 149 would mean that the February expense had slipped in.
    EXPECT_DOUBLE_EQ(recordNamed(*grid, "Garden")->factSum(), 50);
    // The third category leads by its fact of 80 although its plan is the smallest, so a sort by
    // plan would put Sports here.
    EXPECT_EQ(BudgetCollectionView::recordOf(sections[0][0])->category(), third);
    // The total header: income minus expense.
    auto total =
        std::dynamic_pointer_cast<BudgetCollectionHeaderView>(grid->supplementaryViewForElementKind(
            ui::kCollectionElementKindSectionHeader, ui::IndexPath::forItem(0, 2)));
    ASSERT_TRUE(total);
    EXPECT_EQ(total->headerType(), BudgetCollectionHeaderView::kTotal);
    // Works out to 1500 - 140 = 1360 for the fact and, on the next line, 2000 - 360 = 1640 for the
    // plan.
    EXPECT_DOUBLE_EQ(total->factValue(), 1500 - (50 + 10 + 80));
    EXPECT_DOUBLE_EQ(total->planValue(), 2000 - (100 + 60 + 200));

    // Edit mode adds the not-budgeted records and the add tiles, and takes them away again.
    const size_t expenseTiles = sections[0].size();
    const size_t incomeTiles = sections[1].size();
    ASSERT_FALSE(grid->notBudgetArray().empty());
    // The flag has to be set before the call: changeForSetMode() gets true both here and on the
    // way back, so the direction comes from the flag.
    grid->editingMode = true;
    grid->changeForSetMode(true);
    window->layoutIfNeeded();
    // The extra one is the add tile, which stands last in the section.
    EXPECT_EQ(grid->dataArray()[0].size(), expenseTiles + grid->notBudgetArray().size() + 1);
    EXPECT_EQ(grid->dataArray()[1].size(), incomeTiles + grid->notBudgetArrayIncome().size() + 1);
    EXPECT_TRUE(BudgetCollectionView::isAddTile(grid->dataArray()[0].back()));
    EXPECT_EQ(grid->numberOfItemsInSection(0), static_cast<int64_t>(grid->dataArray()[0].size()));
    grid->editingMode = false;
    grid->changeForSetMode(true);
    EXPECT_EQ(grid->dataArray()[0].size(), expenseTiles);
    EXPECT_EQ(grid->dataArray()[1].size(), incomeTiles);
    EXPECT_EQ(grid->numberOfItemsInSection(1), static_cast<int64_t>(incomeTiles));
}

// An edit from 20 on Garden to 25 on Sports must reach both tiles without a reload: Garden goes
// from 50 to 30, Sports from 10 to 35. The records are fetched beforehand and checked afterwards,
// so the patch has to change those same objects.
TEST_F(BudgetGridScreenTest, MovingAnExpenseThroughThePatch) {
    auto grid = fillGrid();
    auto gardenRecord = recordNamed(*grid, "Garden");
    auto sportsRecord = recordNamed(*grid, "Sports & fitness");
    const double gardenBefore = gardenRecord->factSum();
    const double sportsBefore = sportsRecord->factSum();
    // The edited transaction and its value before the edit.
    auto before = Transaction::create();
    before->setTransactionTypeIdentifier(Transaction::kExpense);
    before->addCategories(garden)->setSum(20);
    // The sum was set on the split line; this brings the transaction's own sum in line with it
    // before the patch reads the pair.
    before->calculateSumFromSplit();
    auto after = Transaction::create();
    after->setTransactionTypeIdentifier(Transaction::kExpense);
    after->addCategories(sports)->setSum(25);
    after->calculateSumFromSplit();
    int asked = 0;
    grid->newCategoryBudgetAction = [&](const auto&) { ++asked; };
    grid->changeArrayAfterSaveTransaction(after, before);
    EXPECT_DOUBLE_EQ(gardenRecord->factSum(), gardenBefore - 20);
    EXPECT_DOUBLE_EQ(sportsRecord->factSum(), sportsBefore + 25);
    // Both categories already have a record in the grid, so the callback for a new category's
    // budget must stay silent.
    EXPECT_EQ(asked, 0);
}

// A subcategory dropped out of its parent's grid becomes a top-level category at the parent's
// index, stored so; the parent's record loses the child's four figures.
TEST_F(BudgetGridScreenTest, DroppingASubcategoryOutOfItsParent) {
    auto pets = named(categories->arrayOutcomeCategory(), "Pets");
    ASSERT_TRUE(pets);
    const auto children = pets->categoryArrayWithOutDeleteCategory();
    ASSERT_GE(children.size(), 2U);
    auto child = children[0];
    const fnd::Date from(kMarchStart);
    const fnd::Date to(kAprilStart - 1);
    // The current budget record is asked for right after this, so the period is set on the parent
    // and both children first.
    pets->setCurrentBudgetFrom(from, to);
    child->setCurrentBudgetFrom(from, to);
    children[1]->setCurrentBudgetFrom(from, to);
    auto parentRecord = pets->currentBudgetInfo();
    auto childRecord = child->currentBudgetInfo();
    auto otherRecord = children[1]->currentBudgetInfo();
    ASSERT_TRUE(parentRecord && childRecord && otherRecord);
    // The figures are set by hand so that each of the four differences is distinct: 40 - 15 = 25,
    // 100 - 30 = 70, 10 - 3 = 7 and 4 - 1 = 3. Mixed-up fields would show.
    parentRecord->setFactSum(40);
    parentRecord->setPlanSum(100);
    parentRecord->setRolloverPlanSum(10);
    parentRecord->setRolloverFactSum(4);
    childRecord->setFactSum(15);
    childRecord->setPlanSum(30);
    childRecord->setRolloverPlanSum(3);
    childRecord->setRolloverFactSum(1);
    parentRecord->setSubItems({childRecord, otherRecord});
    // Read before the drop, since the child is expected to take over this index.
    const int32_t parentIndex = pets->indexNumber();

    window = ui::create<ui::Window>(ui::Environment::current().screenBounds());
    auto grid = BudgetCollectionView::make(window->bounds(), false);
    window->addSubview(grid);
    grid->setCategory(pets);
    grid->setDataArray({BudgetGridSection{childRecord, otherRecord}});
    grid->reloadData();
    std::vector<std::shared_ptr<BudgetInfo>> droppedOut;
    // Collects the records instead of setting a flag, so a second call or a wrong record fails the
    // comparison below.
    grid->dropOutBudget = [&](const auto& record) { droppedOut.push_back(record); };
    ASSERT_TRUE(
        *grid->collectionViewCanDropOutItemAtIndexPath(*grid, ui::IndexPath::forItem(0, 0)));
    // The delegate method is called directly, with no drag gesture; it changes the grid, the
    // records and the stored category in one go.
    grid->collectionViewDidDropOutItemAtIndexPath(*grid, ui::IndexPath::forItem(0, 0));

    EXPECT_EQ(droppedOut, (std::vector<std::shared_ptr<BudgetInfo>>{childRecord}));
    EXPECT_EQ(grid->dataArray()[0].size(), 1U);
    EXPECT_EQ(grid->numberOfItemsInSection(0), 1);
    EXPECT_FALSE(child->parentCategory());
    EXPECT_EQ(child->indexNumber(), parentIndex);
    EXPECT_DOUBLE_EQ(parentRecord->factSum(), 25);
    EXPECT_DOUBLE_EQ(parentRecord->planSum(), 70);
    EXPECT_DOUBLE_EQ(parentRecord->rolloverPlanSum(), 7);
    EXPECT_DOUBLE_EQ(parentRecord->rolloverFactSum(), 3);
    EXPECT_EQ(parentRecord->subItems(), (std::vector<std::shared_ptr<BudgetInfo>>{otherRecord}));
    // The stored row has no parent any more.
    StatementPtr statement = provider->prepareStatement(
        "SELECT IFNULL(parentPrimaryKey, '') FROM category WHERE primaryKey = '" +
        child->primaryKey() + "'");
    const StatementPtr keep = statement;
    ASSERT_TRUE(statement && provider->sqlite3_step(statement) == SQLITE_ROW);
    EXPECT_EQ(statementColumnString(keep, 0), "");
    provider->sqlite_finalize(keep);
}

// Pictures of the phone grid in the light look. The colours are fixed here so that the images
// depend on these values and not on a shipped theme.
class BudgetGridGoldenTest : public BudgetGridScreenTest {
protected:
    BudgetGridGoldenTest() : BudgetGridScreenTest(Measurer::Drawing) {
        theme().setTheme("look", testing::lookTheme(testing::LookTheme::Light));
        auto& current = theme().current();
        current.colors["positiveValueColor"] = cg::Color(0.15, 0.6, 0.3, 1);
        current.colors["negativeValueColor"] = cg::Color(0.85, 0.25, 0.2, 1);
        current.colors["budgetLightTextColor"] = cg::Color(0.45, 0.5, 0.58, 1);
        current.colors["budgetFillColor"] = cg::Color(0.93, 0.95, 0.98, 1);
        current.colors["sumTextColor"] = cg::Color(1, 1, 1, 1);
    }

    void expectGolden(const char* file) {
        // fillGrid() has already laid the window out, but EditingGrid changes the sections after
        // that, so the layout is brought up to date before drawing.
        window->layoutIfNeeded();
        auto image = ui::Renderer::imageOfView(*window, 3);
        ASSERT_NE(image, nullptr);
        EXPECT_TRUE(cg::testing::matchesGolden(
            *image,
            cg::testing::sourcePath(std::string("app/features/budget/testing/goldens/") + file)));
    }
};

TEST_F(BudgetGridGoldenTest, PlainGrid) {
    auto grid = fillGrid();
    expectGolden("BudgetGrid.png");
}

TEST_F(BudgetGridGoldenTest, EditingGrid) {
    auto grid = fillGrid();
    grid->editingMode = true;
    grid->changeForSetMode(false);
    expectGolden("BudgetGridEditing.png");
}

// The same grid as a person sees it in a dark theme and on a tablet, light and dark: the look
// themes' grounds with the budget colours of a shipped light and a shipped dark theme.
struct GridLook {
    // Used twice: in the golden's file name and, with its dashes replaced, in the test's name.
    const char* name;
    // Picks the environment, and with it the screen size, and the scale of the image: 2 for the
    // tablet, 3 for the phone.
    bool pad;
    // Picks the look theme, the set of budget colours and the ground behind the grid.
    bool dark;
};

class BudgetGridLooksTest : public BudgetGridScreenTest,
                            public ::testing::WithParamInterface<GridLook> {
protected:
    BudgetGridLooksTest()
        : BudgetGridScreenTest(Measurer::Drawing,
                               GetParam().pad ? ui::Environment::pad() : ui::Environment::phone()) {
        // GetParam() may be used in the constructor, as gtest sets the parameter before it creates
        // the fixture.
        const bool dark = GetParam().dark;
        // Under the current theme's name, so that the look's tint and ground are the ones used.
        theme().setTheme(
            theme().currentTheme(),
            testing::lookTheme(dark ? testing::LookTheme::Dark : testing::LookTheme::Light));
        // Channels are given from 0 to 255 and opaque unless stated; the fill's alpha of 64 is
        // about a quarter (64 / 255 = 0.25).
        auto rgb = [](int r, int g, int b, int a = 255) {
            return cg::Color(r / 255.0, g / 255.0, b / 255.0, a / 255.0);
        };
        auto& colors = theme().current().colors;
        colors["positiveValueColor"] = dark ? rgb(104, 214, 140) : rgb(14, 102, 50);
        colors["negativeValueColor"] = dark ? rgb(255, 140, 130) : rgb(176, 34, 30);
        colors["budgetLightTextColor"] = dark ? rgb(150, 158, 172) : rgb(102, 108, 121);
        colors["budgetFillColor"] = dark ? rgb(96, 170, 255, 64) : rgb(31, 111, 214, 64);
        colors["budgetLineColor"] = dark ? rgb(96, 170, 255) : rgb(31, 111, 214);
        colors["sumTextColor"] = dark ? rgb(236, 240, 246) : rgb(33, 37, 45);
    }

    // Shared by the picture and the contrast check, so that texts are judged against the same
    // colour they are drawn on.
    cg::Color ground() const {
        return GetParam().dark ? cg::Color(0.08, 0.16, 0.13) : cg::Color(0.97, 0.976, 0.984);
    }

    void expectLook() {
        // The theme's background picture is none here: the window gives the look's ground.
        window->setBackgroundColor(ground());
        window->layoutIfNeeded();
        auto image = ui::Renderer::imageOfView(*window, GetParam().pad ? 2 : 3);
        ASSERT_NE(image, nullptr);
        // For the dark tablet this is BudgetGrid-pad-dark.png.
        EXPECT_TRUE(cg::testing::matchesGolden(
            *image, cg::testing::sourcePath(std::string("app/features/budget/testing/goldens/") +
                                            "BudgetGrid-" + GetParam().name + ".png")));
    }
};

TEST_P(BudgetGridLooksTest, PlainGrid) {
    auto grid = fillGrid();
    expectLook();
}

// Names, spent amounts and planned amounts of the tiles and the section totals all read on
// the ground, as the planned amounts faded from the tint did not (2:1 light, 3:1 dark).
TEST_P(BudgetGridLooksTest, EveryTextReadsOnTheGround) {
    auto grid = fillGrid();
    window->layoutIfNeeded();
    // Without tiles there would be hardly any text to judge, and an empty list of faint texts
    // would prove nothing.
    ASSERT_GT(grid->numberOfItemsInSection(0), 0);
    // The ground is passed in because this test does not go through expectLook(), which sets it as
    // the window's background.
    const auto faint = testing::faintTexts(window, ground());
    EXPECT_TRUE(faint.empty()) << ::testing::PrintToString(faint);
}

// The fourth combination, a light phone, is not listed: BudgetGridGoldenTest draws the phone in
// the light look, with its own budget colours.
INSTANTIATE_TEST_SUITE_P(Looks, BudgetGridLooksTest,
                         ::testing::Values(GridLook{"phone-dark", false, true},
                                           GridLook{"pad-light", true, false},
                                           GridLook{"pad-dark", true, true}),
                         [](const ::testing::TestParamInfo<GridLook>& info) {
                             // gtest allows letters, digits and underscores in a parameter's name,
                             // so "phone-dark" becomes "phone_dark" here while the golden's file
                             // name keeps the dash.
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
}  // namespace orv
