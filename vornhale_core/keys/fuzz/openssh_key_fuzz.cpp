// libFuzzer target: key files and public key blobs as read from disk or a peer. The first byte picks the reader.
// Protected keys are decrypted only at a low bcrypt work factor so each input stays fast.
#include "base/fuzz/fuzz_input.h"
#include "vornhale_core/keys/openssh_key.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

using namespace vh::core;

namespace {

// The rounds of "bcrypt" options (string salt, uint32 rounds), none when they do not read.
std::optional<uint32_t> bcrypt_rounds(std::span<const uint8_t> options)
{
    if (options.size() < 4)
        return std::nullopt;
    uint32_t salt = uint32_t(options[0]) << 24 | uint32_t(options[1]) << 16 | uint32_t(options[2]) << 8 | options[3];
    if (options.size() - 4 < 4 || salt > options.size() - 8)
        return std::nullopt;
    auto r = options.subspan(4 + salt, 4);
    return uint32_t(r[0]) << 24 | uint32_t(r[1]) << 16 | uint32_t(r[2]) << 8 | r[3];
}

void use_public(const PublicKey& key)
{
    (void)key_bits(key);
    (void)fingerprint_sha256(key);
    (void)public_key_line(key, "comment");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto input = vh::fuzz::picked_input(data, size);
    if (!input)
        return 0;
    const auto [pick, body, text] = *input;
    switch (pick % 3) {
    case 0: {
        auto file = parse_openssh_private_key(text);
        if (!file)
            break;
        use_public(file->public_key);
        if (file->is_encrypted()) {
            auto rounds = bcrypt_rounds(file->kdf_options);
            if (file->kdf_name == "bcrypt" && (!rounds || *rounds > 2))
                break;
        }
        auto key = decrypt_private_key(*file, "passphrase");
        if (key)
            (void)encode_openssh_private_key(*key, std::nullopt);
        break;
    }
    case 1: {
        auto key = parse_public_key_blob(body);
        if (key)
            use_public(*key);
        break;
    }
    default: {
        auto key = read_pem_public_key(text);
        if (key)
            use_public(*key);
        break;
    }
    }
    return 0;
}
