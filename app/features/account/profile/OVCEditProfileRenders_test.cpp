// The account editing screen of an e-mail user with an unverified address (the warning button)
// and a picture, rendered at phone 3x and pad 2x in the light and the dark theme.

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/domain/sync/cloud/store/OVCUser.h"
#include "app/features/account/profile/OVCEditProfileViewController.h"
#include "app/features/account/profile/OVCProfileScreens.h"
#include "app/kit/uikit/cells/FormCellLayouts.h"
#include "app/kit/uikit/cells/TextFieldCell.h"
#include "app/kit/uikit/cells/TitleTextCell.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/pickers/UIKitPickers.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Contrast.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/FloatingLabelTextField.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

// Registers the cell layouts, the pickers' services and the profile screens before each test,
// because the tests get their screen by name from the controller registry and the screen gets its
// rows from the table and the cell factory.
class EditProfileRenderTest : public testing::UIKitTest {
protected:
    EditProfileRenderTest() : UIKitTest(Measurer::Drawing) {}
    void SetUp() override {
        FormCellLayouts::registerLayouts();
        UIKitPickers::registerServices();
        registerProfileScreens();
    }
};

// Draws three upright bands, each 40 wide: the blue one covers x from 40 to 80 on an orange ground
// of 120 by 80. The picture is wider than it is tall and has sharp edges, so a shift, a squeeze or
// another crop in the avatar row shows in the golden images.
cg::ImagePtr stripedPicture() {
    auto context = cg::Context::createBitmap(fnd::Size(120, 80), 2, true);
    context->setFillColor(cg::Color(0.95, 0.6, 0.2, 1));
    context->fillRect(fnd::Rect(0, 0, 120, 80));
    context->setFillColor(cg::Color(0.2, 0.5, 0.8, 1));
    context->fillRect(fnd::Rect(40, 0, 40, 80));
    return context->makeImage();
}

// Makes four passes, two devices by two looks, each with its own user, model, screen and window
// and its own golden file, such as EditProfileDarkPad.png for the dark look on the pad.
TEST_F(EditProfileRenderTest, TheEditingScreenInEachThemeOnPhoneAndPad) {
    struct Device {
        ui::Environment environment;
        double scale;
        const char* name;
    };
    for (const Device& device : {Device{ui::Environment::phone(), 3, "Phone"}, Device{ui::Environment::pad(), 2, "Pad"}}) {
        for (const auto look : {testing::LookTheme::Light, testing::LookTheme::Dark}) {
            // The look themes leave out the badge's text, the delete button's and the secondary text's
            // colours.
            auto colours = testing::lookTheme(look);
            colours.colors["dateRangeFocusedTextColor"] = cg::Color::white(1);
            colours.colors["deleteButtonColor"] = cg::Color(0.85, 0.2, 0.2, 1);
            colours.colors["deleteButtonTextColor"] = cg::Color::white(1);
            colours.colors["budgetLightTextColor"] = cg::Color(0.55, 0.57, 0.6, 1);
            // Each pass stores its colours under the same name and switches to it again. This
            // comes before the screen is made, since the rows take their tint from the current
            // theme while they are built.
            theme().setTheme("look", colours);
            theme().switchToTheme("look");
            setEnvironment(device.environment);
            auto user = std::make_shared<OVCUser>();
            user->setName(std::string("Pat Lee"));
            user->setEmail(std::string("pat@example.com"));
            user->setEmailVerified(false);
            user->setAuthenticationType(std::string(OVCUser::kAuthenticationTypeUserInput));
            user->setAvatar(stripedPicture());
            auto model = OVCEditProfileViewModel::initWithOVCUser(user);
            // The name is the key that registerLayout builds from the layout resource and the
            // class name. An unregistered screen or one of another class ends the test at the
            // assertion below.
            auto screen = std::dynamic_pointer_cast<OVCEditProfileViewController>(
                ControllerRegistry::instantiate("AWS/OVCEditProfileViewController"));
            ASSERT_TRUE(screen);
            // The model goes in before the window lays out the view: buildRows copies the name and
            // the e-mail into the fields only once and chooses the rows by the model's sign-in
            // kind.
            screen->setViewModel(model);
            model->setUiDelegate(screen);
            auto navigation = ui::create<ui::NavigationController>(ui::create<ui::ViewController>());
            const auto size = device.environment.screenSize;
            auto window = ui::create<ui::Window>(fnd::Rect(0, 0, size.width, size.height));
            testing::setShellRoot(*window, navigation);
            window->makeKeyAndVisible();
            // Pushed over an empty root and without animation, so the layout and the picture that
            // follow find the screen in its final place.
            navigation->pushViewController(screen, false);
            window->layoutIfNeeded();
            // Lets queued work finish before the picture is taken, so that the image does not
            // depend on timing.
            ui::testing::runUntilIdle();
            auto image = ui::Renderer::imageOfView(*window, device.scale);
            ASSERT_TRUE(image);
            const std::string golden = std::string("app/features/account/profile/testing/goldens/EditProfile") +
                                       (look == testing::LookTheme::Dark ? "Dark" : "Light") + device.name + ".png";
            // An expectation, not an assertion: one differing image is reported with its path and
            // the other devices and looks are still compared.
            EXPECT_TRUE(cg::testing::matchesGolden(*image, cg::testing::sourcePath(golden))) << golden;
            // Takes the controllers off this window before the next pass builds its own.
            window->setRootViewController(nullptr);
        }
    }
}

// The look's ground under the rows, its tint and its secondary text, as a theme gives them.
struct Look {
    testing::LookTheme which;
    // The colour the contrast is measured against. It is written out here and not read from the
    // theme, so it has to follow a change of the look's ground.
    cg::Color ground;
    cg::Color secondary;
};

// In either look every text of the editing screen reads on its ground (4.5:1, the measure for
// body text): the rows' titles and values and the fields' texts in the look's tint, the captions
// in its secondary text colour, and no separator under Delete, the table's last row.
TEST_F(EditProfileRenderTest, EveryTextReadsOnTheGroundInEitherLook) {
    // Worked with the usual relative luminance formula, the secondary text on its ground comes to
    // about 5.1:1 in the light look and 6.4:1 in the dark one, both above the 4.5 asked for below.
    const Look looks[] = {
        {testing::LookTheme::Light, cg::Color(0.97, 0.976, 0.984), cg::Color(0.39, 0.42, 0.47)},
        {testing::LookTheme::Dark, cg::Color(0.08, 0.16, 0.13), cg::Color(0.62, 0.66, 0.72)},
    };
    for (const auto& look : looks) {
        SCOPED_TRACE(look.which == testing::LookTheme::Dark ? "dark" : "light");
        auto colours = testing::lookTheme(look.which);
        // The screen reads this theme colour for the captions, so the value put in here is the one
        // expected back from the fields.
        colours.colors["budgetLightTextColor"] = look.secondary;
        theme().setTheme("look", colours);
        theme().switchToTheme("look");
        // Read after the switch of theme and with the same black fallback as the screen's own
        // code, so both sides agree even for a theme without a tint.
        const cg::Color tint = UIColorOrvane::tintColor().value_or(cg::Color::black());
        auto user = std::make_shared<OVCUser>();
        user->setName(std::string("Pat Lee"));
        user->setEmail(std::string("pat@example.com"));
        user->setAuthenticationType(std::string(OVCUser::kAuthenticationTypeUserInput));
        auto model = OVCEditProfileViewModel::initWithOVCUser(user);
        auto screen = std::dynamic_pointer_cast<OVCEditProfileViewController>(
            ControllerRegistry::instantiate("AWS/OVCEditProfileViewController"));
        ASSERT_TRUE(screen);
        screen->setViewModel(model);
        model->setUiDelegate(screen);
        auto navigation = ui::create<ui::NavigationController>(ui::create<ui::ViewController>());
        auto window = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 812));
        testing::setShellRoot(*window, navigation);
        window->makeKeyAndVisible();
        navigation->pushViewController(screen, false);
        window->layoutIfNeeded();
        ui::testing::runUntilIdle();

        struct Text {
            std::string what;
            cg::Color colour;
            // An entry without an expected colour would be checked for contrast only; each one
            // added below has it.
            std::optional<cg::Color> expected;
        };
        std::vector<Text> texts;
        for (const auto& [cell, what] : {std::pair{screen->nameCell(), "name"}, std::pair{screen->emailCell(), "e-mail"}}) {
            ASSERT_TRUE(cell && cell->textField());
            texts.push_back({std::string(what) + " text", cell->textField()->textColor(), tint});
            texts.push_back({std::string(what) + " caption", cell->textField()->floatingLabelTextColor(), look.secondary});
        }
        // With an e-mail user the rows are the avatar 0, name 1, e-mail 2, password 3, two-factor
        // 4 and Delete 5. The check guards the fixed indices 3 and 4 used next.
        ASSERT_GE(screen->rows().size(), 6u);
        for (size_t index : {size_t(3), size_t(4)}) {
            auto row = std::dynamic_pointer_cast<TitleTextCell>(screen->rows()[index]);
            ASSERT_TRUE(row);
            texts.push_back({"row " + std::to_string(index) + " title", row->titleLabel()->textColor(), tint});
            // The screen gives a detail text to the two-factor row only, so a row with an empty
            // one adds no value to check.
            if (row->detailLabel() && !row->detailLabel()->text().empty())
                texts.push_back({"row " + std::to_string(index) + " value", row->detailLabel()->textColor(), tint});
        }
        for (const auto& text : texts) {
            SCOPED_TRACE(text.what);
            if (text.expected) EXPECT_EQ(text.colour, *text.expected);
            EXPECT_GE(cg::contrastRatio(text.colour, look.ground), 4.5);
        }
        // Nothing is drawn under Delete: the band at its row's bottom edge, left of the button,
        // is the ground a little lower down.
        auto table = screen->tableView.lock();
        ASSERT_TRUE(table);
        const auto last = ui::IndexPath::forRow(static_cast<int64_t>(screen->rows().size()) - 1, 0);
        // Taken into the window's coordinates because the picture below is of the whole window,
        // not of the table.
        const fnd::Rect row = table->convertRectToView(table->rectForRowAtIndexPath(last), nullptr);
        // At 2 the 375 by 812 window becomes 750 by 1624 pixels, and the half-point steps below
        // move by exactly one pixel row.
        const double scale = 2;
        auto image = ui::Renderer::imageOfView(*window, scale);
        ASSERT_TRUE(image);
        const double bottom = row.origin.y + row.size.height;
        int marked = 0;
        // Looks at 100 columns, x from 20 to 119, and in each at seven heights from 1.5 above the
        // row's bottom edge to 1.5 below it. Each column is compared with its own pixel 12 points
        // under the edge, so no ground colour has to be known here.
        for (double x = 20; x < 120; x += 1) {
            const auto ground = image->pixelAt(static_cast<int>(x * scale), static_cast<int>((bottom + 12) * scale));
            for (double y = bottom - 1.5; y <= bottom + 1.5; y += 0.5) {
                const auto pixel = image->pixelAt(static_cast<int>(x * scale), static_cast<int>(y * scale));
                const int difference = std::abs(pixel.red - ground.red) + std::abs(pixel.green - ground.green) +
                                       std::abs(pixel.blue - ground.blue);
                // The sum over the three channels leaves room for slight differences: 4 in each
                // gives 12 and passes, while 5, 4 and 4 give 13 and count as a mark.
                if (difference > 12) ++marked;
            }
        }
        EXPECT_EQ(marked, 0) << "a line under Delete";
        window->setRootViewController(nullptr);
    }
}

}  // namespace
}  // namespace orv
