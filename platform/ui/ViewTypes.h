#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ui {

// How a view's content fills its bounds, with the platform's values.
enum class ContentMode : int64_t {
    ScaleToFill = 0,
    ScaleAspectFit = 1,
    ScaleAspectFill = 2,
    Redraw = 3,
    Center = 4,
    Top = 5,
    Bottom = 6,
    Left = 7,
    Right = 8,
    TopLeft = 9,
    TopRight = 10,
    BottomLeft = 11,
    BottomRight = 12,
};

// Which margins and sizes of a view follow its superview's size (bits).
using AutoresizingMask = uint64_t;
namespace Autoresizing {
inline constexpr AutoresizingMask None = 0;
inline constexpr AutoresizingMask FlexibleLeftMargin = 1 << 0;
inline constexpr AutoresizingMask FlexibleWidth = 1 << 1;
inline constexpr AutoresizingMask FlexibleRightMargin = 1 << 2;
inline constexpr AutoresizingMask FlexibleTopMargin = 1 << 3;
inline constexpr AutoresizingMask FlexibleHeight = 1 << 4;
inline constexpr AutoresizingMask FlexibleBottomMargin = 1 << 5;
}  // namespace Autoresizing

// A view's own say over its layout direction.
enum class SemanticContentAttribute : int64_t {
    Unspecified = 0,
    Playback = 1,
    Spatial = 2,
    ForceLeftToRight = 3,
    ForceRightToLeft = 4,
};

// Edges of a rectangle (bits, with the platform's values).
using RectEdge = uint64_t;
namespace RectEdges {
inline constexpr RectEdge None = 0;
inline constexpr RectEdge Top = 1 << 0;
inline constexpr RectEdge Left = 1 << 1;
inline constexpr RectEdge Bottom = 1 << 2;
inline constexpr RectEdge Right = 1 << 3;
inline constexpr RectEdge All = Top | Left | Bottom | Right;
}  // namespace RectEdges

enum class LayoutConstraintAxis : int64_t { Horizontal = 0, Vertical = 1 };

// A horizontal and a vertical distance, as bars and search fields take it.
struct Offset {
    double horizontal = 0;
    double vertical = 0;
    friend bool operator==(const Offset&, const Offset&) = default;
};

// Where a bar sits and the bar heights its pictures are set for, with the
// platform's values (search bars, navigation bars).
enum class BarPosition : int64_t { Any = 0, Bottom = 1, Top = 2, TopAttached = 3 };
enum class BarMetrics : int64_t {
    Default = 0,
    Compact = 1,
    DefaultPrompt = 101,
    CompactPrompt = 102
};

// The key-value lines a view shows in the text dump of a tree, in order.
using DumpAttributes = std::vector<std::pair<std::string, std::string>>;

}  // namespace ui
