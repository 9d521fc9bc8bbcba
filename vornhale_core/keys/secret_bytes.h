// A byte buffer for private key material that wipes itself when it is freed or replaced. It has no formatter and no
// stream operator on purpose, so key bytes cannot end up in a log line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace vh::core {

class SecretBytes {
public:
    SecretBytes() = default;
    explicit SecretBytes(std::span<const uint8_t> bytes) : m_bytes(bytes.begin(), bytes.end()) {}
    explicit SecretBytes(size_t size) : m_bytes(size) {}
    SecretBytes(const SecretBytes&) = default;
    SecretBytes(SecretBytes&& other) noexcept : m_bytes(std::move(other.m_bytes)) {}
    SecretBytes& operator=(const SecretBytes& other);
    SecretBytes& operator=(SecretBytes&& other) noexcept;
    ~SecretBytes();

    uint8_t* data() { return m_bytes.data(); }
    const uint8_t* data() const { return m_bytes.data(); }
    size_t size() const { return m_bytes.size(); }
    bool empty() const { return m_bytes.empty(); }
    std::span<const uint8_t> bytes() const { return m_bytes; }
    std::span<uint8_t> bytes() { return m_bytes; }

    void append(std::span<const uint8_t> bytes);
    void clear();

    // Secret text (passwords, passphrases, private-key files) held as its bytes.
    static SecretBytes from_text(std::string_view text);
    std::string_view text() const { return { reinterpret_cast<const char*>(m_bytes.data()), m_bytes.size() }; }

    friend bool operator==(const SecretBytes& a, const SecretBytes& b) { return a.m_bytes == b.m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// A NUL-terminated copy of secret text for C interfaces that read one, wiped with it.
class SecretCString {
public:
    explicit SecretCString(std::string_view text);
    const char* c_str() const { return reinterpret_cast<const char*>(m_bytes.data()); }

private:
    SecretBytes m_bytes;
};

} // namespace vh::core
