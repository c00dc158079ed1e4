/*
 * Puts three table screens and one text page in front of view models, and makes each by its
 * identifier through `ControllerRegistry`. A table screen reads its view model to build rows as it
 * loads; taps go back to the view model, which can answer through the delegate methods here with
 * alerts, a share sheet, progress or new rows. The view model therefore has to be set before the
 * content loads. Only the profiles screen rebuilds its rows later, from the view model's state,
 * while the preview reads its text anew on each appearance.
 */
#include "app/features/privacy/dsr/OVSyncGDPRScreens.h"

#include <mutex>

#include "app/core/settings/InterfaceLanguage.h"
#include "app/domain/privacy/dsr/OVSDataSubjectRightsItem.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/ImageContext.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Environment.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

namespace orv {

namespace sync_gdpr_screens_detail {

std::string text(const char* key) { return InterfaceLanguage::localizedString(key); }

}  // namespace sync_gdpr_screens_detail

namespace sgsd = sync_gdpr_screens_detail;

void OVSyncGDPRStoryboard::registerScreens() {
    // `instantiateViewControllerWithIdentifier` comes through here on every call, so the flag
    // makes the second and later calls, from any thread, leave the registry alone.
    static std::once_flag once;
    std::call_once(once, [] {
        ControllerRegistry::add(OVSyncGDPRDataViewController::kIdentifier,
                                [] { return ui::create<OVSyncGDPRDataViewController>(); });
        ControllerRegistry::add(OVSyncGDPRProfilesDataViewController::kIdentifier,
                                [] { return ui::create<OVSyncGDPRProfilesDataViewController>(); });
        ControllerRegistry::add(OVGDPRFilesListViewController::kIdentifier,
                                [] { return ui::create<OVGDPRFilesListViewController>(); });
        ControllerRegistry::add(OVGDPRFilePreviewViewController::kIdentifier,
                                [] { return ui::create<OVGDPRFilePreviewViewController>(); });
    });
}

std::shared_ptr<ui::ViewController> OVSyncGDPRStoryboard::instantiateViewControllerWithIdentifier(
    const std::string& identifier) {
    // Registering here spares callers a set-up call: the first screen asked for fills the registry
    // before it is searched.
    registerScreens();
    return ControllerRegistry::instantiate(identifier);
}

// MARK: data kinds

void OVSyncGDPRDataViewController::loadContent() {
    TableSection kinds;
    kinds.headerHeight = 30;
    if (viewModel_) {
        for (const int64_t row : viewModel_->cells()) {
            TableRow item = TableRow::linkRow("", connections().guarded([this, row] {
                if (!viewModel_) return;
                // Set before the view model hears of the tap, because it may ask for an alert or
                // the share sheet from within `didSelectRow`, and both look up their anchor cell
                // through `selected_`. The path matches the tapped cell as long as `cells()` lists
                // the row numbers in table order from 0.
                selected_ = ui::IndexPath(row, 0);
                viewModel_->didSelectRow(row);
            }));
            std::weak_ptr<OVSyncGDPRDataViewModel> model = viewModel_;
            // A function instead of a stored title, so the text is worked out when the row asks
            // for it. It holds the model weakly and gives an empty title once the model is gone.
            item.makeTitle = [model, row] {
                const auto shown = model.lock();
                return shown ? shown->titleForRow(row) : std::string();
            };
            item.accessibilityIdentifier =
                row == OVSyncGDPRDataViewModel::kICloudRow ? "cloudData.icloud" : "cloudData.orvane";
            kinds.rows.push_back(std::move(item));
        }
    }
    // The sections are handed over before the base class loads, so that it already has them when
    // it runs.
    setSections({kinds});
    ThemedTableScreen::loadContent();
}

void OVSyncGDPRDataViewController::relabel() {
    if (viewModel_) navigationItem()->setTitle(viewModel_->stringsDataSource().controllerTitle());
    ThemedTableScreen::relabel();
}

// Anchors the alert to the row tapped last. Before any tap, without a table, or when the table has
// no cell for that path, the alert is presented without a source view.
void OVSyncGDPRDataViewController::baseViewModelUIDelegateShowAlert(const std::shared_ptr<OVAlertModel>& alert) {
    std::shared_ptr<ui::View> source;
    if (selected_ && tableView()) {
        if (auto cell = tableView()->cellForRowAtIndexPath(*selected_)) source = cell;
    }
    if (source) {
        UIViewControllerOVAlertModel::presentAlert(*this, alert, source);
    } else {
        UIViewControllerOVAlertModel::presentAlert(*this, alert);
    }
}

void OVSyncGDPRDataViewController::syncGDPRViewModelShareFileAtURL(const std::filesystem::path& file) {
    auto sheet = ui::create<ui::ActivityViewController>(std::vector<std::shared_ptr<ui::ActivityItemSource>>{
        std::make_shared<ui::FixedActivityItem>(ui::ActivityItem::fileURL(file))});
    // On an iPad the sheet is a popover pointing at the tapped row; on other devices, or before
    // any tap, it keeps its default presentation.
    if (ui::Environment::current().isPad() && selected_ && tableView()) {
        sheet->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
        if (auto popover = sheet->popoverPresentationController()) {
            if (auto cell = tableView()->cellForRowAtIndexPath(*selected_)) {
                popover->setSourceView(cell->contentView());
            }
            popover->setBackgroundColor(UIColorOrvane::popoverColor());
        }
    }
    // The window's tint is changed for as long as the sheet is up and set to the theme's tint when
    // it completes, whatever tint the window had before. The handler holds the window weakly, so
    // an open sheet does not keep it alive.
    std::weak_ptr<ui::Window> window = view() ? view()->window() : nullptr;
    if (auto shown = window.lock()) shown->setTintColor(UIColorOrvane::standartButtonTintColor());
    sheet->setCompletionHandler([window](const std::string&, bool) {
        if (auto shown = window.lock()) shown->setTintColor(UIColorOrvane::tintColor());
    });
    presentViewController(sheet, true, {});
}

// MARK: profiles

std::shared_ptr<cg::Image> OVSyncGDPRProfilesDataViewController::lockImage() {
    cg::ImageContextScope scope(fnd::Size(16, 20), false, 0);
    if (!scope) return nullptr;
    cg::Context& context = scope.context();
    context.setStrokeColor(cg::Color::black());
    context.setFillColor(cg::Color::black());
    context.setLineWidth(2);
    // The shackle, then the body.
    context.beginPath();
    // The shackle runs from (4, 10) up to (4, 6), along an arc of radius 4 about (8, 6) to (12,
    // 6), and down to (12, 10). The body starts at y = 9, so it covers the open ends of the line.
    context.moveToPoint(4, 10);
    context.addLineToPoint(4, 6);
    context.addArc(8, 6, 4, 3.14159265358979, 0, false);
    context.addLineToPoint(12, 10);
    context.strokePath();
    context.beginPath();
    // Spans x 1 to 15 and y 9 to 19, which leaves a margin of 1 inside the 16 by 20 canvas.
    context.addPath(cg::Path::roundedRect(fnd::Rect(1, 9, 14, 10), 2));
    context.fillPath();
    auto image = scope.image();
    // As a template only the shape counts: the black drawn above gives way to the image view's
    // tint, which `configureCell` sets.
    return image ? image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate) : nullptr;
}

void OVSyncGDPRProfilesDataViewController::loadContent() {
    // The label and the spinner are made before the base class loads, since layout and the
    // activity methods use them without a null check.
    progressLabel_ = ui::create<ui::Label>();
    progressLabel_->setAccessibilityIdentifier("cloudData.progress");
    progressLabel_->setHidden(true);
    progressLabel_->setTextAlignment(fnd::TextAlignment::Center);
    activity_ = ui::create<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::Gray);
    // With no view model there is no request button, and
    // `syncGDPRProfilesDataViewModelShowRequestButtonWithTitle` then does nothing.
    if (viewModel_) {
        requestButton_ = ui::BarButtonItem::itemWithTitle(viewModel_->stringsDataSource()->requestButtonTitle(),
                                                          ui::BarButtonItemStyle::Plain);
        requestButton_->setAccessibilityIdentifier("cloudData.request");
        requestButton_->setAction(connections().guarded([this](ui::BarButtonItem&) {
            if (viewModel_) viewModel_->requestClick();
        }));
        navigationItem()->setRightBarButtonItem(requestButton_);
    }
    describeRows();
    ThemedTableScreen::loadContent();
    // Added after the base class has loaded its content, so both lie above the views it put in.
    view()->addSubview(progressLabel_);
    view()->addSubview(activity_);
}

// Derives the sections from the view model's state: the hint with its link, or the list of
// profiles. In any other state, or with no view model, the table is left without sections, which
// clears it while progress is shown. It does not reload the table; that is up to the caller.
void OVSyncGDPRProfilesDataViewController::describeRows() {
    std::vector<TableSection> sections;
    if (viewModel_ && viewModel_->state() == OVSyncGDPRProfilesDataViewModel::kStateNothing) {
        // The link is a row of its own under the text, not inside it.
        const auto& strings = *viewModel_->stringsDataSource();
        std::string shown = strings.copyText();
        const std::string linked = " " + strings.copyLinkString();
        // Cuts the link's words off the end of the text, as they get their own row. With the text
        // "Read more here" and the link "here", the 14 characters end in the 5 of " here", so
        // "Read more" stays. A text that ends differently, or consists of nothing but the link, is
        // shown whole.
        if (shown.size() > linked.size() && shown.compare(shown.size() - linked.size(), linked.size(), linked) == 0) {
            shown.resize(shown.size() - linked.size());
        }
        TableSection hint = TableSection::textSection(shown, 100, 15, "cloudData.hint");
        std::weak_ptr<OVSyncGDPRProfilesDataViewModel> model = viewModel_;
        TableRow link = TableRow::actionRow("", connections().guarded([model] {
            // The row hands over a fixed marker in place of a real URL and leaves it to the view
            // model to act on it.
            if (auto shown = model.lock()) shown->shouldInteractWithURL(OVSyncGDPRProfilesDataViewModel::kCopyLinkMarker);
        }));
        link.title = viewModel_->stringsDataSource()->copyLinkString();
        link.accessibilityIdentifier = "cloudData.copyLink";
        // Looked up when the colour is needed, so a change of theme can show; the blue stands in
        // when the theme has no tint.
        link.titleColor = [] { return UIColorOrvane::tintColor().value_or(cg::Color(0, 0.48, 1, 1)); };
        hint.rows.push_back(std::move(link));
        sections.push_back(std::move(hint));
    } else if (viewModel_ && viewModel_->state() == OVSyncGDPRProfilesDataViewModel::kStateShowingCopy) {
        TableSection profiles;
        profiles.headerHeight = 30;
        const auto rows = viewModel_->profileRows();
        for (size_t i = 0; i < rows.size(); ++i) {
            std::weak_ptr<OVSyncGDPRProfilesDataViewModel> model = viewModel_;
            // The action remembers a position, not a profile. It opens the right one while
            // `profileRows()` keeps its order, so a changed list needs
            // `syncGDPRProfilesDataViewModelUpdateTable` to follow.
            TableRow row = TableRow::linkRow("", connections().guarded([model, i] {
                if (auto shown = model.lock()) shown->didSelectProfileAtIndex(static_cast<int64_t>(i));
            }));
            row.title = rows[i].title;
            row.accessibilityIdentifier = "cloudData.profile." + std::to_string(i);
            // The identifier also carries the protected flag to `configureCell`, which compares
            // this very string to decide on the lock. Change both together.
            row.cellIdentifier = rows[i].isProtected ? "ProtectedProfileCell" : "ProfileCell";
            profiles.rows.push_back(std::move(row));
        }
        sections.push_back(std::move(profiles));
    }
    setSections(std::move(sections));
}

void OVSyncGDPRProfilesDataViewController::configureCell(ui::TableViewCell& cell, const TableRow& row,
                                                         const ui::IndexPath& path) {
    ThemedTableScreen::configureCell(cell, row, path);
    const bool locked = row.cellIdentifier == "ProtectedProfileCell";
    if (cell.imageView()) {
        // The image is cleared as well as set, so a cell that showed a lock before does not keep
        // it for a row without one.
        cell.imageView()->setImage(locked ? lockImage() : nullptr);
        // The theme's indicator colour, or the platform's grey where the theme has none.
        cg::Color tint = UIColorOrvane::tableViewCellDisclosureIndicatorColor();
        // Full transparency is how a missing theme colour is recognised; a lock tinted with it
        // could not be seen.
        if (tint.rgba().alpha == 0) tint = cg::Color(0.56, 0.56, 0.58, 1);
        cell.imageView()->setTintColor(tint);
    }
}

void OVSyncGDPRProfilesDataViewController::viewDidLayoutSubviews() {
    ThemedTableScreen::viewDidLayoutSubviews();
    const fnd::Rect bounds = view()->bounds();
    // In bounds of 320 by 480 the label lies at y 200 to 224, 290 wide, and the spinner is centred
    // on (160, 240), so the text stands above the spinner.
    progressLabel_->setFrame(fnd::Rect(15, bounds.size.height / 2 - 40, bounds.size.width - 30, 24));
    activity_->setCenter(fnd::Point(bounds.size.width / 2, bounds.size.height / 2));
}

void OVSyncGDPRProfilesDataViewController::relabel() {
    if (viewModel_) navigationItem()->setTitle(viewModel_->stringsDataSource()->controllerTitle());
    ThemedTableScreen::relabel();
}

void OVSyncGDPRProfilesDataViewController::baseViewModelUIDelegateShowAlert(
    const std::shared_ptr<OVAlertModel>& alert) {
    // An action sheet is anchored to the request button; other styles, and any alert while no
    // button exists, are presented without an anchor. `alert` must not be null, as its style is
    // read here.
    if (requestButton_ && alert->preferredStyle() == OVAlertModel::ActionSheet) {
        UIViewControllerOVAlertModel::presentAlert(*this, alert, requestButton_);
    } else {
        UIViewControllerOVAlertModel::presentAlert(*this, alert);
    }
}

void OVSyncGDPRProfilesDataViewController::syncGDPRProfilesDataViewModelUpdateTable() {
    // The new sections must be in place before the reload, or the table would show the old ones
    // again. If there is no table yet, `loadContent` describes the rows itself when it runs.
    describeRows();
    if (tableView()) tableView()->reloadData();
}

void OVSyncGDPRProfilesDataViewController::syncGDPRProfilesDataViewModelShowTableActivityWithText(
    const std::string& text) {
    progressLabel_->setText(text);
    progressLabel_->setHidden(false);
    // Can be called again with new text while the spinner turns; the label changes and the
    // animation goes on undisturbed.
    if (!activity_->isAnimating()) activity_->startAnimating();
}

void OVSyncGDPRProfilesDataViewController::syncGDPRProfilesDataViewModelHideTableActivity() {
    progressLabel_->setHidden(true);
    if (activity_->isAnimating()) activity_->stopAnimating();
}

void OVSyncGDPRProfilesDataViewController::syncGDPRProfilesDataViewModelShowRequestButtonWithTitle(
    const std::string& title) {
    if (!requestButton_) return;
    requestButton_->setTitle(title);
    // Puts back the same button object, with its action and accessibility identifier, after a hide
    // has taken it off the bar.
    navigationItem()->setRightBarButtonItem(requestButton_);
}

void OVSyncGDPRProfilesDataViewController::syncGDPRProfilesDataViewModelHideRequestButton() {
    // Only the bar lets go of the button; `requestButton_` keeps it for the next show.
    navigationItem()->setRightBarButtonItem(nullptr);
}

// MARK: files

void OVGDPRFilesListViewController::loadContent() {
    TableSection files;
    files.headerHeight = 30;
    if (viewModel_) {
        // The rows and their titles are read once, at load. This screen has no method to rebuild
        // them, so a view model set afterwards brings no rows and no share button.
        for (size_t i = 0; i < viewModel_->numberOfRows(); ++i) {
            std::weak_ptr<OVGDPRFilesListViewModel> model = viewModel_;
            TableRow row = TableRow::linkRow("", connections().guarded([model, i] {
                if (auto shown = model.lock()) shown->didSelectRow(i);
            }));
            row.title = viewModel_->titleForRow(i);
            row.accessibilityIdentifier = "files.row." + std::to_string(i);
            files.rows.push_back(std::move(row));
        }
        auto share = ui::BarButtonItem::itemWithSystemItem(ui::BarButtonSystemItem::Action);
        share->setAccessibilityIdentifier("files.share");
        share->setAction(connections().guarded([this](ui::BarButtonItem&) {
            if (viewModel_) viewModel_->exportAllFiles();
        }));
        navigationItem()->setRightBarButtonItem(share);
    }
    setSections({files});
    // Made before the base class loads, because layout centres it without a null check.
    activity_ = ui::create<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::Gray);
    ThemedTableScreen::loadContent();
    view()->addSubview(activity_);
}

void OVGDPRFilesListViewController::viewDidLayoutSubviews() {
    ThemedTableScreen::viewDidLayoutSubviews();
    const fnd::Rect bounds = view()->bounds();
    activity_->setCenter(fnd::Point(bounds.size.width / 2, bounds.size.height / 2));
}

void OVGDPRFilesListViewController::relabel() {
    if (viewModel_) navigationItem()->setTitle(viewModel_->title());
    ThemedTableScreen::relabel();
}

// The spinner exists only from `loadContent` on and is not checked here, so the view model must
// not start or stop activity earlier.
void OVGDPRFilesListViewController::baseViewModelUIDelegateStartActivity() { activity_->startAnimating(); }

void OVGDPRFilesListViewController::baseViewModelUIDelegateStopActivity() { activity_->stopAnimating(); }

void OVGDPRFilesListViewController::baseViewModelUIDelegateShowAlert(const std::shared_ptr<OVAlertModel>& alert) {
    UIViewControllerOVAlertModel::presentAlert(*this, alert);
}

// MARK: preview

void OVGDPRFilePreviewViewController::loadContent() {
    textView_ = ui::create<ui::TextView>();
    textView_->setEditable(false);
    textView_->setAccessibilityIdentifier("preview.text");
    // The page of a file: dark text on white in every theme. The page's own colour, which the
    // themed text colour of the shell's containers must not replace.
    textView_->setBackgroundColor(cg::Color::white());
    textView_->setTextColor(cg::Color::black());
    ui::Appearance::noteExplicitValue(*textView_, "textColor");
    view()->addSubview(textView_);
    activity_ = ui::create<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::Gray);
    if (auto tint = UIColorOrvane::tintColor()) activity_->setColor(*tint);
    // Added after the text view so that the spinner turns above the page, which fills the whole
    // screen.
    view()->addSubview(activity_);
    shareButton_ = ui::BarButtonItem::itemWithSystemItem(ui::BarButtonSystemItem::Action);
    shareButton_->setAccessibilityIdentifier("preview.share");
    shareButton_->setAction(connections().guarded([this](ui::BarButtonItem&) {
        if (viewModel_) viewModel_->shareFile();
    }));
    navigationItem()->setRightBarButtonItem(shareButton_);
}

void OVGDPRFilePreviewViewController::viewDidLayoutSubviews() {
    BaseScreen::viewDidLayoutSubviews();
    const fnd::Rect bounds = view()->bounds();
    textView_->setFrame(bounds);
    activity_->setCenter(fnd::Point(bounds.size.width / 2, bounds.size.height / 2));
}

void OVGDPRFilePreviewViewController::relabel() {
    if (viewModel_) navigationItem()->setTitle(viewModel_->title());
}

void OVGDPRFilePreviewViewController::viewWillAppear(bool animated) {
    BaseScreen::viewWillAppear(animated);
    if (!viewModel_) return;
    activity_->startAnimating();
    // The background block holds its own reference to the model, so the read can finish even if
    // the screen goes away meanwhile.
    auto model = viewModel_;
    // No content means the placeholder text and a disabled share button. A file read as an empty
    // string does count as content: the page is blank and sharing stays enabled.
    const auto done = connections().guarded([this](const std::optional<std::string>& content) {
        textView_->setText(content.value_or(OVGDPRFilePreviewViewModel::kEmptyFileText));
        shareButton_->setEnabled(content.has_value());
        activity_->stopAnimating();
    });
    // The file is read on a background queue so that a slow read does not block the interface. The
    // result goes back to the main queue, since `done` changes views.
    fnd::DispatchQueue::global(fnd::DispatchQueue::Priority::Background).async([model, done] {
        auto content = model->fileContent();
        fnd::DispatchQueue::main().async([done, content] { done(content); });
    });
}

}  // namespace orv
