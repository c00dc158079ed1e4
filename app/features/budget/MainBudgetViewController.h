#pragma once

#include <memory>
#include <string>

#include "app/features/budget/BaseMainBudgetViewController.h"

namespace orv {

// The phone's budget tab: the budget screen, loading only while its tab is the selected one and
// it is the visible or top screen of its navigation stack (a pushed screen stops it, a screen
// presented over it does not), and bringing the tab bar back when it comes into view.
class MainBudgetViewController : public BaseMainBudgetViewController {
public:
    static constexpr const char* kClassName = "MainBudgetViewController";
    static constexpr const char* kAddTransactionSegue = "TransactionViewControllerAdd";

    MainBudgetViewController() = default;

    bool allowLoadArrays() override;
    void viewDidAppear(bool animated) override;
    void prepareForSegue(ui::StoryboardSegue& segue,
                         const std::shared_ptr<ui::Object>& sender) override;

    std::string className() const override { return kClassName; }
};

}  // namespace orv
