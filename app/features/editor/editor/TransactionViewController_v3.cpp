/*
 * Takes the user from choosing a category or transaction type to a transaction editor on the same
 * navigation stack. Normally the inherited picker is built and its action delivers the choice;
 * when skipStepSelectCategory_ is set, the stored guideValue_ is used as the choice once the view
 * has appeared. Both routes end in selectTransactionTypeOrCategory, which creates an editor,
 * copies the stored accounts, date and delegate into it and pushes it. The setters only store
 * values, so they must run before that point to have an effect on the editor.
 */
#include "app/features/editor/editor/TransactionViewController_v3.h"

#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/TransactionType.h"
#include "app/features/budget/grid/CategoryCollectionViewController_v2.h"
#include "app/features/editor/editor/TransactionViewController.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "platform/foundation/Number.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

namespace orv {

namespace {

// A date preset arrives wrapped in a Number. Null, another object type, or a Number without a date
// all give nullopt.
std::optional<fnd::Date> presetDate(const fnd::ObjectPtr& value) {
    auto number = std::dynamic_pointer_cast<fnd::Number>(value);
    if (!number || !number->value().date()) {
        return std::nullopt;
    }
    return *number->value().date();
}

// The registry's controller is used only if it really is a TransactionViewController_v2; a null or
// differently typed result falls back to a directly created editor, so callers always get the v2
// interface.
std::shared_ptr<TransactionViewController_v2> makeEditor() {
    auto made = ControllerRegistry::instantiate(TransactionEditing::kControllerID);
    if (auto editor = std::dynamic_pointer_cast<TransactionViewController_v2>(made)) {
        return editor;
    }
    return ui::create<TransactionViewController>();
}

}  // namespace

// The cast makes null or an object that is not a Balance clear the stored account.
void TransactionViewController_v3::setCashFlow(const fnd::ObjectPtr& account) {
    cashFlow_ = std::dynamic_pointer_cast<Balance>(account);
}

void TransactionViewController_v3::setAsset(const fnd::ObjectPtr& account) {
    asset_ = std::dynamic_pointer_cast<Balance>(account);
}

void TransactionViewController_v3::setLiability(const fnd::ObjectPtr& account) {
    liability_ = std::dynamic_pointer_cast<Balance>(account);
}

// Overwrites guideValue_, the same slot that is read elsewhere as a category, account or date
// preset.
void TransactionViewController_v3::setTransactionTypePreset(int32_t identifier) {
    guideValue_ = TransactionType::openProfileTypeWithIdentifier(identifier);
}

void TransactionViewController_v3::setParentCategory(const fnd::ObjectPtr& category) {
    TransactionTypePickerViewController::setParentCategory(
        std::dynamic_pointer_cast<Categories>(category));
}

void TransactionViewController_v3::applyPreset(TransactionViewController_v2& editor,
                                               const fnd::ObjectPtr& value) {
    // Unwrapping the date first passes the editor a Date instead of the Number around it;
    // everything else, null included, goes through as an object.
    if (auto date = presetDate(value)) {
        editor.setCategoryOrTransactionType(*date);
        return;
    }
    editor.setCategoryOrTransactionType(value);
}

bool TransactionViewController_v3::isReappliedPreset(const fnd::ObjectPtr& value) {
    return std::dynamic_pointer_cast<Balance>(value) != nullptr || presetDate(value).has_value();
}

void TransactionViewController_v3::viewDidLoad() {
    TransactionTypePickerViewController::viewDidLoad();
    view()->setBackgroundColor(cg::Color::clear());
    UIViewControllerOrvane::setCanPopBySwipe(*this, false);
    if (!skipStepSelectCategory_) {
        buildTypePicker();
        // The picker action holds a weak reference so that it does not keep this controller alive;
        // a pick arriving after destruction is ignored.
        std::weak_ptr<TransactionViewController_v3> weakSelf = self<TransactionViewController_v3>();
        setPickerAction([weakSelf](const fnd::ObjectPtr& picked) {
            auto screen = weakSelf.lock();
            if (!screen) {
                return;
            }
            screen->selectTransactionTypeOrCategory(picked, true);
            screen->stopLoading();
        });
        return;
    }
    std::shared_ptr<TransactionType> type;
    if (auto category = std::dynamic_pointer_cast<Categories>(guideValue_)) {
        // An income category yields identifier 1, any other category 0. If the guide value is not
        // a category, type stays null.
        type = TransactionType::openProfileTypeWithIdentifier(category->isIncome() ? 1 : 0);
    }
    initNavigationItem(type);
    navigationItem()->setRightBarButtonItem(nullptr);
}

void TransactionViewController_v3::viewWillAppear(bool animated) {
    if (auto navigation = navigationController()) {
        navigation->setNavigationBarHidden(false, false);
    }
    TransactionTypePickerViewController::viewWillAppear(animated);
}

void TransactionViewController_v3::viewDidAppear(bool animated) {
    TransactionTypePickerViewController::viewDidAppear(animated);
    // Waits until the view has appeared before changing the stack, and passes false because no
    // pick was made by the user.
    if (navigationController() && skipStepSelectCategory_) {
        selectTransactionTypeOrCategory(guideValue_, false);
    }
}

void TransactionViewController_v3::selectTransactionTypeOrCategory(const fnd::ObjectPtr& value,
                                                                   bool checkAnimated) {
    auto navigation = navigationController();
    if (!navigation) {
        return;
    }
    auto editor = makeEditor();
    editor->setDelegate(delegate_);
    editor->setOpenBalanceList(openBalanceList_);
    editor->loadViewIfNeeded();
    editor->setSubstituteCashFlow(cashFlow_);
    editor->setOpenBalanceList(openBalanceList_);
    editor->setOpenByBalance(openByBalance_);
    // Asset and liability are handed over only when set, unlike the cash flow account, which is
    // passed even when null.
    if (asset_) {
        editor->setSubstituteAsset(asset_);
    }
    if (liability_) {
        editor->setSubstituteLiability(liability_);
    }
    applyPreset(*editor, value);
    // Applied after the value, so the explicit date comes later than a date carried by the value
    // itself.
    if (date_) {
        editor->setCategoryOrTransactionType(*date_);
    }
    // After the user's pick only the caller's account or date applies again: a preset category
    // or type would replace what the user just chose.
    if (checkAnimated && guideValue_ && isReappliedPreset(guideValue_)) {
        applyPreset(*editor, guideValue_);
    }
    auto stack = navigation->viewControllers();
    std::shared_ptr<ui::ViewController> below;
    // Finds the controller directly beneath this one: for a stack of [A, this] it is A. It stays
    // null if this controller is at the bottom or not in the stack.
    for (size_t index = 0; index < stack.size(); ++index) {
        if (stack[index].get() == this) {
            below = index > 0 ? stack[index - 1] : nullptr;
            break;
        }
    }
    editor->setRootViewController(below);
    stack.push_back(editor);
    // Only a category picked by the user animates the push; a picked transaction type or the
    // skipped step switches without animation.
    const bool animated = checkAnimated && std::dynamic_pointer_cast<Categories>(value) != nullptr;
    navigation->setViewControllers(stack, animated);
    if (skipStepSelectCategory_) {
        editor->setNeedsActivateAmountField(true);
    }
}

}  // namespace orv
