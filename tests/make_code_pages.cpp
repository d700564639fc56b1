// Writes src/paper/code_pages.inc: the code pages jotprint shows a note
// file's bytes in, each byte from 0x80 to 0xFF as the C library's iconv
// reads it, and U+FFFD where the code page leaves a byte undefined.
//
//   make_code_pages > src/paper/code_pages.inc
//
// The code pages are the DOS code pages whose every character DejaVu Sans
// Mono draws and that read left to right; this list is the one place they
// are named. The test code_pages_are_iconvs makes the file again and
// compares it with the one in the tree.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <iconv.h>

namespace {

struct Listed {
    int number;
    const char* name; // as --help and the page's menu show it after the number
};

constexpr Listed CODE_PAGES[] = {
    {437, "United States"},   {737, "Greek"},
    {775, "Baltic"},          {850, "Western Europe"},
    {852, "Central Europe"},  {855, "Cyrillic"},
    {857, "Turkish"},         {858, "Western Europe with the euro"},
    {860, "Portuguese"},      {861, "Icelandic"},
    {863, "French Canadian"}, {865, "Nordic"},
    {866, "Russian"},         {869, "Greek (IBM)"},
};

constexpr uint32_t UNDEFINED = 0xFFFD;

// The code point iconv reads one byte of a code page as; UNDEFINED where
// the code page has no character for it, 0 where iconv fails otherwise.
uint32_t code_point(iconv_t convert, unsigned byte)
{
    char in = char(byte);
    unsigned char out[4] = {};
    char* from = &in;
    char* to = reinterpret_cast<char*>(out);
    size_t in_left = 1, out_left = sizeof out;
    iconv(convert, nullptr, nullptr, nullptr, nullptr);
    if (iconv(convert, &from, &in_left, &to, &out_left) == size_t(-1))
        return errno == EILSEQ ? UNDEFINED : 0;
    if (out_left != 0)
        return 0; // more than one character
    return uint32_t(out[0]) << 24 | uint32_t(out[1]) << 16 | uint32_t(out[2]) << 8 | out[3];
}

} // namespace

int main()
{
    std::printf("// The code pages jotprint shows a note file's bytes in: for each, its\n"
                "// number, its name, and the code points of its bytes 0x80 to 0xFF as\n"
                "// the C library's iconv reads them (U+FFFD where it leaves a byte\n"
                "// undefined), with their UTF-8. Made by tests/make_code_pages.cpp; not\n"
                "// to be edited.\n");
    for (const Listed& page : CODE_PAGES) {
        char iconv_name[16];
        std::snprintf(iconv_name, sizeof iconv_name, "CP%d", page.number);
        iconv_t convert = iconv_open("UTF-32BE", iconv_name);
        if (convert == iconv_t(-1)) {
            std::fprintf(stderr, "make_code_pages: iconv has no %s\n", iconv_name);
            return 1;
        }
        std::printf("\nconstexpr uint16_t CP%d[128] = {\n", page.number);
        for (unsigned row = 0x80; row <= 0xFF; row += 8) {
            std::printf("   ");
            for (unsigned byte = row; byte < row + 8; ++byte) {
                uint32_t point = code_point(convert, byte);
                if (point == 0 || point > 0xFFFF) {
                    std::fprintf(stderr, "make_code_pages: %s byte 0x%02X is no one character\n",
                                 iconv_name, byte);
                    return 1;
                }
                std::printf(" 0x%04X,", unsigned(point));
            }
            std::printf(" // 0x%02X\n", row);
        }
        std::printf("};\nconstexpr Utf8Half CP%d_UTF8 = utf8_half(CP%d);\n", page.number,
                    page.number);
        iconv_close(convert);
    }
    std::printf("\nconstexpr CodePage LISTED[] = {\n");
    for (const Listed& page : CODE_PAGES)
        std::printf("    {%d, \"%s\", CP%d, &CP%d_UTF8},\n", page.number, page.name, page.number,
                    page.number);
    std::printf("};\n");
    return std::fclose(stdout) == 0 ? 0 : 1;
}
