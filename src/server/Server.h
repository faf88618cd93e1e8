#pragma once
// The one object of a server run: the world, the connected clients and the server lock.
//
// PLACEHOLDER: this is the smallest Server that lets the main loop run honestly. The full object
// (deriving from Game, the client lists, slot numbers, the tick's timers and round-robin positions)
// replaces the members marked below; the names of the operations the main loop calls stay.
#include <cstdint>

#include "platform/Threads.h"

class Server {
public:
    Server();
    virtual ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // The server lock, shared with the network thread. Taking it twice in one thread, or releasing
    // it without holding it, ends the program at once.
    void TakeServerLock() { m_serverLock.Take(); }
    void ReleaseServerLock() { m_serverLock.Release(); }
    bool ServerLockHeldByThisThread() const { return m_serverLock.HeldByThisThread(); }

    // One pass of the server; the caller holds the server lock.
    void Tick();

    // The start-up load of both save files (before the network thread exists).
    void LoadRoutine();
    // Write "ZUM_Players.qax" and "QAX1_Data.qax" with their backups; false when a write failed.
    // The caller holds the server lock.
    bool SaveRoutine_Players();
    bool SaveRoutine_WorldWithoutPlayers();

    // Clients of the clients list that have a logged-in player. The caller holds the server lock.
    uint32_t CountLoggedInPlayers() const;
    // Nobody logged in, nobody being deleted, no pad and no defender cube moving: the main loop
    // may sleep. The caller holds the server lock.
    bool IsIdle() const;

private:
    platform::OwnedLock m_serverLock;
};
