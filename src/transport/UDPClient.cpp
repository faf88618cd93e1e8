#include "transport/UDPClient.h"

#include <cstdio>
#include <cstring>

#include "foundation/ChatLog.h"

namespace {

void SendThroughSocket(void* context, const platform::SocketAddress& to, const uint8_t* bytes, uint32_t length) {
    static_cast<platform::UdpSocket*>(context)->SendTo(to, bytes, length);
}

} // namespace

Socket2 SocketSender(platform::UdpSocket& socket) { return Socket2{&SendThroughSocket, &socket}; }

UDPOutgoingPacket::UDPOutgoingPacket(uint8_t code, uint32_t id, const Packet& packet)
    : m_uiId(id), m_uiLength(uint32_t(packet.Size()) + kDatagramHeaderBytes),
      m_bytes(new uint8_t[m_uiLength]) {
    m_resendTimer.SetRate(packet.m_fResendRate);
    m_bytes[0] = code;
    m_bytes[1] = uint8_t(id);
    std::memcpy(m_bytes.get() + kDatagramHeaderBytes, packet.Data(), packet.Size());
}

UDPClient::UDPClient(const platform::SocketAddress& peer, ClientServerPipe* pipe) : m_peer(peer), m_pPipe(pipe) {
    m_connectionTimer.SetInterval(kConnectionTimeoutSeconds);
    m_keepAliveTimer.SetInterval(kKeepAliveSeconds);
    m_ackWaitTimer.SetInterval(kAckStallSeconds);
    for (uint32_t c = 0; c < kChannelCount; ++c) m_channels[c].dataCode = DataCode(c);
}

// The lists go with the members; the pipe is not touched after its flag is cleared.
UDPClient::~UDPClient() { m_pPipe->ClearConnectionAlive(); }

// ---------------------------------------------------------------- receiving

void UDPClient::ProcessIncomingData(UDPC_PID_Struct* datagram) {
    m_connectionTimer.Restart();
    if (!IsLoggedIn()) m_uiGuestBytesIn += uint32_t(datagram->length);
    const uint8_t code = datagram->data[0];
    if (code == kDatagram_Disconnect) {
        m_bDisconnectReceived = 1;
        return;
    }
    if (datagram->length < 2) return;
    if (const int channel = DataChannelOf(code); channel >= 0) {
        ProcessIncomingStandardData(datagram, uint32_t(channel));
    } else if (const int channel = AckChannelOf(code); channel >= 0) {
        ProcessIncomingACKData(datagram, uint32_t(channel));
    }
}

// Every data datagram is acknowledged, late copies included, so a peer whose acknowledgement
// was lost stops resending. The one exception is a datagram that would have to be stored beyond
// the incoming cap (held out of order, or waiting in the pipe in order): it is neither
// acknowledged nor kept, and the peer resends it later.
void UDPClient::ProcessIncomingStandardData(UDPC_PID_Struct* datagram, uint32_t channel) {
    ChannelRecord& ch = m_channels[channel];
    const uint32_t id = datagram->data[1];
    const bool inWindow = IdInWindow(id, ch.expectedId);
    const bool next = inWindow && id == ch.expectedId;
    const bool toBeHeld = inWindow && !next && FindHeld(ch, id) < 0;

    if (RefusesData(channel, id, uint32_t(datagram->length) - kDatagramHeaderBytes)) return;
    std::unique_ptr<Packet> packet;
    if (next || toBeHeld) packet.reset(PayloadPacket(datagram));

    SendAck(datagram->socket, channel, id);
    m_keepAliveTimer.Restart();

    if (next) {
        Deliver(channel, packet.release());
        for (int i; (i = FindHeld(ch, id)) >= 0;) {
            UDPIncomingPacket* copy = ch.held.Erase(uint32_t(i));
            m_uiHeldBytes -= HeldCost(*copy->m_pPacket);
            --m_uiHeldCount;
            delete copy;
        }
        ch.expectedId = NextId(ch.expectedId);
    } else if (toBeHeld) {
        m_uiHeldBytes += HeldCost(*packet);
        ++m_uiHeldCount;
        ch.held.Append(new UDPIncomingPacket(id, packet.release()));
    }
}

bool UDPClient::RefusesData(uint32_t channel, uint32_t id, uint32_t payloadBytes) {
    const ChannelRecord& ch = m_channels[channel];
    if (!IdInWindow(id, ch.expectedId)) return false;  // a late copy: acknowledged, not kept
    const Packet sized(nullptr, 0);                     // the cost of a packet less its bytes
    if (id == ch.expectedId)
        return !Fits(m_pPipe->ReceivedBytes(), QueuedPacketCost(sized) + payloadBytes, IncomingBytesCap());
    if (FindHeld(ch, id) >= 0) return false;  // a copy of one held: acknowledged again
    return !Fits(m_uiHeldBytes, HeldCost(sized) + payloadBytes, IncomingBytesCap());
}

// Built at its exact size: a held or queued payload costs what it carries, not a usual batch's room.
Packet* UDPClient::PayloadPacket(const UDPC_PID_Struct* datagram) {
    return new Packet(datagram->data + kDatagramHeaderBytes, uint32_t(datagram->length) - kDatagramHeaderBytes);
}

bool UDPClient::IsLoggedIn() {
    if (!m_bLoggedIn && m_pPipe->IsLoggedIn()) m_bLoggedIn = true;
    return m_bLoggedIn;
}

bool UDPClient::MaySend(uint32_t bytes) {
    if (IsLoggedIn()) return true;
    if (m_uiGuestBytesOut + bytes > kGuestReplyFactor * m_uiGuestBytesIn) return false;
    m_uiGuestBytesOut += bytes;
    return true;
}

// Each byte after the code acknowledges one id; unknown and repeated ids change nothing.
void UDPClient::ProcessIncomingACKData(UDPC_PID_Struct* datagram, uint32_t channel) {
    ChannelRecord& ch = m_channels[channel];
    for (int32_t offset = 1; offset < datagram->length; ++offset) {
        const int index = FindSent(ch, datagram->data[offset]);
        if (index < 0) continue;
        delete ch.sent.Erase(uint32_t(index));
        m_ackWaitTimer.Restart();
        if (ch.sent.Count() == 0) m_uiInFlightMask &= ~(1u << channel);
        m_pPipe->SetPending(channel, ch.sent.Count());
        AdvanceWindowBase(ch);
    }
}

// The base moves only past ids no longer awaited, and never past one that still is: it rests
// at or one below the oldest id in flight, or at the top when nothing is. So the span from base
// to top always covers every id in flight, and ids cannot wrap onto one still awaited.
void UDPClient::AdvanceWindowBase(ChannelRecord& ch) {
    while (ch.windowBase != ch.nextId) {
        if (FindSent(ch, ch.windowBase) >= 0 || FindSent(ch, NextId(ch.windowBase)) >= 0) return;
        ch.windowBase = NextId(ch.windowBase);
    }
}

void UDPClient::Tick_PostReceive() {
    if (m_uiHeldCount == 0) return;  // nearly always: held packets wait only for a lost one
    for (uint32_t c = 0; c < kChannelCount; ++c) {
        ChannelRecord& ch = m_channels[c];
        for (int i; (i = FindHeld(ch, ch.expectedId)) >= 0;) {
            // Past the in-order cap the rest stays held until the game side has taken some.
            if (!Fits(m_pPipe->ReceivedBytes(), QueuedPacketCost(*ch.held[uint32_t(i)]->m_pPacket), IncomingBytesCap()))
                break;
            UDPIncomingPacket* record = ch.held.Erase(uint32_t(i));
            m_uiHeldBytes -= HeldCost(*record->m_pPacket);
            --m_uiHeldCount;
            Deliver(c, record->m_pPacket);
            record->m_pPacket = nullptr;
            delete record;
            ch.expectedId = NextId(ch.expectedId);
        }
    }
}

void UDPClient::Deliver(uint32_t channel, Packet* packet) { m_pPipe->AddReceived(channel, packet); }

//   offset  type  meaning
//   0       u8    acknowledgement code of the channel
//   1       u8    the id received
void UDPClient::SendAck(const Socket2* socket, uint32_t channel, uint32_t id) {
    if (Silenced() || !MaySend(kAckBytes)) return;
    const uint8_t ack[kAckBytes] = {AckCode(channel), uint8_t(id)};
    socket->SendTo(m_peer, ack, kAckBytes);
}

// ---------------------------------------------------------------- sending

// A channel with nothing in flight, nothing to send and no full flag shown would only show the
// flag clear again, so only the others are visited (in channel order): most channels are idle.
void UDPClient::Tick_PreSend(Socket2* socket) {
    const uint32_t limit = EffectiveUdpSendBufferLimit();
    const uint32_t busy = m_uiInFlightMask | m_pPipe->ToSendMask() | m_uiFullShownMask;
    for (uint32_t c = 0; c < kChannelCount && !m_bUnsendable; ++c) {
        if ((busy >> c & 1u) == 0) continue;
        ChannelRecord& ch = m_channels[c];
        if (ch.sent.Count() > limit) {
            ShowFull(c, true);
            continue;
        }
        ShowFull(c, false);
        for (;;) {
            if (NextId(ch.nextId) == ch.windowBase) break;  // the id space is used up
            if (IdDistance(ch.windowBase, ch.nextId) > limit) {
                ShowFull(c, true);
                break;
            }
            ShowFull(c, false);
            if (!m_pPipe->MayHaveToSend(c)) break;
            Packet* packet = m_pPipe->TakeToSend(c);
            if (packet == nullptr) break;
            if (packet->Size() == 0) {  // never sent, uses no id
                delete packet;
                m_pPipe->SetPending(c, ch.sent.Count());
                continue;
            }
            if (packet->Size() > kMaxPacketBytes) {
                char text[160];
                std::snprintf(text, sizeof text,
                              "Client %s disconnected: a packet of %zu bytes on channel %u does not fit a datagram",
                              platform::AddressText(m_peer).c_str(), packet->Size(), c);
                LogChat("WARNING", text);
                delete packet;
                m_bUnsendable = true;
                return;
            }
            auto* datagram = new UDPOutgoingPacket(ch.dataCode, ch.nextId, *packet);
            delete packet;
            ch.sent.Append(datagram);
            if (m_uiInFlightMask == 0) m_ackWaitTimer.Restart();  // nothing was awaited until now
            m_uiInFlightMask |= 1u << c;
            Tick_SendThisPacket(socket, datagram);
            ch.nextId = NextId(ch.nextId);
            m_pPipe->SetPending(c, ch.sent.Count());
            if (ch.sent.Count() > limit) {
                ShowFull(c, true);
                break;
            }
            ShowFull(c, false);
        }
    }
}

void UDPClient::Tick_SendThisPacket(Socket2* socket, UDPOutgoingPacket* datagram) {
    m_keepAliveTimer.Restart();
    datagram->m_resendTimer.Restart();
    if (Silenced() || !MaySend(datagram->m_uiLength)) return;
    socket->SendTo(m_peer, datagram->m_bytes.get(), datagram->m_uiLength);
    m_keepAliveTimer.Restart();
    datagram->m_resendTimer.Restart();
}

// No limit on resends: a datagram goes again every 1/rate seconds until it is acknowledged or
// the peer is dropped. Only the channels with datagrams in flight are looked at.
void UDPClient::Tick_SendNewPacket(Socket2* socket, int64_t now) {
    for (uint32_t c = 0; c < kChannelCount; ++c) {
        if ((m_uiInFlightMask >> c & 1u) == 0) continue;
        for (UDPOutgoingPacket* datagram : m_channels[c].sent) {
            if (datagram->m_resendTimer.IsDueAt(now)) Tick_SendThisPacket(socket, datagram);
        }
    }
}

//   offset  type  meaning
//   0       u8    3, and nothing else
void UDPClient::Tick_SendKeepAlive(Socket2* socket, int64_t now) {
    if (Silenced()) return;
    if (!m_keepAliveTimer.IsDueAt(now) || !MaySend(1)) return;
    const uint8_t keepAlive = kDatagram_KeepAlive;
    socket->SendTo(m_peer, &keepAlive, 1);
}

// Only this thread writes the full flag, so its mirror here spares the lock when nothing changes.
void UDPClient::ShowFull(uint32_t channel, bool full) {
    ChannelRecord& ch = m_channels[channel];
    if (ch.fullShown == full) return;
    ch.fullShown = full;
    m_uiFullShownMask = full ? (m_uiFullShownMask | 1u << channel) : (m_uiFullShownMask & ~(1u << channel));
    m_pPipe->SetFull(channel, full);
}

// The disconnect flag only goes from 0 to 1, so once seen it is kept here.
bool UDPClient::Silenced() {
    if (m_bSilenced) return true;
    if (!m_pPipe->IsDisconnectSet()) return false;
    m_bSilenced = true;
    m_silenceTimer.SetInterval(kSilencedDropSeconds);
    return true;
}

// ---------------------------------------------------------------- lifetime

bool UDPClient::ShouldDrop(int64_t now) {
    if (m_bDisconnectReceived != 0 || m_bUnsendable) return true;
    if (m_connectionTimer.IsDueAt(now)) return true;
    if (m_bSilenced && m_silenceTimer.IsDueAt(now)) return true;
    const bool stalled = m_uiInFlightMask != 0 && m_pPipe->OverCapMask() != 0 && m_ackWaitTimer.IsDueAt(now);
    if (m_pPipe->HasOverflowed() || stalled) {
        char text[160];
        std::snprintf(text, sizeof text, "Client %s disconnected: it stopped acknowledging and its queue is full",
                      platform::AddressText(m_peer).c_str());
        LogChat("WARNING", text);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- look-ups

int UDPClient::FindSent(const ChannelRecord& ch, uint32_t id) {
    for (uint32_t i = 0; i < ch.sent.Count(); ++i)
        if (ch.sent[i]->m_uiId == id) return int(i);
    return -1;
}

int UDPClient::FindHeld(const ChannelRecord& ch, uint32_t id) {
    for (uint32_t i = 0; i < ch.held.Count(); ++i)
        if (ch.held[i]->m_uiId == id) return int(i);
    return -1;
}
