#pragma once

#include <functional>
#include <memory>

namespace orv {

class OVAlertModel;

// Alerts that belong over whatever the application shows on top, from screens and services that
// have no screen of their own to present from (a flow whose screen has gone, a mail that could
// not be sent). The application registers how it presents them when it starts; until it does, an
// alert is dropped. Any thread: the presenter decides where it shows the alert.
class AppAlerts {
public:
    using Presenter = std::function<void(const std::shared_ptr<OVAlertModel>& model)>;

    static void present(const std::shared_ptr<OVAlertModel>& model);
    // Replaces the presenter; an empty one drops alerts again.
    static void setPresenter(Presenter presenter);
};

}  // namespace orv
