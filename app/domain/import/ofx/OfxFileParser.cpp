/*
 * Turns a bank statement file in OFX form into transactions ready for preview and import. parse()
 * has the tokenizer split the file into a flat run of tags and texts, and Walk::run goes through
 * it front to back: status, account, period, lines, balances, then round again for the next
 * statement. readLine builds each line, and prepareLine and fillPayee complete it against the
 * stored profile. The walk writes account id, period and balance straight into the parser, while
 * lines and statements are handed over after it succeeds, to be re-keyed, sorted and given missing
 * periods. The first failure met stays in lastError_.
 */
#include "app/domain/import/ofx/OfxFileParser.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_set>

#include "app/core/foundation/dates/OVDateTexts.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/text/OVNumberParsing.h"
#include "app/core/model/Money.h"
#include "app/domain/import/ofx/Ofx.h"
#include "app/domain/import/ofx/OfxFileLogic.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/accounts/PayeeLogic.h"
#include "app/domain/ledger/transactions/OfxTransaction.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/domain/ledger/transactions/TransactionTypeLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Payee.h"
#include "app/core/model/Transaction.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/BaseProvider.h"

namespace orv {
namespace ofx_parser {

// Line fields that readLine reads a value for, besides FITID, which it tests on its own. A tag
// missing here is passed over even when readLine has a branch for it, so a new field needs both an
// entry and a branch.
constexpr const char* kLineTags[] = {"<TRNTYPE>", "<DTPOSTED>", "<DTAVAIL>",
                                     "<TRNAMT>",  "<SIC>",      "<PAYEEID>",
                                     "<NAME>",    "<MEMO>",     "<CHECKNUM>"};

std::string upper(std::string text) {
    // The cast to unsigned char matters: toupper is undefined for negative values, which bytes
    // above 127 have where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// A value read with its CDATA markers removed (text the tokenizer left as written).
std::string withoutCdata(std::string text) {
    // The opening marker is removed wherever it stands, the closing one only when the first "]]>"
    // found is also the end of the text. "<![CDATA[Corner Shop]]>" becomes "Corner Shop"; a text
    // with no opening marker comes back unchanged, even if it holds "]]>".
    const std::string open = "<![CDATA[";
    if (text.find(open) != std::string::npos) {
        for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at)) {
            text.erase(at, open.size());
        }
        const size_t close = text.find("]]>");
        if (close != std::string::npos && close + 3 == text.size()) {
            text.erase(close);
        }
    }
    return text;
}

// Number of characters (code points) of a UTF-8 text, and the character index of a byte
// offset.
size_t characterCount(const std::string& text, size_t bytes) {
    size_t count = 0;
    for (size_t i = 0; i < bytes && i < text.size(); ++i) {
        // UTF-8 continuation bytes have the form 10xxxxxx, so masking with 0xC0 gives 0x80 for
        // them and they are not counted. The two bytes C3 A9 of an accented e count as one
        // character.
        count += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 ? 1 : 0;
    }
    return count;
}

// The two instants a word may read as without counting as a date: 1970-01-01 00:00:00 UTC
// and 1999-12-31 18:00:00 UTC.
bool isDateWord(const std::string& word) {
    const auto date = OVDateTexts::parseOfxDate(word);
    if (!date) {
        return false;
    }
    const double seconds = date->timeIntervalSince1970();
    return seconds != 0 && seconds != 946663200;
}

}  // namespace ofx_parser

namespace parser = ofx_parser;

OfxFileParser::OfxFileParser(std::filesystem::path filePath, std::shared_ptr<BaseProvider> provider)
    : filePath_(std::move(filePath)), provider_(std::move(provider)) {
    // An explicit provider wins; otherwise the shared one is used if there is one. With neither,
    // provider_ and transactionLogic_ stay null and the parser still reads files, but without
    // account, payee or duplicate look-ups, which is why later code tests both pointers.
    if (!provider_) {
        if (auto shared = AccountDataProvider::sharedProvider()) {
            provider_ = shared->dataProvider();
        }
    }
    if (provider_) {
        transactionLogic_ = provider_->getLogic<TransactionLogic>();
    }
}

const std::vector<std::string>& OfxFileParser::currencySymbols() const {
    // Gathering them walks every locale: a statement whose amounts all read needs none.
    std::call_once(currencySymbolsOnce_, [this] {
        if (auto currencies = provider_ ? provider_->getLogic<CurrencyLogic>() : nullptr) {
            currencySymbols_ = currencies->currencySymbols();
        }
    });
    return currencySymbols_;
}

OfxFileParser::~OfxFileParser() = default;

double OfxFileParser::amountOfText(const std::string& text) {
    return OVNumberParsing::doubleValueOfx(text);
}

// MARK: - The walk

// One pass over the events of a file. Every search answers whether it found its tag, met the
// stop flag or ran out of tags; the stage tables of the parse decide what each outcome means.
class OfxFileParser::Walk {
public:
    // Ended means the events ran out, which run() may treat as a normal finish; Stopped means the
    // user's flag was seen and is turned into a failure by run().
    enum class Search { Found, Stopped, Ended };
    enum class Outcome { Done, Failed };

    // Keeps references to the parser and the events, so both must outlive the walk. In parse() the
    // tokenizer that owns the events is a local declared before it.
    Walk(OfxFileParser& parser, const std::vector<OfxEvent>& events)
        : parser_(parser), events_(events) {}

    Outcome run();
    // Moves the list out, so it is to be called once, after run() has returned. The same holds for
    // takeStatements().
    PairList takePairs() { return std::move(pairs_); }
    std::vector<Statement> takeStatements() { return std::move(statements_); }
    std::shared_ptr<Balance> account() const { return account_; }

private:
    // Moves forward to the first of the given tags and leaves index_ just behind it, where value()
    // expects the element's text. Everything passed on the way is gone for later searches, so a
    // caller must list each tag it cannot afford to run past.
    Search until(std::initializer_list<const char*> tags, std::string& found,
                 bool watchCard = false) {
        while (index_ < events_.size()) {
            const OfxEvent& event = events_[index_++];
            if (!event.isTag()) {
                continue;
            }
            // Tested before the comparison, so a stop request wins even when the tag in hand is
            // the one searched for. Texts do not poll the flag.
            if (parser_.isStopped()) {
                return Search::Stopped;
            }
            // Card statements are recognised by the tags passed on the way to the status and the
            // account, so this is a side effect of those searches and not a search of its own.
            if (watchCard &&
                (event.value == "<CREDITCARDMSGSRSV1>" || event.value == "<CCSTMTRS>")) {
                creditCard_ = true;
            }
            for (const char* tag : tags) {
                if (event.value == tag) {
                    found = event.value;
                    return Search::Found;
                }
            }
        }
        return Search::Ended;
    }
    // The next tag, whatever it is.
    Search nextTag(std::string& found) {
        while (index_ < events_.size()) {
            const OfxEvent& event = events_[index_++];
            if (!event.isTag()) {
                continue;
            }
            if (parser_.isStopped()) {
                return Search::Stopped;
            }
            found = event.value;
            return Search::Found;
        }
        return Search::Ended;
    }
    // Takes the next opening tag when it is `tag` (texts and closing tags before it passed
    // over); else reads nothing.
    bool takeTag(const char* tag) {
        // Peeks with a separate index and commits it only on a match. That lets run() ask for an
        // optional tag without losing the statement line that may stand there instead.
        size_t at = index_;
        while (at < events_.size() && events_[at].kind != OfxEvent::Kind::Open) {
            ++at;
        }
        if (at < events_.size() && events_[at].value == tag) {
            index_ = at + 1;
            return true;
        }
        return false;
    }
    // The text right after the tag in hand; "" for an empty element (the next tag stays).
    // None when a token of it is too long: the file is refused.
    std::optional<std::string> value() {
        if (index_ >= events_.size() || events_[index_].kind != OfxEvent::Kind::Text) {
            return std::string();
        }
        const OfxEvent& text = events_[index_++];
        // Counts the bytes since the last space, so the limit applies to each unbroken token and
        // not to the whole text: a long memo of ordinary words passes. The failure is recorded
        // here, and callers need only return Failed.
        size_t run = 0;
        for (char c : text.value) {
            run = c == ' ' ? 0 : run + 1;
            if (run > kMaxValueTokenBytes) {
                fail("value", text.offset, "a value token is longer than 9999 bytes");
                return std::nullopt;
            }
        }
        return text.value;
    }
    uint64_t offset() const {
        if (events_.empty()) {
            return 0;
        }
        // Clamped to the last event because index_ equals the size once the events have run out; a
        // failure at the end of the file then reports the offset of its last event.
        return events_[std::min(index_, events_.size() - 1)].offset;
    }
    Outcome fail(std::string stage, uint64_t at, std::string cause) {
        // Keeps the earliest cause. Outer stages may call fail() again while unwinding, and
        // without this test a general message would replace the precise one. The returned value
        // lets callers write "return fail(...)".
        if (!parser_.lastError_) {
            parser_.lastError_ = OfxFailure{std::move(stage), at, std::move(cause)};
        }
        return Outcome::Failed;
    }
    Outcome fail(std::string stage, std::string cause) {
        return fail(std::move(stage), offset(), std::move(cause));
    }
    Outcome stopped(const char* stage, const char* message) {
        OV_LOG_WARN(message);
        return fail(stage, "the parse was stopped");
    }
    // The end of the file at a stage: a normal end after a first statement, else a failure.
    std::optional<Outcome> ended(const char* stage, const char* firstMessage,
                                 const char* laterMessage, bool laterIsWarning = false) {
        // statement_ counts finished statements, so zero means the first one is still incomplete
        // and the file has given nothing usable. From the second round on, running out of tags is
        // how a file normally ends; nullopt tells the caller to return Done.
        if (statement_ == 0) {
            OV_LOG_WARN(firstMessage);
            return fail(stage, balancesOnly()
                                   ? kBalancesOnly
                                   : "the file ends before the statement's " + std::string(stage));
        }
        if (laterIsWarning) {
            OV_LOG_WARN(laterMessage);
        } else {
            OV_LOG_INFO(laterMessage);
        }
        return std::nullopt;
    }

    static constexpr const char* kBalancesOnly = "This file holds balances but no transactions.";

    // Whether the file gives balances and not one statement line.
    bool balancesOnly() const {
        // Looks at the whole event list whatever index_ is, since it is asked after a search has
        // already used the events up. A single STMTTRN settles the answer as no.
        bool balances = false;
        for (const OfxEvent& event : events_) {
            if (event.kind != OfxEvent::Kind::Open) {
                continue;
            }
            if (event.value == "<STMTTRN>") {
                return false;
            }
            balances = balances || event.value == "<LEDGERBAL>" || event.value == "<AVAILBAL>";
        }
        return balances;
    }

    // The bank's answer in the status aggregate whose code was just read: "The bank answered
    // CODE: MESSAGE" (the message when the aggregate gives one).
    std::string bankAnswer(const std::string& code) const {
        std::string message;
        // Looks ahead without moving index_. Only the closing CODE tag and the SEVERITY tags may
        // stand between the code and its MESSAGE; another tag means the aggregate gave none, so
        // the message of a later aggregate is not picked up. Code 2000 with the message "General
        // error" gives "The bank answered 2000: General error".
        for (size_t at = index_; at < events_.size(); ++at) {
            const OfxEvent& event = events_[at];
            if (event.kind == OfxEvent::Kind::Text) {
                continue;
            }
            if (event.value == "<MESSAGE>") {
                if (at + 1 < events_.size() && events_[at + 1].kind == OfxEvent::Kind::Text) {
                    message = events_[at + 1].value;
                }
                break;
            }
            if (event.value != "<SEVERITY>" && event.value != "</SEVERITY>" &&
                event.value != "</CODE>") {
                break;
            }
        }
        return "The bank answered " + code + (message.empty() ? "" : ": " + message);
    }

    // Reads one balance aggregate's amount and date; nullopt to go on, else the outcome.
    std::optional<Outcome> readBalance(bool ledger, bool& ended);
    // Reads one line; false when the file ends inside it or the parse is refused or stopped.
    bool readLine();
    // Asks the profile for the import account of the statement.
    std::shared_ptr<Balance> importAccount();
    // Whether a stored import holds the short key of a plain line (its own FITID, no credit
    // line) of the statement account: answered from the account's stored import ids, read once
    // per walk; none when they are not at hand (more than this file's lines could need), so
    // the line is looked up alone.
    std::optional<bool> storedShortKey(const std::string& accountId, const std::string& shortKey);

    OfxFileParser& parser_;
    const std::vector<OfxEvent>& events_;
    // Position of the next unread event; just after a successful search it points at the event
    // behind the found tag.
    size_t index_ = 0;
    // Number of statements read to their end, raised at the bottom of the loop in run(). It stays
    // zero throughout the first statement.
    int64_t statement_ = 0;
    // The statement being read is a credit-card statement.
    bool creditCard_ = false;
    // Lines of all statements in file order. The same pair objects are also listed in their
    // statement, so a later change to a pair shows in both places.
    PairList pairs_;
    std::vector<Statement> statements_;
    // The keys of the listed lines, to tell a repeated key at once.
    std::unordered_set<std::string> keys_;
    std::shared_ptr<Balance> account_;
    // The stored import ids under each statement account id met (sorted); none where there
    // were too many to read.
    std::unordered_map<std::string, std::optional<std::vector<std::string>>> storedIds_;
    // The file's statement lines, counted when first needed.
    std::optional<size_t> lineCount_;
};

std::optional<bool> OfxFileParser::Walk::storedShortKey(const std::string& accountId,
                                                        const std::string& shortKey) {
    // No answer is not the same as "not stored": nullopt makes the caller look the line up singly,
    // while false states that no stored import has the key.
    if (!parser_.transactionLogic_ || shortKey.empty()) {
        return std::nullopt;
    }
    auto found = storedIds_.find(accountId);
    if (found == storedIds_.end()) {
        // Reading the account's ids pays when they are few against the file's lines; an
        // account with many more imports than the file has lines is looked up line by line.
        if (!lineCount_) {
            // The count sets the reading limit below: with 10 lines, at most 8 * 10 + 256 = 336
            // ids are asked for. The constant part keeps small files from being refused too soon.
            lineCount_ = static_cast<size_t>(
                std::count_if(events_.begin(), events_.end(), [](const OfxEvent& event) {
                    return event.kind == OfxEvent::Kind::Open && event.value == "<STMTTRN>";
                }));
        }
        // The result is kept even when it is empty-handed, so an account with too many imports is
        // asked about once per walk and not again for each line. The "#" ends the account id, so
        // that account 12 does not take in the ids of account 123.
        found = storedIds_
                    .emplace(accountId, parser_.transactionLogic_->ofxImportIdsWithPrefix(
                                            accountId + "#", 8 * *lineCount_ + 256))
                    .first;
    }
    const auto& ids = found->second;
    if (!ids || shortKey.compare(0, accountId.size() + 1, accountId + "#") != 0) {
        return std::nullopt;
    }
    // Among sorted ids, those beginning with the key follow directly from the first id not less
    // than it. Testing that one id is therefore enough, but the list must stay sorted for this to
    // hold. The comparison covers the key's length, so a longer stored id with the same beginning
    // counts as a match.
    const auto at = std::lower_bound(ids->begin(), ids->end(), shortKey);
    return at != ids->end() && at->compare(0, shortKey.size(), shortKey) == 0;
}

// Tries sources from the most to the least specific, and the first to answer wins: the account
// tied to the statement's account id, the account behind already imported lines, the last account
// imported into, and at last a substitute. Without balance logic there is no account.
std::shared_ptr<Balance> OfxFileParser::Walk::importAccount() {
    auto balances = parser_.provider_ ? parser_.provider_->getLogic<BalanceLogic>() : nullptr;
    if (!balances) {
        return nullptr;
    }
    if (auto account = balances->getCashFlowByOfxAccountId(parser_.accountId_, "")) {
        return account;
    }
    if (auto account = parser_.getOfxCashForTransactionsArray(parser_.transactions_)) {
        return account;
    }
    if (auto account = balances->getLastImportObject()) {
        return account;
    }
    return balances->substituteObjectForCategory(nullptr);
}

// Collects the fields between STMTTRN and its closing tag into a new pair, then keys, prepares and
// lists it. Account id and credit-line flag are set first because the key made when FITID arrives
// depends on them.
bool OfxFileParser::Walk::readLine() {
    auto pair = std::make_shared<OfxTransaction>();
    auto line = Ofx::create();
    line->setAccountId(parser_.accountId_);
    line->setIsCreditLine(parser::upper(parser_.accountType_) == "CREDITLINE");
    pair->setStatementLine(line);
    auto& transaction = pair->transaction();
    // A line keeps no date until the statement gives it one that reads: the preview shows it
    // as "date not read", and it is imported only once the user sets one.
    transaction->setDate(std::nullopt);
    line->setDate(std::nullopt);
    bool hasDate = false;
    bool knownNew = false;
    std::string tag;
    if (nextTag(tag) != Search::Found) {
        if (!parser_.lastError_) {
            fail("line", parser_.isStopped() ? "the parse was stopped"
                                             : "the file ends inside a statement line");
        }
        return false;
    }
    // Nesting is not tracked: a known tag inside an inner aggregate is read like one directly in
    // the line. Unknown tags and closing tags fall through, and the next search skips their text.
    while (tag != "</STMTTRN>") {
        const bool field = tag == "<FITID>" ||
                           std::any_of(std::begin(parser::kLineTags), std::end(parser::kLineTags),
                                       [&](const char* known) { return tag == known; });
        if (field) {
            auto read = value();
            if (!read) {
                return false;
            }
            std::string text = std::move(*read);
            if (tag == "<FITID>") {
                line->setFITID(text);
                if (parser_.transactionLogic_) {
                    std::optional<bool> stored;
                    if (!line->isCreditLine() && !line->isEmptyFITID()) {
                        stored = storedShortKey(line->accountId(),
                                                pair->shortOfxPrimaryKey().value_or(""));
                    }
                    // Passes on what the preloaded ids say about this key; without an answer the
                    // transaction logic makes the look-up itself. An imported line is marked on
                    // the pair by this call, which knownNew reads next.
                    pair->setPrimaryKeyForOfx(account_, *parser_.transactionLogic_, stored);
                    // Keyed by its account id and FITID alone (no credit line, a FITID): the
                    // look-up just made found no stored transaction, and the fields read
                    // later do not change that key.
                    knownNew = !pair->imported() && !line->isCreditLine() && !line->isEmptyFITID();
                }
            } else if (tag == "<TRNTYPE>") {
                // Fields are copied as the statement gives them, an empty element as an empty
                // text. Only the amount and dates are interpreted here, and markers are stripped
                // from the free texts.
                line->setTRTYPE(text);
            } else if (tag == "<DTPOSTED>" || (tag == "<DTAVAIL>" && !hasDate)) {
                const auto date = OVDateTexts::parseOfxDate(text);
                transaction->setDate(date);
                line->setDate(date);
                if (tag == "<DTPOSTED>") {
                    hasDate = date.has_value();
                }
            } else if (tag == "<TRNAMT>") {
                double amount = amountOfText(text);
                // Zero can mean a true zero or a text that did not read as a number, so only then
                // is a currency symbol looked for. If "$12.50" reads as zero, the "$" is taken out
                // and "12.50" is read instead. The first listed symbol found in the text is the
                // one tried.
                if (std::fabs(amount) < kZeroAmount) {
                    for (const std::string& symbol : parser_.currencySymbols()) {
                        if (symbol.empty() || text.find(symbol) == std::string::npos) {
                            continue;
                        }
                        std::string rescued = text;
                        // The search resumes at the same position, because erasing moves the rest
                        // of the text down to it.
                        for (size_t at = rescued.find(symbol); at != std::string::npos;
                             at = rescued.find(symbol, at)) {
                            rescued.erase(at, symbol.size());
                        }
                        amount = amountOfText(rescued);
                        break;
                    }
                }
                transaction->setSum(amount);
                line->setSum(amount);
            } else if (tag == "<SIC>") {
                line->setSIC(text);
            } else if (tag == "<PAYEEID>") {
                line->setPAYEEID(parser::withoutCdata(text));
            } else if (tag == "<NAME>") {
                line->setPAYEE(parser::withoutCdata(text));
            } else if (tag == "<MEMO>") {
                line->setMEMO(parser::withoutCdata(text));
            } else if (tag == "<CHECKNUM>") {
                transaction->setCheckNumber(text);
            }
        }
        if (nextTag(tag) != Search::Found) {
            if (!parser_.lastError_) {
                fail("line", parser_.isStopped() ? "the parse was stopped"
                                                 : "the file ends inside a statement line");
            }
            return false;
        }
    }
    // Taken before prepareLine, which may rewrite the payee text of the record. The repeated mark
    // must also be set by then, because prepareLine uses it to decide whether a stored transaction
    // may stand in for the line.
    const std::string key = line->primaryKey();
    pair->setRepeated(keys_.count(key) != 0);
    pair = parser_.prepareLine(pair, knownNew);
    if (pair && pair->transaction()) {
        // Keys enter the set only with a listed line, so the first line with a key is unmarked and
        // each later one is marked repeated.
        keys_.insert(key);
        pairs_.push_back(pair);
        if (!statements_.empty()) {
            statements_.back().transactions.push_back(pair);
        }
    }
    return true;
}

// Used for both kinds of balance, and the values go to the parser and to the current statement
// alike. A file ending inside the aggregate is not a failure: fileEnded is set, nullopt comes
// back, and run() finishes as done with the lines read so far.
std::optional<OfxFileParser::Walk::Outcome> OfxFileParser::Walk::readBalance(bool ledger,
                                                                               bool& fileEnded) {
    std::string tag;
    const char* amountStopped = ledger ? "OfxFileParser: Get balance: Parsing is stoped!"
                                       : "OfxFileParser: Get available balance: Parsing is stoped!";
    const char* amountEnded = ledger ? "OfxFileParser: Get balance: File ended"
                                     : "OfxFileParser: Get available balance: File ended";
    switch (until({"<BALAMT>"}, tag)) {
        case Search::Stopped:
            return stopped("balance", amountStopped);
        case Search::Ended:
            OV_LOG_INFO(amountEnded);
            fileEnded = true;
            return std::nullopt;
        case Search::Found:
            break;
    }
    auto amountText = value();
    if (!amountText) {
        return Outcome::Failed;
    }
    double amount = amountOfText(*amountText);
    // A card's ledger balance given as a negative amount is kept as a positive figure: -250.00
    // becomes 250.00. The available balance keeps its sign, as do the balances of other accounts.
    if (ledger && amount < 0 && creditCard_) {
        amount = -amount;
    }
    // The parser has one balance, so in a file with several statements it ends up with the last
    // one read; the statement entries keep them apart.
    parser_.availableBalanceSum_ = amount;
    if (!statements_.empty()) {
        statements_.back().balance = amount;
    }
    const char* dateStopped = ledger ? "OfxFileParser: Get balance date: Parsing is stoped!"
                                     : "OfxFileParser: Get available balance date: Parsing is stoped!";
    const char* dateEnded = ledger ? "OfxFileParser: Get balance date: File ended"
                                   : "OfxFileParser: Get available balance date: File ended";
    switch (until({"<DTASOF>"}, tag)) {
        case Search::Stopped:
            return stopped("balance", dateStopped);
        case Search::Ended:
            OV_LOG_INFO(dateEnded);
            fileEnded = true;
            return std::nullopt;
        case Search::Found:
            break;
    }
    auto dateText = value();
    if (!dateText) {
        return Outcome::Failed;
    }
    parser_.availableBalanceDate_ = OVDateTexts::parseOfxDate(*dateText);
    if (!statements_.empty()) {
        statements_.back().balanceDate = parser_.availableBalanceDate_;
    }
    return std::nullopt;
}

// One turn of the outer loop reads one statement. The stages must stay in this order, since each
// search starts where the last one stopped and nothing is read twice.
OfxFileParser::Walk::Outcome OfxFileParser::Walk::run() {
    std::string tag;
    while (true) {
        // Reset for each statement and set again by the two searches below that watch for card
        // tags, so a bank statement after a card statement does not inherit the flag.
        creditCard_ = false;
        // Status: the sign-on's for the first statement, the statement's own for later ones.
        switch (until({"<CODE>"}, tag, true)) {
            case Search::Stopped:
                return stopped("status", "OfxFileParser: Detect error code: Parsing is stoped!");
            case Search::Ended:
                if (auto outcome = ended("status",
                                         "OfxFileParser: Detect error code: Can't get next word!",
                                         "OfxFileParser: Detect error code: File ended")) {
                    return *outcome;
                }
                return Outcome::Done;
            case Search::Found:
                break;
        }
        auto code = value();
        if (!code) {
            return Outcome::Failed;
        }
        // The code is compared as text, so anything but exactly "0", an empty value included,
        // refuses the file. The flag is tested once more because a stop may have come in after the
        // search last looked.
        if (*code != "0" || parser_.isStopped()) {
            OV_LOG_WARN("OfxFileParser: Value not equal zero (" + *code + "), is stoped (" +
                        (parser_.isStopped() ? "YES" : "NO") + ")");
            return fail("status",
                        parser_.isStopped() ? "the parse was stopped" : bankAnswer(*code));
        }
        // Account. The statement's own status comes before it (the first statement's status
        // search met the sign-on's): a refusal there ends the parse the same way.
        bool accountFound = false;
        while (!accountFound) {
            switch (until({"<ACCTID>", "<CODE>"}, tag, true)) {
                case Search::Stopped:
                    return stopped("account", "OfxFileParser: Get account id: Parsing is stoped!");
                case Search::Ended:
                    if (auto outcome =
                            ended("account", "OfxFileParser: Get account id: Can't get next word !",
                                  "OfxFileParser: Get account id: File ended")) {
                        return *outcome;
                    }
                    return Outcome::Done;
                case Search::Found:
                    break;
            }
            if (tag == "<ACCTID>") {
                accountFound = true;
                continue;
            }
            auto statementCode = value();
            if (!statementCode) {
                return Outcome::Failed;
            }
            if (*statementCode != "0") {
                OV_LOG_WARN("OfxFileParser: Value not equal zero (" + *statementCode +
                            "), is stoped (NO)");
                return fail("status", bankAnswer(*statementCode));
            }
        }
        auto account = value();
        if (!account) {
            return Outcome::Failed;
        }
        // readLine stamps this id on every line that follows, so it must be set before the lines
        // are read. A later statement replaces it.
        parser_.accountId_ = *account;
        // From here on statements_ is not empty, and the lines, period and balances read next go
        // to its last entry.
        statements_.emplace_back();
        statements_.back().accountId = *account;
        statements_.back().creditCard = creditCard_;
        // Period start, with the optional account type.
        switch (until({"<DTSTART>", "<BANKTRANLIST>", "<ACCTTYPE>"}, tag)) {
            case Search::Stopped:
                return stopped("period",
                               "OfxFileParser: Get period begin date: Parsing is stoped!");
            case Search::Ended:
                if (auto outcome = ended("period",
                                         "OfxFileParser: Get period begin date: Can't get next word!",
                                         "OfxFileParser: Get period begin date: File ended", true)) {
                    return *outcome;
                }
                return Outcome::Done;
            case Search::Found:
                break;
        }
        // The type is optional and comes before the period. It matters for the lines: readLine
        // compares it, in upper case, with CREDITLINE, which changes how a line's key is checked
        // against stored imports.
        if (tag == "<ACCTTYPE>") {
            auto type = value();
            if (!type) {
                return Outcome::Failed;
            }
            parser_.accountType_ = *type;
            statements_.back().accountType = *type;
            switch (until({"<DTSTART>", "<BANKTRANLIST>"}, tag)) {
                case Search::Stopped:
                    return stopped("period",
                                   "OfxFileParser: Get period begin date after tag <ACCTTYPE>: "
                                   "Parsing is stoped!");
                case Search::Ended:
                    // Running out of tags at this point is a failure for later statements as well
                    // as the first, unlike the searches that go through ended().
                    OV_LOG_WARN(
                        "OfxFileParser: Get period begin date after tag <ACCTTYPE>: Can't get "
                        "next word!");
                    return fail("period", balancesOnly()
                                              ? kBalancesOnly
                                              : "the file ends before the statement's period");
                case Search::Found:
                    break;
            }
        }
        // The period's dates stand at the top of the transaction list; a list without them
        // leaves the period as it was (the line dates fill it at the end).
        const bool inList = tag == "<BANKTRANLIST>";
        // Inside the list DTSTART is taken only when it is the very next opening tag. A list that
        // begins with STMTTRN is left where it is, so its first line is still found below.
        if (!inList || takeTag("<DTSTART>")) {
            auto start = value();
            if (!start) {
                return Outcome::Failed;
            }
            parser_.dateStart_ = OVDateTexts::parseOfxDate(*start);
            statements_.back().dateStart = parser_.dateStart_;
        }
        bool endFound = inList && takeTag("<DTEND>");
        if (!inList) {
            switch (until({"<DTEND>", "<BANKTRANLIST>"}, tag)) {
                case Search::Stopped:
                    return stopped("period",
                                   "OfxFileParser: Get period end date: Parsing is stoped!");
                case Search::Ended:
                    if (statement_ == 0) {
                        OV_LOG_INFO("OfxFileParser: Get period end date: Can't get next word!");
                        return fail("period", "the file ends before the statement's period");
                    }
                    OV_LOG_INFO("OfxFileParser: Get period end date: File ended");
                    return Outcome::Done;
                case Search::Found:
                    break;
            }
            // The search may have halted at the top of the list instead of at DTEND; in that case
            // the end date can still be the first tag inside it.
            endFound = tag == "<DTEND>" || takeTag("<DTEND>");
        }
        if (endFound) {
            auto end = value();
            if (!end) {
                return Outcome::Failed;
            }
            parser_.dateEnd_ = OVDateTexts::parseOfxDate(*end);
            statements_.back().dateEnd = parser_.dateEnd_;
        }
        // Must precede the lines, because readLine passes account_ along when it makes a line's
        // key. With several statements the last one's account is what parse() keeps.
        account_ = importAccount();
        if (auto balances =
                parser_.provider_ ? parser_.provider_->getLogic<BalanceLogic>() : nullptr) {
            // Holds just the account tied to the statement's id and none of the guesses
            // importAccount falls back on, so a null here tells that the statement's account is
            // not yet tied.
            statements_.back().boundAccount =
                balances->getCashFlowByOfxAccountId(statements_.back().accountId, "");
        }
        // Lines.
        while (true) {
            switch (until({"</BANKTRANLIST>", "<STMTTRN>"}, tag)) {
                case Search::Stopped:
                    return stopped("lines", "OfxFileParser: Get transactions: Parsing is stoped!");
                // A file cut off between two lines is accepted with the lines read so far; one cut
                // off inside a line fails in readLine.
                case Search::Ended:
                    OV_LOG_INFO("OfxFileParser: Get transactions: File ended");
                    return Outcome::Done;
                case Search::Found:
                    break;
            }
            if (tag == "</BANKTRANLIST>") {
                break;
            }
            if (!readLine()) {
                return Outcome::Failed;
            }
        }
        // Balances; the statement ends at the close of LEDGERBAL or the next statement.
        bool availableSeen = false;
        bool nextStatement = false;
        while (!nextStatement) {
            // The loop goes on to the next statement at the end of LEDGERBAL, so an AVAILBAL after
            // it is passed over by the next status search.
            switch (until({"<LEDGERBAL>", "<AVAILBAL>", "</OFX>", "</LEDGERBAL>", "<STMTTRNRS>"},
                          tag)) {
                case Search::Stopped:
                    return stopped("balance",
                                   "OfxFileParser: Get balance iteration: Parsing is stoped!");
                case Search::Ended:
                    OV_LOG_INFO("OfxFileParser: Get balance: File ended");
                    return Outcome::Done;
                case Search::Found:
                    break;
            }
            if (tag == "</OFX>") {
                return Outcome::Done;
            }
            if (tag == "</LEDGERBAL>" || tag == "<STMTTRNRS>") {
                nextStatement = true;
                continue;
            }
            // When the available balance came first it stands, and the ledger balance is skipped;
            // its closing tag then ends the statement. Between the two, the one the file gives
            // first is thus the one kept.
            if (tag == "<LEDGERBAL>" && availableSeen) {
                continue;
            }
            bool fileEnded = false;
            if (auto outcome = readBalance(tag == "<LEDGERBAL>", fileEnded)) {
                return *outcome;
            }
            if (fileEnded) {
                return Outcome::Done;
            }
            if (tag == "<AVAILBAL>") {
                availableSeen = true;
            }
        }
        ++statement_;
    }
}

// Runs the whole import reading and returns whether it succeeded, with the cause of a failure in
// lastError_. The order after the walk matters: repeated keys first, then sorting, then the
// periods that rely on the sorting. transactions_ keeps its earlier content until the walk has
// succeeded.
bool OfxFileParser::parse() {
    OV_LOG_INFO("OfxFileParser: Parsing start!");
    parsing_.store(true);
    lastError_.reset();
    statements_.clear();
    OfxTokenizer tokenizer;
    // Shared ending for failures after the file was opened. imported_ is set here as it is on
    // success, so the return value and lastError_ are what tell the two apart.
    auto finishFailed = [this]() {
        OV_LOG_INFO("OfxFileParser: Close file");
        OV_LOG_INFO("OfxFileParser: Remove tmp file");
        imported_ = true;
        parsing_.store(false);
        OV_LOG_WARN("OfxFileParser: Parsing finished with error!");
        return false;
    };
    if (!tokenizer.readFile(filePath_)) {
        lastError_ = tokenizer.failure();
        OV_LOG_WARN("OfxFileParser: Can't open source file (" +
                    (lastError_ ? lastError_->stage + ": " + lastError_->cause : "") + ")");
        parsing_.store(false);
        return false;
    }
    OV_LOG_INFO("OfxFileParser: Detect ofx file version");
    const auto& events = tokenizer.events();
    const auto first = std::find_if(events.begin(), events.end(),
                                    [](const OfxEvent& event) { return event.isTag(); });
    // Checked before the walk, so a file of plain text or an empty one gets its own message
    // instead of a missing status.
    if (first == events.end()) {
        OV_LOG_WARN("OfxFileParser: Can't get next word!");
        lastError_ = OfxFailure{"version", 0, "the file holds no tag"};
        return finishFailed();
    }
    if (isStopped()) {
        OV_LOG_WARN("OfxFileParser: Parsing is stopped!");
        lastError_ = OfxFailure{"version", 0, "the parse was stopped"};
        return finishFailed();
    }
    OV_LOG_INFO(tokenizer.form() == OfxTokenizer::Form::Sgml ? "OfxFileParser: Version = 1"
                                                             : "OfxFileParser: Version = 2");
    const std::shared_ptr<Balance> previousBalance = balance_;
    Walk walk(*this, events);
    // The lambda bounds the two guards inside it. They end in reverse order, the read transaction
    // first and the payee searches after it, and both are over before parse() asks for
    // OfxFileLogic further down, which is not among the logics made in advance.
    const Walk::Outcome outcome = [&] {
        // The searches are kept for this walk only, however it ends.
        struct Kept {
            explicit Kept(decltype(payeeSearches_)& searches) : searches(searches) {
                searches.emplace();
            }
            ~Kept() { searches.reset(); }
            decltype(payeeSearches_)& searches;
        } kept(payeeSearches_);
        // Every line is judged against one state of the profile: the walk's reads share one
        // read transaction, so an import committed meanwhile cannot leave the earlier lines
        // new and the later ones imported. The transaction holds the connection lock, which
        // ranks after the logic registry: the logics the walk asks for are made first.
        struct OneRead {
            // The provider is remembered only if the transaction really began, so the destructor
            // commits nothing that was not opened. If it did not begin, the walk still runs,
            // without the shared read.
            explicit OneRead(const std::shared_ptr<BaseProvider>& provider)
                : provider(provider && provider->beginTransaction() ? provider.get() : nullptr) {}
            ~OneRead() {
                if (provider) {
                    provider->commitTransaction();
                }
            }
            BaseProvider* provider;
        };
        // The transaction logic is not in this list because the constructor has already asked for
        // it.
        if (provider_) {
            (void)provider_->getLogic<BalanceLogic>();
            (void)provider_->getLogic<PayeeLogic>();
            (void)provider_->getLogic<TransactionTypeLogic>();
            (void)provider_->getLogic<CurrencyLogic>();
        }
        OneRead read(provider_);
        return walk.run();
    }();
    if (outcome == Walk::Outcome::Failed) {
        balance_ = previousBalance;
        return finishFailed();
    }
    // Runs while the pairs are still in file order, so the numbers given to repeated lines follow
    // the order in the statement and not the dates.
    PairList pairs = progressRepeatedTransactionsFromArray(walk.takePairs());
    // Oldest first; lines without a date before every dated one.
    auto oldestFirst = [](PairList& list) {
        std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
            const auto& left = a->transaction()->date();
            const auto& right = b->transaction()->date();
            if (!left || !right) {
                // An undated line sorts before a dated one, and two undated ones compare as equal,
                // which a strict ordering needs. The stable sort then leaves lines of the same
                // instant in file order.
                return !left && right;
            }
            return left->timeIntervalSince1970() < right->timeIntervalSince1970();
        });
    };
    oldestFirst(pairs);
    transactions_ = std::move(pairs);
    statements_ = walk.takeStatements();
    for (Statement& statement : statements_) {
        oldestFirst(statement.transactions);
    }
    if (isStopped()) {
        OV_LOG_WARN("OfxFileParser: Parsing is stoped after close source file!");
        lastError_ = OfxFailure{"completion", 0, "the parse was stopped"};
        parsing_.store(false);
        return false;
    }
    imported_ = true;
    balance_ = walk.account();
    // prepareLine returns early for a line already stored and leaves the pair's sum alone, so it
    // is filled in here for all pairs alike.
    for (const auto& pair : transactions_) {
        pair->setSelected(false);
        pair->setSum(pair->transaction()->sum());
    }
    // A period the statement does not give spans its dated lines.
    auto spanOfLines = [](const PairList& lines, std::optional<fnd::Date>& start,
                          std::optional<fnd::Date>& end) {
        // Relies on the sorting: undated lines come first, so the first dated line is the earliest
        // and, as soon as there is one, the last line is the latest. For no date, 3 May and 9 May
        // the span is 3 May to 9 May. Ends already known are kept, and a list without dates
        // changes nothing.
        const auto dated = std::find_if(lines.begin(), lines.end(), [](const auto& line) {
            return line->transaction()->date().has_value();
        });
        if (dated == lines.end()) {
            return;
        }
        if (!start) {
            start = (*dated)->transaction()->date();
        }
        if (!end) {
            end = lines.back()->transaction()->date();
        }
    };
    spanOfLines(transactions_, dateStart_, dateEnd_);
    for (Statement& statement : statements_) {
        spanOfLines(statement.transactions, statement.dateStart, statement.dateEnd);
    }
    // New lines get their guessed categories and classes.
    if (auto files = provider_ ? provider_->getLogic<OfxFileLogic>() : nullptr) {
        files->fillParser(transactions_);
    }
    parsing_.store(false);
    OV_LOG_INFO("OfxFileParser: Parsing finished success!");
    return true;
}

// MARK: - Import account and repeated lines

std::shared_ptr<Balance> OfxFileParser::getOfxCashForTransactionsArray(
    const PairList& pairs) const {
    auto balances = provider_ ? provider_->getLogic<BalanceLogic>() : nullptr;
    // Goes from the back, so the latest imported line with a usable account decides. Accounts that
    // are deleted, of another kind than cash flow or credit card, or no longer found by the
    // balance logic are skipped; without that logic the last test is left out.
    for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) {
        if (!*it || !(*it)->imported()) {
            continue;
        }
        auto account = (*it)->ofxCashFlow();
        if (!account || account->isDeleted() ||
            (account->balanceType() != Balance::kCashFlow &&
             account->balanceType() != Balance::kCreditCard)) {
            continue;
        }
        if (balances && !balances->getObject(account->primaryKey())) {
            continue;
        }
        return account;
    }
    return nullptr;
}

// Gives lines with the same key different ones, so that each can be imported. For three lines with
// FITID 5, the second and third arrive marked as repeated and become 5#1 and 5#2, while the first
// keeps its FITID and has its primary key changed.
OfxFileParser::PairList OfxFileParser::progressRepeatedTransactionsFromArray(PairList pairs) const {
    std::map<std::string, int64_t> counts;
    for (const auto& pair : pairs) {
        if (!pair->repeated()) {
            continue;
        }
        auto line = pair->ofx();
        auto record = std::dynamic_pointer_cast<Ofx>(pair->statementLine());
        if (!line || !record) {
            continue;
        }
        // Read before any key is changed, as it is what the first line of the group is found by.
        // Marked lines are left out of that search, so a still unprocessed repeat is not mistaken
        // for the first.
        const std::string key = line->lineKey();
        for (const auto& earlier : pairs) {
            auto earlierLine = earlier->ofx();
            if (earlier != pair && !earlier->repeated() && earlierLine &&
                earlierLine->lineKey() == key) {
                earlier->changePrimaryKeyForRepeated();
                break;
            }
        }
        pair->changePrimaryKeyForRepeated();
        // Counted under the FITID as it was before the suffix is added, so repeats of the same
        // FITID share one counter.
        const int64_t count = ++counts[record->FITID()];
        record->setFITID(record->FITID() + "#" + std::to_string(count));
        // With its key now distinct, the line is treated as an ordinary one from here on.
        pair->setRepeated(false);
    }
    return pairs;
}

// MARK: - Line preparation

std::shared_ptr<OfxTransaction> OfxFileParser::insertData(std::shared_ptr<OfxTransaction> pair) {
    // Nothing is known about a pair coming in this way, so the look-up for a stored transaction is
    // made whenever the transaction logic is at hand.
    return prepareLine(std::move(pair), false);
}

// Either swaps in the stored transaction or completes the new one. knownNew spares the look-up
// when readLine has already found that the key is not stored; passing true without that proof
// would let a stored line through as new.
std::shared_ptr<OfxTransaction> OfxFileParser::prepareLine(std::shared_ptr<OfxTransaction> pair,
                                                           bool knownNew) {
    if (!pair || !pair->transaction()) {
        return pair;
    }
    auto transaction = pair->transaction();
    // Set before the sign is dropped below, since afterwards the direction can no longer be told
    // from the sum. Zero counts as income.
    pair->setIncome(transaction->sum() >= 0);
    if (transactionLogic_ && !knownNew) {
        auto stored = transactionLogic_->getTransactionByOfxTransaction(*pair);
        // A repeated line shares its key with an earlier one in the file, so a stored match may
        // belong to that one; it keeps its own transaction instead. For other lines the stored
        // transaction replaces the one just read, and nothing further is filled in.
        if (stored && !pair->repeated()) {
            pair->setTransaction(stored);
            pair->setSelected(false);
            pair->setImported(true);
            return pair;
        }
    }
    if (!pair->income()) {
        // Sums are kept without sign and the direction lies in the type: -42.10 becomes an expense
        // of 42.10.
        transaction->setSum(-transaction->sum());
    }
    const int32_t type = pair->income() ? Transaction::kIncome : Transaction::kExpense;
    auto types = provider_ ? provider_->getLogic<TransactionTypeLogic>() : nullptr;
    if (auto known = types ? types->getTransactionTypeByIdentifier(type) : nullptr) {
        transaction->setTransactionType(known);
    } else {
        // Without a type object from the profile the bare identifier is set, so the transaction
        // still has its direction.
        transaction->setTransactionTypeIdentifier(type);
    }
    pair->setSum(transaction->sum());
    transaction->setTransactionClassType(Transaction::kClassImported);
    transaction->setImportType(Transaction::kImportOFX);
    pair->fillDescriptionAndOfxId();
    // Comes last because it may shorten the record's payee text and because it compares words with
    // the sum after its sign was dropped.
    fillPayee(*pair);
    return pair;
}

// Finds a payee by the full text first, then by the text without dates, amounts and masked card
// numbers, and makes a new one only when the text held no such noise. A line already imported
// keeps the payee it was stored with.
void OfxFileParser::fillPayee(OfxTransaction& pair) {
    auto record = std::dynamic_pointer_cast<Ofx>(pair.statementLine());
    auto transaction = pair.transaction();
    if (pair.imported() || !record || !transaction) {
        return;
    }
    auto payees = provider_ ? provider_->getLogic<PayeeLogic>() : nullptr;
    auto lookUp = [&](const std::string& text) -> std::shared_ptr<Payee> {
        if (!payees || text.empty()) {
            return nullptr;
        }
        // The search results exist only during a walk; outside one, as for insertData, each text
        // is searched directly.
        if (!payeeSearches_) {
            return payees->searchPayee(text, false);
        }
        auto found = payeeSearches_->find(text);
        if (found == payeeSearches_->end()) {
            // A search that found nothing is kept too, as a null, so a name repeated on many lines
            // costs one search.
            found = payeeSearches_->emplace(text, payees->searchPayee(text, false)).first;
        }
        // Each line gets a record of its own, as a search of its own would give.
        return found->second ? std::dynamic_pointer_cast<Payee>(found->second->copyObject())
                             : nullptr;
    };
    if (auto found = lookUp(record->PAYEE())) {
        transaction->setPayee(found);
        return;
    }
    std::vector<std::string> words;
    {
        const std::string& text = record->PAYEE();
        size_t start = 0;
        // Two spaces in a row give an empty word here. It is dropped below without counting as
        // noise, so "ACME  STORE" becomes "ACME STORE" and can still lead to a new payee.
        while (true) {
            const size_t space = text.find(' ', start);
            words.push_back(text.substr(start, space == std::string::npos ? std::string::npos
                                                                          : space - start));
            if (space == std::string::npos) {
                break;
            }
            start = space + 1;
        }
    }
    std::vector<std::string> kept;
    bool noise = false;
    for (const std::string& word : words) {
        if (word.empty()) {
            continue;
        }
        if (parser::isDateWord(word)) {
            noise = true;
            continue;
        }
        // The line's own amount repeated in the payee text is noise. The sum has no sign by now,
        // so 42.10 matches an expense that the statement gave as -42.10.
        if (std::fabs(OVNumberParsing::doubleValueOfx(word) - transaction->sum()) <
            kZeroAmount) {
            noise = true;
            continue;
        }
        // A masked card number has 16 characters with the six plus signs after the first six, as
        // in "123456++++++7890". Positions are counted in characters, not bytes.
        const size_t mask = word.find("++++++");
        if (parser::characterCount(word, word.size()) == 16 && mask != std::string::npos &&
            parser::characterCount(word, mask) == 6) {
            noise = true;
            continue;
        }
        kept.push_back(word);
    }
    // True when noise or an empty word was dropped; otherwise the text is the one already searched
    // and a second search would give the same. With a sum of 42.10, "ACME 42.10 123456++++++7890"
    // is reduced to "ACME".
    if (kept.size() < words.size()) {
        std::string joined;
        for (const std::string& word : kept) {
            joined += (joined.empty() ? "" : " ") + word;
        }
        // The shortened text stays on the record even when no payee is found for it.
        record->setPAYEE(joined);
        if (auto found = lookUp(joined)) {
            transaction->setPayee(found);
            return;
        }
    }
    // A text that held a date, an amount or a card number does not become a new payee, even after
    // shortening; the transaction is left without one.
    if (record->PAYEE().empty() || noise) {
        return;
    }
    auto made = Payee::create();
    made->setName(record->PAYEE());
    transaction->setPayee(made);
}

}  // namespace orv
