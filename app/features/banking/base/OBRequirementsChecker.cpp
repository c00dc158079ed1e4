/*
 * Keeps one process-wide factory in a function-local static, built on first use, and asks it for
 * each new checker.
 */
#include "app/features/banking/base/OBRequirementsChecker.h"

namespace orv {
namespace {

OBRequirementsChecker::Factory& factory() {
    static OBRequirementsChecker::Factory made;
    return made;
}

}  // namespace

void OBRequirementsChecker::setFactory(Factory made) {
    factory() = std::move(made);
}

std::shared_ptr<OBRequirementsChecker> OBRequirementsChecker::make() {
    return factory() ? factory()() : nullptr;
}

}  // namespace orv
