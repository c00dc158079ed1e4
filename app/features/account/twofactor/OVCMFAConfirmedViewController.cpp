/*
 * Builds and drives the screen that shows a two-factor recovery key. registerLayout() supplies
 * both the view tree and the factory that instantiate() looks up, so it has to run first.
 * viewDidLoad() styles the views, hooks up the controls and asks the view model for the key; the
 * answer comes back through the two delegate methods at the end, which stop the indicator. Taps go
 * the other way, to the view model, and no navigation is done here. The outlets are weak pointers,
 * so each use locks one and skips a view that is gone.
 */
#include "app/features/account/twofactor/OVCMFAConfirmedViewController.h"

#include <algorithm>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/OVPopoverPresentationSourceData.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

namespace orv {

// Makes two registrations under different keys: the view tree under the class name, the controller
// factory under "OVMFA/OVCMFAConfirmedViewController".
void OVCMFAConfirmedViewController::registerLayout() {
    ui::Layouts::add(kClassName, [](ui::LayoutContext& context) {
        auto owner = context.ownerAs<OVCMFAConfirmedViewController>();
        auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
        auto add = [&](auto view, const char* id) {
            // The two separators pass a null id and get no identifier; a control such as the share
            // button becomes "mfaConfirmed.share".
            if (id) view->setAccessibilityIdentifier(std::string("mfaConfirmed.") + id);
            root->addSubview(view);
            return view;
        };
        auto confirmed = add(context.make<ui::Label>(), "title");
        auto info = add(context.make<ui::Label>(), "info");
        auto keyTitle = add(context.make<ui::Label>(), "keyTitle");
        auto top = add(context.make<ui::View>(), nullptr);
        auto key = add(context.make<ui::Label>(), "key");
        auto share = add(context.make<ui::Button>(), "share");
        auto bottom = add(context.make<ui::View>(), nullptr);
        auto keyInfo = add(context.make<ui::Label>(), "keyInfo");
        auto indicator = add(context.make<ui::ActivityIndicatorView>(), "loading");
        // The outlets don't own their views; root keeps them alive as subviews once these locals
        // are gone. Without an owner of this class the tree is still built, only not wired.
        if (owner) {
            owner->confirmedLabel = confirmed;
            owner->infoLabel = info;
            owner->recoveryKeyTitleLabel = keyTitle;
            owner->topSeperatorView = top;
            owner->recoveryKeyLabel = key;
            owner->shareButton = share;
            owner->bottomSeperatorView = bottom;
            owner->recoveryInfoLabel = keyInfo;
            owner->activityIndicator = indicator;
        }
        return ui::Layouts::TopLevelObjects{root};
    });
    ControllerRegistry::add(std::string(kLayoutResource) + "/" + kClassName,
                            [] { return ui::create<OVCMFAConfirmedViewController>(); });
}

// Uses the same key as registerLayout(), so the two must change together. The result is null if
// the registry hands back anything but this class.
std::shared_ptr<OVCMFAConfirmedViewController> OVCMFAConfirmedViewController::instantiate() {
    return std::dynamic_pointer_cast<OVCMFAConfirmedViewController>(
        ControllerRegistry::instantiate(std::string(kLayoutResource) + "/" + kClassName));
}

void OVCMFAConfirmedViewController::viewDidLoad() {
    // Set ahead of the base call so that the flag is already in place when the base class loads.
    // The colour model must not be null, and a model set after this method has run changes
    // nothing, because the colours are read only here.
    setIgnoreAppearance(!colorViewModel_->followsTheme());
    BaseScreen::viewDidLoad();
    const auto& colors = *colorViewModel_;
    view()->setBackgroundColor(colors.followsTheme()
                                   ? UIColorOrvane::viewControllerBackgroundColor().value_or(cg::Color::white())
                                   : cg::Color::white());
    if (auto navigation = navigationController()) navigation->navigationBar()->setTintColor(colors.navigationBarTintColor());
    auto back = UIViewControllerOrvane::customBackNavigationItem(*this, connections().guarded([this] { backButtonClick(); }));
    back->setAccessibilityIdentifier("mfaConfirmed.back");
    navigationItem()->setLeftBarButtonItem(back);
    doneItem_ = ui::BarButtonItem::itemWithTitle(localizedText("DoneButtonTitle"), ui::BarButtonItemStyle::Plain);
    doneItem_->setAccessibilityIdentifier("mfaConfirmed.done");
    doneItem_->setAction(connections().guarded([this](ui::BarButtonItem&) { doneButtonClick(); }));
    navigationItem()->setRightBarButtonItem(doneItem_);

    // Zero lines means no limit, so a long translation wraps inside the frame that
    // viewDidLayoutSubviews() gives it.
    const auto style = [](const std::weak_ptr<ui::Label>& weak, const cg::Color& color, const fnd::Font& font) {
        if (auto label = weak.lock()) {
            label->setTextColor(color);
            label->setFont(font);
            label->setTextAlignment(fnd::TextAlignment::Center);
            label->setNumberOfLines(0);
        }
    };
    style(confirmedLabel, colors.textColor(), fnd::Font(fnd::Font::kSystemFamilyName, 20, fnd::Font::kWeightSemibold));
    style(infoLabel, colors.textColor(), fnd::Font::systemFontOfSize(15));
    style(recoveryKeyTitleLabel, colors.textColor(), fnd::Font(fnd::Font::kSystemFamilyName, 15, fnd::Font::kWeightMedium));
    style(recoveryInfoLabel, colors.recoveryKeyInfoTextColor(), fnd::Font::systemFontOfSize(13));
    // The key is styled apart from the other labels: it shrinks to fit its width, down to 0.7 of
    // 20 points, which is 14. It stays hidden until the key arrives.
    if (auto label = recoveryKeyLabel.lock()) {
        label->setTextColor(colors.textColor());
        label->setFont(fnd::Font::monospacedDigitSystemFontOfSize(20, fnd::Font::kWeightMedium));
        label->setTextAlignment(fnd::TextAlignment::Center);
        label->setAdjustsFontSizeToFitWidth(true);
        label->setMinimumScaleFactor(0.7);
        label->setHidden(true);
    }
    if (auto button = shareButton.lock()) {
        // Template rendering makes the icon take the tint colour set below instead of its own
        // colours.
        if (auto image = cg::Image::imageNamed("exportIcon")) {
            button->setImage(image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate), ui::ControlStates::Normal);
        }
        button->setTintColor(colors.shareButtonColor());
        button->setHidden(true);
        connections().onAction(*button, ui::ControlEvent::TouchUpInside, [this] { shareButtonClick(); });
    }
    for (const auto& weak : {topSeperatorView, bottomSeperatorView}) {
        if (auto separator = weak.lock()) separator->setBackgroundColor(colors.separatorColor());
    }
    if (auto indicator = activityIndicator.lock()) {
        indicator->setColor(colors.activityTintColor());
        indicator->startAnimating();
    }
    // This comes last on purpose. Without an API client loadRecoveryKey() reports its failure
    // before it returns, so the delegate must already be set and the indicator already started for
    // the alert to show and the indicator to stop.
    if (viewModel_) {
        viewModel_->setUIDelegate(std::static_pointer_cast<OVCMFAConfirmedViewController>(self<fnd::Object>()));
        viewModel_->loadRecoveryKey();
    }
}

void OVCMFAConfirmedViewController::relabel() {
    setTitle(localizedText("MFATitle"));
    // The item is null until viewDidLoad() has created it. The key label is left out of this
    // method because its text comes from the service, not from the translations.
    if (doneItem_) doneItem_->setTitle(localizedText("DoneButtonTitle"));
    if (auto label = confirmedLabel.lock()) label->setText(localizedText("MFASetupSuccessTitle"));
    if (auto label = infoLabel.lock()) label->setText(localizedText("MFASetupSuccessHelp"));
    if (auto label = recoveryKeyTitleLabel.lock()) label->setText(localizedText("MFARecoveryKey"));
    if (auto label = recoveryInfoLabel.lock()) label->setText(localizedText("MFAUseRecoveryKeyHint"));
}

void OVCMFAConfirmedViewController::viewDidLayoutSubviews() {
    BaseScreen::viewDidLayoutSubviews();
    const fnd::Rect bounds = view()->bounds();
    // The column keeps 20 points free on each side and is at most 400 wide, centred: bounds 375
    // wide give width 335 and x 20, bounds 1024 wide give width 400 and x 312.
    const double width = std::min(bounds.width() - 40, 400.0);
    const double x = (bounds.width() - width) / 2;
    double y = view()->safeAreaInsets().top + 24;
    // y advances even when the label is gone, so the rows below keep their places. With a top
    // inset of 20, y starts at 44 and reaches 80, 164 and 192 after the three calls.
    const auto place = [&](const std::weak_ptr<ui::Label>& weak, double height, double gap) {
        if (auto label = weak.lock()) label->setFrame(fnd::Rect(x, y, width, height));
        y += height + gap;
    };
    place(confirmedLabel, 28, 8);
    place(infoLabel, 60, 24);
    place(recoveryKeyTitleLabel, 20, 8);
    if (auto separator = topSeperatorView.lock()) separator->setFrame(fnd::Rect(x, y, width, 1));
    y += 1;
    // The key and the share button share a row 56 high. At width 335 the label ends 287 from x and
    // the button starts at 291, which leaves a gap of 4. The indicator sits in the middle of the
    // same row, since it stops when the key appears.
    if (auto label = recoveryKeyLabel.lock()) label->setFrame(fnd::Rect(x, y, width - 48, 56));
    if (auto button = shareButton.lock()) button->setFrame(fnd::Rect(x + width - 44, y + 6, 44, 44));
    if (auto indicator = activityIndicator.lock()) indicator->setFrame(fnd::Rect(x + width / 2 - 18, y + 10, 36, 36));
    y += 56;
    if (auto separator = bottomSeperatorView.lock()) separator->setFrame(fnd::Rect(x, y, width, 1));
    // One point for the separator and eight of space before the hint.
    y += 9;
    place(recoveryInfoLabel, 60, 0);
}

void OVCMFAConfirmedViewController::backButtonClick() {
    if (viewModel_) viewModel_->backClick();
}

void OVCMFAConfirmedViewController::doneButtonClick() {
    if (viewModel_) viewModel_->doneClick();
}

// The button is also the popover's anchor, with the rectangle given in the button's own
// coordinates, so without the button nothing is shared.
void OVCMFAConfirmedViewController::shareButtonClick() {
    auto button = shareButton.lock();
    if (!viewModel_ || !button) return;
    viewModel_->shareClick(std::make_shared<OVPopoverPresentationSourceData>(button, button->bounds()));
}

// Runs once the view model has stored the key, so a tap on the share button revealed here already
// finds it there.
void OVCMFAConfirmedViewController::mfaConfirmedViewModelShowRecoveryKey(OVCMFAConfirmedViewModel&,
                                                                          const std::string& key) {
    if (auto label = recoveryKeyLabel.lock()) {
        label->setText(key);
        label->setHidden(false);
    }
    if (auto indicator = activityIndicator.lock()) indicator->stopAnimating();
    if (auto button = shareButton.lock()) button->setHidden(false);
}

// The view model calls backClick() straight after this, so the key label and the share button are
// left hidden.
void OVCMFAConfirmedViewController::baseViewModelUIDelegateShowAlertWithMessage(const std::string& message) {
    if (auto indicator = activityIndicator.lock()) indicator->stopAnimating();
    UIViewControllerOVAlertModel::presentAlert(*this, OVAlertModel::infoAlertWithTitle(std::nullopt, message));
}

}  // namespace orv
