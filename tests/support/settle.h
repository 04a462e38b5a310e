#pragma once

// Waits until the background work has finished and delivers the results it queued to this
// thread, so a test reads a state after its loads have landed.
void settle();
