// SPDX-License-Identifier: MIT
// slow_fuse BACKING MOUNTPOINT [fuse options]: a file system that passes
// every call through to the directory BACKING and makes each open and each
// read wait 1 ms first, as a file server on a network answers them. Its
// calls run on many threads at once, as a server's do. The benchmark of a
// file server (bench/file_server_bench.sh) mounts it, inside its own mount
// namespace.
#define FUSE_USE_VERSION 31
#include <fuse3/fuse.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// Set once in main before fuse_main starts any thread and only read after that, so the handlers
// use it without a lock.
std::string gBacking;

// FUSE hands over paths that begin with "/", so plain joining is enough: "/srv/data" and "/a/b"
// give "/srv/data/a/b".
std::string Backing(const char* path) { return gBacking + path; }

// FUSE wants a failure as a negative errno: -1 with ENOENT becomes -2, while 0 and byte counts
// pass through. errno is read here, so nothing that could change it may run between the system
// call and this one.
int Result(int rc) { return rc < 0 ? -errno : rc; }

void AnswerLate() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

void* Init(fuse_conn_info*, fuse_config* config) {
  // use_ino shows the inode numbers of the backing files instead of ones the library makes up. The
  // timeouts let the kernel reuse names and attributes for a second, so a change made directly in
  // the backing directory may show that much later.
  config->use_ino = 1;
  config->entry_timeout = 1.0;
  config->attr_timeout = 1.0;
  return nullptr;
}

int GetAttr(const char* path, struct stat* st, fuse_file_info* fi) {
  // An open file is asked through its descriptor, which does not depend on the name still being
  // there.
  if (fi != nullptr) return Result(fstat(static_cast<int>(fi->fh), st));
  return Result(lstat(Backing(path).c_str(), st));
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
            fuse_readdir_flags) {
  DIR* d = opendir(Backing(path).c_str());
  if (d == nullptr) return -errno;
  while (const dirent* entry = readdir(d)) {
    struct stat st {};
    st.st_ino = entry->d_ino;
    // d_type holds only the kind of file; DTTOIF moves it to the type bits of a mode, and the
    // permission bits stay 0.
    st.st_mode = static_cast<mode_t>(DTTOIF(entry->d_type));
    // Offset 0 makes the library collect the whole listing in one call, which is why the incoming
    // offset is not used. A nonzero answer means that the buffer takes no more.
    if (fill(buffer, entry->d_name, &st, 0, static_cast<fuse_fill_dir_flags>(0)) != 0) break;
  }
  closedir(d);
  return 0;
}

int Open(const char* path, fuse_file_info* fi) {
  AnswerLate();
  const int fd = open(Backing(path).c_str(), fi->flags & ~O_NOFOLLOW);
  if (fd < 0) return -errno;
  // The descriptor travels in fh to the later calls on this open file, until Release closes it.
  fi->fh = static_cast<std::uint64_t>(fd);
  return 0;
}

int Create(const char* path, mode_t mode, fuse_file_info* fi) {
  const int fd = open(Backing(path).c_str(), fi->flags, mode);
  if (fd < 0) return -errno;
  fi->fh = static_cast<std::uint64_t>(fd);
  return 0;
}

int Read(const char*, char* buffer, size_t size, off_t at, fuse_file_info* fi) {
  AnswerLate();
  // The offset comes with the call, so threads can share a descriptor without disturbing a common
  // file position.
  return Result(static_cast<int>(pread(static_cast<int>(fi->fh), buffer, size, at)));
}

int Write(const char*, const char* bytes, size_t size, off_t at, fuse_file_info* fi) {
  return Result(static_cast<int>(pwrite(static_cast<int>(fi->fh), bytes, size, at)));
}

int Release(const char*, fuse_file_info* fi) { return Result(close(static_cast<int>(fi->fh))); }

int Truncate(const char* path, off_t size, fuse_file_info* fi) {
  if (fi != nullptr) return Result(ftruncate(static_cast<int>(fi->fh), size));
  return Result(truncate(Backing(path).c_str(), size));
}

int MakeDirectory(const char* path, mode_t mode) { return Result(mkdir(Backing(path).c_str(), mode)); }
int Unlink(const char* path) { return Result(unlink(Backing(path).c_str())); }
int RemoveDirectory(const char* path) { return Result(rmdir(Backing(path).c_str())); }
int ChangeMode(const char* path, mode_t mode, fuse_file_info*) {
  return Result(chmod(Backing(path).c_str(), mode));
}
int Stamps(const char* path, const timespec times[2], fuse_file_info*) {
  return Result(utimensat(AT_FDCWD, Backing(path).c_str(), times, AT_SYMLINK_NOFOLLOW));
}
int FileSystem(const char* path, struct statvfs* vfs) {
  return Result(statvfs(Backing(path).c_str(), vfs));
}
int GetXattr(const char* path, const char* name, char* value, size_t size) {
  // On success this is the length of the value, not 0; a size of 0 asks for that length alone.
  return Result(static_cast<int>(lgetxattr(Backing(path).c_str(), name, value, size)));
}
int SetXattr(const char* path, const char* name, const char* value, size_t size, int flags) {
  return Result(lsetxattr(Backing(path).c_str(), name, value, size, flags));
}

}  // namespace

// BACKING takes the place of the program name in what fuse_main gets: "slow_fuse /srv /mnt -f"
// hands over "/srv /mnt -f", and parsing starts at the mount point.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: slow_fuse BACKING MOUNTPOINT [fuse options]\n");
    return 2;
  }
  // The path must be absolute, because fuse_main changes to "/" when it goes to the background.
  char* real = realpath(argv[1], nullptr);
  if (real == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  gBacking = real;
  std::free(real);
  fuse_operations ops{};
  ops.init = Init;
  ops.getattr = GetAttr;
  ops.readdir = ReadDir;
  ops.open = Open;
  ops.create = Create;
  ops.read = Read;
  ops.write = Write;
  ops.release = Release;
  ops.truncate = Truncate;
  ops.mkdir = MakeDirectory;
  ops.unlink = Unlink;
  ops.rmdir = RemoveDirectory;
  ops.chmod = ChangeMode;
  ops.utimens = Stamps;
  ops.statfs = FileSystem;
  ops.getxattr = GetXattr;
  ops.setxattr = SetXattr;
  // The mount point and the options after it go to the library as they are.
  return fuse_main(argc - 1, argv + 1, &ops, nullptr);
}
