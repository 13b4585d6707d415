// A POSIX descriptor with one owner, closed when the owner goes (also when an exception
// passes through), unless it was handed on with Release().
#pragma once

#include <unistd.h>

namespace winapi {

class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : m_fd(fd) {}
    ~UniqueFd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return m_fd; }
    // Gives the descriptor to a new owner; this one closes nothing.
    int Release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

}  // namespace winapi
