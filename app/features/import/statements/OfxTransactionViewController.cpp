/*
 * Shows a preview of the lines parsed from an OFX file and books them to accounts. startParsing
 * runs the parser on the load queue and hands over to parsed, which sorts the lines into one group
 * per statement and one shared list of imported lines. importButtonClick runs the import on the
 * same queue and ends in imported. The groups in statements_ hold the new lines;
 * ofxNewTransactions_ is a flat copy that gatherNewLines rebuilds from them. The isParsing flag is
 * on while the lines are on show, and must be set before the summary and Import button are
 * refreshed.
 */
#include "app/features/import/statements/OfxTransactionViewController.h"
#include "app/features/import/statements/ImportPreview.h"
#include "app/features/import/statements/OfxStatementHeaderView.h"

#include <algorithm>
#include <limits>
#include <set>

#include "app/domain/import/ofx/OfxFile.h"
#include "app/domain/import/ofx/OfxFileLogic.h"
#include "app/domain/import/ofx/OfxFileParser.h"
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
#include "app/kit/ledger/rows/BillsTableViewCell.h"
#include "app/core/foundation/text/OVStringFormat.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/views/UIKitEnvironment.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/View.h"

namespace orv {

namespace {

// A line without a date counts as the newest: the lines that need one show first.
double lineDate(const OfxTransaction& line) {
    const auto& transaction = line.transaction();
    if (!transaction) {
        // Without a transaction the line sorts as 1970, below lines with later dates.
        return 0;
    }
    // Two undated lines compare equal, because infinity is not greater than infinity. The
    // comparison stays a valid ordering and the stable sort leaves them in the order they had.
    return transaction->date() ? transaction->date()->timeIntervalSince1970()
                               : std::numeric_limits<double>::infinity();
}

bool undated(const OfxTransaction& line) {
    return line.transaction() && !line.transaction()->date();
}

// The last four characters of a statement's account id, as statements print them ("…1234").
std::string maskedAccountId(const std::string& accountId) {
    // Walks back from the end over bytes but counts characters, so the cut falls on a character
    // boundary. "DE12345678" stops at start 6 and gives "…5678"; an id of four characters or fewer
    // reaches start 0 and comes back whole, without the ellipsis.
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

// Wraps lines for the checks of BalanceLogic. Null lines and lines without a transaction are
// dropped, so positions in the result need not match positions in the input.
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

// The queued job holds its own reference to the parser, so the parser can outlive this screen. It
// is told to stop here because nobody is left to show its result.
OfxTransactionViewController::~OfxTransactionViewController() {
    if (ofxParser_) {
        ofxParser_->stopParsing();
    }
}

// Built on the first call and shared by later ones, so the returned reference stays valid after
// the screen is gone.
const ImportPreviewFormat& OfxTransactionViewController::format() const {
    static const ImportPreviewFormat shape{.prefix = "ofx",
                                           .asksDeleteInSheet = true,
                                           .deleteFindsLineAgain = false,
                                           .padWidthOnSplitScreen = true,
                                           .commitsPreviewAnimated = true};
    return shape;
}

// Null when there is no model environment or no open profile provider; importButtonClick then
// returns before changing anything.
std::shared_ptr<OfxFileLogic> OfxTransactionViewController::fileLogic() const {
    auto environment = ModelEnvironment::shared();
    auto provider = environment ? environment->openProfileProvider() : nullptr;
    return provider ? provider->getLogic<OfxFileLogic>() : nullptr;
}

std::string OfxTransactionViewController::closeButtonTitle() const {
    return InterfaceLanguage::localizedString("CancelButtonTitle");
}

void OfxTransactionViewController::loadContent() {
    ImportPreviewScreen::loadContent();
    if (auto table = tableView()) {
        // newLinesHeader asks for its header by this identifier when the file has several
        // statements, so the class has to be registered before such a header is requested.
        table->registerHeaderFooterClass<OfxStatementHeaderView>(kStatementHeaderIdentifier);
    }
}

// Both buttons are made without a title, which relabelBarButtons fills in. Import starts disabled
// and is switched on by updateImportButton once the parsed lines allow it.
void OfxTransactionViewController::makeBarButtons() {
    // The handlers look the screen up when tapped instead of owning it; a strong reference would
    // let the screen's own buttons keep it alive.
    auto self = weakScreen<OfxTransactionViewController>();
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
}

void OfxTransactionViewController::relabelBarButtons() {
    // The left item is reached through the navigation item, and one of another type, or none, is
    // passed over.
    if (auto left = std::dynamic_pointer_cast<ui::BarButtonItem>(
            navigationItem()->leftBarButtonItem())) {
        left->setTitle(InterfaceLanguage::localizedString("CancelButtonTitle"));
    }
    if (auto import = importButton()) {
        import->setTitle(InterfaceLanguage::localizedString("OfxImportButtonTitle"));
    }
}

void OfxTransactionViewController::viewDidAppear(bool animated) {
    ImportPreviewScreen::viewDidAppear(animated);
    // The screen also appears again when a pushed editor or picker closes. The flag is still on
    // then, so the edited lines are kept; a job still on the queue likewise prevents a second
    // parse.
    if (!isParsing() && (!loadDataQueue() || loadDataQueue()->operationCount() == 0)) {
        startParsing();
    }
}

void OfxTransactionViewController::viewDidDisappear(bool animated) {
    ImportPreviewScreen::viewDidDisappear(animated);
    // Only a screen that left for good stops its work; a pushed editor or picker keeps it.
    auto navigation = navigationController();
    // A pushed controller leaves this screen in the navigation stack, which is how the two cases
    // are told apart. The dismissal check below covers a whole stack going away with this screen
    // still in it.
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
    close();
}

// MARK: Parsing

void OfxTransactionViewController::startParsing() {
    if (!ofxFile_ || !loadDataQueue()) {
        return;
    }
    showWaitViewOfType(kWaitProcessing);
    ofxNewTransactions_.clear();
    importedTransactions_.clear();
    updateImportButton();
    auto environment = ModelEnvironment::shared();
    // The parser is fully set up before it is queued, because from then on the load queue is
    // working with it. Without a screen account it gets no account id.
    auto parser = std::make_shared<OfxFileParser>(
        DatabaseProvider::documentsPath() / ofxFile_->fileName(),
        environment ? environment->openProfileProvider() : nullptr);
    parser->setFileName(ofxFile_->fileName());
    parser->setBalance(balance_);
    if (balance_) {
        parser->setAccountId(balance_->primaryKey());
    }
    // Kept so that leaving the screen can stop the parse, and so that parsed can read the
    // statements afterwards.
    ofxParser_ = parser;
    // The program's end stops the parse.
    runOnLoadQueue(
        [parser](const std::function<bool()>&) -> MainStep {
            // The job uses nothing but the parser. The step it returns is given the screen as an
            // argument, and the lists and views are changed there.
            const bool success = parser->parse();
            return [success](ImportPreviewScreen& screen) {
                static_cast<OfxTransactionViewController&>(screen).parsed(success);
            };
        },
        [parser] { parser->stopParsing(); });
}

// Turns a finished parse into the groups the table shows. On failure the error handler runs before
// the message appears, and isParsing is not turned on.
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
    // The keys are addresses of lines from the former parse. A new line could get the same
    // address, so old entries must not survive.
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
    // Take a screen account S and three statements, the first bound to X and the others unbound:
    // they get X, S and no account. If the first were bound to S itself, this would start true and
    // both others would wait for the user's choice.
    bool screenAccountGiven = balance_ && bound.count(balance_.get()) != 0;
    for (const auto& statement : statements) {
        StatementGroup group;
        group.accountId = statement.accountId;
        group.accountType = statement.accountType;
        group.balance = statement.balance;
        group.balanceDate = statement.balanceDate;
        // A lone statement takes the screen's account even when its id is bound to another one.
        if (statements.size() == 1) {
            group.account = balance_;
        } else if (statement.boundAccount) {
            group.account = statement.boundAccount;
        } else if (!screenAccountGiven) {
            group.account = balance_;
            screenAccountGiven = true;
        }
        // The group is pushed after this loop, so the current size is the index it is about to
        // get.
        const size_t index = statements_.size();
        for (const auto& line : statement.transactions) {
            if (line) {
                statementOfLine_[line.get()] = index;
            }
        }
        statements_.push_back(std::move(group));
    }
    // A file without statements still gets one group. statementOfLine answers 0 for a line it does
    // not know, and the code below indexes statements_ with that answer.
    if (statements_.empty()) {
        StatementGroup group;
        group.account = balance_;
        statements_.push_back(std::move(group));
    }
    // New lines go to their own statement's group, imported ones to a single list across
    // statements. Both have their cash flow set from the account of the statement they came from.
    for (const auto& line : ofxParser_->transactions()) {
        if (!line) {
            continue;
        }
        auto& statement = statements_[statementOfLine(*line)];
        if (transactionLogic()) {
            line->setOfxCashFlow(statement.account, *transactionLogic());
        }
        (line->imported() ? importedTransactions_ : statement.newLines).push_back(line);
    }
    for (auto& statement : statements_) {
        sortNewestFirst(statement.newLines);
    }
    // The copy follows the sorting so that it takes over the sorted order. It runs statement by
    // statement, newest first within each, and is not sorted as a whole.
    gatherNewLines();
    sortNewestFirst(importedTransactions_);
    // Despite its name the flag goes on when parsing is done. updateSummary and updateImportButton
    // read it, so turning it on after them would leave the summary hidden and the button off.
    setIsParsing(true);
    loadMaxDisplayedSum();
    updateSummary();
    reloadTable();
    updateImportButton();
}

// Looks the line up by address, so the answer holds when the line moves between the imported list
// and its group. Unknown lines and outdated indexes fall back to the first statement, which means
// callers that index with the result need at least one group.
size_t OfxTransactionViewController::statementOfLine(const OfxTransaction& line) const {
    const auto found = statementOfLine_.find(&line);
    return found == statementOfLine_.end() || found->second >= statements_.size() ? 0
                                                                                  : found->second;
}

// Has to follow a change to a group's newLines. The undated count, the amount column's width and
// the list handed to the parser at import are read from this copy and would otherwise be stale.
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
    // Passing null takes the header away, so this can be called after a change without knowing
    // whether a summary was showing. During an import the flag is off and the summary is hidden
    // too.
    if (count == 0 || !isParsing()) {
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

// A null account takes the statement's account away. The cash flow of its new lines is worked out
// again for the new account, while lines in the imported list keep theirs. The button is refreshed
// because a group with dated lines and no account blocks the import.
void OfxTransactionViewController::setStatementAccount(size_t index,
                                                       const std::shared_ptr<Balance>& account) {
    if (index >= statements_.size()) {
        return;
    }
    auto& statement = statements_[index];
    statement.account = account;
    if (transactionLogic()) {
        for (const auto& line : statement.newLines) {
            line->setOfxCashFlow(account, *transactionLogic());
        }
    }
    reloadTable();
    updateImportButton();
}

void OfxTransactionViewController::chooseStatementAccount(size_t index) {
    auto navigation = navigationController();
    // Nothing is pushed when the index is out of range, there is no navigation controller, or no
    // account picker is registered.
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
    // The picker keeps the handler, so the handler refers to the screen weakly and does nothing
    // once the screen is gone.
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
            // Accounts are compared by key, so two objects for one account count as the same. If
            // statement 0 has account A and A is picked for statement 1, statement 0 is left
            // without one, and Import stays off until it gets another if it has dated lines.
            if (other != index && given && given->primaryKey() == account->primaryKey()) {
                screen->setStatementAccount(other, nullptr);
            }
        }
        screen->setStatementAccount(index, account);
    });
    navigation->pushViewController(list, true);
}

// Adds the parser's own cause on a second line when it recorded one. The screen is popped from the
// message's handler and not at once, so the text can be read first.
void OfxTransactionViewController::showParseError() {
    std::string message = InterfaceLanguage::localizedString("OfxParseError");
    if (ofxParser_ && ofxParser_->lastError() && !ofxParser_->lastError()->cause.empty()) {
        message += "\n" + ofxParser_->lastError()->cause;
    }
    auto self = weakScreen<OfxTransactionViewController>();
    showMessage(message, [self] {
        auto screen = self();
        if (!screen) {
            return;
        }
        if (auto navigation = screen->navigationController()) {
            UINavigationControllerOrvane::popViewControllerAnimated(*navigation, true, nullptr);
        }
        UIKitEnvironment::shared()->handleAction(kUserActionType);
    });
}

// MARK: Import

void OfxTransactionViewController::importButtonClick() {
    // Local references for the job to capture: startParsing can replace ofxParser_, and the screen
    // may be gone while the import runs.
    auto parser = ofxParser_;
    auto files = fileLogic();
    if (!parser || !files || !loadDataQueue()) {
        return;
    }
    showWaitViewOfType(kWaitImport);
    // Turned off before the refreshes below, which read it. The Import button is disabled as a
    // result, so a second tap cannot queue the same lines again.
    setIsParsing(false);
    updateImportButton();
    updateSummary();
    reloadTable();
    // The job works on copies of the lists, so changes the screen makes to its own do not disturb
    // the loops. The line objects are shared, so flags set in the job show on the screen's lines
    // as well.
    auto statements = statements_;
    auto lines = ofxNewTransactions_;
    // The parser takes one account for the whole file: that of the first statement that has one,
    // or else the screen's.
    std::shared_ptr<Balance> account = balance_;
    for (const auto& statement : statements) {
        if (statement.account) {
            account = statement.account;
            break;
        }
    }
    // The program's end cancels the import (it stops after the line it is writing, with the
    // account brought up to date).
    runOnLoadQueue([parser, files, statements, lines,
                    account](const std::function<bool()>& cancelled) -> MainStep {
        parser->setTransactions(lines);
        parser->setBalance(account);
        fnd::Status status;
        bool everyLine = true;
        // Each statement into its own account, with its own balance.
        for (const auto& statement : statements) {
            // After a failure the remaining statements are skipped, and the failed status is what
            // reaches imported.
            if (statement.newLines.empty() || !status.ok()) {
                continue;
            }
            // A line that fails the check, or whose statement has no account, is deselected and
            // clears everyLine. With ten lines and one undated, nine stay selected if they pass,
            // and the file is not recorded as done below.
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
            // The array still contains the deselected lines. The status is kept because it decides
            // both whether the next statement is tried and whether the file is recorded, and the
            // cancel check is passed on so a long import can stop partway.
            status = files->importArray(statement.newLines, true, fnd::Date::now(),
                                        statement.account, statement.accountId,
                                        statement.balanceDate, statement.balance, cancelled);
        }
        // A failed import leaves the file among the new ones: the rest is still to come; so
        // does one that left lines out (no date yet, no account).
        if (status.ok() && everyLine) {
            parser->createPreferenceOfOFXFile(true);
        }
        return [status](ImportPreviewScreen& screen) {
            static_cast<OfxTransactionViewController&>(screen).imported(status);
        };
    });
}

// Ends an import on the screen. A failure shows the message and parses again without calling
// importHandler_; a success calls the handler first and then, on a phone, may replace this screen
// with the account's register.
void OfxTransactionViewController::imported(const fnd::Status& status) {
    hideWaitView();
    importStatus_ = status;
    if (!status.ok()) {
        std::string message = InterfaceLanguage::localizedString("OfxImportFailed");
        const std::string reason = status.error().localizedDescription();
        if (!reason.empty()) {
            message += "\n" + reason;
        }
        // The file is read again: the lines written come back imported, the rest new.
        auto self = weakScreen<OfxTransactionViewController>();
        showMessage(message, [self] {
            if (auto screen = self()) {
                screen->startParsing();
            }
        });
        return;
    }
    ofxNewTransactions_.clear();
    importedTransactions_.clear();
    reloadTable();
    if (importHandler_) {
        importHandler_(true);
    }
    // On a pad the work ends with the handler; the navigation below is for the phone.
    if (ui::Environment::current().isPad()) {
        return;
    }
    auto navigation = navigationController();
    auto tabs = tabBarController();
    // The register is opened just when the import was started under the accounts tab. Elsewhere
    // the stack is left as it is.
    if (!navigation || !tabs || tabs->selectedIndex() != kAccountsTabIndex) {
        return;
    }
    auto made = ControllerRegistry::instantiate(BalanceViewController::kControllerID);
    // The registry may hand back the register wrapped in a navigation controller. The inner screen
    // is taken out, because it is put into the existing stack.
    if (auto inner = std::dynamic_pointer_cast<ui::NavigationController>(made)) {
        made = inner->topViewController();
    }
    auto registerScreen = std::dynamic_pointer_cast<BalanceViewController>(made);
    if (!registerScreen || navigation->viewControllers().empty()) {
        return;
    }
    // The account and content type are set before the screen goes on the stack, so it has them
    // when it is first shown.
    registerScreen->viewLogic()->setBalance(balance_);
    registerScreen->viewLogic()->setContentType(BalanceViewLogic::kContentLastImported);
    // Keeps the root and drops what was above it, this screen included, so going back from the
    // register leads to the root and not to a finished import.
    navigation->setViewControllers({navigation->viewControllers().front(), registerScreen}, true);
    UIKitEnvironment::shared()->handleAction(kUserActionType);
}

void OfxTransactionViewController::cancelButtonClick() {
    // Work is closed down before the handler hears that nothing was imported. On a phone the stack
    // then goes back to its root, not just one screen.
    close();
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

// MARK: Lines

int64_t OfxTransactionViewController::newSectionCount() const {
    // At least one section is reported even before a parse has filled statements_: 0 groups give
    // 1, 3 groups give 3.
    return static_cast<int64_t>(std::max<size_t>(statements_.size(), 1));
}

// Returns the list itself, so callers erase and sort in place; after doing that to a group they
// must call gatherNewLines. A section that matches no group, a negative one included, yields the
// imported list.
OfxTransactionViewController::Lines& OfxTransactionViewController::group(int64_t section) {
    if (section >= 0 && section < static_cast<int64_t>(statements_.size())) {
        return statements_[static_cast<size_t>(section)].newLines;
    }
    return importedTransactions_;
}

int64_t OfxTransactionViewController::lineCount(int64_t section) const {
    if (section == importedSection()) {
        return static_cast<int64_t>(importedTransactions_.size());
    }
    // Before the first parse newSectionCount reports a section that has no group yet, and it
    // counts as empty here.
    return section >= 0 && section < static_cast<int64_t>(statements_.size())
               ? static_cast<int64_t>(statements_[static_cast<size_t>(section)].newLines.size())
               : 0;
}

std::shared_ptr<OfxTransaction> OfxTransactionViewController::lineAtIndexPath(
    const ui::IndexPath& path) const {
    // Sections below importedSection are statements, and the one equal to it is the imported list.
    // A path outside these, or a row past the end, gives null, and the other lookups by path build
    // on that.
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

fnd::ObjectPtr OfxTransactionViewController::lineAt(const ui::IndexPath& path) const {
    return lineAtIndexPath(path);
}

std::shared_ptr<Transaction> OfxTransactionViewController::transactionAt(
    const ui::IndexPath& path) const {
    auto line = lineAtIndexPath(path);
    return line ? line->transaction() : nullptr;
}

std::shared_ptr<Balance> OfxTransactionViewController::accountAt(const ui::IndexPath& path) const {
    auto line = lineAtIndexPath(path);
    // A new line answers with its statement's account, which is null until one is chosen. Imported
    // lines and paths without a line answer with the screen's account.
    return line && path.section < importedSection() && !statements_.empty()
               ? statements_[statementOfLine(*line)].account
               : balance_;
}

// An empty text means there is nothing to report; a missing line or one with a date gives that.
std::string OfxTransactionViewController::problemAt(const ui::IndexPath& path) const {
    auto line = lineAtIndexPath(path);
    return line && undated(*line) ? InterfaceLanguage::localizedString("OfxDateUnread")
                                  : std::string();
}

// Just the text with the most characters is measured, which takes one measurement instead of one
// per line. Character count stands in for width here, and among equally long texts the first is
// kept.
std::optional<double> OfxTransactionViewController::longestAmountWidth() const {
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
            // Counted in characters and not bytes, since a currency sign may take several bytes:
            // "€5" is two characters but four bytes.
            const size_t length = fnd::UnicodeString::length(text);
            if (length > longestLength) {
                longest = text;
                longestLength = length;
            }
        }
    }
    // Without lines the column still takes its one point.
    return longest.empty() ? 0
                           : fnd::TextMeasurer::shared()->widthOfString(
                                 longest, BillsTableViewCell::transactionAmountFont());
}

void OfxTransactionViewController::updateImportButton() {
    // On while some line can go (it has a date) and every statement with such lines has its
    // account.
    bool some = false;
    // Starts true, and a group clears it by having a dated line but no account. A group of undated
    // lines needs no account yet: with one dated line in A, which has its account, and undated
    // ones in B, Import is on.
    bool accounts = true;
    for (const auto& statement : statements_) {
        const bool dated = std::any_of(statement.newLines.begin(), statement.newLines.end(),
                                       [](const auto& line) { return line && !undated(*line); });
        some = some || dated;
        accounts = accounts && (!dated || statement.account);
    }
    if (auto import = importButton()) {
        import->setEnabled(isParsing() && some && accounts);
    }
}

// MARK: Rows

void OfxTransactionViewController::deleteRowAtIndexPath(const ui::IndexPath& path,
                                                        bool deleteFromBase) {
    auto line = lineAtIndexPath(path);
    if (!line) {
        return;
    }
    // Removing an imported row turns it back into a new line of its statement. Removing a new row
    // just takes it out of the preview.
    if (path.section == importedSection()) {
        auto stored = line->transaction();
        // At once, so that the line is keyed again against the rows that remain; a line whose
        // stored transaction stays keeps its place.
        if (deleteFromBase && !deleteStored(stored)) {
            reloadTable();
            return;
        }
        importedTransactions_.erase(importedTransactions_.begin() + path.row);
        // The line goes on with a copy, so editing it later does not change the stored
        // transaction's object. If no copy can be made it keeps the transaction it had.
        auto copy = stored ? std::dynamic_pointer_cast<Transaction>(stored->copyObject()) : nullptr;
        if (copy) {
            line->setTransaction(copy);
        }
        line->setImported(false);
        // Back to the statement it was read from, with the cash flow worked out for the account
        // that statement has now, which may differ from the one it had at parsing.
        auto& statement = statements_[statementOfLine(*line)];
        if (transactionLogic()) {
            line->setOfxCashFlow(statement.account, *transactionLogic());
        }
        statement.newLines.push_back(line);
        // The line was appended at the end, so the group has to be put in date order again.
        sortNewestFirst(statement.newLines);
    } else {
        auto& lines = group(path.section);
        lines.erase(lines.begin() + path.row);
    }
    // The flat copy comes first because the summary counts undated lines in it.
    gatherNewLines();
    updateSummary();
    reloadTable();
    updateImportButton();
}

void OfxTransactionViewController::categoryPicked(const fnd::ObjectPtr& picked,
                                                  const fnd::ObjectPtr& object) {
    auto line = std::dynamic_pointer_cast<OfxTransaction>(picked);
    auto transaction = line ? line->transaction() : nullptr;
    auto category = std::dynamic_pointer_cast<Categories>(object);
    if (!transaction) {
        return;
    }
    // The old splits are removed before the picked category is added with the whole sum. A
    // transaction of 100 split into 30 and 70 ends with one split of 100.
    transaction->setSplitArray({});
    transaction->addCategories(category)->setSum(transaction->sum());
    popToSelf();
    // The other lines that look the same take the category in memory only; this runs on the
    // main thread, where the table reads the lines.
    if (auto table = tableView(); table && categoryPath()) {
        // The picked row is redrawn by itself; the whole table is reloaded further down if the
        // check reports that other lines changed.
        table->reloadRowsAtIndexPaths({*categoryPath()}, ui::TableViewRowAnimation::None);
    }
    auto environment = ModelEnvironment::shared();
    auto provider = environment ? environment->openProfileProvider() : nullptr;
    auto accounts = provider ? provider->getLogic<BalanceLogic>() : nullptr;
    // The check is given the parser's full list, so matching lines of other statements and
    // imported ones are looked at too, not just those in the picked row's section.
    if (accounts && ofxParser_ &&
        accounts->checkTransactionIfContainsLastImported(
            transaction, lastImportedLines(ofxParser_->transactions()), false)) {
        reloadTable();
    }
    // Comes last because the row's path is still read above.
    forgetCategoryRow();
}

// MARK: Editor

void OfxTransactionViewController::lineEdited(const ui::IndexPath& path,
                                              const std::shared_ptr<Transaction>& saved) {
    // The line is held by pointer from here on. Sorting below can move it, after which the path
    // may point at another row.
    auto line = lineAtIndexPath(path);
    // The former type and category are read before the saved transaction replaces the old one;
    // afterwards there would be nothing to compare with.
    auto former = line->transaction();
    const int32_t formerType = former ? former->transactionTypeIdentifier() : -1;
    const auto formerCategory = former ? former->firstCategoryInSplit() : nullptr;
    line->setTransaction(saved);
    auto& lines = group(path.section);
    // The edit may have changed the date. An undated line that was on top moves down to its place
    // once it has one, and the summary and Import button are refreshed for the same reason.
    sortNewestFirst(lines);
    gatherNewLines();
    loadMaxDisplayedSum();
    updateSummary();
    reloadTable();
    updateImportButton();

    auto environment = ModelEnvironment::shared();
    auto provider = environment ? environment->openProfileProvider() : nullptr;
    auto accounts = provider ? provider->getLogic<BalanceLogic>() : nullptr;
    // Without the account logic the edit itself is already in place and shown; it is just not
    // carried over to similar lines.
    if (!accounts) {
        return;
    }
    // The candidates are the remaining lines of the edited line's own section, so an edit in one
    // statement is not carried into another. The line itself is left out so that it is not matched
    // against itself.
    Lines others;
    for (const auto& other : lines) {
        if (other != line) {
            others.push_back(other);
        }
    }
    bool changed = false;
    // A line that had no transaction before has -1 as its former type, so a saved type other than
    // that counts as a change.
    if (saved->transactionTypeIdentifier() != formerType) {
        changed |= accounts->checkTransactionTypeIfContainsLastImported(
            saved, lastImportedLines(others), false, line->income());
    }
    const auto category = saved->firstCategoryInSplit();
    // A transfer's category is not passed on to other lines.
    if (category != formerCategory && saved->transactionTypeIdentifier() != Transaction::kTransfer) {
        changed |=
            accounts->checkTransactionIfContainsLastImported(saved, lastImportedLines(others), false);
    }
    // The table was already reloaded for the edited line; a second reload is needed when other
    // lines took over its type or category.
    if (changed) {
        reloadTable();
    }
}

// MARK: Table

std::shared_ptr<ui::View> OfxTransactionViewController::newLinesHeader(ui::TableView& table,
                                                                       int64_t section) {
    if (statements_.size() <= 1) {
        // With one statement: "NEW" over its lines.
        return ImportPreviewScreen::newLinesHeader(table, section);
    }
    auto header = std::dynamic_pointer_cast<OfxStatementHeaderView>(
        importPreviewHeader(table, kStatementHeaderIdentifier, 0, false, tintColor()));
    if (!header) {
        return header;
    }
    // The section number doubles as the index into statements_, since new-line sections come first
    // and in statement order.
    const auto& statement = statements_[static_cast<size_t>(section)];
    if (const auto& label = header->textLabel()) {
        // The end of the account id tells the statements' headers apart, for example "NEW ·
        // …5678".
        label->setText(label->text() + " \u00B7 " + maskedAccountId(statement.accountId));
    }
    const auto& button = header->accountButton();
    button->setAccessibilityIdentifier("ofx.account." + std::to_string(section));
    button->setTitle(statement.account ? statement.account->name()
                                       : InterfaceLanguage::localizedString("OfxChooseAccount"),
                     ui::ControlStates::Normal);
    // The warning color marks a statement that still needs an account, matching the "choose
    // account" title it then carries.
    button->setTitleColor(statement.account ? tintColor() : UIColorOrvane::warningTextColor(),
                          ui::ControlStates::Normal);
    std::weak_ptr<ui::ViewController> weakSelf =
        std::dynamic_pointer_cast<ui::ViewController>(shared_from_this());
    // A reused header answers for its new section only.
    button->removeTarget(nullptr, ui::ControlEvent::AllEvents);
    // The section is captured by value and checked again in chooseStatementAccount, so a tap does
    // nothing if that statement no longer exists.
    button->addAction(ui::ControlEvent::TouchUpInside, [weakSelf, section] {
        if (auto screen =
                std::dynamic_pointer_cast<OfxTransactionViewController>(weakSelf.lock())) {
            screen->chooseStatementAccount(static_cast<size_t>(section));
        }
    });
    return header;
}

}  // namespace orv
