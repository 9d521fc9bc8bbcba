#include "terminal_ui/grid/incremental_snapshot.h"

namespace vh::term_ui {

namespace {

const FindHighlights& find_of(const SnapshotInputs& inputs)
{
    static const FindHighlights none;
    return inputs.find ? *inputs.find : none;
}

const SnippetHighlights& placeholders_of(const SnapshotInputs& inputs)
{
    static const SnippetHighlights none;
    return inputs.placeholders ? *inputs.placeholders : none;
}

} // namespace

bool IncrementalSnapshot::same_inputs(uint64_t columns, uint64_t rows, const SnapshotInputs& inputs) const
{
    return m_key.columns == columns && m_key.rows == rows && m_key.selection == inputs.selection &&
           m_key.colors == inputs.colors && m_key.find == find_of(inputs) &&
           m_key.placeholders == placeholders_of(inputs);
}

bool IncrementalSnapshot::keeps_rows(uint64_t columns, uint64_t rows, const SnapshotInputs& inputs) const
{
    return m_last && same_inputs(columns, rows, inputs);
}

RenderSnapshot IncrementalSnapshot::build(const term::RenderableContent& content, uint64_t columns, uint64_t rows,
                                          const SnapshotInputs& inputs)
{
    if (content.partial) {
        // The engine marks a moved display or a new size as full damage, so this holds; if it ever does not,
        // a whole read is cheaper than a stale row.
        if (!keeps_rows(columns, rows, inputs) || content.display_offset != m_key.display_offset ||
            content.columns != columns || content.screen_lines != rows)
            return nullptr;
        m_last = build_render_snapshot(content, columns, rows, content.display_offset, inputs, m_last);
        return m_last;
    }
    auto out = build_render_snapshot(content, columns, rows, content.display_offset, inputs);
    // Rows are kept only from a content that was the engine's whole screen at the grid's size.
    const bool screen_shaped =
        content.columns == columns && content.screen_lines == rows && content.cells.size() == rows * columns;
    m_last = screen_shaped ? out : nullptr;
    m_key = {columns, rows, content.display_offset, inputs.selection, find_of(inputs), placeholders_of(inputs),
             inputs.colors};
    return out;
}

} // namespace vh::term_ui
