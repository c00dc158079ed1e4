#include "app/shell/program/OnlineBankingConnectShellHooks.h"

#include "app/features/banking/base/OBDiagnosticDataSwitchView.h"
#include "app/features/banking/connect/OBErrorsAlertFactory.h"
#include "app/features/more/support/FeedbackSendDiagnosticDataViewManager.h"
#include "app/features/more/support/FeedbackSendDiagnosticDataViewManagerDelegate.h"
#include "app/shell/program/OnlineBankingFlowShellHooks.h"
#include "platform/ui/MailComposeViewController.h"

namespace orv {

namespace {

// Carries a banking screen's support request to the support mail: the manager sends the
// online-banking logs only (type 1), the screen shows and closes the composer. The latest
// request's adapter (and with it its manager) is kept until the next one; main thread only.
class SupportMailDelegate : public FeedbackSendDiagnosticDataViewManagerDelegate {
public:
    explicit SupportMailDelegate(std::weak_ptr<OBSupportRequest::Presenter> presenter)
        : presenter_(std::move(presenter)) {}

    std::shared_ptr<FeedbackSendDiagnosticDataViewManager> manager;

    void presentAlertController(const std::shared_ptr<ui::AlertController>&) override {}
    void presentMailViewController(
        const std::shared_ptr<ui::MailComposeViewController>& composer) override {
        if (const auto presenter = presenter_.lock()) {
            presenter->presentMailViewController(composer);
        }
    }
    void dismissMailController(
        const std::shared_ptr<ui::MailComposeViewController>& composer) override {
        if (const auto presenter = presenter_.lock()) {
            presenter->dismissMailController(composer);
        }
    }

private:
    std::weak_ptr<OBSupportRequest::Presenter> presenter_;
};

std::shared_ptr<SupportMailDelegate>& latestSupportMail() {
    static std::shared_ptr<SupportMailDelegate> latest;
    return latest;
}

}  // namespace

void registerOnlineBankingConnectShellHooks() {
    OBErrorsAlertFactory::registerMaker(&programConnectionsCoordinator);
    OBSupportRequest::setSender(
        [](const std::shared_ptr<OBSupportRequest::Presenter>& presenter, bool includeLogs) {
            auto delegate = std::make_shared<SupportMailDelegate>(presenter);
            latestSupportMail() = delegate;
            delegate->manager = FeedbackSendDiagnosticDataViewManager::create(
                FeedbackSendDiagnosticDataType::Account, delegate);
            delegate->manager->sendSupportEmail(includeLogs);
        });
}

}  // namespace orv
