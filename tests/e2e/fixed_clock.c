/* Preloaded into a program so that its clock reads one fixed moment: 2023-11-14 22:13:20 UTC. */
#include <time.h>

time_t time(time_t* out) {
    const time_t now = 1700000000;
    if (out) *out = now;
    return now;
}
