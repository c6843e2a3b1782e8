// The stream buffers that connect the calculator's dialogue to its web page.
//
// page_input hands the dialogue the lines the user types on the page. When
// the dialogue needs more input it waits, without blocking the browser, for
// the next line (Emscripten's ASYNCIFY suspends the program and resumes it
// once the page has a line). A line arrives in chunks of at most the
// buffer's size, so however much is pasted at once the program holds a
// fixed amount of it. The end of input is the page saying there is no more.
//
// page_output puts every byte the dialogue writes on the page at once: it
// keeps no buffer, so what is written is on the screen before the next read
// waits. The error stream's text goes to the same screen, as a terminal
// shows it; the channel only tells the page which stream wrote it.

#ifndef TRENVIK_WEB_PAGE_STREAMS_HPP_
#define TRENVIK_WEB_PAGE_STREAMS_HPP_

#include <array>
#include <cstddef>
#include <streambuf>

namespace trenvik::web {

class page_input : public std::streambuf {
 public:
  // The most the page is asked for at once, and so the most held at once.
  static constexpr std::size_t buffer_size = 4096;

 protected:
  int_type underflow() override;

 private:
  std::array<char, buffer_size> buffer_{};
};

enum class page_channel : int { screen = 1, error = 2 };

class page_output : public std::streambuf {
 public:
  explicit page_output(page_channel channel) : channel_(channel) {}

 protected:
  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;

 private:
  page_channel channel_;
};

// Tells the page that the dialogue has ended, with its exit status.
void tell_page_ended(int status);

}  // namespace trenvik::web

#endif  // TRENVIK_WEB_PAGE_STREAMS_HPP_
