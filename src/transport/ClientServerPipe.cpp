/*
 * Hands owned packets between the game side and the network thread: AddReceived feeds
 * TakeReceived, and QueueToSend feeds TakeToSend. Each queue changes together with its mask bit
 * under the same channel lock, so a reader of the masks can pass over idle channels without
 * locking. The game side's methods check the channel number, while those of the network thread
 * index m_channels directly and need a number below kChannelCount.
 */
#include "transport/ClientServerPipe.h"

namespace {
constexpr size_t kCompactAfter = 64;  // taken slots kept before the queue moves its rest down
}

PacketList::~PacketList() {
    // Slots before m_head belong to whoever took them; deleting those here would free them twice.
    for (size_t i = m_head; i < m_packets.size(); ++i) delete m_packets[i];
}

Packet* PacketList::TakeFirst() {
    if (m_head == m_packets.size()) return nullptr;
    Packet* packet = m_packets[m_head++];
    if (m_head == m_packets.size()) {
        m_packets.clear();
        m_head = 0;
    } else if (m_head >= kCompactAfter && m_head * 2 >= m_packets.size()) {
        // Runs only when at least half the slots are taken, so it never moves more pointers than
        // it removes: with 100 slots and 64 taken, 36 move; with 1000 slots it waits until 500 are
        // taken.
        m_packets.erase(m_packets.begin(), m_packets.begin() + std::ptrdiff_t(m_head));
        m_head = 0;
    }
    return packet;
}

ClientServerPipe::ClientServerPipe() = default;

// The queues delete the packets they still hold.
ClientServerPipe::~ClientServerPipe() = default;

bool ClientServerPipe::QueueToSend(uint32_t channel, Packet* packet) {
    if (channel >= kChannelCount) {
        delete packet;
        return false;
    }
    Channel& c = m_channels[channel];
    platform::CriticalSectionGuard guard(c.toSendLock);
    // The 16384th waiting packet is still accepted and the next one refused. The caller must not
    // touch the packet after either result: it is deleted here or may already be gone through
    // TakeToSend.
    if (c.toSend.Count() >= kToSendQueueHardCap) {
        m_bOverflowed.store(true, std::memory_order_release);
        delete packet;
        return false;
    }
    c.toSend.Append(packet);
    m_uiToSendMask.fetch_or(1u << channel, std::memory_order_release);
    if (c.toSend.Count() > kToSendQueueCap) m_uiOverCapMask.fetch_or(1u << channel, std::memory_order_release);
    return true;
}

Packet* ClientServerPipe::TakeReceived(uint32_t channel) {
    if (channel >= kChannelCount) return nullptr;
    Channel& c = m_channels[channel];
    platform::CriticalSectionGuard guard(c.receivedLock);
    Packet* packet = c.received.TakeFirst();
    // Subtracted before the caller gets the packet, so the cost is still the one AddReceived
    // added.
    if (packet != nullptr) m_uiReceivedBytes.fetch_sub(QueuedPacketCost(*packet), std::memory_order_release);
    if (c.received.Count() == 0) m_uiReceivedMask.fetch_and(~(1u << channel), std::memory_order_release);
    return packet;
}

uint32_t ClientServerPipe::ReceivedCount(uint32_t channel) {
    if (channel >= kChannelCount) return 0;
    Channel& c = m_channels[channel];
    platform::CriticalSectionGuard guard(c.receivedLock);
    return c.received.Count();
}

uint32_t ClientServerPipe::SendBacklog(uint32_t channel) {
    if (channel >= kChannelCount) return 0;
    Channel& c = m_channels[channel];
    platform::CriticalSectionGuard guard(c.toSendLock);
    return c.pending + c.toSend.Count();
}

void ClientServerPipe::SetDisconnect() {
    m_bDisconnect.store(1, std::memory_order_release);
}

bool ClientServerPipe::IsConnectionAlive() {
    return m_bConnectionAlive.load(std::memory_order_acquire) != 0;
}

bool ClientServerPipe::IsFull(uint32_t channel) {
    if (channel >= kChannelCount) return false;
    Channel& c = m_channels[channel];
    platform::CriticalSectionGuard guard(c.toSendLock);
    return c.full != 0;
}

void ClientServerPipe::AddReceived(uint32_t channel, Packet* packet) {
    Channel& c = m_channels[channel];
    platform::CriticalSectionGuard guard(c.receivedLock);
    c.received.Append(packet);
    m_uiReceivedBytes.fetch_add(QueuedPacketCost(*packet), std::memory_order_release);
    m_uiReceivedMask.fetch_or(1u << channel, std::memory_order_release);
}

Packet* ClientServerPipe::TakeToSend(uint32_t channel) {
    Channel& c = m_channels[channel];
    platform::CriticalSectionGuard guard(c.toSendLock);
    Packet* packet = c.toSend.TakeFirst();
    // Counted as pending until the sender says how many are in flight, so the backlog never
    // reads as empty while a taken packet is on its way to the socket.
    if (packet != nullptr) ++c.pending;
    // Cleared under the lock: otherwise a QueueToSend between the count and this line would have
    // its bit wiped and its packet passed over by MayHaveToSend.
    if (c.toSend.Count() == 0) m_uiToSendMask.fetch_and(~(1u << channel), std::memory_order_release);
    if (c.toSend.Count() <= kToSendQueueCap && (m_uiOverCapMask.load(std::memory_order_relaxed) >> channel & 1u) != 0)
        m_uiOverCapMask.fetch_and(~(1u << channel), std::memory_order_release);
    return packet;
}

void ClientServerPipe::SetFull(uint32_t channel, bool full) {
    Channel& c = m_channels[channel];
    platform::CriticalSectionGuard guard(c.toSendLock);
    c.full = full ? 1 : 0;
}

void ClientServerPipe::SetPending(uint32_t channel, uint32_t count) {
    Channel& c = m_channels[channel];
    platform::CriticalSectionGuard guard(c.toSendLock);
    // Replaces TakeToSend's provisional count: with 2 in flight a take makes it 3, and for an
    // empty packet, which is never sent, UDPClient sets it back to 2.
    c.pending = count;
}

bool ClientServerPipe::IsDisconnectSet() {
    return m_bDisconnect.load(std::memory_order_acquire) != 0;
}

void ClientServerPipe::ClearConnectionAlive() {
    m_bConnectionAlive.store(0, std::memory_order_release);
}
