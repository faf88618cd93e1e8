#pragma once
// The globals of the console start-up and the server run, shared by the whole server core.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "replication/Help.h"             // kProjectWebPage, shown in the banner
#include "transport/TransportSettings.h"  // g_bUDPThreadMode, read by the network thread

class Server;

constexpr uint32_t kDefaultPort = 1983;        // the port clients look for first
constexpr uint32_t kTestPort = 1984;           // the other end of the port switch
constexpr size_t kTextBufferSize = 16384;      // one console or log text, with room for its end

extern uint32_t g_uiCurrentPort;               // the UDP port the server binds
extern bool g_bException;                      // set by the crash path, cleared at each run's start
extern char g_szBuffer[kTextBufferSize];       // main thread only: formatted console and log texts
extern std::string g_strAdminName;             // the master administrator's name; empty matches no one
extern Server* g_pServer;                      // the server of the current run
