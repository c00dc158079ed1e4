#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/features/editor/images/ImageProcessingService.h"
#include "app/kit/uikit/controllers/BaseScreen.h"

namespace ui {
class ActivityIndicatorView;
class BarButtonItem;
class Button;
class ImageView;
class Label;
}  // namespace ui

namespace orv {

// A plain progress bar: a track with a bar filled to the progress (0 to 1) from the leading
// edge, in the tint colour.
class ImageProcessingProgressView : public ui::View {
public:
    using ui::View::View;
    float progress() const { return progress_; }
    void setProgress(float progress);
    void layoutSubviews() override;
    std::string className() const override { return "ImageProcessingProgressView"; }

protected:
    void didInit() override;

private:
    float progress_ = 0;
    std::shared_ptr<ui::View> bar_;
};

// The screen of the recompression job: page 1 explains it ("CompressionFreeUp" starts it),
// page 2 shows the progress, then the done mark and "DoneButtonTitle", whose tap closes the
// screen. A run that could not start on the files (no profile, no backup, an unreadable folder)
// shows "CompressionFailed" instead of the done mark. Close (Cancel when the screen stands alone
// on its stack, else the back arrow) leaves the job running. The job's reports are moved to the
// main queue; a job already running in the service refuses the start, shown as a failure.
class ImageProcessingViewController : public BaseScreen {
public:
    static constexpr const char* kClassName = "ImageProcessingViewController";
    static constexpr const char* kActionId = "compression.action";
    static constexpr const char* kCancelId = "compression.cancel";
    static constexpr double kButtonCornerRadius = 12;

    ImageProcessingViewController();

    void setService(std::shared_ptr<ImageProcessingService> service) {
        service_ = std::move(service);
    }

    const std::shared_ptr<ui::View>& page1View() const { return page1View_; }
    const std::shared_ptr<ui::View>& page2View() const { return page2View_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Label>& subtitleLabel() const { return subtitleLabel_; }
    const std::shared_ptr<ui::Button>& actionButton() const { return actionButton_; }
    const std::shared_ptr<ImageProcessingProgressView>& progressView() const {
        return progressView_;
    }
    const std::shared_ptr<ui::Label>& percentLabel() const { return percentLabel_; }
    const std::shared_ptr<ui::Label>& processLabel() const { return processLabel_; }
    const std::shared_ptr<ui::ActivityIndicatorView>& activityIndicatorView() const {
        return activityIndicatorView_;
    }
    const std::shared_ptr<ui::ImageView>& doneImage() const { return doneImage_; }
    const std::shared_ptr<ui::BarButtonItem>& leftButton() const { return leftButton_; }
    // How the last run ended, once its completion arrived.
    const std::optional<ImageProcessingService::Outcome>& outcome() const { return outcome_; }

    void actionButtonHandler();
    void closeButtonClick() override;

    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void applyTheme() override;
    std::string className() const override { return kClassName; }

protected:
    BackButton backButtonStyle() const override { return BackButton::None; }
    void loadContent() override;
    void relabel() override;

private:
    void showProgress(float value);
    void finish(ImageProcessingService::Outcome outcome);
    bool standsAlone() const;

    std::shared_ptr<ImageProcessingService> service_;
    std::shared_ptr<ui::View> page1View_;
    std::shared_ptr<ui::View> page2View_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Label> subtitleLabel_;
    std::shared_ptr<ui::Button> actionButton_;
    std::shared_ptr<ImageProcessingProgressView> progressView_;
    std::shared_ptr<ui::Label> percentLabel_;
    std::shared_ptr<ui::Label> processLabel_;
    std::shared_ptr<ui::ActivityIndicatorView> activityIndicatorView_;
    std::shared_ptr<ui::ImageView> doneImage_;
    std::shared_ptr<ui::BarButtonItem> leftButton_;
    std::optional<ImageProcessingService::Outcome> outcome_;
};

}  // namespace orv
