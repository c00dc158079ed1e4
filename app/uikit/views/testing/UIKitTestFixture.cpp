/*
 * Gives kit tests a theme they control and a clean set of shared objects. The theme source answers
 * from named in-memory themes and counts lookups and stores by key, so tests can check caching.
 * The fixture's constructor installs the fake shell and theme, registers the kit's pictures and
 * placeholder colour and empties the image cache; its destructor undoes the shared settings.
 */
#include "app/uikit/views/testing/UIKitTestFixture.h"

#include "app/Common/Images/UIImageExtensions.h"
#include "app/uikit/views/UIImageOrvane.h"
#include "app/uikit/views/UIKitViews.h"
#include "platform/foundation/NotificationCenter.h"

namespace orv::testing {

// active() looks the current name up with at(), so an entry for it must exist from the start.
TestThemeSource::TestThemeSource() {
    themes_[current_] = Theme();
}

void TestThemeSource::setTheme(const std::string& name, Theme theme) {
    themes_[name] = std::move(theme);
}

// Indexing by name adds an empty theme when the name is new, which keeps active() from throwing.
// Both image caches are emptied before the notification is posted, so observers that reload their
// pictures do not get those of the previous theme.
void TestThemeSource::switchToTheme(const std::string& name) {
    current_ = name;
    themes_[name];
    themedImages_.clear();
    UIImageOrvane::clearCache();
    fnd::NotificationCenter::defaultCenter().post("ThemeManagerThemeChanged");
}

const TestThemeSource::Theme& TestThemeSource::active() const {
    return themes_.at(current_);
}

// Uses find rather than indexing, so asking about a key that was never looked up gives 0 without
// adding an entry.
int TestThemeSource::colorLookups(const std::string& key) const {
    auto found = colorLookups_.find(key);
    return found != colorLookups_.end() ? found->second : 0;
}

int TestThemeSource::imageLookups(const std::string& key) const {
    auto found = imageLookups_.find(key);
    return found != imageLookups_.end() ? found->second : 0;
}

int TestThemeSource::themedImageStores(const std::string& key) const {
    auto found = themedImageStores_.find(key);
    return found != themedImageStores_.end() ? found->second : 0;
}

// The count rises before the search, so lookups of missing keys are counted too; those get the
// clear colour.
cg::Color TestThemeSource::colorForKey(const std::string& key) {
    ++colorLookups_[key];
    const auto& colors = active().colors;
    auto found = colors.find(key);
    return found != colors.end() ? found->second : cg::Color::clear();
}

// Unlike colorForKey, this tells a missing key apart from a clear colour, and it leaves the counts
// alone.
std::optional<cg::Color> TestThemeSource::colorNamedForKey(const std::string& key) {
    const auto& named = active().namedColors;
    auto found = named.find(key);
    if (found == named.end()) {
        return std::nullopt;
    }
    return found->second;
}

cg::ImagePtr TestThemeSource::imageForKey(const std::string& key) {
    ++imageLookups_[key];
    const auto& images = active().images;
    auto found = images.find(key);
    return found != images.end() ? found->second : nullptr;
}

cg::ImagePtr TestThemeSource::themedImageForKey(const std::string& key) {
    auto found = themedImages_.find(key);
    return found != themedImages_.end() ? found->second : nullptr;
}

// A null image removes the entry but still counts as a store.
void TestThemeSource::setThemedImage(cg::ImagePtr image, const std::string& key) {
    ++themedImageStores_[key];
    if (!image) {
        themedImages_.erase(key);
        return;
    }
    themedImages_[key] = std::move(image);
}

int64_t TestThemeSource::statusBarStyle() const {
    return active().statusBarStyle;
}

int64_t TestThemeSource::scrollViewIndicatorStyle() const {
    return active().scrollViewIndicatorStyle;
}

int64_t TestThemeSource::blurEffectStyle() const {
    return active().blurEffectStyle;
}

double TestThemeSource::placeholderAlpha() const {
    return active().placeholderAlpha;
}

bool TestThemeSource::needDrawStatusBarBackground() const {
    return active().needDrawStatusBarBackground;
}

int64_t TestThemeSource::keyboardAppearance() const {
    return active().keyboardAppearance;
}

// The image folders are saved in the initialiser list, before the body registers anything, so the
// destructor can put back what was there before the test.
UIKitTest::UIKitTest(Measurer measurer, const ui::Environment& environment)
    : scope_(environment, measurer),
      shell_(std::make_shared<FakeShell>()),
      theme_(std::make_shared<TestThemeSource>()),
      previousImageFolders_(cg::Image::namedImageFolders()) {
    UIKitEnvironment::setShared(shell_);
    ThemeSource::setShared(theme_);
    UIKitViews::registerAssetPictures();
    UIKitViews::registerPlaceholderColor();
    UIImageOrvane::clearCache();
}

// Members are destroyed after this body, so the resets run while the environment scope is still in
// force.
UIKitTest::~UIKitTest() {
    UIImageOrvane::clearCache();
    UIImageExtensions::setPlaceholderColorProvider(nullptr);
    cg::Image::setNamedImageFolders(previousImageFolders_);
    ThemeSource::setShared(nullptr);
    UIKitEnvironment::setShared(nullptr);
}

}  // namespace orv::testing
