/*
 * Fills the help's text view and settles how the help is left. Text, alignment, font and colour
 * are written in updateText, which a mode change, a language change and each layout pass run
 * again. `needClose_` has to be set before the view loads: a tablet reads it there to add a close
 * button, while a phone reads it at the first appearance to take the opener off the stack.
 */
#include "app/features/import/statements/OfxHelpViewController.h"

#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/core/foundation/text/OVStringFormat.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Environment.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TextView.h"

namespace orv {

// Before the layout has set the text view only the flag is kept, and a later updateText shows the
// mode.
void OfxHelpViewController::setCsvHelp(bool csvHelp) {
    csvHelp_ = csvHelp;
    updateText();
}

std::string OfxHelpViewController::helpText() const {
    if (csvHelp_) {
        return InterfaceLanguage::localizedString("CsvImportNoData");
    }
    // The general text is a format that takes the extensions, so it reads "(.ofx, .csv)"; the CSV
    // text takes no argument.
    return OVStringFormat::stringWithFormat(InterfaceLanguage::localizedString("OfxImportNoData"), {kExtensions});
}

void OfxHelpViewController::updateText() {
    auto label = noDataLabel();
    if (!label) {
        return;
    }
    label->setText(helpText());
    const bool rightToLeft = label->effectiveUserInterfaceLayoutDirection() ==
                             ui::UserInterfaceLayoutDirection::RightToLeft;
    label->setTextAlignment(rightToLeft ? fnd::TextAlignment::Right : fnd::TextAlignment::Left);
    label->setFont(UIFontOrvane::titleCellFont());
    label->setTextColor(tintColor());
}

void OfxHelpViewController::localize() {
    navigationItem()->setTitle(InterfaceLanguage::localizedString("OfxImportButtonTitle"));
    // Without a left button, or with another kind of item, the cast gives null and only the title
    // and text change.
    if (auto left = std::dynamic_pointer_cast<ui::BarButtonItem>(
            navigationItem()->leftBarButtonItem())) {
        left->setTitle(InterfaceLanguage::localizedString("CloseButtonTitle"));
    }
    updateText();
}

void OfxHelpViewController::viewDidLoad() {
    StatementImportScreen::viewDidLoad();
    if (ui::Environment::current().isPad()) {
        setClassAppearanceView(AppearanceView::receiver<AppearanceView>());
        if (needClose_) {
            // On a tablet the opener stays on the stack, so Back would return to the list that had
            // no file; the close button ends the whole flow instead.
            navigationItem()->setHidesBackButton(true);
            auto close = ui::BarButtonItem::itemWithTitle(
                InterfaceLanguage::localizedString("CloseButtonTitle"),
                ui::BarButtonItemStyle::Plain);
            close->setAccessibilityIdentifier("help.close");
            std::weak_ptr<ui::ViewController> weakSelf =
                std::dynamic_pointer_cast<ui::ViewController>(shared_from_this());
            // The button belongs to this screen's navigation item, so a strong capture would keep
            // the screen alive in a cycle.
            close->setAction([weakSelf](ui::BarButtonItem&) {
                if (auto self = std::dynamic_pointer_cast<OfxHelpViewController>(weakSelf.lock())) {
                    self->closeButtonClick();
                }
            });
            navigationItem()->setLeftBarButtonItem(close);
        }
    }
    std::weak_ptr<ui::ViewController> weakSelf =
        std::dynamic_pointer_cast<ui::ViewController>(shared_from_this());
    UIViewControllerOrvane::setLocalizeHandler(*this, [weakSelf] {
        if (auto self = std::dynamic_pointer_cast<OfxHelpViewController>(weakSelf.lock())) {
            self->localize();
        }
    });
    UIViewControllerOrvane::addThemeTarget(*this);
}

void OfxHelpViewController::viewDidAppear(bool animated) {
    StatementImportScreen::viewDidAppear(animated);
    if (!needClose_ || closedParentControllers_ || ui::Environment::current().isPad()) {
        return;
    }
    // Set before the stack is looked at, so the removal is tried once: when a screen pushed above
    // the help is popped, nothing more goes.
    closedParentControllers_ = true;
    auto navigation = navigationController();
    if (!navigation) {
        return;
    }
    auto stack = navigation->viewControllers();
    // With two screens or more `end() - 2` is valid, and the help must be on top for that entry to
    // be its opener: [root, list, help] becomes [root, help].
    if (stack.size() < 2 || stack.back().get() != this) {
        return;
    }
    // The opener sits just below: Back then leads to the screen before it.
    stack.erase(stack.end() - 2);
    navigation->setViewControllers(stack, false);
}

void OfxHelpViewController::viewDidLayoutSubviews() {
    StatementImportScreen::viewDidLayoutSubviews();
    updateText();
}

void OfxHelpViewController::applyTheme() {
    StatementImportScreen::applyTheme();
    if (auto label = noDataLabel()) {
        label->setTextColor(tintColor());
    }
}

void OfxHelpViewController::closeButtonClick() {
    auto navigation = navigationController();
    // Fetched before the dismissal and held by the completion, which therefore doesn't need this
    // screen to be still there.
    auto root = rootViewController();
    auto& dismissing = navigation ? static_cast<ui::ViewController&>(*navigation)
                                  : static_cast<ui::ViewController&>(*this);
    dismissing.dismissViewControllerAnimated(true, [root] {
        if (root) {
            UIViewControllerOrvane::setFadeView(*root, false);
        }
    });
}

}  // namespace orv
