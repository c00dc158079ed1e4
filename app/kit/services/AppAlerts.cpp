#include "app/kit/services/AppAlerts.h"

#include <mutex>
#include <utility>

namespace orv {
namespace {

std::mutex& presenterMutex() {
    static std::mutex mutex;
    return mutex;
}

AppAlerts::Presenter& presenterSlot() {
    static AppAlerts::Presenter presenter;
    return presenter;
}

}  // namespace

void AppAlerts::present(const std::shared_ptr<OVAlertModel>& model) {
    Presenter presenter;
    {
        std::lock_guard lock(presenterMutex());
        presenter = presenterSlot();
    }
    // Called outside the lock: a presenter may present another alert or replace itself.
    if (presenter && model) {
        presenter(model);
    }
}

void AppAlerts::setPresenter(Presenter presenter) {
    std::lock_guard lock(presenterMutex());
    presenterSlot() = std::move(presenter);
}

}  // namespace orv
