// The account screen's online-banking section over a connection list of scripted services: the
// rows by the list's state (none, loading, connections, the error row with its way to load again,
// the error row above what did load), the header only over rows, the disconnect sheet of each
// provider, and a disconnect that deletes at the provider, drops the row and unlinks every
// ledger account of the connection's bank — and, when the provider refuses, shows the error and
// unlinks nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/model/Balance.h"
#include "app/domain/banking/providers/testing/OnlineAccounts.h"
#include "app/domain/banking/providers/testing/ScriptedConnectionService.h"
#include "app/features/account/profile/AWSProfileViewController.h"
#include "app/features/account/profile/OVCProfileScreens.h"
#include "app/kit/uikit/cells/FormCellLayouts.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/pickers/UIKitPickers.h"
#include "app/kit/uikit/tablekit/ErrorTableCellView.h"
#include "app/kit/uikit/tablekit/ErrorViewModel.h"
#include "app/kit/uikit/tablekit/GeneralTableCellView.h"
#include "app/kit/uikit/tablekit/GeneralTableViewModels.h"
#include "app/kit/uikit/tablekit/LoadingIndicatorViewModel.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/Environment.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

using testing::ScriptedConnectionService;

constexpr const char* kDashboard = "https://dashboard.example/connections";
constexpr const char* kPortal = "https://portal.example/";

std::shared_ptr<OBConnection> connectionOf(const std::string& provider, const std::string& id, const std::string& bankCode,
                                           const std::string& bankName, const std::string& status = "active") {
    auto connection = std::make_shared<OBConnection>();
    connection->serviceProviderId = provider;
    connection->connectionId = id;
    connection->bankCode = bankCode;
    connection->bankName = bankName;
    connection->status = status;
    return connection;
}

// A ledger account bound to an account of the bank `bankCode`.
std::shared_ptr<Balance> boundAccount(const std::string& name, const std::string& bankCode) {
    auto account = std::make_shared<Balance>();
    account->setName(name);
    account->setOnlineAccount(testing::testOnlineAccount(testing::testBank(bankCode, 3), name));
    return account;
}

// The ledger as the account screen sees it: the bound accounts, and those it unlinked.
struct Ledger {
    std::vector<std::shared_ptr<Balance>> accounts;
    std::mutex mutex;
    std::vector<std::string> unlinked;

    std::vector<std::string> unlinkedNames() {
        std::lock_guard lock(mutex);
        auto names = unlinked;
        std::sort(names.begin(), names.end());
        return names;
    }
};

class ProfileConnectionsTest : public testing::UIKitTest {
protected:
    explicit ProfileConnectionsTest(Measurer measurer = Measurer::FixedWidth) : UIKitTest(measurer) {}

    void SetUp() override {
        FormCellLayouts::registerLayouts();
        UIKitPickers::registerServices();
        registerProfileScreens();
        saltedge = std::make_shared<ScriptedConnectionService>("Saltedge");
        partners = std::make_shared<ScriptedConnectionService>("SaltedgePartners");
        plaid = std::make_shared<ScriptedConnectionService>("Plaid");
        for (const auto& service : {saltedge, partners, plaid}) service->list = OBConnectionListService::ConnectionList{};
        auto& defaults = OVUserDefaults::standardUserDefaults();
        defaults.setObject(fnd::Value(std::string(kDashboard)), OVCProfileViewModel::kSaltedgeDashboardURLKey);
        defaults.setObject(fnd::Value(std::string(kPortal)), OVCProfileViewModel::kPlaidPortalURLKey);
    }
    void TearDown() override {
        if (window) window->setRootViewController(nullptr);
        auto& defaults = OVUserDefaults::standardUserDefaults();
        defaults.removeObjectForKey(OVCProfileViewModel::kSaltedgeDashboardURLKey);
        defaults.removeObjectForKey(OVCProfileViewModel::kPlaidPortalURLKey);
    }

    // The account screen over the three services, shown in a window of the environment's screen.
    std::shared_ptr<AWSProfileViewController> open() {
        model = std::make_shared<OVCProfileViewModel>();
        auto shared = ledger;
        OVCProfileOnlineBanking banking;
        banking.accountsWithOnlineAccount = [shared] { return shared->accounts; };
        banking.disconnectAccount = [shared](const std::shared_ptr<Balance>& account) {
            std::lock_guard lock(shared->mutex);
            shared->unlinked.push_back(account->name());
        };
        model->setOnlineBanking(banking);
        controller = OBConnectionListController::make({saltedge, partners, plaid});
        model->setConnectionListController(controller);
        screen = std::dynamic_pointer_cast<AWSProfileViewController>(
            ControllerRegistry::instantiate("AWS/AWSProfileViewController"));
        EXPECT_TRUE(screen);
        if (!screen) return nullptr;
        screen->setViewModel(model);
        model->setUiDelegate(screen);
        navigation = ui::create<ui::NavigationController>(ui::create<ui::ViewController>());
        const auto size = ui::Environment::current().screenSize;
        window = ui::create<ui::Window>(fnd::Rect(0, 0, size.width, size.height));
        testing::setShellRoot(*window, navigation);
        window->makeKeyAndVisible();
        navigation->pushViewController(screen, false);
        return screen;
    }
    static bool waitUntil(const std::function<bool()>& done) {
        for (int step = 0; step < 600; ++step) {
            if (fnd::testing::runMainUntil(done, 0.1)) return true;
            ui::testing::advance(0.05);
        }
        return done();
    }
    int64_t bankRows() const {
        auto table = screen->tableView.lock();
        return table ? table->numberOfRowsInSection(OVCProfileViewModel::OnlineBanking) : -1;
    }
    ui::TableViewCellPtr bankCell(int64_t row) const {
        auto table = screen->tableView.lock();
        window->layoutIfNeeded();
        return table ? table->cellForRowAtIndexPath(ui::IndexPath::forRow(row, OVCProfileViewModel::OnlineBanking)) : nullptr;
    }
    bool headerShown() const {
        auto table = screen->tableView.lock();
        return screen->tableViewViewForHeaderInSection(*table, OVCProfileViewModel::OnlineBanking) != nullptr &&
               screen->tableViewHeightForHeaderInSection(*table, OVCProfileViewModel::OnlineBanking) == std::optional<double>(26);
    }
    // Taps the remove button of the connection row once the window shows it.
    bool tapRemove(int64_t row) {
        const std::string id = "account.connection." + std::to_string(row) + ".remove";
        const bool shown = waitUntil([&] {
            window->layoutIfNeeded();
            return ui::testing::findView(id) != nullptr;
        });
        return shown && ui::testing::tap(id);
    }
    std::shared_ptr<ui::AlertController> sheet() {
        std::shared_ptr<ui::AlertController> shown;
        waitUntil([&] { return (shown = ui::testing::presentedAlert()) != nullptr; });
        return shown;
    }

    std::shared_ptr<ScriptedConnectionService> saltedge, partners, plaid;
    std::shared_ptr<Ledger> ledger = std::make_shared<Ledger>();
    std::shared_ptr<OBConnectionListController> controller;
    std::shared_ptr<OVCProfileViewModel> model;
    std::shared_ptr<AWSProfileViewController> screen;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<ui::Window> window;
};

TEST_F(ProfileConnectionsTest, TheSectionFollowsTheListsStateAndShowsItsHeaderOnlyOverRows) {
    for (const auto& service : {saltedge, partners, plaid}) service->hold = true;
    ASSERT_TRUE(open());
    // Asked once when the screen loads: a loading row under the header until the answers come.
    ASSERT_TRUE(waitUntil([&] { return bankRows() == 1; }));
    EXPECT_TRUE(std::dynamic_pointer_cast<LoadingIndicatorViewModel>(model->connectionArray()[0]));
    EXPECT_TRUE(headerShown());
    EXPECT_EQ(saltedge->listCalls + partners->listCalls + plaid->listCalls, 3);

    // Every service empty: no rows, no header, a point of height.
    for (const auto& service : {saltedge, partners, plaid}) {
        service->hold = false;
        service->release();
    }
    ASSERT_TRUE(waitUntil([&] { return controller->state() == OBConnectionListStateLoaded; }));
    ASSERT_TRUE(waitUntil([&] { return bankRows() == 0; }));
    EXPECT_FALSE(headerShown());
    auto table = screen->tableView.lock();
    EXPECT_EQ(screen->tableViewHeightForHeaderInSection(*table, OVCProfileViewModel::OnlineBanking), std::optional<double>(1));

    // All services failing: the error row alone; its button loads again.
    for (const auto& service : {saltedge, partners, plaid}) {
        service->list.reset();
        service->error = fnd::Error("Test", 1);
    }
    controller->reloadData();
    // The state changes at once, the rows when the delegate hears of it on the main queue.
    ASSERT_TRUE(waitUntil([&] {
        return bankRows() == 1 && std::dynamic_pointer_cast<ErrorViewModel>(model->connectionArray()[0]) != nullptr;
    }));
    EXPECT_EQ(controller->state(), OBConnectionListStateFailed);
    auto error = std::dynamic_pointer_cast<ErrorViewModel>(model->connectionArray()[0]);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), localizedText("ErrorLoadingOBConnectionsListMessage"));
    EXPECT_FALSE(error->title());
    ASSERT_EQ(error->recoveryOptions().size(), 1u);
    EXPECT_EQ(error->recoveryOptions()[0]->title(), localizedText("TryAgainButtonTitle"));
    EXPECT_TRUE(std::dynamic_pointer_cast<ErrorTableCellView>(bankCell(0)));
    EXPECT_TRUE(headerShown());

    // Try again with one service answering: the error row above what did load.
    plaid->error.reset();
    plaid->list = OBConnectionListService::ConnectionList{connectionOf("Plaid", "item-1", "ins_1", "Harbor Bank")};
    const int before = plaid->listCalls;
    error->recoveryOptions()[0]->recovery();
    ASSERT_TRUE(waitUntil([&] { return bankRows() == 2; }));
    EXPECT_EQ(controller->state(), OBConnectionListStatePartiallyLoaded);
    EXPECT_EQ(plaid->listCalls, before + 1);
    EXPECT_TRUE(std::dynamic_pointer_cast<ErrorViewModel>(model->connectionArray()[0]));
    auto row = std::dynamic_pointer_cast<GeneralTableCellView>(bankCell(1));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->titleLabel()->text(), "Harbor Bank");
    EXPECT_EQ(row->subtitleLabel()->text(), "Plaid (active)");
    EXPECT_EQ(table->rectForRowAtIndexPath(ui::IndexPath::forRow(1, OVCProfileViewModel::OnlineBanking)).size.height, 50);
}

// The sheet of each provider: the warning, with the provider's own page for Partners and Plaid;
// only Partners offers to open it.
TEST_F(ProfileConnectionsTest, EachProvidersDisconnectSheet) {
    saltedge->list = OBConnectionListService::ConnectionList{connectionOf("Saltedge", "se-1", "se_bank", "Direct Bank")};
    partners->list = OBConnectionListService::ConnectionList{connectionOf("SaltedgePartners", "sp-1", "sp_bank", "Partner Bank")};
    plaid->list = OBConnectionListService::ConnectionList{connectionOf("Plaid", "item-1", "ins_1", "Harbor Bank")};
    ASSERT_TRUE(open());
    ASSERT_TRUE(waitUntil([&] { return bankRows() == 3; }));
    const std::string warning = localizedText("OBBankDisconnectWarning");
    const std::string info = localizedText("PartnersDashboardInfo");
    struct Case {
        std::string bank;
        std::string message;
        std::vector<std::string> actions;
    };
    const std::vector<std::string> disconnectAndCancel{localizedText("OBDisconnectButtonTitle"), localizedText("CancelButtonTitle")};
    const std::vector<Case> cases{
        {"Direct Bank", warning, disconnectAndCancel},
        {"Partner Bank", warning + "\n\n" + info + "\n" + kDashboard,
         {localizedText("DashboardPageTitle"), localizedText("OBDisconnectButtonTitle"), localizedText("CancelButtonTitle")}},
        {"Harbor Bank", warning + "\n\n" + info + "\n" + kPortal, disconnectAndCancel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bank);
        int64_t row = -1;
        for (int64_t index = 0; index < bankRows(); ++index) {
            auto cell = std::dynamic_pointer_cast<GeneralTableCellView>(bankCell(index));
            if (cell && cell->titleLabel()->text() == c.bank) row = index;
        }
        ASSERT_GE(row, 0);
        ASSERT_TRUE(tapRemove(row));
        auto shown = sheet();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->preferredStyle(), ui::AlertControllerStyle::ActionSheet);
        EXPECT_EQ(shown->alertTitle().value_or(""), c.bank);
        EXPECT_EQ(shown->message().value_or(""), c.message);
        std::vector<std::string> titles;
        for (const auto& action : shown->actions()) titles.push_back(action->title());
        EXPECT_EQ(titles, c.actions);
        ASSERT_TRUE(ui::testing::tapAlertButton(localizedText("CancelButtonTitle")));
        ASSERT_TRUE(waitUntil([] { return ui::testing::presentedAlert() == nullptr; }));
    }
    EXPECT_TRUE(saltedge->deleted.empty() && partners->deleted.empty() && plaid->deleted.empty()) << "Cancel deletes nothing";

    // The Partners page opens outside.
    auto application = ui::Application::sharedApplication();
    const size_t opened = application->openedURLs().size();
    model->openDashboardPage(partners->list->front());
    ASSERT_EQ(application->openedURLs().size(), opened + 1);
    EXPECT_EQ(application->openedURLs().back().url, kDashboard);
    model->openDashboardPage(saltedge->list->front());
    EXPECT_EQ(application->openedURLs().size(), opened + 1) << "a direct connection has no page";
}

// Disconnecting deletes at the provider, drops the row and unlinks every ledger account of the
// bank, also one bound through another connection to it; a refused deletion unlinks nothing.
TEST_F(ProfileConnectionsTest, DisconnectingDeletesAtTheProviderAndUnlinksTheBanksAccounts) {
    plaid->list = OBConnectionListService::ConnectionList{connectionOf("Plaid", "item-1", "ins_1", "Harbor Bank"),
                                                          connectionOf("Plaid", "item-2", "ins_2", "Lake Bank")};
    // The accounts that must stay come first: once the last Harbor account is unlinked, the
    // others have been passed over.
    ledger->accounts = {boundAccount("Lake savings", "ins_2"), std::make_shared<Balance>(),
                        boundAccount("Harbor checking", "ins_1"), boundAccount("Harbor card", "ins_1")};
    ASSERT_TRUE(open());
    ASSERT_TRUE(waitUntil([&] { return bankRows() == 2; }));

    // Refused first: the error shows, the row stays, nothing is unlinked.
    plaid->error = fnd::Error("Test", 7, {{fnd::kLocalizedDescriptionKey, fnd::Value(std::string("The relay refused"))}});
    ASSERT_TRUE(tapRemove(0));
    ASSERT_TRUE(sheet());
    ASSERT_TRUE(ui::testing::tapAlertButton("account.connection.disconnect"));
    ASSERT_TRUE(waitUntil([] {
        auto alert = ui::testing::presentedAlert();
        return alert && alert->message().value_or("") == "The relay refused";
    }));
    EXPECT_EQ(plaid->deleted, std::vector<std::string>{"item-1"});
    EXPECT_EQ(bankRows(), 2);
    ASSERT_TRUE(ui::testing::tapAlertButton(ui::testing::presentedAlert()->actions().front()->title()));

    // Then accepted: the row goes and both Harbor accounts are unlinked, Lake's stays.
    plaid->error.reset();
    ASSERT_TRUE(tapRemove(0));
    ASSERT_TRUE(sheet());
    ASSERT_TRUE(ui::testing::tapAlertButton("account.connection.disconnect"));
    ASSERT_TRUE(waitUntil([&] { return bankRows() == 1; }));
    EXPECT_EQ(std::dynamic_pointer_cast<GeneralTableCellView>(bankCell(0))->titleLabel()->text(), "Lake Bank");
    EXPECT_EQ(plaid->deleted, (std::vector<std::string>{"item-1", "item-1"}));
    ASSERT_TRUE(waitUntil([&] { return ledger->unlinkedNames().size() == 2; }));
    EXPECT_EQ(ledger->unlinkedNames(), (std::vector<std::string>{"Harbor card", "Harbor checking"}))
        << "Lake's account and the unbound one stay";
}

class ProfileConnectionsRenderTest : public ProfileConnectionsTest {
protected:
    ProfileConnectionsRenderTest() : ProfileConnectionsTest(Measurer::Drawing) {}
};

// The section with one service failing (the error row above the rest) and two connections, at
// phone 3x and pad 2x in the light and the dark theme.
TEST_F(ProfileConnectionsRenderTest, TheSectionWithAnErrorAndTwoConnectionsInEachThemeOnPhoneAndPad) {
    saltedge->list.reset();
    saltedge->error = fnd::Error("Test", 1);
    partners->list = OBConnectionListService::ConnectionList{connectionOf("SaltedgePartners", "sp-1", "sp_bank", "Partner Bank")};
    plaid->list = OBConnectionListService::ConnectionList{
        connectionOf("Plaid", "item-1", "ins_1", "Harbor Federal Bank", "ITEM_LOGIN_REQUIRED")};
    struct Device {
        ui::Environment environment;
        double scale;
        const char* name;
    };
    for (const Device& device : {Device{ui::Environment::phone(), 3, "Phone"}, Device{ui::Environment::pad(), 2, "Pad"}}) {
        for (const auto look : {testing::LookTheme::Light, testing::LookTheme::Dark}) {
            auto colours = testing::lookTheme(look);
            colours.colors["deleteButtonColor"] = cg::Color(0.85, 0.2, 0.2, 1);
            colours.colors["deleteButtonTextColor"] = cg::Color::white(1);
            colours.colors["budgetLightTextColor"] = cg::Color(0.55, 0.57, 0.6, 1);
            colours.colors["badgeBackgroundColor"] = cg::Color(0.85, 0.2, 0.2, 1);
            theme().setTheme("look", colours);
            theme().switchToTheme("look");
            setEnvironment(device.environment);
            ASSERT_TRUE(open());
            ASSERT_TRUE(waitUntil([&] { return bankRows() == 3; }));
            window->layoutIfNeeded();
            ui::testing::runUntilIdle();
            auto image = ui::Renderer::imageOfView(*window, device.scale);
            ASSERT_TRUE(image);
            const std::string golden = std::string("app/features/account/profile/testing/goldens/AccountConnections") +
                                       (look == testing::LookTheme::Dark ? "Dark" : "Light") + device.name + ".png";
            EXPECT_TRUE(cg::testing::matchesGolden(*image, cg::testing::sourcePath(golden))) << golden;
            window->setRootViewController(nullptr);
        }
    }
}

// Without a connection list (banking not configured) the section is empty and has no header.
TEST_F(ProfileConnectionsTest, WithoutAConnectionListTheSectionIsEmpty) {
    model = std::make_shared<OVCProfileViewModel>();
    model->didLoad();
    model->updateConnectionArray();
    EXPECT_EQ(model->numberOfRowsInSection(OVCProfileViewModel::OnlineBanking), 0);
    EXPECT_TRUE(model->viewModelForHeaderInSection(OVCProfileViewModel::OnlineBanking));
}

}  // namespace
}  // namespace orv
