#pragma once

#include <memory>

#include "app/kit/uikit/controllers/ViewController.h"

namespace ui {
class TextView;
}

namespace orv {

// How statement files reach the application: one text, for OFX and CSV files together or for
// CSV files alone. Opened from the statement lists by their help buttons, and by a list itself
// when it has no file: then the help takes the list's place (`needClose`), so that leaving the
// help returns to where the list was opened from. Accessibility ids: "help.text", "help.close".
class OfxHelpViewController : public StatementImportScreen {
public:
    static constexpr const char* kClassName = "OfxHelpViewController";
    // The extensions the help names.
    static constexpr const char* kExtensions = ".ofx, .csv";

    using StatementImportScreen::StatementImportScreen;

    bool csvHelp() const { return csvHelp_; }
    // Updates the text at once.
    void setCsvHelp(bool csvHelp);
    bool needClose() const { return needClose_; }
    void setNeedClose(bool needClose) { needClose_ = needClose; }
    // The opener has been taken off the phone's navigation stack.
    bool closedParentControllers() const { return closedParentControllers_; }

    std::shared_ptr<ui::TextView> noDataLabel() const { return noDataLabel_.lock(); }
    void setNoDataLabel(std::weak_ptr<ui::TextView> label) { noDataLabel_ = std::move(label); }

    // The text of the current mode (localised).
    std::string helpText() const;
    void updateText();

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void applyTheme() override;
    // The tablet's close button when the help replaced the opener: dismisses the navigation
    // controller, then takes the fade off the root screen.
    void closeButtonClick() override;

private:
    void localize();

    bool csvHelp_ = false;
    bool needClose_ = false;
    bool closedParentControllers_ = false;
    std::weak_ptr<ui::TextView> noDataLabel_;
};

}  // namespace orv
