// Chat and kick lines to one client.
#include <string_view>

#include "replication/STC_Routes.h"
#include "replication/STC_Writers.h"
#include "replication/Server_Client.h"

namespace {

std::string_view OrEmpty(const char* text) { return text != nullptr ? std::string_view(text) : std::string_view(); }

void QueueChatLine(Server_Client& client, std::string_view label, std::string_view text) {
    Packet* packet = NewStcPacket(STC_Route::kChatLine);
    stc::AppendChatLine(*packet, label, text);
    QueueStcPacket(client, STC_Route::kChatLine, packet);
}

}  // namespace

void Server_Client::SendChatMessage(const std::string& label, const std::string& text) {
    QueueChatLine(*this, label, text);
}

void Server_Client::SendChatMessage(const char* label, const char* text) {
    QueueChatLine(*this, OrEmpty(label), OrEmpty(text));
}

// The kicked flag comes after the line is queued, so nothing that honours the flag holds the line
// back; the disconnect waits for the line (DisconnectWhenKickSettled).
void Server_Client::SendKick(const char* label, const char* text) {
    QueueChatLine(*this, OrEmpty(label), OrEmpty(text));
    m_bKicked = 1;
    m_kickGraceTimer.SetInterval(kKickGraceSeconds);
}

// Silencing the pipe stops every send and resend at once, so it waits until the peer has
// acknowledged the kick line or has had its grace time to do so.
bool Server_Client::DisconnectWhenKickSettled() {
    if (!m_bKicked) return false;
    if (m_pipe.IsDisconnectSet()) return true;
    const bool delivered = m_pipe.SendBacklog(StcChannel(STC_Route::kChatLine, *this)) == 0;
    if (!delivered && !m_kickGraceTimer.IsDue()) return false;
    m_pipe.SetDisconnect();
    return true;
}
