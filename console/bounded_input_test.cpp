#include "console/bounded_input.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <ios>
#include <istream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trenvik {
namespace {

// What a run of `>> int32` made of a text: each value, the final state of
// the stream and what a later reader would still find in the source.
struct reading {
  std::vector<std::int32_t> values;
  std::ios_base::iostate state;
  std::string left;

  bool operator==(const reading&) const = default;
};

void PrintTo(const reading& r, std::ostream* os) {
  *os << "values {";
  for (std::int32_t v : r.values) {
    *os << ' ' << v;
  }
  *os << " }, state " << r.state << ", left \"" << r.left << '"';
}

std::string rest_of(std::streambuf& source) {
  return {std::istreambuf_iterator<char>(&source),
          std::istreambuf_iterator<char>()};
}

reading read_all(std::istream& in) {
  reading r;
  for (std::int32_t v = 0; in >> v;) {
    r.values.push_back(v);
  }
  r.state = in.rdstate();
  return r;
}

reading read_directly(const std::string& text) {
  std::istringstream in(text);
  reading r = read_all(in);
  r.left = rest_of(*in.rdbuf());
  return r;
}

reading read_through_view(const std::string& text) {
  std::istringstream source(text);
  reading r;
  {
    bounded_number_input view(*source.rdbuf());
    std::istream in(&view);
    r = read_all(in);
  }  // the view hands back what it only looked at
  r.left = rest_of(*source.rdbuf());
  return r;
}

std::string zeros(std::size_t n) { return std::string(n, '0'); }

// Joins the parts. (gcc 12 at -O3 warns falsely on chains of string +.)
std::string cat(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (std::string_view part : parts) {
    text += part;
  }
  return text;
}

TEST(BoundedInputTest, ReadsExactlyWhatDirectExtractionReads) {
  const std::vector<std::string> texts = {
      "",
      "   \n\t ",
      "1 30 0 128 700 q\n",
      "0",
      "00000",
      "-0000",
      "+00012x",
      "0x10",
      "007.5 8",
      "2147483647 -2147483648 ",
      "2147483648",
      "-2147483649",
      cat({"-", zeros(40), "2147483648 5"}),
      cat({zeros(40), "2147483647\n"}),
      cat({zeros(40), "2147483648\n"}),
      "9999999999",
      "99999999999 7",
      cat({std::string(100, '9'), " 7"}),
      cat({"1", zeros(100), " 7"}),
      "- 5",
      "+-5",
      "12abc34",
      cat({"5\n", zeros(1000), "\n", zeros(1000), "1", zeros(9), " q"}),
      "0 0 0",
      "123456 123456 7",
      "7\xff 5",
      "\xff 5",
      "00\xff",
  };
  // Every digit at every place of a number, each followed by zeros, which
  // the view would drop if it took that digit for something else.
  std::vector<std::string> all_digits = texts;
  for (std::size_t place = 0; place < 12; ++place) {
    for (char digit = '0'; digit <= '9'; ++digit) {
      all_digits.push_back(
          cat({std::string(place, '1'), std::string(1, digit), "00 7"}));
      all_digits.push_back(
          cat({"00", std::string(place, '1'), std::string(1, digit), "0"}));
    }
  }
  for (const std::string& text : all_digits) {
    SCOPED_TRACE(cat({"input: \"", text.substr(0, 60), "\""}));
    EXPECT_EQ(read_through_view(text), read_directly(text));
  }
}

TEST(BoundedInputTest, NeverHandsOutALongRunOfDigits) {
  const std::string text = cat({"-", zeros(100'000), "7 ", zeros(5),
                                std::string(100'000, '8'), " 1", zeros(50)});
  std::istringstream source(text);
  bounded_number_input view(*source.rdbuf());

  std::size_t run = 0;
  std::size_t longest = 0;
  std::string seen;
  for (int c = view.sbumpc(); c != std::char_traits<char>::eof();
       c = view.sbumpc()) {
    seen += static_cast<char>(c);
    run = (c >= '0' && c <= '9') ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  // One leading zero and at most eleven significant digits per number.
  EXPECT_EQ(longest, 12u);
  EXPECT_EQ(seen, cat({"-07 0", std::string(11, '8'), " 1", zeros(10)}));
}

// A reader that stops anywhere, after taking or only looking at a
// character, leaves the source at that point once the view is gone.
TEST(BoundedInputTest, LeavesTheSourceWhereTheReaderStopped) {
  const std::string text = "12 x-7\n";
  for (std::size_t taken = 0; taken <= text.size(); ++taken) {
    for (const bool peek_after : {false, true}) {
      SCOPED_TRACE("taken " + std::to_string(taken) +
                   (peek_after ? ", then a peek" : ""));
      std::istringstream source(text);
      {
        bounded_number_input view(*source.rdbuf());
        for (std::size_t i = 0; i < taken; ++i) {
          EXPECT_EQ(view.sbumpc(), static_cast<unsigned char>(text[i]));
        }
        if (peek_after) {
          static_cast<void>(view.sgetc());
        }
      }
      EXPECT_EQ(rest_of(*source.rdbuf()), text.substr(taken));
    }
  }
}

// A source that grows after the reader met its end, as a pipe or terminal
// does: reading again sees the new input as if it had been read directly.
TEST(BoundedInputTest, InputThatArrivesAfterTheEndIsReadWhole) {
  struct growth {
    std::string first;
    std::string later;
  };
  for (const growth& g :
       {growth{"0", "0 5"}, growth{"0", "07"}, growth{"99999999999", "5 6"},
        growth{"12", "3"}, growth{"-", "4"}}) {
    SCOPED_TRACE("\"" + g.first + "\" then \"" + g.later + "\"");
    auto read_growing = [&](bool through_view) {
      std::stringbuf source(g.first, std::ios_base::in | std::ios_base::out);
      source.pubseekoff(0, std::ios_base::end, std::ios_base::out);
      bounded_number_input view(source);
      std::istream in(through_view ? static_cast<std::streambuf*>(&view)
                                   : &source);
      reading r = read_all(in);
      source.sputn(g.later.data(),
                   static_cast<std::streamsize>(g.later.size()));
      in.clear();
      const reading more = read_all(in);
      r.values.insert(r.values.end(), more.values.begin(), more.values.end());
      r.state = more.state;
      return r;
    };
    EXPECT_EQ(read_growing(true), read_growing(false));
  }
}

// Counts how often it is asked for input, and throws the first time.
class throws_once : public std::streambuf {
 public:
  [[nodiscard]] int calls() const { return calls_; }

 protected:
  int_type underflow() override {
    if (++calls_ == 1) {
      throw std::ios_base::failure("device lost");
    }
    return traits_type::to_int_type('5');
  }

 private:
  int calls_ = 0;
};

// Input that was lost once stays lost: the view reports it, and no later
// read goes back to a source that may just fail again.
TEST(BoundedInputTest, ASourceThatThrewIsNeverReadAgain) {
  throws_once source;
  bounded_number_input view(source);
  std::istream in(&view);

  std::int32_t value = 0;
  EXPECT_FALSE(in >> value);
  EXPECT_TRUE(view.source_failed());
  for (int i = 0; i < 3; ++i) {
    in.clear();
    EXPECT_FALSE(in >> value);
  }
  EXPECT_EQ(view.sgetc(), std::char_traits<char>::eof());
  EXPECT_EQ(source.calls(), 1);
}

// A source without a buffer of its own, whose first attempt to take a
// character fails. The character it showed was never taken, so input was
// lost there, and must not be read twice as if it had been.
class fails_to_take_once : public std::streambuf {
 public:
  explicit fails_to_take_once(std::string text) : text_(std::move(text)) {}

 protected:
  int_type underflow() override {
    return next_ < text_.size() ? traits_type::to_int_type(text_[next_])
                                : traits_type::eof();
  }
  int_type uflow() override {
    if (!failed_) {
      failed_ = true;
      throw std::ios_base::failure("device lost");
    }
    const int_type c = underflow();
    ++next_;
    return c;
  }

 private:
  std::string text_;
  std::size_t next_ = 0;
  bool failed_ = false;
};

TEST(BoundedInputTest, ASourceThatThrowsWhileTakingHasLostInput) {
  fails_to_take_once source("12 7");
  bounded_number_input view(source);
  std::istream in(&view);

  std::int32_t value = 0;
  in >> value;
  EXPECT_TRUE(view.source_failed());
  EXPECT_EQ(value, 1);
  EXPECT_EQ(view.sgetc(), std::char_traits<char>::eof());
}

}  // namespace
}  // namespace trenvik
