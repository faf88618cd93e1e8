#pragma once
// The datagrams between a client and the server. The first byte is the DatagramCode:
//
//   code      meaning                         layout (offset: field)
//   3         keep-alive (server only)        0: 3; exactly 1 byte
//   5         data, channel 0                 0: 5; 1: u8 id; 2..: payload (the bytes of one Packet)
//   6         acknowledgement, channel 0      0: 6; 1..: one u8 id per byte (the server sends one)
//   7         disconnect (peer only)          0: 7; anything after it is ignored
//   8..22     data, channel code - 7          as code 5
//   23..37    acknowledgement, code - 22      as code 6
//
// Every other first byte is ignored, as is a keep-alive from a peer and data or acknowledgement
// shorter than 2 bytes. Ids are counted per channel and direction, start at 1 and wrap 255 -> 0.
#include <cstdint>

enum DatagramCode : uint8_t {
    kDatagram_KeepAlive = 3,
    kDatagram_DataChannel0 = 5,
    kDatagram_AckChannel0 = 6,
    kDatagram_Disconnect = 7,
    kDatagram_DataChannel1 = 8,   // ..22 for channels 1..15
    kDatagram_DataChannel15 = 22,
    kDatagram_AckChannel1 = 23,   // ..37 for channels 1..15
    kDatagram_AckChannel15 = 37,
};

constexpr uint32_t kChannelCount = 16;          // channel numbers 0..15
constexpr uint32_t kIdCount = 256;              // ids are one byte
constexpr uint32_t kFirstId = 1;                // every channel's first id
constexpr uint32_t kReceiveWindowAhead = 128;   // an id more than 128 ahead is a late copy of one delivered
constexpr uint32_t kDatagramHeaderBytes = 2;    // code and id in front of the payload
constexpr uint32_t kAckBytes = 2;               // the server acknowledges each id on its own
constexpr uint32_t kMaxDatagramBytes = 65507;   // largest IPv4 UDP payload
constexpr uint32_t kMaxPacketBytes = kMaxDatagramBytes - kDatagramHeaderBytes;
constexpr uint32_t kReceiveBufferBytes = 65536; // holds any datagram

constexpr uint8_t DataCode(uint32_t channel) { return uint8_t(channel == 0 ? 5 : 7 + channel); }
constexpr uint8_t AckCode(uint32_t channel) { return uint8_t(channel == 0 ? 6 : 22 + channel); }

// The channel a data code carries, or -1 when the code is not data.
constexpr int DataChannelOf(uint8_t code) {
    if (code == kDatagram_DataChannel0) return 0;
    if (code >= kDatagram_DataChannel1 && code <= kDatagram_DataChannel15) return code - 7;
    return -1;
}
// The channel an acknowledgement code answers, or -1 when the code is not an acknowledgement.
constexpr int AckChannelOf(uint8_t code) {
    if (code == kDatagram_AckChannel0) return 0;
    if (code >= kDatagram_AckChannel1 && code <= kDatagram_AckChannel15) return code - 22;
    return -1;
}

constexpr uint32_t NextId(uint32_t id) { return (id + 1) % kIdCount; }
// How far id lies ahead of from, counting in the wrapped id space (0..255).
constexpr uint32_t IdDistance(uint32_t from, uint32_t id) { return (id - from) % kIdCount; }
// True for the 129 ids expected, expected + 1, ..., expected + 128 (wrapped).
constexpr bool IdInWindow(uint32_t id, uint32_t expected) {
    return IdDistance(expected, id) <= kReceiveWindowAhead;
}
