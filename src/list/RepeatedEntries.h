#pragma once

#include "list/PictureList.h"

#include <vector>

// A flag for every entry whose path, compared exactly (letter case included), already
// stands in an entry above it. One pass with a hash set: a million entries stay quick.
std::vector<bool> RepeatedEntryFlags(const std::vector<PictureEntry> &entries);
