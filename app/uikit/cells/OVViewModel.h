#pragma once

#include <functional>
#include <utility>

#include "app/uikit/cells/OVCellViewModelProtocols.h"

namespace orv {

// The base of the kit's view models: a change handler the screen installs
// and that the model calls (when set) after its data changed.
class OVViewModel : public virtual OVViewModelProtocol {
public:
    using ChangeHandler = std::function<void()>;

    const ChangeHandler& didChangedHandler() const { return didChangedHandler_; }
    void setDidChangedHandler(ChangeHandler handler) { didChangedHandler_ = std::move(handler); }
    // Reports a change through the handler, when one is set.
    void didChanged() const {
        if (didChangedHandler_) {
            didChangedHandler_();
        }
    }

private:
    ChangeHandler didChangedHandler_;
};

}  // namespace orv
