// Text that holds a secret (a password, a passphrase, a private-key file): its memory is overwritten when the value
// is dropped, replaced or moved from. It reads as a string_view and has no stream operator, so it is not written to a
// log stream by accident.
#pragma once

#include <string>
#include <string_view>

namespace vh {

class SecretString {
public:
    SecretString() = default;
    SecretString(const char* text) : m_text(text) {}
    SecretString(std::string_view text) : m_text(text) {}
    // Takes the caller's buffer; what the moved-from string still holds is wiped.
    SecretString(std::string&& text);
    SecretString(const std::string& text) : m_text(text) {}
    SecretString(const SecretString& other) : m_text(other.m_text) {}
    SecretString(SecretString&& other) noexcept;
    SecretString& operator=(const SecretString& other);
    SecretString& operator=(SecretString&& other) noexcept;
    ~SecretString() { wipe(); }

    std::string_view view() const { return m_text; }
    operator std::string_view() const { return m_text; }
    const char* c_str() const { return m_text.c_str(); }
    const char* data() const { return m_text.data(); }
    size_t size() const { return m_text.size(); }
    bool empty() const { return m_text.empty(); }
    // A plain copy for interfaces that still take std::string: the copy is not wiped, so new code takes the
    // string_view (or a SecretString) instead.
    operator std::string() const { return m_text; }

    // Overwrites the whole buffer (also past the end of the text) and empties it.
    void wipe() noexcept;

    friend bool operator==(const SecretString& a, const SecretString& b) { return a.m_text == b.m_text; }
    friend bool operator==(const SecretString& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(const SecretString& a, const std::string& b) { return a.view() == b; }
    friend bool operator==(const SecretString& a, const char* b) { return a.view() == std::string_view(b); }

private:
    std::string m_text;
};

// Overwrites a string's whole buffer, in a way the compiler cannot drop, and empties it.
void wipe_string(std::string& text) noexcept;

} // namespace vh
