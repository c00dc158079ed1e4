/*
 * Reads a sentence by substring searches over one lowercased copy that shrinks as matches are cut
 * out of it. parseCommand wraps parse in a background job; parse asks the profile's logic objects
 * for names, then calls searchDate and searchAmount on what is left. The order matters: names go
 * before dates and dates before amounts, because each later search would otherwise take digits
 * belonging to an earlier one. The month and symbol lists are filled by the constructor and only
 * read afterwards.
 */
#include "app/features/editor/voice/VoiceManager.h"

#include <mutex>

#include "app/core/foundation/dates/OVCalendar.h"
#include "app/core/foundation/dates/OVDateFormatters.h"
#include "app/core/foundation/dates/OVLocale.h"
#include "app/core/foundation/objects/OVDispatch.h"
#include "app/core/foundation/text/OVNumberParsing.h"
#include "app/core/foundation/text/OVStringUtils.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/ClassTypeLogic.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/accounts/PayeeLogic.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/ClassType.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/Payee.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/TransactionType.h"
#include "app/core/storage/BaseProvider.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/UnicodeString.h"

namespace orv {

namespace {

std::string lowered(const std::string& text) {
    return fnd::UnicodeString::lowercase(text);
}

bool isSpace(char32_t c) {
    return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r' || c == U'\v' || c == U'\f';
}

bool isDigit(char32_t c) {
    return c >= U'0' && c <= U'9';
}

std::u32string trimmed(const std::u32string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isSpace(text[begin])) {
        ++begin;
    }
    while (end > begin && isSpace(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

// Same trimming as above, done on bytes. This works on UTF-8 because the bytes of a multi-byte
// character are all 0x80 or higher and so never equal one of these spaces.
std::string trimmedUtf8(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    while (begin < end && space(text[begin])) {
        ++begin;
    }
    while (end > begin && space(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

// Encodes code points as UTF-8, one to four bytes by range. For example U+00E4 gives 0xC0 | 3 and
// 0x80 | 0x24, the bytes C3 A4. searchDate needs it because it works on code points while its
// result must match UTF-8 text.
std::string utf8(const std::u32string& text) {
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The value of one or two characters read as an integer: leading spaces, then digits; 0 when
// no digit follows.
int64_t integerValue(const std::u32string& text) {
    size_t i = 0;
    while (i < text.size() && isSpace(text[i])) {
        ++i;
    }
    int64_t value = 0;
    bool any = false;
    // Stops at the first character that is not a digit. Callers pass at most two characters, so
    // the value stays below 100 and cannot overflow.
    for (; i < text.size() && isDigit(text[i]); ++i) {
        value = value * 10 + int64_t(text[i] - U'0');
        any = true;
    }
    return any ? value : 0;
}

// Every occurrence of `what` taken out of `text` (nothing for an empty `what`).
void removeAll(std::string& text, const std::string& what) {
    if (what.empty()) {
        return;
    }
    // The search resumes where the cut was made, since the following text has moved there. Text
    // joined across the cut is not matched again: taking "ab" out of "aabb" leaves "ab".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) {
        text.erase(at, what.size());
    }
}

// An empty `what` counts as not contained, although find would report it at position 0.
bool contains(const std::string& text, const std::string& what) {
    return !what.empty() && text.find(what) != std::string::npos;
}

bool hasDigit(const std::string& text) {
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            return true;
        }
    }
    return false;
}

// Two spaces in a row give an empty word between them: "3  4" becomes "3", "" and "4".
// searchAmount drops the empty one because it has no digit.
std::vector<std::string> splitAtSpaces(const std::string& text) {
    std::vector<std::string> words;
    size_t start = 0;
    for (size_t at = text.find(' '); at != std::string::npos; at = text.find(' ', start)) {
        words.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    words.push_back(text.substr(start));
    return words;
}

std::vector<std::string> loweredAll(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    out.reserve(names.size());
    for (const auto& name : names) {
        out.push_back(lowered(name));
    }
    return out;
}

}  // namespace

VoiceManager::VoiceManager() {
    // Without an open profile the symbol list stays empty, and searchAmount then relies on plain
    // number words alone.
    if (auto provider = ModelEnvironment::shared()->openProfileProvider()) {
        if (auto currencies = provider->getLogic<CurrencyLogic>()) {
            currencySymbols_ = currencies->currencySymbols();
        }
    }
    fnd::DateFormatter months;
    months.setLocale(OVLocale::localeForFormatter());
    // Lowercased here because searchDate compares these names with lowercased text.
    shortMonths_ = loweredAll(months.shortMonthSymbols());
    months_ = loweredAll(months.monthSymbols());
}

VoiceManager::~VoiceManager() = default;

std::shared_ptr<VoiceManager> VoiceManager::sharedInstance() {
    static std::once_flag once;
    static std::shared_ptr<VoiceManager> instance;
    std::call_once(once, [] { instance = make(); });
    return instance;
}

std::shared_ptr<VoiceManager> VoiceManager::make() {
    return std::make_shared<VoiceManager>();
}

void VoiceManager::parseCommand(const std::string& text, Finish finish) {
    // The job holds a shared reference, so the manager outlives it even if the caller lets go.
    // shared_from_this requires that the instance is already owned by a shared_ptr, as make
    // provides.
    std::shared_ptr<VoiceManager> self = shared_from_this();
    fnd::DispatchQueue::global().async([text, finish = std::move(finish), self] {
        auto made = self->parse(text);
        if (finish) {
            // `made` and `finish` are captured by reference, which relies on this call not
            // returning until the closure has run on the main queue.
            dispatchSyncOnMainQueue([&] { finish(made); });
        }
    });
}

std::shared_ptr<Transaction> VoiceManager::parse(const std::string& text) {
    if (text.empty()) {
        return nullptr;
    }
    std::string rest = lowered(text);
    // A missing provider leaves all four logic pointers null. The name searches are then skipped,
    // while the date and amount are still looked for.
    auto provider = ModelEnvironment::shared()->openProfileProvider();
    auto balances = provider ? provider->getLogic<BalanceLogic>() : nullptr;
    auto categories = provider ? provider->getLogic<CategoryLogic>() : nullptr;
    auto payees = provider ? provider->getLogic<PayeeLogic>() : nullptr;
    auto classes = provider ? provider->getLogic<ClassTypeLogic>() : nullptr;

    std::shared_ptr<Balance> account;
    if (balances) {
        account = balances->getBalanceInString(rest, {Balance::kCashFlow, Balance::kCreditCard});
        if (account) {
            // The name is lowercased to match `rest`. With an account "Cash 2", the sentence "cash
            // 2 lunch 15" becomes " lunch 15", so the 2 can no longer be taken as the amount.
            removeAll(rest, lowered(account->name()));
        }
    }
    std::shared_ptr<Categories> category;
    if (categories) {
        category = categories->getObjectInString(rest);
        if (category) {
            removeAll(rest, lowered(category->name()));
        }
    }
    std::shared_ptr<Payee> payee;
    if (payees) {
        payee = std::dynamic_pointer_cast<Payee>(payees->getObjectByString(rest));
        if (payee) {
            removeAll(rest, lowered(payee->name()));
        }
    }
    std::shared_ptr<ClassType> classType;
    if (classes) {
        classType = std::dynamic_pointer_cast<ClassType>(classes->getObjectByString(rest));
        if (classType) {
            removeAll(rest, lowered(classType->name()));
        }
    }
    std::optional<DateMatch> date = searchDate(rest);
    if (date) {
        // Cut out before the amount search: " 100 15 may" loses "15 may", and 100 is the only
        // number left.
        removeAll(rest, date->dateString);
    }
    std::optional<double> amount = searchAmount(rest);
    // Tests whether an amount was found, not its value, so a spoken zero still makes a
    // transaction. The fallback account is chosen after this check, so it cannot turn an
    // unrecognised sentence into one.
    if (!account && !category && !payee && !classType && !amount && !date) {
        return nullptr;
    }

    auto made = Transaction::createClear();
    if (!account && balances) {
        account = balances->getLastObject();
    }
    made->setCashFlow(account);
    if (category) {
        // For any other category the type set by createClear stays as it is.
        if (category->isIncome()) {
            made->setTransactionType(
                TransactionType::openProfileTypeWithIdentifier(Transaction::kIncome));
        }
        made->addCategories(category);
    }
    made->setClassType(classType);
    made->setPayee(payee);
    if (amount) {
        // The sum is stored on a split line, and a line exists so far only if a category added
        // one. Adding a null category creates a line without one, so front() below has something
        // to return.
        if (made->splitArray().empty()) {
            made->addCategories(nullptr);
        }
        made->splitArray().front()->setSum(*amount);
    }
    if (date) {
        made->setDate(date->date);
    }
    return made;
}

std::optional<VoiceManager::DateMatch> VoiceManager::searchDate(const std::string& text) const {
    // Code points make each index stand for one character, so a month such as "märz" has the
    // length it shows. Trimming means the text neither starts nor ends with a space, which the
    // neighbour checks below build on.
    const std::u32string a = trimmed(fnd::UnicodeString::codePoints(lowered(text)));
    const size_t length = a.size();
    auto at = [&](size_t position) -> std::optional<char32_t> {
        if (position < length) {
            return a[position];
        }
        return std::nullopt;
    };

    // 1. The month: abbreviated names first, then full ones; the first name of the list found.
    size_t e = 0;
    size_t n = 0;
    bool found = false;
    bool abbreviated = true;
    // The order of the lists decides, not the position in the text. In "5 january" the short name
    // "jan" matches first, so the month ends after the "n".
    for (const auto* names : {&shortMonths_, &months_}) {
        for (const auto& name : *names) {
            const std::u32string month = fnd::UnicodeString::codePoints(name);
            if (month.empty()) {
                continue;
            }
            const size_t position = a.find(month);
            if (position != std::u32string::npos) {
                e = position;
                n = month.size();
                found = true;
                break;
            }
        }
        if (found) {
            break;
        }
        // Reached only when the short list gave nothing, so the pattern below asks for the full
        // month name.
        abbreviated = false;
    }
    if (!found) {
        return std::nullopt;
    }
    const size_t f = e + n;

    std::optional<size_t> o;
    std::u32string m;
    size_t l = 1;
    // 2. A day before the month: one or two digits, a space allowed between, the day starting
    // the text or following a space.
    if (e != 0) {
        size_t before = e - 1;
        char32_t c = a[before];
        // The check on 0 keeps e - 2 from wrapping below zero, since the index is unsigned.
        if (before != 0 && c == U' ') {
            before = e - 2;
            c = a[before];
        }
        std::u32string day(1, c);
        size_t dayLength = 1;
        // In "100 15 may" the month starts at 7, the space at 6 is skipped and 5 holds "5". The
        // "1" at 4 joins it, giving day "15" with the space at 3 before it.
        if (before != 0 && isDigit(c) && isDigit(a[before - 1])) {
            day = a.substr(before - 1, 2);
            before -= 1;
            dayLength = 2;
        }
        const int64_t value = integerValue(day);
        const bool standsAlone =
            before == 0 || !at(before - 1) || *at(before - 1) == U' ';
        // A letter reads as 0, so "in may" has no day here and the search goes on behind the
        // month. So does a number above 31 or one joined to other characters, as in "a5 may".
        if (value != 0 && value <= 31 && standsAlone) {
            o = before;
            m = day;
            l = dayLength;
        }
    }
    // 3. Otherwise a day after the month, ending the text or followed by a space.
    if (!o) {
        // The month ends the text and no day came before it, as in "dinner in may".
        if (!at(f)) {
            return std::nullopt;
        }
        size_t after = f;
        char32_t c = a[f];
        // The bound guarantees that a[f + 1] exists. In "may 5" the month ends at 3, the length is
        // 5 and the day is read at 4.
        if (c == U' ' && f + 2 <= length) {
            after = f + 1;
            c = a[after];
        }
        std::u32string day(1, c);
        size_t dayLength = 1;
        if (isDigit(c) && after + 2 <= length && isDigit(a[after + 1])) {
            day = a.substr(after, 2);
            dayLength = 2;
        }
        // Rejects a day with something attached: in "may 5th" the character after the 5 is "t".
        if (auto next = at(after + dayLength); next && *next != U' ') {
            return std::nullopt;
        }
        o = after;
        m = day;
        l = dayLength;
    }
    // 4. The day must be one of a month's.
    const int64_t day = integerValue(m);
    // Matters for the day after the month, whose value has not been checked yet. A letter there
    // reads as 0 and is refused.
    if (day < 1 || day > 31) {
        return std::nullopt;
    }
    // 5. The words that name the date, and the pattern that reads them.
    const bool dayFirst = *o < e;
    // Spans from the start of whichever comes first to the end of the other. "5 january" gives "5
    // jan", and "may 5" gives a.substr(0, 4 + 1 - 0), the whole text.
    const std::u32string named = dayFirst ? a.substr(*o, f - *o) : a.substr(e, *o + l - e);
    const std::string dateString = utf8(trimmed(named));
    const std::string monthField = abbreviated ? "MMM" : "MMMM";
    const std::string pattern = dayFirst ? "dd " + monthField : monthField + " dd";
    // 6. Read in the formatter locale. The reader takes "dd" as two digits, so a one-digit day
    // is read with a leading zero (the text removed from the sentence stays as spoken).
    std::string readable = dateString;
    if (l == 1 && !readable.empty()) {
        if (dayFirst) {
            readable.insert(readable.begin(), '0');
        } else {
            // With the month first, the text ends in the single digit, so the zero goes before the
            // last byte: "may 5" becomes "may 05".
            readable.insert(readable.end() - 1, '0');
        }
    }
    auto formatter = OVDateFormatters::dateFormatterWithFormat(pattern);
    std::optional<fnd::Date> parsed = formatter ? formatter->dateFromString(readable) : std::nullopt;
    if (!parsed) {
        return std::nullopt;
    }
    // 7. Month and day from the text; year, hour and minute from now.
    auto calendar = OVCalendar::cachedCurrentCalendar();
    const fnd::DateComponents read =
        calendar->components(fnd::CalendarUnitMonth | fnd::CalendarUnitDay, *parsed);
    // The parsed date supplies no year of its own that matters here. On 10 March 2025 at 13:00,
    // "15 may" becomes 15 May 2025 at 13:00:00.
    fnd::DateComponents when = calendar->components(
        fnd::CalendarUnitYear | fnd::CalendarUnitHour | fnd::CalendarUnitMinute, fnd::Date::now());
    when.month = read.month;
    when.day = read.day;
    when.second = 0;
    std::optional<fnd::Date> date = calendar->dateFromComponents(when);
    if (!date) {
        return std::nullopt;
    }
    // The text is returned as found, without the added zero, so that parse can cut exactly these
    // characters out of the sentence.
    return DateMatch{*date, dateString};
}

std::optional<double> VoiceManager::searchAmount(const std::string& text) const {
    const std::string trimmedText = trimmedUtf8(text);
    if (trimmedText.empty()) {
        return std::nullopt;
    }
    const std::vector<std::string> words = splitAtSpaces(trimmedText);
    std::vector<std::string> candidates;
    for (const auto& word : words) {
        // One point and one minus are allowed so that "12.5" and "-15" pass, while "1.2.3",
        // "10-10-10" and "1/2" do not.
        const bool qualifies = hasDigit(word) && OVStringUtils::numberOfSubstring(word, ".") <= 1 &&
                               !contains(word, "/") &&
                               OVStringUtils::numberOfSubstring(word, "-") <= 1;
        if (!qualifies) {
            continue;
        }
        for (const auto& symbol : currencySymbols_) {
            if (!contains(word, symbol)) {
                continue;
            }
            std::string bare = word;
            removeAll(bare, symbol);
            const double value = OVNumberParsing::doubleValueCsv(bare, words);
            // Zero may also mean that the word could not be read, so it is accepted only if the
            // word contains a "0": "$0" gives 0.
            if (value != 0 || contains(word, "0")) {
                return value;
            }
        }
        // Kept for the second pass, which starts only after every word has been tried with the
        // symbols. In "5 lunch $7" the 5 waits here and $7 is returned, given that "$" is a known
        // symbol.
        candidates.push_back(word);
    }
    for (const auto& word : candidates) {
        // Passes over words that hold a digit but do not read as a number: in "a1 9" the "a1"
        // reads as 0 and the 9 is used.
        if (OVNumberParsing::doubleValue(word) == 0 && word != "0") {
            continue;
        }
        const double value = OVNumberParsing::doubleValueCsv(word, candidates);
        if (value != 0 || contains(word, "0")) {
            return value;
        }
    }
    return std::nullopt;
}

}  // namespace orv
