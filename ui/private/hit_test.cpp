#include "ui/private/hit_test.h"

namespace vh::ui::detail {

std::unordered_set<uint32_t> hit_test(const std::vector<Hitbox>& hitboxes, const std::vector<HitLayer>& layers,
                                      Point p)
{
    std::unordered_set<uint32_t> hit;
    // Layers are walked from the top down with the hitboxes: `layer` is the one hitbox i belongs to (-1: the tree).
    long layer = long(layers.size()) - 1;
    long hit_layer = -2; // none yet
    for (size_t i = hitboxes.size(); i > 0; --i) {
        const Hitbox& h = hitboxes[i - 1];
        while (layer >= 0 && layers[size_t(layer)].first_hitbox > i - 1)
            --layer;
        if (h.inert || !h.bounds.contains(p))
            continue;
        if (layer >= 0 && layers[size_t(layer)].passes_pointer)
            continue;
        if (hit_layer != -2 && layer != hit_layer)
            break;
        hit_layer = layer;
        hit.insert(h.id.value);
        if (h.occlude)
            break;
    }
    return hit;
}

} // namespace vh::ui::detail
