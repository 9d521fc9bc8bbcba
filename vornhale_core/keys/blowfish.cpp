#include "vornhale_core/keys/blowfish.h"

#include <openssl/crypto.h>

#include <cstring>

namespace vh::core {

uint32_t blowfish_stream_word(std::span<const uint8_t> data, size_t& pos)
{
    uint32_t word = 0;
    for (int i = 0; i < 4; ++i) {
        if (pos >= data.size())
            pos = 0;
        word = (word << 8) | (data.empty() ? 0 : data[pos]);
        ++pos;
    }
    return word;
}

Blowfish::Blowfish()
{
    std::memcpy(m_p, blowfish_detail::initial_p, sizeof(m_p));
    std::memcpy(m_s, blowfish_detail::initial_s, sizeof(m_s));
}

Blowfish::~Blowfish()
{
    OPENSSL_cleanse(m_p, sizeof(m_p));
    OPENSSL_cleanse(m_s, sizeof(m_s));
}

uint32_t Blowfish::f(uint32_t x) const
{
    return ((m_s[0][x >> 24] + m_s[1][(x >> 16) & 0xff]) ^ m_s[2][(x >> 8) & 0xff]) + m_s[3][x & 0xff];
}

void Blowfish::encrypt(uint32_t& left, uint32_t& right) const
{
    uint32_t l = left;
    uint32_t r = right;
    for (int i = 0; i < 16; i += 2) {
        l ^= m_p[i];
        r ^= f(l);
        r ^= m_p[i + 1];
        l ^= f(r);
    }
    l ^= m_p[16];
    r ^= m_p[17];
    left = r;
    right = l;
}

void Blowfish::set_key(std::span<const uint8_t> key) { expand_state({}, key); }

void Blowfish::expand_state(std::span<const uint8_t> data, std::span<const uint8_t> key)
{
    size_t pos = 0;
    for (auto& p : m_p)
        p ^= blowfish_stream_word(key, pos);

    pos = 0;
    uint32_t left = 0;
    uint32_t right = 0;
    auto next = [&] {
        if (!data.empty()) {
            left ^= blowfish_stream_word(data, pos);
            right ^= blowfish_stream_word(data, pos);
        }
        encrypt(left, right);
    };
    for (int i = 0; i < 18; i += 2) {
        next();
        m_p[i] = left;
        m_p[i + 1] = right;
    }
    for (auto& box : m_s) {
        for (int k = 0; k < 256; k += 2) {
            next();
            box[k] = left;
            box[k + 1] = right;
        }
    }
}

void Blowfish::expand0_state(std::span<const uint8_t> key) { expand_state({}, key); }

} // namespace vh::core
