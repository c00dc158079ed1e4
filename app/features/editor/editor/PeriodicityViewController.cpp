/*
 * Lists the standard repetitions in one section and a custom row in a second, and edits the given
 * Periodicity in place. The opener sets a transaction or a plan line before the view loads,
 * because viewDidLoad picks the titles by which one it finds. The titles then tie the parts
 * together: they name the cell layouts, fill the rows and are turned back into types on a tap. A
 * standard tap writes the periodicity, calls the return handler and pops, while the custom row
 * goes through prepareForSegue to another screen, which answers through a handler set there.
 */
#include "app/features/editor/editor/PeriodicityViewController.h"

#include <algorithm>

#include "app/core/model/Periodicity.h"
#include "app/core/model/PlanItem.h"
#include "app/core/model/Transaction.h"
#include "app/features/editor/editor/CustomPeriodicityViewController.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/uikit/cells/TitleTextCell.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/StoryboardSegue.h"

namespace orv {

namespace {

cg::Color listTint() {
    return UIColorOrvane::tintColor().value_or(cg::Color(0, 0.48, 1, 1));
}

}  // namespace

void PeriodicityViewController::setTransaction(const std::shared_ptr<Transaction>& transaction) {
    transaction_ = transaction;
    // A null transaction clears transaction_ but leaves the periodicity taken earlier.
    if (transaction) {
        periodicity_ = transaction->periodicity();
    }
}

void PeriodicityViewController::setPlanItem(const std::shared_ptr<PlanItem>& planItem) {
    planItem_ = planItem;
    if (planItem) {
        periodicity_ = planItem->periodicity();
    }
}

bool PeriodicityViewController::countsAsCustom() const {
    auto rule = periodicity();
    // A periodicity is custom by a flag, on this screen or on the periodicity itself, or by a type
    // whose title the list doesn't offer. With no periodicity the title of type 0 is looked up.
    // Before viewDidLoad the array is empty, so the answer is true whatever the periodicity.
    if (isCustom_ || (rule && rule->isCustom())) {
        return true;
    }
    const std::string title =
        Periodicity::convertPeriodicityTypeToDisplayString(rule ? rule->periodicityType() : 0);
    return std::find(periodicityArray_.begin(), periodicityArray_.end(), title) ==
           periodicityArray_.end();
}

void PeriodicityViewController::viewDidLoad() {
    BaseScreen::viewDidLoad();
    auto table = ui::create<ui::TableView>(view()->bounds(), ui::TableViewStyle::Grouped);
    table->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    table->setAccessibilityIdentifier("periodicity.table");
    view()->addSubview(table);
    tableView_ = table;

    // A transaction takes precedence; with a plan line, or with neither, the budget titles are
    // used. The choice is made once, so a transaction set later doesn't change the rows.
    const bool forTransaction = transaction_.lock() != nullptr;
    periodicityArray_ = forTransaction ? Periodicity::standartTitleTransactionArray()
                                       : Periodicity::standartTitleBudgetArray();
    customTitle_ = InterfaceLanguage::localizedString("CustomPeriodTitle");
    // The rows are named by their titles.
    for (const auto& title : periodicityArray_) {
        table->registerCellLayout(TitleTextCell::kClassName, title);
    }
    table->registerCellLayout(TitleTextCell::kClassName, customTitle_);
    if (auto transaction = transaction_.lock()) {
        periodicity_ = transaction->periodicity();
    } else if (auto plan = planItem_.lock()) {
        periodicity_ = plan->periodicity();
    }
    // The table gets its sections before the custom title joins periodicityArray_; the other way
    // round, the custom row would show in section 0 too. With five standard titles, section 0 has
    // rows 0 to 4, section 1 has row 0, and the array ends with six entries.
    UITableViewOVReusableCell::setCellArray(*table, {periodicityArray_, {customTitle_}});
    periodicityArray_.push_back(customTitle_);
    auto me = self<PeriodicityViewController>();
    table->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(me));
    table->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(me));
    table->reloadData();
}

void PeriodicityViewController::relabel() {
    setTitle(InterfaceLanguage::localizedString("RepeatPeriodicityTitle"));
}

void PeriodicityViewController::applyTheme() {
    BaseScreen::applyTheme();
    if (auto table = tableView()) {
        UITableViewOVReusableCell::applyTheme(*table);
        // Title colour, font and check mark tint are set as a cell is filled, so the rows need a
        // reload to take on the new theme.
        table->reloadData();
    }
}

int64_t PeriodicityViewController::numberOfSectionsInTableView(ui::TableView& table) {
    return int64_t(UITableViewOVReusableCell::cellArray(table).size());
}

int64_t PeriodicityViewController::tableViewNumberOfRowsInSection(ui::TableView& table,
                                                                  int64_t section) {
    const auto& form = UITableViewOVReusableCell::cellArray(table);
    return section >= 0 && size_t(section) < form.size() ? int64_t(form[size_t(section)].size())
                                                         : 0;
}

ui::TableViewCellPtr PeriodicityViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
    // The title is both reuse identifier and visible text, so the cell comes from the layout
    // viewDidLoad registered under it.
    const std::string title =
        UITableViewOVReusableCell::cellIdentifierForIndexPath(table, path).value_or("");
    auto cell = table.dequeueReusableCellWithIdentifier(title);
    auto row = std::dynamic_pointer_cast<TitleTextCell>(cell);
    if (!row) {
        return cell;
    }
    const bool custom = path.section == 1;
    const bool asCustom = countsAsCustom();
    auto rule = periodicity();
    row->setAccessibilityIdentifier(
        custom ? std::string("periodicity.custom")
               : "periodicity." + std::to_string(Periodicity::convertStringToPeriodicityType(title)));
    if (auto label = row->titleLabel()) {
        label->setText(title);
        label->setTextColor(listTint());
        label->setFont(UIFontOrvane::titleCellFont());
    }
    if (auto detail = row->detailLabel()) {
        detail->setFont(UIFontOrvane::titleCellFont());
    }
    row->setDetailTextColor(UIColorOrvane::budgetLightTextColor());
    // Rows without a description are given an empty text, so a reused cell doesn't keep an old
    // one.
    row->setDetailText(custom && asCustom && rule ? rule->description() : std::string());
    row->setUseCustomSelection(true);
    row->setShowImageIndent(true);
    UITableViewCellExtensions::addImageBottomSeparator(*row);
    row->setAccessoryType(custom ? ui::TableViewCellAccessoryType::DisclosureIndicator
                                 : ui::TableViewCellAccessoryType::None);
    // The two cases exclude each other: while the periodicity counts as custom only the custom row
    // is checked, even if its type matches a standard title.
    const bool checked = custom ? asCustom
                                : (!asCustom && rule && rule->equalPeriodicityToString(title));
    if (auto image = row->imageView()) {
        // Template mode lets the tint colour the mark; unchecked rows get a null image in its
        // place.
        auto mark = checked ? cg::Image::imageNamed("checkMark-left") : nullptr;
        image->setImage(mark ? mark->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate)
                             : nullptr);
        image->setTintColor(listTint());
    }
    return row;
}

std::optional<double> PeriodicityViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath&) {
    return UITableViewOVReusableCell::defaultRowHeight();
}

std::optional<double> PeriodicityViewController::tableViewHeightForHeaderInSection(ui::TableView&,
                                                                                    int64_t) {
    return kHeaderHeight;
}

void PeriodicityViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                                 const ui::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    // Tested before the section, so a registered transaction blocks the custom row as well as the
    // standard ones.
    if (auto transaction = transaction_.lock(); transaction && transaction->isRegistered()) {
        return;
    }
    if (path.section == 1) {
        performSegueWithIdentifier(kCustomSegue, self<PeriodicityViewController>());
        return;
    }
    auto rule = periodicity();
    if (!rule || path.row < 0 || size_t(path.row) >= periodicityArray_.size()) {
        return;
    }
    // Type, count and flag are written before the handler runs, so the opener reads finished
    // values. A pick after every 3 weeks, for example, takes the count from 3 to 1.
    rule->setPeriodicityType(
        Periodicity::convertStringToPeriodicityType(periodicityArray_[size_t(path.row)]));
    rule->setCount(1);
    rule->setIsCustom(false);
    if (returnHandler_) {
        // A copy is called so that the function object stays alive even if the handler sets
        // another one on this screen.
        auto handler = returnHandler_;
        handler();
    }
    if (auto navigation = navigationController()) {
        navigation->popViewControllerAnimated(true);
    }
    table.reloadData();
}

void PeriodicityViewController::prepareForSegue(ui::StoryboardSegue& segue,
                                                const std::shared_ptr<ui::Object>& sender) {
    BaseScreen::prepareForSegue(segue, sender);
    auto custom =
        std::dynamic_pointer_cast<CustomPeriodicityViewController>(segue.destinationViewController());
    if (segue.identifier() != kCustomSegue || !custom) {
        return;
    }
    custom->setPeriodicity(periodicity());
    const bool forBudget = planItem_.lock() != nullptr;
    custom->setForBudget(forBudget);
    // The weak reference lets the list go away while the custom screen still holds the handler; a
    // later call then does nothing.
    std::weak_ptr<PeriodicityViewController> weak = self<PeriodicityViewController>();
    custom->setReturnPeriodicityHandler([weak, forBudget](const std::shared_ptr<Periodicity>&) {
        auto list = weak.lock();
        if (!list) {
            return;
        }
        if (auto table = list->tableView()) {
            table->reloadData();
        }
        list->isCustom_ = true;
        // The opener is told at once only for a plan line; for a transaction returnHandler_ isn't
        // called here.
        if (forBudget && list->returnHandler_) {
            auto handler = list->returnHandler_;
            handler();
        }
    });
}

}  // namespace orv
