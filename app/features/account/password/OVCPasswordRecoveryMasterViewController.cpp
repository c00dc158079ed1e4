/*
 * Runs password recovery as three pages inside one pager, with this controller as the hub between
 * the page models and the recovery view model. Loading the view embeds the pager, and
 * prepareForSegue then records it and shows the e-mail page. From there each page reports to the
 * sheet, which stores the value in the shared view model, starts a request or turns the page. The
 * view model's callbacks open the code page or report success to the owner. This class does not
 * make itself that view model's delegate, so whoever joins the two must, because showCodePage runs
 * only from those callbacks.
 */
#include "app/features/account/password/OVCPasswordRecoveryMasterViewController.h"

#include <algorithm>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/features/account/password/OVCEnterPasswordRecoveryCodeColorViewModel.h"
#include "app/features/account/password/OVCEnterPasswordRecoveryCodeViewController.h"
#include "app/features/account/password/OVCEnterPasswordStringsDataSource.h"
#include "app/features/account/password/OVCEnterPasswordViewController.h"
#include "app/features/account/password/OVCEnterRecoveryEmailViewController.h"
#include "app/features/account/signin/kit/OVAWSPasswordSecurityLogic.h"
#include "app/features/account/verification/OVCDeliveryCodeManager.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/CustomPageViewController.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/View.h"

namespace orv {

namespace {

// Height of the strip above the pager, below the safe area: an 8 point gap, the 44 point controls
// and 4 points left over.
constexpr double kHeaderHeight = 56;

// Builds the registry key from the shared resource name and the page's own kClassName, so the page
// must be registered under that key first. If the object has another type the cast gives null,
// which is why the page getters test the result.
template <typename Page>
std::shared_ptr<Page> instantiatePage() {
    return std::dynamic_pointer_cast<Page>(ControllerRegistry::instantiate(
        std::string(OVCPasswordRecoveryMasterViewController::kLayoutResource) + "/" + Page::kClassName));
}

}  // namespace

// Must run before the sheet is instantiated by name or its view loads. The segue name has to match
// the one viewDidLoad asks for, otherwise the sheet has no pager.
void OVCPasswordRecoveryMasterViewController::registerLayout() {
    ui::Layouts::add(kClassName, [](ui::LayoutContext& context) {
        auto owner = context.ownerAs<OVCPasswordRecoveryMasterViewController>();
        auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
        auto title = context.make<ui::Label>();
        title->setAccessibilityIdentifier("recovery.title");
        auto close = context.make<ui::Button>();
        close->setAccessibilityIdentifier("recovery.close");
        auto pages = context.make<ui::View>(fnd::Rect(0, kHeaderHeight, 375, 667 - kHeaderHeight));
        // The pages container goes in first, so the title and close button lie in front of it.
        for (const auto& view : std::vector<std::shared_ptr<ui::View>>{pages, title, close}) root->addSubview(view);
        // The owner's fields are weak: the view tree under root keeps these views alive. The
        // layout can also be built without an owner, and then nothing is wired.
        if (owner) {
            owner->titleLabel = title;
            owner->closeButton = close;
            owner->pagesContainerView = pages;
        }
        return ui::Layouts::TopLevelObjects{root};
    });
    ControllerRegistry::add(std::string(kLayoutResource) + "/" + kClassName,
                            [] { return ui::create<OVCPasswordRecoveryMasterViewController>(); });
    const std::string segue = std::string(kClassName) + ".pages";
    ui::Segues::add(segue, [segue](const std::shared_ptr<ui::ViewController>& source) {
        return std::make_shared<ui::StoryboardSegue>(segue, source, ui::create<CustomPageViewController>(),
                                                     ui::StoryboardSegue::Kind::Custom);
    });
}

void OVCPasswordRecoveryMasterViewController::viewDidLoad() {
    // Set before the base class loads, so the flag is already in place during that call. As
    // applyTheme is empty here, the white and black below are set once and stay.
    setIgnoreAppearance(true);
    BaseScreen::viewDidLoad();
    view()->setBackgroundColor(cg::Color::white());
    if (auto label = titleLabel.lock()) {
        label->setText(localizedText("ResetPassword"));
        label->setTextColor(cg::Color::black());
        label->setTintColor(cg::Color::black());
        label->setTextAlignment(fnd::TextAlignment::Center);
        label->setFont(fnd::Font(fnd::Font::kSystemFamilyName, 17, fnd::Font::kWeightSemibold));
    }
    if (auto button = closeButton.lock()) {
        auto image = cg::Image::imageNamed("close-empty");
        // Template mode draws the image in the button's tint colour, so the black set below takes
        // effect. The check covers an image that could not be found.
        if (image) image = image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate);
        button->setImage(image, ui::ControlStates::Normal);
        button->setTintColor(cg::Color::black());
        connections().onAction(*button, ui::ControlEvent::TouchUpInside, [this] { closeButtonAction(); });
    }
    // The layout's embed segue makes the pager.
    auto segue = ui::Segues::make(std::string(kClassName) + ".pages", self<ui::ViewController>());
    if (!segue) return;
    auto pages = segue->destinationViewController();
    auto container = pagesContainerView.lock();
    if (!pages || !container) return;
    // Usual containment order: add the child, place its view, then tell it the move is done. The
    // child list also keeps the pager alive, since pageViewController_ is only a weak pointer.
    addChildViewController(pages);
    pages->view()->setFrame(container->bounds());
    // viewDidLayoutSubviews resizes only the container; this mask makes the pager's view follow
    // it.
    pages->view()->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    container->addSubview(pages->view());
    pages->didMoveToParentViewController(this);
    // Called by hand once the pager is in place, because this step records the pager and selects
    // the first page.
    prepareForSegue(*segue, nullptr);
}

// With a width of 375, a height of 667 and a top inset of 20, the button sits at x 323, y 28, and
// the title runs from x 60 to 315, so they don't overlap. The pages start at y 76 and are 591
// high. Equal 60 point margins keep the title centred, and the max calls stop very small bounds
// from giving negative sizes.
void OVCPasswordRecoveryMasterViewController::viewDidLayoutSubviews() {
    BaseScreen::viewDidLayoutSubviews();
    const fnd::Rect bounds = view()->bounds();
    const double top = view()->safeAreaInsets().top;
    if (auto button = closeButton.lock()) button->setFrame(fnd::Rect(bounds.width() - 52, top + 8, 44, 44));
    if (auto label = titleLabel.lock()) label->setFrame(fnd::Rect(60, top + 8, std::max(0.0, bounds.width() - 120), 44));
    if (auto container = pagesContainerView.lock()) {
        const double y = top + kHeaderHeight;
        container->setFrame(fnd::Rect(0, y, bounds.width(), std::max(0.0, bounds.height() - y)));
    }
}

void OVCPasswordRecoveryMasterViewController::prepareForSegue(ui::StoryboardSegue& segue,
                                                             const std::shared_ptr<ui::Object>& sender) {
    BaseScreen::prepareForSegue(segue, sender);
    // Only a segue that leads to a pager is handled here; any other gets just the base class's
    // treatment.
    if (auto pages = std::dynamic_pointer_cast<CustomPageViewController>(segue.destinationViewController())) {
        pageViewController_ = pages;
        selectControllerWithIndex(EmailPage);
    }
}

std::shared_ptr<ui::ViewController> OVCPasswordRecoveryMasterViewController::controllerByIndex(int32_t index) {
    switch (index) {
        case EmailPage:
            return enterRecoveryEmailViewController();
        case CodePage:
            return enterPasswordRecoveryCodeViewController();
        case PasswordPage:
            return enterPasswordViewController();
        default:
            return nullptr;
    }
}

// The stored index changes only when both pager and page exist, so a failed call leaves the
// current page and index as they were. The page is still created when the pager is missing.
void OVCPasswordRecoveryMasterViewController::selectControllerWithIndex(int32_t index) {
    auto pages = pageViewController();
    auto page = controllerByIndex(index);
    if (!pages || !page) return;
    pages->setViewControllersWithFaidInAnimation({page}, nullptr);
    currentControllerIndex_ = index;
}

// Only tells the owner; the sheet does not dismiss itself, so with no live owner nothing happens.
void OVCPasswordRecoveryMasterViewController::closeButtonAction() {
    if (auto owner = delegate()) owner->passwordRecoveryMasterViewControllerDidCancel();
}

const std::shared_ptr<OVCEnterRecoveryEmailViewController>&
OVCPasswordRecoveryMasterViewController::enterRecoveryEmailViewController() {
    // If the page can't be made the field stays null, the model is dropped, and the next call
    // tries again.
    if (!enterRecoveryEmailViewController_) {
        auto model = std::make_shared<OVCEnterRecoveryEmailViewModel>();
        model->setDelegate(std::dynamic_pointer_cast<OVCEnterRecoveryEmailViewModelDelegate>(self<fnd::Object>()));
        enterRecoveryEmailViewController_ = instantiatePage<OVCEnterRecoveryEmailViewController>();
        if (enterRecoveryEmailViewController_) {
            enterRecoveryEmailViewController_->setViewModel(model);
            model->setViewModelUIDelegate(enterRecoveryEmailViewController_);
        }
    }
    // Runs on every call, not just the first, so returning to this page passes on the e-mail the
    // view model holds now. Without a view model the login becomes empty, so set the view model
    // before the view loads if the first page is to be prefilled.
    if (enterRecoveryEmailViewController_ && enterRecoveryEmailViewController_->viewModel())
        enterRecoveryEmailViewController_->viewModel()->setLogin(viewModel_ ? viewModel_->userEmail() : std::string());
    return enterRecoveryEmailViewController_;
}

const std::shared_ptr<OVCEnterPasswordRecoveryCodeViewController>&
OVCPasswordRecoveryMasterViewController::enterPasswordRecoveryCodeViewController() {
    if (!enterPasswordRecoveryCodeViewController_) {
        enterPasswordRecoveryCodeViewController_ = instantiatePage<OVCEnterPasswordRecoveryCodeViewController>();
        // The colour model is set once with the page, while the page's main model is replaced by
        // showCodePage each time.
        if (enterPasswordRecoveryCodeViewController_)
            enterPasswordRecoveryCodeViewController_->setColorViewModel(
                std::make_shared<OVCEnterPasswordRecoveryCodeColorViewModel>());
    }
    return enterPasswordRecoveryCodeViewController_;
}

const std::shared_ptr<OVCEnterPasswordViewController>&
OVCPasswordRecoveryMasterViewController::enterPasswordViewController() {
    // The model gets its delegate, password rules and strings before the page receives it, so the
    // page never sees it half set up.
    if (!enterPasswordViewController_) {
        auto model = std::make_shared<OVCEnterPasswordViewModel>(viewModel_ ? viewModel_->userEmail() : std::string());
        model->setDelegate(std::dynamic_pointer_cast<OVCEnterPasswordViewModelDelegate>(self<fnd::Object>()));
        model->setPasswordSecurityLogic(std::make_shared<OVAWSPasswordSecurityLogic>());
        model->setStringsDataSource(std::make_shared<OVCEnterPasswordStringsDataSource>());
        enterPasswordViewController_ = instantiatePage<OVCEnterPasswordViewController>();
        if (enterPasswordViewController_) {
            enterPasswordViewController_->setViewModel(model);
            model->setViewModelUIDelegate(enterPasswordViewController_);
        }
    }
    return enterPasswordViewController_;
}

void OVCPasswordRecoveryMasterViewController::enterRecoveryEmailViewModelSubmitEmail(const std::string& email) {
    if (!viewModel_) return;
    // The request takes no arguments, so the e-mail must be stored first. The page turns later,
    // when the view model reports success.
    viewModel_->setUserEmail(email);
    viewModel_->requestPasswordRecovery();
}

// Joins a new code model to the kept page, then shows it. The page turn comes last, so the fade
// brings in a page that already has its new model. With no page or no model the current page
// stays.
void OVCPasswordRecoveryMasterViewController::showCodePage(
    const std::shared_ptr<OVCEnterPasswordRecoveryCodeViewModelProtocol>& viewModel) {
    const auto& page = enterPasswordRecoveryCodeViewController();
    if (!page || !viewModel) return;
    // The delivery manager is optional; when there is one it reports to the same page as the
    // model.
    if (auto manager = viewModel->deliveryCodeManager()) manager->setUiDelegate(page);
    viewModel->setDelegate(std::dynamic_pointer_cast<OVCEnterPasswordRecoveryCodeViewModelDelegate>(self<fnd::Object>()));
    viewModel->setUiDelegate(page);
    codePageModel_ = viewModel;
    page->setViewModel(viewModel);
    selectControllerWithIndex(CodePage);
}

void OVCPasswordRecoveryMasterViewController::passwordRecoveryViewModelRequestSuccessWithEnterCodeViewModel(
    const std::shared_ptr<OVCEnterPasswordRecoveryCodeViewModelProtocol>& viewModel) {
    showCodePage(viewModel);
}

// A failed confirmation leads back to the code page with the model supplied, so the index goes
// from 2 to 1 and the user enters a code again.
void OVCPasswordRecoveryMasterViewController::passwordRecoveryViewModelConfirmFailedWithEnterCodeViewModel(
    const std::shared_ptr<OVCEnterPasswordRecoveryCodeViewModelProtocol>& viewModel) {
    showCodePage(viewModel);
}

void OVCPasswordRecoveryMasterViewController::passwordRecoveryViewModelRecoverySuccess() {
    if (auto owner = delegate()) owner->passwordRecoveryMasterViewControllerDidRecoverySuccess();
}

// Stores the code and moves on without starting a request; it is used when the password is
// submitted. A wrong code can therefore bring the user back from the password page.
void OVCPasswordRecoveryMasterViewController::enterPasswordRecoveryCodeViewModelDoneWithCode(
    OVCEnterPasswordRecoveryCodeViewModelProtocol&, const std::string& code) {
    if (viewModel_) viewModel_->setSecurityCode(code);
    selectControllerWithIndex(PasswordPage);
}

void OVCPasswordRecoveryMasterViewController::enterPasswordRecoveryCodeViewModelResend() {
    if (viewModel_) viewModel_->reRequestPasswordRecovery();
}

// Steps back to the e-mail page, which is refilled with the stored e-mail; the sheet stays open.
void OVCPasswordRecoveryMasterViewController::enterPasswordRecoveryCodeViewModelCanceled() {
    selectControllerWithIndex(EmailPage);
}

void OVCPasswordRecoveryMasterViewController::enterPasswordViewModelSubmitPassword(const std::string& password) {
    if (!viewModel_) return;
    // The password joins the e-mail and code stored by the earlier pages, and must be set before
    // confirming because that call takes no arguments.
    viewModel_->setPassword(password);
    viewModel_->confirmPasswordRecovery();
}

// Unlike cancelling on the code page, this ends the whole flow through the owner.
void OVCPasswordRecoveryMasterViewController::enterPasswordViewModelDidCanceled() { closeButtonAction(); }

// This and the three methods below pass the sheet itself to the shared helpers, so activity and
// alerts belong to the sheet and not to a single page.
void OVCPasswordRecoveryMasterViewController::baseViewModelUIDelegateStartActivity() {
    UIViewControllerBaseViewModelUIDelegate::startActivity(*this);
}

void OVCPasswordRecoveryMasterViewController::baseViewModelUIDelegateStopActivity() {
    UIViewControllerBaseViewModelUIDelegate::stopActivity(*this);
}

void OVCPasswordRecoveryMasterViewController::baseViewModelUIDelegateShowAlert(
    const std::shared_ptr<OVAlertModel>& alert) {
    UIViewControllerBaseViewModelUIDelegate::showAlert(*this, alert);
}

void OVCPasswordRecoveryMasterViewController::baseViewModelUIDelegateShowAlertWithMessage(const std::string& message) {
    UIViewControllerBaseViewModelUIDelegate::showAlertWithMessage(*this, message);
}

}  // namespace orv
