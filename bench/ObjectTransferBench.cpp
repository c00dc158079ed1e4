// Moving a 64 MiB object through the cloud clients: an upload with aws::S3TransferUtility and a
// download through a presigned GET with fnd::URLSession, against curl PUT and GET of the same
// bytes with the same headers (the same credentials, customer key and presigned URL) to the same
// orvane-cloud, in the same run. "ratio" is the clients' time over curl's (the goal is 1.5 or
// less); "put_ratio" and "get_ratio" are the two directions'.

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "bench/BenchMain.h"
#include "bench/BenchObjectTransfers.h"
#include "platform/aws/S3TransferUtility.h"
#include "platform/aws/testing/AwsTestSupport.h"
#include "platform/foundation/URLSession.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace {

constexpr size_t kObjectBytes = 64u << 20;
constexpr const char* kTransferKey = "MDEyMzQ1Njc4OWFiY2RlZjAxMjM0NTY3ODlBQkNERUY=";
constexpr const char* kTransferKeyMD5 = "V5euSAsQOO0sIBHETfEa4w==";

std::string shellQuoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs a curl command line; the seconds it took, or a negative number when it failed.
double timedCurl(const std::string& arguments) {
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(("curl -sS --fail -o /dev/null " + arguments).c_str());
    const double seconds = secondsSince(start);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

void BM_ObjectTransferVersusCurl(benchmark::State& state) {
    fnd::testing::CloudServerProcess cloud;
    if (cloud.url().empty()) {
        state.SkipWithError(("orvane-cloud did not start: " + cloud.startError()).c_str());
        return;
    }
    fnd::testing::TemporaryFolder folder;
    auto provider = aws::testing::providerFor(cloud);
    const auto credentials = aws::testing::credentialsOf(*provider);
    if (!credentials.credentials) {
        state.SkipWithError("no credentials");
        return;
    }
    const aws::Credentials& c = *credentials.credentials;
    const std::string bucket = cloud.clientConfig("AWS_S3_BUCKET");
    const std::string prefix = provider->identityId() + "/";
    auto utility =
        std::make_shared<aws::S3TransferUtility>(std::make_shared<aws::ServiceConfiguration>(
            aws::RegionType::Local1, aws::testing::endpointOf(cloud), provider));

    std::string bytes(kObjectBytes, '\0');
    std::mt19937_64 random(7);
    for (size_t i = 0; i + 8 <= bytes.size(); i += 8) {
        const uint64_t word = random();
        std::memcpy(&bytes[i], &word, 8);
    }
    const auto file = folder.path() / "object.bin";
    std::ofstream(file, std::ios::binary) << bytes;
    const fnd::Data data = fnd::Data::fromString(bytes);

    const std::string sseHeaders =
        " -H 'x-amz-server-side-encryption-customer-algorithm: AES256'"
        " -H " +
        shellQuoted(std::string("x-amz-server-side-encryption-customer-key: ") + kTransferKey) +
        " -H " +
        shellQuoted(std::string("x-amz-server-side-encryption-customer-key-MD5: ") +
                    kTransferKeyMD5);
    const std::string curlBase = "--cacert " + shellQuoted(cloud.caFile()) + sseHeaders;

    fnd::URLSessionConfiguration configuration;
    configuration.trustedCertificatesFile = cloud.caFile();
    auto session = fnd::URLSession::sessionWithConfiguration(configuration);

    double oursPut = 0, oursGet = 0, curlPut = 0, curlGet = 0;
    for (auto _ : state) {
        const double before = oursPut + oursGet;
        // The clients: upload, then a presigned download into the session's file.
        auto start = std::chrono::steady_clock::now();
        if (!orv::bench::uploadWithTransferUtility(*utility, data, bucket, prefix + "ours.bin",
                                                   kTransferKey, kTransferKeyMD5)) {
            state.SkipWithError("the client's upload failed");
            return;
        }
        oursPut += secondsSince(start);

        const auto url = orv::bench::presignedGetURL(*utility, bucket, prefix + "ours.bin", 600);
        if (!url) {
            state.SkipWithError("no presigned URL");
            return;
        }
        start = std::chrono::steady_clock::now();
        if (orv::bench::downloadWithSession(*session, *url, kTransferKey, kTransferKeyMD5) !=
            kObjectBytes) {
            state.SkipWithError("the client's download failed");
            return;
        }
        oursGet += secondsSince(start);

        // curl: the same bytes and headers, signed with the same credentials, and a GET of the
        // same presigned URL.
        const double put =
            timedCurl(curlBase + " --aws-sigv4 'aws:amz:local-1:s3' --user " +
                      shellQuoted(c.accessKey + ":" + c.secretKey) + " -H " +
                      shellQuoted("x-amz-security-token: " + c.sessionKey) +
                      " -H 'Content-Type: application/octet-stream' -X PUT --data-binary @" +
                      shellQuoted(file.string()) + " " +
                      shellQuoted(utility->objectURL(bucket, prefix + "curl.bin")));
        const double get = timedCurl(curlBase + " " + shellQuoted(*url));
        if (put < 0 || get < 0) {
            state.SkipWithError("curl failed");
            return;
        }
        curlPut += put;
        curlGet += get;
        state.SetIterationTime(oursPut + oursGet - before);
    }
    state.counters["put_ratio"] = curlPut > 0 ? oursPut / curlPut : 0;
    state.counters["get_ratio"] = curlGet > 0 ? oursGet / curlGet : 0;
    state.counters["ratio"] = curlPut + curlGet > 0 ? (oursPut + oursGet) / (curlPut + curlGet) : 0;
    state.counters["ours_s"] = (oursPut + oursGet) / state.iterations();
    state.counters["curl_s"] = (curlPut + curlGet) / state.iterations();
}
BENCHMARK(BM_ObjectTransferVersusCurl)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

ORVANE_BENCH_MAIN(object_transfer_bench) {
    return orv::bench::runBenchmarks(argc, argv);
}
