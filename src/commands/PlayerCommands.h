#pragma once
// The player commands: every logged-in player, administrators included, may use them. Each is a
// row of the player command table (commands/CommandTables.cpp).
//
// Main thread only, inside the server tick under the server lock.
#include <cstddef>

#include "commands/Server_AdminControl.h"

constexpr size_t kIgnoreListMax = 256;  // entries; every chat line is checked against each of them

void AC_SendPrivateMessage(Server& server, Server_Client* client, const CommandLine& words);
void AC_JoinTeam(Server& server, Server_Client* client, const CommandLine& words);
void AC_LeaveTeam(Server& server, Server_Client* client, const CommandLine& words);
void AC_BuildPalace(Server& server, Server_Client* client, const CommandLine& words);
void AC_IgnoreSomeone(Server& server, Server_Client* client, const CommandLine& words);
void AC_UnignoreSomeone(Server& server, Server_Client* client, const CommandLine& words);
void AC_DisplayIgnoreList(Server& server, Server_Client* client, const CommandLine& words);
void AC_Decola(Server& server, Server_Client* client, const CommandLine& words);
void AC_EnterChatRoom(Server& server, Server_Client* client, const CommandLine& words);
void AC_LeaveChat(Server& server, Server_Client* client, const CommandLine& words);
void AC_ServerAbout(Server& server, Server_Client* client, const CommandLine& words);
