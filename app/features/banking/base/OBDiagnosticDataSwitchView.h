#pragma once

#include <functional>
#include <memory>

#include "platform/ui/View.h"

namespace ui {
class Label;
class Switch;
class ViewController;
}  // namespace ui

namespace orv {

// The row laid into the diagnostic-data sheet above its message: the switch that adds the
// online-banking logs to the support mail and its label ("SendDiagnosticDataButtonTitle").
class OBDiagnosticDataSwitchView : public ui::View {
public:
    static constexpr double kHeight = 60;

    OBDiagnosticDataSwitchView();

    const std::shared_ptr<ui::Switch>& diagnosticDataSwitch() const { return switch_; }
    const std::shared_ptr<ui::Label>& diagnosticDataLabel() const { return label_; }

    void layoutSubviews() override;

protected:
    void didInit() override;

private:
    std::shared_ptr<ui::Switch> switch_;
    std::shared_ptr<ui::Label> label_;
};

// The seam through which the account selection hands a support request over: the banking
// screens do not include the support mail, the program registers who sends it. The sender
// gets the screen (it presents the mail composer there through presentMailViewController and
// closes it through dismissMailController) and whether the online-banking logs go with it.
class OBSupportRequest {
public:
    class Presenter {
    public:
        virtual ~Presenter() = default;
        virtual void presentMailViewController(const std::shared_ptr<ui::ViewController>& mail) = 0;
        virtual void dismissMailController(const std::shared_ptr<ui::ViewController>& mail) = 0;
    };
    using Sender =
        std::function<void(const std::shared_ptr<Presenter>& presenter, bool includeLogs)>;

    static void setSender(Sender sender);
    // Hands the request to the registered sender; false when none is registered.
    static bool sendSupportEmail(const std::shared_ptr<Presenter>& presenter, bool includeLogs);
};

}  // namespace orv
