#include "close_above_stderr.h"

#include <climits>
#include <unistd.h>

void close_above_stderr_except(std::initializer_list<int> keep)
{
    // From 3 up, close the run of numbers below the next kept one, then
    // step past it; after the last kept one, close the rest.
    int from = 3;
    for (;;) {
        int next = INT_MAX;
        for (int fd : keep)
            if (fd >= from && fd < next)
                next = fd;
        if (next == INT_MAX) {
            close_range(static_cast<unsigned>(from), ~0U, 0);
            return;
        }
        if (next > from)
            close_range(static_cast<unsigned>(from), static_cast<unsigned>(next - 1), 0);
        from = next + 1;
    }
}
