// The newer sign-in screens, each a ratio (the counter "ratio") to what it is built on,
// measured in the same run:
// - loading, laying out and rendering each screen (the provider choice, the sign-in, the
//   sign-up options) at phone size, 3x, to a base screen of the same number of labels, fields
//   and buttons with the same texts laid out in a column and rendered the same way;
// - the strength of 100,000 mixed-script passwords to a bare ICU scan of the same strings for
//   the two character classes (u_charType per code point).

#include <benchmark/benchmark.h>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <memory>
#include <string>
#include <vector>

#include "app/features/account/signin/OVAAuthenticationScreens.h"
#include "app/features/account/signin/OVAProviderOptionsViewController.h"
#include "app/features/account/signin/OVASignInViewController.h"
#include "app/features/account/signin/OVASignUpOptionsViewController.h"
#include "app/features/account/signin/kit/OVAWSPasswordSecurityLogic.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/graphics/PangoTextMeasurer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/UIClasses.h"
#include "platform/ui/Window.h"

namespace {

// One of the screens, made, loaded, laid out and rendered in a phone's window; answers the
// number of its views.
size_t renderScreen(const std::string& className) {
    auto screen = orv::ControllerRegistry::instantiate(std::string("OVAAuthentication/") + className);
    if (auto provider = std::dynamic_pointer_cast<orv::OVAProviderOptionsViewController>(screen)) {
        provider->setViewModel(std::make_shared<orv::OVAProviderOptionsViewModel>(nullptr));
    } else if (auto signIn = std::dynamic_pointer_cast<orv::OVASignInViewController>(screen)) {
        signIn->setViewModel(std::make_shared<orv::OVASignInViewModel>(nullptr));
    } else if (auto signUp = std::dynamic_pointer_cast<orv::OVASignUpOptionsViewController>(screen)) {
        signUp->setViewModel(std::make_shared<orv::OVASignUpOptionsViewModel>(nullptr));
    }
    auto window = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 812));
    window->setRootViewController(screen);
    window->layoutIfNeeded();
    benchmark::DoNotOptimize(ui::Renderer::imageOfView(*window, 3));
    const size_t views = screen->view()->subviews().size();
    window->setRootViewController(nullptr);
    return views;
}

// The base screen: `labels` labels, `fields` fields and `buttons` buttons with texts of the
// same lengths, in a column, rendered the same way.
double renderBase(int labels, int fields, int buttons) {
    auto window = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 812));
    auto controller = ui::create<ui::ViewController>();
    window->setRootViewController(controller);
    auto root = controller->view();
    double y = 40;
    for (int i = 0; i < labels; ++i) {
        auto label = ui::create<ui::Label>(fnd::Rect(24, y, 327, 40));
        label->setNumberOfLines(0);
        label->setText("By continuing you agree to the Terms of Use and the Privacy Policy.");
        root->addSubview(label);
        y += 44;
    }
    for (int i = 0; i < fields; ++i) {
        auto field = ui::create<ui::TextField>(fnd::Rect(24, y, 327, 44));
        field->setPlaceholder("E-mail");
        root->addSubview(field);
        y += 48;
    }
    for (int i = 0; i < buttons; ++i) {
        auto button = ui::create<ui::Button>(fnd::Rect(24, y, 327, 44));
        button->setTitle(std::string("Continue with Google"), ui::ControlStates::Normal);
        root->addSubview(button);
        y += 48;
    }
    window->layoutIfNeeded();
    benchmark::DoNotOptimize(ui::Renderer::imageOfView(*window, 3));
    window->setRootViewController(nullptr);
    return y;
}

struct ScreenShape {
    const char* className;
    int labels;
    int fields;
    int buttons;
};

// The shapes of the three screens (their labels, fields and buttons as built).
constexpr ScreenShape kScreens[] = {
    {orv::OVAProviderOptionsViewController::kClassName, 3, 0, 5},
    {orv::OVASignInViewController::kClassName, 2, 2, 6},
    {orv::OVASignUpOptionsViewController::kClassName, 3, 1, 7},
};

void BM_SignInScreenRender(benchmark::State& state) {
    const ScreenShape& shape = kScreens[state.range(0)];
    fnd::TextMeasurer::setShared(std::make_shared<cg::PangoTextMeasurer>());
    orv::registerAuthenticationScreens();
    renderScreen(shape.className);  // untimed: caches warm on both sides
    orv::bench::measureRatio(
        state, [&] { return renderScreen(shape.className); },
        [&] { return renderBase(shape.labels, shape.fields, shape.buttons); });
    state.SetLabel(shape.className);
    fnd::TextMeasurer::setShared(nullptr);
}
BENCHMARK(BM_SignInScreenRender)->DenseRange(0, 2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// 100,000 passwords of Latin, accented, Cyrillic, Arabic-Indic and CJK characters, digits and
// symbols, of 4 to 16 characters.
std::vector<std::string> mixedPasswords() {
    static const char* const pieces[] = {"a", "Z", "é", "Ö", "ж", "Д", "٣", "7", "!", ".", "日", "ǅ", "x", "_", "本", "q"};
    std::vector<std::string> passwords;
    passwords.reserve(100000);
    uint32_t seed = 12345;
    for (int i = 0; i < 100000; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int length = 4 + static_cast<int>((seed >> 16) % 13);
        std::string password;
        for (int c = 0; c < length; ++c) {
            seed = seed * 1103515245u + 12345u;
            password += pieces[(seed >> 16) % 16];
        }
        passwords.push_back(std::move(password));
    }
    return passwords;
}

// The bare scan: each code point's general category through ICU, the two classes and the
// UTF-16 length, nothing else.
size_t bareScan(const std::string& text) {
    static const std::u32string symbols = U"?+=!@#$%^&*(\\)-_{}/`~[]|";
    bool upper = false;
    bool digit = false;
    size_t units = 0;
    int32_t at = 0;
    const int32_t length = static_cast<int32_t>(text.size());
    while (at < length) {
        UChar32 c = 0;
        U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), at, length, c);
        if (c < 0) c = 0xFFFD;
        units += c > 0xFFFF ? 2 : 1;
        const int8_t type = u_charType(c);
        upper = upper || type == U_UPPERCASE_LETTER || type == U_TITLECASE_LETTER;
        digit = digit || type == U_DECIMAL_DIGIT_NUMBER || symbols.find(static_cast<char32_t>(c)) != std::u32string::npos;
    }
    return units + (upper ? 1 : 0) + (digit ? 1 : 0);
}

void BM_PasswordStrength(benchmark::State& state) {
    const auto passwords = mixedPasswords();
    const orv::OVAWSPasswordSecurityLogic logic;
    orv::bench::measureRatio(
        state,
        [&] {
            size_t total = 0;
            for (const auto& password : passwords) total += static_cast<size_t>(logic.checkPasswordSecurity(password));
            return total;
        },
        [&] {
            size_t total = 0;
            for (const auto& password : passwords) total += bareScan(password);
            return static_cast<double>(total);
        });
}
BENCHMARK(BM_PasswordStrength)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

ORVANE_BENCH_MAIN(sign_in_screens_bench) {
    fnd::RunLoop::main().bindCurrentThread();
    ui::registerClasses();
    return orv::bench::runBenchmarks(argc, argv);
}
