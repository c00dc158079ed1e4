#pragma once

#include <memory>

namespace orv {

// A row that can hold a side panel open (swipe rows): whether it is open,
// and the model object the row shows, so that a reload can keep the open
// row open.
class OVOpenablePanelCell {
public:
    virtual ~OVOpenablePanelCell() = default;
    virtual bool isPanelOpened() const = 0;
    virtual std::shared_ptr<void> object() const = 0;
};

}  // namespace orv
