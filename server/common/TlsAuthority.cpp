/*
 * Keeps a two-level certificate chain on disk with OpenSSL: a self-signed authority on a P-256 key
 * and a server certificate signed by it. ensure() drives the work: it reads the stored pairs,
 * keeps a pair that matches and has enough validity left, and makes a new one otherwise. The
 * authority is settled first, because the server certificate is checked against its key and signed
 * with it. A failure that the helpers detect while making something is thrown through tlsFail.
 */
#include "server/common/TlsAuthority.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "server/store/AtomicFile.h"

namespace orvc {

namespace tls_authority_detail {

// The deleters free the OpenSSL objects on the error paths too, such as when addExtension throws
// halfway through makeCertificate.
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
    void operator()(X509* cert) const { X509_free(cert); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;

[[noreturn]] void tlsFail(const std::string& what) {
    throw std::runtime_error("TLS set-up: " + what);
}

KeyPtr newKey() {
    KeyPtr key(EVP_EC_gen("P-256"));
    if (!key) tlsFail("cannot make a key");
    return key;
}

// Writes the key without a passphrase (null cipher), so the mode given to the file is what limits
// who can read it.
std::string keyPem(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    // `data` points into the BIO's own buffer, so the text has to be copied before BIO_free.
    const long size = BIO_get_mem_data(bio, &data);
    std::string pem(data, size);
    BIO_free(bio);
    return pem;
}

std::string certPem(X509* cert) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    std::string pem(data, size);
    BIO_free(bio);
    return pem;
}

// Null both for a file that gives no content and for text that is not a PEM key; ensure() answers
// either with a new pair.
KeyPtr readKey(const std::filesystem::path& path) {
    const auto pem = readWholeFile(path);
    if (!pem) return nullptr;
    // BIO_new_mem_buf reads the caller's bytes in place, so `pem` has to outlive the BIO.
    BIO* bio = BIO_new_mem_buf(pem->data(), static_cast<int>(pem->size()));
    KeyPtr key(PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr));
    BIO_free(bio);
    return key;
}

CertPtr readCert(const std::filesystem::path& path) {
    const auto pem = readWholeFile(path);
    if (!pem) return nullptr;
    BIO* bio = BIO_new_mem_buf(pem->data(), static_cast<int>(pem->size()));
    CertPtr cert(PEM_read_bio_X509(bio, nullptr, nullptr, nullptr));
    BIO_free(bio);
    return cert;
}

// "hash" is computed from the public key of `cert` and "keyid" is taken from `issuer`, so both
// must be filled in before this is called. X509_add_ext stores a copy, which is why the extension
// is freed here.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (extension == nullptr) tlsFail("cannot add an extension");
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
}

// A certificate for `key`, named `commonName`, signed by `issuerKey` as `issuer` (itself when
// null), valid from an hour before `now` for `days`.
CertPtr makeCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey,
                        std::int64_t now, int days, bool authority) {
    CertPtr cert(X509_new());
    // The version field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // With the top bit clear the DER integer needs no leading zero byte and stays within 16 bytes:
    // a first byte of 0x9c becomes 0x1c.
    serial[0] &= 0x7f;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get()));
    BN_free(number);
    X509_time_adj_ex(X509_getm_notBefore(cert.get()), 0, -3600, reinterpret_cast<time_t*>(&now));
    X509_time_adj_ex(X509_getm_notAfter(cert.get()), days, 0, reinterpret_cast<time_t*>(&now));
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("orvane-cloud"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // A self-signed certificate takes its issuer name from its own subject, so the name entries
    // have to be added before this.
    X509* signer = issuer != nullptr ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    if (authority) {
        // pathlen:0 lets the authority sign end certificates but no further authority below it.
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
        addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
        addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        addExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    }
    // The signature covers everything set above, so a field changed after this would make it
    // invalid.
    if (X509_sign(cert.get(), issuerKey, EVP_sha256()) == 0) tlsFail("cannot sign a certificate");
    return cert;
}

// With now = 1000000 and days = 30 the certificate must end after 3592000. X509_cmp_time answers 0
// on an error, which fails either comparison.
bool validFor(X509* cert, std::int64_t now, int days) {
    time_t until = static_cast<time_t>(now + std::int64_t{days} * 86400);
    time_t from = static_cast<time_t>(now);
    return X509_cmp_time(X509_get0_notAfter(cert), &until) > 0 &&
           X509_cmp_time(X509_get0_notBefore(cert), &from) < 0;
}

}  // namespace tls_authority_detail

TlsAuthority::TlsAuthority(const std::filesystem::path& dataDir) : folder_(dataDir / "tls") {}

void TlsAuthority::ensure(std::int64_t now) {
    namespace d = tls_authority_detail;
    auto caKeyPair = d::readKey(caKey());
    auto ca = d::readCert(caCertificate());
    bool newAuthority = false;
    if (!caKeyPair || !ca || X509_check_private_key(ca.get(), caKeyPair.get()) != 1 ||
        !d::validFor(ca.get(), now, kRenewDays)) {
        caKeyPair = d::newKey();
        ca = d::makeCertificate(caKeyPair.get(), "orvane-cloud local authority", nullptr,
                                caKeyPair.get(), now, kCaDays, true);
        // A stop between the two writes leaves a new key without its certificate; the next run
        // finds that the pair does not match and makes both again.
        writeFileAtomically(caKey(), d::keyPem(caKeyPair.get()), 0600);
        writeFileAtomically(caCertificate(), d::certPem(ca.get()), 0644);
        newAuthority = true;
    }
    auto key = d::readKey(serverKey());
    auto cert = d::readCert(serverCertificate());
    // The null tests come first because the calls after them use the pointers. X509_verify checks
    // just the signature, so the dates need their own test.
    const bool current = key && cert && !newAuthority &&
                         X509_check_private_key(cert.get(), key.get()) == 1 &&
                         X509_verify(cert.get(), caKeyPair.get()) == 1 &&
                         d::validFor(cert.get(), now, kRenewDays);
    if (current) return;
    key = d::newKey();
    cert = d::makeCertificate(key.get(), "localhost", ca.get(), caKeyPair.get(), now, kServerDays,
                              false);
    writeFileAtomically(serverKey(), d::keyPem(key.get()), 0600);
    writeFileAtomically(serverCertificate(), d::certPem(cert.get()), 0644);
}

}  // namespace orvc
