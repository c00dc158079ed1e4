/*
 * Keeps the one registered password check in a function-local static, built on first use, so
 * start-up code can register a check before any other static here matters.
 */
#include "app/kit/services/ProfilePasswordCheck.h"

#include <utility>

namespace orv {
namespace profile_password_check {

std::shared_ptr<ProfilePasswordCheck>& registered() {
    static std::shared_ptr<ProfilePasswordCheck> check;
    return check;
}

}  // namespace profile_password_check

void ProfilePasswordCheck::setShared(std::shared_ptr<ProfilePasswordCheck> check) {
    profile_password_check::registered() = std::move(check);
}

std::shared_ptr<ProfilePasswordCheck> ProfilePasswordCheck::shared() {
    return profile_password_check::registered();
}

}  // namespace orv
