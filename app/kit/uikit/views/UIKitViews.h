#pragma once

namespace orv {

// The kit's start-up: what it registers with the layers below it. The
// application entry calls registerServices once the theme is restored.
class UIKitViews {
public:
    // All of the below, and the picture cache's clearing on every theme
    // switch of the theme manager (registered once however often called).
    static void registerServices();

    // Adds the bundle's "Assets" folder to the named-picture folders, where
    // the palette finds the application's own pictures.
    static void registerAssetPictures();
    // Circular pictures drawn with a background take the palette's
    // placeholder colour.
    static void registerPlaceholderColor();
};

}  // namespace orv
