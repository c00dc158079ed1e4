// The Salt Edge bank list over scripted providers of the three sources: only the two Salt Edge
// sources are offered, the header comes with the first non-empty preferred list and stays, and
// the list's pictures (preferred banks, a search) at phone 3x and pad 2x, light and dark: the
// list keeps its black-on-white look in both themes.

#include <gtest/gtest.h>

#include "app/core/model/UserAccount.h"
#include "app/domain/banking/configuration/OBConfigurationManager.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/router/OBAccountsLogic.h"
#include "app/domain/banking/router/OBBanksLogic.h"
#include "app/domain/banking/router/OBCommonProvidersLogic.h"
#include "app/domain/banking/router/testing/ScriptedBankProvider.h"
#include "app/features/banking/saltedge/OBSaltedgeBankListViewController.h"
#include "app/features/banking/saltedge/OVSaltedgeCoordinator.h"
#include "app/features/banking/saltedge/SaltedgeScreens.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/InputDriver.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

using testing::ScriptedBankProvider;

// The source has to agree with the provider the bank is scripted into: 2 for partners_, 1 for
// direct_, 3 for plaid_.
std::shared_ptr<banking::OBBank> fixtureBank(const std::string& code, const std::string& name,
                                             OBBankSource source, const std::string& country) {
    auto bank = banking::OBBank::bankWithBankCode(code, name, source);
    bank->setCountryCode(country);
    return bank;
}

// Puts the real list screen over three scripted providers. A test fills preferredAnswer and
// searchAnswer, opens the screen with show or render, and may change the answers while the screen
// is up.
class SaltedgeBankListSceneTest : public testing::UIKitTest {
protected:
    SaltedgeBankListSceneTest() : UIKitTest(Measurer::Drawing) {}

    void SetUp() override {
        SaltedgeScreens::registerServices();
        partners_ = std::make_shared<ScriptedBankProvider>(2, "orvane-se");
        direct_ = std::make_shared<ScriptedBankProvider>(1, "orvane-se");
        plaid_ = std::make_shared<ScriptedBankProvider>(3, "orvane-plaid");
        partners_->answerThread = ScriptedBankProvider::AnswerThread::main;
        direct_->answerThread = ScriptedBankProvider::AnswerThread::main;
        // The third source has banks to give on purpose: if the list asked it, plaid_bank would
        // turn up among the codes.
        plaid_->preferredAnswer = {fixtureBank("plaid_bank", "Plaid Only Bank", 3, "US")};
        plaid_->searchAnswer = plaid_->preferredAnswer;
        // This order is the order of the rows: partners_ before direct_, which the first test
        // relies on.
        const std::vector<OBCommonProvidersLogic::ProviderPtr> providers{partners_, direct_, plaid_};
        router_ = std::make_shared<OBCommonProvidersLogic>(
            providers, std::make_shared<OBBanksLogic>(providers),
            std::make_shared<OBAccountsLogic>(providers, nullptr), nullptr);
        manager_ = std::make_shared<OBConfigurationManager>(nullptr);
        manager_->setObProvidersLogic(router_);
    }
    // The screen leaves the window before the window is released, and the run loop is drained so
    // that work still queued does not run into the next test.
    void TearDown() override {
        if (window_)
            window_->setRootViewController(nullptr);
        window_.reset();
        fnd::RunLoop::main().runUntilIdle();
    }

    // Two providers get banks, three rows in all: one from partners_, then two from direct_.
    void preferTwoBanks() {
        partners_->preferredAnswer = {fixtureBank("partnerbank_xf", "Fake Partners Bank", 2, "GB")};
        direct_->preferredAnswer = {fixtureBank("fakebank_three_xf", "Fake Three Accounts Bank", 1, "XF"),
                                    fixtureBank("fakebank_consent_xf", "Fake Consent Bank", 1, "DE")};
    }

    // Opens the screen the way the coordinator does, in a window the size of the environment's
    // screen. The result is null when the top controller is not the bank list, so callers assert
    // it before use.
    std::shared_ptr<OBSaltedgeBankListViewController> show(const ui::Environment& environment) {
        setEnvironment(environment);
        window_ = ui::create<ui::Window>(
            fnd::Rect(0, 0, environment.screenSize.width, environment.screenSize.height));
        auto stack = ui::create<ui::NavigationController>();
        OVSaltedgeCoordinator(stack, manager_, 4, nullptr).start();
        auto list =
            std::dynamic_pointer_cast<OBSaltedgeBankListViewController>(stack->topViewController());
        // The lambda reads profile_ at the time of the call and captures the fixture, so the list
        // must not outlive the test.
        if (list)
            list->setOpenProfileSource([this] { return profile_; });
        window_->setRootViewController(stack);
        window_->makeKeyAndVisible();
        window_->layoutIfNeeded();
        ui::testing::runUntilIdle();
        return list;
    }
    // Items that are not banks are left out, so a list holding only such rows gives an empty
    // vector.
    std::vector<std::string> codesOf(const OBSaltedgeBankListViewController& list) {
        std::vector<std::string> codes;
        for (const auto& item : list.items())
            if (const auto bank = std::dynamic_pointer_cast<banking::OBBank>(item))
                codes.push_back(bank->bankCode());
        return codes;
    }

    // Compares four pictures for each golden name, two devices by two themes.
    // "SaltedgeBankListSearch" on the pad in the dark theme is read from
    // SaltedgeBankListSearchPadDark.png. Every picture gets a new screen, so step has to repeat
    // its typing each time.
    void render(const std::string& golden, const std::function<void(OBSaltedgeBankListViewController&)>& step) {
        for (const auto& [environment, scale, device] :
             {std::tuple{ui::Environment::phone(), 3.0, "Phone"},
              std::tuple{ui::Environment::pad(), 2.0, "Pad"}}) {
            for (const auto look : {testing::LookTheme::Light, testing::LookTheme::Dark}) {
                SCOPED_TRACE(std::string(device) + (look == testing::LookTheme::Dark ? " dark" : " light"));
                // The theme is switched before show, so the screen is built under it instead of
                // being recoloured later.
                theme().setTheme("look", testing::lookTheme(look));
                theme().switchToTheme("look");
                const auto list = show(environment);
                ASSERT_TRUE(list);
                // An ASSERT that fails inside step returns from step only; the picture is still
                // drawn and compared.
                step(*list);
                // step may have changed the rows, so layout and pending work are finished again
                // before drawing.
                window_->layoutIfNeeded();
                ui::testing::runUntilIdle();
                auto image = ui::Renderer::imageOfView(*window_, scale);
                ASSERT_NE(image, nullptr);
                // EXPECT rather than ASSERT, so one differing picture does not hide the results of
                // the others.
                EXPECT_TRUE(cg::testing::matchesGolden(
                    *image, cg::testing::sourcePath("app/features/banking/saltedge/testing/goldens/" +
                                                    golden + device +
                                                    (look == testing::LookTheme::Dark ? "Dark" : "") +
                                                    ".png")));
                window_->setRootViewController(nullptr);
            }
        }
    }

    std::shared_ptr<ScriptedBankProvider> partners_, direct_, plaid_;
    std::shared_ptr<OBCommonProvidersLogic> router_;
    std::shared_ptr<OBConfigurationManager> manager_;
    std::shared_ptr<UserAccount> profile_ = std::make_shared<UserAccount>();
    std::shared_ptr<ui::Window> window_;
};

// Checks both paths, the preferred list and a search, and then that the third provider was asked
// for neither.
TEST_F(SaltedgeBankListSceneTest, OnlyTheSaltEdgeSourcesAreOfferedInProviderOrder) {
    preferTwoBanks();
    const auto list = show(ui::Environment::phone());
    ASSERT_TRUE(list);
    EXPECT_EQ(codesOf(*list), (std::vector<std::string>{"partnerbank_xf", "fakebank_three_xf",
                                                         "fakebank_consent_xf"}));
    // Only direct_ has a search answer, so one row is left out of the three shown before.
    direct_->searchAnswer = {fixtureBank("fakebank_three_xf", "Fake Three Accounts Bank", 1, "XF")};
    ASSERT_TRUE(ui::input::type("saltedge.search", "Fake"));
    // State 2 alone is not enough: the first item may not be a bank yet. The empty check comes
    // before front().
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return list->currentState() == 2 && !list->items().empty() &&
                                                           std::dynamic_pointer_cast<banking::OBBank>(list->items().front()); }, 30));
    EXPECT_EQ(codesOf(*list), std::vector<std::string>{"fakebank_three_xf"});
    // Search calls are matched by their beginning, the preferred call by its whole text; other
    // calls to this provider are allowed.
    for (const auto& call : plaid_->calls())
        EXPECT_TRUE(call.rfind("searchBanks", 0) != 0 && call != "preferredBanks") << call;
}

// Follows one screen through five stages: nothing preferred, a search, preferred banks, a second
// search, and an emptied list. The header may appear only at the third stage and has to survive
// the last two.
TEST_F(SaltedgeBankListSceneTest, TheHeaderComesWithTheFirstPreferredBanksAndStays) {
    const auto list = show(ui::Environment::phone());
    ASSERT_TRUE(list);
    // Nothing preferred: no header, however often the list is rebuilt.
    list->updateItems();
    EXPECT_TRUE(list->headers().empty());
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 0);
    // A search shown before any preferred bank draws no top line.
    direct_->searchAnswer = {fixtureBank("fakebank_three_xf", "Fake Three Accounts Bank", 1, "XF")};
    ASSERT_TRUE(ui::input::type("saltedge.search", "Three"));
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return !codesOf(*list).empty(); }, 30));
    auto row = list->tableView()->cellForRowAtIndexPath({0, 0});
    ASSERT_TRUE(row);
    EXPECT_FALSE(UITableViewCellExtensions::topSeparator(*row));
    EXPECT_TRUE(list->headers().empty());

    // The search emptied: back to the preferred banks, which now exist.
    preferTwoBanks();
    // Five deletions for the five letters of "Three"; the empty field brings the list back to
    // state 0.
    ASSERT_TRUE(ui::input::deleteBackward(5));
    ASSERT_EQ(list->currentState(), 0);
    list->updateItems();
    ASSERT_EQ(list->headers().size(), 1u);
    EXPECT_EQ(list->headers().front(), list->mostPopularHeaderViewModel());
    // Fetched again, because the row held so far belongs to the list before the header came.
    row = list->tableView()->cellForRowAtIndexPath({0, 0});
    ASSERT_TRUE(row);
    EXPECT_TRUE(UITableViewCellExtensions::topSeparator(*row));
    // The second row has none, and the header stays through a search and an emptied list.
    const auto second = list->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(1, 0));
    ASSERT_TRUE(second);
    EXPECT_FALSE(UITableViewCellExtensions::topSeparator(*second));
    ASSERT_TRUE(ui::input::type("saltedge.search", "Three"));
    // Waiting for any bank would end at once here, as the preferred banks already fill the list.
    // The exact codes show that the search result has replaced them.
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return codesOf(*list) == std::vector<std::string>{"fakebank_three_xf"}; }, 30));
    EXPECT_EQ(list->headers().size(), 1u);
    row = list->tableView()->cellForRowAtIndexPath({0, 0});
    ASSERT_TRUE(row);
    EXPECT_TRUE(UITableViewCellExtensions::topSeparator(*row));
    // Cleared before the search text is deleted, so that the return to the preferred list finds no
    // banks.
    partners_->preferredAnswer.clear();
    direct_->preferredAnswer.clear();
    ASSERT_TRUE(ui::input::deleteBackward(5));
    EXPECT_TRUE(list->items().empty());
    EXPECT_EQ(list->headers().size(), 1u);
}

// The step is empty because show already leaves the preferred list on screen.
TEST_F(SaltedgeBankListSceneTest, PreferredBanks) {
    preferTwoBanks();
    render("SaltedgeBankListPreferred", [](OBSaltedgeBankListViewController&) {});
}

TEST_F(SaltedgeBankListSceneTest, SearchResults) {
    // The preferred banks are needed here too: they bring in the header, which then stays above
    // the search results.
    preferTwoBanks();
    direct_->searchAnswer = {fixtureBank("fakebank_three_xf", "Fake Three Accounts Bank", 1, "XF"),
                             fixtureBank("fakebank_oauth_xf", "Fake OAuth Bank", 1, "XF")};
    render("SaltedgeBankListSearch", [](OBSaltedgeBankListViewController& list) {
        ASSERT_TRUE(ui::input::type("saltedge.search", "Fake"));
        // The preferred list has three rows and the search two, so the size also tells the two
        // lists apart.
        ASSERT_TRUE(fnd::RunLoop::main().runUntil(
            [&] { return list.currentState() == 2 && list.items().size() == 2 &&
                         std::dynamic_pointer_cast<banking::OBBank>(list.items().front()); },
            30));
        // The field gives up focus so that it is not drawn as being edited.
        list.searchBar()->resignFirstResponder();
    });
}

}  // namespace
}  // namespace orv
