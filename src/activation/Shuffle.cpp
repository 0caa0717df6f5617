/*
 * Gives the export order of the list: a Mersenne Twister seeded with a value picks indexes until
 * each one from 0 to count-1 has been taken once.
 */
#include "activation/Shuffle.h"

#include <ctime>
#include <random>

quint32 ShuffleSeed() {
    return quint32(std::time(nullptr));
}

std::vector<int> DrawOrder(int count, quint32 seed) {
    std::vector<int> order;
    // Zero or a negative count gives an empty order.
    if (count <= 0)
        return order;
    order.reserve(size_t(count));
    std::mt19937 generator(seed);
    std::vector<bool> remaining(size_t(count), true);
    for (int k = 0; k < count; ++k) {
        int r;
        do
            r = int(generator() % quint32(count));
        while (!remaining[size_t(r)]);
        order.push_back(r);
        remaining[size_t(r)] = false;
    }
    return order;
}
