#pragma once

// The screens one feature opens in another, each named by a typed route: the destination is
// the route's type, its arguments the route's fields. The feature that owns a screen registers
// how to build it (Navigator); the feature that opens it names only the route, never the
// screen's class or header.

#include <functional>
#include <memory>
#include <variant>

namespace orv {

class UserAccount;
class ViewControllerDelegate;

namespace routes {

// The list of profiles, to pick the profile to open or to add one. Each handler may be null.
struct ProfileList {
    // A profile was picked (isNew: it was made on the list).
    std::function<void(const std::shared_ptr<UserAccount>& profile, bool isNew)> onPick;
    // A new profile was made and chosen.
    std::function<void(const std::shared_ptr<UserAccount>& profile)> onSelectNew;
    // The list was closed without a choice.
    std::function<void()> onClose;
};

// The list of currencies and their rates.
struct CurrencyList {
    // Opened from the More tab (a Close button, the tab's own appearance).
    bool fromMore = false;
    // Told when the list is done (may be empty).
    std::weak_ptr<ViewControllerDelegate> delegate;
};

// The family-sync introduction: two pages that present family sync, with a button that
// activates it and one that skips. Shown over the presenter; the screen does not close itself,
// so the handlers decide. Each handler may be null.
struct FamilySyncIntroduction {
    // Shown from the sync settings: the button reads "TryButtonTitle", and neither the page
    // titles nor the skip button show.
    bool openInSync = false;
    std::function<void()> onActivate;
    std::function<void()> onSkip;
};

// The assets and liabilities report of the open profile as the accounts tab's header opens it:
// presented in a navigation controller of its own with a Close button, amounts following the
// accounts tab's decimal setting, an account row opening its transactions. Nothing is built
// while no profile is open.
struct AssetsLiabilitiesReport {};

}  // namespace routes

// One destination screen with its arguments.
using Route = std::variant<routes::ProfileList, routes::CurrencyList,
                           routes::FamilySyncIntroduction, routes::AssetsLiabilitiesReport>;

}  // namespace orv
