/*
 * Reads, writes, generates and hashes UUIDs held as 16 bytes, most significant first. Both
 * generators fill the array with `random_bytes` and then overwrite the fixed fields. `new_v7` also
 * keeps a process-wide last millisecond and counter behind a mutex, so its ids keep rising. The
 * JSON codec only checks for a string and leaves the rest to `parse`.
 */
#include "base/uuid.h"

#include "base/hex.h"
#include "base/json.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <sys/random.h>

namespace vh {
namespace {

Failure parse_error(std::string_view why)
{
    return fail("UUID parsing failed: " + std::string(why), ErrorKind::Parse);
}

} // namespace

void random_bytes(std::span<uint8_t> out)
{
    size_t filled = 0;
    while (filled < out.size()) {
        // The kernel may deliver fewer bytes than asked, so the loop continues from `filled`. A
        // call interrupted by a signal is simply repeated.
        auto n = getrandom(out.data() + filled, out.size() - filled, 0);
        if (n < 0) {
            check(errno == EINTR, "getrandom failed");
            continue;
        }
        filled += static_cast<size_t>(n);
    }
}

Result<Uuid> Uuid::parse(std::string_view text)
{
    if (text.starts_with("urn:uuid:"))
        text.remove_prefix(9);
    else if (text.size() == 38 && text.front() == '{' && text.back() == '}')
        text = text.substr(1, 36);
    std::string digits;
    if (text.size() == 36) {
        for (size_t i = 0; i < 36; ++i) {
            bool dash_position = i == 8 || i == 13 || i == 18 || i == 23;
            // The inequality catches both a missing hyphen at these four positions and a stray one
            // elsewhere.
            if (dash_position != (text[i] == '-'))
                return parse_error("invalid group layout");
            if (!dash_position)
                digits += text[i];
        }
    } else if (text.size() == 32) {
        // Only the length is known here; the hex check below catches bad characters.
        digits = text;
    } else {
        return parse_error("invalid length");
    }
    std::array<uint8_t, 16> bytes {};
    for (size_t i = 0; i < 16; ++i) {
        int hi = hex_value(digits[2 * i]);
        int lo = hex_value(digits[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return parse_error("invalid character");
        bytes[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return Uuid(bytes);
}

Result<Uuid> Uuid::from_bytes(std::span<const uint8_t> bytes)
{
    if (bytes.size() != 16)
        return fail("invalid UUID byte length", ErrorKind::Parse);
    std::array<uint8_t, 16> out {};
    std::memcpy(out.data(), bytes.data(), 16);
    return Uuid(out);
}

Uuid Uuid::new_v4()
{
    std::array<uint8_t, 16> b {};
    random_bytes(b);
    // The high half of byte 6 holds the version, and the top two bits of byte 8 hold the variant,
    // binary 10.
    b[6] = static_cast<uint8_t>((b[6] & 0x0f) | 0x40);
    b[8] = static_cast<uint8_t>((b[8] & 0x3f) | 0x80);
    return Uuid(b);
}

Uuid Uuid::new_v7_at(uint64_t unix_ms)
{
    std::array<uint8_t, 16> b {};
    random_bytes(b);
    // Shifts run from 40 down to 0, putting the highest byte first so that comparing bytes
    // compares times. Bits above the 48th are dropped.
    for (int i = 0; i < 6; ++i)
        b[i] = static_cast<uint8_t>(unix_ms >> (40 - 8 * i));
    b[6] = static_cast<uint8_t>((b[6] & 0x0f) | 0x70);
    b[8] = static_cast<uint8_t>((b[8] & 0x3f) | 0x80);
    return Uuid(b);
}

Uuid Uuid::new_v7()
{
    // Within one millisecond, ids must still sort in creation order: bump a 12-bit counter in rand_a
    // (RFC 9562, method 1), moving to the next millisecond if it overflows.
    static std::mutex mutex;
    static uint64_t last_ms = 0;
    static uint16_t counter = 0;
    auto now = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::system_clock::now().time_since_epoch())
                                         .count());
    uint64_t ms;
    uint16_t seq;
    {
        std::lock_guard guard(mutex);
        // The clock is read before the lock and may also step back, so `now` can be older than
        // `last_ms`. Such a call counts as the same millisecond and only advances the counter.
        if (now > last_ms) {
            last_ms = now;
            uint8_t r[2];
            random_bytes(r);
            // Starting at 0x3ff or lower leaves at least 3072 increments before the counter passes
            // 0xfff.
            counter = static_cast<uint16_t>((r[0] << 8 | r[1]) & 0x3ff); // leave headroom for increments
        } else if (++counter > 0xfff) {
            ++last_ms;
            counter = 0;
        }
        ms = last_ms;
        seq = counter;
    }
    Uuid id = new_v7_at(ms);
    // The counter replaces 12 random bits: 0x2a5 gives bytes 0x72 and 0xa5. Bytes 8 to 15 keep
    // their variant and random bits.
    id.m_bytes[6] = static_cast<uint8_t>(0x70 | (seq >> 8));
    id.m_bytes[7] = static_cast<uint8_t>(seq & 0xff);
    return id;
}

std::string Uuid::to_string() const
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out += '-';
        out += hex[m_bytes[i] >> 4];
        out += hex[m_bytes[i] & 0xf];
    }
    return out;
}

bool Uuid::is_nil() const
{
    for (auto b : m_bytes) {
        if (b != 0)
            return false;
    }
    return true;
}

} // namespace vh

vh::Result<vh::Uuid> vh::json::Codec<vh::Uuid>::read(const Value& value)
{
    if (!value.is_string())
        return invalid_type(value, "a formatted UUID string");
    return Uuid::parse(value.get_ref<const std::string&>());
}

size_t std::hash<vh::Uuid>::operator()(const vh::Uuid& id) const noexcept
{
    uint64_t a, b;
    std::memcpy(&a, id.bytes().data(), 8);
    std::memcpy(&b, id.bytes().data() + 8, 8);
    // Multiplying one half first keeps ids with two equal halves from all cancelling to 0 in the
    // xor.
    return std::hash<uint64_t> {}(a ^ (b * 0x9e3779b97f4a7c15ull));
}
