// The program's icon: a handheld terminal with a transfer arrow, drawn as
// character maps (one character a pixel) in a 16 x 16 and a 32 x 32 image,
// 24-bit colour with '.' transparent.
#include <array>
#include <cstdint>

#include "res/resource.h"

namespace {

// Turns the two character drawings into pixel arrays while compiling and publishes them as one
// icon resource. Each drawing passes through Pixels, which looks up every character with
// PaletteColour; kImages then points at the results and kMainFrameIcon at kImages.
constexpr std::uint32_t kTransparent = 0x00000000;

// The top byte is 0xFF for drawn colours and 0 for transparent. An unknown letter falls to the
// default, so a typing slip leaves a hole rather than an error.
constexpr std::uint32_t PaletteColour(char c) {
  switch (c) {
    case 'D': return 0xFF2B3A4A;  // outline
    case 'B': return 0xFF4F6D8A;  // body
    case 'S': return 0xFFCFE8C8;  // screen
    case 'G': return 0xFF2E6B3A;  // text on the screen
    case 'K': return 0xFFE6E6E6;  // keys
    case 'O': return 0xFFF08A24;  // transfer arrow
    default: return kTransparent;
  }
}

// N is both the row count and the width, but only the row count is checked by the type. Characters
// past N in a row are ignored.
template <int N>
constexpr std::array<std::uint32_t, N * N> Pixels(const char* const (&rows)[N]) {
  std::array<std::uint32_t, N * N> out{};
  for (int y = 0; y < N; ++y) {
    // Row by row from the top: in the 16-pixel drawing the 'O' at y = 5, x = 14 lands at index 94.
    for (int x = 0; x < N; ++x) out[static_cast<size_t>(y * N + x)] = PaletteColour(rows[y][x]);
  }
  return out;
}

constexpr const char* kRows16[16] = {
    "................",
    "...DDDDDDDDD....",
    "...DBBBBBBBD....",
    "...DBSSSSSBD....",
    "...DBSGGGSBD....",
    "...DBSSSSSBD..O.",
    "...DBSGGSSBD.OO.",
    "...DBSSSSSBDOOOO",
    "...DBBBBBBBD.OO.",
    "...DBKBKBKBD..O.",
    "...DBBBBBBBD....",
    "...DBKBKBKBD....",
    "...DBBBBBBBD....",
    "...DBKBKBKBD....",
    "...DDDDDDDDD....",
    "................",
};

// Drawn separately, not scaled from kRows16, so a change of design must be made in both.
constexpr const char* kRows32[32] = {
    "................................",
    "................................",
    "......DDDDDDDDDDDDDDDD..........",
    "......DBBBBBBBBBBBBBBD..........",
    "......DBBBBBBBBBBBBBBD..........",
    "......DBSSSSSSSSSSSSBD..........",
    "......DBSSSSSSSSSSSSBD..........",
    "......DBSGGGGGGGGSSSBD..........",
    "......DBSSSSSSSSSSSSBD..........",
    "......DBSSSSSSSSSSSSBD..........",
    "......DBSGGGGGGSSSSSBD..........",
    "......DBSSSSSSSSSSSSBD....O.....",
    "......DBSSSSSSSSSSSSBD...OO.....",
    "......DBSSSSSSSSSSSSBD..OOO.....",
    "......DBBBBBBBBBBBBBBD.OOOOOOO..",
    "......DBBBBBBBBBBBBBBDOOOOOOOO..",
    "......DBBBBBBBBBBBBBBD.OOOOOOO..",
    "......DBBKKBBKKBBKKBBD..OOO.....",
    "......DBBKKBBKKBBKKBBD...OO.....",
    "......DBBBBBBBBBBBBBBD....O.....",
    "......DBBBBBBBBBBBBBBD..........",
    "......DBBKKBBKKBBKKBBD..........",
    "......DBBKKBBKKBBKKBBD..........",
    "......DBBBBBBBBBBBBBBD..........",
    "......DBBBBBBBBBBBBBBD..........",
    "......DBBKKBBKKBBKKBBD..........",
    "......DBBKKBBKKBBKKBBD..........",
    "......DBBBBBBBBBBBBBBD..........",
    "......DBBBBBBBBBBBBBBD..........",
    "......DDDDDDDDDDDDDDDD..........",
    "................................",
    "................................",
};

// Kept as named static objects because kImages stores pointers into them.
constexpr auto kPixels16 = Pixels<16>(kRows16);
constexpr auto kPixels32 = Pixels<32>(kRows32);

// The sizes are written by hand and must match the N of the array beside them.
const AFX_ICONIMAGE kImages[] = {
    {16, 16, kPixels16.data()},
    {32, 32, kPixels32.data()},
};

}  // namespace

// A namespace-scope const is private to its source file by default; this prior extern declaration
// makes it visible to others.
extern const AFX_ICONRES kMainFrameIcon;
// The 2 must follow the number of entries in kImages.
const AFX_ICONRES kMainFrameIcon = {IDR_MAINFRAME, kImages, 2};
