// SPDX-License-Identifier: MIT
#include "tests/terminal/screen_dump.h"

#include <fstream>
#include <iterator>

namespace {

// Passes cell screens from the driver process to the test process as fixed-size binary records in
// a file. Writer and reader must agree on the layout: a character and an attribute byte for each
// cell, then row, column and four cursor values as 16 bits, low byte first.
void Put16(std::string& out, int value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

int Get16(const std::string& in, std::size_t at) {
  // The casts keep bytes from 0x80 up from turning negative: 34 12 (hex) gives 0x1234.
  return static_cast<unsigned char>(in[at]) | (static_cast<unsigned char>(in[at + 1]) << 8);
}

// For 25 x 80 cells this is 2000 * 2 + 12 = 4012 bytes.
constexpr std::size_t kRecord = kScreenCells * 2 + 6 * 2;

}  // namespace

void AppendSnapshot(const std::string& path) {
  const CellScreen& s = Screen();
  std::string out;
  for (const Cell& c : s.cells) {
    out += static_cast<char>(c.ch);
    out += static_cast<char>(c.attr);
  }
  for (int v : {s.row, s.column, int{s.cursor.start}, int{s.cursor.end}, int{s.cursor.width},
                int{s.cursor.attr}}) {
    Put16(out, v);
  }
  // Appending keeps earlier snapshots, and the temporary stream closes at the end of the
  // statement, so the record is written out before the driver goes on.
  std::ofstream(path, std::ios::binary | std::ios::app) << out;
}

std::vector<CellScreen> ReadSnapshots(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<CellScreen> shots;
  // An incomplete record at the end is ignored; a file that can't be opened gives no snapshots.
  for (std::size_t at = 0; at + kRecord <= data.size(); at += kRecord) {
    CellScreen s;
    for (std::size_t i = 0; i < kScreenCells; ++i) {
      s.cells[i] = Cell{static_cast<std::uint8_t>(data[at + 2 * i]),
                        static_cast<std::uint8_t>(data[at + 2 * i + 1])};
    }
    const std::size_t tail = at + kScreenCells * 2;
    s.row = Get16(data, tail);
    s.column = Get16(data, tail + 2);
    s.cursor = CursorShape{static_cast<std::uint16_t>(Get16(data, tail + 4)),
                           static_cast<std::uint16_t>(Get16(data, tail + 6)),
                           static_cast<std::uint16_t>(Get16(data, tail + 8)),
                           static_cast<std::uint16_t>(Get16(data, tail + 10))};
    shots.push_back(s);
  }
  return shots;
}
