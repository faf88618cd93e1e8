#pragma once
// One connected client: its pipe to the network thread, its login state, limits and capability
// flags, the state of the windows shown to it, its client slot, and what replication keeps for it:
// its coarse zone grid, the queues of entities it must still be told about, its mirrors of
// entities (ClientRecord.h) and its 256 entity ids in recency order.
//
// A record is made on the network thread (under the server lock) for the first datagram from a
// new address and port, and lives until the server has retired it. Until the client logs in it
// stays small: the zone grid, the six queues and the ids are made by PrepareForLogin, and only a
// client with them gets mirrors. Read-only helpers treat a record without them as empty; helpers
// that add something make them first.
//
// Queues and the entity's row: this client keeps a row per entity it has to do with (its
// ClientRowStore; the entity keeps only the row's number for this client's slot) holding its
// mirror of the entity, its cells in pending, backlog and tracked, and its records in this
// client's grid. A row is made when something is first put in it and given back when the entity
// leaves the client (removal, retirement). Invariants between calls:
//   - an entity is tracked exactly when it has a mirror or a pending cell;
//   - a pending entity is in the backlog or filed in the grid, never both;
//   - the mirrors of the two removal queues belong to entities that are gone, and no row names
//     them; they keep their ids until their removal is written;
//   - the last selected mirror, when there is one, holds the newest id.
//
// Main thread only after creation, under the server lock; the pipe has its own locks.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "foundation/Packet.h"
#include "foundation/PointerStringList.h"
#include "foundation/Timer.h"
#include "foundation/ZUMFastArray_WithLinkBacks.h"
#include "foundation/ZUMHeap.h"
#include "replication/ClientFileLists.h"
#include "replication/ClientRecord.h"
#include "replication/ServerTextures.h"
#include "transport/ClientServerPipe.h"
#include "world/Server_Entity.h"
#include "world/ZUM_Grid.h"

class Server_Player;

// A client slot record: its number indexes the per-client-slot tables of every entity. Records are
// made by the server, handed out most recently returned first and freed only with the server.
struct Server_WeirdLink {
    Server_WeirdLink* m_pNext = nullptr;  // next record of the free list
    uint32_t m_uiNumber = 0;
};

// A filing noted for later in a client's grid: the entity's zone links, and whether the entity
// was appended to those zones (made at once) or is to move to the end of each (made later).
struct LaterFiling {
    ZFAE_InfoList* links;
    bool appended;
};

class Server_Client {
public:
    static constexpr uint32_t kDefaultPacketSizeLimit = 100;  // bytes a client accepts until it says more
    static constexpr float kResetDelaySeconds = 6.9999995f;   // a position reset waits this long
    static constexpr uint8_t kLobbyChatRoom = 1;              // every client starts in the first room
    static constexpr int32_t kNoNewsItem = -1;
    static constexpr uint32_t kLabelCacheSlots = 256;         // a slot is named by one byte
    // First capacities of the queues; each doubles when full.
    static constexpr uint32_t kPendingNonPlayersCapacity = 65536;
    static constexpr uint32_t kPendingPlayersCapacity = 1024;
    static constexpr uint32_t kRemovedMirrorsCapacity = 1024;
    static constexpr uint32_t kRemovedFireBlockMirrorsCapacity = 128;
    static constexpr uint32_t kBacklogCapacity = 65536;
    static constexpr uint32_t kTrackedCapacity = 65536;
    static constexpr uint32_t kClientGridCells = 50 * 6 * 50;  // the most cells a thing can cover in its grid

    ZUM_POOLED_NEW_DELETE(g_ZumHeap_ServerClient)

    Server_Client();
    virtual ~Server_Client();
    Server_Client(const Server_Client&) = delete;
    Server_Client& operator=(const Server_Client&) = delete;

    // Makes what a logged-in client needs beyond the record itself: the zone grid, the six queues
    // at their first capacities and the 256 ids (id 0 oldest, 255 newest). Called by login once the
    // player is set, before the world is queued for it; a second call does nothing.
    void PrepareForLogin();
    bool IsPreparedForLogin() const { return m_bPreparedForLogin != 0; }

    // ---- entity ids

    // Selects the current mirror for the messages that follow, writing STC_SELECT or STC_BIND_ID
    // to the update packet; nothing when it is already the selected one (or there is no current
    // mirror or no update packet).
    void SendIDChange();
    // The selection itself, without the test against the last selected mirror.
    void SendIDChange_Core();
    // Recency list: put a link at the newest end; take the oldest (null only when empty); put a
    // link at the oldest end, so it is taken first; unlink a link from wherever it is.
    void CR_ILH_AddNewUsedEntry(IndexLink* link);
    IndexLink* CR_ILH_RemoveOldestUsedEntry();
    void CR_ILH_AddOldUsedEntry(IndexLink* link);
    void CR_ILH_RemoveAnyEntry(IndexLink* link);

    // ---- mirrors

    // A new mirror with every field zero or none, the type code, a fresh handle and, for a
    // player (type 1), a player part. The caller stores it (the entity's row, or a queue).
    Server_Client_Entity* NewMirror(uint8_t typeCode);
    // Frees the mirror's id, if any: the id goes to the oldest end, to be reused before any bound
    // one. A freed last selected mirror is selected no longer, so the next selection is written.
    void FreeMirrorId(Server_Client_Entity* mirror);
    // Frees its id and its handle and deletes it (null: nothing). The caller clears what named it.
    void DeleteMirror(Server_Client_Entity* mirror);
    // This client's mirror of the entity; null for none, for a null entity or before login.
    Server_Client_Entity* MirrorOf(const Server_Entity* entity) const;
    Server_Client_Entity* OwnPlayerMirror() const;
    // The handle of this client's mirror of the entity; 0 (no entity) when it has none.
    uint32_t HandleOf(const Server_Entity* entity) const;

    // ---- queues (constant time through the entity's row for this client's slot)

    // The entity's row for this client, made (empty) when it has none.
    ClientSlotEntry& RowOf(Server_Entity* entity);
    // The entity's row, or null when it has none (or the client no slot): what read-only helpers
    // use, so that reading makes no row.
    ClientSlotEntry* FindRow(const Server_Entity* entity) const {
        if (!HasRowFor(entity)) return nullptr;
        const uint32_t slot = SlotNumber();
        const uint32_t number = entity->ClientRowNumber(slot);
        return number != 0 && m_rows.Slot() == slot ? &m_rows.At(number) : nullptr;
    }
    // Starts fetching the entity's row, if it has one, for a use a little later: the rows of one
    // entity lie in as many stores as there are clients, so a walk over the clients waits on each.
    void PrefetchRowOf(const Server_Entity* entity) const {
        if (const ClientSlotEntry* row = FindRow(entity)) {
            __builtin_prefetch(row, 1);
            __builtin_prefetch(reinterpret_cast<const char*>(row + 1) - 1, 1);  // a row may span two lines
        }
    }
    // Every entity's table has room for every slot handed out (the server grows them first), so
    // this only guards against a client without a slot.
    bool HasRowFor(const Server_Entity* entity) const {
        return m_pSlot != nullptr && SlotNumber() < entity->ClientSlotCount();
    }
    bool IsPending(const Server_Entity* entity) const {
        const ClientSlotEntry* row = FindRow(entity);
        return row != nullptr && row->m_pPendingUpdateCell != nullptr;
    }
    bool IsInBacklog(const Server_Entity* entity) const;
    bool IsTracked(const Server_Entity* entity) const;
    // Each add returns false (and does nothing) when the entity is there already; each remove
    // does nothing when it is not. Pending means pending players for type 1, else non-players.
    bool AddPending(Server_Entity* entity);
    void RemovePending(Server_Entity* entity);
    bool AddToBacklog(Server_Entity* entity);
    void RemoveFromBacklog(Server_Entity* entity);
    bool AddTracked(Server_Entity* entity);
    void RemoveTracked(Server_Entity* entity);
    // Files the entity in this client's grid at its current box (all-entities lists only), out of
    // wherever it was filed before; makes its zone links (room for the cover) when missing.
    // Even in the very same cells it goes to the end of each list, behind what was filed before.
    void FileInZoneGrid(Server_Entity* entity);
    // The same with the entity's cover in a client's grid, which is one for every client. It is
    // filed by the cover (the box only when the cover is none), so a cover taken earlier files it
    // where it was then.
    void FileInZoneGrid(Server_Entity* entity, const ZUM_GridCover& cover);
    // The same, except that an entity filed in the very cells of the cover already is only noted:
    // its move to the end of each list is made with this client's other noted moves, in the order
    // they were noted, before anything else touches or reads the grid. An entity filed nowhere
    // (a sent player) is appended to its zones at once, without making the noted moves first:
    // those are then made as they would have been before it came. Informing every client of
    // every change then stays within each client's own memory one client at a time, and the
    // moves are made together, once per update packet.
    void FileInZoneGridLater(Server_Entity* entity, const ZUM_GridCover& cover);
    // Makes the noted moves (every step that changes or walks the grid does this first).
    void ApplyLaterMovesToEnd();
    // Noted filings past this many are made at once (a client that gets no packets for a while).
    static constexpr size_t kMaxLaterFilings = 16384;
    static ZUM_GridCover ClientGridCoverOf(const Server_Entity* entity);
    // Takes the entity out of every zone of this client's grid; its zone links stay (empty).
    void RemoveFromZoneGrid(Server_Entity* entity);
    // As RemoveFromZoneGrid, then deletes the zone links and clears the row's entry.
    void DeleteZoneLinks(Server_Entity* entity);
    // Queues a mirror whose entity is going for its STC_REMOVE: fire blocks (type 6) in their own
    // queue. The mirror keeps its id until then.
    void QueueMirrorForRemoval(Server_Client_Entity* mirror);

    uint32_t PendingCount() const;  // players and non-players
    uint32_t BacklogCount() const { return m_pBacklog ? m_pBacklog->Count() : 0; }
    uint32_t TrackedCount() const { return m_pTracked ? m_pTracked->Count() : 0; }

    // True while the update packet has room: its length is at most the packet size limit and, with
    // a byte cap, at most the cap. Tested before an entity is started, never inside one.
    bool HandleFullPacket() const;

    // ---- the update stream (one call each per server pass at most)

    // Builds this client's next normal update packet for the given game tick and queues it on
    // channel 0.
    void UpdateClient_NormalPacket(uint32_t gameTickCounter);
    // Builds and queues a packet of what does not wait for a game tick.
    void UpdateClient_ExtraPacket();
    // Queues the next chunk of the server textures on channel 3.
    void SendServerTextures_Channel3();
    // Files queued entities into the client's zone grid for at most 1/60 s; sets zones ready when
    // nothing is left.
    void HandleZonesBeUpdatedThingy();
    // One step of retiring this client; true when nothing is left to retire.
    bool GradualDeleteThingy();
    // Retires everything at once, for a teardown, where nothing follows: the grid and the four
    // entity queues go whole, and each tracked entity's row is touched once and left as a row
    // never used (mirror deleted, zone links deleted). Costs what the client holds. Mirrors
    // waiting in the removal queues are left to the destructor, as with GradualDeleteThingy.
    void RetireEverythingAtOnce();

    // ---- informing of world changes (replication/Server_Inform.cpp)

    // The entity is about to be destroyed: it leaves pending, tracked, the backlog and the grid,
    // its zone links go, and its mirror, if any, waits in a removal queue for its STC_REMOVE.
    void Inform_EntityAboutToBeRemoved(Server_Entity* entity);
    // Takes the entity out of this client's view at once: pending, its mirror (deleted, id freed),
    // the backlog or the grid, its zone links, tracked. A client being retired does this to each.
    void RetireEntity(Server_Entity* entity);

    // ---- chat and kick lines (Server_Client_Chat.cpp; main thread)

    static constexpr float kKickGraceSeconds = 5.0f;  // five sends of the kick line at its one a second

    // Queues one STC_CHAT_LINE from the sender label, alone in a packet on the chat channel.
    void SendChatMessage(const std::string& label, const std::string& text);
    void SendChatMessage(const char* label, const char* text);  // a null string is sent empty
    // The same line, then marks the client kicked; the line is still delivered.
    void SendKick(const char* label, const char* text);
    // For a kicked client: silences its pipe once nothing is left queued or unacknowledged on the
    // kick line's channel, or kKickGraceSeconds after the kick; true once silenced.
    bool DisconnectWhenKickSettled();

    // ---- called by the message intake

    // Decides afresh whether the client moves its own player (client movement now) and copies
    // the result into the player's client-side movement flag.
    void FigureClientSideMovement();
    // Each reads its message from the packet's read cursor, just past the code byte.
    void HandleQueryExtension(Packet& packet, uint8_t shownPlayers);
    void HandleQueryExtensionResponse(Packet& packet);
    void HandleReceivedSFileInfo(Packet& packet);
    void HandleServerButtonClick(uint8_t windowId);

    uint32_t SlotNumber() const { return m_pSlot->m_uiNumber; }
    bool HasPlayer() const { return m_pPlayer != nullptr; }

    // ==== update stream: packet assembly (Server_Client_Update.cpp) and field encoders
    // (Server_Client_Encoders.cpp). Every step appends to the update packet and works on the
    // current entity and current mirror; a step that returns bool returns false when it stopped
    // because the packet was full.

    static constexpr float kNearZoneRadius = 4000.0f;  // the sweep around the player, each way
    static constexpr int16_t kResyncPeriod = 1000;         // position updates between two full resynchronisations
    static constexpr int16_t kForcedResync = 30000;        // past the period: the next update resynchronises

    // The body of a normal packet; needs a player.
    void UC_FillPacket();
    // The client's own player and what it stands on, ahead of everything else.
    void UC_ProcessUpdateOwnPlayer();
    // Sends the pending entities filed in the coarse zones around the player.
    bool UC_ProcessZones(float radius);
    // The current entity's first message: a new mirror with the client's defaults for its kind,
    // selected, its create record and its full state. The mirror becomes the current mirror; the
    // caller stores it.
    void UC_ProcessAdd();
    // Score fields of every pending player, near or far; players stay pending.
    bool UC_ProcessAllUpdates_PlayerScores();
    void UC_ProcessAdd2_PlayerScore();
    void UC_ProcessUpdate_PlayerScore();
    bool UC_ProcessAllRemoves_FireBlocks();
    bool UC_ProcessAllRemoves();
    // Pending entities that the sweep did not meet, by how far they may be and still matter.
    void UC_ProcessLeftOverUpdates();
    void UC_ProcessLeftOverPlayers();
    // Opens or closes the please-wait window, in a packet of its own on the window channel.
    void UC_HandlePleaseWaitWindow();
    // Tells the client whether it moves its own player now (STC_CLIENT_MOVEMENT), and with a
    // player, hands the motion over in the right direction.
    void UpdateClientSideMovementFlag();

    // Encoders: each compares the current entity with the current mirror, writes what differs
    // and makes the mirror hold what the client now holds. Pads and cubes are selected by
    // UC_ProcessUpdate; players select themselves before their first message.
    bool UC_ProcessUpdate();         // always true
    bool UC_ProcessUpdate_Player();  // always true
    void UC_Update_Player();
    void UC_Update_Player_FlyStuff();
    void UC_Update_Player_ClientSideFireBlocks();
    void UC_Update_NormalPad();
    void UC_Update_LumabelSerafindeCube();  // roaming cubes and chasing cubes
    void UC_Update_KestroCube();            // defender cubes; full state of a new chasing cube
    void UC_Update_Exact_Position();
    void UC_Update_Position();  // step coded
    void UC_Update_Rotation();  // yaw, step coded
    void UC_Update_Texture();
    void UC_LabelUpdate();
    // When the value differs from the sent copy: the message (by its writer) and the copy takes
    // the value. They do not select: their callers have.
    void UC_Update_UINT(void (*write)(Packet&, uint32_t), uint32_t value, uint32_t& sent);
    void UC_Update_String(void (*write)(Packet&, std::string_view), const std::string& value, std::string& sent);
    void UC_ProcessAdd2_FireBlock();  // the create record of a fire block
    void SendAdminSignals();          // administrator editor state; no selection

    // Marks the initial windows sent, then shows the message of the day in the text window (no
    // window when the file cannot be read). Called once per client by the packet assembly.
    void SendMOTD();
    void SendServerTextures();
    // Appends the special menu button and the update news button to the update packet.
    void SendSpecialButton();
    void SendServerTextures_Part2();
    // ==== end of the update stream block

    // ==== windows (Server_Client_Windows.cpp, Server_Client_TextWindows.cpp, Help.cpp). Each call
    // queues its packets on its window's route; nothing here needs the update packet.

    void CreateSpecialMenu();
    void DeleteSpecialMenu();
    // Opens the text window with the text up to its zero byte (null: empty).
    void SendMOTDWindowText(const char* text);
    void DeleteMOTD();  // whether or not the text window is open
    // Opens the news on a fresh listing of the news folder and shows its first file.
    void CreateUpdateNewsStuff();
    void DeleteUpdateNewsStuff();
    // Shows the news list's entry; nothing for an index past the list.
    void DisplayUpdateNewsItem(uint32_t index);
    // Shows the help page of the topic word (null or empty: the help menu page).
    void SendAdminHelp(const char* topic);
    // Opens the scrollable text on the lines already in m_scrollerLines, from the first.
    void SendScrollableButton();
    void ScrollUp();
    void ScrollDown();
    void DeleteScrollerButton();

private:
    // A handle no live mirror of this client has; never 0.
    uint32_t TakeMirrorHandle();
    // Builds the set of live handles, the first time the handle counter wraps.
    void CollectLiveHandles();
    // Deletes every mirror of a removal queue, freeing its id.
    void DeleteQueuedMirrors(ZUMFastArray_WithLinkBacks<Server_Client_Entity*>* queue);
    // Gives back the entity's row once nothing is left in it.
    void GiveBackRowIfEmpty(Server_Entity* entity);

public:
    // ---- fields, in order

    std::unique_ptr<ZUM_Grid> m_pZoneGrid;    // made at login: what changed and was not yet sent
    std::vector<LaterFiling> m_laterFilings;  // noted by FileInZoneGridLater, in order; moves not yet made
    ZFAE_SpareRecords m_spareZoneRecords;     // of sent players that left the grid, for their return
    ClientServerPipe m_pipe;
    std::string m_strLoginName;
    uint32_t m_uiClientVersion = 0;
    uint32_t m_uiPacketSizeLimit = kDefaultPacketSizeLimit;
    uint32_t m_uiByteCap = 0;                 // share of the server's byte budget; 0 = no cap
    Server_Player* m_pPlayer = nullptr;       // null until login; the player outlives the client
    uint8_t m_bInitialWindowsSent = 0;        // message of the day, textures and special button queued
    uint8_t m_bResetPending = 0;              // a position reset waits for its timer
    uint8_t m_bReady = 0;                     // only ready clients get update packets
    uint8_t m_bScoresCompleteSent = 0;
    uint8_t m_bKicked = 0;                    // no more update packets; its messages are dropped
    uint8_t m_bAlphaBlend = 0;                // QAX_ALPHA_BLEND_SUPPORT
    uint8_t m_bLoginWithHide = 0;             // QAX_LOGIN_WITH_HIDE
    uint8_t m_bClientSideEffects = 0;         // QAX_CSE1
    uint8_t m_bChatChannels = 0;              // QAX_CHAT_CHANNELS
    uint8_t m_bMultiChannel = 0;              // QAX_MULTI_UDP_CHANNEL: separate channels per kind
    uint8_t m_bZonesReady = 0;                // the backlog has been filed in the grid
    uint8_t m_bNearZonesSent = 0;             // one zone sweep around the player completed
    uint8_t m_bPleaseWaitShown = 0;           // the please-wait window is open
    uint8_t m_bStraightUpdate = 0;            // packets skip the zone sweep
    std::optional<uint32_t> m_lastTickReported;  // of the last STC_TICK_END; none at first
    Server_WeirdLink* m_pSlot = nullptr;      // taken at login, held until retired
    Timer m_resetTimer;
    uint32_t m_uiChannelCursor = 0;           // next channel the message intake looks at
    uint8_t m_bMenuOpen = 0;                  // the special menu is shown
    uint8_t m_bClientMovementNow = 0;         // the client moves its own player
    uint8_t m_bClientMovementSent = 0;        // as last sent in STC_CLIENT_MOVEMENT
    uint8_t m_bClientMovementAllowed = 1;
    uint8_t m_bNewsOpen = 0;                  // the update news pages are shown
    uint8_t m_bTickSeen = 1;                  // a game tick ran since the last normal packet
    uint8_t m_ucMovementSequenceSent = 0;     // of the last STC_CLIENT_MOVEMENT
    uint8_t m_ucMovementSequenceAcked = 0;    // client movements apply only while it equals the sent one
    UpdateNewsFileList m_newsFiles;
    int32_t m_iShownNewsItem = kNoNewsItem;
    uint32_t m_uiScrollerFirstLine = 0;       // first line shown in the scrollable text window
    ArrayOfStrings m_scrollerLines;
    uint8_t m_bScrollerOpen = 0;
    uint8_t m_ucChatRoom = kLobbyChatRoom;
    // The six queues, made at login. Pending and backlog are subsets of tracked.
    std::unique_ptr<ZUMFastArray_WithLinkBacks<Server_Entity*>> m_pPendingNonPlayers;
    std::unique_ptr<ZUMFastArray_WithLinkBacks<Server_Entity*>> m_pPendingPlayers;
    std::unique_ptr<ZUMFastArray_WithLinkBacks<Server_Client_Entity*>> m_pRemovedMirrors;
    std::unique_ptr<ZUMFastArray_WithLinkBacks<Server_Client_Entity*>> m_pRemovedFireBlockMirrors;
    std::unique_ptr<ZUMFastArray_WithLinkBacks<Server_Entity*>> m_pBacklog;  // not yet in the grid
    std::unique_ptr<ZUMFastArray_WithLinkBacks<Server_Entity*>> m_pTracked;  // mirrored or pending
    ClientRowStore m_rows;                    // the rows of the entities it has to do with
    ServerTextureFileList m_textures;
    std::unique_ptr<std::string> m_apLabelCache[kLabelCacheSlots];  // the client's copy, slot by slot
    Packet* m_pUpdatePacket = nullptr;        // the packet being filled; owned until queued
    Server_Entity* m_pCurrentEntity = nullptr;         // being encoded
    Server_Client_Entity* m_pCurrentMirror = nullptr;  // its mirror
    uint8_t m_bCacheStrings = 0;              // QAX_CACHE_STRINGS
    uint8_t m_bFastPadAdd = 0;                // QAX_FASTADD_NORMALPADS
    Server_Client_Entity* m_pLastSelected = nullptr;   // the mirror the client has selected now
    IndexLink* m_pNewestId = nullptr;
    IndexLink* m_pOldestId = nullptr;
    // ids and handles
    std::unique_ptr<IndexLink[]> m_pIds;      // the 256 links, made at login
    uint32_t m_uiNextHandle = 1;              // handles count up from 1, skipping 0
    // Live handles, kept only once the handle counter has wrapped (before that, unique by counting).
    std::unique_ptr<std::unordered_set<uint32_t>> m_pLiveHandles;
    uint8_t m_bPreparedForLogin = 0;
    Timer m_kickGraceTimer;                   // started by SendKick
    // message intake
    std::unique_ptr<Packet> m_pHeldPacket;    // its next message is a login waiting for its turn
    uint64_t m_uiPasswordTicket = 0;          // the waiting login's password work, 0 when none is asked
    uint8_t m_bPasswordWorkAsked = 0;         // asked for (or found not needed) while waiting in line
    uint32_t m_uiIntakeBudget = 0;            // packets it may still give in this intake pass
    int64_t m_iNextInvalidWarning = 0;        // counter before which invalid packets are only counted
    uint32_t m_uiInvalidWarningsHeld = 0;
    uint8_t m_bLongQueryWarned = 0;           // a query name too long to echo was reported once
    // chat flood limit (Server_Chat.cpp): counter at which the line allowance is whole again
    int64_t m_iChatAllowanceFullAt = 0;
    int64_t m_iNextChatFloodWarning = 0;      // counter before which no further flood warning goes
};

using ClientList = PointerStringList<Server_Client>;

// The element sizes of the pools that serve replication's pooled classes, for CreateGlobalPools.
void FillReplicationPoolSizes(GlobalPoolSizes& sizes);
// The eleven pools of a server program, sized for the world's and replication's pooled classes.
void CreateServerPools();
// The same for programs whose fixtures each ask for them (tests, benchmarks, fuzzers): the first
// call makes them, later calls find them; they stay for the rest of the program.
void EnsureServerPools();
