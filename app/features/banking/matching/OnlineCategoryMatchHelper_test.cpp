// The categorisation question: its title, its four answers in order with their styles, each
// answer running its own callback exactly once, and the alert drawn at phone 3x and pad 2x,
// light and dark.

#include "app/features/banking/matching/OnlineCategoryMatchHelper.h"

#include <gtest/gtest.h>

#include "app/core/services/LocalizationServiceFacade.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

// Each test calls ask() to put the question in a window of its own and then reads answers_, where
// the four callbacks leave their names. The window is kept as a member so that it outlives ask()
// while the test taps or draws.
class CategorizationQuestionTest : public testing::UIKitTest {
protected:
    CategorizationQuestionTest() : UIKitTest(Measurer::Drawing) {}
    // Runs before the base fixture is destroyed, so work queued by dropping the window is drained
    // while the fixture still stands. The window is null when a test never asked or, like Renders,
    // has already released it.
    ~CategorizationQuestionTest() override {
        if (window_) {
            window_->setRootViewController(nullptr);
        }
        window_.reset();
        ui::testing::runUntilIdle();
    }
    // The question over a fresh window; the answers counted by name.
    void ask() {
        // The window takes its size from the current environment, so a test that wants another
        // device must set the environment before asking.
        const auto environment = ui::Environment::current();
        window_ = ui::create<ui::Window>(
            fnd::Rect(0, 0, environment.screenSize.width, environment.screenSize.height));
        window_->setRootViewController(ui::create<ui::ViewController>());
        window_->makeKeyAndVisible();
        ui::testing::runUntilIdle();
        // Makes a callback that appends its own copy of the name. It also captures the fixture, so
        // it may run only while the fixture is alive.
        auto record = [this](std::string name) {
            return [this, name] { answers_.push_back(name); };
        };
        OnlineCategoryMatchHelper::showCategorizationAlertOn(*window_->rootViewController(),
                                                             record("this"), record("future"),
                                                             record("all"), record("cancel"));
        // Lets the presentation finish, so that the caller can look for the alert straight away.
        ui::testing::runUntilIdle();
    }

    std::shared_ptr<ui::Window> window_;
    // Names in the order the callbacks ran; a callback that runs twice shows up as two entries,
    // which a plain flag would hide.
    std::vector<std::string> answers_;
};

TEST_F(CategorizationQuestionTest, OneAlertWithFourAnswersInOrder) {
    ask();
    auto alert = ui::testing::presentedAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle(), OnlineCategoryMatchHelper::categorizationQuestionString());
    // The helper passes no message at all, which differs from an empty one.
    EXPECT_FALSE(alert->message().has_value());
    EXPECT_EQ(alert->preferredStyle(), ui::AlertControllerStyle::Alert);
    const std::vector<std::pair<std::string, ui::AlertActionStyle>> expected = {
        {OnlineCategoryMatchHelper::categorizationAnswerToThisString(), ui::AlertActionStyle::Default},
        {OnlineCategoryMatchHelper::categorizationAnswerToFutureString(),
         ui::AlertActionStyle::Default},
        {OnlineCategoryMatchHelper::categorizationAnswerToAllString(), ui::AlertActionStyle::Default},
        {LocalizationServiceFacade::localizedStringForKey("CancelButtonTitle"),
         ui::AlertActionStyle::Cancel},
    };
    // Stops the test on a wrong count, since the loop below indexes the actions by the expected
    // size.
    ASSERT_EQ(alert->actions().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(alert->actions()[i]->title(), expected[i].first);
        EXPECT_EQ(alert->actions()[i]->style(), expected[i].second);
    }
    EXPECT_EQ(alert->view()->tintColor(), UIColorOrvane::standartButtonTintColor());
    EXPECT_TRUE(answers_.empty()) << "nothing is answered before a tap";
}

// Each answer runs its own callback, once; a second run of a handler does nothing.
TEST_F(CategorizationQuestionTest, EachAnswerRunsItsOwnCallbackOnce) {
    // The short names must match those ask() gives to record(), as they are compared with
    // answers_.
    const struct {
        std::string title;
        const char* answer;
    } rows[] = {
        {OnlineCategoryMatchHelper::categorizationAnswerToThisString(), "this"},
        {OnlineCategoryMatchHelper::categorizationAnswerToFutureString(), "future"},
        {OnlineCategoryMatchHelper::categorizationAnswerToAllString(), "all"},
        {OnlineCategoryMatchHelper::cancelButtonlString(), "cancel"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.answer);
        // The list belongs to the fixture and would otherwise still hold the previous row's
        // answer.
        answers_.clear();
        ask();
        auto alert = ui::testing::presentedAlert();
        ASSERT_TRUE(alert);
        // Taken before the tap, because the alert is no longer presented afterwards and its
        // handlers are to be run again below.
        auto actions = alert->actions();
        ASSERT_TRUE(ui::testing::tapAlertButton(row.title));
        EXPECT_EQ(answers_, (std::vector<std::string>{row.answer}));
        EXPECT_FALSE(ui::testing::presentedAlert()) << "the alert has gone";
        // Runs the handlers of all the actions directly, the tapped one included. After a tap on
        // "future", for example, the shared flag is already true, so none of these runs adds a
        // name and answers_ stays at {"future"}.
        for (const auto& action : actions) {
            if (action->handler()) {
                action->handler()(*action);
            }
        }
        EXPECT_EQ(answers_.size(), 1u) << "one answer a question";
    }
}

TEST_F(CategorizationQuestionTest, Renders) {
    // Two devices by two looks give four images, with names such as Question-phone-light.png and
    // Question-pad-dark.png.
    for (const auto& [environment, scale, device] :
         {std::tuple{ui::Environment::phone(), 3.0, "phone"},
          std::tuple{ui::Environment::pad(), 2.0, "pad"}}) {
        for (const auto look : {testing::LookTheme::Light, testing::LookTheme::Dark}) {
            const std::string dark = look == testing::LookTheme::Dark ? "dark" : "light";
            SCOPED_TRACE(std::string(device) + " " + dark);
            // Theme and environment are set before ask(), so that the window and the alert are
            // created under the look and size being drawn.
            theme().setTheme("look", testing::lookTheme(look));
            theme().switchToTheme("look");
            setEnvironment(environment);
            ask();
            // Brings the layout up to date and drains what it queued before the picture is taken.
            window_->layoutIfNeeded();
            ui::testing::runUntilIdle();
            auto image = ui::Renderer::imageOfView(*window_, scale);
            ASSERT_NE(image, nullptr);
            EXPECT_TRUE(cg::testing::matchesGolden(
                *image, cg::testing::sourcePath(
                            "app/features/banking/matching/testing/goldens/Question-" +
                            std::string(device) + "-" + dark + ".png")));
            // Takes this window and its alert down before the next round changes the theme and the
            // environment.
            window_->setRootViewController(nullptr);
            window_.reset();
            ui::testing::runUntilIdle();
        }
    }
}

}  // namespace
}  // namespace orv
