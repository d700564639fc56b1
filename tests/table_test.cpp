// Body line breaking and sorted insertion, on entries made by hand.

#include "notefile/notefile.h"
#include "table/table.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// An entry with the given header text (kind letter first) and body.
void make_entry(jot::Entry& entry, const std::string& header, const std::string& body = "")
{
    for (int p = 0; p < jot::ENTRY_SIZE; ++p)
        entry[p] = 0;
    for (size_t i = 0; i < header.size() && i < 48; ++i)
        entry[i] = uint8_t(header[i]);
    entry[jot::HEADER_END] = jot::LINE_FEED;
    for (size_t i = 0; i < body.size() && i < 240; ++i)
        entry[jot::BODY_START + i] = uint8_t(body[i]);
}

// Words of the given lengths, each followed by a space.
std::string words(const std::vector<int>& lengths)
{
    std::string body;
    for (int length : lengths)
        body += std::string(size_t(length), 'w') + " ";
    return body;
}

// The entry positions of the line feeds in a body after breaking.
std::vector<int> breaks_of(const std::string& body)
{
    jot::Entry entry;
    make_entry(entry, "L", body);
    jot::break_body_lines(entry);
    std::vector<int> at;
    for (int p = jot::BODY_START; p < jot::ENTRY_SIZE; ++p)
        if (entry[p] == jot::LINE_FEED)
            at.push_back(p);
    return at;
}

TEST(LineBreaking, NoLineLongerThan64)
{
    struct Case {
        std::string body;
        std::vector<int> breaks;
    };
    const Case cases[] = {
        {std::string(63, 'x') + " ", {}},    // 64 bytes: one line
        {std::string(64, 'x') + " ", {114}}, // 65 bytes: ends with a line feed
        {words({63, 10}), {113}},            // the space at 113 is the last that fits
        {words({64, 10}), {114}},            // a space at 114 breaks exactly there
        {words({64, 63, 10}), {114, 178}},   // the next scan starts at 179
        {words({64, 64, 10}), {114, 179}},
        // 240 bytes with no terminator: breaks up to the last scan below 290.
        {words({23, 23, 23, 23, 23, 23, 23, 23, 23, 23}), {97, 145, 193, 241}},
        {words({20, 20, 20}) + std::string("\0more words that never print", 28), {}},
        {words({40, 40}) + std::string(1, '\0') + words({60, 60}), {90}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(breaks_of(c.body), c.breaks) << "body of " << c.body.size() << " bytes";
}

TEST(LineBreaking, WordLongerThanALineIsLeftWhole)
{
    // Not something a note file can give, but the scan must stay in the body.
    EXPECT_EQ(breaks_of(std::string(200, 'x')), std::vector<int>{});
}

// The kind letters of the table's entries, front to back.
std::string order_of(const jot::NoteTable& table)
{
    std::string order;
    for (int i = 0; i < table.count; ++i)
        order += std::string(reinterpret_cast<const char*>(table.entry(i) + 1), 2) + " ";
    return order;
}

// Insert entries with the given header texts (kind L) in turn.
std::string insert_all(const std::vector<std::string>& headers)
{
    jot::NoteTable table{};
    for (const std::string& header : headers) {
        make_entry(table.work(), "L" + header);
        jot::insert_entry(table);
    }
    return order_of(table);
}

TEST(Insertion, KeepsKeyOrder)
{
    struct Case {
        std::vector<std::string> headers;
        std::string order;
    };
    const Case cases[] = {
        {{"B1"}, "B1 "},
        {{"C1", "A1", "B1"}, "A1 B1 C1 "},
        // Keys equal but for case are equal; the later one goes behind.
        {{"Bx", "A1", "bX"}, "A1 Bx bX "},
        // Bytes from 0x5B sort 0x20 lower: _ as ?, so before @.
        {{"@1", "_1", "?2"}, "_1 ?2 @1 "},
        // The fill byte sorts below every printable byte.
        {{"A1", "\001Z"}, "\001Z A1 "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(insert_all(c.headers), c.order);
}

TEST(Insertion, CarryPassesItsEquals)
{
    // A, B1, B2, C, then X with A < X < B: the pair comes out reversed.
    // Position 47, outside the key, tells the entries apart.
    struct Item {
        const char* header;
        char tag;
    };
    jot::NoteTable table{};
    for (Item item : {Item{"LA", 'a'}, {"LB", '1'}, {"LB", '2'}, {"LC", 'c'}, {"LAX", 'x'}}) {
        make_entry(table.work(), item.header);
        table.work()[47] = uint8_t(item.tag);
        jot::insert_entry(table);
    }
    std::string tags;
    for (int i = 0; i < table.count; ++i)
        tags += char(table.entry(i)[47]);
    EXPECT_EQ(tags, "ax21c");
}

TEST(Insertion, SameOrderAsCarryAndSwapOfWholeEntries)
{
    // The pass on whole entries, as laid down: the carry changes places with
    // every greater entry it meets, then takes the new last place. Few key
    // values, so that runs of equals are pushed down often.
    std::mt19937 random(4711);
    for (int round = 0; round < 200; ++round) {
        jot::NoteTable table{};
        std::vector<std::string> whole; // keys with a tag after them, in table order
        for (int n = 0; n < jot::MAX_NOTES; ++n) {
            std::string key = "L" + std::string(1, char('A' + random() % 4)) +
                              std::string(1, char(random() % 2 ? 'b' : 'B'));
            char tag = char('0' + n);
            make_entry(table.work(), key);
            table.work()[47] = uint8_t(tag);
            jot::insert_entry(table);

            std::string carry = key + tag;
            auto folded = [](const std::string& k) {
                std::string f = k.substr(0, k.size() - 1);
                for (char& c : f)
                    c = char(jot::fold(uint8_t(c)));
                return f;
            };
            for (std::string& held : whole)
                if (folded(held) > folded(carry))
                    std::swap(held, carry);
            whole.push_back(carry);
        }
        std::string expected, actual;
        for (int i = 0; i < table.count; ++i) {
            expected += whole[size_t(i)].back();
            actual += char(table.entry(i)[47]);
        }
        ASSERT_EQ(actual, expected) << "round " << round;
    }
}

TEST(Insertion, WorkEntryIsZeroAfterEveryInsertionAndOrderHolds)
{
    std::mt19937 random(20261222);
    jot::NoteTable table{};
    for (int n = 1; n <= jot::MAX_NOTES; ++n) {
        std::string header = "L";
        for (int i = 0; i < 6; ++i)
            header += char(random() % 3 == 0 ? 'a' + random() % 3 : 'A' + random() % 3);
        make_entry(table.work(), header, "body");
        jot::insert_entry(table);
        ASSERT_EQ(table.count, n);
        for (int i = 1; i < table.count; ++i)
            ASSERT_LE(jot::compare_keys(table.entry(i - 1), table.entry(i)), 0) << "after " << n;
        if (n < jot::MAX_NOTES) {
            for (int p = 0; p < jot::ENTRY_SIZE; ++p)
                ASSERT_EQ(table.work()[p], 0) << "work entry after " << n;
        }
    }
    // A full table takes nothing more.
    jot::insert_entry(table);
    EXPECT_EQ(table.count, jot::MAX_NOTES);
}

TEST(EntryBody, EndsAtTheFirstZeroOrFillsTheEntry)
{
    // Bytes around 0x00 and 0x80 trouble a word-at-a-time search most.
    const uint8_t fillers[] = {'x', 0x01, 0x80, 0xFF};
    for (uint8_t filler : fillers) {
        for (int zero = jot::BODY_START; zero <= jot::ENTRY_SIZE; ++zero) {
            jot::Entry entry;
            for (int p = 0; p < jot::ENTRY_SIZE; ++p)
                entry[p] = p < jot::BODY_START ? 0x00 : filler;
            if (zero < jot::ENTRY_SIZE)
                entry[zero] = 0x00;
            if (zero + 3 < jot::ENTRY_SIZE)
                entry[zero + 3] = 0x00; // a later zero does not count
            ASSERT_EQ(jot::body_end(entry), zero) << "filler " << int(filler);
        }
    }
}

} // namespace
