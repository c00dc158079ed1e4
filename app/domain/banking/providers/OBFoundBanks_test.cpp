#include "app/domain/banking/providers/OBFoundBanks.h"

#include <gtest/gtest.h>

#include "app/domain/banking/providers/OBBankSearchIndex.h"

namespace orv {
namespace {

using BankPtr = OBFoundBanks::BankPtr;

BankPtr bankOf(const std::string& code) {
    return banking::OBBank::bankWithBankCode(code, "Bank " + code, 1);
}

std::vector<std::string> codesOf(const OBFoundBanks& found) {
    std::vector<std::string> codes;
    for (size_t i = 0; i < found.size(); ++i)
        codes.push_back(found.get(i) ? found.get(i)->bankCode() : "(none)");
    return codes;
}

// Found banks joined from several lists keep their order, leave out empty places only when
// asked, and hand out the lists' own banks.
TEST(OBFoundBanksTest, ListsJoinInOrderAndEmptyPlacesGoOnlyWhenAsked) {
    const auto a = bankOf("a");
    const auto b = bankOf("b");
    const auto c = bankOf("c");
    OBFoundBanks found = OBFoundBanks::holding({a, nullptr, b});
    found.append(OBFoundBanks());
    found.append(OBFoundBanks::holding({c}));
    EXPECT_EQ(codesOf(found), (std::vector<std::string>{"a", "(none)", "b", "c"}));
    found.removeEmpty();
    EXPECT_EQ(codesOf(found), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(found.bank(1), b);
    EXPECT_EQ(found.get(2), c.get());
    const auto list = found.banks();
    EXPECT_EQ(list, (std::vector<BankPtr>{a, b, c}));
    // Into an empty result, and empty onto a full one.
    OBFoundBanks more;
    more.append(found);
    more.append(OBFoundBanks::holding({}));
    EXPECT_EQ(codesOf(more), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(OBFoundBanks().empty());
}

// The places stay good as long as the result (or a copy of it) lives, whoever else lets the
// index go, and the index goes with the last of them.
TEST(OBFoundBanksTest, TheResultKeepsTheListItPointsIntoAlive) {
    auto index = std::make_shared<const OBBankSearchIndex>(
        OBBankSearchIndex::BankList{bankOf("first"), bankOf("second")});
    std::weak_ptr<const OBBankSearchIndex> watch = index;
    OBFoundBanks found;
    found.append(index, index->find(std::string("bank s"), OBBankSearchIndex::PrefixMatches::once));
    index.reset();
    ASSERT_FALSE(watch.expired());
    auto copy = found;
    found = OBFoundBanks();
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(codesOf(copy), std::vector<std::string>{"second"});
    copy = OBFoundBanks();
    EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace orv
