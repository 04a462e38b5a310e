#pragma once

#include <QByteArray>
#include <QRandomGenerator>
#include <QtGlobal>

#include <cstdio>

// The random kill points of a kill test come from one generator whose seed is printed, so a
// failing run can be replayed: KV_KILL_SEED=<seed> runs the same points again (as far as
// the machine's speed lets the same delays land at the same places).
namespace kill_seed {

inline quint32 seed()
{
    bool given = false;
    const quint32 fromEnvironment = qEnvironmentVariable("KV_KILL_SEED").toUInt(&given);
    const quint32 chosen = given ? fromEnvironment : QRandomGenerator::global()->generate();
    std::fprintf(stderr, "KILL SEED: %u (replay with KV_KILL_SEED=%u)\n", chosen, chosen);
    return chosen;
}

} // namespace kill_seed
