/*
 * Drives the password reset form through its own controls and checks what becomes of the profile,
 * the alerts, the attempt counters and the delegate. The fixture writes a SQLite ledger for a
 * profile, shows the form over a window and types a proof: account name, amount and date. A test
 * then resets and reads the alert that follows. The window, root and navigation controller are
 * shared by the helpers, so a form has to be on screen before its controls are typed into or
 * tapped. Work the form puts off, such as a picker's closing animation, runs when a test idles the
 * loop, which lets it look at the state in between.
 */
#include "app/shell/app/lock/ForgotPasswordViewController.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/shell/app/lock/AuthViewController.h"
#include "app/shell/app/lock/ForgotAmountTextFieldCell.h"
#include "app/shell/app/lock/ForgotPasswordScreen.h"
#include "app/shell/app/lock/PasswordAttemptLimiter.h"
#include "app/shell/app/lock/PasswordView.h"
#include "app/shell/app/testing/LockTestFixture.h"
#include "app/core/storage/DatabaseTemplate.h"
#include "app/kit/uikit/cells/ButtonCell.h"
#include "app/kit/uikit/cells/TextFieldCell.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/pickers/CustomDatePicker.h"
#include "app/kit/uikit/pickers/SelectCell.h"
#include "app/kit/uikit/pickers/UIKitPickers.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/foundation/Clock.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/FloatingLabelTextField.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// Expected texts are looked up by key, so the assertions hold no wording of their own.
std::string forgotText(const std::string& key) {
    return InterfaceLanguage::localizedString(key);
}

// The delegate with the tablet's container: the container and the controller behind it can be
// set, and closing the password screen forgets them.
class TabletAuthDelegate : public testing::RecordingAuthDelegate {
public:
    // Null until a test assigns a container, so the phone tests run with nothing around the lock.
    std::shared_ptr<ui::ViewController> backAuthViewController() override { return container; }
    std::shared_ptr<ui::ViewController> backBackgroundViewController() override {
        return background;
    }
    // The base class handles the call first, as for any delegate; then both references are
    // dropped. A null `container` afterwards therefore shows that closing was reported here.
    void authNavigationControllerDidClose() override {
        RecordingAuthDelegate::authNavigationControllerDidClose();
        container.reset();
        background.reset();
    }

    std::shared_ptr<ui::ViewController> container;
    std::shared_ptr<ui::ViewController> background;
};

// One row of the ledger: an amount on a date in an account, of a type, maybe tied to a plan.
struct LedgerRow {
    // Initialisers in the tests follow this field order: {4.5, noon, 2} is a sum, a date and a
    // type, with no plan and the Cash Wallet account.
    double sum = 4.5;
    // Seconds since 1970, as `dayStart()` and `nextDay()` return them.
    double date = 0;
    // The proof table calls 1 an income and 2 a transfer; 0 is the other type it accepts.
    int type = 0;
    // Empty means tied to no plan; it is written as an empty string, not as NULL.
    std::string plan;
    // "Savings" goes to account B2, and any other name to B1.
    std::string account = "Cash Wallet";
};

class ForgotPasswordTest : public testing::LockTest {
protected:
    // Members are initialised before this body runs, so `tablet_` already holds the delegate that
    // is shared here. Derived fixtures choose another measurer or device through the two
    // parameters.
    explicit ForgotPasswordTest(Measurer measurer = Measurer::FixedWidth,
                                const ui::Environment& environment = ui::Environment::phone())
        : LockTest(measurer, environment) {
        UIKitPickers::registerServices();
        AuthApplicationDelegate::setShared(tablet_);
        // A fixed day cut back to its start, so an offset such as 12 * 3600 means noon of that day
        // whenever the tests run.
        day_ = OVDateBounds::startOfDay(fnd::Date(1700000000));
    }

    double dayStart() const { return day_.timeIntervalSince1970(); }
    // Asked of OVDateBounds instead of adding 86400, so that a day of 23 or 25 hours would still
    // end at the right second.
    double nextDay() const { return OVDateBounds::startOfNextDay(day_).timeIntervalSince1970(); }

    // Has to name the place where the form looks for the profile's ledger, or the accepted cases
    // would find no transaction.
    static fs::path databasePath(const UserAccountPtr& profile) {
        return fnd::Sandbox::documents() / ("." + profile->primaryKey()) / "database.sql";
    }

    // The profile's own database, made from the bundled template, holding `rows`.
    static void writeLedger(const UserAccountPtr& profile, const std::vector<LedgerRow>& rows) {
        const fs::path path = databasePath(profile);
        // Clears away a ledger from an earlier call, so the template is laid into an empty
        // directory and keys such as 'B1' and 'T1' are free.
        fs::remove_all(path.parent_path());
        fs::create_directories(path.parent_path());
        // A failed ASSERT leaves just this helper; the calling test carries on and has to show the
        // failure in its own checks.
        ASSERT_TRUE(DatabaseTemplate::createDatabaseFromResource("database", path).ok());
        std::ostringstream sql;
        // 17 significant digits carry a double through text unchanged. With the stream's default
        // of 6, a date of 1700000000 would be written as 1.7e+09 and every time near it would be
        // rounded off its day.
        sql.precision(17);
        // Both accounts are in each ledger, so typing "Savings" names an account that exists, and
        // its refusal is about where the transaction is.
        sql << "INSERT INTO balance (primaryKey, name) VALUES ('B1', 'Cash Wallet'), "
               "('B2', 'Savings');";
        int number = 0;
        for (const LedgerRow& row : rows) {
            // The counter rises before it is written, so the keys run T1, T2 and on, in the order
            // of `rows`.
            sql << "INSERT INTO transactions (primaryKey, sum, date, transactionType, "
                   "cashFlowPrimaryKey, planPrimaryKey) VALUES ('T"
                << ++number << "', " << row.sum << ", " << row.date << ", " << row.type << ", '"
                << (row.account == "Savings" ? "B2" : "B1") << "', '" << row.plan << "');";
        }
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql.str().c_str(), nullptr, nullptr, &error), SQLITE_OK)
            << (error ? error : "");
        // `error` stays null when the script succeeds, and sqlite3_free accepts null, so no check
        // is needed.
        sqlite3_free(error);
        sqlite3_close(db);
    }

    // The form as the password screen shows it: made by its identifier, configured through
    // ForgotPasswordScreen and pushed onto a navigation controller presented over the window.
    std::shared_ptr<ForgotPasswordViewController> showForm(const UserAccountPtr& profile,
                                                           std::function<void()> handler = {}) {
        // Each call starts on a new window and root, which lets a loop show a form for one profile
        // after another.
        makeWindow();
        auto made =
            ControllerRegistry::instantiate(ForgotPasswordViewController::kStoryboardIdentifier);
        // Both casts look at the same object: the form for the test's own calls, the
        // ForgotPasswordScreen interface for the setup a caller outside the form would use.
        auto form = std::dynamic_pointer_cast<ForgotPasswordViewController>(made);
        auto screen = std::dynamic_pointer_cast<ForgotPasswordScreen>(made);
        // ASSERT needs a void function, so the failure is recorded with EXPECT and a null form
        // returned, which the tests then assert on.
        EXPECT_TRUE(form && screen);
        if (!form || !screen) {
            return nullptr;
        }
        screen->setAccount(profile);
        // Tests that reset a password through this helper pass a handler; the ones that look at
        // rows, keypad or drawing leave it empty.
        screen->setResetHandler(std::move(handler));
        form->setAccountsProvider(accounts_);
        // The password screen below the form is one of the application's screens.
        navigation_ = ui::create<ui::NavigationController>(ui::create<ViewController>());
        navigation_->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
        root_->presentViewController(navigation_, false, nullptr);
        // Lets the presentation settle first, so the push does not fall in the middle of it.
        ui::testing::runUntilIdle();
        navigation_->pushViewController(form, false);
        ui::testing::runUntilIdle();
        return form;
    }

    void makeWindow() {
        window_ = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 812));
        root_ = ui::create<ui::ViewController>();
        window_->setRootViewController(root_);
        window_->makeKeyAndVisible();
        shell().setWindow(window_);
    }

    // Types the proof into the form: the amount on a hardware keyboard into the amount row
    // (three decimal places, so that amounts just inside and outside the match show), closed
    // with the keypad's done key; the date goes in through the date row.
    static void fill(const std::shared_ptr<ForgotPasswordViewController>& form,
                     const std::string& name, const std::string& amount,
                     std::optional<fnd::Date> date) {
        form->accountCell()->textField()->setText(name);
        // Typing continues a shown amount: each proof starts from nothing.
        form->amountCell()->setValue(0);
        form->amountCell()->setDecimalPlaces(3);
        ASSERT_TRUE(ui::testing::type("forgot.amount", amount));
        ASSERT_TRUE(ui::testing::tap("calc.11"));
        // With the keypad gone no field is being edited, so the date row and the reset button are
        // used from a quiet form.
        EXPECT_FALSE(form->amountCell()->textField()->isFirstResponder());
        // Without a date the row is left untouched, which the picker tests need: they start from a
        // form whose date was not chosen.
        if (date) {
            form->dateCell()->setDate(*date);
        }
    }

    // An empty result stands for no alert as well as for an alert without a message, so comparing
    // it with an expected text fails in both cases.
    static std::string alertMessage() {
        auto alert = ui::testing::presentedAlert();
        return alert && alert->message() ? *alert->message() : std::string();
    }

    // What the delegate should have recorded after the lock closed. The lists are compared whole,
    // so a missing, extra or swapped call fails.
    std::vector<std::string> closingCalls() const {
        return {"didAuthentication",   "hideBackImage",          "closed",
                "showUseiCloudIfNeed", "checkLocalNotification", "afterDidAuthentication"};
    }

    // The same object is shared through AuthApplicationDelegate, so the calls the form makes can
    // be read here.
    std::shared_ptr<TabletAuthDelegate> tablet_ = std::make_shared<TabletAuthDelegate>();
    fnd::Date day_;
    // These three keep the screen hierarchy alive after `showForm` has returned, since it hands
    // back only the form.
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::ViewController> root_;
    std::shared_ptr<ui::NavigationController> navigation_;
};

// Each case gets its own profile and a ledger of a single row, so an acceptance can have come from
// that row alone. The typed date is `day_` throughout, and the row moves around it: dayStart() - 1
// and nextDay() are refused, dayStart() and nextDay() - 60 are accepted.
TEST_F(ForgotPasswordTest, ProofMatchesOnlyAnIncomeOrExpenseOfThatAmountOnThatDay) {
    struct Case {
        const char* name;
        LedgerRow row;
        std::string typedName;
        std::string typedAmount;
        bool accepted;
    };
    const double noon = dayStart() + 12 * 3600;
    // An amount matches up to 0.005 away, both ends included: against 10, both 10.005 and 9.995
    // pass, while 4.506 is 0.006 away from 4.5 and fails. Names are compared without case and
    // blanks but as a whole, so " CASHWALLET " is Cash Wallet and "cash" is not.
    const Case cases[] = {
        {"the same amount", {4.5, noon}, "Cash Wallet", "4.5", true},
        {"0.004 above", {4.5, noon}, "Cash Wallet", "4.504", true},
        {"0.004 below", {4.5, noon}, "Cash Wallet", "4.496", true},
        {"0.006 above", {4.5, noon}, "Cash Wallet", "4.506", false},
        {"0.006 below", {4.5, noon}, "Cash Wallet", "4.494", false},
        {"0.005 above, the end included", {10, noon}, "Cash Wallet", "10.005", true},
        {"0.005 below, the end included", {10, noon}, "Cash Wallet", "9.995", true},
        {"the day's first second", {4.5, dayStart()}, "Cash Wallet", "4.5", true},
        {"23:59 that day", {4.5, nextDay() - 60}, "Cash Wallet", "4.5", true},
        {"00:00 the next day", {4.5, nextDay()}, "Cash Wallet", "4.5", false},
        {"the day before", {4.5, dayStart() - 1}, "Cash Wallet", "4.5", false},
        {"an income", {4.5, noon, 1}, "Cash Wallet", "4.5", true},
        {"a transfer", {4.5, noon, 2}, "Cash Wallet", "4.5", false},
        {"tied to a plan", {4.5, noon, 0, "PLAN1"}, "Cash Wallet", "4.5", false},
        {"case and blanks aside", {4.5, noon}, "cash wallet", "4.5", true},
        {"blanks inside removed", {4.5, noon}, " CASHWALLET ", "4.5", true},
        {"a part of the name", {4.5, noon}, "cash", "4.5", false},
        {"another account's name", {4.5, noon}, "Savings", "4.5", false},
        {"in another account", {4.5, noon, 0, "", "Savings"}, "Cash Wallet", "4.5", false},
        {"a comma for the point", {4.5, noon}, "Cash Wallet", "4,5", true},
        {"4.6 for 4.5", {4.5, noon}, "Cash Wallet", "4.6", false},
        {"no name", {4.5, noon}, "", "4.5", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto profile = addProfile(c.name, "1234");
        writeLedger(profile, {c.row});
        auto form = showForm(profile, [] {});
        ASSERT_TRUE(form);
        fill(form, c.typedName, c.typedAmount, day_);
        // Read before the tap, so the refused cases can show that the row kept its value through
        // the alert.
        const double typed = form->amountCell()->value();
        ASSERT_TRUE(ui::testing::tap("forgot.reset"));
        EXPECT_EQ(alertMessage(), forgotText(c.accepted ? "ForgotPasswordSuccessful"
                                                        : "ForgotMessageTransactionNotFound"));
        // Checked while the alert is still up: the password goes when the proof is accepted, not
        // when the alert is confirmed.
        EXPECT_EQ(profile->hasPassword(), !c.accepted);
        EXPECT_TRUE(ui::testing::tapAlertButton("forgot.ok"));
        // A refused proof leaves the form filled for another try.
        if (!c.accepted) {
            EXPECT_EQ(form->accountCell()->textField()->text(), c.typedName);
            EXPECT_EQ(form->amountCell()->value(), typed);
        }
        // Takes the navigation controller off this root before the next case builds a new window.
        root_->dismissViewControllerAnimated(false, nullptr);
        ui::testing::runUntilIdle();
    }
}

// One form serves all the cases while the file beneath it changes, so a tap has to cope with
// whatever is there at that moment. Three cases also stay below the fourth refusal, after which
// the form answers with a wait message instead, as RefusedResetsCountOnTheirOwnCounter shows.
TEST_F(ForgotPasswordTest, AnUnreadableOrMissingLedgerRefusesAndChangesNothing) {
    auto profile = addProfile("Home", "1234");
    auto form = showForm(profile, [] {});
    ASSERT_TRUE(form);
    const fs::path path = databasePath(profile);
    struct Case {
        const char* name;
        std::function<void()> prepare;
    };
    const Case cases[] = {
        {"no database file", [&] { fs::remove_all(path.parent_path()); }},
        {"a file that is no database",
         [&] {
             // The case before removed the directory, so it has to be made again before the text
             // can be written.
             fs::create_directories(path.parent_path());
             // The stream is a temporary: it closes at the end of the statement, so the text is on
             // disk before the form tries to read it.
             std::ofstream(path) << "not a database, only text of the right length........";
         }},
        {"a database without the tables",
         [&] {
             fs::remove_all(path.parent_path());
             fs::create_directories(path.parent_path());
             sqlite3* db = nullptr;
             ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
             // Opening alone would leave an empty file. One unrelated table makes it a real
             // database that still lacks the tables the proof is looked up in.
             sqlite3_exec(db, "CREATE TABLE other (x);", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        fill(form, "Cash Wallet", "4.5", day_);
        ASSERT_TRUE(ui::testing::tap("forgot.reset"));
        EXPECT_EQ(alertMessage(), forgotText("ForgotMessageTransactionNotFound"));
        EXPECT_TRUE(ui::testing::tapAlertButton("forgot.ok"));
        EXPECT_TRUE(profile->hasPassword());
        EXPECT_TRUE(profile->isLast());
        // The lock's own counter is left alone.
        EXPECT_EQ(PasswordAttemptLimiter(profile->primaryKey()).failureCount(), 0);
    }
}

TEST_F(ForgotPasswordTest, ResetBeforeOpeningThePickerFindsNothing) {
    auto profile = addProfile("Home", "1234");
    // Dated now and not on `day_`, because the picker will open on today and the transaction has
    // to be there.
    writeLedger(profile, {{4.5, fnd::Clock::current()->now().timeIntervalSince1970()}});
    auto form = showForm(profile, [] {});
    ASSERT_TRUE(form);
    // Name and amount are right and the date is missing, so the refusal can only come from the
    // unset date.
    fill(form, "Cash Wallet", "4.5", std::nullopt);
    ASSERT_FALSE(form->dateCell()->date());
    ASSERT_TRUE(ui::testing::tap("forgot.reset"));
    EXPECT_EQ(alertMessage(), forgotText("ForgotMessageTransactionNotFound"));
    EXPECT_TRUE(ui::testing::tapAlertButton("forgot.ok"));
    EXPECT_TRUE(profile->hasPassword());

    // Opening the picker starts it at today, where the transaction is.
    form->dateCell()->showPicker();
    ui::testing::runUntilIdle();
    ASSERT_TRUE(form->dateCell()->date());
    // Name and amount are still those typed before the refusal. The picker is open, so the check
    // waits for it to close, and the alert appears after the loop has run.
    form->resetButtonTap();
    ui::testing::runUntilIdle();
    EXPECT_EQ(alertMessage(), forgotText("ForgotPasswordSuccessful"));
    EXPECT_FALSE(profile->hasPassword());
}

// Follows one tap through its two halves. The tap sets `needReset` and starts closing the picker;
// the end of the animation clears the flag and runs the check. Looking at the form between the two
// shows that nothing was decided early.
TEST_F(ForgotPasswordTest, AResetTapWithThePickerOpenWaitsForItsClosingAnimation) {
    auto profile = addProfile("Home", "1234");
    writeLedger(profile, {{4.5, dayStart() + 60}});
    auto form = showForm(profile, [] {});
    ASSERT_TRUE(form);
    fill(form, "Cash Wallet", "4.5", std::nullopt);
    // Section 0, row 2 is the date row, after account and amount. Tapping it opens the picker
    // inside the row, which is why the row grows above kRowHeight.
    ASSERT_TRUE(ui::testing::tapRow(form->tableView(), ui::IndexPath{0, 2}));
    ASSERT_TRUE(form->dateCell()->isOpened());
    EXPECT_GT(form->tableViewHeightForRowAtIndexPath(*form->tableView(), ui::IndexPath{0, 2}),
              ForgotPasswordViewController::kRowHeight);
    // The user turns the wheels to the transaction's day.
    auto picker = form->dateCell()->datePicker();
    ASSERT_TRUE(picker);
    picker->setDate(day_);
    // Sent by hand after `setDate`, to stand for the user's turn of the wheels; the form's own
    // date is then checked to have followed.
    picker->sendActionsForControlEvents(ui::ControlEvent::ValueChanged);
    EXPECT_EQ(form->date(), day_);

    form->resetButtonTap();
    // The picker closes first; nothing is checked before its animation has ended.
    EXPECT_FALSE(form->dateCell()->isOpened());
    EXPECT_TRUE(form->needReset());
    EXPECT_FALSE(ui::testing::presentedAlert());
    EXPECT_TRUE(profile->hasPassword());

    ui::testing::runUntilIdle();
    EXPECT_FALSE(form->needReset());
    EXPECT_EQ(alertMessage(), forgotText("ForgotPasswordSuccessful"));
    EXPECT_FALSE(profile->hasPassword());
    // With the picker gone the row is back at its closed height.
    EXPECT_DOUBLE_EQ(
        *form->tableViewHeightForRowAtIndexPath(*form->tableView(), ui::IndexPath{0, 2}),
        ForgotPasswordViewController::kRowHeight);
}

// Going to a text field while the picker is open is put off in the same way as a reset. The form
// notes which field was wanted, closes the picker and gives that field the focus once the closing
// has ended.
TEST_F(ForgotPasswordTest, EditingAFieldWithThePickerOpenWaitsForItToClose) {
    auto profile = addProfile("Home", "1234");
    auto form = showForm(profile, [] {});
    ASSERT_TRUE(form);
    struct Case {
        const char* name;
        std::function<std::shared_ptr<ui::TextField>()> field;
        // Reads the flag that belongs to the field: `needSelectAccount` or `needSelectAmount`.
        std::function<bool()> waiting;
    };
    const Case cases[] = {
        {"account", [&] { return form->accountCell()->textField(); },
         [&] { return form->needSelectAccount(); }},
        {"amount", [&] { return form->amountCell()->textField(); },
         [&] { return form->needSelectAmount(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form->dateCell()->showPicker();
        ui::testing::runUntilIdle();
        ASSERT_TRUE(form->dateCell()->isOpened());
        auto field = c.field();
        // The focus request itself starts the closing: right after it the flag is up and the
        // picker already counts as closed, though its animation still has to run.
        field->becomeFirstResponder();
        EXPECT_TRUE(c.waiting());
        EXPECT_FALSE(form->dateCell()->isOpened());
        ui::testing::runUntilIdle();
        EXPECT_FALSE(c.waiting());
        EXPECT_TRUE(field->isFirstResponder());
        // Gives the focus back, so the next case opens the picker with no field being edited.
        field->resignFirstResponder();
    }
}

// Walks the whole way a locked-out user takes: wrong codes, the offer, the proof, the confirmed
// alert and the closed lock. No reset handler is set on this path, so the form has to close the
// lock itself through the delegate.
TEST_F(ForgotPasswordTest, AcceptedFromTheLogInScreenOpensTheProfileAndClosesTheLock) {
    auto profile = addProfile("Home", "1234");
    writeLedger(profile, {{4.5, dayStart() + 9 * 3600}});
    makeWindow();
    // This identifier answers a navigation controller with the log-in screen on top, so the screen
    // has to be taken out of it.
    auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(
        ControllerRegistry::instantiate(AuthViewController::kStoryboardIdentifier));
    ASSERT_TRUE(navigation);
    auto login = std::dynamic_pointer_cast<AuthViewController>(navigation->topViewController());
    ASSERT_TRUE(login);
    login->setAccountsProvider(accounts_);
    root_->presentViewController(navigation, false, nullptr);
    ui::testing::runUntilIdle();

    // Three wrong codes bring the offer; its button follows "ForgotPasswordSegue".
    for (int entry = 0; entry < 3; ++entry) {
        for (char digit : std::string("9999")) {
            ASSERT_TRUE(ui::testing::tap(std::string("keypad.") + digit));
        }
        // A full code is judged after this delay; advancing the clock lets each entry be refused
        // before the next digits arrive.
        ui::testing::advance(PasswordView::kValidationDelay);
    }
    ASSERT_TRUE(ui::testing::tapAlertButton("auth.reset"));
    auto form =
        std::dynamic_pointer_cast<ForgotPasswordViewController>(navigation->topViewController());
    ASSERT_TRUE(form);
    EXPECT_EQ(form->account(), profile);
    EXPECT_FALSE(navigation->isNavigationBarHidden());
    // The segue made this form and gave it just the profile, so the test's accounts provider has
    // to be set before the reset.
    form->setAccountsProvider(accounts_);

    fill(form, "cash wallet", "4.5", day_);
    ASSERT_TRUE(ui::testing::tap("forgot.reset"));
    EXPECT_EQ(alertMessage(), forgotText("ForgotPasswordSuccessful"));
    // The delegate hears nothing while the success alert is up; the closing steps belong to its
    // button.
    EXPECT_TRUE(tablet_->calls.empty());
    ASSERT_TRUE(ui::testing::tapAlertButton("forgot.ok"));

    EXPECT_TRUE(form->closing());
    EXPECT_EQ(tablet_->calls, closingCalls());
    EXPECT_FALSE(root_->presentedViewController());
    EXPECT_FALSE(profile->hasPassword());
    EXPECT_TRUE(profile->isLast());
    // Later starts find the profile without a password.
    auto later = AccountDataProvider::create();
    ASSERT_TRUE(later);
    auto reread = std::dynamic_pointer_cast<UserAccount>(later->lastAccount());
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->primaryKey(), profile->primaryKey());
    EXPECT_FALSE(reread->hasPassword());
    // Opened by this test alone, so it is closed here as well.
    later->closeDatabase();
}

// The counterpart of the log-in path: here a handler is set, so confirming the alert runs it once
// and leaves closing the screen to whoever set it.
TEST_F(ForgotPasswordTest, AcceptedFromThePasswordScreenOnlyRunsItsHandler) {
    // A second profile lets "Home" start out as not the last one, as asserted below, so that the
    // change to last can be seen.
    auto other = addProfile("Work", "");
    auto profile = addProfile("Home", "1234", true, true, false);
    ASSERT_FALSE(profile->isLast());
    writeLedger(profile, {{4.5, dayStart() + 60}});
    int handled = 0;
    auto form = showForm(profile, [&] { ++handled; });
    ASSERT_TRUE(form);
    fill(form, "Cash Wallet", "4.5", day_);
    ASSERT_TRUE(ui::testing::tap("forgot.reset"));
    ASSERT_TRUE(ui::testing::tapAlertButton("forgot.ok"));
    EXPECT_EQ(handled, 1);
    EXPECT_FALSE(form->closing());
    // The profile list made it the last one; the password screen closes itself through its
    // handler, so the form asks the delegate nothing.
    EXPECT_TRUE(profile->isLast());
    EXPECT_EQ(tablet_->calls, std::vector<std::string>{});
    // The navigation controller is still presented, because this test's handler counts and closes
    // nothing.
    EXPECT_TRUE(root_->presentedViewController());
    (void)other;
}

// The same fixture on a tablet, where the delegate can have a container around the password
// screen.
class ForgotPasswordTabletTest : public ForgotPasswordTest {
protected:
    ForgotPasswordTabletTest() : ForgotPasswordTest(Measurer::FixedWidth, ui::Environment::pad()) {}
};

// The form is finished directly, so the profile needs neither a password nor a ledger. With no
// handler set it takes the closing path, which here has to dismiss the delegate's container
// instead of the navigation controller alone.
TEST_F(ForgotPasswordTabletTest, TheContainerIsDismissedBeforeTheDelegateSteps) {
    auto profile = addProfile("Home", "");
    makeWindow();
    // The delegate's box around the password screen: presented over the root, holding the
    // password screen's navigation controller as its child.
    auto container = ui::create<ui::ViewController>();
    container->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
    navigation_ = ui::create<ui::NavigationController>(ui::create<ViewController>());
    // Containment goes in UIKit's order: add the child controller, add its view, then tell the
    // child that it has moved to its parent.
    container->addChildViewController(navigation_);
    navigation_->view()->setFrame(container->view()->bounds());
    container->view()->addSubview(navigation_->view());
    navigation_->didMoveToParentViewController(container.get());
    root_->presentViewController(container, false, nullptr);
    ui::testing::runUntilIdle();
    auto form = ui::create<ForgotPasswordViewController>();
    form->setAccount(profile);
    form->setAccountsProvider(accounts_);
    navigation_->pushViewController(form, false);
    ui::testing::runUntilIdle();
    // Set only once the screens are up. These are what the form gets when it asks the delegate for
    // the container and the controller behind it.
    tablet_->container = container;
    tablet_->background = root_;

    // As the success alert's button does.
    form->finishResetPassword();
    // True at once, while the dismissal and the delegate's steps are given the loop below to
    // finish.
    EXPECT_TRUE(form->closing());
    ui::testing::runUntilIdle();
    EXPECT_EQ(tablet_->calls, closingCalls());
    // Null because the delegate forgot it on being told of the closing. The local `container`
    // keeps the controller alive, so its colour can still be read below.
    EXPECT_FALSE(tablet_->container);
    EXPECT_FALSE(root_->presentedViewController());
    EXPECT_EQ(container->view()->backgroundColor(), cg::Color::clear());
    EXPECT_EQ(root_->view()->backgroundColor(), cg::Color::clear());
}

// Wrong codes and refused proofs are counted apart, under different keys. Two failures are put on
// the lock's counter beforehand, so the test can see that refusals leave it at 2 and that a proof
// clears it.
TEST_F(ForgotPasswordTest, RefusedResetsCountOnTheirOwnCounter) {
    auto profile = addProfile("Home", "1234");
    writeLedger(profile, {{4.5, dayStart() + 60}});
    PasswordAttemptLimiter lock(profile->primaryKey());
    PasswordAttemptLimiter resets(
        ForgotPasswordViewController::resetAttemptsKey(profile->primaryKey()));
    lock.recordFailure();
    lock.recordFailure();
    auto form = showForm(profile, [] {});
    ASSERT_TRUE(form);

    // Free tries, then a wait of 2^(n-4) seconds after the n-th refusal.
    for (int refusal = 1; refusal <= 4; ++refusal) {
        SCOPED_TRACE(refusal);
        // 5 against 4.5 is far outside the match, while name and date are right, so each refusal
        // is due to the amount.
        fill(form, "Cash Wallet", "5", day_);
        ASSERT_TRUE(ui::testing::tap("forgot.reset"));
        EXPECT_EQ(alertMessage(), forgotText("ForgotMessageTransactionNotFound"));
        EXPECT_TRUE(ui::testing::tapAlertButton("forgot.ok"));
        EXPECT_EQ(resets.failureCount(), refusal);
    }
    EXPECT_EQ(lock.failureCount(), 2);
    // For the fourth refusal the wait is 2^(4-4) = 1 second, and all of it is still to come.
    EXPECT_DOUBLE_EQ(resets.secondsUntilNextAttempt(), 1);

    // While it says wait, even the right proof is not tried.
    fill(form, "Cash Wallet", "4.5", day_);
    ASSERT_TRUE(ui::testing::tap("forgot.reset"));
    EXPECT_EQ(alertMessage(), PasswordAttemptLimiter::waitMessage(1));
    EXPECT_TRUE(ui::testing::tapAlertButton("forgot.ok"));
    EXPECT_TRUE(profile->hasPassword());
    // A try turned away by the wait is not counted, so tapping during it does not make the next
    // wait longer.
    EXPECT_EQ(resets.failureCount(), 4);

    // Exactly the wait's length, so this also checks that its end is open again. The form still
    // holds the right proof and needs no new typing.
    ui::testing::advance(1);
    ASSERT_TRUE(ui::testing::tap("forgot.reset"));
    EXPECT_EQ(alertMessage(), forgotText("ForgotPasswordSuccessful"));
    EXPECT_FALSE(profile->hasPassword());
    // The proof clears both counters.
    EXPECT_EQ(resets.failureCount(), 0);
    EXPECT_EQ(lock.failureCount(), 0);
}

TEST_F(ForgotPasswordTest, TheFormHoldsItsRowsInTwoSections) {
    auto profile = addProfile("Home", "1234");
    auto form = showForm(profile);
    ASSERT_TRUE(form);
    using Cells = ForgotPasswordViewController::Cells;
    // The order matters beyond the looks: other tests reach the date row as section 0, row 2.
    EXPECT_EQ(form->cellArray(), (Cells{{form->accountCell(), form->amountCell(), form->dateCell()},
                                        {form->resetCell()}}));
    auto& table = *form->tableView();
    // The first section has no header; the second one's header is the gap that sets the reset
    // button apart.
    EXPECT_EQ(form->tableViewHeightForHeaderInSection(table, 0), 0);
    EXPECT_EQ(form->tableViewHeightForHeaderInSection(table, 1),
              ForgotPasswordViewController::kResetSectionHeaderHeight);
    EXPECT_EQ(form->accountCell()->placeholder(), forgotText("AccountCellTitle"));
    EXPECT_EQ(form->amountCell()->placeholder(), forgotText("SumCellTitle"));
    EXPECT_EQ(form->dateCell()->placeholder(), forgotText("DateItem"));
    EXPECT_EQ(form->resetCell()->button()->titleForState(ui::ControlStates::Normal),
              forgotText("ResetPassword"));
    EXPECT_EQ(form->forgotTextView()->text(), forgotText("ForgotText"));
    EXPECT_EQ(form->resetCell()->style(), 2);
}

// MARK: the amount row

// The row is the application's amount row: keys of its keypad and typed text go to its
// calculator (left to right), and the field only ever shows the calculator's value.
TEST_F(ForgotPasswordTest, AmountRowTakesKeypadKeysAndTheAmountFont) {
    auto profile = addProfile("Home", "1234");
    auto form = showForm(profile);
    ASSERT_TRUE(form);
    auto cell = form->amountCell();
    auto field = cell->textField();
    EXPECT_TRUE(std::dynamic_pointer_cast<AmountTextFieldCell>(cell));
    ASSERT_TRUE(ui::testing::tap("forgot.amount"));
    EXPECT_EQ(field->font(), UIFontOrvane::amountCellFont());
    // The six keys enter 4.5 + 2 and ask for the result, so the row should hold 6.5.
    for (const char* key : {"calc.4", "calc.10", "calc.5", "calc.14", "calc.2", "calc.18"}) {
        ASSERT_TRUE(ui::testing::tap(key)) << key;
    }
    EXPECT_DOUBLE_EQ(cell->value(), 6.5);
    EXPECT_EQ(field->text(), "6.5");
    // Typed text: letters skipped, one number read.
    ASSERT_TRUE(ui::testing::type("x1"));
    EXPECT_DOUBLE_EQ(cell->value(), 6.51);
    ASSERT_TRUE(ui::testing::tap("calc.11"));
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(field->text(), "6.51");
    // Emptied and no longer being edited, the field should go back to the title font once the
    // fonts are set again.
    field->setText("");
    cell->setFonts();
    EXPECT_EQ(field->font(), UIFontOrvane::titleCellFont());
}

// MARK: rendering

class ForgotPasswordRenderTest : public ForgotPasswordTest {
protected:
    // Measures text as it is drawn and pins the colours, so the picture does not hang on the
    // theme's own values. They are set before any form is made, so its cells can pick them up.
    ForgotPasswordRenderTest() : ForgotPasswordTest(Measurer::Drawing) {
        auto& current = theme().current();
        current.namedColors["tintColor"] = cg::Color(0.12, 0.2, 0.35, 1);
        current.colors["tableViewCellSeparatorColor"] = cg::Color(0.85, 0.85, 0.87, 1);
        current.colors["neutralValueColor"] = cg::Color(0.12, 0.2, 0.35, 1);
        current.colors["neutralSumTextColor"] = cg::Color(1, 1, 1, 1);
    }
};

TEST_F(ForgotPasswordRenderTest, PhoneForm) {
    auto profile = addProfile("Home", "1234");
    auto form = showForm(profile);
    ASSERT_TRUE(form);
    // The lock's navigation controller carries the background behind its screens.
    navigation_->view()->setBackgroundColor(cg::Color::white());
    fill(form, "Cash Wallet", "4.5", day_);
    // Brings the amount row's font in line with the filled field before the picture is taken.
    form->amountCell()->setFonts();
    // Layout has to be finished first, or the picture could show rows at their old places.
    window_->layoutIfNeeded();
    auto image = ui::Renderer::imageOfView(*window_, 1, true);
    ASSERT_NE(image, nullptr);
    // Compares the drawing with the stored picture, so a deliberate change to the form's look
    // needs a new golden as well.
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image, cg::testing::sourcePath("app/shell/app/lock/testing/goldens/ForgotPasswordForm.png")));
}

}  // namespace
}  // namespace orv
