#include "app/features/import/csv/CsvTransactionViewController.h"
#include "app/features/import/statements/ImportPreview.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "app/domain/import/csv/CsvFileParser.h"
#include "app/domain/import/ofx/Csv.h"
#include "app/domain/import/ofx/RunningImports.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/LastImportedLine.h"
#include "app/domain/ledger/transactions/CsvTransaction.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/features/accounts/register/BalanceViewController.h"
#include "app/features/accounts/register/BalanceViewLogic.h"
#include "app/kit/ledger/rows/ImportedBalanceBillsTableViewCell.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/kit/uikit/cells/ButtonsPanel.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UIKitEnvironment.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Environment.h"
#include "platform/ui/HeaderFooterView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/TabBarController.h"

namespace orv {

namespace {

double lineDate(const CsvTransaction& line) {
    const auto& transaction = line.transaction();
    return transaction && transaction->date() ? transaction->date()->timeIntervalSince1970() : 0;
}

// Newest first; equal dates keep their order.
void sortNewestFirst(CsvTransactionViewController::Lines& lines) {
    std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) {
        return lineDate(*a) > lineDate(*b);
    });
}

std::string rowSuffix(const ui::IndexPath& path) {
    return std::to_string(path.section) + "." + std::to_string(path.row);
}

std::vector<LastImportedLine> lookAlikeLines(const std::vector<std::shared_ptr<Transaction>>& list) {
    std::vector<LastImportedLine> out;
    out.reserve(list.size());
    for (const auto& transaction : list) {
        if (transaction) {
            out.push_back({transaction, LastImportedLine::Kind::CsvLine, false});
        }
    }
    return out;
}

std::vector<std::shared_ptr<Transaction>> transactionsOf(
    const CsvTransactionViewController::Lines& lines) {
    std::vector<std::shared_ptr<Transaction>> out;
    out.reserve(lines.size());
    for (const auto& line : lines) {
        if (line && line->transaction()) {
            out.push_back(line->transaction());
        }
    }
    return out;
}

std::shared_ptr<Transaction> copyOf(const std::shared_ptr<Transaction>& transaction) {
    return transaction ? std::dynamic_pointer_cast<Transaction>(transaction->copyObject()) : nullptr;
}

// A stored transaction read back from the ledger has no CSV texts of its own: the line's `csv`
// record holds them, and the look-alike test compares them.
void fillCsvTexts(Transaction& transaction, const CsvTransaction& line) {
    auto record = std::dynamic_pointer_cast<Csv>(line.csv());
    if (!record) {
        return;
    }
    if (transaction.csvDescription().empty()) {
        transaction.setCsvDescription(record->descriptionText());
    }
    if (transaction.csvPayee().empty()) {
        transaction.setCsvPayee(record->payee());
    }
}

std::optional<std::string> categoryKey(const std::shared_ptr<Transaction>& transaction) {
    auto category = transaction ? transaction->firstCategoryInSplit() : nullptr;
    if (!category) {
        return std::nullopt;
    }
    return category->primaryKey();
}

std::shared_ptr<BalanceLogic> accountLogic() {
    auto environment = ModelEnvironment::shared();
    auto provider = environment ? environment->openProfileProvider() : nullptr;
    return provider ? provider->getLogic<BalanceLogic>() : nullptr;
}

CsvTransactionViewController::Lines buildWithParser(CsvFileParser& parser) {
    return parser.configureTransactionArray();
}

CsvImportResult importWithParser(CsvFileParser& parser, const CsvTransactionViewController::Lines& lines,
                                 const std::function<bool()>& cancelled) {
    return parser.import(lines, cancelled);
}

}  // namespace

// The transaction logic holds its observers weakly: a gone screen drops out of its targets.
CsvTransactionViewController::~CsvTransactionViewController() = default;

// MARK: Line states

CsvTransactionViewController::LineState CsvTransactionViewController::lineState(
    const CsvTransaction& line) {
    if (line.imported()) {
        return LineState::Imported;
    }
    return line.hasProblems() ? LineState::Flagged : LineState::New;
}

std::string CsvTransactionViewController::problemText(const CsvTransaction& line) {
    std::string text;
    auto add = [&text](const char* key) {
        if (!text.empty()) {
            text += " ";
        }
        text += InterfaceLanguage::localizedString(key);
    };
    if (line.problems() & CsvTransaction::kProblemDateUnread) {
        add("CsvDateUnread");
    }
    if (line.problems() & CsvTransaction::kProblemAmountUnread) {
        add("CsvAmountUnread");
    }
    return text;
}

CsvTransactionViewController::Lines CsvTransactionViewController::importableTransactions() const {
    Lines out;
    for (const auto& line : csvNewTransactions_) {
        if (line && line->transaction() && lineState(*line) == LineState::New) {
            out.push_back(line);
        }
    }
    return out;
}

std::shared_ptr<ui::BarButtonItem> CsvTransactionViewController::rightButton() {
    return std::dynamic_pointer_cast<ui::BarButtonItem>(navigationItem()->rightBarButtonItem());
}

// MARK: Life cycle

void CsvTransactionViewController::viewDidLoad() {
    CsvViewController::viewDidLoad();
    if (auto environment = ModelEnvironment::shared()) {
        if (auto provider = environment->openProfileProvider()) {
            transactionLogic_ = provider->getLogic<TransactionLogic>();
        }
    }
    q_loadData_ = fnd::DispatchQueue::makeSerial(std::string(kClassName) + ".work");
    csvNewTransactions_.clear();
    importedTransactions_.clear();
    openSwipes_.clear();

    auto self = weakSelf<CsvTransactionViewController>();
    auto button = ui::BarButtonItem::itemWithTitle(
        InterfaceLanguage::localizedString("OfxImportButtonTitle"), ui::BarButtonItemStyle::Plain);
    button->setAccessibilityIdentifier("csv.import");
    button->setEnabled(false);
    button->setAction([self](ui::BarButtonItem&) {
        auto screen = self();
        if (!screen) {
            return;
        }
        if (screen->rightButtonIsDone()) {
            screen->doneButtonClick();
        } else {
            screen->importButtonClick();
        }
    });
    navigationItem()->setRightBarButtonItem(button);

    if (auto table = tableView()) {
        table->registerCellLayout(ImportedBalanceBillsTableViewCell::kClassName, kCellIdentifier);
        table->registerCellClass<ui::TableViewCell>(kPlaceholderIdentifier);
        table->registerHeaderFooterClass<ui::HeaderFooterView>(kHeaderIdentifier);
        table->setDataSource(std::dynamic_pointer_cast<ui::TableViewDataSource>(shared_from_this()));
        table->setDelegate(std::dynamic_pointer_cast<ui::TableViewDelegate>(shared_from_this()));
    }
    if (transactionLogic_) {
        // Light notices come through liteSelectorPerformLogic; full ones take the same way.
        transactionLogic_->addTarget(std::dynamic_pointer_cast<fnd::Object>(shared_from_this()),
                                     [self] {
                                         if (auto screen = self()) {
                                             screen->liteSelectorPerformLogic();
                                         }
                                     });
    }
    UIViewControllerOrvane::setLocalizeHandler(*this, [self] {
        if (auto screen = self()) {
            screen->localize();
        }
    });
}

void CsvTransactionViewController::localize() {
    navigationItem()->setTitle(InterfaceLanguage::localizedString("TransactionsPageTitle"));
    updateRightButton();
    reloadTable();
}

void CsvTransactionViewController::viewDidAppear(bool animated) {
    CsvViewController::viewDidAppear(animated);
    navigationItem()->setTitle(InterfaceLanguage::localizedString("TransactionsPageTitle"));
    if (!firstLoad_) {
        firstLoad_ = true;
        startBuilding();
    } else if (needReloadInterface()) {
        setNeedReloadInterface(false);
        loadMaxDisplayedSum();
        reloadTable();
    }
}

void CsvTransactionViewController::viewWillDisappear(bool animated) {
    CsvViewController::viewWillDisappear(animated);
    // A build or import whose answer arrives after the screen left changes nothing.
    close();
}

void CsvTransactionViewController::waitForLoads() {
    for (int round = 0; round < 2; ++round) {
        CsvViewController::waitForLoads();
        if (q_loadData_) {
            q_loadData_->sync([] {});
        }
    }
}

void CsvTransactionViewController::liteSelectorPerformLogic() {
    if (!canLoadDataStrong()) {
        setNeedReloadInterface(true);
        return;
    }
    loadMaxDisplayedSum();
    reloadTable();
}

// MARK: Building

void CsvTransactionViewController::startBuilding() {
    auto parser = fileParser();
    auto queue = loadDataQueue();
    if (!parser || !queue) {
        return;
    }
    showWaitViewOfType(kWaitProcessing);
    auto self = weakSelf<CsvTransactionViewController>();
    Builder build = builder_ ? builder_ : Builder(buildWithParser);
    auto holder = std::make_shared<std::weak_ptr<fnd::Operation>>();
    auto operation = fnd::BlockOperation::make([holder, self, parser, build] {
        auto running = holder->lock();
        if (!running || running->isCancelled()) {
            return;
        }
        // The program's end waits for this worker.
        const auto registration = RunningImports::begin(running);
        if (!registration) {
            return;
        }
        auto lines = std::make_shared<Lines>(build(*parser));
        fnd::DispatchQueue::main().async([running, self, lines] {
            auto screen = self();
            if (!screen || running->isCancelled()) {
                return;
            }
            screen->built(std::move(*lines));
        });
    });
    *holder = operation;
    queue->addOperation(operation);
}

void CsvTransactionViewController::built(Lines lines) {
    hideWaitView();
    csvNewTransactions_.clear();
    importedTransactions_.clear();
    for (auto& line : lines) {
        if (!line || !line->transaction()) {
            continue;
        }
        (line->imported() ? importedTransactions_ : csvNewTransactions_).push_back(line);
    }
    sortNewestFirst(csvNewTransactions_);
    sortNewestFirst(importedTransactions_);
    isParsing_ = true;
    loadMaxDisplayedSum();
    reloadTable();
    updateRightButton();
}

// MARK: Import and leaving

void CsvTransactionViewController::importButtonClick() {
    auto parser = fileParser();
    auto queue = loadDataQueue();
    const Lines lines = importableTransactions();
    if (!parser || !queue || importing_ || lines.empty()) {
        return;
    }
    showWaitViewOfType(kWaitImport);
    importing_ = true;
    isParsing_ = false;
    if (auto button = rightButton()) {
        button->setEnabled(false);
    }
    reloadTable();
    auto self = weakSelf<CsvTransactionViewController>();
    Importer import = importer_ ? importer_ : Importer(importWithParser);
    auto logic = transactionLogic_;
    auto holder = std::make_shared<std::weak_ptr<fnd::Operation>>();
    auto operation = fnd::BlockOperation::make([holder, self, parser, import, lines, logic] {
        auto running = holder->lock();
        if (!running || running->isCancelled()) {
            return;
        }
        // The program's end cancels the import (it stops after the record it is writing, the
        // opening balances moved) and waits for this worker.
        const auto registration = RunningImports::begin(running);
        if (!registration) {
            return;
        }
        std::weak_ptr<fnd::Operation> weakRunning = running;
        const CsvImportResult result = import(*parser, lines, [weakRunning] {
            auto current = weakRunning.lock();
            return !current || current->isCancelled();
        });
        // After a failure, which lines made it into the ledger: they go among the imported
        // ones, the rest stay new with whatever the user changed on them.
        using Stored = std::vector<std::pair<std::shared_ptr<CsvTransaction>,
                                             std::shared_ptr<Transaction>>>;
        auto stored = std::make_shared<Stored>();
        if (!result.ok() && logic) {
            for (const auto& line : lines) {
                const std::string id = line->transaction()->importId().value_or("");
                if (id.empty()) {
                    continue;
                }
                if (auto kept = logic->getTransactionByCsvId(id)) {
                    stored->emplace_back(line, kept);
                }
            }
        }
        fnd::DispatchQueue::main().async([running, self, result, stored] {
            auto screen = self();
            if (!screen || running->isCancelled()) {
                return;
            }
            screen->imported(result, *stored);
        });
    });
    *holder = operation;
    queue->addOperation(operation);
}

void CsvTransactionViewController::imported(
    const CsvImportResult& result,
    const std::vector<std::pair<std::shared_ptr<CsvTransaction>, std::shared_ptr<Transaction>>>&
        stored) {
    hideWaitView();
    importing_ = false;
    importResult_ = result;
    if (result.ok()) {
        if (importHandler()) {
            importHandler()(true);
        }
        leave(true);
        return;
    }
    for (const auto& [line, transaction] : stored) {
        auto at = std::find(csvNewTransactions_.begin(), csvNewTransactions_.end(), line);
        if (at == csvNewTransactions_.end()) {
            continue;
        }
        csvNewTransactions_.erase(at);
        line->setTransaction(transaction);
        line->setImported(true);
        importedTransactions_.push_back(line);
    }
    sortNewestFirst(csvNewTransactions_);
    sortNewestFirst(importedTransactions_);
    isParsing_ = true;
    loadMaxDisplayedSum();
    reloadTable();
    updateRightButton();
    showImportError(result);
}

void CsvTransactionViewController::showImportError(const CsvImportResult& result) {
    std::string message = InterfaceLanguage::localizedString("CsvImportFailed");
    const std::string reason =
        result.failure.ok() ? std::string() : result.failure.error().localizedDescription();
    if (!reason.empty()) {
        message += "\n" + reason;
    }
    auto alert = ui::AlertController::alertControllerWithTitle(std::string(), message,
                                                               ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::actionWithTitle(
        InterfaceLanguage::localizedString("OkButtonTitle"), ui::AlertActionStyle::Default,
        [](ui::AlertAction&) {}));
    presentViewController(alert, true, nullptr);
}

void CsvTransactionViewController::doneButtonClick() {
    close();
    if (importHandler()) {
        importHandler()(false);
    }
    leave(false);
}

void CsvTransactionViewController::leave(bool afterImport) {
    auto navigation = navigationController();
    if (ui::Environment::current().isPad()) {
        auto environment = UIKitEnvironment::shared();
        if (environment && environment->showOnSplitScreen()) {
            dismiss();
        } else if (navigation) {
            navigation->dismissViewControllerAnimated(true, nullptr);
        }
        return;
    }
    if (!navigation) {
        return;
    }
    auto parser = fileParser();
    auto account = parser ? parser->selectedBalance() : nullptr;
    auto tabs = tabBarController();
    if (afterImport && account && tabs && tabs->selectedIndex() == kAccountsTabIndex &&
        !navigation->viewControllers().empty()) {
        auto made = ControllerRegistry::instantiate(BalanceViewController::kControllerID);
        if (auto inner = std::dynamic_pointer_cast<ui::NavigationController>(made)) {
            made = inner->topViewController();
        }
        if (auto registerScreen = std::dynamic_pointer_cast<BalanceViewController>(made)) {
            registerScreen->viewLogic()->setBalance(account);
            registerScreen->viewLogic()->setContentType(BalanceViewLogic::kContentLastImported);
            registerScreen->viewLogic()->reloadBalance(account);
            navigation->setViewControllers({navigation->viewControllers().front(), registerScreen},
                                           true);
            return;
        }
    }
    navigation->popToRootViewControllerAnimated(true);
}

// MARK: Table state

CsvTransactionViewController::Lines& CsvTransactionViewController::group(int64_t section) {
    return section == 0 ? csvNewTransactions_ : importedTransactions_;
}

std::shared_ptr<CsvTransaction> CsvTransactionViewController::lineAtIndexPath(
    const ui::IndexPath& path) const {
    if (path.section < 0 || path.section > 1 || path.row < 0) {
        return nullptr;
    }
    const Lines& lines = path.section == 0 ? csvNewTransactions_ : importedTransactions_;
    if (path.row >= static_cast<int64_t>(lines.size())) {
        return nullptr;
    }
    return lines[path.row];
}

void CsvTransactionViewController::loadMaxDisplayedSum() {
    std::vector<std::shared_ptr<Transaction>> all = transactionsOf(csvNewTransactions_);
    const auto stored = transactionsOf(importedTransactions_);
    all.insert(all.end(), stored.begin(), stored.end());
    const double width = BillsTableViewCell::maxDisplayedSumForArray(
        all, AppWideSettings::alwaysDisplayDecimalFractionPartForTransaction());
    maxDisplyedSum_ = all.empty() ? 0 : std::round(std::round(width) + 1);
}

void CsvTransactionViewController::reloadTable() {
    if (auto table = tableView()) {
        table->reloadData();
    }
}

void CsvTransactionViewController::updateRightButton() {
    auto button = rightButton();
    if (!button || !isParsing_) {
        return;
    }
    rightButtonIsDone_ = csvNewTransactions_.empty();
    if (rightButtonIsDone_) {
        button->setTitle(InterfaceLanguage::localizedString("DoneButtonTitle"));
        button->setStyle(ui::BarButtonItemStyle::Done);
        button->setEnabled(true);
    } else {
        button->setTitle(InterfaceLanguage::localizedString("OfxImportButtonTitle"));
        button->setStyle(ui::BarButtonItemStyle::Plain);
        // Flagged lines wait for an edit: with nothing else new there is nothing to import.
        button->setEnabled(!importableTransactions().empty());
    }
}

void CsvTransactionViewController::closeSwipes() {
    openSwipes_.closeAll(tableView().get());
}

// MARK: Rows

void CsvTransactionViewController::deleteRowAtIndexPath(const ui::IndexPath& path,
                                                        bool deleteFromBase) {
    auto line = lineAtIndexPath(path);
    if (!line) {
        return;
    }
    if (path.section == 1) {
        auto stored = line->transaction();
        if (deleteFromBase && stored && transactionLogic_) {
            auto environment = ModelEnvironment::shared();
            auto provider = std::dynamic_pointer_cast<DatabaseProvider>(
                environment ? environment->openProfileProvider() : nullptr);
            const fnd::Status deleted =
                provider && provider->testMode()
                    ? transactionLogic_->deleteRegisteredTransactionDirect(stored)
                    : transactionLogic_->deleteRegisteredTransactionNow(stored);
            if (!deleted.ok()) {
                // Still in the ledger: the line keeps its place.
                reloadTable();
                return;
            }
        }
        importedTransactions_.erase(importedTransactions_.begin() + path.row);
        if (auto copy = copyOf(stored)) {
            line->setTransaction(copy);
        }
        line->setImported(false);
        line->setStoredBefore(true);
        if (auto parser = fileParser()) {
            parser->insertCashFlowToTransactionIfNeed(line);
        }
        csvNewTransactions_.push_back(line);
        sortNewestFirst(csvNewTransactions_);
    } else {
        csvNewTransactions_.erase(csvNewTransactions_.begin() + path.row);
    }
    loadMaxDisplayedSum();
    reloadTable();
    updateRightButton();
}

void CsvTransactionViewController::selectCategoryAtIndexPath(const ui::IndexPath& path) {
    auto line = lineAtIndexPath(path);
    if (!line || !line->transaction() ||
        line->transaction()->transactionTypeIdentifier() == Transaction::kTransfer) {
        return;
    }
    selectedItem_ = line->transaction();
    selectedCellLine_ = line;
    performSegueWithIdentifier(CategoryPicking::kSegue,
                               std::dynamic_pointer_cast<ui::Object>(shared_from_this()));
}

void CsvTransactionViewController::categoryPicked(const std::shared_ptr<CsvTransaction>& line,
                                                  const fnd::ObjectPtr& picked) {
    auto me = std::dynamic_pointer_cast<ui::ViewController>(shared_from_this());
    if (auto navigation = navigationController()) {
        navigation->popToViewController(me, true);
    }
    auto transaction = line ? line->transaction() : nullptr;
    auto category = std::dynamic_pointer_cast<Categories>(picked);
    selectedItem_.reset();
    selectedCellLine_.reset();
    if (!transaction || !category) {
        return;
    }
    if (transaction->splitArray().empty()) {
        // A line without split lines gets one for its whole amount.
        transaction->addCategories(category)->setSum(transaction->sum());
    } else {
        transaction->splitArray().front()->setCategory(category);
    }
    // The row is redrawn where it stands.
    if (auto table = tableView()) {
        const bool stored = line->imported();
        const Lines& lines = stored ? importedTransactions_ : csvNewTransactions_;
        auto at = std::find(lines.begin(), lines.end(), line);
        if (at != lines.end()) {
            const ui::IndexPath path{stored ? 1 : 0, at - lines.begin()};
            table->reloadRowsAtIndexPaths({path}, ui::TableViewRowAnimation::Automatic);
        }
    }
    spreadCategory(transaction, line->imported(), true, true);
}

void CsvTransactionViewController::spreadCategory(const std::shared_ptr<Transaction>& transaction,
                                                  bool saveItself, bool overNew,
                                                  bool overStored) {
    auto accounts = accountLogic();
    if (!transaction || !accounts) {
        return;
    }
    // The new lines live only here: they take the category on the main thread, where the
    // table reads them.
    if (overNew && accounts->checkTransactionIfContainsLastImported(
                       transaction, lookAlikeLines(transactionsOf(csvNewTransactions_)), false)) {
        reloadTable();
    }
    // The stored lines are saved from copies on the work queue; the rows take the copies that
    // changed once the save is back on the main queue.
    using Pairs = std::vector<std::pair<std::shared_ptr<CsvTransaction>, std::shared_ptr<Transaction>>>;
    auto copies = std::make_shared<Pairs>();
    if (overStored) {
        for (const auto& line : importedTransactions_) {
            if (line && line->transaction() && line->transaction() != transaction) {
                if (auto copy = copyOf(line->transaction())) {
                    fillCsvTexts(*copy, *line);
                    copies->emplace_back(line, copy);
                }
            }
        }
    }
    auto source = copyOf(transaction);
    for (const auto* lines : {&csvNewTransactions_, &importedTransactions_}) {
        for (const auto& line : *lines) {
            if (source && line && line->transaction() == transaction) {
                fillCsvTexts(*source, *line);
            }
        }
    }
    auto logic = transactionLogic_;
    if (!q_loadData_ || !source || (!saveItself && copies->empty())) {
        return;
    }
    auto self = weakSelf<CsvTransactionViewController>();
    q_loadData_->async([self, accounts, logic, source, saveItself, copies] {
        if (saveItself && logic) {
            // Its own journal entry, sent to iCloud; the observers hear of it with the spread.
            const fnd::Status saved = logic->editObject(
                source, WriteOptions{.editSync = true, .perform = false, .sendICloud = true});
            (void)saved;
        }
        std::vector<std::shared_ptr<Transaction>> list;
        list.reserve(copies->size());
        for (const auto& pair : *copies) {
            list.push_back(pair.second);
        }
        const bool changed = !list.empty() &&
                             accounts->checkTransactionIfContainsLastImported(
                                 source, lookAlikeLines(list), true);
        if (!changed) {
            return;
        }
        fnd::DispatchQueue::main().async([self, copies] {
            auto screen = self();
            if (!screen) {
                return;
            }
            bool replaced = false;
            for (const auto& [line, copy] : *copies) {
                const auto& stored = screen->importedTransactions_;
                if (std::find(stored.begin(), stored.end(), line) == stored.end() ||
                    categoryKey(line->transaction()) == categoryKey(copy)) {
                    continue;
                }
                line->setTransaction(copy);
                replaced = true;
            }
            if (replaced) {
                screen->reloadTable();
            }
        });
    });
}

// MARK: Editor

void CsvTransactionViewController::configureEditor(ui::ViewController& controller,
                                                   const ui::IndexPath& path) {
    auto* editor = dynamic_cast<TransactionEditing*>(&controller);
    auto line = lineAtIndexPath(path);
    if (!editor || !line || !line->transaction()) {
        return;
    }
    if (path.section == 1) {
        editor->setItem(line->transaction());
    } else {
        editor->setItemEditing(line->transaction()->copyObject());
    }
    editor->setRootViewController(std::dynamic_pointer_cast<ui::ViewController>(shared_from_this()));
    editor->setDelegate(
        std::dynamic_pointer_cast<TransactionViewControllerDelegate>(shared_from_this()));
}

void CsvTransactionViewController::prepareForSegue(ui::StoryboardSegue& segue,
                                                   const std::shared_ptr<ui::Object>& sender) {
    CsvViewController::prepareForSegue(segue, sender);
    auto destination = segue.destinationViewController();
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(destination)) {
        destination = navigation->topViewController();
    }
    if (!destination) {
        return;
    }
    if (segue.identifier() == TransactionEditing::kEditSegue) {
        if (selectedIndexPath_) {
            configureEditor(*destination, *selectedIndexPath_);
        }
        selectedItem_.reset();
    } else if (segue.identifier() == CategoryPicking::kSegue) {
        auto* picker = dynamic_cast<CategoryPicking*>(destination.get());
        if (!picker || !selectedItem_) {
            return;
        }
        picker->setFlowType(selectedItem_->isIncome() ? 1 : 2);
        if (auto screen = std::dynamic_pointer_cast<ViewController>(destination)) {
            screen->setRootViewController(
                std::dynamic_pointer_cast<ui::ViewController>(shared_from_this()));
        }
        auto self = weakSelf<CsvTransactionViewController>();
        std::weak_ptr<ui::ViewController> weakPicker = destination;
        auto line = selectedCellLine_;
        picker->setPickerAction([self, weakPicker, line](const fnd::ObjectPtr& picked) {
            auto screen = self();
            if (!screen) {
                return;
            }
            screen->categoryPicked(line, picked);
            if (auto* stopping = dynamic_cast<CategoryPicking*>(weakPicker.lock().get())) {
                stopping->stopLoading();
            }
        });
    }
}

void CsvTransactionViewController::transactionViewControllerDidSaveTransaction(
    ui::ViewController&, const fnd::ObjectPtr& object, bool) {
    auto saved = std::dynamic_pointer_cast<Transaction>(object);
    auto me = std::dynamic_pointer_cast<ui::ViewController>(shared_from_this());
    if (auto navigation = navigationController()) {
        navigation->popToViewController(me, true);
    }
    if (!saved || !selectedIndexPath_) {
        return;
    }
    const ui::IndexPath path = *selectedIndexPath_;
    auto line = lineAtIndexPath(path);
    selectedIndexPath_.reset();
    if (!line) {
        return;
    }
    const auto formerCategory = categoryKey(line->transaction());
    line->setTransaction(saved);
    // The editor checked the date and the amount: what was unread is settled.
    line->setProblems(CsvTransaction::kProblemNone);
    sortNewestFirst(group(path.section));
    loadMaxDisplayedSum();
    reloadTable();
    updateRightButton();
    const auto category = categoryKey(saved);
    if ((!category || category != formerCategory) &&
        saved->transactionTypeIdentifier() != Transaction::kTransfer) {
        spreadCategory(saved, false, path.section == 0, path.section == 1);
    }
}

void CsvTransactionViewController::transactionViewControllerDidDeleteTransaction(
    ui::ViewController&, const fnd::ObjectPtr&) {
    if (selectedIndexPath_) {
        deleteRowAtIndexPath(*selectedIndexPath_, false);
    }
    selectedIndexPath_.reset();
}

// MARK: Previews

std::shared_ptr<ui::View> CsvTransactionViewController::sourceViewForPreviewing() {
    return tableView();
}

std::shared_ptr<ui::ViewController>
CsvTransactionViewController::previewingContextViewControllerForLocation(
    ui::PreviewingContext& context, const fnd::Point& location) {
    auto table = tableView();
    if (!table || !isParsing_) {
        return nullptr;
    }
    return importPreviewEditorAt(
        *table, context, location,
        [this](const ui::IndexPath& path) { return lineAtIndexPath(path) != nullptr; },
        [this](ui::ViewController& editor, const ui::IndexPath& path) {
            selectedIndexPath_ = path;
            configureEditor(editor, path);
        });
}

void CsvTransactionViewController::previewingContextCommitViewController(
    ui::PreviewingContext&, ui::ViewController& controller) {
    commitImportPreview(navigationController(), controller, false);
}

// MARK: Table

int64_t CsvTransactionViewController::numberOfSectionsInTableView(ui::TableView&) {
    return isParsing_ ? 2 : 0;
}

int64_t CsvTransactionViewController::tableViewNumberOfRowsInSection(ui::TableView&,
                                                                     int64_t section) {
    if (!isParsing_) {
        return 0;
    }
    if (section == 0) {
        return csvNewTransactions_.empty() ? 1 : static_cast<int64_t>(csvNewTransactions_.size());
    }
    return static_cast<int64_t>(importedTransactions_.size());
}

ui::TableViewCellPtr CsvTransactionViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
    auto line = lineAtIndexPath(path);
    if (!line || !line->transaction()) {
        auto placeholder = table.dequeueReusableCellWithIdentifier(kPlaceholderIdentifier, path);
        placeholder->setAccessibilityIdentifier("csv.placeholder");
        placeholder->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        placeholder->setBackgroundColor(cg::Color::clear());
        if (const auto& label = placeholder->textLabel()) {
            label->setText(InterfaceLanguage::localizedString("NoTransactionsTitle"));
            label->setTextAlignment(fnd::TextAlignment::Center);
            label->setFont(UIFontOrvane::emptyLabelFont());
            label->setTextColor(tintColor().colorWithAlphaComponent(0.5));
        }
        return placeholder;
    }
    auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier, path);
    auto* row = dynamic_cast<ImportedBalanceBillsTableViewCell*>(cell.get());
    if (!row) {
        return cell;
    }
    row->setAccessibilityIdentifier("csv.row." + rowSuffix(path));
    row->setShowRunnningBalance(false);
    row->setAlwaysDisplayDecimalFractionPart(
        AppWideSettings::alwaysDisplayDecimalFractionPartForTransaction());
    UITableViewCellExtensions::addCenterTopSeparator(*row);
    const bool transfer =
        line->transaction()->transactionTypeIdentifier() == Transaction::kTransfer;
    if (transfer) {
        row->setCategoryReturnHandler(nullptr);
    } else {
        auto self = weakSelf<CsvTransactionViewController>();
        row->setCategoryReturnHandler([self](BillsTableViewCell& pressed) {
            auto screen = self();
            auto table = screen ? screen->tableView() : nullptr;
            auto at = table ? table->indexPathForCell(pressed) : std::nullopt;
            if (at) {
                screen->selectCategoryAtIndexPath(*at);
            }
        });
    }
    row->setSelectCategoryMode(!transfer);
    auto environment = UIKitEnvironment::shared();
    const bool padFloor = ui::Environment::current().isPad() &&
                          !(environment && environment->showOnSplitScreen());
    const double width = std::max(maxDisplyedSum_, padFloor ? kPadMinimumSumWidth : 0.0);
    row->configureForItem(line->transaction(), nullptr, width);
    if (lineState(*line) == LineState::Flagged && row->subtitleLabel) {
        row->subtitleLabel->setText(problemText(*line));
        row->subtitleLabel->setTextColor(UIColorOrvane::warningTextColor());
    }
    if (row->ofxCategoryButton) {
        row->ofxCategoryButton->setHidden(transfer);
        row->ofxCategoryButton->setAccessibilityIdentifier("csv.category." + rowSuffix(path));
    }
    if (row->rightButtonsPanel) {
        row->rightButtonsPanel->removeAllButtons();
        if (auto button = row->rightButtonsPanel->addImageButtonWithType(kDeleteButtonType)) {
            button->setAccessibilityIdentifier("csv.delete." + rowSuffix(path));
        }
        row->rightButtonsPanel->updateButtonsConstraints();
    }
    row->setDelegate(std::dynamic_pointer_cast<NewSwipeTableViewCellDelegate>(shared_from_this()));
    return cell;
}

std::optional<double> CsvTransactionViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath&) {
    return kRowHeight;
}

std::optional<double> CsvTransactionViewController::tableViewHeightForHeaderInSection(
    ui::TableView&, int64_t section) {
    if (section == 1 && importedTransactions_.empty()) {
        return 0.0;
    }
    return kHeaderHeight;
}

std::optional<double> CsvTransactionViewController::tableViewHeightForFooterInSection(
    ui::TableView&, int64_t) {
    return 0.0;
}

std::shared_ptr<ui::View> CsvTransactionViewController::tableViewViewForHeaderInSection(
    ui::TableView& table, int64_t section) {
    return importPreviewHeader(table, kHeaderIdentifier, section, !importedTransactions_.empty(),
                               tintColor());
}

void CsvTransactionViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                                    const ui::IndexPath& path) {
    if (!openSwipes_.empty()) {
        table.deselectRowAtIndexPath(path, false);
        closeSwipes();
        return;
    }
    table.deselectRowAtIndexPath(path, true);
    auto line = lineAtIndexPath(path);
    if (!line) {
        return;
    }
    selectedItem_ = line->transaction();
    selectedIndexPath_ = path;
    performSegueWithIdentifier(TransactionEditing::kEditSegue,
                               std::dynamic_pointer_cast<ui::Object>(shared_from_this()));
}

// MARK: Swipe rows

void CsvTransactionViewController::newSwipeTableViewCellBeginSwiping(NewSwipeTableViewCell& cell) {
    openSwipes_.beganSwiping(tableView().get(), cell);
}

void CsvTransactionViewController::newSwipeTableViewCellEndSwiping(NewSwipeTableViewCell& cell) {
    openSwipes_.endedSwiping(tableView().get(), cell);
}

void CsvTransactionViewController::newSwipeTableViewCellRightButtonsPanelClickedButtonIndex(
    NewSwipeTableViewCell& cell, int64_t, int32_t buttonType) {
    auto table = tableView();
    auto path = table ? table->indexPathForCell(cell) : std::nullopt;
    if (!path || buttonType != kDeleteButtonType) {
        return;
    }
    auto alert = ui::AlertController::alertControllerWithTitle(std::nullopt, std::nullopt,
                                                               ui::AlertControllerStyle::Alert);
    auto self = weakSelf<CsvTransactionViewController>();
    auto line = lineAtIndexPath(*path);
    alert->addAction(ui::AlertAction::actionWithTitle(
        InterfaceLanguage::localizedString("DeleteShortButtonTitle"),
        ui::AlertActionStyle::Destructive, [self, line](ui::AlertAction&) {
            auto screen = self();
            if (!screen) {
                return;
            }
            screen->closeSwipes();
            // The row is looked up again: the lists may have moved while the alert was up.
            for (int64_t section = 0; section < 2; ++section) {
                const Lines& lines = screen->group(section);
                auto at = std::find(lines.begin(), lines.end(), line);
                if (line && at != lines.end()) {
                    screen->deleteRowAtIndexPath({section, at - lines.begin()}, true);
                    return;
                }
            }
        }));
    alert->addAction(ui::AlertAction::actionWithTitle(
        InterfaceLanguage::localizedString("CancelButtonTitle"), ui::AlertActionStyle::Cancel,
        [self](ui::AlertAction&) {
            if (auto screen = self()) {
                screen->closeSwipes();
            }
        }));
    alert->view()->setTintColor(UIColorOrvane::standartButtonTintColor());
    presentViewController(alert, true, nullptr);
}

}  // namespace orv
