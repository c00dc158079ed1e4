#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"

namespace orv {

// What the interface reads of the active theme: its colours, named colours,
// pictures and style settings, and the cache of pictures that views derive
// from it. `ThemeManager` is the application's source; tests of the
// interface may register a fixture of their own. Used on the main thread.
class ThemeSource {
public:
    virtual ~ThemeSource() = default;

    // The registered source, else `ThemeManager::defaultManager()`.
    static ThemeSource& shared();
    // Registers `source` in place of the manager (null restores it).
    static void setShared(std::shared_ptr<ThemeSource> source);

    // The identifier of the active theme ("theme_0" ... "theme_9").
    virtual std::string currentTheme() const = 0;
    // The theme's colour of that name; the clear colour when it has none.
    virtual cg::Color colorForKey(const std::string& key) = 0;
    // The application's named colour `key` + "_" + the theme's identifier;
    // none when there is no such colour.
    virtual std::optional<cg::Color> colorNamedForKey(const std::string& key) = 0;
    // The theme's picture `key`, preferring the main screen's scale; none
    // when the theme has no such picture.
    virtual cg::ImagePtr imageForKey(const std::string& key) = 0;
    // Pictures that views draw from the theme and keep until it changes.
    virtual cg::ImagePtr themedImageForKey(const std::string& key) = 0;
    // Stores the picture under `key`, or removes the key when it is null.
    virtual void setThemedImage(cg::ImagePtr image, const std::string& key) = 0;

    // The theme's settings, the platform's style codes; 0 (false) when the
    // theme does not set them.
    virtual int64_t statusBarStyle() const = 0;
    virtual int64_t scrollViewIndicatorStyle() const = 0;
    virtual int64_t blurEffectStyle() const = 0;
    virtual double placeholderAlpha() const = 0;
    virtual bool needDrawStatusBarBackground() const = 0;
    virtual int64_t keyboardAppearance() const = 0;
};

}  // namespace orv
