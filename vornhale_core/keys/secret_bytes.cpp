#include "vornhale_core/keys/secret_bytes.h"

#include <algorithm>
#include <openssl/crypto.h>

namespace vh::core {

SecretBytes& SecretBytes::operator=(const SecretBytes& other)
{
    if (this != &other) {
        clear();
        m_bytes = other.m_bytes;
    }
    return *this;
}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept
{
    if (this != &other) {
        clear();
        m_bytes = std::move(other.m_bytes);
    }
    return *this;
}

SecretBytes::~SecretBytes() { clear(); }

void SecretBytes::append(std::span<const uint8_t> bytes)
{
    // Growing may move the buffer; copy by hand so the old allocation is wiped too.
    std::vector<uint8_t> grown;
    grown.reserve(m_bytes.size() + bytes.size());
    grown.insert(grown.end(), m_bytes.begin(), m_bytes.end());
    grown.insert(grown.end(), bytes.begin(), bytes.end());
    clear();
    m_bytes = std::move(grown);
}

void SecretBytes::clear()
{
    if (!m_bytes.empty())
        OPENSSL_cleanse(m_bytes.data(), m_bytes.size());
    m_bytes.clear();
}

SecretBytes SecretBytes::from_text(std::string_view text)
{
    return SecretBytes(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

SecretCString::SecretCString(std::string_view text) : m_bytes(text.size() + 1)
{
    std::copy(text.begin(), text.end(), reinterpret_cast<char*>(m_bytes.data()));
}

} // namespace vh::core
