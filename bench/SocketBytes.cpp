/*
 * Reads the socket's TCP_INFO from the kernel and returns its received-byte count, or -1.
 */
#include "bench/SocketBytes.h"

#include <cstddef>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

long long socketBytesReceived(int fd)
{
    tcp_info info{};
    socklen_t size = sizeof info;
    // The kernel may return a shorter tcp_info that ends before this field; size tells how much
    // was filled.
    if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 ||
        size < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
        return -1;
    return static_cast<long long>(info.tcpi_bytes_received);
}
