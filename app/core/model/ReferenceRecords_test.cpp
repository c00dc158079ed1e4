#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/core/model/archive/AnyCoderConstants.h"
#include "app/core/model/ClassType.h"
#include "app/core/model/ModelLevel.h"
#include "app/core/model/Payee.h"
#include "app/core/model/TransactionType.h"
#include "app/core/model/User.h"
#include "app/core/model/testing/ModelTestSupport.h"
#include "app/core/storage/DatabaseProvider.h"

namespace orv {
namespace {

// The dictionary archive's code of a key.
std::string shortKey(const std::string& key) {
    return AnyCoderConstants::getShortKeysDictionary().at(key);
}

// A record read back through the dictionary archive and through the keyed archive.
template <typename T>
std::vector<std::shared_ptr<T>> throughBothArchives(const std::shared_ptr<T>& record) {
    return {testing::throughDictionary<T>(record), testing::throughKeyedArchive<T>(record)};
}

// The nine kinds as the rest of the application relies on them: keys peers send, icon names,
// signs and the three questions asked of a kind.
TEST(TransactionTypeTest, TheFixedTableOfKinds) {
    struct Kind {
        int32_t identifier;
        const char* key;
        const char* icon;
        int32_t sign;
        bool income, split, system;
    } kinds[] = {
        {0, "CEAFD00D-D319-4311-B405-A58CC28848D6", "expense", -1, false, true, false},
        {1, "24715B86-D04C-48E5-9D64-97C7281ECDF4", "income", +1, true, true, false},
        {2, "544456D8-7DD7-4ED7-AB13-31FAB5A18E6E", "exchange", 0, false, false, false},
        {3, "18FA1777-6B4C-497D-83FE-8AA32E54D470", "1426", -1, false, true, false},
        {4, "8DB21B3E-43BF-4A4F-9ECC-5345E3C50BAC", "451", +1, true, true, false},
        {5, "09867C96-F234-4B34-8A3B-E907F087D318", "liability_add", +1, true, true, false},
        {6, "34B65126-F1C7-4093-B3A3-704AB4130CFC", "liability_remove", -1, false, true, false},
        {7, "F3A0E5DC-2BED-11DE-A1C2-7DA455D89593", "488", +1, false, false, true},
        {8, "F9EA3B78-2BED-11DE-829A-8CA455D89593", "488", +1, false, false, true},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.identifier);
        EXPECT_EQ(TransactionType::primaryKeyForIndentifier(k.identifier), k.key);
        EXPECT_EQ(TransactionType::identifierForPrimaryKey(k.key), k.identifier);
        EXPECT_EQ(TransactionType::imageNameForIdentifier(k.identifier), k.icon);
        auto type = TransactionType::typeWithIdentifier(k.identifier);
        EXPECT_EQ(type->primaryKey(), k.key);
        EXPECT_EQ(type->imageName(), k.icon);
        EXPECT_EQ(type->resolveIncomeExpense(), k.sign);
        EXPECT_EQ(type->isIncome(), k.income);
        EXPECT_EQ(type->isSplit(), k.split);
        EXPECT_EQ(type->isSystemTransactionType(), k.system);
        EXPECT_EQ(type->name(), TransactionType::nameForIdentifier(k.identifier));
        EXPECT_FALSE(type->name().empty());
        // Every kind has its picture among the application's own.
        EXPECT_TRUE(DatabaseProvider::applicationImageNamed(k.icon));
        EXPECT_TRUE(type->isStandartImage());
    }
}

// Identifiers outside 0..8 and keys outside the table: received data may carry either.
TEST(TransactionTypeTest, OutsideTheTable) {
    for (int64_t identifier : {int64_t(9), int64_t(-1), int64_t(1) << 40}) {
        SCOPED_TRACE(identifier);
        EXPECT_EQ(TransactionType::primaryKeyForIndentifier(identifier), std::nullopt);
        EXPECT_EQ(TransactionType::imageNameForIdentifier(identifier), "");
        EXPECT_EQ(TransactionType::nameForIdentifier(identifier), "");
    }
    for (const char* key : {"", "not a key", "ceafd00d-d319-4311-b405-a58cc28848d6",
                            "24715B86-D04C-48E5-9D64-97C7281ECDF4 "}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(TransactionType::identifierForPrimaryKey(key), 0);
    }
    auto ninth = TransactionType::typeWithIdentifier(9);
    EXPECT_EQ(ninth->imageName(), "");
    EXPECT_NE(ninth->primaryKey(), "");  // its own new key, none of the table's
    EXPECT_EQ(TransactionType::identifierForPrimaryKey(ninth->primaryKey()), 0);
    EXPECT_EQ(ninth->resolveIncomeExpense(), 0);
    EXPECT_FALSE(ninth->isIncome());

    // Names come from the language's texts; a language the application has no texts in
    // names nothing.
    EXPECT_EQ(TransactionType::nameForIdentifier(0, std::string("en")), "Expense");
    EXPECT_EQ(TransactionType::nameForIdentifier(8, std::string("en")), "Balance adjustment");
    EXPECT_EQ(TransactionType::nameForIdentifier(0, std::string("zz")), "");
    EXPECT_EQ(TransactionType::typeWithIdentifier(1)->nameForLanguage("zz"), "");
}

// The dictionary archive keeps a type by its identifier alone and reads back the type of the
// table; the platform archive carries the record.
TEST(TransactionTypeTest, ArchivesKeepTheIdentifier) {
    testing::ScopedModelEnvironment scope;
    auto type = TransactionType::typeWithIdentifier(5);
    type->setName("ignored");
    type->setImageName("changed-icon");

    const fnd::Value::Dictionary dictionary = testing::dictionaryOf(type);
    EXPECT_EQ(dictionary.size(), 3u);  // class, index and identifier only
    EXPECT_EQ(dictionary.at("3"), fnd::Value::integer(5));

    auto read = testing::throughDictionary<TransactionType>(type);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->identifier(), 5);
    EXPECT_EQ(read->primaryKey(), "09867C96-F234-4B34-8A3B-E907F087D318");
    EXPECT_EQ(read->imageName(), "liability_add");
    EXPECT_EQ(read->name(), TransactionType::nameForIdentifier(5));

    auto keyed = testing::throughKeyedArchive<TransactionType>(type);
    ASSERT_TRUE(keyed);
    EXPECT_EQ(keyed->identifier(), 5);
    EXPECT_EQ(keyed->primaryKey(), type->primaryKey());
    EXPECT_EQ(keyed->imageName(), "changed-icon");
}

TEST(UserTest, DisplayName) {
    struct Case {
        std::string name;
        std::optional<std::string> lastName;
        std::string shown;
    } cases[] = {
        {"Ann", "Lee", "Ann Lee"}, {"Ann", "", "Ann"}, {"Ann", std::nullopt, "Ann"},
        {"", "Lee", "Lee"},        {"", "", ""},       {"", std::nullopt, "Owner"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + "|" + c.lastName.value_or("(none)"));
        auto user = User::create();
        user->setName(c.name);
        user->setLastName(c.lastName);
        EXPECT_EQ(user->displayName(), c.shown);
    }
}

TEST(UserTest, KeysAndTheirGuard) {
    testing::ScopedModelEnvironment scope;
    auto user = User::create();
    user->setName("Ann");
    user->setLastName("Lee");
    user->setIsTransferedToOVS(true);

    const fnd::Value::Dictionary dictionary = testing::dictionaryOf(user);
    EXPECT_EQ(dictionary.at(shortKey("lastName")), fnd::Value("Lee"));
    EXPECT_EQ(dictionary.at(shortKey("isTransferedToOVS")), fnd::Value(true));
    for (const auto& read : throughBothArchives(user)) {
        ASSERT_TRUE(read);
        EXPECT_EQ(read->lastName(), "Lee");
        EXPECT_TRUE(read->isTransferedToOVS());
    }

    // No last name: the key is left out and reads back as none.
    user->setLastName(std::nullopt);
    EXPECT_FALSE(testing::dictionaryOf(user).contains(shortKey("lastName")));
    EXPECT_EQ(testing::throughDictionary<User>(user)->lastName(), std::nullopt);

    // The two keys are coded under one guard of the class: a failure in the first skips the
    // second and is not passed on (ModelFields_test shows the guard itself).
    const auto& levels = ModelLevel::levelsOf(user->classInfo());
    ASSERT_FALSE(levels.empty());
    EXPECT_TRUE(levels.back().level->facts().guardsEncoding);
    EXPECT_TRUE(levels.back().level->facts().guardsDecoding);

    const fnd::Value json = user->jsonObject();
    EXPECT_EQ(json["primaryKey"], fnd::Value(user->primaryKey()));
    EXPECT_EQ(json["name"], fnd::Value("Ann"));
    EXPECT_FALSE(json.dictionary()->contains("isTransferedToOVS"));
    auto fromJSON = ModelJSONMapping::objectWithJSONObject<User>(
        fnd::Value::dictionary({{"primaryKey", "U-1"}, {"name", "Bo"}, {"lastName", "Ng"}}));
    ASSERT_TRUE(fromJSON);
    EXPECT_EQ(fromJSON->displayName(), "Bo Ng");
}

// The payee's note is "description" in the archive and in JSON; "isDeleted" is 0 or 1 there.
TEST(PayeeTest, TheNoteIsDescriptionInBothForms) {
    testing::ScopedModelEnvironment scope;
    auto payee = Payee::create();
    payee->setName("Grocer");
    payee->setEmail("shop@example.org");
    payee->setDescriptionPayee("pays on Fridays");
    payee->setIsDeleted(true);

    const fnd::Value::Dictionary dictionary = testing::dictionaryOf(payee);
    EXPECT_EQ(dictionary.at(shortKey("description")), fnd::Value("pays on Fridays"));
    EXPECT_EQ(dictionary.at(shortKey("email")), fnd::Value("shop@example.org"));
    EXPECT_FALSE(dictionary.contains("descriptionPayee"));
    for (const auto& read : throughBothArchives(payee)) {
        ASSERT_TRUE(read);
        EXPECT_EQ(read->descriptionPayee(), "pays on Fridays");
        EXPECT_EQ(read->email(), "shop@example.org");
    }

    const fnd::Value json = payee->jsonObject();
    EXPECT_EQ(json["description"], fnd::Value("pays on Fridays"));
    EXPECT_EQ(json["email"], fnd::Value("shop@example.org"));
    EXPECT_EQ(json["isDeleted"], fnd::Value(1));
    EXPECT_FALSE(json.dictionary()->contains("descriptionPayee"));
    auto fromJSON = ModelJSONMapping::objectWithJSONObject<Payee>(
        fnd::Value::dictionary({{"primaryKey", "P-1"}, {"description", "note"}, {"isDeleted", 0}}));
    ASSERT_TRUE(fromJSON);
    EXPECT_EQ(fromJSON->descriptionPayee(), "note");
    EXPECT_FALSE(fromJSON->isDeleted());

    auto tag = ClassType::create();
    tag->setName("Holiday");
    tag->setIsDeleted(true);
    const fnd::Value tagJSON = tag->jsonObject();
    EXPECT_EQ(tagJSON["name"], fnd::Value("Holiday"));
    EXPECT_EQ(tagJSON["isDeleted"], fnd::Value(1));
}

}  // namespace
}  // namespace orv
