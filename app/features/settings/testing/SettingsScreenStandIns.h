#pragma once

// Stand-ins for what the settings screen reaches in later libraries (test support, header
// only): the More menu that pushes it, a navigation controller that records pushes, the
// profile screen, a view-model screen, the account session and the rate-update switch of the
// profile list's system record.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/settings/SettingsEnvironment.h"
#include "app/kit/common/ProfileEditingScreen.h"
#include "app/kit/services/SettingsScreenHooks.h"
#include "app/features/settings/SettingsViewController.h"
#include "app/kit/services/ViewModelScreen.h"
#include "app/kit/services/BadgeHooks.h"
#include "app/kit/services/ProfilePasswordCheck.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "app/kit/uikit/controllers/ViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/StoryboardSegue.h"

namespace orv::testing {

// The More menu: it hands the settings screen the test's profile list as it pushes it.
class MoreMenuStandIn : public ViewController {
public:
    void prepareForSegue(ui::StoryboardSegue& segue,
                         const std::shared_ptr<ui::Object>& sender) override {
        ViewController::prepareForSegue(segue, sender);
        if (auto settings = std::dynamic_pointer_cast<SettingsViewController>(
                segue.destinationViewController())) {
            settings->setAccountsProvider(accounts);
        }
    }
    std::shared_ptr<AccountDataProvider> accounts;
};

// Records every push with its animation flag.
class RecordingNavigationController : public ui::NavigationController {
public:
    using ui::NavigationController::NavigationController;
    void pushViewController(const std::shared_ptr<ui::ViewController>& controller,
                            bool animated) override {
        pushes.emplace_back(controller, animated);
        ui::NavigationController::pushViewController(controller, animated);
    }
    std::vector<std::pair<std::shared_ptr<ui::ViewController>, bool>> pushes;
};

class ProfileScreenStandIn : public ViewController, public ProfileEditingScreen {
public:
    void setProfile(std::shared_ptr<UserAccount> profile) override {
        this->profile = std::move(profile);
        ++profilesSet;
    }
    std::shared_ptr<UserAccount> profile;
    int profilesSet = 0;
};

class ViewModelScreenStandIn : public ViewController,
                               public ViewModelScreen,
                               public BaseViewModelUIDelegate {
public:
    void setViewModel(std::shared_ptr<OVViewModel> viewModel) override {
        this->viewModel = std::move(viewModel);
    }
    std::shared_ptr<OVViewModel> viewModel;
};

// The lock's password check: records each question and keeps the handler that runs when the
// entry is right (`succeed`).
class PasswordCheckStandIn : public ProfilePasswordCheck {
public:
    void checkPassword(const std::shared_ptr<UserAccount>& profile,
                       const std::shared_ptr<ui::ViewController>& presenter,
                       std::function<void()> onSuccess) override {
        asked.emplace_back(profile, presenter);
        onSuccess_ = std::move(onSuccess);
    }
    // The right entry: the waiting handler runs once.
    void succeed() {
        if (auto handler = std::exchange(onSuccess_, nullptr)) {
            handler();
        }
    }

    std::vector<std::pair<std::shared_ptr<UserAccount>, std::shared_ptr<ui::ViewController>>> asked;

private:
    std::function<void()> onSuccess_;
};

// A password check stand-in registered while the scope lasts.
class ScopedPasswordCheck {
public:
    ScopedPasswordCheck() { ProfilePasswordCheck::setShared(check); }
    ~ScopedPasswordCheck() { ProfilePasswordCheck::setShared(nullptr); }
    ScopedPasswordCheck(const ScopedPasswordCheck&) = delete;
    ScopedPasswordCheck& operator=(const ScopedPasswordCheck&) = delete;

    std::shared_ptr<PasswordCheckStandIn> check = std::make_shared<PasswordCheckStandIn>();
};

// A signed-in user of the cloud service, as far as the session tells of it.
struct CloudUserStandIn {
    explicit CloudUserStandIn(bool verified) : verified(verified) {}
    bool verified;
};

// The cloud service's account session: signed in while `signedIn` is set.
class AccountSessionStandIn : public BadgeAccountSessionHook {
public:
    bool isLoggedIn() const override { return signedIn != nullptr; }
    bool isEmailVerified() const override { return signedIn && signedIn->verified; }
    bool needsReLogIn() const override { return false; }
    std::shared_ptr<CloudUserStandIn> signedIn;
};

// The profile list's system record as far as the rate-update switch reads and writes it, and
// the repeat-count copy of the profile that `accounts` (the test's profile list) has open.
class RateSwitchEnvironment : public SettingsEnvironment {
public:
    bool systemAutoUpdateCurrency() override { return rateUpdate; }
    void setSystemAutoUpdateCurrency(bool value) override {
        rateUpdate = value;
        writes.push_back(value);
    }
    std::optional<int64_t> openProfileRepeatTransactionsCount() override {
        auto profile = openProfile();
        return profile ? std::optional<int64_t>(profile->repeatTransactionsCount()) : std::nullopt;
    }
    void setOpenProfileRepeatTransactionsCount(int64_t count) override {
        if (auto profile = openProfile()) {
            profile->setRepeatTransactionsCount(static_cast<int32_t>(count));
        }
    }

    bool rateUpdate = true;
    std::vector<bool> writes;
    std::shared_ptr<AccountDataProvider> accounts;

private:
    std::shared_ptr<DatabaseProvider> openProfile() const {
        return accounts ? std::dynamic_pointer_cast<DatabaseProvider>(accounts->dataProvider())
                        : nullptr;
    }
};

// Registers a segue `identifier` that pushes a new `Screen`, removed again when the scope ends.
template <typename Screen>
class ScopedStandInSegue {
public:
    explicit ScopedStandInSegue(std::string identifier) : identifier_(std::move(identifier)) {
        ui::Segues::add(
            identifier_, [id = identifier_](const std::shared_ptr<ui::ViewController>& source) {
                return std::make_shared<ui::StoryboardSegue>(id, source, ui::create<Screen>());
            });
    }
    ~ScopedStandInSegue() { ui::Segues::remove(identifier_); }
    ScopedStandInSegue(const ScopedStandInSegue&) = delete;
    ScopedStandInSegue& operator=(const ScopedStandInSegue&) = delete;

private:
    std::string identifier_;
};

}  // namespace orv::testing
