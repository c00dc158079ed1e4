#pragma once

// The server's own certificate authority: at first start in DIR it makes tls/ca.pem (10 years)
// and a server certificate for 127.0.0.1 and localhost (397 days), issued again when fewer than
// 30 days are left or when it is not the authority's. Keys are written 0600; every file whole
// (temporary file, flush, rename). Clients trust tls/ca.pem.

#include <cstdint>
#include <filesystem>

namespace orvc {

class TlsAuthority {
public:
    static constexpr int kCaDays = 3650;
    static constexpr int kServerDays = 397;
    static constexpr int kRenewDays = 30;

    explicit TlsAuthority(const std::filesystem::path& dataDir);

    // Makes what is missing or due; throws std::runtime_error when it cannot.
    void ensure(std::int64_t nowSeconds);

    std::filesystem::path caCertificate() const { return folder_ / "ca.pem"; }
    std::filesystem::path caKey() const { return folder_ / "ca.key"; }
    std::filesystem::path serverCertificate() const { return folder_ / "server.pem"; }
    std::filesystem::path serverKey() const { return folder_ / "server.key"; }

private:
    std::filesystem::path folder_;
};

}  // namespace orvc
