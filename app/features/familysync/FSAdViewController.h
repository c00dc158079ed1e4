#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/kit/uikit/controllers/BaseScreen.h"
#include "platform/foundation/Font.h"
#include "platform/ui/ScrollView.h"

namespace ui {
class Button;
class ImageView;
class Label;
class LayoutConstraint;
class PageControl;
}  // namespace ui

namespace orv {

class FSAdPageView;

// The family-sync introduction (layout and registry id "FSAdViewController"): two pages side
// by side in a paged scroll view (mirrored in right-to-left layout, where the first page is
// the rightmost), the page control, the activate button and the skip button. Opening it
// restarts the 20 days until it is due again (FSAdSchedule) and records that it was shown.
// The buttons call their handlers; the presenter closes the screen.
//
// The layout sets the outlets and makes the seven constraints; the screen sets their constants
// for the device and screen size (`sizesFor`) and places the views from them.
//
// Accessibility identifiers: "familySync.activate", "familySync.skip", "familySync.pages",
// "familySync.pageControl", "familySync.page.<n>".
class FSAdViewController : public BaseScreen, public ui::ScrollViewDelegate {
public:
    static constexpr const char* kClassName = "FSAdViewController";
    // What the activate button's title may be wider than its text, and how far its font may
    // shrink before the title takes two lines.
    static constexpr double kButtonTitlePadding = 24;
    static constexpr double kButtonFontShrink = 3;
    // The text labels are this much narrower than the page.
    static constexpr double kTextInset = 30;

    // One page: its title and text keys in the "Localizable" table and its picture's name.
    struct PageContent {
        std::string title;
        std::string image;
        std::string text;
    };

    // Fonts, the picture and the spacings of one device class and screen size.
    struct Sizes {
        double pageTitleFont = 30;
        double pageTextFont = 18;
        double buttonFont = 19;
        double imageSize = 220;
        double imageTop = 30;
        double textTop = 12;
        double scrollTop = 20;
        double pageControlTop = 8;
        double activateButtonTop = 14;
        double activateButtonHeight = 50;
        double skipButtonTop = 6;
        double skipButtonHeight = 40;
        double buttonsWidth = 320;
        // Below the skip button, above the safe area's bottom.
        double bottomSpacing = 16;
        friend bool operator==(const Sizes&, const Sizes&) = default;
    };
    // A phone by its screen's longer side (568, 667, 736, 812 and larger); a tablet by the
    // view's width (320, 375, 500 to 600, 600 to 700, 700 to 1000, and larger or a large
    // tablet), its picture smaller in landscape.
    static Sizes sizesFor(bool pad, bool largePad, const fnd::Size& screen, const fnd::Size& view);

    // Whether the introduction is due before sync is turned on (FSAdSchedule).
    static bool needShowBeforeSync();

    FSAdViewController();
    ~FSAdViewController() override;

    void setActivateHandler(std::function<void()> handler) {
        activateHandler_ = std::move(handler);
    }
    void setSkipHandler(std::function<void()> handler) { skipHandler_ = std::move(handler); }
    bool openInSync() const { return openInSync_; }
    // Before the view loads, or at any time after (the titles follow).
    void setOpenInSync(bool openInSync);

    const std::vector<std::shared_ptr<FSAdPageView>>& pages() const { return pages_; }
    const std::vector<PageContent>& addContentArray() const { return addContentArray_; }
    const Sizes& sizes() const { return sizes_; }

    const std::optional<fnd::Font>& buttonFont() const { return buttonFont_; }
    // Sets the font of both buttons' titles; none changes nothing.
    void setButtonFont(const std::optional<fnd::Font>& font);
    const std::optional<fnd::Font>& pageTitleFont() const { return pageTitleFont_; }
    void setPageTitleFont(const std::optional<fnd::Font>& font);
    const std::optional<fnd::Font>& pageTextFont() const { return pageTextFont_; }
    void setPageTextFont(const std::optional<fnd::Font>& font);

    // MARK: outlets (set by the layout)
    std::shared_ptr<ui::ImageView> backgroundImageView() const {
        return backgroundImageView_.lock();
    }
    std::shared_ptr<ui::ScrollView> scrollView() const { return scrollView_.lock(); }
    std::shared_ptr<ui::PageControl> pageControl() const { return pageControl_.lock(); }
    std::shared_ptr<ui::Button> activateButton() const { return activateButton_.lock(); }
    std::shared_ptr<ui::Button> skipButton() const { return skipButton_.lock(); }
    struct Constraints {
        std::shared_ptr<ui::LayoutConstraint> pageViewHeight;
        std::shared_ptr<ui::LayoutConstraint> activateButtonHeight;
        std::shared_ptr<ui::LayoutConstraint> buttonsWidth;
        std::shared_ptr<ui::LayoutConstraint> pageControlTop;
        std::shared_ptr<ui::LayoutConstraint> activateButtonTop;
        std::shared_ptr<ui::LayoutConstraint> skipButtonTop;
        std::shared_ptr<ui::LayoutConstraint> scrollTop;
    };
    const Constraints& constraints() const { return constraints_; }
    void setOutlets(std::shared_ptr<ui::ImageView> background,
                    std::shared_ptr<ui::ScrollView> scroll,
                    std::shared_ptr<ui::PageControl> pageControl,
                    std::shared_ptr<ui::Button> activate, std::shared_ptr<ui::Button> skip);
    void setConstraints(Constraints constraints) { constraints_ = std::move(constraints); }

    // MARK: actions
    void activateButtonClick();
    void skipButtonClick();
    void pageControlAction();
    // The page the scroll view rests nearest to.
    void updatePageControl();
    void loadPages();
    void updateConstraints();
    // Kept for its callers; the introduction has nothing to update there.
    void updateNextButtonAndUseICloud() {}

    // The page shown at the scroll position `offset` (points) of pages `width` wide: the
    // nearest one, half-way counting for the page being left.
    static int64_t pageAtOffset(double offset, double width, int64_t count, bool rightToLeft);

    // ui::ScrollViewDelegate
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;
    void scrollViewDidEndScrollingAnimation(ui::ScrollView& scrollView) override;

    void viewDidLayoutSubviews() override;
    void viewWillTransitionToSize(
        const fnd::Size& size,
        const std::shared_ptr<ui::TransitionCoordinator>& coordinator) override;
    std::string className() const override { return kClassName; }

protected:
    BackButton backButtonStyle() const override { return BackButton::None; }
    void loadContent() override;
    void relabel() override;

private:
    // The font of one label of every page (its title or its text).
    void setPagesFont(const fnd::Font& font,
                      std::shared_ptr<ui::Label> (FSAdPageView::*label)() const);
    double pageX(int64_t index) const;
    void scrollToCurrentPage(bool animated);
    void layoutPages();
    void fitActivateButtonTitle();

    std::function<void()> activateHandler_;
    std::function<void()> skipHandler_;
    bool openInSync_ = false;
    // Cleared while the pages load and while the page control is set from the scroll view,
    // so that only a tap on the page control scrolls the pages.
    bool pageControlScrolls_ = true;
    // While the pages scroll to the page control's page, the page control keeps that page
    // instead of following the pages it passes.
    bool scrollingToPage_ = false;
    std::vector<std::shared_ptr<FSAdPageView>> pages_;
    std::vector<PageContent> addContentArray_;
    std::optional<fnd::Font> buttonFont_;
    std::optional<fnd::Font> pageTitleFont_;
    std::optional<fnd::Font> pageTextFont_;
    Sizes sizes_;
    std::weak_ptr<ui::ImageView> backgroundImageView_;
    std::weak_ptr<ui::ScrollView> scrollView_;
    std::weak_ptr<ui::PageControl> pageControl_;
    std::weak_ptr<ui::Button> activateButton_;
    std::weak_ptr<ui::Button> skipButton_;
    Constraints constraints_;
};

}  // namespace orv
