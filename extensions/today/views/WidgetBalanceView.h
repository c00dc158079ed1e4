#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/CollectionView.h"
#include "platform/ui/View.h"

namespace ui {
class LayoutConstraint;
}
namespace orv {
class TodayBalance;
class TodayCategory;
}  // namespace orv

namespace orv::today {

class AmountTitleView;
class Keyboard;

// The quick-add panel: for the chosen category it asks for the account in a two-column grid,
// then for the amount on the calculator keyboard under the amount bar, and hands both to
// `saveHandler`. Three states: account choice, amount entry and account re-choice (a tap on the
// bar's account picture). Loaded from the layout "WidgetBalanceView"; writes nothing itself.
class WidgetBalanceView : public ui::View,
                          public ui::CollectionViewDataSource,
                          public ui::CollectionViewDelegate {
public:
    static constexpr const char* kClassName = "WidgetBalanceView";
    static constexpr const char* kCellIdentifier = "Cell";
    static constexpr double kAnimationDuration = 0.25;
    // The bar's height in the expanded display, and the lowest expanded keyboard.
    static constexpr double kExpandedTitleHeight = 44;
    static constexpr double kMinimumExpandedKeyboardHeight = 177;
    static constexpr double kCompactItemHeight = 25;
    static constexpr double kExpandedItemHeight = 32;

    using ui::View::View;

    bool isCompactMode() const { return isCompactMode_; }
    bool needShowMore() const { return needShowMore_; }
    const std::function<void()>& backHandler() const { return backHandler_; }
    void setBackHandler(std::function<void()> handler) { backHandler_ = std::move(handler); }
    const std::function<void()>& addHandler() const { return addHandler_; }
    void setAddHandler(std::function<void()> handler) { addHandler_ = std::move(handler); }
    using SaveHandler = std::function<void(const std::shared_ptr<TodayBalance>&, double)>;
    const SaveHandler& saveHandler() const { return saveHandler_; }
    void setSaveHandler(SaveHandler handler) { saveHandler_ = std::move(handler); }
    const std::shared_ptr<TodayCategory>& category() const { return category_; }
    // Account choice for `category` (nothing for none).
    void setCategory(std::shared_ptr<TodayCategory> category);
    const std::vector<std::shared_ptr<TodayBalance>>& balanceArray() const {
        return balanceArray_;
    }
    const std::shared_ptr<TodayBalance>& balance() const { return balance_; }
    // Amount entry with `balance`.
    void setBalance(std::shared_ptr<TodayBalance> balance, bool animated);

    std::shared_ptr<ui::CollectionView> collectionView() const { return collectionView_.lock(); }
    std::shared_ptr<ui::LayoutConstraint> titleHeightConstraint() const {
        return titleHeightConstraint_.lock();
    }
    // The amount bar.
    std::shared_ptr<AmountTitleView> categoryView() const { return categoryView_.lock(); }
    std::shared_ptr<Keyboard> keyboard() const { return keyboard_.lock(); }
    std::shared_ptr<ui::LayoutConstraint> keyboardBottomConstraint() const {
        return keyboardBottomConstraint_.lock();
    }
    std::shared_ptr<ui::LayoutConstraint> keyboardHeightConstraint() const {
        return keyboardHeightConstraint_.lock();
    }

    // Loads the layout, registers the account cell, wires the bar and the keyboard, takes the
    // suite's theme.
    void awakeFromNib() override;
    // The inherited layout, then the account grid reloads.
    void layoutSubviews() override;
    void setTheme(int64_t theme);
    int64_t theme() const;
    // The bar's height (a third of `height` compact, 44 expanded), the grid's items and the
    // keyboard's height for the display.
    void setCompactMode(bool compact, double height);
    // Slides the keyboard in from below the panel (from account choice).
    void showChangeModeAnimation(bool animated);
    // Slides the keyboard in over the grid (from account re-choice).
    void showKeyboardWithAnimation();
    // Account re-choice: the grid comes back and the keyboard slides down.
    void balanceButtonClick();
    // Reads the shared accounts once.
    void loadData();
    // The accounts the grid shows for its height (see the .cpp).
    std::vector<std::shared_ptr<TodayBalance>> shownArray();
    // 0.75 of the width below 320 points, else 0.69, rounded.
    double keyboardMaxHeight() const;
    // min(keyboardMaxHeight, height − the bar): one more compact, at least 177 expanded.
    double keyboardHeight(double height) const;

    int64_t collectionViewNumberOfItemsInSection(ui::CollectionView& collection,
                                                 int64_t section) override;
    ui::CollectionViewCellPtr collectionViewCellForItemAtIndexPath(
        ui::CollectionView& collection, const ui::IndexPath& indexPath) override;
    void collectionViewDidSelectItemAtIndexPath(ui::CollectionView& collection,
                                                const ui::IndexPath& indexPath) override;

    std::string className() const override { return kClassName; }

    static void registerLayout();

private:
    friend struct WidgetBalanceLayout;

    // The keyboard takes the mode, shows a plain number, and its constraints put it just below
    // the panel at its height.
    void prepareKeyboard();

    bool isCompactMode_ = false;
    bool needShowMore_ = false;
    std::function<void()> backHandler_;
    std::function<void()> addHandler_;
    std::shared_ptr<TodayCategory> category_;
    SaveHandler saveHandler_;
    std::weak_ptr<ui::CollectionView> collectionView_;
    std::weak_ptr<ui::LayoutConstraint> titleHeightConstraint_;
    std::weak_ptr<AmountTitleView> categoryView_;
    // The accounts are read once, by the first `loadData`.
    bool balanceArrayLoaded_ = false;
    std::vector<std::shared_ptr<TodayBalance>> balanceArray_;
    std::shared_ptr<TodayBalance> balance_;
    std::weak_ptr<Keyboard> keyboard_;
    std::weak_ptr<ui::LayoutConstraint> keyboardBottomConstraint_;
    std::weak_ptr<ui::LayoutConstraint> keyboardHeightConstraint_;
};

}  // namespace orv::today
