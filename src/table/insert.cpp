// Sorted insertion by carry and swap.
//
// The new note walks the table from the front. Wherever it meets an entry
// with a greater key the two change places and the displaced entry walks
// on as the carry; the last carry takes the new last place. On equal keys
// the carry stays behind, so a new note goes after its equals; a displaced
// carry passes its equals too, which is why the pass is not stable for runs
// of equal entries it pushes down.
//
// The places are slot numbers in the table's order, and only they change
// places: a note stays in the slot it was built in, so that an exchange
// moves one byte, not two 290-byte entries.

#include "table/table.h"

namespace jot {

int compare_keys(const Entry& a, const Entry& b)
{
    // Equal bytes fold alike, so only differing bytes are folded: whole
    // words are compared first, and the first byte that differs is found
    // from their exclusive or (the words are read little-endian, so the
    // lowest set bit lies in the first differing byte).
    int p = 0;
    while (p < KEY_LENGTH) {
        if (p + 8 <= KEY_LENGTH) {
            uint64_t x, y;
            __builtin_memcpy(&x, a + p, sizeof x);
            __builtin_memcpy(&y, b + p, sizeof y);
            if (x == y) {
                p += 8;
                continue;
            }
            p += __builtin_ctzll(x ^ y) / 8;
        } else if (a[p] == b[p]) {
            ++p;
            continue;
        }
        uint8_t x = fold(a[p]);
        uint8_t y = fold(b[p]);
        if (x != y)
            return x < y ? -1 : 1;
        ++p; // the same letter in two cases: look on
    }
    return 0;
}

namespace {

// The first 8 bytes of an entry's key, folded, as a number that orders as
// they do: most keys differ there, so most comparisons are of two numbers,
// and each key is folded once, not at every comparison.
uint64_t folded_prefix(const Entry& entry)
{
    uint64_t prefix = 0;
    for (int p = 0; p < 8; ++p)
        prefix = prefix << 8 | fold(entry[p]);
    return prefix;
}

// Exchange the slot number at place in the table's order with the carry's.
void swap_entry(NoteTable& table, int place, uint8_t& carry)
{
    uint8_t held = table.order[place];
    table.order[place] = carry;
    carry = held;
}

} // namespace

void insert_entry(NoteTable& table)
{
    if (table.count >= MAX_NOTES)
        return;                           // full: the caller leaves the note out before building it
    uint8_t carry = uint8_t(table.count); // the work entry's slot
    table.prefix[carry] = folded_prefix(table.slot[carry]);
    int count = ++table.count;
    for (int s = 0; s <= count - 2; ++s) {
        uint8_t held = table.order[s];
        uint64_t a = table.prefix[held];
        uint64_t b = table.prefix[carry];
        if (a > b || (a == b && compare_keys(table.slot[held], table.slot[carry]) > 0))
            swap_entry(table, s, carry);
    }
    table.order[count - 1] = carry;
}

} // namespace jot
