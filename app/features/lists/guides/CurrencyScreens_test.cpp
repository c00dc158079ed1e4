/*
 * Runs the currency list and its editor against a seeded database and checks both what the screens
 * show and what the rows hold afterwards. The fixture seeds five currencies with USD as base,
 * pushes a list in the wanted mode and lets its queued loads finish before a test looks at cells.
 * Tests then tap rows, type rates or pull the table, and read the stored rows back through plain
 * SQL, so records in memory and rows on disk can be told apart. Refused writes come from SQL
 * triggers, rate updates from a local HTTP server.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/core/foundation/dates/LocaleManager.h"
#include "app/core/foundation/dates/testing/FixedLocaleService.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/core/model/Currency.h"
#include "app/features/lists/guides/CurrencyButton.h"
#include "app/features/lists/guides/CurrencyCell.h"
#include "app/features/lists/guides/CurrencyListViewController.h"
#include "app/features/lists/guides/CurrencyScreensHooks.h"
#include "app/features/lists/guides/CurrencyViewController.h"
#include "app/features/lists/guides/DecimalTextFieldCell.h"
#include "app/features/lists/guides/testing/GuidesTestFixture.h"
#include "app/core/storage/Statement.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/core/storage/SystemInfo.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/foundation/UnicodeString.h"
#include "app/kit/uikit/cells/SectionHeaderView.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testing/LoopbackHTTPServer.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/FloatingLabelTextField.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

// USD the base; EUR a favourite, GBP general, KRW other.
class CurrencyScreensTest : public testing::GuidesTest {
protected:
    // The default measurer serves the tests that compare texts and layout constants; the golden
    // test passes Drawing instead, because it renders with real fonts.
    explicit CurrencyScreensTest(Measurer measurer = Measurer::FixedWidth) : GuidesTest(measurer) {}

    void SetUp() override {
        GuidesTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so the failure has to be
        // tested here before provider is used.
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_EQ(provider->executeSQL("DELETE FROM `currency`"), SQLITE_DONE);
        ASSERT_EQ(provider->executeSQL(
                      "INSERT INTO `currency` (`key`, `name`, `symbol`, `rate`, `isDefault`, "
                      "`isFavorite`, `isGeneral`, `decimalPlaces`) VALUES "
                      "('USD', 'US Dollar', '$', 1, 1, 1, 1, 2), "
                      "('EUR', 'Euro', '€', 0.8, 0, 1, 1, 2), "
                      "('GBP', 'Pound', '£', 0.7, 0, 0, 1, 2), "
                      "('CHF', 'Franc', 'Fr', 0.9, 0, 0, 1, 2), "
                      "('KRW', 'Won', '₩', 1300, 0, 0, 0, 0)"),
                  SQLITE_DONE);
        currencies = provider->getLogic<CurrencyLogic>();
        ASSERT_TRUE(currencies);
        // The rows above were written by SQL and not through the logic, so its arrays are cleared
        // before the default currency is asked for and the answer reflects the new rows.
        currencies->clearArrays();
        provider->setDefaultCurrency(currencies->getDefaultCurrency());
        if (!provider->systemInfo()) {
            provider->setSystemInfo(std::make_shared<SystemInfo>());
        }
    }

    // currencies is still null when SetUp stopped early. Otherwise the logic's operations are
    // stopped first, while the base fixture is still standing.
    void TearDown() override {
        if (currencies) {
            currencies->stopAllOperations();
        }
        GuidesTest::TearDown();
    }

    // The opener is shown on the first call only, so a test can push several lists in turn onto
    // the same navigation controller. configure runs before the push, because the mode (return
    // handler, More flag) has to be in place when the screen loads.
    std::shared_ptr<CurrencyListViewController> showCurrencies(
        const std::function<void(CurrencyListViewController&)>& configure = nullptr) {
        if (!window) {
            showOpener();
        }
        auto list = ui::create<CurrencyListViewController>();
        if (configure) {
            configure(*list);
        }
        navigation->pushViewController(list, false);
        settleList(list);
        return list;
    }

    void settleList(const std::shared_ptr<CurrencyListViewController>& list) {
        // waitForLoads covers only the loads queued so far, and a load's result still has to reach
        // the main queue. Repeating the round picks up work that the previous round started. The
        // layout pass after the loop lets the table place cells for the rows that arrived.
        for (int round = 0; round < 3; ++round) {
            // Loads start from the main queue and hand back to it: follow every queue.
            fnd::testing::settleQueues();
            list->waitForLoads();
            ui::testing::runUntilIdle();
        }
        window->layoutIfNeeded();
    }

    // Empty groups keep their place as empty vectors, so the outer index is also the section
    // number.
    static std::vector<std::vector<std::string>> keys(const CurrencyListViewController& list) {
        std::vector<std::vector<std::string>> shown;
        for (const auto& group : list.groups()) {
            shown.emplace_back();
            for (const auto& currency : group) {
                shown.back().push_back(currency->key());
            }
        }
        return shown;
    }

    // Searches the groups in section order and returns the first match: with {}, {CHF, EUR, GBP,
    // USD}, {KRW}, the key GBP gives section 1, row 2. An unknown key marks the test as failed but
    // does not stop it, and the caller gets an empty path.
    ui::IndexPath pathOf(const CurrencyListViewController& list, const std::string& key) {
        const auto& groups = list.groups();
        for (size_t s = 0; s < groups.size(); ++s) {
            for (size_t r = 0; r < groups[s].size(); ++r) {
                if (groups[s][r]->key() == key) {
                    return ui::IndexPath::forRow(static_cast<int64_t>(r), static_cast<int64_t>(s));
                }
            }
        }
        ADD_FAILURE() << key;
        return {};
    }

    // Gives null when the table has no CurrencyCell at the path, so the row must be loaded and
    // laid out (settleList) before a caller dereferences the result.
    std::shared_ptr<CurrencyCell> cellOf(const CurrencyListViewController& list,
                                         const std::string& key) {
        return std::dynamic_pointer_cast<CurrencyCell>(
            list.tableView()->cellForRowAtIndexPath(pathOf(list, key)));
    }

    // Taps the row and lets the deselection's pause pass.
    void tapCurrency(const std::shared_ptr<CurrencyListViewController>& list,
                     const std::string& key) {
        ui::testing::tapRow(list->tableView(), pathOf(*list, key));
        ui::testing::advance(0.2);
        ui::testing::runUntilIdle();
    }

    // key -> (rate, isDefault, isFavorite) as stored.
    std::map<std::string, std::tuple<double, bool, bool>> storedRows() {
        // Reads the table directly rather than through CurrencyLogic, so a value changed only in
        // memory does not show up here. The map is ordered by key, which lets two snapshots be
        // compared with ==.
        std::map<std::string, std::tuple<double, bool, bool>> rows;
        auto statement = provider->prepareStatement(
            "SELECT `key`, `rate`, `isDefault`, `isFavorite` FROM `currency`");
        // Columns and the finalize call go through this second handle, so they do not depend on
        // what the step call does with the one passed to it.
        const auto keep = statement;
        while (statement && provider->sqlite3_step(statement) == SQLITE_ROW) {
            rows[statementColumnText(keep, 0)] = {statementColumnDouble(keep, 1),
                                                  statementColumnInt(keep, 2) != 0,
                                                  statementColumnInt(keep, 3) != 0};
        }
        provider->sqlite_finalize(keep);
        return rows;
    }

    std::shared_ptr<CurrencyLogic> currencies;
};

// The groups come in order, each sorted by key; headers are upper-cased and inset by mode; the
// base currency's check mark shows only on the plain list.
TEST_F(CurrencyScreensTest, TheListShowsThreeSortedGroupsWithTheirHeaders) {
    // Without favourites the first group is empty, which shows that an empty section still counts
    // and still has a header. EUR and USD then appear in the general group.
    ASSERT_EQ(provider->executeSQL("UPDATE `currency` SET `isFavorite` = 0"), SQLITE_DONE);
    currencies->clearArrays();
    for (const bool picker : {false, true}) {
        SCOPED_TRACE(picker ? "picker" : "list");
        auto list = showCurrencies([&](CurrencyListViewController& opened) {
            // An empty handler is enough: isPicker only asks whether one is set, and no row is
            // tapped here.
            if (picker) {
                opened.setReturnValueHandler([](const std::shared_ptr<fnd::Object>&) {});
            }
        });
        EXPECT_EQ(keys(*list), (std::vector<std::vector<std::string>>{
                                   {}, {"CHF", "EUR", "GBP", "USD"}, {"KRW"}}));
        EXPECT_EQ(list->tableView()->numberOfSections(), 3);
        const std::vector<std::string> titles = {"FAVORITES", "GENERAL", "OTHER"};
        for (int64_t section = 0; section < 3; ++section) {
            auto header = std::dynamic_pointer_cast<SectionHeaderView>(
                list->tableViewViewForHeaderInSection(*list->tableView(), section));
            ASSERT_TRUE(header);
            EXPECT_EQ(header->titleLabel->text(),
                      fnd::UnicodeString::uppercase(
                          localizedText(CurrencyListViewController::groupTitleKey(section))));
            // The two insets are the values of kPickerHeaderInset and kHeaderInset.
            EXPECT_DOUBLE_EQ(header->titleLabelLeftSpaceConstraint->constant(), picker ? 18 : 31);
            EXPECT_EQ(list->tableViewHeightForHeaderInSection(*list->tableView(), section), 40);
        }
        auto usd = cellOf(*list, "USD");
        auto eur = cellOf(*list, "EUR");
        ASSERT_TRUE(usd && eur);
        // USD is the base, so its mark is visible on the plain list and hidden in the picker,
        // where the width constraint also shrinks from 22 to 9. EUR is not the base and shows no
        // mark in either mode.
        EXPECT_EQ(!usd->checkMarkView()->isHidden(), !picker);
        EXPECT_TRUE(eur->checkMarkView()->isHidden());
        EXPECT_DOUBLE_EQ(usd->checkMarkWidthConstraint()->constant(), picker ? 9 : 22);
        EXPECT_EQ(usd->titleLabel()->text(), "USD");
        EXPECT_EQ(eur->rateLabel()->text(), currencies->getCurrency("EUR")->rateString());
        // The comparison above would also hold if both texts were empty; this rules that out.
        EXPECT_FALSE(eur->rateLabel()->text().empty());
        EXPECT_EQ(eur->accessoryButton()->currency()->key(), "EUR");
        EXPECT_FALSE(eur->accessoryButton()->isHidden());
        // Pops back to the opener, so the second mode starts from the same navigation stack as the
        // first.
        navigation->popViewControllerAnimated(false);
        ui::testing::runUntilIdle();
    }
}

// A tap picks (a picker), opens the editor (the plain list) or makes the base currency (from
// the More menu); the list's finish handler runs each time it leaves the screen.
TEST_F(CurrencyScreensTest, ATapPicksEditsOrMakesTheBaseCurrencyByMode) {
    enum class Mode { Picker, Plain, More };
    for (const Mode mode : {Mode::Picker, Mode::Plain, Mode::More}) {
        SCOPED_TRACE(static_cast<int>(mode));
        std::vector<std::string> picked;
        int finished = 0;
        auto list = showCurrencies([&](CurrencyListViewController& opened) {
            if (mode == Mode::Picker) {
                // The handler receives a plain Object, so the test casts it back to Currency to
                // read the key.
                opened.setReturnValueHandler([&](const std::shared_ptr<fnd::Object>& value) {
                    picked.push_back(std::dynamic_pointer_cast<Currency>(value)->key());
                });
            }
            opened.setShowFromMore(mode == Mode::More);
            opened.setDidFinishHandler([&] { ++finished; });
        });
        tapCurrency(list, "GBP");
        auto top = navigation->topViewController();
        switch (mode) {
            case Mode::Picker:
                EXPECT_EQ(picked, std::vector<std::string>{"GBP"});
                EXPECT_EQ(top, opener);
                // Picking only hands the currency over; the base currency must stay as it was.
                EXPECT_FALSE(currencies->getCurrency("GBP")->isDefault());
                break;
            case Mode::Plain: {
                auto editor = std::dynamic_pointer_cast<CurrencyViewController>(top);
                ASSERT_TRUE(editor);
                EXPECT_EQ(editor->item()->key(), "GBP");
                // Pushing the editor already takes the list off the screen, so the finish handler
                // has run once before the list itself is closed.
                EXPECT_EQ(finished, 1);
                // Two pops are needed here: the first closes the editor, the second the list,
                // which leaves the opener on top for the next mode.
                navigation->popViewControllerAnimated(false);
                ui::testing::runUntilIdle();
                navigation->popViewControllerAnimated(false);
                ui::testing::runUntilIdle();
                break;
            }
            case Mode::More:
                EXPECT_EQ(top, opener);
                EXPECT_TRUE(currencies->getCurrency("GBP")->isDefault());
                // Checks the stored row as well as the record in memory. The new base currency is
                // also stored as a favourite, although GBP was seeded without that flag.
                EXPECT_TRUE(std::get<1>(storedRows()["GBP"]));
                EXPECT_TRUE(std::get<2>(storedRows()["GBP"]));
                // The test still holds the closed list, so it can check that its view was left at
                // full opacity.
                EXPECT_DOUBLE_EQ(list->view()->alpha(), 1);
                break;
        }
        // A lower bound, because the plain mode brings the list back from under the editor and
        // closes it afterwards, so it leaves the screen more than once.
        EXPECT_GE(finished, 1);
    }
}

// The screen test of the More menu's list: EUR becomes the base currency, every stored rate is
// divided by EUR's old rate, and every rate shown is the re-based one.
TEST_F(CurrencyScreensTest, FromTheMoreMenuEURBecomesTheBaseAndRatesAreRebased) {
    // The old rates have to be captured before the tap, since the switch rewrites them. Dividing
    // by EUR's 0.8 turns USD 1 into 1.25, GBP 0.7 into 0.875, KRW 1300 into 1625 and EUR itself
    // into 1.
    const auto before = storedRows();
    auto list =
        showCurrencies([](CurrencyListViewController& opened) { opened.setShowFromMore(true); });
    tapCurrency(list, "EUR");
    ASSERT_EQ(navigation->topViewController(), opener);
    const auto after = storedRows();
    const double eurRate = std::get<0>(before.at("EUR"));
    for (const auto& [key, row] : before) {
        SCOPED_TRACE(key);
        // The tolerance scales with the expected rate, so 1625 and 0.875 are held to the same
        // relative precision.
        EXPECT_NEAR(std::get<0>(after.at(key)), std::get<0>(row) / eurRate,
                    1e-9 * std::get<0>(row) / eurRate);
        EXPECT_EQ(std::get<1>(after.at(key)), key == "EUR");
    }
    // A second list, opened in plain mode, is used because that mode shows the check mark on the
    // base currency.
    auto again = showCurrencies();
    for (const auto& [key, row] : after) {
        SCOPED_TRACE(key);
        auto cell = cellOf(*again, key);
        ASSERT_TRUE(cell);
        // The expected text is formatted from a fresh record filled with the stored rate, so the
        // cell is measured against the database and not against the record it displays. The
        // decimal places repeat those seeded in SetUp.
        auto expected = Currency::create();
        expected->setKey(key);
        expected->setRate(std::get<0>(row));
        expected->setDecimalPlaces(key == "KRW" ? 0 : 2);
        EXPECT_EQ(cell->rateLabel()->text(), expected->rateString());
        EXPECT_EQ(!cell->checkMarkView()->isHidden(), key == "EUR");
    }
    // A fixed value beside the computed ones: USD is now stored as 1.25 and the label shows the
    // inverse, 1 / 1.25 = 0.8.
    EXPECT_EQ(cellOf(*again, "USD")->rateLabel()->text(), "0.8");
}

// A write the database refuses leaves the record, the rows and the screen as they were, and
// says why.
TEST_F(CurrencyScreensTest, ARefusedWriteLeavesRecordAndScreenAsTheyWere) {
    const auto before = storedRows();
    // Aborts each row update on the table while reads keep working, so the list still loads and
    // only the attempt to store the new base fails.
    ASSERT_EQ(provider->executeSQL("CREATE TRIGGER refuse BEFORE UPDATE ON `currency` "
                                   "BEGIN SELECT RAISE(ABORT, 'refused'); END"),
              SQLITE_DONE);
    auto list =
        showCurrencies([](CurrencyListViewController& opened) { opened.setShowFromMore(true); });
    // Taken before the tap, so the checks below look at a record that existed during the failed
    // write and must have its old values back.
    auto gbp = currencies->getCurrency("GBP");
    tapCurrency(list, "GBP");
    EXPECT_EQ(navigation->topViewController(), list);
    EXPECT_FALSE(gbp->isDefault());
    EXPECT_FALSE(gbp->isFavorite());
    EXPECT_TRUE(currencies->getCurrency("USD")->isDefault());
    EXPECT_EQ(storedRows(), before);
    EXPECT_DOUBLE_EQ(list->view()->alpha(), 1);
    auto alert = ui::testing::presentedAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle().value_or(""), localizedText("ErrorDialogTitle"));
    // Closing this alert matters for the end of the test, where a presented alert has to be the
    // one raised by the editor's save.
    ASSERT_TRUE(ui::testing::tapAlertButton(localizedText("OkButtonTitle")));
    // The refusal reloads the list, which installs its groups one by one: wait for the last.
    settleList(list);

    // The editor's save of a new base currency, refused the same way.
    list->currencyButtonClick(*cellOf(*list, "GBP")->accessoryButton());
    ui::testing::runUntilIdle();
    auto editor =
        std::dynamic_pointer_cast<CurrencyViewController>(navigation->topViewController());
    ASSERT_TRUE(editor);
    // Selects the editor's main row, which marks GBP as the base in the edited values; the save
    // then has both a base switch and a new rate to store.
    editor->tableViewDidSelectRowAtIndexPath(
        *editor->tableView(), *UITableViewOVReusableCell::indexPathForIdentifier(
                                  *editor->tableView(), CurrencyViewController::kMainCell));
    editor->rateChanged(2);
    editor->saveButtonTap();
    ui::testing::runUntilIdle();
    EXPECT_EQ(navigation->topViewController(), editor);
    EXPECT_FALSE(gbp->isDefault());
    // The rate entered above stayed in the edited values: after the refusal the record still holds
    // the seeded 0.7.
    EXPECT_DOUBLE_EQ(gbp->rate(), 0.7);
    EXPECT_EQ(storedRows(), before);
    EXPECT_TRUE(ui::testing::presentedAlert());
}

// A switch of the base currency that is stored, followed by a refused write of the other
// values: the editor stays and says why, and the record reads its stored row again (the new
// base, not the refused favourite).
TEST_F(CurrencyScreensTest, AStoredSwitchWithARefusedWriteReadsTheRecordAgain) {
    // Fires only for a statement that sets isFavorite, and aborts only if the flag really changes.
    // GBP going from 0 to 1 is refused, while an update that leaves the flag alone passes, so the
    // base switch can be stored before the later write fails.
    ASSERT_EQ(provider->executeSQL("CREATE TRIGGER refuse_favorite BEFORE UPDATE OF `isFavorite` "
                                   "ON `currency` WHEN NEW.`isFavorite` <> OLD.`isFavorite` "
                                   "BEGIN SELECT RAISE(ABORT, 'refused'); END"),
              SQLITE_DONE);
    auto list = showCurrencies();
    auto gbp = currencies->getCurrency("GBP");
    ASSERT_FALSE(gbp->isFavorite());
    list->currencyButtonClick(*cellOf(*list, "GBP")->accessoryButton());
    ui::testing::runUntilIdle();
    auto editor =
        std::dynamic_pointer_cast<CurrencyViewController>(navigation->topViewController());
    ASSERT_TRUE(editor);
    // Selecting the main row marks GBP as base and as favourite in the edited values, which gives
    // the save one change that passes the trigger and one that does not.
    editor->tableViewDidSelectRowAtIndexPath(
        *editor->tableView(), *UITableViewOVReusableCell::indexPathForIdentifier(
                                  *editor->tableView(), CurrencyViewController::kMainCell));
    editor->saveButtonTap();
    ui::testing::runUntilIdle();
    EXPECT_EQ(navigation->topViewController(), editor);
    EXPECT_TRUE(ui::testing::presentedAlert());
    // The stored rows show the half that went through: GBP is the base and USD no longer is, but
    // the favourite flag is still off.
    auto rows = storedRows();
    EXPECT_TRUE(std::get<1>(rows["GBP"]));
    EXPECT_FALSE(std::get<2>(rows["GBP"]));
    EXPECT_FALSE(std::get<1>(rows["USD"]));
    EXPECT_TRUE(gbp->isDefault());
    EXPECT_FALSE(gbp->isFavorite());
    // Compared with the stored rate and not with a literal, because the switch of the base may
    // have changed it; what matters is that record and row agree.
    EXPECT_DOUBLE_EQ(gbp->rate(), std::get<0>(rows["GBP"]));
    EXPECT_FALSE(currencies->getCurrency("USD")->isDefault());
}

// The editor's rate row shows and takes the inverse of the rate; 0 or a cleared field keeps the
// rate and holds Save back; the base currency reads 1 and takes no typing.
TEST_F(CurrencyScreensTest, TheEditorTakesTheInverseRate) {
    auto list = showCurrencies();
    struct Case {
        std::string typed;
        double rate;
        bool saveEnabled;
    };
    // The cases run in order on one editor, and each starts from the rate the previous one left.
    // Typing 2 gives 1 / 2 = 0.5, which the empty text and 0 then keep; 0.25 gives 4; 1,6 with a
    // decimal comma gives 1 / 1.6 = 0.625, which 0.000 keeps.
    const std::vector<Case> cases = {
        {"2", 0.5, true},  {"", 0.5, false},     {"0", 0.5, false},
        {"0.25", 4, true}, {"1,6", 0.625, true}, {"0.000", 0.625, false},
    };
    tapCurrency(list, "GBP");
    auto editor =
        std::dynamic_pointer_cast<CurrencyViewController>(navigation->topViewController());
    ASSERT_TRUE(editor);
    auto row = std::dynamic_pointer_cast<DecimalTextFieldCell>(editor->rateRow());
    ASSERT_TRUE(row);
    EXPECT_EQ(editor->rateTitle(), "1 £ / 1 $:");
    // The seeded 0.7 appears as its inverse, about 1.43; the cell's own formatter supplies the
    // expected text, so the number of digits is not fixed here.
    EXPECT_EQ(row->textField()->text(), DecimalTextFieldCell::textOfValue(1 / 0.7));
    // The tap gives the field the focus, which the typing below relies on.
    ASSERT_TRUE(ui::testing::tap(row->textField()));
    for (const auto& c : cases) {
        SCOPED_TRACE("'" + c.typed + "'");
        // Clearing reports 0, which changes no rate.
        row->clearTextField();
        if (!c.typed.empty()) {
            ASSERT_TRUE(ui::testing::type(c.typed));
        }
        EXPECT_DOUBLE_EQ(editor->itemEditing()->rate(), c.rate);
        EXPECT_EQ(editor->saveBarButtonItem()->isEnabled(), c.saveEnabled);
    }
    // Typing is limited to a decimal number.
    ASSERT_TRUE(ui::testing::type("x"));
    // The field still holds the text of the last case, so an unchanged 0.000 proves that the
    // letter was refused.
    EXPECT_EQ(row->textField()->text(), "0.000");
    row->clearTextField();
    ASSERT_TRUE(ui::testing::type("2"));
    // Ending the edit reports the value once more, so the edited rate is 0.5 when Cancel is tapped
    // and the record's 0.7 below shows that it was dropped.
    row->resignRow();

    // Cancel copies nothing.
    ui::testing::tap(editor->cancelBarButtonItem());
    ui::testing::runUntilIdle();
    EXPECT_DOUBLE_EQ(currencies->getCurrency("GBP")->rate(), 0.7);

    // Marking base in the editor shows 1 without typing; cancel leaves the base as it was.
    tapCurrency(list, "GBP");
    editor = std::dynamic_pointer_cast<CurrencyViewController>(navigation->topViewController());
    ASSERT_TRUE(editor);
    const auto main = *UITableViewOVReusableCell::indexPathForIdentifier(
        *editor->tableView(), CurrencyViewController::kMainCell);
    ui::testing::tapRow(editor->tableView(), main);
    ui::testing::runUntilIdle();
    // This is a new editor, so its rate row has to be fetched again; the earlier pointer belongs
    // to the one that was cancelled.
    row = std::dynamic_pointer_cast<DecimalTextFieldCell>(editor->rateRow());
    EXPECT_TRUE(editor->itemEditing()->isDefault());
    EXPECT_TRUE(editor->itemEditing()->isFavorite());
    // With GBP marked as base, its own symbol stands on both sides of the title.
    EXPECT_EQ(editor->rateTitle(), "1 £ / 1 £:");
    // Parsing the text back checks the value 1 without depending on how many decimals are shown.
    EXPECT_EQ(DecimalTextFieldCell::valueOfText(row->textField()->text()), 1);
    EXPECT_FALSE(row->textField()->becomeFirstResponder());
    ui::testing::tap(editor->cancelBarButtonItem());
    ui::testing::runUntilIdle();
    EXPECT_TRUE(currencies->getCurrency("USD")->isDefault());
    EXPECT_FALSE(currencies->getCurrency("GBP")->isDefault());

    // Save of a rate, a name and the favourite flag.
    tapCurrency(list, "GBP");
    editor = std::dynamic_pointer_cast<CurrencyViewController>(navigation->topViewController());
    // Passes the typed value straight to the editor: 2 is stored as 0.5, the same inversion as
    // through the text field.
    editor->rateChanged(2);
    editor->itemEditing()->setIsFavorite(true);
    ui::testing::tap(editor->saveBarButtonItem());
    // The saved favourite moves GBP to another group, so the list must finish its loads before its
    // groups are read.
    settleList(list);
    EXPECT_EQ(navigation->topViewController(), list);
    EXPECT_DOUBLE_EQ(std::get<0>(storedRows()["GBP"]), 0.5);
    EXPECT_TRUE(std::get<2>(storedRows()["GBP"]));
    // GBP joins the favourites in key order, between EUR and USD.
    EXPECT_EQ(keys(*list)[0], (std::vector<std::string>{"EUR", "GBP", "USD"}));
}

// Pulling the list down updates the rates from the rate service; a failed update ends the
// refresh, shows the error and changes no rate.
TEST_F(CurrencyScreensTest, PullToRefreshUpdatesRatesOrShowsTheError) {
    // The server's lambda holds reply by reference, so assigning a new value further down changes
    // the answer to the next request.
    fnd::testing::LoopbackHTTPServer::Reply reply{200, "EUR=0.5;GBP=0.25"};
    fnd::testing::LoopbackHTTPServer server([&](const std::string&) { return reply; });
    // Points the exchange rate address in the user defaults at the local server, so the update
    // makes a real HTTP request without leaving the machine.
    OVUserDefaults::standardUserDefaults().setObject(fnd::Value(server.baseURL() + "/v2"),
                                                     CurrencyLogic::kExchangeRatesBaseURLKey);
    std::vector<std::string> indicator;
    CurrencyScreensHooks hooks;
    hooks.showNetworkActivityIndicator = [&] { indicator.push_back("show"); };
    hooks.hideNetworkActivityIndicator = [&] { indicator.push_back("hide"); };
    // These hooks are shared by the whole process and write into a local vector, hence the empty
    // set installed at the end of the test.
    CurrencyScreensHooks::setCurrent(hooks);

    auto list = showCurrencies();
    auto pull = [&] {
        auto table = list->tableView();
        // Stands in for the finger: the table is moved 80 points past its top, then the delegate
        // is told that the drag ended, which has to start the refresh.
        table->setContentOffset({0, -80});
        list->scrollViewDidEndDragging(*table, false);
        EXPECT_TRUE(list->refreshControl()->isRefreshing());
        // The request runs over a real connection, so the main run loop is turned until the
        // refresh control stops, for at most 20 seconds.
        ASSERT_TRUE(fnd::RunLoop::main().runUntil(
            [&] { return !list->refreshControl()->isRefreshing(); }, 20));
        settleList(list);
    };
    pull();
    // One update must switch the indicator on once and off once, in that order.
    EXPECT_EQ(indicator, (std::vector<std::string>{"show", "hide"}));
    // USD is the base here, so the 0.5 from the reply is stored for EUR unchanged, in place of
    // 0.8.
    EXPECT_DOUBLE_EQ(std::get<0>(storedRows()["EUR"]), 0.5);
    EXPECT_EQ(cellOf(*list, "EUR")->rateLabel()->text(),
              currencies->getCurrency("EUR")->rateString());
    EXPECT_FALSE(ui::testing::presentedAlert());

    reply = {500, "down"};
    const auto before = storedRows();
    pull();
    // A failed request must leave the whole table as the first, successful pull stored it.
    EXPECT_EQ(storedRows(), before);
    auto alert = ui::testing::presentedAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle().value_or(""), localizedText("ErrorDialogTitle"));
    EXPECT_FALSE(alert->message().value_or("").empty());
    ui::testing::tapAlertButton(localizedText("OkButtonTitle"));
    CurrencyScreensHooks::setCurrent({});
}

// The More menu's delegate on a tablet.
class DismissRecorder : public ViewControllerDelegate {
public:
    // Keeps the class name and not the controller, so recording a dismissal does not extend the
    // list's life.
    void viewControllerDidDismiss(ViewController& controller) override {
        dismissed.push_back(controller.className());
    }
    std::vector<std::string> dismissed;
};

// On a tablet the More menu presents the list in its navigation controller from the registry;
// a base-currency tap tells the delegate and dismisses the list.
TEST_F(CurrencyScreensTest, OnATabletTheMoreMenusListDismissesItself) {
    // The tablet environment is set before the opener is shown, so the screens are built for it
    // from the start.
    setEnvironment(ui::Environment::pad());
    showOpener();
    auto presented = std::dynamic_pointer_cast<ui::NavigationController>(
        ControllerRegistry::instantiate(CurrencyListViewController::kNavigationControllerID));
    ASSERT_TRUE(presented);
    // The registry returns the navigation controller; the list is its first controller and has to
    // be configured before it is presented.
    auto list =
        std::dynamic_pointer_cast<CurrencyListViewController>(presented->viewControllers().front());
    ASSERT_TRUE(list);
    auto recorder = std::make_shared<DismissRecorder>();
    list->setShowFromMore(true);
    list->setDelegate(recorder);
    opener->presentViewController(presented, false, nullptr);
    settleList(list);
    EXPECT_EQ(list->preferredContentSize(), fnd::Size(375, 562));
    tapCurrency(list, "EUR");
    ui::testing::runUntilIdle();
    // Compares the whole vector, so a second call to the delegate would fail the test as well.
    EXPECT_EQ(recorder->dismissed,
              std::vector<std::string>{CurrencyListViewController::kClassName});
    // Nothing may remain presented: the navigation controller has to go together with the list
    // inside it.
    EXPECT_FALSE(opener->presentedViewController());
    EXPECT_TRUE(currencies->getCurrency("EUR")->isDefault());
}

// The currency list and editor drawn with the real fonts on a phone in en_US.
class CurrencyGoldenTest : public CurrencyScreensTest {
protected:
    // The locale is fixed because number formats would otherwise follow the machine and change the
    // drawings.
    CurrencyGoldenTest() : CurrencyScreensTest(Measurer::Drawing) {
        useDrawingColors();
        LocaleManager::shared().setLocaleService(
            std::make_shared<testing::FixedLocaleService>(fnd::Locale("en_US")));
    }
    // The locale manager is shared, so the fixed service is taken out again before other tests
    // run.
    ~CurrencyGoldenTest() override { LocaleManager::shared().setLocaleService(nullptr); }
};

TEST_F(CurrencyGoldenTest, CurrencyListAndEditor) {
    auto list = showCurrencies();
    render("currency_list");
    // The accessory button opens the editor for its own currency, so the second drawing shows GBP
    // with its seeded values.
    list->currencyButtonClick(*cellOf(*list, "GBP")->accessoryButton());
    ui::testing::runUntilIdle();
    auto editor =
        std::dynamic_pointer_cast<CurrencyViewController>(navigation->topViewController());
    ASSERT_TRUE(editor);
    render("currency_editor");
}

}  // namespace
}  // namespace orv
