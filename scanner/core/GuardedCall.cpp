#include "core/GuardedCall.h"

#ifndef _WIN32
bool GuardedCall(void (*call)(void*), void* arg) {
    call(arg);
    return true;
}
#endif
