#pragma once

#include <cstdint>
#include <memory>

namespace orv {

class OVDataProtectionItemsViewModelDelegate {
public:
    virtual ~OVDataProtectionItemsViewModelDelegate() = default;
    virtual void dataProtectionItemsViewModelFinish() = 0;
    // The row of the purposes' section that was chosen.
    virtual void dataProtectionItemsViewModelDidSelectItem(int64_t row) = 0;
};

// The list of processing purposes of the data-protection screens.
class OVDataProtectionItemsViewModel {
public:
    void setDelegate(std::weak_ptr<OVDataProtectionItemsViewModelDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    int64_t presentationStyle() const { return presentationStyle_; }
    void setPresentationStyle(int64_t style) { presentationStyle_ = style; }

    void close();
    void didSelectItemAtIndex(int64_t row);

    // The purpose a row of the purposes' section opens: analytics, cloud sync, family sharing
    // (its data is cloud sync's) and online banking.
    static int64_t purposeTypeOfRow(int64_t row);

private:
    std::weak_ptr<OVDataProtectionItemsViewModelDelegate> delegate_;
    int64_t presentationStyle_ = 0;
};

}  // namespace orv
