/*
 * Speaks the server's datagram protocol from the client side over a loopback UDP socket and builds
 * the login and chat payloads the tests send. Outgoing payloads get a channel code and a
 * per-channel id in front. Incoming datagrams pass through NextDatagram, where Absorb acknowledges
 * data and queues new payloads before the caller sees the datagram. NextPayload and
 * WaitForPayloadStartingWith drain that queue. Nothing is read in the background: datagrams are
 * received and acknowledged only while one of the waiting calls runs.
 */
#include "e2e/E2eUdpClient.h"

#include <algorithm>
#include <cstring>

namespace e2e {

namespace {
constexpr uint32_t kLoopback = 0x7F000001;  // tests talk to 127.0.0.1 only

// Channel 0 has codes of its own; channels 1 to 15 use 8 to 22 for data and 23 to 37 for
// acknowledgements. Channel 3, for example, sends data as 10 and is acknowledged with 25.
uint8_t DataCode(uint32_t channel) { return uint8_t(channel == 0 ? 5 : 7 + channel); }
uint8_t AckCode(uint32_t channel) { return uint8_t(channel == 0 ? 6 : 22 + channel); }
// The inverse of DataCode, or -1 for a datagram that carries no channel data.
int DataChannelOf(uint8_t code) {
    if (code == 5) return 0;
    if (code >= 8 && code <= 22) return code - 7;
    return -1;
}
} // namespace

void PutU8(Bytes& b, uint8_t v) { b.push_back(v); }
void PutU16(Bytes& b, uint16_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void PutU32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
// The float's bit pattern goes out as an integer: 1.0f is 0x3F800000, so the bytes are 00 00 80
// 3F.
void PutF32(Bytes& b, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    PutU32(b, bits);
}
void PutText(Bytes& b, const std::string& text) {
    PutU32(b, uint32_t(text.size()));
    b.insert(b.end(), text.begin(), text.end());
}

Bytes LoginMessage(uint8_t loginCode, const std::string& name, const std::string& password) {
    Bytes b{kCtsClientVersion, kClientVersion, loginCode};
    PutText(b, name);
    PutText(b, password);
    return b;
}

Bytes ChatMessage(const std::string& line) {
    Bytes b{kCtsChat};
    PutText(b, line);
    return b;
}

// The label's length is part of the searched bytes, so "Bob" does not match a message from
// "Bobby". With the label "Al" the head is 7 bytes, the line's count follows at 7 and its text at
// 11 from the match. Only the first match is tried, and a cut-off line gives nothing.
std::optional<std::string> ChatLineFrom(const Bytes& payload, const std::string& label) {
    Bytes head{kStcChatLine};
    PutText(head, label);
    const auto at = std::search(payload.begin(), payload.end(), head.begin(), head.end());
    if (at == payload.end()) return std::nullopt;
    const size_t text = size_t(at - payload.begin()) + head.size();
    if (payload.size() < text + 4) return std::nullopt;
    const uint32_t n = uint32_t(payload[text]) | uint32_t(payload[text + 1]) << 8 | uint32_t(payload[text + 2]) << 16 |
                       uint32_t(payload[text + 3]) << 24;
    if (payload.size() < text + 4 + n) return std::nullopt;
    return std::string(payload.begin() + long(text + 4), payload.begin() + long(text + 4 + n));
}

// Local port 0 lets the system pick a free one, so several clients can run side by side. Ids start
// at 1 in both directions on every channel.
UdpTestClient::UdpTestClient(uint16_t serverPort) {
    m_socket.Open(0, kLoopback);
    m_server.ip = kLoopback;
    m_server.port = serverPort;
    for (int c = 0; c < 16; ++c) m_nextId[c] = m_expected[c] = 1;
}

bool UdpTestClient::SendRaw(const Bytes& datagram) { return m_socket.SendTo(m_server, datagram.data(), datagram.size()); }

// Sends once and does not wait; true says nothing about arrival. The channel must be below 16, and
// the id wraps from 255 to 0.
bool UdpTestClient::SendData(const Bytes& payload, uint32_t channel) {
    Bytes datagram{DataCode(channel), m_nextId[channel]++};
    datagram.insert(datagram.end(), payload.begin(), payload.end());
    return SendRaw(datagram);
}

bool UdpTestClient::SendDataUntilAcknowledged(const Bytes& payload, std::chrono::milliseconds deadline,
                                              std::chrono::milliseconds resendEvery, uint32_t channel) {
    // Built once, so every resend carries the same id and uses up only one.
    Bytes datagram{DataCode(channel), m_nextId[channel]++};
    datagram.insert(datagram.end(), payload.begin(), payload.end());
    const Bytes ack{AckCode(channel), datagram[1]};
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
        if (!SendRaw(datagram)) return false;
        const auto resendAt = std::min(end, std::chrono::steady_clock::now() + resendEvery);
        // Other datagrams arriving meanwhile do not hasten the resend; NextDatagram has already
        // absorbed them.
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(resendAt - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            auto received = NextDatagram(left);
            if (!received) break;
            if (*received == ack) return true;
        }
    }
    return false;
}

bool UdpTestClient::ReceiveOne(int timeoutMs, Bytes& out) {
    if (!m_socket.WaitReadable(timeoutMs)) return false;
    // ReceiveFrom writes into existing storage, so the buffer is first made large enough for any
    // UDP datagram, then cut to the size received.
    out.resize(65536);
    size_t size = 0;
    platform::SocketAddress from;
    if (m_socket.ReceiveFrom(out.data(), out.size(), size, from) != platform::ReceiveResult::Datagram) return false;
    out.resize(size);
    return true;
}

// Acknowledges data at once, as the protocol asks, and keeps in-order payloads. The loopback
// does not lose datagrams, so an id other than the expected one is a resend already delivered.
void UdpTestClient::Absorb(const Bytes& datagram) {
    if (datagram.empty()) return;
    if (datagram[0] == 3) ++m_keepAlives;
    const int channel = DataChannelOf(datagram[0]);
    if (channel < 0 || datagram.size() < 2) return;
    // Comes before the id check so that a repeated datagram is acknowledged again, though its
    // payload is not queued twice.
    SendRaw({AckCode(uint32_t(channel)), datagram[1]});
    if (datagram[1] != m_expected[channel]) return;
    ++m_expected[channel];
    m_payloads.emplace_back(datagram.begin() + 2, datagram.end());
}

std::optional<Bytes> UdpTestClient::NextDatagram(std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    Bytes datagram;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        // A failed receive only leads back to the deadline check.
        if (!ReceiveOne(int(left.count()), datagram)) continue;
        Absorb(datagram);
        return datagram;
    }
}

// A payload already queued is returned even with a zero deadline.
std::optional<Bytes> UdpTestClient::NextPayload(std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (m_payloads.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !NextDatagram(left)) return std::nullopt;
    }
    Bytes payload = std::move(m_payloads.front());
    m_payloads.pop_front();
    return payload;
}

// Payloads passed over are dropped from the queue, so a later call cannot find them.
std::optional<Bytes> UdpTestClient::WaitForPayloadStartingWith(uint8_t code, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        auto payload = NextPayload(left);
        if (!payload) return std::nullopt;
        if (!payload->empty() && (*payload)[0] == code) return payload;
    }
}

} // namespace e2e
