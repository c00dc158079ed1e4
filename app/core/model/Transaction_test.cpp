/*
 * Checks the transaction record itself: its defaults, clearing and copying, its part in a planned
 * series, split lines, amounts seen from an account or category, the editor's account choice,
 * online banking, users and log texts. Records live in the fixture's profile, where references are
 * resolved by key, so a key without a kept object is a case of its own. Occurrences come from the
 * master directly or through OccurrenceFactory, and several tests hold both ways to one result.
 * Settings and sharing answers come from shared hooks that a test installs and TearDown removes.
 */
#include "app/core/model/Transaction.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/core/model/ModelSettingsHooks.h"
#include "app/core/model/OccurrenceFactory.h"
#include "app/core/model/ProfileSharingHooks.h"
#include "app/core/model/RoundingMethods.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/User.h"
#include "app/core/model/testing/TransactionTestSupport.h"
#include "platform/foundation/KeyValueObserving.h"
#include "platform/foundation/testing/DateTesting.h"

namespace orv {
namespace {

using testing::TestOnlineCategory;

// Gives a default that differs from expense, so a test can tell a default taken from the settings
// from the built-in one.
class IncomeByDefault : public ModelSettingsHooks {
public:
    std::shared_ptr<TransactionType> defaultTransactionType() const override {
        return TransactionType::openProfileTypeWithIdentifier(Transaction::kIncome);
    }
};

class TransactionRecordTest : public testing::TransactionFixture {
protected:
    // The hooks are shared beyond a single test, so they are removed here, before the fixture
    // takes down the profile. Otherwise a later test would start with this one's default kind or
    // sharing answer.
    void TearDown() override {
        ModelSettingsHooks::setShared(nullptr);
        ProfileSharingHooks::setShared(nullptr);
        TransactionFixture::TearDown();
    }
};

// MARK: Creation

// Only `init` takes the profile's default kind and class; both start cleared, once-only and
// outside any series, with import texts that are empty rather than none.
TEST_F(TransactionRecordTest, InitTakesTheProfileDefaultsAndInitClearDoesNot) {
    auto defaultClass = keep(ClassType::create());
    // Starts without a default class, so the first record shows what creation gives when neither
    // the provider nor the settings have an answer.
    provider_->setDefaultClassType(nullptr);
    auto plain = Transaction::create();
    EXPECT_EQ(plain->transactionTypeIdentifier(), Transaction::kExpense)
        << "expense until the settings register a default";
    EXPECT_EQ(plain->classTypePrimaryKey(), "");

    ModelSettingsHooks::setShared(std::make_shared<IncomeByDefault>());
    // The provider's default is just a record with a key. The transaction has to find the real
    // class object by that key, which is why the class was kept in the profile first.
    struct ClassRecord : ClassTypeRecord {
        explicit ClassRecord(std::string key) : key(std::move(key)) {}
        std::string primaryKey() const override { return key; }
        std::string key;
    };
    provider_->setDefaultClassType(std::make_shared<ClassRecord>(defaultClass->primaryKey()));

    // Both records are made after the defaults are in place, so the difference between them comes
    // from the way of creation alone.
    auto entered = Transaction::create();
    auto loaded = Transaction::createClear();
    EXPECT_EQ(entered->transactionTypeIdentifier(), Transaction::kIncome);
    EXPECT_EQ(entered->classType(), defaultClass) << "the default class resolves by its key";
    EXPECT_EQ(loaded->transactionTypeIdentifier(), Transaction::kExpense);
    EXPECT_EQ(loaded->classType(), nullptr);

    for (const auto& record : {entered, loaded}) {
        ASSERT_TRUE(record->periodicity());
        EXPECT_TRUE(record->periodicity()->isOnce());
        EXPECT_FALSE(record->periodicityPrimaryKey().empty());
        // The periodicity is a record with a key of its own, not one borrowed from the
        // transaction.
        EXPECT_NE(record->periodicityPrimaryKey(), record->primaryKey());
        EXPECT_TRUE(record->isCleared());
        EXPECT_FALSE(record->planPrimaryKey().has_value());
        EXPECT_EQ(record->transactionClassType(), Transaction::kClassRegistered);
        EXPECT_EQ(record->importId(), std::optional<std::string>(""));
        EXPECT_TRUE(record->date().has_value());
        // The qualified call asks the base class for its currency, even where the transaction
        // answers currency() in its own way.
        EXPECT_EQ(record->BaseModelObject::currency(), home_);
    }
    EXPECT_NE(entered->periodicityPrimaryKey(), loaded->periodicityPrimaryKey());
}

TEST_F(TransactionRecordTest, ClearingResetsItsFieldsAndLeavesTheListedOnes) {
    // The fields are first set to values other than their defaults; a field that was forgotten in
    // clearing, or cleared by mistake, then shows up below.
    auto record = ofKind(Transaction::kTransfer, 40);
    auto food = category("Food");
    record->addCategories(food);
    record->setCashFlow(account("Cash"));
    record->setSecondSum(12);
    record->setIsCleared(false);
    record->setTransactionClassType(Transaction::kClassPlanned);
    record->setPlanPrimaryKey("MASTER");
    record->setImportType(3);
    record->setObSecondSum(9);
    record->setCheckNumber("17");
    // Left as they are.
    record->setIsBalanceChange(true);
    record->setObSum(8);
    record->setIsPending(true);
    record->setIsIncomeImport(true);
    record->setIsHidden(true);
    record->setIsPendingBalanceTransaction(true);
    record->setCreatedByAppAction(true);

    record->setClearDefaultValue();

    EXPECT_EQ(record->transactionTypeIdentifier(), Transaction::kExpense);
    EXPECT_EQ(record->cashFlowPrimaryKey(), "");
    EXPECT_EQ(record->secondSum(), 0);
    EXPECT_TRUE(record->isCleared());
    EXPECT_EQ(record->transactionClassType(), 0);
    EXPECT_FALSE(record->planPrimaryKey());
    EXPECT_EQ(record->importType(), 0);
    EXPECT_EQ(record->obSecondSum(), 0);
    EXPECT_EQ(record->checkNumber(), "");
    EXPECT_TRUE(record->isBalanceChange());
    EXPECT_EQ(record->obSum(), 8);
    EXPECT_TRUE(record->isPending());
    EXPECT_TRUE(record->isIncomeImport());
    EXPECT_TRUE(record->isHidden());
    EXPECT_TRUE(record->isPendingBalanceTransaction());
    EXPECT_TRUE(record->isCreatedByAppAction());
    // The split line made by addCategories survives, although the kind and the accounts are reset.
    // Code that reuses a cleared record must drop old lines itself.
    EXPECT_EQ(record->splitArray().size(), 1u);
    EXPECT_EQ(record->sum(), 40) << "inherited fields stay";
}

// MARK: Copies and series

TEST_F(TransactionRecordTest, CopiesTakeReferencesAsObjectsAndOwnTheirLinesAndPeriodicity) {
    auto cash = account("Cash");
    auto record = ofKind(Transaction::kExpense, 30);
    record->setCashFlow(cash);
    // A key that names no kept payee. The record holds on to it, but a copy goes through the
    // object, finds none and ends with an empty key.
    record->setPayeePrimaryKey("NO-SUCH-PAYEE");
    record->setDescription("lunch");
    record->setCheckNumber("101");
    record->setOfxNAME("SHOP");
    record->setBalance(77);
    record->setImportId(std::string("imp-1"));
    line(*record, category("Food"), 30);

    // The copy comes back as a more general type, so it is cast and checked before use.
    auto copy = std::dynamic_pointer_cast<Transaction>(record->copyObject());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->primaryKey(), record->primaryKey());
    EXPECT_EQ(copy->cashFlow(), cash);
    EXPECT_EQ(copy->payeePrimaryKey(), "")
        << "the copy takes the payee object, which the profile does not have";
    EXPECT_EQ(copy->sum(), 30);
    EXPECT_EQ(copy->description(), "lunch");
    EXPECT_EQ(copy->importId(), std::optional<std::string>("imp-1"));
    EXPECT_EQ(copy->ofxNAME(), "") << "statement fields are not copied";
    EXPECT_EQ(copy->balance(), 0) << "display fields are not copied";
    ASSERT_EQ(copy->splitArray().size(), 1u);
    // The line is a new object with equal content, so changing the copy's sums cannot reach the
    // original.
    EXPECT_NE(copy->splitArray()[0], record->splitArray()[0]);
    EXPECT_EQ(copy->splitArray()[0]->sum(), 30);
    EXPECT_NE(copy->periodicity(), record->periodicity());
    // A plain copy has its own periodicity object but keeps the key, just as it keeps the record's
    // primary key. Compare transactionCopy, which gives both new keys.
    EXPECT_EQ(copy->periodicityPrimaryKey(), record->periodicityPrimaryKey());

    // This copy drops the note and the check number, which belong to one payment, and keeps the
    // amount.
    auto fromTemplate = record->clearCopy();
    EXPECT_EQ(fromTemplate->description(), "");
    EXPECT_EQ(fromTemplate->checkNumber(), "");
    EXPECT_EQ(fromTemplate->sum(), 30);
}

TEST_F(TransactionRecordTest, TransactionCopyCutsEveryLinkToItsSeriesAndImport) {
    auto record = ofKind(Transaction::kExpense, 5);
    record->setTransactionClassType(Transaction::kClassImported);
    record->setPlanPrimaryKey("MASTER");
    // The plan date is later than the record's date. The check below asks for a date after
    // 1700000000, so neither the old date nor the plan date could pass: the copy must get a new
    // one.
    record->setPlanDate(fnd::Date(1700000000));
    record->setDate(fnd::Date(1600000000));
    record->setUserId("u-7");
    record->setIsPending(true);
    record->setImportType(3);
    record->setImportId(std::string("bank-1"));

    auto copy = record->transactionCopy();
    EXPECT_NE(copy->primaryKey(), record->primaryKey());
    EXPECT_NE(copy->periodicityPrimaryKey(), record->periodicityPrimaryKey());
    EXPECT_FALSE(copy->planPrimaryKey());
    EXPECT_FALSE(copy->planDate());
    EXPECT_GT(copy->date()->timeIntervalSince1970(), 1700000000);
    EXPECT_EQ(copy->userId(), "");
    EXPECT_FALSE(copy->isPending());
    EXPECT_EQ(copy->importType(), 0);
    // The import id becomes empty and not absent, the same state a newly created record has.
    EXPECT_EQ(copy->importId(), std::optional<std::string>(""));
    EXPECT_EQ(copy->transactionClassType(), Transaction::kClassRegistered);
    EXPECT_EQ(record->periodicityPrimaryKey(), record->periodicity()->primaryKey())
        << "the original keeps its own periodicity";
}

TEST_F(TransactionRecordTest, SeriesRolesComeFromClassPeriodicityAndPlanKey) {
    // A series master needs class 1 or 2, a repeating periodicity and no plan key; an empty key
    // counts as none, as the second row shows. An occurrence needs class 1 or 2, a repeating
    // periodicity, a plan key and a plan date. A detached record has a plan key and a once-only
    // periodicity, whatever its class in these rows. Without a periodicity all three answers are
    // no.
    struct Case {
        int32_t classType;
        int64_t periodicityType;  // −2: no periodicity
        const char* planKey;      // nullptr: none
        bool planDate;
        bool recurrent, occurrence, detached;
    } cases[] = {
        {1, 4, nullptr, false, true, false, false},  {2, 2, "", false, true, false, false},
        {0, 4, nullptr, false, false, false, false}, {5, 4, nullptr, false, false, false, false},
        {1, 0, nullptr, false, false, false, false}, {1, 4, "M", true, false, true, false},
        {2, 4, "M", false, false, false, false},  // an occurrence needs its plan date
        {0, 4, "M", true, false, false, false},      {1, 0, "M", true, false, false, true},
        {0, 0, "M", false, false, false, true},      {1, -2, "M", true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.classType) + "/" + std::to_string(c.periodicityType) + "/" +
                     (c.planKey ? c.planKey : "none"));
        auto record = Transaction::createClear();
        record->setTransactionClassType(c.classType);
        if (c.periodicityType == -2) {
            record->setPeriodicity(nullptr);
        } else {
            // The type is changed on the record's own periodicity, so the other values of that
            // rule keep their creation defaults.
            record->periodicity()->setPeriodicityType(c.periodicityType);
        }
        if (c.planKey) {
            record->setPlanPrimaryKey(std::string(c.planKey));
        }
        if (c.planDate) {
            record->setPlanDate(fnd::Date(1700000000));
        }
        EXPECT_EQ(record->isRecurrent(), c.recurrent);
        EXPECT_EQ(record->isOccurrence(), c.occurrence);
        EXPECT_EQ(record->isDetached(), c.detached);
    }
}

// The occurrence key takes the plan date's UTC day: local midnight of 3 March two hours ahead
// of UTC is still 2 March there.
TEST_F(TransactionRecordTest, OccurrencesTakeTheMastersKeyAndThePlanDatesUTCDay) {
    fnd::testing::DateEnvironment zone("Europe/Helsinki", "en_US");  // UTC+2 in March
    // 22:00 UTC on 2 March is 00:00 on 3 March in Helsinki. The key must therefore end in
    // 20260302, while the plan date keeps the exact moment.
    const fnd::Date localMidnight = fnd::testing::utc(2026, 3, 2, 22);
    auto master = ofKind(Transaction::kExpense, 12);
    master->setTransactionClassType(Transaction::kClassPlanned);
    master->periodicity()->setPeriodicityType(4);
    line(*master, category("Rent"), 12);
    ASSERT_TRUE(master->isRecurrent());

    auto occurrence = master->createOccurrenceAtDate(localMidnight);
    ASSERT_NE(occurrence, master);
    EXPECT_EQ(occurrence->primaryKey(), master->primaryKey() + ".20260302");
    EXPECT_EQ(occurrence->planPrimaryKey(), std::optional<std::string>(master->primaryKey()));
    EXPECT_EQ(occurrence->planDate(), std::optional<fnd::Date>(localMidnight));
    EXPECT_EQ(occurrence->date(), std::optional<fnd::Date>(localMidnight));
    // The occurrence gets a rule under a new key. With the master's key, two records would claim
    // one rule.
    EXPECT_NE(occurrence->periodicityPrimaryKey(), master->periodicityPrimaryKey());
    EXPECT_TRUE(occurrence->isOccurrence());
    EXPECT_EQ(occurrence->splitArray().size(), 1u);
    EXPECT_FALSE(master->hasPlanTransaction()) << "the master is left as it was";

    // A record that is not a series master is returned as it is, with no copy made. The same holds
    // for an occurrence, so asking twice does not stack a second date on the key.
    auto single = ofKind(Transaction::kExpense, 12);
    EXPECT_EQ(single->createOccurrenceAtDate(localMidnight), single);
    EXPECT_EQ(occurrence->createOccurrenceAtDate(localMidnight), occurrence);
}

// A series expands through one factory: every occurrence is copied from one prototype, yet each
// owns its rule and split lines, and fields a copy never takes stay at their defaults.
TEST_F(TransactionRecordTest, OccurrencesOfOneFactoryShareNothingWithEachOtherOrTheMaster) {
    auto master = ofKind(Transaction::kExpense, 30);
    master->setTransactionClassType(Transaction::kClassPlanned);
    master->setDescription("Rent");
    master->periodicity()->setPeriodicityType(4);
    master->periodicity()->setEndDate(fnd::Date(1900000000));
    line(*master, category("Rent"), 20);
    line(*master, category("Fees"), 10);
    master->setOfxNAME("imported name");  // not copied
    master->setBalance(99);               // not copied
    ASSERT_TRUE(master->isRecurrent());

    // The three moments are 30 and 31 days apart and fall on 14 November, 14 December and 14
    // January in UTC, which gives the key endings below.
    const fnd::Date days[] = {fnd::Date(1700000000), fnd::Date(1702592000),
                              fnd::Date(1705270400)};
    const std::vector<std::string> keys = {master->primaryKey() + ".20231114",
                                           master->primaryKey() + ".20231214",
                                           master->primaryKey() + ".20240114"};
    // Lives outside the loop over the two factories, so a rule key must be new across both runs,
    // and starts with the master's key, so that one may not be reused either.
    std::set<std::string> ruleKeys = {master->periodicityPrimaryKey()};
    // Made from the master's own copy, and from creation defaults made once for many series.
    const std::shared_ptr<const Transaction> givenDefaults = Transaction::create();
    for (const auto& created : {std::shared_ptr<const Transaction>(), givenDefaults}) {
        SCOPED_TRACE(created ? "defaults given" : "defaults of the master's copy");
        OccurrenceFactory factory(master, created);
        // Collects the addresses of all rules and lines met in this run. An insert that fails
        // means that two records share an object.
        std::set<const void*> objects = {master->periodicity().get()};
        for (const auto& line : master->splitArray()) {
            objects.insert(line.get());
        }
        // Holds the occurrences until the end of the run. If one were freed early, its address
        // could be used again and look like a shared object.
        std::vector<std::shared_ptr<Transaction>> made;
        for (const fnd::Date day : days) {
            made.push_back(factory.occurrenceAtDate(day));
            ASSERT_NE(made.back(), nullptr);
        }
        for (size_t i = 0; i < made.size(); ++i) {
            SCOPED_TRACE(i);
            const auto& occurrence = made[i];
            // The single-occurrence way serves as the reference, so the factory is compared with
            // it as well as with the fixed values.
            const auto single = master->createOccurrenceAtDate(days[i]);
            EXPECT_EQ(occurrence->primaryKey(), keys[i]);
            EXPECT_EQ(occurrence->primaryKey(), single->primaryKey());
            EXPECT_EQ(occurrence->planDate(), std::optional<fnd::Date>(days[i]));
            EXPECT_EQ(occurrence->date(), std::optional<fnd::Date>(days[i]));
            EXPECT_EQ(occurrence->planPrimaryKey(), std::optional<std::string>(master->primaryKey()));
            EXPECT_EQ(occurrence->description(), "Rent");
            EXPECT_EQ(occurrence->sum(), 30);
            // The statement name was set on the master, so an empty value here shows that the
            // prototype did not pick it up.
            EXPECT_EQ(occurrence->ofxNAME(), single->ofxNAME());
            EXPECT_EQ(occurrence->ofxNAME(), "");
            EXPECT_EQ(occurrence->balance(), 0);
            EXPECT_EQ(occurrence->transactionType(), master->transactionType());
            EXPECT_EQ(occurrence->currency(), single->currency());
            EXPECT_TRUE(occurrence->isOccurrence());
            // Its own rule, like the master's, under a key no other record has.
            ASSERT_NE(occurrence->periodicity(), nullptr);
            // The rules are compared by content, end date and repetition included in what was set
            // on the master. The keys are compared apart, because they must differ.
            EXPECT_TRUE(occurrence->periodicity()->isEqualToPeriodicity(*master->periodicity()));
            EXPECT_EQ(occurrence->periodicityPrimaryKey(), occurrence->periodicity()->primaryKey());
            EXPECT_TRUE(ruleKeys.insert(occurrence->periodicityPrimaryKey()).second);
            EXPECT_TRUE(objects.insert(occurrence->periodicity().get()).second);
            // Its own lines, with the master's categories, sums and keys.
            ASSERT_EQ(occurrence->splitArray().size(), 2u);
            for (size_t j = 0; j < 2; ++j) {
                const auto& copied = occurrence->splitArray()[j];
                const auto& original = master->splitArray()[j];
                EXPECT_TRUE(objects.insert(copied.get()).second);
                EXPECT_EQ(copied->category(), original->category());
                EXPECT_EQ(copied->sum(), original->sum());
                // Line keys are not random: both ways of making the occurrence must arrive at the
                // same key for the same line.
                EXPECT_EQ(copied->primaryKey(), single->splitArray()[j]->primaryKey());
            }
        }
        // Editing one occurrence leaves the others and the master alone.
        made[0]->splitArray()[0]->setSum(1);
        made[0]->periodicity()->setPeriodicityType(2);
        EXPECT_EQ(made[1]->splitArray()[0]->sum(), 20);
        EXPECT_EQ(master->splitArray()[0]->sum(), 20);
        EXPECT_EQ(made[1]->periodicity()->periodicityType(), 4);
        EXPECT_EQ(master->periodicity()->periodicityType(), 4);
        EXPECT_EQ(factory.occurrenceAtDate(days[2])->splitArray()[0]->sum(), 20);
    }

    // A record that is no series master is its own occurrence.
    auto single = ofKind(Transaction::kExpense, 12);
    // The factory passes on a record that is no master and answers null for a null master, so
    // callers can use it without asking first.
    EXPECT_EQ(OccurrenceFactory(single).occurrenceAtDate(days[0]), single);
    EXPECT_EQ(OccurrenceFactory(nullptr).occurrenceAtDate(days[0]), nullptr);
}

// Creation defaults given for many series make the same occurrences as the master's own copy
// (createOccurrenceAtDate), field for field and line for line, the rule's new key aside: with a
// line whose category the profile does not hold, a line without a category key, no lines, an
// account key that names no account, and an end date.
TEST_F(TransactionRecordTest, OccurrencesFromGivenDefaultsAreTheMastersOwnCopies) {
    const auto rent = category("Rent");
    const auto checking = account("Checking");
    // Each case shapes a fresh master, which already has a repeating rule, and adds just what its
    // name says.
    struct Case {
        const char* name;
        std::function<void(Transaction&)> shape;
    };
    const std::vector<Case> cases = {
        {"kept category and account",
         [&](Transaction& master) {
             line(master, rent, 20);
             master.setCashFlow(checking);
         }},
        {"category the profile does not hold",
         [&](Transaction& master) {
             // The line is made with a real category and then given a key that names nothing. The
             // second line stays normal, so a wrong copy of the first cannot hide behind a record
             // with one line.
             line(master, rent, 20)->setCategoryPrimaryKey(std::string("NO-SUCH-CATEGORY"));
             line(master, rent, 5);
         }},
        {"line without a category key",
         [&](Transaction& master) {
             // Built without the line helper, so that no category key is ever set. This is a
             // different state from a key that finds nothing.
             auto bare = SplitTransaction::create();
             bare->setSum(7);
             master.setSplitArray({bare});
         }},
        {"no lines, account the profile does not hold",
         [&](Transaction& master) { master.setCashFlowPrimaryKey("NO-SUCH-ACCOUNT"); }},
        {"end date and description",
         [&](Transaction& master) {
             master.periodicity()->setEndDate(fnd::Date(1900000000));
             master.setDescription("Weekly");
             master.setCheckNumber("17");
             line(master, rent, 3);
         }},
    };
    // The same defaults object is used for all cases, as it would be for many series. If one case
    // changed it, a later comparison would fail.
    const std::shared_ptr<const Transaction> created = Transaction::create();
    const fnd::Date day(1702592000);
    // The JSON form and every line's stored fields, under one rule key for both.
    const auto shown = [](Transaction& occurrence) {
        // The two occurrences have rules under different new keys, so both get one common key
        // before their texts are compared.
        occurrence.periodicity()->setPrimaryKey("RULE");
        // The rule is set again after its key changed, so that the record's own copy of the rule
        // key follows.
        occurrence.setPeriodicity(occurrence.periodicity());
        std::string text = occurrence.jsonObject().description();
        // The lines are written out one by one, with an absent category key shown as "(none)", so
        // that it differs from an empty one.
        for (const auto& copied : occurrence.splitArray()) {
            text += " | " + copied->primaryKey() + " " + copied->transactionPrimaryKey() + " " +
                    copied->categoryPrimaryKey().value_or("(none)") + " " +
                    std::to_string(copied->sum()) + " " + std::to_string(copied->index());
        }
        return text;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto master = ofKind(Transaction::kExpense, 20);
        master->setTransactionClassType(Transaction::kClassPlanned);
        master->periodicity()->setPeriodicityType(2);
        c.shape(*master);
        ASSERT_TRUE(master->isRecurrent());
        // Remembered before any occurrence is made, to show afterwards that the master's rule key
        // was not replaced along the way.
        const std::string masterRule = master->periodicityPrimaryKey();

        auto single = master->createOccurrenceAtDate(day);
        auto fromDefaults = OccurrenceFactory(master, created).occurrenceAtDate(day);
        ASSERT_TRUE(single && fromDefaults);
        // Must come before the texts are compared, because that step overwrites the rule keys of
        // both occurrences.
        EXPECT_NE(fromDefaults->periodicityPrimaryKey(), masterRule);
        EXPECT_EQ(shown(*fromDefaults), shown(*single));
        EXPECT_EQ(fromDefaults->cashFlowPrimaryKey(), single->cashFlowPrimaryKey());
        EXPECT_EQ(master->periodicityPrimaryKey(), masterRule) << "the master keeps its rule";
    }
}

TEST_F(TransactionRecordTest, PlanRelationsMatchStoredAndGeneratedOccurrences) {
    auto master = ofKind(Transaction::kExpense);
    master->setTransactionClassType(Transaction::kClassPlanned);
    master->setDate(fnd::Date(1000));
    // Stands for an occurrence worked out from the series: planned class, the master's key and the
    // plan date 5000. The records below have the same plan key but are not planned; they are the
    // stored payments matched against it.
    auto generated = ofKind(Transaction::kExpense);
    generated->setTransactionClassType(Transaction::kClassPlanned);
    generated->setPlanPrimaryKey(master->primaryKey());
    generated->setPlanDate(fnd::Date(5000));
    generated->setDate(fnd::Date(5000.4));
    auto paid = ofKind(Transaction::kExpense);
    paid->setPlanPrimaryKey(master->primaryKey());
    paid->setPlanDate(fnd::Date(5000));
    paid->setDate(fnd::Date(5000.9));  // the same whole second
    // Belongs to the same planned date but was moved to 9000. It must not match the occurrence at
    // 5000.
    auto movedPaid = ofKind(Transaction::kExpense);
    movedPaid->setPlanPrimaryKey(master->primaryKey());
    movedPaid->setPlanDate(fnd::Date(5000));
    movedPaid->setDate(fnd::Date(9000));
    // Has the plan key but no plan date, so its own date has to serve for the match.
    auto unplannedPaid = ofKind(Transaction::kExpense);
    unplannedPaid->setPlanPrimaryKey(master->primaryKey());
    unplannedPaid->setDate(fnd::Date(5000));
    // Has the master's class and date but another key, so equal dates alone must not make a match.
    auto otherMaster = ofKind(Transaction::kExpense);
    otherMaster->setTransactionClassType(Transaction::kClassPlanned);
    otherMaster->setDate(fnd::Date(1000));

    EXPECT_TRUE(paid->isEqualToPlanedTransaction(*generated));
    EXPECT_FALSE(movedPaid->isEqualToPlanedTransaction(*generated))
        << "a record with a plan date and another date is another occurrence";
    EXPECT_TRUE(unplannedPaid->isEqualToPlanedTransaction(*generated))
        << "without a plan date its date is compared with the other's plan date";
    // A master matches itself, while its generated occurrence does not match it, although the
    // occurrence carries the master's key.
    EXPECT_TRUE(master->isEqualToPlanedTransaction(*master));
    EXPECT_FALSE(otherMaster->isEqualToPlanedTransaction(*master));
    EXPECT_TRUE(generated->isEqualToPlanedTransaction(*master) == false);

    // The child question gives the same answers for these pairs: a stored payment belongs to the
    // generated occurrence and not directly to the master, and a master counts as its own child.
    EXPECT_TRUE(paid->isChaildOfPlanedTransaction(*generated));
    EXPECT_TRUE(paid->isChaildOfPlanedTransaction(*master) == false);
    EXPECT_TRUE(master->isChaildOfPlanedTransaction(*master));
    EXPECT_FALSE(otherMaster->isChaildOfPlanedTransaction(*master));
}

// MARK: Split lines

TEST_F(TransactionRecordTest, RemovingALineRenumbersTheRestAndTellsObservers) {
    auto record = ofKind(Transaction::kExpense);
    auto first = line(*record, category("A"), 1);
    auto middle = line(*record, category("B"), 2);
    auto last = line(*record, category("C"), 3);
    EXPECT_EQ(middle->index(), 1);
    EXPECT_EQ(middle->transactionPrimaryKey(), record->primaryKey());

    std::vector<std::pair<bool, size_t>> seen;  // (prior, number of lines)
    // With the prior option the observer is called twice for one change, before and after it. The
    // callback reads the record itself, so it sees three lines first and two afterwards.
    record->addObserver(
        "splitArray", fnd::kKeyValueObservingOptionPrior | fnd::kKeyValueObservingOptionNew,
        nullptr, [&](const std::string&, const fnd::KeyValueChange& change, void*) {
            seen.emplace_back(change.count(fnd::kKeyValueChangeNotificationIsPriorKey) != 0,
                              record->splitArray().size());
        });
    // Removing the middle line is the case that matters: the last line must move from index 2 to 1
    // while the first keeps 0.
    record->removeSplitTransaction(middle);

    ASSERT_EQ(record->splitArray().size(), 2u);
    EXPECT_EQ(record->splitArray()[0], first);
    EXPECT_EQ(record->splitArray()[1], last);
    EXPECT_EQ(first->index(), 0);
    EXPECT_EQ(last->index(), 1);
    // Exactly two calls mean one change. Renumbering the remaining lines must not be announced as
    // further changes of the array.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(true, size_t(3)));
    EXPECT_EQ(seen[1], std::make_pair(false, size_t(2)));
}

TEST_F(TransactionRecordTest, SumFromSplitFollowsTheKind) {
    // The lines give 20 + 15 = 35 for the kinds that are summed from lines. A payment ignores the
    // lines and takes 100 + 20 + 30 = 150. Transfers and the two system kinds keep the 99 they
    // had. With just an online account the two liability kinds also write the result to obSum,
    // while an asset movement leaves obSum at 0.
    struct Case {
        int32_t kind;
        bool onlineOnly;
        double sum, obSum;
    } cases[] = {
        {Transaction::kExpense, false, 35, 0},
        {Transaction::kIncome, false, 35, 0},
        {Transaction::kTransfer, false, 99, 0},
        {Transaction::kOpeningBalance, false, 99, 0},
        {Transaction::kBalanceAdjustment, false, 99, 0},
        {Transaction::kLiabilityGrows, false, 35, 0},
        {Transaction::kLiabilityGrows, true, 35, 35},
        {Transaction::kLiabilityPayment, false, 150, 0},
        {Transaction::kLiabilityPayment, true, 150, 150},
        {Transaction::kAssetIn, true, 35, 0},
    };
    auto food = category("Food");
    auto bankBound = bankBoundAccount("Bank");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // The starting amount 99 equals none of the computed results, so a kind that is not
        // recalculated is easy to tell.
        auto record = ofKind(c.kind, 99);
        line(*record, food, 20);
        line(*record, food, 15);
        record->setPrincipal(100);
        record->setInterest(20);
        record->setExtraPayment(30);
        if (c.onlineOnly) {
            record->setObCashFlow(bankBound);
        }
        record->calculateSumFromSplit();
        EXPECT_EQ(record->sum(), c.sum);
        EXPECT_EQ(record->obSum(), c.obSum);
    }
    // No lines means a sum of 0. The earlier 99 is not kept.
    auto empty = ofKind(Transaction::kExpense, 99);
    empty->calculateSumFromSplit();
    EXPECT_EQ(empty->sum(), 0);
}

TEST_F(TransactionRecordTest, SplitTitlesAndCategoryQuestions) {
    auto food = category("Food");
    auto lunch = category("Lunch", food);
    auto travel = category("Travel");
    auto record = ofKind(Transaction::kExpense);
    EXPECT_EQ(record->firstCategoryInSplit(), nullptr);
    line(*record, lunch, 1);
    // A line without a category, placed between two others. In the title it is shown by the name
    // of the kind, and it does not end the list.
    line(*record, nullptr, 1);
    line(*record, travel, 1);
    EXPECT_EQ(record->firstCategoryInSplit(), lunch);
    EXPECT_EQ(record->splitCategoryTitle(),
              "Lunch, " + TransactionType::nameForIdentifier(0) + ", Travel");
    EXPECT_TRUE(record->containsSplitCategory(food)) << "through the line's parent";
    EXPECT_TRUE(record->containsSplitCategory(travel));
    EXPECT_FALSE(record->containsSplitCategory(category("Other")));
    // A null category is not contained, even though the record has a line without one.
    EXPECT_FALSE(record->containsSplitCategory(nullptr));
}

// MARK: Amounts

TEST_F(TransactionRecordTest, CurrencyAndSumSeenFromEachAccountByKind) {
    auto eur = currency("EUR", 0.5);
    auto gbp = currency("GBP", 0.25);
    auto cash = account("Cash");
    auto savings = account("Savings", eur);
    auto asset = account("House", eur);
    auto loan = account("Loan", gbp);
    auto stranger = account("Other", gbp);

    // The amount and the currency are asked with the same account, so that a figure is never
    // paired with another side's currency. An account that is not part of the record, or none,
    // gets the view of the record's own account.
    struct Case {
        const char* name;
        int32_t kind;
        bool balanceChange;
        std::shared_ptr<Balance> seenFrom;
        double sum;
        std::shared_ptr<Currency> in;
    };
    // The destination of a transfer sees its own 45 EUR. An asset that receives, or a liability
    // that grows, does not see the 50 of the cash side: it answers 0 in its own currency, unless
    // the record is a balance change. An asset that gives sees the 50. A liability being paid sees
    // principal plus extra payment, 100 + 30 = 130, with or without the balance change flag.
    const std::vector<Case> cases = {
        {"expense from its account", 0, false, cash, 50, home_},
        {"expense from another account", 0, false, stranger, 50, home_},
        {"expense from no account", 0, false, nullptr, 50, home_},
        {"transfer from the source", 2, false, cash, 50, home_},
        {"transfer from the destination", 2, false, savings, 45, eur},
        {"asset in from the asset", 3, false, asset, 0, eur},
        {"asset in from the asset, balance change", 3, true, asset, 50, home_},
        {"asset out from the asset", 4, false, asset, 50, home_},
        {"liability grows from the liability", 5, false, loan, 0, gbp},
        {"liability grows, balance change", 5, true, loan, 50, home_},
        {"payment from the liability", 6, false, loan, 130, gbp},
        {"payment from the liability, balance change", 6, true, loan, 130, gbp},
        {"payment from its account", 6, false, cash, 50, home_},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = ofKind(c.kind, 50);
        record->setCashFlow(cash);
        record->setIsBalanceChange(c.balanceChange);
        record->setPrincipal(100);
        record->setExtraPayment(30);
        // Gives each kind the second account that it uses; an expense gets none. The second sum is
        // set for transfers alone.
        if (c.kind == 2) {
            record->setSecondCashFlow(savings);
            record->setSecondSum(45);
        } else if (c.kind == 3 || c.kind == 4) {
            record->setAssets(asset);
        } else if (c.kind == 5 || c.kind == 6) {
            record->setLiabilities(loan);
        }
        EXPECT_EQ(record->sumFromBalance(c.seenFrom), c.sum);
        EXPECT_EQ(record->currencyFromBalance(c.seenFrom), c.in);
    }
}

TEST_F(TransactionRecordTest, AmountsOfRecordsWithoutTheirOwnAccount) {
    auto eur = currency("EUR", 0.5);
    auto bank = bankBoundAccount("Bank");
    auto savings = account("Savings", eur);

    // With just an online account the online amount 70 is the record's amount, and the 10 in sum
    // is passed over, whether or not an account is named.
    auto bankLoaded = ofKind(Transaction::kExpense, 10);
    bankLoaded->setObCashFlow(bank);
    bankLoaded->setObSum(70);
    EXPECT_EQ(bankLoaded->sumFromBalance(nullptr), 70);
    EXPECT_EQ(bankLoaded->sumFromBalance(bank), 70);
    EXPECT_EQ(bankLoaded->sumFromCategory(nullptr), 70) << "obSum without a category";

    // A transfer that has just a destination shows the destination's amount and currency. Its
    // currency() still answers the home currency, so sumCurrency() is the one that fits the amount
    // shown.
    auto incoming = ofKind(Transaction::kTransfer, 10);
    incoming->setSecondCashFlow(savings);
    incoming->setSecondSum(8);
    EXPECT_EQ(incoming->sumFromBalance(nullptr), 8);
    EXPECT_EQ(incoming->currencyFromBalance(nullptr), eur);
    EXPECT_EQ(incoming->sumCurrency(), eur);
    EXPECT_EQ(incoming->currency(), home_);

    // The second side also falls back to its online place: the bank sees 6, the online second
    // amount, and not the 10 of the source.
    auto onlineDestination = ofKind(Transaction::kTransfer, 10);
    onlineDestination->setCashFlow(savings);
    onlineDestination->setObSecondCashFlow(bank);
    onlineDestination->setObSecondSum(6);
    EXPECT_EQ(onlineDestination->sumFromBalance(bank), 6);
    EXPECT_EQ(onlineDestination->secondSumCurrency(), home_);
}

TEST_F(TransactionRecordTest, CategoryShares) {
    auto food = category("Food");
    auto lunch = category("Lunch", food);
    auto travel = category("Travel");
    auto uncategorised = category("Other");
    // Marks the category that stands for lines without one. It has no line of its own below, and
    // yet it finds the 40.
    uncategorised->setForUncategorized(true);

    auto record = ofKind(Transaction::kExpense, 100);
    line(*record, food, 10);
    line(*record, lunch, 20);
    line(*record, travel, 30);
    line(*record, nullptr, 40);

    // The single question counts the lines of child categories too: Food gives 10 + 20 = 30. The
    // list question takes just the lines of the listed categories, so {Food} gives 10 and {Travel,
    // Lunch} gives 30 + 20 = 50. When no line matches, both answer the whole 100. The
    // uncategorised category is understood by the single question alone.
    struct Case {
        const char* name;
        Transaction::CategoryList asked;
        double fromCategory, fromList;
    };
    const std::vector<Case> cases = {
        {"top category with its child", {food}, 30, 10},
        {"child alone", {lunch}, 20, 20},
        {"category without a line", {category("Rent")}, 100, 100},
        {"uncategorised pseudo category", {uncategorised}, 40, 100},
        {"two categories", {travel, lunch}, 30, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The single question is asked with the first category of the list, which is why the last
        // row expects Travel's 30 there.
        EXPECT_EQ(record->sumFromCategory(c.asked.front()), c.fromCategory);
        EXPECT_EQ(record->sumFromCategoryArray(c.asked), c.fromList);
    }
    EXPECT_EQ(record->sumFromCategory(nullptr), 100);
    EXPECT_EQ(record->sumFromCategoryArray({}), 100);
    EXPECT_EQ(record->defaultCurrencySumForCategoryPrimaryKey(food->primaryKey()), 30);
    // Asked by key, an unknown category gives 0. The list form falls back to the whole sum
    // instead, so the two cannot be swapped.
    EXPECT_EQ(record->defaultCurrencySumForCategoryPrimaryKey("nothing"), 0);
    EXPECT_EQ(record->defaultCurrencySumFromCategoryArray({travel}), 30);
    EXPECT_EQ(record->defaultCurrencySumFromCategoryArray({category("Rent")}), 100);
}

// Conversions divide by the currency's rate; the system kinds and zero rates stay unconverted.
TEST_F(TransactionRecordTest, DefaultCurrencyAmounts) {
    auto doubled = currency("EUR", 2);
    // A rate this small is treated as zero. Dividing by it would turn 10 into about 1e18.
    auto broken = currency("XXX", 1e-17);
    struct Case {
        const char* name;
        int32_t kind;
        std::shared_ptr<Currency> in;
        double converted;
    };
    // With rate 2 the expense of 10 becomes 10 / 2 = 5. The opening balance and the adjustment
    // keep 10 in spite of the same rate.
    const std::vector<Case> cases = {
        {"expense", Transaction::kExpense, doubled, 5},
        {"opening balance", Transaction::kOpeningBalance, doubled, 10},
        {"balance adjustment", Transaction::kBalanceAdjustment, doubled, 10},
        {"zero rate", Transaction::kExpense, broken, 10},
        {"default currency", Transaction::kIncome, home_, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = ofKind(c.kind, 10);
        record->setCashFlow(account("Account", c.in));
        EXPECT_DOUBLE_EQ(record->defaultCurrencySum(), c.converted);
    }

    // Each amount is converted by the currency of its own side: the second sum by the
    // destination's rate, 400 / 4 = 100, and the interest by the source's, 6 / 2 = 3.
    auto transfer = ofKind(Transaction::kTransfer, 10);
    transfer->setCashFlow(account("Cash", doubled));
    transfer->setSecondCashFlow(account("Far", currency("JPY", 4)));
    transfer->setSecondSum(400);
    transfer->setInterest(6);
    EXPECT_EQ(transfer->defaultCurrencySecondSum(), 100);
    EXPECT_EQ(transfer->defaultCurrencyInterest(), 3);
    // No line gives 0, not the record's whole sum.
    EXPECT_EQ(transfer->defaultCurrencySplitSum(nullptr), 0);
}

// The amount text takes the amount and currency of the side the record has.
TEST_F(TransactionRecordTest, AmountTextsShowTheSideTheRecordHas) {
    auto eur = currency("EUR", 0.5);
    auto gbp = currency("GBP", 0.25);
    // Expected texts are made with the same rounding method, so the test settles which amount and
    // currency are chosen and not how numbers are written.
    auto text = [](double amount, const std::shared_ptr<Currency>& in) {
        return RoundingMethods::bankingRoundingString(amount, in.get(), true);
    };
    // The four amounts 10, 8, 6 and 4 differ, so each text shows which field it came from. With a
    // destination alone, the main text also takes the second amount, 8. With online accounts it is
    // 6 and 4, and without accounts the plain amounts appear in the home currency.
    struct Case {
        const char* name;
        std::shared_ptr<Balance> cash, obCash, second, obSecond;
        std::string sumText, secondText;
    };
    auto euros = account("Euros", eur);
    auto pounds = account("Pounds", gbp);
    const std::vector<Case> cases = {
        {"own account", euros, nullptr, pounds, nullptr, text(10, eur), text(8, gbp)},
        {"destination only", nullptr, nullptr, pounds, nullptr, text(8, gbp), text(8, gbp)},
        {"online source", nullptr, euros, nullptr, pounds, text(6, eur), text(4, gbp)},
        {"no account", nullptr, nullptr, nullptr, nullptr, text(10, home_), text(8, home_)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = ofKind(Transaction::kTransfer, 10);
        record->setSecondSum(8);
        record->setObSum(6);
        record->setObSecondSum(4);
        record->setCashFlow(c.cash);
        record->setObCashFlow(c.obCash);
        record->setSecondCashFlow(c.second);
        record->setObSecondCashFlow(c.obSecond);
        EXPECT_EQ(record->sumString(), c.sumText);
        EXPECT_EQ(record->secondSumString(), c.secondText);
    }
}

// MARK: Editor and online banking

TEST_F(TransactionRecordTest, ChoosingABankBoundAccountMovesTheAmountToTheOnlinePlace) {
    auto bank = bankBoundAccount("Bank");
    auto cash = account("Cash");
    // This account is reconciled and by default not cleared, so choosing it must change the
    // cleared state, which the bank account leaves at true.
    cash->setUseReconcile(true);
    cash->setDefaultCleared(false);
    auto record = ofKind(Transaction::kExpense, 50);
    // The import type is what opens the online place. The typed record further down makes the same
    // choice without it and keeps the bank account as its own.
    record->setImportType(Transaction::kImportOnlineBanking);
    record->setCashFlow(account("Before"));

    // The account and the amount move together: the own place is emptied, so the 50 is counted
    // once.
    record->setCashFlowByEdit(bank);
    EXPECT_EQ(record->cashFlow(), nullptr);
    EXPECT_EQ(record->obCashFlow(), bank);
    EXPECT_EQ(record->obSum(), 50);
    EXPECT_EQ(record->sum(), 0);
    EXPECT_TRUE(record->isCleared());

    // The own sum is already 0 here. Moving again would overwrite the online 50 with it.
    record->setCashFlowByEdit(bank);
    EXPECT_EQ(record->obSum(), 50) << "choosing the online account again moves nothing";

    // Choosing an account that is not bound to a bank moves the 50 back and empties the online
    // place.
    record->setCashFlowByEdit(cash);
    EXPECT_EQ(record->cashFlow(), cash);
    EXPECT_EQ(record->obCashFlow(), nullptr);
    EXPECT_EQ(record->sum(), 50);
    EXPECT_EQ(record->obSum(), 0);
    EXPECT_FALSE(record->isCleared()) << "a reconciled account gives its default";

    auto typed = ofKind(Transaction::kExpense, 20);
    typed->setCashFlowByEdit(bank);
    EXPECT_EQ(typed->cashFlow(), bank) << "only bank-loaded records take the online place";
    EXPECT_EQ(typed->sum(), 20);

    // The destination follows the same rule with its own pair of amounts. The source account is
    // set first and plays no part in the move.
    auto transfer = ofKind(Transaction::kTransfer, 20);
    transfer->setImportType(Transaction::kImportOnlineBanking);
    transfer->setCashFlow(cash);
    transfer->setSecondSum(20);
    transfer->setSecondCashFlowByEdit(bank);
    EXPECT_EQ(transfer->obSecondCashFlow(), bank);
    EXPECT_EQ(transfer->obSecondSum(), 20);
    EXPECT_EQ(transfer->secondSum(), 0);
    transfer->setSecondCashFlowByEdit(account("Savings"));
    EXPECT_EQ(transfer->secondSum(), 20);
    EXPECT_EQ(transfer->obSecondCashFlow(), nullptr);
}

TEST_F(TransactionRecordTest, TransfersMissingASideAskForAnAccount) {
    auto cash = account("Cash");
    auto bank = bankBoundAccount("Bank");
    // A transfer needs a source and a destination, and an online account is enough for either. The
    // same account on both sides does not raise the question here. The last row has no account at
    // all, but an expense is not asked.
    struct Case {
        int32_t kind;
        std::shared_ptr<Balance> source, obSource, destination, obDestination;
        bool needSelect;
    } cases[] = {
        {2, cash, nullptr, cash, nullptr, false},       {2, nullptr, bank, nullptr, bank, false},
        {2, nullptr, nullptr, cash, nullptr, true},     {2, cash, nullptr, nullptr, nullptr, true},
        {0, nullptr, nullptr, nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        auto record = ofKind(c.kind);
        record->setCashFlow(c.source);
        record->setObCashFlow(c.obSource);
        record->setSecondCashFlow(c.destination);
        record->setObSecondCashFlow(c.obDestination);
        EXPECT_EQ(record->needSelectCash(), c.needSelect);
    }
}

TEST_F(TransactionRecordTest, OnlineBankingQuestions) {
    auto bank = bankBoundAccount("Bank");
    auto cash = account("Cash");
    auto asset = bankBoundAccount("Broker");

    auto imported = ofKind(Transaction::kExpense, 10);
    imported->setObCashFlow(bank);
    imported->setImportType(Transaction::kImportOnlineBanking);
    // The import id is also the key under which the bank's category record is looked up further
    // down.
    imported->setImportId(std::string("bank-line-1"));
    EXPECT_TRUE(imported->fromOnlineBankingAccount());
    EXPECT_TRUE(imported->isOnlineBankingTransaction());
    EXPECT_EQ(imported->onlineBankingBalances(), std::vector<std::shared_ptr<Balance>>{bank});
    EXPECT_EQ(imported->sourceBalanceWithOnlineAccount(), nullptr) << "obCashFlow is not asked";

    // The categorisation alert: one line, and no bank category record or a non-empty one.
    EXPECT_FALSE(imported->needShowOnlineCategorizationAlert()) << "no split line yet";
    line(*imported, category("Food"), 10);
    // The line exists but no category record is kept under the import id, and that alone raises
    // the alert.
    EXPECT_TRUE(imported->needShowOnlineCategorizationAlert()) << "the record is missing";
    auto bankCategory = TestOnlineCategory::create();
    bankCategory->setPrimaryKey("bank-line-1");
    // An empty category in an existing record means that there is nothing to ask about, so the
    // alert goes away. A filled one brings it back.
    bankCategory->setCategory(std::string(""));
    keep(bankCategory);
    EXPECT_FALSE(imported->needShowOnlineCategorizationAlert());
    bankCategory->setCategory(std::string("groceries"));
    EXPECT_TRUE(imported->needShowOnlineCategorizationAlert());
    // The amount of the second line is 0: the number of lines decides, not their sums.
    line(*imported, category("Other"), 0);
    EXPECT_FALSE(imported->needShowOnlineCategorizationAlert()) << "two lines";

    // The bank-bound account is on the asset side. It is listed among the online balances, though
    // it does not make the record one that comes from an online account.
    auto assetMove = ofKind(Transaction::kAssetIn, 10);
    assetMove->setCashFlow(cash);
    assetMove->setAssets(asset);
    assetMove->setImportType(Transaction::kImportOnlineBanking);
    EXPECT_FALSE(assetMove->fromOnlineBankingAccount()) << "the asset account is not asked";
    EXPECT_EQ(assetMove->onlineBankingBalances(), std::vector<std::shared_ptr<Balance>>{asset});

    auto adjustment = ofKind(Transaction::kBalanceAdjustment, 10);
    adjustment->setCashFlow(bank);
    // The expected key is the account's key plus a fixed suffix. The record counts as an online
    // adjustment once it holds exactly this text, so the suffix must stay the same for stored
    // records to be recognised.
    EXPECT_EQ(adjustment->onlineBankingBalanceAdjasmentPK(), bank->primaryKey() + "_HB77");
    EXPECT_FALSE(adjustment->isOnlineBankingAdjustment());
    adjustment->setBalanceAdjasmentPK(bank->primaryKey() + "_HB77");
    EXPECT_TRUE(adjustment->isOnlineBankingAdjustment());
    // An adjustment lists no online balances, although its own account is bound to a bank and is
    // still found as the source.
    EXPECT_TRUE(adjustment->onlineBankingBalances().empty());
    EXPECT_EQ(adjustment->sourceBalanceWithOnlineAccount(), bank);
}

// MARK: Users

class SharedWithOthers : public ProfileSharingHooks {
public:
    bool hasSharingUsersForProfile(const UserAccountRecordPtr&) const override { return true; }
    std::shared_ptr<User> getTransactionUserById(const std::string& userId,
                                                 bool showCurrent) const override {
        if (userId == "me" && !showCurrent) {
            return nullptr;
        }
        auto user = User::create();
        user->setName(userId);
        return user;
    }
};

TEST_F(TransactionRecordTest, UsersAreAskedOnlyOfASharedProfile) {
    auto record = ofKind(Transaction::kExpense);
    record->setUserId("me");
    // The user id is set but no sharing hook is installed, so even asking for the current user
    // gives none.
    EXPECT_EQ(record->user(true), nullptr) << "not shared by default";

    ProfileSharingHooks::setShared(std::make_shared<SharedWithOthers>());
    // Without an argument the current user is not shown, so the same record has no user here and
    // has one in the next step.
    EXPECT_EQ(record->user(), nullptr);
    ASSERT_TRUE(record->user(true));
    EXPECT_EQ(record->user(true)->name(), "me");
    record->setIsPendingBalanceTransaction(true);
    EXPECT_EQ(record->user(true), nullptr) << "the synthetic pending row has no user";
}

// MARK: Logs

TEST_F(TransactionRecordTest, LogTexts) {
    auto record = ofKind(Transaction::kTransfer, 12.5);
    record->setPrimaryKey("K1");
    record->setDate(fnd::Date(0));
    record->setCashFlow(account("Cash"));
    record->setTransactionClassType(Transaction::kClassAutomatic);
    const std::string log = record->transactionLogString();
    // The check stops at "date=" and the next one starts again at the sum, because the written
    // form of the date is not pinned down. A missing plan key is printed as "(null)".
    EXPECT_EQ(log.rfind("primaryKey=K1 planPrimaryKey=(null) transactionClassType=2 date=", 0), 0u)
        << log;
    EXPECT_NE(log.find(" sum=12.500000 isDeleted=0 periodicity="), std::string::npos) << log;
    // A side is printed as key and name. The missing destination gives two "(null)", one for each.
    EXPECT_NE(log.find(" transactionType=2 cashflow=" + record->cashFlowPrimaryKey() + " Cash" +
                       " secondCashFlow = (null) (null)"),
              std::string::npos)
        << log;

    const std::string debug = record->debugDescription();
    // The address differs from run to run, so just the text before it is compared.
    EXPECT_EQ(debug.rfind("<Transaction: 0x", 0), 0u) << debug;
    EXPECT_NE(debug.find("\n\ttransactionClassType = Automatic;"), std::string::npos) << debug;
    EXPECT_NE(debug.find("\n\tcashFlow = Cash;"), std::string::npos) << debug;
    EXPECT_NE(debug.find("\n\tobSecondSum = "), std::string::npos) << debug;
    // The closing brace stands on its own line, which shows that the list of fields was written to
    // its end.
    EXPECT_EQ(debug.substr(debug.size() - 2), "\n}");
}

}  // namespace
}  // namespace orv
