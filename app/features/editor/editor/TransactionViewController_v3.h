#pragma once

#include <memory>
#include <optional>

#include "app/features/editor/editor/TransactionTypePickerViewController.h"
#include "app/kit/uikit/controllers/TransactionEditorHooks.h"
#include "platform/foundation/Date.h"

namespace orv {

class Balance;
class TransactionViewController_v2;

// The phone's entry to a new transaction, pushed above its opener: a pick on the type picker
// opens the editor with the presets (the screen is replaced by the editor in the stack, the
// screen below becoming the editor's root screen). In skip mode there is no grid: the editor
// opens on appearance with guideValue and its amount focused. After the user's pick, only an
// account or a date given as guideValue applies again (a preset category or type would undo
// the pick). A date travels in guideValue as a fnd::Number holding a date value. Main thread.
class TransactionViewController_v3 : public TransactionTypePickerViewController,
                                     public TransactionAddFlow {
public:
    static constexpr const char* kClassName = "TransactionViewController_v3";

    bool skipStepSelectCategory() const { return skipStepSelectCategory_; }
    void setSkipStepSelectCategory(bool skip) override { skipStepSelectCategory_ = skip; }
    bool openBalanceList() const { return openBalanceList_; }
    void setOpenBalanceList(bool open) override { openBalanceList_ = open; }
    bool openByBalance() const { return openByBalance_; }
    void setOpenByBalance(bool open) override { openByBalance_ = open; }
    void setCashFlow(const fnd::ObjectPtr& account) override;
    void setAsset(const fnd::ObjectPtr& account) override;
    void setLiability(const fnd::ObjectPtr& account) override;
    void setTransactionTypePreset(int32_t identifier) override;
    void setParentCategory(const fnd::ObjectPtr& category) override;
    const fnd::ObjectPtr& guideValue() const { return guideValue_; }
    void setGuideValue(const fnd::ObjectPtr& value) override { guideValue_ = value; }
    const std::optional<fnd::Date>& date() const { return date_; }
    void setDate(std::optional<fnd::Date> date) { date_ = date; }
    // The day a calendar's Add hands over through the flow's interface.
    void setDate(fnd::Date date) override { date_ = date; }
    std::shared_ptr<TransactionViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<TransactionViewControllerDelegate> delegate) override {
        delegate_ = std::move(delegate);
    }

    // Opens the editor on the value; `checkAnimated` marks the user's pick.
    void selectTransactionTypeOrCategory(const fnd::ObjectPtr& value, bool checkAnimated);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    std::string className() const override { return kClassName; }

    // Hands a preset (category, type, account, or a date in a fnd::Number) to the editor.
    static void applyPreset(TransactionViewController_v2& editor, const fnd::ObjectPtr& value);
    // Whether a preset is one that applies again after the user's pick (an account or a date).
    static bool isReappliedPreset(const fnd::ObjectPtr& value);

protected:
    bool buildsTypePickerOnLoad() const override { return false; }

private:
    bool skipStepSelectCategory_ = false;
    bool openBalanceList_ = false;
    bool openByBalance_ = false;
    std::shared_ptr<Balance> cashFlow_;
    std::shared_ptr<Balance> asset_;
    std::shared_ptr<Balance> liability_;
    fnd::ObjectPtr guideValue_;
    std::optional<fnd::Date> date_;
    std::weak_ptr<TransactionViewControllerDelegate> delegate_;
};

}  // namespace orv
