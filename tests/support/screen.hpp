// What the calculator is expected to write, kept apart from the program's
// own literals so that tests compare against an independent copy.
//
// The whole output of a run is fixed except for the one line inside the
// result block, so every expected screen is `screen_with(line)`.

#ifndef TRENVIK_TESTS_SUPPORT_SCREEN_HPP_
#define TRENVIK_TESTS_SUPPORT_SCREEN_HPP_

#include <array>
#include <string>
#include <string_view>

namespace trenvik::testing {

inline constexpr std::string_view banner =
    "Welcome to Trenvik, by Brisander!\n"
    "Use it to calculate what bitrate you should set the encoder to,\n"
    "but remember to cut some slack as DivX varies in size\n"
    "based upon the image displayed.\n"
    "I have guides at Brisander's Rip Guides (https://guides.example.org/)\n"
    "and can be reached at brisander@example.com\n"
    "\n"
    "PLEASE NOTE THAT IT IS NOT MY RESPONSABILITY\n"
    "IF THIS CALCULATOR IS USED FOR ILLEGAL PURPOSES!\n"
    "\n"
    "\n"
    "-----------------------\n"
    "\n";

// Each prompt together with everything written since the previous read.
inline constexpr std::array<std::string_view, 5> prompts = {
    "Video info\nHours: ",
    "Minutes: ",
    "Seconds: ",
    "\nAudio info\nBitrate (MP3): ",
    "\nMegabytes you want to make the rip for: ",
};

inline constexpr std::string_view stars = "************************\n";

inline constexpr std::string_view closing =
    "\n"
    "\n"
    "\n"
    "..........::::::::::Thanks for using!::::::::::..........\n"
    "Version 1.0\n"
    "\n"
    "Q to quit.\n";

inline constexpr std::string_view no_time_line =
    "No bitrate: the running time is 0 seconds. Enter the film's length.\n";
inline constexpr std::string_view out_of_range_line =
    "No bitrate: the result is out of range. Check the time, audio and size.\n";
// Why an answer is missing, as the first read that failed met it.
inline constexpr std::string_view input_ended_line =
    "No bitrate: the input ended before every question was answered.\n";
inline constexpr std::string_view beyond_32_bits_line =
    "No bitrate: an answer does not fit in 32 bits. Run again with numbers "
    "from -2147483648 to 2147483647.\n";
inline constexpr std::string_view not_a_number_line =
    "No bitrate: an answer was not a whole number. Run again with numbers.\n";

inline std::string bitrate_line(std::string_view number) {
  return "DivX Video bitrate should be set to " + std::string(number) +
         " kbps, but cut it some slack!\n";
}

// Everything up to and including the upper row of asterisks.
inline std::string screen_before_result() {
  std::string s(banner);
  for (std::string_view p : prompts) {
    s += p;
  }
  s += "\n\n";
  s += stars;
  return s;
}

// Everything from the lower row of asterisks to the end.
inline std::string screen_after_result() {
  return std::string(stars) + std::string(closing);
}

inline std::string screen_with(std::string_view result_line) {
  return screen_before_result() + std::string(result_line) +
         screen_after_result();
}

}  // namespace trenvik::testing

#endif  // TRENVIK_TESTS_SUPPORT_SCREEN_HPP_
