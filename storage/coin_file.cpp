#include "storage/coin_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <string_view>

#include "storage/open_retrying.h"

namespace pokoran::storage {

namespace {

// Symbolic links followed before giving up, as the kernel does.
inline constexpr int MaxLinkHops = 40;

// A file descriptor closed on every road out.
class FileHandle {
  public:
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    // Closes now; a write the system deferred may still fail here.
    CoinError Close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 ? CoinError{} : CoinErrorFromErrno(errno);
    }

  private:
    int fd_;
};

CoinError WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return CoinErrorFromErrno(errno);
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

// The directory entry of a rename survives a power cut only once the directory is synced.
CoinError SyncDirectory(const std::filesystem::path& file) {
    const std::filesystem::path directory =
        file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    FileHandle handle(OpenRetrying(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!handle.Valid()) {
        return CoinErrorFromErrno(errno);
    }
    // Some file systems cannot sync a directory at all; nothing more can be done there.
    if (::fsync(handle.Get()) != 0 && errno != EINVAL) {
        return CoinErrorFromErrno(errno);
    }
    return {};
}

enum class Replaced { Yes, No, NotTried };

struct ReplaceResult {
    Replaced Outcome = Replaced::NotTried;
    CoinError Error;
};

// Writes `text` to the temporary file and renames it over `target`. NotTried when the
// temporary file could not be made to look like the target, so a write in place must do.
ReplaceResult ReplaceThroughTemporary(const std::filesystem::path& target, std::string_view text,
                                      const struct stat* existing) {
    const std::filesystem::path temporary = CoinFile::TemporaryPath(target);
    // Whatever an interrupted save left under this name goes; O_EXCL then refuses anything
    // planted in its place between the two calls.
    ::unlink(temporary.c_str());
    // A new file gets the mode an in-place create would: 0666 less the umask, applied by the
    // kernel. A replacement starts private and takes the old file's mode below.
    FileHandle handle(OpenRetrying(temporary.c_str(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                   existing != nullptr ? 0600 : 0666));
    if (!handle.Valid()) {
        return {Replaced::NotTried, CoinErrorFromErrno(errno)};
    }
    auto abandon = [&](Replaced outcome, CoinError error) {
        handle.Close();
        ::unlink(temporary.c_str());
        return ReplaceResult{outcome, error};
    };
    if (existing != nullptr) {
        struct stat made {};
        if (::fstat(handle.Get(), &made) != 0) {
            return abandon(Replaced::NotTried, CoinErrorFromErrno(errno));
        }
        if ((made.st_uid != existing->st_uid || made.st_gid != existing->st_gid) &&
            ::fchown(handle.Get(), existing->st_uid, existing->st_gid) != 0) {
            return abandon(Replaced::NotTried, CoinErrorFromErrno(errno));
        }
        // After fchown, which clears set-id bits.
        if (::fchmod(handle.Get(), existing->st_mode & 07777) != 0) {
            return abandon(Replaced::NotTried, CoinErrorFromErrno(errno));
        }
    }
    if (const CoinError error = WriteAll(handle.Get(), text)) {
        return abandon(Replaced::No, error);
    }
    if (::fsync(handle.Get()) != 0) {
        return abandon(Replaced::No, CoinErrorFromErrno(errno));
    }
    if (const CoinError error = handle.Close()) {
        ::unlink(temporary.c_str());
        return {Replaced::No, error};
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const CoinError error = CoinErrorFromErrno(errno);
        ::unlink(temporary.c_str());
        return {Replaced::NotTried, error};
    }
    return {Replaced::Yes, SyncDirectory(target)};
}

// The same file, overwritten, where a new one cannot be put beside it. The new text goes first
// and the length follows, so a failure part-way leaves no empty file.
CoinError WriteInPlace(const std::filesystem::path& target, std::string_view text) {
    // Non-blocking: a FIFO put there meanwhile must not hang the game.
    FileHandle handle(OpenRetrying(
        target.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
    if (!handle.Valid()) {
        return CoinErrorFromErrno(errno);
    }
    struct stat info {};
    if (::fstat(handle.Get(), &info) != 0) {
        return CoinErrorFromErrno(errno);
    }
    if (!S_ISREG(info.st_mode)) {
        return NotARegularFile;
    }
    if (const CoinError error = WriteAll(handle.Get(), text)) {
        return error;
    }
    if (::ftruncate(handle.Get(), static_cast<off_t>(text.size())) != 0 ||
        ::fsync(handle.Get()) != 0) {
        return CoinErrorFromErrno(errno);
    }
    return handle.Close();
}

}  // namespace

std::string CoinErrorLine(const std::filesystem::path& path, bool writing, const CoinError& error) {
    std::error_code ignored;
    const std::filesystem::path whole = std::filesystem::absolute(path, ignored).lexically_normal();
    return std::string(writing ? "cannot write " : "cannot read ") + whole.filename().string() +
           " in " + whole.parent_path().string() + ": " + CoinErrorReason(error);
}

CoinError FollowLinks(std::filesystem::path& path) {
    for (int hops = 0;; ++hops) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            return errno == ENOENT ? CoinError{} : CoinErrorFromErrno(errno);
        }
        if (!S_ISLNK(info.st_mode)) {
            return {};
        }
        if (hops == MaxLinkHops) {
            return CoinErrorFromErrno(ELOOP);
        }
        std::error_code error;
        const std::filesystem::path target = std::filesystem::read_symlink(path, error);
        if (error) {
            return CoinErrorFromErrno(error.value());
        }
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
}

std::filesystem::path CoinFile::TemporaryPath(const std::filesystem::path& target) {
    std::filesystem::path temporary = target;
    temporary += ".tmp";
    return temporary;
}

CoinReadResult CoinFile::Read() {
    CoinTextReader reader;
    // Non-blocking: opening a FIFO for reading would otherwise wait for a writer for good.
    FileHandle handle(OpenRetrying(path_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!handle.Valid()) {
        CoinReadResult result = reader.Finish();
        result.Error = CoinErrorFromErrno(errno);
        return result;
    }
    struct stat info {};
    if (::fstat(handle.Get(), &info) != 0) {
        CoinReadResult result = reader.Finish();
        result.Error = CoinErrorFromErrno(errno);
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        CoinReadResult result = reader.Finish();
        result.Error = NotARegularFile;
        return result;
    }
    std::array<char, 16384> buffer;
    CoinError error;
    while (!reader.Done()) {
        if (reader.SkippingZeros()) {
            // A sparse file's holes read as zeros, which are skipped anyway: jump over them.
            const off_t at = ::lseek(handle.Get(), 0, SEEK_CUR);
            const off_t data = at < 0 ? at : ::lseek(handle.Get(), at, SEEK_DATA);
            if (data < 0 && errno == ENXIO) {
                break;  // nothing but a hole up to the end
            }
        }
        const ssize_t got = ::read(handle.Get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = CoinErrorFromErrno(errno);
            break;
        }
        if (got == 0) {
            break;
        }
        reader.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    }
    CoinReadResult result = reader.Finish();
    if (error) {
        result.Error = error;
    }
    return result;
}

CoinError CoinFile::Write(std::int32_t coins, std::int32_t setting, std::int32_t mode) {
    const std::string text = FormatCoinText(coins, setting, mode);
    std::filesystem::path target = path_;
    if (const CoinError error = FollowLinks(target)) {
        return error;
    }
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (!exists && errno != ENOENT) {
        return CoinErrorFromErrno(errno);
    }
    if (exists) {
        if (!S_ISREG(existing.st_mode)) {
            return NotARegularFile;
        }
        // A read-only coin file is the player's way of protecting it; renaming over it would
        // bypass that, so refuse as an in-place write would.
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
            return CoinErrorFromErrno(errno);
        }
    }
    // A rename would split a hard link from its other names; only a write in place keeps it.
    if (!exists || existing.st_nlink == 1) {
        const ReplaceResult replaced =
            ReplaceThroughTemporary(target, text, exists ? &existing : nullptr);
        if (replaced.Outcome != Replaced::NotTried) {
            return replaced.Error;
        }
        // A directory that refuses new files still lets an existing file be written.
        if (!exists) {
            return replaced.Error;
        }
    }
    return WriteInPlace(target, text);
}

}  // namespace pokoran::storage
