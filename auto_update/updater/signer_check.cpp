/*
 * Decides whether an installer file may be accepted, from the signature file beside it and the
 * configured signer name and trust anchor. The checks run in a fixed order: signature present and
 * readable, content matches it, certificate chain leads to the anchor, signer name equals the
 * expected one. The order decides which status a caller sees when several things are wrong.
 * OpenSSL objects are held in unique_ptr with the deleters below, so each early return releases
 * them.
 */
#include "auto_update/updater/signer_check.h"

#include "base/ascii.h"

#include <fmt/format.h>
#include <openssl/bio.h>
#include <openssl/pem.h> // before cms.h, which declares its PEM readers only when pem.h is in
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <memory>
#include <sstream>

namespace vh::update {
namespace {

struct BioFree { void operator()(BIO* b) const { BIO_free(b); } };
struct CmsDeleter { void operator()(CMS_ContentInfo* c) const { CMS_ContentInfo_free(c); } };
struct StoreDeleter { void operator()(X509_STORE* s) const { X509_STORE_free(s); } };
// Frees the stack but not the certificates in it, which still belong to the CMS structure.
struct SignersDeleter { void operator()(STACK_OF(X509)* s) const { sk_X509_free(s); } };

// Also empties OpenSSL's per-thread error queue, so entries from the failed call are not picked up
// by later OpenSSL code on this thread.
Error rejected(uint32_t status)
{
    ERR_clear_error();
    return Error(fmt::format("WinVerifyTrust rejected installer with status {:#x}", status), ErrorKind::Crypto, status);
}

// Tries PEM, then DER, and returns null if neither parses. The memory BIO reads from bytes without
// copying, so bytes must outlive both attempts.
std::unique_ptr<CMS_ContentInfo, CmsDeleter> read_cms(const std::string& bytes)
{
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
    CMS_ContentInfo* cms = PEM_read_bio_CMS(bio.get(), nullptr, nullptr, nullptr);
    if (!cms) {
        // A fresh BIO, because the PEM attempt has already consumed the first one.
        std::unique_ptr<BIO, BioFree> der(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
        cms = d2i_CMS_bio(der.get(), nullptr);
    }
    return std::unique_ptr<CMS_ContentInfo, CmsDeleter>(cms);
}

// The certificate's simple display name: the subject's common name, else its organisation or unit, else its mail.
std::string display_name(X509* cert)
{
    X509_NAME* subject = X509_get_subject_name(cert);
    for (int nid : { NID_commonName, NID_organizationName, NID_organizationalUnitName, NID_pkcs9_emailAddress }) {
        // Starting at -1 searches from the first entry; a negative result means the subject lacks
        // this attribute, and the next kind is tried.
        int index = X509_NAME_get_index_by_NID(subject, nid, -1);
        if (index < 0)
            continue;
        unsigned char* utf8 = nullptr;
        int len = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index)));
        if (len < 0)
            continue;
        std::string name(reinterpret_cast<char*>(utf8), static_cast<size_t>(len));
        // OpenSSL allocated this buffer, so it is released with OpenSSL's own function, after the
        // copy into name.
        OPENSSL_free(utf8);
        return name;
    }
    return {};
}

} // namespace

std::filesystem::path installer_signature_path(const std::filesystem::path& installer)
{
    auto path = installer;
    path += ".sig";
    return path;
}

Result<void> verify_installer_signer(const AutoUpdaterConfig& config, const std::filesystem::path& installer)
{
    // Trimmed, so a name of blanks counts as not configured and is refused before a file is
    // opened.
    std::string expected(trim_ascii_space(config.installer_signer));
    if (expected.empty())
        return fail("this build does not embed a Windows signer name", ErrorKind::InvalidInput);

    std::ifstream sig_file(installer_signature_path(installer), std::ios::binary);
    if (!sig_file)
        return rejected(trust_e_nosignature);
    std::stringstream sig_bytes;
    sig_bytes << sig_file.rdbuf();
    auto cms = read_cms(sig_bytes.str());
    // An empty or garbled signature file gets the same status as a missing one.
    if (!cms)
        return rejected(trust_e_nosignature);

    std::unique_ptr<BIO, BioFree> content(BIO_new_file(installer.c_str(), "rb"));
    if (!content)
        return rejected(trust_e_nosignature);
    // Content first, without the chain: a file that does not match its signature is a bad digest whoever signed it.
    if (CMS_verify(cms.get(), nullptr, nullptr, content.get(), nullptr, CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) != 1)
        return rejected(trust_e_bad_digest);

    std::unique_ptr<X509_STORE, StoreDeleter> store(X509_STORE_new());
    if (!store)
        return rejected(cert_e_untrustedroot);
    // Without an anchor the store stays empty, so the chain check below fails; a missing setting
    // does not skip it.
    if (!config.installer_trust_anchor.empty()
        && X509_STORE_load_file(store.get(), config.installer_trust_anchor.c_str()) != 1)
        return rejected(cert_e_untrustedroot);
    // CMS_verify otherwise tests the chain for the S/MIME signing purpose, which a code signing
    // certificate need not have.
    X509_STORE_set_purpose(store.get(), X509_PURPOSE_ANY);
    // The first verification read content to its end, so the second needs the file opened anew.
    std::unique_ptr<BIO, BioFree> again(BIO_new_file(installer.c_str(), "rb"));
    if (!again || CMS_verify(cms.get(), nullptr, store.get(), again.get(), nullptr, CMS_BINARY) != 1)
        return rejected(cert_e_untrustedroot);

    // The signers are known once CMS_verify has succeeded, so this cannot move above it.
    std::unique_ptr<STACK_OF(X509), SignersDeleter> signers(CMS_get0_signers(cms.get()));
    if (!signers || sk_X509_num(signers.get()) < 1)
        return fail("WinVerifyTrust did not return a signer", ErrorKind::Crypto);
    X509* cert = sk_X509_value(signers.get(), 0);
    if (!cert)
        return fail("WinVerifyTrust did not return a signing certificate", ErrorKind::Crypto);
    std::string name = display_name(cert);
    if (name.empty())
        return fail("failed to read Authenticode signer name", ErrorKind::Crypto);
    // Surrounding blanks are ignored, but letter case counts.
    if (trim_ascii_space(name) != expected)
        return fail(fmt::format("unexpected Authenticode signer '{}'; expected '{}'", name, expected),
                    ErrorKind::Crypto);
    return ok();
}

} // namespace vh::update
