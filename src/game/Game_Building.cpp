// Building: players buy BuildingBlocks, defender cubes (KestroCubes and IRSCubes to the players),
// stone blocks and a palace with pocket coins and place them where they stand.
//
// Every block builder runs one gate series; a silent refusal leaves the player tick's retry series
// running, every other answer ends it. A thing that is in the way is deleted before it was ever
// filed, so a refusal leaves coins and world as they were.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "game/Game.h"
#include "game/Prices.h"
#include "game/Server_Player.h"
#include "world/ZUM_Zone.h"

namespace {

constexpr uint8_t kBuildMovementHold = 3;        // the client may not move the player meanwhile
constexpr uint8_t kPalaceMovementHold = 5;
constexpr int16_t kBuildCooldown = 10;           // ticks before the next shot or build
constexpr float kRefusalTime = 0.25f;            // message timer of every refusal
constexpr float kSuccessTime = 1.0f;
constexpr float kHighestBuildY = 7000.0f;        // at or above: too high in the sky
constexpr int64_t kNetWorthBuildLimit = 100000000;  // at or above: rich enough, no more building
constexpr int32_t kStoneBlockCentreDrop = 7;     // a stone block's centre: half its height less this
constexpr float kStoneBlockLiftAboveHeight = 150.0f;
constexpr uint32_t kFlatStoneBounce = 50;

// The palace.
constexpr float kPalaceHighestY = 16.0f;         // above: not on the lowest ground
constexpr float kPalaceNearest = 30000.0f;       // both |x| and |z| below: too near the start point
constexpr float kPalaceFarthest = 80000.0f;      // |x| or |z| above: too far out
constexpr float kPalaceBuildY = 8.0f;            // the builder stands here for the test and the build
constexpr float kPalaceLiftAfter = 3000.0f;      // onto the roof
constexpr int32_t kPalaceCubeSide = 600;         // also the step of every row
constexpr uint16_t kPalaceBouncyPadTexture = 64;
constexpr uint32_t kPalaceBouncyPadBounce = 150;
const ZUMVector kPalaceTestCentre{0.0f, 2251.0f, 0.0f};  // x and z are the builder's
const ZUMVector kPalaceTestSize{10000.0f, 6000.0f, 10000.0f};
const ZUMVector kPalaceBouncyPadSize{1200.0f, 10.0f, 1200.0f};
constexpr float kPalaceBouncyPadY = 5.0f;
constexpr float kPalaceBouncyPadDx = -300.0f;
constexpr float kPalaceBouncyPadDz = -4800.0f;

// ---- the block builders' table

struct BuildTexts {
    const char* surface;
    const char* tooHigh;
    const char* coins;
    const char* tooClose;
    const char* inTheWay;
    const char* success;  // null: none (the stone blocks)
};

const BuildTexts kBuildingBlockTexts = {
    "You are on a surface where the building of BuildingBlocks is disallowed.\n\nSorry.",
    "You cannot build a BuildingBlock because you are too high in the sky.",
    "You do not have enough coins to build a BuildingBlock.  A BuildingBlock costs 300,000 coins.",
    "You cannot build a BuildingBlock here because you are too close to the spot where players spawn after "
    "creating their character or dieing.  Please find another place to build a BuildingBlock.",
    "You cannot build a BuildingBlock here because something is in the way.\n\nPlease move to another place and "
    "try again.",
    "You've built a BuildingBlock with 300,000 coins.  This is worth 600,000 in property value!  The MEAN TAX "
    "WARRIOR can't tax property value!  Shoot your own BuildingBlock for a refund.  If an enemy destroys it, "
    "you'll lose 600,000 net worth.  Be sure to defend it with KestroCubes and StoneBlocks.",
};

const BuildTexts kKestroTexts = {
    "You are on a surface where the building of KestroCubes is disallowed.\n\nSorry.",
    "You cannot build an KestroCube because you are too high in the sky.",
    "You do not have enough coins to build a KestroCube.  An KestroCube costs 25,000 coins.",
    "You cannot build an KestroCube here because you are too close to the spot where players spawn after "
    "creating their character or dieing.  Please find another place to build an KestroCube.",
    "You cannot build an KestroCube here because something is in the way.  Please move to another place and "
    "try again.",
    "You have just built an KestroCube for 25,000 coins.  KestroCubes defend your BuildingBlocks against "
    "opponents.  Shoot your own KestroCube to destroy it for a refund.",
};

const BuildTexts kIRSTexts = {
    "You are on a surface where the building of IRSCubes is disallowed.\n\nSorry.",
    "You cannot build an IRSCube because you are too high in the sky.",
    "You do not have enough coins to build a IRSCube.  An IRSCube costs 300,000 coins.",
    "You cannot build an IRSCube here because you are too close to the spot where players spawn after "
    "creating their character or dieing.  Please find another place to build an IRSCube.",
    "You cannot build an IRSCube here because something is in the way.  Move to another spot and try again.",
    "You have just built an IRSCube for 300,000 coins.  IRSCubes defend your BuildingBlocks against "
    "opponents.  Unlike KestroCubes, they will move towards opponents.  Shoot your own IRSCube to destroy it "
    "for a refund.",
};

const BuildTexts kStoneBlockTexts = {
    "You are on a surface where you cannot build this item.\n\nSorry.",
    "You cannot build what you've requested because you are too high in the sky.\n\nPlease find a lower place "
    "and try again.",
    "You do not have enough coins to build this.",
    "You cannot build here because you are too close to the spot where players spawn after creating their "
    "character or dieing.  Please find another place to build this object.",
    "You cannot build here because something is in the way.\n\nMove to another spot and try again.",
    nullptr,
};

const char* const kNetWorthTextFormat = "You cannot build anything because your net worth is at least %d coins.";
const char* const kStoneBlockRefusalMark = "You cannot";  // a stone block's success hides such a text

// What one block builder makes and asks. The stone builder takes size, centre and lift from its
// arguments; the rows hold the usual ones.
struct BuildOrder {
    const BuildTexts* texts;
    uint8_t typeCode;           // kType_NormalPad or kType_KestroCube
    uint16_t texture;
    float textureSize;          // on each axis
    ZUMVector size;
    float centreAbove;          // above the player's position
    uint32_t storedCoins;       // what shooters can take from it
    int64_t cost;
    int64_t propertyValue;      // added to the builder's
    float leastDistance;        // |x| or |z| of the builder at least this
    float lift;                 // the builder is put this much higher
    uint32_t bounce;            // bouncy amount; 0 none
};

const BuildOrder kBuildingBlockOrder = {&kBuildingBlockTexts, kType_NormalPad, 42, 128.0f, {100, 100, 100}, 43.0f,
                                        300000, prices::kBuildingBlock, prices::kBuildingBlockPropertyValue,
                                        1000.0f, 200.0f, 0};
const BuildOrder kKestroOrder = {&kKestroTexts, kType_KestroCube, 44, 64.0f, {300, 300, 300}, 143.0f,
                                 25000, prices::kKestroCube, 0, 3000.0f, 450.0f, 0};
const BuildOrder kIRSOrder = {&kIRSTexts, kType_KestroCube, 73, 64.0f, {300, 300, 300}, 143.0f,
                              300000, prices::kIRSCube, 0, 2000.0f, 450.0f, 0};
const BuildOrder kStoneBlockOrder = {&kStoneBlockTexts, kType_NormalPad, 39, 128.0f, {300, 300, 300}, 143.0f,
                                     5000, prices::kStoneBlock, 0, 2000.0f, 450.0f, 0};
const BuildOrder kFlatStoneBlockOrder = {&kStoneBlockTexts, kType_NormalPad, 40, 128.0f, {300, 30, 300}, 8.0f,
                                         5000, prices::kFlatStoneBlock, 0, 2000.0f, 180.0f, kFlatStoneBounce};

// How the kinds differ in the gates before the coins are looked at.
struct BuildGates {
    bool (*passesModalText)(const Server_Player& p);  // null: a showing modal text always refuses
    void (*clearRetries)(Server_Player& p);
    void (*fromWindow)(Server_Player& p);             // null: no window step (stone blocks)
};

const BuildGates kBuildingBlockGates = {
    [](const Server_Player& p) { return p.m_bBuildingBlockFromWindow != 0; },
    [](Server_Player& p) { p.m_buildRetries.buildingBlock = 0; },
    [](Server_Player& p) { p.m_bBuildingBlockFromWindow = 0; },
};
const BuildGates kKestroGates = {
    [](const Server_Player& p) { return p.m_bKestroFromWindow != 0; },
    [](Server_Player& p) { p.m_buildRetries.kestro = 0; },
    [](Server_Player& p) { p.m_bKestroFromWindow = 0; },
};
const BuildGates kIRSGates = {
    [](const Server_Player& p) { return p.m_bIRSAttemptStarted != 0; },
    [](Server_Player& p) { p.m_buildRetries.irs = 0; },
    [](Server_Player& p) { p.m_bIRSAttemptStarted = 1; },
};
const BuildGates kStoneBlockGates = {
    nullptr,
    [](Server_Player& p) { p.m_buildRetries.stoneBlock = p.m_buildRetries.flatStoneBlock = 0; },
    nullptr,
};

// Build keys can be pressed faster than update packets lower the hold: it saturates, never wraps.
void AddMovementHold(Server_Player& p, uint8_t ticks) {
    p.m_ucMovementHold = static_cast<uint8_t>(std::min<uint32_t>(255u, uint32_t{p.m_ucMovementHold} + ticks));
}

bool BothBelow(const ZUMVector& at, float distance) {
    return std::fabs(at.x) < distance && std::fabs(at.z) < distance;
}

// The new thing as the order describes it, labelled and owned but not filed.
Server_Entity* MakeBuilt(const BuildOrder& order, const Server_Player& p) {
    Server_Entity* thing = order.typeCode == kType_KestroCube ? new Server_KestroCube() : NewNormalPad();
    thing->m_usTexture = order.texture;
    thing->m_vTextureSize = {order.textureSize, order.textureSize, order.textureSize};
    thing->SetRotationIgnored(true);
    thing->m_vSize = order.size;
    thing->m_vPosition = {p.m_vPosition.x, p.m_vPosition.y + order.centreAbove, p.m_vPosition.z};
    thing->m_uiStoredCoins = order.storedCoins;
    if (order.typeCode == kType_NormalPad) thing->SetPlayerBuilt(true);
    if (order.bounce != 0) thing->SetEEA(kEEA_BouncyAmount, order.bounce);
    return thing;
}

}  // namespace

// ---- the block builders

namespace {

void BuildBlockOfOrder(Game& game, Server_Player& p, const BuildOrder& order, const BuildGates& gates) {
    const BuildTexts& texts = *order.texts;
    AddMovementHold(p, kBuildMovementHold);
    p.m_bClientSideMovement = 0;

    const bool modalPasses = gates.passesModalText != nullptr && gates.passesModalText(p);
    if (p.m_sActionCooldown > 0 || (p.m_bModalTextShowing && !modalPasses) || (!p.IsOnGround() && !p.m_bOnFloor))
        return;  // silent: the retry series tries again next tick

    gates.clearRetries(p);
    auto answer = [&](const char* text, float time) {
        p.ShowTimedText(text, time);
        game.InformClients_EntityUpdated(&p);
    };
    if (!p.m_bBuildingAllowed) return answer(texts.surface, kRefusalTime);

    if (gates.fromWindow != nullptr) {
        gates.fromWindow(p);
        p.HandleEnterKey();  // a waiting window closes first, and may warp the player
    }
    if (p.m_vPosition.y >= kHighestBuildY) return answer(texts.tooHigh, kRefusalTime);
    if (p.m_iPocketCoins < order.cost) return answer(texts.coins, kRefusalTime);
    if (p.NetWorth() >= kNetWorthBuildLimit) {
        char text[128];
        std::snprintf(text, sizeof text, kNetWorthTextFormat, static_cast<int>(kNetWorthBuildLimit));
        return answer(text, kRefusalTime);
    }
    if (BothBelow(p.m_vPosition, order.leastDistance)) return answer(texts.tooClose, kRefusalTime);

    p.m_sActionCooldown = kBuildCooldown;
    Server_Entity* thing = MakeBuilt(order, p);
    if (game.IsSomethingInTheWay(thing)) {
        answer(texts.inTheWay, kRefusalTime);
        delete thing;
        return;
    }

    thing->SetLabel(p.m_strName);
    thing->m_pCreator = &p;
    game.AddEntityToZonesAndGroups(thing);
    game.InformClients_EntityUpdated(thing);
    p.m_iPocketCoins -= order.cost;
    if (order.propertyValue != 0) {
        p.m_iPropertyValue += order.propertyValue;
        p.KeepCoinsAtLimit();
    }
    p.m_vPosition.y += order.lift;
    p.SetChanged(true);
    if (texts.success != nullptr) {
        answer(texts.success, kSuccessTime);
        return;
    }
    if (p.m_strTimedText.find(kStoneBlockRefusalMark) != std::string::npos) p.m_fMessageTimer = 0.0f;
    game.InformClients_EntityUpdated(&p);
}

}  // namespace

void Game::Tick_Player_BuildBlock(Server_Player* player) {
    BuildBlockOfOrder(*this, *player, kBuildingBlockOrder, kBuildingBlockGates);
}

void Game::Tick_Player_BuildKestro(Server_Player* player) {
    BuildBlockOfOrder(*this, *player, kKestroOrder, kKestroGates);
}

void Game::Tick_Player_BuildIRS(Server_Player* player) { BuildBlockOfOrder(*this, *player, kIRSOrder, kIRSGates); }

// The centre sits half the height (halved as a whole number) less 7 above the player, and the
// builder is lifted by the height plus 150, so any height lands the builder on top.
void Game::Tick_Player_BuildStoneBlock(Server_Player* player, uint32_t sizeX, uint32_t sizeY, uint32_t sizeZ,
                                       uint32_t cost, bool flat) {
    BuildOrder order = flat ? kFlatStoneBlockOrder : kStoneBlockOrder;
    order.size = {static_cast<float>(sizeX), static_cast<float>(sizeY), static_cast<float>(sizeZ)};
    order.centreAbove = static_cast<float>(static_cast<int64_t>(sizeY / 2) - kStoneBlockCentreDrop);
    order.lift = static_cast<float>(sizeY) + kStoneBlockLiftAboveHeight;
    order.cost = cost;
    order.storedCoins = cost;
    BuildBlockOfOrder(*this, *player, order, kStoneBlockGates);
}

// ---- in the way

// The walk covers every cell the box touches.
bool Game::IsSomethingInTheWay(Server_Entity* entity) {
    const ZoneLooperBox box = ZonesTouchedBy(entity);

    // Players, roaming cubes and fire blocks move out of the way; these do not.
    static constexpr ZoneListId kBlockingLists[] = {kZoneList_Pads, kZoneList_Kestros, kZoneList_Palaces,
                                                    kZoneList_Grumbolds};
    ZoneLooper looper(&m_grid, &box);
    for (ZUM_Zone* zone = looper.GetFirst(); zone != nullptr; zone = looper.GetNext()) {
        for (ZoneListId list : kBlockingLists) {
            const ZUMFastArray_Entity& entities = zone->List(list);
            for (uint32_t i = 0; i < entities.Count(); ++i) {
                if (TouchTest(entities.EntityAs<Server_Entity>(i), entity)) return true;
            }
        }
    }
    return false;
}

// ---- the palace

namespace {

constexpr int32_t kWallLayers[] = {300, 900, 1500, 2100, 2700, 3300, 3900};
constexpr int32_t kAboveDoorLayers[] = {2100, 2700, 3300, 3900};  // the door opening is 900 and 1500
constexpr int32_t kFloorLayer[] = {300};
constexpr int32_t kRoofLayer[] = {3900};

// One part of the palace: a cube every 600 from t(px + xFrom) while below t(px + xTo), likewise
// in z, at each listed height.
struct PalaceRow {
    int32_t xFrom, xTo, zFrom, zTo;
    const int32_t* layers;
    uint32_t layerCount;
    uint16_t texture;
};

template <size_t N>
constexpr PalaceRow Row(int32_t xFrom, int32_t xTo, int32_t zFrom, int32_t zTo, const int32_t (&layers)[N],
                        uint16_t texture) {
    return {xFrom, xTo, zFrom, zTo, layers, static_cast<uint32_t>(N), texture};
}

// In building order, which is also the order of the palace cubes in their groups.
constexpr PalaceRow kPalaceRows[] = {
    Row(-3000, 3000, -3000, 3000, kFloorLayer, 60),        // floor
    Row(-3000, 3000, -3000, 3000, kRoofLayer, 61),         // roof
    Row(-4200, -3000, -4800, 4800, kWallLayers, 62),       // west wall
    Row(3000, 4200, -4800, 4800, kWallLayers, 62),         // east wall
    Row(-3000, 3000, 3000, 4200, kWallLayers, 62),         // north wall
    Row(-3000, -600, -4200, -3000, kWallLayers, 62),       // south wall, left of the door
    Row(600, 3000, -4200, -3000, kWallLayers, 62),         // south wall, right of the door
    Row(-600, 600, -4200, -3000, kAboveDoorLayers, 62),    // above the door
    Row(-600, 600, -4200, -3000, kFloorLayer, 63),         // door sill
};

// Whole-number palace coordinates: truncation toward zero.
int32_t Whole(float v) { return static_cast<int32_t>(std::trunc(v)); }

const char* const kPalaceNoCoinsText = "CANNOT BUILD PALACE: You need 30,000,000 coins to build a Palace.";
const char* const kPalaceAlreadyText = "CANNOT BUILD PALACE: You already have a Palace.";
const char* const kPalaceNotLowestText =
    "CANNOT BUILD PALACE: You need to be on the LOWEST ground in order to build a Palace.";
const char* const kPalaceTooNearText =
    "CANNOT BUILD PALACE: You are less than 30 kilounits away from the start point.  Move farther out and then "
    "try to build the Palace again.";
const char* const kPalaceTooFarText =
    "CANNOT BUILD PALACE: You are more than 80 kilounits away from the start point.  Move such that your first "
    "and third location numbers are less than 80 and more than -80, and then try to build the Palace again.";
const char* const kPalaceInTheWayText =
    "CANNOT BUILD PALACE: There is an object getting in the way of Palace construction.  Move to a place where "
    "there are no nearby objects and then try to build the Palace again.";
const char* const kPalaceBuiltText = "You have successfully built your Palace!  Have fun!";
const char* const kPalaceChatSender = "Info";
const char* const kPalaceChatSuffix = " has created a Palace!";

}  // namespace

void Game::BuildPalaceCube_Helper(Server_Player* player, float x, float y, float z, float texture) {
    auto* cube = new Server_PalaceCube();
    cube->m_vPosition = {x, y, z};
    const float side = static_cast<float>(kPalaceCubeSide);
    cube->m_vSize = {side, side, side};
    cube->m_usTexture = static_cast<uint16_t>(texture);
    cube->SetLabel(player->m_strName);
    cube->m_pCreator = player;
    AddEntityToZonesAndGroups(cube);
    InformClients_EntityUpdated(cube);
    ++player->m_uiPalaceCount;
}

void Game::BuildPalaceCube_BouncyPad(Server_Player* player, float x, float y, float z, float texture) {
    auto* pad = new Server_PalaceCube();
    pad->m_vPosition = {x, y, z};
    pad->m_vSize = kPalaceBouncyPadSize;
    pad->m_usTexture = static_cast<uint16_t>(texture);
    pad->SetEEA(kEEA_BouncyAmount, kPalaceBouncyPadBounce);
    pad->SetLabel(player->m_strName);
    pad->m_pCreator = player;
    AddEntityToZonesAndGroups(pad);
    InformClients_EntityUpdated(pad);
    ++player->m_uiPalaceCount;
}

// The test box is smaller than the palace on its south side (the pad reaches beyond it); the
// palace is built there all the same.
void Game::Tick_Player_BuildPalace(Server_Player* player) {
    Server_Player& p = *player;
    p.m_bClientSideMovement = 0;
    AddMovementHold(p, kPalaceMovementHold);
    auto refuse = [&](const char* text) {
        p.ShowTimedText(text, kRefusalTime);
        InformClients_EntityUpdated(&p);
    };
    if (p.m_iPocketCoins < prices::kPalace) return refuse(kPalaceNoCoinsText);
    if (p.m_uiPalaceCount != 0) return refuse(kPalaceAlreadyText);
    if (p.m_vPosition.y > kPalaceHighestY) return refuse(kPalaceNotLowestText);
    if (BothBelow(p.m_vPosition, kPalaceNearest)) return refuse(kPalaceTooNearText);
    if (std::fabs(p.m_vPosition.x) > kPalaceFarthest || std::fabs(p.m_vPosition.z) > kPalaceFarthest)
        return refuse(kPalaceTooFarText);

    p.m_vPosition.y = kPalaceBuildY;
    p.SetChanged(true);
    Server_Entity test;  // never filed
    test.m_vPosition = {p.m_vPosition.x, kPalaceTestCentre.y, p.m_vPosition.z};
    test.m_vSize = kPalaceTestSize;
    if (IsSomethingInTheWay(&test)) return refuse(kPalaceInTheWayText);

    const float px = p.m_vPosition.x, pz = p.m_vPosition.z;
    for (const PalaceRow& row : kPalaceRows) {
        const int32_t xEnd = Whole(px + static_cast<float>(row.xTo));
        const int32_t zEnd = Whole(pz + static_cast<float>(row.zTo));
        for (int32_t x = Whole(px + static_cast<float>(row.xFrom)); x < xEnd; x += kPalaceCubeSide) {
            for (int32_t z = Whole(pz + static_cast<float>(row.zFrom)); z < zEnd; z += kPalaceCubeSide) {
                for (uint32_t l = 0; l < row.layerCount; ++l) {
                    BuildPalaceCube_Helper(&p, static_cast<float>(x), static_cast<float>(row.layers[l]),
                                           static_cast<float>(z), static_cast<float>(row.texture));
                }
            }
        }
    }
    BuildPalaceCube_BouncyPad(&p, static_cast<float>(Whole(px + kPalaceBouncyPadDx)), kPalaceBouncyPadY,
                              static_cast<float>(Whole(pz + kPalaceBouncyPadDz)),
                              static_cast<float>(kPalaceBouncyPadTexture));

    p.m_fMessageTimer = kRefusalTime;
    p.m_vPosition.y += kPalaceLiftAfter;
    p.m_strTimedText = kPalaceBuiltText;
    p.m_iPocketCoins -= prices::kPalace;
    InformClients_EntityUpdated(&p);
    QueueForUpdate(&p);  // the command runs outside the player tick: refile it on the roof
    SendChatMessageToAll(kPalaceChatSender, p.m_strName + kPalaceChatSuffix);
}
