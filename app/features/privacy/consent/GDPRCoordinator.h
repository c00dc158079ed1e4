#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/kit/uikit/cells/ThemedTableScreen.h"
#include "app/kit/uikit/controllers/OVCoordinator.h"
#include "app/kit/uikit/controllers/OVViewModel.h"

namespace orv {

class GDPRViewModelDelegate {
public:
    virtual ~GDPRViewModelDelegate() = default;
    virtual void gdprViewModelBackDidPress() = 0;
};

// One purpose's data items and its removal-or-restriction sheet. The base has no rows and no
// sheet; analytics has one row with a fixed status, cloud sync two rows without, online
// banking none.
class GDPRBaseViewModel {
public:
    virtual ~GDPRBaseViewModel() = default;

    virtual void requestDidPress() {}
    virtual void didSelectRowAtIndex(int64_t) {}
    virtual int64_t tableViewRowsCount() const { return 0; }
    virtual std::string tableViewTitleForCellInRow(int64_t) const { return {}; }
    virtual std::string tableViewStatusTitleForCellInRow(int64_t) const { return {}; }

    std::shared_ptr<GDPRViewModelDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<GDPRViewModelDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<BaseViewModelUIDelegate> uiDelegate() const { return uiDelegate_.lock(); }
    void setUiDelegate(std::weak_ptr<BaseViewModelUIDelegate> delegate) {
        uiDelegate_ = std::move(delegate);
    }
    void backDidPress() {
        if (auto owner = delegate()) owner->gdprViewModelBackDidPress();
    }

protected:
    // The sheet "DataProtectionRemoveTitle" with removal, restriction and cancel, each only
    // logged.
    void showRequestSheet();

private:
    std::weak_ptr<GDPRViewModelDelegate> delegate_;
    std::weak_ptr<BaseViewModelUIDelegate> uiDelegate_;
};

class GDPRAnalyticsViewModel : public GDPRBaseViewModel {
public:
    void requestDidPress() override { showRequestSheet(); }
    int64_t tableViewRowsCount() const override { return 1; }
    std::string tableViewTitleForCellInRow(int64_t row) const override;
    std::string tableViewStatusTitleForCellInRow(int64_t row) const override;
};

class GDPRCloudSyncViewModel : public GDPRBaseViewModel {
public:
    void requestDidPress() override { showRequestSheet(); }
    int64_t tableViewRowsCount() const override { return 2; }
    std::string tableViewTitleForCellInRow(int64_t row) const override;
};

class GDPROnlineBankingViewModel : public GDPRBaseViewModel {};

// The purpose request screen: its rows ("gdpr.row.<n>") and the request button
// ("gdpr.request") of the model; titled "GDPRData".
class GDPRViewController : public ThemedTableScreen, public BaseViewModelUIDelegate {
public:
    static constexpr const char* kIdentifier = "GDPRViewController";
    using ThemedTableScreen::ThemedTableScreen;

    void setViewModel(std::shared_ptr<GDPRBaseViewModel> model) { viewModel_ = std::move(model); }
    const std::shared_ptr<GDPRBaseViewModel>& viewModel() const { return viewModel_; }
    void baseViewModelUIDelegateShowAlert(const std::shared_ptr<OVAlertModel>& alert) override;

protected:
    BackButton backButtonStyle() const override { return BackButton::None; }
    void loadContent() override;
    void relabel() override;

private:
    std::shared_ptr<GDPRBaseViewModel> viewModel_;
};

// Pushes the purpose request screen of a purpose (0, 1, 2; none otherwise) and pops it when
// its back item is pressed. No flow of the application starts it.
class GDPRCoordinator : public BaseCoordinatorImpl,
                        public GDPRViewModelDelegate,
                        public std::enable_shared_from_this<GDPRCoordinator> {
public:
    using BaseCoordinatorImpl::BaseCoordinatorImpl;

    void startWithPurpose(int64_t type);
    void presentWithViewModel(const std::shared_ptr<GDPRBaseViewModel>& model);
    void gdprViewModelBackDidPress() override;

private:
    std::shared_ptr<GDPRBaseViewModel> model_;
};

}  // namespace orv
