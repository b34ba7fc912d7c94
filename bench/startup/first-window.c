/* Starts a program and reports how long it took to map its first window on the X server,
 * and optionally its peak resident memory after it has run for a while; then closes it. */
#define _POSIX_C_SOURCE 200809L
#include <xcb/xcb.h>

#include <math.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void)
{
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static void sleep_ms(double ms)
{
  struct timespec t = {.tv_sec = (time_t)(ms / 1e3), .tv_nsec = (long)(fmod(ms, 1e3) * 1e6)};
  nanosleep(&t, NULL);
}

static xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
  xcb_intern_atom_reply_t *r =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, (uint16_t)strlen(name), name), NULL);
  xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
  free(r);
  return a;
}

/* The _NET_WM_PID of a window; 0 when it has none. */
static pid_t window_pid(xcb_connection_t *c, xcb_window_t w, xcb_atom_t net_wm_pid)
{
  xcb_get_property_reply_t *r = xcb_get_property_reply(
      c, xcb_get_property(c, 0, w, net_wm_pid, XCB_ATOM_CARDINAL, 0, 1), NULL);
  pid_t pid = 0;
  if (r && xcb_get_property_value_length(r) == 4)
    pid = (pid_t)*(uint32_t *)xcb_get_property_value(r);
  free(r);
  return pid;
}

/* Waits up to timeout_ms for a top-level window of pid to be mapped; 0 when none was. */
static xcb_window_t wait_for_map(xcb_connection_t *c, pid_t pid, double timeout_ms)
{
  xcb_atom_t net_wm_pid = atom(c, "_NET_WM_PID");
  struct pollfd fd = {.fd = xcb_get_file_descriptor(c), .events = POLLIN};
  double deadline = now_ms() + timeout_ms;
  while (now_ms() < deadline) {
    xcb_generic_event_t *e;
    while ((e = xcb_poll_for_event(c))) {
      xcb_window_t mapped = 0;
      if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY) {
        xcb_map_notify_event_t *m = (xcb_map_notify_event_t *)e;
        if (!m->override_redirect && window_pid(c, m->window, net_wm_pid) == pid)
          mapped = m->window;
      }
      free(e);
      if (mapped)
        return mapped;
    }
    if (waitpid(pid, NULL, WNOHANG) == pid || xcb_connection_has_error(c))
      return 0;
    poll(&fd, 1, 10);
  }
  return 0;
}

static long vm_hwm_kib(pid_t pid)
{
  char path[64], line[256];
  long kib = -1;
  snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
  FILE *f = fopen(path, "r");
  if (!f)
    return -1;
  while (fgets(line, sizeof line, f))
    if (sscanf(line, "VmHWM: %ld kB", &kib) == 1)
      break;
  fclose(f);
  return kib;
}

/* Asks the window to close as a window manager's close button does. */
static void request_close(xcb_connection_t *c, xcb_window_t w)
{
  xcb_client_message_event_t m = {.response_type = XCB_CLIENT_MESSAGE, .format = 32,
                                   .window = w, .type = atom(c, "WM_PROTOCOLS")};
  m.data.data32[0] = atom(c, "WM_DELETE_WINDOW");
  m.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(c, 0, w, XCB_EVENT_MASK_NO_EVENT, (const char *)&m);
  xcb_flush(c);
}

/* The child's exit code, or -1 when it had to be killed or died of a signal. */
static int wait_exit(pid_t pid, double timeout_ms)
{
  double deadline = now_ms() + timeout_ms;
  int status;
  while (now_ms() < deadline) {
    if (waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    sleep_ms(10);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

int main(int argc, char **argv)
{
  double hold_s = 0;
  int first = 1;
  if (argc > 2 && strcmp(argv[1], "--hold") == 0) {
    hold_s = atof(argv[2]);
    first = 3;
  }
  if (first >= argc) {
    fprintf(stderr, "usage: %s [--hold SECONDS] PROGRAM [ARGS...]\n", argv[0]);
    return 2;
  }
  xcb_connection_t *c = xcb_connect(NULL, NULL);
  if (xcb_connection_has_error(c)) {
    fprintf(stderr, "cannot connect to the X server\n");
    return 2;
  }
  xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(c);

  double start = now_ms();
  pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[first], argv + first);
    _exit(127);
  }
  xcb_window_t w = wait_for_map(c, pid, 30000);
  double mapped = now_ms();
  if (!w) {
    fprintf(stderr, "%s mapped no window\n", argv[first]);
    wait_exit(pid, 0);
    return 1;
  }
  if (hold_s > 0)
    sleep_ms(hold_s * 1e3);
  long hwm = vm_hwm_kib(pid);
  request_close(c, w);
  int code = wait_exit(pid, 10000);
  printf("map_ms %.2f\nvm_hwm_kib %ld\nexit %d\n", mapped - start, hwm, code);
  xcb_disconnect(c);
  return code == 0 ? 0 : 1;
}
