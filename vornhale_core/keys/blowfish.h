// Blowfish with the expensive key schedule of bcrypt (EksBlowfish), as the bcrypt key derivation of OpenSSH key
// files needs it. Written here because OpenSSL exposes no salted key schedule. Internal to the key codec.
#pragma once

#include <cstdint>
#include <span>

namespace vh::core {

namespace blowfish_detail {
extern const uint32_t initial_p[18];
extern const uint32_t initial_s[4][256];
} // namespace blowfish_detail

class Blowfish {
public:
    // The state before any key: the digits of pi.
    Blowfish();
    ~Blowfish();
    Blowfish(const Blowfish&) = delete;
    Blowfish& operator=(const Blowfish&) = delete;

    // The classic key schedule (for the published test vectors).
    void set_key(std::span<const uint8_t> key);
    // bcrypt's schedule step with a salt ("expandstate") and without one ("expand0state").
    void expand_state(std::span<const uint8_t> data, std::span<const uint8_t> key);
    void expand0_state(std::span<const uint8_t> key);

    void encrypt(uint32_t& left, uint32_t& right) const;

private:
    uint32_t f(uint32_t x) const;

    uint32_t m_p[18];
    uint32_t m_s[4][256];
};

// The next 32-bit big-endian word of `data`, wrapping around at its end (bcrypt's stream2word).
uint32_t blowfish_stream_word(std::span<const uint8_t> data, size_t& pos);

} // namespace vh::core
