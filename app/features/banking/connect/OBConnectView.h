#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace ui {
class ActivityIndicatorView;
class Button;
class Control;
class ImageView;
class Label;
}  // namespace ui

namespace orv {

class SettingsHandler;

// What the connect panel asks of its screen: connect through the current provider, or let the
// user choose another provider.
class OBConnectViewDelegate {
public:
    virtual ~OBConnectViewDelegate() = default;
    virtual void obConnectViewConnectAction() = 0;
    virtual void obConnectViewSelectProviderAction() = 0;
};

// The panel under the connect screen's connections that offers to connect a new bank: three
// coloured pictograms, a title and its explanation, the Connect button ("obconnect.connect") and
// the provider button ("obconnect.provider", with the drop-down arrow) naming the provider a
// connect goes through, "Plaid" (the United States and Canada) or "SaltEdge".
//
// Made by the layout "OBConnectView". When it wakes it picks its provider: the one stored in the
// open profile's settings, else from the user's country ("US" and "CA" give Plaid, any other
// Salt Edge; that default is not stored). Until then the spinner turns and the provider button
// is hidden. Main thread only.
class OBConnectView : public ui::View {
public:
    static constexpr const char* kClassName = "OBConnectView";
    static constexpr const char* kProviderPlaid = "Plaid";
    static constexpr const char* kProviderSaltEdge = "SaltEdge";
    static constexpr const char* kConnectIdentifier = "obconnect.connect";
    static constexpr const char* kProviderIdentifier = "obconnect.provider";

    // Where every panel reads the stored provider and the user's country; by default the open
    // profile's settings and LocationChecker (tests replace them; empty functions restore them).
    struct Environment {
        std::function<std::shared_ptr<SettingsHandler>()> settings;
        std::function<std::string()> country;
    };
    static void setEnvironment(Environment environment);
    // The settings the panel stores a chosen provider in (none without an open profile).
    static std::shared_ptr<SettingsHandler> settings();

    static void registerLayout();
    // A new panel from its layout.
    static std::shared_ptr<OBConnectView> loadFromNib();

    using ui::View::View;
    std::string className() const override { return kClassName; }

    std::weak_ptr<ui::Button> selectProviderButton;
    std::weak_ptr<ui::View> backgroundView;
    std::weak_ptr<ui::View> view1;
    std::weak_ptr<ui::ImageView> imageView1;
    std::weak_ptr<ui::View> view2;
    std::weak_ptr<ui::ImageView> imageView2;
    std::weak_ptr<ui::View> view3;
    std::weak_ptr<ui::ImageView> imageView3;
    std::weak_ptr<ui::Label> titleLabel;
    std::weak_ptr<ui::Label> subtitleLabel;
    std::weak_ptr<ui::Button> connectButton;
    std::weak_ptr<ui::ImageView> arrowImageView;
    std::weak_ptr<ui::ActivityIndicatorView> activityIndicatorView;

    std::shared_ptr<OBConnectViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<OBConnectViewDelegate>& delegate) { delegate_ = delegate; }
    // "Plaid" or "SaltEdge"; empty until the provider is known.
    const std::string& currentProvider() const { return currentProvider_; }
    void setCurrentProvider(std::string provider) { currentProvider_ = std::move(provider); }

    void awakeFromNib() override;
    void layoutSubviews() override;
    fnd::Size sizeThatFits(const fnd::Size& size) const override;

    // Picks the provider (stored, else by country), shows it and stops the spinner.
    void loadProvider();
    // Titles the provider button after `currentProvider`.
    void updateProvider();
    // The panel's texts, again on a language change.
    void localize();
    // The panel's colours from the theme, again on a theme change.
    void applyTheme();
    void connectButtonAction(ui::Control& sender);
    void selectProviderButtonAction(ui::Control& sender);

private:
    std::weak_ptr<OBConnectViewDelegate> delegate_;
    std::string currentProvider_;
};

}  // namespace orv
