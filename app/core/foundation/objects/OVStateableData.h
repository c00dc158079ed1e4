#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "app/core/foundation/objects/OVStateableDataDelegate.h"
#include "platform/foundation/Error.h"

namespace orv {

// The load state of a list that is filled in the background.
enum OVStateableDataState : uint64_t {
    OVStateableDataStateNotLoaded = 0,  // nothing loaded yet
    OVStateableDataStateLoading = 1,
    OVStateableDataStateFailed = 2,   // no data; the error says why
    OVStateableDataStateNoData = 3,   // loaded, nothing found
    OVStateableDataStatePartial = 4,  // some data; the error is the failure of the rest
    OVStateableDataStateFull = 5,
};

// Something whose content loads in the background and reports how far it got.
class OVStateableData {
public:
    virtual ~OVStateableData() = default;

    virtual uint64_t state() const = 0;
    virtual std::optional<fnd::Error> loadError() const = 0;
    virtual std::shared_ptr<OVStateableDataDelegate> delegate() const = 0;
    virtual void setDelegate(const std::shared_ptr<OVStateableDataDelegate>& delegate) = 0;
};

}  // namespace orv
