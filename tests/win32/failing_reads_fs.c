/* A file system whose reads fail, for unreadable_input.sh: a FUSE file
 * system of three read-only files of the same size, each of lines
 * "FREQ v1.\r\n":
 *   after.sps    reads fail (EIO) past its first 4096 bytes, but for its
 *                last 4096 bytes
 *   at-once.sps  every read fails (EIO)
 *   short.sps    reads give nothing past its first 4096 bytes, fewer bytes
 *                than its size
 * Built and mounted by the test: failing_reads_fs MOUNTPOINT -f. */
#define FUSE_USE_VERSION 31
#include <errno.h>
#include <fuse.h>
#include <string.h>
#include <sys/stat.h>

enum { fileSize = 64 * 1024, goodBytes = 4096 };
static const char line[] = "FREQ v1.\r\n";

static int kindOf(const char *path) {
  if (strcmp(path, "/after.sps") == 0) return 1;
  if (strcmp(path, "/at-once.sps") == 0) return 2;
  if (strcmp(path, "/short.sps") == 0) return 3;
  return 0;
}

static int getAttributes(const char *path, struct stat *st, struct fuse_file_info *fi) {
  (void)fi;
  memset(st, 0, sizeof *st);
  if (strcmp(path, "/") == 0) {
    st->st_mode = S_IFDIR | 0555;
    st->st_nlink = 2;
    return 0;
  }
  if (kindOf(path) == 0) return -ENOENT;
  st->st_mode = S_IFREG | 0444;
  st->st_nlink = 1;
  st->st_size = fileSize;
  return 0;
}

static int readBytes(const char *path, char *buffer, size_t count, off_t at,
                     struct fuse_file_info *fi) {
  (void)fi;
  const int kind = kindOf(path);
  if (kind == 0) return -ENOENT;
  if (kind == 2) return -EIO;
  if (at + (off_t)count > goodBytes) {
    if (kind == 1 && !(at >= fileSize - goodBytes)) return -EIO;
    if (kind == 3) count = at >= goodBytes ? 0 : (size_t)(goodBytes - at);
  }
  if (at >= fileSize) return 0;
  if (at + (off_t)count > fileSize) count = (size_t)(fileSize - at);
  for (size_t i = 0; i < count; ++i) buffer[i] = line[(at + (off_t)i) % (sizeof line - 1)];
  return (int)count;
}

static int readFolder(const char *path, void *buffer, fuse_fill_dir_t fill, off_t at,
                      struct fuse_file_info *fi, enum fuse_readdir_flags flags) {
  (void)at;
  (void)fi;
  (void)flags;
  if (strcmp(path, "/") != 0) return -ENOENT;
  const char *names[] = {".", "..", "after.sps", "at-once.sps", "short.sps"};
  for (size_t i = 0; i < sizeof names / sizeof *names; ++i) fill(buffer, names[i], NULL, 0, 0);
  return 0;
}

static const struct fuse_operations operations = {
    .getattr = getAttributes,
    .read = readBytes,
    .readdir = readFolder,
};

int main(int argc, char *argv[]) { return fuse_main(argc, argv, &operations, NULL); }
