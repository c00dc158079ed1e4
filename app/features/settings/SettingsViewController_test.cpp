#include "app/features/settings/SettingsViewController.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <tuple>

#include "app/core/journal/testing/JournalTestSupport.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/features/settings/DetailSettingsViewController.h"
#include "app/kit/common/SettingsListSupport.h"
#include "app/kit/services/SettingsScreenHooks.h"
#include "app/features/settings/testing/SettingsScreenStandIns.h"
#include "app/features/settings/testing/SettingsViewControllerTestFixture.h"
#include "app/kit/services/BadgeHooks.h"
#include "app/kit/services/NavigationScreens.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/kit/uikit/cells/SubtitleDetailsCell.h"
#include "app/kit/uikit/cells/SwitchCell.h"
#include "app/kit/uikit/cells/TitleTextCell.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/testing/ChildTestProcess.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/ScreenEdgePanGestureRecognizer.h"
#include "platform/ui/Switch.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/testing/NotificationRecorder.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

using testing::ProfileScreenStandIn;
using testing::ScopedPasswordCheck;
using testing::ScopedStandInSegue;
using testing::ViewModelScreenStandIn;

// Expected texts go through the same lookup as the screen's, so the tests do not fix the wording.
// Only the repeat title is spelled out, because the screen changes its letter case after the
// lookup.
std::string text(const std::string& key) {
    return InterfaceLanguage::localizedString(key);
}

using SettingsViewControllerTest = testing::SettingsViewControllerFixture;

// MARK: the rows

TEST_F(SettingsViewControllerTest, ShowsTheFiveRowsWithTheStoredValues) {
    addProfile("Household", "");
    // The switch starts on without this line, as TheSwitchStoresEveryFlip shows, so an off switch
    // proves that the row reads the environment. It is set before the screen opens and reads it.
    environment_->rateUpdate = false;
    auto settings = open();
    ASSERT_TRUE(settings);

    EXPECT_EQ(settings->title(), text("AdvancedCellTitle"));
    EXPECT_EQ(rowIdentifiers(*settings),
              (std::vector<std::string>{"settings.profile", "settings.notify", "settings.repeat",
                                        "settings.decimal", "settings.updateCurrency"}));
    EXPECT_EQ(settings->tableView()->numberOfRowsInSection(0), 5);
    EXPECT_EQ(title(settings->profileCell()), text("ProfileSettingsCellTitle"));
    ASSERT_TRUE(settings->profileCell()->detailLabel);
    EXPECT_EQ(settings->profileCell()->detailLabel->text(), "Household");
    EXPECT_EQ(title(settings->notifyCell()), text("TransactionReminders"));
    // The test stores no reminder setting, so this is the default: the value 3, which belongs to
    // the one-day text.
    EXPECT_EQ(detail(settings->notifyCell()), text("NotifiedSettings1Day"));
    // A literal on purpose: comparing with the plain lookup would miss the change of letter case
    // done by repeatTitle.
    EXPECT_EQ(title(settings->repeatTransactionsCell()), "Frequent entries");
    EXPECT_EQ(detail(settings->repeatTransactionsCell()), "2");
    EXPECT_EQ(title(settings->decimalSettingsCell()), text("DecimalSettingsTitle"));
    // Only the budget display has its decimals on at the start. Other tests build on this when
    // they switch on reports and expect both names.
    EXPECT_EQ(detail(settings->decimalSettingsCell()), text("InOutcomePageTitle"));
    EXPECT_EQ(title(settings->updateCurrencyCell()), text("AutoUpdateCurrency"));
    ASSERT_TRUE(settings->updateCurrencyCell()->switchControl());
    EXPECT_FALSE(settings->updateCurrencyCell()->switchControl()->isOn());
    // Pushed on a phone: the tab bar hides and a themed back button pops the screen.
    EXPECT_TRUE(settings->hidesBottomBarWhenPushed());
    auto back = settings->navigationItem()->leftBarButtonItem();
    ASSERT_TRUE(back);
    ui::testing::tap(std::dynamic_pointer_cast<ui::BarButtonItem>(back));
    // The pop has to finish before the top of the stack is read.
    ui::testing::runUntilIdle();
    EXPECT_EQ(navigation_->topViewController(), more_);
}

TEST_F(SettingsViewControllerTest, TheOptionalRowsFollowTheSessionAndTheImageService) {
    addProfile("Household", "");
    struct Case {
        const char* name;
        std::optional<bool> signedInVerified;  // none: signed out
        bool sessionRegistered;
        std::optional<bool> imagesNeed;  // none: no image service registered
        std::vector<std::string> extraRows;
    };
    // The mailing-list row needs a registered session, a signed-in user and a verified one; the
    // first three cases each stop at a different one of these. The image row depends on its hook
    // alone, so the last two cases show the rows singly and together.
    const Case cases[] = {
        {"nothing registered", std::nullopt, false, std::nullopt, {}},
        {"signed out", std::nullopt, true, false, {}},
        {"not verified", false, true, std::nullopt, {}},
        {"verified", true, true, false, {"settings.maillist"}},
        {"images need it", std::nullopt, true, true, {"settings.imageProcessing"}},
        {"both", true, true, true, {"settings.maillist", "settings.imageProcessing"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The hooks outlive a case. Without the resets the session of "verified" would still be
        // there in "images need it", and the mailing-list row would turn up unexpectedly.
        SettingsScreenHooks::reset();
        BadgeHooks::reset();
        auto& hooks = SettingsScreenHooks::shared();
        if (c.sessionRegistered) {
            auto session = std::make_shared<testing::AccountSessionStandIn>();
            // With no value here the session exists but has no user, which is not the same as
            // having no session at all.
            if (c.signedInVerified) {
                session->signedIn =
                    std::make_shared<testing::CloudUserStandIn>(*c.signedInVerified);
            }
            BadgeHooks::shared().accountSession = session;
        }
        if (c.imagesNeed) {
            // The flag is copied into the lambda, since the hook stays set after this pass of the
            // loop ends.
            hooks.needForImageProcessing = [need = *c.imagesNeed] { return need; };
        }
        auto settings = open();
        ASSERT_TRUE(settings);
        std::vector<std::string> expected{"settings.profile", "settings.notify", "settings.repeat",
                                          "settings.decimal", "settings.updateCurrency"};
        // The optional rows follow the five fixed ones, the mailing list before the images,
        // whichever of them apply.
        expected.insert(expected.end(), c.extraRows.begin(), c.extraRows.end());
        EXPECT_EQ(rowIdentifiers(*settings), expected);
        // The table is asked as well as the row list, so a row that was described but not shown
        // would be noticed.
        EXPECT_EQ(settings->tableView()->numberOfRowsInSection(0),
                  static_cast<int64_t>(expected.size()));
        backToMenu();
    }
}

TEST_F(SettingsViewControllerTest, TheOptionalRowsAreDecidedWhenTheScreenLoads) {
    addProfile("Household", "");
    // Captured by reference below, so the hook's answer can change after the screen has loaded.
    bool need = false;
    SettingsScreenHooks::shared().needForImageProcessing = [&need] { return need; };
    auto settings = open();
    ASSERT_TRUE(settings);
    // Gives the decimal row somewhere to go. Leaving and coming back makes the screen show its
    // values again, which is the moment a row could wrongly appear.
    ScopedStandInSegue<ViewController> decimals(SettingsViewController::kDecimalSegue);
    tapRow("settings.decimal");
    // Flipped while the settings screen is covered, so that only the return could pick it up.
    need = true;
    navigation_->popViewControllerAnimated(false);
    ui::testing::runUntilIdle();
    // It must be the same screen that loaded while the answer was still false; a new one would
    // rightly have six rows.
    ASSERT_EQ(navigation_->topViewController(), settings);
    EXPECT_EQ(settings->cellArray().size(), 5u);
    EXPECT_EQ(settings->tableView()->numberOfRowsInSection(0), 5);
}

TEST_F(SettingsViewControllerTest, ALanguageChangeRelabelsTheRows) {
    addProfile("Household", "");
    auto settings = open();
    ASSERT_TRUE(settings);
    // Wrong texts are put in by hand, because the language itself does not change here: only a
    // real relabelling can bring the expected words back.
    settings->notifyCell()->titleLabel()->setText("stale");
    settings->setTitle("stale");
    // Changed without telling the screen, so the longer summary below shows that the notification
    // also makes the details read their stores again.
    AppWideSettings::setAlwaysDisplayDecimalFractionPartOnReports(true);
    fnd::NotificationCenter::defaultCenter().post(InterfaceLanguage::kChangeLanguageNotification);
    ui::testing::runUntilIdle();
    EXPECT_EQ(settings->title(), text("AdvancedCellTitle"));
    EXPECT_EQ(title(settings->notifyCell()), text("TransactionReminders"));
    EXPECT_EQ(detail(settings->decimalSettingsCell()),
              text("InOutcomePageTitle") + ", " + text("ReportsPageTitle"));
}

TEST_F(SettingsViewControllerTest, AThemeSwitchKeepsTheDetailsLight) {
    addProfile("Household", "");
    auto settings = open();
    ASSERT_TRUE(settings);
    // A copy of the current theme with two colours changed, so a difference after the switch comes
    // from these two. They sit in different tables of the theme: the tint among the named colours,
    // the light detail colour among the others.
    auto next = theme().current();
    next.namedColors["tintColor"] = cg::Color(0.6, 0.1, 0.1, 1);
    next.colors["budgetLightTextColor"] = cg::Color(0.7, 0.7, 0.7, 1);
    // The theme must be known under its name before it can be switched to.
    theme().setTheme("theme_5", next);
    theme().switchToTheme("theme_5");
    ui::testing::runUntilIdle();
    const cg::Color light(0.7, 0.7, 0.7, 1);
    ASSERT_TRUE(settings->profileCell()->detailLabel);
    EXPECT_EQ(settings->profileCell()->detailLabel->textColor(), light);
    EXPECT_EQ(settings->notifyCell()->detailLabel()->textColor(), light);
    EXPECT_EQ(settings->repeatTransactionsCell()->detailLabel()->textColor(), light);
    // The profile title follows the tint while its detail follows the light colour, so the two are
    // not mixed up within one cell.
    EXPECT_EQ(settings->profileCell()->titleLabel()->textColor(), cg::Color(0.6, 0.1, 0.1, 1));
}

// Each row keeps its own cell through the reloads of a theme switch and a language change, and
// with it its look: the details of the profile, reminder and repeat rows are light, and the
// decimal row's cell never takes that colour as its own.
TEST_F(SettingsViewControllerTest, EachRowKeepsItsCellAndLookThroughReloads) {
    addProfile("Household", "");
    auto settings = open();
    ASSERT_TRUE(settings);
    // Keeps the pointers as they are before any reload. The later comparison is by identity, so a
    // new cell with equal contents would still fail.
    const auto cells = settings->cellArray();
    ASSERT_EQ(cells.size(), 5u);
    auto next = theme().current();
    const cg::Color light(0.7, 0.7, 0.7, 1);
    next.colors["budgetLightTextColor"] = light;
    theme().setTheme("theme_5", next);
    // Both changes act on the same open screen, one after the other: the language change runs with
    // the new theme in place, so the light colour must survive it too.
    for (const char* change : {"theme", "language"}) {
        SCOPED_TRACE(change);
        if (std::string(change) == "theme") {
            theme().switchToTheme("theme_5");
        } else {
            fnd::NotificationCenter::defaultCenter().post(
                InterfaceLanguage::kChangeLanguageNotification);
        }
        ui::testing::runUntilIdle();
        EXPECT_EQ(settings->cellArray(), cells);
        for (int64_t row = 0; row < 5; ++row) {
            // The table has to hand out the very cell the row holds. Were they to differ, the
            // accessors would describe a cell that is not on the screen.
            EXPECT_EQ(settings->tableView()->cellForRowAtIndexPath({0, row}), cells[size_t(row)]);
            // The rows that open something show the kit cell's own indicator.
            EXPECT_EQ(cells[size_t(row)]->accessoryView() != nullptr, row < 4) << row;
        }
        EXPECT_EQ(settings->profileCell()->detailLabel->textColor(), light);
        EXPECT_EQ(settings->notifyCell()->detailLabel()->textColor(), light);
        EXPECT_EQ(settings->repeatTransactionsCell()->detailLabel()->textColor(), light);
        // Also holds when the decimal cell has no detail colour of its own; what must not happen
        // is that it carries the light one.
        EXPECT_NE(settings->decimalSettingsCell()->detailTextColor(), std::optional(light));
    }
}

// MARK: the decimal row

TEST_F(SettingsViewControllerTest, TheDecimalRowNamesTheDisplaysThatShowDecimals) {
    addProfile("Household", "");
    struct Case {
        bool transactions, accounts, budget, reports;
        std::string expected;
    };
    // With the four displays on, the row shows this one word instead of four names. The other
    // expected texts keep the order transactions, accounts, budget, reports, so accounts and
    // reports alone give the two names joined by a comma.
    const std::string all = text("FiltrTypeAllTitle");
    const std::string none = text(SettingsViewController::kDecimalNoneKey);
    const std::string transactions = text("TransactionsPageTitle");
    const std::string accounts = text("HelpPageTitle3");
    const std::string budget = text("InOutcomePageTitle");
    const std::string reports = text("ReportsPageTitle");
    const Case cases[] = {
        {true, true, true, true, all},
        {false, true, false, true, accounts + ", " + reports},
        {false, false, false, false, none},
        {true, false, false, false, transactions},
        {true, true, true, false, transactions + ", " + accounts + ", " + budget},
        {false, false, true, true, budget + ", " + reports},
        {true, false, false, true, transactions + ", " + reports},
    };
    // Makes sure the key has a translation. A lookup that gave back the key itself would otherwise
    // pass the comparisons below.
    EXPECT_NE(none, SettingsViewController::kDecimalNoneKey);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // The four settings are written in every case, so nothing carries over from the case
        // before.
        AppWideSettings::setAlwaysDisplayDecimalFractionPartForTransaction(c.transactions);
        AppWideSettings::setAlwaysDisplayDecimalFractionPartOnBalance(c.accounts);
        AppWideSettings::setAlwaysDisplayDecimalFractionPartOnBudget(c.budget);
        AppWideSettings::setAlwaysDisplayDecimalFractionPartOnReports(c.reports);
        EXPECT_EQ(SettingsViewController::decimalSummary(), c.expected);
        // A new screen for each case: the summary function was checked just above, and this shows
        // that the row uses it.
        auto settings = open();
        ASSERT_TRUE(settings);
        EXPECT_EQ(detail(settings->decimalSettingsCell()), c.expected);
        backToMenu();
    }
}

TEST_F(SettingsViewControllerTest, TheDecimalRowOpensTheDecimalsScreenAndRereadsOnReturn) {
    addProfile("Household", "");
    ScopedStandInSegue<ViewController> decimals(SettingsViewController::kDecimalSegue);
    auto settings = open();
    ASSERT_TRUE(settings);
    tapRow("settings.decimal");
    ASSERT_NE(navigation_->topViewController(), settings);
    // Changed behind the settings screen's back, as the real decimals screen would do it. The row
    // must pick it up when it shows again, without a notification.
    AppWideSettings::setAlwaysDisplayDecimalFractionPartOnReports(true);
    navigation_->popViewControllerAnimated(false);
    ui::testing::runUntilIdle();
    EXPECT_EQ(detail(settings->decimalSettingsCell()),
              text("InOutcomePageTitle") + ", " + text("ReportsPageTitle"));
}

// MARK: the reminder list

TEST_F(SettingsViewControllerTest, TheReminderListMarksTheStoredSetting) {
    addProfile("Household", "");
    struct Case {
        std::optional<int64_t> stored;  // none: the default
        std::vector<size_t> marked;
    };
    // The values fall as the rows go down: 4 is row 1, 3 is row 2 and 0 is row 5, with -1 in row
    // 0. A 9 matches no choice and marks nothing. The default has to be the first case, because
    // the later ones store a value that is not cleared again.
    const Case cases[] = {
        {std::nullopt, {2}}, {3, {2}}, {-1, {0}}, {4, {1}}, {0, {5}}, {9, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? std::to_string(*c.stored) : "default");
        if (c.stored) {
            AppWideSettings::setNotificationSettings(*c.stored);
        }
        ASSERT_TRUE(open());
        tapRow("settings.notify");
        auto choices = list();
        ASSERT_TRUE(choices);
        EXPECT_EQ(choices->title(), text("TransactionReminders"));
        // A single section, because this list is given no help text. The repeat list, which has
        // one, shows two.
        EXPECT_EQ(choices->tableView()->numberOfSections(), 1);
        ASSERT_EQ(choices->dataArray().size(), 6u);
        const char* keys[] = {"NotifiedSettingsNever", "NotifiedSettingsSameDay",
                              "NotifiedSettings1Day",  "NotifiedSettings3Day",
                              "NotifiedSettings5Day",  "NotifiedSettingsWeek"};
        for (size_t row = 0; row < 6; ++row) {
            EXPECT_EQ(choices->dataArray()[row].title, text(keys[row]));
        }
        EXPECT_EQ(markedRows(), c.marked);
        backToMenu();
    }
}

TEST_F(SettingsViewControllerTest, AReminderChoiceIsStoredAndShownOnReturn) {
    addProfile("Household", "");
    auto settings = open();
    ASSERT_TRUE(settings);
    tapRow("settings.notify");
    ASSERT_TRUE(list());
    // The number in the identifier is the row, not the stored value: row 0 is the choice "never",
    // which is stored as -1.
    tapRow("settings.choice.0");
    EXPECT_EQ(AppWideSettings::notificationSettings(), -1);
    // The outer value has to follow the choice too, not only the one the screen reads.
    EXPECT_EQ(AppWideSettings::outerNotificationSettings(), -1);
    // Picking a choice closes the list by itself; nothing here pops it.
    EXPECT_EQ(navigation_->topViewController(), settings);
    EXPECT_EQ(detail(settings->notifyCell()), text("NotifiedSettingsNever"));
}

// MARK: the repeat count

TEST_F(SettingsViewControllerTest, TheRepeatListMarksTheCountAndExplainsIt) {
    addProfile("Household", "");
    // Zero is a choice like the others and must mark the first row, not count as a missing value.
    AppWideSettings::setRepeatTransactionsCount(0);
    ASSERT_TRUE(open());
    tapRow("settings.repeat");
    auto choices = list();
    ASSERT_TRUE(choices);
    EXPECT_EQ(choices->title(), "Frequent entries");
    // The counts 0 to 7, both ends included, so here a row's number is also its count.
    ASSERT_EQ(choices->dataArray().size(), 8u);
    EXPECT_EQ(choices->dataArray()[0].title, text("RepeatSettings0"));
    EXPECT_EQ(choices->dataArray()[7].title, text("RepeatSettings7"));
    EXPECT_EQ(markedRows(), std::vector<size_t>{0});
    EXPECT_EQ(choices->tableView()->numberOfSections(), 2);
    ASSERT_TRUE(choices->footerLabel());
    EXPECT_EQ(choices->footerLabel()->text(), text("RepeatTransactionHelp"));
}

TEST_F(SettingsViewControllerTest, ARepeatCountReachesTheOpenProfileOnlyWhenItChanges) {
    auto profile = addProfile("Household", "");
    openDatabase(profile, 2);
    struct Case {
        const char* name;
        int64_t stored;
        int32_t profileCount;
        int64_t choice;
        // The open profile closes while the list is open.
        bool closesFirst;
        // How many change notifications the tap may cause.
        size_t posts;
    };
    // A notification goes out only when the open profile's own count changes. With 2 stored, 6 in
    // the profile and 6 chosen, the app-wide count moves from 2 to 6 but the profile stays as it
    // is, so nothing is posted.
    const Case cases[] = {
        {"the current count again", 2, 2, 2, false, 0},
        {"another count", 2, 2, 5, false, 1},
        {"none", 3, 3, 0, false, 1},
        {"the profile holds the choice already", 2, 6, 6, false, 0},
        {"the profile closed meanwhile", 2, 2, 4, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opens the profile again, since a case with closesFirst takes the database away and the
        // cases share one account list.
        accounts_->setDataProvider(database_);
        database_->setRepeatTransactionsCount(c.profileCount);
        AppWideSettings::setRepeatTransactionsCount(c.stored);
        auto settings = open();
        ASSERT_TRUE(settings);
        tapRow("settings.repeat");
        ASSERT_TRUE(list());
        // The list is already open at this point, so the choice is still stored app-wide, but
        // there is no open profile left to pass it to.
        if (c.closesFirst) {
            accounts_->setDataProvider(nullptr);
        }
        // Made only after the setup, so that the counts written above are not recorded and just
        // the tap is measured.
        ui::testing::NotificationRecorder posted(
            {AppWideSettings::kChangeRepeatTransactionCountNotification});
        tapRow("settings.choice." + std::to_string(c.choice));
        EXPECT_EQ(AppWideSettings::repeatTransactionsCount(), c.choice);
        EXPECT_EQ(AppWideSettings::outerRepeatTransactionsCount(), c.choice);
        EXPECT_EQ(posted.notifications().size(), c.posts);
        // With the profile closed first, the database must keep its old count: 2 stays 2 although
        // 4 was chosen.
        EXPECT_EQ(database_->repeatTransactionsCount(),
                  c.closesFirst ? c.profileCount : static_cast<int32_t>(c.choice));
        EXPECT_EQ(navigation_->topViewController(), settings);
        // Compared with the store's own name for the count, so the row must have read its value
        // again after the list closed.
        EXPECT_EQ(detail(settings->repeatTransactionsCell()),
                  AppWideSettings::repeatTransactionCountName());
        backToMenu();
    }
}

TEST_F(SettingsViewControllerTest, AChoiceWithoutAValueChangesNothing) {
    auto profile = addProfile("Household", "");
    // The database starts with a count of 2, which the end of the test expects to find untouched.
    openDatabase(profile, 2);
    AppWideSettings::setRepeatTransactionsCount(2);
    // 1 is not the default, so a fall back to the default would show as well as an overwrite.
    AppWideSettings::setNotificationSettings(1);
    ASSERT_TRUE(open());
    // Listens for both settings, and only from here on, so the values stored above do not count.
    ui::testing::NotificationRecorder posted(
        {AppWideSettings::kChangeRepeatTransactionCountNotification,
         AppWideSettings::kChangeNotificationDaysNotification});
    for (const char* row : {"settings.repeat", "settings.notify"}) {
        SCOPED_TRACE(row);
        tapRow(row);
        auto choices = list();
        ASSERT_TRUE(choices);
        ASSERT_TRUE(choices->selectHandler());
        // No row of either list carries a null value, so the handler is called directly.
        choices->selectHandler()(fnd::Value());
        // Calling the handler does not close the list as a tap on a row does, so it is popped by
        // hand before the next row is tapped.
        navigation_->popViewControllerAnimated(false);
        ui::testing::runUntilIdle();
    }
    EXPECT_EQ(AppWideSettings::repeatTransactionsCount(), 2);
    EXPECT_EQ(AppWideSettings::notificationSettings(), 1);
    EXPECT_EQ(database_->repeatTransactionsCount(), 2);
    EXPECT_TRUE(posted.notifications().empty());
}

// MARK: the rate-update switch

TEST_F(SettingsViewControllerTest, TheSwitchStoresEveryFlip) {
    addProfile("Household", "");
    auto settings = open();
    ASSERT_TRUE(settings);
    auto control = settings->updateCurrencyCell()->switchControl();
    ASSERT_TRUE(control);
    // The starting state matters for the order of the writes expected below.
    EXPECT_TRUE(control->isOn());
    ASSERT_TRUE(ui::testing::tap("settings.updateCurrency.switch"));
    ASSERT_TRUE(ui::testing::tap("settings.updateCurrency.switch"));
    ui::testing::runUntilIdle();
    // Two flips from on give off and then on. Both must be there, in this order: comparing only
    // the final state would miss a flip that was never written.
    EXPECT_EQ(environment_->writes, (std::vector<bool>{false, true}));
    EXPECT_TRUE(AppWideSettings::outerAutoUpdateCurrency());
    // The row itself opens nothing.
    tapRow("settings.updateCurrency");
    EXPECT_EQ(navigation_->topViewController(), settings);
}

// Without a registered environment the switch reads and writes the profile list's system
// record: a flip reaches the list's `service` row, where another provider reads it back. The
// shared profile list is process-wide, so this runs in a child process.
TEST_F(SettingsViewControllerTest, DISABLED_TheSwitchWritesTheProfileListsServiceRow) {
    // Takes away the environment the other tests write to, so that the switch falls back to the
    // profile list.
    SettingsEnvironment::setShared(nullptr);
    // Creates the provider shared by the whole process, which is why this body needs a process of
    // its own.
    auto shared = AccountDataProvider::initSharedProvider();
    ASSERT_TRUE(shared);
    addProfile("Household", "");
    auto settings = open();
    ASSERT_TRUE(settings);
    auto control = settings->updateCurrencyCell()->switchControl();
    ASSERT_TRUE(control);
    EXPECT_TRUE(control->isOn());
    ASSERT_TRUE(ui::testing::tap("settings.updateCurrency.switch"));
    ui::testing::runUntilIdle();
    EXPECT_FALSE(AppWideSettings::autoUpdateCurrency());
    // accounts_ is a different provider from the shared one. It reads the record afresh, so the
    // check sees what was written to the list and not a value held in memory.
    ASSERT_TRUE(accounts_->readSystemInfo());
    EXPECT_FALSE(accounts_->systemInfo()->autoUpdateCurrency());

    // Flipped back, to show that on is written as well as off.
    ASSERT_TRUE(ui::testing::tap("settings.updateCurrency.switch"));
    ui::testing::runUntilIdle();
    ASSERT_TRUE(accounts_->readSystemInfo());
    EXPECT_TRUE(accounts_->systemInfo()->autoUpdateCurrency());
}

TEST_F(SettingsViewControllerTest, TheSwitchWritesTheProfileListsServiceRow) {
    // The prefix DISABLED_ keeps the body out of a normal run, and this test starts it by name in
    // a child. The string must match the suite and test names exactly, so renaming either means
    // changing it too.
    fnd::testing::ChildTestProcess child(
        "SettingsViewControllerTest.DISABLED_TheSwitchWritesTheProfileListsServiceRow", {});
    EXPECT_TRUE(child.wait());
}

// MARK: the profile row

TEST_F(SettingsViewControllerTest, AnUnprotectedProfileOpensAtOnce) {
    auto profile = addProfile("Household", "");
    auto settings = open();
    ASSERT_TRUE(settings);
    // Before the profile screens register their segue the row opens nothing.
    tapRow("settings.profile");
    EXPECT_EQ(navigation_->topViewController(), settings);

    // From here on the segue exists, so the same tap that did nothing above must now open the
    // screen.
    ScopedStandInSegue<ProfileScreenStandIn> profileSegue(SettingsViewController::kProfileSegue);
    tapRow("settings.profile");
    // An empty password must not bring up anything to ask for it.
    EXPECT_FALSE(ui::testing::topPresentedViewController());
    auto screen = std::dynamic_pointer_cast<ProfileScreenStandIn>(navigation_->topViewController());
    ASSERT_TRUE(screen);
    ASSERT_TRUE(screen->profile);
    // Compares the primary keys, so what counts is that it is the same stored profile, not the
    // same object.
    EXPECT_EQ(screen->profile->primaryKey(), profile->primaryKey());
}

// A protected profile opens only once the lock's check of its password succeeded, and only
// while the screen that asked is still there; without a check nothing opens.
TEST_F(SettingsViewControllerTest, AProtectedProfileWaitsForThePasswordCheck) {
    // Registered from the start, so that a row which opens nothing below is held back by the
    // password check and not by a missing segue.
    ScopedStandInSegue<ProfileScreenStandIn> profileSegue(SettingsViewController::kProfileSegue);
    auto profile = addProfile("Household", "2580");
    auto settings = open();
    ASSERT_TRUE(settings);
    tapRow("settings.profile");
    EXPECT_EQ(navigation_->topViewController(), settings) << "no check registered";

    // Registers a check for the rest of the test. The tap made before it must not be caught up on,
    // so exactly one request is expected after the next tap.
    ScopedPasswordCheck password;
    tapRow("settings.profile");
    ASSERT_EQ(password.check->asked.size(), 1u);
    EXPECT_EQ(password.check->asked[0].first, profile);
    // The check is also told which screen is asking.
    EXPECT_EQ(password.check->asked[0].second, settings);
    EXPECT_EQ(navigation_->topViewController(), settings) << "before the right entry";
    // Runs the success step that the screen handed over with its request.
    password.check->succeed();
    ui::testing::runUntilIdle();
    auto screen = std::dynamic_pointer_cast<ProfileScreenStandIn>(navigation_->topViewController());
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->profile, profile);

    // The settings screen left before the entry: the late success opens nothing.
    backToMenu();
    // The assignment lets go of the first screen, and a second one makes the next request.
    settings = open();
    ASSERT_TRUE(settings);
    tapRow("settings.profile");
    ASSERT_EQ(password.check->asked.size(), 2u);
    // Watches the screen without keeping it alive, so the test can tell when it is really gone.
    std::weak_ptr<SettingsViewController> asking = settings;
    // The recorded request holds a strong pointer to the screen, as do the local variable, the
    // stack and the record of pushes. Each has to let go before the screen can end.
    password.check->asked.clear();
    settings.reset();
    backToMenu();
    navigation_->pushes.clear();
    // What follows depends on this: if something still held the screen, the late success would
    // rightly open the profile, and the guard would not be tested.
    ASSERT_FALSE(asking.lock()) << "the screen is gone";
    password.check->succeed();
    ui::testing::runUntilIdle();
    // The late answer must leave the menu on top.
    EXPECT_EQ(navigation_->topViewController(), more_);
}

// MARK: the mailing list, analytics and recompression

TEST_F(SettingsViewControllerTest, TheMailingListAndAnalyticsScreensGetAModelTheyDelegate) {
    addProfile("Household", "");
    auto session = std::make_shared<testing::AccountSessionStandIn>();
    session->signedIn = std::make_shared<testing::CloudUserStandIn>(true);
    // Set before the screen opens, because the mailing-list row is decided while the view loads.
    BadgeHooks::shared().accountSession = session;
    auto& hooks = SettingsScreenHooks::shared();
    auto settings = open();
    ASSERT_TRUE(settings);
    // Without the privacy library the row opens nothing.
    tapRow("settings.maillist");
    EXPECT_EQ(navigation_->topViewController(), settings);

    ScopedStandInSegue<ViewModelScreenStandIn> maillist(SettingsViewController::kMaillistSegue);
    ScopedStandInSegue<ViewModelScreenStandIn> analytics(SettingsViewController::kAnalyticsSegue);
    // A destination without a model maker gets no model.
    tapRow("settings.maillist");
    auto screen =
        std::dynamic_pointer_cast<ViewModelScreenStandIn>(navigation_->topViewController());
    ASSERT_TRUE(screen);
    // The screen still opens; it is only the model that is left out.
    EXPECT_FALSE(screen->viewModel);
    navigation_->popViewControllerAnimated(false);
    ui::testing::runUntilIdle();

    int maillistModels = 0;
    int analyticsModels = 0;
    // Registered while the settings screen is already open: the makers are looked up at the moment
    // of the segue, not at load.
    hooks.makeMaillistSettingsViewModel = [&] {
        ++maillistModels;
        return std::make_shared<OVViewModel>();
    };
    hooks.makeAnalyticsSettingsViewModel = [&] {
        ++analyticsModels;
        return std::make_shared<OVViewModel>();
    };
    tapRow("settings.maillist");
    screen = std::dynamic_pointer_cast<ViewModelScreenStandIn>(navigation_->topViewController());
    ASSERT_TRUE(screen && screen->viewModel);
    // The model must report to the screen that was opened, not to the settings screen. The cast
    // brings both sides to the same pointer type for the comparison.
    EXPECT_EQ(screen->viewModel->uiDelegate(),
              std::static_pointer_cast<BaseViewModelUIDelegate>(screen));
    EXPECT_EQ(maillistModels, 1);
    EXPECT_EQ(analyticsModels, 0);
    navigation_->popViewControllerAnimated(false);
    ui::testing::runUntilIdle();

    // The table has no row for analytics, so the segue is performed directly.
    ASSERT_TRUE(
        settings->performSegueWithIdentifier(SettingsViewController::kAnalyticsSegue, nullptr));
    ui::testing::runUntilIdle();
    screen = std::dynamic_pointer_cast<ViewModelScreenStandIn>(navigation_->topViewController());
    ASSERT_TRUE(screen && screen->viewModel);
    EXPECT_EQ(screen->viewModel->uiDelegate(),
              std::static_pointer_cast<BaseViewModelUIDelegate>(screen));
    EXPECT_EQ(analyticsModels, 1);
}

TEST_F(SettingsViewControllerTest, TheRecompressionRowPushesTheProgressScreen) {
    addProfile("Household", "");
    // Has to be in place before the screen opens, or the row would not be there to tap.
    SettingsScreenHooks::shared().needForImageProcessing = [] { return true; };
    auto settings = open();
    ASSERT_TRUE(settings);
    // Before the transaction editor registers its screen the row opens nothing.
    navigation_->pushes.clear();
    tapRow("settings.imageProcessing");
    EXPECT_TRUE(navigation_->pushes.empty());

    // Keeps the controller the factory makes, so that the one pushed can be compared with it by
    // identity.
    std::shared_ptr<ui::ViewController> progress;
    ControllerRegistry::add(kImageProcessingControllerID, [&progress] {
        progress = ui::create<ViewController>();
        return progress;
    });
    tapRow("settings.imageProcessing");
    // The factory refers to a local variable, so it is taken out again as soon as the tap has used
    // it.
    ControllerRegistry::remove(kImageProcessingControllerID);
    ASSERT_TRUE(progress);
    // One push for one tap.
    ASSERT_EQ(navigation_->pushes.size(), 1u);
    EXPECT_EQ(navigation_->pushes[0].first, progress);
    EXPECT_TRUE(navigation_->pushes[0].second);
    EXPECT_EQ(navigation_->topViewController(), progress);
}

// MARK: registration and the tablet

TEST_F(SettingsViewControllerTest, TheTabletMakesTheScreenByIdentifierAndKeepsItsTabBar) {
    struct Case {
        const char* name;
        ui::Environment environment;
        bool hidesTabBar;
    };
    const Case cases[] = {
        {"phone", ui::Environment::phone(), true},
        {"tablet", ui::Environment::pad(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the screen is made, so that the screen and the list made from it both belong
        // to this device.
        setEnvironment(c.environment);
        auto made = ControllerRegistry::instantiate(SettingsViewController::kStoryboardIdentifier);
        auto settings = std::dynamic_pointer_cast<SettingsViewController>(made);
        ASSERT_TRUE(settings);
        // The screen asks to hide the tab bar on a phone only, so the device alone makes the
        // difference between the cases.
        EXPECT_EQ(settings->hidesBottomBarWhenPushed(), c.hidesTabBar);
        // Makes the segue without performing it. That is enough to get the list it leads to, and
        // nothing has to be on a stack.
        auto segue = ui::Segues::make(SettingsViewController::kNotifySegue, settings);
        ASSERT_TRUE(segue);
        auto choices = std::dynamic_pointer_cast<DetailSettingsViewController>(
            segue->destinationViewController());
        ASSERT_TRUE(choices);
        EXPECT_EQ(choices->hidesBottomBarWhenPushed(), c.hidesTabBar);
    }
    // Alone in its stack (the tablet's side column) the screen has no back button.
    auto settings = std::dynamic_pointer_cast<SettingsViewController>(
        ControllerRegistry::instantiate(SettingsViewController::kStoryboardIdentifier));
    ASSERT_TRUE(settings);
    // The screen is not opened by the fixture here, so it gets the test's account list by hand,
    // before its view loads and the profile row asks for a name. Otherwise it would turn to the
    // shared provider.
    settings->setAccountsProvider(accounts_);
    // The screen is the root of its own stack here, so there is nothing below it to go back to.
    window_->setRootViewController(ui::create<ui::NavigationController>(settings));
    ui::testing::runUntilIdle();
    EXPECT_FALSE(settings->navigationItem()->leftBarButtonItem());
    // No profile was added in this test, and the profile row is there all the same: the fixed rows
    // do not depend on one.
    EXPECT_EQ(settings->cellArray().size(), 5u);
}

// MARK: rendering

class SettingsViewControllerRenderTest : public SettingsViewControllerTest {
protected:
    // Pictures need the fixture's measurer for drawing and the drawing colours. Both are set while
    // the fixture is built, before a test opens the screen.
    SettingsViewControllerRenderTest() : SettingsViewControllerTest(Measurer::Drawing) {
        useSettingsDrawingColors();
    }
    void render(const std::string& name) {
        // The table's background is clear, so what lies behind it becomes part of the picture.
        navigation_->view()->setBackgroundColor(cg::Color::white());
        // Settles pending layout first; the picture shows the window as it stands at the call.
        window_->layoutIfNeeded();
        auto image = ui::Renderer::imageOfView(*window_, 1, true);
        // Leaves only this helper when it fails, so the calling test goes on with its own checks.
        ASSERT_TRUE(image);
        // The picture is written for looking at and is not compared with a stored one. The checks
        // on colours are in the tests themselves.
        const auto out = std::filesystem::path(ORVANE_TEST_OUTPUT_DIR) / (name + ".png");
        std::filesystem::create_directories(out.parent_path());
        (void)fnd::FileManager::defaultManager().createFile(out, image->pngData());
    }
};

TEST_F(SettingsViewControllerRenderTest, BothScreensOnAPhone) {
    addProfile("Household", "");
    auto session = std::make_shared<testing::AccountSessionStandIn>();
    // A verified user, together with the image hook below, brings in both optional rows, so the
    // picture shows all seven.
    session->signedIn = std::make_shared<testing::CloudUserStandIn>(true);
    BadgeHooks::shared().accountSession = session;
    SettingsScreenHooks::shared().needForImageProcessing = [] { return true; };
    AppWideSettings::setAlwaysDisplayDecimalFractionPartOnBalance(true);
    AppWideSettings::setAlwaysDisplayDecimalFractionPartOnReports(true);
    auto settings = open();
    ASSERT_TRUE(settings);
    render("SettingsScreen");
    // The details are light, the profile's title takes the theme's tint.
    const cg::Color light = UIColorOrvane::budgetLightTextColor();
    ASSERT_TRUE(settings->profileCell()->detailLabel);
    EXPECT_EQ(settings->profileCell()->detailLabel->textColor(), light);
    EXPECT_EQ(settings->notifyCell()->detailLabel()->textColor(), light);
    EXPECT_EQ(settings->repeatTransactionsCell()->detailLabel()->textColor(), light);
    EXPECT_EQ(settings->profileCell()->titleLabel()->textColor(), *UIColorOrvane::tintColor());
    // Takes the list for the second picture, with the help text under its choices.
    tapRow("settings.repeat");
    ASSERT_TRUE(list());
    render("SettingsRepeatList");
}

// The profile row's cell is a swipe row with no buttons under it: it lies on
// the screen's background as the rows under it do, not on a panel of the
// theme's surface. Read from the picture, beside each row's texts.
TEST_F(SettingsViewControllerRenderTest, TheProfileRowLiesOnTheSameBackgroundAsTheOtherRows) {
    addProfile("Household", "");
    auto settings = open();
    ASSERT_TRUE(settings);
    // An unusual colour, so that it can be told from a white panel. It shows through the rows
    // because the table itself is clear.
    const cg::Color backdrop(0.2, 0.35, 0.3, 1);
    navigation_->view()->setBackgroundColor(backdrop);
    window_->layoutIfNeeded();
    auto image = ui::Renderer::imageOfView(*window_, 1, true);
    ASSERT_TRUE(image);
    auto pixelBeside = [&](const std::shared_ptr<ui::TableViewCell>& cell) {
        // The picture is of the whole window, so the cell's frame is brought into window
        // coordinates. At scale 1 a point is also a pixel.
        const fnd::Rect frame = cell->convertRectToView(cell->bounds(), window_.get());
        // The spot should lie between the title and the detail. A cell at x 0, 320 wide and 44
        // high, is read at x 192 and 22 below its top; text reaching that far would spoil the
        // comparison.
        return image->pixelAt(int(frame.origin.x + frame.size.width * 0.6),
                              int(frame.origin.y + frame.size.height / 2));
    };
    ASSERT_TRUE(settings->profileCell());
    ASSERT_TRUE(settings->notifyCell());
    const cg::Pixel profile = pixelBeside(settings->profileCell());
    const cg::Pixel notify = pixelBeside(settings->notifyCell());
    // Compares red, green and blue only and leaves the alpha out.
    EXPECT_EQ(std::tuple(profile.red, profile.green, profile.blue),
              std::tuple(notify.red, notify.green, notify.blue));
    // Equal colours alone would also result if both rows lay on white panels, so white is ruled
    // out separately.
    EXPECT_NE(std::tuple(profile.red, profile.green, profile.blue),
              std::tuple(uint8_t(255), uint8_t(255), uint8_t(255)));
}

}  // namespace
}  // namespace orv
