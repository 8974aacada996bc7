/*
 * Tests base::ErrorChain, a list of messages shown outermost first and joined with ": ". Also
 * tests base::with_context, which turns a failed Expected, including a failed Expected<int,
 * Utf8Error>, into an ErrorChain with one more message in front. Success values, void included,
 * pass through unchanged.
 */
#include "base/error_chain.hpp"

#include <gtest/gtest.h>

#include "base/utf8.hpp"

namespace {

using base::ErrorChain;
using base::Expected;

TEST(ErrorChain, ContextGoesInFrontAndTheChainJoinsWithColons) {
  ErrorChain e("No such file or directory");
  EXPECT_EQ(fmt::format("{}", e), "No such file or directory");
  e.context("cannot read ROM x.gba");
  EXPECT_EQ(fmt::format("{}", e), "cannot read ROM x.gba: No such file or directory");
  const ErrorChain outer = ErrorChain(e).context("launch");
  // messages() lists the outermost context first and the original error last.
  EXPECT_EQ(outer.messages(),
            (std::vector<std::string>{"launch", "cannot read ROM x.gba", "No such file or directory"}));
  // A message that is itself empty keeps its place in the chain.
  EXPECT_EQ(to_string(ErrorChain("").context("a")), "a: ");
}

TEST(ErrorChain, WrapsAnyErrorWithADisplayTextAndPassesSuccessThrough) {
  const Expected<int, base::Utf8Error> failed = base::Unexpected(base::Utf8Error{3});
  const auto wrapped = base::with_context(failed, "cannot parse x");
  ASSERT_FALSE(wrapped);
  EXPECT_EQ(wrapped.error().messages().size(), 2u);
  EXPECT_EQ(wrapped.error().messages()[0], "cannot parse x");
  // The wrapped error's to_string text becomes the innermost message.
  EXPECT_EQ(wrapped.error().messages()[1], to_string(base::Utf8Error{3}));

  const auto again = base::with_context(wrapped, "outer");
  ASSERT_FALSE(again);
  // Wrapping a chain again adds one message to the same chain instead of nesting it, which gives
  // three.
  EXPECT_EQ(again.error().messages().size(), 3u);
  EXPECT_EQ(again.error().messages()[0], "outer");

  const auto fine = base::with_context(Expected<int, base::Utf8Error>(7), "unused");
  ASSERT_TRUE(fine);
  EXPECT_EQ(*fine, 7);
  EXPECT_TRUE(base::with_context(Expected<void, ErrorChain>(), "unused"));
}

}  // namespace
