/*
 * Shows one account's register: a summary row, a date range or title bar, and the transaction
 * table. The controller builds the views, stores them on the view logic, and handles layout,
 * navigation and previews, while the logic handles the contents and calls back through its
 * delegate methods. The two share the selected transaction, the copy flag and the picked category:
 * one side sets them, a segue is performed, and prepareForSegue reads them and clears what it has
 * used. Views must therefore be built before the logic's didLoad, and shared values set before the
 * segue starts.
 */
#include "app/screens/accounts/register/BalanceViewController.h"

#include "app/foundation/mapping/OVLocalizedText.h"
#include "app/ledger/accounts/AccountLifecycleHooks.h"
#include "app/ledger/transactions/TransactionTypeLogic.h"
#include "app/model/Balance.h"
#include "app/model/Categories.h"
#include "app/model/ModelEnvironment.h"
#include "app/model/Transaction.h"
#include "app/model/TransactionType.h"
#include "app/screens/accounts/register/BalanceViewLogic.h"
#include "app/screens/accounts/views/AccountPicking.h"
#include "app/screens/accounts/views/BalanceViewCell.h"
#include "app/settings/SettingsEnvironment.h"
#include "app/storage/BaseProvider.h"
#include "app/uikit/cells/CustomTableView.h"
#include "app/uikit/controllers/ControllerRegistry.h"
#include "app/uikit/controllers/TransactionEditorHooks.h"
#include "app/uikit/controllers/UIViewControllerOrvane.h"
#include "app/uikit/pickers/DateRangeView.h"
#include "app/uikit/views/UIColorOrvane.h"
#include "app/uikit/views/UIKitEnvironment.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/Window.h"

namespace orv {

namespace {

// One height serves the date range, the title bar that takes its place, the segment header and the
// search bar.
constexpr double kBarHeight = 44;
// A tablet window narrower than this shares the screen with another application.
constexpr double kSplitScreenWidth = 700;

// The controller a segue shows: the top of a navigation controller, else itself.
std::shared_ptr<ui::ViewController> shownController(ui::StoryboardSegue& segue) {
    auto destination = segue.destinationViewController();
    // An empty navigation controller gives null here, which prepareForSegue treats as nothing to
    // prepare.
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(destination)) {
        return navigation->topViewController();
    }
    return destination;
}

// True for a tablet whose window is not marked as sharing the screen. A missing environment counts
// as not sharing, so a tablet still gets true then.
bool padWithoutSplit() {
    if (!ui::Environment::current().isPad()) {
        return false;
    }
    auto environment = UIKitEnvironment::shared();
    return !(environment && environment->showOnSplitScreen());
}

}  // namespace

BalanceViewController::BalanceViewController() : viewLogic_(std::make_shared<BalanceViewLogic>()) {}

// Callbacks wrapped by connections_ capture a plain this, so they are disconnected first. The
// logic is shared, for instance as an editor's delegate, and can outlive this controller, so its
// link back is cleared as well.
BalanceViewController::~BalanceViewController() {
    connections_.disconnect();
    if (viewLogic_) {
        viewLogic_->setViewController(nullptr);
        viewLogic_->clearTargets();
    }
}

// The logic already exists from the constructor, so the content type can be set before the view is
// loaded.
void BalanceViewController::awakeFromNib() {
    ViewController::awakeFromNib();
    viewLogic_->setContentType(BalanceViewLogic::kContentRegister);
}

// Creates the views in code and hands them to the logic. The frames are starting values for a 60
// point summary row; viewDidLayoutSubviews replaces the main ones once the real cell height is
// known.
void BalanceViewController::buildScene() {
    auto root = view();
    const fnd::Rect bounds = root->bounds();
    const double width = bounds.width();
    auto& logic = *viewLogic_;
    root->setBackgroundColor(UIColorOrvane::viewControllerBackgroundColor().value_or(cg::Color::white()));
    logic.balanceTableView = ui::create<ui::TableView>(fnd::Rect(0, 0, width, 60));
    logic.balanceTableView->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    logic.balanceTableView->setAccessibilityIdentifier("register.header");
    root->addSubview(logic.balanceTableView);

    // A registered layout is preferred; without one a plain DateRangeView takes its place, so the
    // pointer is set either way.
    logic.dateRangeView = ui::Layouts::firstOfClass<DateRangeView>(DateRangeView::kClassName);
    if (!logic.dateRangeView) {
        logic.dateRangeView = ui::create<DateRangeView>();
    }
    logic.dateRangeView->setFrame(fnd::Rect(0, 60, width, kBarHeight));
    logic.dateRangeView->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    logic.dateRangeView->setAccessibilityIdentifier("register.range");
    root->addSubview(logic.dateRangeView);

    // Takes the same strip as the date range. Layout counts one bar height even if both are
    // visible, so they are meant as alternatives.
    logic.textView = ui::create<ui::View>(fnd::Rect(0, 60, width, kBarHeight));
    logic.textView->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    logic.textView->setBackgroundColor(cg::Color::clear());
    // The label leaves room for the square clear button on the right: at width 375 it is 316 wide
    // and ends at 331, where the button begins.
    logic.textLabel = ui::create<ui::Label>(fnd::Rect(15, 0, width - 15 - kBarHeight, kBarHeight));
    logic.textLabel->setAdjustsFontSizeToFitWidth(true);
    logic.textLabel->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    logic.textView->addSubview(logic.textLabel);
    logic.clearButton = ui::create<ui::Button>(fnd::Rect(width - kBarHeight, 0, kBarHeight, kBarHeight));
    logic.clearButton->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin);
    logic.clearButton->setImage(cg::Image::imageNamed("close-outline"), ui::ControlStates::Normal);
    logic.textView->addSubview(logic.clearButton);
    root->addSubview(logic.textView);

    // The height is kept from going negative in a short view: 90 points would leave 90 - 60 - 44 =
    // -14, which becomes 0.
    logic.transactionTableView = ui::create<CustomTableView>(
        fnd::Rect(0, 60 + kBarHeight, width, std::max(0.0, bounds.height() - 60 - kBarHeight)));
    logic.transactionTableView->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                                    ui::Autoresizing::FlexibleHeight);
    logic.transactionTableView->setAccessibilityIdentifier("register.table");
    logic.transactionTableView->setBackgroundColor(cg::Color::clear());
    root->addSubview(logic.transactionTableView);

    // The negative origin puts the header just above a table's first row. This method creates it
    // but does not add it to a parent view.
    logic.tableHeader = ui::create<ui::View>(fnd::Rect(0, -kBarHeight, width, kBarHeight));
    logic.segmentControll = ui::SegmentedControl::controlWithItems(
        {localizedText("FiltrTypeAllTitle"), localizedText("UnClearedCellTitle")});
    logic.segmentControll->setFrame(fnd::Rect(7, 6, width - 14, 32));
    logic.segmentControll->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    logic.tableHeader->addSubview(logic.segmentControll);

    logic.addBarButtonItem = ui::BarButtonItem::itemWithSystemItem(ui::BarButtonSystemItem::Add);
    logic.addBarButtonItem->setAccessibilityIdentifier("register.add");
    logic.addBarButtonItem->setAction(
        connections_.guarded([this](ui::BarButtonItem&) { addButtonClick(); }));
    logic.searchBarButtonItem =
        ui::BarButtonItem::itemWithSystemItem(ui::BarButtonSystemItem::Search);
    logic.searchBarButtonItem->setAccessibilityIdentifier("register.search");
    logic.searchBarButtonItem->setAction(connections_.guarded(
        [this](ui::BarButtonItem&) { viewLogic_->searchButtonClick(); }));
}

void BalanceViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    // Needs a controller that is already owned by a shared_ptr, so the view must not be loaded
    // from the constructor.
    auto me = std::dynamic_pointer_cast<BalanceViewController>(shared_from_this());
    viewLogic_->setViewController(me);
    buildScene();
    auto& logic = *viewLogic_;
    // A tablet using its full window gets no add or search button in this bar; phones and
    // shared-screen windows do. The buttons exist on the logic in either case.
    if (!padWithoutSplit()) {
        navigationItem()->setRightBarButtonItems({logic.addBarButtonItem, logic.searchBarButtonItem});
    }
    auto environment = UIKitEnvironment::shared();
    if (environment && environment->showOnSplitScreen()) {
        auto close = ui::BarButtonItem::itemWithTitle(localizedText("CloseButtonTitle"),
                                                      ui::BarButtonItemStyle::Plain);
        close->setAction(connections_.guarded([this](ui::BarButtonItem&) { cancelButtonClick(); }));
        navigationItem()->setLeftBarButtonItem(close);
    }
    if (!ui::Environment::current().isPad()) {
        // Set after the close button above, so on a phone the back button is the one that stays.
        navigationItem()->setLeftBarButtonItem(UIViewControllerOrvane::customBackNavigationItem(
            *this, connections_.guarded([this] { backButtonClick(); })));
    }
    setTitle(logic.balance() ? logic.balance()->name() : std::string());
    // The delegate goes in before didLoad, so the logic can already call back while it loads. Both
    // also need the views from buildScene.
    logic.setDelegate(std::static_pointer_cast<BalanceViewLogicDelegate>(me));
    if (ui::Environment::current().isPad()) {
        logic.dateRangeView->setNeedShowCustomPicker(true);
    }
    logic.didLoad();
    UIViewControllerOrvane::setLocalizeHandler(
        *this, connections_.guarded([this] { viewLogic_->localize(); }));
    UIViewControllerOrvane::addThemeTarget(*this);
}

// Stacks the summary row, the optional bar and the table from top to bottom. With an 80 point row,
// a visible bar and a height of 600, the table starts at 124 and is 476 high.
void BalanceViewController::viewDidLayoutSubviews() {
    ViewController::viewDidLayoutSubviews();
    auto& logic = *viewLogic_;
    const fnd::Rect bounds = view()->bounds();
    // Until the logic has a summary cell, the same 60 points as in buildScene are used.
    const double header = logic.infoCell() ? logic.infoCell()->cellHeight() : 60;
    if (logic.balanceTableView) {
        logic.balanceTableView->setFrame(fnd::Rect(0, 0, bounds.width(), header));
        // Called on layout, so a window resized on a tablet updates the shared flag without a
        // separate observer.
        noteSplitScreen();
    }
    // The date range or, in a review mode, the title bar sits under the summary row.
    const bool barShown = (logic.dateRangeView && !logic.dateRangeView->isHidden()) ||
                          (logic.textView && !logic.textView->isHidden());
    const double top = header + (barShown ? kBarHeight : 0);
    if (logic.dateRangeView) {
        logic.dateRangeView->setFrame(fnd::Rect(0, header, bounds.width(), kBarHeight));
    }
    if (logic.textView) {
        logic.textView->setFrame(fnd::Rect(0, header, bounds.width(), kBarHeight));
    }
    // During a search the table keeps the frame it has, so a layout pass does not move it under
    // the search.
    if (logic.transactionTableView && !logic.isSearch()) {
        logic.transactionTableView->setFrame(
            fnd::Rect(0, top, bounds.width(), std::max(0.0, bounds.height() - top)));
    }
}

void BalanceViewController::noteSplitScreen() {
    // The summary table follows the window: on a tablet a window narrower than 700 points
    // shares the screen with another application.
    auto window = view()->window();
    auto environment = UIKitEnvironment::shared();
    // On a phone, or before the view is in a window, the flag keeps its earlier value instead of
    // being reset.
    if (!ui::Environment::current().isPad() || !window || !environment) {
        return;
    }
    // The comparison is strict: 699 counts as shared, 700 does not. Button set-up and
    // cancelButtonClick read this flag.
    environment->setShowOnSplitScreen(window->bounds().width() < kSplitScreenWidth);
}

void BalanceViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    viewLogic_->willAppear();
}

void BalanceViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    // On a phone the logic hears of willAppear but not of didAppear, so work needed on both must
    // not rely on didAppear.
    if (ui::Environment::current().isPad()) {
        viewLogic_->didAppear();
    }
}

void BalanceViewController::viewDidDisappear(bool animated) {
    ViewController::viewDidDisappear(animated);
    viewLogic_->didDisappear();
}

void BalanceViewController::applyTheme() {
    ViewController::applyTheme();
    viewLogic_->applyTheme();
}

// MARK: Buttons

void BalanceViewController::backButtonClick() {
    if (auto navigation = navigationController()) {
        navigation->popViewControllerAnimated(true);
    }
}

// In a shared window the screen is dismissed, and the delegate is told before that starts.
// Otherwise this is the same as going back.
void BalanceViewController::cancelButtonClick() {
    auto environment = UIKitEnvironment::shared();
    if (environment && environment->showOnSplitScreen()) {
        if (auto owner = delegate()) {
            owner->viewControllerDidDismiss(*this);
        }
        dismissViewControllerAnimated(true, nullptr);
        return;
    }
    backButtonClick();
}

void BalanceViewController::addButtonClick() {
    auto account = viewLogic_->balance();
    // A missing account is treated as cash and opens the add flow. Other accounts go straight to
    // the editor, where prepareEditor makes a new transaction if none is selected.
    const bool cash = !account || account->isCashAccount();
    performSegueWithIdentifier(cash ? TransactionAddFlow::kAddSegue : TransactionEditing::kEditSegue,
                               nullptr);
}

// MARK: Delegate of the logic

void BalanceViewController::openTransactionForEdit() {
    // No sender is passed: prepareEditor takes the transaction and the copy flag from the logic,
    // which must be set before this call.
    performSegueWithIdentifier(TransactionEditing::kEditSegue, nullptr);
}

void BalanceViewController::openCategoryForSelect() {
    // prepareForSegue looks at the selected transaction to choose the flow type and, once a
    // category is picked, what to do with it.
    performSegueWithIdentifier(CategoryPicking::kSegue, nullptr);
}

void BalanceViewController::openBalanceForSelect() {
    performSegueWithIdentifier(kBalanceListSegue, nullptr);
}

void BalanceViewController::beginSearchAnimation() {
    // The search bar takes the navigation bar's place while the layer is up.
    if (auto navigation = navigationController()) {
        navigation->setNavigationBarHidden(true, false);
    }
    auto searchBar = viewLogic_->searchBar();
    if (searchBar) {
        const double top = ui::Environment::current().isPad() ? 20 : 20;
        searchBar->setFrame(fnd::Rect(0, top, view()->bounds().width(), kBarHeight));
        view()->addSubview(searchBar);
        // The bar has to be in the view hierarchy before it can take the keyboard focus, so this
        // follows addSubview.
        searchBar->becomeFirstResponder();
    }
    if (auto table = viewLogic_->transactionTableView) {
        table->setContentInset(viewLogic_->startEdgeInsets());
    }
}

// Brings back the navigation bar and the table. The inset is asked for again, since it was also
// set when the search began.
void BalanceViewController::endSearchAnimation() {
    if (auto navigation = navigationController()) {
        navigation->setNavigationBarHidden(false, false);
    }
    if (auto table = viewLogic_->transactionTableView) {
        table->setHidden(false);
        table->setContentInset(viewLogic_->startEdgeInsets());
    }
    viewLogic_->setHiddenForSearch(false);
}

// MARK: Segues

void BalanceViewController::prepareEditor(ui::ViewController& destination) {
    // A destination that is not an editor is left alone, and the selection is then not cleared
    // either.
    auto* editor = dynamic_cast<TransactionEditing*>(&destination);
    if (!editor) {
        return;
    }
    auto& logic = *viewLogic_;
    // Three cases follow: a copy is handed over as the item being edited, an existing transaction
    // is set as the item with the logic as delegate, and without a selection a new transaction is
    // made for the account. With neither a selection nor an account, the editor gets no item.
    if (auto item = logic.selectedItem()) {
        if (logic.isCopy()) {
            editor->setItemEditing(item);
        } else {
            editor->setItem(item);
            editor->setDelegate(std::static_pointer_cast<TransactionViewControllerDelegate>(viewLogic_));
        }
    } else if (auto account = logic.balance()) {
        auto made = Transaction::createClear();
        // In a shared profile the new transaction carries the current user's key. If the hook is
        // not installed or returns nothing, the user id stays as createClear left it.
        if (auto environment = SettingsEnvironment::shared();
            environment && environment->isCurrentProfileShared()) {
            if (auto userKey = AccountLifecycleHooks::shared().currentProfileUserKey
                                   ? AccountLifecycleHooks::shared().currentProfileUserKey()
                                   : std::nullopt) {
                made->setUserId(*userKey);
            }
        }
        auto provider = ModelEnvironment::shared()->openProfileProvider();
        // Without a provider or type logic the transaction still gets its account, but keeps the
        // type it was created with.
        auto types = provider ? provider->getLogic<TransactionTypeLogic>() : nullptr;
        // The account type decides the side: an other-asset account becomes the asset of an
        // asset-out transaction, while other types become the liability of a liability payment.
        if (account->balanceType() == Balance::kOtherAsset) {
            made->setAssets(account);
            if (types) {
                made->setTransactionType(types->getTransactionTypeByIdentifier(Transaction::kAssetOut));
            }
        } else {
            made->setLiabilities(account);
            if (types) {
                made->setTransactionType(
                    types->getTransactionTypeByIdentifier(Transaction::kLiabilityPayment));
            }
        }
        editor->setItemEditing(made);
    }
    if (ui::Environment::current().isPad()) {
        editor->setRootViewController(
            std::dynamic_pointer_cast<ui::ViewController>(shared_from_this()));
    }
    // The selection and copy flag are good for one opening. If they stayed, the next press of the
    // add button could reopen this transaction instead of starting a new one.
    logic.setSelectedItem(nullptr);
    logic.setIsCopy(false);
}

// Destinations are recognised by the interface they implement, so a screen without the expected
// one is still shown but receives no values from here.
void BalanceViewController::prepareForSegue(ui::StoryboardSegue& segue,
                                            const std::shared_ptr<ui::Object>& sender) {
    ViewController::prepareForSegue(segue, sender);
    auto destination = shownController(segue);
    if (!destination) {
        return;
    }
    auto& logic = *viewLogic_;
    const std::string& identifier = segue.identifier();
    if (identifier == TransactionEditing::kEditSegue) {
        destination->setPreferredContentSize({kEditorWidth, kEditorHeight});
        prepareEditor(*destination);
    } else if (identifier == TransactionAddFlow::kAddSegue) {
        if (auto* flow = dynamic_cast<TransactionAddFlow*>(destination.get())) {
            flow->setGuideValue(logic.balance());
            // The category was left by the picker handler below. It is cleared once passed on, so
            // a later add does not inherit it.
            if (auto category = logic.selectPickerValue()) {
                flow->setParentCategory(category);
                logic.setSelectPickerValue(nullptr);
            }
        }
        if (ui::Environment::current().isPad()) {
            destination->setPreferredContentSize({kEditorWidth, kEditorHeight});
        }
    } else if (identifier == CategoryPicking::kSegue) {
        destination->setPreferredContentSize({kEditorWidth, kEditorHeight});
        auto* picker = dynamic_cast<CategoryPicking*>(destination.get());
        if (!picker) {
            return;
        }
        auto selected = logic.selectedItem();
        // Without a selected transaction the flow type is 2, the same as for one that is not
        // income.
        picker->setFlowType(selected && selected->isIncome() ? 1 : 2);
        // The handler is given to the picker itself, so a strong reference inside it could keep
        // the picker alive through its own callback.
        std::weak_ptr<ui::ViewController> weakPicker = destination;
        picker->setPickerAction(connections_.guarded([this, weakPicker](const fnd::ObjectPtr& picked) {
            // This local strong reference keeps the picker alive through the pops below, so that
            // stopLoading can still be called at the end.
            auto pickerScreen = weakPicker.lock();
            if (!pickerScreen) {
                return;
            }
            auto category = std::dynamic_pointer_cast<Categories>(picked);
            auto me = std::dynamic_pointer_cast<ui::ViewController>(shared_from_this());
            auto navigation = navigationController();
            // With a transaction selected, the category is applied to it and the screen returns
            // with animation. Without one, the pick is the first step of adding: the category is
            // stored, the picker is removed and the add flow opens.
            if (viewLogic_->selectedItem()) {
                viewLogic_->setTransactionCategory(category, 0);
                if (navigation) {
                    navigation->popToViewController(me, true);
                }
            } else {
                // Must come before the add segue, because prepareForSegue reads this value while
                // the segue is being performed.
                viewLogic_->setSelectPickerValue(category);
                if (navigation) {
                    // Popped without animation, so that one transition is not still running when
                    // the add segue starts the next.
                    navigation->popToViewController(me, false);
                }
                performSegueWithIdentifier(TransactionAddFlow::kAddSegue, nullptr);
            }
            if (auto* stopping = dynamic_cast<CategoryPicking*>(pickerScreen.get())) {
                stopping->stopLoading();
            }
        }));
    } else if (identifier == kBalanceListSegue) {
        if (auto* picker = dynamic_cast<AccountPicking*>(destination.get())) {
            picker->setSelectType(3);
            picker->setSelectBalanceHandler(
                connections_.guarded([this](const std::shared_ptr<Balance>& account) {
                    // A null account is ignored and leaves the logic's transfer account unchanged.
                    if (account) {
                        viewLogic_->setOnlineBankingTransferBalance(account);
                    }
                }));
        }
    }
}

// MARK: Previews

std::shared_ptr<ui::ViewController> BalanceViewController::previewingContextViewControllerForLocation(
    ui::PreviewingContext& context, const fnd::Point& location) {
    auto& logic = *viewLogic_;
    // The search table has a different pointer type, so it is converted to the common table type.
    // During a search the press belongs to that table, not to the one underneath.
    std::shared_ptr<ui::TableView> table =
        logic.isSearch() ? std::shared_ptr<ui::TableView>(logic.searchTableView())
                         : logic.transactionTableView;
    auto source = context.sourceView();
    if (!table || !source) {
        return nullptr;
    }
    // The location arrives in the source view's coordinates, while the row lookup expects the
    // table's own, which also take scrolling into account.
    const fnd::Point point = table->convertPointFromView(location, source.get());
    auto path = table->indexPathForRowAtPoint(point);
    if (!path) {
        return nullptr;
    }
    auto cell = table->cellForRowAtIndexPath(*path);
    auto row = logic.objectAtIndexPath(*path, *table);
    // Both are needed: the cell gives the rectangle to highlight and the row gives the transaction
    // to show. Returning null means no preview.
    if (!cell || !row) {
        return nullptr;
    }
    auto editor = ControllerRegistry::instantiate(TransactionEditing::kControllerID);
    // The registry may return the editor inside a navigation controller. Only the inner screen is
    // kept, since committing pushes it onto this screen's own navigation stack.
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(editor)) {
        editor = navigation->topViewController();
    }
    auto* editing = dynamic_cast<TransactionEditing*>(editor.get());
    if (!editing) {
        return nullptr;
    }
    // Set up like an ordinary edit, but directly on the editor, so the logic's selected item is
    // not touched by a preview.
    editing->setDelegate(std::static_pointer_cast<TransactionViewControllerDelegate>(viewLogic_));
    editing->setItem(row);
    if (auto screen = std::dynamic_pointer_cast<ViewController>(editor)) {
        screen->setIsPreviewing(true);
    }
    fnd::Rect rect = cell->bounds();
    // Trims one point from the top edge: a 60 point high cell gives a rectangle from y = 1 with
    // height 59.
    rect = fnd::Rect(rect.origin.x, rect.origin.y + 1, rect.width(), rect.height() - 1);
    context.setSourceRect(cell->convertRectToView(rect, source.get()));
    return editor;
}

// The previewed controller itself is pushed, not a new one. Its flags change first, so that it no
// longer counts as a preview when it enters the stack.
void BalanceViewController::previewingContextCommitViewController(ui::PreviewingContext&,
                                                                  ui::ViewController& controller) {
    if (auto* screen = dynamic_cast<ViewController*>(&controller)) {
        screen->setIsPreviewing(false);
        screen->setIsCommitFromPreviewing(true);
    }
    if (auto navigation = navigationController()) {
        navigation->pushViewController(
            std::dynamic_pointer_cast<ui::ViewController>(controller.shared_from_this()), false);
    }
}

// The list is built once and then reused, so it reflects the account as it was on the first call.
// An online account gets Edit alone, an offline cash account gets Add, Edit and Import, and other
// offline accounts, or no account, get Add and Edit.
std::vector<std::shared_ptr<ui::PreviewAction>> BalanceViewController::previewActionItems() {
    if (!previewActionItemsArray_.empty()) {
        return previewActionItemsArray_;
    }
    auto account = viewLogic_->balance();
    const bool online = account && account->onlineBankAccount();
    using Operation = void (BalanceViewControllerPreviewActionDelegate::*)(const std::shared_ptr<Balance>&);
    auto make = [](const std::string& key, Operation operation) {
        // The handler works on the controller passed to it instead of capturing this one, which
        // stores the actions and would otherwise refer to itself.
        return ui::PreviewAction::actionWithTitle(
            localizedText(key), ui::PreviewActionStyle::Default,
            [operation](ui::PreviewAction&, ui::ViewController& previewed) {
                auto* screen = dynamic_cast<BalanceViewController*>(&previewed);
                if (!screen) {
                    return;
                }
                // The delegate is looked up when the action is chosen, not when the list is built.
                // If it does not implement the preview interface, nothing happens.
                auto owner = std::dynamic_pointer_cast<BalanceViewControllerPreviewActionDelegate>(
                    screen->delegate());
                if (owner) {
                    ((*owner).*operation)(screen->viewLogic()->balance());
                }
            });
    };
    if (!online) {
        previewActionItemsArray_.push_back(
            make("AddTransactionButtonTtitle",
                 &BalanceViewControllerPreviewActionDelegate::handleAddTransactionActionForBalance));
    }
    previewActionItemsArray_.push_back(
        make("EditButtonTitle", &BalanceViewControllerPreviewActionDelegate::handleEditActionForBalance));
    if (account && account->isCashAccount() && !online) {
        previewActionItemsArray_.push_back(
            make("OfxImportButtonTitle",
                 &BalanceViewControllerPreviewActionDelegate::handleImportActionForBalance));
    }
    // Reached only when the list is built; later calls return the stored list above and leave the
    // window's tint alone.
    if (auto environment = UIKitEnvironment::shared()) {
        if (auto window = environment->window()) {
            window->setTintColor(UIColorOrvane::standartButtonTintColor());
        }
    }
    return previewActionItemsArray_;
}

}  // namespace orv
