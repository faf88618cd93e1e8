#pragma once
// Which channel and resend rate each kind of server-to-client packet uses.
//
// A client that announced QAX_MULTI_UDP_CHANNEL ("multi") gets chat, windows, textures, the tick
// end and the key echo on channels of their own, so a slow kind cannot hold up another; every
// other client gets everything on channel 0.
#include <cstdint>

class Packet;
class Server_Client;

enum class STC_Route : uint8_t {
    kUpdatePacket,          // normal and extra update packets and all they carry
    kTickEnd,               // STC_TICK_END alone (multi), else inside the normal update packet
    kChatLine,              // chat lines, the kick line included
    kWindow,                // special menu, message of the day, update news, help pages
    kPleaseWaitWindow,      // the please-wait window
    kScrollerWindow,        // the scrollable text window and its buttons
    kTextureAnnounce,       // STC_TEXTURE_ANNOUNCE
    kTextureChunk,          // texture start, chunk and ready of multi clients
    kTextureReadyOnMatch,   // STC_TEXTURE_READY after a matching file report
    kQueryExtensionAnswer,  // STC_QUERY_EXTENSION answers
    kCostChart,             // the cost chart, five entries in one packet
    kKeysReply,             // STC_KEYS_REPLY
    kLogin,                 // login replies and the welcome packet
    kCount
};

struct STC_RouteRow {
    STC_Route route;
    uint32_t multiChannel;   // channel for a client with QAX_MULTI_UDP_CHANNEL
    uint32_t singleChannel;  // channel for every other client
    float resendRate;        // sends per second while unacknowledged
};

const STC_RouteRow& StcRouteRow(STC_Route route);

// The channel of this kind of packet for a client with or without QAX_MULTI_UDP_CHANNEL.
uint32_t StcChannel(STC_Route route, bool multiChannel);
uint32_t StcChannel(STC_Route route, const Server_Client& client);
float StcResendRate(STC_Route route);

// A new packet with the resend rate of the kind; the caller owns it.
Packet* NewStcPacket(STC_Route route);

// Takes the packet: queues it on the kind's channel of the client's pipe, or deletes it when it
// holds no bytes. Takes that channel's outgoing lock for the append.
void QueueStcPacket(Server_Client& client, STC_Route route, Packet* packet);
