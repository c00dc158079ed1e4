// The last CSV step driven on a template profile: a real file of the documents folder walked
// through the real steps into the preview, imported into the wallet (checked with plain SQL),
// opened again; editing, recategorising and dropping lines; a failed import; lines whose date or
// amount could not be read; where the flow ends; the picture of the preview.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/core/foundation/dates/LocaleManager.h"
#include "app/core/foundation/dates/testing/FixedLocaleService.h"
#include "app/features/import/csv/CsvSelectParameterViewController.h"
#include "app/features/import/csv/CsvTransactionViewController.h"
#include "app/features/import/csv/CsvViewController.h"
#include "app/domain/import/csv/CsvFileParser.h"
#include "app/domain/import/ofx/ImportFollowUp.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/transactions/CsvTransaction.h"
#include "app/core/journal/WriteOptions.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Payee.h"
#include "app/core/model/SplitTransaction.h"
#include "app/features/accounts/register/testing/RegisterTestFixture.h"
#include "app/kit/ledger/rows/ImportedBalanceBillsTableViewCell.h"
#include "app/features/reports/CsvFilterCategoryViewController.h"
#include "app/features/reports/CsvGuidFilterListViewController.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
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

// Four lines of the wallet, "Food" known to the profile and "Pets" not; newest last.
const char* kFourLines =
    "\xEF\xBB\xBF"
    "Date;Payee;Amount;Category\n"
    "15.01.2024;Corner Market;-12,50;Food\n"
    "16.01.2024;Vet;-40,00;Pets\n"
    "17.01.2024;Corner Market;-7,30;Food\n"
    "18.01.2024;Pet Shop;-3,20;Pets\n";
constexpr double kFourLinesTotal = -12.50 - 40.00 - 7.30 - 3.20;

// Lines without categories: the bakery twice, a salary once.
const char* kUncategorised =
    "Date;Payee;Amount\n"
    "05.02.2024;Bakery;-20,00\n"
    "06.02.2024;Bakery;-30,00\n"
    "07.02.2024;Employer;500,00\n";

// The category picker as the preview opens it: records its flow type; the test picks.
class RecordingPicker : public ViewController, public CategoryPicking {
public:
    static constexpr const char* kClassName = "FakeCsvPicker";
    void setFlowType(int64_t type) override { flowType = type; }
    void setPickerAction(PickerAction action) override { pick = std::move(action); }
    void stopLoading() override { stopped = true; }
    int64_t flowType = 0;
    PickerAction pick;
    bool stopped = false;
};

class CsvPreviewTest : public RegisterTest {
protected:
    explicit CsvPreviewTest(Measurer measurer = Measurer::FixedWidth,
                            const ui::Environment& environment = ui::Environment::phone())
        : RegisterTest(measurer, environment) {}

    void SetUp() override {
        RegisterTest::SetUp();
        ASSERT_TRUE(provider);
        documents = DatabaseProvider::documentsPath();
        std::filesystem::create_directories(documents);
        CsvFileParser::forgetPreferenceDictionary();
        // An expense and an income category the profile knows.
        auto categories = provider->getLogic<CategoryLogic>();
        ASSERT_TRUE(categories);
        for (const auto& [name, flow] : {std::pair<std::string, int64_t>{"Food", 2}, {"Salary", 1}}) {
            if (count("SELECT COUNT(*) FROM category WHERE isDeleted = 0 AND name = '" + name + "'") == 0) {
                auto made = Categories::create();
                made->setName(name);
                made->setFlowType(flow);
                ASSERT_TRUE(categories->addObject(made, WriteOptions{}).ok()) << name;
            }
        }
        ControllerRegistry::add(CsvViewController::kPreviewScreenID, [this] {
            preview = ui::create<CsvTransactionViewController>();
            if (builder) {
                preview->setBuilder(builder);
            }
            if (importer) {
                preview->setImporter(importer);
            }
            return std::static_pointer_cast<ui::ViewController>(preview);
        });
        ui::Segues::add(CategoryPicking::kSegue,
                        [this](const std::shared_ptr<ui::ViewController>& source) {
                            picker = ui::create<RecordingPicker>();
                            return std::make_shared<ui::StoryboardSegue>(CategoryPicking::kSegue,
                                                                         source, picker);
                        });
        // The mapping lists are never opened: the value steps keep what they propose.
        ui::Segues::add(CsvGuidFilterListViewController::kSegue,
                        [](const std::shared_ptr<ui::ViewController>&) { return nullptr; });
        ui::Segues::add(CsvFilterCategoryViewController::kSegue,
                        [](const std::shared_ptr<ui::ViewController>&) { return nullptr; });
    }
    void TearDown() override {
        ControllerRegistry::remove(CsvViewController::kPreviewScreenID);
        ui::Segues::remove(CategoryPicking::kSegue);
        ui::Segues::remove(CsvGuidFilterListViewController::kSegue);
        ui::Segues::remove(CsvFilterCategoryViewController::kSegue);
        if (window) {
            window->setRootViewController(nullptr);
        }
        first.reset();
        preview.reset();
        picker.reset();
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

    // A key window whose selected tab (the second, the accounts tab, or the first) holds a
    // navigation stack with a root screen.
    void showStack(int selectedTab) {
        window = ui::create<ui::Window>(ui::Environment::current().screenBounds());
        root = ui::create<ui::ViewController>();
        stack = ui::create<ui::NavigationController>(root);
        auto other = ui::create<ui::NavigationController>(ui::create<ui::ViewController>());
        tabs = ui::create<ui::TabBarController>();
        if (selectedTab == 1) {
            tabs->setViewControllers({other, stack}, false);
        } else {
            tabs->setViewControllers({stack, other}, false);
        }
        tabs->setSelectedIndex(selectedTab);
        window->setRootViewController(tabs);
        window->makeKeyAndVisible();
        shell().setWindow(window);
    }

    // The file opened for the wallet as the statement list opens it, every step passed with
    // Next as it proposes, the preview built.
    void openPreview(const std::string& name, int selectedTab = 1,
                     std::shared_ptr<Balance> account = nullptr) {
        preview.reset();
        importAnswers.clear();
        showStack(selectedTab);
        first = ui::create<CsvSelectParameterViewController>();
        first->setFilePath((documents / name).string());
        first->setIsMain(true);
        first->setColumnIndex(0);
        first->setSelectedBalance(account ? account : wallet);
        first->setImportHandler([this](bool imported) { importAnswers.push_back(imported); });
        stack->pushViewController(first, false);
        drain();
        for (int step = 0; step < 12 && !preview; ++step) {
            auto next = std::dynamic_pointer_cast<ui::BarButtonItem>(
                stack->topViewController()->navigationItem()->rightBarButtonItem());
            ASSERT_TRUE(next);
            ui::testing::tap(next);
            drain();
        }
        ASSERT_TRUE(preview);
        ASSERT_EQ(stack->topViewController(), preview);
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
            if (preview) {
                preview->waitForLoads();
            }
            settle();
        }
    }

    std::shared_ptr<ui::TableView> table() { return preview->tableView(); }
    std::shared_ptr<ui::BarButtonItem> button() { return preview->rightButton(); }

    static std::vector<std::string> payees(const CsvTransactionViewController::Lines& lines) {
        std::vector<std::string> out;
        for (const auto& line : lines) {
            // The line's payee as the ledger keeps it: lower-cased.
            std::string name = line->transaction()->csvPayee();
            if (name.empty() && line->transaction()->payee()) {
                name = line->transaction()->payee()->name();
            }
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            out.push_back(name);
        }
        return out;
    }
    static std::vector<double> sums(const CsvTransactionViewController::Lines& lines) {
        std::vector<double> out;
        for (const auto& line : lines) {
            out.push_back(line->transaction()->sum());
        }
        return out;
    }

    int64_t walletImports() {
        return count("SELECT COUNT(*) FROM transactions WHERE isDeleted = 0 AND importType = 2 "
                     "AND cashFlowPrimaryKey = '" + wallet->primaryKey() + "'");
    }
    // How the wallet's CSV lines move its balance, in plain SQL.
    double importedMove() {
        StatementPtr statement = provider->prepareStatement(
            "SELECT TOTAL(CASE WHEN transactionType IN (0, 3, 6) THEN -sum ELSE sum END) FROM "
            "transactions WHERE isDeleted = 0 AND importType = 2 AND cashFlowPrimaryKey = ?1");
        const StatementPtr keep = statement;
        double value = NAN;
        statementBindText(keep, 1, wallet->primaryKey().c_str(), -1);
        if (provider->sqlite3_step(statement) == SQLITE_ROW) {
            value = statementColumnDouble(keep, 0);
        }
        provider->sqlite_finalize(keep);
        return value;
    }
    int64_t categoriesNamed(const std::string& name) {
        return count("SELECT COUNT(*) FROM category WHERE isDeleted = 0 AND name = '" + name + "'");
    }
    // The category name of the stored line of the payee (one line expected).
    std::string storedCategoryOf(const std::string& payee, const std::string& sum) {
        StatementPtr statement = provider->prepareStatement(
            "SELECT COALESCE(c.name, '') FROM transactions t JOIN csv v ON v.primaryKey = t.importId "
            "LEFT JOIN splitTransaction s ON s.transactionsPrimaryKey = t.primaryKey "
            "LEFT JOIN category c ON c.primaryKey = s.categoryPrimaryKey "
            "WHERE t.isDeleted = 0 AND t.importType = 2 AND LOWER(v.payee) = LOWER(?1) AND t.sum = " + sum);
        const StatementPtr keep = statement;
        std::string value = "<none>";
        statementBindText(keep, 1, payee.c_str(), -1);
        if (provider->sqlite3_step(statement) == SQLITE_ROW) {
            const char* text = statementColumnText(keep, 0);
            value = text ? text : "";
        }
        provider->sqlite_finalize(keep);
        return value;
    }
    double walletRecount() { return recount(wallet, 4102444800); }
    std::shared_ptr<Categories> categoryNamed(const std::string& name) {
        StatementPtr statement = provider->prepareStatement(
            "SELECT primaryKey FROM category WHERE isDeleted = 0 AND name = ?1");
        const StatementPtr keep = statement;
        std::string key;
        statementBindText(keep, 1, name.c_str(), -1);
        if (provider->sqlite3_step(statement) == SQLITE_ROW) {
            const char* text = statementColumnText(keep, 0);
            key = text ? text : "";
        }
        provider->sqlite_finalize(keep);
        auto logic = provider->getLogic<CategoryLogic>();
        return key.empty() || !logic ? nullptr
                                     : std::dynamic_pointer_cast<Categories>(logic->getObject(key));
    }
    std::shared_ptr<ImportedBalanceBillsTableViewCell> rowAt(const ui::IndexPath& path) {
        return std::dynamic_pointer_cast<ImportedBalanceBillsTableViewCell>(
            table()->cellForRowAtIndexPath(path));
    }

    std::filesystem::path documents;
    std::vector<std::string> written;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ui::NavigationController> stack;
    std::shared_ptr<CsvSelectParameterViewController> first;
    std::shared_ptr<CsvTransactionViewController> preview;
    std::shared_ptr<RecordingPicker> picker;
    CsvTransactionViewController::Builder builder;
    CsvTransactionViewController::Importer importer;
    std::vector<bool> importAnswers;
};

// MARK: The import

// A new file: four new lines newest first under "NEW", no imported group, Import on; Import
// writes them into the wallet (balance moved by their total, equal to a recount), makes "Pets"
// once, answers YES and, on the phone's accounts tab, leaves the wallet's register on the
// stack's root. Opened again: every line is imported, the placeholder stands in the new group,
// and the button is Done, which answers NO and returns to the root.
TEST_F(CsvPreviewTest, ImportsTheNewLinesAndTheSameFileComesBackImported) {
    write("statement.csv", kFourLines);
    const double before = walletRecount();
    ASSERT_EQ(categoriesNamed("Food"), 1);
    ASSERT_EQ(categoriesNamed("Pets"), 0);
    openPreview("statement.csv");
    ASSERT_TRUE(preview->isParsing());
    EXPECT_EQ(payees(preview->csvNewTransactions()),
              (std::vector<std::string>{"pet shop", "corner market", "vet", "corner market"}));
    EXPECT_TRUE(preview->importedTransactions().empty());
    EXPECT_EQ(table()->numberOfSections(), 2);
    EXPECT_EQ(table()->numberOfRowsInSection(0), 4);
    EXPECT_EQ(table()->numberOfRowsInSection(1), 0);
    EXPECT_EQ(table()->rectForHeaderInSection(0).height(), 40);
    EXPECT_EQ(table()->rectForHeaderInSection(1).height(), 0);
    EXPECT_EQ(table()->rectForRowAtIndexPath({0, 0}).height(), 55);
    EXPECT_GT(preview->maxDisplyedSum(), 1);
    ASSERT_TRUE(ui::testing::findView("csv.row.0.3"));
    ASSERT_TRUE(ui::testing::findView("csv.category.0.3"));
    EXPECT_FALSE(preview->rightButtonIsDone());
    EXPECT_EQ(button()->title(), "Import");
    EXPECT_EQ(preview->navigationItem()->title(), "Transactions");
    EXPECT_TRUE(button()->isEnabled());
    // Nothing is written before Import.
    EXPECT_EQ(walletImports(), 0);
    EXPECT_EQ(categoriesNamed("Pets"), 0);

    ui::testing::tap("csv.import");
    drain();
    EXPECT_EQ(importAnswers, std::vector<bool>{true});
    ASSERT_TRUE(preview->importResult());
    EXPECT_TRUE(preview->importResult()->ok());
    EXPECT_EQ(walletImports(), 4);
    EXPECT_NEAR(importedMove(), kFourLinesTotal, 1e-9);
    EXPECT_NEAR(walletRecount(), before + kFourLinesTotal, 1e-9);
    EXPECT_NEAR(wallet->sum(), walletRecount(), 1e-9);
    EXPECT_EQ(categoriesNamed("Pets"), 1);
    EXPECT_EQ(categoriesNamed("Food"), 1);
    EXPECT_EQ(storedCategoryOf("Vet", "40"), "Pets");
    EXPECT_EQ(storedCategoryOf("Pet Shop", "3.2"), "Pets");
    EXPECT_EQ(storedCategoryOf("Corner Market", "12.5"), "Food");
    ASSERT_EQ(stack->viewControllers().size(), 2u);
    EXPECT_EQ(stack->viewControllers().front(), root);
    auto landed = std::dynamic_pointer_cast<BalanceViewController>(stack->viewControllers().back());
    ASSERT_TRUE(landed);
    EXPECT_EQ(landed->viewLogic()->balance(), wallet);

    window->setRootViewController(nullptr);
    openPreview("statement.csv");
    EXPECT_TRUE(preview->csvNewTransactions().empty());
    EXPECT_EQ(payees(preview->importedTransactions()),
              (std::vector<std::string>{"pet shop", "corner market", "vet", "corner market"}));
    EXPECT_EQ(table()->numberOfRowsInSection(0), 1);
    EXPECT_EQ(table()->rectForHeaderInSection(1).height(), 40);
    auto placeholder = std::dynamic_pointer_cast<ui::TableViewCell>(
        ui::testing::findView("csv.placeholder"));
    ASSERT_TRUE(placeholder && placeholder->textLabel());
    EXPECT_EQ(placeholder->textLabel()->text(), "no transactions yet");
    EXPECT_TRUE(preview->rightButtonIsDone());
    EXPECT_EQ(button()->title(), "Done");
    EXPECT_TRUE(button()->isEnabled());
    ui::testing::tap("csv.import");
    drain();
    EXPECT_EQ(importAnswers, std::vector<bool>{false});
    EXPECT_EQ(stack->viewControllers().size(), 1u);
    EXPECT_EQ(walletImports(), 4);
    EXPECT_EQ(categoriesNamed("Pets"), 1);
}

// Where the flow ends after Import and after Done: the phone lands in the register only from
// the accounts tab with an account chosen for the file; the tablet closes the flow (the preview
// itself on the split screen, else the flow's navigation).
TEST_F(CsvPreviewTest, AfterImportAndDoneTheFlowEndsByDeviceAndTab) {
    struct Case {
        const char* name;
        bool pad;
        bool splitScreen;
        int tab;
        bool done;
        const char* expected;  // "register", "root", "dismissed"
    };
    const std::vector<Case> cases = {
        {"phone, accounts tab", false, false, 1, false, "register"},
        {"phone, other tab", false, false, 0, false, "root"},
        {"phone, Done", false, false, 1, true, "root"},
        {"pad, split screen", true, true, 1, false, "dismissed"},
        {"pad, no split screen", true, false, 1, false, "dismissed"},
        {"pad, Done", true, true, 1, true, "dismissed"},
    };
    write("one.csv", "Date;Payee;Amount\n15.01.2024;Corner Market;-12,50\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Imports are scripted here: only the way out is looked at.
        importer = [](CsvFileParser&, const CsvTransactionViewController::Lines& lines,
                      const std::function<bool()>&) {
            CsvImportResult result;
            result.outcome = CsvImportResult::Outcome::kImported;
            result.stored = static_cast<int64_t>(lines.size());
            return result;
        };
        builder = [done = c.done](CsvFileParser& parser) {
            auto lines = parser.configureTransactionArray();
            for (const auto& line : lines) {
                line->setImported(done);
            }
            return lines;
        };
        setEnvironment(c.pad ? ui::Environment::pad() : ui::Environment::phone());
        shell().setShowOnSplitScreen(c.splitScreen);
        if (c.pad) {
            // The flow is presented in a navigation controller over the tab bar.
            showStack(c.tab);
            auto presenter = stack;
            first = ui::create<CsvSelectParameterViewController>();
            first->setFilePath((documents / "one.csv").string());
            first->setIsMain(true);
            first->setColumnIndex(0);
            first->setSelectedBalance(wallet);
            first->setImportHandler([this](bool imported) { importAnswers.push_back(imported); });
            preview.reset();
            importAnswers.clear();
            stack = ui::create<ui::NavigationController>(first);
            presenter->presentViewController(stack, false, nullptr);
            drain();
            for (int step = 0; step < 8 && !preview; ++step) {
                ui::testing::tap(std::dynamic_pointer_cast<ui::BarButtonItem>(
                    stack->topViewController()->navigationItem()->rightBarButtonItem()));
                drain();
            }
            ASSERT_TRUE(preview);
            ASSERT_EQ(presenter->presentedViewController(), stack);
            ui::testing::tap("csv.import");
            drain();
            EXPECT_EQ(importAnswers, std::vector<bool>{!c.done});
            EXPECT_FALSE(presenter->presentedViewController());
        } else {
            openPreview("one.csv", c.tab);
            ASSERT_EQ(preview->rightButtonIsDone(), c.done);
            ui::testing::tap("csv.import");
            drain();
            EXPECT_EQ(importAnswers, std::vector<bool>{!c.done});
            if (std::string(c.expected) == "register") {
                ASSERT_EQ(stack->viewControllers().size(), 2u);
                EXPECT_EQ(stack->viewControllers().front(), root);
                auto landed =
                    std::dynamic_pointer_cast<BalanceViewController>(stack->viewControllers().back());
                ASSERT_TRUE(landed);
                EXPECT_EQ(landed->viewLogic()->balance(), wallet);
            } else {
                EXPECT_EQ(stack->viewControllers().size(), 1u);
            }
        }
        shell().setShowOnSplitScreen(false);
        window->setRootViewController(nullptr);
    }
    EXPECT_EQ(walletImports(), 0);
}

// A record the database refuses (the third of four, oldest first): the wait view goes, the
// alert "CsvImportFailed" shows, the screen stays with the two stored lines now under imported
// and the other two still new; no YES is given and the file is not recorded imported. A second
// Import adds the two only, "Pets" stays one category, and the balance equals a recount.
// Batches of two lines: the refused third line takes its batch back, the first batch stays.
TEST_F(CsvPreviewTest, AFailedImportStaysWithTheStoredLinesListedAsImported) {
    // However long a batch takes to write.
    ImportFollowUps::setLinesPerCommit(2);
    ImportFollowUps::setBatchTime(std::chrono::hours(1));
    struct DefaultBatches {
        ~DefaultBatches() {
            ImportFollowUps::setLinesPerCommit(0);
            ImportFollowUps::setBatchTime(std::chrono::milliseconds(0));
        }
    } defaultBatchesAfter;
    ASSERT_EQ(provider->executeSQL("CREATE TRIGGER refuse_third BEFORE INSERT ON transactions "
                                   "WHEN NEW.importType = 2 AND NEW.sum = 7.3 BEGIN "
                                   "SELECT RAISE(ABORT, 'refused'); END"),
              SQLITE_DONE);
    write("statement.csv", kFourLines);
    openPreview("statement.csv");
    ASSERT_EQ(preview->csvNewTransactions().size(), 4u);
    ui::testing::tap("csv.import");
    drain();
    ASSERT_TRUE(preview->importResult());
    EXPECT_FALSE(preview->importResult()->ok());
    EXPECT_TRUE(importAnswers.empty());
    auto alert = ui::testing::presentedAlert();
    ASSERT_TRUE(alert);
    ASSERT_TRUE(alert->message());
    EXPECT_EQ(alert->message()->rfind("The import stopped before every line was stored.", 0), 0u)
        << *alert->message();
    EXPECT_EQ(stack->topViewController(), preview);
    EXPECT_TRUE(preview->isParsing());
    EXPECT_EQ(payees(preview->importedTransactions()),
              (std::vector<std::string>{"vet", "corner market"}));
    EXPECT_EQ(payees(preview->csvNewTransactions()),
              (std::vector<std::string>{"pet shop", "corner market"}));
    for (const auto& line : preview->importedTransactions()) {
        EXPECT_TRUE(line->imported());
    }
    EXPECT_EQ(table()->numberOfRowsInSection(1), 2);
    EXPECT_EQ(walletImports(), 2);
    EXPECT_NEAR(importedMove(), -12.50 - 40.00, 1e-9);
    EXPECT_NEAR(wallet->sum(), walletRecount(), 1e-9);
    EXPECT_FALSE(CsvFileParser::recordSaysImported(
        CsvFileParser::getPreferenceForFilePath(documents / "statement.csv")
            .value_or(fnd::Value())));
    ASSERT_TRUE(ui::testing::tapAlertButton("OK"));
    drain();
    EXPECT_FALSE(button()->isEnabled() && preview->rightButtonIsDone());
    EXPECT_TRUE(button()->isEnabled());

    ASSERT_EQ(provider->executeSQL("DROP TRIGGER refuse_third"), SQLITE_DONE);
    ui::testing::tap("csv.import");
    drain();
    EXPECT_EQ(importAnswers, std::vector<bool>{true});
    EXPECT_EQ(walletImports(), 4);
    EXPECT_NEAR(importedMove(), kFourLinesTotal, 1e-9);
    EXPECT_NEAR(wallet->sum(), walletRecount(), 1e-9);
    EXPECT_EQ(categoriesNamed("Pets"), 1);
}

// MARK: Rows

// Deleting: a line already in the ledger loses its stored transaction (the wallet moves back)
// and returns among the new lines with the wallet put back; a new line is dropped; when the
// last new line goes, the button turns into Done. Import then brings the returned line in again.
TEST_F(CsvPreviewTest, DeletingAStoredLineReturnsItAndDroppingTheLastNewOneGivesDone) {
    write("two.csv", "Date;Payee;Amount\n15.01.2024;Corner Market;-12,50\n16.01.2024;Vet;-40,00\n");
    openPreview("two.csv");
    ui::testing::tap("csv.import");
    drain();
    ASSERT_EQ(walletImports(), 2);
    const double afterFirst = walletRecount();

    write("three.csv", "Date;Payee;Amount\n15.01.2024;Corner Market;-12,50\n"
                       "16.01.2024;Vet;-40,00\n17.01.2024;Kiosk;-2,00\n");
    window->setRootViewController(nullptr);
    openPreview("three.csv");
    ASSERT_EQ(payees(preview->importedTransactions()),
              (std::vector<std::string>{"vet", "corner market"}));
    ASSERT_EQ(payees(preview->csvNewTransactions()), std::vector<std::string>{"kiosk"});

    ui::testing::swipeRow(table(), {1, 0});
    drain();
    ASSERT_TRUE(ui::testing::findView("csv.delete.1.0"));
    ui::testing::tap("csv.delete.1.0");
    drain();
    ASSERT_TRUE(ui::testing::presentedAlert());
    ASSERT_TRUE(ui::testing::tapAlertButton("Delete"));
    drain();
    EXPECT_EQ(walletImports(), 1);
    EXPECT_NEAR(walletRecount(), afterFirst + 40, 1e-9);
    EXPECT_NEAR(wallet->sum(), walletRecount(), 1e-9);
    EXPECT_EQ(payees(preview->csvNewTransactions()), (std::vector<std::string>{"kiosk", "vet"}));
    EXPECT_EQ(payees(preview->importedTransactions()), std::vector<std::string>{"corner market"});
    auto returned = preview->csvNewTransactions()[1];
    EXPECT_FALSE(returned->imported());
    EXPECT_EQ(returned->transaction()->cashFlow(), wallet);
    EXPECT_FALSE(preview->rightButtonIsDone());

    // Cancel on the alert keeps the row and closes the swipe.
    ui::testing::swipeRow(table(), {0, 0});
    drain();
    ui::testing::tap("csv.delete.0.0");
    drain();
    ASSERT_TRUE(ui::testing::tapAlertButton("Cancel"));
    drain();
    EXPECT_EQ(preview->csvNewTransactions().size(), 2u);

    preview->deleteRowAtIndexPath({0, 0}, true);  // Kiosk, never stored
    EXPECT_EQ(payees(preview->csvNewTransactions()), std::vector<std::string>{"vet"});
    EXPECT_FALSE(preview->rightButtonIsDone());
    ui::testing::tap("csv.import");
    drain();
    EXPECT_EQ(importAnswers, std::vector<bool>{true});
    EXPECT_EQ(walletImports(), 2);
    EXPECT_NEAR(walletRecount(), afterFirst, 1e-9);
    EXPECT_NEAR(wallet->sum(), walletRecount(), 1e-9);

    window->setRootViewController(nullptr);
    openPreview("three.csv");
    ASSERT_EQ(payees(preview->csvNewTransactions()), std::vector<std::string>{"kiosk"});
    preview->deleteRowAtIndexPath({0, 0}, true);
    EXPECT_TRUE(preview->csvNewTransactions().empty());
    EXPECT_TRUE(preview->rightButtonIsDone());
    EXPECT_EQ(button()->title(), "Done");
    EXPECT_EQ(walletImports(), 2);
}

// A tap edits a copy of a new line's transaction and the stored transaction of a line in the
// ledger; a save puts the saved transaction on the tapped line, and an open swipe is only closed
// by a tap.
TEST_F(CsvPreviewTest, ATapEditsACopyOfANewLineAndTheStoredOneOfAnImportedLine) {
    write("one.csv", "Date;Payee;Amount\n15.01.2024;Corner Market;-12,50\n");
    openPreview("one.csv");
    ui::testing::tap("csv.import");
    drain();
    write("two.csv", "Date;Payee;Amount\n15.01.2024;Corner Market;-12,50\n16.01.2024;Vet;-40,00\n");
    window->setRootViewController(nullptr);
    openPreview("two.csv");
    ASSERT_EQ(preview->csvNewTransactions().size(), 1u);
    ASSERT_EQ(preview->importedTransactions().size(), 1u);

    ui::testing::tapRow(table(), {0, 0});
    drain();
    ASSERT_TRUE(editor);
    ASSERT_TRUE(editor->editing);
    EXPECT_FALSE(editor->item);
    auto line = preview->csvNewTransactions().front();
    EXPECT_NE(editor->editing, line->transaction());
    EXPECT_EQ(editor->editing->primaryKey(), line->transaction()->primaryKey());
    auto saved = editor->editing;
    saved->setSum(41);
    preview->transactionViewControllerDidSaveTransaction(*editor, saved, true);
    drain();
    EXPECT_EQ(stack->topViewController(), preview);
    EXPECT_EQ(preview->csvNewTransactions().front()->transaction(), saved);
    EXPECT_EQ(walletImports(), 1);

    editor.reset();
    ui::testing::tapRow(table(), {1, 0});
    drain();
    ASSERT_TRUE(editor);
    ASSERT_TRUE(editor->item);
    EXPECT_FALSE(editor->editing);
    EXPECT_EQ(editor->item, preview->importedTransactions().front()->transaction());
    stack->popToViewController(preview, false);
    drain();

    editor.reset();
    ui::testing::swipeRow(table(), {0, 0});
    drain();
    ui::testing::tapRow(table(), {1, 0});
    drain();
    EXPECT_FALSE(editor);
    auto cell = std::dynamic_pointer_cast<NewSwipeTableViewCell>(table()->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->currentState(), 0);
}

// A category picked for a new line: the line gets it on its one split line; the other new line
// of the same payee takes it in memory only, while the stored lines of that payee are saved with
// it (their rows holding the saved copies once the work queue is back) and the stored income line
// is left alone. Picked for the stored income line: that line itself is saved.
TEST_F(CsvPreviewTest, APickedCategorySpreadsToNewLinesInMemoryAndSavesStoredOnes) {
    write("bakery.csv", kUncategorised);
    openPreview("bakery.csv");
    ASSERT_EQ(payees(preview->csvNewTransactions()),
              (std::vector<std::string>{"employer", "bakery", "bakery"}));
    for (const auto& line : preview->csvNewTransactions()) {
        ASSERT_FALSE(line->transaction()->firstCategoryInSplit());
    }
    ui::testing::tap("csv.import");
    drain();
    ASSERT_EQ(walletImports(), 3);

    write("bakery2.csv", std::string(kUncategorised) + "08.02.2024;Bakery;-25,00\n"
                                                       "09.02.2024;Bakery;-15,00\n");
    window->setRootViewController(nullptr);
    openPreview("bakery2.csv");
    ASSERT_EQ(sums(preview->csvNewTransactions()), (std::vector<double>{15, 25}));
    ASSERT_EQ(payees(preview->importedTransactions()),
              (std::vector<std::string>{"employer", "bakery", "bakery"}));
    auto storedBakery = preview->importedTransactions()[2];
    auto storedBefore = storedBakery->transaction();
    const int64_t splitsBefore = count("SELECT COUNT(*) FROM splitTransaction");
    auto food = categoryNamed("Food");
    ASSERT_TRUE(food);

    ASSERT_TRUE(ui::testing::findView("csv.category.0.0"));
    ui::testing::tap("csv.category.0.0");
    drain();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->flowType, 2);
    ASSERT_TRUE(picker->pick);
    picker->pick(food);
    drain();
    EXPECT_TRUE(picker->stopped);
    EXPECT_EQ(stack->topViewController(), preview);
    auto lines = preview->csvNewTransactions();
    ASSERT_EQ(lines[0]->transaction()->splitArray().size(), 1u);
    EXPECT_EQ(lines[0]->transaction()->firstCategoryInSplit(), food);
    EXPECT_NEAR(lines[0]->transaction()->splitArray().front()->sum(), 15, 1e-9);
    ASSERT_TRUE(lines[1]->transaction()->firstCategoryInSplit());
    EXPECT_EQ(lines[1]->transaction()->firstCategoryInSplit()->primaryKey(), food->primaryKey());
    EXPECT_EQ(walletImports(), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM splitTransaction"), splitsBefore);
    EXPECT_EQ(storedCategoryOf("Bakery", "30"), "Food");
    EXPECT_EQ(storedCategoryOf("Bakery", "20"), "Food");
    EXPECT_EQ(storedCategoryOf("Employer", "500"), "");
    EXPECT_NE(storedBakery->transaction(), storedBefore);
    ASSERT_TRUE(storedBakery->transaction()->firstCategoryInSplit());
    EXPECT_EQ(storedBakery->transaction()->firstCategoryInSplit()->primaryKey(), food->primaryKey());
    EXPECT_FALSE(preview->importedTransactions()[0]->transaction()->firstCategoryInSplit());

    auto salary = categoryNamed("Salary");
    ASSERT_TRUE(salary);
    preview->selectCategoryAtIndexPath({1, 0});
    drain();
    ASSERT_TRUE(picker && picker->pick);
    EXPECT_EQ(picker->flowType, 1);
    picker->pick(salary);
    drain();
    EXPECT_EQ(storedCategoryOf("Employer", "500"), "Salary");
    EXPECT_EQ(walletImports(), 3);
    EXPECT_NEAR(wallet->sum(), walletRecount(), 1e-9);
}

// The saving of the stored look-alikes refused by the database: nothing of it stays (the savepoint
// rolls back) and their rows keep the transactions they had, so the screen shows what is stored;
// the new look-alike still takes the category in memory.
TEST_F(CsvPreviewTest, ARefusedSaveOfStoredLookAlikesLeavesTheirRowsAsStored) {
    write("bakery.csv", kUncategorised);
    openPreview("bakery.csv");
    ui::testing::tap("csv.import");
    drain();
    ASSERT_EQ(walletImports(), 3);
    write("bakery2.csv", std::string(kUncategorised) + "08.02.2024;Bakery;-25,00\n"
                                                       "09.02.2024;Bakery;-15,00\n");
    window->setRootViewController(nullptr);
    openPreview("bakery2.csv");
    ASSERT_EQ(preview->importedTransactions().size(), 3u);
    std::vector<std::shared_ptr<Transaction>> rowsBefore;
    for (const auto& line : preview->importedTransactions()) {
        rowsBefore.push_back(line->transaction());
    }
    ASSERT_EQ(provider->executeSQL("CREATE TRIGGER refuse_split BEFORE UPDATE ON splitTransaction "
                                   "BEGIN SELECT RAISE(ABORT, 'refused'); END"),
              SQLITE_DONE);
    ASSERT_EQ(provider->executeSQL("CREATE TRIGGER refuse_split_insert BEFORE INSERT ON "
                                   "splitTransaction BEGIN SELECT RAISE(ABORT, 'refused'); END"),
              SQLITE_DONE);
    auto food = categoryNamed("Food");
    ASSERT_TRUE(food);
    preview->selectCategoryAtIndexPath({0, 0});
    drain();
    ASSERT_TRUE(picker && picker->pick);
    picker->pick(food);
    drain();
    ASSERT_EQ(provider->executeSQL("DROP TRIGGER refuse_split"), SQLITE_DONE);
    ASSERT_EQ(provider->executeSQL("DROP TRIGGER refuse_split_insert"), SQLITE_DONE);
    EXPECT_EQ(storedCategoryOf("Bakery", "30"), "");
    EXPECT_EQ(storedCategoryOf("Bakery", "20"), "");
    for (size_t i = 0; i < rowsBefore.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(preview->importedTransactions()[i]->transaction(), rowsBefore[i]);
        EXPECT_FALSE(rowsBefore[i]->firstCategoryInSplit());
    }
    ASSERT_TRUE(preview->csvNewTransactions()[1]->transaction()->firstCategoryInSplit());
    EXPECT_EQ(preview->csvNewTransactions()[1]->transaction()->firstCategoryInSplit()->primaryKey(),
              food->primaryKey());
    EXPECT_NEAR(wallet->sum(), walletRecount(), 1e-9);
}

// Lines whose date or amount could not be read: shown in the warning colour with the problem as
// subtitle, left out of Import (the others are stored) until an editor save settles them.
TEST_F(CsvPreviewTest, FlaggedLinesWaitForAnEditBeforeTheyAreImported) {
    write("statement.csv", kFourLines);
    // The build flags the Vet's amount and the Pet Shop's date.
    builder = [](CsvFileParser& parser) {
        auto lines = parser.configureTransactionArray();
        for (const auto& line : lines) {
            const auto payee = line->transaction()->csvPayee();
            if (payee == "vet") {
                line->addProblem(CsvTransaction::kProblemAmountUnread);
            } else if (payee == "pet shop") {
                line->addProblem(CsvTransaction::kProblemDateUnread);
            }
        }
        return lines;
    };
    openPreview("statement.csv");
    ASSERT_EQ(payees(preview->csvNewTransactions()),
              (std::vector<std::string>{"pet shop", "corner market", "vet", "corner market"}));
    struct Case {
        int row;
        std::string subtitle;  // empty: a line read whole
    };
    const std::vector<Case> cases = {
        {0, "Date not read: tap to set it."},
        {1, ""},
        {2, "Amount not read: tap to set it."},
        {3, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        auto row = rowAt({0, c.row});
        ASSERT_TRUE(row && row->subtitleLabel);
        if (c.subtitle.empty()) {
            EXPECT_NE(row->subtitleLabel->textColor(), UIColorOrvane::warningTextColor());
        } else {
            EXPECT_EQ(row->subtitleLabel->text(), c.subtitle);
            EXPECT_EQ(row->subtitleLabel->textColor(), UIColorOrvane::warningTextColor());
        }
    }
    EXPECT_EQ(payees(preview->importableTransactions()),
              (std::vector<std::string>{"corner market", "corner market"}));

    // The editor's save settles the Vet's line: it joins the import.
    ui::testing::tapRow(table(), {0, 2});
    drain();
    ASSERT_TRUE(editor && editor->editing);
    auto saved = editor->editing;
    saved->setSum(40);
    preview->transactionViewControllerDidSaveTransaction(*editor, saved, true);
    drain();
    EXPECT_EQ(payees(preview->importableTransactions()),
              (std::vector<std::string>{"corner market", "vet", "corner market"}));
    auto settled = rowAt({0, 2});
    ASSERT_TRUE(settled && settled->subtitleLabel);
    EXPECT_NE(settled->subtitleLabel->textColor(), UIColorOrvane::warningTextColor());

    ui::testing::tap("csv.import");
    drain();
    EXPECT_EQ(importAnswers, std::vector<bool>{true});
    EXPECT_EQ(walletImports(), 3);
    EXPECT_NEAR(importedMove(), -12.50 - 40.00 - 7.30, 1e-9);
    EXPECT_EQ(count("SELECT COUNT(*) FROM csv v JOIN transactions t ON t.importId = v.primaryKey "
                    "WHERE LOWER(v.payee) = 'pet shop'"),
              0);
    EXPECT_NEAR(wallet->sum(), walletRecount(), 1e-9);
}

// With only flagged lines new, Import stays off: there is nothing it could write.
TEST_F(CsvPreviewTest, OnlyFlaggedNewLinesLeaveImportOff) {
    write("one.csv", "Date;Payee;Amount\n15.01.2024;Corner Market;-12,50\n");
    builder = [](CsvFileParser& parser) {
        auto lines = parser.configureTransactionArray();
        for (const auto& line : lines) {
            line->addProblem(CsvTransaction::kProblemDateUnread);
        }
        return lines;
    };
    openPreview("one.csv");
    ASSERT_EQ(preview->csvNewTransactions().size(), 1u);
    EXPECT_FALSE(preview->rightButtonIsDone());
    EXPECT_FALSE(button()->isEnabled());
    preview->importButtonClick();
    drain();
    EXPECT_FALSE(preview->importResult());
    EXPECT_EQ(walletImports(), 0);
}

// Told that ledger data changed while the editor is on top, the preview only marks a reload and
// runs it when it shows again.
TEST_F(CsvPreviewTest, AChangeWhileCoveredReloadsAtTheNextShowing) {
    write("one.csv", "Date;Payee;Amount\n15.01.2024;Corner Market;-12,50\n");
    openPreview("one.csv");
    ui::testing::tapRow(table(), {0, 0});
    drain();
    ASSERT_NE(stack->topViewController(), preview);
    preview->liteSelectorPerformLogic();
    EXPECT_TRUE(preview->needReloadInterface());
    stack->popToViewController(preview, false);
    drain();
    EXPECT_FALSE(preview->needReloadInterface());
    preview->liteSelectorPerformLogic();
    EXPECT_FALSE(preview->needReloadInterface());
}

// MARK: Picture

// The preview on a phone, drawn with the real fonts in English: two lines stored before under
// IMPORTED, two new ones, one of them flagged for its unread amount.
class CsvPreviewPictureTest : public CsvPreviewTest {
protected:
    CsvPreviewPictureTest() : CsvPreviewTest(Measurer::Drawing) {
        useAccountsDrawingColors();
        auto& colors = theme().current().colors;
        colors["positiveSumTextColor"] = cg::Color(0.1, 0.5, 0.2, 1);
        colors["positiveValueColor"] = cg::Color(0.85, 0.95, 0.87, 1);
        colors["negativeSumTextColor"] = cg::Color(0.7, 0.15, 0.1, 1);
        colors["negativeValueColor"] = cg::Color(0.98, 0.88, 0.86, 1);
        colors["neutralSumTextColor"] = cg::Color(0.3, 0.3, 0.35, 1);
        colors["neutralValueColor"] = cg::Color(0.9, 0.9, 0.92, 1);
        colors["viewControllerBackgroundColor"] = cg::Color::white();
        LocaleManager::shared().setLocaleService(
            std::make_shared<FixedLocaleService>(fnd::Locale("en_US")));
    }
    ~CsvPreviewPictureTest() override { LocaleManager::shared().setLocaleService(nullptr); }
};

TEST_F(CsvPreviewPictureTest, PhonePreviewMatchesItsGolden) {
    write("first.csv", "Date;Payee;Amount;Category\n15.01.2024;Corner Market;-12,50;Food\n"
                       "16.01.2024;Vet;-40,00;Pets\n");
    openPreview("first.csv");
    ui::testing::tap("csv.import");
    drain();
    window->setRootViewController(nullptr);
    write("statement.csv", kFourLines);
    builder = [](CsvFileParser& parser) {
        auto lines = parser.configureTransactionArray();
        for (const auto& line : lines) {
            if (!line->imported() && line->transaction()->csvPayee() == "pet shop") {
                line->addProblem(CsvTransaction::kProblemAmountUnread);
            }
        }
        return lines;
    };
    openPreview("statement.csv");
    ASSERT_EQ(preview->csvNewTransactions().size(), 2u);
    ASSERT_EQ(preview->importedTransactions().size(), 2u);
    window->layoutIfNeeded();
    auto image = ui::Renderer::imageOfView(*window, 3);
    ASSERT_TRUE(image);
    const auto out = std::filesystem::path(ORVANE_TEST_OUTPUT_DIR) / "CsvPreview.png";
    std::filesystem::create_directories(out.parent_path());
    (void)fnd::FileManager::defaultManager().createFile(out, image->pngData());
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image, std::filesystem::path(ORVANE_GOLDEN_DIR) / "CsvPreview.png"));
}

}  // namespace
}  // namespace orv::testing
