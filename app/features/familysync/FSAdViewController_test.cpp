#include "app/features/familysync/FSAdViewController.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/familysync/FSAdSchedule.h"
#include "app/core/settings/FamilySyncSettings.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/features/familysync/FSAdPageView.h"
#include "app/features/familysync/testing/FamilySyncScreensTestFixture.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/testing/Input.h"

namespace orv {
namespace fs_ad_test {

std::string localized(const char* key) {
    return InterfaceLanguage::localizedString(key);
}

std::string titleOf(const std::shared_ptr<ui::Button>& button) {
    return button->titleForState(ui::ControlStates::Normal).value_or("");
}

// Whether `inner` lies within `outer`, to a hundredth of a point.
bool liesWithin(const fnd::Rect& inner, const fnd::Rect& outer) {
    constexpr double slack = 0.01;
    return inner.origin.x >= outer.origin.x - slack && inner.origin.y >= outer.origin.y - slack &&
           inner.origin.x + inner.size.width <= outer.origin.x + outer.size.width + slack &&
           inner.origin.y + inner.size.height <= outer.origin.y + outer.size.height + slack;
}

double bottomOf(const fnd::Rect& rect) {
    return rect.origin.y + rect.size.height;
}

class FSAdViewControllerTest : public testing::FamilySyncScreensTest {
protected:
    using FamilySyncScreensTest::FamilySyncScreensTest;
    ~FSAdViewControllerTest() override { InterfaceLanguage::setLanguage("en"); }

    // The page the screen shows once the scroll view rests at `x`.
    int64_t pageAfterScrollingTo(FSAdViewController& screen, double x) {
        screen.scrollView()->setContentOffset(fnd::Point(x, 0));
        ui::testing::runUntilIdle();
        return screen.pageControl()->currentPage();
    }
};

// The presenter's way in: the registry id of the interface resource and the route, whose
// handlers the two buttons call; the screen never closes itself.
TEST_F(FSAdViewControllerTest, ThePresenterGetsTheScreenByIdAndItsButtonsCallTheHandlers) {
    ASSERT_TRUE(ControllerRegistry::contains(FSAdViewController::kClassName));
    auto screen = present();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(screen->activateButton() && screen->skipButton() && screen->scrollView() &&
                screen->pageControl() && screen->backgroundImageView());
    EXPECT_EQ(titleOf(screen->activateButton()), localized("FSAdActivateButtonTitle"));
    EXPECT_EQ(titleOf(screen->skipButton()), localized("FSAdCancelTitle"));
    EXPECT_NE(localized("FSAdActivateButtonTitle"), "FSAdActivateButtonTitle");

    ui::testing::tap("familySync.activate");
    ui::testing::tap("familySync.skip");
    ui::testing::tap("familySync.activate");
    EXPECT_EQ(calls, (std::vector<std::string>{"activate", "skip", "activate"}));
    EXPECT_EQ(root->presentedViewController(), screen);

    // A screen made from the id takes the route's handlers as well.
    auto made = ControllerRegistry::instantiate(FSAdViewController::kClassName);
    ASSERT_TRUE(made);
    routes::FamilySyncIntroduction route;
    route.onSkip = [this] { calls.push_back("other skip"); };
    ASSERT_TRUE(Navigator::apply(route, *made));
    std::dynamic_pointer_cast<FSAdViewController>(made)->skipButtonClick();
    EXPECT_EQ(calls.back(), "other skip");
    EXPECT_FALSE(Navigator::apply(route, *root));
}

// The two pages in order, each with its picture, title and text, the first one current.
TEST_F(FSAdViewControllerTest, TwoPagesWithTheirPicturesTitlesAndTexts) {
    auto screen = present();
    ASSERT_TRUE(screen);
    const auto& pages = screen->pages();
    ASSERT_EQ(pages.size(), 2u);
    const char* titles[] = {"FamilySyncTitle", "FSAdTitle2"};
    const char* texts[] = {"FSAdText1", "FSAdText2"};
    const char* pictures[] = {"ParseAd1", "ParseAd2"};
    for (size_t index = 0; index < 2; ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(pages[index]->titleLabel()->text(), localized(titles[index]));
        EXPECT_EQ(pages[index]->textLabel()->text(), localized(texts[index]));
        ASSERT_TRUE(pages[index]->imageView()->image());
        EXPECT_EQ(pages[index]->imageView()->image(), cg::Image::imageNamed(pictures[index]));
        EXPECT_EQ(pages[index]->accessibilityIdentifier(),
                  "familySync.page." + std::to_string(index));
        EXPECT_FALSE(pages[index]->titleLabel()->isHidden());
    }
    EXPECT_EQ(screen->pageControl()->numberOfPages(), 2);
    EXPECT_EQ(screen->pageControl()->currentPage(), 0);
    const double width = screen->scrollView()->bounds().size.width;
    EXPECT_EQ(screen->scrollView()->contentSize().width, 2 * width);
    EXPECT_EQ(screen->scrollView()->contentSize().height,
              screen->scrollView()->bounds().size.height);
    EXPECT_EQ(pages[1]->frame().size, screen->scrollView()->bounds().size);
}

// Opening the screen restarts the 20 days and records that it was shown.
TEST_F(FSAdViewControllerTest, OpeningTheScreenRestartsTheTwentyDays) {
    SettingsStores::set(AppWideSettings::kUseiCloud, true);
    const fnd::Date now = fnd::Date::now();
    FamilySyncSettings::setLastShowAdDate(now.addingTimeInterval(-25 * 86400.0));
    ASSERT_TRUE(FSAdViewController::needShowBeforeSync());
    ASSERT_FALSE(FamilySyncSettings::isParseAdShowed());

    auto screen = present();
    ASSERT_TRUE(screen);
    EXPECT_FALSE(FSAdViewController::needShowBeforeSync());
    EXPECT_TRUE(FamilySyncSettings::isParseAdShowed());
    EXPECT_EQ(FamilySyncSettings::lastShowAdDate(), now);
    scope().clock()->setNow(now.addingTimeInterval(20 * 86400.0));
    EXPECT_TRUE(FSAdViewController::needShowBeforeSync());
}

// Opened from the sync settings: one button that tries family sync, the pages without titles
// (and the texts moved up into their room), no skip button.
TEST_F(FSAdViewControllerTest, OpenedInSyncTheTitlesAndTheSkipButtonGo) {
    auto plain = present();
    ASSERT_TRUE(plain);
    const double plainTextTop = plain->pages()[0]->textLabel()->frame().origin.y;
    root->dismissViewControllerAnimated(false, nullptr);
    ui::testing::runUntilIdle();

    auto screen = present(true);
    ASSERT_TRUE(screen);
    EXPECT_EQ(titleOf(screen->activateButton()), localized("TryButtonTitle"));
    EXPECT_TRUE(screen->skipButton()->isHidden());
    EXPECT_EQ(ui::testing::tap("familySync.skip"), nullptr);
    for (const auto& page : screen->pages()) {
        EXPECT_TRUE(page->titleLabel()->isHidden());
        EXPECT_EQ(page->titleLabel()->text(), "");
        EXPECT_EQ(page->titleLabel()->frame().size.height, 0);
    }
    EXPECT_LT(screen->pages()[0]->textLabel()->frame().origin.y, plainTextTop);
    ui::testing::tap("familySync.activate");
    EXPECT_EQ(calls, std::vector<std::string>{"activate"});
}

// Where the scroll view rests decides the page, the nearest one; right to left the pages
// are mirrored, so the first page is the rightmost.
TEST_F(FSAdViewControllerTest, ThePageFollowsTheScrollPositionInBothDirections) {
    struct Case {
        double offset;
        int64_t leftToRight;
        int64_t rightToLeft;
    };
    const std::vector<Case> cases = {
        {0, 0, 1}, {0.3, 0, 1}, {0.5, 0, 1}, {0.51, 1, 0}, {1, 1, 0}, {-0.4, 0, 1}, {1.7, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(FSAdViewController::pageAtOffset(c.offset * 300, 300, 2, false), c.leftToRight);
        EXPECT_EQ(FSAdViewController::pageAtOffset(c.offset * 300, 300, 2, true), c.rightToLeft);
    }
    EXPECT_EQ(FSAdViewController::pageAtOffset(100, 0, 2, false), 0);

    auto screen = present();
    ASSERT_TRUE(screen);
    const double width = screen->scrollView()->bounds().size.width;
    EXPECT_EQ(screen->pages()[0]->frame().origin.x, 0);
    EXPECT_EQ(screen->pages()[1]->frame().origin.x, width);
    EXPECT_EQ(pageAfterScrollingTo(*screen, width * 0.6), 1);
    EXPECT_EQ(pageAfterScrollingTo(*screen, width * 0.4), 0);
}

TEST_F(FSAdViewControllerTest, RightToLeftTheFirstPageIsTheRightmost) {
    ui::Environment mirrored = ui::Environment::phone();
    mirrored.layoutDirection = ui::UserInterfaceLayoutDirection::RightToLeft;
    setEnvironment(mirrored);
    auto screen = present();
    ASSERT_TRUE(screen);
    const double width = screen->scrollView()->bounds().size.width;
    EXPECT_EQ(screen->pages()[0]->frame().origin.x, width);
    EXPECT_EQ(screen->pages()[1]->frame().origin.x, 0);
    EXPECT_EQ(screen->scrollView()->contentOffset().x, width);
    EXPECT_EQ(screen->pageControl()->currentPage(), 0);
    // Another layout pass keeps the first page in view.
    screen->view()->setNeedsLayout();
    window->layoutIfNeeded();
    EXPECT_EQ(screen->scrollView()->contentOffset().x, width);

    // Dragged towards the right edge, the second page comes.
    ui::testing::pan(screen->scrollView(), fnd::Point(width * 0.7, 0));
    ui::testing::runUntilIdle();
    EXPECT_EQ(screen->scrollView()->contentOffset().x, 0);
    EXPECT_EQ(screen->pageControl()->currentPage(), 1);
    // The page control's page brings the scroll view to it.
    screen->pageControl()->setCurrentPage(0);
    screen->pageControlAction();
    ui::testing::runUntilIdle();
    EXPECT_EQ(screen->scrollView()->contentOffset().x, width);
}

// A drag turns the page, and the page control follows; a tap on the page control turns it
// back.
TEST_F(FSAdViewControllerTest, DragsAndThePageControlTurnThePages) {
    auto screen = present();
    ASSERT_TRUE(screen);
    const double width = screen->scrollView()->bounds().size.width;
    ui::testing::pan(screen->scrollView(), fnd::Point(-width * 0.7, 0));
    ui::testing::runUntilIdle();
    EXPECT_EQ(screen->scrollView()->contentOffset().x, width);
    EXPECT_EQ(screen->pageControl()->currentPage(), 1);

    // The page control's left half goes back a page; the scroll view follows.
    const fnd::Rect control = screen->pageControl()->frame();
    ui::testing::tapAt(window, fnd::Point(control.origin.x + control.size.width * 0.25,
                                          control.origin.y + control.size.height / 2));
    ui::testing::runUntilIdle();
    EXPECT_EQ(screen->pageControl()->currentPage(), 0);
    EXPECT_EQ(screen->scrollView()->contentOffset().x, 0);
}

// In the window the pages glide to the page control's page; meanwhile the page control keeps
// the page asked for instead of following the pages the scroll view passes.
TEST_F(FSAdViewControllerTest, ThePageControlKeepsItsPageWhileThePagesGlide) {
    auto screen = present();
    ASSERT_TRUE(screen);
    const double width = screen->scrollView()->bounds().size.width;
    ASSERT_EQ(pageAfterScrollingTo(*screen, width), 1);
    ui::Animation::setMode(ui::AnimationMode::Timed);
    screen->pageControl()->setCurrentPage(0);
    screen->pageControlAction();
    std::vector<double> offsets;
    for (int frame = 0; frame < 30; ++frame) {
        ui::testing::advance(1.0 / 60);
        offsets.push_back(screen->scrollView()->contentOffset().x);
        EXPECT_EQ(screen->pageControl()->currentPage(), 0) << "at " << offsets.back();
    }
    ui::testing::advance(1);
    ui::Animation::setMode(ui::AnimationMode::Immediate);
    EXPECT_EQ(screen->scrollView()->contentOffset().x, 0);
    // Some frames lay nearer the second page: the page control did not follow them.
    EXPECT_TRUE(std::any_of(offsets.begin(), offsets.end(),
                            [width](double x) { return x > width * 0.6; }));
    // Once there, the page follows the pages again.
    EXPECT_EQ(pageAfterScrollingTo(*screen, width), 1);
}

// A new size (a turned tablet, a split screen) keeps the page shown, at the new width.
TEST_F(FSAdViewControllerTest, ASizeChangeKeepsThePage) {
    setEnvironment(ui::Environment::pad());
    closeWindow();
    makeWindow();
    auto screen = present();
    ASSERT_TRUE(screen);
    ASSERT_EQ(pageAfterScrollingTo(*screen, 768), 1);

    const fnd::Size turned(1024, 768);
    setEnvironment(ui::Environment::pad().resized(turned));
    screen->viewWillTransitionToSize(turned, nullptr);
    window->setFrame(fnd::Rect(0, 0, turned.width, turned.height));
    ui::testing::runUntilIdle();
    window->layoutIfNeeded();
    EXPECT_EQ(screen->scrollView()->bounds().size.width, 1024);
    EXPECT_EQ(screen->pageControl()->currentPage(), 1);
    EXPECT_EQ(screen->scrollView()->contentOffset().x, 1024);
    EXPECT_EQ(screen->pages()[1]->frame().origin.x, 1024);
}

// The activate button's title keeps inside the button: its font shrinks by up to three points
// and then the title takes two lines; the skip button takes the same size.
TEST_F(FSAdViewControllerTest, TheActivateTitleShrinksThenTakesTwoLines) {
    setEnvironment(ui::Environment::classicPhone().resized({320, 568}));
    closeWindow();
    makeWindow();
    auto screen = present();
    ASSERT_TRUE(screen);
    const auto measurer = fnd::TextMeasurer::shared();
    const auto activate = screen->activateButton();
    const double available = screen->constraints().buttonsWidth->constant();
    const double full = screen->sizes().buttonFont;
    struct Case {
        const char* title;
        int64_t lines;
        bool shrinks;
    };
    const std::vector<Case> cases = {
        {"Go", 1, false},
        {"Turn on family sync for profiles", 1, true},
        {"Turn on family sync for every profile on this device", 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        activate->setTitle(c.title, ui::ControlStates::Normal);
        screen->updateConstraints();
        const fnd::Font& font = activate->titleLabel()->font();
        EXPECT_EQ(activate->titleLabel()->numberOfLines(), c.lines);
        EXPECT_EQ(font.pointSize() < full, c.shrinks);
        EXPECT_GE(font.pointSize(), full - FSAdViewController::kButtonFontShrink);
        EXPECT_EQ(screen->skipButton()->titleLabel()->font().pointSize(), font.pointSize());
        const double width = measurer->widthOfString(c.title, font);
        if (c.lines == 1) {
            EXPECT_LE(width + FSAdViewController::kButtonTitlePadding, available);
        } else {
            EXPECT_EQ(font.pointSize(), full - FSAdViewController::kButtonFontShrink);
            EXPECT_GT(width + FSAdViewController::kButtonTitlePadding, available);
        }
    }
    // A font given to the screen reaches both buttons; none changes nothing.
    screen->setButtonFont(fnd::Font("HelveticaNeue", 12));
    screen->setButtonFont(std::nullopt);
    EXPECT_EQ(activate->titleLabel()->font(), fnd::Font("HelveticaNeue", 12));
    EXPECT_EQ(screen->skipButton()->titleLabel()->font(), fnd::Font("HelveticaNeue", 12));
}

// A language change sets every text again.
TEST_F(FSAdViewControllerTest, ALanguageChangeRelabelsTheScreen) {
    auto screen = present();
    ASSERT_TRUE(screen);
    InterfaceLanguage::setLanguage("de");
    ui::testing::runUntilIdle();
    EXPECT_EQ(titleOf(screen->activateButton()), "Familiensynchronisierung einschalten");
    EXPECT_EQ(titleOf(screen->skipButton()), "Nicht jetzt");
    EXPECT_EQ(screen->pages()[1]->titleLabel()->text(), "Mit einem Code einladen");
}

// On every device class, size and orientation, and in every shipped language, everything
// shows whole: the controls inside the safe area one below the other, the pages' pictures,
// titles and texts inside their pages, and the texts at their full height.
TEST_F(FSAdViewControllerTest, EveryScreenSizeShowsTheWholeScreen) {
    struct Device {
        const char* name;
        ui::Environment environment;
    };
    auto pad = [](double width, double height) {
        return ui::Environment::pad().resized({width, height});
    };
    const std::vector<Device> devices = {
        {"phone 320x568", ui::Environment::classicPhone().resized({320, 568})},
        {"phone 375x667", ui::Environment::classicPhone()},
        {"phone 414x736", ui::Environment::classicPhone().resized({414, 736})},
        {"phone 375x812", ui::Environment::phone()},
        {"phone 428x926", ui::Environment::phone().resized({428, 926})},
        {"pad 768x1024", ui::Environment::pad()},
        {"pad 1024x768", pad(1024, 768)},
        {"pad 1024x1366", pad(1024, 1366)},
        {"pad 1366x1024", pad(1366, 1024)},
        {"pad split 320", pad(320, 1024)},
        {"pad split 375", pad(375, 1024)},
        {"pad split 507", pad(507, 768)},
        {"pad split 639", pad(639, 1024)},
        {"pad split 694", pad(694, 768)},
    };
    for (const char* language : {"en", "de", "fr", "es", "ja"}) {
        InterfaceLanguage::setLanguage(language);
        for (const Device& device : devices) {
            SCOPED_TRACE(std::string(language) + " " + device.name);
            setEnvironment(device.environment);
            closeWindow();
            makeWindow();
            auto screen = present();
            ASSERT_TRUE(screen);
            const fnd::Rect bounds = screen->view()->bounds();
            const cg::EdgeInsets safe = screen->view()->safeAreaInsets();
            const fnd::Rect usable(0, safe.top, bounds.size.width,
                                   bounds.size.height - safe.top - safe.bottom);
            const fnd::Rect scroll = screen->scrollView()->frame();
            const fnd::Rect control = screen->pageControl()->frame();
            const fnd::Rect activate = screen->activateButton()->frame();
            const fnd::Rect skip = screen->skipButton()->frame();
            EXPECT_TRUE(liesWithin(scroll, usable));
            EXPECT_TRUE(liesWithin(skip, usable));
            EXPECT_LE(bottomOf(scroll), control.origin.y);
            EXPECT_LE(bottomOf(control), activate.origin.y);
            EXPECT_LE(bottomOf(activate), skip.origin.y);
            EXPECT_GT(activate.size.width, 200);
            // The activate title fits its button on one line, or takes two.
            const auto title = screen->activateButton()->titleLabel();
            const double titleWidth = fnd::TextMeasurer::shared()->widthOfString(
                titleOf(screen->activateButton()), title->font());
            EXPECT_TRUE(titleWidth + FSAdViewController::kButtonTitlePadding <=
                            activate.size.width ||
                        title->numberOfLines() == 2);
            EXPECT_GE(activate.size.height,
                      std::ceil(title->sizeThatFits({activate.size.width, 1000}).height));
            for (const auto& page : screen->pages()) {
                const fnd::Rect pageBounds = page->bounds();
                const auto text = page->textLabel();
                EXPECT_TRUE(liesWithin(page->imageView()->frame(), pageBounds));
                EXPECT_TRUE(liesWithin(page->titleLabel()->frame(), pageBounds));
                EXPECT_TRUE(liesWithin(text->frame(), pageBounds));
                EXPECT_GE(text->frame().size.height,
                          std::ceil(text->sizeThatFits({text->frame().size.width, 10000}).height));
                EXPECT_GT(page->imageView()->frame().size.height, 60);
            }
            root->dismissViewControllerAnimated(false, nullptr);
            ui::testing::runUntilIdle();
        }
    }
}

}  // namespace fs_ad_test
}  // namespace orv
