// The console dialogue: the whole run of the calculator, from the banner
// through the five questions and the result block to the closing wait.
//
// Every text is a fixed literal; the only thing built at run time is the
// decimal bitrate. Answers are read with the standard formatted extraction,
// so several answers may share a line and blank lines are skipped. Output is
// flushed before every read, so each prompt is on the screen while the
// program waits. A run makes exactly one calculation and always returns 0.

#ifndef TRENVIK_CONSOLE_DIALOGUE_HPP_
#define TRENVIK_CONSOLE_DIALOGUE_HPP_

#include <iosfwd>

namespace trenvik {

// Runs the dialogue on the given streams and returns the exit status, 0.
// Touches nothing but `in` and `out`; neither stream's state beyond what the
// reads and writes themselves do is changed.
[[nodiscard]] int run_dialogue(std::istream& in, std::ostream& out);

// Runs the dialogue on standard input and standard output.
[[nodiscard]] int run_dialogue();

}  // namespace trenvik

#endif  // TRENVIK_CONSOLE_DIALOGUE_HPP_
