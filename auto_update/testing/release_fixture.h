// Test helper: the keys of a release publisher (a P-256 manifest key, a local CA and an installer signer certified
// by it, made with the openssl tool) and a signed release folder as the reference server serves it.
#pragma once

#include "base/result.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vh::update::testing {

// Runs a program with arguments (no shell); fails with its standard error on a non-zero exit.
Result<std::string> run_tool(const std::vector<std::string>& argv);

struct Signer {
    std::filesystem::path cert;
    std::filesystem::path key;
};

struct PublisherKeys {
    std::filesystem::path dir;
    std::filesystem::path manifest_key;  // private P-256 key
    std::string public_key_pem;
    std::filesystem::path ca_cert;       // the trust anchor
    std::filesystem::path ca_key;

    static Result<PublisherKeys> create(const std::filesystem::path& dir);
    // A signer certificate for `common_name`, issued by this CA (or self-signed with `self_signed`).
    Result<Signer> make_signer(const std::string& common_name, bool self_signed = false) const;
    // Base64 of the DER ECDSA signature over the bytes.
    Result<std::string> sign_manifest(const std::string& manifest) const;
};

// A detached CMS signature "<file>.sig".
Result<void> sign_installer(const std::filesystem::path& file, const Signer& signer);

// A self-extracting installer: the install script, then a tar.gz of `files` (relative path -> contents, written
// with mode 0755). It unpacks over VORNHALE_INSTALL_DIR after checking its three silent-install arguments.
Result<void> write_installer(const std::filesystem::path& path, const std::map<std::string, std::string>& files);

struct ReleaseSpec {
    std::string version;
    std::string build_id;
    std::string platform_key;
    std::string installer_name = "vornhale-setup.run";
    std::string base_url; // the server's address, for the manifest's installer URL
    std::map<std::string, std::string> files;
};

// Writes update-manifest.json, update-manifest.sig, the installer and its signature into `dir`; returns the
// manifest text.
Result<std::string> write_release(const std::filesystem::path& dir, const PublisherKeys& keys, const Signer& signer,
                                  const ReleaseSpec& spec);

} // namespace vh::update::testing
