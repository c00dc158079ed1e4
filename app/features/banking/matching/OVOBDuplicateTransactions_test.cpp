// The provider's duplicates list over the Salt Edge provider and scripted relay pages: paging
// through three pages (the last empty) with the table following the model at each step, a held
// page's spinner row, failed pages offered again with their cursor, entries the editor
// unflagged leaving the list, an entry opened in the editor with the listed account, a model
// released while its page is on the way, and the list drawn with its next-page row at phone 3x
// and pad 2x, light and dark.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "app/core/foundation/objects/NotificationNames.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/services/LocalizationServiceFacade.h"
#include "app/domain/banking/core/OBTransactionDataManager.h"
#include "app/domain/banking/providers/OBLoginsCache.h"
#include "app/domain/banking/providers/OBLoginsDataManagerV2.h"
#include "app/domain/banking/router/OBAccountsLogic.h"
#include "app/domain/banking/router/OBBanksLogic.h"
#include "app/domain/banking/router/OBCommonProvidersLogic.h"
#include "app/domain/banking/saltedge/SaltedgeProvider.h"
#include "app/domain/banking/saltedge/api/OBSaltedgeModels.h"
#include "app/domain/banking/saltedge/loading/testing/ScriptedRelayClient.h"
#include "app/domain/ledger/transactions/OBTransaction.h"
#include "app/domain/sync/cloud/api/OVAPIOnlineBankingConnection.h"
#include "app/domain/sync/cloud/api/testing/CloudApiTesting.h"
#include "app/features/banking/matching/OVOBDuplicateTransactionsCoordinator.h"
#include "app/features/banking/matching/OVOBDuplicateTransactionsViewController.h"
#include "app/features/banking/matching/testing/MatchingTestSupport.h"
#include "app/kit/ledger/rows/PlannerRowLayouts.h"
#include "app/kit/uikit/cells/CellLayouts.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/UIViewActivity.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/InputDriver.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

using DuplicatesScreen = OVOBDuplicateTransactionsViewController;
using DuplicatesModel = OVOBDuplicateTransactionsViewModel;
using testing::ScriptedRelayClient;
constexpr const char* kPages = "Transactions/Duplicated";
constexpr const char* kConnection = "conn-harbour";

// Holds the relay's answers while closed (on the answering threads).
class Gate {
public:
    void close() {
        std::lock_guard lock(mutex_);
        open_ = false;
    }
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    void pass() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = true;
};

// Stands in for the transaction editor: keeps what the flow handed it.
class RecordingEditor : public ui::ViewController, public TransactionEditing {
public:
    void setItem(const fnd::ObjectPtr& transaction) override { item = transaction; }
    void setItemEditing(const fnd::ObjectPtr&) override {}
    void setCategoryOrTransactionType(const fnd::ObjectPtr&) override {}
    void setRootViewController(std::weak_ptr<ui::ViewController>) override {}
    void setDelegate(std::weak_ptr<TransactionViewControllerDelegate>) override {}
    void setOnlineTransaction(const fnd::ObjectPtr& transaction) override {
        onlineTransaction = transaction;
    }
    fnd::ObjectPtr item;
    fnd::ObjectPtr onlineTransaction;
};

class DuplicatesListTest : public testing::MatchingProfileTest {
protected:
    void SetUp() override {
        kit_ = std::make_unique<testing::KitEnvironment>();
        MatchingProfileTest::SetUp();
        CellLayouts::registerLayouts();
        PlannerRowLayouts::registerLayouts();
        DuplicatesScreen::registerLayout();
        ControllerRegistry::add(TransactionEditing::kControllerID,
                                [] { return ui::create<RecordingEditor>(); });
        OBSaltedgeModels::registerRecordFactories();
        relay_ = std::make_shared<ScriptedRelayClient>();
        relay_->beforeAnswer = [gate = gate_] { gate->pass(); };
        router_ = routerOver(relay_);
    }
    void TearDown() override {
        gate_->open();
        ControllerRegistry::remove(TransactionEditing::kControllerID);
        if (window_) {
            window_->setRootViewController(nullptr);
        }
        window_.reset();
        navigation_.reset();
        ui::testing::runUntilIdle();
        banking::OBBank::setSaltedgeRecordFactory(nullptr);
        OVAPIOnlineBankingConnection::setSaltedgeConnectionFactory(nullptr);
        MatchingProfileTest::TearDown();
        kit_.reset();
    }

    // The router with the direct Salt Edge provider over `client`, the bank's connection stored
    // for the open profile.
    std::shared_ptr<OBCommonProvidersLogic> routerOver(std::shared_ptr<OVAPIClientProtocol> client) {
        auto session = std::make_shared<testing::FixedAccountSession>("dup-user");
        auto logins = std::make_shared<OBLoginsDataManagerV2>(OVUserDefaults::standardUserDefaults(),
                                                              "Saltedge");
        logins->saveConnectionId(std::string(kConnection), "harbour", profileKey, "dup-user");
        provider_ = OBSaltedgeBaseProvider::create<SaltedgeProvider>(
            session, nullptr, std::make_shared<OBTransactionDataManager>(),
            OBSaltedgeHelper{OBSaltedgeHelper::defaultSupportedLocales(), 1}, logins, nullptr,
            nullptr, OBSaltedgeLoadingEnvironment{std::move(client), {}});
        provider_->setLoginsCache(std::make_shared<OBLoginsCache>(logins, session, profileKey));
        std::vector<OBCommonProvidersLogic::ProviderPtr> providers{provider_};
        return std::make_shared<OBCommonProvidersLogic>(
            providers, std::make_shared<OBBanksLogic>(providers),
            std::make_shared<OBAccountsLogic>(providers, nullptr), nullptr);
    }

    // The flow on a navigation stack in a window, the list pushed for the bank account.
    std::shared_ptr<DuplicatesScreen> open() {
        const ui::Environment environment = ui::Environment::current();
        window_ = ui::create<ui::Window>(
            fnd::Rect(0, 0, environment.screenSize.width, environment.screenSize.height));
        window_->setRootViewController(ui::create<ui::ViewController>());
        window_->makeKeyAndVisible();
        navigation_ = ui::create<ui::NavigationController>(ui::create<ui::ViewController>());
        testing::setShellRoot(*window_, navigation_);
        ui::testing::runUntilIdle();
        flow_ = OVOBDuplicateTransactionsCoordinator::initWithNavigationController(navigation_,
                                                                                  router_);
        flow_->startWithBalance(bank);
        ui::testing::runUntilIdle();
        auto screen = std::dynamic_pointer_cast<DuplicatesScreen>(navigation_->viewControllers().back());
        EXPECT_TRUE(screen);
        return screen;
    }
    static std::shared_ptr<ui::TableView> tableOf(const DuplicatesScreen& screen) {
        return screen.tableView.lock();
    }
    // Waits for the page under way to be applied.
    static bool settled(const DuplicatesScreen& screen) {
        return fnd::testing::runMainUntil(
            [&] {
                ui::testing::runUntilIdle();
                return !screen.viewModel()->isLoading();
            },
            30);
    }
    // What the table shows, row by row: the entries' provider ids, "next" or "spinner"; the
    // table and the model must agree on the count.
    static std::string shown(const DuplicatesScreen& screen) {
        auto table = tableOf(screen);
        const int64_t rows = table->numberOfRowsInSection(0);
        EXPECT_EQ(rows, screen.viewModel()->numberOfRowsInSection(0));
        std::string all;
        for (int64_t row = 0; row < rows; ++row) {
            table->scrollToRowAtIndexPath(ui::IndexPath::forRow(row, 0),
                                          ui::TableViewScrollPosition::None, false);
            table->layoutIfNeeded();
            auto cell = table->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0));
            std::string name = "?";
            if (cell) {
                const std::string id = cell->accessibilityIdentifier();
                if (id == DuplicatesScreen::kNextIdentifier) {
                    name = "next";
                } else if (id == DuplicatesScreen::kLoadingIdentifier) {
                    name = "spinner";
                } else if (id == DuplicatesScreen::kRowIdentifierPrefix + std::to_string(row)) {
                    const auto& entries = *screen.viewModel()->dataArray();
                    name = entries[size_t(row)]->transaction()->obTransactionId();
                }
            }
            all += (all.empty() ? "" : ",") + name;
        }
        return all;
    }
    static bool emptyTextShows(const DuplicatesScreen& screen) {
        auto table = tableOf(screen);
        auto label = UIViewActivity::emptyLabel(*table);
        return !label->isHidden() && label->superview() &&
               label->text() == LocalizationServiceFacade::localizedStringForKey("NoTransactionsTitle");
    }
    void tapNext(const DuplicatesScreen& screen) {
        auto table = tableOf(screen);
        const int64_t last = table->numberOfRowsInSection(0) - 1;
        ASSERT_GE(last, 0);
        table->scrollToRowAtIndexPath(ui::IndexPath::forRow(last, 0),
                                      ui::TableViewScrollPosition::Bottom, false);
        table->layoutIfNeeded();
        ASSERT_TRUE(ui::input::tapRow(table, ui::IndexPath::forRow(last, 0)));
    }

    std::unique_ptr<testing::KitEnvironment> kit_;
    std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
    std::shared_ptr<ScriptedRelayClient> relay_;
    std::shared_ptr<SaltedgeProvider> provider_;
    std::shared_ptr<OBCommonProvidersLogic> router_;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::NavigationController> navigation_;
    std::shared_ptr<OVOBDuplicateTransactionsCoordinator> flow_;
};

// Three pages (two entries with a cursor, one entry with a cursor, none): each page's rows join
// the table in one batch, the spinner row stands while a page is held (a tap on it asks
// nothing), and after the last page the next-page row is gone.
TEST_F(DuplicatesListTest, PagesThroughTheFlaggedTransactionsWithTheTableFollowingEachPage) {
    relay_->add(kPages, ScriptedRelayClient::page({"11", "12"}, "\"13\""));
    relay_->add(kPages, ScriptedRelayClient::page({"13"}, "\"14\""));
    relay_->add(kPages, ScriptedRelayClient::page({}));
    gate_->close();
    auto screen = open();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->title(), LocalizationServiceFacade::localizedStringForKey("DuplicateTransactionsTitle"));
    EXPECT_EQ(shown(*screen), "spinner");
    tapNext(*screen);
    gate_->open();
    ASSERT_TRUE(settled(*screen));
    EXPECT_EQ(shown(*screen), "11,12,next");
    EXPECT_FALSE(emptyTextShows(*screen));

    gate_->close();
    tapNext(*screen);
    ui::testing::runUntilIdle();
    EXPECT_EQ(shown(*screen), "11,12,spinner");
    tapNext(*screen);  // the spinner row: nothing more is asked
    gate_->open();
    ASSERT_TRUE(settled(*screen));
    EXPECT_EQ(shown(*screen), "11,12,13,next");

    tapNext(*screen);
    ASSERT_TRUE(settled(*screen));
    EXPECT_EQ(shown(*screen), "11,12,13");
    EXPECT_FALSE(screen->viewModel()->canLoadMoreItems());
    EXPECT_EQ(relay_->calls(), (std::vector<std::string>{std::string(kPages) + " -",
                                                         std::string(kPages) + " 13",
                                                         std::string(kPages) + " 14"}));
}

// A failed page shows the relay's message, keeps the rows already there and offers the
// next-page row again, which asks the same cursor (also when the first page failed).
TEST_F(DuplicatesListTest, AFailedPageIsOfferedAgainWithItsCursor) {
    const std::string refused =
        R"({"Status": 1, "Response": null, "Error": {"ErrorType": "ObRequestToProvider/NoActiveConnectionFound", "Message": "The bank did not answer", "Line": 1}})";
    relay_->add(kPages, refused);
    relay_->add(kPages, ScriptedRelayClient::page({"21"}, "\"22\""));
    relay_->add(kPages, ScriptedRelayClient::kTransportFailure);
    relay_->add(kPages, ScriptedRelayClient::page({"22"}));
    auto screen = open();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(settled(*screen));
    auto alert = ui::testing::presentedAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "");
    EXPECT_TRUE(alert->message());
    EXPECT_FALSE(alert->message().value_or("").empty());
    ASSERT_TRUE(ui::testing::tapAlertButton(LocalizationServiceFacade::localizedStringForKey("OkButtonTitle")));
    EXPECT_EQ(shown(*screen), "next");
    EXPECT_FALSE(emptyTextShows(*screen));

    tapNext(*screen);
    ASSERT_TRUE(settled(*screen));
    EXPECT_EQ(shown(*screen), "21,next");
    tapNext(*screen);
    ASSERT_TRUE(settled(*screen));
    ASSERT_TRUE(ui::testing::presentedAlert());
    ASSERT_TRUE(ui::testing::tapAlertButton(LocalizationServiceFacade::localizedStringForKey("OkButtonTitle")));
    EXPECT_EQ(shown(*screen), "21,next");
    tapNext(*screen);
    ASSERT_TRUE(settled(*screen));
    EXPECT_EQ(shown(*screen), "21,22");
    EXPECT_EQ(relay_->calls(),
              (std::vector<std::string>{std::string(kPages) + " -", std::string(kPages) + " -",
                                        std::string(kPages) + " 22", std::string(kPages) + " 22"}));
}

// The editor's notification of an unflagged transaction: one of another list changes nothing,
// a listed one loses its row, the last one leaves the empty text; an account without flagged
// transactions shows that text after its first page.
TEST_F(DuplicatesListTest, EntriesTheEditorUnflaggedLeaveTheList) {
    relay_->add(kPages, ScriptedRelayClient::page({"31", "32", "33"}));
    auto screen = open();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(settled(*screen));
    ASSERT_EQ(shown(*screen), "31,32,33");
    const auto entries = *screen->viewModel()->dataArray();
    const auto post = [](const std::shared_ptr<OBTransaction>& transaction) {
        fnd::NotificationCenter::defaultCenter().post(
            notifications::kOVDuplicateTransactionChangedNotification, nullptr,
            fnd::UserInfo{{"object", fnd::PropertyValue(transaction)}});
        ui::testing::runUntilIdle();
    };
    auto stranger = std::make_shared<OBTransaction>();
    auto strangerLedger = Transaction::create();
    strangerLedger->setObTransactionId("99");
    stranger->setTransaction(strangerLedger);
    post(stranger);
    EXPECT_EQ(shown(*screen), "31,32,33");
    post(entries[1]);
    EXPECT_EQ(shown(*screen), "31,33");
    post(entries[1]);  // already gone
    EXPECT_EQ(shown(*screen), "31,33");
    post(entries[0]);
    EXPECT_EQ(shown(*screen), "33");
    EXPECT_FALSE(emptyTextShows(*screen));
    post(entries[2]);
    EXPECT_EQ(shown(*screen), "");
    EXPECT_TRUE(emptyTextShows(*screen));

    navigation_->popViewControllerAnimated(false);
    ui::testing::runUntilIdle();
    relay_->add(kPages, ScriptedRelayClient::page({}));
    flow_->startWithBalance(bank);
    ui::testing::runUntilIdle();
    auto empty = std::dynamic_pointer_cast<DuplicatesScreen>(navigation_->viewControllers().back());
    ASSERT_TRUE(empty && empty != screen);
    ASSERT_TRUE(settled(*empty));
    EXPECT_EQ(shown(*empty), "");
    EXPECT_TRUE(emptyTextShows(*empty));
}

// A tapped entry opens the editor on its ledger transaction, now of the listed account, with
// the entry as the bank transaction; the flow does not keep the navigation stack alive.
TEST_F(DuplicatesListTest, AnEntryOpensTheEditorWithTheListedAccount) {
    relay_->add(kPages, ScriptedRelayClient::page({"41", "42"}));
    auto screen = open();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(settled(*screen));
    const auto entry = (*screen->viewModel()->dataArray())[1];
    EXPECT_NE(entry->transaction()->cashFlow(), bank);
    ASSERT_TRUE(ui::input::tapRow(tableOf(*screen), ui::IndexPath::forRow(1, 0)));
    ui::testing::runUntilIdle();
    auto editor = std::dynamic_pointer_cast<RecordingEditor>(navigation_->viewControllers().back());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->item, entry->transaction());
    EXPECT_EQ(editor->onlineTransaction, entry);
    EXPECT_EQ(entry->transaction()->cashFlow(), bank);

    std::weak_ptr<ui::NavigationController> weak = navigation_;
    window_->setRootViewController(nullptr);
    window_.reset();
    navigation_.reset();
    screen.reset();
    editor.reset();
    ui::testing::runUntilIdle();
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(flow_->navigationController());
    flow_->startWithBalance(bank);  // no stack any more: nothing happens
}

// A model released before its page arrives: the answer finds nothing to change.
TEST_F(DuplicatesListTest, AModelReleasedWhileItsPageIsOnTheWay) {
    relay_->add(kPages, ScriptedRelayClient::page({"51"}));
    gate_->close();
    auto model = DuplicatesModel::create(router_, bank);
    std::weak_ptr<DuplicatesModel> weak = model;
    model->start();
    EXPECT_TRUE(model->isLoading());
    model.reset();
    EXPECT_TRUE(weak.expired());
    gate_->open();
    ASSERT_TRUE(fnd::testing::runMainUntil([&] { return relay_->calls().size() == 1; }, 30));
    fnd::testing::settleQueues();
    ui::testing::runUntilIdle();
}

TEST_F(DuplicatesListTest, GoldenWithTheNextPageRow) {
    for (const auto& [environment, scale, device] :
         {std::tuple{ui::Environment::phone(), 3.0, "phone"},
          std::tuple{ui::Environment::pad(), 2.0, "pad"}}) {
        for (const auto look : {testing::LookTheme::Light, testing::LookTheme::Dark}) {
            const std::string dark = look == testing::LookTheme::Dark ? "dark" : "light";
            SCOPED_TRACE(std::string(device) + " " + dark);
            auto themed = testing::lookTheme(look);
            const bool isDark = look == testing::LookTheme::Dark;
            themed.colors["negativeSumTextColor"] =
                isDark ? cg::Color(1, 0.55, 0.5, 1) : cg::Color(0.7, 0.1, 0.1, 1);
            themed.colors["budgetLightTextColor"] = cg::Color(0.5, 0.54, 0.6, 1);
            themed.colors["transactionStateRegisteredColor"] = cg::Color(0.5, 0.54, 0.6, 1);
            kit_->theme().setTheme("look", themed);
            kit_->theme().switchToTheme("look");
            kit_->setEnvironment(environment);
            relay_->add(kPages, ScriptedRelayClient::page({"61", "62", "63"}, "\"64\""));
            auto screen = open();
            ASSERT_TRUE(screen);
            ASSERT_TRUE(settled(*screen));
            window_->layoutIfNeeded();
            ui::testing::runUntilIdle();
            auto image = ui::Renderer::imageOfView(*window_, scale);
            ASSERT_NE(image, nullptr);
            EXPECT_TRUE(cg::testing::matchesGolden(
                *image, cg::testing::sourcePath(
                            "app/features/banking/matching/testing/goldens/duplicates-next-" +
                            std::string(device) + "-" + dark + ".png")));
            window_->setRootViewController(nullptr);
            window_.reset();
            navigation_.reset();
            ui::testing::runUntilIdle();
        }
    }
}

}  // namespace
}  // namespace orv
