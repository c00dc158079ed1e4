/*
 * Drives the transaction editor through the screens it opens for accounts, categories, payees,
 * classes, currencies and conversion, and checks what is handed over in both directions. A typical
 * test opens the editor, taps a row or button, inspects the screen now on top of the navigation
 * stack, then calls the handler stored there in place of a user's choice and reads the editor's
 * copy and rows. Fakes are registered in ControllerRegistry or ui::Segues, so this has to happen
 * before the tap that opens the screen, and teardown puts the normal registrations back.
 * Navigation settles through the run loop, hence the runUntilIdle() calls before results are read.
 */
#include "app/core/model/ClassType.h"
#include "app/core/model/Currency.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/Payee.h"
#include "app/features/accounts/editor/AccountsEditor.h"
#include "app/features/accounts/editor/BalanceEditViewController.h"
#include "app/features/accounts/editor/BalanceListViewController.h"
#include "app/features/lists/guides/CurrencyListViewController.h"
#include "app/features/lists/guides/GuideEditView.h"
#include "app/features/lists/guides/GuideListViewController.h"
#include "app/features/lists/guides/ListsGuides.h"
#include "app/features/editor/editor/CategoryPickerViewController.h"
#include "app/features/editor/editor/CurrencyConverting.h"
#include "app/features/editor/editor/testing/EditorTestFixture.h"
#include "app/kit/ledger/editing/CategoryAmountTableViewCell.h"
#include "app/kit/uikit/cells/TextFieldCell.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/ui/Button.h"
#include "platform/ui/FloatingLabelTextField.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/TextField.h"

namespace orv::testing {

namespace {

using Rows = std::vector<std::string>;

// An account picker that records what the editor hands it.
class FakeAccountPicker : public ui::ViewController, public AccountPicking {
public:
    void setSelectType(int32_t type) override { selectType = type; }
    void setSelectBalanceHandler(BalanceHandler handler) override { answer = std::move(handler); }
    // Starts at -1, outside the kinds 0 to 4 that the rows map to, so a check for kind 0 cannot
    // pass unless the editor really set it.
    int32_t selectType = -1;
    // Kept so that a test can play the user: calling it with an account, or with null, is the
    // picker's answer to the editor.
    BalanceHandler answer;
};

// A payee or class list that records what the editor hands it.
class FakeGuideList : public ui::ViewController, public GuideListPicking {
public:
    void setObjectClass(std::string name) override { objectClass = std::move(name); }
    void setSelectedObject(const std::shared_ptr<BaseGuideObject>& item) override {
        selected = item;
    }
    void setShowSearchBar(bool show) override { showSearchBar = show; }
    void setReturnHandler(ReturnHandler handler) override { answer = std::move(handler); }
    std::string objectClass;
    // Weak, so the fake does not keep the chosen object alive. Read it through lock(), which gives
    // null when nothing was chosen or the object is gone.
    std::weak_ptr<BaseGuideObject> selected;
    bool showSearchBar = false;
    ReturnHandler answer;
};

// A converter that records the target currency and amount it is given and holds the handler, so a
// test can send back a converted amount whenever it likes.
class FakeConverter : public ui::ViewController, public CurrencyConverting {
public:
    void setToCurrency(const std::shared_ptr<Currency>& currency) override { to = currency; }
    void setAmount(double value) override { amount = value; }
    void setReturnValueHandler(ReturnValueHandler handler) override { answer = std::move(handler); }
    std::shared_ptr<Currency> to;
    // Starts at -1 so that an amount of 0 from the editor can be told from no call at all.
    double amount = -1;
    ReturnValueHandler answer;
};

// Builds a segue factory that makes a new Screen each time the segue runs and leaves it in the
// caller's variable. The identifier is copied, but the variable is captured by reference, so it
// must live as long as the segue can still run. A second run replaces the screen from the first.
template <typename Screen>
ui::Segues::Factory fakeSegue(const std::string& identifier, std::shared_ptr<Screen>& made) {
    return [identifier, &made](const std::shared_ptr<ui::ViewController>& source) {
        made = ui::create<Screen>();
        return std::make_shared<ui::StoryboardSegue>(identifier, source, made);
    };
}

// Shares the opening, tapping and answering steps. Its void helpers use ASSERT macros, which
// return only from the helper, so a test goes on after such a failure; check the resulting screen
// before using it.
class HandOversTest : public EditorTest {
protected:
    // The registries are reached through static calls and outlive a test. Without this step a
    // later test could open a fake, or run a factory whose reference points at a local variable of
    // a finished test.
    void TearDown() override {
        // Put back what the program registers.
        ui::Segues::remove(CurrencyConverting::kSegue);
        ListsGuides::registerServices();
        AccountsEditor::registerServices();
        EditorTest::TearDown();
    }

    // Opens an editor for a groceries expense. The same setter takes a category, an account or a
    // transaction type, so the category and the wallet go in through two calls. With withAccount
    // false no account is passed, which leaves room for a category's default account.
    std::shared_ptr<TransactionViewController> openNew(bool withAccount = true) {
        return open([&](TransactionViewController& editor) {
            editor.setCategoryOrTransactionType(groceries);
            if (withAccount) {
                editor.setCategoryOrTransactionType(fnd::ObjectPtr(wallet()));
            }
        });
    }
    std::shared_ptr<ui::ViewController> top() { return navigation->topViewController(); }
    // The index counts only rows with this identifier, not rows of the section: with three
    // category lines, index 1 is the second line. Gives nullopt when there are too few such rows.
    static std::optional<ui::IndexPath> row(TransactionViewController& editor,
                                            const std::string& identifier, size_t index = 0) {
        auto rows = UITableViewOVReusableCell::arrayIndexPathsForIdentifier(*editor.tableView(),
                                                                            identifier);
        return index < rows.size() ? std::optional(rows[index]) : std::nullopt;
    }
    static void tapRow(TransactionViewController& editor, const std::string& identifier,
                       size_t index = 0) {
        auto path = row(editor, identifier, index);
        ASSERT_TRUE(path) << identifier;
        ui::testing::tapRow(editor.tableView(), *path);
        // Moves time on before draining the queue, so that timed work started by the tap is done
        // as well.
        ui::testing::advance(1);
        ui::testing::runUntilIdle();
    }
    // Returns the row identifiers of one form section, from top to bottom. An index past the end
    // gives an empty list, so a comparison fails cleanly instead of reading out of range.
    static Rows section(TransactionViewController& editor, size_t index) {
        const auto& form = editor.cellArray();
        return index < form.size() ? form[index] : Rows{};
    }
    // Returns to the second controller on the stack, however many screens lie above it. The stack
    // must hold at least two.
    void back() {
        navigation->popToViewController(navigation->viewControllers()[1], false);
        ui::testing::runUntilIdle();
    }
    // The account picker the editor opens, settled.
    std::shared_ptr<BalanceListViewController> shownPicker() {
        // Null when the top screen is of another type, which includes FakeAccountPicker; tests
        // that install the fake use fakeAccountPicker() instead.
        auto picker = std::dynamic_pointer_cast<BalanceListViewController>(top());
        if (picker) {
            // Finish the loading first, then run the queue, so that whatever the loads post back
            // has arrived before the test reads the picker.
            picker->waitForLoads();
            ui::testing::runUntilIdle();
        }
        return picker;
    }
    // Must run before the row is tapped. The factory and the fixture share one outer pointer whose
    // content starts null and is replaced each time the editor asks for a picker, so the factory
    // depends on no local variable or fixture member.
    void useFakeAccountPicker() {
        auto made = std::make_shared<std::shared_ptr<FakeAccountPicker>>();
        fakeAccountPicker_ = made;
        ControllerRegistry::add(AccountPicking::kControllerID, [made] {
            *made = ui::create<FakeAccountPicker>();
            return std::static_pointer_cast<ui::ViewController>(*made);
        });
    }
    // Null both when the fake was not installed and when it was installed but the editor has not
    // opened it yet.
    std::shared_ptr<FakeAccountPicker> fakeAccountPicker() {
        return fakeAccountPicker_ ? *fakeAccountPicker_ : nullptr;
    }
    // Answers the category picker the editor shows with the category.
    void pickCategory(const std::shared_ptr<Categories>& category) {
        // Calls the picker's own action rather than tapping a category. The answer also closes the
        // picker, so callers find the editor on top without popping. The picker must be on top
        // when this is called.
        auto picker = std::dynamic_pointer_cast<CategoryPickerViewController>(top());
        ASSERT_TRUE(picker);
        ASSERT_TRUE(picker->pickerAction());
        picker->pickerAction()(category);
        ui::testing::advance(1);
        ui::testing::runUntilIdle();
    }
    // An expense of 30 split into three groceries lines of 10 each. The new transaction already
    // has one line, which is cut to 10 before two more are added, so the lines again add up to 30.
    // Equal categories and amounts make a change to a single line easy to spot.
    std::shared_ptr<Transaction> threeLines() {
        auto copy =
            make(Transaction::kExpense, Transaction::kClassRegistered, at(3, 10, 9), 30, groceries);
        copy->setCashFlow(wallet());
        copy->splitArray().front()->setSum(10);
        copy->addCategories(groceries)->setSum(10);
        copy->addCategories(groceries)->setSum(10);
        return copy;
    }

    // Null until useFakeAccountPicker() runs; the inner pointer stays null until a picker is
    // opened.
    std::shared_ptr<std::shared_ptr<FakeAccountPicker>> fakeAccountPicker_;
};

// MARK: account picker

TEST_F(HandOversTest, AccountRowsMapToPickerKinds) {
    const std::pair<const char*, int32_t> cases[] = {
        {"accountCell", 0},
        {"assetsCell", 1},
        {"liabiltiesCell", 2},
        {"accountCellTransfer", 3},
        {"secondAccountCell", 3},
        {"categoryCell", 4},
        {"", 4},
    };
    // Both sides of a transfer share kind 3. The empty identifier, which balanceCellId() also
    // holds once an answer was taken, falls to 4 like the category row.
    for (const auto& [cellId, kind] : cases) {
        EXPECT_EQ(TransactionViewController::selectTypeForBalanceCellId(cellId), kind) << cellId;
    }
}

// The account picker gets the row's kind, its account as the one chosen and the view model's
// online rule; for a transfer each side hands its own account.
TEST_F(HandOversTest, AccountRowsHandTheirAccountToThePicker) {
    auto editor = openNew();
    tapRow(*editor, "accountCell");
    auto picker = shownPicker();
    ASSERT_TRUE(picker);
    EXPECT_EQ(editor->balanceCellId(), "accountCell");
    EXPECT_EQ(picker->selectType(), 0);
    EXPECT_EQ(picker->selectedBalances(), (BalanceListViewController::AccountList{wallet()}));
    // The two flags have opposite senses: when the view model allows online accounts, the picker
    // must not leave them out.
    EXPECT_EQ(picker->exceptOnlineAccounts(),
              !editor->viewModel()->canSelectBalanceWithOnlineAccount(0));
    back();

    auto transfer = open([&](TransactionViewController& e) {
        e.setCategoryOrTransactionType(
            fnd::ObjectPtr(TransactionType::typeWithIdentifier(Transaction::kTransfer)));
        e.setCategoryOrTransactionType(fnd::ObjectPtr(wallet()));
    });
    // The second side gets a different account from the first, so a row that handed over the wrong
    // side's account would fail the comparison below.
    transfer->editingItem()->setSecondCashFlow(travel());
    struct Case {
        const char* row;
        std::shared_ptr<Balance> chosen;
    };
    for (const auto& c :
         {Case{"accountCellTransfer", wallet()}, Case{"secondAccountCell", travel()}}) {
        SCOPED_TRACE(c.row);
        tapRow(*transfer, c.row);
        auto side = shownPicker();
        ASSERT_TRUE(side);
        EXPECT_EQ(side->selectType(), 3);
        EXPECT_EQ(side->selectedBalances(), (BalanceListViewController::AccountList{c.chosen}));
        navigation->popToViewController(transfer, false);
        ui::testing::runUntilIdle();
    }
}

// Opened to pick its account at once, the editor shows the picker with nothing chosen; a later
// tap on the account row chooses the current account.
TEST_F(HandOversTest, OpeningWithTheAccountListPreselectsNothing) {
    auto editor = open([&](TransactionViewController& e) {
        e.setCategoryOrTransactionType(groceries);
        e.setCategoryOrTransactionType(fnd::ObjectPtr(wallet()));
        // Set while the editor is being prepared, so the picker opens as part of showing it,
        // without a tap.
        e.setOpenBalanceList(true);
    });
    auto picker = shownPicker();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->selectType(), 0);
    // The wallet is already set on the editor, so the empty choice comes from the way the picker
    // was opened and not from a missing account.
    EXPECT_TRUE(picker->selectedBalances().empty());
    navigation->popToViewController(editor, false);
    ui::testing::runUntilIdle();
    // Shown again, it does not open the picker a second time.
    EXPECT_EQ(top(), editor);
    tapRow(*editor, "accountCell");
    auto again = shownPicker();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->selectedBalances(), (BalanceListViewController::AccountList{wallet()}));
}

// The account follows a picked category until the user chooses one; an empty answer changes
// nothing.
TEST_F(HandOversTest, ChosenAccountOutlivesLaterCategories) {
    useFakeAccountPicker();
    auto rent = category("Rent", Categories::kExpense);
    // Rent brings its own account, different from the wallet that is chosen by hand later, so the
    // two sources can be told apart.
    rent->setDefaultCashFlow(travel());
    auto editor = openNew(false);
    // The account's default cleared flag comes with it.
    const bool cleared = !editor->editingItem()->isCleared();
    // The value is the opposite of the copy's present flag, so a match after the pick can only
    // mean that the flag changed along with the account.
    travel()->setDefaultCleared(cleared);
    tapRow(*editor, "categoryAmountCell");
    pickCategory(rent);
    EXPECT_EQ(top(), editor);
    EXPECT_EQ(editor->editingItem()->cashFlow(), travel());
    EXPECT_EQ(editor->editingItem()->isCleared(), cleared);

    tapRow(*editor, "accountCell");
    auto picker = fakeAccountPicker();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->selectType, 0);
    // An empty answer leaves the row identifier in place, so the editor still knows which row the
    // next answer is for.
    picker->answer(nullptr);
    EXPECT_EQ(editor->balanceCellId(), "accountCell");
    EXPECT_FALSE(editor->isBalanceSelectedManually());
    // A real answer sets the account, marks it as chosen by hand and clears the row identifier.
    picker->answer(wallet());
    EXPECT_EQ(editor->editingItem()->cashFlow(), wallet());
    EXPECT_TRUE(editor->isBalanceSelectedManually());
    EXPECT_EQ(editor->balanceCellId(), "");
    navigation->popToViewController(editor, false);
    ui::testing::runUntilIdle();

    tapRow(*editor, "categoryAmountCell");
    // Rent still defaults to travel, as in the first pick, but the manual mark now keeps the
    // wallet.
    pickCategory(rent);
    EXPECT_EQ(editor->editingItem()->cashFlow(), wallet());
}

// MARK: category picker

// A category picked from the second of three lines changes only that line.
TEST_F(HandOversTest, CategoryFromARowChangesOnlyItsLine) {
    auto rent = category("Rent", Categories::kExpense);
    auto copy = threeLines();
    auto editor = open([&](TransactionViewController& e) { e.setItemEditing(copy); });
    tapRow(*editor, "categoryAmountCell", 1);
    auto picker = std::dynamic_pointer_cast<CategoryPickerViewController>(top());
    ASSERT_TRUE(picker);
    EXPECT_TRUE(editor->needCheckDeletedCategory());
    EXPECT_FALSE(editor->needCategoryAnimation());
    pickCategory(rent);
    const auto& lines = editor->editingItem()->splitArray();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]->category(), groceries);
    EXPECT_EQ(lines[1]->category(), rent);
    EXPECT_EQ(lines[2]->category(), groceries);
    // Only the category moved; the amounts are still 10 + 10 + 10.
    EXPECT_DOUBLE_EQ(editor->editingItem()->sum(), 30);
}

// The split button adds a line at the end of the section; back in the editor its amount takes
// the input.
TEST_F(HandOversTest, SplitButtonAppendsALineAndFocusesIt) {
    auto rent = category("Rent", Categories::kExpense);
    auto editor = openNew();
    // Gives the first line an amount before the split, so the new line is added to one already in
    // use.
    typeOnLine(0, {"8"});
    editor->splitButtonClicked();
    ui::testing::runUntilIdle();
    pickCategory(rent);
    const auto& lines = editor->editingItem()->splitArray();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1]->category(), rent);
    // Looked up after the pick, because the table now has a second row and the new line is the
    // last one.
    auto rows = UITableViewOVReusableCell::arrayIndexPathsForIdentifier(*editor->tableView(),
                                                                        "categoryAmountCell");
    ASSERT_EQ(rows.size(), 2u);
    // The remembered row is dropped once the answer is taken, so it cannot steer a later pick.
    EXPECT_FALSE(editor->selectCategoryIndexPath());
    auto added = std::dynamic_pointer_cast<CategoryAmountTableViewCell>(
        editor->tableView()->cellForRowAtIndexPath(rows[1]));
    ASSERT_TRUE(added);
    EXPECT_TRUE(added->textField()->isFirstResponder());
}

// MARK: payee and class lists

TEST_F(HandOversTest, PayeeAndClassListsGetTheirTitleClassAndChoice) {
    auto payee = Payee::create();
    payee->setName("Corner Shop");
    auto editor = openNew();
    editor->editingItem()->setPayee(payee);
    struct Case {
        const char* button;
        const char* titleKey;
        const char* objectClass;
        bool search;
        std::shared_ptr<BaseGuideObject> chosen;
    };
    // The payee is set on the copy and the class is not, so the two cases cover a list opened with
    // a choice and one opened without.
    const Case cases[] = {
        {"menu.payee", "PayeeTitle", "Payee", true, payee},
        {"menu.class", "ClassTypeName", "ClassType", false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        ASSERT_TRUE(ui::testing::tap(c.button));
        ui::testing::runUntilIdle();
        auto list = std::dynamic_pointer_cast<GuideListViewController>(top());
        ASSERT_TRUE(list);
        EXPECT_EQ(list->title(), InterfaceLanguage::localizedString(c.titleKey));
        EXPECT_EQ(list->objectClass(), c.objectClass);
        EXPECT_EQ(list->showSearchBar(), c.search);
        EXPECT_EQ(list->selectedObject(), c.chosen);
        // Let the list finish loading before it is popped, so no load is left running into the
        // next case.
        list->waitForLoads();
        navigation->popToViewController(editor, false);
        ui::testing::runUntilIdle();
    }
}

// A chosen payee or class lands in the copy and its row right after the menu; a later choice
// reloads the row; an item of the wrong class changes nothing.
TEST_F(HandOversTest, ChosenPayeeAndClassShowAfterTheMenu) {
    // Declared before the segues are added because both factories write to it by reference. It
    // also keeps the last list alive after it leaves the stack.
    std::shared_ptr<FakeGuideList> list;
    ui::Segues::add("PayeeListViewController", fakeSegue("PayeeListViewController", list));
    ui::Segues::add("ClassTypeListViewController", fakeSegue("ClassTypeListViewController", list));
    auto editor = openNew();
    // Pops the list before answering, so the handler runs with the editor already on screen. Each
    // call opens a new list, and afterwards the variable holds the one just answered.
    auto answer = [&](const std::string& button, const std::shared_ptr<BaseGuideObject>& item) {
        ASSERT_TRUE(ui::testing::tap(button));
        ui::testing::runUntilIdle();
        ASSERT_TRUE(list);
        ASSERT_EQ(top(), list);
        navigation->popToViewController(editor, false);
        ui::testing::runUntilIdle();
        list->answer(item);
        ui::testing::runUntilIdle();
    };
    auto shop = Payee::create();
    shop->setName("Corner Shop");
    auto household = ClassType::create();
    household->setName("Household");

    // A class sent through the payee list's handler: the copy gets no payee and the section keeps
    // only its menu row.
    answer("menu.payee", household);
    EXPECT_FALSE(editor->editingItem()->payee());
    EXPECT_EQ(section(*editor, 2), (Rows{"menuCell"}));

    answer("menu.payee", shop);
    EXPECT_EQ(list->objectClass, "Payee");
    EXPECT_TRUE(list->showSearchBar);
    EXPECT_EQ(editor->editingItem()->payee(), shop);
    EXPECT_EQ(section(*editor, 2), (Rows{"menuCell", "payeeCell"}));

    auto bakery = Payee::create();
    bakery->setName("Bakery");
    answer("menu.payee", bakery);
    // The list was given its selection when it opened, before Bakery was answered, so it still
    // names the earlier payee. The lock succeeds because the test itself holds shop.
    EXPECT_EQ(list->selected.lock(), shop);
    EXPECT_EQ(section(*editor, 2), (Rows{"menuCell", "payeeCell"}));
    auto payeeRow =
        std::dynamic_pointer_cast<TextFieldCell>(editor->cellWithIdentifier("payeeCell"));
    ASSERT_TRUE(payeeRow);
    EXPECT_EQ(payeeRow->textField()->text(), "Bakery");

    answer("menu.class", household);
    EXPECT_EQ(list->objectClass, "ClassType");
    EXPECT_FALSE(list->showSearchBar);
    EXPECT_EQ(editor->editingItem()->classType(), household);
    // The class row stands above the payee row although it was chosen later, so the order of the
    // rows does not follow the order of choice.
    EXPECT_EQ(section(*editor, 2), (Rows{"menuCell", "classTypeCell", "payeeCell"}));
}

// MARK: currency list and converter

// The currency key opens the list without ending the editor's input; only a currency is taken,
// and the row takes it and reopens entry when the editor shows again.
TEST_F(HandOversTest, CurrencyKeyHandsTheRowItsNewCurrency) {
    auto editor = openNew();
    typeOnLine(0, {"5"});
    ASSERT_TRUE(ui::testing::tap("calc.19"));
    ui::testing::runUntilIdle();
    auto list = std::dynamic_pointer_cast<CurrencyListViewController>(top());
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->returnValueHandler());
    // The cell is fetched while the list is on top and kept, so the checks after the return look
    // at the very row from which the key was pressed.
    auto row = std::dynamic_pointer_cast<CategoryAmountTableViewCell>(
        editor->cellWithIdentifier("categoryAmountCell"));
    ASSERT_TRUE(row);
    EXPECT_EQ(editor->cellForSelectedCurrency(), row);
    auto usd =
        std::dynamic_pointer_cast<Currency>(ModelEnvironment::lookUpRecord("Currency", "USD"));
    ASSERT_TRUE(usd);
    // A category is not a currency, so nothing is stored; the handler stays usable for the real
    // answer that follows.
    list->returnValueHandler()(groceries);
    EXPECT_FALSE(editor->selectedCurrency());
    list->returnValueHandler()(usd);
    // The currency waits in the editor while the list is still up. The row receives it only when
    // the editor shows again.
    EXPECT_EQ(editor->selectedCurrency(), usd);
    navigation->popToViewController(editor, false);
    ui::testing::runUntilIdle();
    EXPECT_EQ(row->currentCurrency(), usd);
    EXPECT_TRUE(row->textField()->isFirstResponder());
    // Both the pending currency and its row are cleared once applied, so showing the editor again
    // has nothing left to apply.
    EXPECT_FALSE(editor->selectedCurrency());
    EXPECT_FALSE(editor->cellForSelectedCurrency());
}

// No converter ships: the split line's button shows only once one is registered; it gets the
// account's currency and the line's amount, and its answer becomes the line's amount.
TEST_F(HandOversTest, ConverterShowsOnlyWhenRegisteredAndSetsTheLine) {
    auto copy = threeLines();
    auto editor = open([&](TransactionViewController& e) { e.setItemEditing(copy); });
    // Fetches the cell anew on each call, since a reload may put another cell object in the row.
    // Gives null when the line does not exist.
    auto line = [&](size_t index) {
        auto path = row(*editor, "categoryAmountCell", index);
        return std::dynamic_pointer_cast<CategoryAmountTableViewCell>(
            path ? editor->tableView()->cellForRowAtIndexPath(*path) : nullptr);
    };
    ASSERT_TRUE(line(1));
    ASSERT_TRUE(line(1)->converterButton());
    EXPECT_TRUE(line(1)->converterButton()->isHidden());

    std::shared_ptr<FakeConverter> converter;
    ui::Segues::add(CurrencyConverting::kSegue, fakeSegue(CurrencyConverting::kSegue, converter));
    // The rows were built while no converter was registered; reloading sets them up again, and now
    // the button appears.
    editor->tableView()->reloadData();
    ASSERT_FALSE(line(1)->converterButton()->isHidden());
    line(1)->converterTap();
    ui::testing::runUntilIdle();
    ASSERT_TRUE(converter);
    EXPECT_EQ(top(), converter);
    EXPECT_EQ(editor->convertIndexPath(), row(*editor, "categoryAmountCell", 1));
    EXPECT_EQ(converter->to, wallet()->currency());
    // The line's own 10 is handed over, not the transaction's total of 30.
    EXPECT_DOUBLE_EQ(converter->amount, 10);
    navigation->popToViewController(editor, false);
    ui::testing::runUntilIdle();
    // Answered after the return to the editor, so the remembered row must outlast the converter
    // screen. The total follows the line: 10 + 16 + 10 = 36.
    converter->answer(16);
    const auto& lines = editor->editingItem()->splitArray();
    EXPECT_DOUBLE_EQ(lines[1]->sum(), 16);
    EXPECT_DOUBLE_EQ(lines[0]->sum(), 10);
    EXPECT_DOUBLE_EQ(editor->editingItem()->sum(), 36);
    EXPECT_DOUBLE_EQ(line(1)->value(), 16);
}

// MARK: account editor

// The account editor for a new account opens with the prepared account, marked new; the saved
// account answers for the account row that last opened the picker, as chosen by hand.
TEST_F(HandOversTest, NewAccountEditorTakesThePreparedAccountAndAnswersForTheRow) {
    useFakeAccountPicker();
    auto editor = openNew();
    tapRow(*editor, "accountCell");
    ASSERT_TRUE(fakeAccountPicker());
    // Leaving the picker without an answer keeps the row identifier, and that is what later ties
    // the saved account to the account row.
    navigation->popToViewController(editor, false);
    ui::testing::runUntilIdle();
    ASSERT_EQ(editor->balanceCellId(), "accountCell");

    auto fresh = Balance::create();
    // Must come before the segue, which takes the account from here. The editor then lets go of
    // it, as the null check further down shows.
    editor->setAddBalance(fresh);
    ASSERT_TRUE(
        editor->performSegueWithIdentifier(TransactionViewController::kAddBalanceSegue, editor));
    ui::testing::runUntilIdle();
    auto accountEditor = std::dynamic_pointer_cast<BalanceEditViewController>(top());
    ASSERT_TRUE(accountEditor);
    EXPECT_EQ(accountEditor->balance(), fresh);
    EXPECT_TRUE(accountEditor->isNew());
    EXPECT_FALSE(editor->addBalance());

    auto header = accountEditor->guideEditView();
    // The checks run from left to right, so the header is tested before its field and handler are
    // read.
    ASSERT_TRUE(header && header->nameField() && header->returnStringHandler());
    header->nameField()->setText("Savings");
    // Passes the name on through the header's handler, as well as setting the field's text, before
    // saving.
    header->returnStringHandler()("Savings");
    accountEditor->saveButtonClick();
    ui::testing::runUntilIdle();
    EXPECT_EQ(fresh->name(), "Savings");
    // Saving has the same effect as an answer from the picker: the account is set, marked as
    // chosen by hand, and the row identifier is cleared.
    EXPECT_EQ(editor->editingItem()->cashFlow(), fresh);
    EXPECT_TRUE(editor->isBalanceSelected());
    EXPECT_TRUE(editor->isBalanceSelectedManually());
    EXPECT_EQ(editor->balanceCellId(), "");
}

}  // namespace

}  // namespace orv::testing
