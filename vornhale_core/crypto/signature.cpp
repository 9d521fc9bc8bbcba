#include "vornhale_core/crypto/signature.h"

#include "vornhale_core/crypto/digest.h"
#include "vornhale_core/crypto/labels.h"

namespace vh::core {

SignatureString build_signature_string(std::string_view method, std::string_view path, std::string_view timestamp,
                                       std::string_view nonce, std::string token_digest,
                                       std::span<const uint8_t> body)
{
    SignatureString out;
    out.body_digest = sha256_hex(body);
    std::string& s = out.text;
    for (std::string_view line : { labels::signature_header, signature_layout_version, method, path, timestamp, nonce,
                                   std::string_view(token_digest) }) {
        s += line;
        s += '\n';
    }
    s += out.body_digest;
    out.token_digest = std::move(token_digest);
    return out;
}

} // namespace vh::core
