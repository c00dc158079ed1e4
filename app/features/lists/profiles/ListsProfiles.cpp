#include "app/features/lists/profiles/ListsProfiles.h"

#include "app/core/model/UserAccount.h"
#include "app/features/lists/profiles/ProfileListViewController.h"
#include "app/features/lists/profiles/ProfileScreensHooks.h"
#include "app/features/lists/profiles/ProfileTableCell.h"
#include "app/features/lists/profiles/ProfileViewController.h"
#include "app/features/lists/profiles/SpotlightSearchViewController.h"
#include "app/shell/app/lock/AuthApplicationDelegate.h"
#include "app/kit/navigation/Navigator.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/Environment.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/StoryboardSegue.h"

namespace orv {
namespace {

template <typename T>
void registerScreenClassOnce() {
    if (!fnd::ClassRegistry::shared().classNamed(T::kClassName)) {
        ui::registerClass<T, ui::ViewController>(T::kClassName);
    }
}

ui::Segues::Factory plainSegue(std::string identifier,
                               std::function<std::shared_ptr<ui::ViewController>()> make) {
    return [identifier, make](const std::shared_ptr<ui::ViewController>& source)
               -> std::shared_ptr<ui::StoryboardSegue> {
        auto destination = make();
        if (!destination) {
            return nullptr;
        }
        return std::make_shared<ui::StoryboardSegue>(identifier, source, destination);
    };
}

// The lock screen's way to the profile list (choosing a profile) and the editor (a new one).
class LockProfileScreens : public AuthProfileScreens {
public:
    std::shared_ptr<ui::ViewController> makeProfileList(bool blockEditProfiles,
                                                        ProfileHandler handler) override {
        auto list = ui::create<ProfileListViewController>();
        list->setIsSelectableList(true);
        list->setBlockEditProfiles(blockEditProfiles);
        list->setReturnValueHandler(
            [handler](const std::shared_ptr<UserAccount>& profile, bool /*isNew*/) {
                if (handler) {
                    handler(profile);
                }
            });
        if (ui::Environment::current().isPad()) {
            return ui::create<ui::NavigationController>(list);
        }
        return list;
    }
    std::shared_ptr<ui::ViewController> makeProfileEditor(ProfileHandler handler) override {
        auto editor = ui::create<ProfileViewController>();
        editor->setReturnNewValueHandler(handler);
        editor->setReturnValueHandler(handler);
        return editor;
    }
};

}  // namespace

void ListsProfiles::registerServices() {
    ProfileTableCell::registerLayout();
    registerScreenClassOnce<ProfileListViewController>();
    registerScreenClassOnce<ProfileViewController>();
    SpotlightSearchViewController::registerServices();
    auto makeEditor = [] { return ui::create<ProfileViewController>(); };
    auto makeList = [] { return ui::create<ProfileListViewController>(); };
    auto makeChoosingList = [] {
        auto list = ui::create<ProfileListViewController>();
        list->setIsSelectableList(true);
        return list;
    };
    ui::Segues::add(ProfileViewController::kSegue,
                    plainSegue(ProfileViewController::kSegue, makeEditor));
    ui::Segues::add(ProfileListViewController::kProfileListSegue,
                    plainSegue(ProfileListViewController::kProfileListSegue, makeList));
    ui::Segues::add(ProfileListViewController::kSelectAccountSegue,
                    plainSegue(ProfileListViewController::kSelectAccountSegue, makeChoosingList));
    // The Today widget's screen comes with the widget's library; until then the segue opens
    // nothing (and the editor shows no Today row).
    ui::Segues::add(ProfileViewController::kTodayWidgetSegue,
                    plainSegue(ProfileViewController::kTodayWidgetSegue,
                               []() -> std::shared_ptr<ui::ViewController> {
                                   const auto hooks = ProfileScreensHooks::shared();
                                   return hooks.makeTodayWidgetScreen
                                              ? hooks.makeTodayWidgetScreen()
                                              : nullptr;
                               }));
    // The list under its class name switches profiles, as the More tab's Profile row on a tablet
    // wants it; the lock screen makes its own choosing list (LockProfileScreens above).
    ControllerRegistry::add(ProfileListViewController::kClassName, [] {
        return std::static_pointer_cast<ui::ViewController>(ui::create<ProfileListViewController>());
    });
    // The list other features open to pick or add a profile (the More tab's Profile row: made
    // as the registry above makes it on a tablet, the segue's list on a phone), with the
    // opener's handlers.
    auto applyProfileList = [](const routes::ProfileList& route, ui::ViewController& screen) {
        auto* list = dynamic_cast<ProfileListViewController*>(&screen);
        if (!list) {
            return false;
        }
        list->setReturnValueHandler(route.onPick);
        list->setSelectNewHandler(route.onSelectNew);
        list->setCloseHandler(route.onClose);
        return true;
    };
    Navigator::add<routes::ProfileList>(
        [applyProfileList](const routes::ProfileList& route) {
            auto made = ControllerRegistry::instantiate(ProfileListViewController::kClassName);
            auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(made);
            if (auto top = navigation ? navigation->topViewController() : made) {
                applyProfileList(route, *top);
            }
            return made;
        },
        applyProfileList);
    AuthProfileScreens::setShared(std::make_shared<LockProfileScreens>());
}

}  // namespace orv
