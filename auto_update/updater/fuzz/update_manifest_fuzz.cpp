// libFuzzer target: what the update server sends. The first byte picks the input: a manifest (signed here with a
// key of this process, so its JSON is read past the signature check), a signature file checked against a fixed
// manifest, the release record, a version text, or a public key's PEM text.
#include "auto_update/updater/manifest.h"
#include "auto_update/updater/release_check.h"
#include "auto_update/updater/semver.h"
#include "base/base64.h"
#include "base/fuzz/fuzz_input.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

using namespace vh;
using namespace vh::update;

namespace {

struct Signer {
    EVP_PKEY* key = nullptr;
    std::string public_pem;

    Signer()
    {
        key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
        BIO* bio = BIO_new(BIO_s_mem());
        if (!key || !bio || PEM_write_bio_PUBKEY(bio, key) != 1)
            std::abort();
        char* text = nullptr;
        long n = BIO_get_mem_data(bio, &text);
        public_pem.assign(text, size_t(n));
        BIO_free(bio);
    }

    std::string signature_text(std::span<const uint8_t> bytes) const
    {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        size_t n = 0;
        if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key) != 1
            || EVP_DigestSign(ctx.get(), nullptr, &n, bytes.data(), bytes.size()) != 1)
            std::abort();
        std::vector<uint8_t> der(n);
        if (EVP_DigestSign(ctx.get(), der.data(), &n, bytes.data(), bytes.size()) != 1)
            std::abort();
        der.resize(n);
        return base64_encode(der);
    }
};

const Signer& signer()
{
    static const Signer s;
    return s;
}

std::span<const uint8_t> bytes_of(std::string_view text)
{
    return { reinterpret_cast<const uint8_t*>(text.data()), text.size() };
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto input = vh::fuzz::picked_input(data, size);
    if (!input)
        return 0;
    const auto [pick, body, text] = *input;
    const Signer& s = signer();
    switch (pick % 5) {
    case 0: {
        auto manifest = verify_manifest(body, bytes_of(s.signature_text(body)), s.public_pem);
        if (manifest)
            (void)SemVer::parse(manifest->version);
        break;
    }
    case 1: {
        static const std::string fixed = R"({"version":"1.2.3","release_url":"","build_id":"b","platforms":{}})";
        (void)verify_manifest(bytes_of(fixed), body, s.public_pem);
        break;
    }
    case 2: (void)json::from_text<Release>(text); break;
    case 3: {
        auto version = SemVer::parse(text);
        if (version)
            (void)version->to_string();
        break;
    }
    default: (void)pem_diagnostics(text).to_string(); break;
    }
    return 0;
}
