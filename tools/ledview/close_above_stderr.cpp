#include "close_above_stderr.h"

#include <unistd.h>

void close_above_stderr_except(int keep)
{
    if (keep > 3)
        close_range(3, keep - 1, 0);
    close_range(keep < 3 ? 3 : keep + 1, ~0U, 0);
}
