#pragma once

#include <memory>
#include <optional>

#include "extensions/widgets/views/WKCircularProgressColorModel.h"
#include "platform/foundation/Geometry.h"
#include "platform/widgetkit/RedactionReasons.h"

namespace cg {
class Context;
class Image;
}  // namespace cg

namespace orv::widgets {

// Where everything of a ring lies, in the view's box (origin at its top left, y down).
struct WKCircularProgressLayout {
    double borderWidth = 0;  // d
    // The rectangle the stroked circle is inscribed in: diameter min(W, H) − d about the centre.
    fnd::Rect circleRect;
    // Fractions of the circle from the top, clockwise.
    double trackFrom = 0;
    double trackTo = 0;
    double arcFrom = 0;
    double arcTo = 0;
    // The disc behind the ring (diameter min(W, H)); none without one.
    std::optional<fnd::Rect> discRect;
    enum class ImageForm { none, icon, picture };
    ImageForm imageForm = ImageForm::none;
    // The box the image fills with its ratio kept, and the rectangle whose inscribed circle cuts
    // it.
    fnd::Rect imageRect;
    fnd::Rect imageClip;
    double trackOpacity = 1;
    double arcOpacity = 1;
    // The tint of the icon form (with its opacity); none for a picture.
    std::optional<fnd::Color> imageTint;
};

// A goal's progress as a ring: the arc over a muted track, optionally a disc behind them, and
// the goal's image inside. Fraction 0 lies at twelve o'clock and fractions grow clockwise.
class WKCircularProgressView {
public:
    struct Inputs {
        fnd::Size frame;
        float progress = 0;
        std::shared_ptr<const cg::Image> uiImage;
        std::shared_ptr<const cg::Image> redactedUIImage;
        bool isStandardImage = false;
        WKCircularProgressColorModel colorModel;
        bool fillBackground = false;
        // Carried with the ring's settings; the ring draws its track and arc either way.
        bool fillBorder = false;
        bool clockwiseFill = true;
        std::optional<double> customBorderWidth;
    };

    explicit WKCircularProgressView(Inputs inputs) : inputs_(std::move(inputs)) {}

    const Inputs& inputs() const { return inputs_; }

    // ⌊min(W, H) × 0.08⌋, unless a custom width is given.
    double borderWidth() const;
    WKCircularProgressLayout layout(wk::RedactionReasons redactionReasons) const;
    // Draws the ring with its box's top left at `origin`.
    void draw(cg::Context& context, fnd::Point origin, wk::RedactionReasons redactionReasons) const;

private:
    std::shared_ptr<const cg::Image> shownImage(bool placeholder) const;

    Inputs inputs_;
};

}  // namespace orv::widgets
