#include "vornhale_core/crypto/kdf.h"

#include "vornhale_core/crypto/digest.h"
#include "vornhale_core/crypto/labels.h"

#include <algorithm>
#include <argon2.h>
#include <cctype>
#include <openssl/crypto.h>
#include <thread>

namespace vh::core {
namespace {

Error kdf_error(std::string message)
{
    return Error(std::move(message), ErrorKind::InvalidInput);
}

Error argon2_failure(int rc)
{
    std::string text = argon2_error_message(rc);
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return kdf_error(std::move(text));
}

} // namespace

namespace detail {

Result<std::vector<uint8_t>> argon2id(std::span<const uint8_t> password, std::span<const uint8_t> salt,
                                      std::span<const uint8_t> secret, std::span<const uint8_t> associated_data,
                                      uint32_t memory, uint32_t iterations, uint32_t parallelism, size_t out_len)
{
    std::vector<uint8_t> out(out_len);
    uint32_t cores = std::max(1u, std::thread::hardware_concurrency());
    argon2_context ctx {};
    ctx.out = out.data();
    ctx.outlen = static_cast<uint32_t>(out.size());
    ctx.pwd = const_cast<uint8_t*>(password.data()); // not cleared: no ARGON2_FLAG_CLEAR_PASSWORD
    ctx.pwdlen = static_cast<uint32_t>(password.size());
    ctx.salt = const_cast<uint8_t*>(salt.data());
    ctx.saltlen = static_cast<uint32_t>(salt.size());
    ctx.secret = secret.empty() ? nullptr : const_cast<uint8_t*>(secret.data());
    ctx.secretlen = static_cast<uint32_t>(secret.size());
    ctx.ad = associated_data.empty() ? nullptr : const_cast<uint8_t*>(associated_data.data());
    ctx.adlen = static_cast<uint32_t>(associated_data.size());
    ctx.t_cost = iterations;
    ctx.m_cost = memory;
    ctx.lanes = parallelism;
    ctx.threads = std::clamp(parallelism, 1u, cores);
    ctx.version = ARGON2_VERSION_13;
    ctx.flags = ARGON2_DEFAULT_FLAGS;
    int rc = argon2_ctx(&ctx, Argon2_id);
    if (rc != ARGON2_OK) {
        OPENSSL_cleanse(out.data(), out.size());
        return argon2_failure(rc);
    }
    return out;
}

} // namespace detail

Result<Key32> derive_keys(std::span<const uint8_t> password, KdfParams params)
{
    uint64_t min_memory = std::max<uint64_t>(kdf_min_memory_kib, uint64_t(8) * params.parallelism);
    if (params.memory < min_memory)
        return kdf_error("memory cost is too small");
    if (params.memory > kdf_max_memory_kib)
        return kdf_error("memory cost is too large");
    if (params.iterations < kdf_min_iterations)
        return kdf_error("time cost is too small");
    if (params.iterations > kdf_max_iterations || uint64_t(params.memory) * params.iterations > kdf_max_work_kib_passes)
        return kdf_error("time cost is too large");
    if (params.parallelism < 1)
        return kdf_error("not enough threads");
    if (params.parallelism > kdf_max_parallelism)
        return kdf_error("too many threads");
    if (params.salt.size() < ARGON2_MIN_SALT_LENGTH)
        return kdf_error("salt is too short");

    auto stretched = detail::argon2id(password, params.salt, {}, {}, params.memory, params.iterations,
                                      params.parallelism, 64);
    if (!stretched)
        return std::move(stretched).error();
    auto okm = hkdf_sha256(*stretched, {}, as_bytes(labels::account_key_info), 32);
    OPENSSL_cleanse(stretched->data(), stretched->size());
    Key32 key {};
    std::copy(okm.begin(), okm.end(), key.begin());
    OPENSSL_cleanse(okm.data(), okm.size());
    return key;
}

} // namespace vh::core
