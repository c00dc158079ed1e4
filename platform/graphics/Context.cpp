/*
 * Draws paths, pictures, text and layers through Cairo onto a bitmap or a PDF. Drawing calls
 * become an Op, a replayable closure, which Impl::perform paints under the current GState: mask
 * outermost, then shadow, blend mode and alpha. Cairo holds the transform, clip, path and line
 * attributes, while GState holds the rest, and the two are saved and restored in step. A picture
 * from makeImage may share the bitmap's memory, so code that changes the context takes its Cairo
 * context from Impl::canvas, which first moves drawing to a copy while such a picture lives.
 */
#include "platform/graphics/Context.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

#include <cairo-pdf.h>
#include <cairo.h>

#include "platform/graphics/ImageBitmap.h"
#include "platform/graphics/PangoText.h"

namespace cg {

// Named rather than anonymous: Context::Impl holds these types, and a class
// with linkage should not hold members of types without it.
namespace context_detail {

// Sizes beyond these are refused rather than allocated.
constexpr int kMaxPixelSide = 16384;
// 67,108,864 pixels: 8192 × 8192 just passes, while 16384 × 16384 is refused although each side is
// within its own limit.
constexpr int64_t kMaxPixels = int64_t(1) << 26;

// Offset and blur are kept in points; drawShadow turns them into device pixels and does not apply
// the current transform to them.
struct Shadow {
    fnd::Size offset;
    double blur = 0;
    Color color;
};

struct SurfaceRelease {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using SharedSurface = std::shared_ptr<cairo_surface_t>;

// Takes over the caller's reference: the surface is destroyed with the last copy of the pointer,
// so the caller must not destroy it as well.
SharedSurface share(cairo_surface_t* s) {
    return SharedSurface(s, SurfaceRelease());
}

// The part of the drawing state that Cairo does not keep in the form needed here. A copy goes onto
// `Impl::saved` at each save and layer, beside Cairo's own save or group.
struct GState {
    Color fill = Color::black();
    Color stroke = Color::black();
    double alpha = 1;
    BlendMode blend = BlendMode::Normal;
    std::optional<Shadow> shadow;
    // Coverage left by `clipToMask`, in device pixels over the whole canvas.
    SharedSurface mask;
    // A transform that flattens user space to a line or point was asked
    // for: nothing drawn shows until the state is restored.
    bool flattened = false;
};

// One drawing operation, replayable onto any Cairo context with the same
// transform: on the canvas, into a group, or onto a recording for shadows.
struct Op {
    // May run more than once for one operation, first onto the shadow's recording and then onto
    // the canvas or a group. It therefore sets its own source and path rather than relying on what
    // an earlier run left.
    std::function<void(cairo_t*)> draw;
    // Adds the area the operation covers as a path, where that is cheaper
    // than its drawing; none means the whole clip.
    std::function<void(cairo_t*)> shape;
};

// Clear and Copy map to CLEAR and SOURCE, which Cairo confines to the drawn shape, so they need no
// extra clip; the modes that do are listed in isUnbounded.
cairo_operator_t toCairo(BlendMode mode) {
    switch (mode) {
        case BlendMode::Normal:
            return CAIRO_OPERATOR_OVER;
        case BlendMode::Multiply:
            return CAIRO_OPERATOR_MULTIPLY;
        case BlendMode::Screen:
            return CAIRO_OPERATOR_SCREEN;
        case BlendMode::Overlay:
            return CAIRO_OPERATOR_OVERLAY;
        case BlendMode::Darken:
            return CAIRO_OPERATOR_DARKEN;
        case BlendMode::Lighten:
            return CAIRO_OPERATOR_LIGHTEN;
        case BlendMode::ColorDodge:
            return CAIRO_OPERATOR_COLOR_DODGE;
        case BlendMode::ColorBurn:
            return CAIRO_OPERATOR_COLOR_BURN;
        case BlendMode::SoftLight:
            return CAIRO_OPERATOR_SOFT_LIGHT;
        case BlendMode::HardLight:
            return CAIRO_OPERATOR_HARD_LIGHT;
        case BlendMode::Difference:
            return CAIRO_OPERATOR_DIFFERENCE;
        case BlendMode::Exclusion:
            return CAIRO_OPERATOR_EXCLUSION;
        case BlendMode::Hue:
            return CAIRO_OPERATOR_HSL_HUE;
        case BlendMode::Saturation:
            return CAIRO_OPERATOR_HSL_SATURATION;
        case BlendMode::Color:
            return CAIRO_OPERATOR_HSL_COLOR;
        case BlendMode::Luminosity:
            return CAIRO_OPERATOR_HSL_LUMINOSITY;
        case BlendMode::Clear:
            return CAIRO_OPERATOR_CLEAR;
        case BlendMode::Copy:
            return CAIRO_OPERATOR_SOURCE;
        case BlendMode::SourceIn:
            return CAIRO_OPERATOR_IN;
        case BlendMode::SourceOut:
            return CAIRO_OPERATOR_OUT;
        case BlendMode::SourceAtop:
            return CAIRO_OPERATOR_ATOP;
        case BlendMode::DestinationOver:
            return CAIRO_OPERATOR_DEST_OVER;
        case BlendMode::DestinationIn:
            return CAIRO_OPERATOR_DEST_IN;
        case BlendMode::DestinationOut:
            return CAIRO_OPERATOR_DEST_OUT;
        case BlendMode::DestinationAtop:
            return CAIRO_OPERATOR_DEST_ATOP;
        case BlendMode::XOR:
            return CAIRO_OPERATOR_XOR;
        case BlendMode::PlusLighter:
            return CAIRO_OPERATOR_ADD;
    }
    // Reached for a value outside the enumerators, which then blends normally.
    return CAIRO_OPERATOR_OVER;
}

// Cairo lets these operators change the destination outside the drawn
// shape; drawing confines them to it.
bool isUnbounded(BlendMode mode) {
    // With these modes a transparent source still changes what lies below. DestinationIn, for
    // instance, multiplies the destination by the source's alpha, which is 0 outside the shape and
    // would erase the rest of the canvas.
    return mode == BlendMode::SourceIn || mode == BlendMode::SourceOut ||
           mode == BlendMode::DestinationIn || mode == BlendMode::DestinationAtop;
}

// The six numbers go over in the same order: Cairo's xx, yx, xy, yy, x0, y0 are a, b, c, d, tx,
// ty.
cairo_matrix_t toCairo(const AffineTransform& t) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    return m;
}

struct PathRelease {
    void operator()(cairo_path_t* p) const { cairo_path_destroy(p); }
};
using SharedPath = std::shared_ptr<cairo_path_t>;

// Replays the path's elements, skipping the first `skip` of them.
void appendPath(cairo_t* cr, const Path& path, size_t skip = 0) {
    for (const Path::Element& e : path.elements()) {
        if (skip > 0) {
            --skip;
            continue;
        }
        switch (e.type) {
            case Path::Element::Type::MoveTo:
                cairo_move_to(cr, e.points[0].x, e.points[0].y);
                break;
            case Path::Element::Type::LineTo:
                cairo_line_to(cr, e.points[0].x, e.points[0].y);
                break;
            case Path::Element::Type::CurveTo:
                cairo_curve_to(cr, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y,
                               e.points[2].x, e.points[2].y);
                break;
            case Path::Element::Type::Close:
                cairo_close_path(cr);
                break;
        }
    }
}

// Line attributes captured when an operation is made, so that its replays
// stroke alike.
struct StrokeStyle {
    double width = 1;
    cairo_line_cap_t cap = CAIRO_LINE_CAP_BUTT;
    cairo_line_join_t join = CAIRO_LINE_JOIN_MITER;
    double miterLimit = 10;
    std::vector<double> dashes;
    double dashOffset = 0;

    static StrokeStyle of(cairo_t* cr) {
        StrokeStyle s;
        s.width = cairo_get_line_width(cr);
        s.cap = cairo_get_line_cap(cr);
        s.join = cairo_get_line_join(cr);
        s.miterLimit = cairo_get_miter_limit(cr);
        // The dash array must have its full size before Cairo copies into it; with no dashes the
        // vector stays empty.
        int count = cairo_get_dash_count(cr);
        if (count > 0) {
            s.dashes.resize(size_t(count));
            cairo_get_dash(cr, s.dashes.data(), &s.dashOffset);
        }
        return s;
    }

    static StrokeStyle of(const Path& path) {
        StrokeStyle s;
        s.width = path.lineWidth();
        // The casts here and below carry the number across unchanged, so the path's cap and join
        // enumerators must have the same values as Cairo's: butt, round, square and miter, round,
        // bevel, from 0.
        s.cap = static_cast<cairo_line_cap_t>(path.lineCapStyle());
        s.join = static_cast<cairo_line_join_t>(path.lineJoinStyle());
        s.miterLimit = path.miterLimit();
        s.dashes = path.lineDashPattern();
        s.dashOffset = path.lineDashPhase();
        return s;
    }

    void apply(cairo_t* cr) const {
        cairo_set_line_width(cr, width);
        cairo_set_line_cap(cr, cap);
        cairo_set_line_join(cr, join);
        cairo_set_miter_limit(cr, miterLimit);
        // An empty list passes a count of 0, which turns dashing off, so a solid style also clears
        // dashes set earlier on this context.
        cairo_set_dash(cr, dashes.data(), int(dashes.size()), dashOffset);
    }
};

// The current path in device pixels, exactly as Cairo holds it.
SharedPath devicePath(cairo_t* cr) {
    // Cairo hands a path out in user space, through the inverse of the current matrix. Under the
    // identity the coordinates come out as device pixels, so the copy stays right however the
    // transform changes later. The matrix is put back before returning.
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    cairo_identity_matrix(cr);
    SharedPath path(cairo_copy_path(cr), PathRelease());
    cairo_set_matrix(cr, &m);
    return path;
}

// The counterpart of devicePath: the identity matrix during the append keeps the coordinates from
// being transformed a second time.
void appendDevicePath(cairo_t* cr, const cairo_path_t* path) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    cairo_identity_matrix(cr);
    cairo_append_path(cr, path);
    cairo_set_matrix(cr, &m);
}

// A pattern colour tiles its picture, upright, from the user-space origin.
void setSource(cairo_t* cr, const Color& color) {
    if (!color.isPattern()) {
        cairo_set_source_rgba(cr, color.red(), color.green(), color.blue(), color.alpha());
        return;
    }
    const Image& image = *color.patternImage();
    bitmaps::SurfaceHandle surface = bitmaps::surfaceFor(bitmaps::uprightBitmap(image));
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface.get());
    cairo_matrix_t m;
    // A pattern matrix maps user space to pattern space, here points to pixels. At scale 2 the
    // point 10 reads pixel 20, so a tile 20 pixels wide repeats every 10 points.
    cairo_matrix_init_scale(&m, image.scale(), image.scale());
    cairo_pattern_set_matrix(pattern, &m);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    cairo_set_source(cr, pattern);
    // The context took its own reference when the source was set; this drops the creating one.
    cairo_pattern_destroy(pattern);
}

enum class Paint { Fill, Stroke };

// Fills or strokes the current path in `color`; a pattern's own alpha goes
// through a group, as a pattern has no colour to carry it.
void paintPath(cairo_t* cr, const Color& color, Paint paint) {
    // An opaque pattern takes the direct way below, which spares it the group.
    if (color.isPattern() && color.alpha() < 1) {
        // The current path is not part of what a group saves, so it is copied, cleared and added
        // again inside. The line attributes carry over into the group by themselves.
        SharedPath path(cairo_copy_path(cr), PathRelease());
        cairo_new_path(cr);
        cairo_push_group(cr);
        cairo_append_path(cr, path.get());
        setSource(cr, color);
        paint == Paint::Fill ? cairo_fill(cr) : cairo_stroke(cr);
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, color.alpha());
        return;
    }
    setSource(cr, color);
    paint == Paint::Fill ? cairo_fill(cr) : cairo_stroke(cr);
}

// Three box blurs in each direction approach a Gaussian of deviation sigma.
void blurAlpha(cairo_surface_t* surface, double sigma) {
    // Three boxes of width w have the variance (w² - 1) / 4, so w = sqrt(4σ² + 1), and the radius
    // (w - 1) / 2 is rounded to the nearest whole number. For σ = 2, w is about 4.12 and the
    // radius 2; below about 0.87 the radius is 0 and the surface stays sharp.
    int radius = int(std::floor(std::sqrt(4 * sigma * sigma + 1) / 2));
    if (radius <= 0) {
        return;
    }
    // Pending drawing has to reach the memory before the bytes are read, and mark_dirty at the end
    // tells Cairo that they were changed from outside.
    cairo_surface_flush(surface);
    uint8_t* data = cairo_image_surface_get_data(surface);
    int width = cairo_image_surface_get_width(surface);
    int height = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    // Sized for the longer direction, since rows and columns share it.
    std::vector<uint8_t> line(size_t(std::max(width, height)));
    // Blurs one row or column in place, `step` bytes apart. The values are first copied to `line`,
    // because the sum still needs originals that have already been overwritten. Outside the
    // surface counts as 0.
    auto pass = [&](uint8_t* start, int count, int step) {
        for (int i = 0; i < count; ++i) {
            line[size_t(i)] = start[size_t(i) * step];
        }
        int window = 2 * radius + 1;
        int sum = 0;
        for (int i = -radius; i <= radius; ++i) {
            sum += (i >= 0 && i < count) ? line[size_t(i)] : 0;
        }
        for (int i = 0; i < count; ++i) {
            // Adding half the window rounds to nearest. With radius 1 and the values 0, 255, 0 the
            // sum stays 255 at all three places and each becomes (255 + 1) / 3 = 85.
            start[size_t(i) * step] = uint8_t((sum + window / 2) / window);
            // The window slides by one: the value leaving on the left goes out of the sum, the one
            // entering on the right comes in, so the cost does not grow with the radius.
            int out = i - radius;
            int in = i + radius + 1;
            sum -= (out >= 0) ? line[size_t(out)] : 0;
            sum += (in < count) ? line[size_t(in)] : 0;
        }
    };
    for (int round = 0; round < 3; ++round) {
        for (int y = 0; y < height; ++y) {
            pass(data + size_t(y) * stride, width, 1);
        }
        for (int x = 0; x < width; ++x) {
            pass(data + x, height, stride);
        }
    }
    cairo_surface_mark_dirty(surface);
}

// The bitmap's first row at the bottom of `rect`, ignoring its scale and
// orientation.
void paintBitmapBottomUp(cairo_t* cr, const std::shared_ptr<const Image::Bitmap>& bitmap,
                         const fnd::Rect& rect) {
    bitmaps::SurfaceHandle surface = bitmaps::surfaceFor(bitmap);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface.get());
    cairo_matrix_t m;
    // Maps bitmap pixels to user space with y turned over. For 100 rows in a rectangle of height
    // 50 at y = 10, row 0 lands at 60 and the end of the last row at 10. It is then inverted, as a
    // pattern matrix leads from user space to the bitmap.
    cairo_matrix_init(&m, rect.size.width / bitmap->width, 0, 0, -rect.size.height / bitmap->height,
                      rect.origin.x, rect.origin.y + rect.size.height);
    cairo_matrix_invert(&m);
    cairo_pattern_set_matrix(pattern, &m);
    // Sampling past the edge repeats the edge pixels; without it the filter would mix in
    // transparency and soften the border of a scaled picture.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_set_source(cr, pattern);
    cairo_pattern_destroy(pattern);
    cairo_new_path(cr);
    cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    cairo_fill(cr);
}

// One slice of a picture with caps: `source` (pixels of the upright bitmap)
// onto `dest` (user space), each direction stretched or tiled at `scale`.
void paintSlice(cairo_t* cr, cairo_surface_t* upright, const fnd::Rect& source,
                const fnd::Rect& dest, bool tileX, bool tileY, double scale) {
    // Empty slices are normal: a cap of 0 or caps that use up the whole picture leave some of the
    // nine without area, and dividing by a zero size below must not happen.
    if (source.size.width <= 0 || source.size.height <= 0 || dest.size.width <= 0 ||
        dest.size.height <= 0) {
        return;
    }
    // A surface of its own for the slice makes padding and repeating work from the slice's edges
    // rather than reach into the neighbouring slices.
    cairo_surface_t* slice = cairo_surface_create_for_rectangle(
        upright, source.origin.x, source.origin.y, source.size.width, source.size.height);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(slice);
    // Pixels per point in each direction. Stretching 10 pixels over 40 points gives 0.25; tiling
    // keeps the picture's scale, so at scale 2 a slice of 20 pixels repeats eight times across 80
    // points.
    double sx = tileX ? scale : source.size.width / dest.size.width;
    double sy = tileY ? scale : source.size.height / dest.size.height;
    cairo_matrix_t m;
    // The translation makes the slice start at the destination's corner: with sx = 0.25 and a
    // destination starting at 5 and 40 wide, x = 45 reads 45 × 0.25 - 1.25 = 10, the slice's end.
    cairo_matrix_init(&m, sx, 0, 0, sy, -dest.origin.x * sx, -dest.origin.y * sy);
    cairo_pattern_set_matrix(pattern, &m);
    cairo_pattern_set_extend(pattern, (tileX || tileY) ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
    cairo_set_source(cr, pattern);
    cairo_new_path(cr);
    cairo_rectangle(cr, dest.origin.x, dest.origin.y, dest.size.width, dest.size.height);
    cairo_fill(cr);
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(slice);
}

// Draws the picture as a grid of three by three slices: corners keep their size while the
// rectangle has room, edges change along one direction and the middle along both.
void paintWithCaps(cairo_t* cr, const Image& image, const fnd::Rect& rect) {
    std::shared_ptr<const Image::Bitmap> upright = bitmaps::uprightBitmap(image);
    bitmaps::SurfaceHandle surface = bitmaps::surfaceFor(upright);
    const double scale = image.scale();
    const double w = upright->width, h = upright->height;
    // The left and top caps are served first: in a picture 20 pixels wide at scale 2, caps of 6
    // points on both sides take 12 pixels on the left and the remaining 8 on the right.
    const EdgeInsets& caps = image.capInsets();
    // Caps in pixels, never more than the picture has.
    double cl = std::min(caps.left * scale, w), cr2 = std::min(caps.right * scale, w - cl);
    double ct = std::min(caps.top * scale, h), cb = std::min(caps.bottom * scale, h - ct);
    // Caps in points, shrunk together when the rectangle is smaller.
    double dl = cl / scale, dr = cr2 / scale, dt = ct / scale, db = cb / scale;
    // Both caps shrink by one factor and keep their proportion: 6 and 4 points in a width of 5
    // become 3 and 2, and the middle column gets no width.
    if (dl + dr > rect.size.width && dl + dr > 0) {
        double f = rect.size.width / (dl + dr);
        dl *= f, dr *= f;
    }
    if (dt + db > rect.size.height && dt + db > 0) {
        double f = rect.size.height / (dt + db);
        dt *= f, db *= f;
    }
    const bool tile = image.resizingMode() == ImageResizingMode::Tile;
    // Sources are in pixels, destinations in points. At scale 2, a picture 60 pixels wide with
    // caps of 10 points drawn 100 points wide at x = 0 has source columns at 0, 20 and 40 and
    // destination columns at 0, 10 and 90, the middle one growing from 10 to 80 points.
    const double sx[3] = {0, cl, w - cr2}, sw[3] = {cl, w - cl - cr2, cr2};
    const double sy[3] = {0, ct, h - cb}, sh[3] = {ct, h - ct - cb, cb};
    const double x = rect.origin.x, y = rect.origin.y;
    const double dx[3] = {x, x + dl, x + rect.size.width - dr};
    const double dw[3] = {dl, rect.size.width - dl - dr, dr};
    const double dy[3] = {y, y + dt, y + rect.size.height - db};
    const double dh[3] = {dt, rect.size.height - dt - db, db};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            // Tiling applies along the direction that grows: the middle column across, the middle
            // row down. Corners are therefore not tiled.
            paintSlice(cr, surface.get(), fnd::Rect(sx[col], sy[row], sw[col], sh[row]),
                       fnd::Rect(dx[col], dy[row], dw[col], dh[row]), tile && col == 1,
                       tile && row == 1, scale);
        }
    }
}

// The picture upright in `rect`, as a picture draws itself.
void paintUpright(cairo_t* cr, const Image& image, const fnd::Rect& rect) {
    if (image.isResizable()) {
        paintWithCaps(cr, image, rect);
        return;
    }
    bitmaps::SurfaceHandle surface = bitmaps::surfaceFor(image.bitmap());
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface.get());
    cairo_matrix_t toShown = bitmaps::orientationMatrix(image);
    cairo_matrix_t toUser;
    // Takes pixels of the picture as shown, after orientation, to the rectangle; the sizes must be
    // the oriented ones, as a quarter turn swaps width and height.
    cairo_matrix_init(&toUser, rect.size.width / bitmaps::orientedPixelWidth(image), 0, 0,
                      rect.size.height / bitmaps::orientedPixelHeight(image), rect.origin.x,
                      rect.origin.y);
    cairo_matrix_t m;
    // Cairo applies the first factor first: bitmap to shown pixels, then shown pixels to user
    // space. The product is inverted for use as a pattern matrix.
    cairo_matrix_multiply(&m, &toShown, &toUser);
    cairo_matrix_invert(&m);
    cairo_pattern_set_matrix(pattern, &m);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_set_source(cr, pattern);
    cairo_pattern_destroy(pattern);
    cairo_new_path(cr);
    cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    cairo_fill(cr);
}

// Rejects sizes of zero and values that are not finite, for which the picture matrices could not
// be inverted. Negative sizes pass.
bool usable(const fnd::Rect& r) {
    return r.size.width != 0 && r.size.height != 0 && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height) && std::isfinite(r.origin.x) && std::isfinite(r.origin.y);
}

// Cairo calls this as PDF output is produced. The closure is `Impl::pdfBytes`, whose address was
// given at creation, so the Impl must stay where it is while the surface lives.
cairo_status_t appendPDFBytes(void* closure, const unsigned char* bytes, unsigned int length) {
    static_cast<fnd::Data*>(closure)->append(bytes, length);
    return CAIRO_STATUS_SUCCESS;
}

struct LayoutRelease {
    void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};
using SharedLayout = std::shared_ptr<PangoLayout>;

}  // namespace context_detail

using namespace context_detail;

// ---------------------------------------------------------------- state

struct Context::Impl {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    // A bitmap context's memory, which its surface draws into.
    std::shared_ptr<Image::Bitmap> pixels;
    // The last picture made of the bitmap without a copy: while it lives,
    // the next change to the context first moves drawing to a copy.
    std::weak_ptr<const Image::Bitmap> shown;
    // The clips made outside any save or layer, replayed when drawing moves
    // to new memory (cairo cannot hand them over).
    std::vector<std::function<void(cairo_t*)>> outerClips;
    bool pdf = false;
    bool opaque = false;
    // Set by finishPDF, or when drawOnCopy fails to get new memory; operations that arrive
    // afterwards are dropped by perform.
    bool finished = false;
    fnd::Size size;
    double scale = 1;
    // Whole pixels for a bitmap and rounded-up points for a PDF; they bound shadows and size the
    // masks.
    int deviceWidth = 0;
    int deviceHeight = 0;
    fnd::Data pdfBytes;
    // Counts a page that drawing began by itself as well as those begun by beginPDFPage.
    int pagesBegun = 0;
    GState state;
    // Has an entry for each open save and each open layer, in the order they were opened.
    std::vector<GState> saved;
    std::vector<size_t> layers;  // depth of `saved` at each open transparency layer

    ~Impl() {
        if (cr) {
            cairo_destroy(cr);
        }
        if (surface) {
            // Finishing can still write through appendPDFBytes, so it happens here, while
            // `pdfBytes` exists; members are destroyed after this body.
            if (pdf && !finished) {
                cairo_surface_finish(surface);
            }
            cairo_surface_destroy(surface);
        }
    }

    // Starts drawing afresh on the present surface, for a new context and for each PDF page. Open
    // saves, layers and recorded clips belong to the Cairo context that is dropped, so they are
    // forgotten with it.
    void startCairo() {
        if (cr) {
            cairo_destroy(cr);
        }
        cr = cairo_create(surface);
        // From here on one user unit is a point: at scale 2 it covers two pixels. The recorded
        // clips and masks work in pixels, below this scale.
        cairo_scale(cr, scale, scale);
        // Cairo's own default width is 2.
        cairo_set_line_width(cr, 1);
        state = GState();
        saved.clear();
        layers.clear();
        outerClips.clear();
    }

    // The Cairo context, for any use that may change the pixels or the
    // drawing state.
    cairo_t* canvas() {
        // The weak pointer expires when the last picture sharing the memory is gone, and then
        // drawing goes on in place without a copy.
        if (!shown.expired()) {
            drawOnCopy();
        }
        return cr;
    }

    // Whether the drawing state could be remade on new memory: no save or
    // transparency layer is open (cairo keeps those out of reach).
    bool canMoveDrawing() const { return !pdf && pixels && saved.empty() && layers.empty(); }

    // Records a clip made at the outermost level so that `drawOnCopy` can
    // remake it.
    void noteClip(std::function<void(cairo_t*)> clip) {
        // A clip made inside a save or layer ends with it, and memory is not shared while one is
        // open, so such a clip need not be remade.
        if (saved.empty() && layers.empty()) {
            outerClips.push_back(std::move(clip));
        }
    }

    void drawOnCopy();
    void perform(const Op& op);
    void paintBody(const Op& op);
    void drawShadow(const Op& op);
    void add(const Op& op) { perform(op); }
    // Draws laid-out text with its top left at `origin`.
    void showLaid(std::shared_ptr<const PreparedText::Laid> laid, fnd::Point origin);
};

void Context::Impl::perform(const Op& op) {
    // A flattened transform is part of GState, so restoring an earlier state lets drawing show
    // again.
    if (finished || state.flattened) {
        return;
    }
    canvas();
    // Drawing before the first beginPDFPage opens a page of its own. The count makes a later
    // beginPDFPage finish that page rather than resize it.
    if (pdf && pagesBegun == 0) {
        pagesBegun = 1;
    }
    if (!state.mask) {
        paintBody(op);
        return;
    }
    // Under a mask the operation is drawn onto a copy of what is there,
    // and the copy replaces the destination in proportion to the mask.
    cairo_surface_t* target = cairo_get_group_target(cr);
    // The target is read before the group is pushed, as afterwards the same call would name the
    // new group.
    cairo_save(cr);
    cairo_push_group(cr);
    bool copied = false;
    // Starting from the present pixels lets blend modes inside the group see what they blend with.
    // A PDF has no pixels to copy, so there the group starts empty.
    if (!pdf) {
        cairo_save(cr);
        cairo_identity_matrix(cr);
        cairo_set_source_surface(cr, target, 0, 0);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_restore(cr);
        copied = true;
    }
    paintBody(op);
    cairo_pop_group_to_source(cr);
    // The mask covers the canvas in device pixels, so it is laid on without the user transform.
    cairo_identity_matrix(cr);
    // SOURCE under a mask mixes old and new: with coverage 0.25, a destination of 0.8 and a result
    // of 0.4 give 0.4 × 0.25 + 0.8 × 0.75 = 0.7. OVER suits the PDF's group, which holds the
    // operation alone.
    cairo_set_operator(cr, copied ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER);
    cairo_mask_surface(cr, state.mask.get(), 0, 0);
    cairo_restore(cr);
}

// Paints one operation with its shadow below it. The shadow comes first and separately, so the
// operation's own pixels cover it.
void Context::Impl::paintBody(const Op& op) {
    if (state.shadow) {
        drawShadow(op);
    }
    const bool unbounded = isUnbounded(state.blend);
    // Full alpha with a bounded mode needs no group: the blend operator acts directly on what the
    // operation draws.
    if (state.alpha >= 1 && !unbounded) {
        cairo_set_operator(cr, toCairo(state.blend));
        op.draw(cr);
        // The rest of the code expects OVER and an empty path between operations.
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_new_path(cr);
        return;
    }
    cairo_save(cr);
    // The clip holds an unbounded operator to the operation's area. Text and layers give no shape
    // and so affect the whole current clip. The surrounding save takes the clip away again.
    if (unbounded && op.shape) {
        cairo_new_path(cr);
        op.shape(cr);
        cairo_clip(cr);
    }
    cairo_push_group(cr);
    // Inside the group parts are joined normally, and the blend mode and alpha act once on the
    // result. Two overlapping glyphs at alpha 0.5 thus stay at 0.5 where they meet instead of
    // reaching 0.75.
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    op.draw(cr);
    cairo_pop_group_to_source(cr);
    cairo_set_operator(cr, toCairo(state.blend));
    cairo_paint_with_alpha(cr, std::clamp(state.alpha, 0.0, 1.0));
    cairo_restore(cr);
    cairo_new_path(cr);
}

// Replays the operation to find its ink, turns that into a coverage surface, blurs it and paints
// it in the shadow's colour at the offset. Colours of the operation do not matter here, its alpha
// does.
void Context::Impl::drawShadow(const Op& op) {
    const Shadow& shadow = *state.shadow;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // Where the operation puts ink, in device pixels.
    cairo_surface_t* recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
    cairo_t* rcr = cairo_create(recording);
    // The operation's path is in user space, so the recording needs the same matrix for its ink to
    // fall on the same device pixels.
    cairo_set_matrix(rcr, &m);
    op.draw(rcr);
    cairo_destroy(rcr);
    double x, y, w, h;
    cairo_recording_surface_ink_extents(recording, &x, &y, &w, &h);
    const double device = pdf ? 1 : scale;
    // The deviation is half the blur in device pixels: a blur of 4 at scale 2 gives 4.
    const double sigma = shadow.blur / 2 * device;
    // Three box passes spread ink by three radii, which stays within this margin: σ = 4 has the
    // radius 4, a reach of 12 and a margin of 13.
    const int margin = int(std::ceil(3 * sigma)) + 1;
    const double ox = shadow.offset.width * device, oy = shadow.offset.height * device;
    // Only the part that can land on the canvas.
    double x0 = std::max(std::floor(x) - margin, -ox - margin);
    // The canvas is shifted back by the offset to be compared with the ink. Along x, with an
    // offset of 20 pixels, a margin of 13 and a canvas 200 wide, columns from -33 to 193 are kept;
    // the blur can bring ink from the margin into view.
    double y0 = std::max(std::floor(y) - margin, -oy - margin);
    double x1 = std::min(std::ceil(x + w) + margin, deviceWidth - ox + margin);
    double y1 = std::min(std::ceil(y + h) + margin, deviceHeight - oy + margin);
    // Without ink, or with the shadow wholly off the canvas, there is nothing to allocate or blur.
    if (w <= 0 || h <= 0 || x1 <= x0 || y1 <= y0) {
        cairo_surface_destroy(recording);
        return;
    }
    cairo_surface_t* alpha =
        cairo_image_surface_create(CAIRO_FORMAT_A8, int(x1 - x0), int(y1 - y0));
    cairo_t* acr = cairo_create(alpha);
    // Moves the kept part to the surface's corner; the A8 format takes the alpha and drops the
    // colour.
    cairo_set_source_surface(acr, recording, -x0, -y0);
    cairo_paint(acr);
    cairo_destroy(acr);
    cairo_surface_destroy(recording);
    blurAlpha(alpha, sigma);

    cairo_save(cr);
    cairo_identity_matrix(cr);
    const Color& c = shadow.color;
    cairo_set_source_rgba(cr, c.red(), c.green(), c.blue(),
                          c.alpha() * std::clamp(state.alpha, 0.0, 1.0));
    // An unbounded mode would let the shadow erase the canvas around it, so the shadow is then
    // painted normally.
    cairo_set_operator(cr, isUnbounded(state.blend) ? CAIRO_OPERATOR_OVER : toCairo(state.blend));
    // Adding the offset to the kept part's corner puts the blurred coverage in its final place.
    cairo_mask_surface(cr, alpha, x0 + ox, y0 + oy);
    cairo_restore(cr);
    cairo_surface_destroy(alpha);
}

namespace {

// Cairo tells user data apart by the key's address; its content is not used.
const cairo_user_data_key_t kPixelsKey{};

void releasePixels(void* p) {
    delete static_cast<PixelStore*>(p);
}

// A surface drawing into `pixels`, which it keeps alive for as long as Cairo
// holds it.
cairo_surface_t* surfaceOver(Image::Bitmap& pixels, bool opaque) {
    cairo_surface_t* s = cairo_image_surface_create_for_data(
        pixels.data.data(), opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, pixels.width,
        pixels.height, pixels.stride);
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        // Holds a second handle on the memory, deleted by releasePixels when Cairo lets the
        // surface go. The surface can therefore outlast the Bitmap it was made from.
        cairo_surface_set_user_data(s, &kPixelsKey, new PixelStore(pixels.data), releasePixels);
    }
    return s;
}

}  // namespace

// A picture made without a copy still shows the memory: drawing moves to a
// copy of it, with the same transform, clips, line attributes and path, and
// the picture keeps the memory it was made of.
void Context::Impl::drawOnCopy() {
    // The new memory is shown by no picture yet, so later calls of canvas() draw on it in place
    // until makeImage shares it again.
    shown.reset();
    cairo_surface_flush(surface);
    auto copy = Image::Bitmap::allocateUncleared(pixels->width, pixels->height);
    cairo_surface_t* fresh = copy ? surfaceOver(*copy, opaque) : nullptr;
    if (!fresh || cairo_surface_status(fresh) != CAIRO_STATUS_SUCCESS) {
        // Drawing on would change the picture: it stops instead.
        if (fresh) {
            cairo_surface_destroy(fresh);
        }
        finished = true;
        return;
    }
    // Copies the whole store at once, which relies on both bitmaps having the same layout for the
    // same width and height. Cairo is then told that the bytes changed.
    std::memcpy(copy->data.data(), pixels->data.data(), pixels->data.size());
    cairo_surface_mark_dirty(fresh);
    cairo_t* next = cairo_create(fresh);
    // Clips come before the path, since replaying one clears the current path. They are in device
    // pixels and so do not depend on the matrix set afterwards.
    for (const auto& clip : outerClips) {
        clip(next);
    }
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    cairo_set_matrix(next, &m);
    StrokeStyle::of(cr).apply(next);
    cairo_set_fill_rule(next, cairo_get_fill_rule(cr));
    cairo_set_operator(next, cairo_get_operator(cr));
    cairo_set_tolerance(next, cairo_get_tolerance(cr));
    cairo_set_antialias(next, cairo_get_antialias(cr));
    // Read from the old context before it is destroyed below, and carried over in device pixels,
    // so a path begun before the picture was made can be continued.
    SharedPath path = devicePath(cr);
    appendDevicePath(next, path.get());
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    cr = next;
    surface = fresh;
    pixels = std::move(copy);
}

// ---------------------------------------------------------------- making

Context::Context(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Context::~Context() = default;

std::shared_ptr<Context> Context::createBitmap(fnd::Size size, double scale, bool opaque) {
    // The negated comparisons also refuse NaN, for which a plain `<= 0` would be false.
    if (!(size.width > 0) || !(size.height > 0) || !(scale > 0) || !std::isfinite(size.width) ||
        !std::isfinite(size.height) || !std::isfinite(scale)) {
        return nullptr;
    }
    // Part of a pixel counts as a whole one, but the small allowance absorbs rounding: a product
    // of 300.0000000001 gives 300, while 100.5 gives 101.
    double w = std::ceil(size.width * scale - 1e-6);
    double h = std::ceil(size.height * scale - 1e-6);
    if (w > kMaxPixelSide || h > kMaxPixelSide || w * h > double(kMaxPixels)) {
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    // Cleared memory, from the pool when a buffer of the size was freed lately.
    impl->pixels = Image::Bitmap::allocate(int(w), int(h));
    if (!impl->pixels) {
        return nullptr;
    }
    impl->surface = surfaceOver(*impl->pixels, opaque);
    // On failure the Impl's destructor releases what was made so far.
    if (cairo_surface_status(impl->surface) != CAIRO_STATUS_SUCCESS) {
        return nullptr;
    }
    impl->opaque = opaque;
    impl->size = size;
    impl->scale = scale;
    impl->deviceWidth = int(w);
    impl->deviceHeight = int(h);
    impl->startCairo();
    return std::shared_ptr<Context>(new Context(std::move(impl)));
}

// Gives a view of the surface's memory as it is at this moment. If a later change makes drawOnCopy
// swap the surface, the pointer no longer names what is being drawn on, so it is to be fetched
// anew after drawing. A PDF yields the default value.
Context::PixelRows Context::pixelRows() const {
    PixelRows rows;
    if (impl_->pdf || !impl_->surface) {
        return rows;
    }
    cairo_surface_flush(impl_->surface);
    rows.data = cairo_image_surface_get_data(impl_->surface);
    rows.width = cairo_image_surface_get_width(impl_->surface);
    rows.height = cairo_image_surface_get_height(impl_->surface);
    rows.stride = cairo_image_surface_get_stride(impl_->surface);
    return rows;
}

// A PDF is measured in points with scale 1, and its bytes collect in `pdfBytes` as Cairo writes
// them.
std::shared_ptr<Context> Context::createPDF(fnd::Size pageSize) {
    if (!(pageSize.width > 0) || !(pageSize.height > 0)) {
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->pdf = true;
    impl->surface = cairo_pdf_surface_create_for_stream(appendPDFBytes, &impl->pdfBytes,
                                                        pageSize.width, pageSize.height);
    if (cairo_surface_status(impl->surface) != CAIRO_STATUS_SUCCESS) {
        return nullptr;
    }
    impl->size = pageSize;
    impl->scale = 1;
    impl->deviceWidth = int(std::ceil(pageSize.width));
    impl->deviceHeight = int(std::ceil(pageSize.height));
    impl->startCairo();
    return std::shared_ptr<Context>(new Context(std::move(impl)));
}

bool Context::isPDF() const {
    return impl_->pdf;
}

bool Context::isOpaque() const {
    return impl_->opaque;
}

fnd::Size Context::size() const {
    return impl_->size;
}

double Context::scale() const {
    return impl_->scale;
}

// Takes one of three ways: the same bitmap again if nothing changed, a copy if a save or layer is
// open, or else the context's own memory, to be copied when the next change comes. A picture that
// is dropped before then costs no copy.
std::shared_ptr<Image> Context::makeImage() const {
    if (impl_->pdf) {
        return nullptr;
    }
    if (auto same = impl_->shown.lock()) {
        // Nothing was drawn since that picture was made.
        return std::make_shared<Image>(std::move(same), impl_->scale, ImageOrientation::Up);
    }
    if (!impl_->canMoveDrawing()) {
        // With a save or layer open the drawing could not move later: a copy.
        auto bitmap = Image::Bitmap::fromSurface(impl_->surface);
        if (!bitmap) {
            return nullptr;
        }
        return std::make_shared<Image>(std::move(bitmap), impl_->scale, ImageOrientation::Up);
    }
    // The picture shares the context's memory until the context changes
    // again (`Impl::canvas`).
    cairo_surface_flush(impl_->surface);
    const Image::Bitmap& pixels = *impl_->pixels;
    auto picture = std::make_shared<Image::Bitmap>();
    picture->width = pixels.width;
    picture->height = pixels.height;
    picture->stride = pixels.stride;
    picture->data = pixels.data;
    if (impl_->opaque) {
        // The unused byte of an opaque surface is undefined: make it opaque.
        // Cairo never reads it.
        auto* words = reinterpret_cast<uint32_t*>(picture->data.data());
        // Counts words over the whole store, including what pads the rows; each word is a pixel
        // with its top byte as alpha.
        const size_t count = picture->data.size() / sizeof(uint32_t);
        for (size_t i = 0; i < count; ++i) {
            words[i] |= 0xFF000000u;
        }
        // The bytes were written past Cairo, after the flush above brought them up to date.
        cairo_surface_mark_dirty(impl_->surface);
        picture->opaque = true;
    } else {
        // A bitmap with alpha may still be opaque throughout, which has to be found from its
        // pixels.
        picture->opaque = picture->scanOpaque();
    }
    // Remembered weakly, so the context does not keep the picture alive and canvas() can tell when
    // a copy has become needless.
    impl_->shown = picture;
    return std::make_shared<Image>(std::move(picture), impl_->scale, ImageOrientation::Up);
}

fnd::Data Context::pngData() const {
    auto image = makeImage();
    return image ? image->pngData() : fnd::Data();
}

// Ends the page in progress, if there is one, and starts the next with a fresh drawing state.
// Calls on a bitmap, after finishPDF or with a size that is not positive are ignored.
void Context::beginPDFPage(fnd::Size pageSize) {
    if (!impl_->pdf || impl_->finished || !(pageSize.width > 0) || !(pageSize.height > 0)) {
        return;
    }
    if (impl_->pagesBegun > 0) {
        cairo_show_page(impl_->canvas());
    }
    // Cairo takes a page's size before anything is drawn on it, hence after the previous page is
    // shown and before the new context is made.
    cairo_pdf_surface_set_size(impl_->surface, pageSize.width, pageSize.height);
    impl_->size = pageSize;
    impl_->deviceWidth = int(std::ceil(pageSize.width));
    impl_->deviceHeight = int(std::ceil(pageSize.height));
    impl_->startCairo();
    ++impl_->pagesBegun;
}

fnd::Data Context::finishPDF() {
    if (!impl_->pdf) {
        return {};
    }
    // A repeated call skips the finish and returns the same bytes.
    if (!impl_->finished) {
        cairo_surface_finish(impl_->surface);
        impl_->finished = true;
    }
    return impl_->pdfBytes;
}

// ---------------------------------------------------------------- state

void Context::saveGState() {
    // GState and Cairo's state are pushed together. canvas() may move drawing to new memory first,
    // so the Cairo save falls on the context that is used from then on.
    impl_->saved.push_back(impl_->state);
    cairo_save(impl_->canvas());
}

void Context::restoreGState() {
    // Saves made before the innermost layer began are out of reach until it ends; popping one here
    // would part GState from Cairo's groups. A call with nothing to restore is ignored.
    size_t floor = impl_->layers.empty() ? 0 : impl_->layers.back();
    if (impl_->saved.size() <= floor) {
        return;
    }
    impl_->state = impl_->saved.back();
    impl_->saved.pop_back();
    cairo_restore(impl_->canvas());
}

void Context::translateCTM(double tx, double ty) {
    cairo_translate(impl_->canvas(), tx, ty);
}

void Context::scaleCTM(double sx, double sy) {
    if (sx == 0 || sy == 0 || !std::isfinite(sx) || !std::isfinite(sy)) {
        // Cairo cannot hold a singular transform; what it would draw has no
        // area anyway.
        impl_->state.flattened = true;
        return;
    }
    cairo_scale(impl_->canvas(), sx, sy);
}

void Context::rotateCTM(double angle) {
    cairo_rotate(impl_->canvas(), angle);
}

void Context::concatCTM(const AffineTransform& transform) {
    // A scale of (1, 0), for example, has the determinant 0. Later transforms still reach Cairo,
    // but nothing shows until a state from before is restored.
    if (!transform.isInvertible()) {
        impl_->state.flattened = true;
        return;
    }
    cairo_matrix_t m = toCairo(transform);
    cairo_transform(impl_->canvas(), &m);
}

AffineTransform Context::getCTM() const {
    cairo_matrix_t m;
    cairo_get_matrix(impl_->canvas(), &m);
    cairo_matrix_t toPoints;
    // Cairo's matrix ends in pixels and so includes the context's scale, which is divided out: at
    // scale 2 a translation by 10 is held as 20 and reported as 10.
    cairo_matrix_init_scale(&toPoints, 1 / impl_->scale, 1 / impl_->scale);
    cairo_matrix_t out;
    cairo_matrix_multiply(&out, &m, &toPoints);
    return {out.xx, out.yx, out.xy, out.yy, out.x0, out.y0};
}

void Context::setFillColor(const Color& color) {
    impl_->state.fill = color;
}

void Context::setStrokeColor(const Color& color) {
    impl_->state.stroke = color;
}

void Context::setLineWidth(double width) {
    cairo_set_line_width(impl_->canvas(), std::max(0.0, width));
}

void Context::setLineCap(LineCap cap) {
    cairo_set_line_cap(impl_->canvas(), static_cast<cairo_line_cap_t>(cap));
}

void Context::setLineJoin(LineJoin join) {
    cairo_set_line_join(impl_->canvas(), static_cast<cairo_line_join_t>(join));
}

void Context::setMiterLimit(double limit) {
    cairo_set_miter_limit(impl_->canvas(), limit);
}

void Context::setLineDash(double phase, std::vector<double> lengths) {
    // A pattern of zeros or negatives would put Cairo in an error state.
    bool valid = !lengths.empty();
    double total = 0;
    // Zero lengths are allowed as long as the total is positive. An unusable pattern switches to
    // solid lines, as an error in Cairo would stop the context for good.
    for (double l : lengths) {
        valid = valid && l >= 0;
        total += l;
    }
    if (!valid || total <= 0) {
        cairo_set_dash(impl_->canvas(), nullptr, 0, 0);
        return;
    }
    cairo_set_dash(impl_->canvas(), lengths.data(), int(lengths.size()), phase);
}

void Context::setAlpha(double alpha) {
    impl_->state.alpha = std::clamp(alpha, 0.0, 1.0);
}

void Context::setBlendMode(BlendMode mode) {
    impl_->state.blend = mode;
}

void Context::setShadow(fnd::Size offset, double blur, std::optional<Color> color) {
    Color c = color.value_or(Color(0, 0, 0, 1.0 / 3));
    // An invisible colour, or a pattern, which has no single colour to paint the coverage in,
    // removes the shadow.
    if (c.alpha() <= 0 || c.isPattern()) {
        impl_->state.shadow.reset();
        return;
    }
    impl_->state.shadow = Shadow{offset, std::max(0.0, blur), c};
}

void Context::clearShadow() {
    impl_->state.shadow.reset();
}

// ---------------------------------------------------------------- the current path

void Context::beginPath() {
    cairo_new_path(impl_->canvas());
}

void Context::moveToPoint(double x, double y) {
    cairo_move_to(impl_->canvas(), x, y);
}

void Context::addLineToPoint(double x, double y) {
    cairo_line_to(impl_->canvas(), x, y);
}

void Context::addCurveToPoint(double cp1x, double cp1y, double cp2x, double cp2y, double x,
                              double y) {
    cairo_curve_to(impl_->canvas(), cp1x, cp1y, cp2x, cp2y, x, y);
}

namespace {

// A Path continuing from the context's current point, so that the
// platform's rules for joining arcs apply.
Path continuingPath(cairo_t* cr) {
    // Without a current point the path stays empty, and the arc then begins with a move of its
    // own.
    Path path;
    if (cairo_has_current_point(cr)) {
        double x, y;
        cairo_get_current_point(cr, &x, &y);
        path.moveTo({x, y});
    }
    return path;
}

// Adds `path`, made by `continuingPath`, to the context's current path.
void appendContinuation(cairo_t* cr, const Path& path) {
    // The first move only stood for the current point.
    appendPath(cr, path, cairo_has_current_point(cr) ? 1 : 0);
}

}  // namespace

void Context::addArc(double x, double y, double radius, double startAngle, double endAngle,
                     bool clockwise) {
    // The arc is built by Path, which adds the joining line, and its elements are then replayed
    // onto Cairo. Nothing is appended in between, so both helpers see the same current point.
    Path path = continuingPath(impl_->canvas());
    path.addArc({x, y}, radius, startAngle, endAngle, clockwise);
    appendContinuation(impl_->canvas(), path);
}

void Context::addArcToPoint(double x1, double y1, double x2, double y2, double radius) {
    Path path = continuingPath(impl_->canvas());
    path.addArcToPoint({x1, y1}, {x2, y2}, radius);
    appendContinuation(impl_->canvas(), path);
}

void Context::addRect(const fnd::Rect& rect) {
    appendPath(impl_->canvas(), Path::rect(rect));
}

void Context::addEllipseInRect(const fnd::Rect& rect) {
    appendPath(impl_->canvas(), Path::oval(rect));
}

void Context::addPath(const Path& path) {
    appendPath(impl_->canvas(), path);
}

void Context::closePath() {
    cairo_close_path(impl_->canvas());
}

bool Context::isPathEmpty() const {
    // The copy is made to count its elements: a lone move already makes the path count as not
    // empty.
    cairo_path_t* path = cairo_copy_path(impl_->canvas());
    bool empty = path->num_data == 0;
    cairo_path_destroy(path);
    return empty;
}

namespace {

// Copies the current path into the operation, so the caller may clear it afterwards. The copy is
// in user space: a replay has to run under the transform in force now. The shape needs the same
// rule, or its clip would cover holes of an even-odd fill.
Op fillOp(cairo_t* cr, const Color& color, cairo_fill_rule_t rule) {
    SharedPath path(cairo_copy_path(cr), PathRelease());
    auto addShape = [path](cairo_t* c) { cairo_append_path(c, path.get()); };
    return {[path, color, rule](cairo_t* c) {
                cairo_new_path(c);
                cairo_append_path(c, path.get());
                cairo_set_fill_rule(c, rule);
                paintPath(c, color, Paint::Fill);
            },
            [addShape, rule](cairo_t* c) {
                cairo_set_fill_rule(c, rule);
                addShape(c);
            }};
}

// As fillOp, with the line style captured too, since the recording used for a shadow starts with
// Cairo's defaults.
Op strokeOp(cairo_t* cr, const Color& color, const StrokeStyle& style) {
    SharedPath path(cairo_copy_path(cr), PathRelease());
    return {[path, color, style](cairo_t* c) {
                cairo_new_path(c);
                cairo_append_path(c, path.get());
                style.apply(c);
                paintPath(c, color, Paint::Stroke);
            },
            [path, style](cairo_t* c) {
                // The stroke's bounding box stands for its area.
                cairo_append_path(c, path.get());
                style.apply(c);
                double x0, y0, x1, y1;
                // Measured with the style set just before, so width, caps and joins count. The box
                // can be larger than the stroke, and an unbounded blend mode then acts on the
                // whole of it.
                cairo_stroke_extents(c, &x0, &y0, &x1, &y1);
                cairo_new_path(c);
                cairo_rectangle(c, x0, y0, x1 - x0, y1 - y0);
            }};
}

}  // namespace

void Context::fillPath() {
    impl_->add(fillOp(impl_->canvas(), impl_->state.fill, CAIRO_FILL_RULE_WINDING));
    // Painting uses up the current path, as drawPath has to allow for.
    cairo_new_path(impl_->canvas());
}

void Context::eoFillPath() {
    impl_->add(fillOp(impl_->canvas(), impl_->state.fill, CAIRO_FILL_RULE_EVEN_ODD));
    cairo_new_path(impl_->canvas());
}

void Context::strokePath() {
    impl_->add(strokeOp(impl_->canvas(), impl_->state.stroke, StrokeStyle::of(impl_->canvas())));
    cairo_new_path(impl_->canvas());
}

void Context::drawPath(PathDrawingMode mode) {
    // Kept because filling clears the path: the two combined modes put it back and stroke it over
    // the fill. The single modes return before that.
    SharedPath path(cairo_copy_path(impl_->canvas()), PathRelease());
    switch (mode) {
        case PathDrawingMode::Fill:
            fillPath();
            return;
        case PathDrawingMode::EOFill:
            eoFillPath();
            return;
        case PathDrawingMode::Stroke:
            strokePath();
            return;
        case PathDrawingMode::FillStroke:
            fillPath();
            break;
        case PathDrawingMode::EOFillStroke:
            eoFillPath();
            break;
    }
    cairo_append_path(impl_->canvas(), path.get());
    strokePath();
}

namespace {

// Clips to the current path by `rule`, consuming the path, and keeps the
// clip to remake it should drawing move to new memory.
void clipToCurrentPath(Context::Impl& impl, cairo_fill_rule_t rule) {
    cairo_t* cr = impl.canvas();
    // Recorded in device pixels before cairo_clip consumes the path. Successive clips narrow one
    // another, so replaying the records in order gives the same region.
    if (impl.canMoveDrawing()) {
        SharedPath path = devicePath(cr);
        impl.noteClip([path, rule](cairo_t* c) {
            cairo_new_path(c);
            appendDevicePath(c, path.get());
            cairo_set_fill_rule(c, rule);
            cairo_clip(c);
            cairo_set_fill_rule(c, CAIRO_FILL_RULE_WINDING);
        });
    }
    cairo_set_fill_rule(cr, rule);
    cairo_clip(cr);
    // Winding is the resting value; an even-odd rule left behind would reach later code that does
    // not set its own.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
}

}  // namespace

void Context::clip() {
    clipToCurrentPath(*impl_, CAIRO_FILL_RULE_WINDING);
}

void Context::eoClip() {
    clipToCurrentPath(*impl_, CAIRO_FILL_RULE_EVEN_ODD);
}

// ---------------------------------------------------------------- shapes and paths

namespace {

// Draws `shape` without touching the context's current path.
void fillShape(Context::Impl& impl, const Path& shape, const Color& color, cairo_fill_rule_t rule) {
    cairo_t* cr = impl.cr;
    SharedPath kept(cairo_copy_path(cr), PathRelease());
    cairo_new_path(cr);
    appendPath(cr, shape);
    impl.add(fillOp(cr, color, rule));
    cairo_new_path(cr);
    cairo_append_path(cr, kept.get());
}

void strokeShape(Context::Impl& impl, const Path& shape, const Color& color,
                 const StrokeStyle& style) {
    cairo_t* cr = impl.cr;
    SharedPath kept(cairo_copy_path(cr), PathRelease());
    cairo_new_path(cr);
    appendPath(cr, shape);
    impl.add(strokeOp(cr, color, style));
    cairo_new_path(cr);
    cairo_append_path(cr, kept.get());
}

cairo_fill_rule_t fillRuleOf(const Path& path) {
    return path.usesEvenOddFillRule() ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING;
}

}  // namespace

void Context::fillRect(const fnd::Rect& rect) {
    fillShape(*impl_, Path::rect(rect), impl_->state.fill, CAIRO_FILL_RULE_WINDING);
}

void Context::strokeRect(const fnd::Rect& rect) {
    strokeShape(*impl_, Path::rect(rect), impl_->state.stroke, StrokeStyle::of(impl_->canvas()));
}

void Context::clearRect(const fnd::Rect& rect) {
    // Blend mode, alpha and shadow are set aside for the one operation. The mask stays in force,
    // so clearing is limited by it, and the black is irrelevant because CLEAR ignores the source.
    GState kept = impl_->state;
    impl_->state.blend = BlendMode::Clear;
    impl_->state.alpha = 1;
    impl_->state.shadow.reset();
    fillShape(*impl_, Path::rect(rect), Color::black(), CAIRO_FILL_RULE_WINDING);
    impl_->state = kept;
}

void Context::fillEllipseInRect(const fnd::Rect& rect) {
    fillShape(*impl_, Path::oval(rect), impl_->state.fill, CAIRO_FILL_RULE_WINDING);
}

void Context::strokeEllipseInRect(const fnd::Rect& rect) {
    strokeShape(*impl_, Path::oval(rect), impl_->state.stroke, StrokeStyle::of(impl_->canvas()));
}

void Context::fill(const Path& path) {
    fillShape(*impl_, path, impl_->state.fill, fillRuleOf(path));
}

void Context::stroke(const Path& path) {
    strokeShape(*impl_, path, impl_->state.stroke, StrokeStyle::of(path));
}

void Context::fill(const Path& path, BlendMode mode, double alpha) {
    // The mode and alpha hold for this one path; the restore brings back the caller's.
    saveGState();
    setBlendMode(mode);
    setAlpha(alpha);
    fill(path);
    restoreGState();
}

void Context::stroke(const Path& path, BlendMode mode, double alpha) {
    saveGState();
    setBlendMode(mode);
    setAlpha(alpha);
    stroke(path);
    restoreGState();
}

void Context::addClip(const Path& path) {
    cairo_t* cr = impl_->canvas();
    // The context's current path is discarded here, unlike by a fill of a given path, as Cairo
    // clips to its current path.
    cairo_new_path(cr);
    appendPath(cr, path);
    clipToCurrentPath(*impl_, fillRuleOf(path));
}

void Context::clipToRect(const fnd::Rect& rect) {
    cairo_t* cr = impl_->canvas();
    cairo_new_path(cr);
    cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    clipToCurrentPath(*impl_, CAIRO_FILL_RULE_WINDING);
}

void Context::clipToMask(const fnd::Rect& rect, const Image& mask) {
    cairo_t* cr = impl_->canvas();
    // Outside the rectangle nothing may show, which the clip takes care of; the mask then grades
    // what lies inside.
    clipToRect(rect);
    if (!usable(rect)) {
        return;
    }
    cairo_surface_t* coverage =
        cairo_image_surface_create(CAIRO_FORMAT_A8, impl_->deviceWidth, impl_->deviceHeight);
    cairo_t* mcr = cairo_create(coverage);
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    cairo_set_matrix(mcr, &m);
    std::shared_ptr<const Image::Bitmap> source = mask.bitmap();
    // A mask with transparency skips this and works by its own alpha.
    if (mask.isOpaque()) {
        // An opaque mask works by its brightness: white lets everything through.
        auto bright = Image::Bitmap::allocate(source->width, source->height);
        for (int y = 0; y < source->height; ++y) {
            auto* in =
                reinterpret_cast<const uint32_t*>(source->data.data() + size_t(y) * source->stride);
            auto* out =
                reinterpret_cast<uint32_t*>(bright->data.data() + size_t(y) * bright->stride);
            for (int x = 0; x < source->width; ++x) {
                uint32_t r = (in[x] >> 16) & 0xFF, g = (in[x] >> 8) & 0xFF, b = in[x] & 0xFF;
                // The weights add up to 1000 and the 500 rounds: white stays 255, and (100, 200,
                // 50) gives 153500 / 1000 = 153.
                uint32_t l = (r * 299 + g * 587 + b * 114 + 500) / 1000;
                // Alpha and colours get the same value, which is valid premultiplied data; the A8
                // surface takes the alpha.
                out[x] = (l << 24) | (l << 16) | (l << 8) | l;
            }
        }
        source = bright;
    }
    paintBitmapBottomUp(mcr, source, rect);
    // A second mask multiplies with the first: coverage 0.5 in both leaves 0.25.
    if (impl_->state.mask) {
        cairo_identity_matrix(mcr);
        cairo_set_source_surface(mcr, impl_->state.mask.get(), 0, 0);
        cairo_set_operator(mcr, CAIRO_OPERATOR_DEST_IN);
        cairo_paint(mcr);
    }
    cairo_destroy(mcr);
    // The pointer is replaced and the old surface left unchanged, because saved states may still
    // share it.
    impl_->state.mask = share(coverage);
}

fnd::Rect Context::clipBoundingBox() const {
    double x0, y0, x1, y1;
    cairo_clip_extents(impl_->canvas(), &x0, &y0, &x1, &y1);
    return fnd::Rect(x0, y0, x1 - x0, y1 - y0);
}

// ---------------------------------------------------------------- images

void Context::drawImage(const fnd::Rect& rect, const Image& image) {
    if (!usable(rect)) {
        return;
    }
    // Takes the bitmap as stored, without orientation or caps. Its first row goes to the larger y,
    // so the picture stands upright where the caller's y axis points up.
    std::shared_ptr<const Image::Bitmap> bitmap = image.bitmap();
    impl_->add({[bitmap, rect](cairo_t* c) { paintBitmapBottomUp(c, bitmap, rect); },
                [rect](cairo_t* c) {
                    cairo_rectangle(c, rect.origin.x, rect.origin.y, rect.size.width,
                                    rect.size.height);
                }});
}

void Context::drawImageInRect(const Image& image, const fnd::Rect& rect,
                              std::optional<Color> templateTint) {
    if (!usable(rect)) {
        return;
    }
    // A decoded picture with no visible pixel (a clear background stretched over a row) leaves
    // every pixel as it was under the normal blend, tinted or not: it is not painted. A PDF
    // still records it.
    if (!impl_->pdf && impl_->state.blend == BlendMode::Normal && image.bitmap() &&
        image.bitmap()->clear) {
        return;
    }
    auto picture = std::make_shared<Image>(image);
    auto shape = [rect](cairo_t* c) {
        cairo_rectangle(c, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    };
    if (!templateTint) {
        impl_->add({[picture, rect](cairo_t* c) { paintUpright(c, *picture, rect); }, shape});
        return;
    }
    // With a tint the picture's own colours are dropped and its alpha alone decides where the tint
    // lands.
    Color tint = *templateTint;
    impl_->add({[picture, rect, tint](cairo_t* c) {
                    // The picture's coverage, painted in the tint. The groups are as large
                    // as the clip, so the clip is first narrowed to the picture's rectangle
                    // (a point wider, for the filter's edge): without it each tinted picture
                    // would fill and clear a group the size of the whole canvas.
                    cairo_save(c);
                    cairo_rectangle(c, rect.origin.x - 1, rect.origin.y - 1, rect.size.width + 2,
                                    rect.size.height + 2);
                    cairo_clip(c);
                    cairo_push_group(c);
                    paintUpright(c, *picture, rect);
                    cairo_pattern_t* coverage = cairo_pop_group(c);
                    // A pattern's alpha has no place in the source, so the masked tint is first
                    // drawn in a group and then painted at that alpha, as in paintPath.
                    if (tint.isPattern() && tint.alpha() < 1) {
                        cairo_push_group(c);
                        setSource(c, tint);
                        cairo_mask(c, coverage);
                        cairo_pop_group_to_source(c);
                        cairo_paint_with_alpha(c, tint.alpha());
                    } else {
                        setSource(c, tint);
                        cairo_mask(c, coverage);
                    }
                    cairo_pattern_destroy(coverage);
                    cairo_restore(c);
                },
                shape});
}

// ---------------------------------------------------------------- text

namespace {

// Draws the first `lines` lines of `layout` with its top left at (x, y).
void showLines(cairo_t* cr, PangoLayout* layout, double x, double y, int lines) {
    cairo_new_path(cr);
    // Black is used for runs whose attributes name no colour.
    cairo_set_source_rgb(cr, 0, 0, 0);
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    int index = 0;
    do {
        // A count of 0 or less draws the whole layout.
        if (lines > 0 && index >= lines) {
            break;
        }
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        double baseline = pango_units_to_double(pango_layout_iter_get_baseline(iter));
        // Pango measures from the layout's corner and draws from a baseline, so each line starts
        // at its own aligned x and at the baseline's y.
        cairo_move_to(cr, x + pango_units_to_double(logical.x), y + baseline);
        pango_cairo_show_layout_line(cr, pango_layout_iter_get_line_readonly(iter));
        ++index;
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    cairo_new_path(cr);
}

// How many lines, from the first, end within `height` (at least one).
int linesWithin(PangoLayout* layout, double height) {
    int count = pango_layout_get_line_count(layout);
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    int fitting = 0;
    do {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        double bottom = pango_units_to_double(logical.y + logical.height);
        if (bottom > height + 0.5) {
            break;
        }
        ++fitting;
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    // The first line counts even when the height is too small for it, so a low rectangle still
    // shows some text.
    return std::clamp(fitting, 1, std::max(count, 1));
}

}  // namespace

// A laid-out text with the number of lines to draw, 0 for the whole. The thread is noted because
// the layout belongs to that thread's Pango context.
struct PreparedText::Laid {
    SharedLayout layout;
    int lines = 0;
    std::thread::id thread;
};

namespace {

// The lines of `text` as drawn from the top of a rectangle of `size`.
std::shared_ptr<const PreparedText::Laid> layOut(const fnd::AttributedString& text,
                                                 fnd::Size size, int64_t maximumNumberOfLines) {
    auto laid = std::make_shared<PreparedText::Laid>();
    laid->thread = std::this_thread::get_id();
    laid->layout = SharedLayout(pango_layout_new(pangotext::threadContext()), LayoutRelease());
    PangoLayout* layout = laid->layout.get();
    const double width = std::max(0.0, size.width);
    pangotext::prepare(layout, text, width, maximumNumberOfLines);
    int lines = maximumNumberOfLines > 0 ? int(maximumNumberOfLines) : 0;
    // A height of 0 sets no limit, which the overload that draws at a point relies on.
    if (size.height > 0) {
        int fitting = linesWithin(layout, size.height);
        // The smaller limit wins: of a text of 8 lines with at most 5 asked for and room for 3,
        // three are laid out and drawn.
        if (lines == 0 || fitting < lines) {
            if (fitting < pango_layout_get_line_count(layout)) {
                // Fewer lines than the text needs: lay out again within that
                // count, so a truncating mode ends the last one with "…".
                pangotext::prepare(layout, text, width, fitting);
            }
            lines = fitting;
        }
    }
    laid->lines = lines;
    return laid;
}

}  // namespace

void Context::Impl::showLaid(std::shared_ptr<const PreparedText::Laid> laid, fnd::Point origin) {
    const double x = origin.x, y = origin.y;
    // The layout is shared and never changed: a replay draws it as laid out.
    add({[laid = std::move(laid), x, y](cairo_t* c) {
             showLines(c, laid->layout.get(), x, y, laid->lines);
         },
         nullptr});
}

std::shared_ptr<const PreparedText> PreparedText::make(const fnd::AttributedString& text,
                                                       fnd::Size size,
                                                       int64_t maximumNumberOfLines) {
    std::shared_ptr<PreparedText> prepared(new PreparedText());
    prepared->text_ = text;
    prepared->size_ = size;
    prepared->maximumNumberOfLines_ = maximumNumberOfLines;
    // Empty text gets no layout, and drawText takes the missing layout as nothing to draw.
    if (text.length() > 0) {
        prepared->laid_ = layOut(text, size, maximumNumberOfLines);
    }
    return prepared;
}

bool PreparedText::isFor(const fnd::AttributedString& text, fnd::Size size,
                         int64_t maximumNumberOfLines) const {
    // The cheap comparisons come first and the text last. A match means that the prepared layout
    // can be used again instead of making a new one.
    return size_.width == size.width && size_.height == size.height &&
           maximumNumberOfLines_ == maximumNumberOfLines && text_ == text;
}

void Context::drawText(const PreparedText& text, fnd::Point origin) {
    if (!text.laid_) {
        return;
    }
    // On another thread the kept layout is not touched: the stored text, size and line limit are
    // laid out anew for this one drawing.
    if (text.laid_->thread != std::this_thread::get_id()) {
        impl_->showLaid(layOut(text.text_, text.size_, text.maximumNumberOfLines_), origin);
        return;
    }
    impl_->showLaid(text.laid_, origin);
}

void Context::drawText(const fnd::AttributedString& text, const fnd::Rect& rect,
                       int64_t maximumNumberOfLines) {
    if (text.length() == 0) {
        return;
    }
    impl_->showLaid(layOut(text, rect.size, maximumNumberOfLines), rect.origin);
}

void Context::drawText(std::string_view text, const fnd::Rect& rect,
                       const fnd::TextAttributes& attributes, int64_t maximumNumberOfLines) {
    drawText(fnd::AttributedString(text, attributes), rect, maximumNumberOfLines);
}

void Context::drawText(std::string_view text, fnd::Point point,
                       const fnd::TextAttributes& attributes) {
    // A rectangle of size 0 marks just the corner, with no limit on height or on the number of
    // lines.
    drawText(fnd::AttributedString(text, attributes), fnd::Rect(point.x, point.y, 0, 0), 0);
}

// ---------------------------------------------------------------- layers

void Context::beginTransparencyLayer() {
    // The outer state is pushed before the layer's depth is noted, so with two saves open the
    // depth is 3 and restoreGState inside the layer cannot pop the entry kept for its end.
    impl_->saved.push_back(impl_->state);
    impl_->layers.push_back(impl_->saved.size());
    // The group also saves Cairo's state, so transforms and clips made inside the layer end with
    // it.
    cairo_push_group(impl_->canvas());
    // Inside the layer drawing starts plain; the layer as a whole gets the
    // alpha, blend mode, shadow and mask when it ends.
    impl_->state.alpha = 1;
    impl_->state.blend = BlendMode::Normal;
    impl_->state.shadow.reset();
    // Without this the mask would act twice, on the parts and again on the whole.
    impl_->state.mask.reset();
}

void Context::endTransparencyLayer() {
    if (impl_->layers.empty()) {
        return;
    }
    // Close any saves left open inside the layer.
    while (impl_->saved.size() > impl_->layers.back()) {
        // Ends exactly at the noted depth, where restoreGState itself would stop, so the loop
        // terminates. Cairo's saves must be closed before its group can be popped.
        restoreGState();
    }
    impl_->layers.pop_back();
    cairo_pattern_t* layer = cairo_pop_group(impl_->canvas());
    // The outer state has to be back before the layer is added, because perform takes the alpha,
    // blend mode, shadow and mask from it.
    impl_->state = impl_->saved.back();
    impl_->saved.pop_back();
    // Shared ownership lets the closure be copied and replayed, for instance for the layer's
    // shadow, and releases the pattern after the last use.
    std::shared_ptr<cairo_pattern_t> shared(layer, cairo_pattern_destroy);
    impl_->add({[shared](cairo_t* c) {
                    cairo_set_source(c, shared.get());
                    cairo_paint(c);
                },
                nullptr});
}

}  // namespace cg
