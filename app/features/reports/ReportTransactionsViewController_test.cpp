/*
 * Drives the transactions report screen and the planned report through a real window and a small
 * March 2025 ledger, and checks the rows, totals, column widths, colours, export, printing and
 * filter. The fixture stores the ledger before each test; openReport taps the report's row in the
 * list and settleScreen pumps the main queue until the load has landed, and after that the
 * sections and cells can be read. Expected figures come from plain SQL, hand-computed tables or
 * the report engine, so the screen is not measured against itself alone. Static helpers such as
 * the width functions are tested without opening a report. Derived fixtures at the end swap the
 * text measurer and the device for picture and tablet tests. Theme, locale, tint, registries and
 * the print controller are process-wide, so tests that touch them set them up first and put them
 * back.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/core/foundation/dates/LocaleManager.h"
#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/dates/testing/FixedLocaleService.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/text/OVStringUtils.h"
#include "app/core/model/BDateRange.h"
#include "app/core/model/Periodicity.h"
#include "app/domain/reports/engine/DiagramReportItemLogic.h"
#include "app/domain/reports/export/ExportLogic.h"
#include "app/domain/reports/export/OVReportTransactionActivityItem.h"
#include "app/domain/reports/export/ReportPrinting.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/EditCommands.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/PrintInteractionController.h"
#include "app/features/reports/ReportRowCells.h"
#include "app/features/reports/ReportTransactionsHeaderView.h"
#include "app/features/reports/ReportTransactionsTableViewCell.h"
#include "app/features/reports/ReportTransactionsTableViewHeaderView.h"
#include "app/features/reports/ReportTransactionsViewController.h"
#include "app/features/reports/ScreensReports.h"
#include "app/features/reports/testing/ReportChartTestFixture.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/DatabaseUserInterface.h"
#include "app/kit/uikit/controllers/ActivityManager.h"
#include "app/kit/uikit/pickers/DateRangeView.h"
#include "app/kit/themes/testing/ShippedThemes.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/graphics/Contrast.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/StoryboardSegue.h"

namespace orv::testing {
namespace {

using Screen = ReportTransactionsViewController;
using Section = TransactionsSectionModel;

std::string labelText(const std::shared_ptr<ui::Label>& label) {
    return label ? label->text() : std::string("<none>");
}

// The alerts an export shows, as the shell would present them.
class RecordingAlerts : public DatabaseUserInterface {
public:
    // Title and message are joined into one string, and an absent message leaves just "title: ".
    // The export tests use the number of entries to tell whether an error was shown.
    void presentInfoAlert(const std::string& title,
                          const std::optional<std::string>& message) override {
        alerts.push_back(title + ": " + message.value_or(""));
    }
    // The wait view calls do nothing here; tests read the wait view's state from ActivityManager
    // instead.
    void showWaitViewWithType(int64_t) override {}
    void hideWaitView() override {}
    void disableHideWaitView() override {}
    void enableHideWaitView() override {}
    std::vector<std::string> alerts;
};

// The March 2025 ledger of the chart tests, plus a transfer to the bank, an asset bought with a
// categorised line, a loan payment (principal 200, extra payment 50, interest 20) with a
// categorised line, and two once-only plans (25 March and 1 May). Clock: 20 March 2025.
class ReportTransactionsTest : public ReportChartTest {
protected:
    // Derived fixtures choose another measurer or device here: the picture tests pass
    // Measurer::Drawing and the tablet tests ui::Environment::pad(). Both go straight to the base
    // fixture.
    explicit ReportTransactionsTest(Measurer measurer = Measurer::FixedWidth,
                                    const ui::Environment& environment = ui::Environment::phone())
        : ReportChartTest(measurer, environment) {}

    void SetUp() override {
        ReportChartTest::SetUp();
        // A fatal assertion leaves just the function it stands in, so a failed base SetUp would
        // otherwise carry on here with a half-built provider. Asserting again stops this SetUp
        // too, and gtest then skips the test body.
        ASSERT_FALSE(HasFatalFailure());
        // Registers the screen under its class name so that it can be created from that name, as
        // the tablet test does directly. TearDown removes the entry again.
        ControllerRegistry::add(Screen::kClassName, []() -> std::shared_ptr<ui::ViewController> {
            return Screen::instantiate();
        });
        // Has to be in place before a test exports, so that error alerts land in the recorder
        // where they can be counted.
        DatabaseUserInterface::setShared(alerts);
        auto balances = provider->getLogic<BalanceLogic>();
        bank = addAccount("Bank", 0);
        car = addAccount("Car", 2);
        loan = addAccount("Loan", 3);
        vehicle = addCategory("Vehicle", Categories::kExpense);
        interest = addCategory("Interest", Categories::kExpense);

        // A transfer needs both sides: made() sets the outgoing account and sum, and the second
        // account and sum are set here. It has no split line, so it lands in the transfer section
        // alone.
        auto transfer = made(Transaction::kTransfer, fnd::testing::utc(2025, 3, 12, 9), 500);
        transfer->setSecondCashFlow(bank);
        transfer->setSecondSum(500);
        store(transfer);
        // The categorised line makes this purchase count twice: 800 among the expenses under
        // Vehicle, and 800 in the asset section under Car.
        auto purchase = made(Transaction::kAssetIn, fnd::testing::utc(2025, 3, 8, 9), 800);
        purchase->setAssets(car);
        purchase->setSecondSum(800);
        purchase->addCategories(vehicle)->setSum(800);
        store(purchase);
        // The parts add up to the sum, 200 + 50 + 20 = 270. The expense section shows the whole
        // 270, while the loan's own section shows principal plus extra payment, 250.
        auto payment = made(Transaction::kLiabilityPayment, fnd::testing::utc(2025, 3, 9, 9), 270);
        payment->setLiabilities(loan);
        payment->setPrincipal(200);
        payment->setExtraPayment(50);
        payment->setInterest(20);
        payment->addCategories(interest)->setSum(270);
        store(payment);
        // With the clock at 20 March the first plan falls within the next 30 days and the second
        // needs the 90-day period. The planned report tests rely on that gap. The March plan must
        // also stay out of the ordinary report's totals.
        for (auto date : {fnd::testing::utc(2025, 3, 25, 9), fnd::testing::utc(2025, 5, 1, 9)}) {
            auto plan = made(Transaction::kExpense, date, 42);
            plan->setTransactionClassType(Transaction::kClassPlanned);
            plan->addCategories(food)->setSum(42);
            auto rule = Periodicity::create();
            // Type 0 is the once-only rule, so each plan yields a single row.
            rule->setPeriodicityType(0);
            plan->setPeriodicity(rule);
            store(plan);
        }
    }

    void TearDown() override {
        // The base is torn down while the recorder and the controller entry are still registered.
        // Both are process-wide, so they are then withdrawn and do not reach the next test.
        ReportChartTest::TearDown();
        DatabaseUserInterface::setShared(nullptr);
        ControllerRegistry::remove(Screen::kClassName);
    }

    // Stores a balance of the given type in the fixture's currency. SetUp uses type 0 for a cash
    // flow, 2 for an asset and 3 for a liability. A failed store is reported but does not stop the
    // caller, because gtest's fatal assertions cannot be used in a function that returns a value.
    std::shared_ptr<Balance> addAccount(const std::string& name, int64_t type) {
        auto balance = Balance::create();
        balance->setName(name);
        balance->setBalanceType(type);
        balance->setCurrency(currency);
        EXPECT_TRUE(provider->getLogic<BalanceLogic>()
                        ->addObject(balance, {.perform = false, .sendICloud = false})
                        .ok());
        return balance;
    }

    // Builds a registered transaction on the fixture's account without storing it. Callers add
    // split lines, a second account or another class type, then pass it to store() or straight to
    // the grouping code.
    std::shared_ptr<Transaction> made(int32_t kind, fnd::Date date, double sum) {
        auto t = Transaction::create();
        t->setTransactionClassType(Transaction::kClassRegistered);
        t->setTransactionTypeIdentifier(kind);
        t->setDate(date);
        t->setSum(sum);
        t->setCashFlow(account);
        t->setSplitArray({});
        return t;
    }

    // Adds the transaction through the real logic, so an open report hears of the change as it
    // would in the app. Sync and the opening check are switched off.
    void store(const std::shared_ptr<Transaction>& t) {
        TransactionChangeFlags flags;
        flags.sendICloud = false;
        flags.checkOpening = false;
        EXPECT_TRUE(transactionLogic()->addTransaction(t, flags).ok());
    }

    // Lets the screen's loads (and what they post) finish.
    void settleScreen(const std::shared_ptr<Screen>& screen) {
        // The load waits for the main thread (its empty state), so the main queue is run while
        // the load queue drains, never blocked on it; a load is done once the queue stays empty
        // over a turn of the main queue.
        for (int round = 0; round < 1000 && screen; ++round) {
            // A null screen skips this loop, so openReport can call in before its caller has
            // asserted the screen. A load that never ends is given up after 1000 rounds of at
            // least 2 ms each, without a failure of its own; the caller's next check then fails.
            ui::testing::runUntilIdle();
            if (screen->loadDataQueue().operationCount() == 0) {
                ui::testing::runUntilIdle();
                if (screen->loadDataQueue().operationCount() == 0) {
                    break;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Three more turns, each moving the time on by half a second, let delayed work and
        // animations started by the finished load run out before anything is inspected.
        for (int round = 0; round < 3; ++round) {
            ui::testing::runUntilIdle();
            ui::testing::advance(0.5);
        }
    }

    // Opens the expense report and checks every row the table shows: the even ones on an
    // opaque band with every text at least 4.5:1 on it, the odd ones clear.
    void expectTheBandRowsReadOnTheirBand() {
        // Each call opens a new report, so its cells are built under the theme that is current at
        // that moment. The assertions below leave just this helper, and a caller's loop over
        // themes goes on to the next one.
        auto screen = openReport(6);
        ASSERT_TRUE(screen);
        auto table = screen->tableView();
        window->layoutIfNeeded();
        const int64_t rows = table->numberOfRowsInSection(0);
        // At least three rows give two banded ones and a clear one between them. The plain ledger
        // has six expense rows plus the total, rows 0 to 6, which puts the total row on the band
        // as well.
        ASSERT_GE(rows, 3);
        for (int64_t row = 0; row < rows; ++row) {
            SCOPED_TRACE(row);
            // The row the table shows: the cell class's colour reaches its labels when it first
            // joins the window, after the report dressed it.
            auto cell = table->cellForRowAtIndexPath(ui::IndexPath{0, row});
            ASSERT_TRUE(cell);
            std::vector<std::shared_ptr<ui::Label>> labels;
            if (auto line = std::dynamic_pointer_cast<ReportTransactionsTableViewCell>(cell)) {
                labels = {line->dateLabel(), line->categoryLabel(), line->accountLabel(),
                          line->amountLabel()};
            } else if (auto total =
                           std::dynamic_pointer_cast<ReportTransactionsTotalTableViewCell>(cell)) {
                labels = {total->totalLabel(), total->amountLabel()};
            }
            // A cell of an unexpected class would leave the list empty and pass unchecked; this
            // turns it into a failure.
            ASSERT_FALSE(labels.empty());
            const auto background = cell->contentView()->backgroundColor();
            for (const auto& label : labels) {
                ASSERT_TRUE(label);
                if (row % 2 == 0) {
                    ASSERT_TRUE(background);
                    // The contrast ratio is taken against the band colour itself, which is
                    // meaningful only when nothing behind the band shows through. Hence the alpha
                    // must be exactly 1.
                    EXPECT_EQ(background->alpha(), 1);
                    EXPECT_GE(cg::contrastRatio(label->textColor(), *background), 4.5);
                } else {
                    // No background at all and a fully transparent one are both accepted as clear.
                    EXPECT_EQ(background.value_or(cg::Color::clear()).alpha(), 0);
                }
            }
        }
    }

    // Type is the number in the list row's identifier, 6 for the transactions report and 9 for the
    // planned one. The result may be null after a failed cast, so callers assert it before use.
    std::shared_ptr<Screen> openReport(int64_t type) {
        showList();
        tapAndSettle("reports.row." + std::to_string(type));
        auto screen = std::dynamic_pointer_cast<Screen>(navigation->topViewController());
        EXPECT_TRUE(screen);
        settleScreen(screen);
        return screen;
    }

    // A figure by plain SQL over the registered March rows.
    double sql(const std::string& expression, const std::string& condition) {
        // TOTAL gives 0.0 where SUM would give NULL for no rows, so a section without matches
        // compares as zero. The date range is half open, from 1 March up to but not including 1
        // April, and the caller's condition is put in brackets so that an OR inside it cannot
        // widen the other filters.
        const std::string text =
            "SELECT TOTAL(" + expression + ") FROM `transactions` t WHERE t.isDeleted = 0 AND "
            "t.transactionClassType IN (0, 3) AND t.date >= " +
            std::to_string(int64_t(fnd::testing::utc(2025, 3, 1).timeIntervalSince1970())) +
            " AND t.date < " +
            std::to_string(int64_t(fnd::testing::utc(2025, 4, 1).timeIntervalSince1970())) +
            " AND (" + condition + ")";
        StatementPtr statement = provider->prepareStatement(text);
        // Reading and finalizing go through this copy, so they use the prepared handle whatever
        // the step leaves in statement.
        const StatementPtr keep = statement;
        // If the statement cannot be prepared or gives no row, the result stays NAN. NAN equals
        // nothing, so a broken query fails the comparison and is not taken for a total of 0.
        double value = NAN;
        if (statement && provider->sqlite3_step(statement) == SQLITE_ROW) {
            value = statementColumnDouble(keep, 0);
        }
        provider->sqlite_finalize(keep);
        return value;
    }

    using Records = std::vector<std::shared_ptr<const Transaction>>;
    // The records a section's rows show, in order.
    static Records recordsOf(const Section& section) {
        Records records;
        for (const auto& row : section.transactions()) {
            records.push_back(row.record);
        }
        return records;
    }

    // Lists the kinds in display order. Tests address sections by their position in this list,
    // which is not the kind itself: for {0, 1, 2, 3, 6} the loan payments, kind 6, are section 4.
    std::vector<int32_t> kinds(const Screen& screen) {
        std::vector<int32_t> found;
        for (const auto& section : screen.sections()) {
            found.push_back(section->transactionTypeIdentifier());
        }
        return found;
    }

    // Renders the window once the screen has settled, keeps the picture among the test output
    // and compares it with its golden.
    void expectLooksAsItsPicture(const std::shared_ptr<Screen>& screen, const std::string& name) {
        // Layout runs on both sides of the settling: the first pass can set off work that needs
        // the main queue, and the second places whatever that work changed before the picture is
        // taken.
        window->layoutIfNeeded();
        settleScreen(screen);
        window->layoutIfNeeded();
        expectWindowMatchesGolden(name);
    }

    // Asks the screen's data source method directly, so the row need not be scrolled into view.
    // The result is null when the cell is of another class, so callers assert it or pass the index
    // of a transaction row.
    std::shared_ptr<ReportTransactionsTableViewCell> rowCell(Screen& screen, int64_t section,
                                                             int64_t row) {
        return std::dynamic_pointer_cast<ReportTransactionsTableViewCell>(
            screen.tableViewCellForRowAtIndexPath(*screen.tableView(), ui::IndexPath{section, row}));
    }

    int64_t sectionOfKind(const Screen& screen, int32_t kind) {
        for (size_t i = 0; i < screen.sections().size(); ++i) {
            if (screen.sections()[i]->transactionTypeIdentifier() == kind) {
                return int64_t(i);
            }
        }
        return -1;
    }

    // Created with the fixture object, so it exists before SetUp shares it.
    std::shared_ptr<RecordingAlerts> alerts = std::make_shared<RecordingAlerts>();
    std::shared_ptr<Balance> bank;
    std::shared_ptr<Balance> car;
    std::shared_ptr<Balance> loan;
    std::shared_ptr<Categories> vehicle;
    std::shared_ptr<Categories> interest;
};

// MARK: Grouping

// Each row: a transaction's kind, whether its first split line has a category, whether it has
// accounts; the sections it lands in.
TEST_F(ReportTransactionsTest, TransactionsAreGroupedByKindWithCategorisedAssetsAndDebtsListedTwice) {
    struct Case {
        int32_t kind;
        bool categorised;
        bool accounts;
        std::vector<int32_t> sections;
    };
    // Kinds 3 and 6 with a category are listed among the expenses (0) as well, kinds 4 and 5 among
    // the incomes (1). Without a category they appear under their own kind alone. Kinds 7 and 8
    // land in no section, and a transfer without accounts still gets its row.
    const Case cases[] = {
        {0, true, true, {0}},       {1, true, true, {1}},       {2, false, true, {2}},
        {2, false, false, {2}},     {3, true, true, {0, 3}},    {3, false, true, {3}},
        {4, true, true, {1, 4}},    {4, false, true, {4}},      {5, true, true, {1, 5}},
        {5, false, true, {5}},      {6, true, true, {0, 6}},    {6, false, true, {6}},
        {7, true, true, {}},        {8, false, true, {}},
    };
    // The screen is never put in a window here, and the transactions are not stored. Grouping
    // works on the list it is given.
    auto screen = Screen::instantiate();
    screen->setReportType(ReportType::Transactions);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " categorised " << c.categorised);
        auto t = made(c.kind, fnd::testing::utc(2025, 3, 3), 10);
        if (!c.accounts) {
            t->setCashFlow(nullptr);
        }
        if (c.categorised) {
            t->addCategories(food)->setSum(10);
        } else if (c.kind != 2) {
            // A split line that has no category, as opposed to no line at all. Transfers are left
            // without any line.
            t->addCategories(nullptr)->setSum(10);
        }
        const auto sections = screen->sectionsForTransactions({t});
        std::vector<int32_t> found;
        for (const auto& section : sections) {
            found.push_back(section->transactionTypeIdentifier());
            ASSERT_EQ(section->transactions().size(), 1u);
            // Compares pointers: the section must refer to the very record passed in.
            EXPECT_EQ(section->transactions()[0].record, t);
        }
        EXPECT_EQ(found, c.sections);
    }

    // Many rows: sections by kind ascending, rows in load order, no empty section.
    std::vector<std::shared_ptr<Transaction>> list;
    // Sums run from 10 upwards with the position. Kind 6 at positions 0 and 3 is categorised and
    // joins the expenses at 2 and 5, so section 0 must read 0, 2, 3, 5 and not its own kind first.
    // The last entry, kind 7, is dropped.
    for (int32_t kind : {6, 1, 0, 6, 2, 0, 7}) {
        auto t = made(kind, fnd::testing::utc(2025, 3, 3), 10 + list.size());
        t->addCategories(food)->setSum(t->sum());
        list.push_back(t);
    }
    const auto sections = screen->sectionsForTransactions(list);
    std::vector<int32_t> order;
    for (const auto& section : sections) {
        order.push_back(section->transactionTypeIdentifier());
    }
    EXPECT_EQ(order, (std::vector<int32_t>{0, 1, 2, 6}));
    EXPECT_EQ(recordsOf(*sections[0]), (Records{list[0], list[2], list[3], list[5]}));
    EXPECT_EQ(recordsOf(*sections[3]), (Records{list[0], list[3]}));
}

// MARK: Widths

TEST_F(ReportTransactionsTest, ContentWidthsOnlyGrowAndLargeTabletsWidenDateAndAccount) {
    using W = Screen::ContentWidths;
    struct Case {
        const char* name;
        W measured;
        std::optional<W> stored;
        bool large;
        W expected;
    };
    // Each stored width is a floor per column: measured {50, 5, 25} over stored {40, 30, 20} gives
    // {50, 30, 25}. On a large tablet the date grows from 40 to 52 (1.3 times) and the account
    // from 100 to 169 (1.69 times) before that comparison, and the amount stays as measured. The
    // last row shows that 13 and 16.9 still lose to the stored 40 and 30.
    const Case cases[] = {
        {"first row", {40, 30, 20}, std::nullopt, false, {40, 30, 20}},
        {"narrower row keeps the stored", {10, 10, 10}, W{40, 30, 20}, false, {40, 30, 20}},
        {"wider row widens", {50, 5, 25}, W{40, 30, 20}, false, {50, 30, 25}},
        {"large tablet", {40, 100, 20}, std::nullopt, true, {52, 169, 20}},
        {"large tablet below stored", {10, 10, 10}, W{40, 30, 20}, true, {40, 30, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const W got = Screen::widenedContentWidths(c.measured, c.stored, c.large);
        EXPECT_NEAR(got.date, c.expected.date, 1e-9);
        EXPECT_NEAR(got.account, c.expected.account, 1e-9);
        EXPECT_NEAR(got.amount, c.expected.amount, 1e-9);
    }
}

TEST_F(ReportTransactionsTest, ColumnsFitTheTableWidthWithTitlesAsTheirLeast) {
    using W = Screen::ContentWidths;
    struct Case {
        const char* name;
        W stored;
        W titles;
        double table;
        double padding;
        bool transfer;
        Screen::FittedColumns expected;
    };
    // Date and amount are rounded up first, and what is left is shared by category and account. In
    // the long account row that is 375 - 60 - 70 - 20 = 225, whose half of 112.5 is cut to 112 for
    // the account, leaving 113 for the category. The odd point goes to the category, so nothing is
    // lost.
    const Case cases[] = {
        // w = 375 - 61 - 70 - 20 = 224: the account keeps its 80, the category the rest.
        {"phone", {60.2, 80, 69.5}, {30, 40, 40}, 375, 20, false, {61, 144, 80, 70}},
        // A long account gets at most half of w.
        {"long account", {60, 300, 70}, {30, 40, 40}, 375, 20, false, {60, 113, 112, 70}},
        // Shorter texts than their titles use the titles.
        {"titles win", {10, 5, 8}, {30, 40, 45}, 375, 20, false, {30, 240, 40, 45}},
        // The transfer section has no category column.
        {"transfer", {60, 80, 70}, {30, 40, 40}, 375, 20, true, {60, 0, 225, 70}},
        {"tablet padding", {60, 80, 70}, {30, 40, 40}, 768, 44, false, {60, 514, 80, 70}},
        // Too narrow for date and amount: nothing left, nothing negative.
        {"narrow", {60, 80, 70}, {30, 40, 40}, 100, 20, false, {60, 0, 0, 70}},
        {"narrow transfer", {60, 80, 70}, {30, 40, 40}, 100, 20, true, {60, 0, 0, 70}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = Screen::fittedColumns(c.stored, c.titles, c.table, c.padding, c.transfer);
        EXPECT_DOUBLE_EQ(got.date, c.expected.date);
        EXPECT_DOUBLE_EQ(got.category, c.expected.category);
        EXPECT_DOUBLE_EQ(got.account, c.expected.account);
        EXPECT_DOUBLE_EQ(got.amount, c.expected.amount);
        // The columns and the padding fill the table exactly. Where date and amount alone are too
        // wide, as 60 + 70 + 20 = 150 in a table of 100, the sum is that larger width, with the
        // other two columns at zero.
        EXPECT_DOUBLE_EQ(got.date + got.category + got.account + got.amount + c.padding,
                         std::max(c.table, got.date + got.amount + c.padding));
    }
}

// MARK: The transactions report

TEST_F(ReportTransactionsTest, TheListRowOpensSectionsWhoseTotalsMatchPlainSQL) {
    auto screen = openReport(6);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->reportType(), ReportType::Transactions);
    EXPECT_EQ(screen->title(), localizedText("TransactionsPageTitle"));
    EXPECT_FALSE(screen->isEmpty());
    // Kinds 4 and 5 have no transactions in the ledger, so they get no section at all.
    EXPECT_EQ(kinds(*screen), (std::vector<int32_t>{0, 1, 2, 3, 6}));
    auto table = screen->tableView();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->numberOfSections(), 5);
    EXPECT_TRUE(screen->noDataView()->isHidden());
    ASSERT_TRUE(screen->exportBarButtonItem());
    EXPECT_TRUE(screen->exportBarButtonItem()->isEnabled());

    const std::string categorised =
        "EXISTS (SELECT 1 FROM `splitTransaction` s WHERE s.transactionsPrimaryKey = t.primaryKey "
        "AND s.categoryPrimaryKey <> '')";
    // The SQL mirrors the double listing: plain expenses, plus asset purchases and loan payments
    // that have a categorised line.
    const double expense =
        sql("t.sum", "t.transactionType = 0 OR (t.transactionType IN (3, 6) AND " + categorised + ")");
    // Pins the query to known figures before the screen is compared with it, so a mistake shared
    // by both would still show. The 42 planned for 25 March lies inside the month and must not be
    // part of the 2720.
    EXPECT_DOUBLE_EQ(expense, 1650 + 800 + 270);
    const auto& sections = screen->sections();
    EXPECT_DOUBLE_EQ(sections[0]->total(), expense);
    EXPECT_DOUBLE_EQ(sections[1]->total(), sql("t.sum", "t.transactionType = 1"));
    EXPECT_DOUBLE_EQ(sections[2]->total(), sql("t.sum", "t.transactionType = 2"));
    EXPECT_DOUBLE_EQ(sections[2]->secondaryTotal(), sql("t.secondSum", "t.transactionType = 2"));
    EXPECT_DOUBLE_EQ(sections[3]->total(), sql("t.sum", "t.transactionType = 3"));
    EXPECT_DOUBLE_EQ(sections[4]->total(),
                     sql("t.principal + t.extraPayment", "t.transactionType = 6"));
    EXPECT_DOUBLE_EQ(sections[4]->total(), 250);
    // Six rows: the four plain expenses of the chart ledger, the purchase and the loan payment.
    EXPECT_EQ(sections[0]->transactions().size(), 6u);
    // Newest first, as loaded.
    EXPECT_EQ(*sections[0]->transactions().front().record->date(),
              fnd::testing::utc(2025, 3, 15, 9));

    // The transfer row shows both accounts and both amounts; its total row the outgoing total.
    auto transfer = rowCell(*screen, 2, 0);
    ASSERT_TRUE(transfer);
    EXPECT_EQ(transfer->reuseIdentifier(), "TransferCell");
    EXPECT_TRUE(transfer->categoryLabel()->isHidden());
    EXPECT_EQ(labelText(transfer->accountLabel()), "Cash");
    EXPECT_EQ(labelText(transfer->secondAccountLabel()), "Bank");
    EXPECT_EQ(labelText(transfer->amountLabel()), "$500.00");
    EXPECT_EQ(labelText(transfer->secondAmountLabel()), "$500.00");
    // The total row comes straight after the last transaction. With one transfer in the section it
    // is row 1, and the section has two rows.
    auto total = std::dynamic_pointer_cast<ReportTransactionsTotalTableViewCell>(
        screen->tableViewCellForRowAtIndexPath(*table, ui::IndexPath{2, 1}));
    ASSERT_TRUE(total);
    EXPECT_EQ(labelText(total->amountLabel()), "$500.00");
    EXPECT_EQ(table->numberOfRowsInSection(2), 2);

    // The asset purchase: its category among expenses, the asset in its own section.
    const int64_t expenseRowOfPurchase = [&] {
        // The purchase's place among the expenses depends on the dates around it, so it is looked
        // up by kind. The -1 for a miss is caught by the assertion before it could be used as a
        // row.
        for (size_t i = 0; i < sections[0]->transactions().size(); ++i) {
            if (sections[0]->transactions()[i].record->transactionTypeIdentifier() == 3) {
                return int64_t(i);
            }
        }
        return int64_t(-1);
    }();
    ASSERT_GE(expenseRowOfPurchase, 0);
    EXPECT_EQ(labelText(rowCell(*screen, 0, expenseRowOfPurchase)->categoryLabel()), "Vehicle");
    // The same purchase shows its asset here where the expense section shows its category.
    EXPECT_EQ(labelText(rowCell(*screen, 3, 0)->categoryLabel()), "Car");
    // The loan payment: principal and extra payment in its own section, the whole among expenses.
    EXPECT_EQ(labelText(rowCell(*screen, 4, 0)->amountLabel()), "$250.00");
    EXPECT_EQ(labelText(rowCell(*screen, 4, 0)->categoryLabel()), "Loan");
    // Section 4 is kind 6. The view's identifier carries the kind, so it stays the same when other
    // sections come or go.
    auto header = std::dynamic_pointer_cast<ReportTransactionsTableViewHeaderView>(
        screen->tableViewViewForHeaderInSection(*table, 4));
    ASSERT_TRUE(header);
    EXPECT_EQ(labelText(header->titleLabel()), TransactionType::nameForIdentifier(6));
    EXPECT_EQ(header->accessibilityIdentifier(), "report.section.6");
    auto strip = header->columnsHeaderView();
    ASSERT_TRUE(strip);
    EXPECT_EQ(labelText(strip->dateLabel()), localizedText("DateItem"));
    EXPECT_EQ(labelText(strip->amountLabel()), localizedText("SumCellTitle"));
    // The header was made by calling the delegate method and has no size yet. It needs a frame and
    // a layout pass before the frames of its strip mean anything.
    header->setFrame(fnd::Rect(0, 0, 375, ReportTransactionsTableViewHeaderView::kHeight));
    header->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(strip->frame().height(), ReportTransactionsHeaderView::kColumnHeaderHeight);
    // The column titles take their widths from the same stored map as the rows, which keeps them
    // lined up.
    EXPECT_DOUBLE_EQ(strip->dateLabel()->frame().width(), sections[4]->columnWidths().at(Section::kDate));
    // Guards against column titles drawn in the strip's own colour, which would be there but could
    // not be seen.
    EXPECT_NE(std::optional<cg::Color>(strip->dateLabel()->textColor()), strip->backgroundColor());
    EXPECT_EQ(labelText(header->columnsHeaderView()->categoryLabel()), localizedText("LiabilitiesCellName"));
    auto transferHeader = std::dynamic_pointer_cast<ReportTransactionsTableViewHeaderView>(
        screen->tableViewViewForHeaderInSection(*table, 2));
    // The transfer header keeps its category label but leaves it blank, in line with the zero
    // width of that column.
    EXPECT_EQ(labelText(transferHeader->columnsHeaderView()->categoryLabel()), "");

    // The stored widths: the columns fill the table; the transfer section has no category.
    const auto& widths = sections[2]->columnWidths();
    EXPECT_EQ(widths.at(Section::kCategory), 0);
    EXPECT_DOUBLE_EQ(widths.at(Section::kDate) + widths.at(Section::kAccount) +
                         widths.at(Section::kAmount) + Screen::kPhoneColumnPadding,
                     table->bounds().width());
    // The total is wider than the single amounts, so its width is measured from its own text and
    // rounded up to whole points. The text is the formatted 1650 + 800 + 270.
    EXPECT_DOUBLE_EQ(sections[0]->columnWidths().at(Section::kTotalAmount),
                     std::ceil(screen->widthOfString("$2,720.00")));
}

// Every other row, its total row included, lies on an opaque band whose texts stand out from it
// by 4.5:1, in a light and a dark theme and with a light tint on a dark panel; the rows between
// stay clear. The tint on a see-through band of itself read at 2.4:1 to 3.4:1.
TEST_F(ReportTransactionsTest, TheRowsOnTheBandReadOnIt) {
    struct Case {
        const char* name;
        LookTheme look;
        std::optional<cg::Color> tint;
        std::optional<cg::Color> panel;
    };
    // A case that sets a tint must set a panel colour too, because the loop reads both once the
    // tint is present.
    const Case cases[] = {
        {"light", LookTheme::Light, std::nullopt, std::nullopt},
        {"dark", LookTheme::Dark, std::nullopt, std::nullopt},
        {"light tint on a dark panel", LookTheme::Dark, cg::Color(64 / 255.0, 214 / 255.0, 224 / 255.0),
         cg::Color(30 / 255.0, 74 / 255.0, 94 / 255.0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The theme is chosen before its colours are edited, so the edits land on this case's
        // theme and not on the one of the case before.
        theme().setTheme("theme_0", lookTheme(c.look));
        auto& current = theme().current();
        // The band must come out opaque even though the theme's placeholder alpha is well below 1.
        current.placeholderAlpha = 0.3;
        if (c.tint) {
            current.namedColors["tintColor"] = *c.tint;
            current.colors["popoverColor"] = *c.panel;
        }
        expectTheBandRowsReadOnTheirBand();
    }
}

// The same over the ten shipped themes, as the build packs them, on a phone.
TEST_F(ReportTransactionsTest, TheRowsOnTheBandReadOnItInEveryShippedTheme) {
    const auto checked = forEachShippedTheme(
        theme(), [&](const std::string&) { expectTheBandRowsReadOnTheirBand(); });
    // The count keeps the test from passing when the loop visited fewer themes than shipped, or
    // none.
    EXPECT_EQ(checked, 10u);
}

// Covers row heights and refitting together: a very long description must not push a row past
// three lines, and fitting the columns again at an unchanged width must report that nothing
// changed.
TEST_F(ReportTransactionsTest, ARowIsNoTallerThanThreeLinesAndLayoutPassesDoNotReloadForNothing) {
    // Dated 18 March, after the ledger's newest expense of the 15th, so it becomes row 0 of the
    // expense section.
    auto longOne = made(Transaction::kExpense, fnd::testing::utc(2025, 3, 18, 9), 5);
    longOne->addCategories(food)->setSum(5);
    longOne->setDescription(std::string(400, 'x'));
    store(longOne);
    auto screen = openReport(6);
    ASSERT_TRUE(screen);
    auto table = screen->tableView();
    // A string with one line break measures two lines and one with two breaks three lines; the 10
    // is the row's extra height. The base is the table's default row height and the larger figure
    // is the cap.
    const double base = screen->heightOfString(".\n", 100) + 10;
    const double max = screen->heightOfString(".\n.\n.", 100) + 10;
    EXPECT_DOUBLE_EQ(screen->tableViewMaxRowHeight(), max);
    EXPECT_DOUBLE_EQ(table->rowHeight(), base);
    EXPECT_GT(max, base);
    const auto& expenses = screen->sections()[0]->transactions();
    ASSERT_EQ(expenses.front().record->primaryKey(), longOne->primaryKey());
    EXPECT_EQ(screen->tableViewHeightForRowAtIndexPath(*table, ui::IndexPath{0, 0}), max);
    EXPECT_LE(*screen->tableViewHeightForRowAtIndexPath(*table, ui::IndexPath{0, 1}), max);
    EXPECT_EQ(screen->tableViewHeightForRowAtIndexPath(*table,
                                                       ui::IndexPath{0, int64_t(expenses.size())}),
              ui::TableView::kAutomaticDimension);

    // A layout pass at the same width changes nothing; a new width refits.
    const auto section = screen->sections()[0];
    // False means the stored widths already fit. A caller can rely on it to skip a reload, which
    // would otherwise cause another layout pass.
    EXPECT_FALSE(screen->calculateCategoryColumnWidthInSectionModel(section));
    const double before = section->columnWidths().at(Section::kCategory);
    // The account column stays below its limit of half the free width, so the whole 50 points come
    // off the category.
    auto frame = table->frame();
    frame.size.width -= 50;
    table->setFrame(frame);
    EXPECT_TRUE(screen->calculateCategoryColumnWidthInSectionModel(section));
    EXPECT_DOUBLE_EQ(section->columnWidths().at(Section::kCategory), before - 50);
}

// The two kinds of change are treated differently: a new ledger entry just marks the open report
// as stale until it appears again, while a period picked on the screen itself starts a load right
// away.
TEST_F(ReportTransactionsTest, LedgerChangesWaitForTheNextAppearanceWhilePeriodChangesLoadAtOnce) {
    auto screen = openReport(6);
    ASSERT_TRUE(screen);
    const size_t shown = screen->transactions().size();
    store(made(Transaction::kExpense, fnd::testing::utc(2025, 3, 19, 9), 7));
    settleScreen(screen);
    // The flag is set but the row count has not moved, so the change was noticed and the load put
    // off.
    EXPECT_TRUE(screen->needReloadData());
    EXPECT_EQ(screen->transactions().size(), shown);
    // Stands in for coming back to the screen. It reloads because of the flag and clears it.
    screen->viewDidAppear(false);
    settleScreen(screen);
    EXPECT_FALSE(screen->needReloadData());
    EXPECT_EQ(screen->transactions().size(), shown + 1);

    // A preset period chosen in the control is stored without custom dates and loads at once.
    auto range = screen->dateRangeView();
    ASSERT_TRUE(range);
    range->selectPeriodWithType(BDateRange::LastMonth);
    settleScreen(screen);
    EXPECT_EQ(settings->reportsPeriodType(), BDateRange::LastMonth);
    EXPECT_EQ(settings->savedReportBeginDate(), fnd::testing::utc(2025, 2, 1));
    // Last month, seen from 20 March, is February, where the ledger has the single entry of 999.
    ASSERT_EQ(screen->transactions().size(), 1u);
    EXPECT_DOUBLE_EQ(screen->transactions()[0].record->sum(), 999);
}

// A language change measures every section again from scratch and totals it again.
TEST_F(ReportTransactionsTest, ALanguageChangeRemeasuresAndRetotalsEverySection) {
    auto screen = openReport(6);
    ASSERT_TRUE(screen);
    std::vector<Section::ColumnWidths> before;
    for (const auto& section : screen->sections()) {
        // Taken before the widths are overwritten. localize() is called directly with the locale
        // unchanged, so the same texts must measure to these same widths again.
        before.push_back(section->columnWidths());
        // Stale figures a remeasure must not keep (widths only grow while measuring).
        for (auto& [key, width] : section->columnWidths()) {
            // A remeasure that started from the stored widths would keep 900, because measuring
            // only ever widens. The total of -1 likewise shows whether it was computed anew.
            width = 900;
        }
        section->setTotal(-1);
    }
    screen->localize();
    ui::testing::runUntilIdle();
    for (size_t i = 0; i < screen->sections().size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(screen->sections()[i]->columnWidths(), before[i]);
        EXPECT_GE(screen->sections()[i]->total(), 0);
    }
    EXPECT_DOUBLE_EQ(screen->sections()[0]->total(), 1650 + 800 + 270);
}

// MARK: The planned report

TEST_F(ReportTransactionsTest, ThePlannedReportsRangeNeverStartsBeforeToday) {
    const fnd::Date now = fnd::testing::utc(2025, 3, 20, 12);
    const fnd::Date today = OVDateBounds::startOfDay(now);
    const fnd::Date endOfToday = OVDateBounds::endOfDay(now);
    // Comes from the fixture's clock, while the function under test is handed now. Both stand on
    // 20 March 2025, so the two ranges can be compared exactly.
    const auto next30 = BDateRange::dateRangeWithPeriodType(9);
    struct Case {
        const char* name;
        int64_t stored;
        std::optional<fnd::Date> begin;
        std::optional<fnd::Date> end;
        int64_t type;
        fnd::Date start;
        fnd::Date finish;
    };
    // A stored type of -1 falls back to type 9, the next 30 days. Custom dates are held to today
    // at the earliest: 1 January to 1 February lies wholly in the past and becomes today alone,
    // while 1 January to 1 April keeps its end and moves just its start. Missing dates also mean
    // today.
    const Case cases[] = {
        {"never set", -1, std::nullopt, std::nullopt, 9, *next30->startDate(), *next30->endDate()},
        {"custom in the past", 0, fnd::testing::utc(2025, 1, 1), fnd::testing::utc(2025, 2, 1), 0,
         today, endOfToday},
        {"custom from the past", 0, fnd::testing::utc(2025, 1, 1), fnd::testing::utc(2025, 4, 1), 0,
         today, fnd::testing::utc(2025, 4, 1)},
        {"custom ahead", 0, fnd::testing::utc(2025, 4, 1), fnd::testing::utc(2025, 5, 1), 0,
         fnd::testing::utc(2025, 4, 1), fnd::testing::utc(2025, 5, 1)},
        {"custom without dates", 0, std::nullopt, std::nullopt, 0, today, endOfToday},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto range = Screen::plannedRange(c.stored, c.begin, c.end, now);
        EXPECT_EQ(range.periodType, c.type);
        EXPECT_EQ(range.startDate, c.start);
        EXPECT_EQ(range.endDate, c.finish);
    }
}

TEST_F(ReportTransactionsTest, ThePlannedRowListsTheNextThirtyDaysUnderItsOwnSettings) {
    // The value -1 stands for a period that was never chosen, so the report has to open on its
    // default.
    settings->setPlanTransactionsReportPeriodType(-1);
    auto screen = openReport(9);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->reportType(), ReportType::PlannedTransactions);
    EXPECT_EQ(screen->title(), localizedText("notification_planned_channel_name"));
    // The next 30 days from 20 March reach the plan of 25 March but not the one of 1 May.
    ASSERT_EQ(screen->transactions().size(), 1u);
    EXPECT_EQ(screen->transactions()[0].date, fnd::testing::utc(2025, 3, 25, 9));
    EXPECT_EQ(kinds(*screen), (std::vector<int32_t>{0}));
    auto range = screen->dateRangeView();
    ASSERT_TRUE(range);
    EXPECT_EQ(range->periodType(), 9);
    // The control must refuse days before today, matching the range rule that the planned report
    // applies to stored dates.
    EXPECT_EQ(range->minimumDate(), OVDateBounds::today());
    EXPECT_EQ(range->showMorePeriodTypes(), BDateRange::planPeriodTypes());
    // Its period is its own: the shared report period stays.
    range->selectPeriodWithType(BDateRange::Next90Days);
    settleScreen(screen);
    EXPECT_EQ(settings->planTransactionsReportPeriodType(), BDateRange::Next90Days);
    EXPECT_EQ(settings->reportsPeriodType(), 0);
    // Ninety days reach the plan of 1 May as well.
    EXPECT_EQ(screen->transactions().size(), 2u);
    EXPECT_EQ(screen->settingsKeys().front(), "reportsPlannedClassType");
}

// The planned report lists a series' occurrences as views of their master: each row must show
// what the occurrence's own record shows (the list the report read before it had views), at
// the occurrence's date, with the same sections, totals and widths.
TEST_F(ReportTransactionsTest, ThePlannedReportShowsEachOccurrenceAsItsOwnRecordWould) {
    struct Series {
        int32_t kind;
        fnd::Date first;
        int64_t type;  // 1 daily, 2 weekly, 4 monthly
        int32_t every;
        double sum;
    };
    // The monthly series starts on the 31st to bring in months that have no such day. The transfer
    // repeats every third day and brings in the second account and amount. The weekly and monthly
    // ones began before today, so their masters lie outside the range shown.
    const Series series[] = {
        {Transaction::kExpense, fnd::testing::utc(2025, 3, 1, 9), 2, 1, 15},
        {Transaction::kIncome, fnd::testing::utc(2025, 1, 31, 8), 4, 1, 1200},
        {Transaction::kTransfer, fnd::testing::utc(2025, 3, 18, 7), 1, 3, 40},
    };
    for (const Series& s : series) {
        auto plan = made(s.kind, s.first, s.sum);
        plan->setTransactionClassType(Transaction::kClassPlanned);
        // A transfer takes a second account and sum and no category line; the other kinds take one
        // categorised line for the full sum.
        if (s.kind == Transaction::kTransfer) {
            plan->setSecondCashFlow(bank);
            plan->setSecondSum(s.sum);
        } else {
            plan->addCategories(s.kind == Transaction::kIncome ? salary : food)->setSum(s.sum);
        }
        auto rule = Periodicity::create();
        rule->setPeriodicityType(s.type);
        rule->setCount(s.every);
        plan->setPeriodicity(rule);
        store(plan);
    }
    // Set before the report opens, so the first load already covers the 90 days.
    settings->setPlanTransactionsReportPeriodType(BDateRange::Next90Days);
    auto screen = openReport(9);
    ASSERT_TRUE(screen);
    auto engine = provider->getLogic<DiagramReportItemLogic>();
    ASSERT_TRUE(engine);
    // The reference side: one record of its own for each occurrence, grouped by the same screen.
    // Both sides are therefore measured for the same table width and can be compared width by
    // width.
    const auto records = engine->dataForPlannedTransactions();
    const auto expected = screen->sectionsForTransactions(records);

    // The rows: every occurrence of the next 90 days, generated ones under their own dates.
    ASSERT_EQ(screen->transactions().size(), records.size());
    size_t generated = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        // Rows and records must agree position by position, which checks the order as well as the
        // contents.
        const auto& row = screen->transactions()[i];
        EXPECT_EQ(row.key, records[i]->primaryKey()) << i;
        EXPECT_EQ(row.date, *records[i]->date()) << row.key;
        generated += row.generated ? 1 : 0;
    }
    // Lower bounds for each series, not exact counts. The weekly one, for example, first falls on
    // 22 March and then every seven days. Without this check the comparison could pass with hardly
    // any generated rows in it.
    EXPECT_GE(generated, 12u + 3u + 25u) << "weekly, monthly and three-daily series";

    // What each section and row shows, as the table asks for it.
    const auto& shown = screen->sections();
    ASSERT_EQ(shown.size(), expected.size());
    for (size_t s = 0; s < shown.size(); ++s) {
        SCOPED_TRACE(s);
        const int32_t kind = shown[s]->transactionTypeIdentifier();
        EXPECT_EQ(kind, expected[s]->transactionTypeIdentifier());
        EXPECT_DOUBLE_EQ(shown[s]->total(), expected[s]->total());
        EXPECT_DOUBLE_EQ(shown[s]->secondaryTotal(), expected[s]->secondaryTotal());
        EXPECT_EQ(shown[s]->columnWidths(), expected[s]->columnWidths());
        ASSERT_EQ(shown[s]->transactions().size(), expected[s]->transactions().size());
        for (size_t r = 0; r < shown[s]->transactions().size(); ++r) {
            // A generated row's record is its master, whose date is not that of the occurrence.
            // That is why the date text is asked of the row, and the category, account and amounts
            // of the record.
            const auto& row = shown[s]->transactions()[r];
            const Transaction& own = *expected[s]->transactions()[r].record;
            SCOPED_TRACE(row.key);
            EXPECT_EQ(screen->dateStringForRow(row), screen->dateStringForTransaction(own));
            EXPECT_EQ(screen->categoryStringForTransaction(*row.record),
                      screen->categoryStringForTransaction(own));
            EXPECT_EQ(screen->accountStringForTransaction(*row.record, kind),
                      screen->accountStringForTransaction(own, kind));
            EXPECT_EQ(screen->amountStringForTransaction(*row.record),
                      screen->amountStringForTransaction(own));
            EXPECT_EQ(screen->secondAmountStringForTransaction(*row.record),
                      screen->secondAmountStringForTransaction(own));
            // The cell is checked too, because it could still print the master's date even when
            // the row's own text is right.
            auto cell = rowCell(*screen, int64_t(s), int64_t(r));
            ASSERT_TRUE(cell);
            EXPECT_EQ(labelText(cell->dateLabel()), screen->dateStringForTransaction(own));
        }
    }
}

// MARK: Export

std::string readFile(const std::string& path) {
    // Reads the bytes unchanged. A file that cannot be opened gives an empty string, which then
    // fails the callers' checks on the contents.
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// Picks out the report files among the items of the share sheet. The list is empty when no sheet
// was shown, so a size check covers that case as well.
std::vector<std::shared_ptr<OVReportTransactionActivityItem>> sharedFiles(const Screen& screen) {
    std::vector<std::shared_ptr<OVReportTransactionActivityItem>> files;
    auto sheet = screen.shareSheet();
    if (!sheet) {
        return files;
    }
    for (const auto& item : sheet->activityItems()) {
        if (auto file = std::dynamic_pointer_cast<OVReportTransactionActivityItem>(item)) {
            files.push_back(file);
        }
    }
    return files;
}

// Exports once per file type, with the report opened anew each time, then exports the planned
// report under a setting that would otherwise ask for CSV.
TEST_F(ReportTransactionsTest, ExportFollowsTheExportTypeAndThePlannedReportAlwaysWritesItsPdf) {
    struct Case {
        int64_t exportType;
        const char* extension;
    };
    // A theme whose tint is not the sheet's.
    theme().setTheme("theme_0", lookTheme(LookTheme::Light));
    // Preconditions for the tint checks below: if the theme's tint were the sheet's standard tint,
    // switching and restoring it could not be told apart from doing nothing.
    ASSERT_TRUE(UIColorOrvane::tintColor());
    ASSERT_NE(*UIColorOrvane::tintColor(), UIColorOrvane::standartButtonTintColor());
    for (const Case c : {Case{0, ".csv"}, Case{1, ".qif"}, Case{3, ".pdf"}}) {
        SCOPED_TRACE(c.extension);
        settings->setExportType(c.exportType);
        auto screen = openReport(6);
        ASSERT_TRUE(screen);
        ASSERT_TRUE(ui::testing::tap("report.export"));
        settleScreen(screen);
        const auto files = sharedFiles(*screen);
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(std::filesystem::path(files[0]->filePath()).extension(), c.extension);
        EXPECT_EQ(navigation->presentedViewController(), screen->shareSheet());
        // While the share sheet is up the window takes the standard button tint, and the wait view
        // must already be gone.
        EXPECT_EQ(window->tintColor(), UIColorOrvane::standartButtonTintColor());
        EXPECT_FALSE(ActivityManager::sharedInstance().activityIsShown());
        if (c.exportType == 0) {
            // One CSV line per listed transaction under the header.
            const std::string csv = readFile(files[0]->filePath());
            // Counting line ends works because the last line is closed with one too: the header
            // plus one for each listed transaction.
            const auto lines = std::count(csv.begin(), csv.end(), '\n');
            EXPECT_EQ(size_t(lines), screen->transactions().size() + 1) << csv;
        }
        // Completing an activity ends the sheet, and that is the moment the theme's tint must
        // return.
        screen->shareSheet()->performActivity(ui::kActivityTypeSaveToFiles);
        settleScreen(screen);
        EXPECT_EQ(window->tintColor(), *UIColorOrvane::tintColor());
        // Takes the sheet, the report and the window's root down in turn, so the next round builds
        // its list and report from the start with the new export type.
        navigation->dismissViewControllerAnimated(false, nullptr);
        navigation->popToRootViewControllerAnimated(false);
        ui::testing::runUntilIdle();
        window->setRootViewController(nullptr);
    }

    // The planned report: a PDF of its listed rows whatever the export type says.
    settings->setExportType(0);
    auto planned = openReport(9);
    ASSERT_TRUE(planned);
    ASSERT_TRUE(ui::testing::tap("report.export"));
    // Written on a global queue, handed back on the main queue.
    for (int round = 0; round < 2000 && !planned->shareSheet() && alerts->alerts.empty(); ++round) {
        ui::testing::runUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const auto files = sharedFiles(*planned);
    ASSERT_EQ(files.size(), 1u) << ::testing::PrintToString(alerts->alerts) << " "
                                << planned->transactions().size();
    EXPECT_TRUE(std::dynamic_pointer_cast<OVPDFReportTransactionActivityItem>(files[0]));
    // Searching backwards from position 0 can match just at the very start, so this is a test for
    // the PDF signature. An empty or missing file gives npos and fails.
    EXPECT_EQ(readFile(files[0]->filePath()).rfind("%PDF", 0), 0u);
}

// A delivery that cannot store its file shows its error and nothing else: no share sheet over it.
TEST_F(ReportTransactionsTest, AFailedExportShowsItsErrorWithoutAnEmptyShareSheet) {
    settings->setExportType(0);
    auto screen = openReport(6);
    ASSERT_TRUE(screen);
    // Asks the export logic for the name it will use itself, so the obstacle sits exactly where
    // the CSV is to be written.
    const std::string base = ExportLogic(provider->getLogic<DiagramReportItemLogic>()).baseFileName();
    // A directory with something inside it takes the file's place, so neither writing over it nor
    // a plain removal can clear the way.
    std::filesystem::create_directories(BaseProvider::documentsPath() /
                                        OVStringUtils::sanitizeFileNameString(base + ".csv") /
                                        "in the way");
    ASSERT_TRUE(ui::testing::tap("report.export"));
    settleScreen(screen);
    EXPECT_FALSE(screen->shareSheet());
    EXPECT_FALSE(navigation->presentedViewController());
    // Exactly one alert: the failure is reported, and it is not reported twice.
    EXPECT_EQ(alerts->alerts.size(), 1u);
    EXPECT_FALSE(ActivityManager::sharedInstance().activityIsShown());

    // A delivery handing back no item: the wait view goes, and no empty sheet shows.
    ActivityManager::sharedInstance().showWaitView();
    screen->shareExportedItems({});
    ui::testing::runUntilIdle();
    EXPECT_FALSE(screen->shareSheet());
    EXPECT_FALSE(navigation->presentedViewController());
    EXPECT_FALSE(ActivityManager::sharedInstance().activityIsShown());
}

// Printing: the engine's transactions report PDF goes to the print dialog behind the wait view;
// when the dialog ends the print file is removed.
TEST_F(ReportTransactionsTest, PrintingShowsTheDialogAndRemovesThePrintFileWhenItEnds) {
    auto screen = openReport(6);
    ASSERT_TRUE(screen);
    auto controller = ui::PrintInteractionController::sharedPrintController();
    // The print controller is shared by the whole process, so jobs left from elsewhere are cleared
    // first and this test's own job at the end.
    controller->reset();
    // Shown first so that the next check proves the print path takes it down before the dialog
    // appears.
    ActivityManager::sharedInstance().showWaitView();
    screen->printButtonClick();
    EXPECT_FALSE(ActivityManager::sharedInstance().activityIsShown());
    ASSERT_TRUE(controller->isPresented());
    ASSERT_EQ(controller->jobs().size(), 1u);
    EXPECT_EQ(controller->jobs()[0].jobName, ReportPrinting::kPrintJobName);
    EXPECT_GE(controller->jobs()[0].pages, 1);
    // Built the same way as the screen's own printing, so it names the file that must exist while
    // the dialog is open and be gone once it has finished.
    const auto file = ReportPrinting(provider->getLogic<DiagramReportItemLogic>()).pdfPrintFileName();
    EXPECT_TRUE(std::filesystem::exists(file));
    // The screen is the dialog's delegate: no parent screen, and the printer's options take
    // the standard button tint on the navigation bars while they show.
    EXPECT_EQ(controller->delegate(), screen);
    EXPECT_EQ(controller->parentViewController(), nullptr);
    // The hooks are called directly, as the dialog would call them around its printer options; the
    // hide call keeps the changed appearance from reaching later tests.
    controller->printerOptionsWillShow();
    EXPECT_EQ(ui::Appearance::forClass<ui::NavigationBar>().get<std::optional<cg::Color>>(
                  "tintColor"),
              std::optional<cg::Color>(UIColorOrvane::standartButtonTintColor()));
    controller->printerOptionsWillHide();
    controller->finish(true);
    EXPECT_FALSE(std::filesystem::exists(file));
    controller->reset();
}

// The desktop's Print command reaches the screen once its rows are shown, not while it loads.
TEST_F(ReportTransactionsTest, ThePrintCommandReachesTheScreenOnceItsRowsShow) {
    auto screen = openReport(6);
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->canPrintContent());
    // The screen's own window, which is where the command looks for its target.
    auto window = screen->view()->window();
    ASSERT_TRUE(window);
    EXPECT_EQ(ui::EditCommands::printTarget(*window), screen);
    auto controller = ui::PrintInteractionController::sharedPrintController();
    controller->reset();
    ui::EditCommands::printTarget(*window)->printContent();
    EXPECT_TRUE(controller->isPresented());
    // Ends the job as not completed, so no dialog stays open for the next test.
    controller->finish(false);
    controller->reset();
    // The new load is deliberately not settled: until its rows arrive there is nothing to print,
    // and the command must be refused.
    screen->loadData();
    EXPECT_FALSE(screen->canPrintContent());
}

// MARK: Filter

class RecordingFilter : public ViewController, public ReportFilterFieldsReceiving {
public:
    // Keeps just the number of fields, which is enough to prove that the screen handed its
    // settings over.
    void setSettingsDataSource(std::vector<std::shared_ptr<FilterDataSource>> fields) override {
        received = fields.size();
    }
    std::string className() const override { return "ReportFilterViewController"; }
    size_t received = 0;
};

// Goes through the filter's life in three steps: no segue registered, opened and closed unchanged,
// then closed after a change.
TEST_F(ReportTransactionsTest, TheFilterOpensByItsSegueAndAChangedFilterReloads) {
    auto screen = openReport(6);
    ASSERT_TRUE(screen);
    // The real filter screen's segue comes back after this test, whatever way it ends.
    struct RestoreFilterSegue {
        // Read when the object is made, before the test removes the segue. The destructor also
        // runs when an assertion leaves the test early.
        bool registered = ui::Segues::contains(Screen::kFilterSegue);
        ~RestoreFilterSegue() {
            ui::Segues::remove(Screen::kFilterSegue);
            if (registered) {
                ScreensReports::registerChartScreens();
            }
        }
    } restore;
    // No filter screen registered: nothing opens and the button stays usable.
    ui::Segues::remove(Screen::kFilterSegue);
    ASSERT_TRUE(ui::testing::tap("report.filter"));
    ui::testing::runUntilIdle();
    EXPECT_TRUE(screen->filterBarButtonItem()->isEnabled());
    // No settings were remembered, so a tap that opened nothing cannot cause a reload later.
    EXPECT_FALSE(screen->filterSettings());

    std::shared_ptr<RecordingFilter> filter;
    // The factory leaves the filter it makes in the outer variable, which is how the test gets
    // hold of it after the tap.
    ui::Segues::add(Screen::kFilterSegue,
                    [&filter](const std::shared_ptr<ui::ViewController>& source)
                        -> std::shared_ptr<ui::StoryboardSegue> {
                        filter = ui::create<RecordingFilter>();
                        return std::make_shared<ui::StoryboardSegue>(Screen::kFilterSegue, source,
                                                                     filter);
                    });
    ASSERT_TRUE(ui::testing::tap("report.filter"));
    ui::testing::runUntilIdle();
    ASSERT_TRUE(filter);
    EXPECT_GT(filter->received, 0u);
    ASSERT_TRUE(screen->filterSettings());
    // One remembered setting for each key; closing the filter compares these with the current
    // values.
    EXPECT_EQ(screen->filterSettings()->size(), screen->settingsKeys().size());
    EXPECT_TRUE(screen->filterBarButtonItem()->isEnabled());
    // Closed unchanged: no reload.
    screen->filterDidClosed();
    EXPECT_FALSE(screen->isEmpty());
    // Changed: a new load at once, narrowed to the chosen category.
    screen->saveFilteSettings();
    settings->setReportsCategory({rent});
    screen->filterDidClosed();
    EXPECT_TRUE(screen->isEmpty());
    settleScreen(screen);
    // The remembered values are dropped once the filter has closed, so the next opening starts
    // with new ones.
    EXPECT_FALSE(screen->filterSettings());
    // Rent has a single entry in March, the 1200.
    ASSERT_EQ(screen->transactions().size(), 1u);
    EXPECT_DOUBLE_EQ(screen->transactions()[0].record->sum(), 1200);
}

}  // namespace
}  // namespace orv::testing

namespace orv::testing {
namespace {

// The transactions report on a phone in English, drawn with the real fonts in the light look
// theme: expense, income and transfer sections with their totals.
class ReportTransactionsPictureTest : public ReportTransactionsTest {
protected:
    // Theme and locale are set in the constructor, which gtest runs before SetUp, so the screen is
    // built with them from the start. The fixed en_US locale keeps dates and amounts in the
    // picture the same on any machine.
    ReportTransactionsPictureTest() : ReportTransactionsTest(Measurer::Drawing) {
        theme().setTheme("theme_0", lookTheme(LookTheme::Light));
        auto& colors = theme().current().colors;
        colors["placeholderColor"] = cg::Color(0.93, 0.94, 0.96);
        colors["tableViewCellSeparatorColor"] = cg::Color(0.85, 0.86, 0.88);
        colors["dateRangeFocusedTextColor"] = cg::Color::white();
        LocaleManager::shared().setLocaleService(
            std::make_shared<FixedLocaleService>(fnd::Locale("en_US")));
    }
    ~ReportTransactionsPictureTest() override {
        // The locale service is process-wide. It is withdrawn in the destructor, after TearDown,
        // so it stays in force for as long as the screen may still format texts.
        LocaleManager::shared().setLocaleService(nullptr);
    }
};

TEST_F(ReportTransactionsPictureTest, ExpenseIncomeAndTransferSections) {
    auto screen = openReport(6);
    ASSERT_TRUE(screen);
    // Set before the helper settles and draws, as the window's colour is part of the picture.
    window->setBackgroundColor(cg::Color(0.97, 0.976, 0.984));
    expectLooksAsItsPicture(screen, "TransactionsReportPhone.png");
}

// The same report on a tablet in the dark theme: the band rows' texts white or black on it.
class ReportTransactionsDarkPadPictureTest : public ReportTransactionsTest {
protected:
    ReportTransactionsDarkPadPictureTest()
        : ReportTransactionsTest(Measurer::Drawing, ui::Environment::pad()) {
        // A switch of the base fixture, set here so that it is in force before SetUp runs.
        shellLook = true;
        theme().setTheme("theme_0", lookTheme(LookTheme::Dark));
        // The column titles on the tint, as the shipped dark themes draw them.
        theme().current().colors["dateRangeFocusedTextColor"] = cg::Color::black();
        LocaleManager::shared().setLocaleService(
            std::make_shared<FixedLocaleService>(fnd::Locale("en_US")));
    }
    ~ReportTransactionsDarkPadPictureTest() override {
        // Undoes the constructor's locale so that later tests get the default service back.
        LocaleManager::shared().setLocaleService(nullptr);
    }
};

TEST_F(ReportTransactionsDarkPadPictureTest, ExpenseIncomeAndTransferSections) {
    auto screen = openReport(6);
    ASSERT_TRUE(screen);
    window->setBackgroundColor(cg::Color(0.08, 0.16, 0.13));
    // Has a picture of its own, because layout and colours both differ from the phone's.
    expectLooksAsItsPicture(screen, "TransactionsReportPadDark.png");
}

}  // namespace
}  // namespace orv::testing

namespace orv::testing {
namespace {

// The same ledger and helpers on a tablet. Tests written for the base fixture are not run again by
// deriving from it, so whatever matters on this device is stated here.
class PadReportTransactionsTest : public ReportTransactionsTest {
protected:
    PadReportTransactionsTest() : ReportTransactionsTest(Measurer::FixedWidth, ui::Environment::pad()) {}
};

// The band rows over the shipped themes on a tablet, whose wider columns lay the texts out
// anew.
TEST_F(PadReportTransactionsTest, TheRowsOnTheBandReadOnItInEveryShippedTheme) {
    const auto checked = forEachShippedTheme(
        theme(), [&](const std::string&) { expectTheBandRowsReadOnTheirBand(); });
    // As on the phone, the count shows that no theme was skipped.
    EXPECT_EQ(checked, 10u);
}

// On the tablet, as the root of its stack: titled by the report-type drop-down, the columns
// padded by 44 points, and the share sheet a popover at the export button.
TEST_F(PadReportTransactionsTest, TheTabletShowsTheDropDownAndSharesFromAPopover) {
    // Made from the registry and not tapped in the list, because the screen must be the root of
    // its stack to show the drop-down title.
    auto screen = std::dynamic_pointer_cast<Screen>(ControllerRegistry::instantiate(Screen::kClassName));
    ASSERT_TRUE(screen);
    // Chosen before the screen is shown, so the first load is already the one for this report.
    screen->setReportType(ReportType::Transactions);
    showInWindow(screen);
    settleScreen(screen);
    ASSERT_TRUE(screen->dropDownButton());
    // The title view and the button are held as different types, so their addresses are compared:
    // the title must be that very button.
    EXPECT_EQ(screen->navigationItem()->titleView().get(),
              static_cast<const void*>(screen->dropDownButton().get()));
    ASSERT_FALSE(screen->sections().empty());
    const auto& widths = screen->sections()[0]->columnWidths();
    // Same rule as on the phone, with the tablet's padding: the four columns and the padding add
    // up to the table's width.
    EXPECT_DOUBLE_EQ(widths.at(Section::kDate) + widths.at(Section::kCategory) +
                         widths.at(Section::kAccount) + widths.at(Section::kAmount) +
                         Screen::kPadColumnPadding,
                     screen->tableView()->bounds().width());

    settings->setExportType(0);
    // Calls the button's action directly; the popover must still take the export button as its
    // anchor.
    screen->exportBarButtonItemClick();
    settleScreen(screen);
    auto sheet = screen->shareSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->modalPresentationStyle(), ui::ModalPresentationStyle::Popover);
    auto popover = sheet->popoverPresentationController();
    ASSERT_TRUE(popover);
    // The popover stores its anchor under a base type, so the button is cast to that type before
    // the pointers are compared.
    EXPECT_EQ(popover->barButtonItem(),
              std::static_pointer_cast<ui::BarItemViewProvider>(screen->exportBarButtonItem()));
    EXPECT_EQ(popover->permittedArrowDirections(),
              ui::PopoverArrowDirections::Up | ui::PopoverArrowDirections::Down);
    EXPECT_EQ(window->tintColor(), UIColorOrvane::standartButtonTintColor());
    // Closes the popover and lets the dismissal finish before the fixture is torn down.
    navigation->dismissViewControllerAnimated(false, nullptr);
    ui::testing::runUntilIdle();
}

}  // namespace
}  // namespace orv::testing
