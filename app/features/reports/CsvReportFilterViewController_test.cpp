/*
 * Drives the report filter screen the way a user does and compares three things: the text its rows
 * show, the values held in the settings and the number of filter notices posted. A row is known by
 * its kind, a number at the end of its accessibility identifier, and the helpers below find, read
 * or tap rows by that number instead of by position. The usual path is to write settings, show the
 * screen, open a picker from a row, tap in it and return. The screen has to be shown before a
 * helper is used, because they all work on the current one.
 */
#include "app/features/reports/CsvReportFilterViewController.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/ledger/transactions/TransactionTypeLogic.h"
#include "app/core/model/TransactionType.h"
#include "app/features/reports/CsvFilterDataSource.h"
#include "app/features/reports/ReportViews.h"
#include "app/features/reports/testing/CsvFilterTestFixture.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

namespace orv::testing {
namespace {

using Keys = ProfileSettingsKeys;

// Adds row access by kind to the shared fixture. The order of the rows changes with the report
// type and with sharing, so a test that used fixed positions would read the wrong row.
class CsvReportFilterTest : public CsvFilterTest {
protected:
    std::vector<int64_t> rowKinds() {
        std::vector<int64_t> kinds;
        auto table = filterScreen->tableView();
        for (int64_t row = 0; row < table->numberOfRowsInSection(0); ++row) {
            auto cell = table->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0));
            const std::string id = cell ? cell->accessibilityIdentifier() : "";
            // The prefix "csvFilter.row." is 14 characters long, so "csvFilter.row.6" gives 6. A
            // missing cell or a foreign identifier gives -1, which keeps its place in the list and
            // makes the comparison fail there instead of hiding the row.
            kinds.push_back(id.rfind("csvFilter.row.", 0) == 0 ? std::stoll(id.substr(14)) : -1);
        }
        return kinds;
    }

    // The value text the row of a kind shows.
    std::string valueOf(int64_t kind) {
        auto table = filterScreen->tableView();
        for (int64_t row = 0; row < table->numberOfRowsInSection(0); ++row) {
            // A row whose cell is of another class is passed over, since it has no filter text to
            // read.
            auto cell = std::dynamic_pointer_cast<ReportFilterViewCell>(
                table->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0)));
            // The whole identifier is compared, so a kind that is merely the start of a longer
            // number does not match.
            if (cell && cell->accessibilityIdentifier() == "csvFilter.row." + std::to_string(kind)) {
                return cell->filterTextLabel()->text();
            }
        }
        // Differs from the empty string on purpose: some cases expect a row with empty text, and a
        // row that is absent must not pass for one.
        return "<no row>";
    }

    // Taps the row of a kind and answers the picker it pushed.
    template <typename Picker>
    std::shared_ptr<Picker> openRow(int64_t kind) {
        // This is EXPECT and not ASSERT because ASSERT needs a function that returns void. The
        // test goes on after a failed tap, so callers check the returned picker before they use
        // it.
        EXPECT_TRUE(ui::testing::tap("csvFilter.row." + std::to_string(kind)));
        return topAs<Picker>();
    }
};

// The rows of each report type, with and without a shared profile.
TEST_F(CsvReportFilterTest, RowsByReportTypeAndSharing) {
    struct Case {
        ReportType type;
        bool shared;
        std::vector<int64_t> kinds;
    };
    // Six rows, 1, 4, 5, 3, 0 and 2, are common to these cases. Sharing appends 8, and the
    // report's own row comes last: 6 for income and expense, 7 for transactions. A shared
    // transactions report therefore reads 1, 4, 5, 3, 0, 2, 8, 7.
    const std::vector<Case> cases = {
        {ReportType::IncomeExpense, false, {1, 4, 5, 3, 0, 2, 6}},    {ReportType::IncomeExpense, true, {1, 4, 5, 3, 0, 2, 8, 6}},
        {ReportType::Transactions, false, {1, 4, 5, 3, 0, 2, 7}},    {ReportType::Transactions, true, {1, 4, 5, 3, 0, 2, 8, 7}},
        {ReportType::None, false, {1, 4, 5, 3, 0, 2}},       {ReportType::None, true, {1, 4, 5, 3, 0, 2, 8}},
        {ReportType::CashFlow, false, {1, 4, 5, 3, 0, 2}},       {ReportType::NetWorth, true, {1, 4, 5, 3, 0, 2, 8}},
        {ReportType::PlannedTransactions, false, {1, 4, 5, 3, 0, 2}},
    };
    for (const auto& c : cases) {
        // Names the case in a failure message, which would otherwise point to the same line for
        // all of them.
        SCOPED_TRACE(std::to_string(storedValue(c.type)) + (c.shared ? " shared" : ""));
        setProfileShared(c.shared);
        showFilterScreen(c.type);
        EXPECT_EQ(rowKinds(), c.kinds);
        // The screen's own list and the cells on display must agree, so a row that is listed but
        // drawn as another kind is caught.
        EXPECT_EQ(filterScreen->items(), c.kinds);
        EXPECT_EQ(filterScreen->tableView()->numberOfSections(), 2);
        // The second section exists but holds no rows.
        EXPECT_EQ(filterScreen->tableView()->numberOfRowsInSection(1), 0);
    }
}

// What each row reads for what the settings hold; "all" for a full record list is decided by
// the table's row count, which plain SQL gives too.
TEST_F(CsvReportFilterTest, RowTextsFollowTheSettings) {
    auto ann = addPayee("Ann");
    auto bob = addPayee("Bob");
    auto cid = addPayee("Cid");
    auto work = addClass("Work");
    auto home = addClass("Home");
    // The "every payee" case stores exactly three keys and expects "all", so a further payee in
    // the profile would turn its text into "several".
    ASSERT_EQ(scalarSQL("SELECT count(*) FROM payee"), 3);
    const std::string all = localizedText("FiltrTypeAllTitle");
    const std::string several = localizedText("SeveralTitle");
    auto types = provider->getLogic<TransactionTypeLogic>()->getTransactionTypes();
    // The "seven types" case relies on this being the full list, and "two types" takes the first
    // two entries.
    ASSERT_EQ(types.size(), 7u);
    struct Case {
        std::string name;
        std::function<void()> store;
        int64_t kind;
        std::string text;
    };
    // The settings are not cleared between cases. That works because a case reads the row whose
    // setting it has just written, so values left by earlier cases do not matter. Two entries pin
    // down fallbacks: an unknown cleared value of 7 reads as empty text, and grouping by user
    // reads as category while the profile is not shared.
    const std::vector<Case> cases = {
        {"no payee", [&] { settings->setReportsPayee({}); }, 2, all},
        {"one payee", [&] { settings->setReportsPayee({bob}); }, 2, "Bob"},
        {"two payees", [&] { settings->setReportsPayee({bob, ann}); }, 2, several},
        {"every payee", [&] { settings->setReportsPayee({bob, ann, cid}); }, 2, all},
        {"both classes", [&] { settings->setReportsClassType({work, home}); }, 0, all},
        {"one account", [&] { settings->setReportsCashFlow({cardA}); }, 1, "Card A"},
        {"two accounts", [&] { settings->setReportsCashFlow({cardA, cardB}); }, 1, several},
        {"one category", [&] { settings->setReportsCategory({food}); }, 4, "Food"},
        {"every category", [&] { settings->setReportsCategory({food, rent, salary}); }, 4,
         scalarSQL("SELECT count(*) FROM category") == 3 ? all : several},
        {"two types", [&] { settings->setReportsTransactionType({types[0], types[1]}); }, 3,
         several},
        {"seven types", [&] { settings->setReportsTransactionType(types); }, 3, all},
        {"cleared 0", [&] { settings->setReportsClearedType(0); }, 5, all},
        {"cleared 1", [&] { settings->setReportsClearedType(1); }, 5,
         localizedText("IsClearedCellTitle")},
        {"cleared 2", [&] { settings->setReportsClearedType(2); }, 5,
         localizedText("ReportTransactionClearedOffName")},
        {"cleared 7", [&] { settings->setReportsClearedType(7); }, 5, ""},
        {"group 0", [&] { settings->setReportsGroup(ReportGrouping::Category); }, 6, localizedText("CategoryTypeName")},
        {"group 1", [&] { settings->setReportsGroup(ReportGrouping::Payee); }, 6, localizedText("PayeeTitle")},
        {"group 2", [&] { settings->setReportsGroup(ReportGrouping::Class); }, 6, localizedText("ClassTypeName")},
        {"group 3 unshared", [&] { settings->setReportsGroup(ReportGrouping::User); }, 6,
         localizedText("CategoryTypeName")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.store();
        // Row 6 belongs to the income and expense report alone, so the grouping cases need that
        // type. The other kinds are read on a transactions report.
        showFilterScreen(c.kind == 6 ? ReportType::IncomeExpense : ReportType::Transactions);
        EXPECT_EQ(valueOf(c.kind), c.text);
    }
    // Two accounts read "several" even when they are all the report's accounts.
    ASSERT_EQ(scalarSQL("SELECT count(*) FROM balance WHERE isDeleted = 0 AND balanceType = 1"), 2);
    settings->setFutureBalanceArray({cardA, cardB});
    showFilterScreen(ReportType::CashFlow);
    EXPECT_EQ(valueOf(1), several);
    // A stored 2 has no format name, and its row is expected to be empty instead of falling back
    // to one of the others.
    const std::vector<std::pair<int64_t, std::string>> formats = {
        {0, "CSV"}, {1, "QIF"}, {2, ""}, {3, "PDF"}};
    for (const auto& [stored, text] : formats) {
        settings->setExportType(stored);
        showFilterScreen(ReportType::Transactions);
        EXPECT_EQ(valueOf(7), text) << stored;
    }
}

// The grouping and export lists: positions against stored values both ways, the ticked row, and
// what a choice stores.
TEST_F(CsvReportFilterTest, GroupingAndExportListsMapPositionsToStoredValues) {
    // One round through a list: "stored" is written first, "ticked" is the position that must then
    // be marked (-1 for none), "choose" is the position tapped and "storedAfter" is what the
    // setting must hold afterwards.
    struct Case {
        ReportType reportType;
        int64_t kind;
        bool shared;
        std::function<void(int64_t)> store;
        std::function<int64_t()> read;
        int64_t stored;
        std::vector<std::string> items;
        int64_t ticked;
        int64_t choose;
        int64_t storedAfter;
    };
    // Grouping is an enum and the export type a plain number. These wrappers give both the same
    // int64_t signature, so one loop can run the two lists.
    auto group = [this](int64_t v) { settings->setReportsGroup(reportGroupingFromStored(v)); };
    auto readGroup = [this] { return storedValue(settings->reportsGroup()); };
    auto format = [this](int64_t v) { settings->setExportType(v); };
    auto readFormat = [this] { return settings->exportType(); };
    // List order is not stored order: category, class and payee stand at positions 0, 1 and 2 but
    // are stored as 0, 2 and 1.
    const std::vector<std::string> three = {localizedText("CategoryTypeName"),
                                            localizedText("ClassTypeName"),
                                            localizedText("PayeeTitle")};
    // The user entry goes last, so the other three keep their positions whether or not the profile
    // is shared.
    std::vector<std::string> four = three;
    four.push_back(localizedText("TransactionOwnerUserTitle"));
    // Positions 0, 1 and 2 are stored as 3, 0 and 1.
    const std::vector<std::string> formats = {"PDF", "CSV", "QIF"};
    // In the second case a stored 1 ticks position 2, payee, and tapping position 1, class, stores
    // 2. The last case starts from a stored 2, which matches no format, so nothing is ticked, yet
    // a choice still stores normally.
    const std::vector<Case> cases = {
        {ReportType::IncomeExpense, 6, false, group, readGroup, 0, three, 0, 2, 1},
        {ReportType::IncomeExpense, 6, false, group, readGroup, 1, three, 2, 1, 2},
        {ReportType::IncomeExpense, 6, false, group, readGroup, 2, three, 1, 0, 0},
        {ReportType::IncomeExpense, 6, true, group, readGroup, 3, four, 3, 2, 1},
        {ReportType::IncomeExpense, 6, true, group, readGroup, 1, four, 2, 3, 3},
        {ReportType::Transactions, 7, false, format, readFormat, 3, formats, 0, 1, 0},
        {ReportType::Transactions, 7, false, format, readFormat, 0, formats, 1, 2, 1},
        {ReportType::Transactions, 7, false, format, readFormat, 1, formats, 2, 0, 3},
        {ReportType::Transactions, 7, false, format, readFormat, 2, formats, -1, 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " stored " + std::to_string(c.stored));
        setProfileShared(c.shared);
        c.store(c.stored);
        showFilterScreen(c.reportType);
        auto list = openRow<CsvGuidFilterListViewController>(c.kind);
        ASSERT_TRUE(list);
        EXPECT_EQ(list->items(), c.items);
        EXPECT_EQ(list->selectedItemIndex(), c.ticked);
        // These lists are made of fixed texts, so they have neither a data source nor an "all"
        // row.
        EXPECT_FALSE(list->filterDataSource());
        EXPECT_FALSE(list->showAllCell());
        // Taken after the setup has written its own value, so the difference below counts the
        // notices of the tap alone.
        const int before = filterNotices;
        if (c.kind == 7) {
            // The formats are named by their place, so the host can choose one: tapped by id.
            for (size_t i = 0; i < c.items.size(); ++i) {
                auto row = std::dynamic_pointer_cast<ui::TableViewCell>(
                    ui::testing::findView("export.format." + std::to_string(i)));
                ASSERT_TRUE(row && row->textLabel()) << i;
                EXPECT_EQ(row->textLabel()->text(), c.items[i]);
            }
            ASSERT_TRUE(ui::testing::tap("export.format." + std::to_string(c.choose)));
        } else {
            // The entries are in section 1. With no "all" row ahead of them, the row number equals
            // the position, unlike in the payee list, where the first payee is at row 1.
            ASSERT_TRUE(
                ui::testing::tapRow(list->tableView(), ui::IndexPath::forRow(c.choose, 1)));
        }
        EXPECT_EQ(c.read(), c.storedAfter);
        EXPECT_EQ(filterNotices - before, 1);
        // A single tap both stores the choice and returns to the filter screen, so no pop is
        // needed here.
        EXPECT_EQ(topAs<CsvReportFilterViewController>(), filterScreen);
    }
    // The mappings themselves, past their ends too.
    for (int64_t stored = 0; stored < 4; ++stored) {
        // Going from stored value to position and back must give the same value, for example 1 to
        // 2 to 1. This fails if two stored values share a position.
        EXPECT_EQ(CsvReportFilterViewController::groupStoredForPosition(
                      CsvReportFilterViewController::groupPositionForStored(stored)),
                  stored);
    }
    // There are four groupings and three formats, so 4 and 3 are the first values past the end.
    // Both must give -1.
    EXPECT_EQ(CsvReportFilterViewController::groupPositionForStored(4), -1);
    EXPECT_EQ(CsvReportFilterViewController::exportStoredForPosition(3), -1);
}

// The income and expense report's filter: two payees, grouping by payee and one expense
// category picked through the screens; the store then holds exactly these, and every write
// posted the filter notice.
TEST_F(CsvReportFilterTest, PickingPayeesGroupingAndOneCategoryStoresExactlyThem) {
    addPayee("Ann");
    addPayee("Bob");
    addPayee("Cid");
    showFilterScreen(ReportType::IncomeExpense);
    // With nothing filtered yet there is nothing to reset.
    EXPECT_FALSE(filterScreen->resetButton()->isEnabled());
    int writes = 0;
    // Compares the running total, not a difference, so a surplus notice from any step shows up at
    // the next check. It relies on the count being zero before the first tap.
    auto expectNotices = [&](int added) {
        writes += added;
        EXPECT_EQ(filterNotices, writes);
    };

    auto payees = openRow<CsvGuidFilterListViewController>(2);
    ASSERT_TRUE(payees);
    EXPECT_EQ(payees->title(), localizedText("PayeeTitle"));
    EXPECT_EQ(payees->itemClass(), "Payee");
    EXPECT_EQ(payees->reportType(), ReportType::IncomeExpense);
    // The covered table ignores touches while a picker is open, which keeps a second tap from
    // pushing another one. It must react again after the pop.
    EXPECT_FALSE(filterScreen->tableView()->isUserInteractionEnabled());
    // Everything off, then Ann and Cid on.
    ASSERT_TRUE(ui::testing::tapRow(payees->tableView(), ui::IndexPath::forRow(0, 1)));
    expectNotices(1);
    ASSERT_TRUE(ui::testing::tapRow(payees->tableView(), ui::IndexPath::forRow(1, 1)));
    expectNotices(1);
    ASSERT_TRUE(ui::testing::tapRow(payees->tableView(), ui::IndexPath::forRow(3, 1)));
    expectNotices(1);
    popAndSettle();
    EXPECT_TRUE(filterScreen->tableView()->isUserInteractionEnabled());
    EXPECT_EQ(valueOf(2), localizedText("SeveralTitle"));

    auto grouping = openRow<CsvGuidFilterListViewController>(6);
    ASSERT_TRUE(grouping);
    // Position 2 in the unshared grouping list is payee. This list closes itself on a choice,
    // while the payee and category pickers stay open for more taps and have to be popped.
    ASSERT_TRUE(ui::testing::tapRow(grouping->tableView(), ui::IndexPath::forRow(2, 1)));
    expectNotices(1);
    ASSERT_EQ(topAs<CsvReportFilterViewController>(), filterScreen);
    EXPECT_EQ(valueOf(6), localizedText("PayeeTitle"));

    auto categories = openRow<CsvFilterCategoryViewController>(4);
    ASSERT_TRUE(categories);
    EXPECT_TRUE(categories->showSelectAllCell());
    EXPECT_EQ(categories->title(), localizedText("CategoryTypeName"));
    // Everything off, then "Food" (expense, first after the "all" row) on.
    ASSERT_TRUE(ui::testing::tapRow(categories->tableView(), ui::IndexPath::forRow(0, 0)));
    expectNotices(1);
    ASSERT_TRUE(ui::testing::tapRow(categories->tableView(), ui::IndexPath::forRow(1, 0)));
    expectNotices(1);
    popAndSettle();
    EXPECT_EQ(valueOf(4), "Food");

    // The store against the profile's rows.
    EXPECT_EQ(storedKeys(Keys::kReportsPayee),
              keysBySQL("SELECT primaryKey FROM payee WHERE name IN ('Ann', 'Cid') ORDER BY name"));
    EXPECT_EQ(settings->reportsGroup(), ReportGrouping::Payee);
    EXPECT_EQ(storedKeys(Keys::kReportsCategory),
              keysBySQL("SELECT primaryKey FROM category WHERE name = 'Food'"));
    // Filters that no picker touched must still read "null", which shows that the writes above did
    // not spill into neighbouring settings.
    for (const auto* untouched : {&Keys::kReportsClassType, &Keys::kReportsCashFlow,
                                  &Keys::kReportsTransactionType, &Keys::kReportsUser}) {
        EXPECT_EQ(storedKeys(*untouched), "null") << untouched->name;
    }
    EXPECT_EQ(settings->reportsClearedType(), 0);
    EXPECT_TRUE(filterScreen->resetButton()->isEnabled());
}

// Reset asks first, then clears the report's filter: every row reads its no-filter value and the
// button turns off.
TEST_F(CsvReportFilterTest, ResetClearsTheReportsFilter) {
    auto ann = addPayee("Ann");
    addPayee("Bob");
    settings->setReportsPayee({ann});
    settings->setReportsClearedType(2);
    settings->setReportsCategory({food});
    showFilterScreen(ReportType::Transactions);
    ASSERT_TRUE(filterScreen->resetButton()->isEnabled());
    ASSERT_TRUE(ui::testing::tap("csvFilter.reset"));
    // Lets the presentation finish, since the sheet is looked up on the screen right after.
    ui::testing::runUntilIdle();
    auto sheet =
        std::dynamic_pointer_cast<ui::AlertController>(filterScreen->presentedViewController());
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->actions().size(), 2u);
    EXPECT_EQ(sheet->actions()[0]->title(), localizedText("ResetButtonTitle"));
    EXPECT_EQ(sheet->actions()[1]->style(), ui::AlertActionStyle::Cancel);
    // Closing the sheet without choosing must leave the filter alone. The reset itself is then
    // called directly, not through the sheet's action.
    sheet->dismissViewControllerAnimated(false, nullptr);
    ui::testing::runUntilIdle();
    EXPECT_EQ(valueOf(2), "Ann") << "nothing happens before the choice";
    filterScreen->resetFilter();
    const std::string all = localizedText("FiltrTypeAllTitle");
    // Row 7 is left out because it names an export format and has no "all" text.
    for (int64_t kind : {1, 4, 5, 3, 0, 2}) {
        EXPECT_EQ(valueOf(kind), all) << kind;
    }
    EXPECT_FALSE(filterScreen->resetButton()->isEnabled());
}

// Another writer changes the filter while a picker covers the screen: the screen shows the
// stored values when it comes back, and the picker's own writes keep what the other wrote.
TEST_F(CsvReportFilterTest, ASecondWriterWhileAPickerIsOpenShowsOnReturn) {
    auto ann = addPayee("Ann");
    addPayee("Bob");
    showFilterScreen(ReportType::Transactions);
    auto list = openRow<CsvGuidFilterListViewController>(2);
    ASSERT_TRUE(list);
    // Written after the list was opened, so neither the list nor the covered screen has seen these
    // values when the tap below stores the payees.
    settings->setReportsClearedType(2);
    settings->setReportsCategory({rent});
    // Row 2 is Bob, after the "all" row and Ann. All payees start out selected, so this tap turns
    // Bob off and leaves Ann as the one stored key.
    ASSERT_TRUE(ui::testing::tapRow(list->tableView(), ui::IndexPath::forRow(2, 1)));
    popAndSettle();
    EXPECT_EQ(valueOf(5), localizedText("ReportTransactionClearedOffName"));
    EXPECT_EQ(valueOf(4), "Rent");
    EXPECT_EQ(valueOf(2), "Ann");
    EXPECT_EQ(storedKeys(Keys::kReportsPayee), "[" + ann->primaryKey() + "]");
    EXPECT_EQ(storedKeys(Keys::kReportsCategory), "[" + rent->primaryKey() + "]");
}

// A payee removed from the profile while its list is open: the stored key of the gone payee is
// dropped when the filter is read again, so the row and a new list show the remaining ones.
TEST_F(CsvReportFilterTest, APayeeRemovedWhileItsListIsOpenIsDroppedOnReading) {
    auto ann = addPayee("Ann");
    auto bob = addPayee("Bob");
    auto cid = addPayee("Cid");
    showFilterScreen(ReportType::Transactions);
    auto list = openRow<CsvGuidFilterListViewController>(2);
    ASSERT_TRUE(list);
    // The row is deleted with SQL behind the open list, which was built with three payees.
    ASSERT_EQ(provider->executeSQL("DELETE FROM `payee` WHERE primaryKey = '" + bob->primaryKey() +
                                   "'"),
              101);
    provider->clearAllObjects();
    // Ann off: Bob and Cid are stored, Bob no longer exists.
    ASSERT_TRUE(ui::testing::tapRow(list->tableView(), ui::IndexPath::forRow(1, 1)));
    popAndSettle();
    // Two keys are stored but one still finds a payee, so the row shows that name and not
    // "several".
    EXPECT_EQ(valueOf(2), "Cid");
    // A fresh data source sees the two payees that are left: Ann at index 0, switched off above,
    // and Cid at index 1, still selected.
    auto reread = CsvPayeeFilterDataSource::initWithReportType(ReportType::Transactions);
    EXPECT_EQ(reread->numberOfItems(), 2);
    EXPECT_FALSE(reread->isItemAtIndexSelected(0));
    EXPECT_TRUE(reread->isItemAtIndexSelected(1));
    (void)ann;
    (void)cid;
}

}  // namespace
}  // namespace orv::testing
