// The newer flow's screens rendered on a phone at 3x and a tablet at 2x: they keep their own
// look, so the light and the dark theme give the same picture.

#include <gtest/gtest.h>

#include "app/features/account/signin/OVAAuthenticationScreens.h"
#include "app/features/account/signin/OVAProviderOptionsViewController.h"
#include "app/features/account/signin/OVASignInViewController.h"
#include "app/features/account/signin/OVASignUpOptionsViewController.h"
#include "app/features/account/signin/OVASignUpViewController.h"
#include "app/features/account/signin/kit/OVASignUpData.h"
#include "app/features/account/signin/kit/OVAWSPasswordSecurityLogic.h"
#include "app/features/account/signin/testing/AuthenticationScreenRenders.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/TreeDump.h"

namespace orv {
namespace {

// The screen of `className` with a model and nothing typed.
std::shared_ptr<ui::ViewController> signInScreen(const std::string& className) {
    // The registry is asked for "OVAAuthentication/" plus the class name, so the registration has
    // to come first. It runs again for each screen built here and must bear being repeated.
    registerAuthenticationScreens();
    auto screen = ControllerRegistry::instantiate(std::string("OVAAuthentication/") + className);
    // The model is chosen by the real type of the screen, not by its name. A null screen fails all
    // the casts and is returned as null.
    if (auto provider = std::dynamic_pointer_cast<OVAProviderOptionsViewController>(screen)) {
        // A null service is enough for a picture: the model touches it only when Apple or Google
        // is selected, and a render test must therefore not tap those buttons.
        provider->setViewModel(std::make_shared<OVAProviderOptionsViewModel>(nullptr));
    } else if (auto signIn = std::dynamic_pointer_cast<OVASignInViewController>(screen)) {
        auto model = std::make_shared<OVASignInViewModel>(nullptr);
        // The address is put in the model before the screen gets it; TheSignInScreen later looks
        // for it in the dump.
        model->setEmail("pat@example.com");
        signIn->setViewModel(model);
    } else if (auto signUp = std::dynamic_pointer_cast<OVASignUpOptionsViewController>(screen)) {
        signUp->setViewModel(std::make_shared<OVASignUpOptionsViewModel>(nullptr));
    } else if (auto signUpStep = std::dynamic_pointer_cast<OVASignUpViewController>(screen)) {
        signUpStep->setViewModel(std::make_shared<OVASignUpViewModel>(
            nullptr, OVASignUpData::signUpDataWithEmail("Pat.Lee@Example.com"), std::make_shared<OVAWSPasswordSecurityLogic>()));
    }
    return screen;
}

// Turns class names into the screen factories that the base fixture works with. The base gets a
// function and not a finished screen, so it decides when and how often one is built.
class SignInScreenRenderTest : public testing::AuthenticationScreenRenderTest {
protected:
    std::shared_ptr<ui::Window> show(const std::string& className, const ui::Environment& environment) {
        // This method hides the base's show, so the call has to be qualified. The name is captured
        // by value and stays valid however long the factory is kept.
        return AuthenticationScreenRenderTest::show([className] { return signInScreen(className); }, environment);
    }
    void renderBothThemes(const std::string& className, const ui::Environment& environment, double scale,
                          const std::string& golden) {
        // The golden's name is given without its folder, which is added here for all the tests.
        AuthenticationScreenRenderTest::renderBothThemes([className] { return signInScreen(className); }, environment,
                                                         scale, "app/features/account/signin/testing/goldens/" + golden);
    }
};

// The pictures guard the look, while the tree dump guards that named texts and ids are present,
// which a picture alone would not explain when it differs.
TEST_F(SignInScreenRenderTest, TheProviderChoice) {
    renderBothThemes(OVAProviderOptionsViewController::kClassName, ui::Environment::phone(), 3, "ProviderOptionsPhone");
    renderBothThemes(OVAProviderOptionsViewController::kClassName, ui::Environment::pad(), 2, "ProviderOptionsPad");
    const auto window = show(OVAProviderOptionsViewController::kClassName, ui::Environment::phone());
    const std::string dump = ui::testing::dumpTree(*window);
    // The list mixes shown texts with one control's id. It leaves out Google and e-mail, which sit
    // in the collapsed group behind "more".
    for (const char* shown : {"Continue with Apple", "More sign-in options", "Orvane", "providerOptions.apple"}) {
        // A failure prints the missing string and then the whole tree, so it can be read without
        // running the test again.
        EXPECT_NE(dump.find(shown), std::string::npos) << shown << "\n" << dump;
    }
}

TEST_F(SignInScreenRenderTest, TheSignInScreen) {
    renderBothThemes(OVASignInViewController::kClassName, ui::Environment::phone(), 3, "SignInPhone");
    renderBothThemes(OVASignInViewController::kClassName, ui::Environment::pad(), 2, "SignInPad");
    const auto window = show(OVASignInViewController::kClassName, ui::Environment::phone());
    const std::string dump = ui::testing::dumpTree(*window);
    for (const char* shown : {"Orvane account", "pat@example.com", "Sign in", "signIn.password", "Terms of use"}) {
        EXPECT_NE(dump.find(shown), std::string::npos) << shown << "\n" << dump;
    }
}

TEST_F(SignInScreenRenderTest, TheSignUpOptions) {
    renderBothThemes(OVASignUpOptionsViewController::kClassName, ui::Environment::phone(), 3, "SignUpOptionsPhone");
    renderBothThemes(OVASignUpOptionsViewController::kClassName, ui::Environment::pad(), 2, "SignUpOptionsPad");
    const auto window = show(OVASignUpOptionsViewController::kClassName, ui::Environment::phone());
    const std::string dump = ui::testing::dumpTree(*window);
    // The e-mail and Google choices are both expected at once here, unlike on the provider choice,
    // where they start collapsed.
    for (const char* shown : {"Sign up with E-mail", "Sign up with Google", "Already have an account?", "signUpOptions.email"}) {
        EXPECT_NE(dump.find(shown), std::string::npos) << shown << "\n" << dump;
    }
}

TEST_F(SignInScreenRenderTest, TheSignUpStep) {
    renderBothThemes(OVASignUpViewController::kClassName, ui::Environment::phone(), 3, "SignUpPhone");
    renderBothThemes(OVASignUpViewController::kClassName, ui::Environment::pad(), 2, "SignUpPad");
    const auto window = show(OVASignUpViewController::kClassName, ui::Environment::phone());
    const std::string dump = ui::testing::dumpTree(*window);
    for (const char* shown : {"Pat.Lee", "pat.lee@example.com", "signUp.password", "signUp.next"}) {
        EXPECT_NE(dump.find(shown), std::string::npos) << shown << "\n" << dump;
    }
}

}  // namespace
}  // namespace orv
