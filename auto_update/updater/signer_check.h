// The installer's signer check. Our stand-in for Authenticode: a detached CMS signature "<installer>.sig" (PEM or
// DER) beside the installer, verified with OpenSSL against the configured trust anchor, and the signing
// certificate's display name compared with the expected signer. The failure texts and status codes are the ones the
// rest of the program already knows from the Windows trust check.
#pragma once

#include "auto_update/updater/types.h"
#include "base/result.h"

#include <cstdint>
#include <filesystem>

namespace vh::update {

inline constexpr uint32_t trust_e_nosignature = 0x800b0100;
inline constexpr uint32_t trust_e_bad_digest = 0x80096010;
inline constexpr uint32_t cert_e_untrustedroot = 0x800b0109;

// The detached signature's path: the installer's path with ".sig" appended.
std::filesystem::path installer_signature_path(const std::filesystem::path& installer);

Result<void> verify_installer_signer(const AutoUpdaterConfig& config, const std::filesystem::path& installer);

} // namespace vh::update
