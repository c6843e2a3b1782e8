// The calculator on a web page: the same dialogue, on streams that read the
// lines typed on the page and write to its screen.
#include <istream>
#include <ostream>

#include "console/dialogue.hpp"
#include "web/page_streams.hpp"

int main() {
  trenvik::web::page_input input;
  trenvik::web::page_output screen(trenvik::web::page_channel::screen);
  trenvik::web::page_output errors(trenvik::web::page_channel::error);
  std::istream in(&input);
  std::ostream out(&screen);
  std::ostream err(&errors);
  const int status = trenvik::run_dialogue(in, out, err);
  // With ASYNCIFY the runtime's own exit notice does not come once main
  // has waited, so the page is told here.
  trenvik::web::tell_page_ended(status);
  return status;
}
