/*
 * Checks the parser against a real test profile, mostly through tables of sentences and expected
 * results. Whole sentences go through parse and are compared by expectSentence, while the date and
 * amount searches are also called directly, where edge cases are easier to isolate. The last test
 * covers the asynchronous route and the thread its answer arrives on. Month names are read when a
 * manager is made, so every test makes its own after the profile and locale are in place.
 */
#include "app/features/editor/voice/VoiceManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/budgets/testing/BudgetTestSupport.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/ClassType.h"
#include "app/core/model/Payee.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Locale.h"

namespace orv::testing {
namespace {

// The wall-clock parts of a date in Berlin.
fnd::DateComponents parts(fnd::Date date) {
    // Uses the current calendar, so the hour depends on the time zone that the fixture has set.
    auto calendar = fnd::Calendar::currentCalendar();
    return calendar->components(fnd::CalendarUnitYear | fnd::CalendarUnitMonth |
                                    fnd::CalendarUnitDay | fnd::CalendarUnitHour |
                                    fnd::CalendarUnitMinute | fnd::CalendarUnitSecond,
                                date);
}

// A profile with two cash accounts ("cash", "Cash 2"), a card, an expense category Parking, an
// income category Salary, a payee and a class. Now is 10 March 2025, 13:00 in Berlin.
class VoiceParserTest : public BudgetTest {
protected:
    void SetUp() override {
        BudgetTest::SetUp();
        account("Cash 2", "EUR");
        account("Visa", "EUR");
        // The account helper takes no type, so the card is made by changing the stored row. This
        // relies on "Visa" being the row's key as well as its name.
        sql("UPDATE `balance` SET `balanceType` = 1 WHERE `primaryKey` = 'Visa'");
        parking = category("Parking", Categories::kExpense);
        salary = category("Salary", Categories::kIncome);
        // Names are stored capitalised while most sentences are in lower case, so the matches also
        // show that case is ignored.
        sql("INSERT INTO `payee` (`primaryKey`, `name`) VALUES ('shell', 'Shell')");
        sql("INSERT INTO `classType` (`primaryKey`, `name`) VALUES ('business', 'Business')");
    }

    std::shared_ptr<Categories> parking;
    std::shared_ptr<Categories> salary;
};

// What one sentence should give: none, or the parts of the transaction.
struct Expected {
    bool transaction = true;
    std::string account;  // empty: the profile's last account
    std::string category;
    int32_t type = Transaction::kExpense;
    // Unset means that no amount is expected, which differs from an expected amount of 0.
    std::optional<double> sum;
    std::string payee;
    std::string classType;
    // Month first, then day. When unset, the date of the transaction is not checked.
    std::optional<std::pair<int, int>> monthDay;
};

struct Sentence {
    const char* text;
    Expected expected;
};

// Parses one sentence and compares each part. The ASSERT checks return from this helper alone, so
// a failing sentence does not keep the caller's loop from trying the next one.
void expectSentence(VoiceManager& voice, const Sentence& sentence, BalanceLogic& balances) {
    SCOPED_TRACE(sentence.text);
    auto made = voice.parse(sentence.text);
    const Expected& e = sentence.expected;
    if (!e.transaction) {
        EXPECT_FALSE(made);
        return;
    }
    ASSERT_TRUE(made);
    auto account = made->cashFlow();
    ASSERT_TRUE(account);
    // With no account named, the parser falls back on the last one, so the same lookup gives the
    // expected object.
    if (e.account.empty()) {
        EXPECT_EQ(account, balances.getLastObject());
    } else {
        EXPECT_EQ(account->name(), e.account);
    }
    EXPECT_EQ(made->transactionTypeIdentifier(), e.type);
    const auto& lines = made->splitArray();
    // A split line appears as soon as there is a category or an amount. A sentence with neither,
    // such as one naming just a payee, must leave the list empty.
    if (e.category.empty() && !e.sum) {
        EXPECT_TRUE(lines.empty());
    } else {
        ASSERT_EQ(lines.size(), 1u);
        auto category = lines.front()->category();
        EXPECT_EQ(category ? category->name() : std::string(), e.category);
        // A category without an amount still has a line, and its sum is then 0, as for "parking
        // may 5".
        EXPECT_DOUBLE_EQ(lines.front()->sum(), e.sum.value_or(0));
    }
    EXPECT_EQ(made->payee() ? made->payee()->name() : std::string(), e.payee);
    EXPECT_EQ(made->classType() ? made->classType()->name() : std::string(), e.classType);
    if (e.monthDay) {
        ASSERT_TRUE(made->date());
        const auto when = parts(*made->date());
        EXPECT_EQ(when.year, 2025);
        EXPECT_EQ(when.month, e.monthDay->first);
        EXPECT_EQ(when.day, e.monthDay->second);
        // The hour and minute of now (13:00 in Berlin), no seconds.
        EXPECT_EQ(when.hour, 13);
        EXPECT_EQ(when.minute, 0);
        EXPECT_EQ(when.second, 0);
    }
}

TEST_F(VoiceParserTest, SentencesInEnglish) {
    auto voice = VoiceManager::make();
    auto balances = provider->getLogic<BalanceLogic>();
    // In "parking 32 january" the 32 is no day before the month, and the "u" after "jan" is none
    // either. With no date cut out, 32 remains for the amount search. "dinner in may" has a month
    // but neither day nor number, so nothing is recognised.
    const Sentence sentences[] = {
        {"parking 100 15 may", {.category = "Parking", .sum = 100, .monthDay = {{5, 15}}}},
        {"Salary 2500", {.category = "Salary", .type = Transaction::kIncome, .sum = 2500}},
        {"coffee 3.50", {.sum = 3.5}},
        // The account's name goes first, so its digit is not the amount.
        {"cash 2 lunch 15", {.account = "Cash 2", .sum = 15}},
        {"visa parking 7", {.account = "Visa", .category = "Parking", .sum = 7}},
        {"shell business 20", {.sum = 20, .payee = "Shell", .classType = "Business"}},
        {"parking may 5", {.category = "Parking", .monthDay = {{5, 5}}}},
        {"05 may parking", {.category = "Parking", .monthDay = {{5, 5}}}},
        {"31 january parking", {.category = "Parking", .monthDay = {{1, 31}}}},
        // No usable day: the month stays in the text and the number is the amount.
        {"parking 32 january", {.category = "Parking", .sum = 32}},
        {"parking $0", {.category = "Parking", .sum = 0}},
        {"dinner in may", {.transaction = false}},
        {"", {.transaction = false}},
        {"1/2 and 10-10-10", {.transaction = false}},
    };
    for (const auto& sentence : sentences) {
        expectSentence(*voice, sentence, *balances);
    }
}

TEST_F(VoiceParserTest, SentencesInGerman) {
    // Must come before make, because the constructor reads the month names of the locale in force
    // at that moment.
    fnd::Locale::setCurrentLocale(fnd::Locale("de_DE"));
    auto voice = VoiceManager::make();
    auto balances = provider->getLogic<BalanceLogic>();
    // "may" is not a German month name, so the last sentence has no date and its 15 becomes the
    // amount. In the fourth, the day before the month is taken first, which leaves 12 as the sum.
    const Sentence sentences[] = {
        {"parking 100 15 mai", {.category = "Parking", .sum = 100, .monthDay = {{5, 15}}}},
        {"salary 2500", {.category = "Salary", .type = Transaction::kIncome, .sum = 2500}},
        {"cash 2 mittag 15 märz", {.account = "Cash 2", .monthDay = {{3, 15}}}},
        {"parking 3 dezember 12", {.category = "Parking", .sum = 12, .monthDay = {{12, 3}}}},
        {"parking 15 may", {.category = "Parking", .sum = 15}},
    };
    for (const auto& sentence : sentences) {
        expectSentence(*voice, sentence, *balances);
    }
}

TEST_F(VoiceParserTest, DatesNeedADayThatStandsAlone) {
    auto voice = VoiceManager::make();
    struct Case {
        const char* text;
        std::optional<std::pair<int, int>> monthDay;
        // The words expected to be cut from the sentence, which can be shorter than what was
        // spoken.
        const char* dateString;
    };
    // "lunch 12 may 3" has a day on both sides and the one before the month is used. "a5 may" and
    // "x15 may" fail because a letter touches the digits, and "0 may" because 0 is no day.
    const Case cases[] = {
        {"may 5", {{5, 5}}, "may 5"},
        {"may 15", {{5, 15}}, "may 15"},
        {"may 05", {{5, 5}}, "may 05"},
        {"5 may", {{5, 5}}, "5 may"},
        {"05 may", {{5, 5}}, "05 may"},
        {"lunch 12 may 3", {{5, 12}}, "12 may"},
        // "jan" is found inside "january".
        {"5 january", {{1, 5}}, "5 jan"},
        {"may 5th", std::nullopt, ""},
        {"a5 may", std::nullopt, ""},
        {"x15 may", std::nullopt, ""},
        {"32 january", std::nullopt, ""},
        {"0 may", std::nullopt, ""},
        {"dinner in may", std::nullopt, ""},
        {"may", std::nullopt, ""},
        {"no month 5", std::nullopt, ""},
        {"", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto found = voice->searchDate(c.text);
        // Compares presence first, so a date found where none is expected fails here. The loop
        // then moves on before either optional is read.
        EXPECT_EQ(found.has_value(), c.monthDay.has_value());
        if (!found || !c.monthDay) {
            continue;
        }
        EXPECT_EQ(found->dateString, c.dateString);
        const auto when = parts(found->date);
        EXPECT_EQ(when.month, c.monthDay->first);
        EXPECT_EQ(when.day, c.monthDay->second);
        EXPECT_EQ(when.year, 2025);
    }
}

TEST_F(VoiceParserTest, AmountsComeFromNumberWordsOnly) {
    auto voice = VoiceManager::make();
    // Without symbols the "$" and "€" rows would not test the symbol route, so the test stops here
    // if the list is empty.
    ASSERT_FALSE(voice->currencySymbols().empty());
    struct Case {
        const char* text;
        std::optional<double> amount;
    };
    // "$0" and "0" must give an amount of zero, while "abc" must give none. The double space in "3
    // 4" produces an empty word, which has to be skipped without harm.
    const Case cases[] = {
        {"12", 12},
        {"lunch 12.5", 12.5},
        {"$12.50", 12.5},
        {"€7", 7},
        {"$0", 0},
        {"0", 0},
        {"-15", -15},
        {"1/2", std::nullopt},
        {"10-10-10", std::nullopt},
        {"1.2.3", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
        // The first usable word wins; unusable ones are passed over.
        {"1/2 8", 8},
        {"a1 9", 9},
        {"3  4", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto amount = voice->searchAmount(c.text);
        // Presence and value are checked apart, so that a missing amount is not mistaken for 0.
        EXPECT_EQ(amount.has_value(), c.amount.has_value());
        if (amount && c.amount) {
            EXPECT_DOUBLE_EQ(*amount, *c.amount);
        }
    }
}

TEST_F(VoiceParserTest, TheAnswerComesOnTheMainThread) {
    auto voice = VoiceManager::make();
    struct Answer {
        bool done = false;
        bool onMain = false;
        std::shared_ptr<Transaction> made;
    };
    // One sentence that parses, an empty one and one without a match: the callback must come for
    // all three, with no transaction for the last two.
    for (const char* text : {"parking 4", "", "nothing here"}) {
        SCOPED_TRACE(text);
        Answer answer;
        voice->parseCommand(text, [&answer](std::shared_ptr<Transaction> made) {
            answer.onMain = fnd::isMainThread();
            answer.made = std::move(made);
            // Set last, so the answer is complete by the time the waiting condition sees it.
            answer.done = true;
        });
        // Runs the main loop while waiting, because the answer is delivered there; simply blocking
        // this thread would keep it from arriving. The wait also keeps `answer`, captured by
        // reference, alive until the callback has run.
        ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return answer.done; }));
        EXPECT_TRUE(answer.onMain);
        EXPECT_EQ(answer.made != nullptr, std::string(text) == "parking 4");
    }
}

}  // namespace
}  // namespace orv::testing
