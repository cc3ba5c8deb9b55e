/*
 * Outside Windows the call runs directly and always reports success.
 */
#include "core/GuardedCall.h"

#ifndef _WIN32
bool GuardedCall(void (*call)(void*), void* arg, SGuardedFault*) {
    call(arg);
    return true;
}
#endif
