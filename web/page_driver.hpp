// The page's driver: the dialogue behind one function that the page's
// script calls, synchronously, with the bytes typed on the page, and that
// hands back what the screen gets and what the run waits for.
//
// The page puts at most `capacity` bytes at `input` and calls
// trenvik_page(n): for n > 0 the dialogue is fed those n bytes (an entered
// line, or a piece of a long one), for n < 0 the input has ended, and for 0
// nothing happens, so the first call reports the banner and the first
// prompt. The page writes `screen` after each call and, while the run is
// not over, waits for the next line; between the pieces of a long line it
// may give its event loop back, since nothing here waits for it. The block
// returned is the same one at every call, and what it points to stays valid
// until the next call.

#ifndef TRENVIK_WEB_PAGE_DRIVER_HPP_
#define TRENVIK_WEB_PAGE_DRIVER_HPP_

#include <array>
#include <cstddef>
#include <cstdint>

#include "console/dialogue.hpp"

namespace trenvik::web {

// The most the page hands over in one call, and so the most held at once.
inline constexpr std::size_t input_capacity = 4096;

// What trenvik_page() hands back. The page's script (console_logic.js,
// Program) reads it as 32-bit words, in this order.
struct page_state {
  char* input;                // where the page puts the next call's bytes
  std::uint32_t capacity;     // how many bytes fit there
  const char* screen;         // what the screen gets from the last call
  std::uint32_t screen_size;  // in bytes
  std::uint32_t consumed;     // how many of the last call's bytes were read
  std::int32_t question;      // the question waited on, -1 once over
  const char* name;           // that question's name, for the page's field
  std::uint32_t name_size;
  const char* result;  // the result block's line, empty before the block
  std::uint32_t result_size;
  std::int32_t reason;  // what the result block says, -1 before it
  std::int32_t status;  // the exit status, once over
};

// One run of the dialogue, as the page drives it; trenvik_page() calls the
// page's one instance.
class page_driver {
 public:
  page_driver() noexcept;
  page_driver(const page_driver&) = delete;
  page_driver& operator=(const page_driver&) = delete;
  page_driver(page_driver&&) = delete;
  page_driver& operator=(page_driver&&) = delete;
  ~page_driver() = default;

  // Feeds `size` bytes of the input (at most `capacity`; more are taken as
  // `capacity`), says that the input has ended for a negative size, or only
  // reports for 0.
  const page_state& call(int size) noexcept;

 private:
  void report(std::size_t consumed) noexcept;

  dialogue dialogue_;
  page_state state_{};
  // Last, so that a read past it is a read past the whole object, which
  // the sanitized build reports.
  std::array<char, input_capacity> input_{};
};

}  // namespace trenvik::web

extern "C" const trenvik::web::page_state* trenvik_page(int size) noexcept;

#endif  // TRENVIK_WEB_PAGE_DRIVER_HPP_
