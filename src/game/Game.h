#pragma once
// The game simulation: the world plus the tick counter, the game switches, the two entity queues
// and the state the per-tick rules keep between ticks.
//
// Game code never regroups or destroys an entity on the spot. It informs the clients and queues
// the entity (QueueForUpdate, QueueForRemoval); ProcessUpdatesAndRemoves, the last step of every
// game tick, drains both queues. So entities stay valid, and stay in their groups and zones, until
// the end of the tick, and loops over groups and zones may queue changes while they run.
//
// Main thread only, under the server lock.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/LinkedList.h"
#include "foundation/ZUMMatrix.h"
#include "foundation/ZUMVector.h"
#include "game/ClientInformer.h"
#include "game/PlayerActions.h"
#include "world/World.h"
#include "world/ZUM_Grid.h"

class Server_Entity;
class Server_KestroCube;
class Server_LumabelCube;
class Server_Player;

class Game : public World {
public:
    static constexpr uint32_t kNextTextureCount = 77;  // textures the in-world editor cycles through
    static constexpr float kZoneStep = 2000.0f;        // zone walks step one world cell
    // The zones an entity's box touches: truncated faces, one more cell on each maximum, and never
    // below the world floor.
    static ZoneLooperBox ZonesTouchedBy(const Server_Entity* entity);

    // One step of the game tick, in the order the tick runs them.
    struct TickStep {
        const char* name;
        void (Game::*run)();
        bool (*enabled)(const Game&);  // null: always
    };

    Game();
    // Releases both queues' nodes (the entities they name are left to the world), then the world.
    ~Game() override;

    // ---- the tick

    // One game tick: the steps of TickSteps() in order, the queue drain last.
    void Game_Tick();
    // The steps of a game tick, in order.
    static const TickStep* TickSteps(uint32_t& count);

    // Gives the roaming cubes and lifts their one move of this tick (the per-pass ticks move only
    // marked entities and clear the mark).
    void Tick_Signal_LMCs_SFCs_Lifts();
    // Regroups the update list, destroys the removal list, then regroups what the removals woke.
    void ProcessUpdatesAndRemoves();

    // Queues the entity for regrouping at the end of the tick, unless it is queued already (for
    // update or removal). Callers inform the clients themselves, as a rule just before.
    void QueueForUpdate(Server_Entity* entity);
    // Tells the clients it is about to go (on every call), then queues it for destruction at the
    // end of the tick unless it is queued already; a removal cancels a queued update.
    void QueueForRemoval(Server_Entity* entity);

    // Clears the owner (and shooter) of every fire block shot by the entity; the removal drain
    // calls it for everything but pads and fire blocks before destroying it.
    void RemoveOwnerFromAllFireBlocks(Server_Entity* entity);
    // Clears every administrator's editor selection of the entity.
    void DeselectEntityFromAllAdmins(Server_Entity* entity);
    // Between game ticks only: destroys the entity now rather than at the end of a tick. Every
    // reference the game keeps goes first (editor selections, fire-block owners, the update and
    // removal lists), then the clients are told and the world destroys it.
    void DestroyAtOnce(Server_Entity* entity);
    // Sets the entity's texture number, informs the clients and queues the entity; a number that
    // is no texture (outside 0..65535) changes nothing.
    void Admin_GoToCertainTexture(Server_Entity* entity, int texture);
    // Texture n is followed by n + 1; the last one wraps to 1.
    void ConstructNextTextureTable();
    // The first entity of the world, in index order, that is neither the administrator nor a
    // player nor a fire block and touches the administrator's box; null when none does.
    Server_Entity* Admin_FindConflictObject(Server_Player* admin);
    // Marks a pad or cube for removal by the editor step (which queues it) and drops what points
    // at it; an entity already queued for removal, or of another kind, is left alone.
    void Admin_DeleteNormalPad(Server_Player* admin, Server_Entity* entity);

    // The server's powerup spawn table as the editor needs it; both null outside a server.
    struct PowerupTableAccess {
        void (*remove)(Game& game, Server_Entity* pad) = nullptr;  // the first row at the pad's position goes
        // The first row equal to from becomes to.
        void (*move)(Game& game, const ZUMVector& from, const ZUMVector& to) = nullptr;
    };

    // ---- the rules' steps (each in the file of its rule)

    void Tick_Players();
    void Tick_GrumboldCubes();
    // Moves and ages every fire block and runs its hit test; spent and expired ones are removed.
    void Tick_FBs();
    void Tick_Moving_NPs();
    void Tick_Moving_Kestros();
    void Tick_Kestros();
    // Run by the server on every pass, under their own time budgets.
    void Tick_LMCs();
    void Tick_SFCs();
    void Tick_Lifts();
    // One first-kind roaming cube's step of this game tick; nothing when it had it already.
    void Tick_One_LMC(Server_LumabelCube* cube);
    // The economy's timed jobs, run by the server after a game tick: every second, every five
    // seconds, and once a minute (the building-block reward, or the hourly tax in its place).
    void DoTagPadRewards();
    void DeterminePlayerRankings();
    // After loading: owners' property values and palace counts, and the links of defender cubes,
    // palace cubes, BuildingBlocks and tag pads to their owners by label.
    void MatchKestrosWithPlayers();
    void RewardPlayersWhoHaveBBlocks();
    void DoMeanTaxWarrior();
    // Wakes the players and resting built things just above a removed or moved entity.
    void SetAboveNearbyEntitiesAsMoving(Server_Entity* entity);

    // ---- the roaming cubes' defeats (game/Game_CubeDefeats.cpp)

    // The first-kind cube m_pVC_Mover bumped the second-kind cube m_pVC_Hit: it shrinks, and at
    // its smallest goes home restored and rewards the player who last pushed the bumping cube.
    void Tick_LMC_HandleConflict_SFC();
    // A first-kind cube shot down by the shooter goes home; a player shooter is rewarded, or the
    // mod library's defeat hook is called in the reward's place.
    void DefeatLumabelCube(Server_LumabelCube* cube, Server_Entity* shooter);

    // ---- what the player tick calls for one player (each in the file of its rule)

    void Tick_Player_Admin(Server_Player* player);  // one editor step of an administrator
    void Tick_Player_ShootFireBlock(Server_Player* player);
    void Tick_Player_OfflineShootFireBlock(Server_Player* player);  // a moving offline player
    void Tick_NonMovingPlayers_OfflineShootFireBlock();             // every offline player at rest
    // One build attempt each; a builder ends its retry series by clearing its counter.
    void Tick_Player_BuildBlock(Server_Player* player);
    void Tick_Player_BuildKestro(Server_Player* player);
    void Tick_Player_BuildStoneBlock(Server_Player* player, uint32_t sizeX, uint32_t sizeY, uint32_t sizeZ,
                                     uint32_t cost, bool flat);
    void Tick_Player_BuildIRS(Server_Player* player);
    // The "/buildpalace" purchase: 921 palace cubes around the player, or a timed text saying why not.
    void Tick_Player_BuildPalace(Server_Player* player);
    // Some pad, defender, palace or chasing cube of the world touches the entity's box (the
    // entity need not be filed).
    bool IsSomethingInTheWay(Server_Entity* entity);
    // One palace cube (600 on each axis) or the palace's bouncy pad, filed and owned by the player,
    // counted in its palace count.
    void BuildPalaceCube_Helper(Server_Player* player, float x, float y, float z, float texture);
    void BuildPalaceCube_BouncyPad(Server_Player* player, float x, float y, float z, float texture);
    // The locate services of the special menu.
    void Tick_Player_LocateNearestEnemyBuildingBlock(Server_Player* player);
    void Tick_Player_LocateNumberOneEnemyBuildingBlock(Server_Player* player);
    void Tick_Player_LocateNearestOwnBuildingBlock(Server_Player* player);
    void Tick_Player_LocateNearestMillionairePlayer(Server_Player* player);
    // Rebuilds the player's near defender cubes (emptied for an offline player).
    void SetKestroNearList(Server_Player* player);
    // Rebuilds the defender cube's near players (online partners in the zones around it).
    void SetPlayerNearList(Server_KestroCube* cube);

    // ---- powerup pads (game/Game_PowerupSpawn.cpp)

    // Spawns one powerup pad of the kind at the position, unless a pad that is not a goal pad
    // (a plain pad or a powerup) sits at exactly that position already; false then.
    bool SpawnPowerupPad(const ZUMVector& position, uint32_t kind);
    // A made powerup pad enters the world: marked a powerup, labelled by its kind, filed, and
    // the clients informed.
    void ApplyAttributesToSpawnedPowerup(Server_Entity* pad);
    // ---- fire-block hits (game/Game_FireBlocks.cpp, property and palace hits in
    // game/Game_FireBlockProperty.cpp)

    // The hit test of one fire block against the zones its box touches; ends at the first hit
    // (palace cubes aside). Leaves the block spent (remove-after-use bit) when a hit used it up.
    void Tick_FB_ConflictTest(Server_FireBlock* fb);
    void Tick_FB_Conflict_LumabelCube(Server_FireBlock* fb, Server_LumabelCube* cube);
    void Tick_FB_Conflict_GrumboldCube(Server_FireBlock* fb, Server_GrumboldCube* cube);
    void Tick_FB_Conflict_Player(Server_FireBlock* fb, Server_Player* target);
    void Tick_FB_ConflictKestroCube(Server_FireBlock* fb, Server_KestroCube* cube);
    void Tick_FB_ConflictBuildingBlock(Server_FireBlock* fb, Server_Entity* block);
    void Tick_FB_ConflictStoneBlock(Server_FireBlock* fb, Server_Entity* block);
    void Tick_FB_ConflictPalaceCube(Server_FireBlock* fb, Server_PalaceCube* cube);

    // ---- swept-box collision (game/Game_Collision.cpp, reactions in game/Game_Reactions.cpp); they work on the collision
    // scratch below, not on arguments, and are not re-entrant

    // Each moves m_pVC_Mover by its velocity for one tick, axis by axis, stopping short of the
    // first surface crossed; the velocity keeps what was left of each component. None regroups
    // the mover: the caller informs the clients and queues it.
    void VC_Player();           // a Server_Player: vertical speed, then y, z, x
    void VC_NP();               // falling pads and lifts
    void VC_Kestro();           // moving defender cubes
    void VC_LMC();              // first-kind roaming cubes and chasing cubes
    void VC_SFC_Feb_01_2003();  // second-kind roaming cubes
    // One sweep of the mover by m_vVC_Move (one non-zero component), after earliest time = 1,
    // hit = none and the leading face set; leaves m_fVC_EarliestTime and m_pVC_Hit.
    void VC_ClipAll_2();
    void VC_SetZoneLimits();
    // The mover's leading face for a pass along the axis (side by the velocity's sign, or by the
    // given vertical speed), and the first ray end.
    void VC_SetMovingFace_X();
    void VC_SetMovingFace_Y();
    void VC_SetMovingFace_Z();
    void VC_SetMovingFace_Y_VelGravity(float verticalSpeed);
    // The mover against a rotated pad (m_pVC_Candidate): face corners into the pad, then the pad's
    // corners back into the mover.
    void VC_Player_ClipRotatedObject();
    void GoogaClip();
    void GoogaReverseClip();
    // The kinds' reactions to m_pVC_Hit, called by the movers' passes (game/Game_Reactions.cpp).
    void Player_ReactToLanding();
    void Player_ReactToHit_General();
    void NP_ReactToHit_General();
    void LMC_ReactToHit_General();

    // ---- the clients

    // The server installs its informer here; null restores the one that does nothing. The
    // informer must outlive its use.
    void SetClientInformer(ClientInformer* informer);
    ClientInformer* GetClientInformer() const { return m_pInformer; }
    void InformClients_EntityUpdated(Server_Entity* entity) { m_pInformer->InformClients_EntityUpdated(entity); }
    void InformClients_EntityAboutToBeRemoved(Server_Entity* entity) {
        m_pInformer->InformClients_EntityAboutToBeRemoved(entity);
    }
    void SendChatMessageToAll(const std::string& sender, const std::string& text) {
        m_pInformer->SendChatMessageToAll(sender, text);
    }
    void SendChatToPlayer(Server_Player* player, const std::string& sender, const std::string& text) {
        m_pInformer->SendChatToPlayer(player, sender, text);
    }

    // ---- what the player tick asks for

    // A test installs its recorder here; null restores the game's own rules. The actions must
    // outlive their use.
    void SetPlayerActions(PlayerActions* actions);

    // ---- members, in their order

    uint32_t m_uiRoamingTickSkip = 0;  // a roaming cube moves on one of every (value + 1) of its ticks
    uint32_t m_uiByteBudget = 0;       // bytes per 1/30 s for all update packets, shared out by the server; 0 = no limit
    uint32_t m_uiTickCounter = 0;      // game ticks since start
    ClientInformer* m_pInformer;       // never null
    GameRulesActions m_gameRulesActions{*this};
    PlayerActions* m_pPlayerActions;   // never null: the player tick's calls into the rules

    uint8_t m_bIRSBuildingOn = 0;       // the IRS cube may be bought; saved
    uint8_t m_bLiftsOn = 1;             // lifts move
    uint8_t m_bRoamingCubesOn = 1;      // both roaming cube kinds and the chasing cubes move
    uint8_t m_bOfflinePlayerScanOn = 1; // offline players shoot at enemies near them

    uint32_t m_auiNextTexture[kNextTextureCount];
    PowerupTableAccess m_powerupTable;  // the server fills it in

    // Collision scratch: the sweep works on these rather than on arguments.
    Server_Entity* m_pVC_Mover = nullptr;
    Server_Entity* m_pVC_Candidate = nullptr;
    uint32_t m_uiLiftPosition = 0;     // round-robin index into the lift group
    uint32_t m_uiLMCPosition = 0;      // round-robin index into the first-kind roaming cube group
    uint32_t m_uiSFCPosition = 0;      // round-robin index into the second-kind roaming cube group
    ZoneLooperBox m_VC_ZoneBox{0, 0, 0, 0, 0, 0, kZoneStep, kZoneStep, kZoneStep};
    Server_Entity* m_pVC_Hit = nullptr;
    float m_fVC_EarliestTime = 0.0f;
    ZUMVector m_vVC_Move{0, 0, 0};
    ZUMVector m_vVC_FirstRayEnd{0, 0, 0};
    ZUMVector m_vVC_FirstRayEndCandidate{0, 0, 0};
    ZUMVector m_vVC_RayDirection{0, 0, 0};
    ZUMVector m_vVC_ReverseRayEnd{0, 0, 0};
    ZUMVector m_vVC_SavedVelocity{0, 0, 0};
    ZUMVector m_avVC_FaceCorners[4]{};
    ZUMVector m_avVC_FaceCornersCandidate[4]{};
    ZUMVector m_avVC_CandidateCornersMover[8]{};
    ZUMMatrix m_VC_MoverMatrix{};
    ZUMMatrix m_VC_MoverInverse{};
    ZUMMatrix m_VC_MoverInverseMoved{};
    uint32_t m_uiVC_PassCounter = 0;
    std::vector<uint32_t> m_VC_IndexedItems;  // a crowded list's entries the sweep tries, from the index

    LinkedList<Server_Entity*> m_updateList;   // regrouped at the end of the tick, newest first
    LinkedList<Server_Entity*> m_removalList;  // destroyed at the end of the tick, newest first
    uint32_t m_uiMovingPadPhase = 0;
    uint32_t m_uiMovingKestroPhase = 0;
    // The heading last drawn by a roaming cube of each kind (the first kind's drunk wobble turns by it).
    Rotation m_LMCKeptRotation{};
    Rotation m_SFCKeptRotation{};

private:
    static const TickStep ms_aTickSteps[];

    // Phases 1 and 3 of the drain.
    void RegroupUpdateList();
    void IncrementTickCounter() { ++m_uiTickCounter; }
    void CallModEveryTick();
};
