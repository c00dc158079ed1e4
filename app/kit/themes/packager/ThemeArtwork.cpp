/*
 * Draws the pictures of a theme package into bitmaps, in point coordinates with y growing
 * downwards. `pictures` lists what there is to draw; a caller hands each entry to `draw`, which
 * tells from the key alone whether it is a background or an icon, and in which state. A background
 * is a gradient with the motif painted over it. An icon comes from the table in `iconDrawings`,
 * which also feeds `pictures`, so both use the same names.
 */
#include "app/kit/themes/packager/ThemeArtwork.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "platform/graphics/Context.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Path.h"

namespace orv {
namespace {

constexpr double kPi = 3.14159265358979323846;
// The icon drawings use fixed coordinates on a 30-point square, so changing this resizes the
// canvas but not the shapes.
constexpr double kIconSide = 30;
constexpr double kLineWidth = 1.8;

// Linear in each component, alpha included: 0.2 to 0.6 at `t` 0.25 gives 0.3. `t` is not clamped
// here.
cg::Color mix(const cg::Color& a, const cg::Color& b, double t) {
    return cg::Color(a.red() + (b.red() - a.red()) * t, a.green() + (b.green() - a.green()) * t,
                     a.blue() + (b.blue() - a.blue()) * t, a.alpha() + (b.alpha() - a.alpha()) * t);
}

// MARK: Backgrounds

void drawGradient(cg::Context& context, fnd::Size size, const ThemeArtwork::Style& style) {
    // One strip a pixel row, so the gradient is as smooth as the bitmap allows.
    const double row = 1.0 / context.scale();
    for (double y = 0; y < size.height; y += row) {
        // Each strip takes the colour at its middle. At scale 3 the added thirds can round so that
        // a last strip starts just short of the bottom edge; the clamp keeps its `t` at 1.
        context.setFillColor(mix(style.backgroundTop, style.backgroundBottom,
                                 std::clamp((y + row / 2) / size.height, 0.0, 1.0)));
        context.fillRect(fnd::Rect(0, y, size.width, row));
    }
}

// Bands rising from the bottom edge, each a little stronger than the last.
void drawBands(cg::Context& context, fnd::Size size, const cg::Color& color, bool rounded) {
    const double w = size.width;
    const double h = size.height;
    for (int band = 0; band < 3; ++band) {
        // The tops lie at 70, 79 and 88 % of the height, and each band is filled down to the
        // bottom edge, so later bands paint over earlier ones.
        const double top = h * (0.70 + 0.09 * band);
        const double lift = h * 0.05;
        cg::Path path;
        path.moveTo({0, top});
        if (rounded) {
            path.curveTo({w, top - lift * (band % 2 ? 1.5 : -0.5)}, {w * 0.3, top - lift * 2.5},
                         {w * 0.7, top + lift});
        } else {
            // Two mirrored curves meeting with one tangent: a smooth wave,
            // every other band turned over.
            const double swing = band % 2 ? -lift : lift;
            // The control points at 0.33 and 0.67 lie equally far from the middle, one `swing`
            // below and one above, which keeps the slope equal on both sides of the join.
            path.curveTo({w * 0.5, top}, {w * 0.17, top - swing}, {w * 0.33, top + swing});
            path.curveTo({w, top}, {w * 0.67, top - swing}, {w * 0.83, top + swing});
        }
        path.lineTo({w, h});
        path.lineTo({0, h});
        path.close();
        // An alpha of 0.10 becomes 0.06, 0.10 and 0.14 from the first band to the last.
        context.setFillColor(color.colorWithAlphaComponent(color.alpha() * (0.6 + 0.4 * band)));
        context.fill(path);
    }
}

// "none" matches no branch and leaves the plain gradient. Circles and rings are sized by the
// longer edge, so they are equally large in portrait and landscape: on 375 × 812 the first circle
// has a radius of 0.30 × 812 × 0.6, about 146 points.
void drawMotif(cg::Context& context, fnd::Size size, const ThemeArtwork::Style& style) {
    const double w = size.width;
    const double h = size.height;
    const double side = std::max(w, h);
    const cg::Color& color = style.motifColor;
    if (style.motif == "circles") {
        const double circles[][3] = {
            {0.15, 0.12, 0.30}, {0.88, 0.34, 0.22}, {0.30, 0.78, 0.38}, {0.92, 0.92, 0.18}};
        context.setFillColor(color);
        for (const auto& c : circles) {
            const double r = c[2] * side * 0.6;
            context.fillEllipseInRect(fnd::Rect(c[0] * w - r, c[1] * h - r, 2 * r, 2 * r));
        }
    } else if (style.motif == "waves" || style.motif == "hills") {
        drawBands(context, size, color, style.motif == "hills");
    } else if (style.motif == "rings") {
        context.setStrokeColor(color);
        context.setLineWidth(1.5);
        for (int ring = 1; ring <= 9; ++ring) {
            const double r = ring * side * 0.07;
            context.strokeEllipseInRect(fnd::Rect(w * 0.86 - r, h * 0.14 - r, 2 * r, 2 * r));
        }
    } else if (style.motif == "diagonals") {
        context.setFillColor(color);
        // Each stripe climbs at 45 degrees, moving right by `h` on its way up. Starting at `-h`
        // puts the first one's top at x = 0, so the upper left corner is covered too.
        for (double x = -h; x < w; x += 28) {
            cg::Path stripe;
            stripe.moveTo({x, h});
            stripe.lineTo({x + 9, h});
            stripe.lineTo({x + 9 + h, 0});
            stripe.lineTo({x + h, 0});
            stripe.close();
            context.fill(stripe);
        }
    }
}

// MARK: Icons (30 × 30 points)

cg::Path roundedRect(double x, double y, double w, double h, double r) {
    return cg::Path::roundedRect(fnd::Rect(x, y, w, h), r);
}

cg::Path circle(double cx, double cy, double r) {
    return cg::Path::oval(fnd::Rect(cx - r, cy - r, 2 * r, 2 * r));
}

cg::Path line(double x1, double y1, double x2, double y2, double width) {
    cg::Path path;
    path.moveTo({x1, y1});
    path.lineTo({x2, y2});
    path.setLineWidth(width);
    path.setLineCapStyle(cg::LineCap::Round);
    return path;
}

// Takes the path by value and overrides its width, so the caller's path stays unchanged. Lines
// that need a width of their own go straight to `context.stroke`.
void strokePath(cg::Context& context, cg::Path path) {
    path.setLineWidth(kLineWidth);
    path.setLineJoinStyle(cg::LineJoin::Round);
    path.setLineCapStyle(cg::LineCap::Round);
    context.stroke(path);
}

// A page of a calendar with two rings; its body stays empty, the Today tab
// writes the day of the month into it.
void drawToday(cg::Context& context, bool active) {
    if (active) {
        cg::Path page = roundedRect(4, 6, 22, 20, 3.5);
        // Under the even-odd rule this strip inside the page is a hole, which separates the header
        // although the icon has one colour.
        page.append(cg::Path::rect(fnd::Rect(4, 10.5, 22, 1.5)));
        page.setUsesEvenOddFillRule(true);
        context.fill(page);
    } else {
        strokePath(context, roundedRect(4.5, 6.5, 21, 19, 3));
        strokePath(context, line(4.5, 11.5, 25.5, 11.5, kLineWidth));
    }
    context.stroke(line(10, 3.5, 10, 8, 2.2));
    context.stroke(line(20, 3.5, 20, 8, 2.2));
}

// A wallet with its flap and clasp.
void drawBalance(cg::Context& context, bool active) {
    cg::Path flap;
    flap.moveTo({6, 9});
    flap.lineTo({19, 4.5});
    flap.lineTo({21.5, 9});
    if (active) {
        cg::Path body = roundedRect(3.5, 9, 23, 16.5, 3);
        body.append(roundedRect(18, 14.5, 9, 6, 2));
        body.append(circle(21.5, 17.5, 1.3));
        // Counting overlaps, the body (1) is filled, the clasp inside it (2) is left open and the
        // button (3) is filled again.
        body.setUsesEvenOddFillRule(true);
        context.fill(body);
        flap.close();
        context.fill(flap);
        context.fill(circle(21.5, 17.5, 1.3));
    } else {
        strokePath(context, roundedRect(4, 9.5, 22, 15.5, 3));
        strokePath(context, roundedRect(18, 14.5, 8, 6, 2));
        context.fill(circle(21.5, 17.5, 1.2));
        // The flap stays open here, so no line is drawn along its base next to the wallet's top
        // edge.
        strokePath(context, flap);
    }
}

// A pie with one slice drawn out of it.
void drawBudget(cg::Context& context, bool active) {
    const double cx = 14.5, cy = 15.5, r = 10.5;
    // Angles run from twelve o'clock (-90 degrees) to 30 degrees for the slice, a third of the
    // pie. The rest goes on from 30 to 270 degrees; adding the full turn keeps its end angle above
    // its start.
    const double start = -kPi / 2, split = kPi / 6;
    cg::Path rest;
    rest.moveTo({cx, cy});
    rest.addArc({cx, cy}, r, split, start + 2 * kPi, true);
    rest.close();
    const double mid = (start + split) / 2;
    // The slice moves out along its own middle, -30 degrees: about 1.9 points right and 1.1 up.
    const double dx = std::cos(mid) * 2.2, dy = std::sin(mid) * 2.2;
    cg::Path slice;
    slice.moveTo({cx + dx, cy + dy});
    slice.addArc({cx + dx, cy + dy}, r, start, split, true);
    slice.close();
    if (active) {
        context.fill(rest);
        context.fill(slice);
    } else {
        strokePath(context, rest);
        strokePath(context, slice);
    }
}

// Three bars over a base line.
void drawReports(cg::Context& context, bool active) {
    const double bars[][2] = {{6, 10}, {13, 17}, {20, 13}};
    for (const auto& bar : bars) {
        // Subtracting the height from 24 stands all bars on one foot: the 17-point bar starts at y
        // = 7.
        const fnd::Rect rect(bar[0], 24 - bar[1], 5, bar[1]);
        if (active) {
            context.fill(cg::Path::roundedRect(
                rect, cg::kRectCornerTopLeft | cg::kRectCornerTopRight, {1.5, 1.5}));
        } else {
            strokePath(context, cg::Path::roundedRect(
                                    cg::insetBy(rect, 0.45, 0.45),
                                    cg::kRectCornerTopLeft | cg::kRectCornerTopRight, {1.2, 1.2}));
        }
    }
    context.stroke(line(3.5, 26.5, 26.5, 26.5, 2));
}

// Three sliders.
void drawTools(cg::Context& context, bool active) {
    const double sliders[][2] = {{9, 11}, {15, 19}, {21, 14}};
    const double knob = 2.8;
    for (const auto& slider : sliders) {
        const double y = slider[0], x = slider[1];
        if (active) {
            context.stroke(line(5, y, 25, y, 2.2));
            context.fill(circle(x, y, knob + 0.4));
        } else {
            // The track stops 1.5 points short of the knob's circle so that it doesn't show
            // through the hollow knob. For the knob at x = 11 the left part ends at 6.7, and its
            // round cap closes the gap to the ring.
            context.stroke(line(5, y, x - knob - 1.5, y, kLineWidth));
            context.stroke(line(x + knob + 1.5, y, 25, y, kLineWidth));
            strokePath(context, circle(x, y, knob));
        }
    }
}

using IconDrawing = std::function<void(cg::Context&, bool active)>;

// An entry added here gets its inactive and active pictures in `pictures` without further changes.
// The names must match the image keys by which the icons are requested.
const std::map<std::string, IconDrawing>& iconDrawings() {
    static const std::map<std::string, IconDrawing> drawings{
        {"tabBarToday", drawToday},   {"tabBarBalance", drawBalance},
        {"tabBarBudget", drawBudget}, {"tabBarReports", drawReports},
        {"tabBarTools", drawTools},
    };
    return drawings;
}

}  // namespace

const std::vector<ThemeArtwork::Picture>& ThemeArtwork::pictures() {
    static const std::vector<Picture> pictures = [] {
        std::vector<Picture> list{
            {"backgroundPortrait~iPhone", {375, 812}},
            {"backgroundLandscape~iPhone", {812, 375}},
            {"backgroundPortrait~iPad", {768, 1024}},
            {"backgroundLandscape~iPad", {1024, 768}},
        };
        for (const auto& [icon, drawing] : iconDrawings()) {
            list.push_back({icon + "_inactive", {kIconSide, kIconSide}});
            list.push_back({icon + "_active", {kIconSide, kIconSide}});
        }
        return list;
    }();
    return pictures;
}

// Keep this list in step with the branches of `drawMotif`, which draws nothing for a name it
// doesn't know. The comparison is exact, including case.
bool ThemeArtwork::isKnownMotif(const std::string& motif) {
    for (const char* known : {"none", "circles", "waves", "hills", "rings", "diagonals"}) {
        if (motif == known) {
            return true;
        }
    }
    return false;
}

cg::ImagePtr ThemeArtwork::draw(const Picture& picture, const Style& style, double scale) {
    // The prefix alone decides the kind, so an icon's name must not begin with "background".
    const bool background = picture.key.rfind("background", 0) == 0;
    auto context = cg::Context::createBitmap(picture.size, scale, background);
    if (!context) {
        return nullptr;
    }
    if (background) {
        drawGradient(*context, picture.size, style);
        drawMotif(*context, picture.size, style);
        return context->makeImage();
    }
    // "tabBarToday_active" splits into "tabBarToday" and "active". Without an underscore the whole
    // key is taken as the icon's name and drawn inactive.
    const size_t underscore = picture.key.rfind('_');
    const std::string icon = picture.key.substr(0, underscore);
    const bool active = picture.key.substr(underscore + 1) == "active";
    auto drawing = iconDrawings().find(icon);
    if (drawing == iconDrawings().end()) {
        return nullptr;
    }
    const cg::Color& color = active ? style.activeIcon : style.inactiveIcon;
    // The icon drawings set no colour themselves and mix fills with strokes, so both must be set
    // before the call.
    context->setFillColor(color);
    context->setStrokeColor(color);
    drawing->second(*context, active);
    return context->makeImage();
}

}  // namespace orv
