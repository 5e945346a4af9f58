#pragma once

// Takes CAP_NET_RAW out of the calling thread's effective capabilities while it lives (threads
// started meanwhile inherit that), and puts it back after: so a test or benchmark running as
// root sees the program as a user without the capability would.  The ping socket (which the
// test LAN's scanner allows for every group) still works.

#include <cstring>
#include <linux/capability.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

class TWithoutNetRaw
{
public:
    TWithoutNetRaw()
    {
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_header.pid = 0;
        if (syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct dropped[2];
        std::memcpy(dropped, m_saved, sizeof dropped);
        dropped[CAP_TO_INDEX(CAP_NET_RAW)].effective &= ~CAP_TO_MASK(CAP_NET_RAW);
        m_dropped = syscall(SYS_capset, &m_header, dropped) == 0;
    }
    ~TWithoutNetRaw()
    {
        if (m_dropped)
            syscall(SYS_capset, &m_header, m_saved);
    }
    TWithoutNetRaw(const TWithoutNetRaw &) = delete;
    TWithoutNetRaw &operator=(const TWithoutNetRaw &) = delete;

    // Whether the capability is gone: a raw socket can no longer be opened.
    bool IsDropped() const
    {
        if (!m_dropped)
            return false;
        const int fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, 1 /* ICMP */);
        if (fd >= 0)
            close(fd);
        return fd < 0;
    }

private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
    bool m_dropped = false;
};
