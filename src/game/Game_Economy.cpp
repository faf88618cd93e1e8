// The economy's timed jobs: tag pad income every second, the rankings every five seconds, the
// BuildingBlock income every minute and the hourly MEAN TAX WARRIOR in the minute it runs.
//
// The rank the rankings store is what the other jobs read, so it may be up to five seconds old;
// rank 0 means not ranked yet, and each job treats it in its own way.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "game/Game.h"
#include "game/Prices.h"
#include "game/Server_Player.h"

namespace {

constexpr uint32_t kTopRank = 1;                  // earns nothing from tag pads or BuildingBlocks
constexpr uint32_t kTagPadDoublePayAbove = 10;    // owners ranked below the top ten are paid twice
constexpr int64_t kRichNetWorth = 100000000;      // above: no BuildingBlock income
constexpr int64_t kSparedPropertyValue = 100000000;  // at least: the tax spares the player
constexpr uint32_t kOfflineTicksPerTax = 108000;  // one hour of game ticks
constexpr float kTaxTextTime = 1.0f;
constexpr int64_t kBlockIncomeBeyondNinth = 1000; // coins per BuildingBlock per minute from rank 10 on

// Rates of ranks 1 to 9 in single precision, as the tax multiplies by them; every other rank,
// unranked included, pays the general rate.
constexpr float kTaxRates[] = {0.01f, 0.10f, 0.09f, 0.08f, 0.07f, 0.06f, 0.05f, 0.04f, 0.03f, 0.02f};
constexpr uint32_t kTaxedRanks = 9;

const char* const kRankedTaxFormat =
    "Since you are ranked #%d, the MEAN TAX WARRIOR is taking %.0f%% of your coins this hour instead of 1%%.  "
    "He has just taken %d of your coins!  ";
const char* const kGeneralTaxFormat =
    "It's tax time!  The MEAN TAX WARRIOR takes 1%% of all players' coins each hour.  He has just taken %d of "
    "your coins!  ";
const char* const kTaxTextTail =
    "Remember to build BuildingBlocks to increase PROPERTY VALUE, because the tax doesn't affect that!  (NET "
    "WORTH = COINS + PROPERTY VALUE)";
const char* const kSparedText =
    "The MEAN TAX WARRIOR has spared you because your property value is too high for you to build stuff.";

bool HasTaxedRank(uint32_t rank) { return rank >= 1 && rank <= kTaxedRanks; }
float TaxRate(uint32_t rank) { return HasTaxedRank(rank) ? kTaxRates[rank] : kTaxRates[0]; }

// 0 for the unranked and the top rank, 10 x rank squared up to rank 9, then a flat rate.
int64_t BlockIncomeFactor(uint32_t rank) {
    if (rank <= kTopRank) return 0;
    if (rank <= kTaxedRanks) return 10 * int64_t{rank} * int64_t{rank};
    return kBlockIncomeBeyondNinth;
}

// Offline time only grows: after years away it stays at the largest count instead of wrapping
// back to a short absence.
uint32_t AddOfflineHour(uint32_t ticks) {
    return ticks > UINT32_MAX - kOfflineTicksPerTax ? UINT32_MAX : ticks + kOfflineTicksPerTax;
}

struct PlayerEntry {
    Server_Player* player;
    int64_t netWorth;
};

// -1 when a is worth more, 1 when less, 0 when equal: richest first.
int PlayerEntryCompare(const PlayerEntry& a, const PlayerEntry& b) {
    if (a.netWorth > b.netWorth) return -1;
    if (a.netWorth < b.netWorth) return 1;
    return 0;
}

// trunc(coins x rate) without rounding: neither a float nor a double product is exact for every
// 64-bit coin count, so the single-precision rate is taken apart into its 24-bit mantissa and
// power of two, and the product is formed in 128 bits.
int64_t ExactTax(int64_t coins, float rate) {
    if (rate == 0.0f || coins == 0) return 0;
    int exponent = 0;
    const float fraction = std::frexp(rate, &exponent);  // rate = fraction x 2^exponent, |fraction| in [0.5, 1)
    const auto mantissa = static_cast<int64_t>(std::ldexp(fraction, 24));  // exact: 24 bits
    const int shift = 24 - exponent;                     // rate = mantissa / 2^shift
    __int128 product = static_cast<__int128>(coins) * mantissa;
    const bool negative = product < 0;
    if (negative) product = -product;
    if (shift >= 127) {
        product = 0;
    } else if (shift > 0) {
        product >>= shift;  // truncation of the magnitude: toward zero
    } else {
        product <<= -shift;
    }
    const auto magnitude = static_cast<int64_t>(product);
    return negative ? -magnitude : magnitude;
}

}  // namespace

void Game::DoTagPadRewards() {
    ZUMFastArray_Entity& pads = m_groups[kGroup_WorldTagPads];
    for (uint32_t i = 0; i < pads.Count(); ++i) {
        Server_Entity* pad = pads.EntityAs<Server_Entity>(i);
        const uint32_t lockLeft = pad->GetEEA(kEEA_TagPadLockTimeLeft);
        if (lockLeft != 0) pad->SetEEA(kEEA_TagPadLockTimeLeft, lockLeft - 1);  // 0 removes it

        Server_Player* owner = pad->m_pTagPadOwner;
        if (owner == nullptr || owner->m_uiRank == kTopRank) continue;
        const int64_t perSecond = pad->GetEEA(kEEA_TagPadCoinsPerSecond);
        owner->m_iPocketCoins += perSecond;
        if (owner->m_uiRank > kTagPadDoublePayAbove) owner->m_iPocketCoins += perSecond;
        owner->KeepCoinsAtLimit();
        InformClients_EntityUpdated(owner);
    }
}

// Dense ranks: equal net worths share a rank and the next worth gets the next number. The order
// among equals is not fixed, and nothing depends on it.
void Game::DeterminePlayerRankings() {
    ZUMFastArray_Entity& players = m_groups[kGroup_Players];
    std::vector<PlayerEntry> entries;
    entries.reserve(players.Count());
    for (uint32_t i = 0; i < players.Count(); ++i) {
        Server_Player* p = players.EntityAs<Server_Player>(i);
        entries.push_back({p, p->NetWorth()});
    }
    std::sort(entries.begin(), entries.end(),
              [](const PlayerEntry& a, const PlayerEntry& b) { return PlayerEntryCompare(a, b) < 0; });

    uint32_t rank = 1;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i > 0 && PlayerEntryCompare(entries[i], entries[i - 1]) != 0) ++rank;
        entries[i].player->m_uiRank = rank;
    }
}

// A negative property value (damaged data, or a double delete) counts as no BuildingBlocks: it
// must not turn the income into a charge.
void Game::RewardPlayersWhoHaveBBlocks() {
    ZUMFastArray_Entity& players = m_groups[kGroup_Players];
    for (uint32_t i = 0; i < players.Count(); ++i) {
        Server_Player* p = players.EntityAs<Server_Player>(i);
        if (p->NetWorth() > kRichNetWorth) continue;
        const int64_t blocks = std::max<int64_t>(0, p->m_iPropertyValue / prices::kBuildingBlockPropertyValue);
        const int64_t income = blocks * BlockIncomeFactor(p->m_uiRank);
        if (income == 0) continue;
        p->m_iPocketCoins += income;
        p->KeepCoinsAtLimit();
        InformClients_EntityUpdated(p);
    }
}

// Debts shrink too (the tax of negative coins is negative). The coin caps are not applied: the
// tax only ever brings coins nearer to 0.
void Game::DoMeanTaxWarrior() {
    ZUMFastArray_Entity& players = m_groups[kGroup_Players];
    for (uint32_t i = 0; i < players.Count(); ++i) {
        Server_Player* p = players.EntityAs<Server_Player>(i);
        p->m_bSacredRewardEligible = 1;
        if (!p->m_bOnline) p->m_uiOfflineTime = AddOfflineHour(p->m_uiOfflineTime);

        if (p->m_iPropertyValue >= kSparedPropertyValue) {
            if (p->m_bOnline) p->ShowTimedText(kSparedText, kTaxTextTime);
            InformClients_EntityUpdated(p);
            continue;
        }

        const float rate = TaxRate(p->m_uiRank);
        const int64_t tax = ExactTax(p->m_iPocketCoins, rate);
        p->m_iPocketCoins -= tax;

        if (p->m_bOnline) {
            char text[256];
            const auto shown = static_cast<int32_t>(tax);  // the players' texts show 32 bits
            if (HasTaxedRank(p->m_uiRank)) {
                std::snprintf(text, sizeof text, kRankedTaxFormat, static_cast<int>(p->m_uiRank),
                              static_cast<double>(rate * 100.0f), shown);
            } else {
                std::snprintf(text, sizeof text, kGeneralTaxFormat, shown);
            }
            p->ShowTimedText((std::string(text) + kTaxTextTail).c_str(), kTaxTextTime);
        }
        InformClients_EntityUpdated(p);
    }
}
