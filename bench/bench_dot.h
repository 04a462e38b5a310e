// The plain dot product the baselines use: eight running sums, so that the compiler can
// keep them in vector registers without reordering a single sum.
#pragma once

namespace bench {

inline float dot(const float *a, const float *b, int n)
{
    float sums[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    int i = 0;
    for (; i + 8 <= n; i += 8)
        for (int k = 0; k < 8; ++k)
            sums[k] += a[i + k] * b[i + k];
    float total = ((sums[0] + sums[1]) + (sums[2] + sums[3])) + ((sums[4] + sums[5]) + (sums[6] + sums[7]));
    for (; i < n; ++i)
        total += a[i] * b[i];
    return total;
}

} // namespace bench
