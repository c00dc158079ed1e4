#pragma once

#include <cstdint>
#include "app/core/foundation/objects/NotificationNames.h"
#include <memory>
#include <vector>

#include "platform/foundation/NotificationCenter.h"

namespace orv {

// The kinds of pages the help guide shows, a bit set.
enum HelpPageType : int64_t {
    // The introduction pages of the help content list.
    HelpPageTypeGuide = 1,
    // The page on which the data-processing consents are accepted.
    HelpPageTypeAgreement = 2,
};

// What the guide's view model asks of its coordinator.
class HelpViewModelDelegate {
public:
    virtual ~HelpViewModelDelegate() = default;
    virtual void helpViewModelDidFinish() = 0;
    virtual void signIn() = 0;
    virtual void signUp() = 0;
};

// What the guide's view model asks of its screen.
class HelpViewModelUIDelegate {
public:
    virtual ~HelpViewModelUIDelegate() = default;
    virtual void helpViewModelUIDelegateAcceptAgreementSuccess() = 0;
    virtual void helpViewModelUIDelegateReloadPages() = 0;
};

// The help guide's state: the page types wanted. It follows "ChangeUseriCloudNotification"
// from creation to release: an agreement that became missing adds the agreement page, one
// accepted meanwhile removes it.
class HelpViewModel : public std::enable_shared_from_this<HelpViewModel> {
public:
    static constexpr NotificationName kChangeUseriCloudNotification =
        notifications::kChangeUseriCloudNotification;

    static std::shared_ptr<HelpViewModel> create(int64_t pageTypes,
                                                 std::weak_ptr<HelpViewModelDelegate> delegate);
    ~HelpViewModel();

    int64_t activePageTypes() const { return activePageTypes_; }
    bool wants(HelpPageType type) const { return (activePageTypes_ & type) != 0; }
    std::shared_ptr<HelpViewModelDelegate> delegate() const { return delegate_.lock(); }
    std::shared_ptr<HelpViewModelUIDelegate> uiDelegate() const { return uiDelegate_.lock(); }
    void setUIDelegate(std::weak_ptr<HelpViewModelUIDelegate> delegate) {
        uiDelegate_ = std::move(delegate);
    }

    // Records the consents (without waiting for the outcome) and tells the screen at once.
    void acceptAgreementWithPurposeTypes(const std::vector<int64_t>& purposeTypes);
    void didFinish();
    void signInClick();
    void signUpClick();
    // Whether the account line offers the cloud account: the user is signed out.
    bool needShowSignInAWSAccountButton() const;
    void useiCloudChanged();

private:
    HelpViewModel(int64_t pageTypes, std::weak_ptr<HelpViewModelDelegate> delegate);

    int64_t activePageTypes_;
    std::weak_ptr<HelpViewModelDelegate> delegate_;
    std::weak_ptr<HelpViewModelUIDelegate> uiDelegate_;
    fnd::NotificationObserverToken observer_{};
};

}  // namespace orv
