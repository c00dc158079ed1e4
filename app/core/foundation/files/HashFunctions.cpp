/*
 * Computes MD5 and SHA-1 through OpenSSL and returns them as hexadecimal text. Text in memory is
 * hashed in one call, while a file passes through a digest context in pieces of up to 4096 bytes,
 * so memory use does not grow with its size. A failed text digest gives an empty string, a failed
 * file digest kFileMD5Error.
 */
#include "app/core/foundation/files/HashFunctions.h"

#include <cstdio>
#include <memory>

#include <openssl/evp.h>

#include "app/core/foundation/files/HexadecimalString.h"
#include "platform/foundation/Data.h"

namespace orv {

namespace {

struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;

std::string digest(const EVP_MD* type, std::string_view bytes) {
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), value, &length, type, nullptr) != 1) {
        return {};
    }
    // OpenSSL sets the length, 16 bytes for MD5 and 20 for SHA-1; the rest of the buffer is unset.
    return hexadecimalString(fnd::Data(value, length));
}

}  // namespace

std::string HashFunctions::md5(std::optional<std::string_view> text) {
    std::string_view bytes = text.value_or(std::string_view());
    // The digest covers the text as a C string would: up to its first NUL.
    if (size_t nul = bytes.find('\0'); nul != std::string_view::npos) {
        bytes = bytes.substr(0, nul);
    }
    return digest(EVP_md5(), bytes);
}

std::string HashFunctions::sha1(std::optional<std::string_view> text) {
    // Unlike md5, this hashes NUL bytes and what follows them. Absent text counts as empty in
    // both.
    return digest(EVP_sha1(), text.value_or(std::string_view()));
}

std::string HashFunctions::fileMD5(const std::filesystem::path& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         &std::fclose);
    if (!file) {
        return kFileMD5Error;
    }
    DigestContext context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1) {
        return kFileMD5Error;
    }
    unsigned char buffer[4096];
    for (;;) {
        const size_t read = std::fread(buffer, 1, sizeof buffer, file.get());
        if (read == 0) {
            break;
        }
        EVP_DigestUpdate(context.get(), buffer, read);
    }
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), value, &length) != 1) {
        return kFileMD5Error;
    }
    return hexadecimalString(fnd::Data(value, length));
}

}  // namespace orv
