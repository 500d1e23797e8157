// record/output.cpp: the recording's own file. O_TMPFILE makes it without a
// name, so nothing can be left behind; linkat gives it its name at the end.
// Where the file system has no O_TMPFILE (some network and FAT file systems)
// a hidden ".NAME.part-XXXXXX" beside it takes its place, removed on every
// end the program sees (it cannot see SIGKILL).
#include "record/output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace record {
namespace {

enum class way {
    none,
    unnamed,   // an O_TMPFILE, linked in at the end
    named,     // a hidden temporary file, renamed at the end
    in_place,  // a FIFO or a character device, written as it is
};

way how = way::none;
int fd = -1;
bool replacing = false;              // a regular file is there already
std::string shown_path;              // as the user gave it, for messages
std::string target;                  // what is written: the path, or what its link names
std::string folder;                  // target's folder, with its slash ("" for the current one)
char fd_name[64] = "";               // /proc/self/fd/N: the muxer's way to the file
char temp_path[PATH_MAX + 64] = "";  // a name the file has only for now (signal handlers read it)

bool refuse(std::string& error, const std::string& why) {
    error = "cannot write " + shown_path + ": " + why;
    return false;
}

bool refuse_errno(std::string& error) { return refuse(error, std::strerror(errno)); }

const char* kind_of(mode_t mode) {
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    return "not a regular file";
}

// A link is written through, as cp does; one that names nothing is refused,
// as cp refuses it, rather than making a file somewhere the user did not say.
bool follow_link(std::string& error) {
    char* real = realpath(shown_path.c_str(), nullptr);
    if (real == nullptr)
        return errno == ENOENT ? refuse(error, "not writing through a dangling symbolic link") : refuse_errno(error);
    target = real;
    std::free(real);
    return true;
}

// ".NAME.part-XXXXXX" beside the target, made or only named.
std::string temp_pattern() {
    const std::size_t slash = target.rfind('/');
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    return folder + "." + base + ".part-XXXXXX";
}

void set_mode(const struct stat* existing) {
    if (existing) {
        fchmod(fd, existing->st_mode & 0777);  // a replaced file keeps its permissions
        return;
    }
    const mode_t mask = umask(0);  // a recording is an ordinary file: 0666 less the umask
    umask(mask);
    fchmod(fd, 0666 & ~mask);
}

bool open_temporary(const struct stat* existing, std::string& error) {
    fd = open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        how = way::unnamed;
    } else if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
        const std::string pattern = temp_pattern();
        if (pattern.size() >= sizeof temp_path) return refuse(error, "the name is too long");
        std::strcpy(temp_path, pattern.c_str());
        fd = mkostemp(temp_path, O_CLOEXEC);
        if (fd < 0) {
            temp_path[0] = '\0';
            return refuse_errno(error);
        }
        how = way::named;
    } else {
        return refuse_errno(error);
    }
    set_mode(existing);
    return true;
}

bool open_in_place(const struct stat& info, bool seekable, std::string& error) {
    if (seekable)
        return refuse(error, std::string("it is ") + kind_of(info.st_mode) +
                                 ", and MP4 needs a regular file (the archival form can be written to it)");
    fd = open(target.c_str(), O_WRONLY | O_CLOEXEC);  // a FIFO waits here for its reader
    if (fd < 0) return refuse_errno(error);
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || (opened.st_mode & S_IFMT) != (info.st_mode & S_IFMT)) {
        close(fd);
        fd = -1;
        return refuse(error, "it changed while it was being opened");
    }
    how = way::in_place;
    return true;
}

// A new name under the folder for the finished file, then the rename over the
// old one: a file without a name cannot take the place of another at once.
bool replace_with_unnamed(std::string& error) {
    std::mt19937 rng(std::random_device{}());
    const std::string pattern = temp_pattern();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = pattern.substr(0, pattern.size() - 6);
        for (int i = 0; i < 6; ++i) name += "abcdefghijklmnopqrstuvwxyz0123456789"[rng() % 36];
        if (name.size() >= sizeof temp_path) return refuse(error, "the name is too long");
        std::strcpy(temp_path, name.c_str());
        if (linkat(AT_FDCWD, fd_name, AT_FDCWD, temp_path, AT_SYMLINK_FOLLOW) == 0) {
            if (std::rename(temp_path, target.c_str()) == 0) {
                temp_path[0] = '\0';
                return true;
            }
            const int why = errno;
            output_abandon();
            errno = why;
            return refuse_errno(error);
        }
        temp_path[0] = '\0';
        if (errno != EEXIST) return refuse_errno(error);
    }
    return refuse(error, "no free temporary name beside it");
}

}  // namespace

bool output_open(const std::string& path, bool seekable, std::string& error) {
    shown_path = target = path;
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode) && !follow_link(error)) return false;
    const std::size_t slash = target.rfind('/');
    folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const bool exists = stat(target.c_str(), &info) == 0;
    if (!exists && errno != ENOENT) return refuse_errno(error);
    if (exists && S_ISDIR(info.st_mode)) return refuse(error, "it is a directory");
    if (exists && (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)) && !open_in_place(info, seekable, error))
        return false;
    if (how == way::none) {
        if (exists && !S_ISREG(info.st_mode))
            return refuse(error, std::string("it is ") + kind_of(info.st_mode) + ", no file to write a recording in");
        // A file the user may not write is not replaced, as cp would not write it.
        if (exists && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return refuse_errno(error);
        replacing = exists;
        if (!open_temporary(exists ? &info : nullptr, error)) return false;
    }
    std::snprintf(fd_name, sizeof fd_name, "/proc/self/fd/%d", fd);
    return true;
}

const char* output_name() { return fd_name; }

bool output_place(std::string& error) {
    bool placed = true;
    switch (how) {
        case way::none: return refuse(error, "nothing was written");
        case way::in_place: break;
        case way::named:
            placed = std::rename(temp_path, target.c_str()) == 0;
            if (placed)
                temp_path[0] = '\0';
            else
                refuse_errno(error);
            break;
        case way::unnamed:
            if (!replacing && linkat(AT_FDCWD, fd_name, AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
            if (!replacing && errno != EEXIST) {
                placed = refuse_errno(error);
                break;
            }
            placed = replace_with_unnamed(error);  // something took the name meanwhile: replaced, as asked
            break;
    }
    output_abandon();
    close(fd);
    fd = -1;
    how = way::none;
    return placed;
}

void output_abandon() {
    if (temp_path[0] != '\0') unlink(temp_path);
}

}  // namespace record
