#include "app/vault_lists/list_view_cells.h"

namespace vh::app {

bool ListViewCells::set_hovered(const Uuid& id, bool hovered)
{
    if (hovered) {
        if (*m_hovered == id)
            return false;
        *m_hovered = id;
        return true;
    }
    if (*m_hovered != id)
        return false;
    m_hovered->reset();
    return true;
}

bool ListViewCells::set_open_collection(std::optional<Uuid> id)
{
    if (*m_open == id)
        return false;
    *m_open = id;
    return true;
}

} // namespace vh::app
