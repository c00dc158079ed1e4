/*
 * Paints a window's rendered content through cairo, either onto a drawing supplied by the caller
 * or onto a temporary image surface. Both routes go through the same paint step, which lays the
 * window out, renders it to a bitmap and stretches that over a white ground.
 */
#include "platform/ui/host/gtk/WindowPainter.h"

#include <cairo.h>

#include <cmath>

#include "platform/graphics/Context.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"

namespace ui::gtk {

void WindowPainter::paint(Window& window, void* cairo, int width, int height, int scale) {
    auto* cr = static_cast<cairo_t*>(cairo);
    cairo_save(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    // Layout runs before the bounds are read and the views drawn, so the bitmap shows settled
    // positions.
    window.layoutIfNeeded();
    const fnd::Size size = window.bounds().size;
    auto context = cg::Context::createBitmap(size, scale);
    // Returning here leaves the white ground already painted, and the restore balances the save
    // above.
    if (!context || width <= 0 || height <= 0) {
        cairo_restore(cr);
        return;
    }
    Renderer::drawViewHierarchy(window, *context, fnd::Rect(0, 0, size.width, size.height));
    const auto rows = context->pixelRows();
    // Cairo borrows these pixels without copying them, so the context must outlive the picture.
    cairo_surface_t* picture = cairo_image_surface_create_for_data(
        const_cast<unsigned char*>(rows.data), CAIRO_FORMAT_ARGB32, rows.width, rows.height,
        rows.stride);
    // At scale 2, an 800-pixel-wide bitmap counts as 400 units, so a 400-unit target needs no
    // further stretch.
    cairo_surface_set_device_scale(picture, scale, scale);
    cairo_scale(cr, width / size.width, height / size.height);
    cairo_set_source_surface(cr, picture, 0, 0);
    // Pixel for pixel when the sizes agree; no smoothing that would blur the text.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(picture);
}

void WindowPainter::paintOffscreenFrame(Window& window, int scale) {
    const fnd::Size size = window.bounds().size;
    const int width = static_cast<int>(std::ceil(size.width));
    const int height = static_cast<int>(std::ceil(size.height));
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width * scale, height * scale);
    cairo_surface_set_device_scale(surface, scale, scale);
    cairo_t* cr = cairo_create(surface);
    paint(window, cr, width, height, scale);
    cairo_surface_flush(surface);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

}  // namespace ui::gtk
