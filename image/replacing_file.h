// Writing a file through a temporary file beside it: the target is replaced only by a complete,
// flushed write, so a failed save leaves the previous file whole.
#pragma once

#include <string>

class ReplacingFile {
 public:
  ReplacingFile() = default;
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  ~ReplacingFile() { Discard(); }

  // Creates the temporary file; the descriptor, or -1.
  int Open(const std::string& path);
  int descriptor() const { return fd_; }
  const std::string& temporary() const { return temporary_; }
  // Forgets the descriptor when someone else (libtiff) closes it.
  void ReleaseDescriptor() { fd_ = -1; }
  // Flushes to disk and renames over the target; false (and the temporary removed) on failure.
  bool Commit();
  // Removes the temporary file.
  void Discard();

 private:
  std::string path_;
  std::string temporary_;
  int fd_ = -1;
};
