#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/kit/themes/ThemeManagerUIDelegate.h"
#include "app/kit/themes/ThemeSource.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"

namespace orv {

// The colour themes of the interface. Each theme ships as the zip package
// "<identifier>.zip" among the application's resources; the manager unpacks
// the chosen one into ".themes" in the documents folder (keeping only that
// one there), serves its colours ("Colors.plist"), pictures ("Images") and
// style settings ("Settings.plist"), remembers the choice in the app-wide
// settings and announces every switch with "ThemeManagerThemeChanged".
//
// The manager belongs to the main thread: switching, loading and unpacking
// run synchronously on the calling thread and its caches take no locks.
// Folder work (clearing, unpacking) is serialised between managers, so two
// of them never unpack into the same folder at once.
class ThemeManager final : public fnd::Object, public ThemeSource {
public:
    static constexpr const char* kThemeChangedNotification = "ThemeManagerThemeChanged";
    // The chosen theme, a text in the app-wide store (OVUserDefaults); defaultTheme() while
    // absent or not a text. The settings declare the key (AppWideSettings::kCurrentTheme).
    static constexpr const char* kCurrentThemeKey = OVUserDefaults::kCurrentThemeKey;

    // ".themes", the folder in the documents folder that holds the theme.
    static std::string rootName();
    // The package keys ("" for the default package, then "themePackage_0"
    // to "themePackage_2") and, parallel to them, their themes' identifiers,
    // in the order the theme screen shows them.
    static std::vector<std::string> packages();
    static std::vector<std::vector<std::string>> themes();
    static std::string defaultTheme();
    // The package files ("theme_N.zip") of the themes above that `bundle` lacks, in the
    // table's order: a bundle made from the source tree's resources has none of them, since
    // the build draws and packs them.
    static std::vector<std::string> missingPackages(const fnd::Bundle& bundle);

    // The process-wide manager, made on first use (once, also when several
    // threads ask at the same time) with the stored theme or the default.
    static ThemeManager& defaultManager();
    // Makes the process-wide manager start over: caches emptied, no UI
    // delegate, the stored theme loaded again. For the program entry after it
    // chose the data folder, and for tests.
    static void resetDefaultManager();

    // A manager of its own for `theme`; it loads the theme and announces it.
    // Only the process-wide manager and tests make one.
    static std::shared_ptr<ThemeManager> initWithTheme(const std::string& theme);

    // A colour from a "Colors.plist" value: three numbers (red, green, blue)
    // or four (with alpha), each from 0 to 255. None for any other value.
    static std::optional<cg::Color> colorWithArray(const fnd::Value& value);

    // Stores `theme` as the choice (whether or not the theme table holds it),
    // empties every cache, loads it, tells the UI delegate and then posts
    // "ThemeManagerThemeChanged".
    void switchToTheme(const std::string& theme);
    // Loads the current theme, unpacking it when its folder is missing, then
    // calls the completion. The caches are left alone.
    void loadCurrentTheme(const std::function<void()>& completion);
    // Unpacks the current theme's package into the themes folder; a failure
    // is logged and leaves no folder, so the next load tries again.
    void unpackCurrentTheme();
    // Makes every protected file below `path` readable while the device is
    // locked; nothing while protected data is unavailable.
    void fixThemeFilesProtectionForDirectoryPath(const std::filesystem::path& path);
    // Empties the colour, picture and themed-picture caches, then runs the
    // cache-clearing handlers.
    void clear();
    // The themes folder, made when missing; none (logged) when it cannot be.
    std::optional<std::filesystem::path> rootPath();
    // This platform keeps no device backups: nothing to mark. Answers true.
    bool addSkipBackupAttributeToItemAtURL(const std::filesystem::path& url);
    // The loaded theme's folder and its "Images" folder; none when the
    // themes folder could not be had.
    std::optional<std::filesystem::path> themePath() const { return themePath_; }
    std::optional<std::filesystem::path> imagesPath() const;

    std::string currentTheme() const override { return currentTheme_; }
    // The number in the identifier ("theme_7" gives 7); 0 when there is none.
    int64_t currentThemeNumber() const;

    cg::Color colorForKey(const std::string& key) override;
    std::optional<cg::Color> colorNamedForKey(const std::string& key) override;
    cg::ImagePtr imageForKey(const std::string& key) override;
    cg::ImagePtr themedImageForKey(const std::string& key) override;
    void setThemedImage(cg::ImagePtr image, const std::string& key) override;
    // The theme's "Colors.plist" as read; none when it was unreadable.
    std::optional<fnd::Value::Dictionary> getColorsDictionary() const { return colors_; }

    int64_t statusBarStyle() const override;
    int64_t scrollViewIndicatorStyle() const override;
    int64_t blurEffectStyle() const override;
    // Kept in single precision, as the setting is read.
    double placeholderAlpha() const override;
    bool needDrawStatusBarBackground() const override;
    int64_t keyboardAppearance() const override;

    std::shared_ptr<ThemeManagerUIDelegate> uiDelegate() const { return uiDelegate_.lock(); }
    void setUiDelegate(std::weak_ptr<ThemeManagerUIDelegate> delegate) {
        uiDelegate_ = std::move(delegate);
    }

    // Caches above the manager that hold pictures made from the theme (the
    // UI kit's) register here at start-up; `clear` runs every handler.
    using CacheClearingHandler = std::function<void()>;
    uint64_t addCacheClearingHandler(CacheClearingHandler handler);
    void removeCacheClearingHandler(uint64_t token);

    // What the caches hold, by key (tests read them).
    const std::map<std::string, cg::Color>& colorCache() const { return colorCache_; }
    const std::map<std::string, cg::ImagePtr>& imageCache() const { return imageCache_; }

    std::string className() const override { return "ThemeManager"; }

private:
    ThemeManager() = default;
    void start(const std::string& theme);
    void postThemeChanged();
    std::optional<fnd::Value::Dictionary> readDictionary(const std::string& fileName) const;
    const fnd::Value* setting(const char* name) const;
    cg::ImagePtr loadImage(const std::string& name);

    std::string currentTheme_;
    std::weak_ptr<ThemeManagerUIDelegate> uiDelegate_;
    std::map<std::string, cg::Color> colorCache_;
    std::map<std::string, cg::ImagePtr> imageCache_;
    std::map<std::string, cg::ImagePtr> themedImageCache_;
    std::optional<fnd::Value::Dictionary> colors_;
    std::optional<fnd::Value::Dictionary> settings_;
    std::optional<std::filesystem::path> themePath_;
    std::map<uint64_t, CacheClearingHandler> cacheClearingHandlers_;
    uint64_t nextHandlerToken_ = 1;
};

}  // namespace orv
