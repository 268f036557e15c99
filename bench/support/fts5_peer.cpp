/*
 * Builds an in-memory SQLite FTS5 table from the indexed documents and answers substring queries
 * against it, so its results can be set beside the search index's. The constructor lower-cases
 * title, tags and body, gathers each distinct word token of them into a space-padded fourth
 * column, and inserts one row per document with its 0-based position as rowid. It then optimizes
 * the table. search sorts the query terms into trigram MATCH phrases and LIKE patterns and builds
 * one SQL text per query shape. It reuses the prepared statement cached under that text in
 * statements_, binding the terms in the order their placeholders were appended. The destructor
 * finalizes every cached statement before closing the database.
 */
#include "bench/support/fts5_peer.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <unordered_set>

#include "app/store/search/search_tokens.h"
#include "app/text/char_classes.h"
#include "app/text/lower_case.h"
#include "app/text/utf8.h"

namespace tessaron::bench {
namespace {

// OK, DONE and ROW all count as success, so one check serves open, prepare, exec and step results.
// Any other code throws with SQLite's current message after the operation name.
void check(int rc, sqlite3* db, const std::string& what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) throw std::runtime_error(what + ": " + sqlite3_errmsg(db));
}

// The lower-cased query split at white space, as the index splits it.
std::vector<std::string> splitTerms(std::string_view query) {
  // Lower-casing before splitting makes the terms compare with the stored text, which is
  // lower-cased the same way.
  const std::string lower = text::toLowerSimple(query);
  std::vector<std::string> terms;
  std::string current;
  const char* p = lower.data();
  const char* end = p + lower.size();
  // decodeUtf8 advances p past one code point, and the bytes from start to p are appended whole,
  // so multi-byte characters stay intact. Example: "Foo  Bar" gives "foo" and "bar", and the
  // double space yields no empty term.
  while (p < end) {
    const char* start = p;
    if (text::isWhiteSpace(text::decodeUtf8(p, end))) {
      if (!current.empty()) terms.push_back(std::move(current));
      current.clear();
    } else {
      current.append(start, static_cast<std::size_t>(p - start));
    }
  }
  if (!current.empty()) terms.push_back(std::move(current));
  return terms;
}

// Wraps the text as an FTS5 string and doubles each embedded quote, so a"b becomes "a""b" and is
// matched literally instead of being read as query syntax.
std::string phrase(std::string_view s) {
  std::string out = "\"";
  for (const char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// Backslash-escapes %, _ and backslash to suit the ESCAPE '\' clause in search, then adds % on
// both sides so LIKE tests for a substring: 50%_ becomes %50\%\_%.
std::string likePattern(std::string_view s) {
  std::string out = "%";
  for (const char c : s) {
    if (c == '%' || c == '_' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "%";
}

}  // namespace

Fts5Peer::Fts5Peer(const std::vector<store::IndexedDocument>& docs) {
  check(sqlite3_open(":memory:", &db_), db_, "open");
  // With case_sensitive 1 the trigrams compare the bytes as stored; both the rows and the terms
  // pass through toLowerSimple, so the case folding is the index's and not SQLite's.
  exec("CREATE VIRTUAL TABLE docs USING fts5(title, tags, body, words, tokenize='trigram case_sensitive 1')");
  exec("BEGIN");
  sqlite3_stmt* ins = nullptr;
  check(sqlite3_prepare_v2(db_, "INSERT INTO docs(rowid, title, tags, body, words) VALUES (?,?,?,?,?)", -1, &ins, nullptr), db_,
        "prepare insert");
  // The rowid is the document's position in docs, starting at 0, which is what Hit::row reports.
  std::int64_t row = 0;
  store::TokenScratch scratch;
  for (const store::IndexedDocument& d : docs) {
    const std::string title = text::toLowerSimple(d.title);
    std::string tags;
    for (const std::string& t : d.tags) tags += (tags.empty() ? "" : "\n") + text::toLowerSimple(t);
    const std::string body = text::toLowerSimple(d.text);
    std::unordered_set<std::string> seen;
    // words starts with a space and every word is followed by one, and seen admits each word once.
    // So the phrase " w " matches only a whole word: "gpu driver" is stored as " gpu driver ".
    std::string words = " ";
    for (const std::string* field : {&title, &body}) {
      store::scanIndexTokens(*field, scratch, [&](const store::TokenView& t) {
        if (t.kind == store::TokenView::Kind::Word && seen.insert(std::string(t.word)).second) words += std::string(t.word) + " ";
      });
    }
    for (const std::string& t : d.tags) {
      // Tag words share the seen set with the title and body words, so a word already found there
      // is not appended again.
      store::scanIndexTokens(text::toLowerSimple(t), scratch, [&](const store::TokenView& tok) {
        if (tok.kind == store::TokenView::Kind::Word && seen.insert(std::string(tok.word)).second)
          words += std::string(tok.word) + " ";
      });
    }
    sqlite3_bind_int64(ins, 1, row++);
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since these strings die at the end of the
    // iteration, before the next step.
    sqlite3_bind_text(ins, 2, title.data(), static_cast<int>(title.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 3, tags.data(), static_cast<int>(tags.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 4, body.data(), static_cast<int>(body.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 5, words.data(), static_cast<int>(words.size()), SQLITE_TRANSIENT);
    check(sqlite3_step(ins), db_, "insert");
    // Resetting lets the one insert statement be stepped again; the next document's binds
    // overwrite every parameter.
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  exec("COMMIT");
  // The FTS5 'optimize' command merges the index segments, so every query runs against one merged
  // index.
  exec("INSERT INTO docs(docs) VALUES('optimize')");
}

Fts5Peer::~Fts5Peer() {
  for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
  sqlite3_close(db_);
}

void Fts5Peer::exec(const char* sql) { check(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), db_, sql); }

// Statements are cached by their full SQL text. Because the terms are bound rather than inlined,
// queries with the same wholeWords flag and the same numbers of long and short terms reuse one
// statement.
sqlite3_stmt* Fts5Peer::statement(const std::string& sql) {
  auto it = statements_.find(sql);
  if (it != statements_.end()) return it->second;
  sqlite3_stmt* stmt = nullptr;
  check(sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr), db_, sql);
  statements_.emplace(sql, stmt);
  return stmt;
}

std::vector<Fts5Peer::Hit> Fts5Peer::search(std::string_view query, std::size_t limit, bool wholeWords) {
  std::vector<Hit> hits;
  const std::vector<std::string> terms = splitTerms(query);
  // An empty query or a zero limit returns no hits without touching the database.
  if (terms.empty() || limit == 0) return hits;

  std::vector<std::string> longTerms, shortTerms, words;
  store::TokenScratch scratch;
  for (const std::string& term : terms) {
    bool indexable = false;
    // A term that yields no index token at all empties the whole result, as it does in the index.
    // Only its Word tokens go into the whole-word list.
    store::scanIndexTokens(term, scratch, [&](const store::TokenView& t) {
      indexable = true;
      if (t.kind == store::TokenView::Kind::Word) words.emplace_back(t.word);
    });
    if (!indexable) return hits;
    (text::codePointCount(term) >= 3 ? longTerms : shortTerms).push_back(term);
  }

  // MATCH: the whole words, and the long terms all in one column.
  std::string match;
  // Parts of the MATCH expression are joined with AND, so all of them must hold for a row.
  auto add = [&](const std::string& part) { match += (match.empty() ? "" : " AND ") + part; };
  if (wholeWords)
    for (const std::string& w : words) add("words : " + phrase(" " + w + " "));
  if (!longTerms.empty()) {
    std::string all;
    for (const std::string& t : longTerms) all += (all.empty() ? "" : " AND ") + phrase(t);
    if (shortTerms.empty()) {
      // All long terms must be found in one and the same column: (title : (a AND b) OR tags : (a
      // AND b) OR body : (a AND b)).
      add("(title : (" + all + ") OR tags : (" + all + ") OR body : (" + all + "))");
    } else {
      // With short terms the field is decided below; the long ones narrow the rows.
      add("(" + all + ")");
    }
  }
  // Short terms: LIKE on each field, together with the long terms of that field.
  std::string sql = "SELECT rowid, title FROM docs WHERE ";
  // Placeholders are filled in order: the MATCH string first, then the LIKE patterns field by
  // field, then the limit.
  std::vector<std::string> binds;
  if (!match.empty()) {
    sql += "docs MATCH ?";
    binds.push_back(match);
  }
  if (!shortTerms.empty()) {
    if (!match.empty()) sql += " AND ";
    sql += "(";
    const char* fields[] = {"title", "tags", "body"};
    for (int f = 0; f < 3; ++f) {
      sql += f ? " OR (" : "(";
      bool first = true;
      for (const auto* list : {&longTerms, &shortTerms}) {
        for (const std::string& t : *list) {
          // For each field, every long term and then every short term must be a substring of it.
          // One long term "abc" and one short term "x" give three (field LIKE ? AND field LIKE ?)
          // groups joined by OR, binding %abc% and %x% three times.
          sql += std::string(first ? "" : " AND ") + fields[f] + " LIKE ? ESCAPE '\\'";
          binds.push_back(likePattern(t));
          first = false;
        }
      }
      sql += ")";
    }
    sql += ")";
  }
  sql += " ORDER BY rowid LIMIT ?";
  sqlite3_stmt* stmt = statement(sql);
  int at = 1;
  for (const std::string& b : binds) sqlite3_bind_text(stmt, at++, b.data(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
  // The limit is clamped to INT64_MAX before binding, since size_t may exceed the signed 64-bit
  // range.
  sqlite3_bind_int64(stmt, at, static_cast<std::int64_t>(std::min<std::size_t>(limit, INT64_MAX)));
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    // A NULL title comes back as a null pointer and is stored as an empty string.
    const auto* title = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
    hits.push_back(Hit{sqlite3_column_int64(stmt, 0), title ? title : ""});
  }
  // Resetting before check keeps the cached statement reusable even when the step failed and check
  // throws.
  sqlite3_reset(stmt);
  check(rc, db_, "step");
  return hits;
}

}  // namespace tessaron::bench
