// Loaded into the GNOME Shell the tests run (LD_PRELOAD), so that the shell believes it
// runs as a unit of the user's service manager. Only then does it ask that manager (a
// stand-in on the test's bus) whether the input method service exists, rather than fork
// ibus-daemon itself: that child runs script code between fork and exec, and now and then
// it waits there for good on a lock another thread of the shell held, with the shell
// waiting for it. Other processes' units are looked up as usual.
#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern "C" __attribute__((visibility("default"))) int sd_pid_get_user_unit(pid_t pid, char **unit) {
    if (pid == 0 || pid == getpid()) {
        *unit = strdup("pictora-test-shell.service");
        return *unit ? 0 : -ENOMEM;
    }
    using Lookup = int (*)(pid_t, char **);
    static const Lookup real = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "sd_pid_get_user_unit"));
    return real ? real(pid, unit) : -ENODATA;
}
