#pragma once

#include <memory>
#include <string>

#include "app/kit/uikit/controllers/ViewController.h"

namespace ui {
class Label;
class ScrollView;
}  // namespace ui

namespace orv {

// A pushed page of text in a scroll view: one section per offered report (its title, then its
// help text), or with showForCurrency the help of the currency list. The tab bar stays. The
// report form always scrolls a little: the label is at least as tall as the page and the content
// 36 points taller than the label. Controls: "reportHelp.scroll", "reportHelp.label",
// "reportHelp.back".
class ReportHelpViewController : public ViewController {
public:
    static constexpr const char* kClassName = "ReportHelpViewController";
    static constexpr double kSideInset = 18;
    static constexpr double kTopInset = 18;
    static constexpr double kBottomExtra = 36;

    // Title key and help key of each section, in order.
    struct Section {
        const char* titleKey;
        const char* helpKey;
    };
    static const Section kSections[8];

    using ViewController::ViewController;

    bool showForCurrency() const { return showForCurrency_; }
    void setShowForCurrency(bool show) { showForCurrency_ = show; }
    std::shared_ptr<ui::ScrollView> scrollView() const { return scrollView_.lock(); }
    void setScrollView(const std::shared_ptr<ui::ScrollView>& view) { scrollView_ = view; }
    const std::shared_ptr<ui::Label>& label() const { return label_; }

    void backButtonClick();

    void awakeFromNib() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    std::string className() const override { return kClassName; }

    // The page's layout (a scroll view filling it) and its class.
    static void registerLayouts();

private:
    bool showForCurrency_ = false;
    std::weak_ptr<ui::ScrollView> scrollView_;
    std::shared_ptr<ui::Label> label_;
};

}  // namespace orv
