/*
 * Ties a view to theme-change notifications through a small observation object attached to the
 * view itself. Registering stores a notification token in that object, the callback reaches the
 * view through a weak pointer and passes it to applyTheme, and destroying the object removes the
 * observer.
 */
#include "app/kit/uikit/views/UIViewThemeTarget.h"

#include <memory>

#include "app/kit/themes/ThemeManager.h"
#include "app/kit/uikit/views/UISearchBarApplyTheme.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/View.h"

namespace orv {

namespace {

// The theme observation a view keeps on itself; ends when dropped.
struct ThemeTargetObservation {
    fnd::NotificationObserverToken token;

    ThemeTargetObservation() = default;
    // A copy would hold the same token, and the first of the two to be destroyed would end the
    // observation for both.
    ThemeTargetObservation(const ThemeTargetObservation&) = delete;
    ThemeTargetObservation& operator=(const ThemeTargetObservation&) = delete;
    ~ThemeTargetObservation() {
        if (token) {
            fnd::NotificationCenter::defaultCenter().removeObserver(token);
        }
    }
};

}  // namespace

void UIViewThemeTarget::addThemeTarget(ui::View& view) {
    auto& observation = view.attached<ThemeTargetObservation>();
    // A set token means the view already observes; a second observer would restyle it twice per
    // change.
    if (observation.token) {
        return;
    }
    // A strong pointer here would let the callback keep the view alive, and with it the
    // observation whose destructor removes that callback.
    std::weak_ptr<ui::View> weakView = view.self<ui::View>();
    observation.token = fnd::NotificationCenter::defaultCenter().addObserver(
        ThemeManager::kThemeChangedNotification, [weakView](const fnd::Notification&) {
            if (auto target = weakView.lock()) {
                applyTheme(*target);
            }
        });
}

void UIViewThemeTarget::removeThemeTarget(ui::View& view) {
    view.detach<ThemeTargetObservation>();
}

bool UIViewThemeTarget::isThemeTarget(const ui::View& view) {
    return view.attachedIfPresent<ThemeTargetObservation>() != nullptr;
}

void UIViewThemeTarget::applyTheme(ui::View& view) {
    // ThemeApplying is not a base of ui::View, so this cross-cast looks at the object's dynamic
    // type. It is tried first, so a search bar that is ThemeApplying styles itself and skips the
    // search bar theming.
    if (auto* themed = dynamic_cast<ThemeApplying*>(&view)) {
        themed->applyTheme();
        return;
    }
    if (auto* bar = dynamic_cast<ui::SearchBar*>(&view)) {
        UISearchBarApplyTheme::applyTheme(*bar);
    }
}

}  // namespace orv
