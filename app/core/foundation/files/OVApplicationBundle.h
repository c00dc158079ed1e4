#pragma once

#include <functional>
#include <memory>

namespace fnd {
class Bundle;
}

namespace orv {

// The application bundle that libraries below the settings read their resources from (the theme
// packages, the named colours). The settings layer registers a source answering its
// environment's bundle (SettingsEnvironment::applicationBundle), which tests replace with their
// own; until a source is registered, and after a reset, the platform's main bundle serves.
class OVApplicationBundle {
public:
    using Source = std::function<std::shared_ptr<const fnd::Bundle>()>;

    // The registered source's bundle (none when it answers none), or the main bundle.
    static std::shared_ptr<const fnd::Bundle> current();
    // Registers `source`; an empty one restores the main bundle.
    static void setSource(Source source);
};

}  // namespace orv
