// The note table kept in sorted order as notes arrive.

#pragma once

#include "run/jotprint.h"

namespace jot {

// Compare two entries by their folded sort keys: below 0, 0 or above 0.
int compare_keys(const Entry& a, const Entry& b);

// Insert the work entry into the table in key order and count it.
void insert_entry(NoteTable& table);

} // namespace jot
