/*
 * Draws numbered pictograms as black vector strokes and fills on a 24-unit grid that is scaled to
 * the requested picture size. A static table maps each number to a plain function that issues its
 * shapes through a small pen, which converts grid units to context coordinates and applies one
 * line style. A lookup turns a number into a painter, and the pen is made only when that painter
 * runs, so one painter can serve several contexts and sizes. The list of numbers is built from the
 * same table, so the two cannot disagree. Adding a pictogram takes one function and one table
 * entry.
 */
#include "app/kit/uikit/views/assets/CategoryIconArtwork.h"

#include <cmath>
#include <initializer_list>
#include <map>

#include "platform/graphics/Context.h"
#include "platform/graphics/Path.h"

namespace orv {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Draws on a 24-unit grid scaled to the picture, with round lines of one weight.
class Pen {
public:
    // One grid unit is a twenty-fourth of the width: a 30-point picture gives 1.25, so grid point
    // (12, 12) lands at (15, 15). The height is not consulted, so the grid is square whatever size
    // is passed. Both colours are set because motifs mix stroked outlines with filled dots.
    Pen(cg::Context& context, fnd::Size size) : context_(context), unit_(size.width / 24) {
        context_.setStrokeColor(cg::Color::black());
        context_.setFillColor(cg::Color::black());
    }

    fnd::Point at(double x, double y) const { return {x * unit_, y * unit_}; }

    // Points are in grid units and joined in the order given. With `closed`, the last point is
    // tied to the first by a round join, so the list need not repeat its first point.
    void line(std::initializer_list<fnd::Point> points, bool closed = false) {
        cg::Path path;
        bool first = true;
        for (const fnd::Point& p : points) {
            if (first) {
                path.moveTo(at(p.x, p.y));
                first = false;
            } else {
                path.lineTo(at(p.x, p.y));
            }
        }
        if (closed) {
            path.close();
        }
        stroke(path);
    }
    void box(double x, double y, double w, double h, double radius = 1.5) {
        stroke(cg::Path::roundedRect(rect(x, y, w, h), radius * unit_));
    }
    void fillBox(double x, double y, double w, double h, double radius = 0) {
        context_.fill(cg::Path::roundedRect(rect(x, y, w, h), radius * unit_));
    }
    // The radius runs to the middle of the line, so the ink reaches 0.9 units further out.
    void circle(double cx, double cy, double r) {
        stroke(cg::Path::oval(rect(cx - r, cy - r, 2 * r, 2 * r)));
    }
    void dot(double cx, double cy, double r) {
        context_.fill(cg::Path::oval(rect(cx - r, cy - r, 2 * r, 2 * r)));
    }
    // An arc from `from` to `to` (radians, increasing angles turn towards +y).
    void arc(double cx, double cy, double r, double from, double to) {
        cg::Path path;
        path.addArc(at(cx, cy), r * unit_, from, to, true);
        stroke(path);
    }
    void fillShape(std::initializer_list<fnd::Point> points) {
        cg::Path path;
        bool first = true;
        for (const fnd::Point& p : points) {
            if (first) {
                path.moveTo(at(p.x, p.y));
                first = false;
            } else {
                path.lineTo(at(p.x, p.y));
            }
        }
        path.close();
        context_.fill(path);
    }

private:
    fnd::Rect rect(double x, double y, double w, double h) const {
        return fnd::Rect(x * unit_, y * unit_, w * unit_, h * unit_);
    }
    // The path is taken by value, so the style is set on a local copy. The width scales with the
    // picture: 1.8 units is 2.25 points at 30 points wide. Half of it, 0.9 units, falls outside
    // the path, so coordinates must stay within about 0.9 to 23.1 to avoid being cut at the edge.
    // Round caps also hide small gaps where an arc and a line nearly meet.
    void stroke(cg::Path path) {
        path.setLineWidth(1.8 * unit_);
        path.setLineCapStyle(cg::LineCap::Round);
        path.setLineJoinStyle(cg::LineJoin::Round);
        context_.stroke(path);
    }

    cg::Context& context_;
    double unit_;
};

using Motif = void (*)(Pen& pen);

void briefcase(Pen& p) {
    p.box(3, 8, 18, 12);
    p.line({{9, 8}, {9, 5}, {15, 5}, {15, 8}});
    p.line({{3, 13}, {21, 13}});
}
void book(Pen& p) {
    p.line({{12, 6}, {12, 20}});
    // The outline starts and ends at the top of the spine and passes through its foot at (12, 20),
    // so both pages share the middle line.
    p.line({{12, 6}, {8, 4.5}, {3, 5}, {3, 19}, {8, 18.5}, {12, 20}, {16, 18.5}, {21, 19},
            {21, 5}, {16, 4.5}, {12, 6}});
}
void bank(Pen& p) {
    p.line({{3, 9}, {12, 3.5}, {21, 9}}, true);
    for (double x : {6.0, 10.0, 14.0, 18.0}) {
        p.line({{x, 11}, {x, 17}});
    }
    p.line({{3, 20}, {21, 20}});
}
void star(Pen& p) {
    // The centre sits below 12 because a five-pointed star reaches further up than down: with 12.8
    // the tips span from y 3.3 to about 20.5.
    const double cx = 12, cy = 12.8, outer = 9.5, inner = 4.2;
    fnd::Point q[10];
    for (int i = 0; i < 10; ++i) {
        // Starts straight up and turns 36 degrees a step, with even steps on the outer radius and
        // odd ones on the inner. Step 0 gives (12, 3.3) and step 1 about (14.5, 9.4).
        const double angle = -kPi / 2 + i * kPi / 5;
        const double r = i % 2 == 0 ? outer : inner;
        q[i] = {cx + r * std::cos(angle), cy + r * std::sin(angle)};
    }
    p.line({q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7], q[8], q[9]}, true);
}
void chartUp(Pen& p) {
    p.line({{3, 3}, {3, 21}, {21, 21}});
    p.line({{6, 16}, {11, 11}, {14, 14}, {20, 7}});
    p.line({{16, 7}, {20, 7}, {20, 11}});
}
void car(Pen& p) {
    p.line({{3, 16}, {3, 12}, {6, 11}, {8, 6.5}, {16, 6.5}, {18, 11}, {21, 12}, {21, 16}, {3, 16}});
    p.line({{6, 11}, {18, 11}});
    p.circle(7.5, 17.5, 2);
    p.circle(16.5, 17.5, 2);
}
void basket(Pen& p) {
    p.line({{2.5, 10}, {21.5, 10}});
    p.line({{4, 10}, {6, 20}, {18, 20}, {20, 10}});
    p.line({{8, 10}, {11, 4}});
    p.line({{16, 10}, {13, 4}});
    p.line({{9.5, 13}, {9.5, 17}});
    p.line({{14.5, 13}, {14.5, 17}});
}
void drop(Pen& p) {
    p.line({{12, 3}, {6.5, 11.5}});
    p.line({{12, 3}, {17.5, 11.5}});
    // Runs through the bottom from just above the centre on the right to the same height on the
    // left. Its ends, near (17.1, 11.4) and (6.9, 11.4), lie under the round caps of the two
    // slanted lines.
    p.arc(12, 14.5, 6, -0.55, kPi + 0.55);
}
void bus(Pen& p) {
    p.box(4.5, 3, 15, 15, 2.5);
    p.line({{4.5, 11}, {19.5, 11}});
    p.dot(8, 14.5, 1.2);
    p.dot(16, 14.5, 1.2);
    p.line({{7, 18}, {7, 21}});
    p.line({{17, 18}, {17, 21}});
}
void paw(Pen& p) {
    p.dot(12, 15.5, 4.5);
    p.dot(5.5, 11, 2);
    p.dot(9, 6.5, 2);
    p.dot(15, 6.5, 2);
    p.dot(18.5, 11, 2);
}
void person(Pen& p) {
    p.circle(12, 7.5, 4);
    // From pi to 2 pi the arc passes over the top, since y grows downwards; its crown at y 13.5
    // leaves a gap below the head, which ends at 11.5.
    p.arc(12, 21, 7.5, kPi, 2 * kPi);
}
void banknote(Pen& p) {
    p.box(2.5, 6, 19, 12, 1);
    p.circle(12, 12, 3);
    p.dot(6, 12, 1);
    p.dot(18, 12, 1);
}
void percent(Pen& p) {
    p.line({{18, 5}, {6, 19}});
    p.circle(7, 7, 2.5);
    p.circle(17, 17, 2.5);
}
void lamp(Pen& p) {
    p.line({{8, 4}, {16, 4}, {19, 12}, {5, 12}}, true);
    p.line({{12, 12}, {12, 19}});
    p.line({{7, 20}, {17, 20}});
}
void cup(Pen& p) {
    p.line({{4, 8}, {5, 19}, {15, 19}, {16, 8}}, true);
    p.arc(17.2, 12.5, 3, -kPi / 2, kPi / 2);
    p.line({{8, 3}, {8, 5}});
    p.line({{12, 3}, {12, 5}});
}
void bag(Pen& p) {
    p.line({{4, 8}, {20, 8}, {19, 21}, {5, 21}}, true);
    p.arc(12, 8, 4, kPi, 2 * kPi);
}
void play(Pen& p) {
    p.box(2.5, 4, 19, 16, 3);
    p.line({{10, 8.5}, {15.5, 12}, {10, 15.5}}, true);
}
void shirt(Pen& p) {
    p.line({{8.5, 3.5}, {3, 6.5}, {4.5, 11}, {7, 10}, {7, 20.5}, {17, 20.5}, {17, 10}, {19.5, 11},
            {21, 6.5}, {15.5, 3.5}, {12, 6}},
           true);
}
void card(Pen& p) {
    p.box(2.5, 5, 19, 14, 2);
    p.line({{2.5, 9.5}, {21.5, 9.5}});
    p.line({{6, 15}, {10, 15}});
}
void key(Pen& p) {
    p.circle(7.5, 12, 4.5);
    p.line({{12, 12}, {21, 12}, {21, 15.5}});
    p.line({{17.5, 12}, {17.5, 15}});
}
void coin(Pen& p) {
    p.circle(12, 12, 9);
    p.circle(12, 12, 5.5);
}
void globe(Pen& p) {
    p.circle(12, 12, 9);
    p.line({{3, 12}, {21, 12}});
    // The two meridians are shallow arcs of larger circles centred off to the opposite side: this
    // one bulges left to x 8.5, the next one right to x 15.5.
    p.arc(18.5, 12, 10, kPi * 0.73, kPi * 1.27);
    p.arc(5.5, 12, 10, -kPi * 0.27, kPi * 0.27);
}
void phone(Pen& p) {
    p.box(6.5, 2.5, 11, 19, 2.5);
    p.dot(12, 18.3, 1.1);
}
void heart(Pen& p) {
    // The lobes end where the point's lines begin: 0.8 pi on this circle is about (4.5, 11.5),
    // next to (4.6, 11.6). Moving a lobe means moving those line ends too.
    p.arc(8, 9, 4.3, kPi * 0.8, kPi * 2);
    p.arc(16, 9, 4.3, kPi, kPi * 2.2);
    p.line({{4.6, 11.6}, {12, 20}, {19.4, 11.6}});
}
void ball(Pen& p) {
    p.circle(12, 12, 9);
    p.arc(3, 12, 9, -kPi / 2.6, kPi / 2.6);
    p.arc(21, 12, 9, kPi - kPi / 2.6, kPi + kPi / 2.6);
}
void ticket(Pen& p) {
    p.line({{3, 10}, {3, 6}, {21, 6}, {21, 10}});
    // Turns through pi, so the notch bites inwards to x 19 and joins the side's ends at y 10 and
    // 14. The left notch mirrors it through angle 0.
    p.arc(21, 12, 2, kPi / 2, 3 * kPi / 2);
    p.line({{21, 14}, {21, 18}, {3, 18}, {3, 14}});
    p.arc(3, 12, 2, -kPi / 2, kPi / 2);
    p.line({{14, 7.5}, {14, 9}});
    p.line({{14, 11.2}, {14, 12.8}});
    p.line({{14, 15}, {14, 16.5}});
}
void wifi(Pen& p) {
    // The three arcs share the dot's centre and angles, which lie evenly about 1.5 pi, straight
    // up.
    p.arc(12, 19, 14, kPi * 1.27, kPi * 1.73);
    p.arc(12, 19, 9.5, kPi * 1.27, kPi * 1.73);
    p.arc(12, 19, 5, kPi * 1.27, kPi * 1.73);
    p.dot(12, 19, 1.5);
}
void house(Pen& p) {
    p.line({{2.5, 11.5}, {12, 3.5}, {21.5, 11.5}});
    p.line({{5, 9.5}, {5, 20.5}, {19, 20.5}, {19, 9.5}});
    p.line({{10, 20.5}, {10, 14.5}, {14, 14.5}, {14, 20.5}});
}
void bolt(Pen& p) {
    p.line({{13.5, 2.5}, {5.5, 13.5}, {11.5, 13.5}, {10.5, 21.5}, {18.5, 10.5}, {12.5, 10.5}},
           true);
}
void shield(Pen& p) {
    p.line({{12, 2.5}, {20, 5.5}, {20, 11}, {17.5, 17}, {12, 21.5}, {6.5, 17}, {4, 11}, {4, 5.5}},
           true);
    p.line({{8.5, 12}, {11, 14.5}, {15.5, 9.5}});
}
void pill(Pen& p) {
    // A corner radius of half the height makes the ends full semicircles.
    p.box(3, 8.5, 18, 7, 3.5);
    p.line({{12, 8.5}, {12, 15.5}});
}
void train(Pen& p) {
    p.box(5.5, 2.5, 13, 15, 3);
    p.line({{5.5, 10}, {18.5, 10}});
    p.dot(9, 13.8, 1.1);
    p.dot(15, 13.8, 1.1);
    p.line({{8.5, 17.5}, {6, 21.5}});
    p.line({{15.5, 17.5}, {18, 21.5}});
}
void gear(Pen& p) {
    p.circle(12, 12, 3);
    for (int i = 0; i < 8; ++i) {
        const double angle = i * kPi / 4;
        // Each tooth starts on the 6.5 ring drawn below and reaches out to 9.5, one every 45
        // degrees.
        const fnd::Point inner{12 + 6.5 * std::cos(angle), 12 + 6.5 * std::sin(angle)};
        const fnd::Point outer{12 + 9.5 * std::cos(angle), 12 + 9.5 * std::sin(angle)};
        p.line({inner, outer});
    }
    p.circle(12, 12, 6.5);
}
void plane(Pen& p) {
    p.line({{12, 2.5}, {13.5, 4.5}, {13.5, 9.5}, {21, 14}, {21, 15.5}, {13.5, 13}, {13.5, 18},
            {16, 20}, {16, 21.5}, {12, 20.5}, {8, 21.5}, {8, 20}, {10.5, 18}, {10.5, 13},
            {3, 15.5}, {3, 14}, {10.5, 9.5}, {10.5, 4.5}},
           true);
}
void gift(Pen& p) {
    p.box(3, 8, 18, 4.5, 1);
    p.line({{4.5, 12.5}, {4.5, 21}, {19.5, 21}, {19.5, 12.5}});
    p.line({{12, 8}, {12, 21}});
    // The loop starts at its lowest point, (9, 8), on the lid's top edge. The second loop mirrors
    // it and ends at (15, 8); its end angle is 2.5 pi rather than 0.5 pi so that the angles keep
    // increasing.
    p.arc(9, 5.5, 2.5, kPi * 0.5, kPi * 2.2);
    p.arc(15, 5.5, 2.5, kPi * 0.8, kPi * 2.5);
}
void note(Pen& p) {
    p.line({{9, 17.5}, {9, 4}, {19, 2.5}, {19, 16}});
    p.dot(6.5, 17.5, 2.8);
    p.dot(16.5, 16, 2.8);
}
void leaf(Pen& p) {
    // Two quarter circles about opposite corners meet at (4, 20) and (20, 4), forming the pointed
    // outline.
    p.arc(20, 20, 16, kPi, kPi * 1.5);
    p.arc(4, 4, 16, 0, kPi * 0.5);
    p.line({{4, 20}, {14, 10}});
}
void flame(Pen& p) {
    p.arc(12, 14.5, 6.5, -kPi * 0.1, kPi * 1.1);
    p.line({{5.6, 13.2}, {8, 8}, {10, 10.5}, {12, 2.5}, {16, 8}, {18.4, 13.2}});
}
void umbrella(Pen& p) {
    p.arc(12, 12, 9, kPi, 2 * kPi);
    p.line({{3, 12}, {21, 12}});
    p.line({{12, 12}, {12, 19}});
    // The half circle through the bottom starts at the open tip (16, 19) and ends at (12, 19), the
    // foot of the shaft.
    p.arc(14, 19, 2, 0, kPi);
}
void cross(Pen& p) {
    p.circle(12, 12, 9.5);
    p.line({{12, 7}, {12, 17}});
    p.line({{7, 12}, {17, 12}});
}

// Reference-list items refer to these keys, so renumbering an entry changes the picture those
// items show. A key entered twice would keep one entry without any error.
const std::map<int64_t, Motif>& motifs() {
    static const std::map<int64_t, Motif> table = {
        {101, briefcase}, {102, book},    {103, bank},   {104, star},     {105, chartUp},
        {106, car},       {107, basket},  {108, drop},   {109, bus},      {110, paw},
        {111, person},    {112, banknote}, {113, percent}, {114, lamp},   {115, cup},
        {116, bag},       {117, play},    {118, shirt},  {119, card},     {120, key},
        {121, coin},      {122, globe},   {123, phone},  {124, heart},    {125, ball},
        {126, ticket},    {127, wifi},    {128, house},  {129, bolt},     {130, shield},
        {131, pill},      {132, train},   {133, gear},   {134, plane},    {135, gift},
        {136, note},      {137, leaf},    {138, flame},  {139, umbrella}, {140, cross},
    };
    return table;
}

}  // namespace

// Built once on first use; the map iterates in key order, which gives the ascending order without
// a sort.
const std::vector<int64_t>& CategoryIconArtwork::numbers() {
    static const std::vector<int64_t> list = [] {
        std::vector<int64_t> out;
        for (const auto& [number, motif] : motifs()) {
            out.push_back(number);
        }
        return out;
    }();
    return list;
}

// An unknown number gives an empty function, which callers must test for, as calling it throws.
// Otherwise the painter captures just the motif's function pointer and can be copied and kept
// freely; the context is used only during the call.
CategoryIconArtwork::Painter CategoryIconArtwork::painter(int64_t number) {
    const auto found = motifs().find(number);
    if (found == motifs().end()) {
        return nullptr;
    }
    const Motif motif = found->second;
    return [motif](cg::Context& context, fnd::Size size) {
        Pen pen(context, size);
        motif(pen);
    };
}

}  // namespace orv
