/*
 * Checks the account register by its figures, by whole pictures and by single pixels. A test
 * stores transactions through the ledger, shows the screen, and only then reads its list or draws
 * its window. Expected balances come from a separate SQL sum over the stored rows, so a slip in
 * the register's own arithmetic does not carry over into the expectation. Pictures are written to
 * an output folder and compared with stored ones. Both fixtures put an English locale into a
 * manager shared by the whole program and take it out again when they are destroyed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/core/foundation/dates/LocaleManager.h"
#include "app/core/foundation/dates/testing/FixedLocaleService.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/features/accounts/register/testing/RegisterTestFixture.h"
#include "app/kit/uikit/cells/ButtonsPanel.h"
#include "platform/foundation/FileManager.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/Button.h"
#include "platform/ui/InputDriver.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

constexpr double kOneDay = 86400;

// The register on a template profile, drawn with the real fonts in English.
class RegisterScreenTest : public testing::RegisterTest {
protected:
    RegisterScreenTest() : RegisterTest(Measurer::Drawing) {
        useAccountsDrawingColors();
        // The rows' amount colours.
        auto& colors = theme().current().colors;
        colors["positiveSumTextColor"] = cg::Color(0.1, 0.5, 0.2, 1);
        colors["positiveValueColor"] = cg::Color(0.85, 0.95, 0.87, 1);
        colors["negativeSumTextColor"] = cg::Color(0.7, 0.15, 0.1, 1);
        colors["negativeValueColor"] = cg::Color(0.98, 0.88, 0.86, 1);
        colors["neutralSumTextColor"] = cg::Color(0.3, 0.3, 0.35, 1);
        colors["neutralValueColor"] = cg::Color(0.9, 0.9, 0.92, 1);
        colors["transactionStateRegisteredColor"] = cg::Color(0.4, 0.4, 0.45, 1);
        colors["viewControllerBackgroundColor"] = cg::Color::white();
        colors["dateRangeFocusedTextColor"] = cg::Color(1, 1, 1, 1);
        colors["placeholderColor"] = cg::Color(0.9, 0.92, 0.95, 1);
        // The placeholder colour is entered in both maps, colors and namedColors, with one value;
        // change the two together.
        theme().current().namedColors["placeholderColor"] = cg::Color(0.9, 0.92, 0.95, 1);
        LocaleManager::shared().setLocaleService(
            std::make_shared<testing::FixedLocaleService>(fnd::Locale("en_US")));
    }
    // The locale manager is shared, so the fixed service must not outlive the test; otherwise
    // tests that run later would still format in en_US.
    ~RegisterScreenTest() override { LocaleManager::shared().setLocaleService(nullptr); }

    void SetUp() override {
        RegisterTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so the failure has to
        // be looked for here.
        if (HasFatalFailure()) {
            return;
        }
        // The clock is read once, so that the rows, the period and the recounts of a test are
        // measured from the same moment.
        now = fnd::Date::now().timeIntervalSince1970();
        start = now - 62 * kOneDay;
    }

    // Row n falls n days, eleven hours and n seconds after start. With start 62 days back, day(58)
    // is about three and a half days before now; rows up to n = 61 lie in the past, while day(62)
    // would lie in the future.
    double day(int n) const { return start + n * kOneDay + 11 * 3600 + n; }

    // An index into this list also serves as the row number in section 0 of the table: shown()[3]
    // and cellAt(3) are taken as the same row.
    std::vector<std::shared_ptr<Transaction>> shown() {
        return logic().currentArray(*logic().transactionTableView, true);
    }
    // Null when the table gives no cell for the row or one of another class, so callers assert the
    // result before using it.
    std::shared_ptr<NewSwipeTableViewCell> cellAt(int64_t row) {
        return std::dynamic_pointer_cast<NewSwipeTableViewCell>(
            logic().transactionTableView->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0)));
    }
    // Finds a row by its key, because indexes shift when a row leaves or joins the list; -1 says
    // that the key is not listed.
    int64_t rowOf(const std::string& key) {
        const auto rows = shown();
        for (size_t index = 0; index < rows.size(); ++index) {
            if (rows[index]->primaryKey() == key) {
                return int64_t(index);
            }
        }
        return -1;
    }
    // Each listed row's running balance must match the SQL sum up to and including its own date.
    // calculateBalance has to succeed before balance() is read, and the tolerance of 1e-6 absorbs
    // floating-point rounding. With an empty list there is nothing to compare, so assert the row
    // count where it matters.
    void expectBalancesEqualRecounts() {
        for (const auto& row : shown()) {
            SCOPED_TRACE(row->sum());
            ASSERT_TRUE(row->calculateBalance());
            EXPECT_NEAR(row->balance(), recount(wallet, row->date()->timeIntervalSince1970()), 1e-6);
        }
    }

    // The picture is saved before it is compared, so a mismatch leaves a file to look at beside
    // the stored one of the same name.
    void render(const std::string& name) {
        window->layoutIfNeeded();
        auto image = ui::Renderer::imageOfView(*window, 3);
        ASSERT_TRUE(image);
        const auto out = std::filesystem::path(ORVANE_TEST_OUTPUT_DIR) / (name + ".png");
        std::filesystem::create_directories(out.parent_path());
        (void)fnd::FileManager::defaultManager().createFile(out, image->pngData());
        EXPECT_TRUE(cg::testing::matchesGolden(
            *image, std::filesystem::path(ORVANE_GOLDEN_DIR) / (name + ".png")));
    }

    double now = 0;
    double start = 0;
};

// Wallet's register over 30 transactions of two months (one transfer to a EUR account): every
// running balance is a recount; a cleared row leaves the uncleared list; Copy reaches the
// editor; a delete moves the balance; 12.50 added through the add flow lands on top.
TEST_F(RegisterScreenTest, WalletRegisterEndToEnd) {
    wallet->setUseReconcile(true);
    auto savings = addAccount("Euro savings", Balance::kCashFlow, 250);
    std::vector<std::shared_ptr<Transaction>> made;
    // n runs 0, 2, ... 58, which makes 30 rows. The transfer is tested for first because 30 is a
    // multiple of 10 too. Incomes fall on 0, 10, 20, 40 and 50; the other 24 rows are expenses,
    // the newest of them 10.25 + 58 = 68.25.
    for (int n = 0; n < 60; n += 2) {
        if (n == 30) {
            made.push_back(add(Transaction::kTransfer, 150, wallet, day(n), savings));
        } else if (n % 10 == 0) {
            made.push_back(add(Transaction::kIncome, 900 + n, wallet, day(n)));
        } else {
            made.push_back(add(Transaction::kExpense, 10.25 + n, wallet, day(n)));
        }
    }
    ASSERT_EQ(made.size(), 30u);
    showRegister(wallet);
    setRange(start - kOneDay, now + kOneDay);
    ASSERT_EQ(shown().size(), 31u);  // and the opening balance
    expectBalancesEqualRecounts();

    // Clear the newest row under the uncleared filter: it leaves the list.
    logic().segmentControll->setSelectedSegmentIndex(1);
    // The event is sent by hand after the index is set, so that the register hears of the change
    // as it would from a tap.
    logic().segmentControll->sendActionsForControlEvents(ui::ControlEvent::ValueChanged);
    settle();
    // Count and key are taken before the clearing, because afterwards index 0 belongs to another
    // row.
    const size_t uncleared = shown().size();
    const std::string clearedKey = shown()[0]->primaryKey();
    // Slide the row open and press its Clear button.
    ui::input::swipeRow(logic().transactionTableView, ui::IndexPath::forRow(0, 0));
    settle();
    auto cell = cellAt(0);
    ASSERT_TRUE(cell && cell->rightButtonsPanel);
    std::shared_ptr<ui::Button> clear;
    // The button is picked by its identifier, so neither its place in the panel nor its title
    // matters.
    for (const auto& button : cell->rightButtonsPanel->buttons()) {
        if (button->accessibilityIdentifier() == "register.button.clear") {
            clear = button;
        }
    }
    ASSERT_TRUE(clear);
    EXPECT_EQ(logic().swipedCellIndexPaths().size(), 1u);
    ui::input::tap(clear);
    settle();
    EXPECT_EQ(shown().size(), uncleared - 1);
    EXPECT_EQ(rowOf(clearedKey), -1);
    logic().segmentControll->setSelectedSegmentIndex(0);
    logic().segmentControll->sendActionsForControlEvents(ui::ControlEvent::ValueChanged);
    settle();

    // Copy one into the editor.
    cell = cellAt(3);
    ASSERT_TRUE(cell);
    const auto copied = shown()[3];
    logic().swipeButtonClicked(*cell, ButtonsPanelButtonTypeCopy);
    settle();
    ASSERT_TRUE(editor && editor->editing);
    // A copy must be a new transaction on the same account: with a key of its own, it is not
    // mistaken for the original.
    EXPECT_NE(editor->editing->primaryKey(), copied->primaryKey());
    EXPECT_EQ(editor->editing->cashFlowPrimaryKey(), wallet->primaryKey());
    // Leaves the editor without saving, so the list is unchanged and index 5 below still counts
    // over the same rows.
    navigation->popToViewController(screen, false);
    settle();

    // Delete one: the balance follows.
    const auto doomed = shown()[5];
    // sum() carries no sign; the type tells which way it counts. Newest first, index 5 is the row
    // of n = 48, an expense of 58.25. Its effect is -58.25, so the balance must rise by 58.25 once
    // the row is gone.
    const double doomedEffect = -doomed->sum();  // an expense
    ASSERT_EQ(doomed->transactionTypeIdentifier(), Transaction::kExpense);
    // The limit lies a day ahead, past every row made here, so this is the full balance.
    const double before = recount(wallet, now + kOneDay);
    cell = cellAt(5);
    ASSERT_TRUE(cell);
    logic().swipeButtonClicked(*cell, ButtonsPanelButtonTypeDelete);
    settle();
    // Deleting goes through an alert, and the test has to press its Delete button before it looks
    // at the list again.
    ASSERT_TRUE(ui::testing::tapAlertButton("Delete"));
    settle();
    EXPECT_EQ(rowOf(doomed->primaryKey()), -1);
    EXPECT_NEAR(recount(wallet, now + kOneDay), before - doomedEffect, 1e-9);
    expectBalancesEqualRecounts();

    // Add 12.50 through the add flow, Groceries and the editor.
    auto groceries = Categories::create();
    groceries->setName("Groceries");
    groceries->setFlowType(2);
    auto categories = provider->getLogic<CategoryLogic>();
    ASSERT_TRUE(categories);
    ASSERT_TRUE(categories->addObject(groceries, {.perform = false, .sendICloud = false}).ok());
    ui::input::tap(logic().addBarButtonItem);
    settle();
    ASSERT_TRUE(addFlow);
    ASSERT_TRUE(addFlow->account);
    EXPECT_EQ(addFlow->account->primaryKey(), wallet->primaryKey());
    // An hour before now is later than the newest row so far, day(58), and still inside the
    // period, so the new row must come first.
    ASSERT_TRUE(addFlow->save(*transactions, groceries, 12.5, fnd::Date(now - 3600)));
    navigation->popToViewController(screen, false);
    settle();
    auto rows = shown();
    ASSERT_FALSE(rows.empty());
    EXPECT_DOUBLE_EQ(rows.front()->sum(), 12.5);
    EXPECT_NEAR(rows.front()->balance(), recount(wallet, now + kOneDay), 1e-6);
    expectBalancesEqualRecounts();
}

// A reconciled register on a phone: summary row, period, filter bar and rows with running
// balances.
TEST_F(RegisterScreenTest, ReconciledRegisterPicture) {
    wallet->setUseReconcile(true);
    // The two cleared rows net 1850 - 64.20 = 1785.80, the three uncleared ones -12.50 - 230 + 75
    // = -167.50. Together they put the balance 1618.30 above the opening one.
    add(Transaction::kIncome, 1850, wallet, day(1), nullptr, 0, true);
    add(Transaction::kExpense, 64.2, wallet, day(3), nullptr, 0, true);
    add(Transaction::kExpense, 12.5, wallet, day(6));
    add(Transaction::kExpense, 230, wallet, day(9));
    add(Transaction::kIncome, 75, wallet, day(12));
    showRegister(wallet);
    // A fixed period, so that the picture's dates do not move.
    setRange(start - kOneDay, now + kOneDay);
    // The inset keeps 44 points free above the content, and the offset of -44 scrolls that space
    // into view.
    logic().transactionTableView->setContentInset({44, 0, 0, 0});
    logic().transactionTableView->setContentOffset({0, -44}, false);
    settle();
    render("RegisterReconciled");
}

// The reconciled register as a person sees it in a dark theme and on a tablet, light and dark:
// the look themes with the amount and register colours of a shipped light and a shipped dark
// theme, the shell's bars over the screen's ground.
struct RegisterLook {
    // Used unchanged in the picture's file name and, with its hyphens replaced, in the test's
    // name.
    const char* name;
    bool pad;
    bool dark;
};

class RegisterLooksTest : public testing::RegisterTest,
                          public ::testing::WithParamInterface<RegisterLook> {
protected:
    // The device is chosen in the initializer list because the base fixture takes its environment
    // at construction; GetParam() can already be used there.
    RegisterLooksTest()
        : RegisterTest(Measurer::Drawing,
                       GetParam().pad ? ui::Environment::pad() : ui::Environment::phone()) {
        const bool dark = GetParam().dark;
        auto look = testing::lookTheme(dark ? testing::LookTheme::Dark : testing::LookTheme::Light);
        auto rgb = [](int r, int g, int b) { return cg::Color(r / 255.0, g / 255.0, b / 255.0); };
        auto& colors = look.colors;
        testing::addLedgerRowColours(look, dark ? testing::LookTheme::Dark : testing::LookTheme::Light);
        colors["popoverColor"] = dark ? rgb(42, 49, 66) : rgb(255, 255, 255);
        // look is complete before it is handed over. colors refers into it, so popoverColor is
        // included.
        theme().setTheme(theme().currentTheme(), look);
        shellLook = true;
        LocaleManager::shared().setLocaleService(
            std::make_shared<testing::FixedLocaleService>(fnd::Locale("en_US")));
    }
    ~RegisterLooksTest() override { LocaleManager::shared().setLocaleService(nullptr); }

    // One source for two uses: the colour painted behind the screen and the colour expected back
    // from the pixels.
    cg::Color ground() const {
        return GetParam().dark ? cg::Color(0.08, 0.16, 0.13) : cg::Color(0.97, 0.976, 0.984);
    }

    // The reconciled register of the phone's picture, over a fixed period.
    void showReconciledRegister() {
        const double now = fnd::Date::now().timeIntervalSince1970();
        const double start = now - 62 * kOneDay;
        // Dates and rows repeat those of ReconciledRegisterPicture, as this fixture does not
        // derive from RegisterScreenTest; change both to keep the pictures comparable.
        const auto day = [&](int n) { return start + n * kOneDay + 11 * 3600 + n; };
        wallet->setUseReconcile(true);
        add(Transaction::kIncome, 1850, wallet, day(1), nullptr, 0, true);
        add(Transaction::kExpense, 64.2, wallet, day(3), nullptr, 0, true);
        add(Transaction::kExpense, 12.5, wallet, day(6));
        add(Transaction::kExpense, 230, wallet, day(9));
        add(Transaction::kIncome, 75, wallet, day(12));
        showRegister(wallet);
        setRange(start - kOneDay, now + kOneDay);
        // showRegister creates the window, so its background can be set only afterwards.
        window->setBackgroundColor(ground());
        window->layoutIfNeeded();
    }
};

TEST_P(RegisterLooksTest, ReconciledRegister) {
    showReconciledRegister();
    auto image = ui::Renderer::imageOfView(*window, GetParam().pad ? 2 : 3, true);
    ASSERT_TRUE(image);
    const std::string name = std::string("RegisterReconciled-") + GetParam().name + ".png";
    const auto out = std::filesystem::path(ORVANE_TEST_OUTPUT_DIR) / name;
    std::filesystem::create_directories(out.parent_path());
    (void)fnd::FileManager::defaultManager().createFile(out, image->pngData());
    EXPECT_TRUE(
        cg::testing::matchesGolden(*image, std::filesystem::path(ORVANE_GOLDEN_DIR) / name));
}

// The summary of a reconciled account lies on the screen's ground, as the rows and the bars do:
// its table lets the ground through instead of drawing the platform's white under the tinted
// texts (2:1 in the dark look). Looked at beside the texts, at both edges of the summary.
TEST_P(RegisterLooksTest, TheSummaryLiesOnTheScreensGround) {
    showReconciledRegister();
    auto summary = logic().balanceTableView;
    ASSERT_TRUE(summary);
    ASSERT_FALSE(summary->isHidden());
    // The image shows the window, so the frame is needed in window coordinates. At scale 1 a point
    // is a pixel, and the frame can index the image directly.
    const fnd::Rect frame = summary->convertRectToView(summary->bounds(), window.get());
    ASSERT_GT(frame.height(), 20);
    auto image = ui::Renderer::imageOfView(*window, 1, true);
    ASSERT_TRUE(image);
    const cg::Color want = ground();
    const int y = int(frame.origin.y + frame.height() / 2);
    // Four points in from each side: a summary from 0 to 390 is looked at in columns 4 and 386.
    for (const int x : {int(frame.origin.x) + 4, int(frame.origin.x + frame.width()) - 4}) {
        SCOPED_TRACE(x);
        const cg::Pixel seen = image->pixelAt(x, y);
        // A tolerance of 2 allows for rounding and still tells the ground from white: the light
        // ground's blue is 0.984 * 255 = 250.9, four short of 255, and the dark ground's red is
        // only 20.4.
        EXPECT_NEAR(seen.red, want.red() * 255, 2);
        EXPECT_NEAR(seen.green, want.green() * 255, 2);
        EXPECT_NEAR(seen.blue, want.blue() * 255, 2);
    }
}

// Each of the three looks runs both tests, and its picture is compared with a stored one of its
// own.
INSTANTIATE_TEST_SUITE_P(Looks, RegisterLooksTest,
                         ::testing::Values(RegisterLook{"phone-dark", false, true},
                                           RegisterLook{"pad-light", true, false},
                                           RegisterLook{"pad-dark", true, true}),
                         [](const ::testing::TestParamInfo<RegisterLook>& info) {
                             std::string name = info.param.name;
                             // GoogleTest accepts only letters, digits and underscores here, so
                             // phone-dark becomes phone_dark; the picture files keep the hyphen.
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
}  // namespace orv
