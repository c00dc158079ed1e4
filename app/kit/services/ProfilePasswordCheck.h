#pragma once

#include <functional>
#include <memory>

namespace ui {
class ViewController;
}

namespace orv {

class UserAccount;

// The password check before a protected profile's own screens (the settings screen's profile
// row): the profile lock's password screen, which the lock registers at start-up. Without one
// registered the check never succeeds, so nothing opens.
class ProfilePasswordCheck {
public:
    virtual ~ProfilePasswordCheck() = default;

    // Asks for `profile`'s password over `presenter`; `onSuccess` runs once the entry was right
    // (never when the user gives up).
    virtual void checkPassword(const std::shared_ptr<UserAccount>& profile,
                               const std::shared_ptr<ui::ViewController>& presenter,
                               std::function<void()> onSuccess) = 0;

    // Registers the check (main thread; null forgets it).
    static void setShared(std::shared_ptr<ProfilePasswordCheck> check);
    // The registered check, or null.
    static std::shared_ptr<ProfilePasswordCheck> shared();
};

}  // namespace orv
