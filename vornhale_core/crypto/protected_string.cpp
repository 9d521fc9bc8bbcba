#include "vornhale_core/crypto/protected_string.h"

#include "vornhale_core/crypto/labels.h"

#include <string>

namespace vh::core {
namespace {

std::string associated_data(std::string_view purpose)
{
    std::string ad;
    ad.reserve(labels::protected_string.size() + purpose.size());
    ad += labels::protected_string;
    ad += purpose;
    return ad;
}

std::span<const uint8_t> bytes_of(const std::string& s)
{
    return { reinterpret_cast<const uint8_t*>(s.data()), s.size() };
}

} // namespace

Result<Bytes> seal_protected_string(const Key32& key, std::string_view purpose, std::span<const uint8_t> plaintext)
{
    auto ad = associated_data(purpose);
    return seal_blob_envelope(key, bytes_of(ad), plaintext);
}

Result<Bytes> open_protected_string(const Key32& key, std::string_view purpose, std::span<const uint8_t> sealed)
{
    auto ad = associated_data(purpose);
    return open_blob_envelope(key, bytes_of(ad), sealed);
}

} // namespace vh::core
