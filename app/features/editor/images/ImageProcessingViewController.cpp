/*
 * Drives one run of the image recompression service and shows how it goes. Two pages lie on the
 * same frame and swap by their hidden flags: the explanation first, the progress once the action
 * button is tapped. The service reports from its own queue, so each report is posted to the main
 * queue before it touches a view, and the last one ends in finish, which stores outcome_. That
 * stored value turns the action button from start into close and decides which texts relabel
 * picks. loadContent has to build the views before the layout, label and report methods run.
 */
#include "app/features/editor/images/ImageProcessingViewController.h"

#include <algorithm>
#include <cmath>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/AppearanceView.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

namespace orv {

// The fill is a plain rectangle; the rounded layer with clipping gives it the same rounded ends as
// the track.
void ImageProcessingProgressView::didInit() {
    ui::View::didInit();
    bar_ = ui::create<ui::View>();
    addSubview(bar_);
    layer()->setCornerRadius(2);
    setClipsToBounds(true);
}

// The clamp keeps the fill inside the track for values outside 0 to 1. Nothing moves here: the
// width follows in the next layout pass.
void ImageProcessingProgressView::setProgress(float progress) {
    progress_ = std::clamp(progress, 0.0f, 1.0f);
    setNeedsLayout();
}

// The fill width is the track width times the progress, so 0.5 on a 300-point track gives 150.
// Colours are set here too, with the track as the same tint at 20 % opacity, so a new tint shows
// only after a layout pass.
void ImageProcessingProgressView::layoutSubviews() {
    ui::View::layoutSubviews();
    const auto size = bounds().size;
    bar_->setFrame({0, 0, size.width * progress_, size.height});
    const cg::Color tint = tintColor();
    bar_->setBackgroundColor(tint);
    setBackgroundColor(tint.colorWithAlphaComponent(0.2));
}

// The shared service means a reopened screen meets a run begun by an earlier one.
ImageProcessingViewController::ImageProcessingViewController()
    : service_(ImageProcessingService::shared()) {}

// False without a navigation controller as well, which then gives the back arrow and the ordinary
// title.
bool ImageProcessingViewController::standsAlone() const {
    auto navigation = navigationController();
    return navigation && navigation->viewControllers().size() == 1;
}

void ImageProcessingViewController::loadContent() {
    setNeedApplyTitleTextAttributesTheme(true);
    auto root = view();
    page1View_ = ui::create<ui::View>();
    page2View_ = ui::create<ui::View>();
    titleLabel_ = ui::create<ui::Label>();
    titleLabel_->setNumberOfLines(0);
    titleLabel_->setTextAlignment(fnd::TextAlignment::Center);
    subtitleLabel_ = ui::create<ui::Label>();
    subtitleLabel_->setNumberOfLines(0);
    subtitleLabel_->setTextAlignment(fnd::TextAlignment::Center);
    actionButton_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
    actionButton_->setAccessibilityIdentifier(kActionId);
    actionButton_->layer()->setCornerRadius(kButtonCornerRadius);
    actionButton_->setClipsToBounds(true);
    connections().onAction(*actionButton_, ui::ControlEvent::TouchUpInside,
                           [this] { actionButtonHandler(); });
    page1View_->addSubview(titleLabel_);
    page1View_->addSubview(subtitleLabel_);

    progressView_ = ui::create<ImageProcessingProgressView>();
    progressView_->setProgress(0);
    percentLabel_ = ui::create<ui::Label>();
    percentLabel_->setTextAlignment(fnd::TextAlignment::Center);
    percentLabel_->setText("0%");
    processLabel_ = ui::create<ui::Label>();
    processLabel_->setNumberOfLines(0);
    processLabel_->setTextAlignment(fnd::TextAlignment::Center);
    activityIndicatorView_ = ui::create<ui::ActivityIndicatorView>();
    activityIndicatorView_->setHidesWhenStopped(true);
    doneImage_ = ui::create<ui::ImageView>();
    // Template rendering lets applyTheme colour the mark through the tint. If the picture is not
    // found, the view simply stays without one.
    if (auto check = cg::Image::imageNamed("checkmark-25")) {
        doneImage_->setImage(check->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate));
    }
    doneImage_->setHidden(true);
    // The list is typed with the base pointer because its elements are pointers to different view
    // classes.
    for (const std::shared_ptr<ui::View>& part :
         std::initializer_list<std::shared_ptr<ui::View>>{progressView_, percentLabel_, processLabel_,
                                                          activityIndicatorView_, doneImage_}) {
        page2View_->addSubview(part);
    }
    root->addSubview(page1View_);
    root->addSubview(page2View_);
    // The button belongs to the root, not to a page, so it stays visible across the swap and can
    // serve as both start and Done.
    root->addSubview(actionButton_);
    page1View_->setHidden(false);
    page2View_->setHidden(true);

    // Presented alone (by the application) it offers Cancel; pushed from the settings, the back
    // arrow. Both close the screen and leave a running job going.
    if (standsAlone()) {
        leftButton_ = ui::BarButtonItem::itemWithTitle(localizedText("CancelButtonTitle"),
                                                       ui::BarButtonItemStyle::Plain);
        leftButton_->setAction(
            connections().guarded([this](ui::BarButtonItem&) { closeButtonClick(); }));
    } else {
        leftButton_ = UIViewControllerOrvane::customBackNavigationItem(
            *this, connections().guarded([this] { closeButtonClick(); }));
    }
    leftButton_->setAccessibilityIdentifier(kCancelId);
    navigationItem()->setLeftBarButtonItem(leftButton_);
    // Comes last because applyTheme needs the views built above.
    applyTheme();
}

// Rebuilds the texts from outcome_, so a refresh after a run keeps its end state: no outcome gives
// "CompressionFreeUp" on the button, while any outcome gives "DoneButtonTitle".
void ImageProcessingViewController::relabel() {
    setTitle(localizedText(standsAlone() ? "CompressionRequired" : "CompressionTitle"));
    titleLabel_->setText(localizedText("CompressionText1"));
    subtitleLabel_->setText(localizedText("CompressionText2"));
    if (!outcome_ || *outcome_ != ImageProcessingService::Outcome::Failed) {
        processLabel_->setText(localizedText("CompressionText3"));
    } else {
        processLabel_->setText(localizedText("CompressionFailed"));
    }
    actionButton_->setTitle(localizedText(outcome_ ? "DoneButtonTitle" : "CompressionFreeUp"),
                            ui::ControlStates::Normal);
    if (standsAlone() && leftButton_) {
        leftButton_->setTitle(localizedText("CancelButtonTitle"));
    }
    view()->setNeedsLayout();
}

void ImageProcessingViewController::applyTheme() {
    // Before loadContent there are no views to colour, and titleLabel_ stands for all of them.
    if (!titleLabel_) {
        return;
    }
    const auto tint = UIColorOrvane::tintColor();
    for (const auto& label : {titleLabel_, subtitleLabel_, percentLabel_}) {
        label->setFont(UIFontOrvane::titleCellFont());
        // Without a tint the labels keep the colour they have.
        if (tint) {
            label->setTextColor(*tint);
        }
    }
    processLabel_->setFont(UIFontOrvane::titleCellFont());
    if (tint) {
        processLabel_->setTextColor(tint->colorWithAlphaComponent(0.75));
        activityIndicatorView_->setColor(*tint);
    }
    progressView_->setTintColor(tint);
    doneImage_->setTintColor(tint);
    actionButton_->setBackgroundColor(UIColorOrvane::neutralValueColor());
    actionButton_->setTitleColor(UIColorOrvane::neutralSumTextColor(), ui::ControlStates::Normal);
    actionButton_->titleLabel()->setFont(UIFontOrvane::titleCellFont());
    view()->setBackgroundColor(UIColorOrvane::viewControllerBackgroundColor());
    // The progress bar reads its tint only during layout, so the new colour needs a pass of its
    // own.
    progressView_->setNeedsLayout();
}

void ImageProcessingViewController::viewWillAppear(bool animated) {
    BaseScreen::viewWillAppear(animated);
    if (auto navigation = navigationController()) {
        if (auto bar = navigation->navigationBar()) {
            // Repeated at each appearance because the bar belongs to the navigation controller and
            // is shared by the screens on its stack.
            AppearanceView::applyNavigationBarLook(*bar, AppearanceView::navigationBarAppearance(),
                                                   false);
        }
    }
}

// Places the button up from the bottom and gives the pages the space left above it. For 375 × 667
// without insets, the width is 327, the button starts at 593 and the page runs from 24 to 569, 24
// above the button. The max calls keep sizes from going negative in very small bounds.
void ImageProcessingViewController::viewDidLayoutSubviews() {
    BaseScreen::viewDidLayoutSubviews();
    const auto bounds = view()->bounds();
    const auto insets = view()->safeAreaInsets();
    const double margin = 24;
    const double width = std::max(0.0, bounds.size.width - 2 * margin);
    const double buttonHeight = 50;
    const double buttonY = bounds.size.height - insets.bottom - margin - buttonHeight;
    actionButton_->setFrame({margin, buttonY, width, buttonHeight});
    const fnd::Rect page{margin, insets.top + margin, width,
                         std::max(0.0, buttonY - insets.top - 2 * margin)};
    page1View_->setFrame(page);
    page2View_->setFrame(page);
    titleLabel_->setFrame({0, 0, width, 60});
    subtitleLabel_->setFrame({0, 72, width, 120});
    percentLabel_->setFrame({0, 0, width, 30});
    progressView_->setFrame({0, 40, width, 6});
    // The spinner and the done mark share one spot: the spinner hides when stopped, and the mark
    // is shown only after that.
    activityIndicatorView_->setFrame({width / 2 - 18, 62, 36, 36});
    doneImage_->setFrame({width / 2 - 18, 62, 36, 36});
    processLabel_->setFrame({0, 110, width, 90});
}

void ImageProcessingViewController::actionButtonHandler() {
    // With an outcome stored, the tap means Done and must not start another run.
    if (outcome_) {
        dismiss();
        return;
    }
    // Both buttons are disabled before the start, since a refused start calls finish at once and
    // finish enables them again.
    if (leftButton_) {
        leftButton_->setEnabled(false);
    }
    actionButton_->setEnabled(false);
    page1View_->setHidden(true);
    page2View_->setHidden(false);
    activityIndicatorView_->startAnimating();

    // The handlers capture a bare this and the job can outlive the screen, so they go through
    // guarded instead of being handed over directly.
    auto onProgress = connections().guarded([this](float value) { showProgress(value); });
    auto onDone = connections().guarded(
        [this](ImageProcessingService::Outcome outcome) { finish(outcome); });
    const bool started = service_ && service_->startImageProcessingWithProgressHandler(
                                         [onProgress](float value) {
                                             fnd::DispatchQueue::main().async(
                                                 [onProgress, value] { onProgress(value); });
                                         },
                                         [onDone](ImageProcessingService::Outcome outcome) {
                                             fnd::DispatchQueue::main().async(
                                                 [onDone, outcome] { onDone(outcome); });
                                         });
    // A missing service also lands here. No completion will come in either case, so without this
    // call the spinner would keep turning and both buttons would stay disabled.
    if (!started) {
        // Another run is going (the screen was closed and opened again): this one cannot start.
        finish(ImageProcessingService::Outcome::Failed);
    }
}

void ImageProcessingViewController::showProgress(float value) {
    progressView_->setProgress(value);
    // Truncated, not rounded: two files of three show as "66%".
    percentLabel_->setText(std::to_string(static_cast<int>(std::trunc(value * 100))) + "%");
}

// Ends the run on screen for both a real completion and a refused start. Processed and
// NothingToConvert look the same, with the done mark shown.
void ImageProcessingViewController::finish(ImageProcessingService::Outcome outcome) {
    outcome_ = outcome;
    activityIndicatorView_->stopAnimating();
    if (leftButton_) {
        leftButton_->setEnabled(true);
    }
    actionButton_->setEnabled(true);
    actionButton_->setTitle(localizedText("DoneButtonTitle"), ui::ControlStates::Normal);
    if (outcome == ImageProcessingService::Outcome::Failed) {
        // Nothing was rewritten: no done mark and no progress, the failure instead.
        progressView_->setHidden(true);
        percentLabel_->setHidden(true);
        processLabel_->setText(localizedText("CompressionFailed"));
        doneImage_->setHidden(true);
    } else {
        doneImage_->setHidden(false);
    }
}

// Leaves by the same way as the Done tap and sends the service no request to stop.
void ImageProcessingViewController::closeButtonClick() {
    dismiss();
}

}  // namespace orv
