/*
 * Tests the kept window size and the effect of resizing on the interface. The first test takes
 * sizes through a temporary folder and then overwrites the file with malformed text. The second
 * shows a window with a recording controller, applies a run of sizes, and compares both the
 * resulting state and the exact notifications heard.
 */
#include "platform/ui/host/gtk/WindowState.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/testing/TestSandbox.h"
#include "platform/ui/Application.h"
#include "platform/ui/Environment.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace ui::gtk {
namespace {

// Writes the raw text directly, so a test can store contents that writeSize would not produce. The
// temporary stream closes at the end of its statement, which puts the text on disk before the next
// read.
void writeText(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// The kept size reads back as written, within the minimum; anything else in the file is no
// size at all, so the window opens at the device's own.
TEST(WindowStateTest, TheKeptSizeReadsBackAndAnythingElseIsNone) {
    fnd::testing::TemporaryFolder folder;
    const auto state = folder.path() / "state";
    // The "state" folder does not exist yet, so this covers a first run, and the write that
    // follows has to create it.
    EXPECT_EQ(WindowState::readSize(state), std::nullopt);
    ASSERT_TRUE(WindowState::writeSize(state, {900.4, 700}));
    EXPECT_EQ(WindowState::readSize(state), (fnd::Size{900, 700}));
    // Both sides lie below the minimum, so each is raised separately: 200 to 360 and 100 to 600.
    ASSERT_TRUE(WindowState::writeSize(state, {200, 100}));
    EXPECT_EQ(WindowState::readSize(state), WindowState::kMinimumSize);

    const struct {
        const char* name;
        std::string text;
    } broken[] = {
        {"empty", ""},
        {"one number", "900\n"},
        {"three numbers", "900 700 5\n"},
        {"words", "wide tall\n"},
        {"negative", "-900 700\n"},
        {"zero", "0 700\n"},
        {"not a number", "nan 700\n"},
        {"endless", "inf 700\n"},
        {"beyond any screen", "900 1e9\n"},
    };
    // Each case replaces the whole file, so no case depends on the one before it.
    for (const auto& c : broken) {
        SCOPED_TRACE(c.name);
        writeText(state / WindowState::kSizeFileName, c.text);
        EXPECT_EQ(WindowState::readSize(state), std::nullopt);
    }
}

// A controller that notes the sizes and width classes it hears of.
class SizeNoting : public ViewController {
public:
    void viewWillTransitionToSize(const fnd::Size& size,
                                  const std::shared_ptr<TransitionCoordinator>& coordinator) override {
        // The base class is called first, so noting the size adds to the normal handling instead
        // of replacing it.
        ViewController::viewWillTransitionToSize(size, coordinator);
        sizes.push_back(size);
    }
    void traitCollectionDidChange(const std::optional<TraitCollection>& previous) override {
        ViewController::traitCollectionDidChange(previous);
        // Notes the class in force after the change, not the previous one passed in.
        classes.push_back(traitCollection().horizontalSizeClass);
    }
    std::vector<fnd::Size> sizes;
    std::vector<UserInterfaceSizeClass> classes;
};

// Resizing a tablet's window across 700 points changes its width class as the split screen
// does, and back; the full-screen window follows; a size it already has changes nothing.
TEST(WindowStateTest, ResizingAcrossSevenHundredPointsSwitchesTheWidthClassBothWays) {
    // Starts at 600 points wide, below the 700-point boundary, so the controller begins as
    // compact.
    ui::testing::EnvironmentScope scope(Environment::pad().resized({600, 900}));
    auto root = create<SizeNoting>();
    auto window = create<Window>(Environment::current().screenBounds());
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    ui::testing::runUntilIdle();
    auto& application = *Application::sharedApplication();
    ASSERT_EQ(root->traitCollection().horizontalSizeClass, UserInterfaceSizeClass::Compact);
    // Drops any classes noted while the window was being shown. The sizes are not cleared, so the
    // final comparison also proves that no size was announced before the first resize.
    root->classes.clear();

    EXPECT_FALSE(WindowState::applySize(application, {600, 900}));
    // 650 is still compact: this step must add a size but no class.
    EXPECT_TRUE(WindowState::applySize(application, {650, 900}));
    EXPECT_TRUE(WindowState::applySize(application, {800, 900}));
    EXPECT_EQ(window->frame(), fnd::Rect(0, 0, 800, 900));
    EXPECT_EQ(root->traitCollection().horizontalSizeClass, UserInterfaceSizeClass::Regular);
    // One point below the boundary is already compact again.
    EXPECT_TRUE(WindowState::applySize(application, {699, 640}));
    EXPECT_EQ(root->traitCollection().horizontalSizeClass, UserInterfaceSizeClass::Compact);
    EXPECT_EQ(root->view()->bounds().size, (fnd::Size{699, 640}));

    // Three sizes but only two classes: the repeated 600 by 900 left no trace, and the class was
    // announced only at 800 and 699, where it really switched.
    EXPECT_EQ(root->sizes, (std::vector<fnd::Size>{{650, 900}, {800, 900}, {699, 640}}));
    EXPECT_EQ(root->classes, (std::vector<UserInterfaceSizeClass>{UserInterfaceSizeClass::Regular,
                                                                  UserInterfaceSizeClass::Compact}));
}

}  // namespace
}  // namespace ui::gtk
