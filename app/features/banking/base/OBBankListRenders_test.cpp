// The bank list's pictures at phone 3x and pad 2x, light and dark: nothing typed, the loading
// row, a search's banks, "Nothing found", and the error row of a failed load above the banks.

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "app/core/model/UserAccount.h"
#include "app/domain/banking/configuration/OBConfigurationManager.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/router/OBAccountsLogic.h"
#include "app/domain/banking/router/OBBanksLogic.h"
#include "app/domain/banking/router/OBCommonProvidersLogic.h"
#include "app/domain/banking/router/testing/ScriptedBankProvider.h"
#include "app/features/banking/base/OBBankListViewController.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

using testing::ScriptedBankProvider;

// The code ends up in the row's accessibility identifier, the name and source name in its title;
// the country is set apart because the factory call does not take it.
std::shared_ptr<banking::OBBank> fixtureBank(const std::string& code, const std::string& name,
                                             OBBankSource source, const std::string& country) {
    auto bank = banking::OBBank::bankWithBankCode(code, name, source);
    bank->setCountryCode(country);
    return bank;
}

// A provider whose list load is answered by the test (with or without an error).
class HeldLoadProvider : public ScriptedBankProvider {
public:
    using ScriptedBankProvider::ScriptedBankProvider;
    // Parks the completion instead of answering. It is stored by a block on the main queue, so the
    // test's run loop has to turn before it can be seen, and it is written and read on that queue
    // alone although the controller starts its load from a global one.
    void loadBanksWithCompletion(BanksCompletion completion) override {
        fnd::DispatchQueue::main().async([this, completion] { held = completion; });
    }
    // Empty until the load has been asked for; loadsHeld waits for it and endLoads takes it out.
    BanksCompletion held;
};

// Builds a fresh list screen for each picture over three providers whose loads stay open until the
// test ends them, so that a test decides which state the screen is drawn in.
class OBBankListSceneTest : public testing::UIKitTest {
protected:
    OBBankListSceneTest() : UIKitTest(Measurer::Drawing) {}

    void SetUp() override {
        OBBankListViewController::registerScene();
        direct_ = std::make_shared<HeldLoadProvider>(1, "orvane-se");
        partners_ = std::make_shared<HeldLoadProvider>(2, "orvane-se");
        plaid_ = std::make_shared<HeldLoadProvider>(3, "orvane-plaid");
        // The router gathers the providers' answers as they come: one provider answers all
        // three, so that the rows keep their order from one picture to the next.
        direct_->searchAnswer = {fixtureBank("harbor_xf", "Harbor Federal Bank", 1, "XF"),
                                 fixtureBank("harbour_gb", "Harbour Partners", 2, "GB"),
                                 fixtureBank("ins_orv_harbor", "Harbor Credit Union", 3, "US")};
        // The controller asks the router whether a load is due before it starts one; without this
        // flag the wait in loadsHeld would have nothing to wait for.
        for (const auto& provider : {direct_, partners_, plaid_})
            provider->needsLoad = true;
    }
    // The screen goes before its window, then the loop is drained: queued blocks hold raw pointers
    // to the providers and must run while the fixture still owns them.
    void TearDown() override {
        if (window_)
            window_->setRootViewController(nullptr);
        window_.reset();
        fnd::RunLoop::main().runUntilIdle();
    }

    std::shared_ptr<OBBankListViewController> show(const ui::Environment& environment) {
        setEnvironment(environment);
        window_ = ui::create<ui::Window>(
            fnd::Rect(0, 0, environment.screenSize.width, environment.screenSize.height));
        // A router of its own for each picture: a load left unanswered holds the last one's.
        const std::vector<OBCommonProvidersLogic::ProviderPtr> providers{direct_, partners_, plaid_};
        // A completion left from the last picture would make loadsHeld answer true before this
        // picture's loads were asked for.
        for (const auto& provider : {direct_, partners_, plaid_})
            provider->held = nullptr;
        router_ = std::make_shared<OBCommonProvidersLogic>(
            providers, std::make_shared<OBBanksLogic>(providers),
            std::make_shared<OBAccountsLogic>(providers, nullptr), nullptr);
        manager_ = std::make_shared<OBConfigurationManager>(nullptr);
        manager_->setObProvidersLogic(router_);
        auto list = ui::create<OBBankListViewController>();
        // The manager has to be there before the view loads: viewDidLoad starts the load through
        // its router, and with no router it returns without one.
        list->setObConfigurationManager(manager_);
        list->setMode(4);
        list->setOpenProfileSource([this] { return profile_; });
        testing::setShellRoot(*window_, ui::create<ui::NavigationController>(list));
        window_->makeKeyAndVisible();
        window_->layoutIfNeeded();
        ui::testing::runUntilIdle();
        return list;
    }
    // Turns the main loop until all three completions are parked, and answers false when the limit
    // passes first. The load travels over a global queue and back, so it is never there at once.
    bool loadsHeld() {
        return fnd::RunLoop::main().runUntil(
            [&] { return direct_->held && partners_->held && plaid_->held; }, 30);
    }
    // Answers the held loads, the direct one failing when asked.
    void endLoads(bool directFails) {
        for (const auto& provider : {direct_, partners_, plaid_}) {
            // A moved-from std::function has no specified value, so held is emptied by hand. That
            // happens before the call, which may run controller code.
            auto completion = std::move(provider->held);
            provider->held = nullptr;
            std::optional<fnd::Error> error;
            if (directFails && provider == direct_)
                error = fnd::Error("OBTest", 1);
            // The lists themselves are empty: the rows of the pictures come from searchAnswer.
            completion(ScriptedBankProvider::BankList{}, error);
        }
    }
    // The text is set first because the controller drops an answer that arrives while its bar is
    // empty. The delegate method is then called by hand, as typing would. The expected rows count
    // state rows too: three banks below an error row make 4, and "Nothing found" alone makes 1.
    void search(OBBankListViewController& list, const std::string& text, int64_t rows) {
        list.searchBar()->setText(text);
        list.searchBarTextDidChange(*list.searchBar(), text);
        ASSERT_TRUE(fnd::RunLoop::main().runUntil(
            [&] { return list.currentState() == 2 && int64_t(list.items().size()) == rows; }, 30));
    }

    // Draws four pictures for one golden name: "BankListError" is compared with
    // BankListErrorPhone.png, BankListErrorPhoneDark.png, BankListErrorPad.png and
    // BankListErrorPadDark.png. The step runs once for each, on a new screen.
    void render(const std::string& golden,
                const std::function<void(OBBankListViewController&)>& step) {
        for (const auto& [environment, scale, device] :
             {std::tuple{ui::Environment::phone(), 3.0, "Phone"},
              std::tuple{ui::Environment::pad(), 2.0, "Pad"}}) {
            for (const auto look : {testing::LookTheme::Light, testing::LookTheme::Dark}) {
                const bool dark = look == testing::LookTheme::Dark;
                SCOPED_TRACE(std::string(device) + (dark ? " dark" : " light"));
                // The theme is switched before the screen is made, since the screen reads its
                // colours while it loads.
                theme().setTheme("look", testing::lookTheme(look));
                theme().switchToTheme("look");
                const auto list = show(environment);
                ASSERT_TRUE(list);
                step(*list);
                // A failed ASSERT inside the step returns from the step's own function only; this
                // check stops the remaining pictures as well.
                if (HasFatalFailure())
                    return;
                // The keyboard is not drawn: the list as it stands above it.
                list->searchBar()->resignFirstResponder();
                window_->layoutIfNeeded();
                ui::testing::runUntilIdle();
                auto image = ui::Renderer::imageOfView(*window_, scale);
                ASSERT_NE(image, nullptr);
                // EXPECT rather than ASSERT: one picture that differs does not keep the others
                // from being compared.
                EXPECT_TRUE(cg::testing::matchesGolden(
                    *image, cg::testing::sourcePath("app/features/banking/base/testing/goldens/" +
                                                    golden + device + (dark ? "Dark" : "") + ".png")));
                // The old screen leaves and its queued blocks run out before the next picture
                // builds its own.
                window_->setRootViewController(nullptr);
                ui::testing::runUntilIdle();
            }
        }
    }

    std::shared_ptr<HeldLoadProvider> direct_, partners_, plaid_;
    std::shared_ptr<OBCommonProvidersLogic> router_;
    std::shared_ptr<OBConfigurationManager> manager_;
    std::shared_ptr<UserAccount> profile_ = std::make_shared<UserAccount>();
    std::shared_ptr<ui::Window> window_;
};

TEST_F(OBBankListSceneTest, NothingTyped) {
    // With no text in the bar, the end of the load puts the idle state on screen, a turn of the
    // main queue after the answer; hence the loop is run until idle.
    render("BankListEmpty", [&](OBBankListViewController&) {
        ASSERT_TRUE(loadsHeld());
        endLoads(false);
        ui::testing::runUntilIdle();
    });
}

TEST_F(OBBankListSceneTest, LoadingWhileTyping) {
    render("BankListLoading", [&](OBBankListViewController& list) {
        ASSERT_TRUE(loadsHeld());
        // The loads are still open here, so the keystroke leads to the loading row and not to a
        // search.
        list.searchBar()->setText("Harb");
        list.searchBarTextDidChange(*list.searchBar(), "Harb");
        ASSERT_EQ(list.currentState(), OBBankListViewController::kStateLoading);
        // Ended unanswered when the window goes.
        for (const auto& provider : {direct_, partners_, plaid_})
            provider->held = nullptr;
    });
}

TEST_F(OBBankListSceneTest, SearchResults) {
    render("BankListResults", [&](OBBankListViewController& list) {
        ASSERT_TRUE(loadsHeld());
        endLoads(false);
        search(list, "Harb", 3);
    });
}

TEST_F(OBBankListSceneTest, NothingFound) {
    // Cleared once for all four pictures: show does not fill the answers again, only SetUp does.
    for (const auto& provider : {direct_, partners_, plaid_})
        provider->searchAnswer.clear();
    render("BankListNotFound", [&](OBBankListViewController& list) {
        ASSERT_TRUE(loadsHeld());
        endLoads(false);
        search(list, "Nowhere", 1);
    });
}

TEST_F(OBBankListSceneTest, ErrorRowAboveTheResults) {
    render("BankListError", [&](OBBankListViewController& list) {
        ASSERT_TRUE(loadsHeld());
        // The direct provider fails its load and still answers the search: one error row and three
        // banks give the 4 rows.
        endLoads(true);
        search(list, "Harb", 4);
    });
}

}  // namespace
}  // namespace orv
