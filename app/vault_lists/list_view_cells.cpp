#include "app/vault_lists/list_view_cells.h"

#include "app/vault_lists/list_handlers.h"

namespace vh::app {

bool ListViewCells::set_hovered(const Uuid& id, bool hovered)
{
    return set_hovered_card(*m_hovered, id, hovered);
}

bool ListViewCells::set_open_collection(std::optional<Uuid> id)
{
    if (*m_open == id)
        return false;
    *m_open = id;
    return true;
}

} // namespace vh::app
