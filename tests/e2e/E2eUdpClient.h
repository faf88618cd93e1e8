#pragma once
// A raw client of the server's datagram protocol for end-to-end tests: it numbers its data
// datagrams, acknowledges what it receives and hands back the payloads in order per channel.
// It knows nothing of the server's classes, so a test sees the bytes the server really sends.
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/Socket.h"

namespace e2e {

using Bytes = std::vector<uint8_t>;

// Client message fields, little-endian as on the wire.
void PutU8(Bytes& b, uint8_t v);
void PutU16(Bytes& b, uint16_t v);
void PutU32(Bytes& b, uint32_t v);
void PutF32(Bytes& b, float v);
void PutText(Bytes& b, const std::string& text);  // u32 count, then the bytes

// What a client sends to log in: its version (the lowest the server lets in), then the login
// message for a new or a stored player.
constexpr uint8_t kCtsExistingLogin = 4, kCtsNewLogin = 5, kCtsClientVersion = 9;
constexpr uint8_t kClientVersion = 84;
constexpr uint8_t kStcWelcome = 0x64;  // the first message of a successful login's reply
Bytes LoginMessage(uint8_t loginCode, const std::string& name, const std::string& password);

// A chat line as a client sends it, and the chat lines the server sends: u8 code, text label,
// text line.
constexpr uint8_t kCtsChat = 8;
constexpr uint8_t kStcChatLine = 0x31;
Bytes ChatMessage(const std::string& line);
// The line of a chat message from label anywhere in the payload, or nothing.
std::optional<std::string> ChatLineFrom(const Bytes& payload, const std::string& label);

class UdpTestClient {
public:
    explicit UdpTestClient(uint16_t serverPort);

    // Sends one raw datagram as it stands.
    bool SendRaw(const Bytes& datagram);
    // Sends a payload as the next data datagram of the channel.
    bool SendData(const Bytes& payload, uint32_t channel = 0);
    // The same, resent every resendEvery until its acknowledgement comes: the server prints that
    // it runs before its socket is bound, and a datagram sent before then is lost. Data that
    // arrive meanwhile are kept. False when the deadline passed first.
    bool SendDataUntilAcknowledged(const Bytes& payload, std::chrono::milliseconds deadline,
                                   std::chrono::milliseconds resendEvery = std::chrono::milliseconds(250),
                                   uint32_t channel = 0);
    void SendDisconnect() { SendRaw({7}); }

    // Waits for the next datagram of any kind (acknowledging data as it comes).
    std::optional<Bytes> NextDatagram(std::chrono::milliseconds deadline);
    // Waits for the next delivered data payload on any channel, in order per channel.
    std::optional<Bytes> NextPayload(std::chrono::milliseconds deadline);
    // Waits for a payload whose first byte is code; other payloads are passed over.
    std::optional<Bytes> WaitForPayloadStartingWith(uint8_t code, std::chrono::milliseconds deadline);

    uint32_t KeepAlivesSeen() const { return m_keepAlives; }

private:
    bool ReceiveOne(int timeoutMs, Bytes& out);
    void Absorb(const Bytes& datagram);

    platform::UdpSocket m_socket;
    platform::SocketAddress m_server;
    uint8_t m_nextId[16];
    uint8_t m_expected[16];
    std::deque<Bytes> m_payloads;
    uint32_t m_keepAlives = 0;
};

} // namespace e2e
