/*
 * Draws the extension's pictures in code. One table maps each name to a size in points, the scales
 * it is kept at and a painter. The picture list is copied from that table, and drawing a picture
 * looks its name up there, opens an image context of that size and runs the painter in it.
 * Painters place their shapes by fractions of the size they are given, so a shape keeps its
 * proportions if its entry's size changes. The marks are plain black shapes on a clear ground,
 * while the backgrounds carry their own colours.
 */
#include "extensions/today/views/TodayArtwork.h"

#include <cmath>
#include <functional>
#include <map>
#include <numbers>

#include "platform/graphics/Context.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/Path.h"

namespace orv::today {
namespace today_artwork {

using ArtworkPainter = std::function<void(cg::Context& context, fnd::Size size)>;

// Templates are drawn in black: the views show their shape in their tint.
const cg::Color kTemplateShape = cg::Color::black();
// Theme 0's background and the lighter and darker water drawn over it.
const cg::Color kDeepSea(35 / 255.0, 81 / 255.0, 91 / 255.0);

// Joins the points in order into one open line. Points are fractions of the picture, so {0.5,
// 0.18} in a 24 × 24 picture lands at (12, 4.32), but the width is already in points and is not
// scaled here.
cg::Path artworkLine(fnd::Size size, std::initializer_list<fnd::Point> fractions, double width) {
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

void strokeArtwork(cg::Context& context, const cg::Path& path) {
    context.setStrokeColor(kTemplateShape);
    context.stroke(path);
}

// The inset is measured to the middle of the stroke, so half the width lies outside it. At 24
// points with inset 2.4 and width 24 / 14, the outer edge is about 1.54 points from the border; an
// inset under half the width would be cut off.
cg::Path ring(fnd::Size size, double inset, double width) {
    cg::Path path =
        cg::Path::oval(fnd::Rect(inset, inset, size.width - 2 * inset, size.height - 2 * inset));
    path.setLineWidth(width);
    return path;
}

void drawDot(cg::Context& context, fnd::Size size) {
    context.setFillColor(kTemplateShape);
    // In a 24-point picture this is a dot of radius 2.4 centred at (12, 16.8).
    const double r = size.width * 0.1;
    context.fillEllipseInRect(fnd::Rect(size.width / 2 - r, size.height * 0.7 - r, 2 * r, 2 * r));
}

void drawComma(cg::Context& context, fnd::Size size) {
    drawDot(context, size);
    // The tail starts inside the dot, about 0.07 of the width from its centre against a radius of
    // 0.1, so the two shapes join without a gap.
    strokeArtwork(context,
                  artworkLine(size, {{0.57, 0.72}, {0.53, 0.86}, {0.43, 0.95}}, size.width * 0.09));
}

void drawPlus(cg::Context& context, fnd::Size size) {
    const double width = size.width / 10;
    strokeArtwork(context, artworkLine(size, {{0.5, 0.18}, {0.5, 0.82}}, width));
    strokeArtwork(context, artworkLine(size, {{0.18, 0.5}, {0.82, 0.5}}, width));
}

void drawCheckBox(cg::Context& context, fnd::Size size) {
    const double width = size.width / 14;
    // 0.14 + 0.72 leaves the same 0.14 margin on the far sides, so the box is centred.
    cg::Path box = cg::Path::roundedRect(
        fnd::Rect(size.width * 0.14, size.height * 0.14, size.width * 0.72, size.height * 0.72),
        size.width * 0.14);
    box.setLineWidth(width);
    strokeArtwork(context, box);
    strokeArtwork(context, artworkLine(size, {{0.3, 0.5}, {0.45, 0.65}, {0.72, 0.36}}, width));
}

// The list's row actions: paid (a check in a ring), later (a clock), info (an "i" in a ring),
// delete (a cross in a ring).
void drawPaid(cg::Context& context, fnd::Size size) {
    const double width = size.width / 14;
    strokeArtwork(context, ring(size, size.width * 0.1, width));
    strokeArtwork(context, artworkLine(size, {{0.3, 0.52}, {0.45, 0.67}, {0.72, 0.38}}, width));
}

void drawLater(cg::Context& context, fnd::Size size) {
    const double width = size.width / 14;
    strokeArtwork(context, ring(size, size.width * 0.1, width));
    strokeArtwork(context, artworkLine(size, {{0.5, 0.26}, {0.5, 0.5}, {0.68, 0.62}}, width));
}

void drawInfo(cg::Context& context, fnd::Size size) {
    const double width = size.width / 14;
    strokeArtwork(context, ring(size, size.width * 0.1, width));
    // The stem's round cap reaches up to about 0.41 of the height and the dot below ends at 0.37,
    // which leaves roughly one point between them at 24 points. A wider stem or a larger dot
    // closes that gap.
    strokeArtwork(context, artworkLine(size, {{0.5, 0.46}, {0.5, 0.72}}, width * 1.3));
    context.setFillColor(kTemplateShape);
    const double r = size.width * 0.06;
    context.fillEllipseInRect(fnd::Rect(size.width / 2 - r, size.height * 0.31 - r, 2 * r, 2 * r));
}

void drawDelete(cg::Context& context, fnd::Size size) {
    const double width = size.width / 14;
    strokeArtwork(context, ring(size, size.width * 0.1, width));
    strokeArtwork(context, artworkLine(size, {{0.36, 0.36}, {0.64, 0.64}}, width));
    strokeArtwork(context, artworkLine(size, {{0.64, 0.36}, {0.36, 0.64}}, width));
}

// The rows' small state marks: overdue (a disc with an exclamation cut out), planned (a ring).
void drawOverdue(cg::Context& context, fnd::Size size) {
    // The disc has to be filled first: the two Clear drawings that follow erase what is already
    // there, whatever colour is set, and leave see-through holes in it.
    context.setFillColor(kTemplateShape);
    context.fillEllipseInRect(fnd::Rect(0, 0, size.width, size.height));
    context.setStrokeColor(kTemplateShape);
    context.stroke(artworkLine(size, {{0.5, 0.22}, {0.5, 0.56}}, size.width / 7),
                   cg::BlendMode::Clear, 1);
    context.fill(cg::Path::oval(fnd::Rect(size.width * 0.43, size.height * 0.7, size.width * 0.14,
                                          size.height * 0.14)),
                 cg::BlendMode::Clear, 1);
}

void drawPlanned(cg::Context& context, fnd::Size size) {
    // At 12 points the inset is 1.2 and half the stroke about 0.86, so the ring stays just inside
    // the picture.
    strokeArtwork(context, ring(size, size.width / 10, size.width / 7));
}

// Theme 0's background: the deep sea colour with wide, faint swells across it, placed by the
// picture's own size so that every device's picture reads alike.
void drawSeaBackground(cg::Context& context, fnd::Size size) {
    // The opaque base comes first because the swells are translucent and blend with what lies
    // under them.
    context.setFillColor(kDeepSea);
    context.fillRect(fnd::Rect(0, 0, size.width, size.height));
    struct Swell {
        double x, y, radius, alpha;
        bool light;
    };
    const Swell swells[] = {
        {0.1, 0.08, 0.55, 0.06, true}, {0.95, 0.3, 0.7, 0.05, true}, {0.2, 0.75, 0.65, 0.07, false},
        {0.85, 0.95, 0.5, 0.05, true}, {0.55, 0.5, 0.3, 0.04, true},
    };
    // Radii follow the longer side, so swells stay round on any shape of screen. For 320 × 568 the
    // first one has radius 0.55 × 568 = 312.4 and its centre at (32, 45.44); what falls outside
    // the picture is cut off.
    const double unit = std::max(size.width, size.height);
    for (const Swell& s : swells) {
        const double r = s.radius * unit;
        context.setFillColor(s.light ? cg::Color(1, 1, 1, s.alpha) : cg::Color(0, 0, 0, s.alpha));
        context.fillEllipseInRect(
            fnd::Rect(s.x * size.width - r, s.y * size.height - r, 2 * r, 2 * r));
    }
}

struct ArtworkEntry {
    fnd::Size size;
    std::vector<int> scales;
    ArtworkPainter paint;
};

// Built on the first call and kept from then on. The map is sorted by name, so the picture list
// comes out in name order and not in the order written here. A new picture needs only an entry
// here to be listed and drawable.
const std::map<std::string, ArtworkEntry>& artworkTable() {
    static const std::map<std::string, ArtworkEntry> table = [] {
        const std::vector<int> all{1, 2, 3};
        return std::map<std::string, ArtworkEntry>{
            {"calcDot", {{24, 24}, all, drawDot}},
            {"calcComma", {{24, 24}, all, drawComma}},
            {"plusIcon", {{24, 24}, all, drawPlus}},
            {"checkBox", {{24, 24}, all, drawCheckBox}},
            {"paid", {{24, 24}, all, drawPaid}},
            {"later", {{24, 24}, all, drawLater}},
            {"info", {{24, 24}, all, drawInfo}},
            {"delete", {{24, 24}, all, drawDelete}},
            {"transactionOverdue", {{12, 12}, all, drawOverdue}},
            {"transactionPlanned", {{12, 12}, all, drawPlanned}},
            // Nothing to show: a clear point.
            {"empty.png", {{1, 1}, {1}, [](cg::Context&, fnd::Size) {}}},
            // Each device class's screen in points, at the scales its screens have.
            {"iPhone5", {{320, 568}, {2}, drawSeaBackground}},
            {"iPhone6", {{375, 667}, {2}, drawSeaBackground}},
            {"iPhonePlus", {{414, 736}, {3}, drawSeaBackground}},
            {"iPad", {{768, 1024}, {2}, drawSeaBackground}},
            {"iPadPro12", {{1024, 1366}, {2}, drawSeaBackground}},
        };
    }();
    return table;
}

}  // namespace today_artwork

const std::vector<TodayArtwork::Picture>& TodayArtwork::pictures() {
    static const std::vector<Picture> list = [] {
        std::vector<Picture> out;
        for (const auto& [name, entry] : today_artwork::artworkTable()) {
            out.push_back({name, entry.size, entry.scales});
        }
        return out;
    }();
    return list;
}

cg::ImagePtr TodayArtwork::draw(const std::string& name, double scale) {
    const auto& table = today_artwork::artworkTable();
    const auto found = table.find(name);
    if (found == table.end()) {
        return nullptr;
    }
    // The context is not opaque, so unpainted points stay clear; the marks and the cut-out
    // exclamation depend on that. The size is in points: 24 × 24 at scale 3 gives 72 × 72 pixels.
    // The scale is not checked against the entry's list, so a picture kept only at 2 can still be
    // drawn at 1.
    cg::ImageContextScope scope(found->second.size, false, scale);
    if (!scope) {
        return nullptr;
    }
    found->second.paint(scope.context(), found->second.size);
    return scope.image();
}

std::string TodayArtwork::fileName(const std::string& name, int scale) {
    // The scale is ignored for such a name, so its table entry must list a single scale; two would
    // share one file. The length test makes a bare ".png" count as a name without an extension.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) {
        return name;
    }
    return scale == 1 ? name + ".png" : name + "@" + std::to_string(scale) + "x.png";
}

}  // namespace orv::today
