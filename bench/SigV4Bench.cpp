// Signing 100,000 requests with aws::SigV4Signer (header form: the URL split, the canonical
// request built, the payload and canonical request hashed, the string to sign made and signed)
// against computing the same chain with OpenSSL directly on a canonical request made before the
// clock starts: the payload's SHA-256, the canonical request's SHA-256, the four HMACs deriving
// the signing key and the HMAC of the string to sign, in the same run. "ratio" is the first's
// time over the second's (the aim is 2 or less).

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <chrono>
#include <cstring>
#include <string>

#include "bench/BenchMain.h"
#include "platform/aws/SigV4Signer.h"

namespace {

constexpr int kSignedRequests = 100000;
constexpr int kBlock = 1000;  // requests of one kind in a row

fnd::URLRequest benchRequest() {
    fnd::URLRequest request = fnd::URLRequest::requestWithURL(
        "https://127.0.0.1:8443/api/sync/pull?since=2026-12-18T04%3A15%3A00Z&limit=500", "POST");
    request.setValue("application/json", "Content-Type");
    request.setValue("orvane/1.0", "X-Client");
    request.httpBody = fnd::Data::fromString(R"({"zone":"main","changes":[1,2,3]})");
    return request;
}

std::string hexOf(const unsigned char* bytes, size_t length) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out(length * 2, '0');
    for (size_t i = 0; i < length; ++i) {
        out[2 * i] = kHex[bytes[i] >> 4];
        out[2 * i + 1] = kHex[bytes[i] & 0xF];
    }
    return out;
}

// The chain as a program calling OpenSSL itself would compute it.
std::string directSignature(const std::string& canonicalWithoutPayload, const std::string& body,
                            const std::string& secret, const std::string& timestamp) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(body.data()), body.size(), digest);
    const std::string canonical = canonicalWithoutPayload + hexOf(digest, sizeof digest);
    SHA256(reinterpret_cast<const unsigned char*>(canonical.data()), canonical.size(), digest);
    const std::string scope = timestamp.substr(0, 8) + "/local-1/execute-api/aws4_request";
    const std::string toSign =
        "AWS4-HMAC-SHA256\n" + timestamp + "\n" + scope + "\n" + hexOf(digest, sizeof digest);
    unsigned char key[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const std::string first = "AWS4" + secret;
    HMAC(EVP_sha256(), first.data(), static_cast<int>(first.size()),
         reinterpret_cast<const unsigned char*>(timestamp.data()), 8, key, &length);
    for (const char* part : {"local-1", "execute-api", "aws4_request"}) {
        HMAC(EVP_sha256(), key, static_cast<int>(length),
             reinterpret_cast<const unsigned char*>(part), std::strlen(part), key, &length);
    }
    HMAC(EVP_sha256(), key, static_cast<int>(length),
         reinterpret_cast<const unsigned char*>(toSign.data()), toSign.size(), key, &length);
    return hexOf(key, length);
}

void BM_SignRequestsVersusOpenSSLChain(benchmark::State& state) {
    const aws::Credentials credentials{"ASIABENCHKEY00000001", "bench/secret+of/forty/characters000000",
                                       "bench-session-token", fnd::Date()};
    const aws::SigV4Signer signer(credentials, "local-1", "execute-api");
    const fnd::Date now(1797567300);  // 2026-12-18 04:15 UTC
    const fnd::URLRequest original = benchRequest();
    // The direct chain gets the canonical request our signer makes, up to the payload hash.
    fnd::URLRequest prepared = original;
    signer.signRequest(prepared, now);
    prepared.setValue("", "Authorization");
    const std::string body = original.httpBody.toString();
    const std::string payload = aws::sha256Hex(body.data(), body.size());
    std::string canonical = signer.canonicalRequest(prepared, payload);
    canonical.resize(canonical.size() - payload.size());
    const std::string timestamp = aws::SigV4Signer::amzDate(now);

    double signerSeconds = 0;
    double directSeconds = 0;
    size_t checksum = 0;
    for (auto _ : state) {
        double elapsed = 0;
        for (int block = 0; block < kSignedRequests / kBlock; ++block) {
            auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < kBlock; ++i) {
                fnd::URLRequest request = original;
                signer.signRequest(request, now);
                checksum += request.allHTTPHeaderFields.size();
            }
            elapsed += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            start = std::chrono::steady_clock::now();
            for (int i = 0; i < kBlock; ++i) {
                checksum += directSignature(canonical, body, credentials.secretKey, timestamp).size();
            }
            directSeconds +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        signerSeconds += elapsed;
        state.SetIterationTime(elapsed);
    }
    benchmark::DoNotOptimize(checksum);
    state.counters["signer_us"] = signerSeconds * 1e6 / kSignedRequests / state.iterations();
    state.counters["openssl_us"] = directSeconds * 1e6 / kSignedRequests / state.iterations();
    state.counters["ratio"] = directSeconds > 0 ? signerSeconds / directSeconds : 0;
}
BENCHMARK(BM_SignRequestsVersusOpenSSLChain)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

ORVANE_BENCH_MAIN(sigv4_bench) { return orv::bench::runBenchmarks(argc, argv); }
