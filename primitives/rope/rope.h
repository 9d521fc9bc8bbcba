// Rope: an immutable, shared B-tree of UTF-8 chunks, the text store of the code editor. Copies share nodes (one
// atomic increment), an edit rebuilds only the nodes on the paths it touches, and every node carries a
// TextSummary so that byte, char, UTF-16 and row conversions descend the tree instead of walking the text.
#pragma once

#include "base/utf8.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vh::primitives {

struct RopeNode;

// Measures of a run of valid UTF-8, combinable left to right.
// Line breaks are LF, VT, FF, CR, NEL, LS and PS, with CR LF one break (also when the pair straddles two runs).
// The row fields describe rows split at LF only, counting every char but CR: the measure the editor uses for
// its horizontal scroll range.
struct TextSummary {
    uint64_t bytes = 0;
    uint64_t chars = 0;
    uint64_t utf16 = 0;
    uint64_t breaks = 0;
    uint64_t lfs = 0;
    uint64_t first_row = 0; // chars before the first LF (all chars when there is none)
    uint64_t last_row = 0;  // chars after the last LF
    uint64_t inner_row = 0; // longest row that lies wholly between two LFs
    bool non_bmp = false;
    bool starts_lf = false;
    bool ends_cr = false;

    // Length in chars of the longest LF-separated row, CR not counted.
    uint64_t longest_row() const;
    // The summary of this run followed by `next`.
    TextSummary then(const TextSummary& next) const;
    // `text` must be valid UTF-8.
    static TextSummary of(std::string_view text);

    bool operator==(const TextSummary&) const = default;
};

// Replaces each ill-formed sequence with U+FFFD (one per maximal ill-formed subpart).
std::string sanitize_utf8(std::string_view bytes);

class Rope {
public:
    Rope();
    // Invalid UTF-8 becomes U+FFFD per bad sequence.
    explicit Rope(std::string_view text);
    Rope(const Rope& other);
    Rope(Rope&& other) noexcept;
    Rope& operator=(const Rope& other);
    Rope& operator=(Rope&& other) noexcept;
    ~Rope();

    const TextSummary& summary() const;
    uint64_t len_bytes() const { return summary().bytes; }
    uint64_t len_chars() const { return summary().chars; }
    uint64_t len_utf16() const { return summary().utf16; }
    uint64_t line_breaks() const { return summary().breaks; }
    uint64_t row_count() const { return summary().breaks + 1; }
    bool has_non_bmp() const { return summary().non_bmp; }
    bool empty() const { return len_bytes() == 0; }

    // Conversions clamp to the text. A byte offset inside a char counts as that char's start.
    uint64_t byte_to_char(uint64_t byte) const;
    uint64_t char_to_byte(uint64_t char_index) const;
    uint64_t byte_to_utf16(uint64_t byte) const;
    // A count that ends inside a surrogate pair lands on the start of that char.
    uint64_t utf16_to_byte(uint64_t units) const;
    // The row that holds the offset; an offset between the CR and the LF of a pair belongs to the row the pair ends.
    uint64_t byte_to_row(uint64_t byte) const;
    // The start of the row, which is clamped to the last row.
    uint64_t row_to_byte(uint64_t row) const;
    uint64_t floor_char_boundary(uint64_t byte) const;

    std::optional<uint8_t> byte_at(uint64_t byte) const;
    // The char that starts at / ends at the offset (the offset is taken down to a char boundary first).
    std::optional<char32_t> char_at(uint64_t byte) const;
    std::optional<char32_t> char_before(uint64_t byte) const;

    // Bytes [start, end), both taken down to char boundaries and clamped.
    std::string slice(uint64_t start, uint64_t end) const;
    Rope subrope(uint64_t start, uint64_t end) const;
    // The row's text with its break.
    std::string row_slice(uint64_t row) const;
    std::string to_string() const;

    // Edits by byte offset (taken down to char boundaries, clamped) and by char index.
    void replace(uint64_t start, uint64_t end, std::string_view text);
    void insert(uint64_t char_index, std::string_view text);
    void remove(uint64_t char_start, uint64_t char_end);
    void append(const Rope& other);

    // True when both hold the very same tree (a copy that nothing has edited since).
    bool same_tree(const Rope& other) const { return m_root == other.m_root; }
    uint32_t height() const;
    // Recomputes every summary from the chunks and checks the tree's shape; for tests.
    bool check_invariants() const;

private:
    friend class RopeCursor;
    explicit Rope(RopeNode* adopted) : m_root(adopted) {}
    RopeNode* m_root = nullptr;
};

// A position on one chunk of a rope, movable chunk by chunk in both directions. Borrows the rope, which must outlive
// it and stay unedited.
class RopeCursor {
public:
    // On the chunk that holds `byte` (the last chunk at the end of the text).
    RopeCursor(const Rope& rope, uint64_t byte);
    bool valid() const { return m_depth > 0; }
    std::string_view chunk() const;
    uint64_t chunk_start() const;
    bool next_chunk();
    bool prev_chunk();
    void seek(uint64_t byte);

private:
    friend uint64_t common_prefix(const Rope& a, const Rope& b);
    friend uint64_t common_suffix(const Rope& a, const Rope& b, uint64_t limit);
    static constexpr uint32_t max_depth = 48;
    struct Step {
        const RopeNode* node;
        uint32_t index;
        uint64_t start;
    };
    const RopeNode* m_root;
    Step m_path[max_depth];
    uint32_t m_depth = 0;
};

// Chars of a rope from a byte offset, forwards and backwards.
class RopeChars {
public:
    RopeChars(const Rope& rope, uint64_t byte);
    uint64_t offset() const { return m_offset; }
    // The char at the offset, stepping over it; none at the end.
    std::optional<char32_t> next();
    // The char before the offset, stepping back over it; none at 0.
    std::optional<char32_t> prev();

private:
    RopeCursor m_cursor;
    uint64_t m_offset;
    uint64_t m_len;
};

// Lengths of the common leading and trailing bytes of two ropes; subtrees shared by identity are skipped whole.
uint64_t common_prefix(const Rope& a, const Rope& b);
uint64_t common_suffix(const Rope& a, const Rope& b, uint64_t limit);

// UTF-8 helpers on valid text.
inline bool is_utf8_continuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }
inline uint32_t utf8_len_of_lead(uint8_t lead) { return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }
inline uint32_t utf8_len(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }
// Decodes the char at `p` (valid UTF-8, at least one char left).
char32_t decode_utf8(const char* p);

} // namespace vh::primitives
