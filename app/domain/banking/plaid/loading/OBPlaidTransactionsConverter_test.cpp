/*
 * Checks how day-only Plaid transactions are spread over the seconds of their day, and which
 * import id each one gets. Records are built from JSON, converted in a zone east and a zone west
 * of UTC, and compared by their offset from their own day start. The batches of the offset table
 * are also fed to the converter in two parts, which must give the same offsets. Expected import
 * ids come from a Python script, so they are worked out apart from the C++ code.
 */
#include "app/domain/banking/plaid/loading/OBPlaidTransactionsConverter.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/core/foundation/mapping/OVJSON.h"
#include "app/core/model/Transaction.h"
#include "app/domain/banking/core/OBCategoryObject.h"
#include "app/domain/banking/plaid/api/OVPlaidTransaction.h"
#include "app/domain/banking/saltedge/loading/testing/SaltedgeRelay.h"
#include "platform/foundation/testing/DateTesting.h"

namespace orv {
namespace {

// Takes the inside of a JSON object, without braces or a leading comma. Each record gets the same
// transaction id, so no check here may tell records apart by it.
std::shared_ptr<OVPlaidTransaction> plaidRecord(const std::string& fields) {
    auto json = OVJSON::jsonWithJSONString(R"({"transaction_id":"t",)" + fields + "}");
    EXPECT_TRUE(json.ok()) << fields;
    auto record = OVPlaidTransaction::fromDictionary(json.value()->jsonObject());
    EXPECT_TRUE(record) << fields;
    return record;
}

// With no datetime the record has no time of day, so the converter has to give it a second.
std::shared_ptr<OVPlaidTransaction> dayOnly(const char* day) {
    return plaidRecord(std::string(R"("date":")") + day + R"(","amount":1)");
}

// Seconds after the record's own day start at which each loaded transaction was placed.
std::vector<int64_t> offsetsOf(const std::vector<std::shared_ptr<OBTransaction>>& loaded,
                               const std::vector<std::shared_ptr<OVPlaidTransaction>>& records) {
    // Pairs by index, which rests on the converter keeping the order and on there being at least
    // as many records as loaded transactions.
    std::vector<int64_t> offsets;
    for (size_t i = 0; i < loaded.size(); ++i) {
        offsets.push_back(static_cast<int64_t>(loaded[i]->transaction()->date()->timeIntervalSince1970() -
                                               records[i]->date().timeIntervalSince1970()));
    }
    return offsets;
}

struct ZoneCase {
    const char* zone;
    double offsetHours;
};
constexpr ZoneCase kZones[] = {{"Asia/Tokyo", 9}, {"America/Bogota", -5}};

// Older records start from the last import's local time of day, so one table runs in both zones;
// only the offset built from a UTC midnight differs between them.
TEST(OBPlaidTransactionsConverterTest, TheTwoCountersInAZoneEastAndWestOfUtc) {
    for (const auto& zone : kZones) {
        SCOPED_TRACE(zone.zone);
        const fnd::testing::DateEnvironment environment(zone.zone, "en_US");
        const auto tenFifteen = fnd::testing::atOffset(zone.offsetHours, 2024, 3, 5, 10, 15, 30);
        const auto lastSecondsBeforeMidnight = fnd::testing::atOffset(zone.offsetHours, 2024, 3, 5, 23, 59, 50);
        // Exactly the UTC midnight a record of 2024-03-05 stands for, and a fraction more.
        const auto sameSecond = fnd::Date(fnd::testing::utcSeconds(2024, 3, 5) + 0.7);
        const auto datedLater = plaidRecord(R"("date":"2024-03-01","datetime":"2024-03-01T08:30:00Z","amount":1)");
        // The local time of day at UTC midnight, brought into 0 to 86399 because % keeps the sign
        // in C++. Tokyo gives 32400. Bogota gives -18000, which becomes 68400, or 19:00 of the day
        // before.
        const int64_t midnightBase =
            (static_cast<int64_t>(zone.offsetHours * 3600) % 86400 + 86400) % 86400;
        struct Case {
            const char* name;
            std::optional<fnd::Date> lastImport;
            std::vector<std::shared_ptr<OVPlaidTransaction>> records;
            std::vector<int64_t> offsets;
        };
        // Counting starts at 23:59:50, second 86390, so ten records reach 86399 and the eleventh
        // is the first to wrap.
        std::vector<std::shared_ptr<OVPlaidTransaction>> wrapping(11, dayOnly("2024-03-01"));
        std::vector<int64_t> wrapped;
        for (int64_t second = 86390; second <= 86399; ++second) wrapped.push_back(second);
        wrapped.push_back(0);
        const Case cases[] = {
            {"no last import: all newer; a time of day takes no second",
             std::nullopt,
             {dayOnly("2024-03-01"), datedLater, dayOnly("2024-03-01"), dayOnly("2024-03-02")},
             {0, 8 * 3600 + 30 * 60, 1, 2}},
            {"three older ones after 10:15:30 local",
             tenFifteen,
             {dayOnly("2024-03-01"), dayOnly("2024-03-02"), dayOnly("2024-03-03")},
             {36930, 36931, 36932}},
            {"interleaved groups count on from their own values",
             tenFifteen,
             {dayOnly("2024-03-01"), dayOnly("2024-03-10"), dayOnly("2024-03-02"), dayOnly("2024-03-11"),
              dayOnly("2024-03-12"), dayOnly("2024-03-03")},
             {36930, 0, 36931, 1, 2, 36932}},
            {"the same whole second is newer", sameSecond, {dayOnly("2024-03-05"), dayOnly("2024-03-04")},
             {0, midnightBase}},
            {"a counter past 86399 starts again at 0", lastSecondsBeforeMidnight, wrapping, wrapped},
            {"an empty batch", tenFifteen, {}, {}},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const auto loaded = OBPlaidTransactionsConverter::convertToOBTransactions(c.records, "ins_1", c.lastImport,
                                                                                     OBTransaction::kActionUpdate);
            // Asserted before the offsets are taken, since offsetsOf reads the records by the
            // index of the loaded ones.
            ASSERT_EQ(loaded.size(), c.records.size());
            EXPECT_EQ(offsetsOf(loaded, c.records), c.offsets);
            for (const auto& transaction : loaded) {
                EXPECT_EQ(transaction->transactionAction(), OBTransaction::kActionUpdate);
            }
            // Fed in two parts at every cut, as a sync's pages come, the counters run on.
            for (size_t cut = 0; cut <= c.records.size(); ++cut) {
                // Cuts run from 0 to the full size, so an empty first part and an empty last part
                // are tried too.
                OBPlaidTransactionsConverter::Batch batch("ins_1", c.lastImport, OBTransaction::kActionUpdate);
                batch.add({c.records.begin(), c.records.begin() + static_cast<std::ptrdiff_t>(cut)});
                batch.add({c.records.begin() + static_cast<std::ptrdiff_t>(cut), c.records.end()});
                const auto parts = batch.take();
                ASSERT_EQ(parts.size(), c.records.size());
                EXPECT_EQ(offsetsOf(parts, c.records), c.offsets) << "cut after " << cut;
            }
        }
    }
}

TEST(OBPlaidTransactionsConverterTest, AnEmptyBatchLogsTheStartLineOnly) {
    testing::LogCapture log;
    EXPECT_TRUE(OBPlaidTransactionsConverter::convertToOBTransactions({}, "ins_9", std::nullopt, 0).empty());
    EXPECT_TRUE(log.contains("OBPlaidTransactionsConverter: Start convert OB transactions to local transaction. "
                             "BankCode id = ins_9"));
    EXPECT_FALSE(log.contains("OBPlaidTransactionsConverter: End convert"));
    OBPlaidTransactionsConverter::convertToOBTransactions({dayOnly("2024-03-01")}, "ins_9", std::nullopt, 0);
    EXPECT_TRUE(log.contains("It was count = 1, has become count = 1. BankCode id = ins_9"));

    // A batch fed in parts logs once, for all its parts.
    OBPlaidTransactionsConverter::Batch batch("ins_7", std::nullopt, 0);
    batch.add({dayOnly("2024-03-01"), dayOnly("2024-03-02")});
    batch.add({});
    batch.add({dayOnly("2024-03-03")});
    // No earlier call used ins_7, so its absence here shows that add writes no such line and
    // leaves the logging to take.
    EXPECT_FALSE(log.contains("BankCode id = ins_7"));
    EXPECT_EQ(batch.take().size(), 3u);
    EXPECT_TRUE(log.contains("It was count = 3, has become count = 3. BankCode id = ins_7"));
}

// python3's reading of the import id: the local calendar day of the Plaid date (as that day's UTC
// midnight), then the MD5 of the rounded sum's '%0.16g', the name and the bank code.
std::string pythonImportId(const char* zone, const char* day, double sum, const char* name, const char* bank,
                           bool income) {
    // The script goes to the shell inside double quotes, so name and bank must hold no quotes or
    // shell signs, and the whole text must fit in 1024 bytes or snprintf cuts it off. A doubled
    // percent sign leaves a single one for Python.
    char script[1024];
    std::snprintf(script, sizeof script,
                  "import calendar,datetime,hashlib,zoneinfo\n"
                  "d=datetime.datetime.fromisoformat('%sT00:00:00+00:00').astimezone(zoneinfo.ZoneInfo('%s')).date()\n"
                  "t=calendar.timegm(d.timetuple())\n"
                  "h=hashlib.md5(('%%0.16g' %% round(%.17g, 2) + '%s' + '%s').encode()).hexdigest()\n"
                  "print('%%d_%%s-%%d' %% (t, h, %d), end='')\n",
                  day, zone, sum, name, bank, income ? 1 : 0);
    return testing::commandOutput("python3 -c \"" + std::string(script) + "\"");
}

// The day 2024-03-05 stands for a UTC midnight, which is still 4 March in Bogota, so the id opens
// with 1709510400 there and with 1709596800 in Tokyo. The sum 12.3456 is hashed as 12.35.
TEST(OBPlaidTransactionsConverterTest, TheImportIdComesFromThePlaidDateNotTheShiftedOne) {
    struct Case {
        const char* fields;
        const char* day;
        double sum;
        const char* name;
        bool income;
    };
    // A negative amount is income and enters the id without its sign. The last record's datetime
    // falls in the next year, yet its id must follow the date.
    const Case cases[] = {
        {R"("date":"2024-03-05","amount":12.3456,"name":"Corner Shop")", "2024-03-05", 12.3456, "Corner Shop", false},
        {R"("date":"2024-03-05","amount":-2500,"name":"Payroll")", "2024-03-05", 2500, "Payroll", true},
        {R"("date":"2024-12-31","datetime":"2025-01-01T03:00:00Z","amount":0.1,"name":"Late")", "2024-12-31", 0.1,
         "Late", false},
    };
    for (const auto& zone : kZones) {
        const fnd::testing::DateEnvironment environment(zone.zone, "en_US");
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(zone.zone) + " " + c.fields);
            const auto record = plaidRecord(c.fields);
            // Ten earlier records push this one's time well into its day.
            std::vector<std::shared_ptr<OVPlaidTransaction>> batch(10, dayOnly(c.day));
            // Placed last, so that loaded.back() is this record's transaction. With no last
            // import, the ten before it take seconds 0 to 9.
            batch.push_back(record);
            const auto loaded =
                OBPlaidTransactionsConverter::convertToOBTransactions(batch, "ins_orv_harbor", std::nullopt, 0);
            const auto& ledger = *loaded.back()->transaction();
            EXPECT_EQ(ledger.importId(),
                      pythonImportId(zone.zone, c.day, c.sum, c.name, "ins_orv_harbor", c.income));
            const auto category = std::dynamic_pointer_cast<OBCategoryObject>(loaded.back()->importCategory());
            ASSERT_TRUE(category);
            EXPECT_EQ(category->primaryKey(), ledger.importId());
        }
    }
}

}  // namespace
}  // namespace orv
