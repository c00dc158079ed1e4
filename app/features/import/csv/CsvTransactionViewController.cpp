/*
 * Shows the lines built from a CSV file in two groups, new lines and lines already in the ledger,
 * and lets the user edit, delete, categorize and import them. The first appearance starts a build
 * on the load queue, and built() receives its answer and fills the two groups. Edits, deletions
 * and failed imports then end alike: the amount width is measured again, the table reloaded and
 * the right button reset. An import runs on the load queue too and either leaves the screen or
 * moves the stored lines across. A category choice spreads to look-alike lines, on the main thread
 * for new ones and through copies on the work queue for stored ones.
 */
#include "app/features/import/csv/CsvTransactionViewController.h"

#include <algorithm>
#include <cmath>

#include "app/domain/import/csv/CsvFileParser.h"
#include "app/domain/import/ofx/Csv.h"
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
#include "app/kit/ledger/rows/BillsTableViewCell.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/storage/BaseProvider.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIKitEnvironment.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Environment.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TabBarController.h"

namespace orv {

namespace {

// A line without a transaction or a date counts as 0, the start of 1970, so it sorts below every
// line dated later than that.
double lineDate(const CsvTransaction& line) {
    const auto& transaction = line.transaction();
    return transaction && transaction->date() ? transaction->date()->timeIntervalSince1970() : 0;
}

// Newest first; equal dates keep their order.
void sortNewestFirst(CsvTransactionViewController::Lines& lines) {
    std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) {
        // The pointers are followed unchecked, so the groups must hold no null lines; built()
        // filters them out. The comparison has to stay strict: with >= two equal dates would each
        // come before the other, which the sort does not allow.
        return lineDate(*a) > lineDate(*b);
    });
}

// Null transactions are skipped, so the result can be shorter than the input and its positions
// need not match. The entries are given the objects passed in, not copies: spreadCategory passes
// the rows' own transactions for new lines and prepared copies for stored ones.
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

// Gives null for null, and also when the copy is not a Transaction, so callers test the result
// before using it.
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
    // Only empty texts are filled; a text the transaction already carries wins over the record's.
    if (transaction.csvDescription().empty()) {
        transaction.setCsvDescription(record->descriptionText());
    }
    if (transaction.csvPayee().empty()) {
        transaction.setCsvPayee(record->payee());
    }
}

// No category gives nullopt, which differs from every key. Two transactions without a category
// therefore compare as equal, and one with and one without as different.
std::optional<std::string> categoryKey(const std::shared_ptr<Transaction>& transaction) {
    auto category = transaction ? transaction->firstCategoryInSplit() : nullptr;
    if (!category) {
        return std::nullopt;
    }
    return category->primaryKey();
}

// Null when there is no environment or no open profile provider; spreadCategory then does nothing
// at all.
std::shared_ptr<BalanceLogic> accountLogic() {
    auto environment = ModelEnvironment::shared();
    auto provider = environment ? environment->openProfileProvider() : nullptr;
    return provider ? provider->getLogic<BalanceLogic>() : nullptr;
}

// The default build step, used by startBuilding when no builder_ is set; importWithParser plays
// the same part for importer_.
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

const ImportPreviewFormat& CsvTransactionViewController::format() const {
    // Static, so the returned reference stays valid after the call and all screens of this class
    // share one shape.
    static const ImportPreviewFormat shape{.prefix = "csv",
                                           .asksDeleteInSheet = false,
                                           .deleteFindsLineAgain = true,
                                           .padWidthOnSplitScreen = false,
                                           .commitsPreviewAnimated = false};
    return shape;
}

// MARK: Line states

CsvTransactionViewController::LineState CsvTransactionViewController::lineState(
    const CsvTransaction& line) {
    // Tested before the problems: a line already in the ledger counts as Imported even if problem
    // bits are still set, and problemAt then gives no text for it.
    if (line.imported()) {
        return LineState::Imported;
    }
    return line.hasProblems() ? LineState::Flagged : LineState::New;
}

std::string CsvTransactionViewController::problemText(const CsvTransaction& line) {
    std::string text;
    // Puts a space only between texts: with both bits set the result is the date text, one space
    // and the amount text; with one bit set there is no stray space.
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

// Takes only unflagged lines of the new group: of 5 new lines with 2 flagged, 3 are returned. The
// same list decides whether the import button is enabled and what importButtonClick sends, so the
// two cannot disagree.
CsvTransactionViewController::Lines CsvTransactionViewController::importableTransactions() const {
    Lines out;
    for (const auto& line : csvNewTransactions_) {
        if (line && line->transaction() && lineState(*line) == LineState::New) {
            out.push_back(line);
        }
    }
    return out;
}

void CsvTransactionViewController::setFileParser(std::shared_ptr<CsvFileParser> parser) {
    fileParser_ = std::move(parser);
    if (fileParser_) {
        // The file name stands as the title until viewDidAppear replaces it with the page title.
        navigationItem()->setTitle(fileParser_->filePath().filename().string());
    }
}

// MARK: Life cycle

void CsvTransactionViewController::viewDidLoad() {
    ImportPreviewScreen::viewDidLoad();
    if (const auto& back = backButton()) {
        back->setAccessibilityIdentifier("csv.back");
    }
    UIViewControllerOrvane::extras(*this).needFixNavigationBarWhenTransitionAnimation = true;
    if (const auto& logic = transactionLogic()) {
        // Light notices come through liteSelectorPerformLogic; full ones take the same way.
        auto self = weakScreen<CsvTransactionViewController>();
        // The callback holds the screen weakly and looks it up at each notice, so being registered
        // does not keep the screen alive.
        logic->addTarget(std::dynamic_pointer_cast<fnd::Object>(shared_from_this()), [self] {
            if (auto screen = self()) {
                screen->liteSelectorPerformLogic();
            }
        });
    }
}

void CsvTransactionViewController::makeBarButtons() {
    auto self = weakScreen<CsvTransactionViewController>();
    auto button = ui::BarButtonItem::itemWithTitle(
        InterfaceLanguage::localizedString("OfxImportButtonTitle"), ui::BarButtonItemStyle::Plain);
    button->setAccessibilityIdentifier("csv.import");
    // Stays disabled until the lines are there: updateRightButton does nothing before built() has
    // set isParsing.
    button->setEnabled(false);
    button->setAction([self](ui::BarButtonItem&) {
        auto screen = self();
        if (!screen) {
            return;
        }
        // One button serves both roles. The role is read at the tap, so updateRightButton can
        // switch it without setting a new action.
        if (screen->rightButtonIsDone()) {
            screen->doneButtonClick();
        } else {
            screen->importButtonClick();
        }
    });
    navigationItem()->setRightBarButtonItem(button);
}

void CsvTransactionViewController::relabelBarButtons() {
    updateRightButton();
}

void CsvTransactionViewController::backButtonClick() {
    // The pop makes viewWillDisappear call close() again, so close() has to bear being called
    // twice.
    close();
    if (auto navigation = navigationController()) {
        UINavigationControllerOrvane::popViewControllerAnimated(*navigation, true, nullptr);
    }
}

void CsvTransactionViewController::viewDidAppear(bool animated) {
    ImportPreviewScreen::viewDidAppear(animated);
    navigationItem()->setTitle(InterfaceLanguage::localizedString("TransactionsPageTitle"));
    // Despite its name the flag turns true once the first load has begun. Later appearances, such
    // as a return from the editor, do not build again, which would throw away the user's changes;
    // they reload only if a notice was put off meanwhile.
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
    ImportPreviewScreen::viewWillDisappear(animated);
    // A build or import whose answer arrives after the screen left changes nothing.
    close();
}

void CsvTransactionViewController::liteSelectorPerformLogic() {
    // When loading is not allowed now, the notice is only remembered, and viewDidAppear catches
    // up. Several notices put off this way cost a single reload.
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
    // Checked before the wait view goes up: built() is what takes it down, so without a build it
    // would stay.
    if (!parser || !loadDataQueue()) {
        return;
    }
    showWaitViewOfType(kWaitProcessing);
    Builder build = builder_ ? builder_ : Builder(buildWithParser);
    // The outer function runs on the load queue and touches only the parser, which its capture
    // keeps alive. The step it returns gives the lines to the screen; they sit behind a shared
    // pointer so that this step can move them out rather than copy them.
    runOnLoadQueue([parser, build](const std::function<bool()>&) -> MainStep {
        auto lines = std::make_shared<Lines>(build(*parser));
        return [lines](ImportPreviewScreen& screen) {
            static_cast<CsvTransactionViewController&>(screen).built(std::move(*lines));
        };
    });
}

void CsvTransactionViewController::built(Lines lines) {
    hideWaitView();
    csvNewTransactions_.clear();
    importedTransactions_.clear();
    for (auto& line : lines) {
        // From here on both groups hold only real lines with a transaction; the sorting relies on
        // it.
        if (!line || !line->transaction()) {
            continue;
        }
        (line->imported() ? importedTransactions_ : csvNewTransactions_).push_back(line);
    }
    sortNewestFirst(csvNewTransactions_);
    sortNewestFirst(importedTransactions_);
    // Here true means that the list is ready. It must come before updateRightButton, which returns
    // early while it is false.
    setIsParsing(true);
    loadMaxDisplayedSum();
    reloadTable();
    updateRightButton();
}

// MARK: Import and leaving

void CsvTransactionViewController::importButtonClick() {
    auto parser = fileParser();
    const Lines lines = importableTransactions();
    // The importing_ test stops a second tap from sending the same lines twice while the first
    // import is still running.
    if (!parser || !loadDataQueue() || importing_ || lines.empty()) {
        return;
    }
    showWaitViewOfType(kWaitImport);
    importing_ = true;
    // Keeps updateRightButton from enabling the button again during the import, for instance after
    // a deletion; imported() sets it back after a failure.
    setIsParsing(false);
    if (auto button = rightButton()) {
        button->setEnabled(false);
    }
    reloadTable();
    Importer import = importer_ ? importer_ : Importer(importWithParser);
    auto logic = transactionLogic();
    // The program's end cancels the import: it stops after the record it is writing, the
    // opening balances moved.
    runOnLoadQueue([parser, import, lines, logic](const std::function<bool()>& cancelled)
                       -> MainStep {
        const CsvImportResult result = import(*parser, lines, cancelled);
        // After a failure, which lines made it into the ledger: they go among the imported
        // ones, the rest stay new with whatever the user changed on them.
        using Stored = std::vector<std::pair<std::shared_ptr<CsvTransaction>,
                                             std::shared_ptr<Transaction>>>;
        auto stored = std::make_shared<Stored>();
        // After a success the screen is left, so the lookup is needed only for a failure. It runs
        // here, still on the load queue, to keep the ledger reads off the main thread.
        if (!result.ok() && logic) {
            for (const auto& line : lines) {
                const std::string id = line->transaction()->importId().value_or("");
                // Without an import id the line cannot be found in the ledger, so it stays among
                // the new ones.
                if (id.empty()) {
                    continue;
                }
                if (auto kept = logic->getTransactionByCsvId(id)) {
                    stored->emplace_back(line, kept);
                }
            }
        }
        return [result, stored](ImportPreviewScreen& screen) {
            static_cast<CsvTransactionViewController&>(screen).imported(result, *stored);
        };
    });
}

void CsvTransactionViewController::imported(
    const CsvImportResult& result,
    const std::vector<std::pair<std::shared_ptr<CsvTransaction>, std::shared_ptr<Transaction>>>&
        stored) {
    hideWaitView();
    importing_ = false;
    importResult_ = result;
    if (result.ok()) {
        // The handler hears true after an import and false from the Done button, in both cases
        // before the screen leaves.
        if (importHandler()) {
            importHandler()(true);
        }
        leave(true);
        return;
    }
    for (const auto& [line, transaction] : stored) {
        // Lines are matched by pointer, not by position, because the group may have changed during
        // the import. A line the user deleted meanwhile is not found and is passed over.
        auto at = std::find(csvNewTransactions_.begin(), csvNewTransactions_.end(), line);
        if (at == csvNewTransactions_.end()) {
            continue;
        }
        csvNewTransactions_.erase(at);
        // The line now carries the ledger's own object instead of the one that was built. The flag
        // has to change along with the group, since categoryPicked works out a line's section from
        // it.
        line->setTransaction(transaction);
        line->setImported(true);
        importedTransactions_.push_back(line);
    }
    sortNewestFirst(csvNewTransactions_);
    sortNewestFirst(importedTransactions_);
    setIsParsing(true);
    loadMaxDisplayedSum();
    reloadTable();
    updateRightButton();
    std::string message = InterfaceLanguage::localizedString("CsvImportFailed");
    // A result can be not ok without carrying an error; the message is then the general text
    // alone, with no empty second line.
    const std::string reason =
        result.failure.ok() ? std::string() : result.failure.error().localizedDescription();
    if (!reason.empty()) {
        message += "\n" + reason;
    }
    showMessage(message);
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
    // On the iPad the whole presentation is closed, by dismiss() on the split screen and through
    // the navigation controller otherwise. The steps below, which change the navigation stack, are
    // for the phone only.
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
    // The account's register opens only after an import started from the accounts tab with an
    // account chosen. The stack must not be empty, because its first screen is kept below.
    if (afterImport && account && tabs && tabs->selectedIndex() == kAccountsTabIndex &&
        !navigation->viewControllers().empty()) {
        auto made = ControllerRegistry::instantiate(BalanceViewController::kControllerID);
        // The registry may hand out the register wrapped in a navigation controller; the screen
        // itself is then the one on top.
        if (auto inner = std::dynamic_pointer_cast<ui::NavigationController>(made)) {
            made = inner->topViewController();
        }
        if (auto registerScreen = std::dynamic_pointer_cast<BalanceViewController>(made)) {
            registerScreen->viewLogic()->setBalance(account);
            registerScreen->viewLogic()->setContentType(BalanceViewLogic::kContentLastImported);
            registerScreen->viewLogic()->reloadBalance(account);
            // The stack becomes the first screen plus the register, so Back leads to the accounts
            // and not into the finished import steps.
            navigation->setViewControllers({navigation->viewControllers().front(), registerScreen},
                                           true);
            return;
        }
    }
    navigation->popToRootViewControllerAnimated(true);
}

// MARK: Lines

CsvTransactionViewController::Lines& CsvTransactionViewController::group(int64_t section) {
    // Returns a reference, so sorting the result sorts the screen's own array. Every section but 0
    // gives the imported group, so callers pass a section already known to be 0 or 1.
    return section == 0 ? csvNewTransactions_ : importedTransactions_;
}

std::shared_ptr<CsvTransaction> CsvTransactionViewController::lineAtIndexPath(
    const ui::IndexPath& path) const {
    // A path outside the two groups gives null instead of reading past the end; transactionAt,
    // problemAt and deleteRowAtIndexPath count on this.
    if (path.section < 0 || path.section > 1 || path.row < 0) {
        return nullptr;
    }
    const Lines& lines = path.section == 0 ? csvNewTransactions_ : importedTransactions_;
    if (path.row >= static_cast<int64_t>(lines.size())) {
        return nullptr;
    }
    return lines[path.row];
}

int64_t CsvTransactionViewController::lineCount(int64_t section) const {
    if (section < 0 || section > 1) {
        return 0;
    }
    return static_cast<int64_t>(
        (section == 0 ? csvNewTransactions_ : importedTransactions_).size());
}

fnd::ObjectPtr CsvTransactionViewController::lineAt(const ui::IndexPath& path) const {
    return lineAtIndexPath(path);
}

std::shared_ptr<Transaction> CsvTransactionViewController::transactionAt(
    const ui::IndexPath& path) const {
    auto line = lineAtIndexPath(path);
    return line ? line->transaction() : nullptr;
}

std::string CsvTransactionViewController::problemAt(const ui::IndexPath& path) const {
    auto line = lineAtIndexPath(path);
    return line && lineState(*line) == LineState::Flagged ? problemText(*line) : std::string();
}

// Transfers take no category here, and lineEdited does not spread one from them either.
bool CsvTransactionViewController::picksCategoryFor(const Transaction& transaction) const {
    return transaction.transactionTypeIdentifier() != Transaction::kTransfer;
}

std::optional<double> CsvTransactionViewController::longestAmountWidth() const {
    // Both groups are measured together so that one width fits the amounts of both sections; with
    // no lines at all there is no width.
    std::vector<std::shared_ptr<Transaction>> all = transactionsOf(csvNewTransactions_);
    const auto stored = transactionsOf(importedTransactions_);
    all.insert(all.end(), stored.begin(), stored.end());
    const double width = BillsTableViewCell::maxDisplayedSumForArray(
        all, AppWideSettings::alwaysDisplayDecimalFractionPartForTransaction());
    return all.empty() ? std::nullopt : std::optional<double>(width);
}

void CsvTransactionViewController::updateRightButton() {
    auto button = rightButton();
    if (!button || !isParsing()) {
        return;
    }
    // Done appears only when the new group is empty. With 2 new lines, both flagged, the button
    // still reads Import but is disabled.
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

// MARK: Rows

void CsvTransactionViewController::deleteRowAtIndexPath(const ui::IndexPath& path,
                                                        bool deleteFromBase) {
    auto line = lineAtIndexPath(path);
    if (!line) {
        return;
    }
    // Deleting an imported row moves its line back to the new group, while deleting a new row
    // takes the line off the screen. The ledger is touched only when deleteFromBase is set.
    if (path.section == 1) {
        auto stored = line->transaction();
        if (deleteFromBase && !deleteStored(stored)) {
            // Still in the ledger: the line keeps its place.
            reloadTable();
            return;
        }
        importedTransactions_.erase(importedTransactions_.begin() + path.row);
        // The line goes on with a copy, so later edits to it do not reach the object that stood
        // for the ledger record.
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

void CsvTransactionViewController::categoryPicked(const fnd::ObjectPtr& picked,
                                                  const fnd::ObjectPtr& object) {
    popToSelf();
    auto line = std::dynamic_pointer_cast<CsvTransaction>(picked);
    auto transaction = line ? line->transaction() : nullptr;
    auto category = std::dynamic_pointer_cast<Categories>(object);
    // Done before the checks, so the remembered row is cleared even when the pick turns out to be
    // unusable.
    forgetCategoryRow();
    if (!transaction || !category) {
        return;
    }
    if (transaction->splitArray().empty()) {
        // A line without split lines gets one for its whole amount.
        transaction->addCategories(category)->setSum(transaction->sum());
    } else {
        // Only the first split line changes: with splits of 30 and 20 the 20 keeps its category.
        // categoryKey reads the first split's category too, so the change shows up in its
        // comparisons.
        transaction->splitArray().front()->setCategory(category);
    }
    // The row is redrawn where it stands.
    if (auto table = tableView()) {
        const bool stored = line->imported();
        const Lines& lines = stored ? importedTransactions_ : csvNewTransactions_;
        // The line is searched for again because its row may have moved while the category list
        // was open; if it is gone, nothing is redrawn.
        auto at = std::find(lines.begin(), lines.end(), line);
        if (at != lines.end()) {
            const ui::IndexPath path{stored ? 1 : 0, at - lines.begin()};
            table->reloadRowsAtIndexPaths({path}, ui::TableViewRowAnimation::Automatic);
        }
    }
    // An imported line must also be saved itself, since its record is in the ledger; a new line
    // lives only in memory until the import. Look-alikes are sought in both groups.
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
            // The source line is left out, or it would be compared with itself.
            if (line && line->transaction() && line->transaction() != transaction) {
                if (auto copy = copyOf(line->transaction())) {
                    fillCsvTexts(*copy, *line);
                    copies->emplace_back(line, copy);
                }
            }
        }
    }
    // The work queue gets a copy of the source as well, so the user can go on editing the row
    // while the save runs.
    auto source = copyOf(transaction);
    for (const auto* lines : {&csvNewTransactions_, &importedTransactions_}) {
        for (const auto& line : *lines) {
            if (source && line && line->transaction() == transaction) {
                fillCsvTexts(*source, *line);
            }
        }
    }
    auto logic = transactionLogic();
    // Stops when the source needs no saving and there are no stored lines to compare.
    if (!workQueue() || !source || (!saveItself && copies->empty())) {
        return;
    }
    auto self = weakScreen<CsvTransactionViewController>();
    workQueue()->async([self, accounts, logic, source, saveItself, copies] {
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
        // The last argument is true here for the stored copies and false above for the new lines,
        // which have no ledger record to save.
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
                // The line may have been deleted or moved to the new group while the save ran; it
                // then keeps what it has. Copies whose category did not change are dropped too: of
                // 10 copies with 3 changed, 3 rows are replaced.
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

void CsvTransactionViewController::lineEdited(const ui::IndexPath& path,
                                              const std::shared_ptr<Transaction>& saved) {
    auto line = lineAtIndexPath(path);
    // Read before setTransaction, which replaces the object that holds the former category.
    const auto formerCategory = categoryKey(line->transaction());
    line->setTransaction(saved);
    // The editor checked the date and the amount: what was unread is settled.
    line->setProblems(CsvTransaction::kProblemNone);
    // The edit may have changed the date, so the line can land in another row; from here on only
    // the path's section may be used.
    sortNewestFirst(group(path.section));
    loadMaxDisplayedSum();
    reloadTable();
    updateRightButton();
    const auto category = categoryKey(saved);
    // Going from category A to B spreads, A to A does not, and an edit that leaves no category
    // always passes this test. The spread stays within the edited line's own section, and the
    // edited transaction itself is not saved here.
    if ((!category || category != formerCategory) &&
        saved->transactionTypeIdentifier() != Transaction::kTransfer) {
        spreadCategory(saved, false, path.section == 0, path.section == 1);
    }
}

}  // namespace orv
