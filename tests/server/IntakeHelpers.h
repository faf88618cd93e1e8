#pragma once
// Client packets built byte by byte, delivered as the network thread would, and the server's
// replies taken back off a client's channels.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Packet.h"
#include "replication/Server_Client.h"
#include "server/Server.h"
#include "transport/ClientServerPipe.h"

namespace intaketest {

using Bytes = std::vector<uint8_t>;

// A new peer, as the network thread makes it: under the server lock. Null if the new client is not
// in the clients list.
inline Server_Client* ConnectPeer(Server& server) {
    server.TakeServerLock();
    ClientServerPipe* pipe = server.CreateClientServerPipe();
    server.ReleaseServerLock();
    for (Server_Client* client : server.m_clients)
        if (&client->m_pipe == pipe) return client;
    return nullptr;
}

// Little-endian building blocks of a client message.
struct Wire {
    Bytes b;
    Wire& U8(uint8_t v) {
        b.push_back(v);
        return *this;
    }
    Wire& U16(uint16_t v) { return Raw(&v, 2); }
    Wire& U32(uint32_t v) { return Raw(&v, 4); }
    Wire& F32(float v) { return Raw(&v, 4); }
    Wire& Vec(float x, float y, float z) { return F32(x).F32(y).F32(z); }
    Wire& Text(std::string_view s) {
        U32(static_cast<uint32_t>(s.size()));
        return Raw(s.data(), s.size());
    }
    Wire& ShortText(std::string_view s) {
        U8(static_cast<uint8_t>(s.size()));
        return Raw(s.data(), s.size());
    }
    Wire& Then(const Bytes& more) {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
    Wire& Raw(const void* p, size_t n) {
        const auto* bytes = static_cast<const uint8_t*>(p);
        b.insert(b.end(), bytes, bytes + n);
        return *this;
    }
    operator Bytes() const { return b; }
};

inline Bytes Version(uint8_t v) { return Wire().U8(9).U8(v); }
inline Bytes Ready() { return Wire().U8(6); }
inline Bytes Keys(uint16_t w) { return Wire().U8(1).U16(w); }
inline Bytes Keys2(uint8_t k) { return Wire().U8(11).U8(k); }
inline Bytes NewLogin(std::string_view name, std::string_view password) {
    return Wire().U8(5).Text(name).Text(password);
}
inline Bytes ExistingLogin(std::string_view name, std::string_view password) {
    return Wire().U8(4).Text(name).Text(password);
}

// The network thread's delivery of one packet on a channel.
inline void Deliver(Server_Client* client, const Bytes& bytes, uint32_t channel = 0) {
    auto* packet = new Packet();
    packet->Append(bytes.data(), bytes.size());
    client->m_pipe.AddReceived(channel, packet);
}

struct Sent {
    Bytes bytes;
    float rate;
};

// Every packet queued for the client on the channel, oldest first (taken off the queue).
inline std::vector<Sent> TakeSent(Server_Client* client, uint32_t channel) {
    std::vector<Sent> sent;
    while (Packet* p = client->m_pipe.TakeToSend(channel)) {
        sent.push_back({Bytes(p->Data(), p->Data() + p->Size()), p->m_fResendRate});
        delete p;
    }
    return sent;
}

// The lines of the STC_CHAT_LINE packets among these, as "label: line".
inline std::vector<std::string> ChatLines(const std::vector<Sent>& sent) {
    std::vector<std::string> lines;
    for (const Sent& s : sent) {
        Packet p;
        p.Append(s.bytes.data(), s.bytes.size());
        uint8_t code = 0;
        std::string label, line;
        while (p.ReadU8(code) == 1 && code == 0x31 && p.ReadText(label) && p.ReadText(line))
            lines.push_back(label + ": " + line);
    }
    return lines;
}

} // namespace intaketest
