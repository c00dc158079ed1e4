#pragma once

#include <memory>

namespace orv {

class OVAppSessionSettings;

// What the process services ask of the running application: the session settings it holds
// (OVAppSessionSettings, made once by the application delegate). The application registers
// itself when it is made; the registration does not keep it alive, so once it is gone, as
// before one is registered, there are none.
class AppSessionSettingsSource {
public:
    virtual ~AppSessionSettingsSource() = default;

    virtual std::shared_ptr<OVAppSessionSettings> appSessionSettings() = 0;

    // Registers `source` (an empty pointer forgets the registered one).
    static void setShared(std::weak_ptr<AppSessionSettingsSource> source);
    // The registered application's session settings, or null.
    static std::shared_ptr<OVAppSessionSettings> sharedSessionSettings();
};

}  // namespace orv
