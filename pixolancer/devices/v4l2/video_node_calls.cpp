/*
 * Carries out the video node calls on the real system and adds two things to them: a node list in
 * numeric order and a retry for interrupted ioctls. Apart from nodePaths(), the methods pass
 * straight through to the system, so errno is left for the caller to read.
 */
#include "video_node_calls.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <filesystem>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace pixolancer {

namespace {

// The number in "videoN", or -1 for any other name.
int videoNodeNumber(const std::string& name) {
    constexpr std::string_view prefix = "video";
    // The bare word "video" is refused here too, as no digits follow it.
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
        return -1;
    int number = -1;
    const char* end = name.data() + name.size();
    auto [last, error] = std::from_chars(name.data() + prefix.size(), end, number);
    // The whole rest of the name must be a number: "video12" gives 12, while "video1a" stops
    // before its end and gives -1.
    return error == std::errc() && last == end ? number : -1;
}

class SystemVideoNodeCalls final : public VideoNodeCalls {
public:
    std::vector<std::string> nodePaths() override {
        std::vector<std::pair<int, std::string>> found;
        std::error_code error;
        // With the error code, a /dev that cannot be opened gives an empty list instead of an
        // exception.
        for (const auto& entry : std::filesystem::directory_iterator("/dev", error)) {
            const int number = videoNodeNumber(entry.path().filename().string());
            if (number >= 0)
                found.emplace_back(number, entry.path().string());
        }
        // Sorted by number, not by text, so video2 comes before video10.
        std::sort(found.begin(), found.end());
        std::vector<std::string> paths;
        for (auto& [number, path] : found)
            paths.push_back(std::move(path));
        return paths;
    }
    int open(const std::string& path, int flags) override {
        // O_CLOEXEC keeps the descriptor from leaking into programs this process starts.
        return ::open(path.c_str(), flags | O_CLOEXEC);
    }
    int close(int fd) override { return ::close(fd); }
    int ioctl(int fd, unsigned long request, void* arg) override {
        return ::ioctl(fd, request, arg);
    }
    void* mmap(std::size_t length, int fd, off_t offset) override {
        return ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset);
    }
    int munmap(void* address, std::size_t length) override { return ::munmap(address, length); }
    int poll(pollfd* fds, nfds_t count, int timeoutMs) override {
        return ::poll(fds, count, timeoutMs);
    }
};

} // namespace

VideoNodeCalls& systemVideoNodeCalls() {
    // Built on first use and kept until the program exits, so cameras can hold a reference to it.
    static SystemVideoNodeCalls calls;
    return calls;
}

int retryIoctl(VideoNodeCalls& calls, int fd, unsigned long request, void* arg) {
    int result;
    do {
        // errno means something only after a -1, hence the order of the two tests.
        result = calls.ioctl(fd, request, arg);
    } while (result == -1 && errno == EINTR);
    return result;
}

} // namespace pixolancer
