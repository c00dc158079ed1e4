/*
 * Keeps one theme loaded and answers look-ups from it. A start or a switch sets the identifier and
 * hands over to loadCurrentTheme, which settles the theme folder, removes the other entries,
 * unpacks the package if the folder is absent and reads both property lists into memory; pictures
 * are read from the folder on request. Look-ups go through caches keyed by name alone, so a change
 * of theme has to empty them. The announcement runs as the load's completion, so observers already
 * find the new colours and settings.
 */
#include "app/kit/themes/ThemeManager.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/foundation/files/OVApplicationBundle.h"
#include "app/core/foundation/files/OVFilesUtils.h"
#include "app/kit/themes/ThemePackageUnpacker.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/NamedColors.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRootName = ".themes";
constexpr const char* kThemePrefix = "theme_";
constexpr const char* kColorsFileName = "Colors.plist";
constexpr const char* kSettingsFileName = "Settings.plist";
constexpr const char* kImagesFolderName = "Images";
constexpr const char* kPackageType = "zip";

// Clearing the themes folder and unpacking are serialised between managers
// (re-entrant: a load unpacks under the same lock).
std::recursive_mutex& themesFolderMutex() {
    // A function-local static is built on first use under the language's own guard, so managers
    // starting on several threads share one mutex.
    static std::recursive_mutex mutex;
    return mutex;
}

// A plain number: property lists keep true and false apart from numbers.
bool isColorComponent(const fnd::Value& value) {
    return value.isNumber() && !value.isBool();
}

std::string storedTheme() {
    // Kept in a local because the pointer below refers to its text, which is copied out on return.
    const fnd::Value stored =
        OVUserDefaults::standardUserDefaults().objectForKey(ThemeManager::kCurrentThemeKey);
    const std::string* theme = stored.string();
    return theme ? *theme : ThemeManager::defaultTheme();
}

std::shared_ptr<const fnd::Bundle> applicationBundle() {
    return OVApplicationBundle::current();
}

// `starting` is read and written under startMutex and set before the manager exists; `started` is
// set once the first load has finished and is read without the lock. Between the two, the manager
// exists but is still announcing itself.
struct DefaultManager {
    std::shared_ptr<ThemeManager> manager;
    std::recursive_mutex startMutex;
    bool starting = false;
    std::atomic<bool> started{false};
};

DefaultManager& defaultManagerState() {
    static DefaultManager state;
    return state;
}

}  // namespace

// MARK: Theme table

std::string ThemeManager::rootName() {
    return kRootName;
}

std::vector<std::string> ThemeManager::packages() {
    return {"", "themePackage_0", "themePackage_1", "themePackage_2"};
}

// Row i belongs to key i of packages(): row 2, theme_4 to theme_6, goes with "themePackage_1".
// Change both tables together.
std::vector<std::vector<std::string>> ThemeManager::themes() {
    return {{"theme_0"},
            {"theme_1", "theme_2", "theme_3"},
            {"theme_4", "theme_5", "theme_6"},
            {"theme_7", "theme_8", "theme_9"}};
}

std::string ThemeManager::defaultTheme() {
    return "theme_0";
}

std::vector<std::string> ThemeManager::missingPackages(const fnd::Bundle& bundle) {
    std::vector<std::string> missing;
    for (const auto& row : themes()) {
        for (const auto& theme : row) {
            if (!bundle.pathForResource(theme, kPackageType)) {
                missing.push_back(theme + "." + kPackageType);
            }
        }
    }
    return missing;
}

// MARK: Creation

std::shared_ptr<ThemeManager> ThemeManager::initWithTheme(const std::string& theme) {
    // The constructor is private, which rules out make_shared. A shared_ptr has to own the manager
    // before start runs, because the announcement at the end of the load calls shared_from_this.
    std::shared_ptr<ThemeManager> manager(new ThemeManager());
    manager->start(theme);
    return manager;
}

void ThemeManager::start(const std::string& theme) {
    currentTheme_ = theme;
    // Capturing a bare `this` is enough: the completion runs before loadCurrentTheme returns.
    // Nothing is cleared here, so a manager that is started again needs clear() first.
    loadCurrentTheme([this] { postThemeChanged(); });
}

ThemeManager& ThemeManager::defaultManager() {
    auto& state = defaultManagerState();
    // The acquire pairs with the release below: a thread that reads true also sees the manager
    // pointer and everything its first load wrote.
    if (state.started.load(std::memory_order_acquire)) {
        return *state.manager;
    }
    // The first load announces the theme; an observer that asks for the
    // manager from inside that announcement gets it (on the same thread)
    // instead of waiting for itself.
    std::lock_guard lock(state.startMutex);
    // Set before the manager is made, so a nested call from the announcement skips this block
    // instead of making a second manager. Other threads wait at the mutex until the load is over.
    if (!state.starting) {
        state.starting = true;
        state.manager.reset(new ThemeManager());
        state.manager->start(storedTheme());
        state.started.store(true, std::memory_order_release);
    }
    return *state.manager;
}

void ThemeManager::resetDefaultManager() {
    // Read before defaultManager(), which sets the flag itself; asked afterwards, it would be true
    // even for a fresh manager, and the theme would load twice.
    const bool made = defaultManagerState().started.load(std::memory_order_acquire);
    ThemeManager& manager = defaultManager();
    if (!made) {
        return;  // just made with the stored theme
    }
    // Cache-clearing handlers, unlike the delegate, stay registered, and clear() runs them here.
    manager.uiDelegate_.reset();
    manager.clear();
    manager.start(storedTheme());
}

// MARK: Switching and loading

void ThemeManager::switchToTheme(const std::string& theme) {
    currentTheme_ = theme;
    auto& defaults = OVUserDefaults::standardUserDefaults();
    // The choice is stored before the load, so it stands even when the package turns out to be
    // missing or unreadable.
    defaults.setObject(fnd::Value(theme), kCurrentThemeKey);
    defaults.synchronize();
    // Without this an old "popoverColor" would go on answering for the new theme. Handlers run
    // from here see the new identifier, while colors_ and settings_ still hold the previous
    // theme's values until the load below.
    clear();
    loadCurrentTheme([this] {
        // The delegate is held weakly; locking it keeps it alive through the call, and one that is
        // gone is skipped.
        if (auto delegate = uiDelegate()) {
            delegate->themeManagerDidChangeTheme(*this);
        }
        postThemeChanged();
    });
}

void ThemeManager::postThemeChanged() {
    fnd::NotificationCenter::defaultCenter().post(kThemeChangedNotification, shared_from_this());
}

void ThemeManager::loadCurrentTheme(const std::function<void()>& completion) {
    {
        std::lock_guard lock(themesFolderMutex());
        // Reset first, so that a themes folder that can't be had or a refused identifier leaves no
        // path, and the reads below then give nothing instead of the previous theme's data.
        themePath_.reset();
        if (auto root = rootPath()) {
            // The identifier becomes part of a path: "theme_5" gives ".themes/theme_5", while ".."
            // would climb out into the documents folder and is refused.
            if (ThemePackageUnpacker::isPlainComponent(currentTheme_)) {
                themePath_ = *root / currentTheme_;
            } else {
                OV_LOG_ERROR("ThemeManager: \"" + currentTheme_ + "\" can't name a theme folder");
            }
            // Only the current theme stays unpacked; this also removes what
            // an unpack cut short left behind.
            auto& files = fnd::FileManager::defaultManager();
            if (auto entries = files.contentsOfDirectory(*root)) {
                for (const auto& name : *entries) {
                    if (name != currentTheme_) {
                        (void)files.removeItem(*root / name);
                    }
                }
            }
            std::error_code ec;
            // symlink_status looks at the entry itself, so even a dangling link counts as present.
            // A folder that exists is used as it is, without comparing it with the package.
            if (themePath_ && !fs::exists(fs::symlink_status(*themePath_, ec))) {
                unpackCurrentTheme();
            }
        }
    }
    if (themePath_) {
        fixThemeFilesProtectionForDirectoryPath(*themePath_);
    }
    // Both are assigned even when reading fails, so nothing of an earlier theme lingers. The
    // folder lock is already released here, and the completion runs without it.
    colors_ = readDictionary(kColorsFileName);
    settings_ = readDictionary(kSettingsFileName);
    if (completion) {
        completion();
    }
}

void ThemeManager::unpackCurrentTheme() {
    // Taken again when a load calls this, which the recursive mutex allows; a direct call needs it
    // for itself.
    std::lock_guard lock(themesFolderMutex());
    const auto bundle = applicationBundle();
    const auto package =
        bundle ? bundle->pathForResource(currentTheme_, kPackageType) : std::optional<fs::path>();
    if (!package) {
        OV_LOG_ERROR("ThemeManager: Can't unpack current theme. Zip path is nil!");
        return;
    }
    const auto root = rootPath();
    if (!root) {
        return;
    }
    // On failure themePath_ stays set although no folder is there; the later reads simply find no
    // files.
    if (auto status = ThemePackageUnpacker::unpack(*package, *root, currentTheme_); !status) {
        OV_LOG_ERROR("ThemeManager: Can't unpack theme " + currentTheme_ + ": " +
                     status.error().localizedDescription());
    }
}

void ThemeManager::fixThemeFilesProtectionForDirectoryPath(const fs::path& path) {
    if (path.empty() || !fnd::ProtectedData::isAvailable()) {
        return;
    }
    // The handler answers true so that the walk goes on past an entry it can't read.
    auto enumerator =
        OVFilesUtils::fileEnumeratorAtURL(path, std::nullopt, DirectoryEnumerationNone,
                                          [](const fs::path&, const fnd::Error&) { return true; });
    while (auto item = enumerator->nextObject()) {
        if (OVFilesUtils::isProtectedItemAtPath(*item)) {
            OVFilesUtils::fixProtectionAndPermissionAtPath(*item);
        }
    }
}

void ThemeManager::clear() {
    imageCache_.clear();
    colorCache_.clear();
    themedImageCache_.clear();
    // A handler may register or remove handlers; run a copy.
    const auto handlers = cacheClearingHandlers_;
    // Handlers run in order of registration, since the map is sorted by rising tokens. One that is
    // removed during this pass still runs, being in the copy.
    for (const auto& [token, handler] : handlers) {
        handler();
    }
}

std::optional<fs::path> ThemeManager::rootPath() {
    const fs::path documents = fnd::Sandbox::documents();
    if (documents.empty()) {
        OV_LOG_ERROR("ThemeManager: Can't get documents directory: no data folder is set");
        return std::nullopt;
    }
    OVFilesUtils::fixProtectionAndPermissionAtPath(documents);
    const fs::path root = documents / kRootName;
    // A plain file of that name is no directory, so creation is tried, fails and ends in none.
    if (!OVFilesUtils::isDirectoryExistsAtPath(root)) {
        if (auto status = fnd::FileManager::defaultManager().createDirectory(root, true); !status) {
            OV_LOG_ERROR("ThemeManager: Can't create .theme directory: " +
                         status.error().localizedDescription());
            return std::nullopt;
        }
    }
    OVFilesUtils::fixProtectionAndPermissionAtPath(root);
    addSkipBackupAttributeToItemAtURL(root);
    return root;
}

bool ThemeManager::addSkipBackupAttributeToItemAtURL(const fs::path& /*url*/) {
    return true;
}

std::optional<fs::path> ThemeManager::imagesPath() const {
    if (!themePath_) {
        return std::nullopt;
    }
    return *themePath_ / kImagesFolderName;
}

int64_t ThemeManager::currentThemeNumber() const {
    std::string number = currentTheme_;
    const std::string prefix = kThemePrefix;
    // Searching from the start again also catches a prefix formed by the erasure: "thetheme_me_3"
    // becomes "theme_3", then "3". With no leading digits left, as for "custom", strtoll gives 0.
    for (size_t at = number.find(prefix); at != std::string::npos; at = number.find(prefix)) {
        number.erase(at, prefix.size());
    }
    return std::strtoll(number.c_str(), nullptr, 10);
}

std::optional<fnd::Value::Dictionary> ThemeManager::readDictionary(
    const std::string& fileName) const {
    if (!themePath_) {
        return std::nullopt;
    }
    auto read = fnd::PropertyList::readFile(*themePath_ / fileName);
    if (!read || !read->isDictionary()) {
        return std::nullopt;
    }
    return std::move(*read->dictionary());
}

// MARK: Colours

std::optional<cg::Color> ThemeManager::colorWithArray(const fnd::Value& value) {
    const fnd::Value::Array* components = value.array();
    if (components == nullptr || (components->size() != 3 && components->size() != 4)) {
        return std::nullopt;
    }
    double rgba[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < components->size(); ++i) {
        if (!isColorComponent((*components)[i])) {
            return std::nullopt;
        }
        rgba[i] = (*components)[i].doubleValue();
    }
    // {255, 0, 0, 128} gives red with alpha 128/255, about 0.5; three numbers give alpha 1.
    return cg::Color(rgba[0] / 255.0, rgba[1] / 255.0, rgba[2] / 255.0,
                     components->size() == 4 ? rgba[3] / 255.0 : 1.0);
}

cg::Color ThemeManager::colorForKey(const std::string& key) {
    if (auto cached = colorCache_.find(key); cached != colorCache_.end()) {
        return cached->second;
    }
    // Stays null when no colours were loaded or the key is absent; both then end like a malformed
    // value, in the clear colour.
    const fnd::Value* value = nullptr;
    if (colors_) {
        if (auto found = colors_->find(key); found != colors_->end()) {
            value = &found->second;
        }
    }
    const auto color = value != nullptr ? colorWithArray(*value) : std::nullopt;
    if (!color) {
        // Not cached: the key is looked up again next time.
        return cg::Color::clear();
    }
    colorCache_.emplace(key, *color);
    return *color;
}

std::optional<cg::Color> ThemeManager::colorNamedForKey(const std::string& key) {
    const auto bundle = applicationBundle();
    if (!bundle) {
        return std::nullopt;
    }
    // "tintColor" under theme_1 is looked up as "tintColor_theme_1" in the application's bundle,
    // not in the unpacked folder, and the answer isn't cached here.
    return cg::NamedColors::colorNamed(key + "_" + currentTheme_, *bundle);
}

// MARK: Pictures

cg::ImagePtr ThemeManager::loadImage(const std::string& name) {
    const auto folder = imagesPath();
    if (!folder) {
        return nullptr;
    }
    return cg::Image::imageWithContentsOfFile(*folder / (name + ".png"));
}

cg::ImagePtr ThemeManager::imageForKey(const std::string& key) {
    char suffix[32];
    // A scale of 2 gives "@2x"; the format rounds to a whole number.
    std::snprintf(suffix, sizeof suffix, "@%.0fx", cg::ImageContext::mainScreenScale());
    const std::string scaled = key + suffix;
    if (auto cached = imageCache_.find(scaled); cached != imageCache_.end()) {
        return cached->second;
    }
    // The scaled file is tried before the cached plain picture, so one that appears later still
    // wins. The price is a file look-up on each call while only the plain picture exists.
    if (auto image = loadImage(scaled)) {
        imageCache_[scaled] = image;
        return image;
    }
    if (auto cached = imageCache_.find(key); cached != imageCache_.end()) {
        return cached->second;
    }
    auto image = loadImage(key);
    if (image) {
        imageCache_[key] = image;
    }
    return image;
}

cg::ImagePtr ThemeManager::themedImageForKey(const std::string& key) {
    auto found = themedImageCache_.find(key);
    return found != themedImageCache_.end() ? found->second : nullptr;
}

void ThemeManager::setThemedImage(cg::ImagePtr image, const std::string& key) {
    if (!image) {
        // Erasing instead of storing null keeps empty entries out of the map.
        themedImageCache_.erase(key);
        return;
    }
    themedImageCache_[key] = std::move(image);
}

// MARK: Settings

const fnd::Value* ThemeManager::setting(const char* name) const {
    if (!settings_) {
        return nullptr;
    }
    auto found = settings_->find(name);
    // Points into settings_, so it is good only until the next load replaces the dictionary.
    return found != settings_->end() ? &found->second : nullptr;
}

int64_t ThemeManager::statusBarStyle() const {
    const auto* value = setting("statusBarStyle");
    return value ? value->integerValue() : 0;
}

int64_t ThemeManager::scrollViewIndicatorStyle() const {
    const auto* value = setting("scrollViewIndicatorStyle");
    return value ? value->integerValue() : 0;
}

int64_t ThemeManager::blurEffectStyle() const {
    const auto* value = setting("blurEffectStyle");
    return value ? value->integerValue() : 0;
}

double ThemeManager::placeholderAlpha() const {
    const auto* value = setting("placeholderAlpha");
    // Passing through float changes the value slightly: 0.3 comes back as about 0.300000012.
    return value ? static_cast<double>(static_cast<float>(value->doubleValue())) : 0.0;
}

bool ThemeManager::needDrawStatusBarBackground() const {
    const auto* value = setting("needDrawStatusBarBackground");
    return value ? value->boolValue() : false;
}

int64_t ThemeManager::keyboardAppearance() const {
    const auto* value = setting("keyboardAppearance");
    return value ? value->integerValue() : 0;
}

// MARK: Cache-clearing handlers

uint64_t ThemeManager::addCacheClearingHandler(CacheClearingHandler handler) {
    // Tokens count up from 1 and aren't reused, so a stale token can't remove somebody else's
    // handler.
    const uint64_t token = nextHandlerToken_++;
    cacheClearingHandlers_.emplace(token, std::move(handler));
    return token;
}

void ThemeManager::removeCacheClearingHandler(uint64_t token) {
    cacheClearingHandlers_.erase(token);
}

}  // namespace orv
