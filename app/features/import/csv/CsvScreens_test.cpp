// The CSV import's steps driven on a template profile with real files of the documents folder:
// the chain from the first column to the last step, the column step's picker and parse failure,
// the value mapping with stand-in mapping lists, the required values with a stand-in account
// list, and the CSV file list.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/core/foundation/dates/LocaleManager.h"
#include "app/core/foundation/dates/testing/FixedLocaleService.h"
#include "app/features/import/csv/CsvDateFormatViewController.h"
#include "app/features/import/csv/CsvFileListViewController.h"
#include "app/features/import/csv/CsvRequiredValueViewController.h"
#include "app/features/import/csv/CsvSelectParameterViewController.h"
#include "app/features/import/csv/CsvSelectValueViewController.h"
#include "app/features/import/csv/CsvViewController.h"
#include "app/domain/import/csv/CsvFileParser.h"
#include "app/features/import/statements/MainOfxViewController.h"
#include "app/features/import/statements/OfxHelpViewController.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Payee.h"
#include "app/features/accounts/register/testing/RegisterTestFixture.h"
#include "app/kit/common/AccountPicking.h"
#include "app/kit/common/testing/AccountPickerStandIn.h"
#include "app/features/reports/CsvFilterCategoryViewController.h"
#include "app/features/reports/CsvGuidFilterListViewController.h"
#include "app/kit/uikit/cells/BalanceSectionHeader.h"
#include "app/kit/uikit/cells/TitleTextCell.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/pickers/SelectCell.h"
#include "platform/foundation/FileManager.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/testing/Presentations.h"

namespace orv::testing {
namespace {

// "Date;Payee;Amount;Category": four lines, one income; the dates fit one format only.
const char* kStatement =
    "Date;Payee;Amount;Category\n"
    "15.01.2024;Corner Market;-12,50;Food\n"
    "16.01.2024;Vet;-40,00;Pets\n"
    "17.01.2024;Employer;1000,00;Salary\n"
    "18.01.2024;Shop;-3,20;Food\n";

// The preview, which these tests stand in for.
class RecordingStep : public CsvViewController {
public:
    bool isValueStep() const override { return false; }
    std::string kind = "preview";
};

class CsvScreensTest : public RegisterTest {
protected:
    explicit CsvScreensTest(Measurer measurer = Measurer::FixedWidth,
                            const ui::Environment& environment = ui::Environment::phone())
        : RegisterTest(measurer, environment) {}

    void SetUp() override {
        RegisterTest::SetUp();
        ASSERT_TRUE(provider);
        documents = DatabaseProvider::documentsPath();
        std::filesystem::create_directories(documents);
        CsvFileParser::forgetPreferenceDictionary();
        ControllerRegistry::add(CsvViewController::kPreviewScreenID, [] {
            return std::static_pointer_cast<ui::ViewController>(ui::create<RecordingStep>());
        });
        ControllerRegistry::add(AccountPicking::kControllerID, [this] {
            accountList = ui::create<AccountPickerStandIn>();
            return std::static_pointer_cast<ui::ViewController>(accountList);
        });
        // The report screens' mapping lists, kept at hand.
        ui::Segues::add(CsvGuidFilterListViewController::kSegue,
                        [this](const std::shared_ptr<ui::ViewController>& source) {
                            guidList = CsvGuidFilterListViewController::instantiate();
                            return std::make_shared<ui::StoryboardSegue>(
                                CsvGuidFilterListViewController::kSegue, source, guidList);
                        });
        ui::Segues::add(CsvFilterCategoryViewController::kSegue,
                        [this](const std::shared_ptr<ui::ViewController>& source) {
                            categoryList = CsvFilterCategoryViewController::instantiate();
                            return std::make_shared<ui::StoryboardSegue>(
                                CsvFilterCategoryViewController::kSegue, source, categoryList);
                        });
    }
    void TearDown() override {
        ControllerRegistry::remove(CsvViewController::kPreviewScreenID);
        ControllerRegistry::remove(AccountPicking::kControllerID);
        ui::Segues::remove(CsvGuidFilterListViewController::kSegue);
        ui::Segues::remove(CsvFilterCategoryViewController::kSegue);
        if (window) {
            window->setRootViewController(nullptr);
        }
        first.reset();
        list.reset();
        accountList.reset();
        guidList.reset();
        categoryList.reset();
        stack.reset();
        for (const auto& name : written) {
            std::filesystem::remove(documents / name);
        }
        std::filesystem::remove(documents / ".dictionaryOfHashCsvFiles.plist");
        CsvFileParser::forgetPreferenceDictionary();
        RegisterTest::TearDown();
    }

    void write(const std::string& name, const std::string& text) {
        std::ofstream(documents / name, std::ios::binary) << text;
        written.push_back(name);
    }

    void showInStack(const std::shared_ptr<ui::ViewController>& top) {
        window = ui::create<ui::Window>(ui::Environment::current().screenBounds());
        root = ui::create<ui::ViewController>();
        stack = ui::create<ui::NavigationController>(root);
        auto other = ui::create<ui::NavigationController>(ui::create<ui::ViewController>());
        tabs = ui::create<ui::TabBarController>();
        tabs->setViewControllers({other, stack}, false);
        tabs->setSelectedIndex(1);
        window->setRootViewController(tabs);
        window->makeKeyAndVisible();
        shell().setWindow(window);
        if (top) {
            stack->pushViewController(top, false);
        }
        drain();
    }

    // The first column step of `name`, as the statement list opens it for `account`.
    void showFirstStep(const std::string& name, std::shared_ptr<Balance> account) {
        first = ui::create<CsvSelectParameterViewController>();
        first->setFilePath((documents / name).string());
        first->setIsMain(true);
        first->setColumnIndex(0);
        first->setSelectedBalance(account);
        first->setErrorHandler([this] { ++errors; });
        first->setImportHandler([this](bool imported) { importAnswers.push_back(imported); });
        first->setCancelHandler([this] { ++cancels; });
        showInStack(first);
    }

    void drain() {
        for (int round = 0; round < 4; ++round) {
            if (stack) {
                for (const auto& controller : stack->viewControllers()) {
                    if (auto step = std::dynamic_pointer_cast<CsvViewController>(controller)) {
                        step->waitForLoads();
                    }
                }
            }
            if (list) {
                list->waitForLoads();
            }
            settle();
        }
    }

    std::shared_ptr<ui::ViewController> top() { return stack ? stack->topViewController() : nullptr; }
    template <typename T>
    std::shared_ptr<T> topAs() {
        return std::dynamic_pointer_cast<T>(top());
    }
    void tapNext() {
        auto next = std::dynamic_pointer_cast<ui::BarButtonItem>(top()->navigationItem()->rightBarButtonItem());
        ASSERT_TRUE(next);
        ui::testing::tap(next);
        drain();
    }
    // A list the test answers for through the value screen closes as the list would.
    void closeList() {
        stack->popViewControllerAnimated(false);
        drain();
    }
    void tapBack() {
        auto step = topAs<CsvViewController>();
        ASSERT_TRUE(step && step->backButtonItem());
        ui::testing::tap(step->backButtonItem());
        drain();
    }
    // "column N", "value N (type T)", "preview", "required", "date".
    std::string describeTop() {
        auto screen = top();
        if (auto date = std::dynamic_pointer_cast<CsvDateFormatViewController>(screen)) {
            return "date " + date->formatString();
        }
        if (auto column = std::dynamic_pointer_cast<CsvSelectParameterViewController>(screen)) {
            return "column " + std::to_string(column->columnIndex()) + " type " +
                   std::to_string(column->selectedType());
        }
        if (auto value = std::dynamic_pointer_cast<CsvSelectValueViewController>(screen)) {
            return "value " + std::to_string(value->columnIndex()) + " type " +
                   std::to_string(value->columnType());
        }
        if (std::dynamic_pointer_cast<CsvRequiredValueViewController>(screen)) {
            return "required";
        }
        if (auto step = std::dynamic_pointer_cast<RecordingStep>(screen)) {
            return step->kind;
        }
        return "other";
    }
    int64_t ledgerRows() {
        return count("SELECT (SELECT COUNT(*) FROM transactions) + (SELECT COUNT(*) FROM sync) + "
                     "(SELECT COUNT(*) FROM csv) + (SELECT COUNT(*) FROM category) + "
                     "(SELECT COUNT(*) FROM payee) + (SELECT COUNT(*) FROM balance)");
    }
    std::string detailOf(const std::shared_ptr<ui::TableView>& table, int64_t row) {
        auto cell = std::dynamic_pointer_cast<TitleTextCell>(table->cellForRowAtIndexPath({0, row}));
        return cell && cell->detailLabel() ? cell->detailLabel()->text() : "<none>";
    }
    std::string titleOf(const std::shared_ptr<ui::TableView>& table, int64_t row) {
        auto cell = std::dynamic_pointer_cast<TitleTextCell>(table->cellForRowAtIndexPath({0, row}));
        return cell && cell->titleLabel() ? cell->titleLabel()->text() : "<none>";
    }
    // A category of the flow to tie values to (the mapping does not need it stored).
    std::shared_ptr<Categories> categoryOfFlow(int64_t flow) {
        auto category = Categories::create();
        category->setName(flow == 1 ? "Salary" : "Groceries");
        category->setFlowType(flow);
        return category;
    }

    std::filesystem::path documents;
    std::vector<std::string> written;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ui::NavigationController> stack;
    std::shared_ptr<CsvSelectParameterViewController> first;
    std::shared_ptr<CsvFileListViewController> list;
    std::shared_ptr<AccountPickerStandIn> accountList;
    std::shared_ptr<CsvGuidFilterListViewController> guidList;
    std::shared_ptr<CsvFilterCategoryViewController> categoryList;
    std::vector<bool> importAnswers;
    int errors = 0;
    int cancels = 0;
};

// MARK: The chain

TEST(CsvStepChainTest, NextStepFollowsColumnsValuesDateFormatAndRequiredValues) {
    using S = CsvStep;
    constexpr int64_t kDate = CsvViewController::kNoIndex;
    struct Case {
        int64_t index;
        bool isValue;
        CsvChainFacts facts;  // columns, value columns, date formats, missing values
        CsvNextStep expected;
    };
    const std::vector<Case> cases = {
        {0, false, {2, 0, false, false}, {S::Column, 1}},
        {1, false, {2, 0, false, false}, {S::Preview, 0}},
        {1, false, {2, 0, false, true}, {S::RequiredValues, 0}},
        {1, false, {2, 0, true, true}, {S::DateFormat, 0}},
        {1, false, {2, 2, true, true}, {S::Value, 0}},
        {0, true, {2, 2, true, true}, {S::Value, 1}},
        {1, true, {2, 2, true, true}, {S::DateFormat, 0}},
        {1, true, {2, 2, false, true}, {S::RequiredValues, 0}},
        {1, true, {2, 2, false, false}, {S::Preview, 0}},
        {kDate, true, {2, 2, true, true}, {S::RequiredValues, 0}},
        {kDate, true, {2, 5, true, false}, {S::Preview, 0}},
        {-1, true, {2, 2, true, true}, {S::Preview, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("index " + std::to_string(c.index) + (c.isValue ? " value" : " column"));
        EXPECT_EQ(CsvViewController::nextStep(c.index, c.isValue, c.facts), c.expected);
    }
}

// The file's four columns one after the other with the types the parser found, then its two
// value columns (category before payee), then the preview: the account came with the file's
// opener and the date from the file, so no required values. A second Next before the pushed
// screen shows pushes nothing more; Back shows the column again and its Next works again.
TEST_F(CsvScreensTest, NextWalksColumnsThenValueColumnsThenThePreview) {
    write("statement.csv", kStatement);
    showFirstStep("statement.csv", wallet);
    ASSERT_TRUE(first->isParsing());
    ASSERT_EQ(first->fileParser()->numberOfColumns(), 4);
    EXPECT_EQ(first->navigationItem()->title(), "statement.csv");

    std::vector<std::string> seen{describeTop()};
    first->nextButtonClick();
    first->nextButtonClick();
    drain();
    EXPECT_EQ(stack->viewControllers().size(), 3u);
    seen.push_back(describeTop());
    for (int step = 0; step < 5; ++step) {
        tapNext();
        seen.push_back(describeTop());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"column 0 type 3", "column 1 type 7", "column 2 type 2",
                                              "column 3 type 1", "value 0 type 1", "value 1 type 7",
                                              "preview"}));
    auto preview = topAs<RecordingStep>();
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->fileParser(), first->fileParser());
    ASSERT_TRUE(preview->importHandler());
    preview->importHandler()(true);
    EXPECT_EQ(importAnswers, std::vector<bool>{true});
    // The opener's account is the import's; Next on every step stored what it showed.
    EXPECT_EQ(first->fileParser()->selectedBalance(), wallet);

    tapBack();
    EXPECT_EQ(describeTop(), "value 1 type 7");
    tapBack();
    tapBack();
    EXPECT_EQ(describeTop(), "column 3 type 1");
    tapNext();
    EXPECT_EQ(describeTop(), "value 0 type 1");
}

// Every step of a walk through the file, popped back to the opener, is freed with the parser
// the steps shared: nothing a step hands its successor or its controls holds it.
TEST_F(CsvScreensTest, StepsPoppedBackToTheOpenerAreFreedWithTheirParser) {
    write("statement.csv", kStatement);
    showFirstStep("statement.csv", wallet);
    for (int step = 0; step < 6; ++step) {
        tapNext();
    }
    ASSERT_TRUE(topAs<RecordingStep>());
    std::vector<std::weak_ptr<ui::ViewController>> steps;
    for (const auto& controller : stack->viewControllers()) {
        if (controller != root) {
            steps.push_back(controller);
        }
    }
    ASSERT_EQ(steps.size(), 7u);
    std::weak_ptr<CsvFileParser> goneParser = first->fileParser();
    stack->popToRootViewControllerAnimated(false);
    first.reset();
    drain();
    for (size_t index = 0; index < steps.size(); ++index) {
        EXPECT_TRUE(steps[index].expired()) << "step " << index << " is still held";
    }
    EXPECT_TRUE(goneParser.expired());
}

// A type given to a later column is taken from the earlier one: back there, the earlier column
// shows "not used". The description may sit on several columns.
TEST_F(CsvScreensTest, AColumnShownAgainShowsTheTypeTheParserHoldsNow) {
    write("statement.csv", kStatement);
    showFirstStep("statement.csv", wallet);
    tapNext();  // column 1, payee
    tapNext();  // column 2, amount
    tapNext();  // column 3, category
    auto column3 = topAs<CsvSelectParameterViewController>();
    ASSERT_TRUE(column3);
    column3->selectType(7);
    tapNext();
    tapBack();
    tapBack();
    tapBack();
    EXPECT_EQ(describeTop(), "column 1 type 0");
    EXPECT_EQ(first->fileParser()->typeForColumn(3), 7);
    auto column1 = topAs<CsvSelectParameterViewController>();
    column1->selectType(6);
    tapNext();
    auto column2 = topAs<CsvSelectParameterViewController>();
    ASSERT_TRUE(column2);
    EXPECT_EQ(column2->selectedType(), 2);
    EXPECT_EQ(first->fileParser()->typeForColumn(1), 6);
}

// A quote left open refuses the file: the error handler runs, the alert names the reader's
// reason with its line under "OfxParseError", the tables stay hidden and Next off, nothing is
// written; OK leaves the step.
TEST_F(CsvScreensTest, ARefusedFileShowsItsReasonAndChangesNothing) {
    write("broken.csv", "Date;Amount;Payee\n05.01.2024;-12,50;Shop\n06.01.2024;\"-3,20;Vet\n");
    const int64_t before = ledgerRows();
    showFirstStep("broken.csv", wallet);
    EXPECT_EQ(errors, 1);
    EXPECT_FALSE(first->isParsing());
    EXPECT_TRUE(first->tableView()->isHidden());
    EXPECT_TRUE(first->typeTableView()->isHidden());
    EXPECT_FALSE(first->nextButton()->isEnabled());
    auto alert = ui::testing::presentedAlert();
    ASSERT_TRUE(alert);
    const std::string message = alert->message().value_or("");
    EXPECT_EQ(message.rfind("The statement file could not be read.\n", 0), 0u) << message;
    EXPECT_NE(message.find("line 3"), std::string::npos) << message;
    EXPECT_EQ(ledgerRows(), before);
    ui::testing::tap(first->nextButton());
    EXPECT_TRUE(ui::testing::tapAlertButton("OK"));
    drain();
    EXPECT_EQ(stack->viewControllers().size(), 1u);
    EXPECT_EQ(ledgerRows(), before);
    EXPECT_TRUE(importAnswers.empty());
}

// MARK: The column step

TEST(CsvColumnStepTest, PickerOffersTheTypesTheValuesAllow) {
    struct Case {
        bool noAmount;
        bool noDate;
        std::vector<int32_t> expected;
    };
    const std::vector<Case> cases = {
        {false, false, {1, 2, 12, 3, 4, 5, 6, 7, 13, 8, 9, 10, 11, 14, 15}},
        {true, false, {1, 3, 4, 5, 6, 7, 13, 8, 9, 10, 11}},
        {false, true, {1, 2, 12, 4, 5, 6, 7, 13, 8, 9, 10, 14, 15}},
        {true, true, {1, 4, 5, 6, 7, 13, 8, 9, 10}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CsvSelectParameterViewController::offeredTypes(c.noAmount, c.noDate), c.expected)
            << c.noAmount << c.noDate;
    }
}

// The payee column's texts offer neither amounts nor dates; the date column keeps date and
// time. Opening the picker with no type picks the first item (category) at once and grows the
// type table by the picker; the clear button returns to "not used" and closes the picker.
TEST_F(CsvScreensTest, ColumnStepPickerClearAndHeader) {
    write("statement.csv", kStatement);
    showFirstStep("statement.csv", wallet);
    EXPECT_FALSE(first->noDate());
    EXPECT_EQ(first->headerText(), "COLUMN DATA (1 OF 4)");
    EXPECT_EQ(first->columDataArray().front(), "Date");
    auto types = first->typeTableView();
    auto titleOfType = [&] {
        auto cell = std::dynamic_pointer_cast<TitleTextCell>(types->cellForRowAtIndexPath({0, 0}));
        return cell && cell->titleLabel() ? cell->titleLabel()->text() : "<none>";
    };
    EXPECT_EQ(titleOfType(), "Date");
    const double closed = first->typeTableHeight();

    tapNext();
    auto payee = topAs<CsvSelectParameterViewController>();
    ASSERT_TRUE(payee);
    EXPECT_TRUE(payee->noAmount());
    EXPECT_TRUE(payee->noDate());
    std::vector<int64_t> offered;
    for (const auto& item : payee->pickerCell()->itemsArray()) {
        offered.push_back(item.object.integerValue());
    }
    EXPECT_EQ(offered, (std::vector<int64_t>{1, 4, 5, 6, 7, 13, 8, 9, 10}));
    EXPECT_EQ(payee->headerText(), "COLUMN DATA (2 OF 4)");

    ASSERT_TRUE(ui::testing::tap("csv.type.clear"));
    drain();
    EXPECT_EQ(payee->selectedType(), 0);
    auto payeeTypes = payee->typeTableView();
    auto typeRow = std::dynamic_pointer_cast<TitleTextCell>(payeeTypes->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(typeRow);
    EXPECT_EQ(typeRow->titleLabel()->text(), "Not used");
    EXPECT_FALSE(typeRow->showClearButton());

    ui::testing::tapRow(payeeTypes, {0, 0});
    drain();
    EXPECT_TRUE(payee->showPicker());
    EXPECT_EQ(payee->selectedType(), 1);
    // The wheel's rows are named by column and place, so the host (and assistive technology)
    // can reach them: the first row is "Category" of column 1.
    auto firstRow = std::dynamic_pointer_cast<ui::Label>(ui::testing::findView("csv.type.1.0"));
    ASSERT_TRUE(firstRow);
    EXPECT_EQ(firstRow->text(), "Category");
    // Turning the wheel to a row (as the host's pick does) chooses its type.
    std::shared_ptr<ui::PickerView> wheel;
    std::vector<std::shared_ptr<ui::View>> pending{payee->pickerCell()};
    while (!wheel && !pending.empty()) {
        auto view = pending.back();
        pending.pop_back();
        wheel = std::dynamic_pointer_cast<ui::PickerView>(view);
        for (const auto& subview : view->subviews()) {
            pending.push_back(subview);
        }
    }
    ASSERT_TRUE(wheel);
    wheel->spinToRow(3, 0);
    drain();
    EXPECT_EQ(payee->selectedType(), 6);
    wheel->spinToRow(0, 0);
    drain();
    EXPECT_EQ(payee->selectedType(), 1);
    EXPECT_EQ(payeeTypes->numberOfRowsInSection(0), 2);
    EXPECT_DOUBLE_EQ(payee->typeTableHeight(), closed + 162);
    EXPECT_EQ(payeeTypes->rectForRowAtIndexPath({0, 1}).height(), 162);

    ASSERT_TRUE(ui::testing::tap("csv.type.clear"));
    drain();
    EXPECT_EQ(payee->selectedType(), 0);
    EXPECT_FALSE(payee->showPicker());
    EXPECT_EQ(payeeTypes->numberOfRowsInSection(0), 1);
    EXPECT_DOUBLE_EQ(payee->typeTableHeight(), closed);
    // Nothing reaches the parser before Next.
    EXPECT_EQ(first->fileParser()->typeForColumn(1), 7);
    tapNext();
    EXPECT_EQ(first->fileParser()->typeForColumn(1), 0);
}

// MARK: Date format

// Dates whose day and month both stay under 13 fit two formats: after the columns the date
// step shows the parser's choice, its picker lists the candidates and keeps the wheel on the
// shown format; a pick changes only the row; Back leaves the parser's format, Next stores it.
TEST_F(CsvScreensTest, DateFormatStepShowsTheParsersChoiceAndStoresOnlyOnNext) {
    write("dates.csv", "Date;Amount\n01.02.2024;-1,00\n03.04.2024;-2,00\n05.06.2024;-3,00\n");
    showFirstStep("dates.csv", wallet);
    auto parser = first->fileParser();
    tapNext();
    tapNext();
    auto date = topAs<CsvDateFormatViewController>();
    ASSERT_TRUE(date) << describeTop();
    const auto candidates = parser->dateFormatesArray();
    ASSERT_GE(candidates.size(), 2u);
    ASSERT_TRUE(parser->dateFormat());
    const std::string chosen = *parser->dateFormat();
    EXPECT_EQ(date->formatString(), chosen);
    EXPECT_EQ(date->columnIndex(), 0);
    EXPECT_EQ(date->headerText(), "COLUMN DATA");
    std::vector<std::string> offered;
    for (const auto& item : date->pickerCell()->itemsArray()) {
        offered.push_back(item.title);
    }
    EXPECT_EQ(offered, candidates);
    auto types = date->typeTableView();
    auto row = std::dynamic_pointer_cast<TitleTextCell>(types->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->titleLabel()->text(), chosen);
    EXPECT_FALSE(row->showClearButton());

    ui::testing::tapRow(types, {0, 0});
    drain();
    EXPECT_TRUE(date->showPicker());
    EXPECT_EQ(date->formatString(), chosen);
    ASSERT_TRUE(date->pickerCell()->objectValue());
    EXPECT_EQ(*date->pickerCell()->objectValue()->string(), chosen);
    const size_t other = candidates[0] == chosen ? 1 : 0;
    auto wheel = date->pickerCell()->listPicker();
    ASSERT_TRUE(wheel);
    date->pickerCell()->pickerViewDidSelectRow(*wheel, static_cast<int64_t>(other), 0);
    drain();
    EXPECT_EQ(date->formatString(), candidates[other]);
    EXPECT_EQ(*parser->dateFormat(), chosen);

    tapBack();
    EXPECT_EQ(*parser->dateFormat(), chosen);
    tapNext();
    date = topAs<CsvDateFormatViewController>();
    ASSERT_TRUE(date);
    EXPECT_EQ(date->formatString(), chosen);
    date->pickerCell()->pickerViewDidSelectRow(*date->pickerCell()->listPicker(),
                                               static_cast<int64_t>(other), 0);
    tapNext();
    EXPECT_EQ(describeTop(), "preview");
    EXPECT_EQ(*parser->dateFormat(), candidates[other]);
}

// MARK: Value mapping

TEST(CsvValueStepTest, RowKeysDropTheirOwnFlowsLabelAndMarkIncome) {
    struct Case {
        std::string text;
        int32_t type;
        int32_t flow;
        std::string key;
    };
    const std::vector<Case> cases = {
        {"Food", 1, 2, "Food"},
        {"Food", 1, 1, "FoodCsvIncome"},
        {"Food (Expense)", 1, 2, "Food"},
        {"Food (Income)", 1, 1, "FoodCsvIncome"},
        // Only the row's own label goes.
        {"Food (Income)", 1, 2, "Food (Income)"},
        {"Food (Income)", 7, 1, "Food (Income)"},
        {"Shop", 7, 2, "Shop"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CsvSelectValueViewController::rowKey(c.text, c.type, c.flow), c.key) << c.text;
    }
}

// "Food" both spent and earned is two rows with their flows' labels; a pick on the income row
// changes only that row and opens the income categories; create new reads "Create new". Back
// drops the changes; a new screen starts from the parser's dictionary; Next stores the copy.
TEST_F(CsvScreensTest, ValueMappingWorksOnACopyUntilNext) {
    write("food.csv",
          "Date;Amount;Category\n15.01.2024;-12,50;Food\n16.01.2024;20,00;Food\n"
          "17.01.2024;-3,00;Pets\n");
    showFirstStep("food.csv", wallet);
    tapNext();
    tapNext();
    tapNext();
    auto values = topAs<CsvSelectValueViewController>();
    ASSERT_TRUE(values);
    EXPECT_EQ(values->columnType(), 1);
    EXPECT_EQ(values->dataArray(),
              (std::vector<std::string>{"Food (Expense)", "Food (Income)", "Pets"}));
    EXPECT_EQ(values->keyForRow(0), "Food");
    EXPECT_EQ(values->keyForRow(1), "FoodCsvIncome");
    EXPECT_EQ(values->keyForRow(2), "Pets");
    auto table = values->tableView();
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}).height(), 59);
    const std::string foodBefore = detailOf(table, 0);
    auto stored = first->fileParser()->valuesDictionaryForColumnType(1);

    auto salary = categoryOfFlow(1);
    ASSERT_TRUE(ui::testing::tap("csv.value.1"));
    drain();
    ASSERT_TRUE(categoryList);
    EXPECT_EQ(top(), categoryList);
    EXPECT_EQ(categoryList->flowType(), 1);
    EXPECT_TRUE(categoryList->showCreateNewCell());
    EXPECT_EQ(categoryList->title(), "Category");
    values->detailValueHandler()(fnd::ObjectPtr(salary));
    closeList();
    EXPECT_EQ(detailOf(table, 1), salary->name());
    EXPECT_EQ(detailOf(table, 0), foodBefore);
    // The list's own create-new row answers and closes the list.
    ASSERT_TRUE(ui::testing::tap("csv.value.2"));
    drain();
    EXPECT_EQ(categoryList->flowType(), 2);
    ASSERT_TRUE(categoryList->tableView());
    categoryList->tableViewDidSelectRowAtIndexPath(*categoryList->tableView(), {0, 0});
    drain();
    EXPECT_EQ(top(), values);
    EXPECT_EQ(detailOf(table, 2), "Create new");
    EXPECT_EQ(values->valuesDictionary().at("FoodCsvIncome"), salary);
    ASSERT_TRUE(values->valuesDictionary().count("Pets"));
    EXPECT_FALSE(values->valuesDictionary().at("Pets"));

    tapBack();
    EXPECT_EQ(first->fileParser()->valuesDictionaryForColumnType(1), stored);
    tapNext();
    values = topAs<CsvSelectValueViewController>();
    ASSERT_TRUE(values);
    EXPECT_EQ(values->valuesDictionary(), stored);
    ASSERT_TRUE(ui::testing::tap("csv.value.1"));
    drain();
    values->detailValueHandler()(fnd::ObjectPtr(salary));
    closeList();
    tapNext();
    EXPECT_EQ(describeTop(), "preview");
    auto now = first->fileParser()->valuesDictionaryForColumnType(1);
    ASSERT_TRUE(now.count("FoodCsvIncome"));
    EXPECT_EQ(now.at("FoodCsvIncome"), salary);
}

// The payee list offers create new and not used; not used removes the value's tie.
TEST_F(CsvScreensTest, PayeeValuesCanBeLeftUnused) {
    write("statement.csv", kStatement);
    showFirstStep("statement.csv", wallet);
    for (int step = 0; step < 5; ++step) {
        tapNext();
    }
    auto payees = topAs<CsvSelectValueViewController>();
    ASSERT_TRUE(payees);
    ASSERT_EQ(payees->columnType(), 7);
    ASSERT_TRUE(ui::testing::tap("csv.value.0"));
    drain();
    ASSERT_TRUE(guidList);
    EXPECT_EQ(top(), guidList);
    EXPECT_EQ(guidList->itemClass(), "Payee");
    EXPECT_TRUE(guidList->showNotUsedCell());
    EXPECT_TRUE(guidList->showCreateNewCell());
    EXPECT_TRUE(guidList->showAllCell());
    EXPECT_FALSE(guidList->showForCsvImport());
    EXPECT_EQ(guidList->reportType(), ReportType::None);
    EXPECT_EQ(guidList->title(), "Payee");
    const std::string key = payees->keyForRow(0);
    ASSERT_TRUE(payees->valuesDictionary().count(key));
    // The list's not-used row answers and closes the list.
    ASSERT_TRUE(guidList->tableView());
    guidList->tableViewDidSelectRowAtIndexPath(*guidList->tableView(),
                                               {CsvGuidFilterListViewController::kListSection, 1});
    drain();
    EXPECT_EQ(top(), payees);
    EXPECT_FALSE(payees->valuesDictionary().count(key));
    EXPECT_EQ(detailOf(payees->tableView(), 0), "Not used");
    tapNext();
    EXPECT_FALSE(first->fileParser()->valuesDictionaryForColumnType(7).count(key));
}

// MARK: Required values

// Opened without an account, a file without an account column asks for the account, then
// the date (today already filled in): Next waits for the account, chosen from the cash and
// card accounts. Opened for an account, only the date is asked and Next is on at once.
TEST_F(CsvScreensTest, RequiredValuesAskWhatTheFileLacks) {
    write("noaccount.csv", kStatement);
    for (bool withAccount : {false, true}) {
        SCOPED_TRACE(withAccount ? "opened for the wallet" : "opened without an account");
        if (window) {
            window->setRootViewController(nullptr);
        }
        showFirstStep("noaccount.csv", withAccount ? wallet : nullptr);
        auto parser = first->fileParser();
        parser->setType(0, 0);  // the date column goes unused: the date must be asked
        auto required = std::dynamic_pointer_cast<CsvRequiredValueViewController>(
            ControllerRegistry::instantiate(CsvViewController::kRequiredValuesScreenID));
        ASSERT_TRUE(required);
        required->setFileParser(parser);
        stack->pushViewController(required, false);
        drain();
        std::vector<std::string> rows;
        for (const auto& cell : required->cells()) {
            rows.push_back(cell->accessibilityIdentifier());
        }
        if (!withAccount) {
            EXPECT_EQ(rows, (std::vector<std::string>{"csv.required.account", "csv.required.date"}));
            EXPECT_FALSE(required->nextButton()->isEnabled());
            EXPECT_TRUE(required->hasValueForType(3));
            EXPECT_EQ(detailOf(required->tableView(), 0), "Select account");
            ui::testing::tapRow(required->tableView(), {0, 0});
            drain();
            ASSERT_TRUE(accountList);
            EXPECT_EQ(accountList->selectType, 0);
            accountList->pick(wallet);
            stack->popViewControllerAnimated(false);
            drain();
            EXPECT_TRUE(required->nextButton()->isEnabled());
            EXPECT_EQ(detailOf(required->tableView(), 0), wallet->name());
        } else {
            EXPECT_EQ(rows, (std::vector<std::string>{"csv.required.date"}));
            EXPECT_TRUE(required->nextButton()->isEnabled());
        }
        EXPECT_FALSE(parser->missingDataDictionary().date);
        tapNext();
        EXPECT_EQ(describeTop(), "preview");
        EXPECT_EQ(parser->selectedBalance(), wallet);
        EXPECT_TRUE(parser->missingDataDictionary().date);
    }
}

// A second-amount column without a second account asks for it from every account kind.
TEST_F(CsvScreensTest, SecondAmountAsksForTheSecondAccountFromAllAccounts) {
    write("transfer.csv",
          "Date;Amount;Amount 2\n05.01.2024;-12,50;12,50\n06.01.2024;-3,00;3,00\n");
    showFirstStep("transfer.csv", wallet);
    auto parser = first->fileParser();
    parser->setType(12, 2);
    ASSERT_TRUE(parser->needSelectRequiredValues());
    auto required = std::dynamic_pointer_cast<CsvRequiredValueViewController>(
        ControllerRegistry::instantiate(CsvViewController::kRequiredValuesScreenID));
    required->setFileParser(parser);
    stack->pushViewController(required, false);
    drain();
    ASSERT_EQ(required->cells().size(), 1u);
    EXPECT_EQ(required->cells()[0]->accessibilityIdentifier(), "csv.required.secondAccount");
    EXPECT_FALSE(required->nextButton()->isEnabled());
    ui::testing::tapRow(required->tableView(), {0, 0});
    drain();
    ASSERT_TRUE(accountList);
    EXPECT_EQ(accountList->selectType, 3);
    accountList->pick(wallet);
    EXPECT_TRUE(required->nextButton()->isEnabled());
    EXPECT_EQ(required->missingDataDictionary().secondAccount, wallet);
}

// MARK: File list

class CsvFileListTest : public CsvScreensTest {
protected:
    void showList(std::optional<std::string> fileToOpen = std::nullopt) {
        list = ui::create<CsvFileListViewController>();
        list->setFileToOpen(std::move(fileToOpen));
        showInStack(list);
    }
    void markImported(const std::string& name) {
        CsvFileParser parser(documents / name, provider);
        ASSERT_TRUE(parser.createPreferenceOfCsvFile(true));
    }
};

// New and imported files in their groups (rows 50, headers 25); a tap opens the file's first
// column step; deleting the last imported file leaves its group without a title at 0.01 and
// removes the file and its record.
TEST_F(CsvFileListTest, ListsOpensAndDeletesFiles) {
    write("new.csv", kStatement);
    write("old.csv", "Date;Amount\n01.01.2024;-1,00\n02.01.2024;-2,00\n");
    markImported("old.csv");
    showList();
    ASSERT_TRUE(list->sourceArray());
    EXPECT_EQ(*list->sourceArray(),
              (std::vector<std::vector<std::string>>{{"new.csv"}, {"old.csv"}}));
    auto table = list->tableView();
    EXPECT_EQ(table->rectForHeaderInSection(0).height(), 25);
    EXPECT_EQ(table->rectForHeaderInSection(1).height(), 25);
    EXPECT_EQ(table->rectForRowAtIndexPath({1, 0}).height(), 50);
    EXPECT_TRUE(list->navigationItem()->leftBarButtonItem());

    list->deleteOfxFileAtIndexPath({1, 0});
    drain();
    EXPECT_EQ(table->numberOfRowsInSection(1), 0);
    EXPECT_NEAR(table->rectForHeaderInSection(1).height(), 0.01, 1e-9);
    EXPECT_FALSE(std::filesystem::exists(documents / "old.csv"));
    EXPECT_EQ(table->numberOfRowsInSection(0), 1);

    ASSERT_TRUE(ui::testing::tap("csvFiles.row.0.0"));
    drain();
    auto step = topAs<CsvSelectParameterViewController>();
    ASSERT_TRUE(step);
    EXPECT_TRUE(step->isMain());
    EXPECT_EQ(step->columnIndex(), 0);
    EXPECT_TRUE(step->isParsing());
    EXPECT_EQ(step->fileParser()->filePath(), documents / "new.csv");
    EXPECT_EQ(list->selectedFileIndexPath(), (ui::IndexPath{0, 0}));
}

// A named file opens at once, from the imported group too; a name in neither group stays.
TEST_F(CsvFileListTest, FileToOpenIsLookedForAmongNewThenImported) {
    write("new.csv", kStatement);
    write("old.csv", "Date;Amount\n01.01.2024;-1,00\n02.01.2024;-2,00\n");
    markImported("old.csv");
    showList("/some/where/old.csv");
    auto step = topAs<CsvSelectParameterViewController>();
    ASSERT_TRUE(step);
    EXPECT_EQ(step->fileParser()->filePath(), documents / "old.csv");
    EXPECT_FALSE(list->fileToOpen());

    window->setRootViewController(nullptr);
    showList("gone.csv");
    EXPECT_EQ(top(), list);
    EXPECT_EQ(list->fileToOpen(), std::optional<std::string>("gone.csv"));
}

// Without files the table hides and the CSV help takes the list's place.
TEST_F(CsvFileListTest, NoFileOpensTheHelpInTheListsPlace) {
    showList();
    EXPECT_TRUE(list->tableView()->isHidden());
    auto help = topAs<OfxHelpViewController>();
    ASSERT_TRUE(help);
    EXPECT_TRUE(help->csvHelp());
    EXPECT_TRUE(help->needClose());
}

// The statement list's CSV rows open this chain's first step for the list's account.
TEST_F(CsvScreensTest, TheStatementListOpensTheFirstColumnStep) {
    write("statement.csv", kStatement);
    auto statements = ui::create<MainOfxViewController>();
    statements->setBalance(wallet);
    statements->setFileToOpen((documents / "statement.csv").string());
    showInStack(statements);
    statements->waitForLoads();
    drain();
    auto step = topAs<CsvSelectParameterViewController>();
    ASSERT_TRUE(step);
    EXPECT_TRUE(step->isMain());
    EXPECT_EQ(step->selectedBalance(), wallet);
    EXPECT_TRUE(step->isParsing());
    EXPECT_EQ(step->fileParser()->selectedBalance(), wallet);
}

// MARK: Tablet

class CsvPadTest : public CsvScreensTest {
protected:
    CsvPadTest() : CsvScreensTest(Measurer::FixedWidth, ui::Environment::pad()) {}
};

// On a tablet Back on the first step tells the opener first (only there: a later step's Back
// does not); the file list has its help button and no Cancel.
TEST_F(CsvPadTest, BackOnTheFirstStepRunsTheCancelHandler) {
    write("statement.csv", kStatement);
    showFirstStep("statement.csv", wallet);
    tapNext();
    tapBack();
    EXPECT_EQ(cancels, 0);
    EXPECT_EQ(top(), first);
    tapBack();
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(top(), root);

    list = ui::create<CsvFileListViewController>();
    showInStack(list);
    EXPECT_FALSE(list->navigationItem()->leftBarButtonItem());
    EXPECT_TRUE(list->navigationItem()->rightBarButtonItem());
}

// MARK: Picture

class CsvPictureTest : public CsvScreensTest {
protected:
    CsvPictureTest() : CsvScreensTest(Measurer::Drawing) {
        useAccountsDrawingColors();
        theme().current().colors["viewControllerBackgroundColor"] = cg::Color::white();
        LocaleManager::shared().setLocaleService(
            std::make_shared<FixedLocaleService>(fnd::Locale("en_US")));
    }
    ~CsvPictureTest() override { LocaleManager::shared().setLocaleService(nullptr); }

    void expectGolden(const std::string& name) {
        window->layoutIfNeeded();
        auto image = ui::Renderer::imageOfView(*window, 3);
        ASSERT_TRUE(image);
        const auto out = std::filesystem::path(ORVANE_TEST_OUTPUT_DIR) / name;
        std::filesystem::create_directories(out.parent_path());
        (void)fnd::FileManager::defaultManager().createFile(out, image->pngData());
        EXPECT_TRUE(cg::testing::matchesGolden(*image, std::filesystem::path(ORVANE_GOLDEN_DIR) / name));
    }
};

TEST_F(CsvPictureTest, PhoneColumnStepMatchesItsGolden) {
    write("statement.csv", kStatement);
    showFirstStep("statement.csv", wallet);
    tapNext();
    expectGolden("CsvColumnStep.png");
}

TEST_F(CsvPictureTest, PhoneValueStepMatchesItsGolden) {
    write("statement.csv", kStatement);
    showFirstStep("statement.csv", wallet);
    for (int step = 0; step < 4; ++step) {
        tapNext();
    }
    expectGolden("CsvValueStep.png");
    // "Create new" reads in the light colour, once on screen too.
    auto values = topAs<CsvSelectValueViewController>();
    ASSERT_TRUE(values);
    auto cell = std::dynamic_pointer_cast<TitleTextCell>(values->tableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(cell && cell->detailLabel());
    EXPECT_EQ(cell->detailLabel()->text(), "Create new");
    EXPECT_EQ(cell->detailLabel()->textColor(), UIColorOrvane::budgetLightTextColor());
}

}  // namespace
}  // namespace orv::testing
