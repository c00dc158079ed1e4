#include "app/kit/uikit/views/assets/AssetArtwork.h"

#include "app/kit/uikit/views/assets/CategoryIconArtwork.h"

#include <cmath>
#include <functional>
#include <map>

#include "platform/graphics/Context.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Path.h"

namespace orv {
namespace {

using Painter = std::function<void(cg::Context& context, fnd::Size size)>;

constexpr double kAssetPi = 3.14159265358979323846;

const cg::Color kOverdueRed(255 / 255.0, 59 / 255.0, 48 / 255.0);
const cg::Color kPlannedOrange(243 / 255.0, 123 / 255.0, 5 / 255.0);
const cg::Color kRegisteredGreen(28 / 255.0, 206 / 255.0, 129 / 255.0);
const cg::Color kMarkGrey(142 / 255.0, 142 / 255.0, 147 / 255.0);
const cg::Color kInfoBlue(0, 122 / 255.0, 1);
// Template pictures are drawn in black: views show their shape in the tint.
const cg::Color kShape = cg::Color::black();

fnd::Rect wholeRect(fnd::Size size) {
    return fnd::Rect(0, 0, size.width, size.height);
}

// A line path with round ends, in points relative to the picture's size.
cg::Path polyline(fnd::Size size, std::initializer_list<fnd::Point> fractions, double width) {
    cg::Path path;
    bool first = true;
    for (const fnd::Point& p : fractions) {
        const fnd::Point point{p.x * size.width, p.y * size.height};
        if (first) {
            path.moveTo(point);
            first = false;
        } else {
            path.lineTo(point);
        }
    }
    path.setLineWidth(width);
    path.setLineCapStyle(cg::LineCap::Round);
    path.setLineJoinStyle(cg::LineJoin::Round);
    return path;
}

void fillDisc(cg::Context& context, fnd::Size size, const cg::Color& color) {
    context.setFillColor(color);
    context.fill(cg::Path::oval(wholeRect(size)));
}

// Strokes with the clear blend mode, so the line is cut out of what is there.
void cutOut(cg::Context& context, const cg::Path& path) {
    context.setStrokeColor(cg::Color::black());
    context.stroke(path, cg::BlendMode::Clear, 1);
}

void drawOverdue(cg::Context& context, fnd::Size size) {
    fillDisc(context, size, kOverdueRed);
    const double unit = size.width / 12;
    context.setStrokeColor(cg::Color::white());
    context.stroke(polyline(size, {{0.5, 0.25}, {0.5, 0.58}}, 1.6 * unit));
    context.setFillColor(cg::Color::white());
    context.fillEllipseInRect(
        fnd::Rect(size.width / 2 - 0.9 * unit, 0.72 * size.height, 1.8 * unit, 1.8 * unit));
}

void drawPlanned(cg::Context& context, fnd::Size size) {
    const double unit = size.width / 12;
    cg::Path ring = cg::Path::oval(cg::insetBy(wholeRect(size), 0.8 * unit, 0.8 * unit));
    ring.setLineWidth(1.6 * unit);
    context.setStrokeColor(kPlannedOrange);
    context.stroke(ring);
    context.stroke(polyline(size, {{0.5, 0.27}, {0.5, 0.5}, {0.68, 0.62}}, 1.4 * unit));
}

void drawRegistered(cg::Context& context, fnd::Size size) {
    fillDisc(context, size, kRegisteredGreen);
    const double unit = size.width / 12;
    context.setStrokeColor(cg::Color::white());
    context.stroke(polyline(size, {{0.27, 0.52}, {0.44, 0.68}, {0.74, 0.35}}, 1.5 * unit));
}

void drawNotCleared(cg::Context& context, fnd::Size size) {
    const double unit = size.width / 12;
    cg::Path ring = cg::Path::oval(cg::insetBy(wholeRect(size), 0.8 * unit, 0.8 * unit));
    ring.setLineWidth(1.4 * unit);
    context.setStrokeColor(kMarkGrey);
    context.stroke(ring);
}

void drawFrequent(cg::Context& context, fnd::Size size) {
    // A five-pointed star.
    cg::Path star;
    const fnd::Point centre{size.width / 2, size.height * 0.54};
    const double outer = size.width * 0.48;
    const double inner = outer * 0.45;
    for (int i = 0; i < 10; ++i) {
        const double angle = -kAssetPi / 2 + i * kAssetPi / 5;
        const double radius = i % 2 == 0 ? outer : inner;
        const fnd::Point p{centre.x + radius * std::cos(angle),
                           centre.y + radius * std::sin(angle)};
        if (i == 0) {
            star.moveTo(p);
        } else {
            star.lineTo(p);
        }
    }
    star.close();
    context.setFillColor(kMarkGrey);
    context.fill(star);
}

void drawAttachments(cg::Context& context, fnd::Size size) {
    // A paper clip: two nested rounded loops open at the bottom right.
    const double unit = size.width / 12;
    cg::Path clip;
    clip.moveTo({8.5 * unit, 4 * unit});
    clip.lineTo({8.5 * unit, 9 * unit});
    clip.addArc({6 * unit, 9 * unit}, 2.5 * unit, 0, kAssetPi, true);
    clip.lineTo({3.5 * unit, 3 * unit});
    clip.addArc({5.25 * unit, 3 * unit}, 1.75 * unit, kAssetPi, 2 * kAssetPi, true);
    clip.lineTo({7 * unit, 8.5 * unit});
    clip.setLineWidth(1.2 * unit);
    clip.setLineCapStyle(cg::LineCap::Round);
    context.setStrokeColor(kMarkGrey);
    context.stroke(clip);
}

void drawImportedBalance(cg::Context& context, fnd::Size size) {
    // The letter is cut out of the disc rather than painted white, so the mark
    // stays legible where bars draw their pictures as tinted templates.
    fillDisc(context, size, kInfoBlue);
    const double unit = size.width / 16;
    cutOut(context, polyline(size, {{0.5, 0.44}, {0.5, 0.75}}, 2 * unit));
    context.setFillColor(cg::Color::black());
    context.fill(cg::Path::oval(fnd::Rect(size.width / 2 - 1.1 * unit, 0.22 * size.height,
                                          2.2 * unit, 2.2 * unit)),
                 cg::BlendMode::Clear, 1);
}

// A disc with a plus (income) or a minus (expense) cut out of it.
void drawCategory(cg::Context& context, fnd::Size size, bool plus) {
    fillDisc(context, size, kShape);
    const double width = size.width / 10;
    cutOut(context, polyline(size, {{0.3, 0.5}, {0.7, 0.5}}, width));
    if (plus) {
        cutOut(context, polyline(size, {{0.5, 0.3}, {0.5, 0.7}}, width));
    }
}

void drawChevron(cg::Context& context, fnd::Size size, bool pointsRight, const cg::Color& color) {
    const double width = size.width / 4.5;
    context.setStrokeColor(color);
    if (pointsRight) {
        context.stroke(polyline(size, {{0.2, 0.1}, {0.8, 0.5}, {0.2, 0.9}}, width));
    } else {
        context.stroke(polyline(size, {{0.8, 0.08}, {0.2, 0.5}, {0.8, 0.92}}, width));
    }
}

// The drop-down arrow of list buttons, a template pointing down.
void drawArrowDown(cg::Context& context, fnd::Size size) {
    context.setStrokeColor(kShape);
    context.stroke(polyline(size, {{0.12, 0.2}, {0.5, 0.8}, {0.88, 0.2}}, size.height / 4.5));
}

void drawNavigationBarBackground(cg::Context& context, fnd::Size size) {
    context.setFillColor(cg::Color(0.97, 0.97, 0.98));
    context.fillRect(wholeRect(size));
    context.setFillColor(cg::Color(0, 0, 0, 0.15));
    context.fillRect(fnd::Rect(0, size.height - 0.5, size.width, 0.5));
}

void drawCloseIcon(cg::Context& context, fnd::Size size) {
    fillDisc(context, size, kShape);
    const double width = size.width / 9;
    cutOut(context, polyline(size, {{0.32, 0.32}, {0.68, 0.68}}, width));
    cutOut(context, polyline(size, {{0.68, 0.32}, {0.32, 0.68}}, width));
}

// An arrow from `from` to `to` (fractions of the size) with a two-stroke head.
cg::Path arrowPath(fnd::Size size, fnd::Point from, fnd::Point to, double width) {
    const double length = std::hypot(to.x - from.x, to.y - from.y);
    // The head's two strokes leave the tip at ±45° to the way back.
    const double backX = (from.x - to.x) / length;
    const double backY = (from.y - to.y) / length;
    const double c = std::cos(kAssetPi / 4);
    const double head = 0.2;
    const fnd::Point left{to.x + head * c * (backX - backY), to.y + head * c * (backX + backY)};
    const fnd::Point right{to.x + head * c * (backX + backY), to.y + head * c * (backY - backX)};
    cg::Path path = polyline(size, {from, to}, width);
    path.append(polyline(size, {left, to, right}, width));
    return path;
}

// Kinds of transactions, drawn as templates: a disc with an arrow cut out of it for money
// going out (down) or coming in (up), two arrows for a transfer.
void drawMoneyArrow(cg::Context& context, fnd::Size size, bool in) {
    fillDisc(context, size, kShape);
    const double width = size.width / 10;
    if (in) {
        cutOut(context, arrowPath(size, {0.5, 0.74}, {0.5, 0.26}, width));
    } else {
        cutOut(context, arrowPath(size, {0.5, 0.26}, {0.5, 0.74}, width));
    }
}

void drawTransfer(cg::Context& context, fnd::Size size) {
    fillDisc(context, size, kShape);
    const double width = size.width / 12;
    cutOut(context, arrowPath(size, {0.26, 0.38}, {0.74, 0.38}, width));
    cutOut(context, arrowPath(size, {0.74, 0.62}, {0.26, 0.62}, width));
}

// An asset: a box with an arrow going into it or coming out of it.
void drawAssetArrow(cg::Context& context, fnd::Size size, bool into) {
    const double width = size.width / 12;
    context.setStrokeColor(kShape);
    context.stroke(polyline(size, {{0.12, 0.45}, {0.12, 0.88}, {0.88, 0.88}, {0.88, 0.45}}, width));
    if (into) {
        context.stroke(arrowPath(size, {0.5, 0.08}, {0.5, 0.68}, width));
    } else {
        context.stroke(arrowPath(size, {0.5, 0.7}, {0.5, 0.1}, width));
    }
}

// A liability: a ring with a plus (it grows) or a minus (a payment).
void drawLiability(cg::Context& context, fnd::Size size, bool grows) {
    const double width = size.width / 12;
    cg::Path ring = cg::Path::oval(cg::insetBy(wholeRect(size), width, width));
    ring.setLineWidth(width * 1.2);
    context.setStrokeColor(kShape);
    context.stroke(ring);
    context.stroke(polyline(size, {{0.32, 0.5}, {0.68, 0.5}}, width));
    if (grows) {
        context.stroke(polyline(size, {{0.5, 0.32}, {0.5, 0.68}}, width));
    }
}

// A balance set by the system: a disc with an equals sign cut out.
void drawBalance(cg::Context& context, fnd::Size size) {
    fillDisc(context, size, kShape);
    const double width = size.width / 10;
    cutOut(context, polyline(size, {{0.3, 0.4}, {0.7, 0.4}}, width));
    cutOut(context, polyline(size, {{0.3, 0.6}, {0.7, 0.6}}, width));
}

// A goal: a disc with a target (a ring around a dot) cut out.
void drawGoal(cg::Context& context, fnd::Size size) {
    fillDisc(context, size, kShape);
    const double width = size.width / 14;
    cutOut(context, polyline(size, {{0.5, 0.5}, {0.5, 0.5}}, width * 2.2));
    const double radius = 0.24 * size.width;
    cg::Path ring = cg::Path::oval(
        fnd::Rect(size.width / 2 - radius, size.height / 2 - radius, 2 * radius, 2 * radius));
    ring.setLineWidth(width);
    cutOut(context, ring);
}

// A credit-card account: a disc with a card and its stripe cut out.
void drawCardAccount(cg::Context& context, fnd::Size size) {
    fillDisc(context, size, kShape);
    const double width = size.width / 14;
    cutOut(context,
           polyline(size, {{0.25, 0.32}, {0.75, 0.32}, {0.75, 0.68}, {0.25, 0.68}, {0.25, 0.32}},
                    width));
    cutOut(context, polyline(size, {{0.25, 0.44}, {0.75, 0.44}}, width * 1.4));
}

// A loan account: a disc with a per-cent sign cut out.
void drawLoanAccount(cg::Context& context, fnd::Size size) {
    fillDisc(context, size, kShape);
    const double width = size.width / 12;
    cutOut(context, polyline(size, {{0.33, 0.69}, {0.67, 0.31}}, width));
    cutOut(context, polyline(size, {{0.35, 0.35}, {0.35, 0.35}}, width * 1.9));
    cutOut(context, polyline(size, {{0.65, 0.65}, {0.65, 0.65}}, width * 1.9));
}

// A ring of the given stroke width inside the picture.
cg::Path assetRing(fnd::Size size, double width) {
    cg::Path ring = cg::Path::oval(cg::insetBy(wholeRect(size), width / 2 + 0.5, width / 2 + 0.5));
    ring.setLineWidth(width);
    return ring;
}

// A magnifying glass: the search field's icon (template).
void drawSearchGlass(cg::Context& context, fnd::Size size) {
    const double width = size.width / 9;
    context.setStrokeColor(kShape);
    cg::Path lens = cg::Path::oval(
        fnd::Rect(width / 2 + 0.5, width / 2 + 0.5, size.width * 0.62, size.height * 0.62));
    lens.setLineWidth(width);
    context.stroke(lens);
    context.stroke(polyline(size, {{0.63, 0.63}, {0.92, 0.92}}, 1.3 * width));
}

// The check mark of chosen rows.
void drawCheckMark(cg::Context& context, fnd::Size size) {
    context.setStrokeColor(kInfoBlue);
    context.stroke(polyline(size, {{0.1, 0.55}, {0.38, 0.85}, {0.9, 0.15}}, size.height / 6));
}

// A ring with a letter "i": the info button (template) and the open-item
// action.
void drawInfoRing(cg::Context& context, fnd::Size size) {
    const double width = size.width / 14;
    context.setStrokeColor(kShape);
    context.stroke(assetRing(size, width));
    context.stroke(polyline(size, {{0.5, 0.45}, {0.5, 0.72}}, 1.4 * width));
    context.setFillColor(kShape);
    context.fillEllipseInRect(
        fnd::Rect(size.width / 2 - width, 0.27 * size.height, 2 * width, 2 * width));
}

// A triangle with an exclamation mark: an account's statement or bank warning (template).
void drawWarningTriangle(cg::Context& context, fnd::Size size) {
    const double width = size.width / 14;
    context.setStrokeColor(kShape);
    auto outline = polyline(size, {{0.5, 0.1}, {0.93, 0.86}, {0.07, 0.86}, {0.5, 0.1}}, width);
    outline.setLineJoinStyle(cg::LineJoin::Round);
    context.stroke(outline);
    context.stroke(polyline(size, {{0.5, 0.38}, {0.5, 0.6}}, 1.4 * width));
    context.setFillColor(kShape);
    context.fillEllipseInRect(
        fnd::Rect(size.width / 2 - width, 0.68 * size.height, 2 * width, 2 * width));
}

// A plain check mark: the selected account of a register (template).
void drawCheckMarkTemplate(cg::Context& context, fnd::Size size) {
    context.setStrokeColor(kShape);
    context.stroke(polyline(size, {{0.2, 0.52}, {0.42, 0.74}, {0.8, 0.28}}, size.height / 10));
}

// A ring with a cross: the clear buttons of fields and rows.
void drawCloseOutline(cg::Context& context, fnd::Size size) {
    const double width = size.width / 14;
    context.setStrokeColor(kShape);
    context.stroke(assetRing(size, width));
    context.stroke(polyline(size, {{0.35, 0.35}, {0.65, 0.65}}, width));
    context.stroke(polyline(size, {{0.65, 0.35}, {0.35, 0.65}}, width));
}

// The password fields' eye (template): open while the text is hidden ("showPassword"), struck
// through while it shows ("hidePassword").
void drawPasswordEye(cg::Context& context, fnd::Size size, bool struck) {
    const double width = size.width / 14;
    context.setStrokeColor(kShape);
    cg::Path lids;
    lids.moveTo({0.08 * size.width, 0.5 * size.height});
    lids.quadCurveTo({0.92 * size.width, 0.5 * size.height}, {0.5 * size.width, 0.1 * size.height});
    lids.quadCurveTo({0.08 * size.width, 0.5 * size.height}, {0.5 * size.width, 0.9 * size.height});
    lids.close();
    lids.setLineWidth(width);
    lids.setLineJoinStyle(cg::LineJoin::Round);
    context.stroke(lids);
    const double pupil = 0.13 * size.width;
    context.setFillColor(kShape);
    context.fillEllipseInRect(
        fnd::Rect(size.width / 2 - pupil, size.height / 2 - pupil, 2 * pupil, 2 * pupil));
    if (struck) {
        context.stroke(polyline(size, {{0.18, 0.84}, {0.82, 0.16}}, width));
    }
}

// Swipe actions, drawn as templates in a 24-point square.
void drawPaidAction(cg::Context& context, fnd::Size size) {
    const double width = size.width / 14;
    context.setStrokeColor(kShape);
    context.stroke(assetRing(size, width));
    context.stroke(polyline(size, {{0.3, 0.52}, {0.45, 0.67}, {0.72, 0.36}}, 1.3 * width));
}

// The selection mark of a row not chosen: the paid mark's ring alone.
void drawUnclearedMark(cg::Context& context, fnd::Size size) {
    context.setStrokeColor(kShape);
    context.stroke(assetRing(size, size.width / 14));
}

// The close accessory of rows: a plain cross, a template.
void drawParseClose(cg::Context& context, fnd::Size size) {
    context.setStrokeColor(kShape);
    const double width = size.width / 8;
    context.stroke(polyline(size, {{0.18, 0.18}, {0.82, 0.82}}, width));
    context.stroke(polyline(size, {{0.82, 0.18}, {0.18, 0.82}}, width));
}

// Refresh: an almost closed circle ending in an arrow head, a template.
void drawUpdate(cg::Context& context, fnd::Size size) {
    const double width = size.width / 10;
    const fnd::Point centre{size.width / 2, size.height / 2};
    const double radius = size.width * 0.34;
    // Three quarters and a bit of the circle, as short segments.
    cg::Path arc;
    constexpr int kSteps = 48;
    for (int step = 0; step <= kSteps; ++step) {
        const double angle = -0.35 * kAssetPi + 1.7 * kAssetPi * step / kSteps;
        const fnd::Point point{centre.x + radius * std::cos(angle),
                               centre.y + radius * std::sin(angle)};
        if (step == 0) {
            arc.moveTo(point);
        } else {
            arc.lineTo(point);
        }
    }
    arc.setLineWidth(width);
    arc.setLineCapStyle(cg::LineCap::Round);
    arc.setLineJoinStyle(cg::LineJoin::Round);
    context.setStrokeColor(kShape);
    context.stroke(arc);
    // The head sits at the arc's end, pointing along the turn: two strokes
    // going back from the tip at 40 degrees either side of the way back.
    const double end = -0.35 * kAssetPi + 1.7 * kAssetPi;
    const fnd::Point tip{centre.x + radius * std::cos(end), centre.y + radius * std::sin(end)};
    const double back = std::atan2(-std::cos(end), std::sin(end));
    const double length = 0.26 * size.width;
    const double spread = 40.0 / 180.0 * kAssetPi;
    cg::Path head;
    head.moveTo(
        {tip.x + length * std::cos(back + spread), tip.y + length * std::sin(back + spread)});
    head.lineTo(tip);
    head.lineTo(
        {tip.x + length * std::cos(back - spread), tip.y + length * std::sin(back - spread)});
    head.setLineWidth(width);
    head.setLineCapStyle(cg::LineCap::Round);
    head.setLineJoinStyle(cg::LineJoin::Round);
    context.stroke(head);
}

void drawLaterAction(cg::Context& context, fnd::Size size) {
    const double width = size.width / 14;
    context.setStrokeColor(kShape);
    context.stroke(assetRing(size, width));
    context.stroke(polyline(size, {{0.5, 0.25}, {0.5, 0.52}, {0.7, 0.64}}, 1.3 * width));
}

void drawCopyAction(cg::Context& context, fnd::Size size) {
    const double width = size.width / 14;
    cg::Path back = cg::Path::roundedRect(
        fnd::Rect(0.12 * size.width, 0.1 * size.height, 0.5 * size.width, 0.6 * size.height),
        0.08 * size.width);
    back.setLineWidth(width);
    cg::Path front = cg::Path::roundedRect(
        fnd::Rect(0.38 * size.width, 0.3 * size.height, 0.5 * size.width, 0.6 * size.height),
        0.08 * size.width);
    front.setLineWidth(width);
    context.setStrokeColor(kShape);
    context.stroke(back);
    context.setFillColor(cg::Color::white());
    context.fill(front, cg::BlendMode::Clear, 1);
    context.stroke(front);
}

void drawExportAction(cg::Context& context, fnd::Size size) {
    const double width = size.width / 14;
    context.setStrokeColor(kShape);
    context.stroke(polyline(
        size, {{0.3, 0.42}, {0.18, 0.42}, {0.18, 0.9}, {0.82, 0.9}, {0.82, 0.42}, {0.7, 0.42}},
        width));
    context.stroke(arrowPath(size, {0.5, 0.66}, {0.5, 0.1}, width));
}

void drawDeleteAction(cg::Context& context, fnd::Size size) {
    const double width = size.width / 14;
    context.setStrokeColor(kShape);
    context.stroke(polyline(size, {{0.15, 0.24}, {0.85, 0.24}}, width));
    context.stroke(polyline(size, {{0.38, 0.24}, {0.38, 0.12}, {0.62, 0.12}, {0.62, 0.24}}, width));
    context.stroke(polyline(size, {{0.24, 0.24}, {0.29, 0.9}, {0.71, 0.9}, {0.76, 0.24}}, width));
    context.stroke(polyline(size, {{0.43, 0.4}, {0.43, 0.76}}, width));
    context.stroke(polyline(size, {{0.57, 0.4}, {0.57, 0.76}}, width));
}

void drawQuestionAction(cg::Context& context, fnd::Size size) {
    const double width = size.width / 14;
    context.setStrokeColor(kShape);
    context.stroke(assetRing(size, width));
    cg::Path hook;
    hook.addArc({0.5 * size.width, 0.4 * size.height}, 0.13 * size.width, kAssetPi, 2.3 * kAssetPi,
                true);
    hook.lineTo({0.5 * size.width, 0.62 * size.height});
    hook.setLineWidth(1.3 * width);
    hook.setLineCapStyle(cg::LineCap::Round);
    context.stroke(hook);
    context.setFillColor(kShape);
    context.fillEllipseInRect(
        fnd::Rect(size.width / 2 - width, 0.7 * size.height, 2 * width, 2 * width));
}

// The calculator keypad's keys, templates in a 24-point square: the decimal separators (a
// point on the base line, or a comma with its tail), delete (a key cap pointing left with a
// cross) and done (a check mark).
void drawCalcDot(cg::Context& context, fnd::Size size) {
    context.setFillColor(kShape);
    const double r = size.width * 0.09;
    context.fillEllipseInRect(fnd::Rect(size.width / 2 - r, size.height * 0.72 - r, 2 * r, 2 * r));
}

void drawCalcComma(cg::Context& context, fnd::Size size) {
    drawCalcDot(context, size);
    context.setStrokeColor(kShape);
    context.stroke(polyline(size, {{0.56, 0.72}, {0.52, 0.86}, {0.44, 0.94}}, size.width * 0.08));
}

void drawCalcBack(cg::Context& context, fnd::Size size) {
    const double width = size.width / 14;
    context.setStrokeColor(kShape);
    context.stroke(polyline(
        size, {{0.08, 0.5}, {0.32, 0.22}, {0.92, 0.22}, {0.92, 0.78}, {0.32, 0.78}, {0.08, 0.5}},
        width));
    context.stroke(polyline(size, {{0.48, 0.38}, {0.72, 0.62}}, width));
    context.stroke(polyline(size, {{0.72, 0.38}, {0.48, 0.62}}, width));
}

void drawCalcDone(cg::Context& context, fnd::Size size) {
    context.setStrokeColor(kShape);
    context.stroke(polyline(size, {{0.16, 0.52}, {0.4, 0.76}, {0.86, 0.26}}, size.width / 10));
}

// The split footer's add button: a plus in a ring, a template.
void drawSplitAdd(cg::Context& context, fnd::Size size) {
    const double width = size.width / 14;
    context.setStrokeColor(kShape);
    context.stroke(assetRing(size, width));
    context.stroke(polyline(size, {{0.5, 0.28}, {0.5, 0.72}}, 1.3 * width));
    context.stroke(polyline(size, {{0.28, 0.5}, {0.72, 0.5}}, 1.3 * width));
}

// The planner's add button: a plus in a ring, a little lighter than the split footer's.
void drawTodayAdd(cg::Context& context, fnd::Size size) {
    const double width = size.width / 18;
    context.setStrokeColor(kShape);
    context.stroke(assetRing(size, width));
    context.stroke(polyline(size, {{0.5, 0.3}, {0.5, 0.7}}, 1.4 * width));
    context.stroke(polyline(size, {{0.3, 0.5}, {0.7, 0.5}}, 1.4 * width));
}

// The charts' form switch: three bars rising from a common base, and a disc with one slice
// pushed out of it.
void drawBarChartMark(cg::Context& context, fnd::Size size) {
    context.setFillColor(kShape);
    const double bar = size.width * 0.2;
    const double base = size.height * 0.88;
    const double tops[] = {0.55, 0.15, 0.35};
    for (int i = 0; i < 3; ++i) {
        const double x = size.width * (0.12 + 0.29 * i);
        context.fill(cg::Path::roundedRect(
            fnd::Rect(x, size.height * tops[i], bar, base - size.height * tops[i]), bar / 6));
    }
}

void drawPieChartMark(cg::Context& context, fnd::Size size) {
    context.setFillColor(kShape);
    const fnd::Point center{size.width * 0.5, size.height * 0.53};
    const double radius = size.width * 0.4;
    cg::Path body;
    body.moveTo(center);
    body.addArc(center, radius, -kAssetPi / 2, kAssetPi, true);
    body.close();
    context.fill(body);
    const fnd::Point pushed{center.x - size.width * 0.06, center.y - size.height * 0.06};
    cg::Path slice;
    slice.moveTo(pushed);
    slice.addArc(pushed, radius, kAssetPi, 3 * kAssetPi / 2, true);
    slice.close();
    context.fill(slice);
}

// The augmented-reality entry: a cube in outline, seen from a corner.
void drawARCube(cg::Context& context, fnd::Size size) {
    const double width = size.width / 14;
    context.setStrokeColor(kShape);
    context.stroke(polyline(
        size, {{0.5, 0.12}, {0.84, 0.3}, {0.84, 0.7}, {0.5, 0.88}, {0.16, 0.7}, {0.16, 0.3}, {0.5, 0.12}},
        width));
    context.stroke(polyline(size, {{0.16, 0.3}, {0.5, 0.48}, {0.84, 0.3}}, width));
    context.stroke(polyline(size, {{0.5, 0.48}, {0.5, 0.88}}, width));
}

// The export mark of report rows: an arrow rising out of an open tray, a template.
void drawUploadOutline(cg::Context& context, fnd::Size size) {
    const double width = size.width / 14;
    context.setStrokeColor(kShape);
    context.stroke(polyline(size, {{0.5, 0.16}, {0.5, 0.62}}, width));
    context.stroke(polyline(size, {{0.32, 0.33}, {0.5, 0.16}, {0.68, 0.33}}, width));
    context.stroke(polyline(size, {{0.2, 0.56}, {0.2, 0.84}, {0.8, 0.84}, {0.8, 0.56}}, width));
}

// A funnel: the report screens' filter button, outlined while no filter is
// set and filled while one is.
void drawFilterFunnel(cg::Context& context, fnd::Size size, bool active) {
    const double width = size.width / 14;
    cg::Path funnel = polyline(size,
                               {{0.14, 0.2}, {0.86, 0.2}, {0.58, 0.52}, {0.58, 0.8}, {0.42, 0.88},
                                {0.42, 0.52}, {0.14, 0.2}},
                               width);
    funnel.close();
    if (active) {
        context.setFillColor(kShape);
        context.fill(funnel);
    }
    context.setStrokeColor(kShape);
    context.stroke(funnel);
}

// The More menu's rate mark: a five-pointed star (template).
void drawStarMore(cg::Context& context, fnd::Size size) {
    cg::Path star;
    const fnd::Point centre{size.width / 2, size.height * 0.53};
    const double outer = size.width * 0.48;
    const double inner = outer * 0.42;
    for (int point = 0; point < 10; ++point) {
        const double radius = point % 2 == 0 ? outer : inner;
        const double angle = -kAssetPi / 2 + point * kAssetPi / 5;
        const fnd::Point at{centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)};
        if (point == 0) {
            star.moveTo(at);
        } else {
            star.lineTo(at);
        }
    }
    star.close();
    context.setFillColor(kShape);
    context.fill(star);
}

// A rounded square with a lower-case "f" cut from strokes (template).
void drawFacebookMore(cg::Context& context, fnd::Size size) {
    const double width = size.width / 9;
    context.setStrokeColor(kShape);
    context.stroke(cg::Path::roundedRect(fnd::Rect(width / 2, width / 2, size.width - width,
                                                   size.height - width),
                                         size.width * 0.2));
    auto stem = polyline(size, {{0.62, 0.9}, {0.62, 0.42}, {0.64, 0.32}, {0.72, 0.27}, {0.8, 0.27}},
                         width);
    context.stroke(stem);
    context.stroke(polyline(size, {{0.46, 0.52}, {0.78, 0.52}}, width));
}

// A small bird: a round body with a beak and a raised wing (template).
void drawTwitterMore(cg::Context& context, fnd::Size size) {
    context.setFillColor(kShape);
    context.fillEllipseInRect(fnd::Rect(size.width * 0.18, size.height * 0.36, size.width * 0.52,
                                        size.height * 0.4));
    context.fillEllipseInRect(fnd::Rect(size.width * 0.52, size.height * 0.2, size.width * 0.28,
                                        size.height * 0.28));
    cg::Path beak;
    beak.moveTo({size.width * 0.78, size.height * 0.28});
    beak.lineTo({size.width * 0.98, size.height * 0.3});
    beak.lineTo({size.width * 0.78, size.height * 0.4});
    beak.close();
    context.fill(beak);
    cg::Path tail;
    tail.moveTo({size.width * 0.24, size.height * 0.52});
    tail.lineTo({size.width * 0.02, size.height * 0.4});
    tail.lineTo({size.width * 0.16, size.height * 0.68});
    tail.close();
    context.fill(tail);
}

// A camera outline: rounded square, lens ring and a dot (template).
void drawInstagramMore(cg::Context& context, fnd::Size size) {
    const double width = size.width / 10;
    context.setStrokeColor(kShape);
    context.stroke(cg::Path::roundedRect(fnd::Rect(width / 2, width / 2, size.width - width,
                                                   size.height - width),
                                         size.width * 0.26));
    context.stroke(cg::Path::oval(fnd::Rect(size.width * 0.3, size.height * 0.3, size.width * 0.4,
                                            size.height * 0.4)));
    context.setFillColor(kShape);
    context.fillEllipseInRect(fnd::Rect(size.width * 0.68, size.height * 0.18, size.width * 0.12,
                                        size.height * 0.12));
}

// A filled disc with an exclamation mark cut out: an address not yet verified (template).
void drawAttention(cg::Context& context, fnd::Size size) {
    context.setFillColor(kShape);
    context.fillEllipseInRect(fnd::Rect(0, 0, size.width, size.height));
    context.setBlendMode(cg::BlendMode::Clear);
    const double width = size.width / 8;
    context.setStrokeColor(kShape);
    context.stroke(polyline(size, {{0.5, 0.22}, {0.5, 0.58}}, 1.4 * width));
    context.fillEllipseInRect(
        fnd::Rect(size.width / 2 - width, 0.68 * size.height, 2 * width, 2 * width));
    context.setBlendMode(cg::BlendMode::Normal);
}

// The application's mark on the About screen: a blue rounded square with a rising chart line.
void drawAppLogo(cg::Context& context, fnd::Size size) {
    context.setFillColor(kInfoBlue);
    context.fill(cg::Path::roundedRect(fnd::Rect(0, 0, size.width, size.height), size.width * 0.22));
    context.setStrokeColor(cg::Color::white());
    auto line = polyline(size, {{0.18, 0.7}, {0.4, 0.5}, {0.56, 0.6}, {0.82, 0.3}}, size.width / 12);
    line.setLineJoinStyle(cg::LineJoin::Round);
    context.stroke(line);
    context.setFillColor(cg::Color::white());
    context.fillEllipseInRect(fnd::Rect(size.width * 0.74, size.height * 0.22, size.width * 0.16,
                                        size.height * 0.16));
}

// The connect flow's three requirement pictograms: the application's mark (the signed-in
// account), a card under a shield (the data provider) and a bank's front (the connection).
void drawRequirementOrvaneLogo(cg::Context& context, fnd::Size size) { drawAppLogo(context, size); }

void drawRequirementCardSecurity(cg::Context& context, fnd::Size size) {
    const double w = size.width;
    const double h = size.height;
    context.setFillColor(kRegisteredGreen);
    context.fill(cg::Path::roundedRect(fnd::Rect(0.04 * w, 0.2 * h, 0.72 * w, 0.5 * h), 0.07 * w));
    context.setFillColor(cg::Color::white());
    context.fill(cg::Path::rect(fnd::Rect(0.04 * w, 0.3 * h, 0.72 * w, 0.09 * h)));
    context.fill(cg::Path::roundedRect(fnd::Rect(0.12 * w, 0.52 * h, 0.22 * w, 0.07 * h), 0.02 * w));
    // The shield, outlined in white so it stands off the card.
    cg::Path shield;
    shield.moveTo({0.7 * w, 0.36 * h});
    shield.lineTo({0.94 * w, 0.44 * h});
    shield.lineTo({0.94 * w, 0.62 * h});
    shield.curveTo({0.7 * w, 0.94 * h}, {0.94 * w, 0.8 * h}, {0.8 * w, 0.9 * h});
    shield.curveTo({0.46 * w, 0.62 * h}, {0.6 * w, 0.9 * h}, {0.46 * w, 0.8 * h});
    shield.lineTo({0.46 * w, 0.44 * h});
    shield.close();
    context.setFillColor(kInfoBlue);
    context.fill(shield);
    shield.setLineWidth(0.04 * w);
    context.setStrokeColor(cg::Color::white());
    context.stroke(shield);
    context.stroke(polyline(size, {{0.59, 0.63}, {0.68, 0.72}, {0.83, 0.54}}, 0.05 * w));
}

void drawRequirementBank(cg::Context& context, fnd::Size size) {
    const double w = size.width;
    const double h = size.height;
    context.setFillColor(kPlannedOrange);
    cg::Path roof;
    roof.moveTo({0.5 * w, 0.06 * h});
    roof.lineTo({0.94 * w, 0.3 * h});
    roof.lineTo({0.06 * w, 0.3 * h});
    roof.close();
    context.fill(roof);
    context.fill(cg::Path::rect(fnd::Rect(0.08 * w, 0.32 * h, 0.84 * w, 0.06 * h)));
    for (int column = 0; column < 4; ++column) {
        context.fill(cg::Path::rect(fnd::Rect((0.14 + column * 0.2) * w, 0.42 * h, 0.12 * w, 0.36 * h)));
    }
    context.fill(cg::Path::rect(fnd::Rect(0.06 * w, 0.82 * h, 0.88 * w, 0.1 * h)));
    context.setFillColor(cg::Color::white());
    context.fillEllipseInRect(fnd::Rect(0.44 * w, 0.16 * h, 0.12 * w, 0.1 * h));
}

// The connect panel's three template pictograms, shown white on coloured badges: a bank's
// front (connect the bank), a padlock (the connection is safe) and two turning arrows (the
// accounts update themselves).
void drawConnectBank(cg::Context& context, fnd::Size size) {
    const double w = size.width;
    const double h = size.height;
    context.setFillColor(kShape);
    cg::Path roof;
    roof.moveTo({0.5 * w, 0.06 * h});
    roof.lineTo({0.95 * w, 0.32 * h});
    roof.lineTo({0.05 * w, 0.32 * h});
    roof.close();
    context.fill(roof);
    for (int column = 0; column < 3; ++column) {
        context.fill(cg::Path::rect(fnd::Rect((0.16 + column * 0.28) * w, 0.38 * h, 0.14 * w, 0.38 * h)));
    }
    context.fill(cg::Path::rect(fnd::Rect(0.05 * w, 0.82 * h, 0.9 * w, 0.12 * h)));
}

void drawConnectLock(cg::Context& context, fnd::Size size) {
    const double w = size.width;
    const double h = size.height;
    cg::Path shackle = cg::Path::arc({0.5 * w, 0.36 * h}, 0.22 * w, kAssetPi, 0, true);
    shackle.lineTo({0.72 * w, 0.46 * h});
    shackle.moveTo({0.28 * w, 0.36 * h});
    shackle.lineTo({0.28 * w, 0.46 * h});
    shackle.setLineWidth(0.11 * w);
    context.setStrokeColor(kShape);
    context.stroke(shackle);
    context.setFillColor(kShape);
    context.fill(cg::Path::roundedRect(fnd::Rect(0.14 * w, 0.44 * h, 0.72 * w, 0.5 * h), 0.08 * w));
    // The keyhole.
    cutOut(context, polyline(size, {{0.5, 0.62}, {0.5, 0.76}}, 0.1 * w));
}

void drawConnectUpdate(cg::Context& context, fnd::Size size) {
    const double w = size.width;
    const double h = size.height;
    const double width = 0.11 * w;
    context.setStrokeColor(kShape);
    context.setFillColor(kShape);
    // Two arcs round the centre, each ending in a filled head pointing along the turn.
    for (int half = 0; half < 2; ++half) {
        const double start = half == 0 ? kAssetPi * 1.1 : kAssetPi * 0.1;
        const double end = start + kAssetPi * 0.72;
        cg::Path arc = cg::Path::arc({0.5 * w, 0.5 * h}, 0.34 * w, start, end, false);
        arc.setLineWidth(width);
        arc.setLineCapStyle(cg::LineCap::Round);
        context.stroke(arc);
        const fnd::Point tip{0.5 * w + 0.34 * w * std::cos(end + 0.32),
                             0.5 * h + 0.34 * h * std::sin(end + 0.32)};
        const double outer = 0.5 + 0.24;
        const double inner = 0.5 - 0.24;
        const fnd::Point base{0.5 * w + 0.34 * w * std::cos(end), 0.5 * h + 0.34 * h * std::sin(end)};
        cg::Path head;
        head.moveTo(tip);
        head.lineTo({base.x + (base.x - 0.5 * w) * (outer - 0.5) / 0.34 * 0.9,
                     base.y + (base.y - 0.5 * h) * (outer - 0.5) / 0.34 * 0.9});
        head.lineTo({base.x - (base.x - 0.5 * w) * (0.5 - inner) / 0.34 * 0.9,
                     base.y - (base.y - 0.5 * h) * (0.5 - inner) / 0.34 * 0.9});
        head.close();
        context.fill(head);
    }
}

// The help guide's pictures: a soft panel in the page's colour with one motif.
void drawHelpPanel(cg::Context& context, fnd::Size size, const cg::Color& colour) {
    context.setFillColor(colour.colorWithAlphaComponent(0.18));
    context.fill(cg::Path::roundedRect(fnd::Rect(0, 0, size.width, size.height), 18));
}


void drawHelpPicture(cg::Context& context, fnd::Size size, int page) {
    static const cg::Color colours[] = {
        kInfoBlue, kRegisteredGreen, kPlannedOrange, cg::Color(0.55, 0.35, 0.85), kOverdueRed,
        cg::Color(0.2, 0.6, 0.9)};
    const cg::Color& colour = colours[page % 6];
    drawHelpPanel(context, size, colour);
    const double unit = std::min(size.width, size.height);
    const fnd::Point centre{size.width / 2, size.height / 2};
    context.setFillColor(colour);
    context.setStrokeColor(colour);
    switch (page) {
    case 0: {  // A wallet with a coin.
        context.fill(cg::Path::roundedRect(
            fnd::Rect(centre.x - unit * 0.36, centre.y - unit * 0.22, unit * 0.72, unit * 0.46), 12));
        context.setFillColor(cg::Color::white());
        context.fill(cg::Path::roundedRect(
            fnd::Rect(centre.x + unit * 0.12, centre.y - unit * 0.06, unit * 0.26, unit * 0.14), 7));
        context.setFillColor(kPlannedOrange);
        context.fillEllipseInRect(
            fnd::Rect(centre.x - unit * 0.46, centre.y - unit * 0.38, unit * 0.2, unit * 0.2));
        break;
    }
    case 1: {  // Bars of a month's spending.
        const double heights[] = {0.25, 0.45, 0.32, 0.6, 0.4};
        for (int bar = 0; bar < 5; ++bar) {
            const double h = unit * heights[bar];
            context.fill(cg::Path::roundedRect(
                fnd::Rect(centre.x - unit * 0.4 + bar * unit * 0.17, centre.y + unit * 0.3 - h,
                          unit * 0.12, h),
                4));
        }
        break;
    }
    case 2: {  // A bell: the reminders.
        cg::Path bell;
        bell.moveTo({centre.x - unit * 0.26, centre.y + unit * 0.18});
        bell.lineTo({centre.x - unit * 0.2, centre.y - unit * 0.1});
        bell.addArc(fnd::Point{centre.x, centre.y - unit * 0.1}, unit * 0.2, kAssetPi, 2 * kAssetPi, false);
        bell.lineTo({centre.x + unit * 0.26, centre.y + unit * 0.18});
        bell.close();
        context.fill(bell);
        context.fillEllipseInRect(
            fnd::Rect(centre.x - unit * 0.07, centre.y + unit * 0.2, unit * 0.14, unit * 0.14));
        break;
    }
    case 3: {  // A calendar page with planned days.
        context.fill(cg::Path::roundedRect(
            fnd::Rect(centre.x - unit * 0.34, centre.y - unit * 0.3, unit * 0.68, unit * 0.16), 8));
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 4; ++column) {
                const bool marked = (row * 4 + column) % 5 == 1;
                context.setFillColor(marked ? colour : colour.colorWithAlphaComponent(0.35));
                context.fill(cg::Path::roundedRect(
                    fnd::Rect(centre.x - unit * 0.34 + column * unit * 0.175,
                              centre.y - unit * 0.1 + row * unit * 0.14, unit * 0.14, unit * 0.1),
                    3));
            }
        }
        break;
    }
    case 4: {  // A pie of the budget.
        const double radius = unit * 0.32;
        context.fillEllipseInRect(fnd::Rect(centre.x - radius, centre.y - radius, 2 * radius, 2 * radius));
        cg::Path slice;
        slice.moveTo(centre);
        slice.addArc(centre, radius, -kAssetPi / 2, kAssetPi / 6, false);
        slice.close();
        context.setFillColor(kRegisteredGreen);
        context.fill(slice);
        break;
    }
    default: {  // A cloud between two devices: sync.
        context.fillEllipseInRect(
            fnd::Rect(centre.x - unit * 0.3, centre.y - unit * 0.12, unit * 0.34, unit * 0.3));
        context.fillEllipseInRect(
            fnd::Rect(centre.x - unit * 0.12, centre.y - unit * 0.26, unit * 0.4, unit * 0.44));
        context.fill(cg::Path::roundedRect(
            fnd::Rect(centre.x - unit * 0.3, centre.y + unit * 0.02, unit * 0.6, unit * 0.16), 8));
        context.setFillColor(kMarkGrey);
        context.fill(cg::Path::roundedRect(
            fnd::Rect(centre.x - unit * 0.46, centre.y + unit * 0.22, unit * 0.16, unit * 0.24), 3));
        context.fill(cg::Path::roundedRect(
            fnd::Rect(centre.x + unit * 0.3, centre.y + unit * 0.2, unit * 0.18, unit * 0.26), 3));
        break;
    }
    }
}

// The family-sync introduction's pictures: a soft disc in the page's colour with one motif.
const cg::Color kFamilyPurple(0.55, 0.35, 0.85);

void drawFamilyDisc(cg::Context& context, fnd::Size size, const cg::Color& colour) {
    context.setFillColor(colour.colorWithAlphaComponent(0.14));
    context.fill(cg::Path::oval(wholeRect(size)));
}

// A person: a round head above rounded shoulders, `unit` tall in all.
void drawFamilyMember(cg::Context& context, fnd::Point foot, double unit, const cg::Color& colour) {
    context.setFillColor(colour);
    const double head = unit * 0.42;
    context.fillEllipseInRect(fnd::Rect(foot.x - head / 2, foot.y - unit, head, head));
    context.fill(cg::Path::roundedRect(
        fnd::Rect(foot.x - unit * 0.36, foot.y - unit * 0.52, unit * 0.72, unit * 0.52),
        unit * 0.26));
}

// A cloud of three lobes on a flat base, centred on `centre`, `width` wide.
void drawFamilyCloud(cg::Context& context, fnd::Point centre, double width,
                     const cg::Color& colour) {
    context.setFillColor(colour);
    const double unit = width / 10;
    context.fillEllipseInRect(
        fnd::Rect(centre.x - unit * 5, centre.y - unit * 1.2, unit * 4, unit * 3.2));
    context.fillEllipseInRect(
        fnd::Rect(centre.x - unit * 2.6, centre.y - unit * 3.2, unit * 5, unit * 5));
    context.fillEllipseInRect(
        fnd::Rect(centre.x + unit * 1, centre.y - unit * 1.8, unit * 4, unit * 3.8));
    context.fill(cg::Path::roundedRect(
        fnd::Rect(centre.x - unit * 4.4, centre.y, unit * 8.8, unit * 2), unit));
}

// Page one: three family members under one cloud, each joined to it.
void drawFamilySync(cg::Context& context, fnd::Size size) {
    drawFamilyDisc(context, size, kInfoBlue);
    const double w = size.width;
    const double h = size.height;
    const fnd::Point cloud{w * 0.5, h * 0.34};
    const fnd::Point feet[] = {{w * 0.24, h * 0.8}, {w * 0.5, h * 0.84}, {w * 0.76, h * 0.8}};
    const cg::Color colours[] = {kRegisteredGreen, kPlannedOrange, kFamilyPurple};
    cg::Path links;
    for (const fnd::Point& foot : feet) {
        links.moveTo({cloud.x + (foot.x - cloud.x) * 0.3, cloud.y + h * 0.1});
        links.lineTo({foot.x, foot.y - h * 0.26});
    }
    links.setLineWidth(w * 0.014);
    links.setLineCapStyle(cg::LineCap::Round);
    links.setLineDash({w * 0.03, w * 0.03}, 0);
    context.setStrokeColor(kInfoBlue);
    context.stroke(links);
    drawFamilyCloud(context, cloud, w * 0.44, kInfoBlue);
    for (int member = 0; member < 3; ++member) {
        drawFamilyMember(context, feet[member], h * (member == 1 ? 0.24 : 0.2), colours[member]);
    }
}

// Page two: an invitation card with its code under an open envelope's flap, and the new
// member with a plus.
void drawFamilyInvite(cg::Context& context, fnd::Size size) {
    drawFamilyDisc(context, size, kRegisteredGreen);
    const double w = size.width;
    const double h = size.height;
    const fnd::Rect envelope(w * 0.14, h * 0.42, w * 0.58, h * 0.34);
    // The card rises out of the envelope and carries the code's eight characters in two groups.
    const fnd::Rect card(w * 0.2, h * 0.22, w * 0.46, h * 0.4);
    context.setFillColor(cg::Color::white());
    context.fill(cg::Path::roundedRect(card, w * 0.03));
    cg::Path cardEdge = cg::Path::roundedRect(card, w * 0.03);
    cardEdge.setLineWidth(w * 0.012);
    context.setStrokeColor(kRegisteredGreen);
    context.stroke(cardEdge);
    context.setFillColor(kInfoBlue);
    const double cell = card.size.width / 11;
    for (int character = 0; character < 8; ++character) {
        const double x = card.origin.x + cell * (1 + character + (character >= 4 ? 1 : 0));
        context.fill(cg::Path::roundedRect(
            fnd::Rect(x + cell * 0.1, card.origin.y + card.size.height * 0.22, cell * 0.8,
                      cell * 1.1),
            cell * 0.2));
    }
    context.setFillColor(kRegisteredGreen);
    context.fill(cg::Path::roundedRect(envelope, w * 0.03));
    cg::Path flap;
    flap.moveTo({envelope.origin.x, envelope.origin.y + h * 0.02});
    flap.lineTo({envelope.origin.x + envelope.size.width / 2,
                 envelope.origin.y + envelope.size.height * 0.58});
    flap.lineTo({envelope.origin.x + envelope.size.width, envelope.origin.y + h * 0.02});
    flap.setLineWidth(w * 0.014);
    flap.setLineJoinStyle(cg::LineJoin::Round);
    flap.setLineCapStyle(cg::LineCap::Round);
    context.setStrokeColor(cg::Color::white());
    context.stroke(flap);
    // The new member, bottom right, with a plus badge.
    drawFamilyMember(context, {w * 0.8, h * 0.86}, h * 0.22, kFamilyPurple);
    const fnd::Rect badge(w * 0.84, h * 0.5, w * 0.12, w * 0.12);
    context.setFillColor(kPlannedOrange);
    context.fillEllipseInRect(badge);
    const double mid = badge.size.width / 2;
    cg::Path plus;
    plus.moveTo({badge.origin.x + mid * 0.5, badge.origin.y + mid});
    plus.lineTo({badge.origin.x + mid * 1.5, badge.origin.y + mid});
    plus.moveTo({badge.origin.x + mid, badge.origin.y + mid * 0.5});
    plus.lineTo({badge.origin.x + mid, badge.origin.y + mid * 1.5});
    plus.setLineWidth(w * 0.014);
    plus.setLineCapStyle(cg::LineCap::Round);
    context.setStrokeColor(cg::Color::white());
    context.stroke(plus);
}

struct AssetEntry {
    fnd::Size size;
    Painter paint;
};

const std::map<std::string, AssetEntry>& assetTable() {
    static const std::map<std::string, AssetEntry> table = [] {
    std::map<std::string, AssetEntry> entries = {
        {"navigationBarBackground", {{8, 44}, drawNavigationBarBackground}},
        {"transactionOverdue", {{12, 12}, drawOverdue}},
        {"transactionPlanned", {{12, 12}, drawPlanned}},
        {"transactionRegistered", {{12, 12}, drawRegistered}},
        {"transactionNotCleared", {{12, 12}, drawNotCleared}},
        {"transactionFrequent", {{12, 12}, drawFrequent}},
        {"transactionOverdueL", {{24, 24}, drawOverdue}},
        {"transactionPlannedL", {{24, 24}, drawPlanned}},
        {"transactionRegisteredL", {{24, 24}, drawRegistered}},
        {"transactionWithAttachments", {{12, 12}, drawAttachments}},
        {"ofxHelp", {{16, 16}, drawImportedBalance}},
        {"482", {{30, 30}, [](cg::Context& c, fnd::Size s) { drawCategory(c, s, true); }}},
        {"455", {{30, 30}, [](cg::Context& c, fnd::Size s) { drawCategory(c, s, false); }}},
        {"arrow_right_small",
         {{8, 13}, [](cg::Context& c, fnd::Size s) { drawChevron(c, s, true, kMarkGrey); }}},
        {"arrow_nav",
         {{12, 21}, [](cg::Context& c, fnd::Size s) { drawChevron(c, s, false, kShape); }}},
        {"CloseIcon", {{14, 14}, drawCloseIcon}},
        {"search_tr", {{14, 14}, drawSearchGlass}},
        {"arrow-down", {{12, 8}, drawArrowDown}},
        // The month title bar's previous and next arrows.
        {"arrow-left",
         {{12, 21}, [](cg::Context& c, fnd::Size s) { drawChevron(c, s, false, kShape); }}},
        {"arrow-right",
         {{12, 21}, [](cg::Context& c, fnd::Size s) { drawChevron(c, s, true, kShape); }}},
        // The kinds of transactions.
        {"expense", {{30, 30}, [](cg::Context& c, fnd::Size s) { drawMoneyArrow(c, s, false); }}},
        {"income", {{30, 30}, [](cg::Context& c, fnd::Size s) { drawMoneyArrow(c, s, true); }}},
        {"exchange", {{30, 30}, drawTransfer}},
        {"1426", {{30, 30}, [](cg::Context& c, fnd::Size s) { drawAssetArrow(c, s, true); }}},
        {"451", {{30, 30}, [](cg::Context& c, fnd::Size s) { drawAssetArrow(c, s, false); }}},
        {"liability_add",
         {{30, 30}, [](cg::Context& c, fnd::Size s) { drawLiability(c, s, true); }}},
        {"liability_remove",
         {{30, 30}, [](cg::Context& c, fnd::Size s) { drawLiability(c, s, false); }}},
        {"488", {{30, 30}, drawBalance}},
        {"470", {{30, 30}, drawCardAccount}},
        {"463", {{30, 30}, drawLoanAccount}},
        // The default icon of a new goal.
        {"1661", {{30, 30}, drawGoal}},
        // Rows: the check mark, the info and clear buttons.
        {"checkMark-left", {{16, 12}, drawCheckMark}},
        {"ofxInfoTemplate", {{22, 22}, drawInfoRing}},
        {"ofxWarningTemplate", {{22, 22}, drawWarningTriangle}},
        {"checkmark-25", {{25, 25}, drawCheckMarkTemplate}},
        {"close-outline", {{22, 22}, drawCloseOutline}},
        // The device rows' remove button: the same cross in its ring.
        {"close-empty", {{22, 22}, drawCloseOutline}},
        // The password fields' show and hide button.
        {"showPassword",
         {{24, 24}, [](cg::Context& c, fnd::Size s) { drawPasswordEye(c, s, false); }}},
        {"hidePassword",
         {{24, 24}, [](cg::Context& c, fnd::Size s) { drawPasswordEye(c, s, true); }}},
        // Swipe actions.
        {"paid", {{24, 24}, drawPaidAction}},
        {"later", {{24, 24}, drawLaterAction}},
        {"info", {{24, 24}, drawInfoRing}},
        {"copy", {{24, 24}, drawCopyAction}},
        {"exportIcon", {{24, 24}, drawExportAction}},
        {"delete", {{24, 24}, drawDeleteAction}},
        {"ofxQuestion", {{24, 24}, drawQuestionAction}},
        // Selection marks, row accessories and the bar's refresh button.
        {"uncleared", {{24, 24}, drawUnclearedMark}},
        {"ParseClose", {{16, 16}, drawParseClose}},
        {"update", {{20, 20}, drawUpdate}},
        // The calculator keypad and the split footer.
        {"calcDot", {{24, 24}, drawCalcDot}},
        {"calcComma", {{24, 24}, drawCalcComma}},
        {"calcBack", {{24, 24}, drawCalcBack}},
        {"calcDone", {{24, 24}, drawCalcDone}},
        {"splitAdd", {{22, 22}, drawSplitAdd}},
        {"todayAddTransaction", {{30, 30}, drawTodayAdd}},
        // The charts' switch between the pie and the bars.
        {"barchart", {{24, 24}, drawBarChartMark}},
        {"piechart", {{24, 24}, drawPieChartMark}},
        // The report list's augmented-reality entry and its export mark.
        {"arIcon", {{24, 24}, drawARCube}},
        {"upload-outline", {{22, 22}, drawUploadOutline}},
        // The report screens' filter button, without and with a filter set.
        {"toolbar_filter",
         {{24, 24}, [](cg::Context& c, fnd::Size s) { drawFilterFunnel(c, s, false); }}},
        {"toolbar_filter_active",
         {{24, 24}, [](cg::Context& c, fnd::Size s) { drawFilterFunnel(c, s, true); }}},
        // The More menu's row marks, the unverified-address mark and the application's mark.
        {"starMore", {{20, 20}, drawStarMore}},
        {"facebookMore", {{22, 22}, drawFacebookMore}},
        {"twitterMore", {{22, 22}, drawTwitterMore}},
        {"instagram", {{22, 22}, drawInstagramMore}},
        {"attention", {{18, 18}, drawAttention}},
        {"appLogo", {{80, 80}, drawAppLogo}},
        // The connect flow's requirement pictograms.
        {"image-orvane-logo", {{56, 56}, drawRequirementOrvaneLogo}},
        {"image-card-security", {{56, 56}, drawRequirementCardSecurity}},
        {"image-bank", {{56, 56}, drawRequirementBank}},
        // The connect panel's pictograms.
        {"obConnectIcon1", {{18, 18}, drawConnectBank}},
        {"obConnectIcon2", {{18, 18}, drawConnectLock}},
        {"obConnectIcon3", {{18, 18}, drawConnectUpdate}},
        // The family-sync introduction's two pages.
        {"ParseAd1", {{220, 220}, drawFamilySync}},
        {"ParseAd2", {{220, 220}, drawFamilyInvite}},
    };
    // The help guide's pictures, one per page, for the phone and the tablet.
    for (int page = 0; page < 6; ++page) {
        const std::string stem = "helpPage" + std::to_string(page);
        entries.emplace(stem + "_iPhone",
                        AssetEntry{{300, 250}, [page](cg::Context& c, fnd::Size s) {
                                       drawHelpPicture(c, s, page);
                                   }});
        entries.emplace(stem + "_iPad",
                        AssetEntry{{420, 250}, [page](cg::Context& c, fnd::Size s) {
                                       drawHelpPicture(c, s, page);
                                   }});
    }
    // The built-in icons of reference-list items, named by their numbers.
    for (int64_t number : CategoryIconArtwork::numbers()) {
        entries.emplace(std::to_string(number),
                        AssetEntry{CategoryIconArtwork::kSize, CategoryIconArtwork::painter(number)});
    }
    return entries;
    }();
    return table;
}

}  // namespace

const std::vector<AssetArtwork::Picture>& AssetArtwork::pictures() {
    static const std::vector<Picture> list = [] {
        std::vector<Picture> out;
        for (const auto& [name, entry] : assetTable()) {
            out.push_back({name, entry.size});
        }
        return out;
    }();
    return list;
}

const std::vector<int>& AssetArtwork::scales() {
    static const std::vector<int> list = {1, 2, 3};
    return list;
}

cg::ImagePtr AssetArtwork::draw(const std::string& name, double scale) {
    const auto found = assetTable().find(name);
    if (found == assetTable().end()) {
        return nullptr;
    }
    auto context = cg::Context::createBitmap(found->second.size, scale, false);
    if (!context) {
        return nullptr;
    }
    found->second.paint(*context, found->second.size);
    return context->makeImage();
}

std::string AssetArtwork::fileName(const std::string& name, int scale) {
    if (scale == 1) {
        return name + ".png";
    }
    return name + "@" + std::to_string(scale) + "x.png";
}

}  // namespace orv
