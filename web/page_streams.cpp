#include "web/page_streams.hpp"

#include <emscripten.h>

// The page's side of these functions is in page.js: the object that its
// page() returns, handed to the runtime as Module.trenvikPage.
namespace {

// Suspends the program until the page has input, then copies at most
// `capacity` bytes of it to `buffer`. Returns the number copied, 0 for the
// end of input.
EM_ASYNC_JS(int, trenvik_read_chunk, (char* buffer, int capacity), {
  const chunk = await Module.trenvikPage.readChunk(capacity);
  HEAPU8.set(chunk, buffer);
  return chunk.length;
});

EM_JS(void, trenvik_write_bytes, (int channel, const char* bytes, int size), {
  Module.trenvikPage.write(channel, HEAPU8.subarray(bytes, bytes + size));
});

EM_JS(void, trenvik_ended, (int status), { Module.trenvikPage.ended(status); });

}  // namespace

namespace trenvik::web {

page_input::int_type page_input::underflow() {
  const int n =
      trenvik_read_chunk(buffer_.data(), static_cast<int>(buffer_.size()));
  if (n <= 0) {
    return traits_type::eof();
  }
  setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
  return traits_type::to_int_type(buffer_[0]);
}

page_output::int_type page_output::overflow(int_type ch) {
  if (traits_type::eq_int_type(ch, traits_type::eof())) {
    return traits_type::not_eof(ch);
  }
  const char c = traits_type::to_char_type(ch);
  xsputn(&c, 1);
  return ch;
}

std::streamsize page_output::xsputn(const char* s, std::streamsize n) {
  // The dialogue's texts are a few hundred bytes; a larger write would be
  // put on the page in pieces all the same.
  constexpr std::streamsize piece = 1 << 20;
  for (std::streamsize done = 0; done < n; done += piece) {
    const std::streamsize size = n - done < piece ? n - done : piece;
    trenvik_write_bytes(static_cast<int>(channel_), s + done,
                        static_cast<int>(size));
  }
  return n;
}

void tell_page_ended(int status) { trenvik_ended(status); }

}  // namespace trenvik::web
