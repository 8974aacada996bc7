#pragma once

// A golden table: one named row per line, "name digest", checked in beside the tests. A test makes
// its rows anew and compares them with the table; with TELLAN_UPDATE_GOLDEN=1 it rewrites the table
// instead (review the diff).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "formats/header.hpp"
#include "platform/video.hpp"

namespace golden {

using Table = std::map<std::string, std::string>;

inline bool update_requested() {
  const char* update = std::getenv("TELLAN_UPDATE_GOLDEN");
  return update != nullptr && std::string(update) == "1";
}

// A frame's digest, the way the tables keep pictures. With TELLAN_GOLDEN_FRAMES=<dir> the frame is
// also written there as <digest>.ppm, so the pictures behind a refreshed table can be looked at.
inline std::string frame_digest(const platform::Frame& frame) {
  const auto rgb = frame.to_rgb24();
  std::string digest = formats::sha1_hex(rgb);
  if (const char* dir = std::getenv("TELLAN_GOLDEN_FRAMES")) {
    std::filesystem::create_directories(dir);
    std::ofstream out(std::filesystem::path(dir) / (digest + ".ppm"), std::ios::binary);
    out << "P6\n" << frame.width << ' ' << frame.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
  }
  return digest;
}

inline Table read_table(const std::string& path) {
  Table table;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const auto space = line.find(' ');
    if (space == std::string::npos) continue;
    table[line.substr(0, space)] = line.substr(space + 1);
  }
  return table;
}

// Rewrites the table when asked to (and skips the test); otherwise every row must match and no row
// may be missing on either side.
inline void check_table(const Table& results, const std::string& path) {
  ASSERT_FALSE(results.empty());
  if (update_requested()) {
    std::ofstream out(path, std::ios::trunc);
    out << "# name digest: written by golden_tests with TELLAN_UPDATE_GOLDEN=1\n";
    for (const auto& [name, value] : results) out << name << ' ' << value << '\n';
    ASSERT_TRUE(out.good()) << "cannot write " << path;
    GTEST_SKIP() << "golden digests rewritten: " << path;
  }
  const Table golden = read_table(path);
  for (const auto& [name, value] : results) {
    const auto it = golden.find(name);
    if (it == golden.end()) {
      ADD_FAILURE() << name << " has no golden digest (run with TELLAN_UPDATE_GOLDEN=1 and review the diff)";
    } else {
      EXPECT_EQ(value, it->second) << name << " changed";
    }
  }
  for (const auto& [name, value] : golden) EXPECT_TRUE(results.contains(name)) << name << " is no longer produced";
}

// Rows "r0/..." and "r1/..." of the two revisions: revision 0 holds the same content, moved, so
// each of its rows must equal its revision-1 row; then the revision-1 rows are checked.
inline void check_revisions_agree(Table results, const std::string& path) {
  for (const auto& [name, digest] : results) {
    if (name.starts_with("r0/")) {
      EXPECT_EQ(digest, results.at("r1/" + name.substr(3))) << name;
    }
  }
  std::erase_if(results, [](const auto& row) { return row.first.starts_with("r0/"); });
  check_table(results, path);
}

}  // namespace golden
