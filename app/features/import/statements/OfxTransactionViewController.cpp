#include "app/features/import/statements/OfxTransactionViewController.h"
#include "app/features/import/statements/ImportPreview.h"
#include "app/features/import/statements/OfxStatementHeaderView.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "app/domain/import/ofx/OfxFile.h"
#include "app/domain/import/ofx/OfxFileLogic.h"
#include "app/domain/import/ofx/OfxFileParser.h"
#include "app/domain/import/ofx/RunningImports.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/LastImportedLine.h"
#include "app/domain/ledger/transactions/OfxTransaction.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Currency.h"
#include "app/core/model/CurrencyFormatter.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/features/accounts/register/BalanceViewController.h"
#include "app/features/accounts/register/BalanceViewLogic.h"
#include "app/kit/common/AccountPicking.h"
#include "app/kit/ledger/rows/ImportedBalanceBillsTableViewCell.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/foundation/text/OVStringFormat.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/kit/uikit/cells/ButtonsPanel.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/views/UIKitEnvironment.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/foundation/UnicodeString.h"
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
#include "platform/ui/View.h"

namespace orv {

namespace {

// A line without a date counts as the newest: the lines that need one show first.
double lineDate(const OfxTransaction& line) {
    const auto& transaction = line.transaction();
    if (!transaction) {
        return 0;
    }
    return transaction->date() ? transaction->date()->timeIntervalSince1970()
                               : std::numeric_limits<double>::infinity();
}

bool undated(const OfxTransaction& line) {
    return line.transaction() && !line.transaction()->date();
}

// The last four characters of a statement's account id, as statements print them ("…1234").
std::string maskedAccountId(const std::string& accountId) {
    size_t start = accountId.size();
    int characters = 0;
    while (start > 0 && characters < 4) {
        --start;
        // A UTF-8 character starts at a byte that is not a continuation byte.
        if ((static_cast<unsigned char>(accountId[start]) & 0xC0) != 0x80) {
            ++characters;
        }
    }
    return start == 0 ? accountId : "\u2026" + accountId.substr(start);
}

// Newest first; equal dates keep their order.
void sortNewestFirst(OfxTransactionViewController::Lines& lines) {
    std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) {
        return lineDate(*a) > lineDate(*b);
    });
}

std::string rowSuffix(const ui::IndexPath& path) {
    return std::to_string(path.section) + "." + std::to_string(path.row);
}

std::vector<LastImportedLine> lastImportedLines(const OfxTransactionViewController::Lines& lines) {
    std::vector<LastImportedLine> out;
    out.reserve(lines.size());
    for (const auto& line : lines) {
        if (line && line->transaction()) {
            out.push_back({line->transaction(), LastImportedLine::Kind::OfxLine, line->income()});
        }
    }
    return out;
}

}  // namespace

OfxTransactionViewController::~OfxTransactionViewController() {
    if (ofxParser_) {
        ofxParser_->stopParsing();
    }
    if (loadDataQueue_) {
        loadDataQueue_->cancelAllOperations();
    }
}

std::shared_ptr<OfxFileLogic> OfxTransactionViewController::fileLogic() const {
    auto environment = ModelEnvironment::shared();
    auto provider = environment ? environment->openProfileProvider() : nullptr;
    return provider ? provider->getLogic<OfxFileLogic>() : nullptr;
}

std::shared_ptr<ui::BarButtonItem> OfxTransactionViewController::importButton() {
    return std::dynamic_pointer_cast<ui::BarButtonItem>(navigationItem()->rightBarButtonItem());
}

void OfxTransactionViewController::viewDidLoad() {
    StatementImportScreen::viewDidLoad();
    if (auto environment = ModelEnvironment::shared()) {
        if (auto provider = environment->openProfileProvider()) {
            transactionLogic_ = provider->getLogic<TransactionLogic>();
        }
    }
    loadDataQueue_ = fnd::OperationQueue::make(kClassName);
    loadDataQueue_->setMaxConcurrentOperationCount(1);
    q_loadData_ = fnd::DispatchQueue::makeSerial(std::string(kClassName) + ".loadData");

    std::weak_ptr<ui::ViewController> weakSelf =
        std::dynamic_pointer_cast<ui::ViewController>(shared_from_this());
    auto self = [weakSelf] {
        return std::dynamic_pointer_cast<OfxTransactionViewController>(weakSelf.lock());
    };
    auto cancel = ui::BarButtonItem::itemWithTitle(std::string(), ui::BarButtonItemStyle::Plain);
    cancel->setAccessibilityIdentifier("ofx.cancel");
    cancel->setAction([self](ui::BarButtonItem&) {
        if (auto screen = self()) {
            screen->cancelButtonClick();
        }
    });
    auto import = ui::BarButtonItem::itemWithTitle(std::string(), ui::BarButtonItemStyle::Done);
    import->setAccessibilityIdentifier("ofx.import");
    import->setEnabled(false);
    import->setAction([self](ui::BarButtonItem&) {
        if (auto screen = self()) {
            screen->importButtonClick();
        }
    });
    navigationItem()->setLeftBarButtonItem(cancel);
    navigationItem()->setRightBarButtonItem(import);
    if (auto table = tableView()) {
        table->registerCellLayout(ImportedBalanceBillsTableViewCell::kClassName, kCellIdentifier);
        table->registerCellClass<ui::TableViewCell>(kPlaceholderIdentifier);
        table->registerHeaderFooterClass<ui::HeaderFooterView>(kHeaderIdentifier);
        table->registerHeaderFooterClass<OfxStatementHeaderView>(kStatementHeaderIdentifier);
        table->setDataSource(std::dynamic_pointer_cast<ui::TableViewDataSource>(shared_from_this()));
        table->setDelegate(std::dynamic_pointer_cast<ui::TableViewDelegate>(shared_from_this()));
    }
    UIViewControllerOrvane::setLocalizeHandler(*this, [self] {
        if (auto screen = self()) {
            screen->localize();
        }
    });
}

void OfxTransactionViewController::localize() {
    navigationItem()->setTitle(InterfaceLanguage::localizedString("TransactionsPageTitle"));
    if (auto left = std::dynamic_pointer_cast<ui::BarButtonItem>(
            navigationItem()->leftBarButtonItem())) {
        left->setTitle(InterfaceLanguage::localizedString("CancelButtonTitle"));
    }
    if (auto import = importButton()) {
        import->setTitle(InterfaceLanguage::localizedString("OfxImportButtonTitle"));
    }
    if (isParsing_) {
        reloadTable();
    }
}

void OfxTransactionViewController::viewDidAppear(bool animated) {
    StatementImportScreen::viewDidAppear(animated);
    if (!isParsing_ && (!loadDataQueue_ || loadDataQueue_->operationCount() == 0)) {
        startParsing();
    }
}

void OfxTransactionViewController::viewDidDisappear(bool animated) {
    StatementImportScreen::viewDidDisappear(animated);
    // Only a screen that left for good stops its work; a pushed editor or picker keeps it.
    auto navigation = navigationController();
    const bool stillStacked =
        navigation && std::any_of(navigation->viewControllers().begin(),
                                  navigation->viewControllers().end(),
                                  [this](const auto& controller) { return controller.get() == this; });
    if (stillStacked && !isBeingDismissed()) {
        return;
    }
    if (ofxParser_) {
        ofxParser_->stopParsing();
    }
    if (loadDataQueue_) {
        loadDataQueue_->cancelAllOperations();
    }
}

void OfxTransactionViewController::waitForLoads() {
    for (int round = 0; round < 3; ++round) {
        if (loadDataQueue_) {
            loadDataQueue_->waitUntilAllOperationsAreFinished();
        }
        if (q_loadData_) {
            q_loadData_->sync([] {});
        }
    }
}

// MARK: Parsing

void OfxTransactionViewController::startParsing() {
    if (!ofxFile_ || !loadDataQueue_) {
        return;
    }
    showWaitViewOfType(kWaitProcessing);
    ofxNewTransactions_.clear();
    importedTransactions_.clear();
    updateImportButton();
    auto environment = ModelEnvironment::shared();
    auto parser = std::make_shared<OfxFileParser>(
        DatabaseProvider::documentsPath() / ofxFile_->fileName(),
        environment ? environment->openProfileProvider() : nullptr);
    parser->setFileName(ofxFile_->fileName());
    parser->setBalance(balance_);
    if (balance_) {
        parser->setAccountId(balance_->primaryKey());
    }
    ofxParser_ = parser;
    std::weak_ptr<ui::ViewController> weakSelf =
        std::dynamic_pointer_cast<ui::ViewController>(shared_from_this());
    auto holder = std::make_shared<std::weak_ptr<fnd::Operation>>();
    auto operation = fnd::BlockOperation::make([holder, weakSelf, parser] {
        auto running = holder->lock();
        if (!running || running->isCancelled()) {
            return;
        }
        // The program's end stops the parse and waits for this worker.
        const auto registration =
            RunningImports::begin(running, [parser] { parser->stopParsing(); });
        if (!registration) {
            return;
        }
        const bool success = parser->parse();
        fnd::DispatchQueue::main().async([running, weakSelf, success] {
            auto screen = std::dynamic_pointer_cast<OfxTransactionViewController>(weakSelf.lock());
            if (!screen || running->isCancelled()) {
                return;
            }
            screen->parsed(success);
        });
    });
    *holder = operation;
    loadDataQueue_->addOperation(operation);
}

void OfxTransactionViewController::parsed(bool success) {
    hideWaitView();
    if (!success || !ofxParser_) {
        if (errorHandler_) {
            errorHandler_();
        }
        showParseError();
        return;
    }
    ofxNewTransactions_.clear();
    importedTransactions_.clear();
    statements_.clear();
    statementOfLine_.clear();
    const auto& statements = ofxParser_->statements();
    // The accounts the statements' ids are bound to; the screen's account goes to the first
    // statement without one, unless a statement is bound to it.
    std::set<const Balance*> bound;
    for (const auto& statement : statements) {
        if (statement.boundAccount) {
            bound.insert(statement.boundAccount.get());
        }
    }
    bool screenAccountGiven = balance_ && bound.count(balance_.get()) != 0;
    for (const auto& statement : statements) {
        StatementGroup group;
        group.accountId = statement.accountId;
        group.accountType = statement.accountType;
        group.balance = statement.balance;
        group.balanceDate = statement.balanceDate;
        if (statements.size() == 1) {
            group.account = balance_;
        } else if (statement.boundAccount) {
            group.account = statement.boundAccount;
        } else if (!screenAccountGiven) {
            group.account = balance_;
            screenAccountGiven = true;
        }
        const size_t index = statements_.size();
        for (const auto& line : statement.transactions) {
            if (line) {
                statementOfLine_[line.get()] = index;
            }
        }
        statements_.push_back(std::move(group));
    }
    if (statements_.empty()) {
        StatementGroup group;
        group.account = balance_;
        statements_.push_back(std::move(group));
    }
    for (const auto& line : ofxParser_->transactions()) {
        if (!line) {
            continue;
        }
        auto& statement = statements_[statementOfLine(*line)];
        if (transactionLogic_) {
            line->setOfxCashFlow(statement.account, *transactionLogic_);
        }
        (line->imported() ? importedTransactions_ : statement.newLines).push_back(line);
    }
    for (auto& statement : statements_) {
        sortNewestFirst(statement.newLines);
    }
    gatherNewLines();
    sortNewestFirst(importedTransactions_);
    isParsing_ = true;
    loadMaxDisplayedSum();
    updateSummary();
    reloadTable();
    updateImportButton();
}

size_t OfxTransactionViewController::statementOfLine(const OfxTransaction& line) const {
    const auto found = statementOfLine_.find(&line);
    return found == statementOfLine_.end() || found->second >= statements_.size() ? 0
                                                                                  : found->second;
}

void OfxTransactionViewController::gatherNewLines() {
    ofxNewTransactions_.clear();
    for (const auto& statement : statements_) {
        ofxNewTransactions_.insert(ofxNewTransactions_.end(), statement.newLines.begin(),
                                   statement.newLines.end());
    }
}

int64_t OfxTransactionViewController::undatedLineCount() const {
    return std::count_if(ofxNewTransactions_.begin(), ofxNewTransactions_.end(),
                         [](const auto& line) { return line && undated(*line); });
}

void OfxTransactionViewController::updateSummary() {
    auto table = tableView();
    if (!table) {
        return;
    }
    const int64_t count = undatedLineCount();
    if (count == 0 || !isParsing_) {
        table->setTableHeaderView(nullptr);
        return;
    }
    auto label = ui::create<ui::Label>(fnd::Rect{0, 0, table->bounds().width(), 44});
    label->setAccessibilityIdentifier("ofx.summary");
    label->setNumberOfLines(2);
    label->setTextAlignment(fnd::TextAlignment::Center);
    label->setFont(UIFontOrvane::titleCellFont());
    label->setTextColor(UIColorOrvane::warningTextColor());
    label->setText(OVStringFormat::stringWithFormat(
        InterfaceLanguage::localizedString("OfxDateUnreadSummary"), {std::to_string(count)}));
    table->setTableHeaderView(label);
}

void OfxTransactionViewController::setStatementAccount(size_t index,
                                                       const std::shared_ptr<Balance>& account) {
    if (index >= statements_.size()) {
        return;
    }
    auto& statement = statements_[index];
    statement.account = account;
    if (transactionLogic_) {
        for (const auto& line : statement.newLines) {
            line->setOfxCashFlow(account, *transactionLogic_);
        }
    }
    reloadTable();
    updateImportButton();
}

void OfxTransactionViewController::chooseStatementAccount(size_t index) {
    auto navigation = navigationController();
    if (index >= statements_.size() || !navigation ||
        !ControllerRegistry::contains(AccountPicking::kControllerID)) {
        return;
    }
    auto list = ControllerRegistry::instantiate(AccountPicking::kControllerID);
    auto picking = std::dynamic_pointer_cast<AccountPicking>(list);
    if (!picking) {
        return;
    }
    // Cash accounts and cards, the accounts a statement speaks for.
    picking->setSelectType(0);
    std::weak_ptr<ui::ViewController> weakSelf =
        std::dynamic_pointer_cast<ui::ViewController>(shared_from_this());
    picking->setSelectBalanceHandler([weakSelf, index](const std::shared_ptr<Balance>& account) {
        auto screen = std::dynamic_pointer_cast<OfxTransactionViewController>(weakSelf.lock());
        if (!screen || !account) {
            return;
        }
        // An account already given to another statement leaves it: nothing of one statement
        // is booked to another's account.
        for (size_t other = 0; other < screen->statements_.size(); ++other) {
            const auto& given = screen->statements_[other].account;
            if (other != index && given && given->primaryKey() == account->primaryKey()) {
                screen->setStatementAccount(other, nullptr);
            }
        }
        screen->setStatementAccount(index, account);
    });
    navigation->pushViewController(list, true);
}

void OfxTransactionViewController::showParseError() {
    std::string message = InterfaceLanguage::localizedString("OfxParseError");
    if (ofxParser_ && ofxParser_->lastError() && !ofxParser_->lastError()->cause.empty()) {
        message += "\n" + ofxParser_->lastError()->cause;
    }
    auto alert = ui::AlertController::alertControllerWithTitle(std::string(), message,
                                                               ui::AlertControllerStyle::Alert);
    std::weak_ptr<ui::ViewController> weakSelf =
        std::dynamic_pointer_cast<ui::ViewController>(shared_from_this());
    alert->addAction(ui::AlertAction::actionWithTitle(
        InterfaceLanguage::localizedString("OkButtonTitle"), ui::AlertActionStyle::Default,
        [weakSelf](ui::AlertAction&) {
            auto screen = std::dynamic_pointer_cast<OfxTransactionViewController>(weakSelf.lock());
            if (!screen) {
                return;
            }
            if (auto navigation = screen->navigationController()) {
                UINavigationControllerOrvane::popViewControllerAnimated(*navigation, true, nullptr);
            }
            UIKitEnvironment::shared()->handleAction(kUserActionType);
        }));
    presentViewController(alert, true, nullptr);
}

// MARK: Import

void OfxTransactionViewController::importButtonClick() {
    auto parser = ofxParser_;
    auto files = fileLogic();
    if (!parser || !files || !loadDataQueue_) {
        return;
    }
    showWaitViewOfType(kWaitImport);
    isParsing_ = false;
    updateImportButton();
    updateSummary();
    reloadTable();
    auto statements = statements_;
    auto lines = ofxNewTransactions_;
    std::shared_ptr<Balance> account = balance_;
    for (const auto& statement : statements) {
        if (statement.account) {
            account = statement.account;
            break;
        }
    }
    std::weak_ptr<ui::ViewController> weakSelf =
        std::dynamic_pointer_cast<ui::ViewController>(shared_from_this());
    auto holder = std::make_shared<std::weak_ptr<fnd::Operation>>();
    auto operation = fnd::BlockOperation::make([holder, weakSelf, parser, files, statements, lines,
                                                account] {
        auto running = holder->lock();
        if (!running || running->isCancelled()) {
            return;
        }
        // The program's end cancels the import (it stops after the line it is writing, with the
        // account brought up to date) and waits for this worker.
        const auto registration = RunningImports::begin(running);
        if (!registration) {
            return;
        }
        std::weak_ptr<fnd::Operation> weakRunning = running;
        parser->setTransactions(lines);
        parser->setBalance(account);
        fnd::Status status;
        bool everyLine = true;
        // Each statement into its own account, with its own balance.
        for (const auto& statement : statements) {
            if (statement.newLines.empty() || !status.ok()) {
                continue;
            }
            for (const auto& line : statement.newLines) {
                // The check looks at a selected line only.
                line->setSelected(true);
                if (statement.account && OfxFileLogic::checkOfxTransactionBeforeImport(*line)) {
                    line->transaction()->setIsCleared(true);
                } else {
                    line->setSelected(false);
                    everyLine = false;
                }
            }
            if (!statement.account) {
                continue;
            }
            status = files->importArray(statement.newLines, true, fnd::Date::now(),
                                        statement.account, statement.accountId,
                                        statement.balanceDate, statement.balance, [weakRunning] {
                                            auto current = weakRunning.lock();
                                            return !current || current->isCancelled();
                                        });
        }
        // A failed import leaves the file among the new ones: the rest is still to come; so
        // does one that left lines out (no date yet, no account).
        if (status.ok() && everyLine) {
            parser->createPreferenceOfOFXFile(true);
        }
        fnd::DispatchQueue::main().async([running, weakSelf, status] {
            auto screen = std::dynamic_pointer_cast<OfxTransactionViewController>(weakSelf.lock());
            if (!screen || running->isCancelled()) {
                return;
            }
            screen->imported(status);
        });
    });
    *holder = operation;
    loadDataQueue_->addOperation(operation);
}

void OfxTransactionViewController::imported(const fnd::Status& status) {
    hideWaitView();
    importStatus_ = status;
    if (!status.ok()) {
        showImportError(status);
        return;
    }
    ofxNewTransactions_.clear();
    importedTransactions_.clear();
    reloadTable();
    if (importHandler_) {
        importHandler_(true);
    }
    if (ui::Environment::current().isPad()) {
        return;
    }
    auto navigation = navigationController();
    auto tabs = tabBarController();
    if (!navigation || !tabs || tabs->selectedIndex() != kAccountsTabIndex) {
        return;
    }
    auto made = ControllerRegistry::instantiate(BalanceViewController::kControllerID);
    if (auto inner = std::dynamic_pointer_cast<ui::NavigationController>(made)) {
        made = inner->topViewController();
    }
    auto registerScreen = std::dynamic_pointer_cast<BalanceViewController>(made);
    if (!registerScreen || navigation->viewControllers().empty()) {
        return;
    }
    registerScreen->viewLogic()->setBalance(balance_);
    registerScreen->viewLogic()->setContentType(BalanceViewLogic::kContentLastImported);
    navigation->setViewControllers({navigation->viewControllers().front(), registerScreen}, true);
    UIKitEnvironment::shared()->handleAction(kUserActionType);
}

void OfxTransactionViewController::showImportError(const fnd::Status& status) {
    std::string message = InterfaceLanguage::localizedString("OfxImportFailed");
    const std::string reason = status.error().localizedDescription();
    if (!reason.empty()) {
        message += "\n" + reason;
    }
    auto alert = ui::AlertController::alertControllerWithTitle(std::string(), message,
                                                               ui::AlertControllerStyle::Alert);
    std::weak_ptr<ui::ViewController> weakSelf =
        std::dynamic_pointer_cast<ui::ViewController>(shared_from_this());
    alert->addAction(ui::AlertAction::actionWithTitle(
        InterfaceLanguage::localizedString("OkButtonTitle"), ui::AlertActionStyle::Default,
        [weakSelf](ui::AlertAction&) {
            // The file is read again: the lines written come back imported, the rest new.
            if (auto screen =
                    std::dynamic_pointer_cast<OfxTransactionViewController>(weakSelf.lock())) {
                screen->startParsing();
            }
        }));
    presentViewController(alert, true, nullptr);
}

void OfxTransactionViewController::cancelButtonClick() {
    if (loadDataQueue_) {
        loadDataQueue_->cancelAllOperations();
    }
    if (importHandler_) {
        importHandler_(false);
    }
    if (ui::Environment::current().isPad()) {
        return;
    }
    if (auto navigation = navigationController()) {
        navigation->popToRootViewControllerAnimated(true);
    }
}

// MARK: Table state

int64_t OfxTransactionViewController::importedSection() const {
    return static_cast<int64_t>(std::max<size_t>(statements_.size(), 1));
}

OfxTransactionViewController::Lines& OfxTransactionViewController::group(int64_t section) {
    if (section >= 0 && section < static_cast<int64_t>(statements_.size())) {
        return statements_[static_cast<size_t>(section)].newLines;
    }
    return importedTransactions_;
}

std::shared_ptr<OfxTransaction> OfxTransactionViewController::lineAtIndexPath(
    const ui::IndexPath& path) const {
    if (path.section < 0 || path.section > importedSection() || path.row < 0) {
        return nullptr;
    }
    const Lines* lines = &importedTransactions_;
    if (path.section < importedSection()) {
        if (static_cast<size_t>(path.section) >= statements_.size()) {
            return nullptr;
        }
        lines = &statements_[static_cast<size_t>(path.section)].newLines;
    }
    if (path.row >= static_cast<int64_t>(lines->size())) {
        return nullptr;
    }
    return (*lines)[static_cast<size_t>(path.row)];
}

void OfxTransactionViewController::loadMaxDisplayedSum() {
    auto currency = balance_ ? balance_->currency() : nullptr;
    std::string longest;
    size_t longestLength = 0;
    for (const auto* lines : {&ofxNewTransactions_, &importedTransactions_}) {
        for (const auto& line : *lines) {
            if (!line || !line->transaction()) {
                continue;
            }
            const std::string text = CurrencyFormatter::stringFromDouble(
                float(line->transaction()->sumFromBalance(balance_)), currency.get());
            const size_t length = fnd::UnicodeString::length(text);
            if (length > longestLength) {
                longest = text;
                longestLength = length;
            }
        }
    }
    const double width = longest.empty() ? 0
                                         : fnd::TextMeasurer::shared()->widthOfString(
                                               longest, BillsTableViewCell::transactionAmountFont());
    maxDisplyedSum_ = std::round(std::round(width) + 1);
}

void OfxTransactionViewController::reloadTable() {
    if (auto table = tableView()) {
        table->reloadData();
    }
}

void OfxTransactionViewController::updateImportButton() {
    // On while some line can go (it has a date) and every statement with such lines has its
    // account.
    bool some = false;
    bool accounts = true;
    for (const auto& statement : statements_) {
        const bool dated = std::any_of(statement.newLines.begin(), statement.newLines.end(),
                                       [](const auto& line) { return line && !undated(*line); });
        some = some || dated;
        accounts = accounts && (!dated || statement.account);
    }
    if (auto import = importButton()) {
        import->setEnabled(isParsing_ && some && accounts);
    }
}

void OfxTransactionViewController::closeSwipes() {
    openSwipes_.closeAll(tableView().get());
}

// MARK: Rows

void OfxTransactionViewController::deleteRowAtIndexPath(const ui::IndexPath& path,
                                                        bool deleteFromBase) {
    auto line = lineAtIndexPath(path);
    if (!line) {
        return;
    }
    if (path.section == importedSection()) {
        auto stored = line->transaction();
        if (deleteFromBase && stored && transactionLogic_) {
            // At once, so that the line is keyed again against the rows that remain; a line
            // whose stored transaction stays keeps its place.
            auto environment = ModelEnvironment::shared();
            auto provider = std::dynamic_pointer_cast<DatabaseProvider>(
                environment ? environment->openProfileProvider() : nullptr);
            const fnd::Status deleted =
                provider && provider->testMode()
                    ? transactionLogic_->deleteRegisteredTransactionDirect(stored)
                    : transactionLogic_->deleteRegisteredTransactionNow(stored);
            if (!deleted.ok()) {
                reloadTable();
                return;
            }
        }
        importedTransactions_.erase(importedTransactions_.begin() + path.row);
        auto copy = stored ? std::dynamic_pointer_cast<Transaction>(stored->copyObject()) : nullptr;
        if (copy) {
            line->setTransaction(copy);
        }
        line->setImported(false);
        auto& statement = statements_[statementOfLine(*line)];
        if (transactionLogic_) {
            line->setOfxCashFlow(statement.account, *transactionLogic_);
        }
        statement.newLines.push_back(line);
        sortNewestFirst(statement.newLines);
    } else {
        auto& lines = group(path.section);
        lines.erase(lines.begin() + path.row);
    }
    gatherNewLines();
    updateSummary();
    reloadTable();
    updateImportButton();
}

void OfxTransactionViewController::selectCategoryAtIndexPath(const ui::IndexPath& path) {
    auto line = lineAtIndexPath(path);
    if (!line || !line->transaction()) {
        return;
    }
    selectedItem_ = line->transaction();
    selectedCellIndexPath_ = path;
    performSegueWithIdentifier(CategoryPicking::kSegue,
                               std::dynamic_pointer_cast<ui::Object>(shared_from_this()));
}

void OfxTransactionViewController::categoryPicked(const std::shared_ptr<Transaction>& transaction,
                                                  const fnd::ObjectPtr& picked) {
    auto category = std::dynamic_pointer_cast<Categories>(picked);
    if (!transaction) {
        return;
    }
    transaction->setSplitArray({});
    transaction->addCategories(category)->setSum(transaction->sum());
    auto me = std::dynamic_pointer_cast<ui::ViewController>(shared_from_this());
    if (auto navigation = navigationController()) {
        navigation->popToViewController(me, true);
    }
    // The other lines that look the same take the category in memory only; this runs on the
    // main thread, where the table reads the lines.
    if (auto table = tableView(); table && selectedCellIndexPath_) {
        table->reloadRowsAtIndexPaths({*selectedCellIndexPath_}, ui::TableViewRowAnimation::None);
    }
    auto environment = ModelEnvironment::shared();
    auto provider = environment ? environment->openProfileProvider() : nullptr;
    auto accounts = provider ? provider->getLogic<BalanceLogic>() : nullptr;
    if (accounts && ofxParser_ &&
        accounts->checkTransactionIfContainsLastImported(
            transaction, lastImportedLines(ofxParser_->transactions()), false)) {
        reloadTable();
    }
    selectedItem_.reset();
    selectedCellIndexPath_.reset();
}

// MARK: Editor

void OfxTransactionViewController::configureEditor(ui::ViewController& controller,
                                                   const ui::IndexPath& path) {
    auto* editor = dynamic_cast<TransactionEditing*>(&controller);
    auto line = lineAtIndexPath(path);
    if (!editor || !line || !line->transaction()) {
        return;
    }
    if (path.section == importedSection()) {
        editor->setItem(line->transaction());
    } else {
        editor->setItemEditing(line->transaction()->copyObject());
    }
    editor->setRootViewController(std::dynamic_pointer_cast<ui::ViewController>(shared_from_this()));
    editor->setDelegate(
        std::dynamic_pointer_cast<TransactionViewControllerDelegate>(shared_from_this()));
}

void OfxTransactionViewController::prepareForSegue(ui::StoryboardSegue& segue,
                                                   const std::shared_ptr<ui::Object>& sender) {
    StatementImportScreen::prepareForSegue(segue, sender);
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
        std::weak_ptr<ui::ViewController> weakSelf =
            std::dynamic_pointer_cast<ui::ViewController>(shared_from_this());
        std::weak_ptr<ui::ViewController> weakPicker = destination;
        auto transaction = selectedItem_;
        picker->setPickerAction([weakSelf, weakPicker, transaction](const fnd::ObjectPtr& picked) {
            auto screen = std::dynamic_pointer_cast<OfxTransactionViewController>(weakSelf.lock());
            if (!screen) {
                return;
            }
            screen->categoryPicked(transaction, picked);
            if (auto* stopping = dynamic_cast<CategoryPicking*>(weakPicker.lock().get())) {
                stopping->stopLoading();
            }
        });
    }
}

void OfxTransactionViewController::transactionViewControllerDidSaveTransaction(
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
    auto former = line->transaction();
    const int32_t formerType = former ? former->transactionTypeIdentifier() : -1;
    const auto formerCategory = former ? former->firstCategoryInSplit() : nullptr;
    line->setTransaction(saved);
    auto& lines = group(path.section);
    sortNewestFirst(lines);
    gatherNewLines();
    loadMaxDisplayedSum();
    updateSummary();
    reloadTable();
    updateImportButton();

    auto environment = ModelEnvironment::shared();
    auto provider = environment ? environment->openProfileProvider() : nullptr;
    auto accounts = provider ? provider->getLogic<BalanceLogic>() : nullptr;
    if (!accounts) {
        return;
    }
    Lines others;
    for (const auto& other : lines) {
        if (other != line) {
            others.push_back(other);
        }
    }
    bool changed = false;
    if (saved->transactionTypeIdentifier() != formerType) {
        changed |= accounts->checkTransactionTypeIfContainsLastImported(
            saved, lastImportedLines(others), false, line->income());
    }
    const auto category = saved->firstCategoryInSplit();
    if (category != formerCategory && saved->transactionTypeIdentifier() != Transaction::kTransfer) {
        changed |=
            accounts->checkTransactionIfContainsLastImported(saved, lastImportedLines(others), false);
    }
    if (changed) {
        reloadTable();
    }
}

void OfxTransactionViewController::transactionViewControllerDidDeleteTransaction(
    ui::ViewController&, const fnd::ObjectPtr&) {
    if (selectedIndexPath_) {
        deleteRowAtIndexPath(*selectedIndexPath_, false);
    }
    selectedIndexPath_.reset();
}

// MARK: Previews

std::shared_ptr<ui::View> OfxTransactionViewController::sourceViewForPreviewing() {
    return tableView();
}

std::shared_ptr<ui::ViewController>
OfxTransactionViewController::previewingContextViewControllerForLocation(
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

void OfxTransactionViewController::previewingContextCommitViewController(
    ui::PreviewingContext&, ui::ViewController& controller) {
    commitImportPreview(navigationController(), controller, true);
}

// MARK: Table

int64_t OfxTransactionViewController::numberOfSectionsInTableView(ui::TableView&) {
    return isParsing_ ? importedSection() + 1 : 0;
}

int64_t OfxTransactionViewController::tableViewNumberOfRowsInSection(ui::TableView&,
                                                                     int64_t section) {
    if (!isParsing_) {
        return 0;
    }
    if (section < importedSection()) {
        const Lines& lines = group(section);
        return lines.empty() ? 1 : static_cast<int64_t>(lines.size());
    }
    return static_cast<int64_t>(importedTransactions_.size());
}

ui::TableViewCellPtr OfxTransactionViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& path) {
    auto line = lineAtIndexPath(path);
    if (!line) {
        auto placeholder = table.dequeueReusableCellWithIdentifier(kPlaceholderIdentifier, path);
        placeholder->setAccessibilityIdentifier("ofx.placeholder");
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
    row->setAccessibilityIdentifier("ofx.row." + rowSuffix(path));
    row->setShowRunnningBalance(false);
    row->setAlwaysDisplayDecimalFractionPart(
        AppWideSettings::alwaysDisplayDecimalFractionPartForTransaction());
    UITableViewCellExtensions::addCenterTopSeparator(*row);
    const bool transfer =
        line->transaction()->transactionTypeIdentifier() == Transaction::kTransfer;
    std::weak_ptr<ui::ViewController> weakSelf =
        std::dynamic_pointer_cast<ui::ViewController>(shared_from_this());
    if (transfer) {
        row->setCategoryReturnHandler(nullptr);
    } else {
        row->setCategoryReturnHandler([weakSelf](BillsTableViewCell& pressed) {
            auto screen = std::dynamic_pointer_cast<OfxTransactionViewController>(weakSelf.lock());
            auto table = screen ? screen->tableView() : nullptr;
            auto at = table ? table->indexPathForCell(pressed) : std::nullopt;
            if (at) {
                screen->selectCategoryAtIndexPath(*at);
            }
        });
    }
    row->setSelectCategoryMode(!transfer);
    const double width =
        std::max(maxDisplyedSum_, ui::Environment::current().isPad() ? kPadMinimumSumWidth : 0.0);
    const auto& account = path.section < importedSection() && !statements_.empty()
                              ? statements_[statementOfLine(*line)].account
                              : balance_;
    row->configureForItem(line->transaction(), account, width);
    if (undated(*line) && row->subtitleLabel) {
        row->subtitleLabel->setText(InterfaceLanguage::localizedString("OfxDateUnread"));
        row->subtitleLabel->setTextColor(UIColorOrvane::warningTextColor());
    }
    if (row->ofxCategoryButton) {
        row->ofxCategoryButton->setHidden(transfer);
        row->ofxCategoryButton->setAccessibilityIdentifier("ofx.category." + rowSuffix(path));
    }
    if (row->rightButtonsPanel) {
        row->rightButtonsPanel->removeAllButtons();
        if (auto button = row->rightButtonsPanel->addImageButtonWithType(kDeleteButtonType)) {
            button->setAccessibilityIdentifier("ofx.delete." + rowSuffix(path));
        }
        row->rightButtonsPanel->updateButtonsConstraints();
    }
    row->setDelegate(std::dynamic_pointer_cast<NewSwipeTableViewCellDelegate>(shared_from_this()));
    return cell;
}

std::optional<double> OfxTransactionViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath&) {
    return kRowHeight;
}

std::optional<double> OfxTransactionViewController::tableViewHeightForHeaderInSection(
    ui::TableView&, int64_t section) {
    if (section == importedSection() && importedTransactions_.empty()) {
        return 0.0;
    }
    return kHeaderHeight;
}

std::optional<double> OfxTransactionViewController::tableViewHeightForFooterInSection(
    ui::TableView&, int64_t) {
    return 0.0;
}

std::shared_ptr<ui::View> OfxTransactionViewController::tableViewViewForHeaderInSection(
    ui::TableView& table, int64_t section) {
    if (statements_.size() > 1 && section < importedSection()) {
        return statementHeader(table, section);
    }
    // With one statement: "NEW" over its lines, "IMPORTED" over the lines imported before.
    return importPreviewHeader(table, kHeaderIdentifier, section == importedSection() ? 1 : 0,
                               !importedTransactions_.empty(), tintColor());
}

std::shared_ptr<ui::View> OfxTransactionViewController::statementHeader(ui::TableView& table,
                                                                        int64_t section) {
    auto header = std::dynamic_pointer_cast<OfxStatementHeaderView>(
        importPreviewHeader(table, kStatementHeaderIdentifier, 0, false, tintColor()));
    if (!header) {
        return header;
    }
    const auto& statement = statements_[static_cast<size_t>(section)];
    if (const auto& label = header->textLabel()) {
        label->setText(label->text() + " \u00B7 " + maskedAccountId(statement.accountId));
    }
    const auto& button = header->accountButton();
    button->setAccessibilityIdentifier("ofx.account." + std::to_string(section));
    button->setTitle(statement.account ? statement.account->name()
                                       : InterfaceLanguage::localizedString("OfxChooseAccount"),
                     ui::ControlStates::Normal);
    button->setTitleColor(statement.account ? tintColor() : UIColorOrvane::warningTextColor(),
                          ui::ControlStates::Normal);
    std::weak_ptr<ui::ViewController> weakSelf =
        std::dynamic_pointer_cast<ui::ViewController>(shared_from_this());
    // A reused header answers for its new section only.
    button->removeTarget(nullptr, ui::ControlEvent::AllEvents);
    button->addAction(ui::ControlEvent::TouchUpInside, [weakSelf, section] {
        if (auto screen =
                std::dynamic_pointer_cast<OfxTransactionViewController>(weakSelf.lock())) {
            screen->chooseStatementAccount(static_cast<size_t>(section));
        }
    });
    return header;
}

void OfxTransactionViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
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

void OfxTransactionViewController::newSwipeTableViewCellBeginSwiping(NewSwipeTableViewCell& cell) {
    openSwipes_.beganSwiping(tableView().get(), cell);
}

void OfxTransactionViewController::newSwipeTableViewCellEndSwiping(NewSwipeTableViewCell& cell) {
    openSwipes_.endedSwiping(tableView().get(), cell);
}

void OfxTransactionViewController::newSwipeTableViewCellRightButtonsPanelClickedButtonIndex(
    NewSwipeTableViewCell& cell, int64_t, int32_t buttonType) {
    auto table = tableView();
    auto path = table ? table->indexPathForCell(cell) : std::nullopt;
    if (!path || buttonType != kDeleteButtonType) {
        return;
    }
    const bool pad = ui::Environment::current().isPad();
    auto sheet = ui::AlertController::alertControllerWithTitle(
        std::nullopt, std::nullopt, ui::AlertControllerStyle::ActionSheet);
    std::weak_ptr<ui::ViewController> weakSelf =
        std::dynamic_pointer_cast<ui::ViewController>(shared_from_this());
    const ui::IndexPath chosen = *path;
    sheet->addAction(ui::AlertAction::actionWithTitle(
        InterfaceLanguage::localizedString("DeleteShortButtonTitle"),
        ui::AlertActionStyle::Destructive, [weakSelf, chosen](ui::AlertAction&) {
            if (auto screen =
                    std::dynamic_pointer_cast<OfxTransactionViewController>(weakSelf.lock())) {
                screen->closeSwipes();
                screen->deleteRowAtIndexPath(chosen, true);
            }
        }));
    sheet->addAction(ui::AlertAction::actionWithTitle(
        InterfaceLanguage::localizedString("CancelButtonTitle"),
        pad ? ui::AlertActionStyle::Default : ui::AlertActionStyle::Cancel,
        [weakSelf](ui::AlertAction&) {
            if (auto screen =
                    std::dynamic_pointer_cast<OfxTransactionViewController>(weakSelf.lock())) {
                screen->closeSwipes();
            }
        }));
    presentViewController(sheet, true, nullptr);
}

}  // namespace orv
