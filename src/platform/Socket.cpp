#include "platform/Socket.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace platform {
namespace {

constexpr int kIcmpErrorSkips = 16; // pending ICMP errors skipped by one ReceiveFrom at most

sockaddr_in ToNative(uint32_t ip, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(ip);
    a.sin_port = htons(port);
    return a;
}

// The FORCE form passes the rmem_max/wmem_max cap but needs CAP_NET_ADMIN; without it the
// plain form is capped silently by the kernel, which is as much as we can get.
void RaiseBuffer(int fd, int forceOption, int option, int bytes) {
    if (bytes <= 0) return;
    if (setsockopt(fd, SOL_SOCKET, forceOption, &bytes, sizeof bytes) == 0) return;
    setsockopt(fd, SOL_SOCKET, option, &bytes, sizeof bytes);
}

// Errors that an earlier datagram's ICMP reply leaves on the socket: they say nothing about
// the datagrams waiting, so reading goes on.
bool IsIcmpReport(int error) {
    return error == ECONNREFUSED || error == EHOSTUNREACH || error == ENETUNREACH ||
           error == EHOSTDOWN || error == ENETDOWN;
}

} // namespace

std::string AddressText(const SocketAddress& a) {
    char text[32];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u:%u", (a.ip >> 24) & 0xFF, (a.ip >> 16) & 0xFF,
                  (a.ip >> 8) & 0xFF, a.ip & 0xFF, unsigned(a.port));
    return text;
}

UdpSocket::~UdpSocket() { Close(); }

// No SO_REUSEADDR: a second server on the same port must fail to bind, not share the traffic.
bool UdpSocket::Open(uint16_t port, uint32_t bindIp, int bufferBytes) {
    Close();
    m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        m_lastError = errno;
        return false;
    }
    RaiseBuffer(m_fd, SO_RCVBUFFORCE, SO_RCVBUF, bufferBytes);
    RaiseBuffer(m_fd, SO_SNDBUFFORCE, SO_SNDBUF, bufferBytes);
    const sockaddr_in address = ToNative(bindIp, port);
    if (bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        m_lastError = errno;
        close(m_fd);
        m_fd = -1;
        return false;
    }
    m_lastError = 0;
    return true;
}

void UdpSocket::Close() {
    if (m_fd < 0) return;
    close(m_fd);
    m_fd = -1;
}

uint16_t UdpSocket::LocalPort() const {
    if (m_fd < 0) return 0;
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    return ntohs(address.sin_port);
}

bool UdpSocket::SendTo(const SocketAddress& to, const void* data, size_t size) {
    if (m_fd < 0) return false;
    const sockaddr_in address = ToNative(to.ip, to.port);
    for (;;) {
        const ssize_t n = sendto(m_fd, data, size, MSG_NOSIGNAL,
                                 reinterpret_cast<const sockaddr*>(&address), sizeof address);
        if (n >= 0 && size_t(n) == size) return true;
        if (n < 0 && errno == EINTR) continue;
        m_lastError = n < 0 ? errno : EMSGSIZE;
        return false;
    }
}

// A datagram longer than capacity is cut to capacity (callers use a 64 KiB buffer, the largest
// datagram). ICMP reports of earlier sends are skipped, so they neither end the drain early
// nor count as a socket failure.
ReceiveResult UdpSocket::ReceiveFrom(void* buffer, size_t capacity, size_t& size, SocketAddress& from) {
    size = 0;
    if (m_fd < 0) return ReceiveResult::Error;
    for (int skips = 0;;) {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        const ssize_t n = recvfrom(m_fd, buffer, capacity, 0, reinterpret_cast<sockaddr*>(&address), &length);
        if (n >= 0) {
            size = size_t(n);
            from.ip = ntohl(address.sin_addr.s_addr);
            from.port = ntohs(address.sin_port);
            return ReceiveResult::Datagram;
        }
        m_lastError = errno;
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return ReceiveResult::WouldBlock;
        if (!IsIcmpReport(errno)) return ReceiveResult::Error;
        if (++skips >= kIcmpErrorSkips) return ReceiveResult::WouldBlock;
    }
}

bool UdpSocket::WaitReadable(int timeoutMs) {
    if (m_fd < 0) return false;
    pollfd p{m_fd, POLLIN, 0};
    return poll(&p, 1, timeoutMs) > 0 && (p.revents & POLLIN) != 0;
}

std::string HostName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return "";
    return name;
}

// Interface order, loopback included; the caller picks what to show. No name lookup, so no
// DNS stall.
std::vector<std::string> HostAddresses() {
    std::vector<std::string> addresses;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return addresses;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        char text[INET_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr) addresses.emplace_back(text);
    }
    freeifaddrs(list);
    return addresses;
}

} // namespace platform
