#pragma once

#include <optional>

#include "platform/ui/View.h"

namespace ui {

// The styles of an activity indicator, with the platform's values: the
// older white, white-large and gray, and the newer medium and large (which
// take the system grey until given a colour).
enum class ActivityIndicatorViewStyle : int64_t {
    WhiteLarge = 0,
    White = 1,
    Gray = 2,
    Medium = 100,
    Large = 101,
};

// A spinner: twelve spokes fading round the centre in its colour, 37 points
// across in the large styles and 20 in the others. With hidesWhenStopped
// (the default) it is hidden while stopped; starting shows it. It does not
// turn: its state is what tests and screens read.
class ActivityIndicatorView : public View {
public:
    explicit ActivityIndicatorView(const fnd::Rect& frame = {});
    explicit ActivityIndicatorView(ActivityIndicatorViewStyle style);

    ActivityIndicatorViewStyle activityIndicatorViewStyle() const { return style_; }
    // Changing the style resets the colour to the style's own.
    void setActivityIndicatorViewStyle(ActivityIndicatorViewStyle style);
    // The colour set, else the style's: white for the white styles, grey for
    // the others.
    cg::Color color() const;
    void setColor(std::optional<cg::Color> color);
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool hides);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }

    fnd::Size intrinsicContentSize() const override;
    fnd::Size sizeThatFits(const fnd::Size& size) const override;
    void draw(cg::Context& context, const fnd::Rect& rect) override;
    void describeForDump(DumpAttributes& attributes) const override;

protected:
    void buildParts() override;

private:
    bool isLarge() const;

    ActivityIndicatorViewStyle style_ = ActivityIndicatorViewStyle::Medium;
    std::optional<cg::Color> color_;
    bool hidesWhenStopped_ = true;
    bool animating_ = false;
    bool sizedByStyle_ = false;
};

}  // namespace ui
