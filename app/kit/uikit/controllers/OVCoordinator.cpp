/*
 * Keeps a tree of coordinators alive through shared pointers held by each parent, and gives a base
 * implementation that stores the navigation controller and the popover's source data. Removing a
 * child only drops the parent's reference, so a child lives on while something else holds it.
 */
#include "app/kit/uikit/controllers/OVCoordinator.h"

#include <algorithm>
#include <cstdio>
#include <typeinfo>

#include "app/core/foundation/log/OVLog.h"
#include "app/kit/uikit/controllers/OVPopoverPresentationSourceData.h"
#include "platform/ui/NavigationController.h"

namespace orv {

OVCoordinator::~OVCoordinator() = default;

// Duplicates are not filtered: a coordinator added twice has to be removed twice, since a removal
// erases just the first match.
void OVCoordinator::addChildCoordinator(std::shared_ptr<OVCoordinator> coordinator) {
    childCoordinators_.push_back(std::move(coordinator));
}

void OVCoordinator::removeChildCoordinator(const std::shared_ptr<OVCoordinator>& coordinator) {
    auto found = std::find(childCoordinators_.begin(), childCoordinators_.end(), coordinator);
    // An unknown or null coordinator leaves the list untouched and is only logged.
    if (found == childCoordinators_.end()) {
        OV_LOG_DEBUG("Couldn't remove coordinator: " +
                     (coordinator ? coordinator->description() : std::string("(null)")) +
                     ". It's not a child coordinator");
        return;
    }
    childCoordinators_.erase(found);
}

void OVCoordinator::removeAllChildCoordinators() {
    childCoordinators_.clear();
}

std::string OVCoordinator::description() const {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    // The type name's form depends on the compiler, so this text suits logs, not comparisons.
    return std::string("<") + typeid(*this).name() + ": " + address + ">";
}

BaseCoordinatorImpl::BaseCoordinatorImpl(
    std::shared_ptr<ui::NavigationController> navigationController)
    : navigationController_(std::move(navigationController)) {}

BaseCoordinatorImpl::~BaseCoordinatorImpl() = default;

void BaseCoordinatorImpl::setNavigationController(
    std::shared_ptr<ui::NavigationController> controller) {
    navigationController_ = std::move(controller);
}

void BaseCoordinatorImpl::setPopoverPresentationData(
    std::shared_ptr<OVPopoverPresentationSourceData> data) {
    popoverPresentationData_ = std::move(data);
}

}  // namespace orv
