#pragma once
// What one raw client learns of the world from its update stream: every update payload goes
// through the client-side reader of the replication tests (which follows the one-byte ids and
// says which mirror each message is about), and the mirrors' type, name and position are kept
// as the client would, following the position step coding. Payloads that are not update
// packets (login replies, chat lines, key echoes and the like) are passed over. The own
// player's powerup slots and its last timed text are kept as the client shows them.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "e2e/E2eUdpClient.h"
#include "foundation/Packet.h"
#include "replication/StcStream.h"

namespace e2e {

struct Vec3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

// Each coordinate within tolerance of the other's.
inline bool Near(Vec3 a, Vec3 b, float tolerance) {
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}

constexpr uint8_t kCtsClientSideMove = 24;

// The client moving its own player: the movement sequence the server sent last, where the player
// now is and its yaw, and no velocity.
inline Bytes ClientSideMove(uint8_t sequence, Vec3 position, float yaw = 0.0f) {
    Bytes b{kCtsClientSideMove, sequence};
    for (float v : {position.x, position.y, position.z, yaw, 0.0f, 0.0f, 0.0f}) PutF32(b, v);
    return b;
}

constexpr uint8_t kCtsKeysWithMove = 23;

// Keys with movement: the heading (radians; 0 walks toward +z, pi/2 toward +x), faced as it walks,
// and the throttle.
inline Bytes KeysWithMove(float heading, uint8_t throttle) {
    Bytes b{kCtsKeysWithMove};
    PutU16(b, 0);  // key word, only echoed
    PutU16(b, 0);
    PutF32(b, heading);  // yaw
    PutF32(b, heading);
    PutU8(b, throttle);
    return b;
}

struct MirrorView {
    uint8_t type = 0;            // from STC_CREATE
    std::string name;            // from STC_PLAYER_DISPLAY_NAME
    bool positioned = false;     // a position message has come
    Vec3 position;               // where the client draws it
    Vec3 step;                   // the position step of the step coding
    std::vector<Vec3> path;      // the position after every position message
    std::optional<uint32_t> coins;  // from STC_PLAYER_COINS
    bool powerup = false;           // from STC_POWERUP_FLAG
};

// One of the own player's powerup slots, as the client shows it.
struct PowerupSlotView {
    std::string name;
    float time = 0.0f;
};

class StreamView {
public:
    explicit StreamView(UdpTestClient& client) : m_client(client) {}

    // Reads payloads until done() holds; false when the deadline passes first.
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (!done()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            auto payload = m_client.NextPayload(left);
            if (!payload) return false;
            Absorb(*payload);
        }
        return true;
    }

    // The live player mirror showing name, or null.
    const MirrorView* Player(const std::string& name) const {
        for (const auto& [handle, mirror] : m_mirrors)
            if (mirror.type == kPlayerType && mirror.name == name) return &mirror;
        return nullptr;
    }

    // The first live mirror of which pred holds, or null.
    const MirrorView* Find(const std::function<bool(const MirrorView&)>& pred) const {
        for (const auto& [handle, mirror] : m_mirrors)
            if (pred(mirror)) return &mirror;
        return nullptr;
    }
    // Some live mirror of an entity of the type code (the low four bits of its type byte), or null.
    const MirrorView* FirstOfType(uint8_t typeCode) const {
        for (const auto& [handle, mirror] : m_mirrors)
            if ((mirror.type & 0x0F) == typeCode) return &mirror;
        return nullptr;
    }
    // The live mirror of a handle, or null.
    const MirrorView* Mirror(uint32_t handle) const {
        auto it = m_mirrors.find(handle);
        return it == m_mirrors.end() ? nullptr : &it->second;
    }

    // The administrator's editor signals, as last received (each comes only when it changes).
    struct AdminSignals {
        std::optional<bool> editorOn;       // STC_ADMIN_MODE
        std::optional<uint8_t> mode;        // STC_ADMIN_EDIT_MODE
        std::optional<float> step;          // STC_ADMIN_EDIT_STEP
        std::optional<uint32_t> selection;  // STC_ADMIN_SELECTION: a mirror handle, 0 for none
    };
    const AdminSignals& Admin() const { return m_admin; }

    // The named player's position as text, for failure messages.
    std::string Where(const std::string& name) const {
        const MirrorView* p = Player(name);
        if (p == nullptr || !p->positioned) return "nowhere";
        return std::to_string(p->position.x) + ", " + std::to_string(p->position.y) + ", " + std::to_string(p->position.z);
    }

    // The live powerup pad mirrors.
    std::vector<const MirrorView*> Powerups() const {
        std::vector<const MirrorView*> out;
        for (const auto& [handle, mirror] : m_mirrors)
            if (mirror.powerup) out.push_back(&mirror);
        return out;
    }
    // The own player's powerup slot, as last told.
    const PowerupSlotView& OwnPowerup(uint32_t slot) const { return m_ownPowerups[slot % 10]; }
    // The own player's last timed text (STC_OWN_TIMED_TEXT).
    const std::string& OwnTimedText() const { return m_ownTimedText; }

    uint32_t TickEnds() const { return m_tickEnds; }
    // The last STC_CLIENT_MOVEMENT: whether the client moves its own player, and the sequence.
    std::optional<std::pair<bool, uint8_t>> ClientMovement() const { return m_clientMovement; }
    // The last STC_OWN_HP: the client's own player's hit points.
    std::optional<uint32_t> OwnHitPoints() const { return m_ownHitPoints; }

private:
    static constexpr uint8_t kPlayerType = 1;

    static bool IsUpdatePacket(uint8_t first) {
        // Codes that only ever lead a packet of their own kind.
        for (uint8_t c : {0x64, 0x31, 0x63, 0x4C, 0x4A, 0x02, 0x04, 0x05, 0x06, 0x07, 0x38, 0x7B, 0x72, 0x73,
                          0x74, 0x75, 0x67})
            if (c == first) return false;
        return true;
    }

    template <typename T>
    static T At(const Bytes& b, size_t at) {
        T v;
        std::memcpy(&v, b.data() + at, sizeof v);
        return v;
    }
    static Vec3 VecAt(const Bytes& b, size_t at) {
        return {At<float>(b, at), At<float>(b, at + 4), At<float>(b, at + 8)};
    }

    void Absorb(const Bytes& payload) {
        if (payload.empty() || !IsUpdatePacket(payload[0])) return;
        Packet packet;
        packet.Append(payload.data(), payload.size());
        std::vector<stcstream::Message> messages;
        const auto read = m_reader.Read(packet, messages);
        EXPECT_TRUE(read);
        for (const stcstream::Message& m : messages) Apply(payload, m);
    }

    // Steps in tenths are added in single precision, as the client does.
    template <typename T>
    static Vec3 Tenths(const Bytes& b, size_t at) {
        return {At<T>(b, at) * 0.1f, At<T>(b, at + sizeof(T)) * 0.1f, At<T>(b, at + 2 * sizeof(T)) * 0.1f};
    }

    void Apply(const Bytes& b, const stcstream::Message& m) {
        const size_t at = m.offset + 1;  // the first field
        switch (m.code) {
            case 0x3B: ++m_tickEnds; return;
            case 0x6B: m_clientMovement = std::make_pair(b[at] != 0, b[at + 1]); return;
            case 0x0E: m_ownHitPoints = At<uint32_t>(b, at); return;
            case 0x0B: m_mirrors[m.handle] = MirrorView{}; m_mirrors[m.handle].type = b[at]; return;
            case 0x0A: m_mirrors.erase(m.handle); return;
            case 0x16: m_mirrors[m.handle].coins = At<uint32_t>(b, at); return;
            case 0x43: m_admin.editorOn = b[at] != 0; return;
            case 0x46: m_admin.mode = b[at]; return;
            case 0x44: m_admin.step = At<float>(b, at); return;
            case 0x45: m_admin.selection = At<uint32_t>(b, at); return;
            case 0x09: m_mirrors[m.handle].name.assign(b.begin() + long(at + 4), b.begin() + long(m.offset + m.size)); return;
            case 0x70: Place(m.handle, VecAt(b, at), std::nullopt); return;
            case 0x52: Place(m.handle, VecAt(b, at), Vec3{}); return;
            case 0x25: Step(m.handle, Vec3{}); return;
            case 0x26: Step(m.handle, Tenths<int8_t>(b, at)); return;
            case 0x27: Step(m.handle, Tenths<int16_t>(b, at)); return;
            case 0x28: Step(m.handle, VecAt(b, at)); return;
            case 0x56: m_mirrors[m.handle].powerup = b[at] != 0; return;
            case 0x4E:
                m_ownPowerups[At<uint32_t>(b, at) % 10].name.assign(b.begin() + long(at + 8), b.begin() + long(m.offset + m.size));
                return;
            case 0x4F: m_ownPowerups[At<uint32_t>(b, at) % 10].time = At<float>(b, at + 4); return;
            case 0x53: m_ownTimedText.assign(b.begin() + long(at + 4), b.begin() + long(m.offset + m.size)); return;
            default: return;
        }
    }

    void Place(uint32_t handle, Vec3 position, std::optional<Vec3> step) {
        MirrorView& mirror = m_mirrors[handle];
        mirror.position = position;
        if (step) mirror.step = *step;
        Moved(mirror);
    }

    void Step(uint32_t handle, Vec3 change) {
        MirrorView& mirror = m_mirrors[handle];
        mirror.step = {mirror.step.x + change.x, mirror.step.y + change.y, mirror.step.z + change.z};
        mirror.position = {mirror.position.x + mirror.step.x, mirror.position.y + mirror.step.y,
                           mirror.position.z + mirror.step.z};
        Moved(mirror);
    }

    static void Moved(MirrorView& mirror) {
        mirror.positioned = true;
        mirror.path.push_back(mirror.position);
    }

    UdpTestClient& m_client;
    AdminSignals m_admin;
    stcstream::Reader m_reader;
    std::map<uint32_t, MirrorView> m_mirrors;
    PowerupSlotView m_ownPowerups[10];
    std::string m_ownTimedText;
    uint32_t m_tickEnds = 0;
    std::optional<std::pair<bool, uint8_t>> m_clientMovement;
    std::optional<uint32_t> m_ownHitPoints;
};

// A raw client logged in as a new player, with its view of the stream.
struct StreamClient {
    StreamClient(uint16_t port, std::string playerName) : client(port), view(client), name(std::move(playerName)) {}

    // Logs in as a new player, or as a stored one; true once the welcome came.
    bool LogIn(const std::string& password, bool existing = false) {
        const Bytes login = LoginMessage(existing ? kCtsExistingLogin : kCtsNewLogin, name, password);
        using namespace std::chrono_literals;
        return client.SendDataUntilAcknowledged(login, 10s) && client.WaitForPayloadStartingWith(kStcWelcome, 10s);
    }

    UdpTestClient client;
    StreamView view;
    std::string name;
};

}  // namespace e2e
