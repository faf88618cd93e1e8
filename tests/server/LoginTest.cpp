// Login: new and stored players, every refusal, the master administrator, the welcome bytes, the
// credentials, and the password work done off the main thread with the logins completing in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "server/IntakeHelpers.h"
#include "foundation/PasswordCredential.h"
#include "server/ServerFixture.h"
#include "server/ServerGlobals.h"

namespace {

using intaketest::Bytes;
using intaketest::Deliver;
using intaketest::ExistingLogin;
using intaketest::NewLogin;
using intaketest::TakeSent;
using intaketest::Version;
using intaketest::Wire;
using servertest::ServerFixture;

constexpr uint8_t kRefused = 0x38, kNameTaken = 4, kWrongPassword = 5, kNoSuchPlayer = 6, kAlreadyOn = 7;
constexpr const char* kSecret = "s3cret-Pw";

class LoginTest : public ServerFixture {
protected:
    LoginTest() {
        credential::SetHashCostForTests(1, 8192);  // the scheme's cheapest cost keeps the tests quick
        g_strAdminName.clear();
    }
    ~LoginTest() override {
        credential::RestoreHashCost();
        g_strAdminName.clear();
    }

    Server_Client* ConnectAt(uint8_t version) {
        Server_Client* client = Connect();
        client->m_uiClientVersion = version;
        return client;
    }
    void IntakePass() {
        m_server->TakeServerLock();
        while (m_server->PIC()) {
        }
        m_server->ReleaseServerLock();
    }
    // Intake passes until no login waits: every login sent has had its turn.
    void Pass() {
        IntakePass();
        for (int more = 0; m_server->LoginsWaiting() > 0; ++more) {
            if (more == 1000) {
                ADD_FAILURE() << m_server->LoginsWaiting() << " logins still wait";
                return;
            }
            m_server->WaitForPasswordWorkForTests();
            IntakePass();
        }
    }
    std::vector<std::string> LoggedIn() const {
        std::vector<std::string> names;
        const std::string alert = "] LOG: (NEW PLAYER ALERT) ", suffix = " has logged in.";
        for (const std::string& line : m_log) {
            const size_t at = line.find(alert);
            if (at == std::string::npos) continue;
            const size_t from = at + alert.size();
            names.push_back(line.substr(from, line.size() - from - suffix.size()));
        }
        return names;
    }
    // Sends one login message and returns the one reply packet's bytes.
    Bytes LoginReply(Server_Client* client, const Bytes& message) {
        Deliver(client, message);
        Pass();
        auto sent = TakeSent(client, 0);
        if (sent.size() != 1) {
            ADD_FAILURE() << "expected one reply packet, got " << sent.size();
            return {};
        }
        EXPECT_EQ(sent[0].rate, 2.0f);
        return sent[0].bytes;
    }
    static bool IsWelcome(const Bytes& reply) { return !reply.empty() && reply[0] == 0x64; }
    // A stored, offline player with this password.
    Server_Player* StoredPlayer(const std::string& name, const std::string& password) {
        auto* player = new Server_Player();
        player->m_strName = name;
        EXPECT_TRUE(credential::MakeCredential(password, player->m_strPassword));
        m_server->AddEntityToZonesAndGroups(player);
        return player;
    }
    bool InGroup(WorldGroupId id, const Server_Player* player) {
        const ZUMFastArray_Entity& group = m_server->Group(id);
        for (uint32_t i = 0; i < group.Count(); ++i)
            if (group.GetEntity(i) == player) return true;
        return false;
    }
    Server_Player* FindPlayer(const std::string& name) {
        ZUMFastArray_Entity& players = m_server->Group(kGroup_Players);
        for (uint32_t i = 0; i < players.Count(); ++i)
            if (players.EntityAs<Server_Player>(i)->m_strName == name) return players.EntityAs<Server_Player>(i);
        return nullptr;
    }
};

TEST_F(LoginTest, ANewPlayerIsCreatedWelcomedAndLogged) {
    m_server->m_uiTickCounter = 70000;
    Server_Client* client = ConnectAt(84);
    const Bytes reply = LoginReply(client, NewLogin("alice", kSecret));

    const Bytes expected = Wire()
                               .U8(0x64).U16(70000 & 0xFFFF)
                               .U8('L').Text("QAX_MSG_COMMAND").U8(1)
                               .U8('L').Text("QAX_CSE1").U8(1)
                               .U8('L').Text("QAX_MULTI_UDP_CHANNEL").U8(1)
                               .U8(0x02).Text("alice")
                               .U8('J').U32(84);
    EXPECT_EQ(reply, expected);

    Server_Player* player = FindPlayer("alice");
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(client->m_pPlayer, player);
    EXPECT_EQ(client->m_strLoginName, "alice");
    EXPECT_EQ(player->m_vPosition.x, 400.0f);
    EXPECT_EQ(player->m_vPosition.y, 200.0f);
    EXPECT_EQ(player->m_vPosition.z, -200.0f);
    EXPECT_EQ(player->m_vStartPoint.z, -200.0f);
    EXPECT_EQ(player->m_uiHitPoints, 5000u);
    EXPECT_EQ(player->m_iPocketCoins, 1000);
    EXPECT_EQ(player->m_ucMovementHold, 60);
    EXPECT_EQ(player->m_ucChatRoom, 1);
    EXPECT_TRUE(player->m_bOnline);
    EXPECT_FALSE(player->m_bHidden);
    EXPECT_TRUE(player->m_bDisplayNameOn);
    EXPECT_EQ(player->m_strDisplayName, "alice");
    EXPECT_EQ(player->m_sAdminLevel, 0);
    EXPECT_TRUE(credential::IsHashCredential(player->m_strPassword));
    EXPECT_TRUE(InGroup(kGroup_OnlinePlayers, player));
    EXPECT_EQ(CountLog("LOG: (NEW PLAYER ALERT) alice has logged in."), 1u);
    EXPECT_EQ(CountLog("LOG: ONLINE COUNT: 1"), 1u);
    for (const std::string& line : m_log) EXPECT_EQ(line.find(kSecret), std::string::npos) << line;
}

TEST_F(LoginTest, AStoredPlayerLogsInWithItsPasswordOnly) {
    Server_Player* player = StoredPlayer("Bob", kSecret);
    player->m_bOwnPropertyProtected = 1;
    player->m_uiOfflineTime = 5000;
    player->m_bMoving = 1;

    Server_Client* client = ConnectAt(84);
    EXPECT_EQ(LoginReply(client, ExistingLogin("Bob", "wrong")), Bytes{kWrongPassword});
    EXPECT_EQ(LoginReply(client, ExistingLogin("bob", kSecret)), Bytes{kNoSuchPlayer}) << "names compare exactly";
    EXPECT_FALSE(client->HasPlayer());

    client->m_bClientSideEffects = 1;
    ASSERT_TRUE(IsWelcome(LoginReply(client, ExistingLogin("Bob", kSecret))));
    EXPECT_EQ(client->m_pPlayer, player);
    EXPECT_EQ(client->m_strLoginName, "Bob");
    EXPECT_TRUE(player->m_bOnline);
    EXPECT_FALSE(player->m_bOwnPropertyProtected);
    EXPECT_FALSE(player->m_bMoving);
    EXPECT_EQ(player->m_uiOfflineTime, 0u);
    EXPECT_EQ(player->m_ucMovementHold, 60);
    EXPECT_TRUE(player->m_bClientHasCSE1);
    EXPECT_EQ(CountLog("LOG: Bob has logged in."), 1u);
    EXPECT_EQ(CountLog("LOG: ONLINE COUNT: 1"), 1u);

    // A second connection under the same name while the first is on.
    Server_Client* other = ConnectAt(84);
    EXPECT_EQ(LoginReply(other, ExistingLogin("Bob", kSecret)), Bytes{kAlreadyOn});
    for (const std::string& line : m_log) EXPECT_EQ(line.find(kSecret), std::string::npos) << line;
}

struct Refusal {
    const char* what;
    uint8_t version;
    Bytes message;
    uint8_t reply;  // 0: welcomed
};

TEST_F(LoginTest, RefusalsAndTheirLimits) {
    StoredPlayer("taken", "pw");
    const std::string name30(30, 'n'), name31(31, 'n'), pw50(50, 'p'), pw51(51, 'p');
    const std::vector<Refusal> cases = {
        {"version 83", 83, NewLogin("v83", "pw"), kRefused},
        {"no version sent", 0, ExistingLogin("taken", "pw"), kRefused},
        {"31-byte name", 84, NewLogin(name31, "pw"), kRefused},
        {"51-byte password", 84, NewLogin("longpw", pw51), kRefused},
        {"51-byte password, existing", 84, ExistingLogin("taken", pw51), kRefused},
        {"30-byte name and 50-byte password", 84, NewLogin(name30, pw50), 0},
        {"empty new name", 84, NewLogin("", "pw"), kRefused},
        {"control byte in a new name", 84, NewLogin("a\nb", "pw"), kRefused},
        {"name taken", 84, NewLogin("taken", "pw"), kNameTaken},
        {"name taken in another case is a new name", 84, NewLogin("TAKEN", "pw"), 0},
        {"no such player", 84, ExistingLogin("nobody", "pw"), kNoSuchPlayer},
        {"empty existing name", 84, ExistingLogin("", "pw"), kNoSuchPlayer},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        Server_Client* client = ConnectAt(c.version);
        client->m_ucChatRoom = 9;
        const Bytes reply = LoginReply(client, c.message);
        if (c.reply == 0) {
            EXPECT_TRUE(IsWelcome(reply));
        } else {
            EXPECT_EQ(reply, Bytes{c.reply});
            EXPECT_FALSE(client->HasPlayer());
            EXPECT_EQ(client->m_ucChatRoom, 1) << "the only change a refusal makes";
        }
        EndConnection(client);
        Tick();
    }
}

TEST_F(LoginTest, ASecondLoginOnTheSameClientIsRefused) {
    StoredPlayer("first", "pw");
    Server_Client* client = ConnectAt(84);
    ASSERT_TRUE(IsWelcome(LoginReply(client, ExistingLogin("first", "pw"))));
    Server_Player* first = client->m_pPlayer;
    EXPECT_EQ(LoginReply(client, ExistingLogin("first", "pw")), Bytes{kRefused});
    EXPECT_EQ(LoginReply(client, NewLogin("second", "pw")), Bytes{kRefused});
    EXPECT_EQ(client->m_pPlayer, first);
    EXPECT_EQ(FindPlayer("second"), nullptr);
}

TEST_F(LoginTest, TheMasterAdministrator) {
    g_strAdminName = "ALICE";
    Server_Client* newcomer = ConnectAt(84);
    newcomer->m_bLoginWithHide = 1;
    ASSERT_TRUE(IsWelcome(LoginReply(newcomer, NewLogin("ALICE", "pw"))));
    EXPECT_EQ(newcomer->m_pPlayer->m_sAdminLevel, 100);
    EXPECT_FALSE(newcomer->m_pPlayer->m_bHidden) << "a new master administrator does not come in hidden";

    StoredPlayer("Alice", "pw");
    Server_Client* twin = ConnectAt(84);
    ASSERT_TRUE(IsWelcome(LoginReply(twin, ExistingLogin("Alice", "pw"))));
    EXPECT_EQ(twin->m_pPlayer->m_sAdminLevel, 0) << "names compare exactly";

    // A stored master administrator whose client offers hiding comes in hidden.
    Server_Player* admin = newcomer->m_pPlayer;
    EndConnection(newcomer);
    Tick();
    admin->m_sAdminLevel = 0;
    Server_Client* again = ConnectAt(84);
    again->m_bLoginWithHide = 1;
    ASSERT_TRUE(IsWelcome(LoginReply(again, ExistingLogin("ALICE", "pw"))));
    EXPECT_EQ(admin->m_sAdminLevel, 100);
    EXPECT_TRUE(admin->m_bHidden);

    g_strAdminName.clear();
    StoredPlayer("", "pw");  // a name from an old file; an empty master name matches nobody
    Server_Client* nameless = ConnectAt(84);
    ASSERT_TRUE(IsWelcome(LoginReply(nameless, ExistingLogin("", "pw"))));
    EXPECT_EQ(nameless->m_pPlayer->m_sAdminLevel, 0);
}

TEST_F(LoginTest, AMalformedLoginIsNotAnswered) {
    Server_Client* client = ConnectAt(84);
    Deliver(client, Wire().U8(5).U32(5).Raw("alice", 5).U32(100).Raw("short", 5));
    Pass();
    EXPECT_TRUE(TakeSent(client, 0).empty());
    EXPECT_EQ(FindPlayer("alice"), nullptr);
    EXPECT_EQ(CountLog("WARNING: bInvalidCommand got set to TRUE in Server::PIC()"), 1u);
}

// Three logins met in one pass; the intake starts with the second client (its position moves on
// before the take), so they wait in the order ben, carol, ann.
class LoginLineTest : public LoginTest {
protected:
    LoginLineTest() {
        a = ConnectAt(84);
        b = ConnectAt(84);
        c = ConnectAt(84);
        Deliver(a, Wire().Then(NewLogin("ann", "pw")).Then(Version(90)));
        Deliver(b, NewLogin("ben", "pw"));
        Deliver(c, NewLogin("carol", "pw"));
        Deliver(c, Version(92));
    }
    std::vector<std::string> Welcomed() {
        std::vector<std::string> welcomed;
        for (Server_Client* client : {a, b, c}) {
            const auto sent = TakeSent(client, 0);
            if (sent.empty()) continue;
            EXPECT_TRUE(IsWelcome(sent.at(0).bytes));
            welcomed.push_back(client->m_strLoginName);
        }
        return welcomed;
    }
    Server_Client* a = nullptr;
    Server_Client* b = nullptr;
    Server_Client* c = nullptr;
};

// The intake pass never waits for a hash: the logins wait in line, in the order they were met,
// with what follows each in its client's packets behind it, and complete in that order in a later
// pass once their work is done.
TEST_F(LoginLineTest, LoginsWaitForTheirPasswordWorkAndCompleteInOrder) {
    IntakePass();
    for (Server_Client* client : {a, b, c}) EXPECT_TRUE(TakeSent(client, 0).empty());
    EXPECT_EQ(m_server->LoginsWaiting(), 3u);
    EXPECT_EQ(c->m_uiClientVersion, 84u) << "a later packet waits behind its client's login";
    EXPECT_EQ(a->m_uiClientVersion, 84u) << "so does the rest of the login's own packet";
    m_server->TakeServerLock();
    EXPECT_FALSE(m_server->IsIdle()) << "the main loop must not sleep on a waiting login";
    m_server->ReleaseServerLock();

    m_server->WaitForPasswordWorkForTests();
    IntakePass();
    EXPECT_EQ(LoggedIn(), (std::vector<std::string>{"ben", "carol", "ann"}));
    EXPECT_EQ(Welcomed().size(), 3u);
    EXPECT_EQ(c->m_uiClientVersion, 92u);
    EXPECT_EQ(a->m_uiClientVersion, 90u);
    EXPECT_EQ(m_server->LoginsWaiting(), 0u);
}

// Each completed login fills its client's queues with the world: once a pass has spent 1/60 s on
// that, the logins still ready wait for the next pass (at least one completes in each).
TEST_F(LoginLineTest, ASlowLoginFillLeavesTheRestForTheNextPass) {
    SetChatLogSink([this](const std::string& line) {
        m_log.push_back(line);
        if (line.find("has logged in.") != std::string::npos) platform::AdvanceFakeSeconds(1.0 / 60.0);
    });
    IntakePass();
    m_server->WaitForPasswordWorkForTests();
    const std::vector<std::string> expected = {"ben", "carol", "ann"};
    for (size_t turn = 0; turn < expected.size(); ++turn) {
        SCOPED_TRACE(turn);
        IntakePass();
        EXPECT_EQ(Welcomed(), std::vector<std::string>{expected[turn]});
        EXPECT_EQ(c->m_uiClientVersion, turn == 0 ? 84u : 92u) << "taken in the pass its login completes";
        EXPECT_EQ(a->m_uiClientVersion, turn < 2 ? 84u : 90u);
    }
    EXPECT_EQ(m_server->LoginsWaiting(), 0u);
}

// More logins than the pool holds jobs: those past its capacity are asked for as room comes, and
// every one completes, in order.
TEST_F(LoginTest, ABurstPastThePoolsCapacityCompletesInOrder) {
    constexpr size_t kLogins = PasswordWorkPool::kDefaultCapacity + 20;
    std::vector<Server_Client*> clients;
    std::vector<std::string> names;
    for (size_t i = 0; i < kLogins; ++i) {
        clients.push_back(ConnectAt(84));
        names.push_back("p" + std::to_string(i));
        Deliver(clients.back(), NewLogin(names.back(), "pw"));
    }
    Pass();
    std::rotate(names.begin(), names.begin() + 1, names.end());  // the intake starts with the second
    EXPECT_EQ(LoggedIn(), names);
    for (Server_Client* client : clients) EXPECT_TRUE(IsWelcome(TakeSent(client, 0).at(0).bytes));
}

// The work guessed for a waiting login is done again when what it depends on changed before its
// turn: the name made by a login ahead of it, a stored password changed meanwhile.
TEST_F(LoginTest, AWaitingLoginIsJudgedByTheWorldAtItsTurn) {
    Server_Player* bob = StoredPlayer("Bob", "old");
    Server_Client* first = ConnectAt(84);
    Server_Client* maker = ConnectAt(84);
    Server_Client* joiner = ConnectAt(84);
    Server_Client* bobClient = ConnectAt(84);
    Deliver(first, NewLogin("first", "pw"));  // the intake starts with the second client
    Deliver(maker, NewLogin("Zed", "zed pw"));
    Deliver(joiner, ExistingLogin("Zed", "zed pw"));
    Deliver(bobClient, ExistingLogin("Bob", "new"));
    IntakePass();
    ASSERT_EQ(m_server->LoginsWaiting(), 4u);
    ASSERT_TRUE(credential::MakeCredential("new", bob->m_strPassword));  // an administrator's change

    Pass();
    EXPECT_TRUE(IsWelcome(TakeSent(maker, 0).at(0).bytes));
    // Zed's player was made by the login ahead: this one is an online player's now.
    EXPECT_EQ(TakeSent(joiner, 0).at(0).bytes, Bytes{kAlreadyOn});
    EXPECT_TRUE(IsWelcome(TakeSent(bobClient, 0).at(0).bytes)) << "checked against the password as it is now";
    EXPECT_EQ(bobClient->m_pPlayer, bob);
}

// A client gone while its login waits leaves the line; the logins behind it go on.
TEST_F(LoginTest, AClientGoneWhileItsLoginWaitsLeavesTheLine) {
    Server_Client* first = ConnectAt(84);
    Server_Client* gone = ConnectAt(84);
    Server_Client* last = ConnectAt(84);
    Deliver(first, NewLogin("first", "pw"));
    Deliver(gone, NewLogin("gone", "pw"));
    Deliver(last, NewLogin("last", "pw"));
    IntakePass();
    ASSERT_EQ(m_server->LoginsWaiting(), 3u);
    EndConnection(gone);
    m_server->TakeServerLock();
    m_server->DeleteInactiveClients();
    m_server->ReleaseServerLock();
    EXPECT_EQ(m_server->LoginsWaiting(), 2u);

    Pass();
    EXPECT_EQ(LoggedIn(), (std::vector<std::string>{"last", "first"}));  // the intake started with the second
    EXPECT_EQ(FindPlayer("gone"), nullptr);
}

TEST(Credential, OnlyArgon2idHashesOfThePasswordVerify) {
    credential::SetHashCostForTests(1, 8192);
    std::string stored;
    ASSERT_TRUE(credential::MakeCredential(std::string("pa\0ss", 5), stored));
    EXPECT_EQ(stored.rfind("$argon2id$", 0), 0u);
    EXPECT_GT(stored.size(), 50u);
    EXPECT_TRUE(credential::VerifyCredential(std::string("pa\0ss", 5), stored));
    EXPECT_FALSE(credential::VerifyCredential("pa", stored)) << "bytes after a NUL count";
    EXPECT_FALSE(credential::VerifyCredential("PA\0SS", stored));

    std::string other;
    ASSERT_TRUE(credential::MakeCredential("pw", other));
    EXPECT_NE(other, stored);
    const std::string argon2i = "$argon2i$" + other.substr(std::string("$argon2id$").size());
    for (const std::string& bad : {std::string("pw"), std::string(""), argon2i, other + std::string(1, '\0')})
        EXPECT_FALSE(credential::VerifyCredential("pw", bad)) << bad;
    credential::RestoreHashCost();
}

} // namespace
