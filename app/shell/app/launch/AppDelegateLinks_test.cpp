#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/core/journal/testing/JournalTestSupport.h"
#include "app/core/model/testing/ModelTestSupport.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/testing/SettingsTestFixture.h"
#include "app/shell/app/launch/AppDelegate.h"
#include "app/shell/app/launch/MainInterface.h"
#include "app/kit/services/NavigationScreens.h"
#include "app/shell/app/launch/ShellHooks.h"
#include "app/kit/services/ApplicationShortcutController.h"
#include "app/shell/app/testing/DelegateTestSupport.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/testing/StorageTestSupport.h"
#include "app/kit/uikit/controllers/ActivityManager.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/URLComponents.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/WorkerPool.h"
#include "platform/ui/AlertController.h"
#include "app/core/foundation/text/OVStringFormat.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "platform/ui/Application.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/Presentations.h"

namespace orv::links_test {
namespace {

namespace fs = std::filesystem;

class FakeAccounts : public ui::ViewController, public MainBalanceScreen {
public:
    void openEditViewControllerForBalance(const fnd::ObjectPtr&, bool) override {}
    void loadImportFile(const std::string& path) override { imports.push_back(path); }
    std::vector<std::string> imports;
};

class FakeMore : public ui::ViewController, public MoreScreen {
public:
    void openSyncController() override {}
    void openMFASettings() override {}
    void openBackupListAndShareBackupViewController() override {}
    void openBackupListViewControllerWithRestoreBackupPath(
        const std::optional<std::string>& path) override {
        restores.push_back(path);
    }
    std::vector<std::optional<std::string>> restores;
};

// The backups' intake, called on a global queue.
class FakeBackups : public BackupImportHook {
public:
    std::optional<std::string> importBackupFromURL(const std::string& url) override {
        std::lock_guard lock(mutex);
        urls.push_back(url);
        if (!succeed) {
            return std::nullopt;
        }
        return "/backups/" + std::to_string(urls.size()) + ".back";
    }
    size_t count() {
        std::lock_guard lock(mutex);
        return urls.size();
    }
    std::mutex mutex;
    std::vector<std::string> urls;
    bool succeed = true;
};

class FakeTransfer : public ExternalAppDataTransfer {
public:
    bool loadTransferInfoFromUrl(const std::string& url) override {
        calls.push_back("load " + url.substr(url.rfind('/') + 1));
        return readable;
    }
    bool hasExistingProfileInTransferData() const override { return clash; }
    std::string transferAppName() const override { return "Orvane Lite"; }
    void removeTransferData() override { calls.push_back("remove"); }
    void tranferFromOldOrvaneWithCompletionHandler(std::function<void()> completion) override {
        calls.push_back("transfer");
        finish = std::move(completion);
    }
    bool readable = true;
    bool clash = false;
    std::vector<std::string> calls;
    std::function<void()> finish;
};

class FakeTransferHook : public DataTransferHook {
public:
    std::shared_ptr<ExternalAppDataTransfer> makeTransfer() override {
        ++made;
        return transfer;
    }
    std::shared_ptr<FakeTransfer> transfer = std::make_shared<FakeTransfer>();
    int made = 0;
};

class FakePrompts : public PromptsHook {
public:
    void showPromotionsIfNeeded() override {}
    void closeTransferAlertIfExists() override { ++closes; }
    int closes = 0;
};

class FakeBanking : public OnlineBankingHook {
public:
    void configure(const std::shared_ptr<AccountDataProvider>&,
                   const std::shared_ptr<OVDatabaseProviderObserver>&) override {}
    void makeConnectionsCoordinator(const std::shared_ptr<ui::Window>&) override {}
    bool openURL(const std::string& url, const std::optional<std::string>& source) override {
        opened.push_back(url + " from " + source.value_or("none"));
        return url.rfind("bank:", 0) == 0;
    }
    std::vector<std::string> opened;
};

class FakeGoalsCoordinator : public GoalsWidgetActionViewCoordinating {
public:
    explicit FakeGoalsCoordinator(std::string url) : url(std::move(url)) {}
    void performActionIfNeeded() override {}
    std::string url;
};

class FakeGoalWidgets : public GoalWidgetsHook {
public:
    void initWidgetEventHandler(const std::shared_ptr<AccountDataProvider>&,
                                const std::shared_ptr<OVDatabaseProviderObserver>&) override {}
    std::shared_ptr<GoalsWidgetActionViewCoordinating> handleWidgetURL(
        const std::string& url) override {
        if (url.rfind("goals://", 0) != 0) {
            return nullptr;
        }
        return std::make_shared<FakeGoalsCoordinator>(url);
    }
};

// The account session's part: every URL that reaches the end of the routing.
class FakeCloud : public CloudSyncHook {
public:
    void initialSubscriptionsAndSync(const std::shared_ptr<OVAppSessionSettings>&) override {}
    void interceptDidFinishLaunching() override {}
    void startCloudKitSync() override {}
    void handleRemoteNotification(const fnd::Value&) override {}
    int64_t serviceType() const override { return 0; }
    void registerForRemoteNotifications() override {}
    void interceptOpenURL(const std::string& url, const std::optional<std::string>& source,
                          const fnd::Value& annotation) override {
        const std::string* note = annotation.string();
        intercepted.push_back(url + " from " + source.value_or("none") + " " +
                              (note ? *note : "-"));
    }
    std::vector<std::string> intercepted;
};

class FakeNavigator : public ApplicationShortcutNavigating {
public:
    void goto_newTransaction() override { calls.push_back("new"); }
    void showBackupListAndShareBackup() override { calls.push_back("backup"); }
    void goto_editTransaction(const std::shared_ptr<Transaction>&) override {
        calls.push_back("edit");
    }
    std::vector<std::string> calls;
};

// The delegate with the profile list left alone (it is shared by the whole process): the
// test says whether a profile is open, whether it has a password and whether its lock shows.
class LinksAppDelegate : public AppDelegate {
public:
    static std::shared_ptr<LinksAppDelegate> make() {
        return std::shared_ptr<LinksAppDelegate>(new LinksAppDelegate());
    }
    void initialApplication() override {}
    void checkLocalNotification() override {}
    std::shared_ptr<BaseProvider> openProfileProvider() const override { return provider; }
    bool lastProfileIsProtected() const override { return protectedProfile; }
    bool isShownAuthView() const override { return lockShown; }

    std::shared_ptr<BaseProvider> provider;
    bool protectedProfile = false;
    bool lockShown = false;
};

class LinksTest : public testing::LaunchedDelegateTest<LinksAppDelegate> {
protected:
    void SetUp() override {
        LaunchedDelegateTest::SetUp();
        auto& hooks = ShellHooks::shared();
        hooks.backupImport = backups_;
        hooks.dataTransfer = transfers_;
        hooks.prompts = prompts_;
        hooks.onlineBanking = banking_;
        hooks.goalWidgets = goals_;
        hooks.cloudSync = cloud_;
        delegate_->setMainBalanceController(accounts_);
        delegate_->setMoreViewController(more_);
        inbox_ = root() / "Inbox";
        fs::create_directories(inbox_);
    }
    // A file handed over by another application, as a file URL of the inbox (the name as it
    // appears in the URL, escapes included).
    std::string handOver(const std::string& urlName, const std::string& contents = "data") {
        const auto decoded = fnd::URLComponents::removingPercentEncoding(urlName);
        std::ofstream(inbox_ / decoded.value_or(urlName)) << contents;
        return "file://" + inbox_.string() + "/" + urlName;
    }
    bool open(const std::string& url, fnd::Value options = fnd::Value::Dictionary{}) {
        const bool answer = delegate_->applicationOpenURLOptions(*app_, url, options);
        ui::testing::runUntilIdle();
        return answer;
    }
    // The documents folder's visible files, by name.
    static std::vector<std::string> documents() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(fnd::Sandbox::documents())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    std::shared_ptr<ui::TabBarController> tabs() const {
        return std::dynamic_pointer_cast<ui::TabBarController>(delegate_->mainTabBarController());
    }
    // Lets the backup intake run on its global queue and hand its answer back.
    void settleBackupIntake(size_t calls) {
        ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] {
            return backups_->count() >= calls && fnd::detail::WorkerPool::shared().isIdle();
        }));
        ui::testing::runUntilIdle();
    }

    std::shared_ptr<FakeAccounts> accounts_ = ui::create<FakeAccounts>();
    std::shared_ptr<FakeMore> more_ = ui::create<FakeMore>();
    std::shared_ptr<FakeBackups> backups_ = std::make_shared<FakeBackups>();
    std::shared_ptr<FakeTransferHook> transfers_ = std::make_shared<FakeTransferHook>();
    std::shared_ptr<FakePrompts> prompts_ = std::make_shared<FakePrompts>();
    std::shared_ptr<FakeBanking> banking_ = std::make_shared<FakeBanking>();
    std::shared_ptr<FakeGoalWidgets> goals_ = std::make_shared<FakeGoalWidgets>();
    std::shared_ptr<FakeCloud> cloud_ = std::make_shared<FakeCloud>();
    fs::path inbox_;
};

TEST_F(LinksTest, TheDelegateTakesLinksActivitiesAndQuickActions) {
    using Callback = ui::ApplicationDelegateCallback;
    for (auto callback : {Callback::OpenURLOptions, Callback::ContinueUserActivity,
                          Callback::PerformActionForShortcutItem}) {
        EXPECT_TRUE(delegate_->respondsToCallback(callback));
    }
}

// The extension decides the kind: "back" in any case is a backup, the transfer extensions
// count only as written, "csv" in any case is a CSV statement, "ofx" and "qfx" in any case
// statement files; any other file is refused (logged, nothing copied).
// A protected profile, open and unlocked, shows a CSV file at once and holds any other.
TEST_F(LinksTest, TheExtensionDecidesTheKindOfFile) {
    enum class Kind { Backup, Transfer, ShownStatement, HeldStatement, Refused };
    struct Case {
        const char* name;
        Kind kind;
    };
    const Case cases[] = {
        {"a.back", Kind::Backup},
        {"b.BACK", Kind::Backup},
        {"c.Back", Kind::Backup},
        {"d.orvaneTransferV6", Kind::Transfer},
        {"e.orvaneTransferFree", Kind::Transfer},
        {"f.orvtransfer", Kind::Transfer},
        {"g.orvanetransferfree", Kind::Refused},
        {"g.ORVANETRANSFERV6", Kind::Refused},
        {"g.orvlite", Kind::Refused},
        {"g.orvclassic", Kind::Refused},
        {"h.OrvTransfer", Kind::Refused},
        {"i.csv", Kind::ShownStatement},
        {"j.CSV", Kind::ShownStatement},
        {"k.ofx", Kind::HeldStatement},
        {"l.qfx", Kind::HeldStatement},
        {"m.OFX", Kind::HeldStatement},
        {"n.QfX", Kind::HeldStatement},
        {"noextension", Kind::Refused},
        {"passwd", Kind::Refused},
        {"o.txt", Kind::Refused},
        {"p.bak", Kind::Refused},
        {"q.qif", Kind::Refused},
        {"r.csv.sh", Kind::Refused},
        {"s.ofx.", Kind::Refused},
        {".csv", Kind::Refused},
    };
    openProfile();
    delegate_->protectedProfile = true;
    transfers_->transfer->readable = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t backupsBefore = backups_->count();
        const int transfersBefore = transfers_->made;
        const size_t importsBefore = accounts_->imports.size();
        delegate_->setImportFilePath(std::nullopt);
        const auto documentsBefore = documents();
        testing::LogCapture log;
        EXPECT_TRUE(open(handOver(c.name)));
        EXPECT_EQ(log.flagOf("is not a kind of file the application takes"),
                  c.kind == Kind::Refused ? kLogFlagWarning : 0);
        if (c.kind == Kind::Refused) {
            EXPECT_EQ(documents(), documentsBefore);
        }
        if (c.kind == Kind::Backup) {
            settleBackupIntake(backupsBefore + 1);
        }
        ui::testing::advance(AppDelegate::kShowImportFileDelay);
        EXPECT_EQ(backups_->count() - backupsBefore, c.kind == Kind::Backup ? 1u : 0u);
        EXPECT_EQ(transfers_->made - transfersBefore, c.kind == Kind::Transfer ? 1 : 0);
        EXPECT_EQ(accounts_->imports.size() - importsBefore,
                  c.kind == Kind::ShownStatement ? 1u : 0u);
        EXPECT_EQ(delegate_->importFilePath().has_value(), c.kind == Kind::HeldStatement);
    }
    EXPECT_TRUE(delegate_->isTransferRun());
    EXPECT_EQ(prompts_->closes, 3);
}

// A statement is told by what it holds, whatever its name says: an OFX or QFX statement in
// either form (an XML, SGML or QFX name too) is copied as a statement file, a CSV table
// under another name as a CSV file; a file that is neither tells the user so.
TEST_F(LinksTest, StatementsAreToldByWhatTheyHold) {
    const std::string sgml =
        "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\n\r\n<OFX><SIGNONMSGSRSV1>";
    const std::string xml =
        "<?xml version=\"1.0\"?>\n<?OFX OFXHEADER=\"200\" VERSION=\"220\"?>\n<OFX><SIGNONMSGSRSV1>";
    const std::string csv = "Date,Amount\n2024-01-02,-5.00\n2024-01-03,7.25\n";
    struct Case {
        const char* name;
        std::string contents;
        // The copy's name when the statement shows; empty when the file is refused.
        const char* shownAs;
    };
    const Case cases[] = {
        {"statement.xml", xml, "statement.ofx"},
        {"other.sgml", sgml, "other.ofx"},
        {"bank.qfx", sgml, "bank.qfx"},
        {"bank.QFX", xml, "bank.QFX"},
        {"export.txt", csv, "export.csv"},
        {"no-extension", csv, "no-extension.csv"},
        {"wrong.csv", sgml, "wrong.ofx"},
        {"notes.txt", "Shopping list\nbread\nmilk\n", ""},
        {"picture.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), ""},
    };
    openProfile();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        accounts_->imports.clear();
        const auto documentsBefore = documents();
        testing::LogCapture log;
        EXPECT_TRUE(open(handOver(c.name, c.contents)));
        ui::testing::advance(AppDelegate::kShowImportFileDelay);
        if (*c.shownAs) {
            ASSERT_EQ(accounts_->imports.size(), 1u);
            EXPECT_EQ(fs::path(accounts_->imports.front()).filename(), c.shownAs);
            EXPECT_TRUE(fs::exists(fnd::Sandbox::documents() / c.shownAs));
            continue;
        }
        EXPECT_TRUE(accounts_->imports.empty());
        EXPECT_EQ(documents(), documentsBefore);
        EXPECT_EQ(log.flagOf("is not a kind of file the application takes"), kLogFlagWarning);
        // The alert tells the user, naming the file.
        ui::testing::runUntilIdle();
        std::shared_ptr<ui::AlertController> alert;
        for (auto shown = delegate_->rootViewController(); shown;
             shown = shown->presentedViewController()) {
            if (auto found = std::dynamic_pointer_cast<ui::AlertController>(shown)) {
                alert = found;
            }
        }
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->message().value_or(""),
                  OVStringFormat::stringWithFormat(
                      InterfaceLanguage::localizedString("OpenedFileUnknown"), {c.name}));
        alert->dismissViewControllerAnimated(false, nullptr);
        ui::testing::runUntilIdle();
    }
}

// Files of the system are not statements: nothing is copied, shown or kept, a warning names
// the file, and the link still ends with the account session as every link does.
TEST_F(LinksTest, SystemFilesAreNeverCopied) {
    openProfile();
    const auto before = documents();
    for (const char* url : {"file:///etc/passwd", "file:///etc/shadow", "file:///dev/zero",
                            "file:///proc/self/environ", "FILE:///etc/group", "file:///etc/"}) {
        SCOPED_TRACE(url);
        cloud_->intercepted.clear();
        testing::LogCapture log;
        EXPECT_TRUE(open(url));
        ui::testing::advance(5);
        EXPECT_EQ(log.flagOf("is not a kind of file the application takes"), kLogFlagWarning);
        EXPECT_EQ(documents(), before);
        EXPECT_TRUE(accounts_->imports.empty());
        EXPECT_FALSE(delegate_->importFilePath());
        EXPECT_EQ(cloud_->intercepted.size(), 1u);
    }
}

// A statement file shows half a second after it was opened, or waits in importFilePath.
TEST_F(LinksTest, StatementFilesShowHalfASecondLaterOrWait) {
    struct Case {
        const char* name;
        bool protectedProfile;
        bool open;
        bool lockShown;
        const char* file;
        bool shown;
    };
    const Case cases[] = {
        {"unprotected, open: CSV", false, true, false, "s.csv", true},
        {"unprotected, open: OFX", false, true, false, "s.ofx", true},
        {"unprotected, none open: OFX", false, false, false, "s.ofx", true},
        {"protected, unlocked: CSV", true, true, false, "s.csv", true},
        {"protected, unlocked: OFX waits for the next password", true, true, false, "s.ofx", false},
        {"protected, locked: CSV", true, true, true, "s.csv", false},
        {"protected, locked: OFX", true, true, true, "s.ofx", false},
        {"protected, none open: CSV", true, false, false, "s.csv", false},
    };
    openProfile();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        delegate_->provider = c.open ? profile_ : nullptr;
        delegate_->protectedProfile = c.protectedProfile;
        delegate_->lockShown = c.lockShown;
        delegate_->setImportFilePath(std::nullopt);
        accounts_->imports.clear();
        ASSERT_TRUE(open(handOver(c.file)));
        ui::testing::advance(AppDelegate::kShowImportFileDelay - 0.1);
        EXPECT_TRUE(accounts_->imports.empty());
        ui::testing::advance(0.1);
        ASSERT_EQ(accounts_->imports.size(), c.shown ? 1u : 0u);
        const std::string copy = c.shown ? accounts_->imports[0] : *delegate_->importFilePath();
        // The copy is what shows or waits, in the documents folder.
        EXPECT_EQ(fs::path(copy).parent_path(), fnd::Sandbox::documents());
        EXPECT_TRUE(fs::exists(copy));
        // A file shown at once does not wait as well.
        EXPECT_EQ(delegate_->importFilePath().has_value(), !c.shown);
        ui::testing::advance(5);
        EXPECT_EQ(accounts_->imports.size(), c.shown ? 1u : 0u);
    }
}

// An OFX file of a protected profile waits even while the profile is open and unlocked, and
// shows half a second after the next password entry. The profile list lives for the process
// and other tests of this program own it, so this runs in a process of its own.
int heldFileShowsAfterThePasswordScenario(LinksAppDelegate& delegate, FakeAccounts& accounts,
                                          ui::Application& application, const std::string& url) {
    auto list = AccountDataProvider::initSharedProvider();
    if (!list || !list->lastAccount()) {
        return 2;
    }
    auto provider = DatabaseProvider::initWithAccountPrimaryKey(list->lastAccount()->primaryKey());
    if (!provider) {
        return 3;
    }
    list->setDataProvider(provider);
    delegate.provider = provider;
    delegate.protectedProfile = true;
    delegate.applicationOpenURLOptions(application, url, fnd::Value::Dictionary{});
    ui::testing::advance(5);
    if (!accounts.imports.empty() || !delegate.importFilePath()) {
        return 4;
    }
    const std::string held = *delegate.importFilePath();
    if (!delegate.didAuthentication()) {
        return 5;
    }
    ui::testing::advance(AppDelegate::kShowImportFileDelay - 0.1);
    if (!accounts.imports.empty() || delegate.importFilePath()) {
        return 6;
    }
    ui::testing::advance(0.1);
    if (accounts.imports != std::vector<std::string>{held}) {
        return 7;
    }
    return 0;
}

TEST_F(LinksTest, AProtectedProfilesOFXFileShowsAfterTheNextPasswordEntry) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string url = handOver("statement.ofx");
    EXPECT_EXIT(
        std::exit(heldFileShowsAfterThePasswordScenario(*delegate_, *accounts_, *app_, url)),
        ::testing::ExitedWithCode(0), "");
}

// Of two waiting files the latest waits; a copy that fails leaves the waiting one alone and
// schedules nothing.
TEST_F(LinksTest, OnlyTheLatestFileWaitsAndAFailedCopyKeepsIt) {
    openProfile();
    delegate_->protectedProfile = true;
    delegate_->lockShown = true;
    ASSERT_TRUE(open(handOver("first.ofx")));
    ASSERT_TRUE(open(handOver("second.csv")));
    ASSERT_TRUE(delegate_->importFilePath());
    EXPECT_EQ(fs::path(*delegate_->importFilePath()).filename(), "second.csv");

    delegate_->lockShown = false;
    testing::LogCapture log;
    EXPECT_TRUE(open("file://" + inbox_.string() + "/missing.csv"));
    ui::testing::advance(5);
    EXPECT_TRUE(accounts_->imports.empty());
    EXPECT_EQ(fs::path(*delegate_->importFilePath()).filename(), "second.csv");
    EXPECT_TRUE(log.contains("Can't copy the opened file missing.csv"));
    EXPECT_EQ(log.flagOf("Can't copy the opened file"), kLogFlagWarning);
}

// The copy keeps only the last path component, made a plain file name, unique in the folder.
TEST_F(LinksTest, CopiesArePlainUniqueFilesOfTheDocumentsFolder) {
    struct Case {
        const char* urlName;  // the last component as the URL writes it
        const char* copied;   // the copy's name in the documents folder
    };
    const Case cases[] = {
        {"..%2Fx.ofx", "_x.ofx"},
        {"a%2Fb.csv", "a_b.csv"},
        {"c%5Cd.ofx", "c_d.ofx"},
        {".hidden.ofx", "hidden.ofx"},
        {"..%2F.hidden%5Cevil.back.ofx", "_.hidden_evil.back.ofx"},
        {"...", "Imported file"},
        {"tab%09name.csv", "tab_name.csv"},
        {"plain.ofx", "plain.ofx"},
        {"plain.ofx", "plain 1.ofx"},
        {"plain.ofx", "plain 2.ofx"},
        {"noext", "noext"},
        {"noext", "noext 1"},
    };
    // Names longer than 200 bytes are cut before the extension, never inside a character.
    struct LongCase {
        std::string name;     // on disk
        std::string urlName;  // in the URL
        std::string copied;
    };
    std::string accented;
    std::string accentedURL;
    for (int i = 0; i < 125; ++i) {
        accented += "\xC3\xA9";
        accentedURL += "%C3%A9";
    }
    const LongCase longCases[] = {
        {std::string(250, 'x') + ".ofx", std::string(250, 'x') + ".ofx",
         std::string(196, 'x') + ".ofx"},
        {accented + ".csv", accentedURL + ".csv", accented.substr(0, 196) + ".csv"},
    };
    for (const auto& c : longCases) {
        std::ofstream(inbox_ / c.name) << "long";
        const auto copy =
            AppDelegate::copyOpenedFile("file://" + inbox_.string() + "/" + c.urlName);
        ASSERT_TRUE(copy);
        EXPECT_EQ(fs::path(*copy).filename().string(), c.copied);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.urlName);
        // The file itself: names that cannot exist in a folder are given by path.
        const auto decoded = *fnd::URLComponents::removingPercentEncoding(c.urlName);
        const fs::path source = inbox_ / decoded;
        fs::create_directories(source.parent_path());
        std::ofstream(source) << c.urlName;
        const auto copy =
            AppDelegate::copyOpenedFile("file://" + inbox_.string() + "/" + c.urlName);
        ASSERT_TRUE(copy);
        EXPECT_EQ(fs::path(*copy).parent_path(), fnd::Sandbox::documents());
        EXPECT_EQ(fs::path(*copy).filename(), c.copied);
        std::ifstream in(*copy);
        std::string contents;
        std::getline(in, contents);
        EXPECT_EQ(contents, c.urlName);
    }
    // A dot-dot path in the URL itself names the file it leads to; the copy is still flat.
    std::ofstream(root() / "outside.csv") << "outside";
    const auto copy = AppDelegate::copyOpenedFile("file://" + inbox_.string() + "/../outside.csv");
    ASSERT_TRUE(copy);
    EXPECT_EQ(fs::path(*copy).parent_path(), fnd::Sandbox::documents());
    EXPECT_EQ(fs::path(*copy).filename(), "outside.csv");
}

// A copy that cannot be made leaves nothing behind: not the name, not a temporary file.
TEST_F(LinksTest, AFailedCopyLeavesNothingBehind) {
    const auto before = documents();
    fs::create_directories(inbox_ / "folder.ofx");
    struct Case {
        const char* name;
        std::string url;
    };
    const Case cases[] = {
        {"missing source", "file://" + inbox_.string() + "/gone.ofx"},
        {"a folder, not a file", "file://" + inbox_.string() + "/folder.ofx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::LogCapture log;
        EXPECT_FALSE(AppDelegate::copyOpenedFile(c.url));
        EXPECT_EQ(documents(), before);
        EXPECT_EQ(log.flagOf("Can't copy the opened file"), kLogFlagWarning);
    }
}

// A documents folder that takes no files: the copy fails, nothing is scheduled or waits, and
// the application still answers YES.
TEST_F(LinksTest, ADocumentsFolderThatTakesNoFilesSchedulesNothing) {
    const auto before = documents();
    const std::string url = handOver("statement.csv");
    const fs::path documentsFolder = fnd::Sandbox::documents();
    fs::permissions(documentsFolder, fs::perms::owner_read | fs::perms::owner_exec);
    const fs::path moved = root() / "Documents.writable";
    if (::geteuid() == 0) {
        // Permissions do not hold for the superuser: a plain file takes the folder's place.
        fs::permissions(documentsFolder, fs::perms::owner_all);
        fs::rename(documentsFolder, moved);
        std::ofstream(documentsFolder) << "not a folder";
    }
    testing::LogCapture log;
    EXPECT_TRUE(open(url));
    ui::testing::advance(5);
    EXPECT_TRUE(accounts_->imports.empty());
    EXPECT_FALSE(delegate_->importFilePath());
    EXPECT_EQ(log.flagOf("Can't copy the opened file statement.csv"), kLogFlagWarning);
    if (::geteuid() == 0) {
        fs::remove(documentsFolder);
        fs::rename(moved, documentsFolder);
    } else {
        fs::permissions(documentsFolder, fs::perms::owner_all);
    }
    EXPECT_EQ(documents(), before);
}

// A backup opened while no profile is open waits for the next load; a second request takes
// the place of the first (and of its observation), and the wait is served once.
TEST_F(LinksTest, ABackupWithoutAProfileWaitsForTheNextLoad) {
    ASSERT_TRUE(open(handOver("one.back")));
    settleBackupIntake(1);
    EXPECT_TRUE(delegate_->isRestoreWaitingForProfile());
    ASSERT_TRUE(open(handOver("two.BACK")));
    settleBackupIntake(2);
    ui::testing::advance(AppDelegate::kOpenBackupListDelay);
    EXPECT_TRUE(more_->restores.empty());

    openProfile();
    tabs()->setSelectedIndex(1);
    fnd::NotificationCenter::defaultCenter().post(
        DatabaseProvider::kDidLoadDataProviderNotification);
    ui::testing::runUntilIdle();
    EXPECT_FALSE(delegate_->isRestoreWaitingForProfile());
    EXPECT_EQ(tabs()->selectedIndex(), AppDelegate::kMoreTab);
    ui::testing::advance(AppDelegate::kOpenBackupListDelay - 0.1);
    EXPECT_TRUE(more_->restores.empty());
    ui::testing::advance(0.1);
    ASSERT_EQ(more_->restores.size(), 1u);
    EXPECT_EQ(more_->restores[0], std::optional<std::string>("/backups/2.back"));

    // The next loading finds nothing waiting.
    fnd::NotificationCenter::defaultCenter().post(
        DatabaseProvider::kDidLoadDataProviderNotification);
    ui::testing::advance(5);
    EXPECT_EQ(more_->restores.size(), 1u);
}

// Behind a protected profile's lock the restore is dropped; a backup the intake could not
// copy still opens the list, with nothing to restore.
TEST_F(LinksTest, ARestoreBehindTheLockIsDroppedAndAFailedIntakeOpensTheList) {
    openProfile();
    delegate_->protectedProfile = true;
    delegate_->lockShown = true;
    ASSERT_TRUE(open(handOver("locked.back")));
    settleBackupIntake(1);
    ui::testing::advance(5);
    EXPECT_TRUE(more_->restores.empty());
    EXPECT_FALSE(delegate_->isRestoreWaitingForProfile());

    delegate_->lockShown = false;
    backups_->succeed = false;
    ASSERT_TRUE(open(handOver("broken.back")));
    settleBackupIntake(2);
    ui::testing::advance(AppDelegate::kOpenBackupListDelay);
    EXPECT_EQ(more_->restores, (std::vector<std::optional<std::string>>{std::nullopt}));
}

// A transfer file that would replace a profile here is asked about once it was read, with the
// replace warning; the answer starts the transfer or forgets its data. One of new profiles only
// starts at once.
TEST_F(LinksTest, ATransferFileIsAskedAboutOnlyWhenItReplacesAProfile) {
    struct Case {
        const char* name;
        bool clash;
        bool accept;
    };
    const Case cases[] = {
        {"new profiles, started at once", false, true},
        {"clashing profiles, accepted", true, true},
        {"clashing profiles, declined", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto transfer = std::make_shared<FakeTransfer>();
        transfer->clash = c.clash;
        transfers_->transfer = transfer;
        // A fresh delegate on the same window: the transfer flags start anew.
        auto window = delegate_->window();
        delegate_ = LinksAppDelegate::make();
        delegate_->setWindow(window);
        app_->setDelegate(delegate_);

        ASSERT_TRUE(open(handOver("data.orvtransfer")));
        EXPECT_TRUE(delegate_->isTransferRun());
        EXPECT_FALSE(AppWideSettings::kAskTransferFromOldOrvane.value().isNull());
        EXPECT_EQ(transfer->calls.front(), "load data.orvtransfer");
        auto alert = ui::testing::presentedAlert();
        if (c.clash) {
            ASSERT_TRUE(alert);
            EXPECT_EQ(alert->alertTitle(),
                      std::optional<std::string>("TransferFromOtherEditionTitle"));
            EXPECT_EQ(alert->message(), std::optional<std::string>("ReplaceMessage"));
            EXPECT_FALSE(delegate_->isTransferCompleted());
            EXPECT_EQ(transfer->calls.size(), 1u);
            ASSERT_TRUE(ui::testing::tapAlertButton(c.accept ? "TransferButtonTitle"
                                                             : "CancelButtonTitle"));
        } else {
            EXPECT_FALSE(alert);
        }
        if (!c.accept) {
            EXPECT_EQ(transfer->calls.back(), "remove");
            EXPECT_TRUE(delegate_->isTransferCompleted());
            continue;
        }
        EXPECT_EQ(transfer->calls.back(), "transfer");
        auto& activity = ActivityManager::sharedInstance();
        EXPECT_TRUE(activity.activityIsShown());
        EXPECT_EQ(activity.waitViewType(), 18);
        EXPECT_FALSE(activity.canHideWaitView());
        EXPECT_FALSE(delegate_->isTransferCompleted());
        // The transfer finishes on its own thread.
        std::thread([finish = transfer->finish] { finish(); }).join();
        ui::testing::runUntilIdle();
        EXPECT_TRUE(delegate_->isTransferCompleted());
        EXPECT_TRUE(activity.canHideWaitView());
        EXPECT_FALSE(activity.activityIsShown());
    }
}

// A transfer file the data exchange cannot read asks nothing and ends the transfer.
TEST_F(LinksTest, AnUnreadableTransferFileAsksNothing) {
    transfers_->transfer->readable = false;
    testing::LogCapture log;
    ASSERT_TRUE(open(handOver("broken.orvaneTransferV6")));
    EXPECT_FALSE(ui::testing::presentedAlert());
    EXPECT_TRUE(delegate_->isTransferRun());
    EXPECT_TRUE(delegate_->isTransferCompleted());
    EXPECT_EQ(log.flagOf("The transfer file cannot be read"), kLogFlagWarning);
}

// Links other than files: a bank's callback and a goal widget's link are taken by their
// owners and end there; the Today extension's links match on the resource specifier, any
// scheme; everything else still answers YES and reaches the account session.
TEST_F(LinksTest, LinksGoToTheirOwners) {
    struct Case {
        const char* url;
        bool newTransaction;
        std::optional<std::string> category;
        bool edit;
        bool list;
        bool intercepted;
    };
    const Case cases[] = {
        {"orvane://tw_new_transaction", true, std::nullopt, false, false, true},
        {"widget://tw_new_transaction_CAT-7", true, std::string("CAT-7"), false, false, true},
        {"x://tw_edit_transaction", false, std::nullopt, true, false, true},
        {"orvane://tw_all_transactions", false, std::nullopt, false, true, true},
        {"orvane:tw_new_transaction", false, std::nullopt, false, false, true},
        {"orvane://tw_new_transactions", false, std::nullopt, false, false, true},
        {"orvane://host/tw_all_transactions", false, std::nullopt, false, false, true},
        {"bank://callback?code=1", false, std::nullopt, false, false, false},
        {"goals://addGoal", false, std::nullopt, false, false, false},
        {"https://example.org/page", false, std::nullopt, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        delegate_ = LinksAppDelegate::make();
        app_->setDelegate(delegate_);
        cloud_->intercepted.clear();
        const fnd::Value options = fnd::Value::dictionary(
            {{ui::kApplicationOpenURLOptionsSourceApplicationKey, fnd::Value("com.example.mail")},
             {ui::kApplicationOpenURLOptionsAnnotationKey, fnd::Value("note")}});
        EXPECT_TRUE(open(c.url, options));
        // No profile is open: what the Today links ask for waits.
        EXPECT_EQ(delegate_->needGoToNewTransaction(), c.newTransaction);
        EXPECT_EQ(delegate_->selectedCategoryPK(), c.category);
        EXPECT_EQ(delegate_->needGoToEditTransaction(), c.edit);
        EXPECT_EQ(delegate_->needGoToAllTransactions(), c.list);
        EXPECT_EQ(cloud_->intercepted,
                  c.intercepted
                      ? std::vector<std::string>{std::string(c.url) + " from com.example.mail note"}
                      : std::vector<std::string>{});
        EXPECT_EQ(banking_->opened.back(), std::string(c.url) + " from com.example.mail");
    }
}

// Each goal-widget link replaces the coordinator that waits for the profile.
TEST_F(LinksTest, AGoalWidgetLinkReplacesTheWaitingCoordinator) {
    EXPECT_TRUE(open("goals://addGoal"));
    auto first = delegate_->goalsWidgetActionViewCoordinator();
    ASSERT_TRUE(first);
    EXPECT_TRUE(open("goals://showReport?goalId=G1"));
    auto second = std::dynamic_pointer_cast<FakeGoalsCoordinator>(
        delegate_->goalsWidgetActionViewCoordinator());
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->url, "goals://showReport?goalId=G1");
    EXPECT_TRUE(cloud_->intercepted.empty());
}

// A search result opens its transaction (waiting for the profile here); a web page's return
// is announced to the bank provider only with its address; every activity answers YES.
TEST_F(LinksTest, ContinuedActivities) {
    std::vector<std::string> redirects;
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        AppDelegate::kPlaidRedirectURLNotification, [&](const fnd::Notification& note) {
            redirects.push_back(note.userInfo[AppDelegate::kRedirectURLKey].stringOr("?"));
        });
    ui::UserActivity search;
    search.activityType = ui::kSearchableItemActionType;
    search.userInfo =
        fnd::Value::dictionary({{ui::kSearchableItemActivityIdentifier, fnd::Value("TX-9")}});
    EXPECT_TRUE(app_->continueUserActivity(search));
    EXPECT_EQ(delegate_->transactionFromSearchPrimaryKey(), std::optional<std::string>("TX-9"));
    EXPECT_TRUE(delegate_->needOpenTransactionFromSearch());

    ui::UserActivity web;
    web.activityType = ui::kUserActivityTypeBrowsingWeb;
    EXPECT_TRUE(app_->continueUserActivity(web));
    EXPECT_TRUE(redirects.empty());
    web.webpageURL = "https://bank.example/return?state=1";
    EXPECT_TRUE(app_->continueUserActivity(web));
    EXPECT_EQ(redirects, (std::vector<std::string>{"https://bank.example/return?state=1"}));

    ui::UserActivity other;
    other.activityType = "something.else";
    other.webpageURL = "https://example.org";
    EXPECT_TRUE(app_->continueUserActivity(other));
    EXPECT_EQ(redirects.size(), 1u);
    fnd::NotificationCenter::defaultCenter().removeObserver(token);
}

// A quick action chosen while running goes to the quick-action controller, whose answer
// completes it; the one that launched the application is handled once by the planner's call.
TEST_F(LinksTest, QuickActionsGoToTheQuickActionController) {
    auto controller = ApplicationShortcutController::sharedInstance();
    auto navigator = std::make_shared<FakeNavigator>();
    controller->setNavigator(navigator);
    struct Case {
        const char* type;
        bool handled;
        const char* call;
    };
    const Case cases[] = {
        {ApplicationShortcutController::kAddTransactionType, true, "new"},
        {ApplicationShortcutController::kCreateAndShareBackupType, true, "backup"},
        {"com.example.unknown", false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        navigator->calls.clear();
        ui::ApplicationShortcutItem item;
        item.type = c.type;
        std::optional<bool> answer;
        EXPECT_TRUE(app_->performActionForShortcutItem(item, [&](bool ok) { answer = ok; }));
        EXPECT_EQ(answer, std::optional<bool>(c.handled));
        EXPECT_EQ(navigator->calls,
                  c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
    }

    navigator->calls.clear();
    ui::ApplicationShortcutItem launched;
    launched.type = ApplicationShortcutController::kAddTransactionType;
    delegate_->setLaunchedShortcutItem(launched);
    delegate_->checkNeedHandleShortcutItem();
    delegate_->checkNeedHandleShortcutItem();
    EXPECT_EQ(navigator->calls, (std::vector<std::string>{"new"}));
    EXPECT_FALSE(delegate_->launchedShortcutItem());

    // Without the delegate's navigation nothing is handled.
    controller->setNavigator(nullptr);
    std::optional<bool> answer;
    ui::ApplicationShortcutItem item;
    item.type = ApplicationShortcutController::kAddTransactionType;
    app_->performActionForShortcutItem(item, [&](bool ok) { answer = ok; });
    EXPECT_EQ(answer, std::optional<bool>(false));
}

}  // namespace
}  // namespace orv::links_test
