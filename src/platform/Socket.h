#pragma once
// One non-blocking UDP socket with send and receive by address.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct SocketAddress {
    uint32_t ip = 0;     // host byte order; 127.0.0.1 is 0x7F000001
    uint16_t port = 0;   // host byte order
    bool operator==(const SocketAddress&) const = default;
    uint64_t Key() const { return (uint64_t(ip) << 16) | port; }
};
std::string AddressText(const SocketAddress& a); // "a.b.c.d:port"

enum class ReceiveResult { Datagram, WouldBlock, Error };

class UdpSocket {
public:
    UdpSocket() = default;
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // Opens and binds a non-blocking, close-on-exec socket; port 0 picks a free one.
    // bindIp 0 binds every address. Raises the kernel buffers to bufferBytes.
    bool Open(uint16_t port, uint32_t bindIp = 0, int bufferBytes = 4 << 20);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    uint16_t LocalPort() const;
    int LastError() const { return m_lastError; }

    // Sends one datagram; false when the kernel refused it (would block, or an error).
    bool SendTo(const SocketAddress& to, const void* data, size_t size);
    // Receives one datagram into buffer; size gets its length (0 is a valid empty datagram).
    ReceiveResult ReceiveFrom(void* buffer, size_t capacity, size_t& size, SocketAddress& from);
    // Waits until a datagram may be read or the time-out passes; false on time-out.
    bool WaitReadable(int timeoutMs);

private:
    int m_fd = -1;
    int m_lastError = 0;
};

// The host's name and IPv4 addresses, for the console banner.
std::string HostName();
std::vector<std::string> HostAddresses();

} // namespace platform
