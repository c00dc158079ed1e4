// The cloud channel's encrypted file store moving 64 MiB: OVCFileRemoteStore's upload (the file
// read into memory, then the transfer client's PUT with the key and metadata headers) and its
// download (a GET of a presigned address with the key, the file moved out of the session's
// hands), against the same transfers made with aws::S3TransferUtility and fnd::URLSession
// directly (the same file read, credentials, key and address) to the same running orvane-cloud,
// the two taking turns, three iterations. "ratio" is the store's time over the direct one's (the
// goal is 1.2 or less); "put_ratio" and "get_ratio" are the two directions'.

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "app/domain/sync/cloud/api/CloudAccountSession.h"
#include "app/domain/sync/cloud/api/OVCFileRemoteStore.h"
#include "app/domain/sync/cloud/api/OVOrvaneCloudService.h"
#include "app/domain/sync/cloud/api/OVSyncAPIEncryptedDownloadURL.h"
#include "app/domain/sync/cloud/api/OVSyncAPIEncryptionKey.h"
#include "app/domain/sync/cloud/api/testing/CloudApiTesting.h"
#include "bench/BenchMain.h"
#include "bench/BenchObjectTransfers.h"
#include "platform/aws/S3TransferUtility.h"
#include "platform/aws/testing/AwsTestSupport.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/URLSession.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace {

constexpr size_t kStoreBenchBytes = 64u << 20;
constexpr const char* kStoreBenchKey = "MDEyMzQ1Njc4OWFiY2RlZjAxMjM0NTY3ODlBQkNERUY=";
constexpr const char* kStoreBenchKeyMD5 = "V5euSAsQOO0sIBHETfEa4w==";

double storeBenchSeconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_FileStoreVersusDirectClients(benchmark::State& state) {
    fnd::testing::CloudServerProcess cloud;
    fnd::testing::TemporaryFolder folder;
    auto provider = orv::bench::startCloudFileStore(state, cloud, folder.path());
    if (!provider) return;
    const std::string bucket = cloud.clientConfig("AWS_S3_BUCKET");
    const std::string prefix = provider->identityId() + "/";
    const auto utility =
        aws::S3TransferUtility::S3TransferUtilityForKey(orv::OVOrvaneCloudService::kRegistryKey);

    std::string bytes(kStoreBenchBytes, '\0');
    std::mt19937_64 random(11);
    for (size_t i = 0; i + 8 <= bytes.size(); i += 8) {
        const uint64_t word = random();
        std::memcpy(&bytes[i], &word, 8);
    }
    const auto file = folder.path() / "Profile 20260101000000.back";
    std::ofstream(file, std::ios::binary) << bytes;
    bytes.clear();
    const orv::OVSyncAPIEncryptionKey key("K-1", kStoreBenchKey, kStoreBenchKeyMD5);
    fnd::URLSessionConfiguration configuration;
    configuration.trustedCertificatesFile = cloud.caFile();
    const auto session = fnd::URLSession::sessionWithConfiguration(configuration);
    double storePut = 0, storeGet = 0, directPut = 0, directGet = 0;
    for (auto _ : state) {
        const double before = storePut + storeGet;
        // Through the store.
        auto start = std::chrono::steady_clock::now();
        std::optional<fnd::Error> error;
        const auto uid = orv::OVCFileRemoteStore::uploadFileAtURL(file, key, nullptr, &error);
        if (!uid) {
            state.SkipWithError("the store's upload failed");
            return;
        }
        storePut += storeBenchSeconds(start);
        const auto storeURL = orv::bench::presignedGetURL(*utility, bucket, prefix + *uid, 600);
        start = std::chrono::steady_clock::now();
        const auto fetched = orv::OVCFileRemoteStore::downloadFileFromEncryptedDownloadURL(
            orv::OVSyncAPIEncryptedDownloadURL(storeURL, kStoreBenchKey, kStoreBenchKeyMD5), nullptr,
            &error);
        std::error_code sizeError;
        if (!fetched || std::filesystem::file_size(*fetched, sizeError) != kStoreBenchBytes) {
            state.SkipWithError("the store's download failed");
            return;
        }
        storeGet += storeBenchSeconds(start);
        std::filesystem::remove(*fetched, sizeError);

        // The same through the clients themselves: the file read, the PUT, the GET.
        start = std::chrono::steady_clock::now();
        const auto contents = fnd::FileManager::defaultManager().contentsOfFile(file);
        if (!contents || !orv::bench::uploadWithTransferUtility(*utility, *contents, bucket,
                                                                prefix + "direct.bin",
                                                                kStoreBenchKey, kStoreBenchKeyMD5)) {
            state.SkipWithError("the direct upload failed");
            return;
        }
        directPut += storeBenchSeconds(start);
        const auto directURL = orv::bench::presignedGetURL(*utility, bucket, prefix + "direct.bin", 600);
        start = std::chrono::steady_clock::now();
        if (!directURL || orv::bench::downloadWithSession(*session, *directURL, kStoreBenchKey,
                                                          kStoreBenchKeyMD5) != kStoreBenchBytes) {
            state.SkipWithError("the direct download failed");
            return;
        }
        directGet += storeBenchSeconds(start);
        state.SetIterationTime(storePut + storeGet - before);
    }
    state.counters["put_ratio"] = directPut > 0 ? storePut / directPut : 0;
    state.counters["get_ratio"] = directGet > 0 ? storeGet / directGet : 0;
    state.counters["ratio"] =
        directPut + directGet > 0 ? (storePut + storeGet) / (directPut + directGet) : 0;
    state.counters["store_s"] = (storePut + storeGet) / state.iterations();
    state.counters["direct_s"] = (directPut + directGet) / state.iterations();
    orv::bench::forgetCloudFileStore();
}
BENCHMARK(BM_FileStoreVersusDirectClients)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

ORVANE_BENCH_MAIN(file_store_bench) {
    return orv::bench::runBenchmarks(argc, argv);
}
