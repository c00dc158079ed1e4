// The copy of the user's cloud data: archiving a profile of 100 files (50 MB in all) with
// OVZipArchiver at level 9 against `zip -r -9` on the same files, and fetching the 100 files
// from a running orvane-cloud through the copy's group download (the file store, each with its
// customer key, one at a time) against libcurl GETs of the same addresses with the same key
// headers, each pair in the same run. "ratio" is ours over theirs (goals: 1.5 or less for the
// archive, 2 or less for the download); "peak_mb" is how far the process's peak resident size
// rose above its start while the archiver ran (the goal is below 8).

#include <curl/curl.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "app/core/foundation/mapping/OVJSON.h"
#include "app/domain/privacy/dsr/OVDataSubjectRightsAPIData.h"
#include "app/domain/privacy/dsr/OVSDataSubjectRightsData.h"
#include "app/domain/privacy/dsr/OVSDataSubjectRightsItem.h"
#include "app/domain/privacy/dsr/OVSDataSubjectRightsItemGroup.h"
#include "app/domain/privacy/dsr/OVZipArchiver.h"
#include "app/domain/sync/cloud/api/OVOrvaneCloudService.h"
#include "bench/BenchMain.h"
#include "bench/BenchObjectTransfers.h"
#include "platform/aws/S3TransferUtility.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace {

constexpr int kDataCopyFiles = 100;
// 100 files of 512,000 bytes make 51,200,000 bytes in all.
constexpr size_t kDataCopyFileBytes = 500 * 1024;
// The key and its MD5 belong together. The same pair goes into the uploads, the copy's file
// entries and the curl headers, because S3 returns an object stored under a customer key only to a
// request that brings that key again. Change both constants at once.
constexpr const char* kDataCopyKey = "MDEyMzQ1Njc4OWFiY2RlZjAxMjM0NTY3ODlBQkNERUY=";
constexpr const char* kDataCopyKeyMD5 = "V5euSAsQOO0sIBHETfEa4w==";

// "ratio" of the two totals, and each side's time an iteration under its own name.
void reportDataCopyRatio(benchmark::State& state, double ours, double theirs, const char* theirName) {
    // Takes totals over all iterations, so the ratio weighs long iterations more than short ones.
    // A total of zero on their side gives a ratio of 0 instead of a division by zero.
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
    state.counters["ours_s"] = ours / static_cast<double>(state.iterations());
    state.counters[theirName] = theirs / static_cast<double>(state.iterations());
}

double dataCopySeconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A file of statement-like lines with random numbers in it, so that it compresses as real data does.
std::string dataCopyFileBytes(std::mt19937_64& random) {
    std::string bytes;
    bytes.reserve(kDataCopyFileBytes);
    while (bytes.size() < kDataCopyFileBytes) {
        bytes += "2026-01-02;Payee " + std::to_string(random() % 5000) + ";" +
                 std::to_string(static_cast<double>(random() % 100000) / 100) + ";" +
                 std::to_string(random()) + "\n";
    }
    // The loop stops at the first line that reaches the size or passes it, so this cuts the last
    // line short and makes every file exactly kDataCopyFileBytes long.
    bytes.resize(kDataCopyFileBytes);
    return bytes;
}

// Kilobytes of a "/proc/self/status" line ("VmHWM", "VmRSS").
long dataCopyStatusKB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The colon makes the whole field name match. atol skips the blanks after it and stops at
        // the unit, so "VmHWM:   5120 kB" gives 5120. A field that is not found gives 0.
        if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
    }
    return 0;
}

// Writes the files once, then in each iteration lets the archiver and zip pack the same folder one
// after the other. Any failure on either side ends the benchmark with an error, so a ratio is
// reported only for complete archives.
void BM_DataCopyArchiveVersusZip(benchmark::State& state) {
    fnd::testing::TemporaryFolder folder;
    const auto home = folder.path() / "Home";
    std::filesystem::create_directories(home);
    std::mt19937_64 random(5);
    for (int i = 0; i < kDataCopyFiles; ++i) {
        std::ofstream(home / ("statement-" + std::to_string(i) + ".csv"), std::ios::binary)
            << dataCopyFileBytes(random);
    }
    double ours = 0, theirs = 0;
    long peakKB = 0;
    for (auto _ : state) {
        // The running total before this iteration. Subtracting it at the end leaves this
        // iteration's own archiver time, which is the time the benchmark reports; zip's time shows
        // only in the counters.
        const double before = ours;
        const auto ourZip = folder.path() / "ours.zip";
        // The peak resident size counts from here (writing 5 to clear_refs resets it).
        { std::ofstream("/proc/self/clear_refs") << "5"; }
        // Read after the peak is reset and before the archiver exists, so that memory held already
        // is not counted. A start of 25,000 kB and a later peak of 30,000 kB count as 5,000 kB, or
        // 4.88 in "peak_mb".
        const long startKB = dataCopyStatusKB("VmRSS");
        auto start = std::chrono::steady_clock::now();
        {
            orv::OVZipArchiver archiver(ourZip);
            archiver.setCurrentDirectoryInZip("Home");
            for (int i = 0; i < kDataCopyFiles; ++i) {
                if (!archiver.addFileAtURL(home / ("statement-" + std::to_string(i) + ".csv"))) {
                    state.SkipWithError("the archiver failed");
                    return;
                }
            }
            // Closing is part of the timed work, as is the archiver's destruction at the end of
            // this block: the clock is read only after the block.
            if (!archiver.close()) {
                state.SkipWithError("the archive did not close");
                return;
            }
        }
        ours += dataCopySeconds(start);
        // Keeps the largest rise of all iterations. It is read before zip starts, and zip runs as
        // a process of its own, so its memory does not count here.
        peakKB = std::max(peakKB, dataCopyStatusKB("VmHWM") - startKB);

        const auto theirZip = folder.path() / "theirs.zip";
        // zip updates an archive that exists already. Without this, the second iteration would
        // measure an update instead of a new archive.
        std::filesystem::remove(theirZip);
        start = std::chrono::steady_clock::now();
        // Changing the folder first makes the stored names start at "Home" instead of holding the
        // full temporary path. The measured time includes starting the shell and zip.
        const std::string command = "cd '" + folder.path().string() + "' && zip -r -9 -q theirs.zip Home";
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("zip failed");
            return;
        }
        theirs += dataCopySeconds(start);
        state.SetIterationTime(ours - before);
    }
    reportDataCopyRatio(state, ours, theirs, "zip_s");
    state.counters["peak_mb"] = static_cast<double>(peakKB) / 1024;
}
BENCHMARK(BM_DataCopyArchiveVersusZip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// libcurl passes a size of 1, so the item count from fwrite equals the number of bytes. A smaller
// result than it handed over makes libcurl stop the transfer with a write error.
size_t dataCopyCurlWrite(char* bytes, size_t size, size_t count, void* file) {
    return std::fwrite(bytes, size, count, static_cast<std::FILE*>(file));
}

// Uploads the files once and makes one signed address for each; then each iteration fetches all of
// them twice, first through the copy's group and then with libcurl. Uploading and signing stay
// outside both times.
void BM_DataCopyDownloadVersusCurl(benchmark::State& state) {
    fnd::testing::CloudServerProcess cloud;
    fnd::testing::TemporaryFolder folder;
    auto provider = orv::bench::startCloudFileStore(state, cloud, folder.path());
    if (!provider) return;
    const std::string bucket = cloud.clientConfig("AWS_S3_BUCKET");
    const std::string prefix = provider->identityId() + "/";
    const auto utility = aws::S3TransferUtility::S3TransferUtilityForKey(orv::OVOrvaneCloudService::kRegistryKey);
    std::mt19937_64 random(7);
    fnd::Value::Array files;
    std::vector<std::string> urls;
    for (int i = 0; i < kDataCopyFiles; ++i) {
        const std::string name = "statement-" + std::to_string(i) + ".csv";
        if (!orv::bench::uploadWithTransferUtility(*utility, fnd::Data::fromString(dataCopyFileBytes(random)), bucket,
                                                   prefix + name, kDataCopyKey, kDataCopyKeyMD5)) {
            state.SkipWithError("an upload failed");
            return;
        }
        // The addresses are made before the loop and used by both sides in every iteration, so
        // they have to stay valid for the whole run.
        const auto url = orv::bench::presignedGetURL(*utility, bucket, prefix + name, 3600);
        if (!url) {
            state.SkipWithError("no address");
            return;
        }
        urls.push_back(*url);
        // The copy learns of a file only through this entry: its object name, its address and the
        // key pair used for the upload.
        files.push_back(fnd::Value(fnd::Value::Dictionary{{"FileUID", fnd::Value(prefix + name)},
                                                          {"URL", fnd::Value(*url)},
                                                          {"KeyData", fnd::Value(kDataCopyKey)},
                                                          {"KeyMD5", fnd::Value(kDataCopyKeyMD5)}}));
    }
    orv::OVDataSubjectRightsAPIData api;
    // All files sit in one group, which is why the loop below takes groups().at(0) and starts a
    // single download for the 100 files.
    api.initWithJSON(orv::OVJSON(fnd::Value::Dictionary{
        {"6B29FC40-CA47-1067-B31D-00DD010662DA",
         fnd::Value(fnd::Value::Dictionary{{"Name", fnd::Value("Home")}, {"EncryptedFiles", fnd::Value(files)}})}}));
    double ours = 0, theirs = 0;
    int copies = 0;
    for (auto _ : state) {
        const double before = ours;
        // Each iteration copies into a new folder, copy-1 and then copy-2, so no download meets
        // files left by the one before.
        const orv::OVSDataSubjectRightsData copy(api, folder.path() / ("copy-" + std::to_string(++copies)), nullptr);
        const auto group = copy.groups().at(0);
        bool done = false, success = false;
        auto start = std::chrono::steady_clock::now();
        // The callback writes to locals of this iteration through references, and the run loop
        // below is driven until it has set done. If the wait ends without the callback, success is
        // still false and the benchmark stops with an error.
        group->downloadWithNetworkService(nullptr, [&](bool ok, const auto&) {
            success = ok;
            done = true;
        });
        fnd::RunLoop::main().runUntil([&] { return done; }, 600);
        if (!success) {
            state.SkipWithError("the copy's download failed");
            return;
        }
        ours += dataCopySeconds(start);

        const auto plain = folder.path() / ("plain-" + std::to_string(copies));
        std::filesystem::create_directories(plain);
        start = std::chrono::steady_clock::now();
        // One handle serves all the files, so libcurl can keep its connection open between the
        // GETs. Creating the handle and the headers is inside the timed part.
        CURL* curl = curl_easy_init();
        curl_slist* headers = nullptr;
        // curl_slist_append copies the text, so the temporary strings below may go at once. The
        // list itself is not copied by the handle and must live until the last transfer is over.
        headers = curl_slist_append(headers, "x-amz-server-side-encryption-customer-algorithm: AES256");
        headers = curl_slist_append(headers, (std::string("x-amz-server-side-encryption-customer-key: ") + kDataCopyKey).c_str());
        headers = curl_slist_append(headers, (std::string("x-amz-server-side-encryption-customer-key-MD5: ") + kDataCopyKeyMD5).c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_CAINFO, cloud.caFile().c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, dataCopyCurlWrite);
        bool fetched = true;
        for (size_t i = 0; i < urls.size() && fetched; ++i) {
            std::FILE* out = std::fopen((plain / std::to_string(i)).c_str(), "wb");
            curl_easy_setopt(curl, CURLOPT_URL, urls[i].c_str());
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, out);
            long status = 0;
            // Without CURLOPT_FAILONERROR libcurl reports CURLE_OK for an HTTP error reply too, so
            // the status is checked as well. Otherwise a refused request would count as a fast
            // download.
            fetched = curl_easy_perform(curl) == CURLE_OK &&
                      curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status == 200;
            std::fclose(out);
        }
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
        if (!fetched) {
            state.SkipWithError("a libcurl GET failed");
            return;
        }
        theirs += dataCopySeconds(start);
        // As in the archive benchmark, only our side's share of this iteration is reported as its
        // time.
        state.SetIterationTime(ours - before);
    }
    reportDataCopyRatio(state, ours, theirs, "curl_s");
    orv::bench::forgetCloudFileStore();
}
BENCHMARK(BM_DataCopyDownloadVersusCurl)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

ORVANE_BENCH_MAIN(data_copy_bench) {
    return orv::bench::runBenchmarks(argc, argv);
}
