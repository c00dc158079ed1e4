/*
 * Computes a progress ring's geometry, opacities and tint in the view's own box, then paints from
 * that result. Drawing asks layout for the numbers and shifts them by the origin, so positions can
 * be checked without a bitmap. Both steps derive the placeholder state from the same redaction
 * reasons and pick the image through the same helper, which keeps the laid-out form and the
 * painted image in step.
 */
#include "extensions/widgets/views/WKCircularProgressView.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"
#include "platform/widgetkit/ViewLayout.h"

namespace orv::widgets {

namespace {

constexpr double kDefaultBorderFraction = 0.08;
constexpr double kIconInsetFraction = 0.15;

// The inset is not clamped, so it has to stay below half the shorter side for a rectangle to
// remain.
fnd::Rect insetRect(const fnd::Rect& rect, double inset) {
    return fnd::Rect(rect.origin.x + inset, rect.origin.y + inset, rect.width() - 2 * inset,
                     rect.height() - 2 * inset);
}

fnd::Color withOpacity(fnd::Color color, double opacity) {
    color.alpha *= opacity;
    return color;
}

}  // namespace

double WKCircularProgressView::borderWidth() const {
    if (inputs_.customBorderWidth) {
        // A custom width passes through single precision: 4 stays 4, while 0.1 becomes the nearest
        // float. It is neither rounded down nor limited by the frame.
        return static_cast<double>(static_cast<float>(*inputs_.customBorderWidth));
    }
    const double side = std::min(inputs_.frame.width, inputs_.frame.height);
    // A 100 by 60 frame uses 60: 4.8 becomes 4. A side under 12.5 gives a width of 0.
    return std::floor(side * kDefaultBorderFraction);
}

std::shared_ptr<const cg::Image> WKCircularProgressView::shownImage(bool placeholder) const {
    // Without a redacted image the placeholder falls back to the normal one.
    if (placeholder && inputs_.redactedUIImage) {
        return inputs_.redactedUIImage;
    }
    return inputs_.uiImage;
}

WKCircularProgressLayout WKCircularProgressView::layout(
    wk::RedactionReasons redactionReasons) const {
    const bool placeholder = redactionReasons == wk::RedactionReasons::placeholder();
    WKCircularProgressLayout out;
    const double width = inputs_.frame.width;
    const double height = inputs_.frame.height;
    const double side = std::min(width, height);
    const double d = borderWidth();
    out.borderWidth = d;
    const fnd::Point center{width / 2, height / 2};
    // A stroke lies half inside and half outside its path, so shrinking the diameter by d keeps
    // the outer edge within the frame. For side 69 and d 5 the circle is 64 across and starts at
    // 2.5.
    out.circleRect = wk::rectCentered(center, {side - d, side - d});

    const double p = inputs_.progress;
    // Progress is stored unclamped here; 1.5 gives an arc from 0 to 1.5 and leaves the limiting to
    // the path trim.
    if (inputs_.clockwiseFill) {
        out.trackFrom = p;
        out.trackTo = 1;
        out.arcFrom = 0;
        out.arcTo = p;
    } else {
        // In this direction the track comes first: 0.3 gives a track from 0 to 0.3 and an arc from
        // 0.3 to 1. At 1 or more the split returns to 0, which makes the arc the full circle and
        // the track empty.
        const double q = p < 1 ? p : 0;
        out.trackFrom = 0;
        out.trackTo = q;
        out.arcFrom = q;
        out.arcTo = 1;
    }
    if (inputs_.fillBackground && !placeholder) {
        out.discRect = wk::rectCentered(center, {side, side});
    }

    const fnd::Rect box(0, 0, width, height);
    if (shownImage(placeholder)) {
        // The placeholder forces the icon form even for a picture, so the image is tinted and
        // faded rather than shown in its own colours.
        if (inputs_.isStandardImage || placeholder) {
            out.imageForm = WKCircularProgressLayout::ImageForm::icon;
            out.imageRect = insetRect(box, kIconInsetFraction * side + d);
            out.imageClip = box;
            out.imageTint =
                placeholder ? withOpacity(inputs_.colorModel.imageColor, 0.2)
                            : inputs_.colorModel.imageColor;
        } else {
            out.imageForm = WKCircularProgressLayout::ImageForm::picture;
            out.imageRect = insetRect(box, d);
            // A picture is cut at the ring's inner edge, whereas an icon, already inset further,
            // is cut by the whole box.
            out.imageClip = out.imageRect;
        }
    }
    out.trackOpacity = placeholder ? 0.1 : 1;
    out.arcOpacity = placeholder ? 0.3 : 1;
    return out;
}

void WKCircularProgressView::draw(cg::Context& context, fnd::Point origin,
                                  wk::RedactionReasons redactionReasons) const {
    const bool placeholder = redactionReasons == wk::RedactionReasons::placeholder();
    const WKCircularProgressLayout layout = this->layout(redactionReasons);
    auto moved = [&](const fnd::Rect& rect) {
        return fnd::Rect(origin.x + rect.origin.x, origin.y + rect.origin.y, rect.width(),
                         rect.height());
    };
    const fnd::Rect circle = moved(layout.circleRect);
    const fnd::Point center{circle.origin.x + circle.width() / 2,
                            circle.origin.y + circle.height() / 2};

    // A quarter turn against the clock brings the circle's start from three o'clock to the top.
    wk::withRotation(context, center, -std::numbers::pi / 2, [&] {
        // Painting order matters: the disc lies underneath, then the track, and the arc goes last
        // so that its round caps cover the track's ends.
        if (layout.discRect) {
            context.saveGState();
            context.setFillColor(cg::Color(inputs_.colorModel.fillBackgroundColor));
            context.fill(cg::Path::oval(moved(*layout.discRect)));
            context.restoreGState();
        }
        const double d = layout.borderWidth;
        wk::strokePath(context, wk::trimmedCirclePath(circle, layout.trackFrom, layout.trackTo),
                       {d, cg::LineCap::Butt, cg::LineJoin::Miter, 10},
                       withOpacity(inputs_.colorModel.overlayProgressColor, layout.trackOpacity));
        wk::strokePath(context, wk::trimmedCirclePath(circle, layout.arcFrom, layout.arcTo),
                       {d, cg::LineCap::Round, cg::LineJoin::Miter, 10},
                       withOpacity(inputs_.colorModel.progressColor, layout.arcOpacity));
    });

    // Drawn after the rotation has ended, otherwise the image would be turned with the ring.
    const auto image = shownImage(placeholder);
    if (!image || layout.imageForm == WKCircularProgressLayout::ImageForm::none) {
        return;
    }
    wk::drawImageAspectFill(context, *image, moved(layout.imageRect), layout.imageTint,
                            moved(layout.imageClip));
}

}  // namespace orv::widgets
