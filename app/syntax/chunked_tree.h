// A document parsed in independent pieces: for Markdown, whose block grammar reuses almost nothing of an old tree
// (its nodes are built in ambiguous states), so every keystroke would reparse the whole file. The text is cut at
// lines that start a top-level block (a heading, or a paragraph after a blank line); each piece is parsed alone,
// together with the first line of the next one to check that this line still starts a top-level block where the
// piece ends (an open fence or HTML block would swallow it). A piece whose check fails grows until it holds. Pieces
// are parsed front to back as far as they are asked for (many at once on a few threads), and an edit reparses only
// the pieces it touches.
#pragma once

#include "primitives/editor/buffer.h"
#include "primitives/rope/rope.h"

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

struct TSParser;
struct TSTree;

namespace vh::app {

class ChunkedTree {
public:
    struct Chunk {
        uint64_t start = 0;
        uint64_t end = 0;
        uint64_t parsed_end = 0; // `end` and the next piece's first line the tree was parsed with
        TSTree* tree = nullptr;  // offsets relative to `start`
    };

    explicit ChunkedTree(TSParser* parser) : m_parser(parser) {}
    ~ChunkedTree();
    ChunkedTree(const ChunkedTree&) = delete;
    ChunkedTree& operator=(const ChunkedTree&) = delete;

    // A new text: nothing parsed.
    void clear();
    // Takes pieces another parser made of the same text (every piece's tree becomes this one's to free).
    void adopt(std::vector<Chunk> chunks);
    // Every piece of `text`, parsed with `parser` (on any thread); the caller frees the trees or adopts them.
    static std::vector<Chunk> parse_all(TSParser* parser, std::string_view text);
    // Parses pieces until the text up to `upto` is covered.
    void parse_to(std::string_view text, uint64_t upto);
    // After an edit (`text` and `rope` are the new text, `old` the one before): the pieces it touches are parsed
    // again. Returns the byte range (in the new text) whose highlighting may have changed.
    std::pair<uint64_t, uint64_t> edit(const primitives::Rope& old, const primitives::Rope& rope, std::string_view text,
                                       const primitives::BufferEdit& edit);

    const std::vector<Chunk>& chunks() const { return m_chunks; }
    uint64_t parsed_end() const { return m_chunks.empty() ? 0 : m_chunks.back().end; }
    // The piece holding `byte` (the last one for the end of the text); null when not parsed yet.
    const Chunk* chunk_at(uint64_t byte) const;

private:
    void truncate(size_t from);
    // Parses the piece at `pos`, grown until its cut holds, and moves `pos` to its end; false when the parser fails.
    bool parse_piece(std::string_view text, uint64_t& pos);

    TSParser* m_parser;
    std::vector<Chunk> m_chunks;
};

} // namespace vh::app
