/*
 * Runs the set-up that screens share when their view loads: content first, then the theme target,
 * the back button and the texts. Subclasses take part through loadContent, relabel and
 * backButtonStyle. Callbacks that reach back into the screen are wrapped by connections_, which
 * the destructor ends before it removes the localize handler and the theme target.
 */
#include "app/kit/uikit/controllers/BaseScreen.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Environment.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

namespace orv {

BaseScreen::~BaseScreen() {
    connections_.disconnect();
    UIViewControllerOrvane::setLocalizeHandler(*this, nullptr);
    UIViewControllerOrvane::removeThemeTarget(*this);
}

void BaseScreen::viewDidLoad() {
    ViewController::viewDidLoad();
    // Must come before the localize handler is set below, since that runs relabel at once and
    // relabel may touch what loadContent built.
    loadContent();
    UIViewControllerOrvane::addThemeTarget(*this);

    auto navigation = navigationController();
    const auto style = backButtonStyle();
    // A stack that holds only this screen has size 1 and gets no button under WhenPushed; a pushed
    // screen makes it 2 or more.
    if (style == BackButton::Always || (style == BackButton::WhenPushed && navigation &&
                                        navigation->viewControllers().size() > 1)) {
        backButton_ = UIViewControllerOrvane::customBackNavigationItem(
            *this, connections_.guarded([this] { backButtonClick(); }));
        navigationItem()->setLeftBarButtonItem(backButton_);
    }
    // Sets the texts now and on every language change.
    UIViewControllerOrvane::setLocalizeHandler(*this, connections_.guarded([this] {
        relabel();
        relabelCloseButton();
    }));
}

void BaseScreen::relabelCloseButton() {
    if (!ui::Environment::current().isPad()) {
        return;
    }
    // The close button of a screen shown alone; the back button keeps its arrow.
    auto left = std::dynamic_pointer_cast<ui::BarButtonItem>(navigationItem()->leftBarButtonItem());
    // An empty left side, or an item of another type, leaves `left` null after the cast and is
    // passed over.
    if (left && left != backButton_) {
        left->setTitle(closeButtonTitle());
    }
}

std::shared_ptr<ui::BarButtonItem> BaseScreen::makeCloseButton(const std::string& identifier) {
    auto close =
        ui::BarButtonItem::itemWithTitle(closeButtonTitle(), ui::BarButtonItemStyle::Plain);
    close->setAccessibilityIdentifier(identifier);
    close->setAction(connections_.guarded([this](ui::BarButtonItem&) { closeButtonClick(); }));
    // Replaces whatever is on the left. When called from loadContent, the item gives way in turn
    // to a back button that viewDidLoad makes afterwards.
    navigationItem()->setLeftBarButtonItem(close);
    return close;
}

std::string BaseScreen::closeButtonTitle() const {
    return localizedText("CloseButtonTitle");
}

void BaseScreen::backButtonClick() {
    if (auto navigation = navigationController()) {
        navigation->popViewControllerAnimated(true);
    }
}

}  // namespace orv
