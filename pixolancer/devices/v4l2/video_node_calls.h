// The system calls the V4L2 code makes on video nodes, behind one narrow
// interface so that tests can replay a camera's answers.
#pragma once

#include <cstddef>
#include <poll.h>
#include <string>
#include <sys/types.h>
#include <vector>

namespace pixolancer {

// Each call answers like the system call it is named after: -1 (or
// MAP_FAILED) with errno set on failure.
class VideoNodeCalls {
public:
    virtual ~VideoNodeCalls() = default;

    // The /dev/video* nodes present, in the order of their numbers.
    virtual std::vector<std::string> nodePaths() = 0;
    virtual int open(const std::string& path, int flags) = 0;
    virtual int close(int fd) = 0;
    virtual int ioctl(int fd, unsigned long request, void* arg) = 0;
    // A shared read/write mapping of a driver buffer.
    virtual void* mmap(std::size_t length, int fd, off_t offset) = 0;
    virtual int munmap(void* address, std::size_t length) = 0;
    virtual int poll(pollfd* fds, nfds_t count, int timeoutMs) = 0;
};

// The calls on the real devices of this machine.
VideoNodeCalls& systemVideoNodeCalls();

// ioctl, asked again when a signal interrupted it.
int retryIoctl(VideoNodeCalls& calls, int fd, unsigned long request, void* arg);

} // namespace pixolancer
