#include "web/page_driver.hpp"

#include <emscripten.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/dialogue.hpp"

namespace trenvik::web {

// The script reads the block as 32-bit words: every field is one.
static_assert(sizeof(page_state) == 12 * sizeof(std::uint32_t));

page_driver::page_driver() noexcept {
  state_.input = input_.data();
  state_.capacity = static_cast<std::uint32_t>(input_.size());
  report(0);
}

const page_state& page_driver::call(int size) noexcept {
  if (size < 0) {
    dialogue_.finish();
    report(0);
  } else if (size > 0) {
    const std::size_t n = static_cast<std::size_t>(size) < input_.size()
                              ? static_cast<std::size_t>(size)
                              : input_.size();
    report(dialogue_.feed(std::string_view(input_.data(), n)));
  }
  return state_;
}

void page_driver::report(std::size_t consumed) noexcept {
  const std::string_view screen = dialogue_.screen();
  state_.screen = screen.data();
  state_.screen_size = static_cast<std::uint32_t>(screen.size());
  state_.consumed = static_cast<std::uint32_t>(consumed);
  const bool over = dialogue_.over();
  const std::string_view name =
      over ? std::string_view() : name_of(dialogue_.waiting_on());
  state_.question =
      over ? -1 : static_cast<std::int32_t>(dialogue_.waiting_on());
  state_.name = name.data();
  state_.name_size = static_cast<std::uint32_t>(name.size());
  const std::string_view result = dialogue_.result_line();
  state_.result = result.data();
  state_.result_size = static_cast<std::uint32_t>(result.size());
  state_.reason =
      result.empty() ? -1 : static_cast<std::int32_t>(dialogue_.reason());
  state_.status = dialogue_.exit_status();
}

}  // namespace trenvik::web

// The page's run: a new instance of the module is a new run.
extern "C" EMSCRIPTEN_KEEPALIVE const trenvik::web::page_state* trenvik_page(
    int size) noexcept {
  static trenvik::web::page_driver page;
  return &page.call(size);
}
