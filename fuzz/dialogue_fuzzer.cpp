// Feeds arbitrary bytes to the dialogue, cut into pieces in several ways,
// and checks every run against a reference that reads the same bytes with
// the standard library's formatted extraction (tests/support/
// stream_reference.hpp): the same screen, the same bytes consumed, the same
// status and result line, whatever the cuts. Any disagreement aborts, which
// libFuzzer reports as a crash.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "console/dialogue.hpp"
#include "tests/support/stream_reference.hpp"

namespace {

using trenvik::testing::stream_reference;
using trenvik::testing::stream_run;

void require(bool ok, std::string_view what, std::string_view how,
             std::string_view screen) {
  if (ok) {
    return;
  }
  static_cast<void>(std::fprintf(
      stderr, "broken: %.*s, fed %.*s\n--- screen ---\n%.*s\n--- end ---\n",
      static_cast<int>(what.size()), what.data(), static_cast<int>(how.size()),
      how.data(), static_cast<int>(screen.size()), screen.data()));
  std::abort();
}

// Feeds `input` in pieces of the given sizes (the last piece takes what is
// left), then ends the input, checking on the way what holds for any run:
// a piece is consumed whole while the run goes on, and nothing after it.
stream_run run_in_pieces(std::string_view input,
                         const std::vector<std::size_t>& sizes,
                         std::string_view how) {
  trenvik::dialogue d;
  stream_run r{std::string(d.screen()), "", 0};
  std::size_t at = 0;
  for (std::size_t i = 0; at < input.size(); ++i) {
    const std::size_t size = i < sizes.size() ? sizes[i] : input.size() - at;
    const std::string_view piece = input.substr(at, size);
    const bool was_over = d.over();
    const std::size_t took = d.feed(piece);
    require(took <= piece.size(), "consumed more than it was given", how,
            r.screen);
    require(took == piece.size() || d.over(),
            "left bytes unconsumed while the run goes on", how, r.screen);
    require(!was_over || took == 0, "consumed bytes after its end", how,
            r.screen);
    r.consumed += took;
    r.screen += d.screen();
    at += piece.size();
  }
  d.finish();
  r.screen += d.screen();
  require(d.over(), "the run is not over at the end of input", how, r.screen);
  require(d.exit_status() == 0, "the exit status is not 0", how, r.screen);
  r.line = std::string(d.result_line()) + "\n";
  return r;
}

void check(const stream_run& got, const stream_run& expected,
           std::string_view how) {
  require(got.screen == expected.screen, "the screen differs from the stream's",
          how, got.screen);
  require(got.consumed == expected.consumed,
          "it consumed other bytes than the stream", how, got.screen);
  require(got.line == expected.line,
          "its result line differs from the stream's", how, got.screen);
}

// The same bytes always get the same cuts, so a failure can be replayed.
std::uint64_t hash(std::string_view bytes) {
  return std::accumulate(bytes.begin(), bytes.end(), 14695981039346656037ULL,
                         [](std::uint64_t h, char c) {
                           return (h ^ static_cast<unsigned char>(c)) *
                                  1099511628211ULL;
                         });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const stream_run expected = stream_reference(input);

  check(run_in_pieces(input, {}, "whole"), expected, "whole");
  check(run_in_pieces(input, std::vector<std::size_t>(size, 1), "bytewise"),
        expected, "a byte at a time");
  std::mt19937_64 random(hash(input));
  for (int round = 0; round < 4; ++round) {
    // Mostly short pieces, some empty, now and then a long one.
    std::vector<std::size_t> sizes;
    for (std::size_t total = 0; total < size;) {
      const std::size_t piece =
          std::uniform_int_distribution<int>(0, 7)(random) == 0
              ? std::uniform_int_distribution<std::size_t>(0, size)(random)
              : std::uniform_int_distribution<std::size_t>(0, 9)(random);
      sizes.push_back(piece);
      total += piece;
    }
    check(run_in_pieces(input, sizes, "random pieces"), expected,
          "in random pieces");
  }
  return 0;
}
