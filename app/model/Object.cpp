/*
 * Supplies the root's empty archive hooks, where the chain of base calls ends, and records that
 * creation defaults were applied.
 */
#include "app/model/Object.h"

#include "app/Common/AnyCoder/AnyCoder.h"
#include "platform/foundation/ClassRegistry.h"

namespace orv {

ORV_CLASS(Object, fnd::Object) {}

void Object::encodeWithAnyCoder(AnyCoder& coder) const {
    (void)coder;
}

void Object::initWithAnyCoder(AnyCoder& coder) {
    (void)coder;
}

void Object::applyCreationDefaults() {
    creationDefaultsApplied_ = true;
}

}  // namespace orv
