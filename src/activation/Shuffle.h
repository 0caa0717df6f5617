#pragma once

#include <QtGlobal>

#include <vector>

// The seed of the export order: the current time in whole seconds, so two enables within
// the same second draw the same order.
quint32 ShuffleSeed();

// A random order of the indexes 0 to count-1. Every draw ranges over all indexes and is
// drawn again while it names one already taken. The set of remaining indexes has no upper
// bound, and the expected number of draws grows as count * ln(count).
std::vector<int> DrawOrder(int count, quint32 seed);
