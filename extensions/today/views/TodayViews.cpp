/*
 * Start-up work for the extension's views: it registers their layouts under their names and sets
 * the folders in which named pictures are looked up. Views are loaded by layout name, so
 * registration has to come before the first of them is made.
 */
#include "extensions/today/views/TodayViews.h"

#include <filesystem>
#include <vector>

#include "extensions/today/views/AmountTitleView.h"
#include "extensions/today/views/BalanceCollectionViewCell.h"
#include "extensions/today/views/CategoryCollectionViewCell.h"
#include "extensions/today/views/CategoryView.h"
#include "extensions/today/views/Keyboard.h"
#include "extensions/today/views/TitleView.h"
#include "extensions/today/views/TodayActionSheetView.h"
#include "extensions/today/views/TodayAddTableViewCell.h"
#include "extensions/today/views/TodayTableViewCell.h"
#include "extensions/today/views/WidgetBalanceView.h"
#include "platform/foundation/Bundle.h"
#include "platform/graphics/Image.h"

namespace orv::today {
namespace today_views {

namespace fs = std::filesystem;

// The application's built-in category and account pictures: copied into the installed bundle
// as "ApplicationAssets"; in the source tree the application's own folder beside it.
fs::path applicationPictures(const fs::path& bundle) {
    // With an error code, is_directory answers false for a folder that is missing or cannot be
    // read instead of throwing.
    std::error_code ec;
    for (const fs::path& folder :
         {bundle / "ApplicationAssets", bundle / ".." / ".." / ".." / "resources" / "Assets"}) {
        // The first folder that exists wins, so an installed copy hides the source tree.
        // Normalising only folds the path's text: app/x/y/bundle/../../../resources/Assets becomes
        // app/resources/Assets.
        if (fs::is_directory(folder, ec)) {
            return folder.lexically_normal();
        }
    }
    // An empty path tells the caller there is no such folder.
    return {};
}

}  // namespace today_views

void registerTodayViews() {
    CategoryCollectionViewCell::registerLayout();
    TitleView::registerLayout();
    AmountTitleView::registerLayout();
    Keyboard::registerLayout();
    BalanceCollectionViewCell::registerLayout();
    CategoryView::registerLayout();
    WidgetBalanceView::registerLayout();
    TodayActionSheetView::registerLayout();
    TodayTableViewCell::registerLayout();
    TodayAddTableViewCell::registerLayout();
}

void useTodayPictures() {
    const today_views::fs::path bundle = fnd::Bundle::mainBundle().bundlePath();
    std::vector<today_views::fs::path> folders;
    // Without the application's pictures the list holds the extension's own folder alone.
    if (auto application = today_views::applicationPictures(bundle); !application.empty()) {
        folders.push_back(application);
    }
    // Searched first: the extension's own pictures win over the application's.
    folders.push_back(bundle / "Assets");
    cg::Image::setNamedImageFolders(std::move(folders));
}

}  // namespace orv::today
