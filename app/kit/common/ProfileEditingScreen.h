#pragma once

#include <memory>

namespace orv {

class UserAccount;

// A screen that edits one profile, handed it by the screen that opens it: the profile editor, as
// the settings screen hands it the open profile on "ProfileSegue" (the profile screens' library
// implements it beside its screen and registers the segue; until then the settings screen's
// profile row opens nothing), and a profile's quick-action switches, as the profile editor hands
// them its profile on "ForceTouchSegue".
class ProfileEditingScreen {
public:
    virtual ~ProfileEditingScreen() = default;
    virtual void setProfile(std::shared_ptr<UserAccount> profile) = 0;
};

}  // namespace orv
