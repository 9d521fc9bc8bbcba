/*
 * Answers raster lookups from a least-recently-used cache that lives for the whole process. A hit
 * moves its key to the front of the order list; a first sighting only records the key and returns
 * null; a second one draws the raster and drops entries from the back until it fits. Map entries
 * hold iterators into the list, so the two must change together, and the byte total must follow
 * them.
 */
#include "ui/private/quad_raster.h"

#include <list>
#include <unordered_map>
#include <unordered_set>

namespace vh::ui::detail {

namespace {

struct KeyHash {
    size_t operator()(const QuadRasterKey& k) const
    {
        size_t h = std::hash<quint64>()(k.background) * 31 + std::hash<quint64>()(k.border);
        auto add = [&](float v) { h = h * 31 + std::hash<float>()(v); }; // equal floats (0 and -0 too) hash alike
        for (float v : { k.width, k.height, k.phase_x, k.phase_y })
            add(v);
        for (int i = 0; i < 4; ++i) {
            add(k.radii[i]);
            add(k.borders[i]);
        }
        return h;
    }
};

class QuadRasterCache {
public:
    static constexpr size_t max_entries = 512;
    static constexpr size_t max_bytes = 32u << 20;
    static constexpr size_t max_seen = 4096;

    // The returned pointer lasts until a later miss evicts its entry; growth of the map does not
    // move it.
    const QuadRaster* get(const QuadRasterKey& key, const std::function<QuadRaster()>& draw)
    {
        if (auto it = m_map.find(key); it != m_map.end()) {
            m_order.splice(m_order.begin(), m_order, it->second.second);
            return &it->second.first;
        }
        // A quad drawn once (a dialog's own panel) is not worth a raster; the second sighting makes one.
        if (m_seen.insert(key).second) {
            // The clear also forgets the key just inserted, so that quad needs two more calls
            // before it is drawn.
            if (m_seen.size() > max_seen)
                m_seen.clear();
            return nullptr;
        }
        m_seen.erase(key);
        QuadRaster raster = draw();
        size_t bytes = size_t(raster.background.sizeInBytes()) + size_t(raster.border.sizeInBytes());
        // Stops at an empty cache too, so a raster above max_bytes by itself is still stored.
        while (!m_order.empty() && (m_map.size() >= max_entries || m_bytes + bytes > max_bytes)) {
            auto old = m_map.find(m_order.back());
            m_bytes -= size_t(old->second.first.background.sizeInBytes()) + size_t(old->second.first.border.sizeInBytes());
            m_map.erase(old);
            m_order.pop_back();
        }
        m_order.push_front(key);
        m_bytes += bytes;
        auto [it, _] = m_map.emplace(key, std::pair { std::move(raster), m_order.begin() });
        return &it->second.first;
    }

private:
    std::list<QuadRasterKey> m_order; // most recent first
    std::unordered_map<QuadRasterKey, std::pair<QuadRaster, std::list<QuadRasterKey>::iterator>, KeyHash> m_map;
    std::unordered_set<QuadRasterKey, KeyHash> m_seen;
    size_t m_bytes { 0 };
};

} // namespace

const QuadRaster* quad_raster(const QuadRasterKey& key, const std::function<QuadRaster()>& draw)
{
    static QuadRasterCache cache;
    return cache.get(key, draw);
}

} // namespace vh::ui::detail
