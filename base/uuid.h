// A 128-bit UUID: parsed from the usual text forms, written as 36-character lower-case hyphenated text,
// stored as 16 raw bytes in the database. New ids are version 7 (time-ordered) or version 4 (random).
#pragma once

#include "base/result.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vh {

class Uuid {
public:
    constexpr Uuid() = default;
    explicit constexpr Uuid(std::array<uint8_t, 16> bytes) : m_bytes(bytes) {}

    // 32 hex digits, the hyphenated form, the hyphenated form in braces, or "urn:uuid:" + hyphenated; any case.
    // Errors start with "UUID parsing failed: " and never quote the input.
    static Result<Uuid> parse(std::string_view text);
    static Result<Uuid> from_bytes(std::span<const uint8_t> bytes); // exactly 16 bytes

    static Uuid new_v4();
    // RFC 9562 version 7: 48-bit Unix milliseconds, then random bits; ordered by creation time within a process.
    static Uuid new_v7();
    static Uuid new_v7_at(uint64_t unix_ms);

    std::string to_string() const; // "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx"
    const std::array<uint8_t, 16>& bytes() const { return m_bytes; }
    bool is_nil() const;
    int version() const { return m_bytes[6] >> 4; }

    friend auto operator<=>(const Uuid&, const Uuid&) = default;

private:
    std::array<uint8_t, 16> m_bytes {};
};

// Fills the buffer from the kernel's random source.
void random_bytes(std::span<uint8_t> out);

} // namespace vh

template<>
struct std::hash<vh::Uuid> {
    size_t operator()(const vh::Uuid& id) const noexcept;
};
