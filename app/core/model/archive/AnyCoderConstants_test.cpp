/*
 * Guards the code tables in two ways: by their shape, with fixed entry counts, well-formed codes
 * and no repeats, and by pinned pairs looked up through AnyCoder. The second way also covers the
 * fallback for names and codes the tables do not list.
 */
#include "app/core/model/archive/AnyCoderConstants.h"

#include <gtest/gtest.h>

#include <set>

#include "app/core/model/archive/AnyCoder.h"

namespace orv {
namespace {

bool isCode(const std::string& code) {
    if (code.size() != 2) {
        return false;
    }
    for (char c : code) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) {
            return false;
        }
    }
    return true;
}

TEST(AnyCoderConstantsTest, TablesHaveOneWellFormedCodePerName) {
    struct Row {
        const char* name;
        const AnyCoderConstants::Table& table;
        size_t size;
    };
    // The sizes are literals so that a lost row shows: one name listed twice among 163 key rows
    // would leave 162 entries. A deliberate addition must raise the number here.
    const Row rows[] = {{"keys", AnyCoderConstants::getShortKeysDictionary(), 163},
                        {"classes", AnyCoderConstants::getShortClassNameDictionary(), 23}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.table.size(), row.size);
        // A fresh set for each table, because the same code may stand in both, as "00" does.
        std::set<std::string> codes;
        for (const auto& [name, code] : row.table) {
            EXPECT_TRUE(isCode(code)) << name << " " << code;
            EXPECT_TRUE(codes.insert(code).second) << "code used twice: " << code;
        }
    }
    const auto& inverse = AnyCoderConstants::getLongClassNameDictionary();
    EXPECT_EQ(inverse.size(), 23u);
    for (const auto& [name, code] : AnyCoderConstants::getShortClassNameDictionary()) {
        // at() throws if a code is absent, which also fails the test.
        EXPECT_EQ(inverse.at(code), name);
    }
}

TEST(AnyCoderConstantsTest, CodesStandAsTheVocabularyGivesThem) {
    // The irregular corners of the table, where a tidy-minded edit would break
    // every stored archive.
    const std::pair<const char*, const char*> keys[] = {
        {"primaryKey", "00"},
        {"transactionType", "0a"},
        {"splitArray", "0z"},
        {"ofxForSync", "10"},
        {"itemId", "2o"},
        {"object", "2t"},
        {"isGeneral", "3r"},
        {"onlineAccount", "3q"},
        {"bankName", "3s"},
        {"obSum", "47"},
        {"obSecondSum", "49"},
        {"transactionId", "50"},
        {"categoryPrimaryKey", "59"},
    };
    for (const auto& [name, code] : keys) {
        EXPECT_EQ(AnyCoder::shortKey(name), code) << name;
    }
    const std::pair<const char*, const char*> classes[] = {
        {"Sync", "00"},        {"TransactionType", "08"}, {"ImageAttachment", "0a"},
        {"UserAccount", "0h"}, {"MessageSync", "0k"},     {"OnlineCategoryMatch", "0n"},
    };
    for (const auto& [name, code] : classes) {
        EXPECT_EQ(AnyCoder::shortClassName(name), code) << name;
        EXPECT_EQ(AnyCoder::classNameFromShort(code), name) << code;
    }
    // Unlisted names and codes stand for themselves.
    EXPECT_EQ(AnyCoder::shortKey("sourceID"), "sourceID");
    // The whole name has to match: OnlineCategoryMatch alone has the code "0n", but with a prefix
    // it is unlisted and passes through unchanged.
    EXPECT_EQ(AnyCoder::shortClassName("Orvane.OnlineCategoryMatch"), "Orvane.OnlineCategoryMatch");
    EXPECT_EQ(AnyCoder::shortClassName("GoalStorageModel"), "GoalStorageModel");
    EXPECT_EQ(AnyCoder::classNameFromShort("0j"), "0j");
    const auto& keyCodes = AnyCoderConstants::getShortKeysDictionary();
    // "48" is the gap between obSum at "47" and obSecondSum at "49"; "4a" would follow "49" in
    // base 36, but the table goes on at "50". The map is keyed by name, so finding a code means
    // scanning its values.
    for (const char* missing : {"48", "4a"}) {
        for (const auto& [name, code] : keyCodes) {
            EXPECT_NE(code, missing) << name;
        }
    }
}

}  // namespace
}  // namespace orv
