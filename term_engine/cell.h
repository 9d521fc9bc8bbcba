// One character cell of the terminal grid: character, colours and attribute flags.
// Cells are stored by value in rows owned by the grid; their layout is a hot contract (16 bytes).
#pragma once

#include <cstdint>
#include <type_traits>

namespace vh::term {

// Shared bit operators for the engine's flag enums.
template <typename E>
concept FlagEnum = std::is_enum_v<E> && requires { E::None; };

template <FlagEnum E> constexpr E operator|(E a, E b) { return E(std::underlying_type_t<E>(a) | std::underlying_type_t<E>(b)); }
template <FlagEnum E> constexpr E operator&(E a, E b) { return E(std::underlying_type_t<E>(a) & std::underlying_type_t<E>(b)); }
template <FlagEnum E> constexpr E operator~(E a) { return E(~std::underlying_type_t<E>(a)); }
template <FlagEnum E> constexpr E& operator|=(E& a, E b) { return a = a | b; }
template <FlagEnum E> constexpr E& operator&=(E& a, E b) { return a = a & b; }
template <FlagEnum E> constexpr bool any(E a) { return std::underlying_type_t<E>(a) != 0; }

// Named colours keep their identity (a themed palette resolves them late); the numbering is the
// colour table's: 0-15 ANSI, then the special slots.
enum class NamedColor : uint16_t {
    Black = 0, Red, Green, Yellow, Blue, Magenta, Cyan, White,
    BrightBlack, BrightRed, BrightGreen, BrightYellow, BrightBlue, BrightMagenta, BrightCyan, BrightWhite,
    Foreground = 256,
    Background = 257,
    Cursor = 258,
    DimBlack = 259, DimRed, DimGreen, DimYellow, DimBlue, DimMagenta, DimCyan, DimWhite,
    BrightForeground = 267,
    DimForeground = 268,
};

// Number of entries in the colour table (indexed 0-255 plus the named slots above).
inline constexpr int color_table_size = 269;

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    friend constexpr bool operator==(Rgb, Rgb) = default;
};

// A colour specification: named, indexed (0-255) or direct RGB, packed into four bytes.
class Color {
public:
    enum class Kind : uint8_t { Named, Indexed, Direct };

    constexpr Color() : Color(NamedColor::Foreground) {}
    constexpr Color(NamedColor n) : m_kind(Kind::Named), m_a(uint8_t(uint16_t(n) & 0xff)), m_b(uint8_t(uint16_t(n) >> 8)) {}
    static constexpr Color indexed(uint8_t i) { Color c; c.m_kind = Kind::Indexed; c.m_a = i; c.m_b = 0; return c; }
    static constexpr Color rgb(uint8_t r, uint8_t g, uint8_t b) { Color c; c.m_kind = Kind::Direct; c.m_a = r; c.m_b = g; c.m_c = b; return c; }
    static constexpr Color rgb(Rgb v) { return rgb(v.r, v.g, v.b); }

    constexpr Kind kind() const { return m_kind; }
    constexpr bool is_named() const { return m_kind == Kind::Named; }
    constexpr bool is_indexed() const { return m_kind == Kind::Indexed; }
    constexpr bool is_direct() const { return m_kind == Kind::Direct; }
    constexpr NamedColor named() const { return NamedColor(uint16_t(m_a | (m_b << 8))); }
    constexpr uint8_t index() const { return m_a; }
    constexpr Rgb direct() const { return {m_a, m_b, m_c}; }

    friend constexpr bool operator==(Color, Color) = default;

private:
    Kind m_kind;
    uint8_t m_a = 0, m_b = 0, m_c = 0;
};
static_assert(sizeof(Color) == 4);

enum class UnderlineStyle : uint8_t { None = 0, Single, Double, Curly, Dotted, Dashed };

enum class CellFlags : uint16_t {
    None = 0,
    Bold = 1 << 0,
    Dim = 1 << 1,
    Italic = 1 << 2,
    Inverse = 1 << 3,
    Hidden = 1 << 4,
    Strikeout = 1 << 5,
    WideChar = 1 << 6,            // first half of a double-width character
    WideCharSpacer = 1 << 7,      // second half, holds no character of its own
    LeadingWideCharSpacer = 1 << 8, // last column left empty because a wide character moved to the next row
    Wrapline = 1 << 9,            // on a row's last cell: the row continues on the next one
    HasZeroWidth = 1 << 10,       // the row keeps combining characters for this cell
    // Bits 11-13 hold the UnderlineStyle.
    UnderlineMask = 7 << 11,

    AllSpacers = WideCharSpacer | LeadingWideCharSpacer,
    // Attributes that come from SGR (the rest describe the cell's place in the layout).
    SgrMask = Bold | Dim | Italic | Inverse | Hidden | Strikeout | UnderlineMask,
};

inline constexpr int underline_shift = 11;

struct Cell {
    char32_t ch = U' ';
    Color fg = NamedColor::Foreground;
    Color bg = NamedColor::Background;
    CellFlags flags = CellFlags::None;
    uint16_t reserved = 0; // padding kept explicit so cells compare and copy as plain bytes

    constexpr bool has(CellFlags f) const { return any(flags & f); }
    constexpr UnderlineStyle underline() const { return UnderlineStyle((uint16_t(flags) >> underline_shift) & 7); }
    constexpr bool underlined() const { return has(CellFlags::UnderlineMask); }

    // Blank as far as layout goes: a space with the default background and no attributes that show.
    constexpr bool is_empty() const
    {
        return (ch == U' ' || ch == 0) && bg == Color(NamedColor::Background) &&
               !has(CellFlags::Inverse | CellFlags::UnderlineMask | CellFlags::Strikeout | CellFlags::WideChar |
                    CellFlags::HasZeroWidth | CellFlags::LeadingWideCharSpacer | CellFlags::WideCharSpacer);
    }

    friend constexpr bool operator==(const Cell&, const Cell&) = default;
};
static_assert(sizeof(Cell) == 16, "cells are copied in bulk; keep them at 16 bytes");
static_assert(std::is_trivially_copyable_v<Cell>);

} // namespace vh::term
