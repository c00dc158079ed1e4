/*
 * Drives the transaction editor through its peek actions, keyboard handling, split lines and save
 * log, and checks the result in the form, in the edited copy and in the database. A shared fixture
 * replaces the editor's hooks with a version whose tab names and duplicate answer the tests can
 * switch, and builds transactions of a chosen kind, class and repetition. Fixtures derived from it
 * add the profile's settings, a pad environment or an expense split into three lines. Much of the
 * editor's work is queued or animated, so the tests run the queue until it is idle before they
 * look, and in places look before that too, to prove that something waits for the next turn.
 */
#include <filesystem>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/domain/ledger/transactions/AttachmentLogic.h"
#include "app/domain/ledger/transactions/OBTransaction.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/Payee.h"
#include "app/features/lists/guides/ListsGuides.h"
#include "app/features/lists/guides/ReferenceListPickers.h"
#include "app/features/editor/editor/AttachmentMenuCell.h"
#include "app/features/editor/editor/EndPeriodicityViewController.h"
#include "app/features/editor/editor/PeriodicityViewController.h"
#include "app/features/editor/editor/testing/EditorTestFixture.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/ProfileDatabaseHooks.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/kit/uikit/cells/ButtonsPanel.h"
#include "app/kit/uikit/cells/TextFieldCell.h"
#include "app/kit/ledger/editing/CategoryAmountTableViewCell.h"
#include "app/kit/uikit/cells/TextViewCell.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AnimationLog.h"
#include "platform/ui/Button.h"
#include "platform/ui/InputDriver.h"
#include "platform/ui/FloatingLabelTextView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Permissions.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/testing/ImagePicking.h"

namespace orv::testing {

namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::string>;

// What a peek offers, groups with their actions in brackets.
std::vector<std::string> offered(const std::vector<std::shared_ptr<ui::PreviewAction>>& actions) {
    // A group with two inner actions and a destructive style reads "Title[first,second]!", so one
    // string comparison covers title, order, nesting and style.
    std::vector<std::string> names;
    for (const auto& action : actions) {
        std::string name = action->title();
        if (action->isGroup()) {
            name += "[";
            for (const auto& inner : action->actions()) {
                // A name ending in the opening bracket has no inner action yet, so the comma is
                // left out before the first one.
                name += (name.back() == '[' ? "" : ",") + inner->title();
            }
            name += "]";
        }
        // The mark comes from the style of the outer action alone; inner actions show just their
        // titles.
        if (action->style() == ui::PreviewActionStyle::Destructive) {
            name += "!";
        }
        names.push_back(name);
    }
    return names;
}

std::string localized(const std::string& key) {
    return InterfaceLanguage::localizedString(key);
}

// A list delegate that copies, as the planner's lists do.
class CopyingDelegate : public RecordingEditorDelegate, public TransactionCopying {
public:
    void copyTransaction(const fnd::ObjectPtr& transaction) override {
        // A failed cast would be recorded as null, which the later comparison with the bill would
        // reveal.
        copied.push_back(std::dynamic_pointer_cast<Transaction>(transaction));
    }
    std::vector<std::shared_ptr<Transaction>> copied;
};

// Stands in for the program's hooks. With named set to false it knows no tab, which is one of the
// conditions that suppress the save log; duplicate makes whatever bank line it is asked about
// count as a duplicate.
class NamingHooks : public RecordingEditorHooks {
public:
    std::optional<std::string> mainTabNameForIndex(int64_t index) override {
        if (!named) {
            return std::nullopt;
        }
        asked.push_back(index);
        return "Tab" + std::to_string(index);
    }
    bool isDuplicate(const OBTransaction&) override { return duplicate; }
    bool named = true;
    bool duplicate = false;
    std::vector<int64_t> asked;
};

// A payee list that answers as the user would.
class FakePayeeList : public ui::ViewController, public GuideListPicking {
public:
    void setObjectClass(std::string) override {}
    void setSelectedObject(const std::shared_ptr<BaseGuideObject>&) override {}
    void setShowSearchBar(bool) override {}
    // The editor's handler is stored instead of being called, so the test decides when the user's
    // choice arrives.
    void setReturnHandler(ReturnHandler handler) override { answer = std::move(handler); }
    ReturnHandler answer;
};

// Base of the tests here: it installs the switchable hooks and offers helpers to build
// transactions, open previews and tap rows.
class PeeksTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        // The base class sets up first, so its own hooks are replaced here. The fixture's pointer,
        // the typed pointer and the shared instance then refer to one object, and a switch set
        // through naming is seen by the editor.
        naming = std::make_shared<NamingHooks>();
        hooks = naming;
        EditorHooks::setShared(naming);
    }
    void TearDown() override {
        // A test may put its own screen behind a segue, with a lambda that refers to a local
        // variable. Registering the services again, and resetting the two scripts, keeps such
        // settings from reaching the next test.
        ListsGuides::registerServices();
        ui::PermissionScript::reset();
        ui::ImagePickerScript::reset();
        EditorTest::TearDown();
    }

    // The editor on the transaction as a peek preview, with the delegate.
    std::shared_ptr<TransactionViewController> preview(
        const std::shared_ptr<Transaction>& transaction,
        std::shared_ptr<TransactionViewControllerDelegate> listDelegate = nullptr) {
        // The delegate and the content are set before the view is loaded. A null transaction gives
        // the editor of a new one, started from the groceries category.
        auto editor = ui::create<TransactionViewController>();
        editor->setDelegate(listDelegate ? listDelegate : delegate);
        if (transaction) {
            editor->setItem(transaction);
        } else {
            editor->setCategoryOrTransactionType(groceries);
        }
        // Asking for the view loads it, so that the switch to preview finds a loaded form and
        // rebuilds its rows when there is a stored item.
        editor->view();
        editor->setIsPreviewing(true);
        return editor;
    }
    std::shared_ptr<Transaction> transactionOf(int32_t kind, int32_t classType, int64_t repeat,
                                               const std::shared_ptr<Balance>& account) {
        // The result is not saved; tests that look into the database save it themselves. The
        // repeat values used here are 0 for once, 2 for weekly and 4 for monthly.
        auto made = make(kind, classType, at(3, 15), 50, groceries);
        made->setCashFlow(account);
        auto rule = Periodicity::create();
        rule->setPeriodicityType(repeat);
        made->setPeriodicity(rule);
        return made;
    }
    std::shared_ptr<Balance> bankAccount() {
        // The account is created first and then fetched by name, and attaching an online account
        // is what turns it into a bank's account for the editor.
        account("bank", "EUR");
        auto made = accountNamed("bank");
        made->setOnlineAccount(std::make_shared<TestBankAccount>());
        return made;
    }
    static Rows section(TransactionViewController& editor, size_t index) {
        const auto& form = editor.cellArray();
        // An index beyond the form gives an empty list, so a comparison fails with readable output
        // instead of reading out of range.
        return index < form.size() ? form[index] : Rows{};
    }
    // Finds the row by its identifier, so the tests do not depend on section and row numbers. The
    // index chooses among several rows with the same identifier, as with split lines.
    static void tapRow(TransactionViewController& editor, const std::string& identifier,
                       size_t index = 0) {
        auto rows = UITableViewOVReusableCell::arrayIndexPathsForIdentifier(*editor.tableView(),
                                                                            identifier);
        // Being a fatal check in a helper, this ends the helper and not the calling test; the test
        // goes on and its own checks fail.
        ASSERT_LT(index, rows.size()) << identifier;
        ui::testing::tapRow(editor.tableView(), rows[index]);
        // Time is moved on and the queue emptied, so that screens pushed by the tap and animations
        // started by it are settled when the helper returns.
        ui::testing::advance(1);
        ui::testing::runUntilIdle();
    }
    std::shared_ptr<SettingsHandler> settings() {
        // Gives null when the open profile is not a database or has no settings handler of this
        // class; the save log test asserts on that before it uses the result.
        auto profile = std::dynamic_pointer_cast<DatabaseProvider>(
            ModelEnvironment::shared()->openProfileProvider());
        return std::dynamic_pointer_cast<SettingsHandler>(profile ? profile->settingsHandler()
                                                                  : nullptr);
    }

    // The same object as the fixture's hooks, kept with its own type so that tests can reach the
    // switches.
    std::shared_ptr<NamingHooks> naming;
};

// MARK: peek actions

TEST_F(PeeksTest, PeekActionsFollowTheStoredTransaction) {
    // The expected titles are looked up by the same keys as in the editor, so the test holds in
    // whatever interface language it runs.
    const std::string pay = localized("MarkAsPaidButton");
    const std::string later = localized("AppiraterLaterButtonTitle") + "[" +
                              localized("ResheduleTomorrow") + "," + localized("Reshedule3Days") +
                              "," + localized("ResheduleNextWeek") + "]";
    const std::string copy = localized("EditCopyMenuItem");
    const std::string remove = localized("DeleteShortButtonTitle") + "!";
    const std::string removeGroup = localized("DeleteShortButtonTitle") + "[" +
                                    localized("DeleteFutureEnteres") + "," +
                                    localized("DeleteCurrentPlanButtonTitle") + "]!";
    auto bank = bankAccount();
    // One row of the table: a transaction, or null for the editor of a new one, and the actions
    // its peek must offer in order.
    struct Case {
        const char* name;
        std::shared_ptr<Transaction> transaction;
        Rows actions;
    };
    // The cases walk through the conditions of the peek. Monthly and weekly plans get the group of
    // two deletes, a plan that occurs once the single one. A registered expense loses pay and
    // later, a template keeps just copy, and the bank's opening balance is left with nothing.
    const Case cases[] = {
        {"planned monthly bill",
         transactionOf(Transaction::kExpense, Transaction::kClassPlanned, 4, wallet()),
         {pay, later, copy, removeGroup}},
        {"planned once",
         transactionOf(Transaction::kExpense, Transaction::kClassPlanned, 0, wallet()),
         {pay, later, copy, remove}},
        {"automatic weekly",
         transactionOf(Transaction::kExpense, Transaction::kClassAutomatic, 2, wallet()),
         {pay, later, copy, removeGroup}},
        {"registered expense",
         transactionOf(Transaction::kExpense, Transaction::kClassRegistered, 0, wallet()),
         {copy, remove}},
        {"online opening balance",
         transactionOf(Transaction::kOpeningBalance, Transaction::kClassRegistered, 0, bank),
         {}},
        {"template once",
         transactionOf(Transaction::kExpense, Transaction::kClassFrequent, 0, wallet()),
         {copy}},
        {"new transaction", nullptr, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto editor = preview(c.transaction);
        EXPECT_EQ(offered(editor->previewActionItems()), c.actions);
        // Built once: a later change of the transaction does not rebuild them.
        if (c.transaction) {
            // For a planned bill a freshly built list would now lack pay and later, so an
            // unchanged result shows that the first list was kept.
            c.transaction->setTransactionClassType(Transaction::kClassRegistered);
            EXPECT_EQ(offered(editor->previewActionItems()), c.actions);
        }
    }
    // A statement line's editor offers nothing.
    auto line = transactionOf(Transaction::kExpense, Transaction::kClassRegistered, 0, wallet());
    auto editor = ui::create<TransactionViewController>();
    editor->setItem(line);
    // The same registered expense offered copy and delete in the table above; the imported flag
    // alone empties the list.
    editor->setIsImported(true);
    editor->view();
    EXPECT_TRUE(editor->previewActionItems().empty());
    // The tint is set on a peek without actions too.
    EXPECT_EQ(window->tintColor(), UIColorOrvane::standartButtonTintColor());
}

// The actions act on the previewed editor only: pay registers the plan in the database, copy
// reaches a delegate that copies on the next turn, delete of one occurrence keeps the series.
TEST_F(PeeksTest, PeekActionsActOnThePreviewedEditor) {
    auto list = std::make_shared<CopyingDelegate>();
    auto bill = transactionOf(Transaction::kExpense, Transaction::kClassPlanned, 0, wallet());
    // Saved first, because the pay action is judged by the stored row and not by the object in
    // memory.
    ASSERT_TRUE(logic()->saveTransaction(bill, nullptr));
    auto editor = preview(bill, list);
    auto actions = editor->previewActionItems();
    // A plan that occurs once gives pay, later, copy and delete, so index 0 is pay and index 2 is
    // copy below.
    ASSERT_EQ(actions.size(), 4u);

    // A plain controller is not an editor, so the action must leave the stored row with class 1,
    // which is planned.
    auto other = ui::create<ui::ViewController>();
    actions[0]->perform(*other);
    EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions` WHERE `primaryKey` = " +
                    quoted(bill->primaryKey()) + " AND `transactionClassType` = 1"),
              1);

    actions[2]->perform(*editor);
    // Still empty: the copy is queued and reaches the list when the queue runs on the next line.
    EXPECT_TRUE(list->copied.empty());
    ui::testing::runUntilIdle();
    ASSERT_EQ(list->copied.size(), 1u);
    EXPECT_EQ(list->copied[0], bill);
    // A delegate that does not copy hears nothing.
    auto plain = preview(bill);
    plain->previewActionItems()[2]->perform(*plain);
    ui::testing::runUntilIdle();
    EXPECT_EQ(list->copied.size(), 1u);

    actions[0]->perform(*editor);
    // The row keeps its primary key, has left class 1 and is not marked as deleted. Counting one
    // row checks all three at once.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions` WHERE `primaryKey` = " +
                    quoted(bill->primaryKey()) +
                    " AND `transactionClassType` IN (0, 3) AND `isDeleted` = 0"),
              1);
}

TEST_F(PeeksTest, RescheduleMovesThePlanOnTheNextTurn) {
    auto bill = transactionOf(Transaction::kExpense, Transaction::kClassPlanned, 0, wallet());
    // The plan lies two days before the fixture's today and carries its own hour, so the result
    // tells whether the days are counted from today and whether the hour survives.
    bill->setDate(at(3, 8, 18));
    ASSERT_TRUE(logic()->saveTransaction(bill, nullptr));
    auto editor = preview(bill);
    // The list is pay, later, copy, delete; the inner action at index 1 used below is the move by
    // three days.
    auto later = editor->previewActionItems()[1];
    ASSERT_TRUE(later->isGroup());
    ASSERT_EQ(later->actions().size(), 3u);
    later->actions()[1]->perform(*editor);
    // Reads the database anew at each call, so the same lambda serves before and after the queue
    // has run.
    auto storedDate = [&] {
        return count("SELECT `date` FROM `transactions` WHERE `primaryKey` = " +
                     quoted(bill->primaryKey()));
    };
    // Right after the action the old date still stands, because the move is queued.
    EXPECT_EQ(storedDate(), int64_t(at(3, 8, 18).timeIntervalSince1970()));
    ui::testing::runUntilIdle();
    // Today is 10 March: three days on at the plan's own time.
    EXPECT_EQ(storedDate(), int64_t(at(3, 13, 18).timeIntervalSince1970()));
}

// A preview shows the stored transaction without the menu and action rows; committed, it is
// the editor again.
TEST_F(PeeksTest, PreviewHasNoMenuOrActionRows) {
    auto stored = storeExpense(12);
    auto editor = open([&](TransactionViewController& e) { e.setItem(stored); });
    // The menu has to be there in the ordinary editor first, or its absence in the preview would
    // prove nothing.
    ASSERT_TRUE(
        UITableViewOVReusableCell::indexPathForIdentifier(*editor->tableView(), "menuCell"));
    // The view is loaded and has a stored item, so this rebuilds the rows at once, without a turn
    // of the queue in between.
    editor->setIsPreviewing(true);
    EXPECT_TRUE(editor->isPreviewing());
    EXPECT_FALSE(
        UITableViewOVReusableCell::indexPathForIdentifier(*editor->tableView(), "menuCell"));
    EXPECT_FALSE(
        UITableViewOVReusableCell::indexPathForIdentifier(*editor->tableView(), "deleteCell"));
    // Leaving the preview goes through the same rebuild in the other direction.
    editor->setIsPreviewing(false);
    EXPECT_TRUE(
        UITableViewOVReusableCell::indexPathForIdentifier(*editor->tableView(), "menuCell"));
}

// MARK: split lines

// Removing a line from an ordinary expense lowers the total; in the bank's split mode the
// first line takes the amount and the total stays.
TEST_F(PeeksTest, RemovingASplitLineKeepsTheBankTotal) {
    // Created once, outside the loop, and used by the bank case alone.
    auto bank = bankAccount();
    struct Case {
        const char* name;
        bool online;
        std::vector<double> after;
        double total;
    };
    // Lines of 10, 20 and 30 lose the middle one. Ordinary: 10 and 30 are left and the total drops
    // to 40. Bank: the first becomes 10 + 20 = 30 and the total stays 60.
    const Case cases[] = {
        {"ordinary", false, {10, 30}, 40},
        {"bank", true, {30, 30}, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto item =
            make(Transaction::kExpense, Transaction::kClassRegistered, at(3, 9, 9), 60, groceries);
        // The made expense already has one line, so its sum is set to 10 and two more lines are
        // added, 10 + 20 + 30 = 60.
        item->splitArray().front()->setSum(10);
        item->addCategories(groceries)->setSum(20);
        item->addCategories(groceries)->setSum(30);
        item->setCashFlow(c.online ? bank : wallet());
        // The bank case needs the import type besides the bank's account; the check of the mode
        // below confirms that the set-up really reached the special mode.
        if (c.online) {
            item->setImportType(Transaction::kImportOnlineBanking);
        }
        auto editor = open([&](TransactionViewController& e) { e.setItem(item); });
        ASSERT_EQ(editor->viewModel()->isSpecialModeForEditingSplitTransactions(), c.online);
        auto rows = UITableViewOVReusableCell::arrayIndexPathsForIdentifier(*editor->tableView(),
                                                                            "categoryAmountCell");
        ASSERT_EQ(rows.size(), 3u);
        // The method is called directly here, without swiping; the swipe tests reach it through
        // the panel's button.
        editor->deleteSplitLineAtIndexPath(rows[1]);
        ui::testing::runUntilIdle();
        std::vector<double> sums;
        for (const auto& line : editor->editingItem()->splitArray()) {
            sums.push_back(line->sum());
        }
        EXPECT_EQ(sums, c.after);
        EXPECT_DOUBLE_EQ(editor->editingItem()->sum(), c.total);
        EXPECT_EQ(UITableViewOVReusableCell::arrayIndexPathsForIdentifier(*editor->tableView(),
                                                                          "categoryAmountCell")
                      .size(),
                  2u);
        // The search by identifier gives the first amount row, and its shown value must match the
        // model: 10 in the ordinary case, 30 in the bank's.
        auto first = std::dynamic_pointer_cast<AmountTextFieldCell>(
            editor->cellWithIdentifier("categoryAmountCell"));
        ASSERT_TRUE(first);
        EXPECT_DOUBLE_EQ(first->value(), c.after[0]);
        // A row without a line does nothing.
        editor->deleteSplitLineAtIndexPath(ui::IndexPath::forRow(0, 1));
        EXPECT_EQ(editor->editingItem()->splitArray().size(), 2u);
        // The editor is taken off the stack so that the next case starts from the root screen.
        navigation->popToRootViewControllerAnimated(false);
        ui::testing::runUntilIdle();
    }
}

// MARK: save log

// The profile opens with its settings file, as in the program.
class SaveLogTest : public PeeksTest {
protected:
    void SetUp() override {
        // The hooks are kept before registration changes them, and registration comes before the
        // base set-up so that profiles opened from here on get a settings handler.
        savedHooks = ProfileDatabaseHooks::current();
        SettingsHandler::registerWithProfileDatabases();
        PeeksTest::SetUp();
        // Opened again after the set-up, so that the profile in use has the settings that
        // settings() looks for.
        ASSERT_TRUE(provider->reopenDatabase());
    }
    void TearDown() override {
        PeeksTest::TearDown();
        // Put back after the base class has finished, so its teardown still runs with the hooks
        // the test used.
        ProfileDatabaseHooks::setCurrent(savedHooks);
    }
    ProfileDatabaseHooks savedHooks = ProfileDatabaseHooks::current();
};

TEST_F(SaveLogTest, SaveLogNeedsANewTransactionEnoughLoadsAndTabNames) {
    auto editor = open([&](TransactionViewController& e) {
        // The category and then the account are given, so the new expense has both before the log
        // is asked for.
        e.setCategoryOrTransactionType(groceries);
        e.setCategoryOrTransactionType(fnd::ObjectPtr(wallet()));
    });
    ASSERT_TRUE(settings());
    // One load short of the minimum, and the text is refused; with 16 in the next step it is
    // given. Together they pin the limit.
    settings()->setCountOfAppLoads(15);
    EXPECT_FALSE(editor->saveLogText(true));
    settings()->setCountOfAppLoads(16);
    // Enough loads, but the transaction is not new, so there is still no text.
    EXPECT_FALSE(editor->saveLogText(false));
    auto line = editor->saveLogText(true);
    ASSERT_TRUE(line);
    // The tab reads -1 because neither the hook for pads nor a tab bar supplies an index here. The
    // calendar is not in the stack, hence the 0.
    EXPECT_EQ(*line,
              "\nSaveTransaction: {\n    mainTab = Tab-1;\n    saveFromCalendar = 0;\n"
              "    transactionClassType = Registered;\n    transactionType = " +
                  editor->editingItem()->transactionType()->nameForLanguage("en") + ";\n}");
    // The edited copy is unchanged; the flag alone turns Registered into Frequent in the text.
    editor->setIsRepeat(true);
    EXPECT_NE(editor->saveLogText(true)->find("transactionClassType = Frequent;"),
              std::string::npos);
    // Without a name for the tab the text is refused although the other conditions are met.
    naming->named = false;
    EXPECT_FALSE(editor->saveLogText(true));
}

// MARK: keyboard

class PadPeeksTest : public PeeksTest {
protected:
    // The environment is the one difference from the phone tests, so a different outcome comes
    // from the pad check in the keyboard handling.
    ui::Environment screenEnvironment() const override { return ui::Environment::pad(); }
};

// Null when the form has no note row yet, which the callers assert on before they use the field.
std::shared_ptr<ui::TextView> noteText(TransactionViewController& editor) {
    auto note = editor.descriptionCell();
    return note ? note->textView() : nullptr;
}

// Adds the note row through the menu and leaves the focus in its text. The focus is needed: the
// inset for the keyboard is given only to a note that is being typed in.
void typeANote(TransactionViewController& editor) {
    ASSERT_TRUE(ui::testing::tap("menu.note"));
    // The time step and the run of the queue let the new row appear and take the focus before it
    // is checked.
    ui::testing::advance(0.02);
    ui::testing::runUntilIdle();
    auto text = noteText(editor);
    ASSERT_TRUE(text);
    ASSERT_TRUE(text->isFirstResponder());
}

TEST_F(PadPeeksTest, NoteGetsABottomInsetWhenTheKeyboardShows) {
    auto editor = open([&](TransactionViewController& e) {
        e.setCategoryOrTransactionType(groceries);
        e.setCategoryOrTransactionType(fnd::ObjectPtr(wallet()));
    });
    // Not typing the note: nothing moves.
    fnd::NotificationCenter::defaultCenter().post(ui::kKeyboardDidShowNotification);
    typeANote(*editor);
    // Tapping the menu may have logged animations of its own. Clearing the log makes the first
    // entry the one that sets the inset, so its duration can be checked below.
    ui::AnimationLog::shared().clear();
    fnd::NotificationCenter::defaultCenter().post(ui::kKeyboardDidShowNotification);
    ui::testing::runUntilIdle();
    auto text = noteText(*editor);
    // The text and its scroll indicators get the same bottom inset, and the other three sides stay
    // at zero.
    EXPECT_EQ(text->contentInset(), (cg::EdgeInsets{0, 0, 5, 0}));
    EXPECT_EQ(text->scrollIndicatorInsets(), (cg::EdgeInsets{0, 0, 5, 0}));
    ASSERT_FALSE(ui::AnimationLog::shared().empty());
    EXPECT_DOUBLE_EQ(ui::AnimationLog::shared().entries().front().duration, 0.25);
}

TEST_F(PeeksTest, OnAPhoneTheNoteStaysWhenTheKeyboardShows) {
    auto editor = open([&](TransactionViewController& e) {
        e.setCategoryOrTransactionType(groceries);
        e.setCategoryOrTransactionType(fnd::ObjectPtr(wallet()));
    });
    // The same steps as on the pad, with the note focused, so only the kind of device can keep the
    // insets at zero.
    typeANote(*editor);
    fnd::NotificationCenter::defaultCenter().post(ui::kKeyboardDidShowNotification);
    ui::testing::runUntilIdle();
    EXPECT_EQ(noteText(*editor)->contentInset(), (cg::EdgeInsets{0, 0, 0, 0}));
}

// Dragging the form ends amount entry, but not the note's typing.
TEST_F(PeeksTest, DraggingEndsAmountEntryOnly) {
    auto editor = open([&](TransactionViewController& e) {
        e.setCategoryOrTransactionType(groceries);
        e.setCategoryOrTransactionType(fnd::ObjectPtr(wallet()));
    });
    // Typing on the first line puts the focus into its amount field, which the next check confirms
    // before the drag.
    typeOnLine(0, {"4"});
    auto amount = std::dynamic_pointer_cast<AmountTextFieldCell>(
        editor->cellWithIdentifier("categoryAmountCell"));
    ASSERT_TRUE(amount && amount->textField()->isFirstResponder());
    // The handler is called directly in place of a real drag gesture.
    editor->scrollViewWillBeginDragging(*editor->tableView());
    EXPECT_FALSE(amount->textField()->isFirstResponder());
    // The note is now the focused field. The climb from it meets no amount cell, so the focus has
    // to stay.
    typeANote(*editor);
    editor->scrollViewWillBeginDragging(*editor->tableView());
    EXPECT_TRUE(noteText(*editor)->isFirstResponder());
}

// MARK: rows that do not react

// Account rows of system kinds and of a statement line's own side open nothing; a restricted
// transaction's rows do not react at all; a marked duplicate's category rows do not react.
TEST_F(PeeksTest, RowsThatOpenNothing) {
    auto bank = bankAccount();
    // The editor comes from a function, so that it is opened in its own turn of the loop and not
    // while the table is being built.
    struct Case {
        const char* name;
        std::function<std::shared_ptr<TransactionViewController>()> open;
        const char* row;
    };
    // Opens a registered transaction of the given kind on the given account; three of the cases
    // differ in these two values alone.
    auto stored = [&](int32_t kind, const std::shared_ptr<Balance>& account) {
        auto item = make(kind, Transaction::kClassRegistered, at(3, 9, 9), 40);
        item->setCashFlow(account);
        return open([&](TransactionViewController& e) { e.setItem(item); });
    };
    const Case cases[] = {
        {"opening balance", [&] { return stored(Transaction::kOpeningBalance, wallet()); },
         "accountCellTransfer"},
        {"balance adjustment", [&] { return stored(Transaction::kBalanceAdjustment, wallet()); },
         "accountCellTransfer"},
        {"statement line",
         [&] {
             auto line = make(Transaction::kExpense, Transaction::kClassRegistered, at(3, 9, 9), 40,
                              groceries);
             line->setCashFlow(wallet());
             return open([&](TransactionViewController& e) {
                 // A statement line is handed over as the item being edited and marked as
                 // imported, unlike the stored items of the other cases.
                 e.setItemEditing(line);
                 e.setIsImported(true);
             });
         },
         "accountCell"},
        {"restricted online opening balance",
         [&] { return stored(Transaction::kOpeningBalance, bank); }, "dateCell"},
        {"marked duplicate",
         [&] {
             // Set before the editor opens, so that the answer is there whenever the editor asks.
             // The loop sets it back after each case.
             naming->duplicate = true;
             auto item = make(Transaction::kExpense, Transaction::kClassRegistered, at(3, 9, 9), 40,
                              groceries);
             item->setCashFlow(wallet());
             return open([&](TransactionViewController& e) {
                 e.setItem(item);
                 e.setOnlineTransaction(std::make_shared<OBTransaction>());
             });
         },
         "categoryAmountCell"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto editor = c.open();
        // The row must exist, or a tap that opens nothing would pass without testing anything.
        ASSERT_TRUE(UITableViewOVReusableCell::indexPathForIdentifier(*editor->tableView(), c.row));
        // The rows of section 1 are noted because a reaction could also unfold a row in place
        // instead of opening a screen.
        const Rows before = section(*editor, 1);
        tapRow(*editor, c.row);
        // The editor is still on top, so no screen was pushed; the unchanged section and the empty
        // cell id rule out a reaction inside the form.
        EXPECT_EQ(navigation->topViewController(), editor);
        EXPECT_EQ(section(*editor, 1), before);
        EXPECT_EQ(editor->balanceCellId(), "");
        navigation->popToRootViewControllerAnimated(false);
        ui::testing::runUntilIdle();
        naming->duplicate = false;
    }
}

// MARK: a whole round

// A new expense dated tomorrow turns planned once; the repetition list makes it monthly, the
// end screen proposes a month ahead, and Save stores the planned series. The badge switches
// it registered and back.
TEST_F(PeeksTest, NewExpenseBecomesAMonthlySeries) {
    auto editor = open([&](TransactionViewController& e) {
        e.setCategoryOrTransactionType(groceries);
        e.setCategoryOrTransactionType(fnd::ObjectPtr(wallet()));
    });
    // The keys 3 and 0 give the sum of 30 that is looked for in the stored row at the end.
    typeOnLine(0, {"3", "0"});
    // Today is 10 March in these tests, so the 11th lies ahead and the class changes without a tap
    // on the badge.
    editor->changeDate(at(3, 11, 9));
    ui::testing::runUntilIdle();
    auto copy = editor->editingItem();
    EXPECT_EQ(copy->transactionClassType(), Transaction::kClassPlanned);
    EXPECT_TRUE(copy->periodicity()->isOnce());

    tapRow(*editor, "plannedCell");
    ASSERT_TRUE(
        std::dynamic_pointer_cast<PeriodicityViewController>(navigation->topViewController()));
    // The list closes itself after the choice, so the editor is on top again without a pop by the
    // test.
    ASSERT_TRUE(ui::testing::tap("periodicity.4"));
    ui::testing::runUntilIdle();
    EXPECT_EQ(navigation->topViewController(), editor);
    EXPECT_EQ(copy->periodicity()->periodicityType(), 4);
    // A rule that repeats brings in the row for the end of the series, which the next step taps.
    EXPECT_EQ(section(*editor, 1),
              (Rows{"dateCell", "autoCellID", "plannedCell", "endPeriodicityCell"}));

    tapRow(*editor, "endPeriodicityCell");
    ASSERT_TRUE(
        std::dynamic_pointer_cast<EndPeriodicityViewController>(navigation->topViewController()));
    ASSERT_TRUE(ui::testing::tap("endPeriodicity.date"));
    ui::testing::runUntilIdle();
    ASSERT_TRUE(copy->periodicity()->endDate());
    // A month from 11 March is 11 April, and the end is the last moment of that day.
    EXPECT_EQ(*copy->periodicity()->endDate(), OVDateBounds::endOfDay(at(4, 11)));
    // The end screen stays open after the choice, so the test goes back itself.
    navigation->popToViewController(editor, false);
    ui::testing::runUntilIdle();

    // The first tap registers the transaction and the second makes it a plan again. The monthly
    // rule has to survive the round trip, or the saved series would shrink to one occurrence.
    ASSERT_TRUE(ui::testing::tap("editor.dateCell.badge"));
    ui::testing::runUntilIdle();
    EXPECT_EQ(copy->transactionClassType(), Transaction::kClassRegistered);
    ASSERT_TRUE(ui::testing::tap("editor.dateCell.badge"));
    ui::testing::runUntilIdle();
    EXPECT_EQ(copy->transactionClassType(), Transaction::kClassPlanned);
    EXPECT_EQ(copy->periodicity()->periodicityType(), 4);

    tapSave(editor);
    ASSERT_EQ(delegate->events, (std::vector<std::string>{"didSave new"}));
    const std::string key = delegate->saved->primaryKey();
    // The rule is a row of its own, so it is joined in. One matching row proves the class, the
    // repetition, the end and the sum together; the end is cut to whole seconds because the
    // expected value is.
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM `transactions` t JOIN `periodicity` p ON "
              "p.`primaryKey` = t.`periodicityPrimaryKey` WHERE t.`primaryKey` = " +
              quoted(key) +
              " AND t.`transactionClassType` = 1 AND p.`periodicityType` = 4 AND "
              "CAST(p.`endDate` AS INTEGER) = " +
              std::to_string(int64_t(OVDateBounds::endOfDay(at(4, 11)).timeIntervalSince1970())) +
              " AND t.`sum` = 30"),
        1);
}

// A note, a payee from its list, a check number and a picture from the library saved with a
// registered expense land in its row and in the profile's attachment folder.
TEST_F(PeeksTest, DetailsFromTheirScreensLandInTheStoredRow) {
    // Declared before the segue, whose lambda fills it in by reference when the editor opens the
    // list.
    std::shared_ptr<FakePayeeList> list;
    ui::Segues::add(
        "PayeeListViewController", [&list](const std::shared_ptr<ui::ViewController>& source) {
            list = ui::create<FakePayeeList>();
            return std::make_shared<ui::StoryboardSegue>("PayeeListViewController", source, list);
        });
    // The payee is written by SQL and then looked up as a record, so the list can later answer
    // with an object that has a row in the database, which the join at the end needs.
    sql("INSERT INTO `payee` (`primaryKey`, `name`) VALUES('shop', 'Corner Shop')");
    auto shop = std::dynamic_pointer_cast<Payee>(ModelEnvironment::lookUpRecord("Payee", "shop"));
    ASSERT_TRUE(shop);
    auto editor = open([&](TransactionViewController& e) {
        e.setCategoryOrTransactionType(groceries);
        e.setCategoryOrTransactionType(fnd::ObjectPtr(wallet()));
    });
    // The sum of 25 is one of the values searched for in the stored row.
    typeOnLine(0, {"2", "5"});
    ASSERT_TRUE(ui::testing::tap("menu.note"));
    ui::testing::advance(0.02);
    // The text goes to whichever field has the focus, so the note has to be tapped and given its
    // moment first; the check number below works in the same way.
    ui::testing::type("Market");
    ASSERT_TRUE(ui::testing::tap("menu.check"));
    ui::testing::advance(0.02);
    ui::testing::type("77");
    ASSERT_TRUE(ui::testing::tap("menu.payee"));
    ui::testing::runUntilIdle();
    ASSERT_TRUE(list);
    // The fake list does not close itself. The test returns to the editor first and then delivers
    // the answer through the handler.
    navigation->popToViewController(editor, false);
    ui::testing::runUntilIdle();
    list->answer(shop);
    // The permission is scripted before the button is pressed, so that the picker can open without
    // a question to the user.
    ui::PermissionScript::setPhotoLibraryStatus(ui::PhotoAuthorizationStatus::Authorized);
    auto menu =
        std::dynamic_pointer_cast<AttachmentMenuCell>(editor->cellWithIdentifier("menuCell"));
    ASSERT_TRUE(menu && menu->imageButton());
    menu->imageButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    ui::testing::runUntilIdle();
    ui::ImagePickerMediaInfo picked;
    // 8 by 6 pixels need exactly the 48 entries of the vector.
    picked.originalImage =
        cg::Image::imageWithPixels(8, 6, std::vector<cg::Pixel>(48, {200, 120, 30, 255}));
    ASSERT_TRUE(ui::testing::pickImage(picked));
    ui::testing::runUntilIdle();
    // Each detail row comes right after the menu: the picture, added last, comes first.
    EXPECT_EQ(section(*editor, 2), (Rows{"menuCell", "imageAttachmentCell", "payeeCell",
                                         "checkNumberCell", "descriptionCell"}));
    // The picture is prepared in the background. Saving before that is done could leave the folder
    // without its file.
    AttachmentLogic::waitUntilImagesStaged();
    tapSave(editor);
    ASSERT_EQ(delegate->events, (std::vector<std::string>{"didSave new"}));
    const std::string key = delegate->saved->primaryKey();
    // The join and the conditions put the note, the payee, the check number, the sum and the
    // registered class, stored as 0, into a single count.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions` t JOIN `payee` p ON p.`primaryKey` = "
                    "t.`payeePrimaryKey` WHERE t.`primaryKey` = " +
                    quoted(key) +
                    " AND t.`description` = 'Market' AND t.`checkNumber` = '77' AND t.`sum` = 25 "
                    "AND p.`primaryKey` = 'shop' AND t.`transactionClassType` = 0"),
              1);
    // Attachments lie in a folder named after the primary key of the transaction, below the
    // profile's data path.
    const auto folder = *provider->getObjectsDataPath() / key / "images";
    int pictures = 0;
    // Iterating over a missing folder would throw. With this check the count stays 0 and the
    // expectation below reports the failure plainly.
    if (fs::exists(folder)) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            pictures += entry.path().extension() == ".jpg" ? 1 : 0;
        }
    }
    EXPECT_EQ(pictures, 1);
}

// The split rows' swipe panels.
class SplitSwipeTest : public PeeksTest {
protected:
    // An expense of three lines (10, 20, 30) on the wallet or on a bank account.
    std::shared_ptr<TransactionViewController> openSplit(bool online) {
        auto item =
            make(Transaction::kExpense, Transaction::kClassRegistered, at(3, 9, 9), 60, groceries);
        // The line that make has created takes 10 and the two added ones 20 and 30, which add up
        // to the 60 of the expense.
        item->splitArray().front()->setSum(10);
        item->addCategories(groceries)->setSum(20);
        item->addCategories(groceries)->setSum(30);
        item->setCashFlow(online ? bankAccount() : wallet());
        if (online) {
            // The account alone is not relied on here: the import type is set too, as in the other
            // split test, to bring the editor into the bank's mode.
            item->setImportType(Transaction::kImportOnlineBanking);
        }
        return open([&](TransactionViewController& e) { e.setItem(item); });
    }
    // The paths are valid only until rows are added or removed, so the tests fetch them again
    // after a deletion.
    static std::vector<ui::IndexPath> lineRows(TransactionViewController& editor) {
        return UITableViewOVReusableCell::arrayIndexPathsForIdentifier(*editor.tableView(),
                                                                       "categoryAmountCell");
    }
    // Asks the table anew at each call. Closing a panel reloads its row, and a cell kept from
    // before may no longer be the one shown.
    static std::shared_ptr<CategoryAmountTableViewCell> lineCell(TransactionViewController& editor,
                                                                 const ui::IndexPath& path) {
        return std::dynamic_pointer_cast<CategoryAmountTableViewCell>(
            editor.tableView()->cellForRowAtIndexPath(path));
    }
    static std::vector<int32_t> panelTypes(const CategoryAmountTableViewCell& cell) {
        std::vector<int32_t> types;
        for (const auto& button : cell.rightButtonsPanel->buttons()) {
            // The tag of a panel button carries its type, which is what the tests compare.
            types.push_back(int32_t(button->tag()));
        }
        return types;
    }
    // Reads the edited copy and not the cells, so it tells whether the lines themselves have
    // changed.
    static std::vector<double> sums(TransactionViewController& editor) {
        std::vector<double> out;
        for (const auto& line : editor.editingItem()->splitArray()) {
            out.push_back(line->sum());
        }
        return out;
    }
};

TEST_F(SplitSwipeTest, TheDeleteIsOfferedOnlyWhereALineMayGo) {
    using Types = std::vector<int32_t>;
    const Types del{ButtonsPanelButtonTypeDelete};
    // A single line cannot go.
    {
        auto item =
            make(Transaction::kExpense, Transaction::kClassRegistered, at(3, 9, 9), 60, groceries);
        item->setCashFlow(wallet());
        auto editor = open([&](TransactionViewController& e) { e.setItem(item); });
        auto rows = lineRows(*editor);
        // An unsplit expense still has one amount row, so the empty panel below is the panel of a
        // real line.
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(panelTypes(*lineCell(*editor, rows[0])), Types{});
        navigation->popViewControllerAnimated(false);
        ui::testing::runUntilIdle();
    }
    // Every line of an ordinary split; in the bank's split mode not the first (uncategorised)
    // line, which takes what the others leave.
    for (bool online : {false, true}) {
        SCOPED_TRACE(online);
        auto editor = openSplit(online);
        auto rows = lineRows(*editor);
        ASSERT_EQ(rows.size(), 3u);
        // Row 0 is where the two modes differ; the other two rows offer the delete in both.
        EXPECT_EQ(panelTypes(*lineCell(*editor, rows[0])), online ? Types{} : del);
        EXPECT_EQ(panelTypes(*lineCell(*editor, rows[1])), del);
        EXPECT_EQ(panelTypes(*lineCell(*editor, rows[2])), del);
        navigation->popViewControllerAnimated(false);
        ui::testing::runUntilIdle();
    }
}

TEST_F(SplitSwipeTest, OnlyOneLineIsOpenAndASecondSwipeClosesTheFirst) {
    auto editor = openSplit(false);
    auto rows = lineRows(*editor);
    ASSERT_EQ(rows.size(), 3u);
    auto first = lineCell(*editor, rows[0]);

    // Gives the position of the amount in the coordinates of its cell, so a shift of any view
    // between the two shows up in the number.
    auto amountX = [](CategoryAmountTableViewCell& cell) {
        return cell.textField()->convertRectToView(cell.textField()->bounds(), &cell).origin.x;
    };
    const double amountBefore = amountX(*first);
    // A swipe opens the first line's panel: the whole row, amount included, slides off it.
    ui::input::swipeRow(editor->tableView(), rows[0]);
    ui::testing::runUntilIdle();
    EXPECT_EQ(first->currentState(), 1);
    // The cell's state and the editor's memory are checked separately, because the editor decides
    // about the next swipe from its memory alone.
    ASSERT_TRUE(editor->swipedCellIndexPath());
    EXPECT_EQ(*editor->swipedCellIndexPath(), rows[0]);
    const double panel = first->rightButtonsPanel->frame().width();
    EXPECT_GT(panel, 0);
    // The content moves left by exactly the width of the panel, and the amount moves with it by
    // the same distance.
    EXPECT_DOUBLE_EQ(first->cellContentView->frame().origin.x, -panel);
    EXPECT_DOUBLE_EQ(amountX(*first), amountBefore - panel);

    // A swipe on the second closes the first and leaves the second shut.
    ui::input::swipeRow(editor->tableView(), rows[1]);
    ui::testing::runUntilIdle();
    // The cells are fetched again, since the row that was closed has been reloaded.
    EXPECT_EQ(lineCell(*editor, rows[0])->currentState(), 0);
    EXPECT_EQ(lineCell(*editor, rows[1])->currentState(), 0);
    // The memory has to be cleared after closing. If the path stayed, the next swipe on the second
    // row would be refused as well.
    EXPECT_FALSE(editor->swipedCellIndexPath());

    // Now nothing is open: the second opens.
    ui::input::swipeRow(editor->tableView(), rows[1]);
    ui::testing::runUntilIdle();
    EXPECT_EQ(lineCell(*editor, rows[1])->currentState(), 1);
    ASSERT_TRUE(editor->swipedCellIndexPath());
    EXPECT_EQ(*editor->swipedCellIndexPath(), rows[1]);

    // The open row itself may slide back shut, which forgets it.
    ui::input::swipeRow(editor->tableView(), rows[1], false);
    ui::testing::runUntilIdle();
    EXPECT_EQ(lineCell(*editor, rows[1])->currentState(), 0);
    EXPECT_FALSE(editor->swipedCellIndexPath());
    // Opening and closing panels must not touch the amounts.
    EXPECT_EQ(sums(*editor), (std::vector<double>{10, 20, 30}));
}

TEST_F(SplitSwipeTest, ThePanelsDeleteRemovesTheLine) {
    struct Case {
        const char* name;
        bool online;
        std::vector<double> after;
        double total;
    };
    // The same numbers as when the line is removed directly, so the way through the panel must end
    // in the same result.
    const Case cases[] = {
        {"ordinary", false, {10, 30}, 40},
        {"bank", true, {30, 30}, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto editor = openSplit(c.online);
        auto rows = lineRows(*editor);
        ASSERT_EQ(rows.size(), 3u);
        ui::input::swipeRow(editor->tableView(), rows[1]);
        ui::testing::runUntilIdle();
        auto cell = lineCell(*editor, rows[1]);
        ASSERT_EQ(cell->currentState(), 1);

        // Another button type does nothing.
        editor->newSwipeTableViewCellRightButtonsPanelClickedButtonIndex(*cell, 0,
                                                                        ButtonsPanelButtonTypeEdit);
        // The edit type is turned away before anything else happens, and the lines are as they
        // were.
        EXPECT_EQ(sums(*editor), (std::vector<double>{10, 20, 30}));

        // There is one button, the delete, so the tap on index 0 below cannot hit another.
        ASSERT_EQ(cell->rightButtonsPanel->buttons().size(), 1u);
        ui::input::tap(cell->rightButtonsPanel->buttons()[0]);
        ui::testing::runUntilIdle();
        // The tap goes through the panel to the editor, which finds the line by the row of the
        // cell and removes it.
        EXPECT_EQ(sums(*editor), c.after);
        EXPECT_DOUBLE_EQ(editor->editingItem()->sum(), c.total);
        EXPECT_EQ(lineRows(*editor).size(), 2u);
        // The deleted row was the open one. A path left behind would now point at the line that
        // moved up into its place.
        EXPECT_FALSE(editor->swipedCellIndexPath());
        // The rows left are shut and can open again.
        auto left = lineRows(*editor);
        for (const auto& path : left) {
            EXPECT_EQ(lineCell(*editor, path)->currentState(), 0);
        }
        // The former third line now stands at index 1, where the open row was. That it opens shows
        // that nothing is left over from the deleted one.
        ui::input::swipeRow(editor->tableView(), left[1]);
        ui::testing::runUntilIdle();
        EXPECT_EQ(lineCell(*editor, left[1])->currentState(), 1);
        navigation->popViewControllerAnimated(false);
        ui::testing::runUntilIdle();
    }
}

}  // namespace

}  // namespace orv::testing
