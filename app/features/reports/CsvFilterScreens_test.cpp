#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/core/model/TransactionType.h"
#include "app/features/lists/guides/FilterCategoryTableViewCell.h"
#include "app/features/reports/ReportViews.h"
#include "app/features/reports/testing/CsvFilterTestFixture.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

namespace orv::testing {
namespace {

using Keys = ProfileSettingsKeys;

// The value list's rows as "text" or "text*" for a ticked row, by section.
std::vector<std::vector<std::string>> listRows(CsvGuidFilterListViewController& list) {
    // The outer index is the table section: 0 holds the switch rows, 1 the values. A section
    // without rows still adds an empty vector, which is why expected values look like {{}, {...},
    // {}}.
    std::vector<std::vector<std::string>> sections;
    auto table = list.tableView();
    for (int64_t section = 0; section < table->numberOfSections(); ++section) {
        std::vector<std::string> rows;
        for (int64_t row = 0; row < table->numberOfRowsInSection(section); ++row) {
            auto cell = table->cellForRowAtIndexPath(ui::IndexPath::forRow(row, section));
            // The placeholder keeps later rows at their index, so a missing cell shows up as one
            // wrong entry and not as a shifted list.
            if (!cell) {
                rows.push_back("?");
                continue;
            }
            std::string text = cell->textLabel() ? cell->textLabel()->text() : "";
            // The tick is told by its identifier, because a row may carry another accessory view
            // that does not mean it is selected.
            const bool ticked = cell->accessoryView() &&
                                cell->accessoryView()->accessibilityIdentifier() ==
                                    "valueList.checkMark";
            rows.push_back(text + (ticked ? "*" : ""));
        }
        sections.push_back(rows);
    }
    return sections;
}

class CsvFilterScreensTest : public CsvFilterTest {
protected:
    void SetUp() override {
        CsvFilterTest::SetUp();
        // A fatal assertion leaves only the function it stands in, so a failure in the parent's
        // SetUp still returns here and has to be checked before its objects are used.
        if (HasFatalFailure()) {
            return;
        }
        // Tests compare the top screen with this very object to prove that a list went back.
        base = ui::create<StandInReport>("BaseScreen");
        showInWindow(base);
        ui::testing::runUntilIdle();
    }

    // A value list set up by `setUp`, pushed over the base screen.
    std::shared_ptr<CsvGuidFilterListViewController> pushList(
        const std::function<void(CsvGuidFilterListViewController&)>& setUp) {
        // The list is configured before it is pushed, so its first showing already uses the mode,
        // class and handlers the test asked for.
        auto list = CsvGuidFilterListViewController::instantiate();
        setUp(*list);
        navigation->pushViewController(list, false);
        auto shown = topAs<CsvGuidFilterListViewController>();
        // A fatal ASSERT needs a function returning void; this one returns the list, so the check
        // can only be an EXPECT.
        EXPECT_EQ(shown, list);
        return list;
    }

    // The picker's counterpart of pushList: configured first, then pushed without animation and
    // checked to be on top.
    std::shared_ptr<CsvFilterCategoryViewController> pushPicker(
        const std::function<void(CsvFilterCategoryViewController&)>& setUp) {
        auto picker = CsvFilterCategoryViewController::instantiate();
        setUp(*picker);
        navigation->pushViewController(picker, false);
        EXPECT_EQ(topAs<CsvFilterCategoryViewController>(), picker);
        return picker;
    }

    // Pops until the root alone is left. It does nothing when a tap has already sent the screen
    // back, so cases can call it either way.
    void backToBase() {
        while (navigation->viewControllers().size() > 1) {
            popAndSettle();
        }
    }

    // Root of the navigation stack for the whole test; compared by pointer, not by type alone.
    std::shared_ptr<StandInReport> base;
};

// MARK: Value list

// The rows of each mode: the switch rows of account lists, the extra rows of the mapping modes,
// ticks only where a selection is shown.
TEST_F(CsvFilterScreensTest, ValueListRowsByMode) {
    addClass("Home");
    addClass("Work");
    // The payees are added out of alphabetical order on purpose of the comparison below, which
    // sorts record rows before it looks at them.
    addPayee("Cid");
    addPayee("Ann");
    addPayee("Bob");
    // With this off, a hidden account brings in its switch row but no record: "Old card" is
    // missing from the expected rows of all four hidden-account cases.
    settings->setReportsShowHiddenAccounts(false);
    const std::string all = localizedText("FiltrTypeAllTitle");
    const std::string merge = localizedText("MergeDataTitle");
    const std::string hidden = localizedText("HiddenAccountsTitle");
    struct Case {
        std::string name;
        // The hidden account is never removed once added, so cases with true must stay behind
        // those with false; an account case placed after them would gain a switch row.
        bool hiddenAccount;
        std::function<void(CsvGuidFilterListViewController&)> setUp;
        std::vector<std::vector<std::string>> rows;
    };
    // Returns a set-up function. It captures by value because it is stored in the table and runs
    // long after this call has ended.
    auto records = [](ReportType type, std::string itemClass) {
        return [type, itemClass](CsvGuidFilterListViewController& list) {
            list.setShowAllCell(true);
            list.setReportType(type);
            list.setItemClass(itemClass);
        };
    };
    // Each expected value lists the switch section, the value section and an empty last section.
    // The account cases show the differences between reports: the merge row belongs to the future
    // balance alone, income and expense offers no hidden-accounts switch even when such an account
    // exists, and "Loan" appears for net worth but not for the other three.
    const std::vector<Case> cases = {
        {"two classes", false, records(ReportType::IncomeExpense, "ClassType"), {{}, {all + "*", "Home*", "Work*"}, {}}},
        {"payee mapping", false,
         [](CsvGuidFilterListViewController& list) {
             // Without a report type the first row is the create-new row, although setShowAllCell
             // is on, and no record is ticked.
             list.setReportType(ReportType::None);
             list.setShowCreateNewCell(true);
             list.setShowAllCell(true);
             list.setItemClass("Payee");
             list.setShowNotUsedCell(true);
         },
         {{},
          {localizedText("CreateNewTitle"), localizedText("CsvPrameterNotUseRecord"), "Ann", "Bob",
           "Cid"},
          {}}},
        {"class mapping without not-used", false,
         [](CsvGuidFilterListViewController& list) {
             // The not-used row is left out here, so the records start at row 1 and not at row 2
             // as in the case above.
             list.setReportType(ReportType::None);
             list.setShowCreateNewCell(true);
             list.setShowAllCell(true);
             list.setItemClass("ClassType");
         },
         {{}, {localizedText("CreateNewTitle"), "Home", "Work"}, {}}},
        {"fixed choice", false,
         [](CsvGuidFilterListViewController& list) {
             // Fixed texts need no item class and keep the order given. Index 1 counts from zero,
             // so "CSV" has the tick.
             list.setItems({"PDF", "CSV", "QIF"});
             list.setSelectedItemIndex(1);
         },
         {{}, {"PDF", "CSV*", "QIF"}, {}}},
        {"fixed choice, none ticked", false,
         [](CsvGuidFilterListViewController& list) {
             // An index of -1 matches no row and leaves all three unticked.
             list.setItems({"PDF", "CSV", "QIF"});
             list.setSelectedItemIndex(-1);
         },
         {{}, {"PDF", "CSV", "QIF"}, {}}},
        {"unknown class: the texts only", false,
         [](CsvGuidFilterListViewController& list) {
             // This class gives the list no records here, and setShowAllCell is not called either,
             // so even the value section is empty.
             list.setReportType(ReportType::IncomeExpense);
             list.setItemClass("Categories");
         },
         {{}, {}, {}}},
        {"future balance", false, records(ReportType::FutureBalance, "Balance"),
         {{merge}, {all + "*", "Card A*", "Card B*", "Cash*"}, {}}},
        {"cash flow", false, records(ReportType::CashFlow, "Balance"), {{}, {all + "*", "Card A*", "Card B*", "Cash*"}, {}}},
        {"future balance, hidden accounts", true, records(ReportType::FutureBalance, "Balance"),
         {{merge, hidden}, {all + "*", "Card A*", "Card B*", "Cash*"}, {}}},
        {"cash flow, hidden accounts", true, records(ReportType::CashFlow, "Balance"),
         {{hidden}, {all + "*", "Card A*", "Card B*", "Cash*"}, {}}},
        {"net worth, hidden accounts", true, records(ReportType::NetWorth, "Balance"),
         {{hidden}, {all + "*", "Card A*", "Card B*", "Cash*", "Loan*"}, {}}},
        {"income and expense, hidden accounts", true, records(ReportType::IncomeExpense, "Balance"),
         {{}, {all + "*", "Card A*", "Card B*", "Cash*"}, {}}},
    };
    // Four cases need the hidden account, but it may be added just once, or the store would hold
    // several.
    bool hiddenAdded = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.hiddenAccount && !hiddenAdded) {
            addAccount("Old card", 1, true);
            hiddenAdded = true;
        }
        auto list = pushList(c.setUp);
        auto rows = listRows(*list);
        // Record rows are compared by name: the store's order does not matter here.
        const size_t extra = (list->showAllCell() ? 1 : 0) + (list->showNotUsedCell() ? 1 : 0);
        // The leading rows keep their place and only the records are sorted. For the payee mapping
        // extra is 1 + 1 = 2, so "Ann", "Bob" and "Cid" are sorted from index 2. The size check
        // keeps the start iterator inside the vector, and fixed texts have no data source, so
        // their order is compared as it is.
        if (list->filterDataSource() && rows.size() > 1 && rows[1].size() > extra) {
            std::sort(rows[1].begin() + static_cast<std::ptrdiff_t>(extra), rows[1].end());
        }
        EXPECT_EQ(rows, c.rows);
        backToBase();
    }
}

// The mapping modes hand over the tapped value and go back, with or without a handler.
TEST_F(CsvFilterScreensTest, ValueListMappingTapsHandOverAndGoBack) {
    addPayee("Ann");
    addPayee("Bob");
    auto mappingPayees = [](CsvGuidFilterListViewController& list) {
        list.setReportType(ReportType::None);
        list.setShowCreateNewCell(true);
        list.setShowAllCell(true);
        list.setItemClass("Payee");
        list.setShowNotUsedCell(true);
    };
    // What was handed over is flattened to a string, so the three kinds of value can be compared
    // in one way.
    struct Case {
        std::string name;
        std::function<void(CsvGuidFilterListViewController&)> setUp;
        int64_t row;
        std::string expected;  // "nothing", "text:<t>" or "record:<name>"
    };
    const std::vector<Case> cases = {
        {"create new", mappingPayees, 0, "text:"},
        {"not used", mappingPayees, 1, "nothing"},
        {"first payee", mappingPayees, 2, "record:Ann"},
        {"second payee", mappingPayees, 3, "record:Bob"},
        {"first transaction type", [](CsvGuidFilterListViewController& list) {
             // The import mode has no leading rows: row 0 is already the first transaction type.
             list.setReportType(ReportType::None);
             list.setShowForCsvImport(true);
             list.setItemClass("TransactionType");
         },
         0, "record:type0"},
        {"texts replace the records", [](CsvGuidFilterListViewController& list) {
             list.setReportType(ReportType::None);
             list.setShowForCsvImport(true);
             // Texts win over the class set after them. "Ann" and "Bob" are in the store, yet row
             // 1 hands over "second".
             list.setItems({"first", "second"});
             list.setItemClass("Payee");
         },
         1, "text:second"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh vector for each case, compared with a vector of one entry, proves that the
        // handler ran exactly once.
        std::vector<std::string> handed;
        auto list = pushList([&](CsvGuidFilterListViewController& made) {
            c.setUp(made);
            made.setReturnValueHandler([&handed](const CsvPickedValue& value) {
                // The empty and text alternatives are ruled out first, since std::get throws when
                // the variant holds something other than the object pointer.
                if (std::holds_alternative<std::monostate>(value)) {
                    handed.push_back("nothing");
                } else if (const auto* text = std::get_if<std::string>(&value)) {
                    handed.push_back("text:" + *text);
                } else if (auto type = std::dynamic_pointer_cast<TransactionType>(
                               std::get<fnd::ObjectPtr>(value))) {
                    // A transaction type is named by its identifier, while guide objects below are
                    // named by their name.
                    handed.push_back("record:type" + std::to_string(type->identifier()));
                } else if (auto guide = std::dynamic_pointer_cast<BaseGuideObject>(
                               std::get<fnd::ObjectPtr>(value))) {
                    handed.push_back("record:" + guide->name());
                }
            });
        });
        // Values are in section 1, so the row numbers of the cases count from the first value row,
        // leading rows included.
        ASSERT_TRUE(ui::testing::tapRow(list->tableView(), ui::IndexPath::forRow(c.row, 1)));
        ui::testing::runUntilIdle();
        EXPECT_EQ(handed, std::vector<std::string>{c.expected});
        EXPECT_EQ(topAs<StandInReport>(), base) << "the list went back";
        backToBase();
    }
    // Without a handler the create-new list still goes back; nothing is stored.
    auto list = pushList(mappingPayees);
    // Row 2 is the first payee, behind the create-new and not-used rows.
    ASSERT_TRUE(ui::testing::tapRow(list->tableView(), ui::IndexPath::forRow(2, 1)));
    EXPECT_EQ(topAs<StandInReport>(), base);
    // "null" means that the key was never written; "[]" would mean that an empty selection had
    // been saved.
    EXPECT_EQ(storedKeys(Keys::kReportsPayee), "null");
}

// Record filter taps go to the value source, which stores them at once; a fixed choice hands
// the row to its handler and goes back without toggling anything.
TEST_F(CsvFilterScreensTest, ValueListRecordTapsStoreAndFixedChoicesCallTheirHandler) {
    auto home = addClass("Home");
    addClass("Work");
    auto list = pushList([](CsvGuidFilterListViewController& made) {
        made.setShowAllCell(true);
        made.setReportType(ReportType::IncomeExpense);
        made.setItemClass("ClassType");
    });
    // Later checks use the difference from this count, so notices raised by the set-up do not
    // matter.
    const int before = filterNotices;
    ASSERT_TRUE(ui::testing::tapRow(list->tableView(), ui::IndexPath::forRow(0, 1)));
    // Everything was ticked at first, so a tap on the "all" row unticks everything and writes an
    // empty list.
    EXPECT_EQ(storedKeys(Keys::kReportsClassType), "[]");
    EXPECT_EQ(listRows(*list)[1], (std::vector<std::string>{localizedText("FiltrTypeAllTitle"),
                                                            "Home", "Work"}));
    ASSERT_TRUE(ui::testing::tapRow(list->tableView(), ui::IndexPath::forRow(1, 1)));
    // From the empty selection, one tap adds just the tapped class.
    EXPECT_EQ(storedKeys(Keys::kReportsClassType), "[" + home->primaryKey() + "]");
    EXPECT_EQ(listRows(*list)[1], (std::vector<std::string>{localizedText("FiltrTypeAllTitle"),
                                                            "Home*", "Work"}));
    // One notice for each of the two taps: storing is not put off until the list closes.
    EXPECT_EQ(filterNotices - before, 2);
    EXPECT_EQ(topAs<CsvGuidFilterListViewController>(), list) << "a record list stays";
    backToBase();

    std::vector<int64_t> chosen;
    // The vector is declared outside and captured by reference, so it outlives the list that
    // writes to it.
    list = pushList([&chosen](CsvGuidFilterListViewController& made) {
        made.setItems({"a", "b", "c"});
        made.setSelectedItemIndex(0);
        made.setSelectionHandler([&chosen](int64_t row) { chosen.push_back(row); });
    });
    ASSERT_TRUE(ui::testing::tapRow(list->tableView(), ui::IndexPath::forRow(2, 1)));
    // The handler gets the row index within the section, here 2 for "c", and not the text.
    EXPECT_EQ(chosen, std::vector<int64_t>{2});
    EXPECT_EQ(topAs<StandInReport>(), base);
}

// The account list's switches and reset: merged data for the future balance, hidden accounts
// rebuilding the list, reset clearing the report's accounts and ticking every account again.
TEST_F(CsvFilterScreensTest, ValueListSwitchesAndReset) {
    auto old = addAccount("Old card", 1, true);
    // Starts from off, so that turning the switch on below is a real change.
    settings->setReportsShowHiddenAccounts(false);
    auto list = pushList([](CsvGuidFilterListViewController& made) {
        made.setShowAllCell(true);
        made.setReportType(ReportType::FutureBalance);
        made.setItemClass("Balance");
    });
    auto reset = list->resetButton();
    ASSERT_TRUE(reset);
    // Nothing is merged and no accounts are saved yet, so there is nothing to reset.
    EXPECT_FALSE(reset->isEnabled());
    // Taken as the baseline: the "all" row and three accounts make 4, and the hidden account must
    // bring it to 5.
    const int64_t shown = list->tableView()->numberOfRowsInSection(1);

    // Hidden accounts on: the list is made again with the hidden account, drawn faded.
    auto hiddenSwitch = std::dynamic_pointer_cast<ui::Switch>(ui::testing::findView("valueList.switch.1"));
    ASSERT_TRUE(hiddenSwitch);
    hiddenSwitch->setOn(true);
    // The event is sent by hand after the value is set, which stands for the user flipping the
    // switch.
    hiddenSwitch->sendActionsForControlEvents(ui::ControlEvent::ValueChanged);
    ui::testing::runUntilIdle();
    EXPECT_TRUE(settings->reportsShowHiddenAccounts());
    // Fatal, because the loop below relies on this number of rows.
    ASSERT_EQ(list->tableView()->numberOfRowsInSection(1), shown + 1);
    bool faded = false;
    // Row 0 is the "all" row and is skipped; the upper bound takes in the row that was just added.
    for (int64_t row = 1; row < shown + 1; ++row) {
        auto cell = list->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 1));
        if (cell && cell->textLabel()->text() == "Old card") {
            // Exact comparison works because the cell is expected to carry this same constant, not
            // a computed value.
            faded = cell->contentView()->alpha() == CsvGuidFilterListViewController::kHiddenAccountAlpha;
        }
    }
    EXPECT_TRUE(faded);

    // Merged data on enables the reset; so does a saved account list.
    auto mergeSwitch = std::dynamic_pointer_cast<ui::Switch>(ui::testing::findView("valueList.switch.0"));
    ASSERT_TRUE(mergeSwitch);
    mergeSwitch->setOn(true);
    mergeSwitch->sendActionsForControlEvents(ui::ControlEvent::ValueChanged);
    EXPECT_TRUE(settings->futureBalanceShowMergedData());
    EXPECT_TRUE(reset->isEnabled());
    // Row 1 is the first account. Unticking it leaves a partial selection, which has to be written
    // out as keys and so cannot be "[]".
    ASSERT_TRUE(ui::testing::tapRow(list->tableView(), ui::IndexPath::forRow(1, 1)));
    EXPECT_NE(storedKeys(Keys::kFutureBalanceArray), "[]");

    // The button asks first: it presents a sheet with two actions, the destructive one in front,
    // and changes nothing by itself.
    ASSERT_TRUE(ui::testing::tap("valueList.reset"));
    ui::testing::runUntilIdle();
    auto sheet = std::dynamic_pointer_cast<ui::AlertController>(list->presentedViewController());
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->actions().size(), 2u);
    EXPECT_EQ(sheet->actions()[0]->style(), ui::AlertActionStyle::Destructive);
    sheet->dismissViewControllerAnimated(false, nullptr);
    ui::testing::runUntilIdle();
    // The sheet has been dismissed without choosing, and the reset is called directly, so what
    // follows checks the reset alone.
    list->resetFilter();
    EXPECT_FALSE(settings->futureBalanceShowMergedData());
    EXPECT_TRUE(list->filterDataSource()->isAllItemsSelected());
    const std::string stored = storedKeys(Keys::kFutureBalanceArray);
    // Either form means that no accounts are saved, so both count as cleared.
    EXPECT_TRUE(stored == "[]" || stored == "null") << stored;
    // This is the button fetched at the beginning, so the check also shows that its state is
    // updated in place.
    EXPECT_FALSE(reset->isEnabled());
    (void)old;
    backToBase();

    // Net worth: reset only while net-worth accounts are saved; other reports have none.
    list = pushList([](CsvGuidFilterListViewController& made) {
        made.setShowAllCell(true);
        made.setReportType(ReportType::NetWorth);
        made.setItemClass("Balance");
    });
    EXPECT_FALSE(list->resetButton()->isEnabled());
    ASSERT_TRUE(ui::testing::tapRow(list->tableView(), ui::IndexPath::forRow(1, 1)));
    // The button's state is brought up to date explicitly before it is read again.
    list->updateNavigationItemRightBarButtonItem();
    EXPECT_TRUE(list->resetButton()->isEnabled());
    list->resetFilter();
    // A missing array and an empty one both count as cleared; value_or turns the first into the
    // second.
    EXPECT_EQ(settings->netWorthBalanceArray().value_or(std::vector<std::shared_ptr<Balance>>{}).size(), 0u);
    EXPECT_TRUE(list->filterDataSource()->isAllItemsSelected());
    backToBase();
    list = pushList([](CsvGuidFilterListViewController& made) {
        made.setShowAllCell(true);
        made.setReportType(ReportType::CashFlow);
        made.setItemClass("Balance");
    });
    // No button at all, as opposed to a disabled one.
    EXPECT_FALSE(list->resetButton());
}

// A class set before the list is shown builds its rows once the list has been shown.
TEST_F(CsvFilterScreensTest, ValueListItemClassBeforeShowingReloadsOnceShown) {
    addPayee("Ann");
    auto list = CsvGuidFilterListViewController::instantiate();
    list->setShowAllCell(true);
    list->setReportType(ReportType::IncomeExpense);
    list->setItemClass("Payee");
    // The list has not been shown, so the reload is only noted for later.
    EXPECT_TRUE(list->needReloadTableView());
    // The data source is made at once, without waiting for the view.
    ASSERT_TRUE(list->filterDataSource());
    navigation->pushViewController(list, false);
    ASSERT_EQ(topAs<CsvGuidFilterListViewController>(), list);
    // The first showing carries out the noted reload and clears the flag.
    EXPECT_FALSE(list->needReloadTableView());
    // The "all" row and "Ann" make two.
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(1), 2);
}

// MARK: Category picker

// Expense: "Food", "Rent", "Home" with the live "Power" and "Water" and the deleted "Gas",
// "Hobby" whose only subcategory "Old" is deleted. Income: "Salary".
class CsvCategoryPickerTest : public CsvFilterScreensTest {
protected:
    void SetUp() override {
        CsvFilterScreensTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // Parents come before their children, because a child needs the parent object when it is
        // stored.
        home = add("Home");
        power = add("Power", home);
        water = add("Water", home);
        add("Gas", home, true);
        hobby = add("Hobby");
        add("Old", hobby, true);
        // These three come from the parent fixture and did not pass through add, so their keys are
        // entered here; otherwise storedCategories would leave them as raw keys.
        for (const auto& category : {salary, food, rent}) {
            names[category->primaryKey()] = category->name();
        }
        // Runs after the last change to the tree, so a picker made later does not work with
        // objects held from before it.
        provider->clearAllObjects();
    }

    // Creates an expense category and records its key under its name. Checks are non-fatal because
    // the function returns a value.
    std::shared_ptr<Categories> add(const std::string& name,
                                    const std::shared_ptr<Categories>& parent = nullptr,
                                    bool deleted = false) {
        auto category = Categories::create();
        category->setName(name);
        category->setFlowType(Categories::kExpense);
        category->setImageName("107");
        if (parent) {
            category->setParentCategory(parent);
        }
        EXPECT_TRUE(categoryLogic()->addObject(category).ok());
        // Deletion is a second step: the category is stored as live first, then marked and saved
        // as an edit of the existing object.
        if (deleted) {
            category->setIsDeleted(true);
            EXPECT_TRUE(categoryLogic()->editObject(category).ok());
        }
        names[category->primaryKey()] = name;
        return category;
    }

    // The rows as "name" or "name*" for a shown tick.
    std::vector<std::string> pickerRows(CsvFilterCategoryViewController& picker) {
        // The picker has a single list in section 0, unlike the value list, whose values are in
        // section 1.
        std::vector<std::string> rows;
        auto table = picker.tableView();
        for (int64_t row = 0; row < table->numberOfRowsInSection(0); ++row) {
            auto cell = std::dynamic_pointer_cast<FilterCategoryTableViewCell>(
                table->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0)));
            if (!cell) {
                rows.push_back("?");
                continue;
            }
            rows.push_back(cell->categoryNameLabel()->text() + (cell->checked() ? "*" : ""));
        }
        return rows;
    }

    // The stored category filter as names in stored order; "null" or "[]" as stored.
    std::string storedCategories() {
        // Turns keys into names inside the stored text, so a list of two keys reads
        // "[Power,Water]". The search restarts from the front after each replacement, which ends
        // only because no name contains its own key. "null" and "[]" hold no keys and pass through
        // unchanged.
        std::string keys = storedKeys(Keys::kReportsCategory);
        for (const auto& [key, name] : names) {
            for (size_t at = keys.find(key); at != std::string::npos; at = keys.find(key)) {
                keys.replace(at, key.size(), name);
            }
        }
        return keys;
    }

    std::shared_ptr<Categories> home;
    std::shared_ptr<Categories> power;
    std::shared_ptr<Categories> water;
    std::shared_ptr<Categories> hobby;
    // Primary key to name, for every category the tests may find stored.
    std::map<std::string, std::string> names;
};

// The report filter mode, step by step: the rows with their ticks and what is stored after
// each tap or long press (rows: 0 all, 1 Food, 2 Hobby, 3 Home, 4 Power, 5 Water, 6 Rent).
TEST_F(CsvCategoryPickerTest, ReportFilterTapsAndLongPresses) {
    auto picker = pushPicker([](CsvFilterCategoryViewController& made) {
        made.setTitle("Categories");
        made.setShowSelectAllCell(true);
    });
    EXPECT_EQ(picker->navigationItem()->titleView(), picker->segmentedControl());
    EXPECT_EQ(picker->segmentedControl()->selectedSegmentIndex(),
              CsvFilterCategoryViewController::kExpenseSegment);
    const std::string all = localizedText("FiltrTypeAllTitle");
    struct Step {
        std::string action;  // "tap <row>", "press <row>", "again" (shown once more)
        std::vector<std::string> rows;
        std::string stored;
    };
    // Each step starts from what the previous one left. Unticking Food writes out the remaining
    // leaves: Power, Water, Rent and the income category Salary, but neither Home nor Hobby.
    // Tapping Home takes out Power and Water, and a second tap appends them at the end. Once Food
    // is back everything is selected, and that is stored as "[]". Unticking all stores "[]" too,
    // so showing the picker again ticks every row. Pressing Power later removes its key and
    // unticks Home on screen, while Home's own key stays stored.
    const std::vector<Step> steps = {
        {"", {all + "*", "Food*", "Hobby*", "Home*", "Power*", "Water*", "Rent*"}, "null"},
        {"tap 1", {all, "Food", "Hobby*", "Home*", "Power*", "Water*", "Rent*"},
         "[Power,Water,Rent,Salary]"},
        {"tap 3", {all, "Food", "Hobby*", "Home", "Power", "Water", "Rent*"}, "[Rent,Salary]"},
        {"tap 3", {all, "Food", "Hobby*", "Home*", "Power*", "Water*", "Rent*"},
         "[Rent,Salary,Power,Water]"},
        // A parent with no live subcategory stays ticked.
        {"tap 2", {all, "Food", "Hobby*", "Home*", "Power*", "Water*", "Rent*"},
         "[Rent,Salary,Power,Water]"},
        {"tap 1", {all + "*", "Food*", "Hobby*", "Home*", "Power*", "Water*", "Rent*"}, "[]"},
        {"tap 0", {all, "Food", "Hobby*", "Home", "Power", "Water", "Rent"}, "[]"},
        {"again", {all + "*", "Food*", "Hobby*", "Home*", "Power*", "Water*", "Rent*"}, "[]"},
        // A long press stores the parent itself, even with everything ticked.
        {"press 3", {all + "*", "Food*", "Hobby*", "Home*", "Power*", "Water*", "Rent*"},
         "[Food,Power,Water,Rent,Salary,Home]"},
        {"press 0", {all + "*", "Food*", "Hobby*", "Home*", "Power*", "Water*", "Rent*"},
         "[Food,Power,Water,Rent,Salary,Home]"},
        {"press 4", {all, "Food*", "Hobby*", "Home", "Power", "Water*", "Rent*"},
         "[Food,Water,Rent,Salary,Home]"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.action);
        const int before = filterNotices;
        // The number of notices the step should raise; it stays 0 for the first check and for
        // showing the picker again.
        int writes = 0;
        // rfind with position 0 is a prefix test. "tap 3" matches, and substr(4) leaves "3" as the
        // row.
        if (step.action.rfind("tap ", 0) == 0) {
            ASSERT_TRUE(ui::testing::tapRow(picker->tableView(),
                                            ui::IndexPath::forRow(std::stoi(step.action.substr(4)), 0)));
            // Every tap counts as a write, even the one on Hobby, which stores the same list as
            // before.
            writes = 1;
        } else if (step.action.rfind("press ", 0) == 0) {
            const int row = std::stoi(step.action.substr(6));
            auto cell = picker->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0));
            ASSERT_TRUE(cell);
            ui::testing::longPress(cell);
            // The "all" row stands for no category of its own, so a long press on it writes
            // nothing.
            writes = row == 0 ? 0 : 1;
        } else if (step.action == "again") {
            // The appearance calls are made by hand on the same picker, which stands for coming
            // back to it without a pop.
            picker->viewWillAppear(false);
            picker->viewDidAppear(false);
        }
        ui::testing::runUntilIdle();
        EXPECT_EQ(pickerRows(*picker), step.rows);
        EXPECT_EQ(storedCategories(), step.stored);
        EXPECT_EQ(filterNotices - before, writes);
    }
    // The income segment lists the income categories.
    picker->segmentedControl()->setSelectedSegmentIndex(CsvFilterCategoryViewController::kIncomeSegment);
    // Setting the index is followed by a direct call of the change handler, which rebuilds the
    // rows for the other flow.
    picker->segmentedControlValueChanged();
    // Salary's key is still stored, so it is ticked; the "all" row is not, because it covers both
    // flows and Power is unticked.
    EXPECT_EQ(pickerRows(*picker), (std::vector<std::string>{all, "Salary*"}));
}

// The value-mapping mode: one flow, no selector, no ticks; a parent with subcategories cannot be
// chosen; a long press leaves the reports' filter alone.
TEST_F(CsvCategoryPickerTest, ValueMappingHandsOverAndNeverTouchesTheFilter) {
    std::vector<std::string> handed;
    // Builds a set-up function for one flow. The flow is copied because the parameter is gone by
    // the time the function runs; the vector is shared, so it gathers the values of all three
    // pickers in this test.
    auto mapping = [&handed](int64_t flow) {
        return [&handed, flow](CsvFilterCategoryViewController& made) {
            made.setTitle("Category");
            made.setShowCreateNewCell(true);
            made.setFlowType(flow);
            made.setReturnValueHandler([&handed](const CsvPickedValue& value) {
                if (const auto* text = std::get_if<std::string>(&value)) {
                    handed.push_back("text:" + *text);
                } else if (auto category = std::dynamic_pointer_cast<Categories>(
                               std::get<fnd::ObjectPtr>(value))) {
                    handed.push_back(category->name());
                }
            });
        };
    };
    // Flow 2 lists the expense categories; flow 1, used further down, lists the income ones.
    auto picker = pushPicker(mapping(2));
    EXPECT_NE(picker->navigationItem()->titleView(), picker->segmentedControl());
    EXPECT_TRUE(picker->segmentedControl()->isHidden());
    EXPECT_EQ(pickerRows(*picker),
              (std::vector<std::string>{localizedText("CreateNewTitle"), "Food", "Hobby", "Home",
                                        "Power", "Water", "Rent"}));
    // Long presses change nothing anywhere.
    ui::testing::longPress(picker->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(3, 0)));
    // The press above was on Home, a parent, and this one is on Food, a leaf: neither may write.
    ui::testing::longPress(picker->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(1, 0)));
    EXPECT_EQ(storedKeys(Keys::kReportsCategory), "null");
    // A parent with subcategories does nothing.
    ASSERT_TRUE(ui::testing::tapRow(picker->tableView(), ui::IndexPath::forRow(3, 0)));
    // The picker stays open and the handler is not called. Compare Hobby, whose only subcategory
    // is deleted.
    EXPECT_EQ(topAs<CsvFilterCategoryViewController>(), picker);
    EXPECT_TRUE(handed.empty());
    // Power is a leaf, so it is handed over and the picker closes.
    ASSERT_TRUE(ui::testing::tapRow(picker->tableView(), ui::IndexPath::forRow(4, 0)));
    EXPECT_EQ(topAs<StandInReport>(), base);
    // A new picker is needed because the last one has been popped. The navigation stack keeps it
    // alive once the temporary pointer is gone.
    ASSERT_TRUE(ui::testing::tapRow(pushPicker(mapping(2))->tableView(), ui::IndexPath::forRow(0, 0)));
    EXPECT_EQ(topAs<StandInReport>(), base);
    picker = pushPicker(mapping(1));
    EXPECT_EQ(pickerRows(*picker),
              (std::vector<std::string>{localizedText("CreateNewTitle"), "Salary"}));
    ASSERT_TRUE(ui::testing::tapRow(picker->tableView(), ui::IndexPath::forRow(1, 0)));
    // Three values from four taps, in tapping order: Power, the create-new row and Salary. The tap
    // on Home added nothing.
    EXPECT_EQ(handed, (std::vector<std::string>{"Power", "text:", "Salary"}));
    EXPECT_EQ(storedKeys(Keys::kReportsCategory), "null");
    // The whole count is checked, not a difference, so the set-up must not raise a notice either.
    EXPECT_EQ(filterNotices, 0);
}

// Without income categories the "all" row is never ticked.
TEST_F(CsvCategoryPickerTest, AllRowNeedsBothFlows) {
    // Salary is the only income category, so deleting it leaves that flow empty. The provider is
    // cleared after the edit and before the picker is made.
    salary->setIsDeleted(true);
    ASSERT_TRUE(categoryLogic()->editObject(salary).ok());
    provider->clearAllObjects();
    auto picker = pushPicker([](CsvFilterCategoryViewController& made) {
        made.setShowSelectAllCell(true);
    });
    // Nothing has been unticked, and every expense category counts as selected, yet the answer is
    // no while one flow is empty.
    EXPECT_FALSE(picker->isAllCategoriesSelected());
    // Only the first row is compared; its text without a star means that it is not ticked.
    EXPECT_EQ(pickerRows(*picker).front(), localizedText("FiltrTypeAllTitle"));
}

}  // namespace
}  // namespace orv::testing
