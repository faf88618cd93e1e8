/*
 * Gives the shared globals their storage; ServerMain points g_pServer at its local Server and
 * nulls it before returning.
 */
#include "server/ServerGlobals.h"

uint32_t g_uiCurrentPort = kDefaultPort;
bool g_bException = false;
char g_szBuffer[kTextBufferSize] = {};
std::string g_strAdminName;
Server* g_pServer = nullptr;
