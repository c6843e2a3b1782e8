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
  };
  for (const std::string& text : texts) {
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

}  // namespace
}  // namespace trenvik
