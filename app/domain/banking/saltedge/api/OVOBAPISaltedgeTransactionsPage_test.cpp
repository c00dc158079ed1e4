// A transactions page read as the interface client reads it (its body parsed by the reply,
// the records made while the text is parsed) against the same page read from the whole
// document: the records, the loaded transactions, the log line and the errors are the same.

#include <gtest/gtest.h>

#include <sstream>

#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/core/foundation/mapping/OVJSON.h"
#include "app/core/model/Transaction.h"
#include "app/domain/banking/core/OBCategoryObject.h"
#include "app/domain/banking/saltedge/api/OBSaltedgeTransactionsConverter.h"
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeGetTransactionsRequest.h"
#include "app/domain/sync/cloud/api/OVAPILoggingFilter.h"
#include "platform/foundation/testing/DateTesting.h"

namespace orv {
namespace {

using Reply = OVOBAPISaltedgeGetTransactionsResponse;

// A transaction as the relay writes it, with `more` added to its keys (",\"k\":v...").
std::string transaction(const std::string& id, const std::string& more = "") {
    // `more` comes last, so a key it repeats stands twice in the object and the later value
    // counts: the case that adds "id":16 has a text id first and a number after it, and is read
    // with the number.
    return R"({"id":")" + id +
           R"(","account_id":"3001","duplicated":false,"mode":"normal","status":"posted",)"
           R"("made_on":"2020-05-18","amount":-9.99,"currency_code":"EUR","description":"Corner Shop",)"
           R"("category":"Groceries","created_at":"2020-05-18T10:00:00Z","updated_at":"2020-05-18T10:00:00Z")" +
           more + "}";
}

// A bare transaction: only the required keys, in another order.
std::string bare(const std::string& id, const std::string& more = "") {
    // No "extra" key, and the id comes last, so nothing read earlier in the object can rely on
    // knowing it.
    return R"({"status":"posted","category":"c","description":"d","currency_code":"EUR","amount":1,)"
           R"("updated_at":"2020-05-18T10:00:00Z","created_at":"2020-05-18T10:00:00Z","made_on":"2020-05-18",)"
           R"("mode":"normal","duplicated":false,"account_id":"3001","id":")" +
           id + "\"" + more + "}";
}

std::string page(const std::string& data) {
    // `data` goes in unquoted and unchecked, which lets a case put an object or a broken list
    // where the list belongs.
    return R"({"Status":0,"Error":null,"Response":{"data":)" + data +
           R"(,"meta":{"next_id":"7","next_page":"/p"},"error":null}})";
}

// A present text is quoted and a missing one is a bare dash, so an empty text ('') and an absent
// one stay different in the compared strings.
std::string describe(const std::optional<std::string>& text) { return text ? "'" + *text + "'" : "-"; }
std::string describe(const std::optional<double>& number) {
    std::ostringstream out;
    // 17 significant digits are enough to tell any two doubles apart, so a rounding difference
    // between the two readings shows up in the text instead of being printed away.
    out.precision(17);
    if (number) out << *number; else out << "-";
    return out.str();
}
std::string describe(const std::optional<fnd::Date>& date) {
    return date ? describe(std::optional<double>(date->timeIntervalSince1970())) : "-";
}

std::string describe(const OVSaltedgeTransaction& t) {
    std::string text = "id=" + describe(t.id()) + " dup=" + std::to_string(t.duplicated()) +
                       " mode=" + describe(t.mode()) + " made=" + describe(t.madeOn()) +
                       " created=" + describe(t.createdAt()) + " updated=" + describe(t.updatedAt()) +
                       " amount=" + describe(t.amount()) + " currency=" + describe(t.currencyCode()) +
                       " description=" + describe(t.transactionDescription()) +
                       " category=" + describe(t.category()) + " account=" + describe(t.accountId()) +
                       " status=" + describe(t.status()) + " pending=" + std::to_string(t.pending());
    // An "extra" without any known key still prints its braces with dashes, while a missing one
    // prints nothing, so the two cases are kept apart.
    if (const auto& e = t.extra()) {
        text += " extra{time=" + describe(e->time) + " confidence=" + describe(e->categorizationConfidence) +
                " additional=" + describe(e->additional) +
                " possibleDuplicate=" + std::to_string(e->possibleDuplicate) + " payee=" + describe(e->payee) +
                " payeeInformation=" + describe(e->payeeInformation) + "}";
    }
    return text;
}

// The body as the client's log line shows it.
std::string logPayload(const Reply& reply) {
    // Without a JSON object the filter is given nullopt, and if nothing is left to log the text is
    // "(null)", so replies built from an error can be described as well.
    const OVAPILoggingFilter filter;
    const auto logged = filter.filteredLogInfo(
        reply.responseJSON() ? std::optional<fnd::Value>(fnd::Value(reply.responseJSON()->jsonObject()))
                             : std::nullopt,
        reply.loggingWhiteList());
    return logged ? logged->description() : std::string("(null)");
}

std::string describe(const OBTransaction& loaded) {
    const auto& ledger = *loaded.transaction();
    const auto category = std::dynamic_pointer_cast<OBCategoryObject>(loaded.importCategory());
    return "date=" + describe(std::optional<fnd::Date>(ledger.date())) +
           " sum=" + describe(std::optional<double>(ledger.sum())) + " income=" +
           std::to_string(loaded.isIncome()) + " pending=" + std::to_string(ledger.isPending()) +
           " importId=" + describe(ledger.importId()) + " description=" + describe(ledger.description()) +
           " obId=" + describe(ledger.obTransactionId()) + " mode=" + describe(loaded.mode()) +
           " category=" + describe(category ? category->category() : std::nullopt);
}

// What a reply gives its callers, with the log line's payload when `withLog`.
std::string describe(const Reply& reply, bool withLog = true) {
    // The payload is optional because a reply parsed without logging keeps empty transactions in
    // its object, so its log text would differ from that of the whole document although the
    // records agree.
    std::string text = "failed=" + std::to_string(reply.isFailed()) + " status=" + std::to_string(reply.status());
    if (withLog) {
        text += " log=" + logPayload(reply);
    }
    const auto& body = reply.transactionsListProviderResponse();
    if (!body) {
        return text + " no body";
    }
    text += " unreadable=" + std::to_string(body->isUnreadable) + " error=" +
            (body->error ? describe(body->error->errorClass) + describe(body->error->errorMessage) : "-") +
            " next=" + (body->meta ? describe(body->meta->nextId) : "-");
    for (const auto& record : body->transactionsList) {
        text += "\n  " + describe(*record);
    }
    // Converts the records twice, once without a last import date and once with 1589800000, which
    // is 2020-05-18 11:06:40 UTC, the day of the sample transactions and about an hour after they
    // were created. The converted transactions follow the records in the text, so differences that
    // only the converter shows are caught too.
    for (const auto& lastImport : {std::optional<fnd::Date>(), std::optional<fnd::Date>(fnd::Date(1589800000))}) {
        for (const auto& loaded : OBSaltedgeTransactionsConverter::convertToOBTransactions(
                 body->transactionsList, "3001", "bank_xf", lastImport)) {
            text += "\n  -> " + describe(*loaded);
        }
    }
    return text;
}

// Today's reading: the whole document, then the reply.
std::shared_ptr<Reply> readWhole(const std::string& text) {
    // Parses the document first and gives the reply no chance to collect records on the way. This
    // reading is the yardstick for the other one, down to the error passed on when the text is no
    // JSON.
    auto reply = std::make_shared<Reply>();
    auto json = OVJSON::jsonWithJSONData(fnd::Data::fromString(text));
    if (json.ok()) {
        reply->initWithJSON(*json);
    } else {
        reply->initWithError(json.error());
    }
    return reply;
}

// The client's reading: the body parsed by the reply, then the reply read from what it answered.
std::shared_ptr<Reply> readAsTheClient(const std::string& text, bool logged = true) {
    // One reply object has to do both steps: parseJSONData leaves the records in the reply, and
    // initWithJSON takes them over when it is handed the very object that the parse answered. With
    // `logged` false that object keeps no transaction fields, so records can't be built from it
    // afterwards.
    auto reply = std::make_shared<Reply>();
    auto json = reply->parseJSONData(fnd::Data::fromString(text), logged);
    if (json.ok()) {
        reply->initWithJSON(*json);
    } else {
        reply->initWithError(json.error());
    }
    return reply;
}

std::string nested(int depth, const std::string& inside) {
    // nested(2, "1") gives [[1]].
    return std::string(static_cast<size_t>(depth), '[') + inside + std::string(static_cast<size_t>(depth), ']');
}

TEST(SaltedgeTransactionsPageTest, PagesReadWhileParsedGiveTodaysRecordsTransactionsAndLogLine) {
    // Fixes zone and locale, so that days and times written without a zone give the same dates on
    // any machine.
    fnd::testing::DateEnvironment zone("Europe/Berlin", "en_US");
    struct Case {
        const char* name;
        std::string text;
        int records;  // -1: no body; -2: as the whole document says
        bool unreadable;
    };
    // Some rows are about order in the text. A key or list written twice must count with its last
    // value: "data" with 31 and then with 32 and 33 gives 2 records, and a bad list followed by a
    // good one is not unreadable. An error standing before the list leaves 0 records. Amounts run
    // past what 64 bits hold (18446744073709551615 is 2^64 - 1), and 500 nested lists still parse.
    // Only "data" directly in "Response" counts as the page.
    const std::vector<Case> cases = {
        {"the relay's page",
         page("[" + transaction("1", R"(,"extra":{"posting_date":"2020-05-19","categorization_confidence":0.9})") + "," +
              transaction("2", R"(,"duplicated":true)") + "," +
              transaction("3", R"(,"status":"pending","extra":{"time":"14:30:05","additional":"Card 1234","payee":"ACME","payee_information":"","possible_duplicate":true})") +
              "," + transaction("4", R"(,"category":"uncategorized","amount":12,"extra":{"categorization_confidence":0.4})") + "]"),
         4, false},
        {"keys the records do not read, at every depth",
         page("[" + transaction("5", R"(,"more":{"id":"x","extra":{"time":"01:02:03"},"l":[{"id":1},[2,[3]]]},"tags":["id","extra"],)"
                                     R"("extra":{"merchant_id":"m","nested":{"time":"01:02:03","payee":"no"},"list":[{"payee":"no"}],"payee":"yes"})") +
              "]"),
         1, false},
        {"nulls of optional keys",
         page("[" + transaction("6", R"(,"extra":{"time":null,"categorization_confidence":null,"additional":null,"possible_duplicate":null,"payee":null,"payee_information":null})") +
              "," + transaction("7", R"(,"extra":null)") + "]"),
         2, false},
        {"optional keys missing", page("[" + bare("8") + "," + bare("9", R"(,"extra":{})") + "]"), 2, false},
        {"optional keys of other types",
         page("[" + transaction("10", R"(,"extra":{"time":7,"categorization_confidence":"0.9","additional":[],"possible_duplicate":"true","payee":{},"payee_information":1})") +
              "," + transaction("11", R"(,"extra":"no")") + "," + transaction("12", R"(,"extra":[{"time":"01:02:03"}])") + "]"),
         3, false},
        {"a required null", page("[" + transaction("13") + "," + transaction("14", R"(,"description":null)") + "]"), 0, true},
        {"an amount as a text", page("[" + transaction("15", R"(,"amount":"12.50")") + "]"), 0, true},
        {"an id as a number", page("[" + transaction("16", R"(,"id":16)") + "]"), 0, true},
        {"a flag as a text", page("[" + transaction("17", R"(,"duplicated":"false")") + "]"), 0, true},
        {"an amount as a flag", page("[" + transaction("18", R"(,"amount":true)") + "]"), 0, true},
        {"an amount as an object", page("[" + transaction("19", R"(,"amount":{"value":1})") + "]"), 0, true},
        {"numbers of every kind",
         page("[" + transaction("20", R"(,"amount":-0.0)") + "," + transaction("21", R"(,"amount":18446744073709551615)") + "," +
              transaction("22", R"(,"amount":-9223372036854775808)") + "," + transaction("23", R"(,"amount":1e300)") + "," +
              transaction("24", R"(,"amount":12345678901234567890123)") + "]"),
         5, false},
        {"unicode texts",
         page("[" + transaction("\\u00fc25", R"(,"description":"Caf\u00e9 \ud83d\ude00 Z\u00fcrich \"q\" \\ \/","extra":{"payee":"Zürich 東京"})") + "]"),
         1, false},
        {"dates the canonical readers leave to the shared ones",
         page("[" + transaction("26", R"(,"created_at":"2020-05-18T12:00:00+02:00","updated_at":"2020-05-18T10:00:00.5Z","made_on":"2020-05-18T00:00:00Z")") + "]"),
         -2, false},
        {"an unreadable day", page("[" + transaction("27", R"(,"made_on":"2020-02-30")") + "]"), -2, true},
        {"keys written twice keep the last",
         page("[" + transaction("28", R"(,"id":"28b","extra":{"time":"01:02:03"},"extra":"gone")") + "," +
              transaction("29", R"(,"extra":"first","extra":{"payee":"p","payee":"q"})") + "," +
              transaction("30", R"(,"amount":"x","amount":5)") + "]"),
         3, false},
        {"a list written twice keeps the last",
         R"({"Status":0,"Response":{"data":[)" + transaction("31") + R"(],"data":[)" + transaction("32") + "," +
             transaction("33") + "]}}",
         2, false},
        {"a list replaced by another value",
         R"({"Status":0,"Response":{"data":[)" + transaction("34") + R"(],"data":5}})", 0, false},
        {"an unreadable list replaced by a good one",
         R"({"Status":0,"Response":{"data":[5],"data":[)" + transaction("35") + "]}}", 1, false},
        {"a body written twice keeps the last",
         R"({"Status":0,"Response":{"data":[)" + transaction("36") + R"(]},"Response":{"meta":{"next_id":"9"}}})", 0, false},
        {"a list at another place is no page",
         R"({"Status":0,"data":[)" + transaction("37") + R"(],"Response":{"more":{"data":[)" + transaction("38") + "]}}}", 0, false},
        {"elements that are no objects", page("[" + transaction("39") + ",5]"), 0, true},
        {"an element that is a list", page("[[" + transaction("40") + "]]"), 0, true},
        {"a null element", page("[null]"), 0, true},
        {"a provider error leaves the list unread",
         R"({"Status":0,"Response":{"error":{"class":"ConnectionNotFound","message":"m"},"data":[)" + transaction("41") + "]}}",
         0, false},
        {"no list", R"({"Status":0,"Response":{"meta":{}}})", 0, false},
        {"an empty list", page("[]"), 0, false},
        {"a list that is an object", page(R"({"id":"42"})"), 0, false},
        {"a relay error", R"({"Status":1,"Error":{"ErrorType":"ObBase/ProviderError"},"Response":{"data":[)" + transaction("43") + "]}}", -1, false},
        {"the older envelope", R"({"Error":0,"Response":{"data":[)" + transaction("44") + "]}}", -1, false},
        {"a body that is no object", R"({"Status":0,"Response":[)" + transaction("45") + "]}", -1, false},
        {"white-listed keys holding containers",
         page("[" + transaction("46", R"(,"status":{"a":[1,{"b":2}]},"mode":[{"c":3}])") + "," +
              transaction("47", R"(,"extra":{"time":{"x":[1]},"posting_date":[{"d":4}]})") + "]"),
         0, true},
        {"deep containers inside an element", page("[" + transaction("48", ",\"deep\":" + nested(500, "{\"id\":1}")) + "]"), 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::LogCapture log;
        // Rows must be valid JSON. Two readings that both failed would agree with each other and
        // prove nothing.
        ASSERT_TRUE(OVJSON::jsonWithJSONString(c.text).ok()) << c.text;
        const auto whole = readWhole(c.text);
        const auto parsed = readAsTheClient(c.text);
        EXPECT_EQ(describe(*parsed), describe(*whole));
        // Without a log line the reply keeps nothing of the transactions but their records.
        EXPECT_EQ(describe(*readAsTheClient(c.text, false), false), describe(*whole, false));
        const auto& body = parsed->transactionsListProviderResponse();
        // For a relay error, the older envelope or a "Response" that is a list, there is no page
        // object and nothing further to read.
        if (c.records == -1) {
            EXPECT_FALSE(body);
            continue;
        }
        ASSERT_TRUE(body);
        // Rows with -2 concern dates, where the outcome is left to the whole document: for them
        // only the equality above is checked, and the table's unreadable flag is not used.
        if (c.records >= 0) {
            EXPECT_EQ(body->isUnreadable, c.unreadable);
            EXPECT_EQ(body->transactionsList.size(), static_cast<size_t>(c.records));
        }
    }
}

TEST(SaltedgeTransactionsPageTest, RecordsKeepWhatTheirPageSays) {
    // The table above holds the two readings together; here the reading itself is held to
    // what the page says.
    const auto reply = readAsTheClient(
        page("[" + transaction("28", R"(,"id":"28b","extra":{"time":"01:02:03"},"extra":"gone")") + "," +
             transaction("29", R"(,"extra":"first","extra":{"payee":"p","payee":"q","more":{"payee":"r"}})") + "," +
             transaction("\\u00fc", R"(,"description":"Caf\u00e9 \ud83d\ude00","unknown":{"description":"no"})") + "]"));
    ASSERT_TRUE(reply->transactionsListProviderResponse());
    const auto& list = reply->transactionsListProviderResponse()->transactionsList;
    ASSERT_EQ(list.size(), 3u);
    // The second id replaced "28", and the text "gone" replaced the object before it, so no extra
    // is left although one with a time came first.
    EXPECT_EQ(list[0]->id(), "28b");
    EXPECT_FALSE(list[0]->extra());
    ASSERT_TRUE(list[1]->extra());
    // "q" is the later of the two payees. The "r" lies one level deeper, inside "more", and must
    // not be taken for the payee of extra.
    EXPECT_EQ(list[1]->extra()->payee, "q");
    // The escape for ü becomes the two UTF-8 bytes C3 BC. In the description below, the pair d83d
    // and de00 joins into one character of four bytes, F0 9F 98 80.
    EXPECT_EQ(list[2]->id(), "\xC3\xBC");
    EXPECT_EQ(list[2]->transactionDescription(), "Caf\xC3\xA9 \xF0\x9F\x98\x80");
    EXPECT_EQ(reply->transactionsListProviderResponse()->meta->nextId, "7");

    // The reply's object keeps, of each transaction, only what its log line shows, or nothing
    // when no log line shows it.
    const auto& data = *reply->responseJSON()->internalStorage()->at("data").array();
    ASSERT_EQ(data.size(), 3u);
    // The record read above has the description, but the object doesn't: the value went to the
    // record and not into the stored JSON.
    EXPECT_EQ(data[2].dictionary()->count("description"), 0u);
    EXPECT_EQ(data[2].dictionary()->count("unknown"), 0u);
    EXPECT_EQ(*data[2].dictionary()->at("id").string(), "\xC3\xBC");
    ASSERT_TRUE(data[1].dictionary()->count("extra"));
    // "extra" is stored with its content: "more" stays in it, though the record has no field for
    // that key.
    EXPECT_EQ(data[1].dictionary()->at("extra").dictionary()->count("more"), 1u);
    const auto unlogged = readAsTheClient(page("[" + transaction("1") + "]"), false);
    // The element stays in the array as an empty object, so the list keeps its length while the
    // transaction's content lives only in the record.
    EXPECT_TRUE(unlogged->responseJSON()->internalStorage()->at("data").array()->at(0).dictionary()->empty());
    EXPECT_EQ(unlogged->transactionsListProviderResponse()->transactionsList.size(), 1u);
}

// Joins domain, code and user info with those of the underlying errors, following the chain to its
// end, as "outer <- inner". Comparing these texts checks the causes as well as the top error.
std::string errorText(const fnd::Error& error) {
    std::string text = error.domain + " " + std::to_string(error.code) + " " +
                       fnd::Value(error.userInfo).description();
    return error.underlying ? text + " <- " + errorText(*error.underlying) : text;
}

TEST(SaltedgeTransactionsPageTest, UnreadableBodiesGiveTheSameErrors) {
    const std::string good = page("[" + transaction("1") + "," + transaction("2") + "]");
    // Cutting off the last 2 characters removes the braces that close "Response" and the envelope,
    // so this text breaks after complete transactions. The 520 nested lists sit inside 4 levels
    // (envelope, "Response", list, element), 524 in all, and are refused, while the 500 of the
    // table above pass. In the UTF-8 case the byte C3 announces a two-byte character, which the
    // bracket after it can't complete.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"truncated in an element", good.substr(0, good.size() / 2)},
        {"truncated after the list", good.substr(0, good.size() - 2)},
        {"a comma too many", page("[" + transaction("1") + ",]")},
        {"an unquoted text", page(R"([{"id":one}])")},
        {"text after the object", good + "x"},
        {"a list", "[" + good + "]"},
        {"a plain value", "5"},
        {"empty", ""},
        {"too deep in a left-out key", page("[" + transaction("1", ",\"deep\":" + nested(520, "1")) + "]")},
        {"too deep in a kept key", page("[" + transaction("1", ",\"extra\":" + nested(520, "1")) + "]")},
        {"too deep and broken", page("[" + transaction("1", ",\"deep\":" + nested(520, "1")).substr(0, 400) + "]")},
        {"invalid UTF-8", page("[" + transaction("\xC3(") + "]")},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        const auto expected = OVJSON::jsonWithJSONData(fnd::Data::fromString(text));
        ASSERT_FALSE(expected.ok());
        // The same reply parses twice, so the second run also shows that a failed parse leaves
        // nothing behind that changes the next error.
        auto reply = std::make_shared<Reply>();
        for (const bool logged : {true, false}) {
            const auto parsed = reply->parseJSONData(fnd::Data::fromString(text), logged);
            ASSERT_FALSE(parsed.ok());
            EXPECT_EQ(errorText(parsed.error()), errorText(expected.error()));
        }
    }
}

TEST(SaltedgeTransactionsPageTest, RecordsAreTakenOnlyByTheObjectTheyWereParsedWith) {
    const std::string first = page("[" + transaction("1") + "]");
    const std::string second = page("[" + transaction("2") + "," + transaction("3") + "]");
    auto reply = std::make_shared<Reply>();
    // After this call the reply holds the record "1" and waits for the object that the parse
    // answered, which the test drops here.
    ASSERT_TRUE(reply->parseJSONData(fnd::Data::fromString(first), false).ok());
    // Another object (say, one a test made) is read as a whole, without the parsed records.
    reply->initWithJSON(OVJSON::jsonWithJSONString(second).value());
    ASSERT_TRUE(reply->transactionsListProviderResponse());
    const auto& list = reply->transactionsListProviderResponse()->transactionsList;
    // Records "2" and "3" come from the new object. Had the held record been used, the list would
    // have one element with the id "1".
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->id(), "2");

    // A failure in between drops what was parsed.
    auto failed = std::make_shared<Reply>();
    ASSERT_TRUE(failed->parseJSONData(fnd::Data::fromString(first), false).ok());
    // The parse had succeeded, yet the reply must not show its transaction once it is told of an
    // error.
    failed->initWithError(fnd::Error("d", 1, {}));
    EXPECT_FALSE(failed->transactionsListProviderResponse());
}

}  // namespace
}  // namespace orv
