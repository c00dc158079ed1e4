/*
 * Checks how a reply becomes groups, without a server. The replies are made from JSON text or,
 * where a name holds bytes that JSON text would need escaped, straight from values; both ways lead
 * through initWithJSON into the constructor. Each test passes its own profile lookup, so the
 * device's real profile list plays no part. Between them the tests cover grouping and naming, the
 * refusal of unsafe names, and where a group's password comes from.
 */
#include "app/domain/privacy/dsr/OVSDataSubjectRightsData.h"

#include <gtest/gtest.h>

#include <set>

#include "app/core/foundation/files/HashFunctions.h"
#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/core/foundation/mapping/OVJSON.h"
#include "app/core/model/UserAccount.h"
#include "app/domain/privacy/dsr/OVDataSubjectRightsAPIData.h"
#include "app/domain/privacy/dsr/OVSDataSubjectRightsItem.h"
#include "app/domain/privacy/dsr/OVSDataSubjectRightsItemGroup.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

// Used both as profile keys in the replies and as expected folder names, so they must pass the
// constructor's UUID check.
constexpr const char* kHomeKey = "6B29FC40-CA47-1067-B31D-00DD010662DA";
constexpr const char* kWorkKey = "0F8FAD5B-D9CB-469F-A165-70867728950E";
constexpr const char* kTripKey = "7C9E6679-7425-40DE-944B-E07FC1F90AE7";

std::shared_ptr<OVDataSubjectRightsAPIData> copyData(const std::string& json) {
    auto parsed = OVJSON::jsonWithJSONString(json);
    EXPECT_TRUE(parsed) << json;
    auto data = std::make_shared<OVDataSubjectRightsAPIData>();
    data->initWithJSON(*parsed.value());
    return data;
}

// The uid is pasted in unescaped, so it must hold no quote, backslash or control character.
std::string fileJSON(const std::string& uid) {
    return R"({"FileUID": ")" + uid + R"(", "URL": "https://127.0.0.1:1/x", "KeyData": "a2V5", "KeyMD5": "bWQ1"})";
}

class DataSubjectRightsDataTest : public fnd::testing::SandboxTest {};

// The reply mixes six top-level entries: Common, three profile objects, and two UUID keys whose
// values are a text and an array. Among Home's files are two with the same last name, one entry
// that is no object and one that has no URL.
TEST_F(DataSubjectRightsDataTest, EachProfileOfTheReplyIsAGroupRootedAtItsKey) {
    const auto api = copyData(std::string(R"({"Common": {"EncryptedFiles": [)") + fileJSON("u/avatar.png") +
                              R"(]},)" + R"(")" + kHomeKey + R"(": {"Name": "Home", "PasswordHash": "81dc9bdb52d04dc20036dbd8313ed055", "EncryptedFiles": [)" +
                              fileJSON("u/backups/Home.back") + "," + fileJSON("u/ObjectsData/receipt.jpg") + "," +
                              fileJSON("u/Other/receipt.jpg") +
                              R"(, "not an object", {"FileUID": "u/no-address.csv"}]}, ")" + kWorkKey +
                              R"(": {"Name": "Work"}, ")" + kTripKey + R"(": {"Name": "Trip", "EncryptedFiles": []},)" +
                              R"("9D3A5E2B-1C4F-4E6A-8B7D-2F1E0C9B8A76": "a text", "A1B2C3D4-E5F6-4711-8899-AABBCCDDEEFF": [1, 2]})");
    // Shows that the Common file was really parsed, so its absence from the groups below is the
    // constructor's doing and not a misread reply.
    ASSERT_EQ(api->commonFiles().size(), 1u);
    const std::filesystem::path folder = root() / "copy";
    // The lookup finds no profile, which leaves the reply as the only possible source of a
    // password.
    const OVSDataSubjectRightsData data(*api, folder, [](const std::string&) { return nullptr; });

    // Keyed by identifier so that the checks don't depend on the order of the groups.
    std::map<std::string, std::shared_ptr<OVSDataSubjectRightsItemGroup>> byKey;
    for (const auto& group : data.groups()) {
        byKey[group->identifier()] = group;
    }
    // Values that aren't objects vanish without an error, unlike the bad keys and names of the
    // next test.
    ASSERT_EQ(byKey.size(), 3u) << "a group for each profile object, none for Common or the others";
    EXPECT_TRUE(data.errors().empty());
    const auto& home = byKey.at(kHomeKey);
    EXPECT_EQ(home->name(), "Home");
    EXPECT_EQ(home->groupDirectoryURL(), folder / kHomeKey);
    std::vector<std::string> names;
    // The constructor sets the folder on the group alone; the items must report the same one.
    for (const auto& item : home->items()) {
        names.push_back(item->name());
        EXPECT_EQ(item->groupDirectoryURL(), folder / kHomeKey);
        EXPECT_FALSE(item->isDownloaded());
    }
    // The text entry is dropped, the file without a URL is kept, and the second "receipt.jpg" gets
    // its number before the extension.
    EXPECT_EQ(names, (std::vector<std::string>{"Home.back", "receipt.jpg", "receipt (1).jpg", "no-address.csv"}));
    // The reply's password digest decides nothing.
    EXPECT_FALSE(home->isPasswordProtected());
    EXPECT_TRUE(home->validatePassword("anything"));
    // Work has no file list at all. A group without items has nothing left to fetch, so it counts
    // as downloaded.
    EXPECT_TRUE(byKey.at(kWorkKey)->items().empty());
    EXPECT_TRUE(byKey.at(kWorkKey)->isDownloaded());
}

TEST_F(DataSubjectRightsDataTest, NamesThatWouldLeaveTheirFoldersAreLeftOutWithAnErrorEach) {
    // Has to exist before the first constructor call, since the lines counted at the end are
    // logged there.
    testing::LogCapture log;
    const std::string longName(300, 'n');
    // The first two cases fail by their key, the other eight by their file name. "a/../../b" is
    // refused although its last part alone is harmless. The explicit length 9 keeps the bytes
    // after the NUL; without it the text would end as "u/a".
    struct Case {
        std::string key;
        std::string fileUID;
    } cases[] = {
        {"../x", "u/a.csv"},
        {"not-a-uuid", "u/a.csv"},
        {kHomeKey, "a/../../b"},
        {kHomeKey, ".."},
        {kHomeKey, "u/."},
        {kHomeKey, std::string("u/a\0b.csv", 9)},
        {kHomeKey, "u\\..\\..\\b"},
        {kHomeKey, "u/"},
        {kHomeKey, ""},
        {kHomeKey, "u/" + longName},
    };
    for (const auto& c : cases) {
        fnd::Value::Dictionary file{{"FileUID", fnd::Value(c.fileUID)},
                                    {"URL", fnd::Value("https://127.0.0.1:1/x")}};
        // A sound file beside the bad one shows that only the bad one is dropped, not its profile.
        fnd::Value::Dictionary good{{"FileUID", fnd::Value("u/kept.csv")}};
        fnd::Value::Dictionary profile{
            {"Name", fnd::Value("P")},
            {"EncryptedFiles", fnd::Value(fnd::Value::Array{fnd::Value(file), fnd::Value(good)})}};
        auto api = std::make_shared<OVDataSubjectRightsAPIData>();
        api->initWithJSON(OVJSON(fnd::Value::Dictionary{{c.key, fnd::Value(profile)}}));
        // Passing nullptr makes an empty lookup, which the constructor must not call.
        const OVSDataSubjectRightsData data(*api, root() / "copy", nullptr);
        // One error also for a bad key, though that profile lists two files: they are never looked
        // at.
        EXPECT_EQ(data.errors().size(), 1u) << c.key << " " << c.fileUID;
        if (c.key != kHomeKey) {
            EXPECT_TRUE(data.groups().empty()) << c.key;
            continue;
        }
        ASSERT_EQ(data.groups().size(), 1u);
        ASSERT_EQ(data.groups()[0]->items().size(), 1u) << c.fileUID;
        EXPECT_EQ(data.groups()[0]->items()[0]->name(), "kept.csv");
    }
    // Adds one for each captured message with the prefix, so ten cases must give ten lines. The
    // long name is shortened in its line, but the prefix stands before it and still matches.
    size_t lines = 0;
    for (const auto& message : log.messages()) {
        lines += message.find("OVSDataSubjectRightsData: Left out") != std::string::npos;
    }
    EXPECT_EQ(lines, std::size(cases));
}

// Four profiles, four situations: a password set the present way, one stored as a bare MD5 digest,
// a device profile without a password, and a key the device doesn't know. The reply itself carries
// no password data.
TEST_F(DataSubjectRightsDataTest, AGroupIsProtectedByThePasswordOfThisDevicesProfile) {
    auto salted = UserAccount::create();
    ASSERT_TRUE(salted->setPassword("1234"));
    // A profile whose password was set by an older edition keeps an unsalted digest.
    auto older = UserAccount::create();
    older->setPasswordHash(HashFunctions::md5(std::string("secret")));
    auto open = UserAccount::create();
    const std::map<std::string, std::shared_ptr<UserAccount>> device{
        {kHomeKey, salted}, {kWorkKey, older}, {kTripKey, open}};
    const auto api = copyData(std::string("{\"") + kHomeKey + R"(": {"Name": "Home"}, ")" + kWorkKey +
                              R"(": {"Name": "Work"}, ")" + kTripKey +
                              R"(": {"Name": "Trip"}, "3F2504E0-4F89-11D3-9A0C-0305E82C3301": {"Name": "Elsewhere"}})");
    // Capturing by reference is enough, because the constructor calls the lookup while it runs and
    // doesn't keep it.
    const OVSDataSubjectRightsData data(*api, root(), [&](const std::string& key) {
        const auto found = device.find(key);
        return found == device.end() ? nullptr : found->second;
    });
    // For unprotected groups the wrong password is left unused, as no text is refused there.
    struct Case {
        std::string name;
        bool isProtected;
        std::string right;
        // "Secret" against "secret" also shows that letter case counts with the unsalted digest.
        std::string wrong;
    } cases[] = {{"Home", true, "1234", "4321"},
                 {"Work", true, "secret", "Secret"},
                 {"Trip", false, "", ""},
                 {"Elsewhere", false, "", ""}};
    ASSERT_EQ(data.groups().size(), std::size(cases));
    for (const auto& c : cases) {
        // Found by name rather than by position, so the table needn't follow the order of the
        // groups.
        const auto group = std::find_if(data.groups().begin(), data.groups().end(),
                                        [&](const auto& g) { return g->name() == c.name; });
        ASSERT_NE(group, data.groups().end());
        EXPECT_EQ((*group)->isPasswordProtected(), c.isProtected) << c.name;
        EXPECT_TRUE((*group)->validatePassword(c.right)) << c.name;
        if (c.isProtected) {
            EXPECT_FALSE((*group)->validatePassword(c.wrong)) << c.name;
            EXPECT_NE((*group)->debugDescription().find("hasPassword: 1"), std::string::npos);
        } else {
            // Without a password, validation accepts whatever is typed, so a caller need not ask
            // isPasswordProtected first.
            EXPECT_TRUE((*group)->validatePassword("any text")) << c.name;
        }
    }
}

}  // namespace
}  // namespace orv
