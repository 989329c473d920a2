// The library's one way to pause, replaceable by tests so that waits and
// retries do not cost real seconds.
#pragma once

namespace wendlwatch {

void SleepMilliseconds(unsigned milliseconds);

using SleepFunction = void (*)(unsigned milliseconds);
// Null restores the real sleep.
void SetSleepForTesting(SleepFunction sleep);

}  // namespace wendlwatch
