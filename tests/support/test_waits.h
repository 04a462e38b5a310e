#pragma once

#include <QtGlobal>

// How long a test waits for work that finishes on its own (a worker's result, a queued
// click): long enough for a busy machine, scaled like the suite's time-outs for the slower
// builds (KV_TEST_TIMEOUT_SCALE), and well under the test's own time-out.
namespace test_waits {

inline int limitMs(int base = 20000)
{
    bool ok = false;
    const int scale = qEnvironmentVariableIntValue("KV_TEST_TIMEOUT_SCALE", &ok);
    return base * (ok && scale > 1 ? scale : 1);
}

} // namespace test_waits
