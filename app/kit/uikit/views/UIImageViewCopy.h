#pragma once

namespace ui {
class ImageView;
class View;
}  // namespace ui

namespace orv {

// Copying image views from placeholder views.
class UIImageViewCopy {
public:
    // The view properties, then from an image view its picture.
    static void copyMainPropertyFrom(ui::ImageView& imageView, const ui::View& source);
};

}  // namespace orv
