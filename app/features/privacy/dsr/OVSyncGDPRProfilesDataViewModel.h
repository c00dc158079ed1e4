#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/kit/uikit/controllers/OVViewModel.h"

namespace orv {

class OVSDataSubjectRightsData;
class OVSDataSubjectRightsItemGroup;

class OVSyncGDPRProfilesDataViewModelDelegate {
public:
    virtual ~OVSyncGDPRProfilesDataViewModelDelegate() = default;
    virtual void syncGDPRProfilesDataViewModelCancel() {}
    // The flow is over: back to the screen that opened it.
    virtual void syncGDPRProfilesDataViewModelFinish() = 0;
    virtual void syncGDPRProfilesDataViewModelOpenDelailForGroup(
        const std::shared_ptr<OVSDataSubjectRightsItemGroup>& group, std::function<void()> completion) = 0;
    virtual void syncGDPRProfilesDataViewModelOpenAuthControllerForGroup(
        const std::shared_ptr<OVSDataSubjectRightsItemGroup>& group) = 0;
};

class OVSyncGDPRProfilesDataViewModelUIDelegate {
public:
    virtual ~OVSyncGDPRProfilesDataViewModelUIDelegate() = default;
    virtual void syncGDPRProfilesDataViewModelUpdateTable() = 0;
    virtual void syncGDPRProfilesDataViewModelShowTableActivityWithText(const std::string& text) = 0;
    virtual void syncGDPRProfilesDataViewModelHideTableActivity() = 0;
    virtual void syncGDPRProfilesDataViewModelShowRequestButtonWithTitle(const std::string& title) = 0;
    virtual void syncGDPRProfilesDataViewModelHideRequestButton() = 0;
};

class OVSyncGDPRProfilesDataViewModelStringsDataSourceProtocol {
public:
    virtual ~OVSyncGDPRProfilesDataViewModelStringsDataSourceProtocol() = default;
    virtual std::string controllerTitle() const = 0;
    virtual std::string requestButtonTitle() const = 0;
    virtual std::string dataActivityTitle() const = 0;
    virtual std::string copyLinkString() const = 0;
    virtual std::string copyText() const = 0;
    virtual std::string dataDeletedText() const = 0;
};

class OVSyncGDPROrvaneSyncProfilesDataViewModelStringsDataSource
    : public OVSyncGDPRProfilesDataViewModelStringsDataSourceProtocol {
public:
    std::string controllerTitle() const override;
    std::string requestButtonTitle() const override;
    std::string dataActivityTitle() const override;
    std::string copyLinkString() const override;
    std::string copyText() const override;
    std::string dataDeletedText() const override;
};

// One profile of the copy: its name and whether this device protects it with a password.
struct OVSyncGDPRProfileCellViewModel {
    std::string title;
    bool isProtected = false;
};

// The profiles screen's model. States: 0 nothing loaded (the hint), 1 a request is running,
// 2 a copy is shown. Changing the state updates the request button and the table on the main
// thread. The base leaves the requests empty; the cloud service's model fills them.
class OVSyncGDPRProfilesDataViewModel
    : public OVViewModel,
      public std::enable_shared_from_this<OVSyncGDPRProfilesDataViewModel> {
public:
    static constexpr int64_t kStateNothing = 0;
    static constexpr int64_t kStateRequesting = 1;
    static constexpr int64_t kStateShowingCopy = 2;
    // The address the hint's link carries; a tap on it asks for a copy.
    static constexpr const char* kCopyLinkMarker = "orvane-internal://data-copy";

    explicit OVSyncGDPRProfilesDataViewModel(
        std::shared_ptr<OVSyncGDPRProfilesDataViewModelStringsDataSourceProtocol> strings);

    int64_t state() const { return state_; }
    void setState(int64_t state);
    const std::optional<std::string>& requestId() const { return requestId_; }
    void setRequestId(std::optional<std::string> id) { requestId_ = std::move(id); }
    const std::shared_ptr<OVSDataSubjectRightsData>& data() const { return data_; }
    const std::shared_ptr<OVSyncGDPRProfilesDataViewModelStringsDataSourceProtocol>& stringsDataSource() const {
        return strings_;
    }
    void setDelegate(std::weak_ptr<OVSyncGDPRProfilesDataViewModelDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    void setViewModelUIDelegate(std::weak_ptr<OVSyncGDPRProfilesDataViewModelUIDelegate> delegate) {
        viewModelUIDelegate_ = std::move(delegate);
    }

    // Rows of state 2 (one per profile of the copy); none in the other states.
    std::vector<OVSyncGDPRProfileCellViewModel> profileRows() const;
    // Opens the profile of row `row` (state 2 only): a protected one after its password.
    void didSelectProfileAtIndex(int64_t row);
    // Whether a tap on the hint's link at `url` is handled here (the copy starts); the link
    // itself never opens.
    bool shouldInteractWithURL(const std::string& url);

    // The request sheet: a copy, the removal (after switching the cloud service off when it is
    // the active one) or nothing.
    void requestClick();
    void showDisableSyncAlertBeforeDelete();
    virtual void getDataCopy() {}
    virtual void disableSyncBeforeDelete() {}
    virtual void deleteData() {}

    std::shared_ptr<OVSyncGDPRProfilesDataViewModelDelegate> delegate() const { return delegate_.lock(); }
    std::shared_ptr<OVSyncGDPRProfilesDataViewModelUIDelegate> viewModelUIDelegate() const {
        return viewModelUIDelegate_.lock();
    }
    void showAlert(const std::shared_ptr<OVAlertModel>& alert);
    void showError(const fnd::Error& error);
    void showProgress();
    void hideProgress();

protected:
    void setData(std::shared_ptr<OVSDataSubjectRightsData> data) { data_ = std::move(data); }

private:
    std::shared_ptr<OVSyncGDPRProfilesDataViewModelStringsDataSourceProtocol> strings_;
    int64_t state_ = kStateNothing;
    std::optional<std::string> requestId_;
    std::shared_ptr<OVSDataSubjectRightsData> data_;
    std::weak_ptr<OVSyncGDPRProfilesDataViewModelDelegate> delegate_;
    std::weak_ptr<OVSyncGDPRProfilesDataViewModelUIDelegate> viewModelUIDelegate_;
};

// The cloud service's copy and deletion, through a new request manager each time.
class OVSyncGDPROrvaneSyncProfilesDataViewModel : public OVSyncGDPRProfilesDataViewModel {
public:
    using OVSyncGDPRProfilesDataViewModel::OVSyncGDPRProfilesDataViewModel;

    void getDataCopy() override;
    void disableSyncBeforeDelete() override;
    void deleteData() override;
    void signOutUserAfterDeleteData();

private:
    void getDataCopyResult();
};

struct OVSyncGDPRDataViewModelFactory {
    // Type 1: the cloud service's model with its texts; any other type none.
    static std::shared_ptr<OVSyncGDPRProfilesDataViewModel> viewModelByType(int64_t type);
};

}  // namespace orv
