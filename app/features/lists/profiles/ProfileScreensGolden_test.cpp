/*
 * Draws the profile list and the profile editor into images and compares each with a stored golden
 * PNG. The fixture first fixes the theme colours and the locale; a test then adds profiles, shows
 * a screen, lets the UI run until idle and calls render() with a name. That name picks both the
 * PNG written to the test output folder and the golden it is compared with. The locale service and
 * the hooks are process-wide, so what one test sets there is visible outside it until replaced.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/core/foundation/dates/LocaleManager.h"
#include "app/core/foundation/dates/testing/FixedLocaleService.h"
#include "platform/foundation/FileManager.h"
#include "app/core/model/UserAccount.h"
#include "app/features/lists/profiles/ProfileListViewController.h"
#include "app/features/lists/profiles/ProfileViewController.h"
#include "app/features/lists/profiles/testing/ProfileScreensTestFixture.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/Renderer.h"

namespace orv {
namespace {

// The profile screens drawn with the real fonts on a phone in en_US.
class ProfileScreensGoldenTest : public testing::ProfileScreensTest {
protected:
    ProfileScreensGoldenTest() : ProfileScreensTest(Measurer::Drawing) {
        // These colours go straight into the current theme, so the pictures depend on the values
        // given here. They must be set before a screen is built, because cells take their tint
        // while they are made.
        auto& current = theme().current();
        current.namedColors["tintColor"] = cg::Color(0.12, 0.2, 0.35, 1);
        current.colors["budgetLightTextColor"] = cg::Color(0.45, 0.5, 0.58, 1);
        current.colors["tableViewCellSeparatorColor"] = cg::Color(0.85, 0.85, 0.87, 1);
        current.colors["deleteButtonColor"] = cg::Color(0.86, 0.2, 0.2, 1);
        current.colors["deleteButtonTextColor"] = cg::Color::white();
        current.colors["badgeBackgroundColor"] = cg::Color(0.86, 0.2, 0.2, 1);
        current.colors["popoverColor"] = cg::Color::white();
        LocaleManager::shared().setLocaleService(
            std::make_shared<testing::FixedLocaleService>(fnd::Locale("en_US")));
    }
    // Takes the fixed locale back out of the shared manager, so that it does not outlast the
    // fixture.
    ~ProfileScreensGoldenTest() override { LocaleManager::shared().setLocaleService(nullptr); }

    void render(const std::string& name) {
        window_->setBackgroundColor(cg::Color::white());
        // Layout has to be finished before drawing, or the image would show stale frames.
        window_->layoutIfNeeded();
        auto image = ui::Renderer::imageOfView(*window_, 1, true);
        // A failed ASSERT leaves render() alone, not the calling test; here it also keeps the null
        // image from being dereferenced below.
        ASSERT_TRUE(image);
        const auto out =
            std::filesystem::path(ORVANE_TEST_OUTPUT_DIR) / "profiles" / (name + ".png");
        // The image is written before the comparison, so a mismatch still leaves the drawn picture
        // on disk to look at.
        std::filesystem::create_directories(out.parent_path());
        (void)fnd::FileManager::defaultManager().createFile(out, image->pngData());
        EXPECT_TRUE(cg::testing::matchesGolden(
            *image, cg::testing::sourcePath("app/features/lists/profiles/testing/goldens/" + name +
                                            ".png")));
    }
};

TEST_F(ProfileScreensGoldenTest, ProfileListWithANewProfileBadge) {
    auto travel = addProfile("Travel", "", true, true, false);
    addProfile("Home", "1234", true, true, true);
    ProfileScreensHooks hooks;
    // 2 is the cloud service, the value for which the editor offers its share row.
    hooks.serviceType = [] { return int64_t{2}; };
    hooks.sharingInfoStringForProfile = [](const UserAccount& profile, bool) {
        return profile.name() == "Home" ? std::string("Shared with 2 people") : std::string();
    };
    ProfileScreensHooks::setShared(hooks);
    // The mark is set before the list is built, so the first drawing already has the badge on
    // Travel.
    openSettings()->markProfileWithPrimaryKey(travel->primaryKey(), true);
    auto list = ui::create<ProfileListViewController>();
    list->setAccountsProvider(accounts_);
    show(list, ui::create<ui::ViewController>());
    ui::testing::runUntilIdle();
    render("profile_list_badge");
}

TEST_F(ProfileScreensGoldenTest, ProfileEditorOfAnotherProtectedProfile) {
    addProfile("Home", "", true, true, true);
    auto work = addProfile("Work", "1234", true, true, false);
    ui::BiometricsScript::setAvailable(ui::BiometryType::FaceID);
    cs::SearchableIndex::setIndexingAvailable(true);
    auto editor = ui::create<ProfileViewController>();
    editor->setAccountsProvider(accounts_);
    editor->setProfile(work);
    show(editor, ui::create<ui::ViewController>());
    ui::testing::runUntilIdle();
    render("profile_editor");
}

}  // namespace
}  // namespace orv
