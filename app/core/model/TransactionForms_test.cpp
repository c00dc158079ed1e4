/*
 * Builds transactions in memory, sends them through the dictionary archive, the keyed archive,
 * JSON, the watch dictionary and the online-banking log line, and checks what comes out. The
 * fixture supplies two richly filled records and field-by-field comparers, where the archive
 * comparer first runs the JSON one and then adds the fields that only archives keep. Round trips
 * start from live objects, while the tests on absent or older keys edit the written form before
 * decoding it. Two pieces of shared state steer the results: the environment's bluetooth flag and
 * the process-wide online banking hooks, which teardown clears after each test.
 */
#include <gtest/gtest.h>

#include "app/core/model/archive/AnyCoder.h"
#include "app/core/model/archive/AnyCoderConstants.h"
#include "app/core/model/ImageAttachment.h"
#include "app/core/model/OnlineBankAccount.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/testing/TransactionTestSupport.h"

namespace orv {
namespace {

using testing::TestOnlineCategory;

// Stands in for online banking in the log line test. The connection id is computed from the bank
// code, so code HB77 gives "conn-HB77" and the expected text can be worked out by hand.
class ConnectionsOfTestBanks : public OnlineBankingHooks {
public:
    // Builds no account; the connection lookup below is the one hook that yields a value.
    fnd::ObjectPtr accountWithValues(const OBAccountValues&) const override { return nullptr; }
    std::optional<std::string> connectionWithBank(const OBBank& bank) const override {
        return "conn-" + bank.bankCode();
    }
};

class TransactionFormsTest : public testing::TransactionFixture {
protected:
    // The hooks are static state that outlives the fixture object. Without this reset, a test that
    // runs later in the same process would still find the connections installed by the log line
    // test.
    void TearDown() override {
        OnlineBankingHooks::setShared(nullptr);
        TransactionFixture::TearDown();
    }

    // Fills just the item id and the table name, the same two fields that expectSameArchiveFields
    // compares.
    std::shared_ptr<Sync> journalEntry(const std::string& item, const std::string& table) {
        auto entry = Sync::create();
        entry->setItemId(item);
        entry->setTableName(table);
        return entry;
    }

    // A transfer between two accounts in different currencies, with a class, a payee and a plan.
    std::shared_ptr<Transaction> transfer() {
        // The first sum is 120 and the second 108, which is 120 times the 0.9 given to the EUR
        // currency. Two different sums reveal a form that mixes them up.
        auto record = ofKind(Transaction::kTransfer, 120);
        record->setDescription("rent share");
        record->setDate(fnd::Date(1760000000));
        record->setCashFlow(account("Cash"));
        record->setSecondCashFlow(account("Savings", currency("EUR", 0.9)));
        record->setSecondSum(108);
        auto tag = keep(ClassType::create());
        tag->setName("Home");
        record->setClassType(tag);
        auto landlord = keep(Payee::create());
        landlord->setName("Landlord");
        record->setPayee(landlord);
        record->setTransactionClassType(Transaction::kClassPlanned);
        record->setPlanPrimaryKey(std::string("MASTER-1"));
        record->setPlanDate(fnd::Date(1760100000));
        record->periodicity()->setPeriodicityType(4);
        // False is the telling value here: a record from ofKind starts as cleared, as
        // JSONKeysAndValues shows, and the archive leaves a false out. The round trip therefore
        // proves that an absent key overrides that starting value.
        record->setIsCleared(false);
        record->setCheckNumber("2044");
        record->setBalanceAdjasmentPK("adj");
        record->setUserId("user-2");
        record->setIsHidden(true);
        return record;
    }

    // An expense loaded from a bank, split over three categories, carrying its journal entries.
    std::shared_ptr<Transaction> importedExpense() {
        auto record = ofKind(Transaction::kExpense, 60);
        // The quarter second can be held exactly in binary, so the equality check on dates demands
        // that fractions of a second survive each form.
        record->setDate(fnd::Date(1760000500.25));
        record->setTransactionClassType(Transaction::kClassImported);
        // (The test's bank accounts do not archive; online banking's own do.)
        record->setObCashFlow(account("Bank"));
        record->setObSum(60);
        record->setImportType(Transaction::kImportOnlineBanking);
        record->setImportId(std::string("bank-77"));
        record->setImportCategory(std::string("groceries"));
        record->setImportDescription(std::string("SUPERMARKET 12"));
        record->setIsPending(true);
        record->setIsIncomeImport(true);
        record->setObTransactionId("tx-5");
        record->setCsvDescription("csv text");
        record->setCsvPayee("csv payee");
        record->setIsBalanceChange(true);
        record->setInterest(1.5);
        record->setPrincipal(2.5);
        record->setExtraPayment(3.5);
        // Set to true so that the forms differ visibly: the archives bring it back, while a record
        // read from JSON has false.
        record->setCreatedByAppAction(true);
        record->setOfxSIC("5411");
        record->setOfxTRNTYPE("DEBIT");
        record->setOfxPAYEEID("p-1");
        record->setOfxNAME("SUPERMARKET");
        record->setOfxMEMO("card");
        // The online category and CSV entries are set and the OFX one is not, so the comparer
        // meets both present and null entries in one record.
        record->setOnlineCategoryForSync(journalEntry("bank-77", "onlineCategories"));
        record->setCsvForSync(journalEntry("csv-1", "csv"));
        // The three lines add up to the record's sum, 30 + 20 + 10 = 60. The last has no category,
        // which checks that a line without one keeps its place and sum.
        line(*record, category("Food"), 30);
        line(*record, category("Home"), 20);
        line(*record, nullptr, 10);
        return record;
    }

    // What the JSON form carries, compared field by field.
    static void expectSameJSONFields(const Transaction& a, const Transaction& b) {
        // A failed ASSERT in here leaves this helper, not the test that called it, so the caller
        // carries on with its next check. ASSERT also needs a void return type, which any new
        // helper of this sort must keep.
        EXPECT_EQ(a.primaryKey(), b.primaryKey());
        EXPECT_EQ(a.sum(), b.sum());
        EXPECT_EQ(a.description(), b.description());
        EXPECT_EQ(a.date(), b.date());
        EXPECT_EQ(a.isDeleted(), b.isDeleted());
        EXPECT_EQ(a.transactionTypeIdentifier(), b.transactionTypeIdentifier());
        EXPECT_EQ(a.cashFlowPrimaryKey(), b.cashFlowPrimaryKey());
        EXPECT_EQ(a.secondCashFlowPrimaryKey(), b.secondCashFlowPrimaryKey());
        EXPECT_EQ(a.assetsPrimaryKey(), b.assetsPrimaryKey());
        EXPECT_EQ(a.liabilitiesPrimaryKey(), b.liabilitiesPrimaryKey());
        EXPECT_EQ(a.obCashFlowPrimaryKey(), b.obCashFlowPrimaryKey());
        EXPECT_EQ(a.obSecondCashFlowPrimaryKey(), b.obSecondCashFlowPrimaryKey());
        EXPECT_EQ(a.classTypePrimaryKey(), b.classTypePrimaryKey());
        EXPECT_EQ(a.payeePrimaryKey(), b.payeePrimaryKey());
        EXPECT_EQ(a.periodicityPrimaryKey(), b.periodicityPrimaryKey());
        // Both schedules must exist before the next line reads through them. Comparing the keys
        // alone would not show whether the object itself came back.
        ASSERT_TRUE(a.periodicity() && b.periodicity());
        EXPECT_EQ(a.periodicity()->periodicityType(), b.periodicity()->periodicityType());
        EXPECT_EQ(a.secondSum(), b.secondSum());
        EXPECT_EQ(a.interest(), b.interest());
        EXPECT_EQ(a.principal(), b.principal());
        EXPECT_EQ(a.extraPayment(), b.extraPayment());
        EXPECT_EQ(a.transactionClassType(), b.transactionClassType());
        EXPECT_EQ(a.isBalanceChange(), b.isBalanceChange());
        // None and empty text count as equal here, because a plan key that was absent from the
        // archive is read back as "". Comparing the optionals directly would fail for a record
        // without a plan.
        EXPECT_EQ(a.planPrimaryKey().value_or(""), b.planPrimaryKey().value_or(""));
        EXPECT_EQ(a.planDate(), b.planDate());
        EXPECT_EQ(a.balanceAdjasmentPK(), b.balanceAdjasmentPK());
        EXPECT_EQ(a.isCleared(), b.isCleared());
        EXPECT_EQ(a.checkNumber(), b.checkNumber());
        EXPECT_EQ(a.csvDescription(), b.csvDescription());
        EXPECT_EQ(a.csvPayee(), b.csvPayee());
        EXPECT_EQ(a.userId(), b.userId());
        // Compared as optionals, unlike the plan key: an absent import id is read back as none, so
        // none and "" must stay distinct.
        EXPECT_EQ(a.importId(), b.importId());
        EXPECT_EQ(a.importType(), b.importType());
        EXPECT_EQ(a.importCategory(), b.importCategory());
        EXPECT_EQ(a.importDescription(), b.importDescription());
        EXPECT_EQ(a.isPending(), b.isPending());
        EXPECT_EQ(a.obSum(), b.obSum());
        EXPECT_EQ(a.obSecondSum(), b.obSecondSum());
        EXPECT_EQ(a.isIncomeImport(), b.isIncomeImport());
        EXPECT_EQ(a.isHidden(), b.isHidden());
        EXPECT_EQ(a.obTransactionId(), b.obTransactionId());
        // Equal sizes are required before the loop, which indexes both arrays with the same i.
        // Comparing position by position also makes the order of the lines part of the check.
        ASSERT_EQ(a.splitArray().size(), b.splitArray().size());
        for (size_t i = 0; i < a.splitArray().size(); ++i) {
            EXPECT_EQ(a.splitArray()[i]->sum(), b.splitArray()[i]->sum()) << i;
            EXPECT_EQ(a.splitArray()[i]->index(), b.splitArray()[i]->index()) << i;
            // A line without a category may hold none on one side and empty text on the other;
            // both count as no category.
            EXPECT_EQ(a.splitArray()[i]->categoryPrimaryKey().value_or(""),
                      b.splitArray()[i]->categoryPrimaryKey().value_or(""))
                << i;
        }
    }
    // The archive carries the statement fields, the journal entries and the creation flag too.
    static void expectSameArchiveFields(const Transaction& a, const Transaction& b) {
        expectSameJSONFields(a, b);
        EXPECT_EQ(a.isCreatedByAppAction(), b.isCreatedByAppAction());
        EXPECT_EQ(a.ofxSIC(), b.ofxSIC());
        EXPECT_EQ(a.ofxTRNTYPE(), b.ofxTRNTYPE());
        EXPECT_EQ(a.ofxPAYEEID(), b.ofxPAYEEID());
        EXPECT_EQ(a.ofxNAME(), b.ofxNAME());
        EXPECT_EQ(a.ofxMEMO(), b.ofxMEMO());
        // Walks the three journal entry getters through member pointers, so a further entry needs
        // just one more name in this list. Both sides must agree on being null before the fields
        // are read, and checking left is then enough to make right usable too.
        for (auto entry : {&Transaction::ofxForSync, &Transaction::csvForSync,
                           &Transaction::onlineCategoryForSync}) {
            const std::shared_ptr<Sync>& left = (a.*entry)();
            const std::shared_ptr<Sync>& right = (b.*entry)();
            ASSERT_EQ(left == nullptr, right == nullptr);
            if (left) {
                EXPECT_EQ(left->itemId(), right->itemId());
                EXPECT_EQ(left->tableName(), right->tableName());
            }
        }
    }
    // Goes through the fnd::Value tree directly, without turning it into JSON text and parsing it
    // again.
    static std::shared_ptr<Transaction> throughJSON(const Transaction& record) {
        return ModelJSONMapping::objectWithJSONObject<Transaction>(record.jsonObject());
    }
};

// A transfer and an imported expense with three lines survive the dictionary archive, the
// keyed archive and then JSON, with every field each form carries.
TEST_F(TransactionFormsTest, RecordsSurviveBothArchivesAndJSON) {
    // Each stage starts from the result of the one before, dictionary to keyed archive to JSON,
    // but is compared with the original record. A loss in an early stage therefore also shows in
    // the later ones.
    for (const auto& record : {transfer(), importedExpense()}) {
        SCOPED_TRACE(record->transactionTypeIdentifier());
        auto viaDictionary = testing::throughDictionary<Transaction>(record);
        ASSERT_TRUE(viaDictionary);
        expectSameArchiveFields(*record, *viaDictionary);
        EXPECT_FALSE(viaDictionary->creationDefaultsApplied()) << "decoding never runs init";
        // True for the transfer and false for the expense, which has neither a second account nor
        // a payee. The check keeps the payee line from reading through null.
        if (record->secondCashFlow()) {
            ASSERT_TRUE(viaDictionary->secondCashFlow()) << "the account travels inside";
            EXPECT_EQ(viaDictionary->secondCashFlow()->name(), "Savings");
            EXPECT_EQ(viaDictionary->payee()->name(), "Landlord");
        }

        auto viaKeyed = testing::throughKeyedArchive<Transaction>(viaDictionary);
        ASSERT_TRUE(viaKeyed);
        expectSameArchiveFields(*record, *viaKeyed);

        auto viaJSON = throughJSON(*viaKeyed);
        ASSERT_TRUE(viaJSON);
        // The shorter comparer is used because JSON does not carry the statement fields or the
        // journal entries, which would come back empty for the imported expense.
        expectSameJSONFields(*record, *viaJSON);
        EXPECT_FALSE(viaJSON->isCreatedByAppAction()) << "written to JSON, never read back";
        // Compares pointers, not names: the JSON result must refer to the very same account object
        // as the original. For the expense both sides are null.
        EXPECT_EQ(viaJSON->secondCashFlow(), record->secondCashFlow())
            << "JSON references load by key from the open profile";
    }
}

TEST_F(TransactionFormsTest, EmptyValuesAreLeftOutAndReadAsTheDecodingRuleSays) {
    auto record = ofKind(Transaction::kExpense, 4);
    record->setIsCleared(false);
    // Makes the missing import id explicit, since the checks below depend on it being none rather
    // than empty text.
    record->setImportId(std::nullopt);
    const fnd::Value::Dictionary written = testing::dictionaryOf(record);
    // The archive stores values under short codes, so each long name is translated before the
    // lookup. The ASSERT matters: a name without a code could otherwise pass as absent although
    // nothing had been checked.
    const auto& codes = AnyCoderConstants::getShortKeysDictionary();
    for (const char* key : {"isCleared", "importType", "checkNumber", "splitArray", "importId",
                            "ofxForSync", "csvForSync", "onlineCategoryForSync"}) {
        auto code = codes.find(key);
        ASSERT_NE(code, codes.end()) << key;
        EXPECT_EQ(written.count(code->second), 0u) << key;
    }

    // Decoding fills the gaps by the type of the key: an absent number becomes 0, a flag false and
    // a text "", while an absent object, such as the import id, becomes none.
    auto read = testing::throughDictionary<Transaction>(record);
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->isCleared());
    EXPECT_EQ(read->importType(), 0);
    EXPECT_EQ(read->checkNumber(), "");
    EXPECT_TRUE(read->splitArray().empty());
    EXPECT_FALSE(read->importId().has_value()) << "an absent object key reads as none";
    EXPECT_EQ(read->planPrimaryKey(), std::optional<std::string>(""))
        << "an absent text key reads as the empty text";
    EXPECT_FALSE(read->ofxForSync());

    record->setIsCleared(true);
    fnd::Value::Dictionary cleared = testing::dictionaryOf(record);
    EXPECT_EQ(cleared.at(codes.at("isCleared")).integerValue(), 1) << "written as an int32";
    // The values rule out narrower tests in the decoder: 5 would fail a comparison with 1, and -1
    // would fail a check for greater than zero. A fresh record is decoded each time, so no value
    // carries over.
    for (int stored : {1, 5, -1}) {
        cleared[codes.at("isCleared")] = fnd::Value(stored);
        AnyCoder reader(cleared);
        Transaction decoded;
        decoded.initWithAnyCoder(reader);
        EXPECT_TRUE(decoded.isCleared()) << "any non-zero value reads as cleared: " << stored;
    }
}

// Keys of older editions: a category becomes a line with the whole sum, and a statement id wins
// over a CSV id.
TEST_F(TransactionFormsTest, OlderKeysAreReadIntoTodaysFields) {
    auto food = category("Food");
    // Each row gives the older keys to write and the import fields expected after reading. With
    // both ids empty the expected import id is "", not none, and the type is 0; a CSV id alone
    // gives type 2, and a statement id gives 1 with or without a CSV id.
    struct Case {
        const char* name;
        bool withCategory;
        const char* csvId;
        const char* ofxId;
        std::optional<std::string> importId;
        int32_t importType;
    } cases[] = {
        {"category only", true, "", "", std::string(""), 0},
        {"csv id", false, "c-1", "", std::string("c-1"), 2},
        {"ofx id", false, "", "o-1", std::string("o-1"), 1},
        {"both ids", false, "c-1", "o-1", std::string("o-1"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = ofKind(Transaction::kExpense, 25);
        // Four cases times two archive kinds make eight decodes. The same lambda writes the older
        // keys for both kinds, so they must agree on the result.
        for (bool keyed : {false, true}) {
            SCOPED_TRACE(keyed ? "keyed" : "dictionary");
            auto read = std::make_shared<Transaction>();
            auto older = [&](AnyCoder& coder) {
                // The record is written in today's form first and the older keys are added on top.
                // It has no split lines, so a line found after reading can only have come from the
                // "category" key.
                record->encodeWithAnyCoder(coder);
                if (c.withCategory) {
                    coder.encodeObject(fnd::ArchiveValue(fnd::ObjectPtr(food)), "category");
                }
                coder.encodeString(c.csvId, "csvId");
                coder.encodeString(c.ofxId, "ofxId");
            };
            if (keyed) {
                fnd::KeyedArchiver archiver;
                {
                    // The inner scope ends the coder's life before finishEncoding closes the
                    // archiver it writes to.
                    AnyCoder coder(archiver);
                    older(coder);
                }
                auto data = archiver.finishEncoding();
                // The results of closing and of opening the archive are both checked before they
                // are dereferenced.
                ASSERT_TRUE(data.ok());
                auto unarchiver = fnd::KeyedUnarchiver::unarchiverWithData(*data);
                ASSERT_TRUE(unarchiver.ok());
                AnyCoder reader(*unarchiver);
                read->initWithAnyCoder(reader);
            } else {
                AnyCoder coder;
                older(coder);
                AnyCoder reader(coder.dictionary());
                read->initWithAnyCoder(reader);
            }
            // For the category case the record's sum of 25 must reappear as one line of 25 at
            // index 0. In the other cases no line may be invented.
            ASSERT_EQ(read->splitArray().size(), c.withCategory ? 1u : 0u);
            if (c.withCategory) {
                EXPECT_EQ(read->splitArray()[0]->sum(), 25);
                EXPECT_EQ(read->splitArray()[0]->categoryPrimaryKey(),
                          std::optional<std::string>(food->primaryKey()));
                EXPECT_EQ(read->splitArray()[0]->index(), 0);
            }
            EXPECT_EQ(read->importId(), c.importId);
            EXPECT_EQ(read->importType(), c.importType);
        }
    }
}

// Pictures travel only to nearby devices, and are loaded from the record's folder first.
TEST_F(TransactionFormsTest, DeviceToDeviceArchivesCarryTheLoadedPictures) {
    auto record = ofKind(Transaction::kExpense, 9);
    auto picture = ImageAttachment::create();
    picture->setDate(fnd::Date(1706723102));
    // The vector holds 200 pixels, matching 20 by 10; change the size and the count together.
    picture->setImage(
        cg::Image::imageWithPixels(20, 10, std::vector<cg::Pixel>(200, {9, 9, 9, 255})));
    ASSERT_TRUE(record->addAttachmentImage(picture));
    // Drops the pictures held in memory, so the one found later must have been loaded again while
    // encoding.
    record->setImageArray(std::nullopt);  // as a record read from its row

    auto plain = testing::throughDictionary<Transaction>(record);
    ASSERT_TRUE(plain);
    // Asks whether the archive held a picture array at all, which tells an archive without one
    // from an archive with an empty one.
    EXPECT_FALSE(plain->imageArrayDecoded());

    // Switched on after the first round trip, so the same unchanged record is archived both ways
    // and the flag alone explains the difference.
    scope_.environment->bluetooth = true;
    auto nearby = testing::throughDictionary<Transaction>(record);
    ASSERT_TRUE(nearby);
    EXPECT_TRUE(nearby->imageArrayDecoded());
    ASSERT_TRUE(nearby->imageArray());
    EXPECT_EQ(nearby->imageArray()->size(), 1u);
}

TEST_F(TransactionFormsTest, JSONKeysAndValues) {
    auto record = ofKind(Transaction::kIncome, 10);
    record->setCashFlow(account("Euro", currency("EUR", 0.9)));
    record->setCreatedByAppAction(true);
    record->setIsIncomeImport(true);
    // A missing plan date is not left out like an empty description: it is written as 0, and that
    // 0 is read back as no date near the end of the test.
    record->setPlanDate(std::nullopt);
    line(*record, category("Salary"), 10);

    const fnd::Value json = record->jsonObject();
    ASSERT_TRUE(json.isDictionary());
    EXPECT_EQ(json.find("description"), nullptr) << "an empty description is left out";
    EXPECT_EQ(json.find("name"), nullptr);
    EXPECT_EQ(json.find("imageName"), nullptr);
    EXPECT_EQ(json.find("transactionType")->integerValue(), 1);
    EXPECT_EQ(json.find("isIncome")->integerValue(), 1);
    EXPECT_EQ(json.find("isCreatedByAppAction")->integerValue(), 1);
    EXPECT_EQ(json.find("isCleared")->integerValue(), 1);
    EXPECT_EQ(json.find("planDate")->doubleValue(), 0);
    EXPECT_EQ(json.find("sumCurrencySymbol")->stringOr(""), "EUR");
    EXPECT_EQ(json.find("cashFlowPrimaryKey")->stringOr(""), record->cashFlowPrimaryKey());
    ASSERT_NE(json.find("splitTransactionList"), nullptr);
    EXPECT_EQ(json.find("splitTransactionList")->array()->size(), 1u);
    ASSERT_NE(json.find("periodicity"), nullptr);
    EXPECT_TRUE(json.find("periodicity")->isDictionary());

    // The symbol is derived: a changed one in the JSON changes nothing.
    fnd::Value edited = json;
    (*edited.dictionary())["sumCurrencySymbol"] = fnd::Value("???");
    (*edited.dictionary())["description"] = fnd::Value("bonus");
    auto read = ModelJSONMapping::objectWithJSONObject<Transaction>(edited);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->sumCurrencySymbol(), "EUR");
    EXPECT_EQ(read->description(), "bonus");
    EXPECT_FALSE(read->planDate());
    // Input that is not a dictionary gives a null record.
    EXPECT_FALSE(ModelJSONMapping::objectWithJSONObject<Transaction>(fnd::Value("not a record")));
}

// MARK: Watch

TEST_F(TransactionFormsTest, WatchDictionaryOfALiabilityPayment) {
    auto loan = account("Loan");
    auto record = ofKind(Transaction::kLiabilityPayment);
    record->setCashFlow(account("Cash"));
    record->setLiabilities(loan);
    record->setPrincipal(100);
    record->setInterest(20);
    record->setExtraPayment(30);
    // Must follow the three setters, since the sum is worked out from the parts: 100 + 20 + 30 =
    // 150. The second sum of 130 leaves out the interest of 20. The loan's key travels in the
    // second account's field.
    record->calculateSumFromSplit();

    const fnd::Value watch = record->watchKitModel();
    EXPECT_EQ(watch.find("sum")->doubleValue(), 150);
    EXPECT_EQ(watch.find("secondSum")->doubleValue(), 130);
    EXPECT_EQ(watch.find("secondCashFlowPrimaryKey")->stringOr(""), loan->primaryKey());
    EXPECT_EQ(watch.find("transactionTypeIdentifier")->integerValue(), 6);
    EXPECT_TRUE(watch.find("isRegistered")->boolValue());
    // The fallback "?" tells a value that is not text from the expected empty text; with "" as the
    // fallback the two would look alike.
    EXPECT_EQ(watch.find("categoryPrimaryKey")->stringOr("?"), "") << "no line: empty key";
    EXPECT_EQ(watch.find("planDate"), nullptr) << "registered records have no plan part";
}

TEST_F(TransactionFormsTest, WatchDictionaryPartsByKindLinesAndClass) {
    auto food = category("Food");
    auto home = category("Home");
    auto split = ofKind(Transaction::kExpense, 50);
    line(*split, food, 30);
    line(*split, nullptr, 20);
    split->setTransactionClassType(Transaction::kClassPlanned);
    split->setDate(fnd::Date(1760000000));

    // With two lines the single category key gives way to a list of lines, where a line without a
    // category has an empty key.
    fnd::Value watch = split->watchKitModel();
    EXPECT_EQ(watch.find("categoryPrimaryKey"), nullptr);
    ASSERT_NE(watch.find("splitArray"), nullptr);
    // Refers into the array held by watch, which is assigned again further down, so use it before
    // that point.
    const fnd::Value::Array& lines = *watch.find("splitArray")->array();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].find("categoryPrimaryKey")->stringOr(""), food->primaryKey());
    EXPECT_EQ(lines[1].find("categoryPrimaryKey")->stringOr("?"), "");
    EXPECT_EQ(lines[1].find("sum")->doubleValue(), 20);
    EXPECT_EQ(*watch.find("planDate")->date(), fnd::Date(1760000000))
        << "without a plan date the date stands in";
    // Planned gives 0 here and automatic gives 1 in the transfer below. The plan key is absent
    // because this record has none.
    EXPECT_EQ(watch.find("isAutomatic")->integerValue(), 0);
    EXPECT_EQ(watch.find("planPrimaryKey"), nullptr);
    EXPECT_EQ(watch.find("secondCashFlowPrimaryKey"), nullptr);

    // Asking for one category narrows the record to that line's 30 of the 50 and drops the list.
    // Home is in none of the lines, so the last check gets the whole 50.
    fnd::Value forFood = split->watchKitModelForCategory(food);
    EXPECT_EQ(forFood.find("sum")->doubleValue(), 30);
    EXPECT_EQ(forFood.find("categoryPrimaryKey")->stringOr(""), food->primaryKey());
    EXPECT_EQ(forFood.find("splitArray"), nullptr);
    EXPECT_EQ(split->watchKitModelForCategory(home).find("sum")->doubleValue(), 50);

    // No accounts are set, so the second account key is present but empty, while the expense above
    // has no such key at all.
    auto transfer = ofKind(Transaction::kTransfer, 5);
    transfer->setSecondSum(4);
    transfer->setTransactionClassType(Transaction::kClassAutomatic);
    transfer->setPlanPrimaryKey(std::string("M"));
    transfer->setPlanDate(fnd::Date(1770000000));
    watch = transfer->watchKitModel();
    EXPECT_EQ(watch.find("categoryPrimaryKey"), nullptr);
    EXPECT_EQ(watch.find("secondSum")->doubleValue(), 4);
    EXPECT_EQ(watch.find("secondCashFlowPrimaryKey")->stringOr("?"), "");
    EXPECT_EQ(watch.find("planPrimaryKey")->stringOr(""), "M");
    EXPECT_EQ(*watch.find("planDate")->date(), fnd::Date(1770000000));
    EXPECT_EQ(watch.find("isAutomatic")->integerValue(), 1);
}

// MARK: Online-banking log line

TEST_F(TransactionFormsTest, OnlineBankingLogLineNamesWhatItFindsAndNoneForTheRest) {
    auto record = ofKind(Transaction::kExpense, 1);
    // The import id is set, but no stored bank category has that key yet, so even the transaction
    // id is logged as (null).
    record->setImportType(3);
    record->setImportId(std::string("bank-9"));
    EXPECT_EQ(record->onlineBankingLogString(),
              "Log Transaction transaction_id = (null), importType = 3 account_id = (null), "
              "bank_id = (null), connection_id = (null)");

    OnlineBankingHooks::setShared(std::make_shared<ConnectionsOfTestBanks>());
    record->setCashFlow(bankBoundAccount("Bank"));
    auto bankCategory = TestOnlineCategory::create();
    // This key equals the record's import id, which is the link by which the log line finds the
    // category and its provider transaction id.
    bankCategory->setPrimaryKey("bank-9");
    bankCategory->setTransactionId(std::string("provider-tx-1"));
    keep(bankCategory);
    EXPECT_EQ(record->onlineBankingLogString(),
              "Log Transaction transaction_id = provider-tx-1, importType = 3 account_id = "
              "acc-991, bank_id = HB77, connection_id = conn-HB77");
}

}  // namespace
}  // namespace orv
