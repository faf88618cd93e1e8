#pragma once
// A reference model of what a logged-in client is told and in which order: its coarse grid, its
// queues and the order of the update packets, written plainly (vectors, a map of cells, linear
// searches) so it can be read against the rules line by line. It is slow and keeps nothing that
// the rules do not name.
//
// The model drives a shadow client record that is in no server list: the record's encoders,
// windows, ids, label cache and pipe write the bytes, while the model alone decides what is
// pending, where it is filed and what goes next. Of the shadow's per-entity rows only the mirror
// entry is used (the encoders read mirrors of other entities through it).
//
// Arrays behave as the server's arrays do: appending goes to the end, and taking an entry out
// moves the last entry into its place.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "game/Server_Player.h"
#include "replication/STC_Routes.h"
#include "replication/STC_Writers.h"
#include "replication/Server_Client.h"
#include "server/Server.h"
#include "world/EntityKinds.h"
#include "world/Server_Entity.h"
#include "world/ZUM_Grid.h"

namespace refmodel {

template <class T>
bool Holds(const std::vector<T>& list, T value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Takes the value out, the last entry moving into its place; nothing when it is not there.
template <class T>
void TakeOut(std::vector<T>& list, T value) {
    auto it = std::find(list.begin(), list.end(), value);
    if (it == list.end()) return;
    *it = list.back();
    list.pop_back();
}

template <class T>
void TakeOutAt(std::vector<T>& list, size_t i) {
    list[i] = list.back();
    list.pop_back();
}

// Ways to get the order wrong on purpose, to show the comparison notices.
enum class Fault : uint8_t {
    kNone,
    kRefileKeepsPlace,     // an entity filed again in the same cells keeps its place in them
    kSentPlayerStaysFiled, // a sent player stays in the grid
};

class ClientModel {
public:
    using Cell = std::tuple<uint32_t, uint32_t, uint32_t>;  // y, z, x: the walk's order

    static constexpr float kNearZoneRadius = 4000.0f;
    static constexpr float kLiftReach = 10000.0f;
    static constexpr float kFireBlockReach = 4000.0f;
    static constexpr float kPlayerReach = 8000.0f;

    // shadow: a record with a slot of its own, in no server list, whose player is set.
    ClientModel(Server& server, Server_Client& shadow, Fault fault = Fault::kNone)
        : m_server(server), c(shadow), m_fault(fault) {
        c.PrepareForLogin();
    }

    // Deletes every mirror the model made.
    ~ClientModel() {
        for (Server_Entity* e : m_tracked) {
            ClientSlotEntry& row = c.RowOf(e);
            if (row.m_pMirror != nullptr) c.DeleteMirror(row.m_pMirror);
            row.m_pMirror = nullptr;
        }
        for (Server_Client_Entity* m : m_removed) c.DeleteMirror(m);
        for (Server_Client_Entity* m : m_removedFireBlocks) c.DeleteMirror(m);
    }

    Server_Client& Shadow() { return c; }
    bool IsPending(Server_Entity* e) const { return Holds(m_pendingPlayers, e) || Holds(m_pendingNonPlayers, e); }

    // ---------------------------------------------------------------- informing

    void Updated(Server_Entity* e) {
        if (e->IsRemovalQueued()) return;
        if (!IsPending(e)) PendingQueueOf(e).push_back(e);
        if (!Holds(m_tracked, e)) m_tracked.push_back(e);
        if (Holds(m_backlog, e)) {
            TakeOut(m_backlog, e);
        } else if (m_fault == Fault::kRefileKeepsPlace && m_filedIn.count(e) != 0 && CellsOf(e) == m_filedIn[e]) {
            return;
        } else {
            Unfile(e);
        }
        File(e);
    }

    void AboutToBeRemoved(Server_Entity* e) {
        TakeOut(PendingQueueOf(e), e);
        ClientSlotEntry& row = c.RowOf(e);
        if (Server_Client_Entity* m = row.m_pMirror) {
            (m->GetTypeCode() == kType_FireBlock ? m_removedFireBlocks : m_removed).push_back(m);
            row.m_pMirror = nullptr;
        }
        TakeOut(m_tracked, e);
        if (Holds(m_backlog, e)) {
            TakeOut(m_backlog, e);
        } else {
            Unfile(e);
        }
    }

    // The world as login queues it: players, pads, then each cube group, each in address order.
    void LoggedIn() {
        QueueGroup(m_server.Group(kGroup_Players));
        QueueGroup(m_server.Group(kGroup_NormalPads));
        for (WorldGroupId g :
             {kGroup_LumabelCubes, kGroup_SerafindeCubes, kGroup_KestroCubes, kGroup_PalaceCubes, kGroup_GrumboldCubes})
            QueueGroup(m_server.Group(g));
    }

    // Files the whole backlog, first entry first (the clock stands still, so the budget never ends).
    void FileBacklog() {
        for (;;) {
            if (m_backlog.empty()) {
                c.m_bZonesReady = 1;
                return;
            }
            Server_Entity* e = m_backlog[0];
            File(e);
            TakeOutAt(m_backlog, 0);
        }
    }

    // ---------------------------------------------------------------- the packets

    void NormalPacket(uint32_t tick) {
        if (c.m_bKicked) return;
        c.m_pUpdatePacket = NewStcPacket(STC_Route::kUpdatePacket);
        c.FigureClientSideMovement();
        if (c.m_pPlayer != nullptr && c.m_pPlayer->m_ucMovementHold > 0) --c.m_pPlayer->m_ucMovementHold;
        if (c.m_bClientMovementNow != c.m_bClientMovementSent) c.UpdateClientSideMovementFlag();
        if (c.m_pPlayer != nullptr) Fill();
        if (c.m_bClientMovementNow != c.m_bClientMovementSent) c.UpdateClientSideMovementFlag();
        if (!c.m_lastTickReported || *c.m_lastTickReported != tick) {
            if (c.m_bMultiChannel) {
                Packet* tickEnd = NewStcPacket(STC_Route::kTickEnd);
                stc::AppendTickEnd(*tickEnd);
                QueueStcPacket(c, STC_Route::kTickEnd, tickEnd);
            } else {
                stc::AppendTickEnd(*c.m_pUpdatePacket);
            }
            c.m_lastTickReported = tick;
        }
        Queue();
    }

    void ExtraPacket() {
        if (c.m_bKicked || c.m_pPlayer == nullptr) return;
        c.m_pUpdatePacket = NewStcPacket(STC_Route::kUpdatePacket);
        Sweep(kNearZoneRadius);
        Removals(m_removedFireBlocks);
        Removals(m_removed);
        FarNonPlayers();
        FarPlayers();
        Queue();
    }

private:
    std::vector<Server_Entity*>& PendingQueueOf(const Server_Entity* e) {
        return e->GetTypeCode() == kType_Player ? m_pendingPlayers : m_pendingNonPlayers;
    }

    void QueueGroup(ZUMFastArray_Entity& group) {
        group.SortByAddresses();
        for (uint32_t i = 0; i < group.Count(); ++i) {
            Server_Entity* e = group.EntityAs<Server_Entity>(i);
            if (c.RowOf(e).m_pMirror != nullptr || IsPending(e)) continue;
            PendingQueueOf(e).push_back(e);
            m_backlog.push_back(e);
            m_tracked.push_back(e);
        }
    }

    // ---------------------------------------------------------------- the grid

    // Cell indices along one axis: c = lo, lo + cell, ... while c <= hi + cell, inside the grid.
    static std::vector<uint32_t> CoverAxis(float lo, float hi, float minimum, float cell, uint32_t count) {
        std::vector<uint32_t> out;
        for (float at = lo; at <= hi + cell; at += cell) {
            const float q = (at - minimum) / cell;
            if (!(q < static_cast<float>(count))) break;
            if (q <= -1.0f) continue;
            const uint32_t i = static_cast<uint32_t>(q);
            if (!out.empty() && out.back() == i) continue;
            out.push_back(i);
        }
        return out;
    }

    static std::vector<Cell> CellsOf(const Server_Entity* e) {
        ZUMVector lo, hi;
        std::vector<Cell> cells;
        if (!ZUM_Grid::EntityBox(e, lo, hi)) return cells;
        const ZUM_GridBounds& g = kClientGridBounds;
        for (uint32_t y : CoverAxis(lo.y, hi.y, g.minimum.y, g.cell.y, 6))
            for (uint32_t z : CoverAxis(lo.z, hi.z, g.minimum.z, g.cell.z, 50))
                for (uint32_t x : CoverAxis(lo.x, hi.x, g.minimum.x, g.cell.x, 50)) cells.emplace_back(y, z, x);
        return cells;
    }

    void File(Server_Entity* e) {
        std::vector<Cell> cells = CellsOf(e);
        for (const Cell& cell : cells) m_zones[cell].push_back(e);
        m_filedIn[e] = cells;
    }

    void Unfile(Server_Entity* e) {
        auto it = m_filedIn.find(e);
        if (it == m_filedIn.end()) return;
        for (const Cell& cell : it->second) {
            TakeOut(m_zones[cell], e);
            if (m_zones[cell].empty()) m_zones.erase(cell);
        }
        m_filedIn.erase(it);
    }

    // The cells a walk from lo to hi visits on one axis, never past the grid.
    static std::vector<uint32_t> WalkAxis(float lo, float hi, float minimum, float maximum, float cell, uint32_t count) {
        std::vector<uint32_t> out;
        float at = std::max(lo, minimum);
        const float limit = hi >= maximum ? maximum - 1.0f : hi;
        for (; at <= limit; at += cell) {
            const uint32_t i = static_cast<uint32_t>((at - minimum) / cell);
            if (i >= count) break;
            if (out.empty() || out.back() != i) out.push_back(i);
        }
        return out;
    }

    // ---------------------------------------------------------------- steps

    bool Room() const { return c.HandleFullPacket(); }

    void Queue() {
        Packet* packet = c.m_pUpdatePacket;
        c.m_pUpdatePacket = nullptr;
        c.m_pCurrentEntity = nullptr;
        c.m_pCurrentMirror = nullptr;
        QueueStcPacket(c, STC_Route::kUpdatePacket, packet);
    }

    void Fill() {
        Server_Player* player = c.m_pPlayer;
        c.m_bNearZonesSent = 0;
        player->m_bClientHasCSE1 = c.m_bClientSideEffects;
        if (!c.m_bInitialWindowsSent) {
            c.SendMOTD();
            c.SendServerTextures();
            c.SendSpecialButton();
        }
        if (player->m_sAdminLevel != 0) c.SendAdminSignals();
        if (IsPending(player)) OwnPlayer();
        if (!c.m_bStraightUpdate) {
            if (!Sweep(kNearZoneRadius)) {
                c.UC_HandlePleaseWaitWindow();
                c.FigureClientSideMovement();
                return;
            }
            c.m_bNearZonesSent = 1;
        }
        c.UC_HandlePleaseWaitWindow();
        c.FigureClientSideMovement();
        if (!Scores()) return;
        if (!c.m_bScoresCompleteSent) {
            stc::AppendScoresComplete(*c.m_pUpdatePacket);
            c.m_bScoresCompleteSent = 1;
        }
        if (!c.m_bMultiChannel) c.SendServerTextures_Part2();
        if (!Removals(m_removedFireBlocks) || !Removals(m_removed)) return;
        FarNonPlayers();
        FarPlayers();
    }

    // Its add or update; it leaves pending; then the backlog, or else every zone, unless told to
    // stay filed (the sweep takes it out of the grid after the walk).
    void Process(Server_Entity* e, bool leaveGrid) {
        ClientSlotEntry& row = c.RowOf(e);
        c.m_pCurrentEntity = e;
        c.m_pCurrentMirror = row.m_pMirror;
        if (row.m_pMirror == nullptr) {
            c.UC_ProcessAdd();
            row.m_pMirror = c.m_pCurrentMirror;
        } else if (e->GetTypeCode() == kType_Player) {
            c.UC_ProcessUpdate_Player();
        } else {
            c.UC_ProcessUpdate();
        }
        TakeOut(PendingQueueOf(e), e);
        if (!leaveGrid) return;
        if (Holds(m_backlog, e)) {
            TakeOut(m_backlog, e);
        } else if (!(m_fault == Fault::kSentPlayerStaysFiled && e->GetTypeCode() == kType_Player)) {
            Unfile(e);
        }
    }

    void OwnPlayer() {
        Server_Player* player = c.m_pPlayer;
        if (IsPending(player)) Process(player, true);
        Server_Entity* under = player->m_pStoodOn;
        if (under != nullptr && IsPending(under)) Process(under, true);
    }

    bool Sweep(float r) {
        if (!Room()) return false;
        const ZUMVector& p = c.m_pPlayer->m_vPosition;
        const ZUM_GridBounds& g = kClientGridBounds;
        const float cell = g.cell.x;
        const auto ys = WalkAxis(std::max(0.0f, p.y - r), p.y + r + cell, g.minimum.y, g.maximum.y, g.cell.y, 6);
        const auto zs = WalkAxis(p.z - r, p.z + r + cell, g.minimum.z, g.maximum.z, g.cell.z, 50);
        const auto xs = WalkAxis(p.x - r, p.x + r + cell, g.minimum.x, g.maximum.x, g.cell.x, 50);
        std::vector<Server_Entity*> met;
        std::set<Server_Entity*> seen;
        bool room = true;
        for (uint32_t y : ys) {
            for (uint32_t z : zs) {
                for (uint32_t x : xs) {
                    auto zone = m_zones.find(Cell{y, z, x});
                    if (zone == m_zones.end()) continue;
                    for (Server_Entity* e : zone->second) {
                        if (seen.count(e) != 0) continue;
                        if (IsPending(e)) Process(e, false);
                        seen.insert(e);
                        met.push_back(e);
                        if (!Room()) {
                            room = false;
                            break;
                        }
                    }
                    if (!room) break;
                }
                if (!room) break;
            }
            if (!room) break;
        }
        for (Server_Entity* e : met) {
            if (m_fault == Fault::kSentPlayerStaysFiled && e->GetTypeCode() == kType_Player) continue;
            Unfile(e);
        }
        return room;
    }

    bool Scores() {
        for (size_t i = 0; i < m_pendingPlayers.size(); ++i) {
            if (!Room()) return false;
            Server_Entity* e = m_pendingPlayers[i];
            ClientSlotEntry& row = c.RowOf(e);
            c.m_pCurrentEntity = e;
            if (row.m_pMirror == nullptr) {
                Server_Client_Entity* m = c.NewMirror(kType_Player);
                m->m_usTexture = 1;
                m->SetDrawMode(3);
                m->m_vTextureSize = {32, 32, 32};
                m->m_vSize = {16, 16, 16};
                c.m_pCurrentMirror = m;
                c.SendIDChange();
                c.UC_ProcessAdd2_PlayerScore();
                row.m_pMirror = m;
            } else {
                c.m_pCurrentMirror = row.m_pMirror;
                c.UC_ProcessUpdate_PlayerScore();
            }
        }
        return true;
    }

    bool Removals(std::vector<Server_Client_Entity*>& queue) {
        while (!queue.empty()) {
            if (!Room()) return false;
            Server_Client_Entity* m = queue[0];
            c.m_pCurrentEntity = nullptr;
            c.m_pCurrentMirror = m;
            if (!(c.m_bClientSideEffects && m->HasFlag(Server_Client_Entity::kFlag_ClientRemovesItself))) {
                c.SendIDChange();
                stc::AppendRemove(*c.m_pUpdatePacket);
            }
            TakeOutAt(queue, 0);
            c.DeleteMirror(m);
        }
        return true;
    }

    static bool Within(const ZUMVector& a, const ZUMVector& b, float reach) {
        return std::fabs(a.x - b.x) <= reach && std::fabs(a.y - b.y) <= reach && std::fabs(a.z - b.z) <= reach;
    }

    bool Near(Server_Entity* e, float reach) {
        const ZUMVector& own = c.m_pPlayer->m_vPosition;
        const Server_Client_Entity* m = c.RowOf(e).m_pMirror;
        return Within(e->m_vPosition, own, reach) || (m != nullptr && Within(m->m_vPosition, own, reach));
    }

    void FarNonPlayers() {
        size_t i = 0;
        while (i < m_pendingNonPlayers.size()) {
            if (!Room()) return;
            Server_Entity* e = m_pendingNonPlayers[i];
            bool processed;
            switch (e->GetTypeCode()) {
                case kType_NormalPad: processed = e->m_pLift == nullptr || Near(e, kLiftReach); break;
                case kType_LumabelCube:
                case kType_SerafindeCube:
                case kType_GrumboldCube: processed = Near(e, kLiftReach); break;
                case kType_FireBlock: processed = Near(e, kFireBlockReach); break;
                default: processed = true;
            }
            if (processed) {
                Process(e, true);
            } else {
                ++i;
            }
        }
    }

    void FarPlayers() {
        size_t i = 0;
        while (i < m_pendingPlayers.size()) {
            if (!Room()) return;
            Server_Entity* e = m_pendingPlayers[i];
            if (Near(e, kPlayerReach)) {
                Process(e, true);
            } else {
                ++i;
            }
        }
    }

    Server& m_server;
    Server_Client& c;
    Fault m_fault;
    std::vector<Server_Entity*> m_pendingNonPlayers;
    std::vector<Server_Entity*> m_pendingPlayers;
    std::vector<Server_Client_Entity*> m_removed;
    std::vector<Server_Client_Entity*> m_removedFireBlocks;
    std::vector<Server_Entity*> m_backlog;
    std::vector<Server_Entity*> m_tracked;
    std::map<Cell, std::vector<Server_Entity*>> m_zones;      // only cells that hold something
    std::map<Server_Entity*, std::vector<Cell>> m_filedIn;    // each entity's cells, in filing order
};

}  // namespace refmodel
