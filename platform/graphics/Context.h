#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/foundation/AttributedString.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/TextAttributes.h"
#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Path.h"

namespace cg {

// How drawing combines with what is already there, with the platform's
// values. The separable and non-separable modes blend colours; the
// Porter-Duff ones (from Clear on) combine coverage. Like every mode,
// those act only where the drawing covers: destination-in over a part of
// the canvas keeps the rest as it was.
enum class BlendMode : int32_t {
    Normal = 0,
    Multiply = 1,
    Screen = 2,
    Overlay = 3,
    Darken = 4,
    Lighten = 5,
    ColorDodge = 6,
    ColorBurn = 7,
    SoftLight = 8,
    HardLight = 9,
    Difference = 10,
    Exclusion = 11,
    Hue = 12,
    Saturation = 13,
    Color = 14,
    Luminosity = 15,
    Clear = 16,
    Copy = 17,
    SourceIn = 18,
    SourceOut = 19,
    SourceAtop = 20,
    DestinationOver = 21,
    DestinationIn = 22,
    DestinationOut = 23,
    DestinationAtop = 24,
    XOR = 25,
    PlusLighter = 27,
};

// What drawing the current path does.
enum class PathDrawingMode : int32_t {
    Fill = 0,
    EOFill = 1,
    Stroke = 2,
    FillStroke = 3,
    EOFillStroke = 4
};

class Context;

// Text laid out as `Context::drawText(text, rect, lines)` lays it out for a rectangle of `size`,
// kept to be drawn again: a view that draws the same text in the same size again skips laying
// it out. Immutable once made; drawn on another thread than the one that made it, it is laid
// out again there (text layouts belong to their thread).
class PreparedText {
public:
    static std::shared_ptr<const PreparedText> make(const fnd::AttributedString& text,
                                                    fnd::Size size,
                                                    int64_t maximumNumberOfLines = 0);
    // Whether `make` would lay these out alike: the same text, size and line limit.
    bool isFor(const fnd::AttributedString& text, fnd::Size size,
               int64_t maximumNumberOfLines) const;
    const fnd::AttributedString& text() const { return text_; }
    fnd::Size size() const { return size_; }
    int64_t maximumNumberOfLines() const { return maximumNumberOfLines_; }

    struct Laid;

private:
    friend class Context;
    PreparedText() = default;

    fnd::AttributedString text_;
    fnd::Size size_;
    int64_t maximumNumberOfLines_ = 0;
    // None for empty text.
    std::shared_ptr<const Laid> laid_;
};

// A drawing context over a bitmap or a PDF document. User space is in
// points with the origin at the top left and y pointing down; a bitmap
// context maps a point to `scale` pixels.
//
// The graphics state (transform, clip, colours, line attributes, alpha,
// blend mode, shadow) is saved and restored as a stack. Drawing follows the
// platform's rules, including its two conventions for bitmaps: `drawImage`
// and `clipToMask` take the bitmap bottom-up (its first row at the bottom
// of the rectangle, so code that flips the context first sees it upright),
// while `drawImageInRect` and `Image::drawInRect` show the picture upright
// with its orientation and cap insets.
//
// One context belongs to one thread at a time.
class Context {
public:
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // A bitmap of `size` points at `scale` pixels a point (the pixel sizes
    // rounded up), clear, or black when opaque (no alpha). None when the size or scale
    // is not positive or the bitmap would be unreasonably large.
    static std::shared_ptr<Context> createBitmap(fnd::Size size, double scale, bool opaque = false);
    // A PDF document whose first page is `pageSize` points.
    static std::shared_ptr<Context> createPDF(fnd::Size pageSize);

    bool isPDF() const;
    bool isOpaque() const;
    // The page or bitmap size in points and the pixels a point (1 for PDF).
    fnd::Size size() const;
    double scale() const;

    // Bitmap contexts: a picture of what is drawn so far, with the context's
    // scale, and its PNG bytes. None (empty) for a PDF context.
    std::shared_ptr<Image> makeImage() const;
    fnd::Data pngData() const;

    // Bitmap contexts: the pixels drawn so far, without a copy, for a window system to show:
    // premultiplied 32-bit ARGB words in the machine's byte order, rows `stride` bytes apart.
    // Valid until the next drawing or the context's end; empty (null data) for a PDF context.
    struct PixelRows {
        const unsigned char* data = nullptr;
        int width = 0;
        int height = 0;
        int stride = 0;
    };
    PixelRows pixelRows() const;

    // PDF contexts: ends the current page and starts one of `pageSize`
    // points (the graphics state starts afresh), and ends the document,
    // answering its bytes. Drawing after `finishPDF` has no effect.
    void beginPDFPage(fnd::Size pageSize);
    fnd::Data finishPDF();

    // Graphics state.
    void saveGState();
    void restoreGState();
    void translateCTM(double tx, double ty);
    void scaleCTM(double sx, double sy);
    void rotateCTM(double angle);
    void concatCTM(const AffineTransform& transform);
    // User space to the context's points (the pixel scale not included).
    // A step that would flatten user space (a zero scale) is not taken;
    // instead nothing drawn shows until the state is restored.
    AffineTransform getCTM() const;

    void setFillColor(const Color& color);
    void setStrokeColor(const Color& color);
    void setLineWidth(double width);
    void setLineCap(LineCap cap);
    void setLineJoin(LineJoin join);
    void setMiterLimit(double limit);
    // Dashes and gaps in turn from `phase` points into the pattern; empty
    // lengths give solid lines.
    void setLineDash(double phase, std::vector<double> lengths);
    // Global alpha multiplied into everything drawn.
    void setAlpha(double alpha);
    void setBlendMode(BlendMode mode);
    // A shadow under everything drawn: moved by `offset` points (positive
    // height downwards; the transform does not apply) and blurred over about
    // `blur` points. The colour defaults to black at a third alpha. A zero
    // offset, blur and alpha turn the shadow off, as does `clearShadow`.
    void setShadow(fnd::Size offset, double blur, std::optional<Color> color = std::nullopt);
    void clearShadow();

    // The current path, in user space at the time each part is added.
    void beginPath();
    void moveToPoint(double x, double y);
    void addLineToPoint(double x, double y);
    void addCurveToPoint(double cp1x, double cp1y, double cp2x, double cp2y, double x, double y);
    // Clockwise as seen on screen (the angle grows), as `Path::addArc`.
    void addArc(double x, double y, double radius, double startAngle, double endAngle,
                bool clockwise);
    void addArcToPoint(double x1, double y1, double x2, double y2, double radius);
    void addRect(const fnd::Rect& rect);
    void addEllipseInRect(const fnd::Rect& rect);
    void addPath(const Path& path);
    void closePath();
    bool isPathEmpty() const;
    // Each of these uses up the current path.
    void fillPath();
    void eoFillPath();
    void strokePath();
    void drawPath(PathDrawingMode mode);
    void clip();
    void eoClip();

    void fillRect(const fnd::Rect& rect);
    void strokeRect(const fnd::Rect& rect);
    // Makes the rectangle fully transparent, whatever the blend mode.
    void clearRect(const fnd::Rect& rect);
    void fillEllipseInRect(const fnd::Rect& rect);
    void strokeEllipseInRect(const fnd::Rect& rect);

    // A path drawn with its own fill rule, line width, cap, join and dash,
    // in the current colours; the current path is left alone.
    void fill(const Path& path);
    void stroke(const Path& path);
    void fill(const Path& path, BlendMode mode, double alpha);
    void stroke(const Path& path, BlendMode mode, double alpha);
    // Narrows the clip to the inside of the path by its own fill rule.
    void addClip(const Path& path);
    void clipToRect(const fnd::Rect& rect);
    // Narrows the clip to `mask` drawn bottom-up into `rect`, as `drawImage`
    // would draw it: a picture with transparency masks by its alpha, an
    // opaque one by its brightness. Nothing outside `rect` remains.
    void clipToMask(const fnd::Rect& rect, const Image& mask);
    // The smallest user-space rectangle that holds the clip.
    fnd::Rect clipBoundingBox() const;

    // The bitmap stretched over `rect` bottom-up, ignoring the picture's
    // scale, orientation and cap insets.
    void drawImage(const fnd::Rect& rect, const Image& image);
    // The picture shown upright in `rect`, with its orientation and cap
    // insets; given `templateTint`, its shape is filled with that colour.
    void drawImageInRect(const Image& image, const fnd::Rect& rect,
                         std::optional<Color> templateTint = std::nullopt);

    // Text laid out from the top of `rect` in lines no wider than it (by the
    // paragraph style's alignment and line breaking), cut at its bottom. At
    // most `maximumNumberOfLines` lines when above 0; a truncating line
    // break mode ends the last line shown with an ellipsis. Runs without a
    // font or colour take the default font and black.
    void drawText(const fnd::AttributedString& text, const fnd::Rect& rect,
                  int64_t maximumNumberOfLines = 0);
    void drawText(std::string_view text, const fnd::Rect& rect,
                  const fnd::TextAttributes& attributes, int64_t maximumNumberOfLines = 0);
    // Prepared text with the top left of its rectangle at `origin`: the same pixels as
    // drawing its text in that rectangle.
    void drawText(const PreparedText& text, fnd::Point origin);
    // One line (line breaks still start new ones) with its top left at `point`.
    void drawText(std::string_view text, fnd::Point point, const fnd::TextAttributes& attributes);

    // Draws what follows into a layer of its own, composited as one picture
    // (with the alpha, blend mode and shadow in force) when it ends.
    void beginTransparencyLayer();
    void endTransparencyLayer();

    struct Impl;

private:
    explicit Context(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

using ContextPtr = std::shared_ptr<Context>;

}  // namespace cg
