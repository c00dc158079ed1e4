/*
 * Walks through the cloud-data rights screens as a user would and compares the drawn window with
 * stored images, once per look. The steps build on each other: the coordinator's start shows the
 * data kinds, a tap opens the cloud screen, a prepared reply fills it with profiles, and a file of
 * the first group is then previewed. Failed image comparisons let the walk go on, while a step
 * that later ones depend on stops it.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "app/core/model/UserAccount.h"
#include "app/core/storage/BaseProvider.h"
#include "app/domain/privacy/dsr/OVSDataSubjectRightsData.h"
#include "app/domain/privacy/dsr/OVSDataSubjectRightsItem.h"
#include "app/domain/privacy/dsr/OVSDataSubjectRightsItemGroup.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TextView.h"
#include "app/features/privacy/dsr/OVSyncGDPRScreens.h"
#include "app/features/privacy/dsr/testing/CloudDataTesting.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/testing/Input.h"

namespace orv {
namespace {

struct CloudDataLook {
    // Also the ending of the golden image's file name, so renaming a look means renaming its
    // images.
    const char* name;
    bool pad;
    testing::LookTheme theme;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the struct's namespace. Without it the raw bytes would be printed.
void PrintTo(const CloudDataLook& look, std::ostream* out) { *out << look.name; }

// The cloud-data rights screens at the device's scale (a phone 3x, a tablet 2x) in the light and
// the dark look theme: the data kinds, the cloud screen's hint and its copy with a protected
// profile, and a file's preview.
class CloudDataScreensLookTest : public testing::CloudDataFlowTest,
                                 public ::testing::WithParamInterface<CloudDataLook> {
protected:
    // The constructor runs before the fixture's SetUp, so the environment, theme and shell look
    // are already chosen when that begins.
    CloudDataScreensLookTest() : testing::CloudDataFlowTest(Measurer::Drawing) {
        if (GetParam().pad) setEnvironment(ui::Environment::pad());
        theme().setTheme("theme_0", testing::lookTheme(GetParam().theme));
        shellLook = true;
    }
    ::testing::AssertionResult matches(const std::string& name) {
        // Pending work and layout are finished first; otherwise the image could catch a
        // half-updated screen.
        ui::testing::runUntilIdle();
        window->layoutIfNeeded();
        auto image = ui::Renderer::imageOfView(*window, GetParam().pad ? 2 : 3, true);
        if (!image) return ::testing::AssertionFailure() << "nothing drawn";
        // For example, CloudDataHint in the dark phone look is compared with
        // CloudDataHint-phone-dark.png.
        return cg::testing::matchesGolden(
            *image, cg::testing::sourcePath("app/features/privacy/dsr/testing/goldens") /
                        (name + "-" + GetParam().name + ".png"));
    }
};

TEST_P(CloudDataScreensLookTest, TheDataKindsTheCloudScreenAndAPreview) {
    auto local = UserAccount::create();
    ASSERT_TRUE(local->setPassword("1234"));
    auto services = recorded.services();
    // Just the first profile of the reply below has a local counterpart, the one with a password.
    // The key of the second one gives null.
    services.localProfiles = [local](const std::string& key) {
        return key == "6B29FC40-CA47-1067-B31D-00DD010662DA" ? local : nullptr;
    };
    OVSyncGDPRServices::setShared(services);
    coordinator->start();
    EXPECT_TRUE(matches("CloudDataKinds"));

    ASSERT_TRUE(ui::testing::tap("cloudData.orvane"));
    ui::testing::runUntilIdle();
    auto screen = std::dynamic_pointer_cast<OVSyncGDPRProfilesDataViewController>(navigation->topViewController());
    ASSERT_TRUE(screen);
    EXPECT_TRUE(matches("CloudDataHint"));

    // The reply is prepared before the tap that asks for it.
    recorded.client->answer(testing::copyReplyWithProfiles(
        {{"6B29FC40-CA47-1067-B31D-00DD010662DA", "Home"}, {"0F8FAD5B-D9CB-469F-A165-70867728950E", "Holidays"}}));
    ASSERT_TRUE(ui::testing::tap("cloudData.copyLink"));
    ASSERT_TRUE(settle([&] { return screen->viewModel()->state() == 2; }));
    EXPECT_TRUE(matches("CloudDataProfiles"));

    const auto group = screen->viewModel()->data()->groups().at(0);
    const auto file = group->items().at(0);
    // An output stream does not create missing folders, and the test writes the file itself in
    // place of a download.
    std::filesystem::create_directories(group->groupDirectoryURL());
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the preview reads it.
    std::ofstream(group->groupDirectoryURL() / file->name()) << "date;payee;amount\n2026-01-02;Landlord;-950.00\n";
    // The preview reads from the local URL; without one its content would be none and the wait
    // below would fail.
    file->setLocalURL(group->groupDirectoryURL() / file->name());
    coordinator->presentPreviewWithFileModel(file);
    auto preview = std::dynamic_pointer_cast<OVGDPRFilePreviewViewController>(navigation->topViewController());
    ASSERT_TRUE(preview);
    ASSERT_TRUE(settle([&] { return !preview->textView()->text().empty(); }));
    EXPECT_TRUE(preview->shareButton()->isEnabled());
    EXPECT_TRUE(matches("CloudDataPreview"));
    // The page keeps its dark text inside the shell's container, which themes text views.
    EXPECT_EQ(preview->textView()->textColor(), cg::Color::black());
}

INSTANTIATE_TEST_SUITE_P(Looks, CloudDataScreensLookTest,
                         ::testing::Values(CloudDataLook{"phone-light", false, testing::LookTheme::Light},
                                           CloudDataLook{"phone-dark", false, testing::LookTheme::Dark},
                                           CloudDataLook{"pad-light", true, testing::LookTheme::Light},
                                           CloudDataLook{"pad-dark", true, testing::LookTheme::Dark}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 // GoogleTest allows no dash in a test name, so phone-light
                                 // becomes phone_light. The change is made on a copy, leaving the
                                 // image names as they are.
                                 if (c == '-') c = '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace orv
