// The page's stream buffers and its entry point, on wasm32 under node, with
// page_stand_in.js in place of the page: it hands out the input it was
// given in chunks of at most the capacity asked for, and keeps every read,
// write and status for these tests.
#include "web/page_streams.hpp"

#include <emscripten.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <istream>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/dialogue.hpp"

// web/main.cpp's main, compiled under this name for the tests.
int trenvik_page_main();

namespace {

EM_JS(void, stand_in_reset, (const char* bytes, int size),
      { Module.trenvikPage.reset(HEAPU8.subarray(bytes, bytes + size)); });
EM_JS(int, stand_in_reads, (), { return Module.trenvikPage.reads.length; });
EM_JS(int, stand_in_read_capacity, (int i),
      { return Module.trenvikPage.reads[i][0]; });
EM_JS(int, stand_in_read_length, (int i),
      { return Module.trenvikPage.reads[i][1]; });
EM_JS(int, stand_in_writes, (), { return Module.trenvikPage.writes.length; });
EM_JS(int, stand_in_write_channel, (int i),
      { return Module.trenvikPage.writes[i][0]; });
EM_JS(int, stand_in_write_size, (int i),
      { return Module.trenvikPage.writes[i][1].length; });
EM_JS(void, stand_in_write_copy, (int i, char* to),
      { HEAPU8.set(Module.trenvikPage.writes[i][1], to); });
EM_JS(int, stand_in_endings, (), { return Module.trenvikPage.endings.length; });
EM_JS(int, stand_in_ending, (int i), { return Module.trenvikPage.endings[i]; });

using trenvik::web::page_channel;
using trenvik::web::page_input;
using trenvik::web::page_output;

constexpr int buffer_size = static_cast<int>(page_input::buffer_size);
constexpr int piece = 1 << 20;  // the most put on the page in one write

// The page's side of the channels, as its script reads them.
constexpr int screen_channel = 1;
constexpr int error_channel = 2;

void give_page(std::string_view input) {
  stand_in_reset(input.data(), static_cast<int>(input.size()));
}

// What each read asked the page for, and what it got.
struct page_read {
  int capacity;
  int length;
  bool operator==(const page_read&) const = default;
};

std::vector<page_read> page_reads() {
  std::vector<page_read> reads;
  reads.reserve(static_cast<std::size_t>(stand_in_reads()));
  for (int i = 0; i < stand_in_reads(); ++i) {
    reads.push_back({stand_in_read_capacity(i), stand_in_read_length(i)});
  }
  return reads;
}

struct page_write {
  int channel;
  std::string bytes;
  bool operator==(const page_write&) const = default;
};

std::vector<page_write> page_writes() {
  std::vector<page_write> writes;
  writes.reserve(static_cast<std::size_t>(stand_in_writes()));
  for (int i = 0; i < stand_in_writes(); ++i) {
    std::string bytes(static_cast<std::size_t>(stand_in_write_size(i)), '\0');
    stand_in_write_copy(i, bytes.data());
    writes.push_back({stand_in_write_channel(i), std::move(bytes)});
  }
  return writes;
}

std::string written_on(int channel) {
  std::string text;
  for (const page_write& write : page_writes()) {
    if (write.channel == channel) {
      text += write.bytes;
    }
  }
  return text;
}

std::vector<int> page_endings() {
  std::vector<int> endings;
  endings.reserve(static_cast<std::size_t>(stand_in_endings()));
  for (int i = 0; i < stand_in_endings(); ++i) {
    endings.push_back(stand_in_ending(i));
  }
  return endings;
}

// Bytes of every value, the first one 0xFF (as a char, the value of EOF).
std::string varied_bytes(int size) {
  std::string bytes;
  for (int i = 0; i < size; ++i) {
    bytes.push_back(static_cast<char>(255 - i % 251));
  }
  return bytes;
}

// The page's reads for `size` bytes of input: full buffers, the rest, and
// the read that finds the end.
std::vector<page_read> reads_for(int size) {
  std::vector<page_read> reads(static_cast<std::size_t>(size / buffer_size),
                               {buffer_size, buffer_size});
  if (size % buffer_size != 0) {
    reads.push_back({buffer_size, size % buffer_size});
  }
  reads.push_back({buffer_size, 0});
  return reads;
}

// Everything the stream gives, up to one byte more than `limit`: a stream
// that reads on past the end cannot make a test hang.
std::string read_at_most(std::istream& in, std::size_t limit) {
  std::string read;
  for (int c = in.get(); c != std::istream::traits_type::eof(); c = in.get()) {
    read.push_back(static_cast<char>(c));
    if (read.size() > limit) {
      break;
    }
  }
  return read;
}

class PageInputBytes : public testing::TestWithParam<int> {};

TEST_P(PageInputBytes, ReachTheStreamWholeInChunksOfAtMostTheBuffer) {
  const std::string input = varied_bytes(GetParam());
  give_page(input);
  page_input buffer;
  std::istream in(&buffer);
  EXPECT_EQ(read_at_most(in, input.size()), input);
  EXPECT_TRUE(in.eof());
  EXPECT_EQ(page_reads(), reads_for(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(AroundTheBufferSize, PageInputBytes,
                         testing::Values(1, buffer_size - 1, buffer_size,
                                         buffer_size + 1, 2 * buffer_size,
                                         2 * buffer_size + 1));

// The end of input as the dialogue meets it: asking for one more answer
// than the page has.
struct ending_case {
  std::string input;
  std::vector<int> answers;
  friend void PrintTo(const ending_case& c, std::ostream* os) {
    *os << c.input.size() << " bytes of input";
  }
};

class PageInputEnd : public testing::TestWithParam<ending_case> {};

TEST_P(PageInputEnd, EndsTheStreamAtTheFirstEmptyRead) {
  const ending_case& c = GetParam();
  give_page(c.input);
  page_input buffer;
  std::istream in(&buffer);
  std::vector<int> answers;
  for (int answer = 0; answers.size() <= c.answers.size() && in >> answer;) {
    answers.push_back(answer);
  }
  EXPECT_EQ(answers, c.answers);
  EXPECT_TRUE(in.eof());
  EXPECT_EQ(page_reads(), reads_for(static_cast<int>(c.input.size())));
}

INSTANTIATE_TEST_SUITE_P(
    AfterNoneOneOrSeveralAnswers, PageInputEnd,
    testing::Values(ending_case{"", {}}, ending_case{"\n", {}},
                    ending_case{"42\n", {42}}, ending_case{"42", {42}},
                    ending_case{"42\n30\n\n", {42, 30}},
                    ending_case{std::string(buffer_size - 1, ' ') + "12345\n",
                                {12345}}));

// Every size of write, in pieces of at most `piece` bytes, each on the
// page before the call returns.
class PageOutputSizes : public testing::TestWithParam<int> {};

TEST_P(PageOutputSizes, ReachThePageWholeAndInPieces) {
  give_page("");
  const std::string bytes = varied_bytes(GetParam());
  page_output screen(page_channel::screen);
  EXPECT_EQ(screen.sputn(bytes.data(), GetParam()), GetParam());
  std::vector<page_write> pieces;
  for (int done = 0; done < GetParam(); done += piece) {
    pieces.push_back(
        {screen_channel, bytes.substr(static_cast<std::size_t>(done),
                                      static_cast<std::size_t>(piece))});
  }
  EXPECT_EQ(page_writes(), pieces);
}

INSTANTIATE_TEST_SUITE_P(NoneOneAndOverAPiece, PageOutputSizes,
                         testing::Values(0, 1, piece, piece + 1));

// overflow() for a test to call directly.
class open_output : public page_output {
 public:
  using page_output::overflow;
  using page_output::page_output;
};

TEST(PageOutput, PutsEachCharacterOnThePageAtOnce) {
  give_page("");
  open_output screen(page_channel::screen);
  std::ostream out(&screen);
  out.put('x');  // one character at a time goes through overflow()
  EXPECT_EQ(written_on(screen_channel), "x");
  const auto byte_ff = open_output::traits_type::to_int_type('\xff');
  EXPECT_EQ(screen.overflow(byte_ff), byte_ff);
  out << 'y' << "z";
  EXPECT_TRUE(out.good());
  EXPECT_EQ(written_on(screen_channel), "x\xffyz");
}

TEST(PageOutput, OverflowWithoutACharacterWritesNothingAndSucceeds) {
  give_page("");
  open_output screen(page_channel::screen);
  EXPECT_NE(screen.overflow(open_output::traits_type::eof()),
            open_output::traits_type::eof());
  EXPECT_EQ(page_writes(), std::vector<page_write>{});
}

TEST(PageOutput, EachStreamWritesOnItsOwnChannelInTheOrderWritten) {
  give_page("");
  page_output screen_buffer(page_channel::screen);
  page_output error_buffer(page_channel::error);
  std::ostream screen(&screen_buffer);
  std::ostream errors(&error_buffer);
  screen << "Minutes: ";
  errors << "trenvik: cannot read";
  screen << "\n";
  EXPECT_EQ(page_writes(),
            (std::vector<page_write>{{screen_channel, "Minutes: "},
                                     {error_channel, "trenvik: cannot read"},
                                     {screen_channel, "\n"}}));
}

class PageEnding : public testing::TestWithParam<int> {};

TEST_P(PageEnding, HandsThePageTheStatusOnce) {
  give_page("");
  trenvik::web::tell_page_ended(GetParam());
  EXPECT_EQ(page_endings(), std::vector<int>{GetParam()});
}

INSTANTIATE_TEST_SUITE_P(EveryStatus, PageEnding, testing::Values(0, 1, 255));

// The page's main runs the same dialogue as the console program: its
// screen on the screen channel, its errors on the other, and its status
// handed to the page once.
class PageMain : public testing::TestWithParam<std::string> {};

TEST_P(PageMain, RunsTheDialogueOnThePage) {
  trenvik::dialogue d;
  std::string screen(d.screen());
  d.feed(GetParam());
  screen += d.screen();
  d.finish();
  screen += d.screen();
  const int status = d.exit_status();
  give_page(GetParam());
  EXPECT_EQ(trenvik_page_main(), status);
  EXPECT_EQ(written_on(screen_channel), screen);
  EXPECT_EQ(written_on(error_channel), "");
  EXPECT_EQ(page_endings(), std::vector<int>{status});
}

INSTANTIATE_TEST_SUITE_P(WholeRuns, PageMain,
                         testing::Values("1\n30\n0\n700\n128\n\n",
                                         "1 30 0 700 128", "", "1\n", "1\nx\n",
                                         "0\n0\n0\n700\n128\n\n",
                                         std::string(2 * buffer_size + 1, '0') +
                                             "1\n2\n3\n4\n5\n"));

}  // namespace

// With ASYNCIFY, once main has waited its return value reaches nobody and
// node would exit with 0 whatever failed; exit() hands the status on.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  std::exit(RUN_ALL_TESTS());
}
