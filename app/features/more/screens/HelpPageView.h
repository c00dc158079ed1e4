#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/AttributedString.h"
#include "platform/graphics/Image.h"
#include "platform/ui/View.h"

namespace ui {
class Button;
class ImageView;
class Label;
class Switch;
class TextView;
}  // namespace ui

namespace orv {

// One page of the help guide: a picture, a title and a text that may hold links; the
// notification-permission page also shows a detail line and an arrow that points at the
// system's question, and its button moves the guide on.
class HelpPageView : public ui::View {
public:
    static constexpr const char* kClassName = "HelpPageView";
    static constexpr double kImageCornerRadius = 10;
    static constexpr double kParagraphSpacing = 10;
    static constexpr double kPermissionImageWidth = 272;
    static constexpr double kPermissionImageHeight = 184;
    // The smallest gap kept between the picture and the text.
    static constexpr double kImageTextGap = 5;

    // The arrow's bounce: from 25 to 10 points below its place, 0.4 s each way, reversing,
    // 100 times.
    struct ArrowAnimation {
        double fromOffset = 25;
        double toOffset = 10;
        double duration = 0.4;
        bool autoreverses = true;
        int repeatCount = 100;
    };

    static std::shared_ptr<HelpPageView> loadFromNib();

    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::TextView>& textLabel() const { return textLabel_; }
    const std::shared_ptr<ui::Label>& detailTextLabel() const { return detailTextLabel_; }
    const std::shared_ptr<ui::ImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<ui::ImageView>& arrowView() const { return arrowView_; }
    const std::shared_ptr<ui::Button>& button() const { return button_; }
    const std::shared_ptr<ui::Switch>& useICloudSwitch() const { return useICloudSwitch_; }

    void setButtonClickHandler(std::function<void()> handler) {
        buttonClickHandler_ = std::move(handler);
    }
    bool showPermissionContent() const { return showPermissionContent_; }
    void setShowPermissionContent(bool show);
    bool alertIsShown() const { return alertIsShown_; }
    void setAlertIsShown(bool shown) { alertIsShown_ = shown; }
    bool stopedAnimation() const { return stopedAnimation_; }
    const std::optional<ArrowAnimation>& animation() const { return animation_; }

    void setImage(cg::ImagePtr image);
    void setTitle(const std::string& title);
    // Paragraph spacing 10; centred unless the text holds a line feed, then leading.
    void setText(const std::string& text);
    void setAttributedText(const fnd::AttributedString& text);
    void showPermissionArrow();
    void startArrowAnimation();
    void stopArrowAnimation();
    void buttonClick();

    // The size the page's text and title fonts are set at (the screen sets them).
    void setFonts(const fnd::Font& titleFont, const fnd::Font& textFont);
    // The distance of the title from the page top on a tablet (none: below the picture).
    void setPadTitleTop(std::optional<double> top) { padTitleTop_ = top; }

    void layoutSubviews() override;

protected:
    void didInit() override;

private:
    fnd::Font textFont() const;
    fnd::ParagraphStyle paragraphFor(const std::string& text) const;

    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::TextView> textLabel_;
    std::shared_ptr<ui::Label> detailTextLabel_;
    std::shared_ptr<ui::ImageView> imageView_;
    std::shared_ptr<ui::ImageView> arrowView_;
    std::shared_ptr<ui::Button> button_;
    std::shared_ptr<ui::Switch> useICloudSwitch_;
    std::function<void()> buttonClickHandler_;
    bool showPermissionContent_ = false;
    bool alertIsShown_ = false;
    bool stopedAnimation_ = false;
    std::optional<ArrowAnimation> animation_;
    std::optional<double> padTitleTop_;
};

}  // namespace orv
