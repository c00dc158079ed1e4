#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/kit/uikit/cells/BaseTableCell.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/TextAttributes.h"

namespace ui {
class ActivityIndicatorView;
}

namespace orv {

class Balance;
class BalanceView;
class KeyValueObserver;
class OBAccount;
class OVBalanceCellViewModel;

// The account row. It is drawn, not assembled from labels: the row decides what each element
// is (icon, title, amount, status icon, extra lines) and where it goes, and its BalanceView draws
// them in one pass through the hooks below. Subclasses (the register's summary row) answer the
// extra-line hooks. The row places its count badge itself.
//
// Geometry is in the content view's coordinates; a right-to-left layout mirrors every rectangle
// about the content's width.
class BalanceCell : public BaseTableCell {
public:
    static constexpr const char* kClassName = "BalanceCell";
    using StatusHandler = std::function<void(const std::shared_ptr<Balance>&)>;

    // Status bits the row reads as warnings.
    static constexpr uint32_t kWarningStatusBits = 2 | 8;
    static constexpr double kIconSide = 28;
    static constexpr double kStatusSide = 20;
    static constexpr double kCheckmarkSide = 25;
    static constexpr double kTitleHeight = 21;
    // The status button reaches this far beyond the status icon on every side.
    static constexpr double kStatusButtonOutset = 15;

    using BaseTableCell::BaseTableCell;
    ~BalanceCell() override;

    bool placesOwnBadge() const override { return true; }

    // MARK: The account and its states

    const std::shared_ptr<Balance>& balance() const { return balance_; }
    virtual void setBalance(const std::shared_ptr<Balance>& balance);
    // Shows the view model's account.
    void configureForViewModel(const OVBalanceCellViewModel& viewModel);
    // Stores the account's current status and takes a later recomputed one while the row still
    // shows that account.
    void checkStatus(const std::shared_ptr<Balance>& balance);
    uint32_t status() const { return status_; }
    const cg::ImagePtr& image() const { return image_; }

    bool hideStatus() const { return hideStatus_; }
    void setHideStatus(bool hide);
    // The check mark the register's summary row draws.
    bool isCheckmarkSelected() const { return isSelected_; }
    void setIsSelected(bool selected);

    const std::optional<fnd::Error>& onlineBankingError() const { return onlineBankingError_; }
    void setOnlineBankingError(std::optional<fnd::Error> error);
    const std::optional<std::string>& onlineBankingLoadingStatus() const {
        return onlineBankingLoadingStatus_;
    }
    void setOnlineBankingLoadingStatus(std::optional<std::string> status);
    // Starts and shows, or stops and hides, the activity indicator.
    void onlineBankingIsLoading(bool loading);
    void setOnlineBankingLoadingStatusObserver(std::shared_ptr<KeyValueObserver> observer) {
        onlineBankingLoadingStatusObserver_ = std::move(observer);
    }
    void setOnlineBankingIsLoadingObserver(std::shared_ptr<KeyValueObserver> observer) {
        onlineBankingIsLoadingObserver_ = std::move(observer);
    }
    const std::shared_ptr<KeyValueObserver>& onlineBankingLoadingStatusObserver() const {
        return onlineBankingLoadingStatusObserver_;
    }
    const std::shared_ptr<KeyValueObserver>& onlineBankingIsLoadingObserver() const {
        return onlineBankingIsLoadingObserver_;
    }

    // Called with the row's account when the status icon or button is tapped.
    void setStatusHanler(StatusHandler handler) { statusHanler_ = std::move(handler); }
    bool hasStatusHandler() const { return static_cast<bool>(statusHanler_); }
    void statusImageClick();
    void statusButtonClick();

    // MARK: Parts

    std::shared_ptr<BalanceView> balanceView() const { return balanceView_.lock(); }
    void setBalanceView(const std::shared_ptr<BalanceView>& view);
    std::shared_ptr<ui::Button> statusImageButton() const { return statusImageButton_.lock(); }
    void setStatusImageButton(const std::shared_ptr<ui::Button>& button);
    std::shared_ptr<ui::ActivityIndicatorView> activityIndicator() const {
        return activityIndicator_.lock();
    }
    void setActivityIndicator(const std::shared_ptr<ui::ActivityIndicatorView>& indicator) {
        activityIndicator_ = indicator;
    }

    // MARK: The drawing template

    virtual cg::ImagePtr balanceImage() const;
    virtual fnd::Rect balanceImageRect() const;
    virtual std::optional<std::string> balanceTitle() const;
    virtual fnd::Rect balanceTitleRect() const;
    virtual fnd::TextAttributes balanceTitleAttributes() const;
    virtual std::optional<std::string> balanceAmountTitle() const;
    virtual fnd::Rect balanceAmountRect() const;
    virtual fnd::TextAttributes balanceAmountAttributes() const;
    virtual fnd::TextAttributes onlineBankingStatusAttributes() const;
    virtual std::optional<std::string> balanceString() const { return std::nullopt; }
    virtual fnd::Rect balanceStringRect() const;
    virtual fnd::TextAttributes balanceStringAttributes() const;
    virtual std::optional<std::string> balanceClearedString() const { return std::nullopt; }
    virtual fnd::Rect balanceClearedStringRect() const;
    virtual fnd::TextAttributes balanceClearedStringAttributes() const;
    virtual std::optional<std::string> balanceClearedAmountTitle() const { return std::nullopt; }
    virtual fnd::Rect balanceClearedAmountRect() const;
    virtual fnd::TextAttributes balanceClearedAmountAttributes() const;
    // The status icon's picture name, none when the row shows no status icon.
    virtual std::optional<std::string> statusImageName() const;
    virtual cg::ImagePtr statusImage() const;
    virtual cg::Color statusImageColor() const;
    virtual fnd::Rect statusImageRect() const;
    // Where a status popover points: the status icon, one point left and one point up (not up
    // for a warning of an account without a bank link).
    fnd::Rect statusImageRectForPopover() const;
    virtual bool needShowCustomBackground() const { return isSelected_; }
    fnd::Rect selectedImageRect() const;
    virtual std::optional<std::string> avaliableBalanceString() const { return std::nullopt; }
    virtual std::optional<std::string> avaliableAmountTitle() const { return std::nullopt; }
    virtual fnd::Rect avaliableBalanceStringRect() const { return {}; }
    virtual fnd::Rect avaliableBalanceAmountRect() const { return {}; }

    virtual bool canOpenStatus() const { return statusImageName().has_value(); }
    virtual double cellHeight() const { return 50; }

    // MARK: Overrides

    void setEditing(bool editing, bool animated) override;
    using BaseTableCell::setEditing;
    // Class set-up: labels inside account rows take the themed title font through the label
    // appearance (the font current when a label joins its window).
    static void setUpAppearance();

    void awakeFromNib() override;
    void layoutSubviews() override;
    void applyTheme() override;
    void prepareForReuse() override;
    // Also redraws the drawing view.
    void setNeedsDisplayAll();
    // Sets the reorder control's look from the theme.
    void replaceReorderControl();

protected:
    // The content's width and height the rectangles are computed in.
    double contentWidth() const;
    double contentHeight() const;
    bool isRightToLeft() const;
    // The rectangle mirrored about the content's width in a right-to-left layout.
    fnd::Rect mirrored(const fnd::Rect& rect) const;
    OBAccount* boundAccount() const;

private:
    // The rectangles in left-to-right form.
    fnd::Rect iconRectLTR() const;
    fnd::Rect statusRectLTR() const;
    fnd::Rect checkmarkRectLTR() const;
    fnd::Rect titleRectLTR() const;
    double statusMargin() const;
    void updateActivityIndicator();

    std::shared_ptr<Balance> balance_;
    cg::ImagePtr image_;
    uint32_t status_ = 0;
    bool hideStatus_ = false;
    bool isSelected_ = false;
    std::optional<fnd::Error> onlineBankingError_;
    std::optional<std::string> onlineBankingLoadingStatus_;
    std::shared_ptr<KeyValueObserver> onlineBankingLoadingStatusObserver_;
    std::shared_ptr<KeyValueObserver> onlineBankingIsLoadingObserver_;
    StatusHandler statusHanler_;
    std::weak_ptr<BalanceView> balanceView_;
    std::weak_ptr<ui::Button> statusImageButton_;
    std::weak_ptr<ui::ActivityIndicatorView> activityIndicator_;
    bool statusButtonActionInstalled_ = false;
};

}  // namespace orv
