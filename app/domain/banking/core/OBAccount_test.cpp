/*
 * Checks the online account object by itself, without a ledger database: its factory, archive,
 * JSON form, type texts, displayed name, update permissions and equality. Most tests start from
 * one full set of values, change the field in question and build a new account from the result, so
 * a failure points to that field. Some of them set process-wide state, namely the registered hook,
 * the interface language and the shared cloud session. The session is cleared again by the test
 * that sets it.
 */
#include "app/domain/banking/core/OBAccount.h"

#include <gtest/gtest.h>

#include "app/core/model/archive/AnyCoder.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/domain/banking/core/testing/OnlineAccountTestValues.h"
#include "app/domain/sync/cloud/api/CloudAccountSession.h"

namespace orv {
namespace {

using Account = banking::OBAccount;
using testing::expectStoredFieldsEqual;
using testing::fullValues;

// The pointer to member lets one loop blank each required text in turn. Every round starts from a
// fresh full copy, so the refusal can only come from the one field that is empty.
TEST(OBAccount, TheStoredFormFactoryNeedsTheFiveIdentifyingTexts) {
    using Field = std::string OBAccountValues::*;
    EXPECT_TRUE(Account::accountWithValues(fullValues()));
    for (Field field : {&OBAccountValues::identifier, &OBAccountValues::name,
                        &OBAccountValues::type, &OBAccountValues::bankName,
                        &OBAccountValues::bankCode}) {
        OBAccountValues values = fullValues();
        values.*field = "";
        EXPECT_FALSE(Account::accountWithValues(values));
    }
    // The others may be empty.
    OBAccountValues least;
    // One-letter texts are enough, as the factory asks only that the five are not empty.
    least.identifier = "i";
    least.name = "n";
    least.type = "t";
    least.bankName = "b";
    least.bankCode = "c";
    const auto account = Account::accountWithValues(least);
    ASSERT_TRUE(account);
    // An empty optional text in the values becomes an absent one in the account, not an empty
    // string.
    EXPECT_EQ(account->accountName(), std::nullopt);
    EXPECT_EQ(account->accountOwnerUserId(), std::nullopt);
    expectStoredFieldsEqual(*account, least);
}

TEST(OBAccount, TheRegisteredHookMakesAccountsTheLedgerReads) {
    Account::registerClass();
    const auto hooks = OnlineBankingHooks::shared();
    ASSERT_TRUE(hooks);
    const auto made = hooks->accountWithValues(fullValues());
    // `orv::OBAccount` and `fnd::Object` are separate bases of the class, so it takes a dynamic
    // cast to get from the object to the interface the ledger reads.
    const auto* account = dynamic_cast<const orv::OBAccount*>(made.get());
    ASSERT_NE(account, nullptr);
    expectStoredFieldsEqual(*account, fullValues());
    OBAccountValues empty = fullValues();
    // The hook must refuse incomplete values just as the factory does.
    empty.bankCode.clear();
    EXPECT_FALSE(hooks->accountWithValues(empty));
}

// Runs once with everything set and once with the dates, optional texts, one flag and one sum
// cleared, so that absent values are shown to come back absent. The class has to be registered
// before the archive can be read.
TEST(OBAccount, TheArchiveKeepsEveryStoredField) {
    Account::registerClass();
    for (const bool withOptional : {true, false}) {
        SCOPED_TRACE(withOptional);
        OBAccountValues values = fullValues();
        if (!withOptional) {
            values.createdDate.reset();
            values.loadDate.reset();
            values.accountName.clear();
            values.customerHash.clear();
            values.loginId.clear();
            values.accountOwnerUserId.clear();
            values.needEnterCode = false;
            values.loadedSum = 0;
        }
        auto account = Account::accountWithValues(values);
        // The container is no part of the stored values compared by the helper, so it is set here
        // and checked separately below.
        account->setContainer(withOptional ? std::optional<std::string>("box") : std::nullopt);
        // Not stored.
        account->setBalance(99);
        account->setCurrencyCode(std::string("EUR"));
        const auto data = AnyCoder::archivedDataWithRootObject(fnd::ArchiveValue(account));
        ASSERT_TRUE(data.ok());
        const auto read = AnyCoder::unarchiveObjectWithData(*data);
        ASSERT_TRUE(read.ok());
        const auto back = read->objectAs<Account>();
        ASSERT_TRUE(back);
        expectStoredFieldsEqual(*back, values);
        EXPECT_EQ(back->container(), account->container());
        // The 99 set above is left out of the archive, so the new object still has its initial 0.
        EXPECT_EQ(back->balance(), 0);
        EXPECT_EQ(back->currencyCode(), std::nullopt);
        // Equality looks at neither balance nor currency, so the copy is equal although both
        // differ.
        EXPECT_TRUE(back->isEqualTo(*account));
    }
}

// Pins the key names and the encoding of each kind of value, since JSON already written has to
// stay readable: dates are plain numbers, so 1700000000 stays that number, and flags are 1 or 0.
TEST(OBAccount, TheJsonFormKeepsItsKeysAndEncodings) {
    auto account = Account::accountWithValues(fullValues());
    account->setContainer(std::string("box"));
    const fnd::Value json = account->jsonObject();
    EXPECT_EQ(json["identifier"], fnd::Value("acc-1"));
    // The nested bank has exactly these three keys, the short form made by `OBBank::jsonObject`.
    EXPECT_EQ(json["bank"], fnd::Value::dictionary({{"name", "Harbour Bank"},
                                                    {"bankCode", "harbour_xf"},
                                                    {"source", 1}}));
    EXPECT_EQ(json["createdDate"], fnd::Value(1700000000.0));
    EXPECT_EQ(json["needEnterCode"], fnd::Value(1));
    EXPECT_EQ(json["accountOwnerUserId"], fnd::Value("user-7"));
    EXPECT_EQ(json["container"], fnd::Value("box"));
    // A value that is not stored has no key at all, rather than a null under its key.
    EXPECT_EQ(json.find("balance"), nullptr);
    EXPECT_EQ(json.find("currencyCode"), nullptr);
    // The exact count shows up a key added or dropped by accident; the nested bank counts as one.
    EXPECT_EQ(json.count(), 17u);

    const auto back = Account::objectWithJSONObject(json);
    ASSERT_TRUE(back);
    expectStoredFieldsEqual(*back, fullValues());
    EXPECT_EQ(back->container(), "box");

    // Any non-zero number is a true flag; a zero date is no date.
    fnd::Value odd = json;
    // A negative number is true as well, and 0.5 must not be cut down to 0 before the test for
    // zero.
    odd["isFinished"] = fnd::Value(-3);
    odd["isCalculated"] = fnd::Value(0.5);
    odd["showRunningBalance"] = fnd::Value(0);
    odd["loadDate"] = fnd::Value(0);
    // Text where a number is expected costs only this date; the rest of the object is still read.
    odd["createdDate"] = fnd::Value("yesterday");
    const auto oddBack = Account::objectWithJSONObject(odd);
    EXPECT_TRUE(oddBack->isFinished());
    EXPECT_TRUE(oddBack->isCalculated());
    EXPECT_FALSE(oddBack->showRunningBalance());
    EXPECT_EQ(oddBack->loadDate(), std::nullopt);
    EXPECT_EQ(oddBack->createdDate(), std::nullopt);
}

TEST(OBAccount, TypesGiveTheBalanceTypeNameAndText) {
    // The expected texts are English, so the language is fixed before the first lookup.
    InterfaceLanguage::setLanguage("en");
    const struct {
        const char* type;
        OBBankSource source;
        int32_t balanceType;
        const char* key;
        const char* text;
    } rows[] = {
        {"account", 1, 0, "AccountCellTitle", "Account"},
        {"Account", 1, 0, "AccountCellTitle", "Account"},
        {"credit_card", 1, 1, "BalanceTypeCreditCard", "Credit card"},
        {"credit", 1, 1, "OBAccountTypeCredit", "Credit account"},
        {"savings", 2, 0, "OBAccountTypeSavings", "Savings account"},
        {"debit_card", 1, 0, "OBAccountTypeDebit_card", "Debit card"},
        {"credit", 3, 1, "OBAccountTypeCredit", "Credit account"},
        {"credit_card", 3, 0, "BalanceTypeCreditCard", "Credit card"},
        {"depository", 3, 0, "OBAccountTypeDepository", "Deposit account"},
        // No text: the raw type.
        {"pension", 1, 0, "OBAccountTypePension", "pension"},
    };
    // The source matters for the balance type but not for the key: "credit_card" gives 1 from
    // source 1 and 0 from source 3, which is Plaid, with the same key both times. Only the first
    // letter is raised, so "debit_card" ends as "Debit_card".
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.type << " of " << row.source);
        OBAccountValues values = fullValues();
        values.type = row.type;
        values.source = static_cast<int32_t>(row.source);
        const auto account = Account::accountWithValues(values);
        EXPECT_EQ(account->balanceType(), row.balanceType);
        EXPECT_EQ(Account::localizedTypeKey(row.type), row.key);
        EXPECT_EQ(account->localizedType(), row.text);
    }
    // A type without a text would come back as its raw name, so any result that differs from the
    // type proves that the table has an entry for it.
    for (const auto& type : Account::supportedAccounts()) {
        const std::string key = Account::localizedTypeKey(type);
        OBAccountValues values = fullValues();
        values.type = type;
        EXPECT_NE(Account::accountWithValues(values)->localizedType(), type) << key;
    }
}

// In the second row the empty account name is stored as absent, so the name "Everyday" is shown.
// In the third the account name is there, but a Plaid account passes over it.
TEST(OBAccount, DisplayedNamePrefersTheAccountNameExceptForPlaid) {
    const struct {
        OBBankSource source;
        const char* accountName;
        const char* shown;
    } rows[] = {{1, "Extra", "Extra"}, {1, "", "Everyday"}, {3, "Official", "Everyday"}};
    for (const auto& row : rows) {
        OBAccountValues values = fullValues();
        values.source = static_cast<int32_t>(row.source);
        values.accountName = row.accountName;
        EXPECT_EQ(Account::accountWithValues(values)->displayedName(), row.shown);
    }
}

// Gives fixed answers about who is signed in. Signing out only runs the completion, at once, and
// the other two calls do nothing.
class FakeSession : public CloudAccountSession {
public:
    FakeSession(bool loggedIn, std::optional<std::string> user)
        : loggedIn_(loggedIn), user_(std::move(user)) {}
    bool isLoggedIn() const override { return loggedIn_; }
    std::optional<std::string> userId() const override { return user_; }
    void localSignOut(std::function<void()> completion) override { completion(); }
    void setSyncManager(const std::weak_ptr<fnd::Object>&) override {}
    void handleUserDeletedError(const fnd::Error&, DeletedUserCompletion) override {}

private:
    bool loggedIn_;
    std::optional<std::string> user_;
};

// Only the fourth row is restricted: "user-8" is signed in and the owner is "user-7". With no
// session, nobody signed in, the same user or no owner, nothing is restricted. The last row shows
// that loading alone also stops an update.
TEST(OBAccount, RestrictionsApplyOnlyToAnotherSignedInMembersAccount) {
    const struct {
        std::shared_ptr<CloudAccountSession> session;
        const char* owner;
        bool loading;
        bool restricted;
        bool canUpdate;
    } rows[] = {
        {nullptr, "user-7", false, false, true},
        {std::make_shared<FakeSession>(false, std::nullopt), "user-7", false, false, true},
        {std::make_shared<FakeSession>(true, "user-7"), "user-7", false, false, true},
        {std::make_shared<FakeSession>(true, "user-8"), "user-7", false, true, false},
        {std::make_shared<FakeSession>(true, "user-8"), "", false, false, true},
        {std::make_shared<FakeSession>(true, "user-7"), "user-7", true, false, false},
    };
    for (const auto& row : rows) {
        // The account asks the shared session when it is queried, so the session is set before the
        // checks of each row.
        CloudAccountSession::setShared(row.session);
        OBAccountValues values = fullValues();
        values.accountOwnerUserId = row.owner;
        const auto account = Account::accountWithValues(values);
        account->setIsLoading(row.loading);
        EXPECT_EQ(account->isRestrictionsApply(), row.restricted);
        EXPECT_EQ(account->canUpdateOnlineTransactions(), row.canUpdate);
        EXPECT_EQ(account->needShowUpdateButton(), row.canUpdate);
        EXPECT_EQ(account->needShowActivityIndicator(), row.loading);
    }
    // Leaves no fake session behind for tests that run later in the same process.
    CloudAccountSession::setShared(nullptr);
}

TEST(OBAccount, EqualityNeedsIdentityFieldsAndTheSameBank) {
    const auto a = Account::accountWithValues(fullValues());
    EXPECT_TRUE(a->isEqualTo(*Account::accountWithValues(fullValues())));
    OBAccountValues otherSource = fullValues();
    otherSource.source = 2;
    // The bank's code and name are the same here; a different source alone makes the accounts
    // unequal.
    EXPECT_FALSE(a->isEqualTo(*Account::accountWithValues(otherSource)));
    auto boxed = Account::accountWithValues(fullValues());
    boxed->setContainer(std::string("box"));
    EXPECT_FALSE(a->isEqualTo(*boxed));
    // Two accounts without an identifier, name or type are not equal, even though all their fields
    // match.
    Account empty;
    EXPECT_FALSE(empty.isEqualTo(Account()));
}

}  // namespace
}  // namespace orv
