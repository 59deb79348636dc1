#pragma once

// The bytes a connected TCP socket has received so far, as the kernel counts them (TCP_INFO's
// tcpi_bytes_received): what travelled, compressed or not, framing included. -1 when unknown.
// In a file of its own, as the kernel's header with the field clashes with the C library's.
long long socketBytesReceived(int fd);
