#pragma once

#include <memory>

#include "platform/foundation/Clock.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Environment.h"

namespace ui::testing {

// Gives one test a known interface world and puts everything back when it
// ends:
// - the environment (a phone by default) and the image contexts' screen scale;
// - a manual clock, so that advance() moves time and delayed tasks fire
//   without sleeping;
// - immediate animations, switched on, with an empty animation log;
// - no touches under way and the keyboard down with its defaults;
// - a text measurer: the fixed-width one by default (sizes do not depend on
//   fonts), or the one drawing uses (Pango) for tests that render text;
// - afterwards: the main queue drained, the application's windows and state
//   forgotten, every appearance value dropped, the scripted picker sources and
//   biometrics back to their defaults.
class EnvironmentScope {
public:
    enum class Measurer { FixedWidth, Drawing };

    explicit EnvironmentScope(const Environment& environment = Environment::phone(),
                              Measurer measurer = Measurer::FixedWidth);
    ~EnvironmentScope();
    EnvironmentScope(const EnvironmentScope&) = delete;
    EnvironmentScope& operator=(const EnvironmentScope&) = delete;

    // Changes the environment for the rest of the test.
    void setEnvironment(const Environment& environment);
    const std::shared_ptr<fnd::ManualClock>& clock() const { return clock_; }

private:
    Environment previousEnvironment_;
    std::shared_ptr<fnd::Clock> previousClock_;
    std::shared_ptr<const fnd::TextMeasurer> previousMeasurer_;
    AnimationMode previousMode_;
    std::shared_ptr<fnd::ManualClock> clock_;
};

}  // namespace ui::testing
