// Keywords learned from imported statement lines (OfxFileLogic).

#include <unicode/uchar.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>

#include <sqlite3.h>

#include "app/core/foundation/text/OVStringUtils.h"
#include "app/domain/import/ofx/Csv.h"
#include "app/domain/import/ofx/Ofx.h"
#include "app/domain/ledger/transactions/CsvTransaction.h"
#include "app/domain/import/ofx/OfxFileLogic.h"
#include "app/domain/ledger/transactions/OfxTransaction.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/ClassType.h"
#include "app/core/model/Transaction.h"
#include "app/domain/ledger/transactions/KeyWordLogic.h"
#include "app/core/model/Categories.h"
#include "app/core/model/KeyWord.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/Statement.h"

namespace orv {
namespace ofx_guessing {

// ?1 the category key.
constexpr const char* kOfxTexts =
    "SELECT ofx.MEMO FROM ofx INNER JOIN transactions ON ofx.primaryKey = transactions.importId "
    "WHERE transactions.importType = 1 AND EXISTS (SELECT 1 FROM splitTransaction WHERE "
    "splitTransaction.transactionsPrimaryKey = transactions.primaryKey AND "
    "splitTransaction.categoryPrimaryKey = ?1)";
// The same question for CSV rows. transactions.importId points into either table, so importType
// has to say which one: 1 goes with ofx above, 2 with csv here. EXISTS answers a row once per
// transaction even when several of its split lines have the category, where a join on
// splitTransaction would repeat the text.
constexpr const char* kCsvTexts =
    "SELECT csv.description FROM csv INNER JOIN transactions ON csv.primaryKey = "
    "transactions.importId WHERE transactions.importType = 2 AND EXISTS (SELECT 1 FROM "
    "splitTransaction WHERE splitTransaction.transactionsPrimaryKey = transactions.primaryKey "
    "AND splitTransaction.categoryPrimaryKey = ?1)";

// Line and paragraph separators (0x2028, 0x2029) are named one by one because ICU puts them in
// classes of their own, neither control nor punctuation. Symbols are not punctuation for
// u_ispunct, so '*' and '-' are blanked while '+' and '$' stay.
bool isBlanked(UChar32 ch) {
    if (ch == '\n' || ch == '\t' || (ch >= 0x0A && ch <= 0x0D) || ch == 0x85 || ch == 0x2028 ||
        ch == 0x2029) {
        return true;
    }
    const int8_t type = u_charType(ch);
    return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR || u_ispunct(ch);
}

// Adds to `texts` without clearing it, so results of several queries can be gathered in one list.
// A statement that cannot be prepared or bound adds nothing, and a step that fails ends the loop
// like the last row does, leaving what was read before.
void appendTexts(BaseProvider& owner, const char* sql, const std::string& categoryKey,
                 std::vector<std::string>& texts) {
    CachedStatement statement(owner, sql);
    if (!statement || statement.get()->bindValues({fnd::Value(categoryKey)}) != SQLITE_OK) {
        return;
    }
    while (statement.step() == SQLITE_ROW) {
        std::string text = statementColumnString(statement.get(), 0);
        if (!text.empty()) {
            texts.push_back(std::move(text));
        }
    }
}

// What one fill of a parsed statement has looked up already: the database does not change
// while it runs, so a keyword, and the guesses for the same texts, are asked once.
struct FillMemo {
    // Holds the keyword before any filter by income kind or allowed categories, so one entry
    // serves every such question. A null entry means the word was looked up and is no keyword.
    std::unordered_map<std::string, std::shared_ptr<KeyWord>> keyWords;
    // The key joins SIC, PAYEE, MEMO and the income side; the value is the finished guess, where
    // either half may be none.
    std::unordered_map<std::string,
                       std::pair<std::shared_ptr<Categories>, std::shared_ptr<ClassType>>>
        guesses;
    // The parts lines share when their texts differ: candidates by SIC or payee (for the
    // line's side and the candidates allowed), classes by SIC or payee, import counts by
    // category and the newest-import contests of two categories.
    std::unordered_map<std::string, OfxFileLogic::CategoryList> candidates;
    // SIC and payee answers share this table, as they do in `candidates` and `contests`; the first
    // part of the key ("SIC", "PAYEE", "ANY") keeps them apart.
    std::unordered_map<std::string, std::shared_ptr<ClassType>> classes;
    std::unordered_map<std::string, int64_t> counts;
    std::unordered_map<std::string, std::shared_ptr<Categories>> contests;
};
// Set by MemoScope for the length of a fill. Being per thread, it needs no lock, and a guess asked
// on another thread meanwhile does not see it and goes to the database.
thread_local FillMemo* activeMemo = nullptr;

// The answer kept in `table` under `key` while a fill runs (computed once); computed each time
// outside a fill.
template <typename Value, typename Compute>
Value remembered(std::unordered_map<std::string, Value> FillMemo::*table, const std::string& key,
                 Compute compute) {
    if (!activeMemo) {
        return compute();
    }
    auto& entries = activeMemo->*table;
    auto found = entries.find(key);
    if (found == entries.end()) {
        // compute() runs before anything is inserted, so an exception leaves no entry and the next
        // call tries again. An empty or null answer is kept like any other, which spares repeated
        // lookups that find nothing.
        found = entries.emplace(key, compute()).first;
    }
    return found->second;
}

// A memo key of texts, each ended by a separator no statement text holds.
std::string memoKey(std::initializer_list<std::string_view> parts) {
    std::string key;
    for (std::string_view part : parts) {
        key.append(part);
        key.push_back('\x1f');
    }
    return key;
}

// Switches the memo on for the current thread and off again, also when the fill ends by an
// exception. Scopes must not be nested on a thread: the inner one's end sets the pointer to null,
// not back to the outer memo. Copying is barred because activeMemo points into this very object.
struct MemoScope {
    MemoScope() { activeMemo = &memo; }
    ~MemoScope() { activeMemo = nullptr; }
    MemoScope(const MemoScope&) = delete;
    MemoScope& operator=(const MemoScope&) = delete;
    FillMemo memo;
};

}  // namespace ofx_guessing

// Walks the UTF-8 text by code point, so a multi-byte character becomes one blank rather than
// several. Blanks are not merged: "CAFE*12, OK" becomes "CAFE 12  OK", with two blanks after 12.
std::string OfxFileLogic::clearMEMO(const std::string& text) {
    std::string cleaned;
    cleaned.reserve(text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    int32_t at = 0;
    while (at < length) {
        const int32_t start = at;
        UChar32 ch = 0;
        U8_NEXT(bytes, at, length, ch);
        // U8_NEXT has already moved `at` past the character and gives a negative value for
        // malformed bytes. Those take the other branch and are copied unchanged.
        if (ch >= 0 && ofx_guessing::isBlanked(ch)) {
            cleaned.push_back(' ');
        } else {
            cleaned.append(text, static_cast<size_t>(start), static_cast<size_t>(at - start));
        }
    }
    return cleaned;
}

// OFX texts come before CSV texts, but neither query sorts its rows, so callers must not rely on
// an order within each group. Equal texts of different rows are all kept.
std::vector<std::string> OfxFileLogic::getOfxMEMOArrayByCategory(const std::string& categoryKey) {
    std::vector<std::string> texts;
    auto owner = provider();
    if (!owner || categoryKey.empty()) {
        return texts;
    }
    ofx_guessing::appendTexts(*owner, ofx_guessing::kOfxTexts, categoryKey, texts);
    ofx_guessing::appendTexts(*owner, ofx_guessing::kCsvTexts, categoryKey, texts);
    return texts;
}

fnd::Status OfxFileLogic::addKeyWordsForString(const std::string& text,
                                               const std::shared_ptr<Categories>& category,
                                               bool) {
    auto owner = provider();
    if (text.empty() || !category || !owner) {
        return {};
    }
    auto keyWords = owner->getLogic<KeyWordLogic>();
    if (!keyWords) {
        return {};
    }
    // The words of the whole history go into a set first, so each word of the new text costs one
    // search instead of another pass over the stored texts. Both sides are cleaned and split the
    // same way, otherwise equal words would not meet.
    std::set<std::string> seen;
    for (const std::string& history : getOfxMEMOArrayByCategory(category->primaryKey())) {
        for (std::string& word : OVStringUtils::wordsFromText(clearMEMO(history))) {
            seen.insert(std::move(word));
        }
    }
    for (const std::string& word : OVStringUtils::wordsFromText(clearMEMO(text))) {
        // A word new to the category is not learned yet. With a history of "SHOP 17" and a new
        // text "SHOP 25", SHOP is handled below while 25 is passed over.
        if (!seen.contains(word)) {
            continue;
        }
        auto stored = keyWords->getKeyWord(word);
        if (!stored) {
            auto added = KeyWord::create();
            added->setKeyWord(word);
            added->setCategory(category);
            added->setIsTransfer(false);
            // A keyword that cannot be stored is left out; the next word is tried.
            (void)keyWords->insertKeyWord(*added);
        } else if (stored->category() &&
                   stored->category()->primaryKey() == category->primaryKey()) {
            // The keyword already points to this category, so nothing is written. The branch after
            // this one also takes a stored keyword without a category. Deleting instead of moving
            // means a word shared by two categories stops deciding for either, until a later call
            // finds no stored keyword and adds it again.
            continue;
        } else {
            (void)keyWords->deleteKeyWord(*stored);
        }
    }
    return {};
}

}  // namespace orv

namespace orv {
namespace ofx_guessing {

// Gives null when the line has no statement record or one of another kind, such as a CSV row; the
// guessing methods then answer none. The pointer owns nothing, so the line must keep its record
// while it is in use.
const Ofx* statementLineOf(const OfxTransaction& line) {
    return dynamic_cast<const Ofx*>(line.statementLine().get());
}

// An empty key stands for no category, which lets a contest step build its memo key and its query
// even when the leader is none.
std::string keyOf(const std::shared_ptr<Categories>& category) {
    return category ? category->primaryKey() : std::string();
}

// OFX imports in the category (0 for none).
int64_t importCount(TransactionLogic& transactions, const std::shared_ptr<Categories>& category) {
    if (!category) {
        return 0;
    }
    // The count covers all OFX imports of the category, whatever their SIC code or payee, so the
    // category's key alone is enough for the memo and both contests can share it.
    return remembered(&FillMemo::counts, memoKey({category->primaryKey()}), [&] {
        return transactions.ofxTransactionsArrayCountByCategory(category->primaryKey());
    });
}

// Runs the candidates pairwise, the leader so far against the next. With import counts A 3, B 5, C
// 5, B beats A, then B and C tie and the step's last-use query decides. A step may answer none;
// the next candidate then meets an empty leader that counts 0 imports, so one with any import
// wins.
template <typename Step>
std::shared_ptr<Categories> contest(const OfxFileLogic::CategoryList& candidates, Step step) {
    if (candidates.empty()) {
        return nullptr;
    }
    std::shared_ptr<Categories> leader = candidates.front();
    for (size_t i = 1; i < candidates.size(); ++i) {
        leader = step(leader, candidates[i]);
    }
    return leader;
}

}  // namespace ofx_guessing

void OfxFileLogic::fillParser(const Lines& lines) {
    // Must live for the whole loop, as the lookups below share it. The answers hold only while
    // nothing is written to the ledger, so no storing of lines may be moved into this loop.
    ofx_guessing::MemoScope scope;
    for (const auto& line : lines) {
        // Lines already imported or already carrying split lines keep what they have, so a second
        // call does not add another split line to those filled before.
        if (!line || line->imported() || !line->transaction() ||
            !line->transaction()->splitArray().empty()) {
            continue;
        }
        // Each line has its own try, so one failure does not stop the rest. When a guess throws,
        // nothing is put into the memo, and a later line with the same texts asks again.
        try {
            const Ofx* statementLine = ofx_guessing::statementLineOf(*line);
            std::string key = statementLine ? statementLine->SIC() + '\x1f' +
                                                  statementLine->PAYEE() + '\x1f' +
                                                  statementLine->MEMO()
                                            : std::string();
            key += '\x1f';
            // The side belongs in the key because keywords and candidates are chosen by income
            // kind: a refund and a purchase with identical texts can get different categories.
            key += line->transaction()->isIncome() ? '1' : '0';
            auto found = scope.memo.guesses.find(key);
            if (found == scope.memo.guesses.end()) {
                found = scope.memo.guesses
                            .emplace(key, std::pair(findCategory(*line), fillClassType(*line)))
                            .first;
            }
            // The category may be none; the split line is added all the same and takes the full
            // amount, so the transaction's sum is covered by a split line either way.
            auto split = line->transaction()->addCategories(found->second.first);
            split->setSum(line->sum());
            line->transaction()->setClassType(found->second.second);
        } catch (...) {
            // A failed guess leaves the line as it is.
        }
    }
}

// The payee is asked only when the SIC code is empty or gave no class. Exceptions are not caught
// here, unlike in the category searches; fillParser catches them.
std::shared_ptr<ClassType> OfxFileLogic::fillClassType(const OfxTransaction& line) {
    auto owner = provider();
    auto transactions = owner ? owner->getLogic<TransactionLogic>() : nullptr;
    const Ofx* statementLine = ofx_guessing::statementLineOf(line);
    if (!transactions || !statementLine) {
        return nullptr;
    }
    std::shared_ptr<ClassType> found;
    if (!statementLine->SIC().empty()) {
        found = ofx_guessing::remembered(
            &ofx_guessing::FillMemo::classes, ofx_guessing::memoKey({"SIC", statementLine->SIC()}),
            [&] { return transactions->getClassTypeByOfxTransactionSIC(line); });
    }
    if (!found && !statementLine->PAYEE().empty()) {
        found = ofx_guessing::remembered(
            &ofx_guessing::FillMemo::classes,
            ofx_guessing::memoKey({"PAYEE", statementLine->PAYEE()}),
            [&] { return transactions->getClassTypeByOfxTransactionPayee(line); });
    }
    return found;
}

// The empty list passed on means no restriction. Each source answers none when it fails, so an
// error in one leads to the next and does not end the search.
std::shared_ptr<Categories> OfxFileLogic::findCategory(const OfxTransaction& line) {
    if (auto found = findCategoryBySIC(line)) {
        return found;
    }
    if (auto found = findCategoryByKeyWords(line, {})) {
        return found;
    }
    return findCategoryByPAYEE(line, {});
}

std::shared_ptr<Categories> OfxFileLogic::findCategoryBySIC(const OfxTransaction& line) {
    try {
        auto owner = provider();
        auto transactions = owner ? owner->getLogic<TransactionLogic>() : nullptr;
        const Ofx* statementLine = ofx_guessing::statementLineOf(line);
        if (!transactions || !statementLine || statementLine->SIC().empty()) {
            return nullptr;
        }
        const bool income = line.transaction() && line.transaction()->isIncome();
        const CategoryList candidates = ofx_guessing::remembered(
            &ofx_guessing::FillMemo::candidates,
            ofx_guessing::memoKey({"SIC", statementLine->SIC(), income ? "1" : "0"}),
            [&] { return transactions->getCategoryArrayByOfxTransactionSIC(line); });
        // A single candidate needs no further proof. With several, say A and B, the keywords and
        // then the payee are asked with A and B as the allowed set, so they can narrow the choice
        // but not bring in a third category.
        if (candidates.size() <= 1) {
            return candidates.empty() ? nullptr : candidates.front();
        }
        if (auto found = findCategoryByKeyWords(line, candidates)) {
            return found;
        }
        if (auto found = findCategoryByPAYEE(line, candidates)) {
            return found;
        }
        const std::string sic = statementLine->SIC();
        return ofx_guessing::contest(candidates, [&](const auto& leader, const auto& next) {
            return SICLastImportCategory(leader, next, sic);
        });
    } catch (...) {
        return nullptr;
    }
}

std::shared_ptr<Categories> OfxFileLogic::findCategoryByKeyWords(
    const OfxTransaction& line, const CategoryList& categoryArray) {
    try {
        const CategoryList candidates = KeyWordsCategoryArrayByCategoryArray(categoryArray, line);
        // Repeats count here: a MEMO with two keywords of the same category gives two candidates,
        // so the payee is asked and then the contest, where the category meets itself.
        if (candidates.size() <= 1) {
            return candidates.empty() ? nullptr : candidates.front();
        }
        if (auto found = findCategoryByPAYEE(line, candidates)) {
            return found;
        }
        return ofx_guessing::contest(candidates, [&](const auto& leader, const auto& next) {
            return KeyWordsLastImportCategory(leader, next);
        });
    } catch (...) {
        return nullptr;
    }
}

std::shared_ptr<Categories> OfxFileLogic::findCategoryByPAYEE(const OfxTransaction& line,
                                                             const CategoryList& categoryArray) {
    try {
        auto owner = provider();
        auto transactions = owner ? owner->getLogic<TransactionLogic>() : nullptr;
        const Ofx* statementLine = ofx_guessing::statementLineOf(line);
        if (!transactions || !statementLine || statementLine->PAYEE().empty()) {
            return nullptr;
        }
        const bool income = line.transaction() && line.transaction()->isIncome();
        // The allowed categories are part of the memo key because the same payee is asked with
        // different restrictions, from findCategory with none and from the SIC and keyword
        // searches with their candidates. The order of the list counts too; another order only
        // costs one more query.
        std::string allowed;
        for (const auto& category : categoryArray) {
            allowed += ofx_guessing::memoKey({ofx_guessing::keyOf(category)});
        }
        const CategoryList candidates = ofx_guessing::remembered(
            &ofx_guessing::FillMemo::candidates,
            ofx_guessing::memoKey({"PAYEE", statementLine->PAYEE(), income ? "1" : "0", allowed}),
            [&] {
                return transactions->getCategoryArrayByOfxTransactionPAYEE(
                    line, categoryArray.empty() ? std::nullopt
                                                : std::optional<CategoryList>(categoryArray));
            });
        if (candidates.size() <= 1) {
            return candidates.empty() ? nullptr : candidates.front();
        }
        const std::string payee = statementLine->PAYEE();
        return ofx_guessing::contest(candidates, [&](const auto& leader, const auto& next) {
            return ofxNameLastImportCategory(leader, next, payee);
        });
    } catch (...) {
        return nullptr;
    }
}

OfxFileLogic::CategoryList OfxFileLogic::KeyWordsCategoryArrayByCategoryArray(
    const CategoryList& categoryArray, const OfxTransaction& line) {
    const Ofx* statementLine = ofx_guessing::statementLineOf(line);
    if (!statementLine || !line.transaction()) {
        return {};
    }
    return categoriesForKeywordsByString(statementLine->MEMO(), categoryArray,
                                         line.transaction()->isIncome());
}

namespace ofx_guessing {

// Answers in the order of `keys`, one entry per matching key. The filters run after the memo, so a
// keyword fetched for one restriction is reused for another. A failure midway returns the
// categories gathered up to then.
OfxFileLogic::CategoryList lookUp(BaseProvider* owner, const std::vector<std::string>& keys,
                                  const OfxFileLogic::CategoryList& categoryArray, bool isIncome) {
    OfxFileLogic::CategoryList found;
    auto keyWords = owner ? owner->getLogic<KeyWordLogic>() : nullptr;
    if (!keyWords) {
        return found;
    }
    try {
        for (const std::string& key : keys) {
            std::shared_ptr<KeyWord> keyWord;
            if (activeMemo) {
                auto known = activeMemo->keyWords.find(key);
                if (known == activeMemo->keyWords.end()) {
                    known = activeMemo->keyWords.emplace(key, keyWords->getKeyWord(key)).first;
                }
                keyWord = known->second;
            } else {
                keyWord = keyWords->getKeyWord(key);
            }
            auto category = keyWord ? keyWord->category() : nullptr;
            if (!category || category->isIncome() != isIncome) {
                continue;
            }
            if (!categoryArray.empty() &&
                std::none_of(categoryArray.begin(), categoryArray.end(), [&](const auto& allowed) {
                    // A none entry in the list matches nothing, but it still makes the list
                    // non-empty, so the restriction applies.
                    return allowed && allowed->primaryKey() == category->primaryKey();
                })) {
                continue;
            }
            found.push_back(category);
        }
    } catch (...) {
        // The categories found so far stand.
    }
    return found;
}

}  // namespace ofx_guessing

OfxFileLogic::CategoryList OfxFileLogic::categoriesForKeywordsByString(
    const std::string& text, const CategoryList& categoryArray, bool isIncome) {
    if (text.empty()) {
        return {};
    }
    return ofx_guessing::lookUp(provider().get(), OVStringUtils::wordsFromText(text),
                                categoryArray, isIncome);
}

// The text is looked up as it stands. Keys taught by addFullKeyWordsForArray are cleaned and in
// lower case, so a caller after those should hand over the text in that form.
OfxFileLogic::CategoryList OfxFileLogic::categoriesForKeywordsByFullString(
    const std::string& text, const CategoryList& categoryArray, bool isIncome) {
    if (text.empty()) {
        return {};
    }
    return ofx_guessing::lookUp(provider().get(), {text}, categoryArray, isIncome);
}

std::shared_ptr<Categories> OfxFileLogic::SICLastImportCategory(
    const std::shared_ptr<Categories>& category1, const std::shared_ptr<Categories>& category2,
    const std::string& sic) {
    auto owner = provider();
    auto transactions = owner ? owner->getLogic<TransactionLogic>() : nullptr;
    if (!transactions) {
        return nullptr;
    }
    const int64_t first = ofx_guessing::importCount(*transactions, category1);
    const int64_t second = ofx_guessing::importCount(*transactions, category2);
    // Last use matters only on a tie: 4 imports against 3 decide at once, without a further query.
    if (first != second) {
        return first > second ? category1 : category2;
    }
    if (sic.empty()) {
        return nullptr;
    }
    const std::string firstKey = ofx_guessing::keyOf(category1);
    const std::string secondKey = ofx_guessing::keyOf(category2);
    // The two keys enter the memo in the order given, so A against B and B against A are separate
    // entries.
    return ofx_guessing::remembered(
        &ofx_guessing::FillMemo::contests, ofx_guessing::memoKey({"SIC", firstKey, secondKey, sic}),
        [&] {
            return transactions->getLastCategoryByOfxTransactionsCategory2SIC(firstKey, secondKey,
                                                                              sic);
        });
}

// The same rule as SICLastImportCategory, with the payee in place of the code for breaking a tie.
// An empty payee leaves a tie undecided and answers none.
std::shared_ptr<Categories> OfxFileLogic::ofxNameLastImportCategory(
    const std::shared_ptr<Categories>& category1, const std::shared_ptr<Categories>& category2,
    const std::string& ofxName) {
    auto owner = provider();
    auto transactions = owner ? owner->getLogic<TransactionLogic>() : nullptr;
    if (!transactions) {
        return nullptr;
    }
    const int64_t first = ofx_guessing::importCount(*transactions, category1);
    const int64_t second = ofx_guessing::importCount(*transactions, category2);
    if (first != second) {
        return first > second ? category1 : category2;
    }
    if (ofxName.empty()) {
        return nullptr;
    }
    const std::string firstKey = ofx_guessing::keyOf(category1);
    const std::string secondKey = ofx_guessing::keyOf(category2);
    return ofx_guessing::remembered(
        &ofx_guessing::FillMemo::contests,
        ofx_guessing::memoKey({"PAYEE", firstKey, secondKey, ofxName}), [&] {
            return transactions->getLastCategoryByOfxTransactionsCategory2PAYEE(firstKey, secondKey,
                                                                                ofxName);
        });
}

// No import counts here, unlike the other two contests: keywords are also taught by CSV imports,
// which the OFX count would leave out.
std::shared_ptr<Categories> OfxFileLogic::KeyWordsLastImportCategory(
    const std::shared_ptr<Categories>& category1, const std::shared_ptr<Categories>& category2) {
    auto owner = provider();
    auto transactions = owner ? owner->getLogic<TransactionLogic>() : nullptr;
    if (!transactions) {
        return nullptr;
    }
    const std::string firstKey = ofx_guessing::keyOf(category1);
    const std::string secondKey = ofx_guessing::keyOf(category2);
    return ofx_guessing::remembered(
        &ofx_guessing::FillMemo::contests, ofx_guessing::memoKey({"ANY", firstKey, secondKey}),
        [&] { return transactions->getLastCategoryByOfxTransactions(firstKey, secondKey); });
}

namespace ofx_guessing {

// The root locale makes the result the same on every device. Under Turkish rules "I" would become
// a dotless letter, and a keyword stored there would not match the same text lowered elsewhere.
std::string lowerCased(const std::string& text) {
    std::string lowered;
    icu::UnicodeString::fromUTF8(text).toLower(icu::Locale::getRoot()).toUTF8String(lowered);
    return lowered;
}

}  // namespace ofx_guessing

void OfxFileLogic::addFullKeyWordsForArray(
    const std::vector<std::shared_ptr<CsvTransaction>>& lines) {
    auto owner = provider();
    auto keyWords = owner ? owner->getLogic<KeyWordLogic>() : nullptr;
    if (!keyWords) {
        return;
    }
    // Collects first and writes afterwards, so a text found on many lines costs one lookup and at
    // most one write, with the winner already settled.
    std::map<std::string, std::shared_ptr<Categories>> table;
    auto pass = [&](bool byCategoryName) {
        for (const auto& line : lines) {
            auto record = line ? std::dynamic_pointer_cast<Csv>(line->statementLine()) : nullptr;
            auto category = record && line->transaction()
                                ? line->transaction()->firstCategoryInSplit()
                                : nullptr;
            const std::string& text =
                record ? (byCategoryName ? record->categoryName() : record->descriptionText())
                       : std::string();
            if (!category || text.empty()) {
                continue;
            }
            const std::string key = ofx_guessing::lowerCased(clearMEMO(text));
            if (key.empty()) {
                continue;
            }
            // emplace leaves an existing key alone, while the assignment below overwrites it. If
            // descriptions give "Shop" to A and later "SHOP" to B, "shop" ends at B, and a
            // category text "shop" on a line of C changes nothing.
            if (byCategoryName) {
                table.emplace(key, category);
            } else {
                table[key] = category;
            }
        }
    };
    try {
        // Descriptions must go first: the second pass only fills keys still free, so swapping the
        // two would let descriptions overwrite the category texts' entries instead of taking
        // precedence from the start.
        pass(false);
        pass(true);
        for (const auto& [key, category] : table) {
            auto stored = keyWords->getKeyWord(key);
            if (!stored) {
                auto added = KeyWord::create();
                added->setKeyWord(key);
                added->setCategory(category);
                (void)keyWords->insertKeyWord(*added);
            } else if (!stored->category() ||
                       stored->category()->primaryKey() != category->primaryKey()) {
                // The stored keyword is moved in place, whereas addKeyWordsForString deletes one
                // that belongs elsewhere: here the latest import decides.
                stored->setCategory(category);
                (void)keyWords->updateKeyWord(*stored);
            }
        }
    } catch (...) {
        // Teaching stops; what was stored stays.
    }
}

}  // namespace orv
