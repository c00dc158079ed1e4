/*
 * Runs the configuration import against real files in a sandboxed data folder and reads the
 * results back from the settings, the copied authority file and the account store. One test covers
 * a complete file, one a table of unusable files that must leave no trace, and one the account
 * sign-in. The fixture writes the input files into a temporary folder separate from the data
 * folder, so a test can delete an input and see what the import kept.
 */
#include "app/shell/app/launch/CloudServicesConfig.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UbiquitousKeyValueStore.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

// The import looks only for the BEGIN line, so the body need not be a real certificate.
constexpr const char* kAuthority =
    "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";

// Gives each test a sandbox and standard settings made anew. The helpers write an input file, read
// a file back whole, and build a complete configuration around a given authority path.
class CloudServicesConfigTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        // The standard settings are one object for the process; dropping it after the sandbox is
        // set up keeps values from an earlier test out of this one.
        OVUserDefaults::resetStandardUserDefaults();
    }
    std::filesystem::path write(const std::string& name, const std::string& text) {
        const auto path = folder_.path() / name;
        // The temporary stream is closed at the end of this statement, so the text is in the file
        // before the path is returned. An existing file of that name is replaced, which lets the
        // table of cases reuse "client.json".
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    static std::string read(const std::filesystem::path& path) {
        // A file that cannot be opened reads as an empty text, so comparing with the expected
        // contents fails instead of throwing.
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    // The path is spliced into the JSON unescaped, so it must hold no quotes or backslashes. The
    // text must begin with its opening brace, because the account test inserts a member right
    // after it.
    std::string config(const std::string& caFile) {
        return R"({"AWS_REGION": "local-1", "AWS_IDENTITY_POOL_ID": "local-1:pool",
                   "AWS_ENDPOINT_URL": "https://127.0.0.1:4443/api",
                   "CLOUD_SERVICES_URL": "https://127.0.0.1:4443",
                   "CLOUD_SERVICES_CA_FILE": ")" + caFile + R"(",
                   "CLOUD_SERVICES_TEST_LOGINS": "",
                   "ConsentLogBaseURL": "https://127.0.0.1:4443/api/v1",
                   "PLAID_REDIRECT_URI": "https://127.0.0.1:4443/connect/plaid/"})";
    }

    fnd::testing::TemporaryFolder folder_;
};

TEST_F(CloudServicesConfigTest, StoresTheKeysAndKeepsACopyOfTheAuthority) {
    const auto authority = write("ca.pem", kAuthority);
    const auto file = write("client.json", config(authority.string()));
    ASSERT_EQ(CloudServicesConfig::apply(file, OVUserDefaults::standardUserDefaults()), "");

    const auto copy = fnd::Sandbox::applicationSupport() / "CloudServicesCA.pem";
    EXPECT_EQ(read(copy), kAuthority);
    std::filesystem::remove(authority);  // the server's folder may go away
    OVUserDefaults::resetStandardUserDefaults();  // as at the next start
    auto& settings = OVUserDefaults::standardUserDefaults();
    EXPECT_EQ(settings.stringForKey("CLOUD_SERVICES_URL"), "https://127.0.0.1:4443");
    // The setting names the copy, not the path given in the file, so it still holds after the
    // original is removed.
    EXPECT_EQ(settings.stringForKey("CLOUD_SERVICES_CA_FILE"), copy.string());
    EXPECT_EQ(settings.stringForKey("AWS_IDENTITY_POOL_ID"), "local-1:pool");
    // An empty text is stored as a value of its own; a key that was never stored would give
    // nullopt.
    EXPECT_EQ(settings.stringForKey("CLOUD_SERVICES_TEST_LOGINS"), "");
    EXPECT_EQ(settings.stringForKey("ConsentLogBaseURL"), "https://127.0.0.1:4443/api/v1");
    // The Link page's OAuth redirect address, which the link-token requests send.
    EXPECT_EQ(settings.stringForKey("PLAID_REDIRECT_URI"), "https://127.0.0.1:4443/connect/plaid/");
}

TEST_F(CloudServicesConfigTest, RefusesFilesItCannotUseAndStoresNothing) {
    const auto authority = write("ca.pem", kAuthority);
    // Apart from the first two, the cases are well-formed objects refused for what they hold. The
    // account cases keep a good address so that the account alone is at fault; the last turns this
    // round, with a complete account and an http address, to show that the account is not stored
    // ahead of the address check.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"not JSON", "{"},
        {"not an object", "[]"},
        {"a number for a text", R"({"CLOUD_SERVICES_URL": "https://h:1", "AWS_REGION": 1})"},
        {"a key that is no setting", R"({"CLOUD_SERVICES_URL": "https://h:1", "x y": ""})"},
        {"a key starting with a digit", R"({"CLOUD_SERVICES_URL": "https://h:1", "1URL": ""})"},
        {"no address", R"({"AWS_REGION": "local-1"})"},
        {"an address without TLS", R"({"CLOUD_SERVICES_URL": "http://127.0.0.1:80"})"},
        {"a missing authority", config((folder_.path() / "none.pem").string())},
        {"an authority that is no certificate", config(write("bad.pem", "text").string())},
        {"an account as a text",
         R"({"CLOUD_SERVICES_URL": "https://h:1", "ICLOUD_ACCOUNT": "_a"})"},
        {"an account without its token",
         R"({"CLOUD_SERVICES_URL": "https://h:1", "ICLOUD_ACCOUNT": {"AccountIdentifier": "_a"}})"},
        {"an account with an empty identifier",
         R"({"CLOUD_SERVICES_URL": "https://h:1",
             "ICLOUD_ACCOUNT": {"AccountIdentifier": "", "WebAuthToken": "t"}})"},
        {"an account beside a bad address",
         R"({"CLOUD_SERVICES_URL": "http://h:1",
             "ICLOUD_ACCOUNT": {"AccountIdentifier": "_a", "WebAuthToken": "t"}})"},
    };
    // All cases share the same settings and data folder, so the checks after the loop cover every
    // case together: a single one that stored something would show there.
    for (const auto& c : cases) {
        const std::string error = CloudServicesConfig::apply(
            write("client.json", c.text), OVUserDefaults::standardUserDefaults());
        EXPECT_NE(error, "") << c.what;
    }
    EXPECT_EQ(OVUserDefaults::standardUserDefaults().stringForKey("CLOUD_SERVICES_URL"),
              std::nullopt);
    // Several cases carry a region, one of them with no other key, so this shows that valid keys
    // are not stored when the file as a whole is refused.
    EXPECT_EQ(OVUserDefaults::standardUserDefaults().stringForKey("AWS_REGION"), std::nullopt);
    EXPECT_NE(CloudServicesConfig::apply(folder_.path() / "absent.json",
                                         OVUserDefaults::standardUserDefaults()),
              "");
    // Even the cases that name an authority leave no copy, since its contents are checked before
    // the copy is written.
    EXPECT_FALSE(std::filesystem::exists(fnd::Sandbox::applicationSupport() /
                                         "CloudServicesCA.pem"));
    EXPECT_FALSE(fnd::UbiquitousKeyValueStore::configurationOfDataFolder(fnd::Sandbox::root()));
}

TEST_F(CloudServicesConfigTest, SignsTheDataFolderInToTheAccountKeepingTheTokenSealed) {
    // An account file that already exists, with another identifier and a storage folder: the
    // sign-in must replace the first and keep the second.
    const auto plist = fnd::Sandbox::library() / "Preferences" / "iCloudAccount.plist";
    std::filesystem::create_directories(plist.parent_path());
    ASSERT_TRUE(fnd::PropertyList::writeFile(
                    fnd::Value::dictionary({{"AccountIdentifier", "ann@example.com"},
                                            {"StorageFolder", "/shared/icloud"}}),
                    plist)
                    .ok());
    const auto authority = write("ca.pem", kAuthority);
    std::string text = config(authority.string());
    // Position 1 is just after the opening brace, and the trailing comma joins the new member to
    // the first key of the configuration.
    text.insert(1, R"("ICLOUD_ACCOUNT": {"AccountIdentifier": "_4f1c", "WebAuthToken": "wat-93b1e7"},)");
    ASSERT_EQ(CloudServicesConfig::apply(write("client.json", text),
                                         OVUserDefaults::standardUserDefaults()),
              "");

    const auto configuration =
        fnd::UbiquitousKeyValueStore::configurationOfDataFolder(fnd::Sandbox::root());
    ASSERT_TRUE(configuration);
    EXPECT_EQ(configuration->accountIdentifier, "_4f1c");
    EXPECT_EQ(configuration->webAuthToken, "wat-93b1e7");
    EXPECT_EQ(configuration->storageFolder, "/shared/icloud");
    // Searches the raw bytes of the account file, because the configuration read back above holds
    // the token already opened and cannot show how it is kept.
    EXPECT_EQ(read(plist).find("wat-93b1e7"), std::string::npos) << "the token in the clear";
    // The account goes to its own store and must not turn up among the ordinary settings as well.
    EXPECT_EQ(OVUserDefaults::standardUserDefaults().stringForKey("ICLOUD_ACCOUNT"),
              std::nullopt);
}

}  // namespace
}  // namespace orv
