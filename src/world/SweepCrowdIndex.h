#pragma once
// The entries of crowded zone lists sorted by x (and filtered on z), for the sweeps of the moving
// players.
//
// A sweep reads every entry of every list of its zones, and almost all of a crowd's entries lie
// out of the mover's reach. While the moving players are moved one after another, only the player
// being moved changes place or size, so an index of the lists' entries by their x and z, made on
// first use and told of each player once it has moved, gives every entry a sweep can reach without
// reading the others. It gives the entries in list order, so a sweep tries the same candidates in
// the same order as reading the whole list would.
//
// The index lives between Begin and End only. A change to the grid in between (an entity filed or
// taken out) forgets every list, to be made again from the grid as it is.
//
// Main thread only, like the grid.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "foundation/ZUMFastArray_Entity.h"
#include "foundation/ZUMVector.h"

class Server_Entity;

class SweepCrowdIndex {
public:
    static constexpr uint32_t kDefaultMinimum = 128;  // shorter lists cost less read whole than indexed
    // Making a list's index costs a few readings of the whole list, so a list is indexed only once
    // this many sweeps have read it since Begin (a crowd's lists are read by every player in it).
    static constexpr uint32_t kReadsBeforeIndex = 4;

    // The index may be used until End; every list is made anew from the grid.
    void Begin();
    void End();
    bool Active() const { return m_bActive; }

    // Lists shorter than this are read whole (tests lower it to index every list).
    void SetMinimum(uint32_t entries) { m_uiMinimum = entries; }

    // The entity may have changed place or size since it was last indexed (the player just moved).
    void Moved(Server_Entity* entity);
    // An entity entered or left the grid: the lists are made again on their next use.
    void GridChanged() {
        if (m_bActive && !m_lists.empty()) {
            m_lists.clear();
            m_uiMadeNow = 0;
        }
    }

    // The list's entries whose box may reach within half of centre on x and z (every entry farther
    // than half plus its own reach on either is left out), in increasing list order, into out.
    // False when the list is not indexed (outside Begin and End, shorter than the minimum, not yet
    // read often enough, or a span that is not finite): then the caller reads the whole list.
    bool Candidates(const ZUMFastArray_Entity& list, const ZUMVector& centre, const ZUMVector& half,
                    std::vector<uint32_t>& out) {
        return m_bActive && list.Count() >= m_uiMinimum && IndexedCandidates(list, centre, half, out);
    }

    // Lists indexed by this index so far (benchmarks and tests see the index at work).
    uint64_t ListsIndexed() const { return m_uiListsIndexed; }

    // How far an entity's box reaches from its centre along any axis, turned or not.
    static float ReachOf(const Server_Entity* entity);

private:
    static constexpr uint32_t kLoose = UINT32_MAX;  // an entry with an x, z or reach that is not finite

    struct Key {
        float x, z;
        uint32_t item;  // index in the list
    };
    struct List {
        uint32_t reads = 0;           // sweeps that asked for the list
        bool made = false;
        uint32_t count = 0;
        float maxReach = 0.0f;        // over the sorted entries
        std::vector<Key> sorted;      // finite keys, ascending x
        std::vector<uint32_t> slotOf; // item -> place in sorted, or kLoose
        std::vector<uint32_t> loose;  // always candidates: nothing can be said of where they are
    };

    bool IndexedCandidates(const ZUMFastArray_Entity& list, const ZUMVector& centre, const ZUMVector& half,
                           std::vector<uint32_t>& out);
    void Make(List& index, const ZUMFastArray_Entity& list);
    static void Update(List& index, uint32_t item, const Server_Entity* entity);

    std::unordered_map<const ZUMFastArray_Entity*, List> m_lists;
    std::vector<uint64_t> m_bits;  // scratch of IndexedCandidates: a bit per entry of the list
    uint64_t m_uiListsIndexed = 0;
    uint32_t m_uiMadeNow = 0;  // lists of m_lists indexed (the others are only counting reads)
    uint32_t m_uiMinimum = kDefaultMinimum;
    bool m_bActive = false;
};
