// The device signing key: one ECDSA P-256 key per installation that proves this device to the service. The private
// half lives only in the system's secret store (never in a plain file); the public half travels in the device
// record of sign-in and sign-up. Keys are shared by reference because requests on several threads sign with them.
#pragma once

#include "base/result.h"
#include "platform/secret_store/secret_store.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace vh::platform {

inline constexpr std::string_view device_key_service = "com.quillmoor.vornhale";
inline constexpr std::string_view device_key_name = "com.quillmoor.vornhale.device-signing-key.v2";

class DeviceSigner {
public:
    virtual ~DeviceSigner() = default;
    // The 65-byte uncompressed SEC1 point: 0x04, X, Y.
    virtual Result<std::vector<uint8_t>> public_key() const = 0;
    // DER-encoded ECDSA P-256 signature over SHA-256 of the message (at most 72 bytes).
    virtual Result<std::vector<uint8_t>> sign(std::span<const uint8_t> message) const = 0;
};

// The stored key, nullptr when the store has none, or an error (the store failed, or its entry is damaged).
Result<std::shared_ptr<DeviceSigner>> open_device_signing_key(SecretStore& store);
// Opens the key, creating and storing a new one when there is none.
Result<std::shared_ptr<DeviceSigner>> load_or_create_device_signing_key(SecretStore& store);

// The process-wide remembered outcome of the first successful open (a key or none); never creates a key. An error
// is not remembered, so the next call tries again.
Result<std::shared_ptr<DeviceSigner>> cached_device_signing_key(SecretStore& store);
void set_cached_device_signing_key(std::shared_ptr<DeviceSigner> key);
// Back to "not looked up yet"; for tests that simulate a new process.
void reset_device_signing_key_cache();

// r and s (32 bytes each, big-endian) as a DER SEQUENCE of two minimal INTEGERs. Fails with "device signing
// signature has invalid length" for anything but 64 bytes and "device signing signature components are invalid"
// when r or s is outside 1..n-1.
Result<std::vector<uint8_t>> der_encode_signature(std::span<const uint8_t> raw);

} // namespace vh::platform
