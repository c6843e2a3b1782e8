// The console dialogue: the whole run of the calculator, from the banner
// through the five questions and the result block to the closing wait.
//
// Every text is a fixed literal; the only thing built at run time is the
// decimal bitrate. Answers are read with the standard formatted extraction,
// so several answers may share a line and blank lines are skipped. Output is
// flushed before every read, so each prompt is on the screen while the
// program waits. A run makes exactly one calculation.
//
// Output that cannot be written and input that cannot be read are failures,
// never reported as success: the run stops at once, makes no further reads,
// writes one line saying what failed and why to the error stream, and
// returns 1. The end of input, digits beyond the 32-bit range and text that
// is not a number are not such failures: the run goes on to its end without
// reading further, returns 0, and its result block says which of the three
// the first read that failed met (the end of input only when it came before
// any character of an answer, white space aside). However long an answer
// is, reading it takes constant memory.

#ifndef TRENVIK_CONSOLE_DIALOGUE_HPP_
#define TRENVIK_CONSOLE_DIALOGUE_HPP_

#include <cstdint>
#include <iosfwd>

namespace trenvik {

// Runs the dialogue on the given streams and returns the exit status: 0 for
// a run that reaches its end, 1 when writing to `out` failed or a read left
// `in` bad. Touches nothing but the three streams; the state of `in` and
// `out` changes only as the reads and writes themselves change it. The
// screen does not depend on the caller's format flags, width or locale on
// `out`, nor on the global locale: answers are read and the bitrate is
// written as plain decimal digits. A stream that has already failed when
// the run starts is never waited on. The failure line has reached `err`'s
// device when this returns.
[[nodiscard]] int run_dialogue(std::istream& in, std::ostream& out,
                               std::ostream& err);

// Reads one answer from `in` as the dialogue does: skips white space, then
// extracts a 32-bit number into `field`, leaving `in` failed if there was
// none. Returns whether the input ended before an answer began. Every read
// of the dialogue is made here, and the dialogue waits for input nowhere
// else: what lies between run_dialogue and this function is inlined into
// run_dialogue. So a build that must instrument each function on the stack
// while a read waits (the web page's ASYNCIFY_ONLY, in web/CMakeLists.txt)
// names run_dialogue's caller, this function and the stream's own.
[[nodiscard]] bool read_answer(std::istream& in, std::int32_t& field);

// Runs the dialogue on standard input, output and error. A read that fails
// while the C library flags an error on stdin (a directory, a closed
// descriptor) counts as input that cannot be read.
[[nodiscard]] int run_dialogue();

}  // namespace trenvik

#endif  // TRENVIK_CONSOLE_DIALOGUE_HPP_
