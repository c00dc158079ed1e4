#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/features/more/screens/HelpViewModel.h"
#include "app/kit/uikit/controllers/BaseScreen.h"
#include "platform/foundation/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/TextView.h"

namespace ui {
class Button;
class PageControl;
class ScrollView;
}  // namespace ui

namespace orv {

class ConsentsListPage;
class HelpPageView;

// The help guide's screen: the paged pages of the help content list (the entry at index 2,
// the notification-permission page, only while that permission is still to be asked; the
// entry at index 5, the sync page, with its own text and registration link), the consents
// page last while the agreement is wanted, the page control, the start button and, on the
// first page only, the account line for a signed-out user. Its links are markers handled here
// and never opened.
//
// Accessibility identifiers: "guide.start", "guide.pages", "guide.pageControl",
// "guide.account", "guide.page.<n>".
class HelpViewController : public BaseScreen,
                           public HelpViewModelUIDelegate,
                           public ui::TextViewDelegate {
public:
    static constexpr const char* kClassName = "HelpViewController";
    static constexpr const char* kHelpContentResource = "HelpContent";
    static constexpr const char* kSignInLink = "http://sign_in/";
    static constexpr const char* kSignUpLink = "http://sign_up/";
    // The explanation of the sync page, before its registration link.
    static constexpr const char* kSyncPageTextKey = "HelpPageTextSync";
    static constexpr int64_t kPermissionEntry = 2;
    static constexpr int64_t kSyncEntry = 5;
    // Seconds the permission page waits before it moves on by itself.
    static constexpr double kPermissionMoveDelay = 5;

    // The sizes of the texts, the start button and the top offset.
    struct Sizes {
        double title = 34;
        double text = 22;
        double buttonFont = 22;
        std::optional<double> topOffset;
        std::optional<double> buttonWidth;
        std::optional<double> buttonHeight;
        friend bool operator==(const Sizes&, const Sizes&) = default;
    };
    // The bottom spacings of the page control and the start button.
    struct BottomSpacing {
        double pageControl = 72;
        double startButton = 22;
        friend bool operator==(const BottomSpacing&, const BottomSpacing&) = default;
    };
    // On a phone by the screen's longer side; on a tablet by the view's width against the
    // screen's.
    static Sizes sizesFor(bool pad, const fnd::Size& screen, double viewWidth);
    static BottomSpacing bottomSpacingFor(bool pad, bool largePad, const fnd::Size& screen);

    explicit HelpViewController(std::shared_ptr<HelpViewModel> viewModel);
    ~HelpViewController() override;

    const std::shared_ptr<HelpViewModel>& viewModel() const { return viewModel_; }
    const std::vector<std::shared_ptr<ui::View>>& pages() const { return pages_; }
    int64_t activePageTypes() const { return activePageTypes_; }
    int64_t iCloudPageNumber() const { return iCloudPageNumber_; }
    int64_t currentPage() const;
    const std::shared_ptr<ui::ScrollView>& scrollView() const { return scrollView_; }
    const std::shared_ptr<ui::PageControl>& pageControl() const { return pageControl_; }
    const std::shared_ptr<ui::Button>& startButton() const { return startButton_; }
    const std::shared_ptr<ui::TextView>& accountTextView() const { return accountTextView_; }
    const std::shared_ptr<ConsentsListPage>& consentsPage() const { return consentsPage_; }
    const Sizes& sizes() const { return sizes_; }
    const BottomSpacing& bottomSpacing() const { return bottomSpacing_; }
    // The page of the help content list at `index` among the shown pages, if it is one.
    std::shared_ptr<HelpPageView> helpPageAt(int64_t index) const;

    void startButtonAction();
    void pageControlAction();
    void finish();
    void loadPages();
    void scrollToNextPageAfterPermission();
    // The picture file of the running language, of "en", or the named picture.
    static cg::ImagePtr localizedImage(const std::string& fileName);
    // Forgets the permission request and the timed move of this process (tests).
    static void resetProcessState();

    // HelpViewModelUIDelegate
    void helpViewModelUIDelegateAcceptAgreementSuccess() override;
    void helpViewModelUIDelegateReloadPages() override;

    // ui::TextViewDelegate
    bool textViewShouldInteractWithURL(ui::TextView& textView, const std::string& url,
                                       const fnd::Range& characterRange,
                                       ui::TextItemInteraction interaction) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;

    void viewDidLayoutSubviews() override;
    std::string className() const override { return kClassName; }

protected:
    BackButton backButtonStyle() const override { return BackButton::None; }
    void loadContent() override;
    void relabel() override;

private:
    void updateNextButton();
    void updateAccountText();
    void updateICloudPage();
    void updateConstraints();
    void updateCurrentScrollViewPage(bool animated);
    void checkNeedShowPermission();
    void scrollingStopped();
    double pageX(int64_t page) const;
    bool isAgreementPageLast() const;

    std::shared_ptr<HelpViewModel> viewModel_;
    std::shared_ptr<ui::ScrollView> scrollView_;
    std::shared_ptr<ui::PageControl> pageControl_;
    std::shared_ptr<ui::Button> startButton_;
    std::shared_ptr<ui::TextView> accountTextView_;
    std::vector<std::shared_ptr<ui::View>> pages_;
    std::vector<std::shared_ptr<ui::View>> helpPages_;
    std::shared_ptr<ConsentsListPage> consentsPage_;
    int64_t activePageTypes_ = 0;
    int64_t iCloudPageNumber_ = 4;
    int64_t permissionPage_ = -1;
    bool needUpdatescrollView_ = false;
    Sizes sizes_;
    BottomSpacing bottomSpacing_;
};

}  // namespace orv
