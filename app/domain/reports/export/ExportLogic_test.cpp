/*
 * Drives ExportLogic through its deliveries against a fixture database and checks what ends up on
 * disk, in the alerts and on the screen. A typical test sets a period, starts an export, lets
 * settle() run the posted writes, and then compares the documents folder, the recorded alerts and
 * the wait view. Expected figures come from SQL on the same database, and the files are read back
 * with CSV, QIF and PDF readers. The clock is set by hand, so a name worked out after an export
 * equals the one the export used. Failures are provoked by folders standing where a file should go
 * and by a documents folder that cannot be written.
 */
#include "app/domain/reports/export/ExportLogic.h"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/core/foundation/text/OVStringUtils.h"
#include "app/core/model/Currency.h"
#include "app/core/model/RoundingMethods.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/TransactionType.h"
#include "app/domain/reports/export/OVReportTransactionActivityItem.h"
#include "app/domain/reports/export/ReportPrinting.h"
#include "app/domain/reports/export/testing/ExportTestSupport.h"
#include "app/domain/reports/export/testing/PdfReaders.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/DatabaseUserInterface.h"
#include "app/kit/uikit/controllers/ActivityManager.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/MailComposeViewController.h"
#include "platform/ui/PrintInteractionController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace orv {
namespace {

using fnd::testing::utc;
using testing::ExportTest;
using testing::PdfReaders;

// Looks expected titles up by the keys the export uses, so the comparisons do not depend on the
// wording of a translation.
std::string exportText(const std::string& key) {
    return InterfaceLanguage::localizedString(key);
}

// The alerts and wait-view requests the export makes, as the shell would show them.
class RecordingUserInterface : public DatabaseUserInterface {
public:
    // A missing message is recorded as an empty one, so each alert is a plain pair of title and
    // message.
    void presentInfoAlert(const std::string& title,
                          const std::optional<std::string>& message) override {
        alerts.emplace_back(title, message.value_or(""));
    }
    // The wait view calls do nothing here, because the tests ask ActivityManager whether the view
    // is shown.
    void showWaitViewWithType(int64_t) override {}
    void hideWaitView() override {}
    void disableHideWaitView() override {}
    void enableHideWaitView() override {}
    std::vector<std::pair<std::string, std::string>> alerts;
};

// A folder this thread cannot write to: its mode bits say so, and when the tests run as the
// superuser the thread also gives up the capabilities that would override them.
class ReadOnlyFolder {
public:
    // The lock lasts as long as the object: the constructor applies it and the destructor undoes
    // it, so a block in the test marks where the folder is read-only.
    explicit ReadOnlyFolder(std::filesystem::path folder) : folder_(std::move(folder)) {
        ::chmod(folder_.c_str(), 0555);
        // Mode bits do not stop a superuser who holds the overriding capabilities, so for that
        // user they have to be lowered as well.
        if (::geteuid() == 0) {
            header_.version = _LINUX_CAPABILITY_VERSION_3;
            // Zero means the calling thread, so other threads of the test process keep their
            // capabilities.
            header_.pid = 0;
            if (::syscall(SYS_capget, &header_, saved_) == 0) {
                // Version 3 of the interface passes each set as two 32-bit words. The three
                // capabilities have the numbers 1, 2 and 3, so their bits all lie in the first
                // word.
                __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
                for (int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
                    // Lowers the effective set and leaves the permitted one alone; that is what
                    // lets the destructor raise the same capabilities again.
                    lowered[0].effective &= ~(1u << capability);
                }
                // Remembered only when the call succeeded, so the destructor does not write back a
                // state that was never changed.
                dropped_ = ::syscall(SYS_capset, &header_, lowered) == 0;
            }
        }
    }
    ~ReadOnlyFolder() {
        // Puts back the sets read in the constructor and then the folder's usual mode, so the
        // fixture can clean up afterwards.
        if (dropped_) {
            ::syscall(SYS_capset, &header_, saved_);
        }
        ::chmod(folder_.c_str(), 0755);
    }
    // Whether writing into the folder really fails.
    bool holds() const {
        // Tries a real write, since neither the mode bits nor a successful capset call proves that
        // the file system refuses one. A test asserts this first, so that it does not go on under
        // a lock that has no effect.
        const auto probe = folder_ / "probe";
        std::ofstream out(probe);
        if (out) {
            // The write went through, so the probe is closed and removed before it can be taken
            // for an exported file.
            out.close();
            std::error_code ignored;
            std::filesystem::remove(probe, ignored);
            return false;
        }
        return true;
    }

private:
    std::filesystem::path folder_;
    __user_cap_header_struct header_{};
    // The capabilities as they were before lowering, which the destructor restores.
    __user_cap_data_struct saved_[2]{};
    // True once the lowered capabilities are in force, and so false when the tests run as an
    // ordinary user.
    bool dropped_ = false;
};

// Adds to the base fixture what a delivery needs around it: a window with a root screen to present
// from, recorded alerts, a fixed time, and an ExportLogic whose delegate is that screen.
class ExportLogicTest : public ExportTest {
protected:
    void SetUp() override {
        ExportTest::SetUp();
        // A fatal assertion in the base set-up returns from that function alone, so without this
        // check the rest would go on with a fixture that is half built.
        if (HasFatalFailure()) {
            return;
        }
        // Immediate animations and a manual clock at the fixture's "now".
        scope = std::make_unique<ui::testing::EnvironmentScope>();
        // Noon on 15 February 2024. File names hold the date and time, so the tests depend on the
        // clock standing still.
        scope->clock()->setNow(utc(2024, 2, 15, 12));
        // The activity manager and the user interface are shared by the whole process, so each
        // test starts with its own, free of wait views or alerts from the one before.
        ActivityManager::resetSharedInstance();
        DatabaseUserInterface::setShared(userInterface);
        window = ui::create<ui::Window>(fnd::Rect{0, 0, 375, 667});
        screen = ui::create<ui::ViewController>();
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        // Has to be owned by a shared_ptr, because loadDataCSVQif calls shared_from_this.
        logic = std::make_shared<ExportLogic>(engine);
        // The logic holds its delegate weakly; the fixture's screen member keeps it alive.
        logic->setDelegate(screen);
        documents = DatabaseProvider::documentsPath();
        std::filesystem::create_directories(documents);
        // January is the stored export period. It is separate from the report period, which
        // reportPeriod sets and the CSV and QIF exports follow.
        settings()->setExportBeginDate(utc(2024, 1, 1, 0));
        settings()->setExportEndDate(utc(2024, 1, 31, 0));
    }
    void TearDown() override {
        logic.reset();
        // TearDown also runs after a set-up that stopped early, when there may be no window yet.
        if (window) {
            window->setHidden(true);
        }
        window.reset();
        screen.reset();
        // Mail, printing and the two shared objects are process-wide, so they go back to their
        // resting state for the next test.
        ui::MailComposeViewController::setCanSendMail(false);
        ui::PrintInteractionController::sharedPrintController()->reset();
        DatabaseUserInterface::setShared(nullptr);
        ActivityManager::resetSharedInstance();
        // Goes after the window and the screen, which were made under this environment.
        scope.reset();
        ExportTest::TearDown();
    }

    // The report period: a custom one.
    void reportPeriod(fnd::Date begin, fnd::Date end) {
        settings()->setReportsPeriodType(0);
        settings()->setReportsCustomBeginDate(begin);
        settings()->setReportsCustomEndDate(end);
    }
    // Copies one of January's expenses `count` times into March 2030, a second apart.
    void bulkRows(int count) {
        // Receives the key of the earliest matching January expense. The query returns at most one
        // row, so the loop runs once or not at all.
        std::string seed;
        for (const auto& row :
             rowsOf("SELECT t.primaryKey FROM transactions t WHERE t.isDeleted = 0 AND "
                    "t.transactionClassType = 0 AND t.transactionType = 0 AND t.date >= ? AND "
                    "t.date <= ? ORDER BY t.date LIMIT 1",
                    {fnd::Value(int64_t(1704067200)), fnd::Value(int64_t(1706745599))})) {
            seed = row;
        }
        // Without a seed the insert below would copy nothing, so a fixture lacking such an expense
        // stops the test here.
        ASSERT_FALSE(seed.empty());
        std::string columns;
        std::string values;
        // The column list is read from the table itself, so the copies follow the schema. Each
        // column is taken from the seed except two: the key becomes bulk-1, bulk-2 and so on, and
        // the date becomes the start of 1 March 2030 plus that many seconds, so no two copies
        // share a date.
        for (const auto& column : rowsOf("SELECT name FROM pragma_table_info('transactions')")) {
            columns += (columns.empty() ? "" : ", ") + ("`" + column + "`");
            values += values.empty() ? "" : ", ";
            values += column == "primaryKey" ? "'bulk-' || n.i"
                      : column == "date"     ? "1898553600 + n.i"
                                             : "t.`" + column + "`";
        }
        // The recursive part counts from 1 to count, and joining it with the single seed row
        // yields one copy per number. The counter gives 1 before it tests the limit, so count has
        // to be at least 1; a call with 0 would still insert a row.
        rowsOf("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                   std::to_string(count) + ") INSERT INTO transactions (" + columns + ") SELECT " +
                   values + " FROM n, transactions t WHERE t.primaryKey = ?",
               {fnd::Value(seed)});
        // Counts every copied row in the table, so copies from an earlier call have to be deleted
        // first; their keys would collide as well.
        ASSERT_EQ(rowsOf("SELECT COUNT(*) FROM transactions WHERE primaryKey LIKE 'bulk-%'"),
                  std::vector<std::string>{std::to_string(count)});
        // Moves the report to March 2030, so that an export then covers the copies. The case
        // without rows uses the same month and relies on the fixture having nothing there.
        reportPeriod(utc(2030, 3, 1, 0), utc(2030, 3, 31, 0));
    }
    // The files of the documents folder, by name (hidden files and folders left out).
    std::set<std::string> documentFiles() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(documents)) {
            const std::string name = entry.path().filename().string();
            // Folders do not count as files, so a folder that a test puts in the way of an export
            // does not show up in the result.
            if (entry.is_regular_file() && name.front() != '.') {
                names.insert(name);
            }
        }
        return names;
    }
    // A file that cannot be opened reads as an empty string, so tests that need real content check
    // for that separately.
    static std::string contents(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Sanitised the way saveString does it. The clock is read at the call, so the result matches
    // an export's files only while the clock stays within the same minute.
    std::string baseName() const {
        return OVStringUtils::sanitizeFileNameString(logic->baseFileName());
    }
    std::vector<std::string> alertTitles() const {
        std::vector<std::string> titles;
        for (const auto& alert : userInterface->alerts) {
            titles.push_back(alert.first);
        }
        return titles;
    }
    // Null when nothing is presented, and also when what is presented is not a mail composer.
    std::shared_ptr<ui::MailComposeViewController> shownMail() const {
        return std::dynamic_pointer_cast<ui::MailComposeViewController>(
            screen->presentedViewController());
    }
    // Runs the posted page writes and the delivery after them.
    static void settle() {
        // The order matters: the queued blocks store the files and may present the composer, and
        // the second call then lets that presentation finish.
        fnd::testing::drainMainQueue();
        ui::testing::runUntilIdle();
    }
    // Formats in the default currency, so that expected amounts can be compared as text with the
    // totals printed in the PDF.
    std::string money(double amount) {
        return RoundingMethods::bankingRoundingString(
            amount, provider->getLogic<CurrencyLogic>()->getDefaultCurrency().get(), false);
    }

    std::unique_ptr<ui::testing::EnvironmentScope> scope;
    std::shared_ptr<RecordingUserInterface> userInterface =
        std::make_shared<RecordingUserInterface>();
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> screen;
    std::shared_ptr<ExportLogic> logic;
    std::filesystem::path documents;
};

// Pages of 1,000 transactions, each its own file with its own header, written in order and
// delivered together once the last is stored.
TEST_F(ExportLogicTest, CsvFilesHoldPagesOfAThousandRows) {
    struct Case {
        int rows;
        // Name suffix (before ".csv") and data rows of each file.
        std::vector<std::pair<std::string, int>> files;
    };
    // The cases lie around the page size: 2,500 splits into 1,000, 1,000 and 500; exactly 1,000 is
    // followed by an empty call that must not make a second file; 999 stays below the limit; and
    // no rows at all still give one file.
    const std::vector<Case> cases = {
        {2500, {{" 1", 1000}, {" 2", 1000}, {" 3", 500}}},
        {1000, {{" 1", 1000}}},
        {999, {{"", 999}}},
        {0, {{"", 0}}},
    };
    int inserted = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        // The cases share one database and one documents folder, so copied rows, files and alerts
        // of the previous case are cleared first.
        rowsOf("DELETE FROM transactions WHERE primaryKey LIKE 'bulk-%'");
        for (const auto& name : documentFiles()) {
            std::filesystem::remove(documents / name);
        }
        userInterface->alerts.clear();
        if (c.rows > 0) {
            // The fatal assertions inside leave only that helper, which is why the test checks for
            // a fatal failure afterwards.
            bulkRows(c.rows);
        } else {
            reportPeriod(utc(2030, 3, 1, 0), utc(2030, 3, 31, 0));
        }
        ASSERT_FALSE(HasFatalFailure());
        inserted += c.rows;

        // Being optional, it tells a handler that was not called from one that was called with no
        // paths.
        std::optional<ExportLogic::Paths> delivered;
        logic->loadDataCSVQif(false, ExportLogic::kDeliverToDocuments,
                              [&](const ExportLogic::Paths& paths) { delivered = paths; });
        // Nothing is stored before the main queue runs the posted writes.
        EXPECT_TRUE(documentFiles().empty());
        // The wait view is asked for while the pages are read, so it is already up before the
        // first write runs.
        EXPECT_TRUE(ActivityManager::sharedInstance().activityIsShown());
        settle();
        ASSERT_TRUE(delivered);
        EXPECT_FALSE(ActivityManager::sharedInstance().activityIsShown());
        EXPECT_EQ(alertTitles(), std::vector<std::string>{exportText("iTunesExportSuccessfull")});

        // The vector checks the order of the paths handed over, and the set checks that the folder
        // holds those files and no others.
        std::vector<std::filesystem::path> expected;
        std::set<std::string> names;
        for (const auto& [suffix, rows] : c.files) {
            expected.push_back(documents / (baseName() + suffix + ".csv"));
            names.insert(expected.back().filename().string());
        }
        EXPECT_EQ(*delivered, expected);
        EXPECT_EQ(documentFiles(), names);
        for (size_t index = 0; index < c.files.size(); ++index) {
            const std::string csv = contents(expected[index]);
            // An export without rows has no header either, so its file is completely empty and
            // there is no table to read.
            if (c.files[index].second == 0) {
                EXPECT_TRUE(csv.empty());
                continue;
            }
            const auto table = csvRead(csv, ",");
            ASSERT_TRUE(table.is_array());
            // A header, then the page's rows.
            EXPECT_EQ(int(table.size()), c.files[index].second + 1) << expected[index];
            // Each page can be opened on its own, so its header has to equal that of the first
            // file.
            EXPECT_EQ(table.front(), csvRead(contents(expected.front()), ",").front());
        }
    }
    // The sum of the cases, 2,500 + 1,000 + 999 + 0, shows that the loop went through all of them.
    EXPECT_EQ(inserted, 4499);
}

TEST_F(ExportLogicTest, QifPagesAreReadBackWhole) {
    // Splits into a full page of 1,000 and a second one of 200.
    bulkRows(1200);
    ASSERT_FALSE(HasFatalFailure());
    std::optional<ExportLogic::Paths> delivered;
    logic->loadDataCSVQif(true, ExportLogic::kDeliverToShareSheet,
                          [&](const ExportLogic::Paths& paths) { delivered = paths; });
    settle();
    ASSERT_TRUE(delivered);
    ASSERT_EQ(delivered->size(), 2u);
    EXPECT_EQ(delivered->at(0), documents / (baseName() + " 1.qif"));
    EXPECT_EQ(delivered->at(1), documents / (baseName() + " 2.qif"));
    // Every QIF record is a transaction, so the count equals the page's rows without one more for
    // a header.
    EXPECT_EQ(qifRead(contents(delivered->at(0))).size(), 1000u);
    EXPECT_EQ(qifRead(contents(delivered->at(1))).size(), 200u);
    // The share sheet delivers: no alert here.
    EXPECT_TRUE(userInterface->alerts.empty());
}

// The name carries the short date and time, whose slashes become "-"; a second export in the
// same minute replaces the first.
TEST_F(ExportLogicTest, AnExportInTheSameMinuteReplacesTheFirst) {
    const std::string base = logic->baseFileName();
    // Makes sure that the raw name holds a slash; without one, the sanitising checked in the next
    // line would have nothing to do.
    EXPECT_NE(base.find('/'), std::string::npos) << base;
    EXPECT_EQ(baseName().find('/'), std::string::npos);
    // rfind from position 0 is a test for a prefix. It stops after the date, which leaves the
    // format of the time open.
    EXPECT_EQ(baseName().rfind(OVStringUtils::sanitizeFileNameString(
                                   "Orvane - " + exportText("TransactionsPageTitle") + " 2/15/24"),
                               0),
              0u)
        << baseName();

    logic->exportDataWithType(ExportLogic::kExportCSV, ExportLogic::kDeliverToDocuments, 1);
    settle();
    // The names after the first export; the second has to leave exactly this set.
    const auto january = documentFiles();
    ASSERT_EQ(january.size(), 1u);
    const auto path = documents / *january.begin();
    const size_t januaryRows = csvRead(contents(path), ",").size();

    // Forty seconds later the minute is the same, so the name is too, while the February period
    // gives the file other contents.
    scope->clock()->setNow(utc(2024, 2, 15, 12, 0, 40));
    reportPeriod(utc(2024, 2, 1, 0), utc(2024, 2, 29, 0));
    logic->exportDataWithType(ExportLogic::kExportCSV, ExportLogic::kDeliverToDocuments, 1);
    settle();
    EXPECT_EQ(documentFiles(), january);
    // Counts February's rows directly, from its first second to the last second of the 29th, in
    // the two classes that the export selects.
    const auto february = rowsOf(
        "SELECT COUNT(*) FROM transactions WHERE isDeleted = 0 AND transactionClassType IN (0, 3) "
        "AND date >= ? AND date <= ?",
        {fnd::Value(int64_t(1706745600)), fnd::Value(int64_t(1709251199))});
    const size_t februaryRows = csvRead(contents(path), ",").size();
    // One line of the CSV is its header, so it is taken off before the comparison with the row
    // count.
    EXPECT_EQ(std::to_string(februaryRows - 1), february.at(0));
    // If both months had the same number of rows, the check above could not show that the file was
    // replaced.
    EXPECT_NE(februaryRows, januaryRows);
    EXPECT_EQ(alertTitles(), std::vector<std::string>(2, exportText("iTunesExportSuccessfull")));
}

// Exports hold the user's payees, notes and amounts: each file is the user's alone whatever the
// umask, a replaced one too.
TEST_F(ExportLogicTest, ExportedFilesArePrivateToTheUser) {
    // With an empty mask the system takes no permission bits away, so a private mode can come only
    // from the way the files are written.
    const ::mode_t old = ::umask(0);
    logic->exportDataWithType(ExportLogic::kExportCSV, ExportLogic::kDeliverToDocuments, 1);
    settle();
    // Opens the existing files to other users, so the next CSV export, which has the same name,
    // must replace the mode along with the contents.
    for (const auto& name : documentFiles()) {
        ::chmod((documents / name).c_str(), 0644);
    }
    logic->exportDataWithType(ExportLogic::kExportCSV, ExportLogic::kDeliverToDocuments, 1);
    logic->exportDataWithType(ExportLogic::kExportQIF, ExportLogic::kDeliverToDocuments, 1);
    logic->exportReportDataWithType(ExportLogic::kExportPDF, ExportLogic::kDeliverToDocuments,
                                    ReportPrinting::kTransactionsReport);
    // Runs the posted writes while the umask is still 0; restoring it earlier would weaken the
    // test.
    settle();
    ::umask(old);
    std::set<std::string> extensions;
    for (const auto& name : documentFiles()) {
        struct stat st {};
        ASSERT_EQ(::stat((documents / name).c_str(), &st), 0) << name;
        // The mask keeps the nine permission bits and drops the file type. 0600 is read and write
        // for the owner alone.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
        extensions.insert(std::filesystem::path(name).extension().string());
    }
    // Shows that the loop has seen all three formats, since an export that wrote nothing would
    // otherwise pass unnoticed.
    EXPECT_EQ(extensions, (std::set<std::string>{".csv", ".pdf", ".qif"}));
}

// A page that cannot be stored half way: the pages already written go, nothing is delivered,
// the error shows and the wait view hides.
TEST_F(ExportLogicTest, APageThatCannotBeStoredLeavesNoPageBehind) {
    // Makes three pages, of which the second meets a folder with content under its own name and
    // cannot be stored. The first page must then be removed again and the third not be written.
    bulkRows(2500);
    ASSERT_FALSE(HasFatalFailure());
    // A folder in the way of the second page's name.
    std::filesystem::create_directories(documents / (baseName() + " 2.csv") / "in the way");
    bool delivered = false;
    logic->loadDataCSVQif(false, ExportLogic::kDeliverToDocuments,
                          [&](const ExportLogic::Paths&) { delivered = true; });
    settle();
    EXPECT_FALSE(delivered);
    // The folder that blocks the second page is still there, but documentFiles counts regular
    // files only.
    EXPECT_TRUE(documentFiles().empty());
    // Walks the folder directly, because documentFiles leaves out hidden names and could miss a
    // temporary file that stayed behind.
    for (const auto& entry : std::filesystem::directory_iterator(documents)) {
        EXPECT_EQ(entry.path().filename().string().find(".partial"), std::string::npos);
    }
    // One alert for the whole export, raised by the block of the last page, although two of the
    // three pages were not stored.
    ASSERT_EQ(userInterface->alerts.size(), 1u);
    EXPECT_EQ(userInterface->alerts[0].first, exportText("ErrorDialogTitle"));
    // The message names the file that failed, with its page number.
    EXPECT_NE(userInterface->alerts[0].second.find(" 2.csv"), std::string::npos);
    EXPECT_FALSE(ActivityManager::sharedInstance().activityIsShown());
}

// The fixture's January as a PDF in the documents folder, under the report's filters (the
// export filters, set to cleared rows only, are neither used nor changed).
TEST_F(ExportLogicTest, JanuaryPdfGoesToTheDocumentsFolderWithTheSqlTotals) {
    // The two sets of filters are made to differ, so a PDF drawn under the export filters would
    // miss the uncleared rows and its totals would not match.
    settings()->setExportClearedType(1);
    settings()->setReportsClearedType(0);
    const auto exportBegin = settings()->exportBeginDate();
    const auto exportEnd = settings()->exportEndDate();
    // January 2024 in UTC seconds, from its first second to its last.
    const std::vector<fnd::Value> period = {fnd::Value(int64_t(1704067200)),
                                            fnd::Value(int64_t(1706745599))};
    const std::string base =
        "FROM transactions t JOIN balance b ON b.primaryKey = t.cashFlowPrimaryKey "
        "JOIN currency c ON c.key = b.currencyKey WHERE t.isDeleted = 0 AND "
        "t.transactionClassType IN (0, 3) AND t.date >= ? AND t.date <= ? ";
    // A precondition: if all of January's rows were cleared, both filters would select the same
    // rows and the test could not tell them apart.
    ASSERT_NE(rowsOf("SELECT COUNT(*) " + base, period),
              rowsOf("SELECT COUNT(*) " + base + "AND t.isCleared = 1", period))
        << "the fixture's January has uncleared rows";

    logic->exportReportDataWithType(ExportLogic::kExportPDF, ExportLogic::kDeliverToDocuments,
                                    ReportPrinting::kTransactionsReport);
    settle();
    // A second ReportPrinting over the same engine names the same print file, which is how the
    // tests find it.
    const auto printFile = ReportPrinting(engine).pdfPrintFileName();
    const auto path = documents / printFile.filename();
    ASSERT_TRUE(std::filesystem::exists(path));
    // The print file was moved and not copied, so nothing may be left at its old place.
    EXPECT_FALSE(std::filesystem::exists(printFile));
    EXPECT_EQ(alertTitles(), std::vector<std::string>{exportText("iTunesExportSuccessfull")});
    EXPECT_FALSE(ActivityManager::sharedInstance().activityIsShown());
    // The report export must leave the stored export filters and period as they were set.
    EXPECT_EQ(settings()->exportClearedType(), 1);
    EXPECT_EQ(settings()->exportBeginDate(), exportBegin);
    EXPECT_EQ(settings()->exportEndDate(), exportEnd);

    EXPECT_TRUE(PdfReaders::check(path));
    const auto info = PdfReaders::info(path);
    EXPECT_GE(info.pages, 1);
    EXPECT_EQ(info.pageSize, "612 x 792 pts (letter)");

    // Plain SQL: each kind's figure in the default currency, plus the categorised asset and
    // liability rows listed again under expenses and incomes.
    auto sum = [&](const std::string& figure, const std::string& where) {
        // Each row is selected under the constant key 'x', so the figure is read back under that
        // one key. When no row matches there is no such key, and the figure counts as 0.
        const auto figures = figuresOf("SELECT 'x', " + figure + " " + base + where, period);
        return figures.count("x") ? figures.at("x") : 0.0;
    };
    // Looks at the category of the split line with the lowest index. A transaction without split
    // lines yields NULL there, which the comparison does not accept, so it is left out.
    const std::string firstLineCategorised =
        "AND (SELECT s.categoryPrimaryKey FROM splitTransaction s WHERE s.transactionsPrimaryKey "
        "= t.primaryKey ORDER BY s.`index` LIMIT 1) <> '' ";
    std::map<int, double> expected;
    std::map<int, double> count;
    for (int kind = 0; kind <= 6; ++kind) {
        const std::string own = "AND t.transactionType = " + std::to_string(kind) + " ";
        // Kind 6 counts its principal and extra payment, the other kinds their sum. Dividing by
        // the currency's rate converts to the default currency: 50 at a rate of 2 adds 25.
        expected[kind] = kind == 6 ? sum("(t.principal + t.extraPayment) / c.rate", own)
                                   : sum("t.sum / c.rate", own);
        count[kind] = sum("1", own);
    }
    // Added on top of the rows' own kinds, so these transactions count twice: kinds 3 and 6 again
    // under kind 0, and kinds 4 and 5 again under kind 1. The amount added is the full sum, for
    // kind 6 as well.
    expected[0] += sum("t.sum / c.rate", "AND t.transactionType IN (3, 6) " + firstLineCategorised);
    expected[1] += sum("t.sum / c.rate", "AND t.transactionType IN (4, 5) " + firstLineCategorised);
    count[0] += sum("1", "AND t.transactionType IN (3, 6) " + firstLineCategorised);
    count[1] += sum("1", "AND t.transactionType IN (4, 5) " + firstLineCategorised);
    std::vector<int> order;
    std::vector<std::string> amounts;
    // The order in which the sections are expected in the document, which is not numeric: 4 comes
    // before 3, and 6 before 5. A kind without rows is expected to have no section.
    for (int kind : {0, 1, 2, 4, 3, 6, 5}) {
        if (count[kind] > 0) {
            order.push_back(kind);
            amounts.push_back(money(expected[kind]));
        }
    }
    // Requires enough different kinds in January for the order and the double listing to be tested
    // at all.
    ASSERT_GE(order.size(), 5u);

    // The total lines are matched in capitals, as they are expected in the page text.
    const std::string totalTitle = fnd::UnicodeString::uppercase(exportText("InOutcomeTotalTitle"));
    std::vector<int> sections;
    std::vector<std::string> totals;
    for (const auto& page : PdfReaders::pages(path)) {
        for (const auto& line : PdfReaders::trimmedLines(page)) {
            // Goes beyond the expected kinds 0 to 6, so that a section of kind 7 or 8 in the
            // document would make the comparison fail.
            for (int kind = 0; kind <= 8; ++kind) {
                if (line == TransactionType::nameForIdentifier(kind)) {
                    sections.push_back(kind);
                }
            }
            if (const size_t at = line.find(totalTitle); at != std::string::npos) {
                // What follows the title on the same line is the amount; the spaces that align it
                // are stripped.
                std::string rest = line.substr(at + totalTitle.size());
                rest.erase(0, rest.find_first_not_of(' '));
                totals.push_back(rest);
            }
        }
    }
    // The lists are compared in order, so a missing, repeated or misplaced section is noticed as
    // well as a wrong amount.
    EXPECT_EQ(sections, order);
    EXPECT_EQ(totals, amounts);
}

// An export into a documents folder that cannot be written shows the error and leaves the
// earlier export as it was, for the PDF and for CSV pages.
TEST_F(ExportLogicTest, AReadOnlyDocumentsFolderKeepsTheEarlierExport) {
    logic->exportDataWithType(ExportLogic::kExportPDF, ExportLogic::kDeliverToDocuments, 1);
    settle();
    const auto earlier = documentFiles();
    ASSERT_EQ(earlier.size(), 1u);
    const auto pdfPath = documents / *earlier.begin();
    // Keeps the earlier export's bytes, so the later check covers the contents and not just the
    // name.
    const std::string before = contents(pdfPath);
    ASSERT_FALSE(before.empty());
    // Drops the success alert of the first export, so that the final check sees the alerts of the
    // failures alone.
    userInterface->alerts.clear();

    // The report's period and the export's cleared filter both change, so a PDF that replaced the
    // earlier one could differ from it.
    reportPeriod(utc(2024, 2, 1, 0), utc(2024, 2, 29, 0));
    settings()->setExportClearedType(1);
    {
        // Ends with the block, so the folder has its usual mode again before the results are
        // compared.
        ReadOnlyFolder readOnly(documents);
        // If the folder could still be written, the exports below would succeed and the failures
        // would say nothing about the code.
        ASSERT_TRUE(readOnly.holds());
        logic->exportDataWithType(ExportLogic::kExportPDF, ExportLogic::kDeliverToDocuments, 1);
        settle();
        bool delivered = false;
        logic->loadDataCSVQif(false, ExportLogic::kDeliverToDocuments,
                              [&](const ExportLogic::Paths&) { delivered = true; });
        settle();
        EXPECT_FALSE(delivered);
    }
    EXPECT_EQ(documentFiles(), earlier);
    EXPECT_EQ(contents(pdfPath), before);
    EXPECT_TRUE(PdfReaders::check(pdfPath));
    // One error for the PDF, whose rename fails, and one for the CSV, whose file cannot be stored.
    EXPECT_EQ(alertTitles(), std::vector<std::string>(2, exportText("ErrorDialogTitle")));
    // When the rename fails, the print file is removed instead of being left behind.
    EXPECT_FALSE(std::filesystem::exists(ReportPrinting(engine).pdfPrintFileName()));
    EXPECT_FALSE(ActivityManager::sharedInstance().activityIsShown());
}

// A document that cannot be drawn into its file is delivered nowhere.
TEST_F(ExportLogicTest, APdfThatCannotBeWrittenIsDeliveredNowhere) {
    // With mail switched on, a composer that does not appear can only be due to the PDF, not to a
    // missing mail account.
    ui::MailComposeViewController::setCanSendMail(true);
    const auto printFile = ReportPrinting(engine).pdfPrintFileName();
    // A folder with content stands at the print file's path, so the document can be neither
    // written there nor renamed over it.
    std::filesystem::create_directories(printFile / "in the way");
    for (int64_t method : {ExportLogic::kDeliverToDocuments, ExportLogic::kDeliverByMail}) {
        SCOPED_TRACE(method);
        userInterface->alerts.clear();
        logic->exportReportDataWithType(ExportLogic::kExportPDF, method, 1);
        settle();
        EXPECT_TRUE(documentFiles().empty());
        // For the mail method this shows that no composer opens without an attachment.
        EXPECT_FALSE(screen->presentedViewController());
        EXPECT_EQ(alertTitles(), std::vector<std::string>{exportText("ErrorDialogTitle")});
        EXPECT_FALSE(ActivityManager::sharedInstance().activityIsShown());
    }
    bool handed = false;
    logic->exportDataWithExportType(ExportLogic::kExportPDF,
                                    [&](const ExportLogic::ShareItems&) { handed = true; });
    // No settle() is needed, because a PDF for the share sheet is handed over, or refused, before
    // the call returns.
    EXPECT_FALSE(handed);

    // The planned-transactions PDF hands its handler an error instead of a file.
    std::filesystem::create_directories(logic->filePathForExportType(ExportLogic::kExportPDF) /
                                        "in the way");
    std::optional<std::filesystem::path> file;
    std::optional<fnd::Error> error;
    // The handler runs before this call returns, so its two arguments can be checked straight
    // away.
    logic->pdfExportTransations(engine->dataTransactions(), utc(2024, 1, 1, 0), utc(2024, 1, 31, 0),
                                [&](const auto& url, const auto& failure) {
                                    file = url;
                                    error = failure;
                                });
    EXPECT_FALSE(file);
    EXPECT_TRUE(error);
}

// Mail: the composer holds the subject, the HTML body and the files typed by format; a failed
// send shows its error and every ending dismisses the composer.
TEST_F(ExportLogicTest, MailAttachesEachFormatWithItsType) {
    struct Case {
        int64_t exportType;
        std::string mimeType;
        std::string extension;
    };
    const std::vector<Case> cases = {
        {ExportLogic::kExportCSV, "text/plain", ".csv"},
        {ExportLogic::kExportQIF, "text/plain", ".qif"},
        {ExportLogic::kExportPDF, "application/pdf", ".pdf"},
    };
    ui::MailComposeViewController::setCanSendMail(true);
    const std::string subject = "Transactions report from Orvane";
    // Pins the template, because the subject above is written out as a literal and holds for this
    // wording only.
    ASSERT_EQ(exportText("EMailReportText"), "Transactions report from %@");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exportType);
        userInterface->alerts.clear();
        logic->exportReportDataWithType(c.exportType, ExportLogic::kDeliverByMail, 1);
        settle();
        auto mail = shownMail();
        ASSERT_TRUE(mail);
        EXPECT_EQ(mail->subject(), subject);
        // The subject has no characters that need escaping, so the body holds it unchanged.
        EXPECT_EQ(mail->messageBody(), "<h3>" + subject + "</h3>");
        EXPECT_TRUE(mail->isBodyHTML());
        ASSERT_EQ(mail->attachments().size(), 1u);
        const auto& attachment = mail->attachments()[0];
        EXPECT_EQ(attachment.mimeType, c.mimeType);
        // A mailed PDF stays at the print file's path, while CSV and QIF files lie in the
        // documents folder. For those the path is rebuilt from the expected base name and the rest
        // of the attachment's name, so another beginning would show as a mismatch in the next
        // check.
        const auto file =
            c.exportType == ExportLogic::kExportPDF
                ? ReportPrinting(engine).pdfPrintFileName()
                : documents / (baseName() + attachment.fileName.substr(baseName().size()));
        EXPECT_EQ(attachment.fileName, file.filename().string());
        EXPECT_EQ(file.extension().string(), c.extension);
        EXPECT_EQ(attachment.data.toString(), contents(file));
        EXPECT_TRUE(userInterface->alerts.empty());

        // Handed to finish with every result, so the QIF case, which ends as Sent, also shows that
        // an error is ignored unless the result is Failed.
        const fnd::Error failure("mail", 1,
                                 {{fnd::kLocalizedDescriptionKey, fnd::Value("Outbox full")}});
        mail->finish(c.exportType == ExportLogic::kExportQIF ? ui::MailComposeResult::Sent
                                                             : ui::MailComposeResult::Failed,
                     failure);
        settle();
        EXPECT_FALSE(screen->presentedViewController());
        // The description becomes the alert's title, as the handler passes no separate message.
        EXPECT_EQ(alertTitles(), c.exportType == ExportLogic::kExportQIF
                                     ? std::vector<std::string>{}
                                     : std::vector<std::string>{"Outbox full"});
    }

    // Without a mail account: the alert, and the written files stay.
    ui::MailComposeViewController::setCanSendMail(false);
    userInterface->alerts.clear();
    // Taken before the export. The clock has not moved, so the new CSV has the name of the one
    // from the first case and the set stays the same.
    const auto files = documentFiles();
    logic->exportDataWithType(ExportLogic::kExportCSV, ExportLogic::kDeliverByMail, 1);
    settle();
    EXPECT_FALSE(screen->presentedViewController());
    EXPECT_EQ(alertTitles(), std::vector<std::string>{exportText("EmailNotConfiguredMessage")});
    EXPECT_EQ(documentFiles(), files);
}

// The share sheet gets one item per file: the PDF item for the print file, CSV items in page
// order.
TEST_F(ExportLogicTest, TheShareSheetGetsAnItemPerFile) {
    std::optional<ExportLogic::ShareItems> items;
    logic->exportDataWithExportType(ExportLogic::kExportPDF,
                                    [&](const ExportLogic::ShareItems& given) { items = given; });
    // Already set without settle(), in contrast to the CSV part below.
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 1u);
    // The factory is expected to give a PDF its own item class, and the cast is null for any
    // other.
    auto pdfItem = std::dynamic_pointer_cast<OVPDFReportTransactionActivityItem>(items->at(0));
    ASSERT_TRUE(pdfItem);
    EXPECT_EQ(pdfItem->filePath(), ReportPrinting(engine).pdfPrintFileName().string());
    EXPECT_TRUE(PdfReaders::check(pdfItem->filePath()));

    // Makes two pages, of 1,000 and 500 rows, and so two items.
    bulkRows(1500);
    ASSERT_FALSE(HasFatalFailure());
    // Emptied so that the items of the PDF cannot pass for those of the CSV export.
    items.reset();
    logic->exportDataWithExportType(ExportLogic::kExportCSV,
                                    [&](const ExportLogic::ShareItems& given) { items = given; });
    EXPECT_FALSE(items) << "handed over only once the pages are stored";
    settle();
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 2u);
    for (size_t index = 0; index < 2; ++index) {
        auto item = std::dynamic_pointer_cast<OVReportTransactionActivityItem>(items->at(index));
        ASSERT_TRUE(item);
        // The number in each path follows the index, so this checks the order of the items too.
        EXPECT_EQ(item->filePath(),
                  (documents / (baseName() + " " + std::to_string(index + 1) + ".csv")).string());
    }
    EXPECT_TRUE(userInterface->alerts.empty());
}

// The print of the rings-and-transactions document records one job; the file goes afterwards.
TEST_F(ExportLogicTest, APrintRecordsOneJob) {
    auto controller = logic->printReport();
    ASSERT_TRUE(controller);
    // The print has to be presented before there is a job to look at.
    ASSERT_TRUE(controller->presentAnimated(true, nullptr));
    ASSERT_EQ(controller->jobs().size(), 1u);
    EXPECT_EQ(controller->jobs()[0].info.jobName, "OrvaneExport");
    EXPECT_GE(controller->jobs()[0].pages, 1);
    controller->finish(true);
    // Called on another ReportPrinting over the same engine; it names the same print file, so it
    // can clear what the first one drew.
    ReportPrinting(engine).completePrint();
    EXPECT_FALSE(std::filesystem::exists(ReportPrinting(engine).pdfPrintFileName()));
    // This name begins with the app name and not the display name, and its date has dashes in
    // place of slashes. The time after it is left out of the comparison.
    EXPECT_EQ(logic->filePathForExportType(ExportLogic::kExportPDF)
                  .filename()
                  .string()
                  .rfind("Orvane iOS - " + exportText("TransactionsPageTitle") + " 2-15-24", 0),
              0u);
}

}  // namespace
}  // namespace orv
