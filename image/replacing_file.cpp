#include "image/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

int ReplacingFile::Open(const std::string& path) {
  Discard();
  path_ = path;
  std::vector<char> name(path.begin(), path.end());
  for (char c : std::string(".XXXXXX")) name.push_back(c);
  name.push_back('\0');
  fd_ = mkstemp(name.data());
  if (fd_ < 0) return -1;
  temporary_ = name.data();
  // The new file takes the target's permissions, or the usual ones for a new file.
  struct stat target {};
  mode_t mode;
  if (stat(path.c_str(), &target) == 0) {
    mode = target.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(fd_, mode);
  return fd_;
}

bool ReplacingFile::Commit() {
  if (temporary_.empty()) return false;
  bool ok = true;
  if (fd_ >= 0) {
    ok = fsync(fd_) == 0;
    ok = close(fd_) == 0 && ok;
    fd_ = -1;
  } else {
    // Closed by its writer: reopen to flush what the system still holds.
    const int fd = open(temporary_.c_str(), O_RDONLY);
    ok = fd >= 0 && fsync(fd) == 0;
    if (fd >= 0) close(fd);
  }
  if (ok) ok = std::rename(temporary_.c_str(), path_.c_str()) == 0;
  if (!ok) {
    std::remove(temporary_.c_str());
  }
  temporary_.clear();
  return ok;
}

void ReplacingFile::Discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) std::remove(temporary_.c_str());
  temporary_.clear();
}
