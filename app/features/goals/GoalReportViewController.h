#pragma once

#include <memory>

#include "app/domain/goals/GoalReportViewModel.h"
#include "app/kit/uikit/controllers/ScreenConnections.h"
#include "app/kit/uikit/controllers/ViewController.h"

namespace ui {
class ImageView;
}

namespace orv {

class DateRangeView;
class LineChartView;

// A goal's course as a line chart under a period bar (layout "GoalReportViewController",
// 375 × 562 points as a popover). The chart's lines right of today are dimmed; a change of the
// period reloads the view model. Titled with the goal's type; Cancel on the left only while it
// is the only screen of its stack ("goalReport.cancel"). Chart id "goalReport.chart".
class GoalReportViewController : public ViewController, public GoalReportViewModelDelegate {
public:
    static constexpr const char* kClassName = "GoalReportViewController";
    static constexpr double kWidth = 375;
    static constexpr double kHeight = 562;

    explicit GoalReportViewController(std::shared_ptr<GoalReportViewModel> viewModel);
    std::string className() const override { return kClassName; }

    const std::shared_ptr<GoalReportViewModel>& viewModel() const { return viewModel_; }
    std::shared_ptr<DateRangeView> dateRangeView() const { return dateRangeView_.lock(); }
    void setDateRangeView(const std::shared_ptr<DateRangeView>& view) { dateRangeView_ = view; }
    std::shared_ptr<ui::ImageView> dateRangeBackgroundImageView() const {
        return dateRangeBackgroundImageView_.lock();
    }
    void setDateRangeBackgroundImageView(const std::shared_ptr<ui::ImageView>& view) {
        dateRangeBackgroundImageView_ = view;
    }
    std::shared_ptr<LineChartView> lineChartView() const { return lineChartView_.lock(); }
    void setLineChartView(const std::shared_ptr<LineChartView>& view) { lineChartView_ = view; }

    void goalReportViewModelDidReloadData(GoalReportViewModel& viewModel) override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void configureNavigationItem();
    void configureDateRangeView();
    void reloadView();

    static void registerLayout();

protected:
    void didInit() override;

private:
    std::shared_ptr<GoalReportViewModel> viewModel_;
    std::weak_ptr<DateRangeView> dateRangeView_;
    std::weak_ptr<ui::ImageView> dateRangeBackgroundImageView_;
    std::weak_ptr<LineChartView> lineChartView_;
    ScreenConnections connections_;
};

}  // namespace orv
