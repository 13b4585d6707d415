// Outputs on POSIX: an existing file keeps its permission bits, and its owner and group where
// the user may give them; a symbolic link keeps naming its file, which receives the result;
// a character device or FIFO is written into, as cp and shell redirections do. Nothing else
// that is not a regular file (a socket, a block device) is ever written or replaced, and a
// file the user may not write is refused as the system refuses it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "output_staging.h"
#include "path_parts.h"
#include "standard_streams.h"

namespace fcnv {

namespace {

constexpr mode_t kPermissionBits = S_IRWXU | S_IRWXG | S_IRWXO;
constexpr std::size_t kCopyBlock = 1 << 16;

std::string SystemReason() { return std::strerror(errno); }

// A file descriptor closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }
    // Closes now, for the error a late write may only report here.
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return close(fd) == 0;
    }

private:
    int fd_;
};

// Every byte of the file open as `in` written to `out`. Empty, or the system's reason.
std::string CopyBytes(int in, int out) {
    char block[kCopyBlock];
    for (;;) {
        const ssize_t got = read(in, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return SystemReason();
        if (got == 0) return std::string();
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = write(out, block + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) return SystemReason();
            done += put;
        }
    }
}

// The permission bits of a file that replaces `old`: the same, except that the group's
// when the old group could not be given (it must not reach a group that did not have it).
// Set-user-ID and set-group-ID bits are not carried over, as a write clears them.
mode_t KeptMode(const struct stat& old, bool groupKept) {
    mode_t mode = old.st_mode & kPermissionBits;
    if (!groupKept) mode &= ~(S_IRWXG & ~((mode & S_IRWXO) << 3));
    return mode;
}

// Gives the new file (open as fd) the old one's owner and group where the user may, then
// its permissions. Empty, or the system's reason.
std::string KeepOwnerAndMode(int fd, const struct stat& old) {
    const bool groupKept =
        fchown(fd, old.st_uid, old.st_gid) == 0 || fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0;
    if (fchmod(fd, KeptMode(old, groupKept)) != 0) return SystemReason();
    return std::string();
}

// Replaces the regular file `place` (the file a link names) by a copy of the staged file
// made beside it, so that the link's file changes at once and only when the copy is whole.
std::string ReplaceThroughLink(const std::string& staged, const std::string& place, const struct stat& old) {
    std::string copy = FolderOf(place) + "/.fcnv-XXXXXX";
    Descriptor out(mkostemp(copy.data(), O_CLOEXEC));
    if (out.Get() < 0) return "cannot write beside " + place + ": " + SystemReason();
    Descriptor in(open(staged.c_str(), O_RDONLY | O_CLOEXEC));
    std::string problem = in.Get() < 0 ? SystemReason() : CopyBytes(in.Get(), out.Get());
    if (problem.empty()) problem = KeepOwnerAndMode(out.Get(), old);
    if (problem.empty() && !out.Close()) problem = SystemReason();
    if (problem.empty() && rename(copy.c_str(), place.c_str()) != 0) problem = SystemReason();
    if (!problem.empty()) unlink(copy.c_str());
    return problem;
}

// What an existing output is, followed through links: empty when it can take a result,
// else why not.
std::string RefusalOf(const std::string& output, const struct stat& target) {
    if (S_ISCHR(target.st_mode) || S_ISFIFO(target.st_mode) || S_ISREG(target.st_mode))
        return faccessat(AT_FDCWD, output.c_str(), W_OK, AT_EACCESS) == 0 ? std::string() : SystemReason();
    if (S_ISDIR(target.st_mode)) return "is a folder";
    if (S_ISSOCK(target.st_mode)) return "is a socket; fcnv writes files, character devices and FIFOs";
    return "is a block device; fcnv writes files, character devices and FIFOs";
}

}  // namespace

std::string OutputRefusal(const std::string& output) {
    struct stat target {};
    if (stat(output.c_str(), &target) == 0) return RefusalOf(output, target);
    if (errno != ENOENT) return SystemReason();
    struct stat link {};
    // A link to nothing is not followed, as cp does not: the file it would make is elsewhere.
    if (lstat(output.c_str(), &link) == 0) return "is a symbolic link to a file that does not exist";
    return std::string();
}

std::string StagingParentFor(const std::string& output) {
    if (!IsStreamOutput(output)) return std::string();
    // The folder the run guard and the library use too.
    const char* base = std::getenv("TMPDIR");
    return base != nullptr && base[0] == '/' ? base : "/tmp";
}

std::string PlaceOutput(const std::string& staged, const std::string& output) {
    const std::string refusal = OutputRefusal(output);
    if (!refusal.empty()) return refusal;
    struct stat link {};
    struct stat target {};
    if (lstat(output.c_str(), &link) != 0) {
        if (errno != ENOENT) return SystemReason();
        if (rename(staged.c_str(), output.c_str()) != 0)
            return "cannot move the result into place: " + SystemReason();
        return std::string();
    }
    if (stat(output.c_str(), &target) != 0) return SystemReason();
    if (!S_ISREG(target.st_mode)) return WriteIntoStream(staged, output);
    if (S_ISLNK(link.st_mode)) {
        char* resolved = realpath(output.c_str(), nullptr);
        if (resolved == nullptr) return SystemReason();
        const std::string place = resolved;
        std::free(resolved);
        return ReplaceThroughLink(staged, place, target);
    }
    Descriptor in(open(staged.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.Get() < 0) return SystemReason();
    const std::string problem = KeepOwnerAndMode(in.Get(), target);
    if (!problem.empty()) return problem;
    if (rename(staged.c_str(), output.c_str()) != 0)
        return "cannot move the result into place: " + SystemReason();
    return std::string();
}

}  // namespace fcnv
