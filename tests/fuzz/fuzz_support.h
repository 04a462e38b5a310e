#pragma once

// What the fuzz targets share: the one application object a reader needs, and a read whose
// refusal (an exception) is the expected answer to a broken input.

#include <exception>

namespace fuzz {

// The process's application object (QCoreApplication or QGuiApplication), made on first use.
template <typename App>
App &application()
{
    static int argc = 1;
    static char name[] = "fuzz_target";
    static char *argv[] = {name, nullptr};
    static App app(argc, argv);
    return app;
}

// Runs a read; a refusal is an answer, not a finding.
template <typename Read>
void quietly(Read read)
{
    try {
        read();
    } catch (const std::exception &) {
    }
}

} // namespace fuzz
