/*
 * Drives the diagnostic-mail flow from a start to its end and reads the resulting zip back entry
 * by entry. A recording owner takes the manager's requests, so a test sees which sheets, composers
 * and dismissals were asked for. A run ends asynchronously, so the tests that start one make a
 * manager, start it, call finish and only then look at the owner, the alerts and the archive.
 * Expected entries are computed from the log service's own paths, and their contents are compared
 * as prefixes of the live log files. One last test skips the flow and calls the zip writer
 * directly.
 */
#include "app/features/more/support/FeedbackSendDiagnosticDataViewManager.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/foundation/files/OVZipArchive.h"
#include "app/core/foundation/files/testing/ZipReading.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/features/more/support/FeedbackSupportManager.h"
#include "app/features/more/support/MoreSupportConfiguration.h"
#include "app/features/more/support/testing/SupportTestFixture.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/uikit/controllers/ActivityManager.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// A path that cannot be opened gives an empty string, not a failure. Where a missing file must be
// told from an empty one, assert its existence first, as the kept-archive test does.
std::string bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The length is passed explicitly because zip data contains zero bytes, at which a plain C-string
// conversion would stop.
std::string bytesOf(const fnd::Data& data) {
    return std::string(reinterpret_cast<const char*>(data.bytes()), data.length());
}

// The owning screen: presents the sheet on the window's root, records the composers.
class RecordingOwner : public FeedbackSendDiagnosticDataViewManagerDelegate {
public:
    explicit RecordingOwner(std::shared_ptr<ui::ViewController> root) : root_(std::move(root)) {}
    void presentAlertController(const std::shared_ptr<ui::AlertController>& sheet) override {
        sheets.push_back(sheet);
        // The sheet is really presented, not just recorded, because the tests go on to tap its
        // buttons by title.
        root_->presentViewController(sheet, true, nullptr);
    }
    void presentMailViewController(
        const std::shared_ptr<ui::MailComposeViewController>& composer) override {
        // Nothing is presented here; a test ends the mail itself by calling finish on the recorded
        // composer.
        composers.push_back(composer);
    }
    void dismissMailController(
        const std::shared_ptr<ui::MailComposeViewController>& composer) override {
        dismissed.push_back(composer);
    }
    std::vector<std::shared_ptr<ui::AlertController>> sheets;
    std::vector<std::shared_ptr<ui::MailComposeViewController>> composers;
    std::vector<std::shared_ptr<ui::MailComposeViewController>> dismissed;

private:
    std::shared_ptr<ui::ViewController> root_;
};

// Gives each test a support address, a recording owner on the fixture's navigation and one line in
// both logs, so that a run has a recipient and something to archive.
class DiagnosticMailTest : public testing::SupportTest {
protected:
    void SetUp() override {
        SupportTest::SetUp();
        // Must be stored before a run builds its mail: the support-type test expects exactly this
        // address as the only recipient.
        OVUserDefaults::standardUserDefaults().setObject(
            fnd::Value("support@example.test"), MoreSupportConfiguration::kSupportEmailAddressKey);
        owner = std::make_shared<RecordingOwner>(navigation);
        // Something in each log.
        OV_LOG(kLogFlagError, kOVLogContextOnlineBanking, "bank line for the archive");
        OV_LOG_ERROR("general line for the archive");
    }
    std::shared_ptr<FeedbackSendDiagnosticDataViewManager> make(
        FeedbackSendDiagnosticDataType type) {
        return FeedbackSendDiagnosticDataViewManager::create(type, owner);
    }
    // Runs until the run has ended (its mail or its alert is out).
    void finish(const FeedbackSendDiagnosticDataViewManager& manager) {
        // A fatal failure here leaves only this helper, not the calling test, so callers still
        // assert that a composer is there before they use it.
        ASSERT_TRUE(fnd::testing::runMainUntil([&] { return !manager.isRunning(); }, 20));
        // The run may have ended with interface work still pending; this lets it settle before the
        // test looks.
        ui::testing::runUntilIdle();
    }
    static fs::path archive() { return BaseProvider::tmpPath() / "DiagnosticData.zip"; }
    // Same file name as the temporary archive but in the documents folder, where a run leaves its
    // copy when no mail can be sent.
    static fs::path keptArchive() { return BaseProvider::documentsPath() / "DiagnosticData.zip"; }

    // The log files the archive should hold for a type, in order: the online-banking log's
    // own files ("Logs/OB"), then, for the support type, the general log's.
    static std::vector<fs::path> expectedLogs(bool general) {
        std::vector<fs::path> paths;
        for (const auto& path : OVLogService::sharedInstance().logPathesByContext(2)) {
            // The list for this context may also name files outside the "OB" folder; those are not
            // expected in the archive.
            if (path.parent_path().filename() == "OB") {
                paths.push_back(path);
            }
        }
        // With no log at all the entry comparison would loop zero times and pass without proving
        // anything.
        EXPECT_FALSE(paths.empty());
        if (general) {
            for (const auto& path : OVLogService::sharedInstance().logPathesByContext(1)) {
                // General log files are not filtered as the banking ones are: a file outside
                // "Logs" fails the test and is still listed.
                EXPECT_EQ(path.parent_path().filename(), "Logs");
                paths.push_back(path);
            }
        }
        return paths;
    }

    // Entries are named by their files and each holds the file's bytes as they were (a log
    // grows afterwards, so an entry is the start of its file).
    static void expectEntriesOf(const std::vector<testing::ZipEntry>& entries,
                                const std::vector<fs::path>& files) {
        // At least, not exactly: the impersonal choice adds a backup entry after the logs. Callers
        // check the exact count themselves.
        ASSERT_GE(entries.size(), files.size());
        // One set serves the whole loop, so a file name met a second time is expected under a
        // different entry name.
        std::set<std::string> used;
        for (size_t i = 0; i < files.size(); ++i) {
            SCOPED_TRACE(files[i].string());
            EXPECT_EQ(entries[i].name,
                      OVZipArchive::uniqueEntryName(files[i].filename().string(), used));
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test. If the entry holds "a" and the log has since grown to "ab", the result is 0
            // and the check passes.
            EXPECT_EQ(bytesOf(files[i]).rfind(entries[i].bytes, 0), 0u);
            // An empty entry is a prefix of any file, so the line above would accept it; this one
            // does not.
            EXPECT_FALSE(entries[i].bytes.empty());
            // Method 8 is Deflate in the ZIP format, and 9 is its strongest compression level.
            EXPECT_EQ(entries[i].method, 8);
            EXPECT_EQ(entries[i].level, 9);
        }
    }

    // Shared by the managers of a test, so its lists grow from run to run until the test clears
    // them.
    std::shared_ptr<RecordingOwner> owner;
};

// Follows the whole path through the sheet: click, tap on the diagnostic choice, collection, mail,
// and the composer's end.
TEST_F(DiagnosticMailTest, TheSupportTypeArchivesBankingThenGeneralLogsAndMailsTheText) {
    auto manager = make(FeedbackSendDiagnosticDataType::Support);
    manager->sendDiagnosticDataClick();
    ui::testing::runUntilIdle();
    ASSERT_EQ(owner->sheets.size(), 1u);
    const auto& sheet = owner->sheets[0];
    EXPECT_FALSE(sheet->alertTitle());
    EXPECT_EQ(sheet->message(), InterfaceLanguage::localizedString("FeedbackDataAlertText"));
    std::vector<std::string> titles;
    for (const auto& action : sheet->actions()) {
        titles.push_back(action->title());
    }
    // Comparing whole vectors fixes the order of the buttons as well as their titles, so a
    // reordered or added action fails here.
    EXPECT_EQ(titles, (std::vector<std::string>{
                          InterfaceLanguage::localizedString("CancelButtonTitle"),
                          InterfaceLanguage::localizedString("FeedbackDiagnosticDataButtonTitle"),
                          InterfaceLanguage::localizedString("FeedbackImpersonalDataButtonTitle")}));
    EXPECT_EQ(sheet->actions()[0]->style(), ui::AlertActionStyle::Cancel);

    ASSERT_TRUE(ui::testing::tapAlertButton(
        InterfaceLanguage::localizedString("FeedbackDiagnosticDataButtonTitle")));
    finish(*manager);

    ASSERT_EQ(owner->composers.size(), 1u);
    const auto& mail = *owner->composers[0];
    EXPECT_EQ(mail.toRecipients(), std::vector<std::string>{"support@example.test"});
    EXPECT_EQ(mail.subject(), InterfaceLanguage::localizedString("SendDiagnosticDataEmailSubject"));
    // The text is built again for the comparison; this works because nothing it reads changes
    // between the run and this line.
    EXPECT_EQ(mail.messageBody(), FeedbackSupportManager::sharedInstance()->diagnosticString());
    EXPECT_FALSE(mail.isBodyHTML());
    ASSERT_EQ(mail.attachments().size(), 1u);
    EXPECT_EQ(mail.attachments()[0].mimeType, "application/octet-stream");
    EXPECT_EQ(mail.attachments()[0].fileName, "DiagnosticData.zip");
    // The attachment equals the file on disk, which also shows that the temporary archive is still
    // there once the composer is out.
    EXPECT_EQ(bytesOf(mail.attachments()[0].data), bytesOf(archive()));

    bool ok = false;
    const auto entries = testing::readZipEntries(archive(), &ok);
    ASSERT_TRUE(ok);
    const auto files = expectedLogs(true);
    // The exact count proves that the diagnostic choice adds no profile backup, in contrast to the
    // impersonal one.
    ASSERT_EQ(entries.size(), files.size());
    expectEntriesOf(entries, files);
    std::set<std::string> names;
    for (const auto& entry : entries) {
        // The second member of insert's result is false for a name already in the set, so a
        // duplicate entry name fails and is printed.
        EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
    }
    EXPECT_FALSE(ActivityManager::sharedInstance().activityIsShown());

    // The user sends it; the composer goes without a message.
    owner->composers[0]->finish(ui::MailComposeResult::Sent);
    EXPECT_EQ(owner->dismissed.size(), 1u);
    EXPECT_TRUE(alerts_->alerts.empty());
}

TEST_F(DiagnosticMailTest, AccountAndTransactionTypesArchiveTheBankingLogsOnly) {
    for (const auto type :
         {FeedbackSendDiagnosticDataType::Account, FeedbackSendDiagnosticDataType::Transaction}) {
        SCOPED_TRACE(static_cast<int>(type));
        // The owner outlives the loop; without this the second type would find two composers and
        // fail the count below.
        owner->composers.clear();
        auto manager = make(type);
        EXPECT_FALSE(manager->needSendiCloudLogs());
        // The first flag asks for the profile backup: with false the archive holds logs only,
        // while the true used in a later test ends it with a "Profile_" entry.
        manager->sendDiagnosticData(false, true);
        finish(*manager);
        ASSERT_EQ(owner->composers.size(), 1u);
        const auto entries = testing::readZipEntries(archive());
        const auto files = expectedLogs(false);
        ASSERT_EQ(entries.size(), files.size());
        expectEntriesOf(entries, files);
    }
}

// Making the backup works on a copy of the profile, so the documents folder, the profile rows and
// the backup list are noted first and must be the same afterwards.
TEST_F(DiagnosticMailTest, TheImpersonalChoiceEndsTheArchiveWithTheBackupAndLeavesTheStoreAsItWas) {
    const auto documentsBefore = namesIn(BaseProvider::documentsPath());
    const auto profilesBefore = profileRows();
    const auto backupsBefore = Backuper::sharedBackuper().getBackupFileInfoList();
    // The list is optional and is dereferenced at the end of the test, so its absence has to stop
    // the test here.
    ASSERT_TRUE(backupsBefore);

    auto manager = make(FeedbackSendDiagnosticDataType::Support);
    manager->sendDiagnosticDataClick();
    ui::testing::runUntilIdle();
    ASSERT_TRUE(ui::testing::tapAlertButton(
        InterfaceLanguage::localizedString("FeedbackImpersonalDataButtonTitle")));
    finish(*manager);

    ASSERT_EQ(owner->composers.size(), 1u);
    const auto entries = testing::readZipEntries(archive());
    const auto files = expectedLogs(true);
    // The logs plus exactly one more entry. This assertion also guarantees that back() below has
    // an entry to return.
    ASSERT_EQ(entries.size(), files.size() + 1);
    expectEntriesOf(entries, files);
    const auto& backup = entries.back();
    EXPECT_EQ(backup.name.rfind("Profile_", 0), 0u) << backup.name;
    EXPECT_EQ(fs::path(backup.name).extension(), ".back");
    // Full equality, not the prefix test used for logs, because the backup file does not grow. It
    // must still lie in the temporary folder under its entry name.
    EXPECT_EQ(backup.bytes, bytesOf(BaseProvider::tmpPath() / backup.name));

    EXPECT_EQ(namesIn(BaseProvider::documentsPath()), documentsBefore);
    EXPECT_EQ(profileRows(), profilesBefore);
    EXPECT_EQ(Backuper::sharedBackuper().getBackupFileInfoList()->size(), backupsBefore->size());
}

TEST_F(DiagnosticMailTest, WithoutLogsNoArchiveIsWrittenAndTheMailHasNoAttachment) {
    // An archive of an earlier run goes.
    {
        // The stream is a temporary, so the file is written and closed at the end of this
        // statement, before the run starts. Its text is no zip, so it can only be removed, not
        // extended.
        std::ofstream(archive()) << "old archive";
    }
    auto manager = make(FeedbackSendDiagnosticDataType::Account);
    // This call goes straight to a run without the choice sheet; false means that no logs are
    // collected.
    manager->sendSupportEmail(false);
    finish(*manager);
    ASSERT_EQ(owner->composers.size(), 1u);
    EXPECT_TRUE(owner->composers[0]->attachments().empty());
    EXPECT_EQ(owner->composers[0]->messageBody(),
              FeedbackSupportManager::sharedInstance()->diagnosticString());
    EXPECT_FALSE(fs::exists(archive()));
}

TEST_F(DiagnosticMailTest, WithoutAMailAccountTheArchiveIsKeptInTheDocumentsFolder) {
    // A static switch, so it holds for both runs below.
    ui::MailComposeViewController::setCanSendMail(false);
    auto manager = make(FeedbackSendDiagnosticDataType::Support);
    manager->sendSupportEmail(true);
    finish(*manager);
    EXPECT_TRUE(owner->composers.empty());
    ASSERT_TRUE(fs::exists(keptArchive()));
    // The kept file is a copy: the temporary archive remains, and both have the same bytes.
    EXPECT_EQ(bytesOf(keptArchive()), bytesOf(archive()));
    ASSERT_EQ(alerts_->alerts.size(), 1u);
    EXPECT_EQ(alerts_->alerts[0]->title(),
              InterfaceLanguage::localizedString("EmailNotConfiguredMessage"));
    EXPECT_FALSE(alerts_->alerts[0]->message());

    // A run with nothing to send removes the earlier copy and makes none.
    manager->sendSupportEmail(false);
    finish(*manager);
    EXPECT_FALSE(fs::exists(keptArchive()));
    // One alert from each run: the second still reports the missing mail account although it kept
    // no file.
    EXPECT_EQ(alerts_->alerts.size(), 2u);
}

TEST_F(DiagnosticMailTest, AStartWhileARunCollectsIsIgnoredAndTwoRunsLeaveNoStaleEntries) {
    auto manager = make(FeedbackSendDiagnosticDataType::Support);
    // Both starts happen in the same turn of the main thread. Their first flags differ, so the
    // archive tells which one ran: a "Profile_" entry at the end means the first won.
    manager->sendDiagnosticData(true, true);
    // The second start comes before the first has collected.
    manager->sendDiagnosticData(false, true);
    finish(*manager);
    ASSERT_EQ(owner->composers.size(), 1u);
    const auto first = testing::readZipEntries(archive());
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.back().name.rfind("Profile_", 0), 0u);

    // A later run replaces the archive whole: the backup of the first is gone from it.
    manager->sendDiagnosticData(false, true);
    finish(*manager);
    // Two in total, since the list was not cleared: one from the first run and one from this later
    // run, none from the ignored start.
    ASSERT_EQ(owner->composers.size(), 2u);
    const auto second = testing::readZipEntries(archive());
    // The same count as a plain log run. Had entries been added to the earlier archive, there
    // would be more.
    EXPECT_EQ(second.size(), expectedLogs(true).size());
    for (const auto& entry : second) {
        EXPECT_EQ(entry.name.find("Profile_"), std::string::npos);
    }
}

TEST_F(DiagnosticMailTest, AFailedSendShowsTheErrorAndEveryEndDismisses) {
    // One way for the composer to end, with the number of alerts expected after it.
    struct Case {
        ui::MailComposeResult result;
        std::optional<fnd::Error> error;
        size_t alerts;
    };
    const std::vector<Case> cases = {
        {ui::MailComposeResult::Cancelled, std::nullopt, 0},
        {ui::MailComposeResult::Saved, std::nullopt, 0},
        {ui::MailComposeResult::Failed,
         fnd::Error("MFMailComposeErrorDomain", 1,
                    {{fnd::kLocalizedDescriptionKey, fnd::Value("The mail could not be sent")}}),
         1},
    };
    // One manager serves the three cases, so the loop also shows that a new run can start after
    // each kind of end.
    auto manager = make(FeedbackSendDiagnosticDataType::Transaction);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.result));
        // Alerts and dismissals are counted per case and cleared here; composers pile up, which is
        // why the newest is taken with back() below.
        alerts_->alerts.clear();
        owner->dismissed.clear();
        manager->sendSupportEmail(false);
        finish(*manager);
        ASSERT_FALSE(owner->composers.empty());
        owner->composers.back()->finish(c.result, c.error);
        EXPECT_EQ(owner->dismissed.size(), 1u);
        ASSERT_EQ(alerts_->alerts.size(), c.alerts);
        if (c.alerts) {
            // The alert's title is the error's localized description, not a fixed text.
            EXPECT_EQ(alerts_->alerts[0]->title(), "The mail could not be sent");
        }
    }
}

TEST_F(DiagnosticMailTest, CancelOnTheSheetDoesNothing) {
    auto manager = make(FeedbackSendDiagnosticDataType::Support);
    // Capturing starts before the click, so whatever the flow logs from here on is seen.
    testing::LogCapture log;
    manager->sendDiagnosticDataClick();
    ui::testing::runUntilIdle();
    ASSERT_TRUE(ui::testing::tapAlertButton(InterfaceLanguage::localizedString("CancelButtonTitle")));
    // No run starts, so there is no end to wait for. The queues are drained instead, so that work
    // wrongly started would show in the checks below.
    fnd::testing::settleQueues();
    ui::testing::runUntilIdle();
    EXPECT_FALSE(manager->isRunning());
    EXPECT_TRUE(owner->composers.empty());
    EXPECT_FALSE(fs::exists(archive()));
    for (const auto& message : log.messages()) {
        EXPECT_EQ(message.find("OnlineBankingUsageInfo"), std::string::npos) << message;
    }
}

// Calls the zip writer directly with three paths: two files of the same name in different folders
// and, between them, one that does not exist.
TEST_F(DiagnosticMailTest, AnUnreadableFileGivesAnEmptyEntryAndNamesStayUnique) {
    const fs::path folder = BaseProvider::tmpPath() / "logs";
    fs::create_directories(folder / "a");
    fs::create_directories(folder / "b");
    {
        std::ofstream(folder / "a" / "x.log") << "first";
        std::ofstream(folder / "b" / "x.log") << "second";
    }
    const fs::path target = BaseProvider::tmpPath() / "t.zip";
    // A missing input does not make the call fail; it must still answer true.
    ASSERT_TRUE(FeedbackSendDiagnosticDataViewManager::createZipWithPath(
        target, {folder / "a" / "x.log", folder / "missing.log", folder / "b" / "x.log"}));
    const auto entries = testing::readZipEntries(target);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "x.log");
    EXPECT_EQ(entries[0].bytes, "first");
    EXPECT_EQ(entries[1].name, "missing.log");
    // The missing file keeps its place in the order as an entry without bytes, so the entry count
    // still matches the path count.
    EXPECT_EQ(entries[1].bytes, "");
    // The second "x.log" gets its number before the extension, so the entry still ends in ".log".
    EXPECT_EQ(entries[2].name, "x (1).log");
    EXPECT_EQ(entries[2].bytes, "second");
}

}  // namespace
}  // namespace orv
