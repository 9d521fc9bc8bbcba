/*
 * Hashes a byte span in one OpenSSL call; a failed call or a size other than 32 bytes fails the
 * check.
 */
#include "app/storage/digest.h"

#include <openssl/evp.h>

namespace vh::app {

std::array<uint8_t, 32> sha256(std::span<const uint8_t> data)
{
    std::array<uint8_t, 32> out {};
    unsigned int size = 0;
    bool done = EVP_Digest(data.data(), data.size(), out.data(), &size, EVP_sha256(), nullptr) == 1;
    check(done && size == out.size(), "OpenSSL SHA-256 failed");
    return out;
}

} // namespace vh::app
