#pragma once
// A server with two logged-in players, Alice (speaking) and Bob, and the production command
// tables: Say(line) runs a chat line of Alice's as the server would and returns what Alice was
// sent back, each line as "label: text".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/Server_Player.h"
#include "server/IntakeHelpers.h"
#include "server/ServerFixture.h"
#include "world/EntityKinds.h"

namespace commandtest {

using Lines = std::vector<std::string>;

class CommandFixture : public servertest::ServerFixture {
protected:
    CommandFixture() {
        m_aliceClient = Connect();
        m_alice = LogIn(m_aliceClient, "Alice");
        m_bobClient = Connect();
        m_bob = LogIn(m_bobClient, "Bob");
    }

    // Alice says the line; what Alice hears back.
    Lines Say(const std::string& line) { return SayAs(m_aliceClient, line); }
    Lines SayAs(Server_Client* client, const std::string& line) {
        Heard(m_aliceClient);
        Heard(m_bobClient);
        client->m_iChatAllowanceFullAt = 0;  // each line stands alone here: the flood limit has tests of its own
        Packet packet;
        packet.AppendText(line);
        m_server->PIC_Chat(client, packet);
        return Heard(client);
    }
    // What the client was sent since the last call, as "label: text".
    static Lines Heard(Server_Client* client) { return intaketest::ChatLines(intaketest::TakeSent(client, 0)); }

    // A NormalPad filed in the world.
    Server_Entity* AddPad(ZUMVector position, ZUMVector size) {
        Server_Entity* pad = NewNormalPad();
        pad->m_vPosition = position;
        pad->m_vSize = size;
        m_server->AddEntityToZonesAndGroups(pad);
        return pad;
    }

    void MakeAliceAdmin(int16_t level, bool mayChangeCoins = false) {
        m_alice->m_sAdminLevel = level;
        m_alice->m_bMayChangeCoins = mayChangeCoins ? 1 : 0;
    }

    Server_Client* m_aliceClient = nullptr;
    Server_Player* m_alice = nullptr;
    Server_Client* m_bobClient = nullptr;
    Server_Player* m_bob = nullptr;
};

}  // namespace commandtest
