/*
 * Drives the report filter list, the category filter screen and its row cell the way a user would,
 * then checks rows, buttons and stored settings. The fixture publishes the test profile's settings
 * handler through the shared SettingsEnvironment, where the filter sources find it, and pushes a
 * list by segue with the source handed over in the opener's prepare hook. Taps go through the
 * table to the source and into the settings, and the tests compare both ends: the rows as the list
 * builds them and the values as the handler holds them. A derived fixture swaps in real fonts and
 * a fixed locale to draw one screen as a picture.
 */
#include "app/features/lists/guides/GuideFilterListViewController.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/foundation/dates/LocaleManager.h"
#include "app/core/foundation/dates/testing/FixedLocaleService.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/domain/reports/filters/BalanceFilterDataSource.h"
#include "app/domain/reports/filters/FixedListFilterDataSource.h"
#include "app/domain/reports/filters/RecordFilterDataSource.h"
#include "app/features/lists/guides/FilterCategoryTableViewCell.h"
#include "app/features/lists/guides/FilterCategoryViewController.h"
#include "app/features/lists/guides/testing/GuidesTestFixture.h"
#include "app/core/settings/ProfileSettingsKeys.h"
#include "app/core/settings/SettingsEnvironment.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/InputDriver.h"
#include "platform/ui/Label.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

// The open profile's settings for the filter sources.
class OpenSettingsEnvironment : public SettingsEnvironment {
public:
    // Filled by the fixture's SetUp and emptied in TearDown, so it is null outside a running test.
    std::shared_ptr<BaseSettingsHandler> handler;
    std::shared_ptr<BaseSettingsHandler> openProfileSettingsHandler() override { return handler; }
};

// Gives the list tests an open profile, a way to add accounts and to open a list, and a plain text
// form of the table that can be compared in one step.
class FilterListTest : public testing::GuidesTest {
protected:
    using Keys = ProfileSettingsKeys;

    // The default measurer is enough for tests that compare texts and states; the drawing fixture
    // below passes Measurer::Drawing instead.
    explicit FilterListTest(Measurer measurer = Measurer::FixedWidth) : GuidesTest(measurer) {}

    void SetUp() override {
        GuidesTest::SetUp();
        // The tests read typed settings through the concrete handler, so the cast is asserted. A
        // fatal failure here returns before anything is shared, and GoogleTest then skips the test
        // body but still runs TearDown.
        settings = std::dynamic_pointer_cast<SettingsHandler>(provider->settingsHandler());
        ASSERT_TRUE(settings);
        // The handler goes in before the environment is shared, so that a source asking the shared
        // environment does not get a null handler.
        environment_->handler = settings;
        SettingsEnvironment::setShared(environment_);
        accounts = provider->getLogic<BalanceLogic>();
    }

    void TearDown() override {
        // The shared environment is static state that would outlast the test, so it is withdrawn
        // first, while the fixture it belongs to still exists. Only then is the handler emptied
        // and the base torn down.
        SettingsEnvironment::setShared(nullptr);
        environment_->handler.reset();
        GuidesTest::TearDown();
    }

    // Stores a USD account of the given type and returns it. Hiding is a separate step after the
    // add, because hideObject works on the account that was just stored.
    std::shared_ptr<Balance> addAccount(const std::string& name, int32_t type,
                                        bool hidden = false) {
        auto account = Balance::create();
        account->setName(name);
        account->setBalanceType(type);
        account->setCurrencyKey("USD");
        // EXPECT rather than ASSERT, since GoogleTest's fatal assertions cannot be used in a
        // function that returns a value.
        EXPECT_TRUE(accounts->addObject(account).ok());
        if (hidden) {
            EXPECT_TRUE(accounts->hideObject(account).ok());
        }
        return account;
    }

    // The list pushed by its segue with the source, as the report filter screen opens it.
    std::shared_ptr<GuideFilterListViewController> open(
        const std::shared_ptr<FilterDataSource>& source, ReportType reportType) {
        // A test may open more than one list. Later calls reuse the window and opener, so the new
        // list goes onto the same navigation stack, above the one opened before.
        if (!window) {
            showOpener();
        }
        // The hook runs while the segue is being performed and is the only place where the new
        // list can be reached before it is used. The cast skips destinations of other kinds.
        opener->prepare = [&](ui::StoryboardSegue& performed) {
            if (auto list = std::dynamic_pointer_cast<GuideFilterListViewController>(
                    performed.destinationViewController())) {
                list->setFilterDataSource(source);
                list->setReportType(reportType);
            }
        };
        EXPECT_TRUE(
            opener->performSegueWithIdentifier(GuideFilterListViewController::kSegue, nullptr));
        // The hook refers to this call's arguments by reference, so it has to be gone before open
        // returns; a later segue would otherwise read references that are no longer valid.
        opener->prepare = nullptr;
        // Queued work from the push runs first and layout follows, so that the caller gets a
        // finished screen.
        ui::testing::runUntilIdle();
        window->layoutIfNeeded();
        // The result is null when the top screen is not a filter list, for example when the push
        // did not happen.
        return std::dynamic_pointer_cast<GuideFilterListViewController>(
            navigation->topViewController());
    }

    // Each shown row as "text" with " ✓" when checked, per section.
    static std::vector<std::vector<std::string>> shown(GuideFilterListViewController& list) {
        auto table = list.tableView();
        std::vector<std::vector<std::string>> sections;
        for (int64_t s = 0; s < table->numberOfSections(); ++s) {
            std::vector<std::string> rows;
            for (int64_t r = 0; r < table->numberOfRowsInSection(s); ++r) {
                // The cell is requested from the list itself and not taken from what the table has
                // on screen, so rows outside the visible area are included.
                auto cell = list.tableViewCellForRowAtIndexPath(*table, ui::IndexPath::forRow(r, s));
                std::string text = cell->textLabel()->text();
                const auto& accessory = cell->accessoryView();
                // The switch is tested first because it is an accessory view too and would
                // otherwise count as a check mark. A row without an accessory keeps its bare text,
                // so "Bank" means unchecked, "Bank ✓" checked, and a switch row ends in "[on]" or
                // "[off]".
                if (std::dynamic_pointer_cast<ui::Switch>(accessory)) {
                    text += std::dynamic_pointer_cast<ui::Switch>(accessory)->isOn() ? " [on]"
                                                                                     : " [off]";
                } else if (accessory) {
                    text += " ✓";
                }
                rows.push_back(text);
            }
            sections.push_back(rows);
        }
        return sections;
    }

    // The same handler the environment gives to the sources, so the effect of a tap can be read
    // here directly.
    std::shared_ptr<SettingsHandler> settings;
    std::shared_ptr<BalanceLogic> accounts;

private:
    std::shared_ptr<OpenSettingsEnvironment> environment_ =
        std::make_shared<OpenSettingsEnvironment>();
};

// The future-balance account filter: the merged-data switch, the "all" row, the accounts.
// Unchecking one of three stores the other two and enables Reset; Reset, confirmed in the
// sheet, brings all back and disables itself.
TEST_F(FilterListTest, FutureBalanceUncheckAndReset) {
    // Wallet is added before Bank on purpose of the check below: the expected order, Bank then
    // Wallet, can only come from sorting by name.
    addAccount("Wallet", Balance::kCashFlow);
    auto bank = addAccount("Bank", Balance::kCashFlow);
    auto visa = addAccount("Visa", Balance::kCreditCard);
    auto list = open(BalanceFilterDataSource::initWithReportType(ReportType::FutureBalance), ReportType::FutureBalance);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->title(), localizedText("CashFlowCellName"));
    // This one pointer is used to the end of the test, so the list has to enable and disable the
    // button it already has; replacing it with a new one would leave this one stale.
    auto reset = list->resetButton();
    ASSERT_TRUE(reset);
    EXPECT_FALSE(reset->isEnabled());
    const std::string merged = localizedText("MergeDataTitle");
    const std::string all = localizedText("FiltrTypeAllTitle");
    using Rows = std::vector<std::vector<std::string>>;
    // With one switch section and one "all" section, S + A = 2, so the values start at section 2:
    // cash accounts there, the credit card in section 3.
    EXPECT_EQ(shown(*list), (Rows{{merged + " [off]"},
                                  {all + " ✓"},
                                  {"Bank ✓", "Wallet ✓"},
                                  {"Visa ✓"}}));

    // Section 2 is the cash accounts, by name: the second row is "Wallet".
    ui::testing::tapRow(list->tableView(), ui::IndexPath::forRow(1, 2));
    ui::testing::runUntilIdle();
    // Unchecking a single value also takes the mark from the "all" row, while the switch and the
    // other section stay as they were.
    EXPECT_EQ(shown(*list), (Rows{{merged + " [off]"}, {all}, {"Bank ✓", "Wallet"}, {"Visa ✓"}}));
    const auto stored = settings->futureBalanceArray();
    ASSERT_TRUE(stored);
    std::vector<std::string> keys;
    for (const auto& account : *stored) {
        keys.push_back(account->primaryKey());
    }
    // The comparison depends on order: the stored accounts follow the rows across sections, Bank
    // from section 2 and then Visa from section 3, with Wallet left out.
    EXPECT_EQ(keys, (std::vector<std::string>{bank->primaryKey(), visa->primaryKey()}));
    EXPECT_TRUE(reset->isEnabled());

    ui::testing::tap(reset);
    ui::testing::runUntilIdle();
    auto sheet = ui::testing::presentedAlert();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->preferredStyle(), ui::AlertControllerStyle::ActionSheet);
    ASSERT_TRUE(ui::testing::tapAlertButton(localizedText("ResetButtonTitle")));
    // A reset stores no list at all rather than a list of every account. The typed getter gives
    // nothing, the raw value is null, and the screen reads that as everything checked.
    EXPECT_FALSE(settings->futureBalanceArray());
    EXPECT_TRUE(settings->stored(Keys::kFutureBalanceArray).isNull());
    EXPECT_FALSE(reset->isEnabled());
    EXPECT_EQ(shown(*list), (Rows{{merged + " [off]"},
                                  {all + " ✓"},
                                  {"Bank ✓", "Wallet ✓"},
                                  {"Visa ✓"}}));
}

// The net-worth account filter without hidden accounts: no switch area, the "all" row, one
// section per kind with a 25-point header; hidden accounts appear with the switch, dimmed.
TEST_F(FilterListTest, NetWorthLayoutAndHiddenAccounts) {
    addAccount("Wallet", Balance::kCashFlow);
    addAccount("House", Balance::kOtherAsset);
    auto list = open(BalanceFilterDataSource::initWithReportType(ReportType::NetWorth), ReportType::NetWorth);
    ASSERT_TRUE(list);
    auto table = list->tableView();
    // The count covers the switch area and not its rows, so it is 1 even while the area is empty.
    // This keeps the "all" row at section 1 and the values from section 2 on, whether or not a
    // switch is shown.
    EXPECT_EQ(list->switchSections(), 1);  // the source has switches, none shown
    EXPECT_EQ(table->numberOfRowsInSection(0), 0);
    // One switch area, one "all" section and one section for each of the two kinds added give 1 +
    // 1 + 2 = 4.
    ASSERT_EQ(table->numberOfSections(), 4);
    // Only value sections get a title; the "all" section at index 1 has a header height of zero.
    EXPECT_EQ(list->tableViewHeightForHeaderInSection(*table, 1), 0.0);
    EXPECT_EQ(list->tableViewHeightForHeaderInSection(*table, 2),
              GuideFilterListViewController::kSectionHeaderHeight);
    ASSERT_TRUE(list->resetButton());
    EXPECT_FALSE(list->resetButton()->isEnabled());

    auto hidden = addAccount("Attic", Balance::kCashFlow, true);
    // Fixes the starting state of the switch to off, so that the hidden account is absent at first
    // and the flip below has something to reveal.
    settings->setReportsShowHiddenAccounts(false);
    list = open(BalanceFilterDataSource::initWithReportType(ReportType::NetWorth), ReportType::NetWorth);
    // The table has to be fetched again, as the earlier pointer belongs to the first list, which
    // is still lower on the stack.
    table = list->tableView();
    // One hidden account is enough to bring up the switch row in the area that had no rows before.
    ASSERT_EQ(table->numberOfRowsInSection(0), 1);
    EXPECT_EQ(shown(*list)[2], (std::vector<std::string>{"Wallet ✓"}));
    // The switch shows the hidden account, dimmed, in its kind's section.
    auto control = std::dynamic_pointer_cast<ui::Switch>(
        list->tableViewCellForRowAtIndexPath(*table, ui::IndexPath::forRow(0, 0))->accessoryView());
    ASSERT_TRUE(control);
    // The handler is called by hand with the control as its sender, in place of a touch. The
    // control must be set first, because the sender carries the new state.
    control->setOn(true);
    list->switchViewValueChanged(*control);
    // By name alone Attic would come before Wallet; the hidden account is listed after the visible
    // one of its kind.
    EXPECT_EQ(shown(*list)[2], (std::vector<std::string>{"Wallet ✓", "Attic ✓"}));
    auto dimmed = list->tableViewCellForRowAtIndexPath(*table, ui::IndexPath::forRow(1, 2));
    EXPECT_DOUBLE_EQ(dimmed->contentView()->alpha(), GuideFilterListViewController::kHiddenAccountAlpha);
    // Requested right after the dimmed row, so the lower alpha must not carry over from one row to
    // the next.
    auto plain = list->tableViewCellForRowAtIndexPath(*table, ui::IndexPath::forRow(0, 2));
    EXPECT_DOUBLE_EQ(plain->contentView()->alpha(), 1.0);
}

// The "all" row toggles everything; a single-select field pops as soon as a value is chosen.
TEST_F(FilterListTest, AllRowTogglesAndSingleSelectPops) {
    addPayee("Ann");
    addPayee("Bob");
    auto list = open(PayeeFilterDataSource::initWithReportType(ReportType::IncomeExpense), ReportType::IncomeExpense);
    ASSERT_TRUE(list);
    // The payee field has no reset button, so the getter stays null. It has no switches either: S
    // = 0 and A = 1 put the "all" row in section 0 and the payees in section 1.
    EXPECT_FALSE(list->resetButton());
    const std::string all = localizedText("FiltrTypeAllTitle");
    using Rows = std::vector<std::vector<std::string>>;
    EXPECT_EQ(shown(*list), (Rows{{all + " ✓"}, {"Ann ✓", "Bob ✓"}}));
    ui::testing::tapRow(list->tableView(), ui::IndexPath::forRow(0, 0));
    ui::testing::runUntilIdle();
    // An empty selection is a state of its own. It shows no marks, unlike the unfiltered state,
    // which shows them all, and so a second tap on the same row can bring everything back.
    EXPECT_EQ(shown(*list), (Rows{{all}, {"Ann", "Bob"}}));
    ui::testing::tapRow(list->tableView(), ui::IndexPath::forRow(0, 0));
    ui::testing::runUntilIdle();
    EXPECT_EQ(shown(*list), (Rows{{all + " ✓"}, {"Ann ✓", "Bob ✓"}}));

    auto cleared = open(ClearedStateDataSource::initWithReportType(ReportType::IncomeExpense), ReportType::IncomeExpense);
    // Confirms that the second list is on top before the tap; without this the last check of the
    // test could pass with no pop at all.
    ASSERT_EQ(navigation->topViewController(), cleared);
    // Neither a switch area nor an "all" row here, so the values are section 0 and the row number
    // is the item index.
    EXPECT_EQ(cleared->tableView()->numberOfSections(), 1);
    ui::testing::tapRow(cleared->tableView(), ui::IndexPath::forRow(2, 0));
    ui::testing::runUntilIdle();
    // Row 2 is stored as 2, with no shift between the row and the setting.
    EXPECT_EQ(settings->reportsClearedType(), 2);
    // The local pointer keeps the popped list alive, so the comparison is with a live object and
    // not with null.
    EXPECT_NE(navigation->topViewController(), cleared);
}

// A category source stand-in: expense categories, then income ones, in one index space; the
// selection is a set of indexes.
class StandInCategories : public FixedListFilterDataSource,
                          public CategoryFilterDataSourceProtocol {
public:
    // The base class needs a fixed set of titles, so it is given kTitles, but the names come from
    // the two category lists through the override of titleForItemAtIndex.
    StandInCategories(CategoryList expense, CategoryList income)
        : FixedListFilterDataSource(ReportType::IncomeExpense, kTitles), expense_(std::move(expense)),
          income_(std::move(income)) {}
    // Saving and resetting do nothing, so this source leaves the profile's settings untouched.
    void save() override {}
    FilterFieldType fieldType() const override { return FilterFieldType::Categories; }
    std::string title() const override { return "categories"; }
    bool isFilterSetted() const override { return false; }
    void reset() override {}
    bool showTypeSelector() const override { return true; }
    int32_t flowType() const override { return 2; }
    CategoryList incomeItems() const override { return income_; }
    CategoryList expenseItems() const override { return expense_; }
    // Looks the index up in the joined list and gives an empty string outside it. The test for a
    // negative index comes before the cast to size_t, which would turn -1 into a huge number.
    std::string titleForItemAtIndex(int64_t index) const override {
        const auto all = everything();
        return index >= 0 && index < static_cast<int64_t>(all.size())
                   ? all[static_cast<size_t>(index)]->name()
                   : "";
    }
    // Only notes the index, in order of the calls, so the test sees exactly what the screen asked
    // for.
    void selectItemAtIndex(int64_t index) override { picked.push_back(index); }
    std::vector<int64_t> picked;

private:
    // Defines the shared index space. With three expense and two income categories, Food, Bread
    // and Rent are 0 to 2, Salary is 3 and Gift is 4.
    CategoryList everything() const {
        CategoryList all = expense_;
        all.insert(all.end(), income_.begin(), income_.end());
        return all;
    }
    static constexpr const char* const kTitles[kItemCount] = {"a", "b", "c"};
    CategoryList expense_;
    CategoryList income_;
};

// With the selector, the expense segment shows first; on the income segment the first
// category row acts on the index after every expense category. Subcategories are indented.
TEST_F(FilterListTest, CategoryScreenMapsIncomeRowsAfterTheExpenseOnes) {
    // A null parent leaves the category at the top level; with a parent it becomes a subcategory.
    auto make = [](const std::string& name, const std::shared_ptr<Categories>& parent) {
        auto category = Categories::create();
        category->setName(name);
        if (parent) {
            category->setParentCategory(parent);
        }
        return category;
    };
    auto food = make("Food", nullptr);
    auto source = std::make_shared<StandInCategories>(
        StandInCategories::CategoryList{food, make("Bread", food), make("Rent", nullptr)},
        StandInCategories::CategoryList{make("Salary", nullptr), make("Gift", nullptr)});
    showOpener();
    opener->prepare = [&](ui::StoryboardSegue& performed) {
        if (auto screen = std::dynamic_pointer_cast<FilterCategoryViewController>(
                performed.destinationViewController())) {
            screen->setCategoryDataSource(source);
        }
    };
    ASSERT_TRUE(opener->performSegueWithIdentifier(FilterCategoryViewController::kSegue, nullptr));
    ui::testing::runUntilIdle();
    auto screen =
        std::dynamic_pointer_cast<FilterCategoryViewController>(navigation->topViewController());
    ASSERT_TRUE(screen && screen->segmentedControl());
    // Segment 1 holds the expense categories and segment 0 the income ones, the reverse of their
    // order in the index space.
    EXPECT_EQ(screen->segmentedControl()->selectedSegmentIndex(), 1);
    auto table = screen->tableView();
    // Three expense categories make four rows, since row 0 comes before the categories. A category
    // with index i is therefore in row i + 1, and Bread, index 1, is in row 2.
    ASSERT_EQ(table->numberOfRowsInSection(0), 4);
    auto bread = std::dynamic_pointer_cast<FilterCategoryTableViewCell>(
        screen->tableViewCellForRowAtIndexPath(*table, ui::IndexPath::forRow(2, 0)));
    ASSERT_TRUE(bread);
    EXPECT_EQ(bread->categoryNameLabel()->text(), "Bread");
    // Bread has no image, so its name uses the left distance for rows without one. The indent
    // shows in the image's constraint, as the cases of the next test spell out.
    EXPECT_DOUBLE_EQ(bread->categoryNameLabelLeftLayoutConstraint->constant(),
                     FilterCategoryTableViewCell::kNameLeftWithoutImage);

    screen->segmentedControl()->setSelectedSegmentIndex(0);
    // The handler is called explicitly after the segment is set, and the table then has three
    // rows: row 0 and the two income categories.
    screen->segmentedControlValueChanged();
    ASSERT_EQ(table->numberOfRowsInSection(0), 3);
    auto salary = std::dynamic_pointer_cast<FilterCategoryTableViewCell>(
        screen->tableViewCellForRowAtIndexPath(*table, ui::IndexPath::forRow(1, 0)));
    EXPECT_EQ(salary->categoryNameLabel()->text(), "Salary");
    ui::testing::tapRow(table, ui::IndexPath::forRow(1, 0));
    ui::testing::runUntilIdle();
    // Row 1 is the first income category, position 0 in its own list; adding the three expense
    // categories gives 0 + 3 = 3.
    EXPECT_EQ(source->picked, (std::vector<int64_t>{3}));
}

// The row's constraints: check mark, accessory, indent and image.
TEST_F(FilterListTest, CategoryRowConstraintsFollowTheRowsContent) {
    auto cell = ui::Layouts::firstOfClass<FilterCategoryTableViewCell>(
        FilterCategoryTableViewCell::kClassName);
    ASSERT_TRUE(cell);
    auto icon = cg::Image::imageNamed("checkMark-left");
    ASSERT_TRUE(icon);
    // Four inputs of a row, followed by the constants expected for its four constraints.
    struct Case {
        bool image, checked, indented, accessory;
        double nameRight, checkRight, nameLeft, imageLeft;
    };
    // Each constant follows from few inputs. A check mark widens the name's right distance from 18
    // to 36, an accessory moves the check mark from 10 to -4, and an indent adds 32 to the image's
    // left, 18 to 50. With an image the name starts 34 after it, 18 + 34 = 52 or 50 + 34 = 84;
    // without one it stays at 18.
    const std::vector<Case> cases = {
        {true, false, false, false, 18, 10, 52, 18},
        {true, true, true, false, 36, 10, 84, 50},
        {false, true, true, true, 36, -4, 18, 50},
        {false, false, false, true, 18, -4, 18, 18},
    };
    // One cell goes through the cases in turn, so each call must also undo the last one: the third
    // case, for instance, has to drop the image of the second.
    for (const auto& c : cases) {
        // Names the failing case by its flags, so the second one reads "1110".
        SCOPED_TRACE(std::to_string(c.image) + std::to_string(c.checked) +
                     std::to_string(c.indented) + std::to_string(c.accessory));
        cell->setAccessoryType(c.accessory ? ui::TableViewCellAccessoryType::DisclosureIndicator
                                           : ui::TableViewCellAccessoryType::None);
        cell->setTextImageCheckedIndented("Name", c.image ? icon : nullptr, c.checked,
                                          c.indented);
        EXPECT_EQ(cell->checked(), c.checked);
        EXPECT_EQ(cell->checkmarkImageView()->isHidden(), !c.checked);
        EXPECT_DOUBLE_EQ(cell->categoryNameLabelRightLayoutConstaraint->constant(), c.nameRight);
        EXPECT_DOUBLE_EQ(cell->checkmarkImageViewRightLayoutConstaraint->constant(), c.checkRight);
        EXPECT_DOUBLE_EQ(cell->categoryNameLabelLeftLayoutConstraint->constant(), c.nameLeft);
        EXPECT_DOUBLE_EQ(cell->categoryImageLeftLayoutConstraint->constant(), c.imageLeft);
    }
}

// The account filter drawn with the real fonts on a phone in en_US.
class FilterListGoldenTest : public FilterListTest {
protected:
    // Runs before SetUp, so the colours and the locale are in place before any account or screen
    // is made.
    FilterListGoldenTest() : FilterListTest(Measurer::Drawing) {
        useDrawingColors();
        LocaleManager::shared().setLocaleService(
            std::make_shared<testing::FixedLocaleService>(fnd::Locale("en_US")));
    }
    // The locale manager is shared by the whole process, so the fixed locale must be taken out
    // again or it would reach later tests. GoogleTest destroys the fixture after TearDown, which
    // makes this the last step.
    ~FilterListGoldenTest() override { LocaleManager::shared().setLocaleService(nullptr); }
};

// The net-worth account filter: one section per account kind, the reset button disabled.
TEST_F(FilterListGoldenTest, NetWorthAccountFilter) {
    // Five accounts of four kinds: the cash section gets two rows and the others one each, so the
    // picture covers both.
    addAccount("Wallet", Balance::kCashFlow);
    addAccount("Checking", Balance::kCashFlow);
    addAccount("Visa", Balance::kCreditCard);
    addAccount("House", Balance::kOtherAsset);
    addAccount("Mortgage", Balance::kOtherLiability);
    auto list = open(BalanceFilterDataSource::initWithReportType(ReportType::NetWorth), ReportType::NetWorth);
    ASSERT_TRUE(list);
    // The reload and the idle run leave no pending work when the picture is taken.
    list->tableView()->reloadData();
    ui::testing::runUntilIdle();
    render("net_worth_account_filter");
}

}  // namespace
}  // namespace orv
