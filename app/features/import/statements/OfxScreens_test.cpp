// The statement screens driven on a template profile: the preview parses a real statement file
// of the documents folder and imports it through the ledger (checked with plain SQL), the
// statement list finds, opens and deletes files, the help takes the list's place.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/core/foundation/dates/LocaleManager.h"
#include "app/core/foundation/dates/testing/FixedLocaleService.h"
#include "app/core/foundation/files/FaultPoints.h"
#include "app/domain/import/ofx/OfxBalance.h"
#include "app/domain/import/ofx/OfxBalanceLogic.h"
#include "app/domain/import/ofx/OfxFile.h"
#include "app/domain/import/ofx/OfxFileLogic.h"
#include "app/domain/import/ofx/OfxFileParser.h"
#include "app/domain/import/ofx/RunningImports.h"
#include "app/features/import/statements/MainOfxViewController.h"
#include "app/features/import/statements/OfxHelpViewController.h"
#include "app/features/import/statements/OfxImportScreens.h"
#include "app/features/import/statements/OfxTransactionViewController.h"
#include "app/domain/ledger/transactions/OfxTransaction.h"
#include "app/core/model/Categories.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/common/AccountPicking.h"
#include "app/kit/common/testing/AccountPickerStandIn.h"
#include "app/kit/ledger/rows/ImportedBalanceBillsTableViewCell.h"
#include "app/features/accounts/register/testing/RegisterTestFixture.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/testing/ChildTestProcess.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/HeaderFooterView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TextView.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/testing/Presentations.h"

namespace orv::testing {
namespace {

struct Line {
    std::string fitid;
    std::string day;  // yyyyMMdd
    std::string amount;
    std::string name;
    std::string memo;
};

// An SGML statement (CHARSET 1252) of the lines with a ledger balance.
std::string statementText(const std::vector<Line>& lines, const std::string& balance) {
    std::ostringstream out;
    out << "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\nENCODING:USASCII\n"
           "CHARSET:1252\nCOMPRESSION:NONE\nOLDFILEUID:NONE\nNEWFILEUID:NONE\n\n"
           "<OFX>\n<SIGNONMSGSRSV1>\n<SONRS>\n<STATUS>\n<CODE>0\n<SEVERITY>INFO\n</STATUS>\n"
           "</SONRS>\n</SIGNONMSGSRSV1>\n<BANKMSGSRSV1>\n<STMTTRNRS>\n<TRNUID>1\n<STATUS>\n"
           "<CODE>0\n<SEVERITY>INFO\n</STATUS>\n<STMTRS>\n<CURDEF>EUR\n<BANKACCTFROM>\n"
           "<BANKID>1\n<ACCTID>ACC-9\n<ACCTTYPE>CHECKING\n</BANKACCTFROM>\n<BANKTRANLIST>\n"
           "<DTSTART>20240101\n<DTEND>20240131\n";
    for (const auto& line : lines) {
        out << "<STMTTRN>\n<TRNTYPE>" << (line.amount[0] == '-' ? "DEBIT" : "CREDIT")
            << "\n<DTPOSTED>" << line.day << "120000\n<TRNAMT>" << line.amount << "\n<FITID>"
            << line.fitid << "\n<NAME>" << line.name << "\n<MEMO>" << line.memo
            << "\n</STMTTRN>\n";
    }
    out << "</BANKTRANLIST>\n<LEDGERBAL>\n<BALAMT>" << balance
        << "\n<DTASOF>20240131120000\n</LEDGERBAL>\n</STMTRS>\n</STMTTRNRS>\n</BANKMSGSRSV1>\n"
           "</OFX>\n";
    return out.str();
}

const std::vector<Line> kFive = {
    {"F1", "20240105", "-42.10", "Corner Market", "Groceries"},
    {"F2", "20240110", "1000.00", "Employer", "Salary January"},
    {"F3", "20240112", "-12.50", "Cafe", "Coffee"},
    {"F4", "20240115", "-100.00", "Landlord", "Rent share"},
    {"F5", "20240120", "-7.25", "Kiosk", "Newspaper"},
};

// The category picker as the preview opens it: records its flow type; the test picks.
class FakePicker : public ViewController, public CategoryPicking {
public:
    static constexpr const char* kClassName = "FakeStatementPicker";
    void setFlowType(int64_t type) override { flowType = type; }
    void setPickerAction(PickerAction action) override { pick = std::move(action); }
    void stopLoading() override { stopped = true; }
    int64_t flowType = 0;
    PickerAction pick;
    bool stopped = false;
};

// The first CSV step: records what the list gave it.
class FakeCsvStep : public ViewController, public CsvImportFirstStep {
public:
    void setFilePath(const std::string& value) override { path = value; }
    void setIsMain(bool value) override { isMain = value; }
    void setColumnIndex(int64_t value) override { column = value; }
    void setSelectedBalance(const std::shared_ptr<Balance>& value) override { account = value; }
    void setImportHandler(std::function<void(bool)> handler) override { import = std::move(handler); }
    void setErrorHandler(std::function<void()>) override {}
    void setCancelHandler(std::function<void()>) override {}
    std::string path;
    bool isMain = false;
    int64_t column = -1;
    std::shared_ptr<Balance> account;
    std::function<void(bool)> import;
};

class OfxScreensTest : public RegisterTest {
protected:
    explicit OfxScreensTest(Measurer measurer = Measurer::FixedWidth) : RegisterTest(measurer) {}

    void SetUp() override {
        RegisterTest::SetUp();
        ASSERT_TRUE(provider);
        files = provider->getLogic<OfxFileLogic>();
        ASSERT_TRUE(files);
        documents = DatabaseProvider::documentsPath();
        std::filesystem::create_directories(documents);
        ui::Segues::add(CategoryPicking::kSegue,
                        [this](const std::shared_ptr<ui::ViewController>& source) {
                            picker = ui::create<FakePicker>();
                            return std::make_shared<ui::StoryboardSegue>(CategoryPicking::kSegue,
                                                                         source, picker);
                        });
        ControllerRegistry::add(CsvImportFirstStep::kControllerID, [this] {
            csvStep = ui::create<FakeCsvStep>();
            return std::static_pointer_cast<ui::ViewController>(csvStep);
        });
    }
    void TearDown() override {
        ui::Segues::remove(CategoryPicking::kSegue);
        ControllerRegistry::remove(CsvImportFirstStep::kControllerID);
        if (window) {
            window->setRootViewController(nullptr);
        }
        preview.reset();
        list.reset();
        picker.reset();
        csvStep.reset();
        stack.reset();
        for (const auto& name : written) {
            std::filesystem::remove(documents / name);
        }
        RegisterTest::TearDown();
    }

    void writeStatement(const std::string& name, const std::vector<Line>& lines,
                        const std::string& balance = "2000.00") {
        std::ofstream(documents / name, std::ios::binary) << statementText(lines, balance);
        written.push_back(name);
    }
    std::shared_ptr<OfxFile> fileNamed(const std::string& name) {
        auto file = OfxFile::create();
        file->setFileName(name);
        return file;
    }

    // A key window whose selected tab (the second, or the first) holds a navigation stack with a
    // root screen and `top`.
    void showInStack(const std::shared_ptr<ui::ViewController>& top, int selectedTab = 1) {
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
        stack->pushViewController(top, false);
        drain();
    }

    // The preview of `name` for the wallet, shown and parsed.
    void showPreview(const std::string& name, int selectedTab = 1) {
        preview = ui::create<OfxTransactionViewController>();
        preview->setOfxFile(fileNamed(name));
        preview->setBalance(wallet);
        preview->setImportHandler([this](bool imported) { importAnswers.push_back(imported); });
        preview->setErrorHandler([this] { ++errors; });
        showInStack(preview, selectedTab);
    }

    void drain() {
        for (int round = 0; round < 4; ++round) {
            if (preview) {
                preview->waitForLoads();
            }
            if (list) {
                list->waitForLoads();
            }
            settle();
        }
    }

    std::shared_ptr<ui::TableView> previewTable() { return preview->tableView(); }
    // The FITIDs of the lines (from their import keys "account#FITID#ledger account").
    std::vector<std::string> fitids(const OfxTransactionViewController::Lines& lines) {
        std::vector<std::string> out;
        for (const auto& line : lines) {
            const std::string key = line->transaction()->importId().value_or("");
            const size_t first = key.find('#');
            const size_t second = key.find('#', first + 1);
            out.push_back(first == std::string::npos || second == std::string::npos
                              ? key
                              : key.substr(first + 1, second - first - 1));
        }
        return out;
    }
    std::vector<std::string> memos(const OfxTransactionViewController::Lines& lines) {
        std::vector<std::string> out;
        for (const auto& line : lines) {
            out.push_back(line->transaction()->description());
        }
        return out;
    }
    int64_t walletImports() {
        return count("SELECT COUNT(*) FROM transactions WHERE isDeleted = 0 AND importType = 1 "
                     "AND cashFlowPrimaryKey = '" + wallet->primaryKey() + "'");
    }
    // The sum of the wallet's imported lines as the account sees them, in plain SQL.
    double importedSum() {
        StatementPtr statement = provider->prepareStatement(
            "SELECT TOTAL(CASE WHEN transactionType IN (0, 3, 6) THEN -sum ELSE sum END) FROM "
            "transactions WHERE isDeleted = 0 AND importType = 1 AND cashFlowPrimaryKey = ?1");
        const StatementPtr keep = statement;
        double value = NAN;
        statementBindText(keep, 1, wallet->primaryKey().c_str(), -1);
        if (provider->sqlite3_step(statement) == SQLITE_ROW) {
            value = statementColumnDouble(keep, 0);
        }
        provider->sqlite_finalize(keep);
        return value;
    }
    // The wallet's balance from its rows, in plain SQL.
    double walletRecount() { return recount(wallet, 4102444800); }
    bool fileImported(const std::string& name) {
        auto record = OfxFileParser::getPreferenceForOFXFilePath(documents / name);
        if (!record || !record->isDictionary()) {
            return false;
        }
        const auto* flag = record->find("imported");
        return flag && flag->isBool() && flag->boolValue();
    }

    std::shared_ptr<OfxFileLogic> files;
    std::filesystem::path documents;
    std::vector<std::string> written;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ui::NavigationController> stack;
    std::shared_ptr<OfxTransactionViewController> preview;
    std::shared_ptr<MainOfxViewController> list;
    std::shared_ptr<FakePicker> picker;
    std::shared_ptr<FakeCsvStep> csvStep;
    std::vector<bool> importAnswers;
    int errors = 0;
};

// MARK: Preview

// A new statement: five new lines newest first under "NEW", no imported group; Import writes
// them into the wallet (rows, balance equal to a recount, the statement balance record), marks
// the file imported, answers YES and, on the phone's accounts tab, leaves the register of the
// wallet on top of the stack's root. Opened again, every line is imported and Import is off.
TEST_F(OfxScreensTest, ImportsEveryNewLineAndTheSameFileComesBackImported) {
    writeStatement("january.ofx", kFive);
    showPreview("january.ofx");
    ASSERT_TRUE(preview->isParsing());
    EXPECT_EQ(memos(preview->ofxNewTransactions()),
              (std::vector<std::string>{"Newspaper", "Rent share", "Coffee", "Salary January",
                                        "Groceries"}));
    EXPECT_TRUE(preview->importedTransactions().empty());
    auto table = previewTable();
    EXPECT_EQ(table->numberOfSections(), 2);
    EXPECT_EQ(table->numberOfRowsInSection(0), 5);
    EXPECT_EQ(table->numberOfRowsInSection(1), 0);
    EXPECT_EQ(table->rectForHeaderInSection(1).height(), 0);
    EXPECT_EQ(table->rectForHeaderInSection(0).height(), 40);
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}).height(), 55);
    EXPECT_GT(preview->maxDisplyedSum(), 1);
    ASSERT_TRUE(preview->importButton()->isEnabled());
    ASSERT_TRUE(ui::testing::findView("ofx.row.0.4"));

    ui::testing::tap(preview->importButton());
    drain();
    EXPECT_EQ(importAnswers, std::vector<bool>{true});
    EXPECT_TRUE(preview->importStatus().ok());
    EXPECT_EQ(walletImports(), 5);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ofx"), 5);
    EXPECT_NEAR(importedSum(), -42.10 + 1000 - 12.50 - 100 - 7.25, 1e-9);
    // The empty wallet's opening balance takes the difference to the statement's balance.
    EXPECT_NEAR(walletRecount(), 2000, 1e-9);
    EXPECT_NEAR(wallet->sum(), walletRecount(), 1e-9);
    auto record = provider->getLogic<OfxBalanceLogic>()->getObjectByBalancePrimaryKey(
        wallet->primaryKey());
    ASSERT_TRUE(record);
    EXPECT_NEAR(record->ofxBalance(), 2000, 1e-9);
    EXPECT_NEAR(OfxAccountsScreenHooks().statementBalance(*wallet), 2000, 1e-9);
    EXPECT_TRUE(fileImported("january.ofx"));
    ASSERT_EQ(stack->viewControllers().size(), 2u);
    EXPECT_EQ(stack->viewControllers().front(), root);
    auto landed = std::dynamic_pointer_cast<BalanceViewController>(stack->viewControllers().back());
    ASSERT_TRUE(landed);
    EXPECT_EQ(landed->viewLogic()->balance(), wallet);

    window->setRootViewController(nullptr);
    importAnswers.clear();
    showPreview("january.ofx");
    EXPECT_TRUE(preview->ofxNewTransactions().empty());
    EXPECT_EQ(preview->importedTransactions().size(), 5u);
    EXPECT_FALSE(preview->importButton()->isEnabled());
    EXPECT_EQ(previewTable()->numberOfRowsInSection(0), 1);
    auto placeholder = ui::testing::findView("ofx.placeholder");
    ASSERT_TRUE(placeholder);
    auto cell = std::dynamic_pointer_cast<ui::TableViewCell>(placeholder);
    ASSERT_TRUE(cell && cell->textLabel());
    EXPECT_EQ(cell->textLabel()->text(), "no transactions yet");
    EXPECT_EQ(previewTable()->rectForHeaderInSection(1).height(), 40);
}

// The program's end while an import runs on its worker: the import is asked to stop (after the
// line it is writing, the account brought up to date) and waited for, so that nothing of it runs
// on while the exit destroys what it uses; no import begins after that.
TEST_F(OfxScreensTest, TheProgramsEndStopsARunningImportAndWaitsForIt) {
    writeStatement("long.ofx", kFive);
    showPreview("long.ofx");
    std::atomic<bool> started{false};
    std::atomic<bool> release{false};
    std::atomic<bool> ended{false};
    std::atomic<int> linesAfterTheEnd{0};
    // Whatever happens, the next tests import again and reach no handler of this one.
    struct Restore {
        std::atomic<bool>& release;
        ~Restore() {
            release = true;
            RunningImports::cancelAllAndWait(5);
            FaultPoints::setHandler({});
            RunningImports::reset();
        }
    } restore{release};
    FaultPoints::setHandler([&](const std::string& point) {
        if (point != "ofx.line") {
            return true;
        }
        if (ended.load()) {
            ++linesAfterTheEnd;
        }
        started = true;
        while (!release.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    });
    ui::testing::tap(preview->importButton());
    ASSERT_TRUE(fnd::testing::runMainUntil([&] { return started.load(); }));
    EXPECT_EQ(RunningImports::runningCount(), 1u);
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        release = true;
    });
    EXPECT_TRUE(RunningImports::cancelAllAndWait(5));
    ended = true;
    releaser.join();
    EXPECT_EQ(RunningImports::runningCount(), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(linesAfterTheEnd.load(), 0);
    // The line being written when the end came is stored, with what the account owes it.
    EXPECT_EQ(walletImports(), 1);
    EXPECT_NEAR(walletRecount(), 2000, 1e-9);
    // Nothing begins once the program ends.
    EXPECT_EQ(RunningImports::begin([] {}), nullptr);
}

// Run only as a child: quits the process as the program's end does while a long import runs on
// its worker (each line slowed down), after asking running imports to stop and waiting for them.
// Exits 0 when the import stopped part way with the account brought up to date.
TEST_F(OfxScreensTest, DISABLED_QuitWhileAnImportRuns) {
    std::vector<Line> lines;
    for (int i = 0; i < 400; ++i) {
        lines.push_back({"Q" + std::to_string(i), "202401" + std::string(i % 28 < 9 ? "0" : "") +
                                                      std::to_string(1 + i % 28),
                         "-1.25", "Shop", "Line " + std::to_string(i)});
    }
    writeStatement("quit.ofx", lines);
    showPreview("quit.ofx");
    std::atomic<bool> started{false};
    FaultPoints::setHandler([&](const std::string& point) {
        if (point == "ofx.line") {
            started = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    });
    ui::testing::tap(preview->importButton());
    ASSERT_TRUE(fnd::testing::runMainUntil([&] { return started.load(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const bool stopped = RunningImports::cancelAllAndWait(10);
    const int64_t stored = walletImports();
    const bool consistent = std::fabs(walletRecount() - 2000) < 1e-9;
    std::fprintf(stderr, "stopped %d, %lld of 400 lines stored, consistent %d\n", stopped,
                 static_cast<long long>(stored), consistent);
    // The end of the program: exit-time destructors run while nothing of the import may.
    std::exit(stopped && stored > 0 && stored < 400 && consistent ? 0 : 3);
}

// Quitting while an import runs on its worker: the program's end stops the import (after the
// line it is writing, with the account brought up to date) and waits for its worker, so the exit
// destroys nothing the import still uses. Run under the address sanitizer, a worker left running
// shows as a use after free.
TEST_F(OfxScreensTest, QuittingWhileAnImportRunsEndsCleanly) {
    fnd::testing::ChildTestProcess child("OfxScreensTest.DISABLED_QuitWhileAnImportRuns", {});
    ASSERT_TRUE(child.started());
    EXPECT_TRUE(child.wait());
}

// Where the import leaves the phone's stack: only the accounts tab (the second) gets the
// register; another tab keeps the preview where it was.
TEST_F(OfxScreensTest, OnlyTheAccountsTabLandsInTheRegister) {
    writeStatement("other-tab.ofx", {kFive[0]});
    showPreview("other-tab.ofx", 0);
    ui::testing::tap(preview->importButton());
    drain();
    EXPECT_EQ(importAnswers, std::vector<bool>{true});
    EXPECT_EQ(walletImports(), 1);
    ASSERT_EQ(stack->viewControllers().size(), 2u);
    EXPECT_EQ(stack->viewControllers().back(), preview);
}

// A line refused by the database at the third of five (earliest first): the two before it
// stay with balances equal to a recount, the alert "OfxImportFailed" shows instead of a YES,
// the file is not marked imported; OK reads the file again (two imported, three new) and a
// second import adds the three only.
TEST_F(OfxScreensTest, AFailedLineShowsTheAlertAndASecondImportAddsTheRest) {
    ASSERT_EQ(provider->executeSQL("CREATE TRIGGER refuse_f3 BEFORE INSERT ON ofx WHEN "
                                   "NEW.FITID = 'F3' BEGIN SELECT RAISE(ABORT, 'refused'); END"),
              SQLITE_DONE);
    writeStatement("refused.ofx", kFive);
    showPreview("refused.ofx");
    ui::testing::tap(preview->importButton());
    drain();
    EXPECT_FALSE(preview->importStatus().ok());
    EXPECT_TRUE(importAnswers.empty());
    auto alert = ui::testing::presentedAlert();
    ASSERT_TRUE(alert);
    ASSERT_TRUE(alert->message());
    EXPECT_EQ(alert->message()->rfind(
                  "The import stopped before all lines were written.", 0), 0u);
    EXPECT_EQ(walletImports(), 2);
    EXPECT_NEAR(importedSum(), -42.10 + 1000, 1e-9);
    EXPECT_NEAR(wallet->sum(), walletRecount(), 1e-9);
    EXPECT_FALSE(fileImported("refused.ofx"));

    ASSERT_EQ(provider->executeSQL("DROP TRIGGER refuse_f3"), SQLITE_DONE);
    ASSERT_TRUE(ui::testing::tapAlertButton("OK"));
    drain();
    ASSERT_TRUE(preview->isParsing());
    EXPECT_EQ(fitids(preview->importedTransactions()), (std::vector<std::string>{"F2", "F1"}));
    EXPECT_EQ(fitids(preview->ofxNewTransactions()), (std::vector<std::string>{"F5", "F4", "F3"}));
    ui::testing::tap(preview->importButton());
    drain();
    EXPECT_EQ(importAnswers, std::vector<bool>{true});
    EXPECT_EQ(walletImports(), 5);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ofx"), 5);
    EXPECT_NEAR(importedSum(), -42.10 + 1000 - 12.50 - 100 - 7.25, 1e-9);
    EXPECT_NEAR(wallet->sum(), walletRecount(), 1e-9);
    EXPECT_TRUE(fileImported("refused.ofx"));
}

// A file that is not a statement: the error handler runs, the alert gives "OfxParseError" with
// the reason on a second line, and OK leaves the screen.
TEST_F(OfxScreensTest, AnUnreadableFileAlertsWithItsReasonAndLeaves) {
    std::ofstream(documents / "broken.ofx", std::ios::binary) << "this is no statement\n";
    written.push_back("broken.ofx");
    showPreview("broken.ofx");
    EXPECT_EQ(errors, 1);
    EXPECT_FALSE(preview->isParsing());
    auto alert = ui::testing::presentedAlert();
    ASSERT_TRUE(alert);
    ASSERT_TRUE(alert->message());
    const std::string message = *alert->message();
    const std::string first = "The statement file could not be read.\n";
    ASSERT_EQ(message.rfind(first, 0), 0u) << message;
    EXPECT_GT(message.size(), first.size());
    ASSERT_TRUE(ui::testing::tapAlertButton("OK"));
    drain();
    EXPECT_EQ(stack->viewControllers().size(), 1u);
}

// One swipe panel open at a time: opening a second row's panel shuts the first, and the open
// row starting another swipe keeps its own panel.
TEST_F(OfxScreensTest, OneSwipePanelStaysOpenAndARowSwipingAgainKeepsItsOwn) {
    writeStatement("two.ofx", {kFive[0], kFive[1]});
    showPreview("two.ofx");
    auto table = previewTable();
    ASSERT_EQ(table->numberOfRowsInSection(0), 2);
    auto rowAt = [&](int row) {
        return std::dynamic_pointer_cast<NewSwipeTableViewCell>(
            table->cellForRowAtIndexPath({0, row}));
    };
    ui::testing::swipeRow(table, {0, 0});
    drain();
    auto first = rowAt(0);
    ASSERT_TRUE(first);
    ASSERT_NE(first->currentState(), 0);

    ui::testing::swipeRow(table, {0, 1});
    drain();
    auto second = rowAt(1);
    ASSERT_TRUE(second);
    EXPECT_EQ(first->currentState(), 0);
    EXPECT_NE(second->currentState(), 0);

    preview->newSwipeTableViewCellBeginSwiping(*second);
    drain();
    EXPECT_NE(second->currentState(), 0);
    EXPECT_EQ(first->currentState(), 0);
}

// Swipe-delete: a line imported before loses its stored transaction and returns among the new
// lines (importing then writes it again); deleting the last new line turns Import off.
TEST_F(OfxScreensTest, SwipeDeleteReimportsAnImportedLineAndDropsANewOne) {
    writeStatement("two.ofx", {kFive[0], kFive[1]});
    showPreview("two.ofx");
    ui::testing::tap(preview->importButton());
    drain();
    ASSERT_EQ(walletImports(), 2);
    const double afterFirst = walletRecount();

    window->setRootViewController(nullptr);
    showPreview("two.ofx");
    ASSERT_EQ(preview->importedTransactions().size(), 2u);
    auto table = previewTable();
    ui::testing::swipeRow(table, {1, 0});
    drain();
    ASSERT_TRUE(ui::testing::findView("ofx.delete.1.0"));
    ui::testing::tap("ofx.delete.1.0");
    drain();
    ASSERT_TRUE(ui::testing::presentedAlert());
    ASSERT_TRUE(ui::testing::tapAlertButton("Delete"));
    drain();
    EXPECT_EQ(walletImports(), 1);
    EXPECT_NEAR(walletRecount(), afterFirst - 1000, 1e-9);
    EXPECT_EQ(fitids(preview->ofxNewTransactions()), std::vector<std::string>{"F2"});
    EXPECT_EQ(preview->importedTransactions().size(), 1u);
    EXPECT_FALSE(preview->ofxNewTransactions().front()->imported());
    EXPECT_TRUE(preview->importButton()->isEnabled());

    // Dropping the only new line leaves nothing to import.
    preview->deleteRowAtIndexPath({0, 0}, true);
    EXPECT_TRUE(preview->ofxNewTransactions().empty());
    EXPECT_FALSE(preview->importButton()->isEnabled());
    EXPECT_EQ(walletImports(), 1);

    // Put back by the same swipe on the other stored line, then imported: written anew.
    preview->deleteRowAtIndexPath({1, 0}, true);
    drain();
    EXPECT_EQ(walletImports(), 0);
    EXPECT_EQ(fitids(preview->ofxNewTransactions()), std::vector<std::string>{"F1"});
    ui::testing::tap(preview->importButton());
    drain();
    EXPECT_EQ(walletImports(), 1);
    EXPECT_NEAR(wallet->sum(), walletRecount(), 1e-9);
}

// A tap opens the editor: on a new line a copy (the line keeps its own transaction), on an
// imported line the stored transaction itself; a save puts the saved transaction on the
// tapped line.
TEST_F(OfxScreensTest, ATapEditsACopyOfANewLineAndTheStoredImportedOne) {
    writeStatement("edit.ofx", {kFive[0], kFive[1]});
    showPreview("edit.ofx");
    ui::testing::tap(preview->importButton());
    drain();
    window->setRootViewController(nullptr);
    writeStatement("edit2.ofx", {kFive[0], kFive[1], kFive[2]});
    showPreview("edit2.ofx");
    ASSERT_EQ(preview->ofxNewTransactions().size(), 1u);
    ASSERT_EQ(preview->importedTransactions().size(), 2u);

    ui::testing::tapRow(previewTable(), {0, 0});
    drain();
    ASSERT_TRUE(editor);
    ASSERT_TRUE(editor->editing);
    EXPECT_FALSE(editor->item);
    auto newLine = preview->ofxNewTransactions().front();
    EXPECT_NE(editor->editing, newLine->transaction());
    EXPECT_EQ(editor->editing->description(), newLine->transaction()->description());
    auto saved = editor->editing;
    saved->setDescription("Coffee with Ann");
    preview->transactionViewControllerDidSaveTransaction(*editor, saved, true);
    drain();
    EXPECT_EQ(preview->ofxNewTransactions().front()->transaction(), saved);

    editor.reset();
    ui::testing::tapRow(previewTable(), {1, 1});
    drain();
    ASSERT_TRUE(editor);
    ASSERT_TRUE(editor->item);
    EXPECT_EQ(editor->item, preview->importedTransactions()[1]->transaction());
}

// A press previews the editor as a tap opens it (an imported line's stored transaction, a new
// line's copy) from the row's rectangle one point lower and shorter; committing pushes it, and a
// save from it lands on the pressed row.
TEST_F(OfxScreensTest, APressPreviewsTheEditorOfThePressedRow) {
    ControllerRegistry::add(TransactionEditing::kControllerID, [this] {
        editor = ui::create<FakeEditor>();
        return std::static_pointer_cast<ui::ViewController>(editor);
    });
    writeStatement("peek.ofx", {kFive[0]});
    showPreview("peek.ofx");
    ui::testing::tap(preview->importButton());
    drain();
    window->setRootViewController(nullptr);
    writeStatement("peek2.ofx", {kFive[0], kFive[1]});
    showPreview("peek2.ofx");
    ASSERT_EQ(preview->importedTransactions().size(), 1u);
    ASSERT_EQ(preview->ofxNewTransactions().size(), 1u);
    auto table = previewTable();
    auto context = std::make_shared<ui::PreviewingContext>(
        std::dynamic_pointer_cast<ui::PreviewingDelegate>(preview), table);

    const fnd::Rect importedRow = table->rectForRowAtIndexPath({1, 0});
    auto peeked = preview->previewingContextViewControllerForLocation(
        *context, {importedRow.origin.x + importedRow.width() / 2, importedRow.origin.y + importedRow.height() / 2});
    ASSERT_TRUE(peeked);
    ASSERT_EQ(peeked, editor);
    EXPECT_EQ(editor->item, preview->importedTransactions().front()->transaction());
    EXPECT_TRUE(editor->isPreviewing());
    EXPECT_EQ(context->sourceRect().origin.y, importedRow.origin.y + 1);
    EXPECT_EQ(context->sourceRect().height(), importedRow.height() - 1);

    const fnd::Rect newRow = table->rectForRowAtIndexPath({0, 0});
    peeked = preview->previewingContextViewControllerForLocation(*context,
                                                                 {newRow.origin.x + newRow.width() / 2, newRow.origin.y + newRow.height() / 2});
    ASSERT_EQ(peeked, editor);
    ASSERT_TRUE(editor->editing);
    EXPECT_NE(editor->editing, preview->ofxNewTransactions().front()->transaction());
    preview->previewingContextCommitViewController(*context, *peeked);
    drain();
    EXPECT_EQ(stack->topViewController(), editor);
    EXPECT_FALSE(editor->isPreviewing());
    auto saved = editor->editing;
    preview->transactionViewControllerDidSaveTransaction(*editor, saved, true);
    drain();
    EXPECT_EQ(stack->topViewController(), preview);
    EXPECT_EQ(preview->ofxNewTransactions().front()->transaction(), saved);
    ControllerRegistry::remove(TransactionEditing::kControllerID);
}

// A category picked for a line: the line gets one split line of the category for its amount,
// a line of the same text follows in memory, and nothing is written.
TEST_F(OfxScreensTest, APickedCategorySpreadsInMemoryOnly) {
    writeStatement("pick.ofx", {{"P1", "20240105", "-20.00", "Bakery", "Bread"},
                                {"P2", "20240106", "-30.00", "Bakery", "Bread"},
                                {"P3", "20240107", "500.00", "Employer", "Bonus"}});
    showPreview("pick.ofx");
    ASSERT_EQ(preview->ofxNewTransactions().size(), 3u);
    const int64_t splitsBefore = count("SELECT COUNT(*) FROM splitTransaction");
    // Newest first: the bonus, then the two bakery lines.
    ASSERT_EQ(memos(preview->ofxNewTransactions()),
              (std::vector<std::string>{"Bonus", "Bread", "Bread"}));
    ASSERT_TRUE(ui::testing::findView("ofx.category.0.1"));
    preview->selectCategoryAtIndexPath({0, 1});
    drain();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->flowType, 2);
    auto food = Categories::create();
    food->setName("Food");
    auto target = preview->ofxNewTransactions()[1]->transaction();
    ASSERT_TRUE(picker->pick);
    picker->pick(food);
    drain();
    EXPECT_TRUE(picker->stopped);
    ASSERT_EQ(target->splitArray().size(), 1u);
    EXPECT_EQ(target->firstCategoryInSplit(), food);
    EXPECT_NEAR(target->splitArray().front()->sum(), 30, 1e-9);
    EXPECT_EQ(preview->ofxNewTransactions()[2]->transaction()->firstCategoryInSplit(), food);
    EXPECT_NE(preview->ofxNewTransactions()[0]->transaction()->firstCategoryInSplit(), food);
    EXPECT_EQ(count("SELECT COUNT(*) FROM splitTransaction"), splitsBefore);
    EXPECT_EQ(walletImports(), 0);
}

// Cancel answers NO and pops to the root; nothing is written.
TEST_F(OfxScreensTest, CancelAnswersNoAndWritesNothing) {
    writeStatement("cancel.ofx", kFive);
    showPreview("cancel.ofx");
    ui::testing::tap("ofx.cancel");
    drain();
    EXPECT_EQ(importAnswers, std::vector<bool>{false});
    EXPECT_EQ(stack->viewControllers().size(), 1u);
    EXPECT_EQ(walletImports(), 0);
}

// On a tablet the bar's left button is still Cancel, titled so at the start and after a
// language change (the kit titles a tablet's left button as a close button otherwise), and a tap
// answers NO without leaving the tablet's flow.
TEST_F(OfxScreensTest, OnATabletTheLeftButtonStaysCancel) {
    setEnvironment(ui::Environment::pad());
    writeStatement("pad.ofx", {kFive[0]});
    showPreview("pad.ofx");
    auto left =
        std::dynamic_pointer_cast<ui::BarButtonItem>(preview->navigationItem()->leftBarButtonItem());
    ASSERT_TRUE(left);
    EXPECT_EQ(left->accessibilityIdentifier(), "ofx.cancel");
    const std::string cancel = InterfaceLanguage::localizedString("CancelButtonTitle");
    ASSERT_NE(cancel, InterfaceLanguage::localizedString("CloseButtonTitle"));
    EXPECT_EQ(left->title(), cancel);
    UIViewControllerOrvane::localize(*preview);
    EXPECT_EQ(preview->navigationItem()->leftBarButtonItem(), left);
    EXPECT_EQ(left->title(), cancel);
    ui::testing::tap("ofx.cancel");
    drain();
    EXPECT_EQ(importAnswers, std::vector<bool>{false});
    EXPECT_EQ(stack->topViewController(), preview);
}

// MARK: Statements of every shape

class OfxStatementsTest : public OfxScreensTest {
protected:
    void SetUp() override {
        OfxScreensTest::SetUp();
        ControllerRegistry::add(AccountPicking::kControllerID, [this] {
            accountList = ui::create<AccountPickerStandIn>();
            return std::static_pointer_cast<ui::ViewController>(accountList);
        });
        card = addAccount("Visa", Balance::kCreditCard, 0);
    }
    void TearDown() override {
        ControllerRegistry::remove(AccountPicking::kControllerID);
        accountList.reset();
        OfxScreensTest::TearDown();
    }
    void copyFixture(const std::string& name) {
        std::filesystem::copy_file(std::filesystem::path(ORVANE_OFX_TESTDATA) / name,
                                   documents / name,
                                   std::filesystem::copy_options::overwrite_existing);
        written.push_back(name);
    }
    // The FITIDs an account's imported lines carry, by their import keys.
    std::vector<std::string> importedFitids(const std::shared_ptr<Balance>& account) {
        std::vector<std::string> out;
        StatementPtr statement = provider->prepareStatement(
            "SELECT importId FROM transactions WHERE isDeleted = 0 AND importType = 1 AND "
            "cashFlowPrimaryKey = ?1 ORDER BY importId");
        const StatementPtr keep = statement;
        statementBindText(keep, 1, account->primaryKey().c_str(), -1);
        while (provider->sqlite3_step(statement) == SQLITE_ROW) {
            const std::string key = statementColumnString(keep, 0);
            const size_t first = key.find('#');
            out.push_back(key.substr(first + 1, key.find('#', first + 1) - first - 1));
        }
        provider->sqlite_finalize(keep);
        return out;
    }
    std::string storedOfxAccountId(const std::shared_ptr<Balance>& account) {
        StatementPtr statement =
            provider->prepareStatement("SELECT ofxAccountId FROM balance WHERE primaryKey = ?1");
        const StatementPtr keep = statement;
        statementBindText(keep, 1, account->primaryKey().c_str(), -1);
        std::string value;
        if (provider->sqlite3_step(statement) == SQLITE_ROW) {
            value = statementColumnString(keep, 0);
        }
        provider->sqlite_finalize(keep);
        return value;
    }
    double statementBalanceOf(const std::shared_ptr<Balance>& account) {
        auto record = provider->getLogic<OfxBalanceLogic>()->getObjectByBalancePrimaryKey(
            account->primaryKey());
        return record ? record->ofxBalance() : NAN;
    }
    std::string headerButtonTitle(int64_t section) {
        auto button = std::dynamic_pointer_cast<ui::Button>(
            ui::testing::findView("ofx.account." + std::to_string(section)));
        return button ? button->titleForState(ui::ControlStates::Normal).value_or("") : "none";
    }

    std::shared_ptr<Balance> card;
    std::shared_ptr<AccountPickerStandIn> accountList;
};

// A checking and a card statement in one file: one section each with its account (the card's
// bound to its account id, the checking one the screen's), each statement's lines booked to
// its own account with its own balance, nothing invented to make one account meet the other's.
TEST_F(OfxStatementsTest, EachStatementLandsInItsOwnAccountWithItsOwnBalance) {
    card->setOfxAccountId("4111222233334444");
    ASSERT_TRUE(balances->editObject(card).ok());
    copyFixture("two-statements.ofx");
    showPreview("two-statements.ofx");
    ASSERT_TRUE(preview->isParsing());
    ASSERT_EQ(preview->statementGroups().size(), 2u);
    auto table = previewTable();
    EXPECT_EQ(table->numberOfSections(), 3);
    EXPECT_EQ(table->numberOfRowsInSection(0), 3);
    EXPECT_EQ(table->numberOfRowsInSection(1), 3);
    EXPECT_EQ(table->numberOfRowsInSection(2), 0);
    EXPECT_EQ(preview->statementGroups()[0].account, wallet);
    EXPECT_EQ(preview->statementGroups()[1].account->primaryKey(), card->primaryKey());
    EXPECT_EQ(headerButtonTitle(0), wallet->name());
    EXPECT_EQ(headerButtonTitle(1), "Visa");
    ASSERT_TRUE(ui::testing::findView("ofx.row.1.2"));
    ASSERT_TRUE(preview->importButton()->isEnabled());

    ui::testing::tap(preview->importButton());
    drain();
    EXPECT_TRUE(preview->importStatus().ok());
    EXPECT_EQ(importedFitids(wallet), (std::vector<std::string>{"CHK-1", "CHK-2", "CHK-3"}));
    EXPECT_EQ(importedFitids(card), (std::vector<std::string>{"CC-1", "CC-2", "CC-3"}));
    // Each account meets its own statement's balance (the card's is what is owed).
    EXPECT_NEAR(statementBalanceOf(wallet), 3971, 1e-9);
    EXPECT_NEAR(statementBalanceOf(card), 500, 1e-9);
    EXPECT_NEAR(walletRecount(), 3971, 1e-9);
    EXPECT_NEAR(recount(card, 4102444800), 500, 1e-9);
    EXPECT_EQ(storedOfxAccountId(wallet), "55501234");
    EXPECT_EQ(storedOfxAccountId(card), "4111222233334444");
    EXPECT_TRUE(fileImported("two-statements.ofx"));
}

// A statement no account carries, beside one the screen's account takes, waits for the user's
// choice: Import stays off until the header's account list gives it one; an account chosen
// for one statement leaves the other.
TEST_F(OfxStatementsTest, AStatementWithoutAnAccountWaitsForTheUsersChoice) {
    copyFixture("two-statements.ofx");
    showPreview("two-statements.ofx");
    ASSERT_EQ(preview->statementGroups().size(), 2u);
    EXPECT_EQ(preview->statementGroups()[0].account, wallet);
    EXPECT_FALSE(preview->statementGroups()[1].account);
    EXPECT_EQ(headerButtonTitle(1), "Choose an account");
    EXPECT_FALSE(preview->importButton()->isEnabled());

    ui::testing::tap("ofx.account.1");
    drain();
    ASSERT_TRUE(accountList && accountList->pick);
    EXPECT_EQ(accountList->selectType, 0);
    // The list goes back once the account is picked, as the real one does.
    accountList->pick(card);
    stack->popViewControllerAnimated(false);
    drain();
    EXPECT_EQ(preview->statementGroups()[1].account->primaryKey(), card->primaryKey());
    EXPECT_TRUE(preview->importButton()->isEnabled());
    // The card's lines are keyed for the card now.
    for (const auto& line : preview->statementGroups()[1].newLines) {
        EXPECT_NE(line->transaction()->importId().value_or("").find(card->primaryKey()),
                  std::string::npos);
    }
    // The wallet chosen for the card statement leaves the checking statement without one.
    accountList.reset();
    ui::testing::tap("ofx.account.1");
    drain();
    ASSERT_TRUE(accountList);
    accountList->pick(wallet);
    stack->popViewControllerAnimated(false);
    drain();
    EXPECT_FALSE(preview->statementGroups()[0].account);
    EXPECT_FALSE(preview->importButton()->isEnabled());
    EXPECT_EQ(walletImports(), 0);
}

// Lines whose posting date the statement does not give (missing, empty, impossible) are shown
// flagged and counted in the summary, and left out of the import until the editor gives them
// a date; the file stays among the new ones meanwhile.
TEST_F(OfxStatementsTest, LinesWithoutADateWaitForOne) {
    copyFixture("undated-lines.ofx");
    showPreview("undated-lines.ofx");
    ASSERT_EQ(preview->ofxNewTransactions().size(), 5u);
    EXPECT_EQ(preview->undatedLineCount(), 4);
    auto summary = std::dynamic_pointer_cast<ui::Label>(ui::testing::findView("ofx.summary"));
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->text().rfind("4 lines without a date", 0), 0u) << summary->text();
    // Undated lines come first, each flagged.
    for (int row = 0; row < 4; ++row) {
        auto cell = std::dynamic_pointer_cast<ImportedBalanceBillsTableViewCell>(
            ui::testing::findView("ofx.row.0." + std::to_string(row)));
        ASSERT_TRUE(cell && cell->subtitleLabel) << row;
        EXPECT_EQ(cell->subtitleLabel->text(), "Date not read: tap to set it.") << row;
    }
    ASSERT_TRUE(preview->importButton()->isEnabled());
    ui::testing::tap(preview->importButton());
    drain();
    EXPECT_TRUE(preview->importStatus().ok());
    EXPECT_EQ(importedFitids(wallet), (std::vector<std::string>{"D1"}));
    EXPECT_FALSE(fileImported("undated-lines.ofx"));

    // Opened again: the dated line is imported; a date set in the editor lets a line go.
    window->setRootViewController(nullptr);
    showPreview("undated-lines.ofx");
    ASSERT_EQ(preview->importedTransactions().size(), 1u);
    ASSERT_EQ(preview->ofxNewTransactions().size(), 4u);
    ui::testing::tapRow(previewTable(), {0, 0});
    drain();
    ASSERT_TRUE(editor && editor->editing);
    auto saved = editor->editing;
    saved->setDate(fnd::Date(1328875200));  // 10 February 2012, noon
    preview->transactionViewControllerDidSaveTransaction(*editor, saved, false);
    drain();
    EXPECT_EQ(preview->undatedLineCount(), 3);
    ui::testing::tap(preview->importButton());
    drain();
    EXPECT_EQ(importedFitids(wallet).size(), 2u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE importType = 1 AND isDeleted = 0 "
                    "AND (date IS NULL OR date = 0)"),
              0);
}

// MARK: Picture

// The preview on a phone, drawn with the real fonts in English: one statement imported before
// (its line under IMPORTED) and three new lines, amounts coloured by kind.
class PreviewPictureTest : public OfxScreensTest {
protected:
    PreviewPictureTest() : OfxScreensTest(Measurer::Drawing) {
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
    ~PreviewPictureTest() override { LocaleManager::shared().setLocaleService(nullptr); }
};

TEST_F(PreviewPictureTest, PhonePreviewMatchesItsGolden) {
    writeStatement("first.ofx", {kFive[0]});
    showPreview("first.ofx");
    ui::testing::tap(preview->importButton());
    drain();
    window->setRootViewController(nullptr);
    writeStatement("picture.ofx", {kFive[0], kFive[1], kFive[2], kFive[3]});
    showPreview("picture.ofx");
    ASSERT_EQ(preview->ofxNewTransactions().size(), 3u);
    window->layoutIfNeeded();
    auto image = ui::Renderer::imageOfView(*window, 3);
    ASSERT_TRUE(image);
    const auto out = std::filesystem::path(ORVANE_TEST_OUTPUT_DIR) / "OfxPreview.png";
    std::filesystem::create_directories(out.parent_path());
    (void)fnd::FileManager::defaultManager().createFile(out, image->pngData());
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image, std::filesystem::path(ORVANE_GOLDEN_DIR) / "OfxPreview.png"));
}

// MARK: Statement list

class StatementListTest : public OfxScreensTest {
protected:
    void showList(std::optional<std::string> fileToOpen = std::nullopt) {
        list = ui::create<MainOfxViewController>();
        list->setBalance(wallet);
        list->setFileToOpen(std::move(fileToOpen));
        list->setEndImportHandler([this](bool imported) { importAnswers.push_back(imported); });
        showInStack(list);
    }
};

// What a handed-over name opens: an existing statement its preview, a CSV name (any case) the
// CSV step, a name no longer there the list.
TEST_F(StatementListTest, AHandedOverFileOpensByItsKind) {
    writeStatement("handed.ofx", kFive);
    std::ofstream(documents / "upper.CSV") << "date;amount\n";
    written.push_back("upper.CSV");
    struct Case {
        std::string handed;
        std::string top;  // class of the screen on top
    };
    const std::vector<Case> cases = {
        {"/tmp/inbox/handed.ofx", OfxTransactionViewController::kClassName},
        {"/tmp/inbox/upper.CSV", "FakeCsvStep"},
        {"/tmp/inbox/gone.ofx", MainOfxViewController::kClassName},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.handed);
        csvStep.reset();
        showList(c.handed);
        auto top = stack->topViewController();
        ASSERT_TRUE(top);
        if (c.top == "FakeCsvStep") {
            ASSERT_TRUE(csvStep);
            EXPECT_EQ(top, csvStep);
            EXPECT_EQ(csvStep->path, (documents / "upper.CSV").string());
            EXPECT_TRUE(csvStep->isMain);
            EXPECT_EQ(csvStep->column, 0);
            EXPECT_EQ(csvStep->account, wallet);
            EXPECT_FALSE(list->allowDismissPopup());
        } else if (c.top == OfxTransactionViewController::kClassName) {
            auto shown = std::dynamic_pointer_cast<OfxTransactionViewController>(top);
            ASSERT_TRUE(shown);
            EXPECT_EQ(shown->ofxFile()->fileName(), "handed.ofx");
            EXPECT_EQ(shown->balance(), wallet);
            shown->waitForLoads();
            settle();
        } else {
            EXPECT_EQ(top, list);
            EXPECT_TRUE(list->isLoaded());
            EXPECT_FALSE(list->fileToOpen());
        }
        window->setRootViewController(nullptr);
    }
}

// The list: new files and imported files in their groups; a row opens its preview, whose
// import ends through the list's end-import handler; deleting the last file of a group leaves
// its header at 0.01 and removes the file from the documents folder.
TEST_F(StatementListTest, ListsOpensAndDeletesFiles) {
    writeStatement("a.ofx", {kFive[0]});
    showList();
    ASSERT_TRUE(list->isLoaded());
    ASSERT_EQ(list->sourceArray().size(), 2u);
    ASSERT_EQ(list->sourceArray()[0].size(), 1u);
    EXPECT_EQ(list->sourceArray()[1].size(), 0u);
    auto table = list->tableView();
    EXPECT_FALSE(table->isHidden());
    EXPECT_EQ(table->rectForHeaderInSection(0).height(), 25);
    EXPECT_NEAR(table->rectForHeaderInSection(1).height(), 0.01, 1e-9);
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}).height(), 50);
    EXPECT_FALSE(UIViewControllerOrvane::canPopBySwipe(*list));

    ui::testing::tap("statements.row.0.0");
    drain();
    auto shown = std::dynamic_pointer_cast<OfxTransactionViewController>(stack->topViewController());
    ASSERT_TRUE(shown);
    preview = shown;
    EXPECT_FALSE(list->allowDismissPopup());
    EXPECT_FALSE(list->popoverShouldDismiss());
    drain();
    ui::testing::tap(shown->importButton());
    drain();
    EXPECT_EQ(importAnswers, std::vector<bool>{true});
    EXPECT_TRUE(list->allowDismissPopup());
    EXPECT_TRUE(list->popoverShouldDismiss());
    EXPECT_EQ(walletImports(), 1);
    window->setRootViewController(nullptr);
    preview.reset();

    writeStatement("b.ofx", {kFive[1]});
    showList();
    ASSERT_EQ(list->sourceArray()[0].size(), 1u);
    ASSERT_EQ(list->sourceArray()[1].size(), 1u);
    table = list->tableView();
    ui::testing::swipeRow(table, {1, 0});
    drain();
    ui::testing::tap("statements.delete.1.0");
    drain();
    ASSERT_TRUE(ui::testing::tapAlertButton("Delete"));
    drain();
    EXPECT_EQ(list->sourceArray()[1].size(), 0u);
    EXPECT_EQ(list->sourceArray()[0].size(), 1u);
    EXPECT_NEAR(table->rectForHeaderInSection(1).height(), 0.01, 1e-9);
    EXPECT_FALSE(std::filesystem::exists(documents / "a.ofx"));
    EXPECT_TRUE(std::filesystem::exists(documents / "b.ofx"));
}

// The list and a preview it opened, popped after a swipe opened a row's panel, are freed with
// their tables: rows, panels, loads and handlers hold the screens weakly.
TEST_F(StatementListTest, AListAndItsPreviewPoppedAreFreed) {
    writeStatement("a.ofx", {kFive[0], kFive[1]});
    showList();
    ASSERT_TRUE(list->isLoaded());
    ui::testing::tap("statements.row.0.0");
    drain();
    preview = std::dynamic_pointer_cast<OfxTransactionViewController>(stack->topViewController());
    ASSERT_TRUE(preview);
    drain();
    ASSERT_GT(previewTable()->numberOfRowsInSection(0), 0);
    ui::testing::swipeRow(previewTable(), {0, 0});
    drain();
    std::weak_ptr<MainOfxViewController> goneList = list;
    std::weak_ptr<OfxTransactionViewController> gonePreview = preview;
    std::weak_ptr<ui::TableView> goneListTable = list->tableView();
    std::weak_ptr<ui::TableView> gonePreviewTable = previewTable();
    stack->popToRootViewControllerAnimated(false);
    list.reset();
    preview.reset();
    drain();
    EXPECT_TRUE(gonePreview.expired()) << "the popped preview is still held";
    EXPECT_TRUE(goneList.expired()) << "the popped list is still held";
    EXPECT_TRUE(gonePreviewTable.expired());
    EXPECT_TRUE(goneListTable.expired());
}

// No statement file at all: the table hides and the help opens by itself in the list's place
// (Back leads to the list's opener); coming on screen again removes nothing more.
TEST_F(StatementListTest, NoFilesOpensTheHelpInTheListsPlace) {
    showList();
    EXPECT_TRUE(list->tableView()->isHidden());
    auto help = std::dynamic_pointer_cast<OfxHelpViewController>(stack->topViewController());
    ASSERT_TRUE(help);
    EXPECT_TRUE(help->needClose());
    EXPECT_TRUE(help->closedParentControllers());
    ASSERT_EQ(stack->viewControllers().size(), 2u);
    EXPECT_EQ(stack->viewControllers().front(), root);
    EXPECT_EQ(help->noDataLabel()->text(),
              "To import a bank statement, download it from your bank's website as a file "
              "(.ofx, .csv), then open it with Orvane from your files, mail or browser. The file "
              "appears here; choose it to see its transactions before you import them.");

    stack->pushViewController(ui::create<ui::ViewController>(), false);
    settle();
    stack->popViewControllerAnimated(false);
    settle();
    EXPECT_EQ(stack->viewControllers().size(), 2u);
}

// MARK: Help

// The text of each mode, and its alignment by the layout direction.
TEST_F(OfxScreensTest, HelpTextFollowsItsModeAndDirection) {
    struct Case {
        bool csv;
        bool rightToLeft;
        std::string start;
        fnd::TextAlignment alignment;
    };
    const std::vector<Case> cases = {
        {false, false, "To import a bank statement", fnd::TextAlignment::Left},
        {true, false, "To import a CSV file", fnd::TextAlignment::Left},
        {false, true, "To import a bank statement", fnd::TextAlignment::Right},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        ui::Environment environment = ui::Environment::phone();
        if (c.rightToLeft) {
            environment.layoutDirection = ui::UserInterfaceLayoutDirection::RightToLeft;
        }
        setEnvironment(environment);
        auto help = ui::create<OfxHelpViewController>();
        showInStack(help);
        help->setCsvHelp(c.csv);
        auto text = help->noDataLabel();
        ASSERT_TRUE(text);
        EXPECT_EQ(text->text().rfind(c.start, 0), 0u);
        EXPECT_EQ(text->textAlignment(), c.alignment);
        EXPECT_EQ(help->navigationItem()->title(), "Import");
        EXPECT_EQ(stack->viewControllers().size(), 2u);
        window->setRootViewController(nullptr);
    }
}

}  // namespace
}  // namespace orv::testing
