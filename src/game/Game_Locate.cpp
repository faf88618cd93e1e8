// The locate services of the special menu: the Zirovu Warrior Spirits tell a player, for a price,
// where an enemy BuildingBlock, the top-ranked enemy's BuildingBlock, its own nearest
// BuildingBlock or the nearest rich enemy is. An answer comes as a chat line; a player who cannot
// pay, or asks about something that does not exist, pays nothing and reads why in a window.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "game/Game.h"
#include "game/Prices.h"
#include "game/Server_Player.h"

namespace {

constexpr uint16_t kBuildingBlockTexture = 42;    // how a BuildingBlock is told from other built pads
constexpr int64_t kMillionaireCoins = 11000000;   // pocket coins alone, not net worth
constexpr int64_t kFarthestMeasure = 999999999;   // a distance measure must be below it
constexpr int64_t kWorstRankMeasure = 999999;     // a creator's rank must be below it
const char* const kSpiritsSender = "VOVADU DAVIZEVA";

struct LocateTexts {
    const char* found;     // three location numbers; the ranked service puts the rank first
    const char* notFound;
    const char* tooPoor;   // null: the service is free
};

const LocateTexts kNearestEnemyTexts = {
    "The nearest enemy BuildingBlock is located at location coordinate (%d, %d, %d).",
    "The Zirovu Warrior Spirits have determined that no enemy BuildingBlocks exist in this world.  You do not "
    "have to pay 10,000 coins.\n\nPress ENTER to continue.",
    "You do not have enough coins to ask the Zirovu Warrior Spirits where the nearest enemy BuildingBlock can "
    "be found.\n\nPress ENTER to continue.",
};
const LocateTexts kNumberOneEnemyTexts = {
    "An enemy BuildingBlock from a player ranked number %d is located at location coordinate (%d, %d, %d).",
    "The Zirovu Warrior Spirits have determined that no enemy BuildingBlocks exist in this world.  You do not "
    "have to pay 50,000 coins.\n\nPress ENTER to continue.",
    "You do not have enough coins to ask the Zirovu Warrior Spirits where an enemy BuildingBlock from the "
    "highest ranked enemy player can be found.\n\nPress ENTER to continue.",
};
const LocateTexts kNearestOwnTexts = {
    "Your nearest BuildingBlock is located at location coordinate (%d, %d, %d).",
    "The Zirovu Warrior Spirits have determined that you own no BuildingBlocks in this world.",
    nullptr,
};
const LocateTexts kNearestMillionaireTexts = {
    "The nearest enemy 11-Millionaire Player is located at location coordinate (%d, %d, %d).",
    "The Zirovu Warrior Spirits have determined that no enemy 11-Millionaire Players exist in this world.  You "
    "do not have to pay 500,000 coins.\n\nPress ENTER to continue.",
    "You do not have enough coins to ask the Zirovu Warrior Spirits where the nearest enemy 11-Millionaire "
    "Player can be found.\n\nPress ENTER to continue.",
};

// The "location numbers" players see: whole units, then thousands, each truncated toward zero.
int LocationNumber(float v) { return static_cast<int>(static_cast<int64_t>(std::trunc(v)) / 1000); }

// Half the straight-line distance, as a whole number.
int64_t DistanceMeasure(const Server_Entity& candidate, const Server_Player& p) {
    return static_cast<int64_t>(std::trunc((candidate.m_vPosition - p.m_vPosition).SizeReach()));
}

bool IsBuildingBlock(const Server_Entity& e) { return e.m_usTexture == kBuildingBlockTexture; }

bool IsEnemy(const Server_Player& p, const Server_Player* other) {
    return other != nullptr && other != &p && !p.IsOnSameTeam(other);
}

// The group's entity with the smallest measure below start; on equal measures the first in group
// order. measure returns a negative value for an entity that is no candidate.
struct Best {
    Server_Entity* entity = nullptr;
    int64_t measure = 0;
};
template <class Measure>
Best FindBest(ZUMFastArray_Entity& group, int64_t start, Measure measure) {
    Best best{nullptr, start};
    for (uint32_t i = 0; i < group.Count(); ++i) {
        Server_Entity* e = group.EntityAs<Server_Entity>(i);
        const int64_t m = measure(*e);
        if (m >= 0 && m < best.measure) best = {e, m};
    }
    return best;
}

// A window that waits for ENTER and leaves the player where it stands.
void ShowLocateWindow(Game& game, Server_Player& p, const char* text) {
    p.m_strModalText = text;
    p.m_bWaitingForEnter = 1;
    p.m_bNoWarpOnEnter = 1;
    p.m_bModalTextShowing = 1;
    p.m_vWarpTarget = p.m_vPosition;
    game.InformClients_EntityUpdated(&p);
}

// The answer once the search ran: a chat line and the price, or the not-found window. A rank of
// -1 leaves it out of the found text.
void Answer(Game& game, Server_Player& p, const LocateTexts& texts, int64_t price, const Best& best,
            int64_t rank = -1) {
    if (best.entity == nullptr) return ShowLocateWindow(game, p, texts.notFound);
    const ZUMVector& at = best.entity->m_vPosition;
    char line[256];
    if (rank >= 0) {
        std::snprintf(line, sizeof line, texts.found, static_cast<int>(rank), LocationNumber(at.x),
                      LocationNumber(at.y), LocationNumber(at.z));
    } else {
        std::snprintf(line, sizeof line, texts.found, LocationNumber(at.x), LocationNumber(at.y),
                      LocationNumber(at.z));
    }
    game.SendChatToPlayer(&p, kSpiritsSender, line);
    if (price == 0) return;  // free: nothing to take and nothing more to tell
    p.m_iPocketCoins -= price;              // a price only lowers coins: no caps
    game.InformClients_EntityUpdated(&p);
}

bool CannotPay(Game& game, Server_Player& p, const LocateTexts& texts, int64_t price) {
    if (p.m_iPocketCoins >= price) return false;
    ShowLocateWindow(game, p, texts.tooPoor);
    return true;
}

}  // namespace

void Game::Tick_Player_LocateNearestEnemyBuildingBlock(Server_Player* player) {
    Server_Player& p = *player;
    const int64_t price = prices::kLocateNearestEnemyBuildingBlock;
    if (CannotPay(*this, p, kNearestEnemyTexts, price)) return;
    const Best best = FindBest(m_groups[kGroup_PlayerBuiltPads], kFarthestMeasure, [&](const Server_Entity& e) {
        return IsBuildingBlock(e) && IsEnemy(p, e.m_pCreator) ? DistanceMeasure(e, p) : -1;
    });
    Answer(*this, p, kNearestEnemyTexts, price, best);
}

// Rank 0 (not ranked yet) is the smallest rank, so a brand-new enemy's blocks come first.
void Game::Tick_Player_LocateNumberOneEnemyBuildingBlock(Server_Player* player) {
    Server_Player& p = *player;
    const int64_t price = prices::kLocateNumberOneEnemyBuildingBlock;
    if (CannotPay(*this, p, kNumberOneEnemyTexts, price)) return;
    const Best best = FindBest(m_groups[kGroup_PlayerBuiltPads], kWorstRankMeasure, [&](const Server_Entity& e) {
        return IsBuildingBlock(e) && IsEnemy(p, e.m_pCreator) ? int64_t{e.m_pCreator->m_uiRank} : -1;
    });
    Answer(*this, p, kNumberOneEnemyTexts, price, best, best.measure);
}

void Game::Tick_Player_LocateNearestOwnBuildingBlock(Server_Player* player) {
    Server_Player& p = *player;
    const Best best = FindBest(m_groups[kGroup_PlayerBuiltPads], kFarthestMeasure, [&](const Server_Entity& e) {
        return IsBuildingBlock(e) && e.m_pCreator == &p ? DistanceMeasure(e, p) : -1;
    });
    Answer(*this, p, kNearestOwnTexts, prices::kLocateNearestOwnBuildingBlock, best);
}

// Online and offline players alike; only pocket coins count.
void Game::Tick_Player_LocateNearestMillionairePlayer(Server_Player* player) {
    Server_Player& p = *player;
    const int64_t price = prices::kLocateNearestMillionairePlayer;
    if (CannotPay(*this, p, kNearestMillionaireTexts, price)) return;
    const Best best = FindBest(m_groups[kGroup_Players], kFarthestMeasure, [&](const Server_Entity& e) {
        const auto& other = static_cast<const Server_Player&>(e);
        return other.m_iPocketCoins >= kMillionaireCoins && IsEnemy(p, &other) ? DistanceMeasure(e, p) : -1;
    });
    Answer(*this, p, kNearestMillionaireTexts, price, best);
}
