/*
 * Translates a screen byte into its glyph by direct lookup, with no computation and no state that
 * changes. Two constant tables hold the same 256 glyphs in the same order, one as code points and
 * one as ready UTF-8 text, so that neither form has to be converted to the other at run time. The
 * byte itself is the index into both. Nothing checks the tables against each other, so a glyph
 * changed in one must be changed at the same position in the other.
 */
#include "console/glyphs.hpp"

namespace varnok {

namespace {
// Indexed by the byte, so position is meaning: an entry added or dropped in the middle shifts all
// that follow. Bytes 32 to 126 map to their own value (65 gives 0x0041), but 127 and those below
// 32 have glyphs here rather than acting as control characters. Byte 0 and byte 32 both give
// 0x0020, so the table cannot be turned round to find one byte for each glyph. Too few entries
// would still compile, with zeros filling the end.
constexpr char32_t kCodePoints[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023,
    0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B,
    0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2,
    0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0,
    0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The same glyphs as in kCodePoints, each encoded as a string that ends in a zero byte. Every code
// point there is below 0x10000, so an entry takes one to three bytes: 65 is the single byte 0x41,
// while 1 (0x263A) takes three. Byte 0 has a blank as its entry, not a zero byte, which would read
// as an empty string. Too few entries would leave null pointers at the end, and a string_view must
// not be made from one.
constexpr const char* kUtf8[256] = {
    "\x20",         "\xe2\x98\xba", "\xe2\x98\xbb", "\xe2\x99\xa5", "\xe2\x99\xa6", "\xe2\x99\xa3",
    "\xe2\x99\xa0", "\xe2\x80\xa2", "\xe2\x97\x98", "\xe2\x97\x8b", "\xe2\x97\x99", "\xe2\x99\x82",
    "\xe2\x99\x80", "\xe2\x99\xaa", "\xe2\x99\xab", "\xe2\x98\xbc", "\xe2\x96\xba", "\xe2\x97\x84",
    "\xe2\x86\x95", "\xe2\x80\xbc", "\xc2\xb6",     "\xc2\xa7",     "\xe2\x96\xac", "\xe2\x86\xa8",
    "\xe2\x86\x91", "\xe2\x86\x93", "\xe2\x86\x92", "\xe2\x86\x90", "\xe2\x88\x9f", "\xe2\x86\x94",
    "\xe2\x96\xb2", "\xe2\x96\xbc", "\x20",         "\x21",         "\x22",         "\x23",
    "\x24",         "\x25",         "\x26",         "\x27",         "\x28",         "\x29",
    "\x2a",         "\x2b",         "\x2c",         "\x2d",         "\x2e",         "\x2f",
    "\x30",         "\x31",         "\x32",         "\x33",         "\x34",         "\x35",
    "\x36",         "\x37",         "\x38",         "\x39",         "\x3a",         "\x3b",
    "\x3c",         "\x3d",         "\x3e",         "\x3f",         "\x40",         "\x41",
    "\x42",         "\x43",         "\x44",         "\x45",         "\x46",         "\x47",
    "\x48",         "\x49",         "\x4a",         "\x4b",         "\x4c",         "\x4d",
    "\x4e",         "\x4f",         "\x50",         "\x51",         "\x52",         "\x53",
    "\x54",         "\x55",         "\x56",         "\x57",         "\x58",         "\x59",
    "\x5a",         "\x5b",         "\x5c",         "\x5d",         "\x5e",         "\x5f",
    "\x60",         "\x61",         "\x62",         "\x63",         "\x64",         "\x65",
    "\x66",         "\x67",         "\x68",         "\x69",         "\x6a",         "\x6b",
    "\x6c",         "\x6d",         "\x6e",         "\x6f",         "\x70",         "\x71",
    "\x72",         "\x73",         "\x74",         "\x75",         "\x76",         "\x77",
    "\x78",         "\x79",         "\x7a",         "\x7b",         "\x7c",         "\x7d",
    "\x7e",         "\xe2\x8c\x82", "\xc3\x87",     "\xc3\xbc",     "\xc3\xa9",     "\xc3\xa2",
    "\xc3\xa4",     "\xc3\xa0",     "\xc3\xa5",     "\xc3\xa7",     "\xc3\xaa",     "\xc3\xab",
    "\xc3\xa8",     "\xc3\xaf",     "\xc3\xae",     "\xc3\xac",     "\xc3\x84",     "\xc3\x85",
    "\xc3\x89",     "\xc3\xa6",     "\xc3\x86",     "\xc3\xb4",     "\xc3\xb6",     "\xc3\xb2",
    "\xc3\xbb",     "\xc3\xb9",     "\xc3\xbf",     "\xc3\x96",     "\xc3\x9c",     "\xc2\xa2",
    "\xc2\xa3",     "\xc2\xa5",     "\xe2\x82\xa7", "\xc6\x92",     "\xc3\xa1",     "\xc3\xad",
    "\xc3\xb3",     "\xc3\xba",     "\xc3\xb1",     "\xc3\x91",     "\xc2\xaa",     "\xc2\xba",
    "\xc2\xbf",     "\xe2\x8c\x90", "\xc2\xac",     "\xc2\xbd",     "\xc2\xbc",     "\xc2\xa1",
    "\xc2\xab",     "\xc2\xbb",     "\xe2\x96\x91", "\xe2\x96\x92", "\xe2\x96\x93", "\xe2\x94\x82",
    "\xe2\x94\xa4", "\xe2\x95\xa1", "\xe2\x95\xa2", "\xe2\x95\x96", "\xe2\x95\x95", "\xe2\x95\xa3",
    "\xe2\x95\x91", "\xe2\x95\x97", "\xe2\x95\x9d", "\xe2\x95\x9c", "\xe2\x95\x9b", "\xe2\x94\x90",
    "\xe2\x94\x94", "\xe2\x94\xb4", "\xe2\x94\xac", "\xe2\x94\x9c", "\xe2\x94\x80", "\xe2\x94\xbc",
    "\xe2\x95\x9e", "\xe2\x95\x9f", "\xe2\x95\x9a", "\xe2\x95\x94", "\xe2\x95\xa9", "\xe2\x95\xa6",
    "\xe2\x95\xa0", "\xe2\x95\x90", "\xe2\x95\xac", "\xe2\x95\xa7", "\xe2\x95\xa8", "\xe2\x95\xa4",
    "\xe2\x95\xa5", "\xe2\x95\x99", "\xe2\x95\x98", "\xe2\x95\x92", "\xe2\x95\x93", "\xe2\x95\xab",
    "\xe2\x95\xaa", "\xe2\x94\x98", "\xe2\x94\x8c", "\xe2\x96\x88", "\xe2\x96\x84", "\xe2\x96\x8c",
    "\xe2\x96\x90", "\xe2\x96\x80", "\xce\xb1",     "\xc3\x9f",     "\xce\x93",     "\xcf\x80",
    "\xce\xa3",     "\xcf\x83",     "\xc2\xb5",     "\xcf\x84",     "\xce\xa6",     "\xce\x98",
    "\xce\xa9",     "\xce\xb4",     "\xe2\x88\x9e", "\xcf\x86",     "\xce\xb5",     "\xe2\x88\xa9",
    "\xe2\x89\xa1", "\xc2\xb1",     "\xe2\x89\xa5", "\xe2\x89\xa4", "\xe2\x8c\xa0", "\xe2\x8c\xa1",
    "\xc3\xb7",     "\xe2\x89\x88", "\xc2\xb0",     "\xe2\x88\x99", "\xc2\xb7",     "\xe2\x88\x9a",
    "\xe2\x81\xbf", "\xc2\xb2",     "\xe2\x96\xa0", "\xc2\xa0",
};
}  // namespace

// An eight-bit index cannot leave a table of 256 entries, so no range check is needed. A caller
// with a plain char must convert it to unsigned, as this parameter does: -1 becomes 255.
char32_t glyphCodePoint(std::uint8_t byte) {
  return kCodePoints[byte];
}

std::string_view glyphUtf8(std::uint8_t byte) {
  // The view's length is found by looking for the closing zero byte, so it counts bytes, not
  // screen positions: three for byte 1, which is one glyph. The view points into a string literal,
  // so it stays valid for the whole run and the caller has nothing to free.
  return kUtf8[byte];
}

}  // namespace varnok
