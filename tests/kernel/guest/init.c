// The first process of the test guest (tests/kernel/guest/run), from its initramfs: loads the
// modules the root needs (virtio PCI, 9p, overlay; /modules/*.ko, in the order of their names),
// makes the root (the host's root over 9p, read-only, under a tmpfs overlay), mounts the run's
// own folder (9p tag "harness") at /run/guest, and runs /run/guest/start there. When that ends,
// its status goes into /run/guest/status and the guest powers off. Built static by the runner.
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/reboot.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#define NINEP "trans=virtio,version=9p2000.L,msize=512000"

// Anything wrong before the test runs ends the guest: the runner finds no status and says so,
// with the console, where this line is.
static void die(const char *format, ...) {
  va_list args;
  va_start(args, format);
  fputs("guest init: ", stderr);
  vfprintf(stderr, format, args);
  fprintf(stderr, ": %s\n", strerror(errno));
  va_end(args);
  sync();
  reboot(RB_POWER_OFF);
  _exit(1);
}

static void mountOrDie(const char *source, const char *target, const char *type,
                       unsigned long flags, const char *options) {
  mkdir(target, 0755);
  if (mount(source, target, type, flags, options) != 0) die("mount %s on %s", type, target);
}

static void openConsole(void) {
  int fd = open("/dev/console", O_RDWR);
  if (fd < 0) return;
  dup2(fd, 0);
  dup2(fd, 1);
  dup2(fd, 2);
  if (fd > 2) close(fd);
}

static int byName(const struct dirent **a, const struct dirent **b) {
  return strcmp((*a)->d_name, (*b)->d_name);
}

static void loadModules(void) {
  struct dirent **entries;
  int count = scandir("/modules", &entries, NULL, byName);
  if (count < 0) die("reading /modules");
  for (int i = 0; i < count; ++i) {
    char path[512];
    snprintf(path, sizeof path, "/modules/%s", entries[i]->d_name);
    free(entries[i]);
    if (!strstr(path, ".ko")) continue;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) die("opening %s", path);
    if (syscall(SYS_finit_module, fd, "", 0) != 0 && errno != EEXIST) die("loading %s", path);
    close(fd);
  }
  free(entries);
}

// The host's root, read-only, with a tmpfs above it: the guest may write anywhere, the host
// sees none of it.
static void makeRoot(void) {
  mountOrDie("root", "/lower", "9p", MS_RDONLY, NINEP ",cache=loose");
  mountOrDie("tmpfs", "/upper", "tmpfs", 0, "mode=0755");
  mkdir("/upper/data", 0755);
  mkdir("/upper/work", 0755);
  mountOrDie("overlay", "/newroot", "overlay", 0,
             "lowerdir=/lower,upperdir=/upper/data,workdir=/upper/work");
  // The host's own /proc, /run, /tmp... show through the lower layer: fresh ones hide them.
  mountOrDie("proc", "/newroot/proc", "proc", 0, NULL);
  mountOrDie("sysfs", "/newroot/sys", "sysfs", 0, NULL);
  mountOrDie("devtmpfs", "/newroot/dev", "devtmpfs", 0, NULL);
  // What systemd adds to a fresh /dev: bash's process substitution opens /dev/fd/N.
  symlink("/proc/self/fd", "/newroot/dev/fd");
  symlink("/proc/self/fd/0", "/newroot/dev/stdin");
  symlink("/proc/self/fd/1", "/newroot/dev/stdout");
  symlink("/proc/self/fd/2", "/newroot/dev/stderr");
  mountOrDie("devpts", "/newroot/dev/pts", "devpts", 0, "gid=5,mode=620,ptmxmode=666");
  mountOrDie("tmpfs", "/newroot/dev/shm", "tmpfs", 0, "mode=1777");
  mountOrDie("tmpfs", "/newroot/run", "tmpfs", 0, "mode=0755");
  mountOrDie("tmpfs", "/newroot/tmp", "tmpfs", 0, "mode=1777");
  mountOrDie("harness", "/newroot/run/guest", "9p", 0, NINEP ",cache=none");
}

static void enterRoot(void) {
  if (chdir("/newroot") != 0) die("chdir /newroot");
  if (mount(".", "/", NULL, MS_MOVE, NULL) != 0) die("moving the root");
  if (chroot(".") != 0) die("chroot");
  if (chdir("/") != 0) die("chdir /");
}

// Runs /run/guest/start and returns its status as a shell gives it (128 + signal when killed),
// reaping every orphan on the way, as the first process must.
static int runStart(void) {
  pid_t child = fork();
  if (child < 0) die("fork");
  if (child == 0) {
    setsid();
    execl("/run/guest/start", "start", (char *)NULL);
    die("running /run/guest/start");
  }
  for (;;) {
    int status;
    pid_t pid = wait(&status);
    if (pid < 0 && errno == EINTR) continue;
    if (pid < 0) return 255;
    if (pid != child) continue;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
}

static void writeStatus(int status) {
  FILE *file = fopen("/run/guest/status", "w");
  if (!file) die("writing the status");
  fprintf(file, "%d\n", status);
  fclose(file);
}

int main(void) {
  mountOrDie("devtmpfs", "/dev", "devtmpfs", 0, NULL);
  openConsole();
  loadModules();
  makeRoot();
  enterRoot();
  int status = runStart();
  // What the test left running goes before the status, so that nothing writes after it.
  kill(-1, SIGKILL);
  while (wait(NULL) > 0 || errno == EINTR) {
  }
  writeStatus(status);
  sync();
  reboot(RB_POWER_OFF);
  return 0;
}
