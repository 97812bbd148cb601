// Parsing strategies and the price model (see lz_parser.h).
#include "vekpack/lz/lz_parser.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "vekpack/lz/block_coder.h"

namespace vekpack::lz {

namespace {

// Price of a node that no path has reached yet; runOptimal never moves on from such a node.
constexpr uint32 kInfinity = UINT32_MAX;

// Where one table's symbols lie within the combined price and count arrays.
struct TableSpan {
  int offset;
  int size;
};
// The four tables in header order. Each table is priced over its own counts only, because each is
// a code of its own whose probabilities add up to one.
constexpr TableSpan kSpans[4] = {
    {0, kMainSymbols},
    {kDistOffset, kDistSymbols},
    {kLowDistOffset, kLowDistSymbols},
    {kRepLenOffset, kRepLenSymbols},
};

// −log2 of a smoothed probability, in price units, kept within what a
// length-limited code can cost.
void pricesFromCounts(const uint32* freqs, int count, uint32* prices) {
  // Worked example with count 4 and freqs {10,0,0,0}: total is 10 + 4 × 0.3 = 11.2. Symbol 0 gets
  // log2(11.2 / 10.3) ≈ 0.12, which is raised to 1 bit, so 16 units. Each unseen symbol gets
  // log2(11.2 / 0.3) ≈ 5.22 bits, which rounds to 84 units.
  double total = 0;
  for (int i = 0; i < count; i++) total += freqs[i];
  // Smoothing gives symbols with a zero count a finite price instead of a division by zero.
  double smoothing = 0.3;
  total += smoothing * count;
  for (int i = 0; i < count; i++) {
    double bits = std::log2(total / (freqs[i] + smoothing));
    // No code word is shorter than one bit or longer than kMaxCodeLength, so a price outside that
    // range would misjudge what the tables can do.
    bits = std::clamp(bits, 1.0, double(kMaxCodeLength));
    prices[i] = static_cast<uint32>(bits * PriceModel::kScale + 0.5);
  }
}

}  // namespace

// The counts use the same layout as symbol. derive has to follow, because the per-length tables
// are built from the symbol prices.
void PriceModel::setFromCounts(const uint32* freqs) {
  for (const TableSpan& t : kSpans) pricesFromCounts(freqs + t.offset, t.size, symbol + t.offset);
  derive();
}

// With byteCounts null every literal is priced at a flat 8 bits. Everything other than literals
// gets fixed guesses, since nothing has been parsed yet.
void PriceModel::setDefaults(const uint32* byteCounts) {
  constexpr uint32 S = kScale;
  if (byteCounts) {
    pricesFromCounts(byteCounts, 256, symbol);
  } else {
    for (int i = 0; i < 256; i++) symbol[i] = 8 * S;
  }
  // Main symbols above the literals default to 9 bits; the lines after this override particular
  // ones.
  for (int i = 256; i < kMainSymbols; i++) symbol[i] = 9 * S;
  symbol[kRepeatLastMatch] = 8 * S;
  symbol[kFirstRecentMatch] = 6 * S;
  for (int i = 0; i < kDistSymbols; i++) symbol[kDistOffset + i] = 6 * S;
  for (int i = 0; i < kLowDistSymbols; i++) symbol[kLowDistOffset + i] = 4 * S;
  // The recent-length price rises by one bit every four symbols: symbols 0 to 3 cost 3 bits and 4
  // to 7 cost 4.
  for (int i = 0; i < kRepLenSymbols; i++) symbol[kRepLenOffset + i] = (3 + i / 4) * S;
  // The first 28 long-match length symbols get 6 bits plus one bit for every five symbols.
  for (int i = 0; i < 28; i++) symbol[kFirstLongMatch + i] = (6 + i / 5) * S;
  derive();
}

// Precomputes the symbol price plus extra bits for every value 0 to 255. This makes the inner
// loops of the parsers a single lookup. The value is the coded length for matchLength, the length
// − 2 for repLength, and the distance − 1 for shortMatch.
void PriceModel::derive() {
  for (uint32 v = 0; v < 256; v++) {
    uint32 slot = lengthSlot(v);
    uint32 extra = kLengthExtraBits[slot] * kScale;
    matchLength[v] = symbol[kFirstLongMatch + slot] + extra;
    repLength[v] = symbol[kRepLenOffset + slot] + extra;
    uint32 s = shortDistSlot(v + 1);
    shortMatch[v] = symbol[kFirstShortMatch + s] + kShortDistExtraBits[s] * kScale;
  }
}

// Above kLastDirectDistSlot, the low four bits of d − 1 are coded as a symbol of the low-distance
// table. That symbol's price replaces four of the slot's extra bits.
uint32 PriceModel::distance(uint32 d) const {
  uint32 slot = distSlot(d);
  uint32 bits = kDistSlots.extraBits[slot];
  uint32 price = symbol[kDistOffset + slot];
  if (slot > kLastDirectDistSlot) return price + (bits - 4) * kScale + symbol[kLowDistOffset + ((d - 1) & 15)];
  return price + bits * kScale;
}

void Parser::parse(uint32 limit, MatchState& state, const PriceModel& prices, std::vector<Token>& tokens) {
  if (config.mode == ParseMode::Optimal) {
    parseOptimal(limit, state, prices, tokens);
  } else {
    parseGreedyOrLazy(limit, state, prices, tokens);
  }
}

// Each candidate scores its gain: the literal cost of the bytes it covers minus its own cost. A
// plain literal has gain 0, so a match wins only if it beats spelling its bytes out.
Parser::Choice Parser::bestAt(uint32 pos, const MatchState& state, const PriceModel& prices) {
  Match matches[MatchFinder::kMaxMatches];
  uint32 shortDistance;
  int count = finder.findMatches(matches, &shortDistance);
  const uint32 avail = finder.end() - pos;
  const byte* p = finder.at(pos);
  Choice best = {Token::literal(p[0]), 0};

  // Literal cost of the first n bytes, extended as candidates need it.
  uint32 literalCost[MatchFinder::kMaxLength + 1];
  // Literal costs are summed lazily. known marks how far the prefix sums reach, so only the
  // longest candidate's length is ever paid for.
  uint32 known = 0;
  literalCost[0] = 0;
  auto literals = [&](uint32 n) {
    for (; known < n; known++) literalCost[known + 1] = literalCost[known] + prices.literal(p[known]);
    return int64_t(literalCost[n]);
  };
  auto consider = [&](const Token& t, uint32 cost) {
    int64_t gain = literals(t.length) - int64_t(cost);
    if (gain > best.gain) best = {t, gain};
  };

  // Zero slots are skipped. So is a distance that already appears under an earlier index, since it
  // would only repeat the same match under a later index.
  for (int k = 0; k < 4; k++) {
    uint32 d = state.recent[k];
    if (d == 0 || (k > 0 && std::find(state.recent, state.recent + k, d) != state.recent + k)) continue;
    uint32 len = finder.matchLength(pos, d, std::min(kMaxRepLength, avail));
    // RepeatLast reuses both the last distance and the last length. It is therefore valid only if
    // the bytes match for at least lastLength.
    if (k == 0 && state.lastLength >= 2 && len >= state.lastLength) {
      consider({d, uint16(state.lastLength), TokenKind::RepeatLast, 0}, prices.symbol[kRepeatLastMatch]);
    }
    if (len >= kMinRepLength) consider({d, uint16(len), TokenKind::RepMatch, byte(k)}, prices.rep(k, len));
  }
  for (int i = 0; i < count; i++) {
    uint32 d = matches[i].distance;
    // Caps the length at what the length code can express for this distance (the coded value is
    // length − minMatchLength(d)), and at the data end.
    uint32 maxLen = std::min(kMaxLengthCode + minMatchLength(d), avail);
    uint32 len = matches[i].length;
    // The last match is the one measured again directly, up to maxLen, once it has reached
    // niceLength.
    if (i == count - 1 && len >= config.niceLength) len = finder.matchLength(pos, d, maxLen);
    len = std::min(len, maxLen);
    if (len >= minMatchLength(d)) consider({d, uint16(len), TokenKind::Match, LowBitsCoded}, prices.match(len, d));
  }
  if (shortDistance != 0 && avail >= 2) {
    consider({shortDistance, 2, TokenKind::ShortMatch, 0}, prices.shortMatch[shortDistance - 1]);
  }
  return best;
}

// haveCur carries a choice already made for the next position, so that position is not searched
// twice.
void Parser::parseGreedyOrLazy(uint32 limit, MatchState& state, const PriceModel& prices, std::vector<Token>& tokens) {
  uint32 pos = finder.position();
  Choice cur;
  bool haveCur = false;
  while (pos < limit) {
    if (!haveCur) cur = bestAt(pos, state, prices);
    haveCur = false;
    if (cur.token.kind == TokenKind::Literal) {
      tokens.push_back(cur.token);
      pos++;
      continue;
    }
    uint32 len = cur.token.length;
    // Lazy evaluation is only tried for matches shorter than niceLength, and only when the next
    // position still lies before limit.
    if (config.mode == ParseMode::Lazy && len < config.niceLength && pos + 1 < limit) {
      Choice next = bestAt(pos + 1, state, prices);
      // The match one byte later scores better. A literal is sent now and that match is kept as
      // the choice for the next round.
      if (next.gain > cur.gain) {
        tokens.push_back(Token::literal(*finder.at(pos)));
        pos++;
        cur = next;
        haveCur = true;
        continue;
      }
    }
    tokens.push_back(cur.token);
    // Only match tokens advance the state. The literal paths above leave it untouched.
    state.apply(cur.token);
    // The skip is relative, so it brings the finder to the end of the match wherever bestAt's
    // searches left it.
    finder.skip(pos + len - finder.position());
    pos += len;
  }
}

// Searches every position of the stretch once and stores the matches flat. Position i owns
// matchStore[matchFirst[i] .. matchFirst[i+1]). For example, 2, 0 and 3 matches at three positions
// give matchFirst {0, 2, 2, 5}. The passes of runOptimal then reuse these matches without
// searching again.
void Parser::gatherMatches(uint32 start, uint32 limit) {
  const uint32 n = limit - start;
  matchFirst.assign(n + 1, 0);
  shortDist.assign(n, 0);
  matchStore.clear();
  Match found[MatchFinder::kMaxMatches];
  uint32 pos = start;
  while (pos < limit) {
    uint32 i = pos - start;
    matchFirst[i] = static_cast<uint32>(matchStore.size());
    uint32 sd;
    int count = finder.findMatches(found, &sd);
    shortDist[i] = static_cast<uint16>(sd);
    const uint32 avail = limit - pos;
    uint32 longest = 0;
    for (int j = 0; j < count; j++) {
      uint32 d = found[j].distance;
      uint32 maxLen = std::min(kMaxLengthCode + minMatchLength(d), avail);
      uint32 len = found[j].length;
      if (j == count - 1 && len >= config.niceLength) len = finder.matchLength(pos, d, maxLen);
      len = std::min(len, maxLen);
      if (len < minMatchLength(d)) continue;
      matchStore.push_back({len, d});
      longest = std::max(longest, len);
    }
    pos++;
    // pos has already moved one byte on. A longest match of 100 found at offset 0 therefore covers
    // offsets 1 to 99 with empty ranges, and the next search is at offset 100.
    if (longest >= config.niceLength) {
      // A long match is taken as it is: index the positions it covers
      // without searching them.
      uint32 covered = std::min(longest - 1, limit - pos);
      for (uint32 k = 0; k < covered; k++) matchFirst[pos - start + k] = static_cast<uint32>(matchStore.size());
      finder.skip(covered);
      pos += covered;
    }
  }
  matchFirst[n] = static_cast<uint32>(matchStore.size());
}

// Every edge leads forward. A node's price is therefore final by the time the loop reaches it, and
// a single sweep finds the cheapest path.
void Parser::runOptimal(uint32 start, uint32 limit, const MatchState& state, const PriceModel& prices,
                        std::vector<Token>& out, MatchState& endState) {
  const uint32 n = limit - start;
  nodes.resize(n + 1);
  states.resize(n + 1);
  for (uint32 i = 0; i <= n; i++) nodes[i].price = kInfinity;
  nodes[0].price = 0;
  states[0] = state;

  uint32 skipUntil = 0;
  for (uint32 i = 0; i < n; i++) {
    const Node& node = nodes[i];
    // Positions inside a match of niceLength or more may still receive prices, but are never moved
    // on from. The path has to jump over them.
    if (node.price == kInfinity || i < skipUntil) continue;
    // A position's match state follows from its best predecessor's, which is
    // final by now; deriving it here rather than at every improvement keeps
    // relaxing, the inner loop, to a price, a link and a token.
    if (i > 0) {
      states[i] = states[node.from];
      states[i].apply(node.token);
    }
    const uint32 pos = start + i;
    const uint32 avail = n - i;
    const byte* p = finder.at(pos);
    const uint32 base = node.price;
    const MatchState& st = states[i];
    uint32 jump = 0;

    auto relax = [&](uint32 target, uint32 price, const Token& t) {
      Node& to = nodes[target];
      if (price < to.price) {
        to.price = price;
        to.from = i;
        to.token = t;
      }
    };

    // The literal edge means every reached position can pass to the next one.
    relax(i + 1, base + prices.literal(p[0]), Token::literal(p[0]));

    const uint32 everyLength = config.everyLengthUpTo ? config.everyLengthUpTo : UINT32_MAX;
    uint32 rep0Length = 0;
    for (int k = 0; k < 4; k++) {
      uint32 d = st.recent[k];
      if (d == 0 || (k > 0 && std::find(st.recent, st.recent + k, d) != st.recent + k)) continue;
      uint32 len = finder.matchLength(pos, d, std::min(kMaxRepLength, avail));
      if (k == 0) rep0Length = len;
      if (len < kMinRepLength) continue;
      // A long recent match is offered at its full length only, and the search then skips to its
      // end.
      if (len >= config.niceLength) {
        relax(i + len, base + prices.rep(k, len), {d, uint16(len), TokenKind::RepMatch, byte(k)});
        jump = std::max(jump, len);
        continue;
      }
      uint32 top = std::min(len, everyLength);
      for (uint32 l = kMinRepLength; l <= top; l++) {
        relax(i + l, base + prices.rep(k, l), {d, uint16(l), TokenKind::RepMatch, byte(k)});
      }
      if (top < len) relax(i + len, base + prices.rep(k, len), {d, uint16(len), TokenKind::RepMatch, byte(k)});
    }
    // rep0Length was measured in the loop above, so RepeatLast needs no comparison of its own.
    if (st.lastLength >= 2 && rep0Length >= st.lastLength) {
      relax(i + st.lastLength, base + prices.symbol[kRepeatLastMatch],
            {st.recent[0], uint16(st.lastLength), TokenKind::RepeatLast, 0});
    }
    if (shortDist[i] != 0 && avail >= 2) {
      relax(i + 2, base + prices.shortMatch[shortDist[i] - 1], {shortDist[i], 2, TokenKind::ShortMatch, 0});
    }
    // Each length is offered by the first match in the list that reaches it. Later matches only
    // try lengths beyond covered.
    uint32 covered = 2;
    for (uint32 j = matchFirst[i]; j < matchFirst[i + 1]; j++) {
      const Match& m = matchStore[j];
      uint32 d = m.distance;
      uint32 distPrice = prices.distance(d);
      if (m.length >= config.niceLength) {
        relax(i + m.length, base + prices.matchLength[m.length - minMatchLength(d)] + distPrice,
              {d, uint16(m.length), TokenKind::Match, LowBitsCoded});
        jump = std::max(jump, m.length);
        covered = std::max(covered, m.length);
        continue;
      }
      // Example: everyLength 32, covered 40, m.length 50. This gives top 40, so the loop tries
      // nothing and only length 50 is relaxed below.
      uint32 top = std::min(m.length, std::max(everyLength, covered));
      for (uint32 l = std::max(covered + 1, minMatchLength(d)); l <= top; l++) {
        relax(i + l, base + prices.matchLength[l - minMatchLength(d)] + distPrice,
              {d, uint16(l), TokenKind::Match, LowBitsCoded});
      }
      if (top < m.length)
        relax(i + m.length, base + prices.matchLength[m.length - minMatchLength(d)] + distPrice,
              {d, uint16(m.length), TokenKind::Match, LowBitsCoded});
      covered = std::max(covered, m.length);
    }
    if (jump > 0) skipUntil = i + jump;
  }

  // Walks the from links back from the end and reverses the tokens into input order.
  size_t first = out.size();
  for (uint32 i = n; i > 0; i = nodes[i].from) out.push_back(nodes[i].token);
  std::reverse(out.begin() + first, out.end());
  // states[n] is never derived because the loop stops before n. The end state is therefore rebuilt
  // from the last token's predecessor.
  endState = states[nodes[n].from];
  endState.apply(nodes[n].token);
}

void Parser::parseOptimal(uint32 limit, MatchState& state, const PriceModel& prices, std::vector<Token>& tokens) {
  const uint32 start = finder.position();
  if (start >= limit) return;
  gatherMatches(start, limit);
  std::vector<Token> pass;
  MatchState endState;
  runOptimal(start, limit, state, prices, pass, endState);
  int passes = config.optimalPasses;
  // Example: 16384 bytes parsed into 200 tokens with onePassAbove 24. Since 200 × 24 = 4800 <
  // 16384, the stretch gets one pass.
  if (config.onePassAbove != 0 && pass.size() * config.onePassAbove < limit - start) passes = 1;
  // Each later pass starts from the same state and reuses the gathered matches. It is priced with
  // the counts of the previous pass's tokens.
  for (int round = 1; round < passes; round++) {
    // Price again with the statistics this parse would produce.
    uint32 freqs[kTableLengths] = {};
    countSymbols(pass.data(), pass.size(), freqs);
    PriceModel refined;
    refined.setFromCounts(freqs);
    pass.clear();
    runOptimal(start, limit, state, refined, pass, endState);
  }
  tokens.insert(tokens.end(), pass.begin(), pass.end());
  // The state advances to where the tokens of the last pass leave the decoder.
  state = endState;
}

}  // namespace vekpack::lz
