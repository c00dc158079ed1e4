#pragma once

// The empty base protocols of the newer screens' view models: what a view model tells its
// screen (view delegate) and what it tells the coordinator that changes screens (coordinator
// delegate). Both are held weakly by the view models.

namespace orv {

class OVViewModelViewDelegate {
public:
    virtual ~OVViewModelViewDelegate() = default;
};

class OVViewModelCoordinatorDelegate {
public:
    virtual ~OVViewModelCoordinatorDelegate() = default;
};

}  // namespace orv
