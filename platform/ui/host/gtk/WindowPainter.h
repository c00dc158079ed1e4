#pragma once

namespace ui {
class Window;
}

namespace ui::gtk {

// Shows a window's rendering on a window system's drawing: the renderer draws the window (laid
// out first) into a bitmap at `scale` pixels a point, the one picture a headless snapshot
// takes, and the bitmap is painted as it is over white, stretched to `width` × `height` units
// of the drawing (the window's points when the widget has the window's size).
class WindowPainter {
public:
    // `cairo` is the drawing's cairo_t (kept out of this header).
    static void paint(Window& window, void* cairo, int width, int height, int scale);
    // The same frame onto an image surface of its own, as a drawing area at `scale` gets it;
    // for measuring a full redraw.
    static void paintOffscreenFrame(Window& window, int scale);
};

}  // namespace ui::gtk
