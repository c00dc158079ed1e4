#include "app/core/foundation/files/OVApplicationBundle.h"

#include <mutex>

#include "platform/foundation/Bundle.h"

namespace orv {
namespace application_bundle {

std::mutex& sourceMutex() {
    static std::mutex mutex;
    return mutex;
}

OVApplicationBundle::Source& registeredSource() {
    static OVApplicationBundle::Source source;
    return source;
}

}  // namespace application_bundle

std::shared_ptr<const fnd::Bundle> OVApplicationBundle::current() {
    Source source;
    {
        std::lock_guard lock(application_bundle::sourceMutex());
        source = application_bundle::registeredSource();
    }
    if (source) {
        // Asked outside the lock: the source may take locks of its own.
        return source();
    }
    // The main bundle lives for the process; the pointer does not own it.
    return std::shared_ptr<const fnd::Bundle>(&fnd::Bundle::mainBundle(),
                                              [](const fnd::Bundle*) {});
}

void OVApplicationBundle::setSource(Source source) {
    std::lock_guard lock(application_bundle::sourceMutex());
    application_bundle::registeredSource() = std::move(source);
}

}  // namespace orv
