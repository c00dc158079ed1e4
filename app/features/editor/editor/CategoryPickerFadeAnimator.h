#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/features/editor/editor/AnimatorProtocol.h"
#include "app/kit/uikit/controllers/TransitionAnimators.h"
#include "platform/ui/AnimationLog.h"

namespace ui {
class View;
class ViewController;
}  // namespace ui

namespace orv {

// The common part of the category open and close flights: the destination fades in over the
// source (the source out over 0.75 T, easing in; the destination in after 0.25 T over 0.75 T),
// the bar's title is held by a picture while they fade, and, when both screens give transition
// data, the source's parts fly onto the destination's over T.
class CategoryPickerFadeAnimator : public BaseTransitionAnimator,
                                   public std::enable_shared_from_this<CategoryPickerFadeAnimator> {
public:
    static constexpr float kDuration = 0.4f;

    CategoryPickerFadeAnimator() { setDuration(kDuration); }
    void setDefaults() override { setDuration(kDuration); }
    void animateTransition(ui::TransitionContext& context) override;

    using TransitionData = AnimatorProtocol::TransitionData;
    using FlyingParts = std::vector<std::pair<std::shared_ptr<ui::View>, std::shared_ptr<ui::View>>>;

    // Puts each of the source's parts on the overlay where it stands on screen and pairs it with
    // the destination's part of its key, framed in the overlay too (the flight back to the editor
    // boards its parts the same way).
    static FlyingParts boardParts(ui::View& overlay, const TransitionData& fromData,
                                  const TransitionData& toData);

protected:

    struct Flight {
        std::optional<TransitionData> from;
        std::optional<TransitionData> to;
    };

    // Before anything moves (the editing state, the tab bar).
    virtual void prepare(ui::ViewController& from, ui::ViewController& to) = 0;
    virtual Flight flightData(ui::ViewController& from, ui::ViewController& to) = 0;
    virtual ui::AnimationOptions fadeInCurve() const = 0;
    // Extra height of the flight's overlay and what it holds below the screen (the open flight's
    // tab-bar strip); none by default.
    virtual void decorateOverlay(ui::View& /*overlay*/, ui::ViewController& /*from*/,
                                 ui::ViewController& /*to*/) {}
    virtual void hideParts(ui::ViewController& from, ui::ViewController& to) = 0;
    virtual void showParts(ui::ViewController& from, ui::ViewController& to) = 0;

private:
    void fly(ui::TransitionContext& context, ui::ViewController& from, ui::ViewController& to,
             const TransitionData& fromData, const TransitionData& toData);
};

}  // namespace orv
