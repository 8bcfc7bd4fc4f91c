// Built into the test programs of a ThreadSanitizer build only (tests/CMakeLists.txt).
//
// QProcess starts its children with clone(CLONE_VM | CLONE_VFORK): until it execs, the child
// runs in the parent's memory and on the parent thread's sanitizer state. ThreadSanitizer's
// clone interceptor then runs its after-fork set-up for the child on that shared state, which
// leaves the parent thread ignoring every lock and wait from then on, so each later hand-over
// on that thread shows up as a race (Qt avoids vfork in sanitized builds of its own, but the
// system's Qt isn't one). Here such a clone gets a memory of its own: a fork that still holds
// the parent until the child has exec'd, which is all the child needs.
#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

#include <cstdarg>

extern "C" int clone(int (*function)(void*), void* stack, int flags, void* argument, ...)
{
    va_list rest;
    va_start(rest, argument);
    auto* parentTid = va_arg(rest, pid_t*);
    void* tls = va_arg(rest, void*);
    auto* childTid = va_arg(rest, pid_t*);
    va_end(rest);
    using Clone = int (*)(int (*)(void*), void*, int, void*, ...);
    // The sanitizer's own interceptor, which calls the C library's.
    static const auto next = reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone"));
    if ((flags & CLONE_VM) && (flags & CLONE_VFORK) && !(flags & CLONE_THREAD))
        flags &= ~CLONE_VM;
    return next(function, stack, flags, argument, parentTid, tls, childTid);
}
