/*
 * Declares the screens through which a user asks for a copy of synchronised data or its deletion,
 * and then browses and shares the files. Each screen holds its view model by shared pointer and,
 * apart from the preview, also acts as a UI delegate that the view model calls back. Views and
 * buttons are made in `loadContent`, so they are null before it and the delegate methods that show
 * activity depend on it. The usual order is to instantiate by identifier, set the view model, then
 * show the screen.
 */
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/features/privacy/dsr/OVGDPRFilesViewModels.h"
#include "app/features/privacy/dsr/OVSyncGDPRDataViewModel.h"
#include "app/features/privacy/dsr/OVSyncGDPRProfilesDataViewModel.h"
#include "app/kit/uikit/cells/ThemedTableScreen.h"

namespace ui {
// Names are enough here because the header only holds shared pointers to these types; code that
// calls into them includes the full headers.
class ActivityIndicatorView;
class BarButtonItem;
class Label;
class TextView;
}  // namespace ui

namespace orv {

// The storyboard "GDPR" of the cloud-data rights screens: each screen made by its identifier.
struct OVSyncGDPRStoryboard {
    static constexpr const char* kName = "GDPR";
    // Registers the four screens (once).
    static void registerScreens();
    static std::shared_ptr<ui::ViewController> instantiateViewControllerWithIdentifier(
        const std::string& identifier);
};

// The two kinds of synchronised data: "cloudData.icloud" and "cloudData.orvane".
class OVSyncGDPRDataViewController : public ThemedTableScreen,
                                     public BaseViewModelUIDelegate,
                                     public OVSyncGDPRDataViewModelUIDelegate {
public:
    // The key under which `registerScreens` files this class; it has to differ from the other
    // screens' keys.
    static constexpr const char* kIdentifier = "OVSyncGDPRDataViewController";
    using ThemedTableScreen::ThemedTableScreen;

    // Only stores the model. The rows are built in `loadContent`, so a model set after that does
    // not appear in the table.
    void setViewModel(std::shared_ptr<OVSyncGDPRDataViewModel> model) { viewModel_ = std::move(model); }
    const std::shared_ptr<OVSyncGDPRDataViewModel>& viewModel() const { return viewModel_; }

    void baseViewModelUIDelegateShowAlert(const std::shared_ptr<OVAlertModel>& alert) override;
    void syncGDPRViewModelShareFileAtURL(const std::filesystem::path& file) override;

protected:
    void loadContent() override;
    void relabel() override;

private:
    std::shared_ptr<OVSyncGDPRDataViewModel> viewModel_;
    // Empty until the first tap and never cleared afterwards, so a later alert or share sheet is
    // anchored to the row tapped last.
    std::optional<ui::IndexPath> selected_;
};

// The cloud service's copy and deletion: the request button "cloudData.request", the hint with
// its link "cloudData.copyLink" (state 0), the progress "cloudData.progress" (state 1) and the
// profiles "cloudData.profile.<n>" (state 2), a lock beside those this device protects.
class OVSyncGDPRProfilesDataViewController : public ThemedTableScreen,
                                             public BaseViewModelUIDelegate,
                                             public OVSyncGDPRProfilesDataViewModelUIDelegate {
public:
    static constexpr const char* kIdentifier = "OVSyncGDPRProfilesDataViewController";
    using ThemedTableScreen::ThemedTableScreen;

    // Set this before the content loads: the request button is created there, and only if a model
    // is present.
    void setViewModel(std::shared_ptr<OVSyncGDPRProfilesDataViewModel> model) { viewModel_ = std::move(model); }
    const std::shared_ptr<OVSyncGDPRProfilesDataViewModel>& viewModel() const { return viewModel_; }
    // Null until the content has loaded, as is the spinner below.
    const std::shared_ptr<ui::Label>& progressLabel() const { return progressLabel_; }
    const std::shared_ptr<ui::ActivityIndicatorView>& activityIndicator() const { return activity_; }
    // Stays null even after loading if no view model was set; otherwise it remains set while the
    // button is hidden from the bar.
    const std::shared_ptr<ui::BarButtonItem>& requestButton() const { return requestButton_; }

    void baseViewModelUIDelegateShowAlert(const std::shared_ptr<OVAlertModel>& alert) override;
    // Call this whenever the state or the list of profiles changes, as the table does not watch
    // the view model.
    void syncGDPRProfilesDataViewModelUpdateTable() override;
    // Requires loaded content, and so does its hiding counterpart; both use the label and the
    // spinner unchecked.
    void syncGDPRProfilesDataViewModelShowTableActivityWithText(const std::string& text) override;
    void syncGDPRProfilesDataViewModelHideTableActivity() override;
    void syncGDPRProfilesDataViewModelShowRequestButtonWithTitle(const std::string& title) override;
    void syncGDPRProfilesDataViewModelHideRequestButton() override;

    // The template image "lock", drawn.
    static std::shared_ptr<cg::Image> lockImage();

protected:
    void loadContent() override;
    void relabel() override;
    void viewDidLayoutSubviews() override;
    void configureCell(ui::TableViewCell& cell, const TableRow& row, const ui::IndexPath& path) override;

private:
    // Replaces the sections only; a table already on screen also needs a reload.
    void describeRows();

    std::shared_ptr<OVSyncGDPRProfilesDataViewModel> viewModel_;
    std::shared_ptr<ui::Label> progressLabel_;
    std::shared_ptr<ui::ActivityIndicatorView> activity_;
    std::shared_ptr<ui::BarButtonItem> requestButton_;
};

// The files of one profile ("files.row.<n>") with the share button "files.share".
class OVGDPRFilesListViewController : public ThemedTableScreen, public BaseViewModelUIDelegate {
public:
    static constexpr const char* kIdentifier = "OVGDPRFilesListViewController";
    using ThemedTableScreen::ThemedTableScreen;

    // To be set before loading, since the rows, their titles and the share button are made from it
    // just once.
    void setViewModel(std::shared_ptr<OVGDPRFilesListViewModel> model) { viewModel_ = std::move(model); }
    const std::shared_ptr<OVGDPRFilesListViewModel>& viewModel() const { return viewModel_; }
    const std::shared_ptr<ui::ActivityIndicatorView>& activityIndicator() const { return activity_; }

    void baseViewModelUIDelegateStartActivity() override;
    void baseViewModelUIDelegateStopActivity() override;
    void baseViewModelUIDelegateShowAlert(const std::shared_ptr<OVAlertModel>& alert) override;

protected:
    void loadContent() override;
    void relabel() override;
    void viewDidLayoutSubviews() override;

private:
    std::shared_ptr<OVGDPRFilesListViewModel> viewModel_;
    // Driven by the view model through the start and stop methods, which need it to exist already.
    std::shared_ptr<ui::ActivityIndicatorView> activity_;
};

// A file's text, read off the main thread each time the screen appears; "Empty file!" and no
// sharing ("preview.share") for a file that is not text.
class OVGDPRFilePreviewViewController : public BaseScreen {
public:
    static constexpr const char* kIdentifier = "OVGDPRFilePreviewViewController";
    using BaseScreen::BaseScreen;

    // Can still be set after loading, because the model is first needed for the title and when the
    // screen appears.
    void setViewModel(std::shared_ptr<OVGDPRFilePreviewViewModel> model) { viewModel_ = std::move(model); }
    const std::shared_ptr<OVGDPRFilePreviewViewModel>& viewModel() const { return viewModel_; }
    const std::shared_ptr<ui::TextView>& textView() const { return textView_; }
    const std::shared_ptr<ui::BarButtonItem>& shareButton() const { return shareButton_; }

    // Starts a fresh read on each appearance, so returning to the screen picks up a changed file.
    // Without a view model it starts none.
    void viewWillAppear(bool animated) override;

protected:
    void loadContent() override;
    void relabel() override;
    void viewDidLayoutSubviews() override;

private:
    // Shared because a read in progress keeps its own reference and may outlast the screen.
    std::shared_ptr<OVGDPRFilePreviewViewModel> viewModel_;
    std::shared_ptr<ui::TextView> textView_;
    // Stays as created until a read ends, then is enabled or disabled by whether there was
    // content.
    std::shared_ptr<ui::BarButtonItem> shareButton_;
    std::shared_ptr<ui::ActivityIndicatorView> activity_;
};

}  // namespace orv
