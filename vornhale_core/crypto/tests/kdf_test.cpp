#include "vornhale_core/crypto/kdf.h"
#include "vornhale_core/crypto/digest.h"
#include "vornhale_core/crypto/labels.h"

#include "test_hex.h"

#include <gtest/gtest.h>

using namespace vh;
using namespace vh::core;

namespace {

KdfParams sane_params()
{
    return KdfParams { std::vector<uint8_t>(16, 0x2a), kdf_min_memory_kib, kdf_min_iterations, 1 };
}

} // namespace

TEST(Kdf, Argon2idRfc9106Vector)
{
    std::vector<uint8_t> password(32, 0x01), salt(16, 0x02), secret(8, 0x03), ad(12, 0x04);
    auto tag = detail::argon2id(password, salt, secret, ad, 32, 3, 4, 32);
    ASSERT_TRUE(tag.has_value()) << tag.error().to_string();
    EXPECT_EQ(to_hex(*tag), "0d640df58d78766c08c037a34a8b53c9d01ef0452d75b65eb52520e96b01e659");
}

TEST(Kdf, RefusesParametersOutsideBounds)
{
    struct Case {
        const char* name;
        uint32_t memory, iterations, parallelism;
        size_t salt_len;
        const char* error;
    };
    const uint32_t m = kdf_min_memory_kib;
    const Case cases[] = {
        { "memory 7", 7, 2, 1, 16, "memory cost is too small" },
        { "memory below 8 per lane", 63, 2, 8, 16, "memory cost is too small" },
        { "memory below floor", m - 1, 2, 1, 16, "memory cost is too small" },
        { "memory above 1 GiB", kdf_max_memory_kib + 1, 2, 1, 16, "memory cost is too large" },
        { "4 GiB per pass", 4u * 1024 * 1024, 2, 1, 16, "memory cost is too large" },
        { "1 GiB, 5 passes", kdf_max_memory_kib, 5, 1, 16, "time cost is too large" },
        { "64 MiB, 65 passes", 64 * 1024, 65, 1, 16, "time cost is too large" },
        { "257 MiB, 16 passes", 257 * 1024, 16, 1, 16, "time cost is too large" },
        { "no passes", m, 0, 1, 16, "time cost is too small" },
        { "one pass", m, 1, 1, 16, "time cost is too small" },
        { "65 passes", m, 65, 1, 16, "time cost is too large" },
        { "4e9 passes", m, 4000000000u, 1, 16, "time cost is too large" },
        { "no lanes", m, 2, 0, 16, "not enough threads" },
        { "65 lanes", 65 * 1024, 2, 65, 16, "too many threads" },
        { "2^24 lanes", kdf_max_memory_kib, 2, 16777216, 16, "memory cost is too small" },
        { "4-byte salt", m, 2, 1, 4, "salt is too short" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = derive_keys(as_bytes("pw"), KdfParams { std::vector<uint8_t>(c.salt_len, 1), c.memory, c.iterations,
                                                          c.parallelism });
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message(), c.error);
    }
}

TEST(Kdf, DeriveIsArgon2ThenHkdfAndDeterministic)
{
    auto params = sane_params();
    auto key = derive_keys(as_bytes("correct horse"), params);
    ASSERT_TRUE(key.has_value()) << key.error().to_string();

    // Argon2id to 64 bytes, then HKDF-SHA256 without salt and with the account-key label.
    auto stretched = detail::argon2id(as_bytes("correct horse"), params.salt, {}, {}, params.memory, params.iterations,
                                      params.parallelism, 64);
    ASSERT_TRUE(stretched.has_value());
    auto expected = hkdf_sha256(*stretched, {}, as_bytes(labels::account_key_info), 32);
    EXPECT_EQ(std::vector<uint8_t>(key->begin(), key->end()), expected);

    EXPECT_EQ(*derive_keys(as_bytes("correct horse"), params), *key);
    EXPECT_NE(*derive_keys(as_bytes("correct horse "), params), *key);
}
