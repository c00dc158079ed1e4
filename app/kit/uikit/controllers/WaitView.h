#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/kit/uikit/views/UIViewThemeTarget.h"
#include "platform/ui/View.h"

namespace ui {
class ActivityIndicatorView;
}

namespace orv {

// What every wait view holds: the wait type and its text, a subtext that
// takes the text's place, the box the indicator and the texts sit in, and
// the spinner. The look belongs to the subclass.
class BaseWaitView : public ui::View, public ThemeApplying {
public:
    // The wait types run from 0 ("WaitMessage") to 19; others show no text.
    static constexpr int32_t kWaitTypeCount = 20;

    using ui::View::View;

    int32_t type() const { return type_; }
    // Stores the type, takes its text and redraws.
    void setType(int32_t type);
    // The localised text of the type, or empty outside 0...19.
    static std::string textForWaitViewType(int32_t type);
    // The localisation key of the type, or empty outside 0...19.
    static std::string keyForWaitViewType(int32_t type);

    const std::string& text() const { return text_; }
    // Stores the text without redrawing.
    void setText(std::string text) { text_ = std::move(text); }
    const std::string& subText() const { return subText_; }
    // An empty subtext brings the type's text back; any other clears the
    // main text (a single space just makes the box taller).
    void setSubText(const std::string& subText);

    const fnd::Rect& activeRect() const { return activeRect_; }
    virtual void setActiveRect(const fnd::Rect& rect) { activeRect_ = rect; }

    const std::shared_ptr<ui::ActivityIndicatorView>& activityIndicator() const {
        return indicator_;
    }
    // Starts (true) or stops (false) the spinner.
    void setActivityIndicator(bool animating);
    // Whether the theme's wait text is exactly black in red, green and blue,
    // which asks for the gray spinner.
    static bool isGrayIndicator();

    void applyTheme() override;

protected:
    void didInit() override;

private:
    int32_t type_ = 0;
    std::string text_;
    std::string subText_;
    fnd::Rect activeRect_;
    std::shared_ptr<ui::ActivityIndicatorView> indicator_;
};

// The process's wait view: the window dimmed, a rounded 200 × 110 box in its
// centre with the spinner 10 points below its top and the text under it.
class WaitView : public BaseWaitView {
public:
    static constexpr double kBoxWidth = 200;
    static constexpr double kBoxHeight = 110;
    // How much taller the box grows while a subtext shows.
    static constexpr double kSubTextExtraHeight = 30;

    using BaseWaitView::BaseWaitView;

    bool isLight() const { return light_; }
    // The light box colour instead of the normal one.
    void setLight(bool light);

    // Centres the box in the current frame again and redraws.
    void recalculateActiveRect();
    void setFrame(const fnd::Rect& frame) override;
    // Also moves the spinner to the box's top centre.
    void setActiveRect(const fnd::Rect& rect) override;
    void draw(cg::Context& context, const fnd::Rect& rect) override;

protected:
    void didInit() override;

private:
    fnd::Rect centredBox() const;

    bool light_ = false;
};

}  // namespace orv
