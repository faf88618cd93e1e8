#pragma once
// A server pass over a group of movers that take turns within a time budget: it goes on after the
// mover that moved last and ends at the first one that has had its step this game tick, so the
// movers share the passes when they do not all fit in one. Main thread only.
#include <cstdint>

#include "foundation/Timer.h"
#include "foundation/ZUMFastArray_Entity.h"
#include "platform/Clock.h"

class BudgetedPass {
public:
    // position is the group's round-robin index, kept between passes.
    BudgetedPass(ZUMFastArray_Entity& group, uint32_t& position, float seconds)
        : m_group(group), m_position(position), m_budget(Timer::TicksForSeconds(seconds)),
          m_start(platform::QueryCounter()) {}

    // The next mover, due its step; null once the budget is spent, the group is empty or the next
    // mover has already moved.
    template <class Kind>
    Kind* Next() {
        if (platform::QueryCounter() - m_start > m_budget) return nullptr;
        if (m_group.Count() == 0) return nullptr;
        if (++m_position >= m_group.Count()) m_position = 0;  // the group may have shrunk
        Kind* mover = m_group.EntityAs<Kind>(m_position);
        return mover->IsTickDue() ? mover : nullptr;
    }

private:
    ZUMFastArray_Entity& m_group;
    uint32_t& m_position;
    const int64_t m_budget;
    const int64_t m_start;
};
