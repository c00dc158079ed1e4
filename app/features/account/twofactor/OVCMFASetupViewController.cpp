/*
 * Builds, styles and lays out the views that show a pairing secret, and passes taps on to the view
 * model. registerLayout has to run before instantiate, and a view model has to be set before the
 * screen appears, because appearing is what sends the request. viewDidLoad puts the screen in its
 * waiting state; the answer comes back through the UI delegate methods, which either end the wait
 * with a code and picture or show an alert. Leaving is up to the view model's delegate: no method
 * here pops or dismisses the screen.
 */
#include "app/features/account/twofactor/OVCMFASetupViewController.h"

#include <algorithm>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/OVPopoverPresentationSourceData.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

namespace orv {

void OVCMFASetupViewController::registerLayout() {
    ui::Layouts::add(kClassName, [](ui::LayoutContext& context) {
        auto owner = context.ownerAs<OVCMFASetupViewController>();
        auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
        auto add = [&](auto view, const char* id) {
            // The separator and the key box pass a null id, which must not reach the string
            // concatenation.
            if (id) view->setAccessibilityIdentifier(std::string("mfaSetup.") + id);
            root->addSubview(view);
            return view;
        };
        auto qr = add(context.make<ui::ImageView>(), "qr");
        auto qrInfo = add(context.make<ui::Label>(), "qrInfo");
        auto separator = add(context.make<ui::View>(), nullptr);
        auto keyInfo = add(context.make<ui::Label>(), "keyInfo");
        auto keyBox = add(context.make<ui::View>(), nullptr);
        auto key = add(context.make<ui::Label>(), "key");
        auto copyLabel = add(context.make<ui::Label>(), "copyLabel");
        auto copy = add(context.make<ui::Button>(), "copy");
        auto share = add(context.make<ui::Button>(), "export");
        // Added after the key box, its labels and its buttons, so that the confirmation is drawn
        // over them.
        auto copiedBox = add(context.make<ui::View>(), "copied");
        auto copied = context.make<ui::Label>();
        copiedBox->addSubview(copied);
        auto indicator = add(context.make<ui::ActivityIndicatorView>(), "loading");
        // The owner gets weak pointers only; the view tree holds the views, so each later use
        // locks first and copes with a missing one.
        if (owner) {
            owner->qrCodeImageView = qr;
            owner->qrCodeInfoLabel = qrInfo;
            owner->separatorView = separator;
            owner->keyInfoLabel = keyInfo;
            owner->keyBackgroundView = keyBox;
            owner->keyLabel = key;
            owner->keyCopyLabel = copyLabel;
            owner->keyCopyButton = copy;
            owner->exportButton = share;
            owner->copiedKeyLabel = copied;
            owner->copiedKeyBackgroundView = copiedBox;
            owner->activityIndicatorView = indicator;
        }
        return ui::Layouts::TopLevelObjects{root};
    });
    // instantiate builds the same key, "OVMFA/OVCMFASetupViewController"; change both together.
    ControllerRegistry::add(std::string(kLayoutResource) + "/" + kClassName,
                            [] { return ui::create<OVCMFASetupViewController>(); });
}

std::shared_ptr<OVCMFASetupViewController> OVCMFASetupViewController::instantiate() {
    // The cast gives null if the registry hands back a controller of another type.
    return std::dynamic_pointer_cast<OVCMFASetupViewController>(
        ControllerRegistry::instantiate(std::string(kLayoutResource) + "/" + kClassName));
}

void OVCMFASetupViewController::setViewModel(std::shared_ptr<OVCMFASetupViewModel> viewModel) {
    viewModel_ = std::move(viewModel);
    if (viewModel_) {
        // The screen owns the view model while the view model holds the screen weakly, so the two
        // do not keep each other alive.
        viewModel_->setUIDelegate(std::static_pointer_cast<OVCMFASetupViewController>(self<fnd::Object>()));
    }
}

void OVCMFASetupViewController::viewDidLoad() {
    // The colour model must not be null by now. Its colours are read in this method only, so a
    // model set after loading changes nothing on screen.
    setIgnoreAppearance(!colorViewModel_->followsTheme());
    BaseScreen::viewDidLoad();
    const auto& colors = *colorViewModel_;
    view()->setBackgroundColor(colors.followsTheme()
                                   ? UIColorOrvane::viewControllerBackgroundColor().value_or(cg::Color::white())
                                   : cg::Color::white());
    if (auto navigation = navigationController()) navigation->navigationBar()->setTintColor(colors.tintColor());

    nextItem_ = ui::BarButtonItem::itemWithTitle(localizedText("NextButtonTitle"), ui::BarButtonItemStyle::Plain);
    nextItem_->setAccessibilityIdentifier("mfaSetup.next");
    nextItem_->setAction(connections().guarded([this](ui::BarButtonItem&) { nextButtonClick(); }));
    nextItem_->setEnabled(false);
    navigationItem()->setRightBarButtonItem(nextItem_);

    auto navigation = navigationController();
    // With fewer than two controllers on the stack there is nothing to go back to, so the item is
    // Close; from the second on it is the back arrow. The choice is made once, here, and relabel
    // relies on it.
    leftIsClose_ = !navigation || navigation->viewControllers().size() < 2;
    if (leftIsClose_) {
        leftItem_ = ui::BarButtonItem::itemWithTitle(localizedText("CloseButtonTitle"), ui::BarButtonItemStyle::Plain);
        leftItem_->setAction(connections().guarded([this](ui::BarButtonItem&) { backButtonClick(); }));
    } else {
        leftItem_ = UIViewControllerOrvane::customBackNavigationItem(*this, connections().guarded([this] { backButtonClick(); }));
    }
    leftItem_->setAccessibilityIdentifier("mfaSetup.back");
    navigationItem()->setLeftBarButtonItem(leftItem_);

    // Sets the looks only; the words come from relabel. Zero lines means no limit, so long
    // translations wrap.
    const auto textLabel = [&](const std::weak_ptr<ui::Label>& weak, const cg::Color& color, double size) {
        if (auto label = weak.lock()) {
            label->setTextColor(color);
            label->setFont(fnd::Font::systemFontOfSize(size));
            label->setTextAlignment(fnd::TextAlignment::Center);
            label->setNumberOfLines(0);
        }
    };
    textLabel(qrCodeInfoLabel, colors.textColor(), 15);
    textLabel(keyInfoLabel, colors.textColor(), 15);
    textLabel(keyCopyLabel, colors.copyTextColor(), 12);
    textLabel(copiedKeyLabel, colors.copiedTextColor(), 15);
    if (auto label = keyLabel.lock()) {
        label->setTextColor(colors.textColor());
        label->setFont(fnd::Font::monospacedDigitSystemFontOfSize(17, fnd::Font::kWeightMedium));
        label->setTextAlignment(fnd::TextAlignment::Center);
        // The key shrinks to fit instead of wrapping, down to 17 * 0.5 = 8.5 points.
        label->setAdjustsFontSizeToFitWidth(true);
        label->setMinimumScaleFactor(0.5);
    }
    if (auto button = keyCopyButton.lock()) {
        if (auto image = cg::Image::imageNamed("copy")) {
            // Template rendering makes the picture take the button's tint colour; otherwise it
            // would keep its own colours.
            button->setImage(image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate), ui::ControlStates::Normal);
        }
        button->setTintColor(colors.textColor());
        connections().onAction(*button, ui::ControlEvent::TouchUpInside, [this] { copyButtonClick(); });
    }
    if (auto button = exportButton.lock()) {
        if (auto image = cg::Image::imageNamed("exportIcon")) {
            button->setImage(image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate), ui::ControlStates::Normal);
        }
        button->setTintColor(colors.textColor());
        connections().onAction(*button, ui::ControlEvent::TouchUpInside, [this] { exportButtonClick(); });
    }
    if (auto separator = separatorView.lock()) separator->setBackgroundColor(colors.separatorColor());
    if (auto indicator = activityIndicatorView.lock()) indicator->setColor(colors.activityTintColor());
    if (auto box = keyBackgroundView.lock()) {
        box->layer()->setBackgroundColor(colors.keyBackgroundColor());
        box->layer()->setCornerRadius(4);
    }
    if (auto box = copiedKeyBackgroundView.lock()) {
        box->layer()->setBackgroundColor(colors.copiedBackgroundColor());
        box->layer()->setCornerRadius(4);
        box->setHidden(true);
    }
    // Comes last because it also disables nextItem_, which must exist by then. The request itself
    // is sent from viewDidAppear.
    showWaiting(true);
}

void OVCMFASetupViewController::relabel() {
    setTitle(localizedText("MFATitle"));
    if (nextItem_) nextItem_->setTitle(localizedText("NextButtonTitle"));
    // Only Close carries a title set here; the back arrow's item is left as its helper made it.
    if (leftItem_ && leftIsClose_) leftItem_->setTitle(localizedText("CloseButtonTitle"));
    if (auto label = qrCodeInfoLabel.lock()) label->setText(localizedText("MFASetupGenerateCodeScanCode"));
    if (auto label = keyInfoLabel.lock()) label->setText(localizedText("MFASetupGenerateCodeEnterCode"));
    if (auto label = keyCopyLabel.lock()) label->setText(localizedText("CopyKeyButton"));
    if (auto label = copiedKeyLabel.lock()) label->setText(localizedText("CopyKeyDone"));
}

// Swaps the content for the spinner and back, with Next enabled only when not waiting. The copy
// confirmation is not in the list, as showCopiedView and hideCopiedView control it. A failed
// request never ends the wait, so Next stays disabled.
void OVCMFASetupViewController::showWaiting(bool waiting) {
    for (const auto& weak : std::initializer_list<std::weak_ptr<ui::View>>{
             qrCodeImageView, qrCodeInfoLabel, separatorView, keyInfoLabel, keyBackgroundView, keyLabel, keyCopyLabel,
             keyCopyButton, exportButton}) {
        if (auto view = weak.lock()) view->setHidden(waiting);
    }
    if (auto indicator = activityIndicatorView.lock()) {
        if (waiting) {
            indicator->startAnimating();
        } else {
            indicator->stopAnimating();
        }
    }
    if (nextItem_) nextItem_->setEnabled(!waiting);
}

void OVCMFASetupViewController::viewDidAppear(bool animated) {
    BaseScreen::viewDidAppear(animated);
    // The secret is asked for once a screen: coming back shows the one already received.
    auto qr = qrCodeImageView.lock();
    // A success leaves both a code and a picture behind; a failure leaves neither, so a later
    // appearance asks again.
    if (viewModel_ && qr && !qr->image() && !viewModel_->authenticationAppCode()) {
        viewModel_->generateAuthenticationAppCode();
    }
}

// Places the views from the top down, with y as the running offset; a missing view takes up no
// height.
void OVCMFASetupViewController::viewDidLayoutSubviews() {
    BaseScreen::viewDidLayoutSubviews();
    const fnd::Rect bounds = view()->bounds();
    const double top = view()->safeAreaInsets().top;
    // A 375-point view gives a width of 335 starting at x = 20; wide views stop at 400, centred.
    const double width = std::min(bounds.width() - 40, 400.0);
    const double x = (bounds.width() - width) / 2;
    double y = top + 16;
    if (auto label = qrCodeInfoLabel.lock()) {
        label->setFrame(fnd::Rect(x, y, width, 40));
        y += 48;
    }
    // Keeps 260 points below the picture for the rest, which needs 16 + 17 + 48 + 56 = 137. With
    // no top inset y is 64 here, so a height of 667 gives the full 200, 480 gives 156, and 324 or
    // less gives 0.
    const double side = std::min(200.0, std::max(0.0, bounds.height() - y - 260));
    if (auto qr = qrCodeImageView.lock()) {
        qr->setFrame(fnd::Rect((bounds.width() - side) / 2, y, side, side));
        y += side + 16;
    }
    if (auto separator = separatorView.lock()) {
        separator->setFrame(fnd::Rect(x, y, width, 1));
        y += 17;
    }
    if (auto label = keyInfoLabel.lock()) {
        label->setFrame(fnd::Rect(x, y, width, 40));
        y += 48;
    }
    // The 52 points left free hold the share button: a gap of 8 and its width of 44. At 375 points
    // the box runs from 20 to 303 and the button from 311 to 355, level with the text above.
    const fnd::Rect box(x, y, width - 52, 56);
    if (auto keyBox = keyBackgroundView.lock()) keyBox->setFrame(box);
    // The label ends 52 points before the box's right edge, 4 short of the copy button, so a long
    // key does not run under it.
    if (auto label = keyLabel.lock()) label->setFrame(fnd::Rect(box.origin.x + 12, box.origin.y + 6, box.width() - 64, 26));
    if (auto label = keyCopyLabel.lock()) label->setFrame(fnd::Rect(box.origin.x + 12, box.origin.y + 32, box.width() - 64, 18));
    if (auto button = keyCopyButton.lock()) button->setFrame(fnd::Rect((box.origin.x + box.width()) - 48, box.origin.y + 6, 44, 44));
    if (auto button = exportButton.lock()) button->setFrame(fnd::Rect((box.origin.x + box.width()) + 8, box.origin.y + 6, 44, 44));
    if (auto copied = copiedKeyBackgroundView.lock()) {
        copied->setFrame(box);
        // Relative to the confirmation box, its parent, hence the zero origin.
        if (auto label = copiedKeyLabel.lock()) label->setFrame(fnd::Rect(0, 0, box.width(), box.height()));
    }
    if (auto indicator = activityIndicatorView.lock()) {
        indicator->setFrame(fnd::Rect(bounds.width() / 2 - 18, bounds.height() / 2 - 18, 36, 36));
    }
}

void OVCMFASetupViewController::backButtonClick() {
    if (viewModel_) viewModel_->backClick();
}

void OVCMFASetupViewController::nextButtonClick() {
    if (viewModel_) viewModel_->nextClick();
}

void OVCMFASetupViewController::copyButtonClick() {
    // Shown without waiting for any result of the copy. The button is hidden until the secret has
    // arrived, so a tap finds one to copy.
    showCopiedView();
    // Each copy schedules its own hide: a second copy within the time hides at the first's end.
    fnd::DispatchQueue::main().asyncAfter(kCopiedViewSeconds, connections().guarded([this] { hideCopiedView(); }));
    if (viewModel_) viewModel_->copyClick();
}

void OVCMFASetupViewController::exportButtonClick() {
    auto button = keyCopyButton.lock();
    if (!viewModel_ || !button) return;
    // The popover is anchored on the copy button, though share was tapped. The rectangle is
    // converted to the root view's coordinates because that view is passed along with it.
    auto anchor = std::make_shared<OVPopoverPresentationSourceData>(
        view(), button->convertRectToView(button->bounds(), view().get()));
    viewModel_->exportClickWithPopoverData(anchor);
}

void OVCMFASetupViewController::showCopiedView() {
    if (auto copied = copiedKeyBackgroundView.lock()) copied->setHidden(false);
    // Dims the box alone: the key and its labels are its siblings, not its subviews.
    if (auto box = keyBackgroundView.lock()) box->setAlpha(0.3);
}

// Sets fixed values, so repeated calls do no more: after copies at 0 s and 1.5 s the box hides at
// 2 s and the call at 3.5 s changes nothing.
void OVCMFASetupViewController::hideCopiedView() {
    if (auto copied = copiedKeyBackgroundView.lock()) copied->setHidden(true);
    if (auto box = keyBackgroundView.lock()) box->setAlpha(1);
}

// Called by the view model on success only, so the picture is not null here.
void OVCMFASetupViewController::mfaSetupViewModelShowAuthenticationAppCode(OVCMFASetupViewModel&,
                                                                           const std::string& code,
                                                                           const std::shared_ptr<cg::Image>& qrCode) {
    showWaiting(false);
    if (auto label = keyLabel.lock()) label->setText(code);
    if (auto qr = qrCodeImageView.lock()) {
        // The symbol is drawn module for module, never smoothed.
        qr->setImage(qrCode);
    }
    view()->setNeedsLayout();
}

// The view model cancels right after this call, without waiting for the alert to be closed.
void OVCMFASetupViewController::baseViewModelUIDelegateShowAlertWithMessage(const std::string& message) {
    auto alert = OVAlertModel::infoAlertWithTitle(std::nullopt, message);
    UIViewControllerOVAlertModel::presentAlert(*this, alert);
}

}  // namespace orv
