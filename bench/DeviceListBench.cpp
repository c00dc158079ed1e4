// The device lists at the sign-in limit, each in the same run as its plain form ("ratio": ours
// over the plain one; the goal is 2 or less for both): the device-limit rows of 1,000 devices
// (the manager's sorted list, then one row a device) against sorting the same names without
// regard to case into a plain vector; and a signed GET "/sync/devices" of a user with 1,000
// devices, in process over a kept-alive connection, against the bare SELECT and JSON writing
// the route needs on the same SQLite store.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/domain/banking/core/OBKeychainManager.h"
#include "app/domain/sync/cloud/engine/OVCDeviceManager.h"
#include "app/domain/sync/cloud/engine/OVCDeviceManagerConfiguration.h"
#include "app/domain/sync/cloud/engine/OVDeviceInfoManager.h"
#include "app/domain/sync/cloud/store/OVCDevice.h"
#include "app/features/account/devices/OVADeviceListViewModel.h"
#include "bench/BenchHttpsConnection.h"
#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "platform/foundation/UnicodeString.h"
#include "server/common/CloudServer.h"
#include "server/identity/IdentityService.h"
#include "server/objects/ObjectService.h"
#include "server/push/PushService.h"
#include "server/store/Digest.h"
#include "server/store/SqlStore.h"
#include "server/sync/SyncService.h"

namespace orv::bench {
namespace {

constexpr int kBenchDevices = 1000;
// The server is set up with this pool and both identity requests name it, so all three places
// share the constant.
constexpr const char* kDeviceBenchPool = "local-1:00000000-0000-4000-8000-0000000000dd";
constexpr const char* kDeviceBenchBucket = "orvane-device-bench";

// Names in mixed case and no order, as a user's devices come.
std::vector<std::string> deviceBenchNames() {
    std::mt19937 random(7);
    std::vector<std::string> names;
    for (int i = 0; i < kBenchDevices; ++i) {
        std::string name = (random() % 2 ? "Pat's " : "pat's ") + std::string(random() % 2 ? "Phone " : "laptop ");
        names.push_back(name + std::to_string(random() % 100000));
    }
    return names;
}

// Compares the manager and the view model with a plain sort of the same 1,000 names. The devices
// and names are made once, before the measurement.
void BM_DeviceLimitRowsVersusSortedNames(benchmark::State& state) {
    OBKeychainManager keychain;
    OVDeviceInfoManager deviceInfo(keychain);
    auto manager = std::make_shared<OVCDeviceManager>(std::make_shared<OVCDeviceManagerConfiguration>(nullptr, nullptr),
                                                      deviceInfo);
    const auto names = deviceBenchNames();
    std::vector<std::shared_ptr<OVCDevice>> devices;
    for (int i = 0; i < kBenchDevices; ++i) {
        devices.push_back(std::make_shared<OVCDevice>("d" + std::to_string(i), names[static_cast<size_t>(i)], "Linux"));
    }
    auto list = std::make_shared<OVADeviceListViewModel>(manager);
    measureRatio(
        state,
        [&] {
            // The list is set anew in each run, so that the manager's work on it is counted and
            // not just the making of the rows. The number of rows is the callback's result.
            manager->setDevices(devices);
            return list->itemViewModelsFromDeviceList(manager->devices()).size();
        },
        [&] {
            // Sorts a fresh copy each time; sorting in place would leave later runs with a list
            // already in order.
            std::vector<std::string> sorted = names;
            // Both names are lowercased in every comparison, with nothing kept between
            // comparisons, and that cost is part of the baseline.
            std::sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
                return fnd::UnicodeString::lowercase(a) < fnd::UnicodeString::lowercase(b);
            });
            return static_cast<double>(sorted.size());
        });
}
BENCHMARK(BM_DeviceLimitRowsVersusSortedNames)->UseManualTime()->Unit(benchmark::kMillisecond);

const std::vector<std::string> kDeviceBenchHeaders = {"Content-Type: application/json", "X-App-Version: 2.4",
                                                      "X-App-Platform: iOS"};

// Runs the server inside this process, gets credentials for a test login, signs in one device and
// writes the others into the store. It then measures the route against a transaction on the same
// store object.
void BM_DevicesRouteVersusBareSelect(benchmark::State& state) {
    using nlohmann::json;
    // Six random bytes give twelve hex digits, so each run has a store of its own and finds no
    // devices from another run.
    const auto folder = std::filesystem::temp_directory_path() /
                        ("orvane-device-bench-" + orvc::hexLower(orvc::randomBytes(6)));
    {
        orvc::ServerOptions options;
        options.dataDir = folder;
        orvc::CloudServer server(options);
        const auto store = orvc::SqlStore::open("", folder);
        orvc::IdentityPoolSettings identitySettings;
        identitySettings.poolId = kDeviceBenchPool;
        // The login "test.orvane-cloud" used below is a test login, which this setting admits.
        identitySettings.allowTestLogins = true;
        orvc::IdentityService identity(*store, server.clock(), identitySettings, folder);
        identity.registerWith(server);
        // The data routes are served with their peers.
        orvc::ObjectService objects(*store, server.clock(), folder, {kDeviceBenchBucket});
        objects.registerWith(server);
        orvc::PushService push(*store, server.clock());
        push.registerWith(server);
        orvc::SyncSettings settings;
        orvc::SyncPeers peers;
        // The peers hold plain pointers to locals of this block. Those are declared before the
        // sync service and so are destroyed after it; keep that order.
        peers.objects = &objects;
        peers.bucket = kDeviceBenchBucket;
        peers.push = &push;
        peers.dataDir = folder;
        orvc::SyncService sync(*store, server.clock(), settings, peers);
        sync.registerWith(server);
        // Started only after every service has registered with the server.
        server.start();
        const std::string url = server.url();
        BenchHttpsConnection connection(server.caFile().string());

        // A test login's credentials and one signed-in device, as a client makes them.
        const json logins = {{"test.orvane-cloud", "bench-devices"}};
        // Getting credentials takes two steps: GetId turns the login into an identity id, and
        // GetCredentialsForIdentity turns that id and the same login into temporary keys. The
        // identity id is also the user_id of the rows inserted below.
        std::string body = json{{"IdentityPoolId", kDeviceBenchPool}, {"Logins", logins}}.dump();
        connection.setHeaders({"Content-Type: application/x-amz-json-1.1", "X-Amz-Target: AWSCognitoIdentityService.GetId"});
        connection.perform(url + "/", &body);
        const std::string userId = json::parse(connection.reply())["IdentityId"];
        body = json{{"IdentityId", userId}, {"Logins", logins}}.dump();
        connection.setHeaders({"Content-Type: application/x-amz-json-1.1",
                               "X-Amz-Target: AWSCognitoIdentityService.GetCredentialsForIdentity"});
        connection.perform(url + "/", &body);
        const json credentials = json::parse(connection.reply())["Credentials"];
        // The session token travels as a header of its own, while the access key and the secret,
        // joined by a colon, go to signWith. The sign-in and the measured requests all use this
        // connection with these settings.
        std::vector<std::string> headers = kDeviceBenchHeaders;
        headers.push_back("x-amz-security-token: " + credentials["SessionToken"].get<std::string>());
        connection.setHeaders(headers);
        connection.signWith(credentials["AccessKeyId"].get<std::string>() + ":" + credentials["SecretKey"].get<std::string>());
        body = json{{"CognitoUserId", "bench-devices"},
                    {"KestrixUserId", "kx"},
                    {"Device", {{"Id", "d0"}, {"Name", "d0"}, {"Type", "Linux"}}}}
                   .dump();
        // This makes device "d0" through the real route. A refusal ends the benchmark, with the
        // first 200 characters of the reply in the error.
        if (connection.perform(url + "/api/sync/signin", &body) != 200) {
            state.SkipWithError(("sign-in refused: " + connection.reply().substr(0, 200)).c_str());
            return;
        }
        // The other devices straight into the store: the sign-in's limit would stop them.
        store->transaction([&](orvc::SqlTransaction& tx) {
            // Starts at 1 because "d0" is signed in already; d1 to d999 bring the user to 1,000
            // devices. One transaction around all the inserts saves a commit for each row.
            for (int i = 1; i < kBenchDevices; ++i) {
                const std::string id = "d" + std::to_string(i);
                // removed is 0 because the baseline's SELECT takes only such rows, and
                // registered_at grows with the number, which gives these rows a clear order.
                tx.exec("INSERT INTO sync_devices (user_id, device_id, name, type, push_token, push_certificate_id, "
                        "locale, language, timezone, removed, registered_at) VALUES ($1, $2, $3, 'Linux', '', '', "
                        "'', '', '', 0, $4)",
                        {userId, id, "Device " + id, static_cast<std::int64_t>(i)});
            }
        });
        // Declared outside the callback so that the count from the last successful reply can be
        // checked after the measurement.
        size_t listed = 0;
        measureRatio(
            state,
            [&] {
                // A reply other than 200 gives 0 devices and leaves listed as it was. Parsing the
                // reply is part of the route's measured time.
                if (connection.perform(url + "/api/sync/devices") != 200) return size_t{0};
                listed = json::parse(connection.reply())["Response"]["Devices"].size();
                return listed;
            },
            [&] {
                std::string text;
                // The bare form of the work: one query in a read-only transaction, then the same
                // Status, Response and Error envelope written as JSON. It has no HTTP, signature
                // check or parsing of the result.
                store->transaction(
                    [&](orvc::SqlTransaction& tx) {
                        json devices = json::array();
                        for (const orvc::SqlRow& row :
                             tx.query("SELECT device_id, name, type FROM sync_devices WHERE user_id = $1 AND "
                                      "removed = 0 ORDER BY registered_at, device_id",
                                      {userId})) {
                            devices.push_back({{"Id", orvc::sqlText(row[0])}, {"Name", orvc::sqlText(row[1])},
                                               {"Type", orvc::sqlText(row[2])}});
                        }
                        text = json{{"Status", 0}, {"Response", {{"Devices", devices}}}, {"Error", nullptr}}.dump();
                    },
                    orvc::SqlStore::Isolation::ReadOnly);
                // Returning the length of the text makes the JSON a used result of the callback.
                return static_cast<double>(text.size());
            });
        // A ratio means little if the route returned a shorter list than the baseline, so any
        // count but 1,000 is reported as an error.
        if (listed != static_cast<size_t>(kBenchDevices)) state.SkipWithError("the route did not list every device");
        // The server is stopped and waited for while the services and the store still exist, since
        // its routes use them. The end of the block then destroys them all before the folder is
        // deleted.
        server.stop();
        server.wait();
    }
    std::error_code ignored;
    // The error_code overload does not throw for a file system error, so a folder that cannot be
    // removed does not spoil a finished measurement.
    std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_DevicesRouteVersusBareSelect)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv::bench

ORVANE_BENCH_MAIN(device_list_bench) { return orv::bench::runBenchmarks(argc, argv); }
