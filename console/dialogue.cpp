#include "console/dialogue.hpp"

#include <cstdint>
#include <iostream>
#include <optional>
#include <string_view>

#include "calc/bitrate_formula.hpp"

namespace trenvik {
namespace {

// The texts are kept in the largest blocks that are written together, so a
// run makes as few stream calls as the dialogue allows.
constexpr std::string_view opening =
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
    "\n"
    "Video info\n"
    "Hours: ";

constexpr std::string_view minutes_prompt = "Minutes: ";
constexpr std::string_view seconds_prompt = "Seconds: ";
constexpr std::string_view audio_prompt = "\nAudio info\nBitrate (MP3): ";
constexpr std::string_view target_prompt =
    "\nMegabytes you want to make the rip for: ";

constexpr std::string_view result_top =
    "\n"
    "\n"
    "************************\n";

constexpr std::string_view result_bottom_and_farewell =
    "************************\n"
    "\n"
    "\n"
    "\n"
    "..........::::::::::Thanks for using!::::::::::..........\n"
    "Version 1.0\n"
    "\n"
    "Q to quit.\n";

constexpr std::string_view no_time_line =
    "No bitrate: the running time is 0 seconds. Enter the film's length.\n";
constexpr std::string_view out_of_range_line =
    "No bitrate: the result is out of range. Check the time, audio and size.\n";
constexpr std::string_view unread_line =
    "No bitrate: an answer was not a whole number. Run again with numbers.\n";

// One formatted read. The explicit flush keeps the prompt visible even when
// `in` is not tied to `out`, as with string streams in tests. A failed read
// leaves `field` as it was and the stream failed, so no later read waits.
bool read_answer(std::istream& in, std::ostream& out, std::int32_t& field) {
  out.flush();
  return static_cast<bool>(in >> field);
}

void write_result_line(std::ostream& out, const rip_plan& plan,
                       bool all_answers_read) {
  const std::optional<std::int32_t> bitrate = video_bitrate_kbps(plan);
  if (!all_answers_read) {
    out << unread_line;
  } else if (bitrate.has_value()) {
    out << "DivX Video bitrate should be set to " << *bitrate
        << " kbps, but cut it some slack!\n";
  } else if (running_seconds(plan) == 0) {
    out << no_time_line;
  } else {
    out << out_of_range_line;
  }
}

}  // namespace

int run_dialogue(std::istream& in, std::ostream& out) {
  // Fields that were never answered stay 0; the result line then says that
  // an answer was missing instead of showing a bitrate built on it.
  rip_plan plan{};
  bool all_read = true;

  out << opening;
  all_read &= read_answer(in, out, plan.hours);
  out << minutes_prompt;
  all_read &= read_answer(in, out, plan.minutes);
  out << seconds_prompt;
  all_read &= read_answer(in, out, plan.seconds);
  out << audio_prompt;
  all_read &= read_answer(in, out, plan.audio_kbps);
  out << target_prompt;
  all_read &= read_answer(in, out, plan.target_megabytes);

  out << result_top;
  write_result_line(out, plan, all_read);
  out << result_bottom_and_farewell;

  // The closing answer only makes the program wait; its value is not used.
  // Its read flushes everything before it, and nothing is written after.
  std::int32_t closing = 0;
  static_cast<void>(read_answer(in, out, closing));
  return 0;
}

int run_dialogue() { return run_dialogue(std::cin, std::cout); }

}  // namespace trenvik
