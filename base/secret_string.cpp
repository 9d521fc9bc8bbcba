#include "base/secret_string.h"

#include <cstring>

namespace vh {

void wipe_string(std::string& text) noexcept
{
    // Growing to the capacity never reallocates, and makes the bytes past the text (left by an earlier, longer
    // value or by a move out of the small buffer) part of what is overwritten.
    text.resize(text.capacity());
    explicit_bzero(text.data(), text.size());
    text.clear();
}

SecretString::SecretString(std::string&& text) : m_text(std::move(text))
{
    wipe_string(text);
}

SecretString::SecretString(SecretString&& other) noexcept : m_text(std::move(other.m_text))
{
    other.wipe();
}

SecretString& SecretString::operator=(const SecretString& other)
{
    if (this != &other) {
        wipe();
        m_text = other.m_text;
    }
    return *this;
}

SecretString& SecretString::operator=(SecretString&& other) noexcept
{
    if (this != &other) {
        wipe();
        m_text = std::move(other.m_text);
        other.wipe();
    }
    return *this;
}

void SecretString::wipe() noexcept { wipe_string(m_text); }

} // namespace vh
