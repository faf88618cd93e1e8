#pragma once
// The one object of a server run: the world and its rules (Game, World), the connected clients,
// the server lock shared with the network thread, the client slot numbers, and the timers and
// round-robin positions of the server tick.
//
// Lock: the main thread holds the server lock for each Tick, each test of the main loop and each
// save, and nothing releases it part-way. The network thread takes it only to create a client
// (CreateClientServerPipe). The server lock is taken before any lock of a client's pipe.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "commands/Server_AdminControl.h"
#include "foundation/PasswordWorkPool.h"
#include "foundation/PointerStringList.h"
#include "foundation/TickWorkPool.h"
#include "foundation/Timer.h"
#include "foundation/ZUMVector.h"
#include "game/Game.h"
#include "persistence/Settings.h"  // g_bImprovedCTSResponse
#include "platform/Threads.h"
#include "replication/Server_Client.h"
#include "replication/Server_Inform.h"
#include "transport/UDPServerInterface.h"
#include "world/Server_Entity.h"


class Server : public Game {
public:
    static constexpr int32_t kFastestGameTickRate = 30;    // the game's own rate: every rule's timing assumes it
    static constexpr int32_t kSlowestGameTickRate = 15;    // load never slows the game below half speed
    static constexpr float kGameTickSeconds = 0.033333335f; // 1/30 s as the f32 the first interval is made from
    static constexpr float kSixtySeconds = 59.999996f;     // the minute of the economy's jobs, as f32
    static constexpr int32_t kMeanTaxTicks = 108000;       // nominal ticks in an hour: the tax comes hourly
    static constexpr int32_t kMeanTaxTicksPerMinute = 1800; // nominal ticks in a minute
    static constexpr uint32_t kGradualDeleteSteps = 10;    // entities retired per pass at most
    static constexpr uint32_t kUpdateChannel = 0;          // update packets travel here
    static constexpr uint32_t kExtraPacketBacklog = 1;     // an extra packet waits until channel 0 is this empty

    Server();
    // Call after the network thread has stopped: deletes every client, then the world.
    ~Server() override;
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // ---- the server lock. Taking it while this thread holds it, or releasing it without holding
    // it, ends the program at once.
    void TakeServerLock() { m_serverLock.Take(); }
    void ReleaseServerLock() { m_serverLock.Release(); }
    bool ServerLockHeldByThisThread() const { return m_serverLock.HeldByThisThread(); }

    // ---- the tick (Server_Tick.cpp); the caller holds the server lock

    // One pass of the server.
    void Tick();
    // At most one normal update packet, for the next client in turn that qualifies.
    void UpdateClientsWithWorldUpdates();
    // At most one extra update packet, for the next ready client in turn.
    void UpdateClients_Extra();

    // ---- client messages; the caller holds the server lock

    // Processes one queued client packet; true when it processed one. With
    // g_bImprovedCTSResponse a pass lasts until it returns false and takes only the packets that
    // were queued when it began; otherwise every call is a pass of its own. A login whose password
    // work is not done waits in line (with its client's later messages behind it) while the work
    // runs on the password pool; logins complete in the order they were met, each in a later pass
    // than the one that met it, as many a pass as fit 1/60 s (at least one).
    bool PIC();
    // Logins waiting in line for their turn or their password work.
    size_t LoginsWaiting() const { return m_loginLine.size(); }
    // Tests: until the password pool has no job queued or running.
    void WaitForPasswordWorkForTests() { m_passwordWork.WaitUntilIdle(); }
    // Serves the client's position-reset request once its timer has run.
    void PIC_IfResetPositionTimerActive(Server_Client* client);

    // Message handlers (Server_PIC.cpp, Server_Login.cpp): each reads its message from the read
    // cursor, just past the code byte, and leaves the cursor after it; false when its fields are
    // not all there.
    bool PIC_Keys(Server_Client* client, Packet& packet);
    bool PIC_Keys_2(Server_Client* client, Packet& packet);
    bool PIC_Keys_V79Move(Server_Client* client, Packet& packet);
    bool PIC_ClientSideMove(Server_Client* client, Packet& packet);
    bool PIC_ClientSideMove_Pos(Server_Client* client, Packet& packet);
    bool PIC_ClientSideMove_Yaw(Server_Client* client, Packet& packet);
    bool PIC_ClientSideMove_Vel(Server_Client* client, Packet& packet);
    bool PIC_ExistingLogin(Server_Client* client, Packet& packet);
    bool PIC_NewLogin(Server_Client* client, Packet& packet);
    // A chat line or slash command from the client (Server_Chat.cpp).
    void PIC_Chat(Server_Client* client, Packet& packet);

    // ---- chat (Server_Chat.cpp). "Channel" here is the chat room, not a UDP channel.

    // The speaker's line to every client in its chat room, itself included, under its upper-cased
    // (display) name, except clients whose player ignores that name and does not have a lower
    // admin level; a speaker in no room is told so. A client without a player reaches nobody.
    void SendChatMessageToSameChannel(Server_Client* speaker, const std::string& text);
    // To every client whose player does not ignore the upper-cased sender; the label as given.
    // Game code reaches it through the informer.
    void SendChatMessageToAll(const std::string& sender, const std::string& text);
    // To every client whose player is the given one, without any test.
    void SendChatToPlayer(Server_Player* player, const std::string& sender, const std::string& text);
    // The word filter (WordFilter.h), in place.
    void ApplyFilteringToString(std::string& text);
    // The display name becomes the filtered name and is put in use.
    void ApplyFilteringToName(Server_Player* player);

    // ---- slash commands (Server_Commands.cpp; tables and word splitting in commands/)

    // Each returns true when the line's command word is an entry of its table, whatever the
    // command then did (a refusal included); false for lines over kCommandLineMax bytes and for
    // unknown words. The client's player exists; AdminCommand also needs a positive admin level.
    bool NonAdminCommand(Server_Client* client, const std::string& line);
    bool AdminCommand(Server_Client* client, const std::string& line);
    // The player, online or offline, whose whole name equals the given one ignoring ASCII case;
    // the first in the players group's order; null when none.
    Server_Player* AC_LocatePlayerWithName(std::string_view name);
    // The production tables (Server_Commands.cpp).
    static CommandTable PlayerCommandTable();
    static CommandTable AdminCommandTable();

    // ---- the client lifecycle

    // Network thread only, holding the server lock: makes the client for a new peer, without a
    // slot, and returns its embedded pipe, which lives as long as the client.
    ClientServerPipe* CreateClientServerPipe();
    // Login, before anything uses the slot: gives the client a slot record, doubling every
    // entity's per-client rows when its number does not fit. A client with a slot keeps it.
    void GiveClientASlot(Server_Client* client);
    // The transport's factory for new peers: takes the server lock around CreateClientServerPipe.
    // The server must outlive the interface that holds it.
    PipeFactory ClientPipeFactory();
    // A slot record: the one returned last, else a new one with the next number.
    Server_WeirdLink* TakeACRNumber();
    // Puts the record at the front of the free list; null (a client that never logged in) is
    // nothing to return.
    void ReturnACRNumber(Server_WeirdLink* record);
    // Doubles g_uiAllocatedClientUINs and every entity's per-client-slot tables, keeping entries.
    void DoubleAllocatedClientUINs();
    // Shares the byte budget equally among the clients list as their byte caps.
    void PutRateLimitOnClients();
    // Moves every client whose connection ended to the deletion list, logging out its player.
    void DeleteInactiveClients();
    // Up to kGradualDeleteSteps steps of retiring the first client of the deletion list; a client
    // with nothing left gives its slot back and is deleted.
    void GradualDeleteClients();
    // Takes every entity out of the client's view at once and returns its slot record; the
    // caller deletes the client afterwards.
    void ProperlyDeleteClient(Server_Client* client);
    // Queues (almost) the whole world for a client whose player has just been set.
    void AddAlmostAllEntitiesToNewClient(Server_Client* client);

    // ---- informing clients of world changes (replication/Server_Inform.cpp); the caller holds
    // the server lock. Game code reaches these through m_informer.

    // Files the change for every client of the clients list that has a player: pending once,
    // tracked, and in the client's coarse grid where the entity is now. Nothing is encoded here.
    // An entity queued for removal is left alone.
    void InformClients_EntityUpdated(Server_Entity* entity);
    // Before the entity is destroyed: it leaves every client's queues and grid (clients list, then
    // deletion list); a mirror waits in its client's removal queue for the removal message.
    void InformClients_EntityAboutToBeRemoved(Server_Entity* entity);
    // While the log is open (the message intake and the game tick, with more than one tick
    // worker), a change is only logged with its cover of then; the log is filed for every client,
    // in log order, clients shared out over the tick workers, before anything reads or changes
    // client state: a removal, a chat line, any message but a movement one, a kicked client's
    // packet, the log's close. The results are those of filing each change at once.
    void OpenInformLog();
    void CloseInformLog();
    void ApplyInformLog();
    // The steps of AddAlmostAllEntitiesToNewClient: the player group; one group of non-players
    // (the pad group, then each cube group; the two behave the same).
    void AddAlmostAllPlayersToNewClient(Server_Client* client);
    void AddNonPlayersToNewClient(Server_Client* client, ZUMFastArray_Entity& group);
    void AddNonPlayersToNewClient_NonRotated(Server_Client* client, ZUMFastArray_Entity& group);
    // Each takes the group's entities out of the client's view (ProperlyDeleteClient reaches the
    // same end by retiring what the client tracks).
    void RemoveEntitiesFromClientAboutToBeDeleted_Players(Server_Client* client);
    void RemoveEntitiesFromClientAboutToBeDeleted_FireBlocks(Server_Client* client);
    void RemoveEntitiesFromClientAboutToBeDeleted_Other(Server_Client* client, ZUMFastArray_Entity& group);

    // ---- the powerup spawn table (Server_PowerupTable.cpp)

    // A powerup pad for every row of the powerup spawn table, in table order (after loading and
    // by an administrator's command).
    void MakeAllPowerupsSpawn();
    // The first row whose position equals the entity's exactly goes; nothing when none does.
    void RemovePowerupFromTable(Server_Entity* entity);
    // Row i goes from both arrays (later rows move down); i must be a row.
    void RemovePowerupTableRow(uint32_t row);
    // The first row at exactly from is moved to to; nothing when none is.
    void MovePowerupTableRow(const ZUMVector& from, const ZUMVector& to);

    // ---- saving and loading

    // The start-up load of both save files (before the network thread exists).
    void LoadRoutine();
    // Write "ZUM_Players.qax" and "QAX1_Data.qax" with their backups; false when a write failed.
    // The caller holds the server lock.
    bool SaveRoutine_Players();
    bool SaveRoutine_WorldWithoutPlayers();

    // ---- main loop tests; the caller holds the server lock

    // Clients of the clients list that have a logged-in player.
    uint32_t CountLoggedInPlayers() const;
    // Nobody logged in, logging in or being deleted, no pad and no defender cube moving: the main
    // loop may sleep.
    bool IsIdle() const;

    // ---- members, in their order

    platform::OwnedLock m_serverLock;
    uint32_t m_uiZoneRefreshPosition = 0;
    uint32_t m_uiIntakePosition = 0;
    uint32_t m_uiExtraUpdatePosition = 0;
    uint32_t m_uiNormalUpdatePosition = 0;
    int32_t m_iGameTickRate = kFastestGameTickRate;
    ClientList m_clients;                 // in order of connection
    ClientList m_clientsBeingDeleted;     // retired one at a time from the front
    Timer m_gameTickTimer;
    Timer m_oneSecondTimer;
    Timer m_fiveSecondTimer;
    Timer m_sixtySecondTimer;
    Server_WeirdLink* m_pFreeSlots = nullptr;  // most recently returned first
    uint32_t m_uiNextSlotNumber = 0;
    PointerStringList<ZUMVector> m_powerupSpawnPositions;
    std::vector<uint32_t> m_powerupSpawnKinds;  // the PowerupId of each spawn position
    int32_t m_iMeanTaxCountdown = kMeanTaxTicks;
    // message intake
    uint8_t m_bIntakePassOpen = 0;
    std::deque<Server_Client*> m_loginLine;     // clients whose held packet starts with a waiting login
    Server_Client* m_pLoginLineHead = nullptr;  // the client whose waiting login runs now
    uint32_t m_uiLoginsReadyThisPass = 0;       // first in line and done when the pass began
    int64_t m_iLoginsBudgetEnd = -1;            // counter at which this pass stops completing logins
    uint8_t m_bLoginMustWait = 0;               // the login running now has asked for its password work
    ServerClientInformer m_informer{this};  // installed as the game's informer for the server's life
    // The tables the dispatchers read: the production ones; tests may put their own.
    CommandTable m_playerCommands = PlayerCommandTable();
    CommandTable m_adminCommands = AdminCommandTable();
    // Builds the extra update packet for the client the tick picked; tests may watch the picks.
    std::function<void(Server_Client*)> m_buildExtraPacket = [](Server_Client* client) {
        client->UpdateClient_ExtraPacket();
    };
    // Makes and verifies the logins' credentials off the main thread.
    PasswordWorkPool m_passwordWork{PasswordWorkPool::DefaultWorkers(), PasswordWorkPool::kDefaultCapacity};
    // informing clients: the game tick's log of changes, and the threads that file it
    struct LoggedChange {
        Server_Entity* entity;
        ZUM_GridCover cover;  // in a client's grid, when the change was informed
    };
    std::vector<LoggedChange> m_informLog;
    uint8_t m_bInformLogOpen = 0;
    uint64_t m_uiInformLogsShared = 0;            // logs filed by more than one thread (tests)
    // Below this many client-changes a log is filed on the main thread: waking the workers costs
    // more. Tests may lower it.
    uint64_t m_uiInformsWorthSharing = 4096;
    std::unique_ptr<TickWorkPool> m_pTickWorkers;  // made at the first log worth sharing

private:
    // message intake and login
    void BeginIntakePass();
    bool PIC_TakeOnePacket();
    bool IsLoginReady(const Server_Client* client);
    bool LoginBudgetLeft();
    void AskForLoginLinePasswordWork();
    void GuessPasswordWork(Server_Client* client, Packet& packet);
    void ClearLoginWork(Server_Client* client);
    void LeaveLoginLine(Server_Client* client);
    bool LoginPasswordWork(Server_Client* client, PasswordWorkPool::Kind kind, const std::string& password,
                           const std::string& credential, PasswordWorkPool::Result& out);
    void PIC_HandleTakenPacket(Server_Client* client, Packet* packet);
    bool PIC_ProcessMessages(Server_Client* client, Packet& packet);
    void PIC_WarnInvalidMessage(Server_Client* client);
    bool RefuseLoginAtOnce(Server_Client* client, const std::string& name, const std::string& password);
    Server_Player* FindPlayerWithExactName(const std::string& name);
    void LogOnlineCount();
    void QueueWelcome(Server_Client* client, const std::string& name);

    void LogOutPlayerOfEndedConnection(Server_Client* client);
    void RunTimedJobs();
    void SetGameTickRate(int32_t rate);
    void RefreshZonesOfNextClient();
    void ServeResetPositionRequests();
    void SilenceSettledKicks();
};
