#include "world/SweepCrowdIndex.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "foundation/ZUMFastArray_Entity.h"
#include "world/Server_Entity.h"
#include "world/ZUM_Zone.h"

float SweepCrowdIndex::ReachOf(const Server_Entity* entity) {
    const ZUMVector& s = entity->m_vSize;
    return (std::fabs(s.x) + std::fabs(s.y) + std::fabs(s.z)) / 2.0f;
}

void SweepCrowdIndex::Begin() {
    m_lists.clear();
    m_uiMadeNow = 0;
    m_bActive = true;
}

void SweepCrowdIndex::End() {
    m_lists.clear();
    m_uiMadeNow = 0;
    m_bActive = false;
}

void SweepCrowdIndex::Make(List& index, const ZUMFastArray_Entity& list) {
    if (!index.made) ++m_uiMadeNow;
    index.made = true;
    ++m_uiListsIndexed;
    index.count = list.Count();
    index.maxReach = 0.0f;
    index.sorted.clear();
    index.loose.clear();
    index.slotOf.assign(index.count, kLoose);
    for (uint32_t i = 0; i < index.count; ++i) {
        const Server_Entity* e = list.EntityAs<Server_Entity>(i);
        const float x = e->m_vPosition.x, z = e->m_vPosition.z, reach = ReachOf(e);
        if (std::isfinite(x) && std::isfinite(z) && std::isfinite(reach)) {
            index.sorted.push_back({x, z, i});
            index.maxReach = std::max(index.maxReach, reach);
        } else {
            index.loose.push_back(i);
        }
    }
    std::sort(index.sorted.begin(), index.sorted.end(), [](const Key& a, const Key& b) { return a.x < b.x; });
    for (uint32_t s = 0; s < index.sorted.size(); ++s) index.slotOf[index.sorted[s].item] = s;
}

void SweepCrowdIndex::Update(List& index, uint32_t item, const Server_Entity* entity) {
    const float x = entity->m_vPosition.x, z = entity->m_vPosition.z, reach = ReachOf(entity);
    const bool finite = std::isfinite(x) && std::isfinite(z) && std::isfinite(reach);
    std::vector<Key>& sorted = index.sorted;
    uint32_t slot = index.slotOf[item];

    if (slot == kLoose) {
        if (!finite) return;
        index.loose.erase(std::find(index.loose.begin(), index.loose.end(), item));
        slot = static_cast<uint32_t>(sorted.size());
        sorted.push_back({x, z, item});  // and moved down into place below
    } else if (!finite) {
        sorted.erase(sorted.begin() + slot);
        for (uint32_t s = slot; s < sorted.size(); ++s) index.slotOf[sorted[s].item] = s;
        index.slotOf[item] = kLoose;
        index.loose.push_back(item);
        return;
    }
    index.maxReach = std::max(index.maxReach, reach);
    sorted[slot].x = x;
    sorted[slot].z = z;
    // A player moves a little a tick, so its key is a few places from where it was.
    while (slot > 0 && sorted[slot - 1].x > x) {
        std::swap(sorted[slot - 1], sorted[slot]);
        index.slotOf[sorted[slot].item] = slot;
        --slot;
    }
    while (slot + 1 < sorted.size() && sorted[slot + 1].x < x) {
        std::swap(sorted[slot + 1], sorted[slot]);
        index.slotOf[sorted[slot].item] = slot;
        ++slot;
    }
    index.slotOf[item] = slot;
}

void SweepCrowdIndex::Moved(Server_Entity* entity) {
    if (m_uiMadeNow == 0) return;
    // The records and their lists are scattered and rarely in cache: ask for them all at once
    // rather than wait for each in turn.
    for (const ZFAE_Info* record : entity->m_zoneLinks) __builtin_prefetch(record);
    for (const ZFAE_Info* record : entity->m_zoneLinks) __builtin_prefetch(record->array);
    for (const ZFAE_Info* record : entity->m_zoneLinks) {
        const ZUMFastArray_Entity* array = record->array;
        if (array->Count() < m_uiMinimum) continue;  // never indexed
        // A crowded zone's all-entities list is as long as its players' list but never swept.
        const ZUM_Zone* zone = ZoneOfList(array);
        if (zone != nullptr && array == &zone->List(kZoneList_All)) continue;
        auto it = m_lists.find(array);
        if (it != m_lists.end() && it->second.made && record->index < it->second.count)
            Update(it->second, record->index, entity);
    }
}

bool SweepCrowdIndex::IndexedCandidates(const ZUMFastArray_Entity& list, const ZUMVector& centre,
                                        const ZUMVector& half, std::vector<uint32_t>& out) {
    if (!std::isfinite(centre.x) || !std::isfinite(half.x) || !std::isfinite(centre.z) || !std::isfinite(half.z))
        return false;
    List& index = m_lists[&list];
    if (!index.made && ++index.reads < kReadsBeforeIndex) return false;
    if (!index.made || index.count != list.Count()) Make(index, list);

    // An entry is out of reach when |x - centre.x| > half.x + its reach (or the same on z), as the
    // sweep works it out in floats; the spans are widened well past what their rounding can move
    // that bound.
    auto span = [&](float c, float h, double& lo, double& hi) {
        const double reach = double(h) + double(index.maxReach);
        const double margin = 1.0 + 1.0e-5 * (std::fabs(double(c)) + reach);
        lo = double(c) - reach - margin;
        hi = double(c) + reach + margin;
    };
    double xLo, xHi, zLo, zHi;
    span(centre.x, half.x, xLo, xHi);
    span(centre.z, half.z, zLo, zHi);

    // The entries in reach on x are a run of the sorted keys; a bit per entry puts those also in
    // reach on z in list order.
    m_bits.assign((index.count + 63) / 64, 0);
    auto first = std::lower_bound(index.sorted.begin(), index.sorted.end(), xLo,
                                  [](const Key& k, double bound) { return double(k.x) < bound; });
    for (auto k = first; k != index.sorted.end() && !(double(k->x) > xHi); ++k) {
        if (double(k->z) < zLo || double(k->z) > zHi) continue;
        m_bits[k->item / 64] |= uint64_t(1) << (k->item % 64);
    }
    for (uint32_t item : index.loose) m_bits[item / 64] |= uint64_t(1) << (item % 64);
    out.clear();
    for (uint32_t w = 0; w < m_bits.size(); ++w) {
        for (uint64_t bits = m_bits[w]; bits != 0; bits &= bits - 1)
            out.push_back(w * 64 + static_cast<uint32_t>(std::countr_zero(bits)));
    }
    return true;
}
