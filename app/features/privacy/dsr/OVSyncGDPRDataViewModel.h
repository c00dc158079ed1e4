/*
 * Declares the model behind a two-row list, with one delegate for navigation and another for
 * sharing a file. The screen reads rows from cells(), asks for a title per row and reports taps to
 * didSelectRow, which either calls the delegate or starts an item model's request. Both delegates
 * are held weakly, so whoever sets them must keep them alive.
 */
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/features/privacy/consent/OVDataProtectionBaseItemViewModel.h"
#include "app/kit/uikit/controllers/OVViewModel.h"

namespace orv {

class OVSyncGDPRDataViewModelDelegate {
public:
    virtual ~OVSyncGDPRDataViewModelDelegate() = default;
    virtual void syncGDPRDataViewModelCancel() {}
    virtual void syncGDPRDataViewModelOpenOrvaneSyncGDPR() = 0;
    virtual void syncGDPRDataViewModelOpenAWSAuth() = 0;
};

class OVSyncGDPRDataViewModelUIDelegate {
public:
    virtual ~OVSyncGDPRDataViewModelUIDelegate() = default;
    virtual void syncGDPRViewModelShareFileAtURL(const std::filesystem::path& file) = 0;
};

// Texts of the data-kinds screen.
struct OVSyncGDPRDataViewModelStringsDataSource {
    std::string controllerTitle() const;
    std::string orvaneSyncCellTitle() const;
    // The same in every interface language, unlike the other two texts.
    std::string iCloudSyncCellTitle() const { return "iCloud"; }
};

// The two kinds of synchronised data: row 0 iCloud (the iCloud data-protection model's request
// sheet), row 1 the cloud service (its screen, after a sign-in when nobody is signed in).
class OVSyncGDPRDataViewModel : public OVViewModel,
                                public OVDataProtectionItemViewModelDelegate,
                                public std::enable_shared_from_this<OVSyncGDPRDataViewModel> {
public:
    // These values are both the row positions and the contents of cells_, so cells_[0] is 0 and
    // cells_[1] is 1; keep the order there when changing them.
    static constexpr int64_t kICloudRow = 0;
    static constexpr int64_t kOrvaneSyncRow = 1;

    const std::vector<int64_t>& cells() const { return cells_; }
    const OVSyncGDPRDataViewModelStringsDataSource& stringsDataSource() const { return strings_; }
    void setDelegate(std::weak_ptr<OVSyncGDPRDataViewModelDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    void setViewModelUIDelegate(std::weak_ptr<OVSyncGDPRDataViewModelUIDelegate> delegate) {
        viewModelUIDelegate_ = std::move(delegate);
    }
    std::string titleForRow(int64_t row) const;

    void didSelectRow(int64_t row);
    // The iCloud model's sheet: "Unrestrict" while restricted, else removal, restriction and a
    // copy.
    void presentGDPRRequestWithType(int64_t type);
    // Null until the first request, and null again after a request whose type the factory doesn't
    // know.
    const std::shared_ptr<OVDataProtectionBaseItemViewModel>& iCloudItemModel() const {
        return iCloudItemModel_;
    }

    void dataProtectionItemViewModelShareFileAtURL(const std::filesystem::path& file) override;

private:
    // Goes to the base class's UI delegate, not to viewModelUIDelegate_, which only receives files
    // to share.
    void showAlert(const std::shared_ptr<OVAlertModel>& alert);

    std::vector<int64_t> cells_{kICloudRow, kOrvaneSyncRow};
    OVSyncGDPRDataViewModelStringsDataSource strings_;
    std::weak_ptr<OVSyncGDPRDataViewModelDelegate> delegate_;
    std::weak_ptr<OVSyncGDPRDataViewModelUIDelegate> viewModelUIDelegate_;
    // Owned here because the sheet's handlers keep just a weak pointer to it.
    std::shared_ptr<OVDataProtectionBaseItemViewModel> iCloudItemModel_;
};

}  // namespace orv
