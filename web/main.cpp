// The calculator on a web page: the same dialogue, fed the lines typed on
// the page, its screen written to the page.
#include <array>
#include <cstddef>
#include <string_view>

#include "console/dialogue.hpp"
#include "web/page_streams.hpp"

int main() {
  trenvik::web::page_input input;
  trenvik::web::page_output screen(trenvik::web::page_channel::screen);
  trenvik::dialogue d;
  std::array<char, trenvik::web::page_input::buffer_size> chunk{};
  for (;;) {
    const std::string_view text = d.screen();
    screen.sputn(text.data(), static_cast<std::streamsize>(text.size()));
    if (d.over()) {
      break;
    }
    // sgetc() waits for the page's next chunk; what it holds is then taken
    // whole, without waiting again.
    if (input.sgetc() == trenvik::web::page_input::traits_type::eof()) {
      d.finish();
      continue;
    }
    const std::streamsize n = input.sgetn(chunk.data(), input.in_avail());
    d.feed(std::string_view(chunk.data(), static_cast<std::size_t>(n)));
  }
  const int status = d.exit_status();
  // With ASYNCIFY the runtime's own exit notice does not come once main
  // has waited, so the page is told here.
  trenvik::web::tell_page_ended(status);
  return status;
}
