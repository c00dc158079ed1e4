#pragma once

// The provider choice: the logo, name and tag line, continue with Apple, a collapsed group
// with Google and e-mail behind "more", and the terms line. Built by its layout in
// "OVAAuthentication"; every observer and action in the screen's connections.

#include <memory>

#include "app/features/account/signin/OVAAuthenticationScreen.h"
#include "app/features/account/signin/OVAProviderOptionsStringsDataSource.h"
#include "app/features/account/signin/OVAProviderOptionsViewModel.h"
#include "app/features/account/signin/kit/OVSignInButton.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace orv {

class OVAProviderOptionsViewController : public OVAAuthenticationScreen,
                                         public OVLinkLabelDelegate,
                                         public OVAProviderOptionsViewModelViewDelegate {
public:
    static constexpr const char* kClassName = "OVAProviderOptionsViewController";
    // The shared accent: red 38, green 71, blue 83.
    static cg::Color accentColor() { return cg::Color(38 / 255.0, 71 / 255.0, 83 / 255.0, 1); }

    std::string className() const override { return kClassName; }

    const std::shared_ptr<OVAProviderOptionsViewModel>& viewModel() const { return viewModel_; }
    void setViewModel(std::shared_ptr<OVAProviderOptionsViewModel> viewModel) { viewModel_ = std::move(viewModel); }
    const std::shared_ptr<OVAProviderOptionsStringsDataSource>& stringsDataSource() const { return strings_; }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void traitCollectionDidChange(const std::optional<ui::TraitCollection>& previous) override;

    void registrationAppleButtonAction() { select(OVAAuthenticationProviderApple); }
    void registrationGoogleButtonAction() { select(OVAAuthenticationProviderGoogle); }
    void registrationButtonAction() { select(OVAAuthenticationProviderEmail); }
    void showMoreButtonAction();
    void hideMoreButtonAction();
    void didClickLinkWithLabel(OVLinkLabel& label, const std::string& linkString) override;

    void providerOptionsViewModelWillSignIn(OVAProviderOptionsViewModel& viewModel) override;
    void providerOptionsViewModelDidSignIn(OVAProviderOptionsViewModel& viewModel) override;
    void providerOptionsViewModelDidFailSignInWithError(OVAProviderOptionsViewModel& viewModel,
                                                        const fnd::Error& error) override;

    // Outlets, set by the layout.
    std::weak_ptr<ui::ImageView> imageView;
    std::weak_ptr<ui::Label> ovTitle;
    std::weak_ptr<ui::Label> subtitle;
    std::weak_ptr<OVSignInButton> registrationAppleButton;
    std::weak_ptr<ui::ImageView> registrationAppleImageView;
    std::weak_ptr<ui::View> separatorView;
    std::weak_ptr<OVSignInButton> registrationGoogleButton;
    std::weak_ptr<ui::ImageView> registrationGoogleImageView;
    std::weak_ptr<OVSignInButton> registrationButton;
    std::weak_ptr<ui::ImageView> registrationImageView;
    std::weak_ptr<ui::Button> showMoreButton;
    std::weak_ptr<ui::Button> hideMoreButton;
    std::weak_ptr<OVLinkLabel> termsPolicyLabel;

    // The layout: the views, their ids ("providerOptions.<control>") and the outlets.
    static void registerLayout();

private:
    void select(int64_t provider);
    // The group behind "more": the separator, Google and e-mail with their images, hide-more.
    std::vector<std::shared_ptr<ui::View>> group() const;
    void applyTextSize(double size, bool shortTitles);

    std::shared_ptr<OVAProviderOptionsViewModel> viewModel_;
    std::shared_ptr<OVAProviderOptionsStringsDataSource> strings_;
};

}  // namespace orv
