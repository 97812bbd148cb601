// Parsing: choosing the literals and matches that cover the input.
//
// Three strategies share one price model, which estimates what each choice
// will cost in bits from the symbol statistics of what was parsed before:
// - greedy: take the best-scoring match at each position;
// - lazy: before taking a match, look whether one starting a byte later
//   scores better, and if so send a literal first;
// - optimal: a shortest-path search over a whole stretch of input in which
//   every position keeps the cheapest way to reach it together with the
//   recent-distance state of that way, so that matches at recent distances,
//   two-byte short matches and repeats of the last match are priced exactly
//   as the decoder would see them.
#pragma once

#include <vector>

#include "platform/defs.h"
#include "vekpack/lz/lz_tokens.h"
#include "vekpack/lz/match_finder.h"

namespace vekpack::lz {

// Estimated symbol costs in 1/16 bits.
struct PriceModel {
  static constexpr uint32 kScale = 16;

  uint32 symbol[kTableLengths];  // every table's symbols, in header order
  uint32 matchLength[256];       // explicit match: main symbol + extra bits, by coded length
  uint32 repLength[256];         // recent-distance match: length symbol + extra bits, by length − 2
  uint32 shortMatch[256];        // two-byte match: main symbol + extra bits, by distance − 1

  // Prices from symbol counts (tables in header order), with unseen symbols
  // priced as rare. Literal prices may come from byte counts of the input
  // itself when nothing has been parsed yet.
  void setFromCounts(const uint32* freqs);
  void setDefaults(const uint32* byteCounts);

  uint32 literal(byte b) const { return symbol[b]; }
  uint32 distance(uint32 d) const;
  uint32 match(uint32 length, uint32 d) const { return matchLength[length - minMatchLength(d)] + distance(d); }
  uint32 rep(int k, uint32 length) const { return symbol[kFirstRecentMatch + k] + repLength[length - 2]; }

 private:
  void derive();
};

enum class ParseMode { Greedy, Lazy, Optimal };

struct ParserConfig {
  ParseMode mode = ParseMode::Lazy;
  int optimalPasses = 1;   // optimal: later passes price with the counts of the previous one
  uint32 niceLength = 64;  // a match this long is taken without looking further
  // Optimal: a match longer than this is tried at every length up to it and
  // then at its full length only. Ending a long match somewhere in its middle
  // rarely pays, and trying every length made the parse quadratic in the
  // length of repeats, which text is full of. 0: every length.
  uint32 everyLengthUpTo = 0;
  // Optimal: a stretch whose first pass averages more input bytes per token
  // than this gets no further pass. Such a stretch is mostly long repeats,
  // where passes cost most and, with few tokens to choose, gain least.
  // 0: every stretch gets optimalPasses.
  uint32 onePassAbove = 0;
};

class Parser {
 public:
  Parser(MatchFinder& matches, const ParserConfig& settings) : finder(matches), config(settings) {}

  // Covers the input from finder.position() up to `limit` (absolute; at most
  // finder.end()) with tokens appended to `tokens`, advancing `state` as the
  // decoder will. Greedy and lazy parsing may end with a match that reaches
  // past `limit` (never past the data end); optimal parsing stops at it.
  void parse(uint32 limit, MatchState& state, const PriceModel& prices, std::vector<Token>& tokens);

 private:
  struct Choice {
    Token token;
    int64_t gain;  // literal cost of the bytes covered minus the token's cost
  };
  Choice bestAt(uint32 pos, const MatchState& state, const PriceModel& prices);
  void parseGreedyOrLazy(uint32 limit, MatchState& state, const PriceModel& prices, std::vector<Token>& tokens);
  void parseOptimal(uint32 limit, MatchState& state, const PriceModel& prices, std::vector<Token>& tokens);
  void gatherMatches(uint32 start, uint32 limit);
  void runOptimal(uint32 start, uint32 limit, const MatchState& state, const PriceModel& prices,
                  std::vector<Token>& out, MatchState& endState);

  MatchFinder& finder;
  ParserConfig config;

  // Optimal parsing: matches per position of the current stretch.
  std::vector<Match> matchStore;
  std::vector<uint32> matchFirst;  // per position: index into matchStore; one extra at the end
  std::vector<uint16> shortDist;   // per position: two-byte match distance or 0
  // Per position of the stretch: the cheapest way found to reach it, and
  // (apart, as only positions the search moves on from need it) the match
  // state that way leaves.
  struct Node {
    uint32 price;
    uint32 from;
    Token token;
  };
  std::vector<Node> nodes;
  std::vector<MatchState> states;
};

}  // namespace vekpack::lz
