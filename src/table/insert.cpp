// Sorted insertion by carry and swap.
//
// The new note walks the table from the front. Wherever it meets an entry
// with a greater key the two change places and the displaced entry walks
// on as the carry. The last carry takes the new last slot, and the work
// entry gets that slot's old content: zeros, since it was never used. On
// equal keys the carry stays behind, so a new note goes after its equals;
// a displaced carry passes its equals too, which is why the pass is not
// stable for runs of equal entries it pushes down.

#include "table/table.h"

namespace jot {

int compare_keys(const Entry& a, const Entry& b)
{
    for (int p = 0; p < KEY_LENGTH; ++p) {
        if (a[p] == b[p])
            continue; // equal bytes fold alike
        uint8_t x = fold(a[p]);
        uint8_t y = fold(b[p]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

void insert_entry(NoteTable& table)
{
    if (table.count >= MAX_NOTES)
        return; // full: the caller leaves the note out before building it
    int count = ++table.count;
    for (int s = 0; s <= count - 2; ++s)
        if (compare_keys(table.slot[s], table.work()) > 0)
            swap_entry(table, s);
    swap_entry(table, count - 1);
}

void swap_entry(NoteTable& table, int slot)
{
    Entry& held = table.slot[slot];
    Entry& work = table.work();
    if (&held == &work)
        return; // a 51st note stays in the slot it was built in
    Entry carry;
    __builtin_memcpy(carry, held, ENTRY_SIZE);
    __builtin_memcpy(held, work, ENTRY_SIZE);
    __builtin_memcpy(work, carry, ENTRY_SIZE);
}

} // namespace jot
