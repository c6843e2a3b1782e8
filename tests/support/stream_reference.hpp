// What the dialogue must make of an input, worked out by the standard
// library itself: the answers are read with std::istream's formatted
// extraction of a 32-bit integer in the "C" locale, as a stream-based
// dialogue would read them, and the result with the 128-bit model of the
// formula. Kept for the tests alone, as an oracle for the dialogue's own
// reading, on whichever standard library the tests are built with.

#ifndef TRENVIK_TESTS_SUPPORT_STREAM_REFERENCE_HPP_
#define TRENVIK_TESTS_SUPPORT_STREAM_REFERENCE_HPP_

#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <limits>
#include <locale>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>

#include "tests/support/reference_bitrate.hpp"
#include "tests/support/screen.hpp"

namespace trenvik::testing {

struct stream_run {
  std::string screen;    // the whole screen of the run
  std::string line;      // the result block's line, with its line end
  std::size_t consumed;  // how much of the input the reads took
};

// Runs the five reads and the closing one on `input`, followed by the end
// of input, the way the dialogue's reading rules describe them: white
// space is skipped first, to tell whether the input ended before an
// answer; a failed read leaves the stream failed, so no later read takes
// anything; only the first failure says why an answer is missing.
inline stream_run stream_reference(std::string_view input) {
  std::istringstream in{std::string(input)};
  in.imbue(std::locale::classic());

  std::string_view missing;
  auto read = [&](std::int32_t& field) {
    const bool ended_before_answer = (in >> std::ws).eof();
    in >> field;
    if (!in.fail()) {
      return true;
    }
    if (missing.empty()) {
      // On failure, extraction stores the nearest limit for digits beyond
      // the range and 0 for text that is not a number.
      const bool at_limit = field == std::numeric_limits<std::int32_t>::max() ||
                            field == std::numeric_limits<std::int32_t>::min();
      missing = ended_before_answer ? input_ended_line
                : at_limit          ? beyond_32_bits_line
                                    : not_a_number_line;
    }
    return false;
  };

  std::array<std::int32_t, 5> answers{};
  bool all = true;
  for (std::int32_t& answer : answers) {
    all = read(answer) && all;
  }
  std::string line;
  if (!all) {
    line = missing;
  } else {
    const bitrate_result result = reference_bitrate(
        answers[0], answers[1], answers[2], answers[3], answers[4]);
    if (const auto* kbps = std::get_if<std::int32_t>(&result)) {
      line = bitrate_line(std::to_string(*kbps));
    } else if (const auto* none = std::get_if<no_bitrate>(&result);
               none != nullptr && *none == no_bitrate::zero_running_time) {
      line = no_time_line;
    } else {
      line = out_of_range_line;
    }
  }
  std::int32_t closing_answer = 0;
  static_cast<void>(read(closing_answer));

  in.clear();
  const std::streamoff at =
      in.rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
  return {screen_with(line), line, static_cast<std::size_t>(at)};
}

}  // namespace trenvik::testing

#endif  // TRENVIK_TESTS_SUPPORT_STREAM_REFERENCE_HPP_
