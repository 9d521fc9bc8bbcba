// The incremental render snapshot: a view's last snapshot and everything it was built from, so that a frame
// whose damage is partial and whose other inputs are unchanged reads and converts only its damaged rows and
// shares the rest with the last frame. Owned by the terminal view, one per view.
#pragma once

#include <cstdint>

#include "terminal_ui/grid/render_snapshot.h"

namespace vh::term_ui {

class IncrementalSnapshot {
public:
    // Whether the next frame may read only its damaged rows: the last snapshot was built for this grid and
    // these inputs from a copy of the whole engine screen.
    bool keeps_rows(uint64_t columns, uint64_t rows, const SnapshotInputs& inputs) const;
    // The frame's snapshot from a whole content, or from a partial one (its damaged rows) when keeps_rows()
    // held. Null when a partial content cannot be completed (its screen is not the last one's): the caller
    // then reads every row and builds again.
    RenderSnapshot build(const term::RenderableContent& content, uint64_t columns, uint64_t rows,
                         const SnapshotInputs& inputs);

private:
    // What the last snapshot was built from, owned (the inputs point into the caller's state).
    struct Key {
        uint64_t columns = 0;
        uint64_t rows = 0;
        uint64_t display_offset = 0;
        std::optional<ScreenSpan> selection;
        FindHighlights find;
        SnippetHighlights placeholders;
        ColorSource colors;
    };
    bool same_inputs(uint64_t columns, uint64_t rows, const SnapshotInputs& inputs) const;

    RenderSnapshot m_last; // null until a whole screen-shaped content was built
    Key m_key;
};

} // namespace vh::term_ui
