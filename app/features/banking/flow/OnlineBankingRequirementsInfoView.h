#pragma once

#include <memory>
#include <string>

#include "app/features/banking/flow/OnlineBankingRequirements.h"
#include "platform/ui/View.h"

namespace ui {
class StackView;
class TextView;
}  // namespace ui

namespace orv {

// The explanations of the connect flow's step: the account's, and the data provider's with
// links to its terms and privacy pages. Only the items of `infoRequirements` show.
class OnlineBankingRequirementsInfoView : public ui::View {
public:
    // One selectable, not editable text.
    class ItemView : public ui::View {
    public:
        using ui::View::View;
        std::string className() const override {
            return "OnlineBankingRequirementsInfoView.ItemView";
        }
        static bool requiresConstraintBasedLayout() { return true; }
        const std::shared_ptr<ui::TextView>& detailTextView();
        // The text's height at the item's width, for the stack.
        fnd::Size intrinsicContentSize() const override;
        // The width the info view's stack gives the item, known before the stack lays out.
        // True when it changed.
        bool setWidthHint(double width);

    protected:
        void didInit() override;

    private:
        std::shared_ptr<ui::TextView> detailTextView_;
        double widthHint_ = 0;
    };

    // The setting (then the information list's key) that holds the data provider's site, under
    // which its terms and privacy pages lie. Empty: the two words stay plain text.
    static constexpr const char* kSiteURLKey = "SALTEDGE_SITE_URL";
    static constexpr const char* kTermsPath = "/pages/end_user_license_terms";
    static constexpr const char* kPrivacyPath = "/pages/privacy_policy";

    using ui::View::View;
    std::string className() const override { return "OnlineBankingRequirementsInfoView"; }
    static bool requiresConstraintBasedLayout() { return true; }

    const std::shared_ptr<ItemView>& orvaneAccountItemView();
    const std::shared_ptr<ItemView>& serviceProviderItemView();
    const std::shared_ptr<ui::StackView>& contentView();

    OnlineBankingRequirements infoRequirements() const { return infoRequirements_; }
    void setInfoRequirements(OnlineBankingRequirements requirements);
    // Fills the data provider's text with the user's address and the Continue button's title.
    void configureServiceProviderDetailTextWithAccount(const std::string& account,
                                                       const std::string& buttonTitle);
    void layoutSubviews() override;

protected:
    void didInit() override;

private:
    std::shared_ptr<ItemView> orvaneAccountItemView_;
    std::shared_ptr<ItemView> serviceProviderItemView_;
    std::shared_ptr<ui::StackView> contentView_;
    OnlineBankingRequirements infoRequirements_ = OnlineBankingRequirementAccount;
};

}  // namespace orv
