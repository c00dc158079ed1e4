#pragma once

#include <memory>

namespace orv {

class UserAccount;

// The screen that edits one profile, as the settings screen hands it the open profile on
// "ProfileSegue". The profile screens' library implements it beside its screen and registers
// the segue; until then the settings screen's profile row opens nothing.
class ProfileEditingScreen {
public:
    virtual ~ProfileEditingScreen() = default;
    virtual void setProfile(std::shared_ptr<UserAccount> profile) = 0;
};

}  // namespace orv
