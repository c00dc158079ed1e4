/*
 * Runs the form that adds or edits a budget: a category's name, icon and rollover flag, and its
 * plan's amount, dates, currency and periodicity. setBudgetInfo makes an editing copy of the
 * category but redraws nothing, so it has to come before updateUI, which fetches the plan item for
 * the shown period and builds the rows from it. Row handlers write straight into that copy and the
 * plan item, while the typed name stays in its field until saving. saveBudget stores a changed
 * category first and the plan after it; closeButtonTap then ends the screen once.
 */
#include "app/features/budget/BudgetEditViewController.h"

#include <algorithm>
#include <mutex>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/journal/WriteOptions.h"
#include "app/domain/ledger/budgets/BudgetPeriod.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/budgets/PlanItemLogic.h"
#include "app/core/model/BudgetInfo.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Currency.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/PlanItem.h"
#include "app/features/lists/guides/CurrencyScreensHooks.h"
#include "app/features/lists/guides/DecimalTextFieldCell.h"
#include "app/features/lists/guides/ReferenceListPickers.h"
#include "app/core/storage/BaseProvider.h"
#include "app/kit/uikit/cells/ButtonCell.h"
#include "app/kit/uikit/cells/CellLayouts.h"
#include "app/kit/uikit/cells/CustomTableView.h"
#include "app/kit/uikit/cells/SwitchCell.h"
#include "app/kit/uikit/cells/TextFieldCell.h"
#include "app/kit/uikit/cells/TitleTextCell.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/pickers/CustomDatePeriodView.h"
#include "app/kit/uikit/pickers/DatePickerCell.h"
#include "app/kit/uikit/views/RoundCornerClipView.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "platform/foundation/CharacterSet.h"
#include "platform/graphics/Image.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Environment.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableViewCell.h"

namespace orv {

namespace {

// The table starts at this height and takes the rest of the screen: at the 667 point design height
// that leaves 577.
constexpr double kEditHeaderHeight = 90;
// Half of this is the corner radius set in updateUI, 30, which turns the square background into a
// circle.
constexpr double kIconSide = 60;
constexpr double kLeading = 15;
constexpr double kFieldHeight = 44;
constexpr double kFieldInset = 10;
constexpr double kNameCornerRadius = 8;
// Close to zero but still positive, so the section header takes no visible space.
constexpr double kOtherHeaderHeight = 0.01;

// A function-local static is built on first use and its construction is thread-safe, so hooks can
// be installed from another static initialiser without depending on the order of those
// initialisers.
std::mutex& hooksMutex() {
    static std::mutex mutex;
    return mutex;
}

// Returns a bare reference, so the caller must hold hooksMutex for as long as it uses the result.
// Both callers below do.
BudgetEditHooks& storedHooks() {
    static BudgetEditHooks hooks;
    return hooks;
}

// Cuts blanks and line breaks at the two ends: "  Food \n" becomes "Food". A text made of blanks
// becomes empty, which canSave refuses.
std::string trimmedText(const std::string& text) {
    return fnd::CharacterSet::whitespaceAndNewlineCharacterSet().trimming(text);
}

std::shared_ptr<BaseProvider> openProvider() {
    return ModelEnvironment::shared()->openProfileProvider();
}

}  // namespace

// Hands out a copy made under the lock. The caller can then run a hook without holding the mutex,
// and a hook that calls setCurrent itself does not deadlock.
BudgetEditHooks BudgetEditHooks::current() {
    std::lock_guard<std::mutex> lock(hooksMutex());
    return storedHooks();
}

// Replaces the whole set at once. A form reads makeAmountRow while its view loads and
// makePeriodicityScreen at every opening of that list, so a later change reaches the list of an
// open form but not its amount row.
void BudgetEditHooks::setCurrent(BudgetEditHooks hooks) {
    std::lock_guard<std::mutex> lock(hooksMutex());
    storedHooks() = std::move(hooks);
}

// The round icon on the left with its tap area, the rounded name field beside it, the form
// under both.
struct BudgetEditLayout {
    // Builds the tree at a design size of 375 by 667. The header and the table follow the real
    // size through autoresizing masks, while the views inside the header are placed by
    // constraints.
    static ui::Layouts::TopLevelObjects build(ui::LayoutContext& context) {
        namespace resize = ui::Autoresizing;
        auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
        auto header = context.make<ui::View>(fnd::Rect(0, 0, 375, kEditHeaderHeight));
        header->setAutoresizingMask(resize::FlexibleWidth);
        root->addSubview(header);

        // Here and below a view joins the tree before its constraints are activated, because a
        // constraint between two views needs a common ancestor.
        auto iconBackground = context.make<RoundCornerClipView>();
        CellLayouts::addConstrained(*header, iconBackground);
        CellLayouts::activate(iconBackground->widthAnchor().constraintEqualToConstant(kIconSide));
        CellLayouts::activate(iconBackground->heightAnchor().constraintEqualToConstant(kIconSide));
        CellLayouts::activate(iconBackground->leadingAnchor().constraintEqualToAnchor(
            header->leadingAnchor(), kLeading));
        CellLayouts::activate(
            iconBackground->centerYAnchor().constraintEqualToAnchor(header->centerYAnchor()));

        auto image = context.make<ui::ImageView>();
        image->setContentMode(ui::ContentMode::ScaleAspectFit);
        CellLayouts::addConstrained(*iconBackground, image);
        // 60 - 16 = 44 points, which leaves a margin of 8 on each side of the circle. The height
        // follows the width, so the image area stays square.
        CellLayouts::activate(image->widthAnchor().constraintEqualToConstant(kIconSide - 16));
        CellLayouts::activate(image->heightAnchor().constraintEqualToAnchor(image->widthAnchor()));
        CellLayouts::activate(
            image->centerXAnchor().constraintEqualToAnchor(iconBackground->centerXAnchor()));
        CellLayouts::activate(
            image->centerYAnchor().constraintEqualToAnchor(iconBackground->centerYAnchor()));

        // Added to the header after the icon and pinned to its four edges, so the button lies on
        // top and takes the touches for the whole circle.
        auto button = context.make<ui::Button>();
        button->setAccessibilityIdentifier("budget.edit.image");
        CellLayouts::addConstrained(*header, button);
        for (auto constraint :
             {button->leadingAnchor().constraintEqualToAnchor(iconBackground->leadingAnchor()),
              button->trailingAnchor().constraintEqualToAnchor(iconBackground->trailingAnchor()),
              button->topAnchor().constraintEqualToAnchor(iconBackground->topAnchor()),
              button->bottomAnchor().constraintEqualToAnchor(iconBackground->bottomAnchor())}) {
            CellLayouts::activate(constraint);
        }

        auto nameBackground = context.make<RoundCornerClipView>();
        CellLayouts::addConstrained(*header, nameBackground);
        CellLayouts::activate(nameBackground->leadingAnchor().constraintEqualToAnchor(
            iconBackground->trailingAnchor(), kLeading));
        // Written from the header's edge to the background's, so the positive constant keeps the
        // background inside. At a width of 375 it runs from 15 + 60 + 15 = 90 to 375 - 15 = 360,
        // which is 270 points.
        CellLayouts::activate(header->trailingAnchor().constraintEqualToAnchor(
            nameBackground->trailingAnchor(), kLeading));
        CellLayouts::activate(
            nameBackground->centerYAnchor().constraintEqualToAnchor(header->centerYAnchor()));
        CellLayouts::activate(
            nameBackground->heightAnchor().constraintEqualToConstant(kFieldHeight));

        // The field is a sibling of its background, not a child, and is drawn above it because it
        // is added later. With insets of 10 in front and 5 behind, a 270 point background leaves
        // 255 points for the text.
        auto field = context.make<ui::TextField>();
        field->setAccessibilityIdentifier("budget.edit.name");
        CellLayouts::addConstrained(*header, field);
        CellLayouts::activate(field->leadingAnchor().constraintEqualToAnchor(
            nameBackground->leadingAnchor(), kFieldInset));
        CellLayouts::activate(nameBackground->trailingAnchor().constraintEqualToAnchor(
            field->trailingAnchor(), kFieldInset / 2));
        CellLayouts::activate(
            field->centerYAnchor().constraintEqualToAnchor(nameBackground->centerYAnchor()));
        CellLayouts::activate(field->heightAnchor().constraintEqualToConstant(kFieldHeight));

        auto table = context.make<CustomTableView>(
            fnd::Rect(0, kEditHeaderHeight, 375, 667 - kEditHeaderHeight));
        table->setAutoresizingMask(resize::FlexibleWidth | resize::FlexibleHeight);
        table->setAccessibilityIdentifier("budget.edit.table");
        root->addSubview(table);

        // The outlets are filled only when the owner is this controller. With another owner the
        // views are still returned, just not linked, and the controller's methods check each
        // outlet for null before using it.
        if (auto owner = context.ownerAs<BudgetEditViewController>()) {
            owner->imageViewPlaceholder_ = iconBackground;
            owner->imageView_ = image;
            owner->imageButton_ = button;
            owner->nameRoundPlaceholderView_ = nameBackground;
            owner->nameTextField_ = field;
            owner->tableView_ = table;
        }
        return {root};
    }
};

// Ties the builder to the class name, so it has to run before the layout is asked for by that
// name.
void BudgetEditViewController::registerLayout() {
    ui::Layouts::add(kClassName, &BudgetEditLayout::build);
}

BudgetEditViewController::~BudgetEditViewController() = default;

// MARK: - configuration

void BudgetEditViewController::setBudgetInfo(std::shared_ptr<BudgetInfo> budget) {
    budgetInfo_ = std::move(budget);
    // The old plan item belongs to the previous budget. Clearing it makes changePlanItem start
    // from nothing instead of carrying that item over to the new category.
    planItem_.reset();
    category_ = budgetInfo_ ? budgetInfo_->category() : nullptr;
    // The form edits a copy, so leaving without saving keeps the stored category as it was.
    // Without a category a new one is created, and later code can still read a flow type and
    // rollover flag from it.
    categoryEditing_ = category_ ? category_->copyCategory() : Categories::create();
    auto plans = planItemLogic();
    // Decides whether firstSectionEditArray offers the delete row. A budget without a category
    // gets false without asking the plan logic.
    existPlanItems_ = plans && category_ && plans->plannedEver(categoryEditing_);
}

// The logic object is cached through a weak pointer, so this screen does not keep it alive. Once
// it has expired, the next call fetches it from the profile provider again. The result is null
// when no provider opens, so callers have to check it.
std::shared_ptr<CategoryLogic> BudgetEditViewController::categoryLogic() {
    auto logic = categoryLogic_.lock();
    if (!logic) {
        auto provider = openProvider();
        logic = provider ? provider->getLogic<CategoryLogic>() : nullptr;
        categoryLogic_ = logic;
    }
    return logic;
}

// Works like categoryLogic, with its own weak cache. Keep the returned shared pointer in a local
// while using it, since the cache alone does not hold the object.
std::shared_ptr<PlanItemLogic> BudgetEditViewController::planItemLogic() {
    auto logic = planItemLogic_.lock();
    if (!logic) {
        auto provider = openProvider();
        logic = provider ? provider->getLogic<PlanItemLogic>() : nullptr;
        planItemLogic_ = logic;
    }
    return logic;
}

// MARK: - life cycle

void BudgetEditViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    // With the back swipe off, the screen is not left past closeButtonTap, which is where
    // closeHandler_ gets called.
    UIViewControllerOrvane::setCanPopBySwipe(*this, false);
    UIViewControllerOrvane::addThemeTarget(*this);
    if (ui::Environment::current().isPad()) {
        setPreferredContentSize({kPadPreferredWidth, kPadPreferredHeight});
    }
    setTitle(localizedText("InOutcomePageTitle"));
    cancelButton_ = ui::BarButtonItem::itemWithTitle(localizedText("CancelButtonTitle"),
                                                     ui::BarButtonItemStyle::Plain);
    cancelButton_->setAccessibilityIdentifier("budget.edit.cancel");
    // Handlers that capture a bare this are registered through connections_, while the callbacks
    // given to the pushed currency and icon lists hold a weak pointer instead. A new handler
    // should follow one of these two ways, since it may be called after the form is gone.
    cancelButton_->setAction(
        connections_.guarded([this](ui::BarButtonItem&) { cancelButtonTap(); }));
    saveButton_ = ui::BarButtonItem::itemWithTitle(localizedText("SaveButtonTitle"),
                                                   ui::BarButtonItemStyle::Done);
    saveButton_->setAccessibilityIdentifier("budget.edit.save");
    saveButton_->setAction(connections_.guarded([this](ui::BarButtonItem&) { saveButtonTap(); }));
    navigationItem()->setLeftBarButtonItem(cancelButton_);
    navigationItem()->setRightBarButtonItem(saveButton_);
    if (auto field = nameTextField()) {
        field->setDelegate(self<BudgetEditViewController>());
        // This notification is posted for other text fields too, the amount field among them, so
        // the sender is compared with the name field. The field is captured weakly so that the
        // observer does not keep it alive.
        connections_.observe(ui::kTextFieldTextDidChangeNotification,
                             [this, weakField = std::weak_ptr<ui::TextField>(field)](
                                 const fnd::Notification& notification) {
                                 auto shown = weakField.lock();
                                 if (shown && notification.object.get() == shown.get()) {
                                     updateSaveButton();
                                 }
                             });
    }
    if (auto button = imageButton()) {
        connections_.onAction(*button, ui::ControlEvent::TouchUpInside,
                              [this] { imageButtonTap(); });
    }
    auto table = tableView();
    if (table) {
        UITableViewOVReusableCell::removeKeyboardObserver(*table);
        table->setRowHeight(UITableViewOVReusableCell::defaultRowHeight());
        table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
        table->setKeyboardDismissMode(ui::ScrollViewKeyboardDismissMode::OnDrag);
        // Cells are registered under the same identifiers that the row array uses. The amount row
        // is not among them: one instance is kept in amountRow_ and shown again at each reload.
        table->registerCellLayout(ButtonCell::kClassName, kDeleteCell);
        table->registerCellLayout(TitleTextCell::kClassName, kCurrencyCell);
        table->registerCellLayout(SwitchCell::kClassName, kRolloverCell);
        table->registerCellLayout(CustomDatePeriodCell::kClassName, kDatePeriodCell);
        table->registerCellLayout(DatePickerCell::kClassName, kDatePickerCell);
        // Gives the table an empty row array before the data source is attached, so a question
        // asked before updateUI finds no sections.
        UITableViewOVReusableCell::setCellArray(*table, {});
        if (auto make = BudgetEditHooks::current().makeAmountRow) {
            amountRow_ = make(*table);
        }
        // Reached when no hook is installed and also when the hook returns null, so a hook may
        // decline and leave the standard cell in place.
        if (!amountRow_) {
            amountRow_ =
                ui::Layouts::firstOfClass<DecimalTextFieldCell>(DecimalTextFieldCell::kClassName);
        }
        table->setDataSource(self<BudgetEditViewController>());
        table->setDelegate(self<BudgetEditViewController>());
    }
    // Needs amountRow_ in place, because the rebuild inside fills that row with the plan's title
    // and sum.
    updateUI();
    needsActivateAmountField_ = true;
}

// Puts the cursor in the amount when the form first appears. The flag is cleared before the cell
// is looked at, so coming back from the currency or icon list does not open the keyboard again. A
// hook's row that is not a TextFieldCell gets no focus.
void BudgetEditViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    if (!needsActivateAmountField_) {
        return;
    }
    needsActivateAmountField_ = false;
    auto cell = amountRow_ ? amountRow_->rowCell() : nullptr;
    if (auto text = std::dynamic_pointer_cast<TextFieldCell>(cell)) {
        if (auto field = text->textField()) {
            field->becomeFirstResponder();
        }
    }
}

void BudgetEditViewController::viewDidLayoutSubviews() {
    ViewController::viewDidLayoutSubviews();
    auto image = imageView();
    // The image view has its real size only after layout, so the icon is drawn again when the
    // shorter side changes. A pass that finds the same 44 points as before does nothing, which
    // spares the drawing on repeated layouts.
    const double side = image ? std::min(image->bounds().width(), image->bounds().height()) : 0;
    if (side != imageSide_) {
        imageSide_ = side;
        updateImage();
    }
}

void BudgetEditViewController::applyTheme() {
    ViewController::applyTheme();
    // A theme can be applied before the view exists. updateUI then has nothing to fill and is left
    // to viewDidLoad.
    if (isViewLoaded()) {
        updateUI();
    }
    if (auto field = nameTextField()) {
        // The name lies on the period bar's opaque band (updateUI): black or white on it.
        const auto tint = UIColorOrvane::tintColor();
        // Without a theme tint the text is black and the field's own tint is cleared, so the
        // cursor goes back to the inherited colour.
        const cg::Color text = tint ? UIColorOrvane::dateRangeTextColor() : cg::Color::black();
        field->setTextColor(text);
        field->setTintColor(tint ? std::optional(text) : std::nullopt);
    }
    if (auto table = tableView()) {
        UITableViewOVReusableCell::applyTheme(*table);
    }
}

void BudgetEditViewController::updateUI() {
    const auto placeholder = UIColorOrvane::placeholderColor();
    if (auto name = nameRoundPlaceholderView()) {
        name->setFillColor(UIColorOrvane::textBandColor());
        name->setCornerRadius(kNameCornerRadius);
    }
    if (auto icon = imageViewPlaceholder()) {
        icon->setFillColor(placeholder);
        icon->setCornerRadius(kIconSide / 2);
    }
    updateImage();
    if (auto image = imageView()) {
        image->setTintColor(UIColorOrvane::tintColor());
    }
    if (auto field = nameTextField()) {
        field->setText(category_ ? category_->name() : std::string());
        field->setPlaceholder(localizedText("GuideNameTitle"));
        if (ui::Environment::current().isRightToLeft()) {
            field->setTextAlignment(fnd::TextAlignment::Right);
        }
    }
    // Replaces the general title that viewDidLoad has set.
    if (addBudgetMode_) {
        setTitle(localizedText("AddButtonTitle"));
    }
    // The order of these three calls matters. The rows read planItem_, so the plan is fetched
    // before the table is rebuilt, and the Save button comes last because canSave looks at the
    // name field and the plan's dates.
    changePlanItem();
    configureTableViewDataSource(false);
    updateSaveButton();
}

void BudgetEditViewController::updateImage() {
    auto image = imageView();
    if (!image || !categoryEditing_) {
        return;
    }
    // Before the first layout the side may be 0. No sized picture is requested then, and the
    // default icon stands in until viewDidLayoutSubviews calls again with a real size.
    const double side = std::min(image->bounds().width(), image->bounds().height());
    cg::ImagePtr picture = side > 0 ? categoryEditing_->arcImageForSize({side, side}) : nullptr;
    if (!picture) {
        // The fallback depends on the flow type: income has its own default icon, and every other
        // type gets the outgoing one.
        picture = categoryEditing_->flowType() == Categories::kIncome
                      ? UIImageOrvane::defaultCategoryImageIn()
                      : UIImageOrvane::defaultCategoryImageOut();
    }
    image->setImage(picture);
}

// MARK: - the plan

void BudgetEditViewController::changePlanItem() {
    // Hands the current plan item to the plan logic and keeps whatever comes back. If there is no
    // logic, period or start date, the item stays as it is.
    auto plans = planItemLogic();
    auto shown = period();
    if (!plans || !shown || !shown->startDate()) {
        return;
    }
    const auto end = shown->endDate();
    // A period without an end is passed as a range that starts and ends on the same date: a start
    // of 1 March alone goes in as 1 March to 1 March.
    planItem_ = plans->budgetEditChangePlanItem(planItem_, categoryEditing_, *shown->startDate(),
                                                end ? *end : *shown->startDate());
}

// A plan without a periodicity is converted as type 0. Together with calendarLength this gives
// showDatePicker the step for a first end date.
uint64_t BudgetEditViewController::calendarUnit() const {
    auto rule = planItem_ ? planItem_->periodicity() : nullptr;
    return Periodicity::convertPeriodicityType(rule ? rule->periodicityType() : 0);
}

// Falls back to 1, so a plan without a rule still counts one whole unit and not zero.
int64_t BudgetEditViewController::calendarLength() const {
    auto rule = planItem_ ? planItem_->periodicity() : nullptr;
    return rule ? rule->convertCount() : 1;
}

// A missing field counts as an empty name, which canSave refuses.
std::string BudgetEditViewController::trimmedName() const {
    auto field = nameTextField();
    return trimmedText(field ? field->text() : std::string());
}

// Asks for a name and for dates in order; an open end is fine. The first day is taken back to its
// start before comparing, so a one-day plan passes whatever its clock times: a begin of 10 May
// 14:00 with an end of 10 May 08:00 is accepted, an end of 9 May 23:59 is not. A missing plan item
// passes here and is caught in saveBudget.
bool BudgetEditViewController::canSave() const {
    if (trimmedName().empty()) {
        return false;
    }
    // An end before the first day would leave the plan's days inverted: the overlap
    // resolution would then cut the stored plan around an empty range.
    if (planItem_ && planItem_->beginDate() && planItem_->endDate() &&
        *planItem_->endDate() < OVDateBounds::startOfGlobalDay(*planItem_->beginDate())) {
        return false;
    }
    return true;
}

// Has to be called after each change to something canSave reads, that is the name or either date.
// The button does not exist before viewDidLoad, hence the check.
void BudgetEditViewController::updateSaveButton() {
    if (saveButton_) {
        saveButton_->setEnabled(canSave());
    }
}

// MARK: - the form

std::vector<std::string> BudgetEditViewController::firstSectionEditArray() const {
    // The order here is the order on screen. The date picker is not listed, because showDatePicker
    // inserts it under the date row and a rebuild drops it.
    std::vector<std::string> rows = {kPlanSumCell, kDatePeriodCell, kCurrencyCell, kRolloverCell};
    if (existPlanItems_) {
        rows.emplace_back(kDeleteCell);
    }
    return rows;
}

void BudgetEditViewController::configureTableViewDataSource(bool /*animated*/) {
    auto table = tableView();
    if (!table) {
        return;
    }
    // A rebuild drops the picker row: its path names nothing any more.
    pickerIndexPath_.reset();
    // Cleared together with the path. A flag left on would mark a date as focused with no picker
    // under it.
    showPickerStartDate_ = false;
    showPickerEndDate_ = false;
    UITableViewOVReusableCell::setCellArray(*table, {firstSectionEditArray()});
    // The amount cell is kept between reloads instead of being set up by the data source, so it is
    // filled here before the table shows it.
    configurePlanSumRow();
    table->reloadData();
}

// Looks the row up by identifier at the time of the call, so an inserted picker row that shifts
// the others does no harm. A row that is not in the table is skipped.
void BudgetEditViewController::reloadRow(const char* identifier) {
    auto table = tableView();
    if (!table) {
        return;
    }
    if (auto path = UITableViewOVReusableCell::indexPathForIdentifier(*table, identifier)) {
        table->reloadRowsAtIndexPaths({*path}, ui::TableViewRowAnimation::None);
    }
}

// Copies the plan into the amount row and sets its handlers again. It runs at every rebuild and
// after a periodicity change, so it must stay harmless when repeated.
void BudgetEditViewController::configurePlanSumRow() {
    if (!amountRow_) {
        return;
    }
    auto rule = planItem_ ? planItem_->periodicity() : nullptr;
    amountRow_->setRowTitle(rule ? rule->description() : std::string());
    amountRow_->setDecimalPlaces(2);
    amountRow_->setValue(planItem_ ? planItem_->sum() : 0);
    amountRow_->setDisableKeyboard(false);
    amountRow_->setContainerForKeyboardView(view());
    auto cell = amountRow_->rowCell();
    // A row supplied by a hook may hold another kind of cell. The field is null then, and the cell
    // itself takes the identifier.
    auto textCell = std::dynamic_pointer_cast<TextFieldCell>(cell);
    auto field = textCell ? textCell->textField() : nullptr;
    if (field) {
        textCell->setAccessibilityIdentifier("budget.edit.row.amount");
        field->setAccessibilityIdentifier("budget.edit.amount");
        field->setTextAlignment(fnd::TextAlignment::Right);
        // The first key replaces the shown amount.
        field->setClearsOnBeginEditing(true);
    } else if (cell) {
        cell->setAccessibilityIdentifier("budget.edit.amount");
    }
    // The row stores the handlers below, so a strong pointer to the row or its field inside them
    // would form a cycle. With no text field the weak pointer is empty: each value is stored as it
    // comes, and the close handler does nothing.
    std::weak_ptr<ui::TextField> weakField = field;
    amountRow_->setReturnDoubleHandler(connections_.guarded([this, weakField](double value) {
        // A field emptied for typing keeps the amount until something is typed.
        if (auto shown = weakField.lock(); shown && shown->text().empty()) {
            return;
        }
        // When the plan logic supplied no item, the first typed amount creates one, because
        // saveBudget refuses to run without it.
        if (!planItem_) {
            planItem_ = PlanItem::create();
        }
        planItem_->setSum(value);
    }));
    std::weak_ptr<CurrencyRateRow> weakRow = amountRow_;
    // Puts the amount back when editing ends on an empty field. With a sum of 250, tapping the
    // field clears it; the handler above ignores the empty text, and closing without typing shows
    // 250 again.
    amountRow_->setReturnCloseHandler(connections_.guarded([this, weakRow, weakField] {
        auto shown = weakField.lock();
        auto row = weakRow.lock();
        if (row && shown && shown->text().empty()) {
            row->setValue(planItem_ ? planItem_->sum() : 0);
        }
    }));
}

void BudgetEditViewController::configureDatePeriodCell(CustomDatePeriodCell& cell) {
    cell.setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell.setAccessibilityIdentifier("budget.edit.dates");
    // Its fields and clear button take their names from the row when it lays out.
    cell.setNeedsLayout();
    auto dates = cell.customDatePeriod();
    if (!dates) {
        return;
    }
    // The plan keeps its dates in global time and the row shows local time, the reverse of the
    // conversion in pickDate. A missing date is passed on as empty, so a reused cell does not keep
    // showing an old one.
    auto begin = planItem_ ? planItem_->beginDate() : std::nullopt;
    auto end = planItem_ ? planItem_->endDate() : std::nullopt;
    dates->setStartDate(begin ? std::optional<fnd::Date>(OVDateBounds::toLocalTime(*begin))
                              : std::nullopt);
    dates->setEndDate(end ? std::optional<fnd::Date>(OVDateBounds::toLocalTime(*end))
                          : std::nullopt);
    dates->setShowClearEndButtonIfNeed(true);
    dates->setStartDateFocused(showPickerStartDate_, showPickerEndDate_);
    dates->setShowDatePickerAction(
        connections_.guarded([this](bool start) { showDatePicker(start); }));
    dates->setHideDatePickerAction(connections_.guarded([this] { hideDatePicker(); }));
    dates->setClearEndDate(connections_.guarded([this] { clearEndDate(); }));
}

void BudgetEditViewController::configureDatePickerCell(DatePickerCell& cell) {
    cell.setAccessibilityIdentifier("budget.edit.datePicker");
    cell.setNeedsLayout();
    // At most one of the two flags is on, and it names the date being edited. If that date is
    // missing, the picker opens on today.
    std::optional<fnd::Date> shown;
    if (showPickerStartDate_ && planItem_ && planItem_->beginDate()) {
        shown = OVDateBounds::toLocalTime(*planItem_->beginDate());
    } else if (showPickerEndDate_ && planItem_ && planItem_->endDate()) {
        shown = OVDateBounds::toLocalTime(*planItem_->endDate());
    }
    cell.setDatePickerMode(DatePickerCell::kModeDate, shown.value_or(OVDateBounds::today()));
    // The end cannot be picked before the first day.
    if (showPickerEndDate_ && planItem_ && planItem_->beginDate()) {
        // The limit is the start of the first day, so the end may fall on that same day: a plan
        // beginning on 10 May can end on 10 May.
        cell.setMinimumDate(
            OVDateBounds::startOfDay(OVDateBounds::toLocalTime(*planItem_->beginDate())));
    } else {
        // The cell is reused, so a limit set while the end was edited has to be removed before the
        // first day is picked.
        cell.setMinimumDate(std::nullopt);
    }
    cell.setReturnHandler(connections_.guarded([this](const fnd::Date& day) { pickDate(day); }));
}

// Writes the picked day into the date whose flag is on. With neither flag on the plan stays
// unchanged, and without a plan item the pick is ignored.
void BudgetEditViewController::pickDate(fnd::Date localDay) {
    if (!planItem_) {
        return;
    }
    if (showPickerStartDate_) {
        // The day's edge is taken in local time and converted afterwards; the other way round
        // could land on a neighbouring day. A first day moved past the end is accepted here, and
        // canSave keeps Save off until the dates are in order again.
        planItem_->setBeginDate(OVDateBounds::toGlobalTime(OVDateBounds::startOfDay(localDay)));
    } else if (showPickerEndDate_) {
        // The end is the close of the picked day, so both outer days count in full: picking 1 May
        // and 3 May gives three days.
        planItem_->setEndDate(OVDateBounds::toGlobalTime(OVDateBounds::endOfDay(localDay)));
    }
    // Reloads the date row alone. The picker row stays untouched, so the user can go on turning
    // it.
    reloadRow(kDatePeriodCell);
    updateSaveButton();
}

// An open end cannot come before the first day, so clearing it may turn Save on again.
void BudgetEditViewController::clearEndDate() {
    if (planItem_) {
        planItem_->setEndDate(std::nullopt);
    }
    updateSaveButton();
}

void BudgetEditViewController::showDatePicker(bool start) {
    auto table = tableView();
    if (!table) {
        return;
    }
    // The keyboard and the picker would compete for the same space, so editing ends first. The
    // amount row is told separately, since a hook's row need not be a text field.
    table->endEditing(true);
    if (amountRow_) {
        amountRow_->resignRow();
    }
    showPickerStartDate_ = start;
    showPickerEndDate_ = !start;
    // The end is written into the plan as soon as the picker opens, not when a day is picked.
    // Closing the picker keeps it, and clearEndDate takes it away again.
    if (!start && planItem_ && !planItem_->endDate()) {
        // An open plan first ends with its first repetition.
        const fnd::Date from = planItem_->beginDate()
                                   ? OVDateBounds::toLocalTime(*planItem_->beginDate())
                                   : OVDateBounds::today();
        const fnd::Date last =
            OVDateBounds::endPeriodDate(from, calendarUnit(), calendarLength(), std::nullopt);
        planItem_->setEndDate(OVDateBounds::toGlobalTime(OVDateBounds::endOfDay(last)));
    }
    // A path left from before a rebuild may name another row now: that row stays.
    if (pickerIndexPath_ &&
        UITableViewOVReusableCell::cellIdentifierForIndexPath(*table, *pickerIndexPath_) !=
            std::optional<std::string>(kDatePickerCell)) {
        pickerIndexPath_.reset();
    }
    const auto dateRow = UITableViewOVReusableCell::indexPathForIdentifier(*table, kDatePeriodCell);
    if (!dateRow) {
        return;
    }
    // The path is kept because hideDatePicker removes the row by it, and the cell code reads it to
    // decide on the date row's separator.
    pickerIndexPath_ =
        UITableViewOVReusableCell::showCellWithIdentifier(*table, kDatePickerCell, dateRow);
    // The cell can be null when the row is scrolled out of view. The line between the date row and
    // the picker is removed so that the two read as one block.
    if (auto dateCell = table->cellForRowAtIndexPath(*dateRow)) {
        UITableViewCellExtensions::removeCenterBottomSeparator(*dateCell);
    }
    // The focus marks (and an end set above) show at once.
    table->reloadRowsAtIndexPaths({*dateRow}, ui::TableViewRowAnimation::None);
    if (pickerIndexPath_) {
        table->scrollToRowAtIndexPath(*pickerIndexPath_, ui::TableViewScrollPosition::Bottom, true);
    }
    // The end set above may have changed what canSave answers.
    updateSaveButton();
}

void BudgetEditViewController::hideDatePicker() {
    auto table = tableView();
    // The flags go off even when there is no table or no picker, so a later reload cannot show a
    // focused date.
    showPickerStartDate_ = false;
    showPickerEndDate_ = false;
    if (!table || !pickerIndexPath_) {
        pickerIndexPath_.reset();
        return;
    }
    // Deletes only if the path still names the picker. After other changes to the rows it could
    // point at a normal row, which must stay.
    if (UITableViewOVReusableCell::cellIdentifierForIndexPath(*table, *pickerIndexPath_) ==
        std::optional<std::string>(kDatePickerCell)) {
        UITableViewOVReusableCell::deleteCellIdentifierAtIndexPath(*table, pickerIndexPath_,
                                                                   ui::TableViewRowAnimation::Fade);
    }
    // Has to come before the reload below: the cell code treats a set path as an open picker and
    // would leave out the date row's separator.
    pickerIndexPath_.reset();
    reloadRow(kDatePeriodCell);
}

// MARK: - table

int64_t BudgetEditViewController::numberOfSectionsInTableView(ui::TableView& table) {
    // Sections and rows are counted from the array stored with the table, the same one that gains
    // and loses the picker row, so counts and inserted rows agree.
    return static_cast<int64_t>(UITableViewOVReusableCell::cellArray(table).size());
}

int64_t BudgetEditViewController::tableViewNumberOfRowsInSection(ui::TableView& table,
                                                                 int64_t section) {
    const auto& cells = UITableViewOVReusableCell::cellArray(table);
    // A section outside the array, negative or too large, has no rows. The sign is checked before
    // the cast, which would turn -1 into a huge index.
    return section >= 0 && static_cast<size_t>(section) < cells.size()
               ? static_cast<int64_t>(cells[static_cast<size_t>(section)].size())
               : 0;
}

ui::TableViewCellPtr BudgetEditViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
    // A path with no identifier becomes an empty string, matches none of the branches and ends in
    // the fallback cell at the bottom.
    const auto identifier =
        UITableViewOVReusableCell::cellIdentifierForIndexPath(table, path).value_or("");
    const auto tint = UIColorOrvane::tintColor();
    ui::TableViewCellPtr shown;
    if (identifier == kPlanSumCell) {
        // The one kept cell is returned instead of a reused one, so the handlers set in
        // configurePlanSumRow stay with the row.
        shown = amountRow_ ? amountRow_->rowCell() : nullptr;
        if (shown) {
            shown->setBackgroundColor(cg::Color::clear());
        }
    } else if (identifier == kDatePeriodCell) {
        auto cell = std::dynamic_pointer_cast<CustomDatePeriodCell>(
            table.dequeueReusableCellWithIdentifier(kDatePeriodCell, path));
        if (cell) {
            configureDatePeriodCell(*cell);
        }
        shown = cell;
    } else if (identifier == kDatePickerCell) {
        auto cell = std::dynamic_pointer_cast<DatePickerCell>(
            table.dequeueReusableCellWithIdentifier(kDatePickerCell, path));
        if (cell) {
            configureDatePickerCell(*cell);
        }
        shown = cell;
    } else if (identifier == kCurrencyCell) {
        auto cell = std::dynamic_pointer_cast<TitleTextCell>(
            table.dequeueReusableCellWithIdentifier(kCurrencyCell, path));
        if (cell) {
            cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
            if (auto title = cell->titleLabel()) {
                title->setText(localizedText("OneCurrency"));
                title->setTextColor(tint.value_or(cg::Color::black()));
            }
            cell->setDetailTextColor(UIColorOrvane::budgetLightTextColor());
            // The currency shown is the plan's, not the category's. The category copy takes it
            // over in saveBudget.
            auto currency = planItem_ ? planItem_->currency() : nullptr;
            cell->setDetailText(currency ? currency->key() : std::string());
            cell->setAccessibilityIdentifier("budget.edit.currency");
        }
        shown = cell;
    } else if (identifier == kRolloverCell) {
        auto cell = std::dynamic_pointer_cast<SwitchCell>(
            table.dequeueReusableCellWithIdentifier(kRolloverCell, path));
        if (cell) {
            auto title = cell->titleLabel() ? cell->titleLabel() : cell->textLabel();
            if (title) {
                title->setText(localizedText("Rollover"));
                title->setTextColor(tint.value_or(cg::Color::black()));
            }
            cell->setAccessibilityIdentifier("budget.edit.row.rollover");
            if (auto control = cell->switchControl()) {
                // Read from the editing copy, so a switch turned before a reload keeps its
                // position although nothing is stored yet.
                control->setOn(categoryEditing_ && categoryEditing_->rollover());
                control->setAccessibilityIdentifier("budget.edit.rollover");
            }
            cell->setReturnHandler(connections_.guarded([this](bool on) {
                if (categoryEditing_) {
                    categoryEditing_->setRollover(on);
                }
            }));
        }
        shown = cell;
    } else if (identifier == kDeleteCell) {
        auto cell = std::dynamic_pointer_cast<ButtonCell>(
            table.dequeueReusableCellWithIdentifier(kDeleteCell, path));
        if (cell) {
            cell->setStyle(0);
            if (auto button = cell->button()) {
                button->setTitle(localizedText("DeleteShortButtonTitle"),
                                 ui::ControlStates::Normal);
                button->setAccessibilityIdentifier("budget.edit.delete");
            }
            cell->setSeparatorInset({});
            // The cell stores this handler, so a strong pointer to the cell inside it would keep
            // the cell alive for good.
            std::weak_ptr<ButtonCell> weakCell = cell;
            cell->setButtonTap(connections_.guarded([this, weakCell] {
                if (auto tapped = weakCell.lock()) {
                    deleteButtonTap(*tapped);
                }
            }));
        }
        shown = cell;
    }
    // The table must be given some cell, so an unknown identifier or a failed cast gets an
    // unfilled currency cell rather than null.
    if (!shown) {
        return table.dequeueReusableCellWithIdentifier(kCurrencyCell, path);
    }
    shown->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    // The separator is set one way or the other each time, because a reused cell still carries its
    // earlier state. It is left out on the delete and rollover rows, and on the date row while the
    // picker is open beneath it.
    const bool pickerShown = pickerIndexPath_.has_value();
    if (std::dynamic_pointer_cast<ButtonCell>(shown) || identifier == kRolloverCell ||
        (identifier == kDatePeriodCell && pickerShown)) {
        UITableViewCellExtensions::removeCenterBottomSeparator(*shown);
    } else {
        UITableViewCellExtensions::addCenterBottomSeparator(*shown);
    }
    return shown;
}

std::optional<double> BudgetEditViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
    return UITableViewOVReusableCell::cellIdentifierForIndexPath(table, path) ==
                   std::optional<std::string>(kDatePickerCell)
               ? kPickerHeight
               : kRowHeight;
}

std::optional<double> BudgetEditViewController::tableViewHeightForHeaderInSection(ui::TableView&,
                                                                                  int64_t) {
    return kOtherHeaderHeight;
}

void BudgetEditViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                                const ui::IndexPath& path) {
    table.deselectRowAtIndexPath(path, true);
    // Moves the popover anchor over the tapped row. The row's rectangle is in table coordinates
    // and has to be converted to those of the view.
    if (auto anchor = UIViewControllerOrvane::extras(*this).anchorPopoverView) {
        anchor->setFrame(table.convertRectToView(table.rectForRowAtIndexPath(path), view().get()));
    }
    table.endEditing(true);
    const auto identifier = UITableViewOVReusableCell::cellIdentifierForIndexPath(table, path);
    // Only two rows open a list. The amount row leads to the periodicity, which is also the text
    // configurePlanSumRow uses as its title.
    if (identifier == std::optional<std::string>(kCurrencyCell)) {
        openCurrencyList(false);
    } else if (identifier == std::optional<std::string>(kPlanSumCell)) {
        openPeriodicityList();
    }
}

void BudgetEditViewController::scrollViewWillBeginDragging(ui::ScrollView&) {
    // The table's own drag setting dismisses the system keyboard, so a row that brings another
    // kind of input has to be closed here.
    if (amountRow_) {
        amountRow_->resignRow();
    }
}

bool BudgetEditViewController::textFieldShouldReturn(ui::TextField& field) {
    // Return closes the keyboard and does nothing else; saving is left to the Save button.
    field.resignFirstResponder();
    return true;
}

// MARK: - the lists it opens

void BudgetEditViewController::openCurrencyList(bool /*fromKeyboard*/) {
    // If no currency list is registered, a tap on the row has no effect.
    if (!ControllerRegistry::contains(kCurrencyListControllerIdentifier)) {
        return;
    }
    auto list = ControllerRegistry::instantiate(kCurrencyListControllerIdentifier);
    auto picking = std::dynamic_pointer_cast<CurrencyListPicking>(list);
    auto navigation = navigationController();
    if (!picking || !navigation) {
        return;
    }
    // The list may outlive this form, so its callback holds the form weakly and checks it at each
    // call.
    std::weak_ptr<BudgetEditViewController> weak = self<BudgetEditViewController>();
    picking->setReturnValueHandler([weak](const std::shared_ptr<fnd::Object>& value) {
        auto editor = weak.lock();
        auto currency = std::dynamic_pointer_cast<Currency>(value);
        if (!editor || !currency || !editor->planItem_) {
            return;  // anything but a currency is ignored
        }
        // The choice goes to the plan item alone. Both rows are reloaded because the currency has
        // a row of its own and also concerns the amount.
        editor->planItem_->setCurrency(currency);
        editor->reloadRow(kCurrencyCell);
        editor->reloadRow(kPlanSumCell);
    });
    navigation->pushViewController(list, true);
}

void BudgetEditViewController::openPeriodicityList() {
    // The hook is read at each opening. Without a hook, a plan item or a navigation controller the
    // tap does nothing.
    auto make = BudgetEditHooks::current().makePeriodicityScreen;
    auto navigation = navigationController();
    if (!make || !planItem_ || !navigation) {
        return;
    }
    // The new screen gets the plan item this form holds. The callback carries no values: it reads
    // the title and sum from that item again, so changes have to be in the item before it is
    // called.
    auto list = make(planItem_, connections_.guarded([this] {
        configurePlanSumRow();
        reloadRow(kPlanSumCell);
    }));
    if (list) {
        navigation->pushViewController(list, true);
    }
}

void BudgetEditViewController::prepareForSegue(ui::StoryboardSegue& segue,
                                               const std::shared_ptr<ui::Object>& sender) {
    ViewController::prepareForSegue(segue, sender);
}

void BudgetEditViewController::imageButtonTap() {
    if (!ControllerRegistry::contains(kIconManagerControllerIdentifier)) {
        return;
    }
    auto icons = ControllerRegistry::instantiate(kIconManagerControllerIdentifier);
    auto picking = std::dynamic_pointer_cast<IconManagerPicking>(icons);
    auto navigation = navigationController();
    if (!picking || !navigation) {
        return;
    }
    picking->setPresentViewController(self<BudgetEditViewController>());
    std::weak_ptr<BudgetEditViewController> weak = self<BudgetEditViewController>();
    picking->setPickerAction([weak](const std::string& imageName) {
        auto editor = weak.lock();
        if (!editor || !editor->categoryEditing_) {
            return;
        }
        // Changes the editing copy only; the stored category gets the image when the form is
        // saved.
        editor->categoryEditing_->setImageName(imageName);
        editor->updateImage();
        // On iPad the callback returns to the form itself. On other devices it leaves the
        // navigation stack as it is.
        if (ui::Environment::current().isPad()) {
            if (auto navigation = editor->navigationController()) {
                navigation->popToViewController(editor, true);
            }
        }
    });
    navigation->pushViewController(icons, true);
}

// MARK: - saving and deleting

bool BudgetEditViewController::saveBudget() {
    // Editing ends before anything is read, so handlers that run when a field closes can still
    // update the plan item. Moving these steps below the checks could save an older amount.
    if (auto field = nameTextField()) {
        field->resignFirstResponder();
    }
    if (auto table = tableView()) {
        table->endEditing(true);
    }
    if (amountRow_) {
        amountRow_->resignRow();
    }
    auto categories = categoryLogic();
    auto plans = planItemLogic();
    // canSave is asked again, since ending the editing may have changed the form after the button
    // was last updated. A false result keeps the form open.
    if (!planItem_ || !categoryEditing_ || !plans || !categories || !canSave()) {
        return false;
    }
    const std::string name = trimmedName();
    bool categorySaved = false;
    const auto planCurrency = planItem_->currency();
    const std::string planCurrencyKey = planCurrency ? planCurrency->key() : std::string();
    const auto editingCurrency = categoryEditing_->currency();
    // Name and currency reach the copy only further down, so the entered values are compared with
    // the copy. Image and rollover are written to the copy during editing, so they are compared
    // with the stored category. Currencies are compared by key, and a missing one counts as an
    // empty key. Typing "Food " for "Food" is no change, because the name is trimmed.
    const bool unchanged =
        !addBudgetMode_ && category_ && name == categoryEditing_->name() &&
        (editingCurrency ? editingCurrency->key() : std::string()) == planCurrencyKey &&
        categoryEditing_->imageName() == category_->imageName() &&
        categoryEditing_->rollover() == category_->rollover();
    if (!unchanged) {
        categoryEditing_->setName(name);
        categoryEditing_->setCurrency(planCurrency);
        if (addBudgetMode_) {
            // A new category is hung under its parent before it is saved; an existing one already
            // has its place.
            if (auto parent = categoryEditing_->parentCategory()) {
                parent->addCategory(categoryEditing_);
            }
        }
        WriteOptions options;
        // Goes together with performCategoryLogicAfterSave below: the category is written with
        // perform off, and the plan save is then asked to run the category logic. Change one only
        // with the other.
        options.perform = false;
        const std::shared_ptr<BaseObject> stored =
            addBudgetMode_ ? nullptr : std::static_pointer_cast<BaseObject>(category_);
        if (!categories->saveObject(stored, categoryEditing_, options).ok()) {
            // The plan is not written when its category could not be stored.
            return false;
        }
        categorySaved = true;
    }
    // The plan belongs to the stored category (the editing copy in add mode).
    auto owner = addBudgetMode_ || !category_ ? categoryEditing_ : category_;
    WriteOptions options;
    // Stays false when the category was unchanged, so a change to the amount alone does not ask
    // for the category logic.
    options.performCategoryLogicAfterSave = categorySaved;
    return plans->savePlanItem(planItem_, owner, options);
}

void BudgetEditViewController::saveButtonTap() {
    // A refused or failed save leaves the form open with its entries.
    if (saveBudget()) {
        closeButtonTap(true);
    }
}

// Lists the titles for the delete sheet: three when a later plan exists, otherwise two.
// deleteButtonTap relies on the order, with deletion first and cancel last, and deleteWithChoice
// compares the localized texts, so both have to use the same keys.
std::vector<std::string> BudgetEditViewController::deleteChoices() {
    auto plans = planItemLogic();
    std::vector<std::string> titles;
    if (plans && planItem_ && plans->existPlanItemAfterPlanItem(planItem_)) {
        titles = {localizedText("DeleteAllNextBudget"), localizedText("DeleteOnlyThisBudget")};
    } else {
        titles = {localizedText("DeleteShortButtonTitle")};
    }
    titles.push_back(localizedText("CancelButtonTitle"));
    return titles;
}

void BudgetEditViewController::deleteWithChoice(const std::string& title) {
    auto plans = planItemLogic();
    if (!plans || !planItem_ || !planItem_->beginDate() ||
        title == localizedText("CancelButtonTitle")) {
        return;
    }
    // The plan of the row's days only, else everything from its first day on.
    std::optional<fnd::Date> to;
    // For a plan from 1 to 31 May, "only this" passes 31 May as the limit. The other choices pass
    // none, so later plans go too.
    if (title == localizedText("DeleteOnlyThisBudget")) {
        to = planItem_->endDate();
    }
    // The plans hang on the stored category, so it is preferred over the editing copy.
    auto owner = category_ ? category_ : categoryEditing_;
    if (auto removed = plans->deletePlanForCategory(owner, *planItem_->beginDate(), to);
        !removed.ok()) {
        OV_LOG_ERROR("the plan of a category was not removed: " +
                     removed.error().localizedDescription());
    }
    // Passing false takes the plain dismiss, without the user action that a save sends.
    closeButtonTap(false);
}

void BudgetEditViewController::deleteButtonTap(ButtonCell& cell) {
    auto sheet = ui::AlertController::alertControllerWithTitle(
        std::nullopt, std::nullopt, ui::AlertControllerStyle::ActionSheet);
    const bool pad = ui::Environment::current().isPad();
    const auto titles = deleteChoices();
    for (size_t i = 0; i < titles.size(); ++i) {
        // Cancel is recognised by its place at the end of the list. With three titles the first is
        // destructive, the second plain and the third cancel. An iPad popover does not show
        // actions of the cancel style, so there it gets the default style to stay visible.
        const bool last = i + 1 == titles.size();
        const auto style =
            last ? (pad ? ui::AlertActionStyle::Default : ui::AlertActionStyle::Cancel)
                 : (i == 0 ? ui::AlertActionStyle::Destructive : ui::AlertActionStyle::Default);
        const std::string title = titles[i];
        // The title is captured by value, because the handler runs long after the loop variable is
        // gone.
        sheet->addAction(ui::AlertAction::actionWithTitle(
            title, style, connections_.guarded([this, title, last](ui::AlertAction&) {
                if (!last) {
                    deleteWithChoice(title);
                }
            })));
    }
    sheet->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
    // On iPad an action sheet is shown as a popover and needs a source view before it is
    // presented; UIKit raises an exception without one. The button is used when there is one,
    // otherwise the whole cell.
    if (pad) {
        if (auto popover = sheet->popoverPresentationController()) {
            auto button = cell.button();
            std::shared_ptr<ui::View> source =
                button ? std::static_pointer_cast<ui::View>(button) : cell.self<ui::View>();
            popover->setSourceView(source);
            popover->setSourceRect(source->bounds());
            popover->setPermittedArrowDirections(ui::PopoverArrowDirections::Up |
                                                 ui::PopoverArrowDirections::Down);
        }
    }
    presentViewController(sheet, true, nullptr);
    sheet->view()->setTintColor(UIColorOrvane::standartButtonTintColor());
}

// Runs once per form. A second tap while the screen is still being dismissed finds closed_ set and
// neither dismisses nor calls the handler again.
void BudgetEditViewController::closeButtonTap(bool saved) {
    if (closed_) {
        return;
    }
    closed_ = true;
    if (saved) {
        dismissWithSendUserAction(kUserActionType);
    } else {
        dismiss();
    }
    if (closeHandler_) {
        // Called through a local copy, because the handler may replace closeHandler_ or release
        // this form, and the function must not be destroyed while it is running.
        auto handler = closeHandler_;
        handler();
    }
}

}  // namespace orv
